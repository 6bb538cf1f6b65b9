/*
 * Lets the user pick a day, shows that day's sales ranking in a grid and prints it. Counting and
 * printing are separate paths that share the right check and ChosenDate, which stops both on a
 * refused date. Counting rebuilds the ranking where DecideRanking asks for it, opens it into
 * rankingRows, queues the day and starts a sync when online. Printing renders the day into the
 * Preview of the Tyybbzx window and sends that to the printer, so it does not depend on what the
 * grid shows.
 */
#include "backoffice/ConsoleRankingPage.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "access/Rights.h"
#include "backoffice/ConsoleClosingStore.h"
#include "backoffice/ConsolePageKit.h"
#include "backoffice/ConsoleShiftPage.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "reports/ReportEnv.h"
#include "reports/SalesRanking.h"
#include "reports/ReportHolder.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

using namespace consolekit;

DayRankingPage::DayRankingPage(TBackOfficeShell *shell, const QString &title) : BackOfficePage(shell, title) {
    // The starting select matches no row; the day's rows come later through OpenDayRanking. dm may
    // still be null here, in which case the data set begins without a connection and ShellShown
    // supplies one.
    rankingRows = new TADODataSet(dm ? dm->conn : nullptr, QStringLiteral("select * from xspx where 1=0"), this,
                                   QStringLiteral("rankingRows"));
    auto *outer = new QVBoxLayout(Body());
    outer->setContentsMargins(12, 4, 12, 12);
    outer->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    rankingDate = DatePicker(Body(), QStringLiteral("rankingDate"));
    rankingCountButton = Action(Body(), QStringLiteral("rankingCountButton"), QStringLiteral("统计"));
    rankingPrintButton = Action(Body(), QStringLiteral("rankingPrintButton"), QStringLiteral("打印"));
    rankingCopiesSpin = Copies(Body(), QStringLiteral("rankingCopiesSpin"), 1, 5, 1);
    top->addWidget(Caption(Body(), QStringLiteral("统计日期："), 17, true));
    top->addWidget(rankingDate);
    top->addWidget(rankingCountButton);
    top->addStretch();
    top->addWidget(Caption(Body(), QStringLiteral("打印份数：")));
    top->addWidget(rankingCopiesSpin);
    top->addWidget(rankingPrintButton);
    outer->addLayout(top);

    rankingGrid = Grid(Body(), QStringLiteral("rankingGrid"), rankingRows,
                     {{QStringLiteral("mc"), QStringLiteral("商品名称")},
                      {QStringLiteral("sl"), QStringLiteral("数量")},
                      {QStringLiteral("je"), QStringLiteral("金额")},
                      {QStringLiteral("bm"), QStringLiteral("分类")}});
    // The product name takes the spare width, since the other three columns hold short values.
    rankingGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    outer->addWidget(rankingGrid, 1);

    connect(rankingCountButton, &QPushButton::clicked, this, [this] { Guard([this] { rankingCountClicked(); }, this); });
    connect(rankingPrintButton, &QPushButton::clicked, this, [this] { Guard([this] { rankingPrintClicked(); }, this); });
}

void DayRankingPage::ShellShown() {
    // The connection is replaced only while the data set is closed, so rows already on screen keep
    // the one they were opened on.
    if (dm && !rankingRows->Active()) rankingRows->SetConnection(dm->conn);
    rankingDate->setDate(qclock::Now().date());
}

// The user has already been told the reason when this comes back empty, so callers just return. 5
// March 2024 gives "20240305", the form the report and closing calls take.
QString DayRankingPage::ChosenDate() {
    const QDate chosen = rankingDate->date();
    if (consoleclosing::DecideRanking(chosen, qclock::Now().date()) == consoleclosing::RankingStep::Refused) {
        MessageBox(this, QStringLiteral("统计日期不能迟于今天。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return QString();
    }
    return chosen.toString(QStringLiteral("yyyyMMdd"));
}

void DayRankingPage::rankingCountClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("销售排行"))) return;
    const QString d = ChosenDate();
    if (d.isEmpty()) return;
    // The short circuit means BuildSalesRanking runs only for a Rebuild day; other accepted days
    // show what is already stored. Only a negative result stops the count, so a result of 0 still
    // opens the list.
    if (consoleclosing::DecideRanking(rankingDate->date(), qclock::Now().date()) == consoleclosing::RankingStep::Rebuild &&
        report::BuildSalesRanking(ReportConn(), Session(), d) < 0)
        return;
    rankingRows->SetConnection(ReportConn());
    consoleclosing::OpenDayRanking(rankingRows, d);
    // The day is queued whether or not the till is online; only the sync call after it depends on
    // the connection. Queuing first means the entry exists by the time SyncWithInternet runs.
    consoleclosing::QueueDayRanking(ReportConn(), Session(), d);
    if (IsInternetOnline())
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp")))) up->SyncWithInternet(0, 0);
}

void DayRankingPage::rankingPrintClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("销售排行"))) return;
    const QString d = ChosenDate();
    if (d.isEmpty()) return;
    auto *centre = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
    // Rendering has to succeed before PrintRenderedReport is called, because that function prints
    // whatever Preview holds and would otherwise send an earlier report.
    if (!centre || !report::RenderSalesRanking(ReportConn(), Session(), d, &centre->Preview)) return;
    // The empty second argument selects the plain "not printed" text, as no other work was
    // completed here. When the copies all print, the reason is empty and no box appears.
    SayReportNotPrinted(this, QString(), PrintRenderedReport(rankingCopiesSpin->value()));
}
