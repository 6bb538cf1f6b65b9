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
    ADODataSet10 = new TADODataSet(dm ? dm->conn : nullptr, QStringLiteral("select * from xspx where 1=0"), this,
                                   QStringLiteral("ADODataSet10"));
    auto *outer = new QVBoxLayout(Body());
    outer->setContentsMargins(12, 4, 12, 12);
    outer->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    DateTimePicker2 = DatePicker(Body(), QStringLiteral("DateTimePicker2"));
    RzButton5 = Action(Body(), QStringLiteral("RzButton5"), QStringLiteral("统计"));
    RzButton6 = Action(Body(), QStringLiteral("RzButton6"), QStringLiteral("打印"));
    RzSpinEdit3 = Copies(Body(), QStringLiteral("RzSpinEdit3"), 1, 5, 1);
    top->addWidget(Caption(Body(), QStringLiteral("统计日期："), 17, true));
    top->addWidget(DateTimePicker2);
    top->addWidget(RzButton5);
    top->addStretch();
    top->addWidget(Caption(Body(), QStringLiteral("打印份数：")));
    top->addWidget(RzSpinEdit3);
    top->addWidget(RzButton6);
    outer->addLayout(top);

    DBGridEh5 = Grid(Body(), QStringLiteral("DBGridEh5"), ADODataSet10,
                     {{QStringLiteral("mc"), QStringLiteral("商品名称")},
                      {QStringLiteral("sl"), QStringLiteral("数量")},
                      {QStringLiteral("je"), QStringLiteral("金额")},
                      {QStringLiteral("bm"), QStringLiteral("分类")}});
    DBGridEh5->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    outer->addWidget(DBGridEh5, 1);

    connect(RzButton5, &QPushButton::clicked, this, [this] { Guard([this] { RzButton5Click(); }, this); });
    connect(RzButton6, &QPushButton::clicked, this, [this] { Guard([this] { RzButton6Click(); }, this); });
}

void DayRankingPage::ShellShown() {
    if (dm && !ADODataSet10->Active()) ADODataSet10->SetConnection(dm->conn);
    DateTimePicker2->setDate(qclock::Now().date());
}

QString DayRankingPage::ChosenDate() {
    const QDate chosen = DateTimePicker2->date();
    if (consoleclosing::DecideRanking(chosen, qclock::Now().date()) == consoleclosing::RankingStep::Refused) {
        MessageBox(this, QStringLiteral("统计日期不能迟于今天。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return QString();
    }
    return chosen.toString(QStringLiteral("yyyyMMdd"));
}

void DayRankingPage::RzButton5Click() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("销售排行"))) return;
    const QString d = ChosenDate();
    if (d.isEmpty()) return;
    if (consoleclosing::DecideRanking(DateTimePicker2->date(), qclock::Now().date()) == consoleclosing::RankingStep::Rebuild &&
        report::BuildSalesRanking(ReportConn(), Session(), d) < 0)
        return;
    ADODataSet10->SetConnection(ReportConn());
    consoleclosing::OpenDayRanking(ADODataSet10, d);
    consoleclosing::QueueDayRanking(ReportConn(), Session(), d);
    if (IsInternetOnline())
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp")))) up->SyncWithInternet(0, 0);
}

void DayRankingPage::RzButton6Click() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("销售排行"))) return;
    const QString d = ChosenDate();
    if (d.isEmpty()) return;
    auto *centre = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
    if (!centre || !report::RenderSalesRanking(ReportConn(), Session(), d, &centre->Preview)) return;
    PrintRenderedReport(RzSpinEdit3->value());
}
