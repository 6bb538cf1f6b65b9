/*
 * Shows the day's takings on the console and runs the close-out that ends in a logout. Counting
 * builds the close-out for all tills, reads its row back and spreads it over the labels by object
 * name. Closing counts afresh, prints if asked, marks the row printed, synchronises when online
 * and logs out. The counted interval lives in the console shell, not in the page, and an empty
 * CloseoutStart means that no count has succeeded.
 */
#include "backoffice/ConsoleDayEndPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "access/Rights.h"
#include "backoffice/ConsoleClosingStore.h"
#include "backoffice/ConsolePageKit.h"
#include "backoffice/ConsoleShiftPage.h"
#include "backoffice/BackOfficeConsole.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "reports/Closeout.h"
#include "reports/OpenOrders.h"
#include "reports/ReportEnv.h"
#include "reports/ShiftHandover.h"
#include "reports/ReportHolder.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

using namespace consolekit;

DayEndPage::DayEndPage(TBackOfficeShell *shell, const QString &title) : BackOfficePage(shell, title) {
    auto *outer = new QVBoxLayout(Body());
    outer->setContentsMargins(12, 4, 12, 12);
    outer->setSpacing(10);

    outer->addWidget(buildFigureCard());

    dayPeriod = Caption(Body(), QString(), 16);
    dayPeriod->setObjectName(QStringLiteral("dayPeriod"));
    dayPeriod->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#0967ce;font-size:16px;}"));
    outer->addWidget(dayPeriod);
    outer->addStretch();

    outer->addLayout(buildButtonBar());
    // Must follow buildButtonBar, which creates the two buttons connected here.
    wireButtons();
}

QWidget *DayEndPage::buildFigureCard() {
    QWidget *card = Card(Body(), QStringLiteral("dayCard"));
    auto *g = new QGridLayout(card);
    g->setContentsMargins(24, 16, 24, 16);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(16);
    // These names are the keys CloseoutLabels returns, and dayCountClicked finds the labels by
    // them. A figure named in the tables below must also stand here, because place uses the result
    // of the lookup without testing it for null.
    for (const char *name : {"daySales", "dayGrossProfit", "dayRecharge", "dayRechargeBonus", "dayMemberCardPaid", "dayRefunds",
                             "dayFreeGiven", "dayCashBook", "dayRounding", "dayCashDrawer", "dayAlipay", "dayWechat",
                             "dayBankCard", "dayMeituan"})
        m_figures << consolekit::Figure(card, QLatin1String(name));

    // each entry: caption, figure, [middle text, second figure]
    struct Entry {
        const char *caption;
        const char *figure;
        // Null for an entry with a single figure; second is then not read.
        const char *middle;
        const char *second;
    };
    const Entry left[] = {{"销售总额：", "daySales", nullptr, nullptr},
                          {"毛利润：", "dayGrossProfit", nullptr, nullptr},
                          {"会员充值：", "dayRecharge", "元；赠送：", "dayRechargeBonus"},
                          {"会员余额结账：", "dayMemberCardPaid", nullptr, nullptr},
                          {"退款总额：", "dayRefunds", nullptr, nullptr},
                          {"免单赠送：", "dayFreeGiven", nullptr, nullptr},
                          {"日常收支：", "dayCashBook", nullptr, nullptr}};
    const Entry right[] = {{"销售抹零：", "dayRounding", nullptr, nullptr},  {"钱箱总额：", "dayCashDrawer", nullptr, nullptr},
                           {"支付宝总额：", "dayAlipay", nullptr, nullptr},  {"微信总额：", "dayWechat", nullptr, nullptr},
                           {"银行卡总额：", "dayBankCard", nullptr, nullptr}, {"美团总额：", "dayMeituan", nullptr, nullptr}};
    // An entry takes two grid columns, its caption in col and its figures in col + 1. The left
    // table therefore starts at 0 and the right one at 2.
    auto place = [&](const Entry &e, int row, int col) {
        g->addWidget(Caption(card, QString::fromUtf8(e.caption), 17, true), row, col, Qt::AlignRight);
        auto *w = new QWidget(card);
        auto *h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        // The one-argument Figure is the page's lookup by name. It hides the kit's function that
        // creates a label, which is why the creation above is qualified with consolekit.
        QLabel *f = Figure(QLatin1String(e.figure));
        if (e.middle) f->setMinimumWidth(50);
        // The label moves from the card into this entry's own widget. The page's findChild still
        // reaches it, since that search goes through all levels.
        f->setParent(w);
        h->addWidget(f);
        if (e.middle) {
            h->addWidget(Caption(w, QString::fromUtf8(e.middle)));
            QLabel *s = Figure(QLatin1String(e.second));
            s->setMinimumWidth(36);
            s->setParent(w);
            h->addWidget(s);
        }
        h->addWidget(Caption(w, QStringLiteral("元")));
        h->addStretch();
        g->addWidget(w, row, col + 1);
    };
    int row = 0;
    for (const Entry &e : left) place(e, row++, 0);
    row = 0;
    for (const Entry &e : right) place(e, row++, 2);
    // Spare width goes to the two figure columns, so the captions stay next to their figures.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    return card;
}

QHBoxLayout *DayEndPage::buildButtonBar() {
    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    dayCountButton = Action(Body(), QStringLiteral("dayCountButton"), QStringLiteral("统计"));
    dayPrintCheck = PrintCheck(Body(), QStringLiteral("dayPrintCheck"));
    dayCopiesSpin = Copies(Body(), QStringLiteral("dayCopiesSpin"), 1, 5, 2);
    closeOutButton = Action(Body(), QStringLiteral("closeOutButton"), QStringLiteral("日结并退出系统"), true);
    closeOutButton->setMinimumWidth(200);
    bar->addWidget(dayCountButton);
    bar->addStretch();
    bar->addWidget(dayPrintCheck);
    bar->addWidget(dayCopiesSpin);
    bar->addWidget(Caption(Body(), QStringLiteral("份")));
    bar->addSpacing(12);
    bar->addWidget(closeOutButton);
    return bar;
}

void DayEndPage::wireButtons() {
    connect(dayCountButton, &QPushButton::clicked, this, [this] { Guard([this] { dayCountClicked(); }, this); });
    connect(closeOutButton, &QPushButton::clicked, this, [this] { Guard([this] { closeOutClicked(); }, this); });
}

// Returns null for an unknown name.
QLabel *DayEndPage::Figure(const QString &name) const {
    for (QLabel *l : m_figures)
        if (l->objectName() == name) return l;
    return nullptr;
}

// Null when the shell is not a Tszzx. The interval then has nowhere to be kept, and
// closeOutClicked stops at its empty start.
Tszzx *DayEndPage::Console() const { return qobject_cast<Tszzx *>(Shell()); }

// Figures and interval are cleared together, so a showing starts uncounted and an earlier interval
// cannot pass for a new one.
void DayEndPage::ShellShown() {
    for (QLabel *l : m_figures) l->clear();
    if (Tszzx *c = Console()) {
        c->CloseoutStart.clear();
        c->CloseoutEnd.clear();
    }
}

void DayEndPage::dayCountClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("日结算"))) return;
    const QString interval = report::BuildCloseout(ReportConn(), Session(), QStringLiteral("all"));
    // An empty interval means that the builder refused. The labels and the shell's interval stay
    // as they were, which is why closeOutClicked empties the interval beforehand.
    if (interval.isEmpty()) return;
    QString start, end;
    report::SplitInterval(interval, &start, &end);
    // The figures come from the stored row of the interval just built, the same row that the
    // close-out later marks as printed.
    const QHash<QString, QString> labels = consoleclosing::CloseoutLabels(consoleclosing::ReadCloseoutRow(ReportConn(), start, end));
    for (auto it = labels.begin(); it != labels.end(); ++it)
        if (auto *l = findChild<QLabel *>(it.key())) l->setText(it.value());
    dayPeriod->setText(consoleclosing::CloseoutIntervalText(start, end));
    // Stored only after the labels are filled. This method returns nothing, so closeOutClicked
    // learns from these fields whether the count succeeded.
    if (Tszzx *c = Console()) {
        c->CloseoutStart = start;
        c->CloseoutEnd = end;
        c->CloseoutTill = QStringLiteral("all");
    }
}

void DayEndPage::closeOutClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("日结算"))) return;
    // The second button is the default, so pressing Enter by habit answers No and closes nothing.
    if (MessageBox(this, QStringLiteral("确认日结？"), QStringLiteral("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    if (!report::GoOnDespiteOpenOrders(this, ReportConn(), Session().BusinessDate, QStringLiteral("日结"))) return;
    Tszzx *c = Console();
    // Without this, a refused recount would leave the interval of an earlier count in place. Say
    // the day was counted at 21:00 and a bill was then left without handover: the builder refuses,
    // the start stays empty, and the method ends below.
    if (c) c->CloseoutStart.clear(), c->CloseoutEnd.clear();
    // Counts again even if the user has just done so, so that the close-out covers what was booked
    // since. The right is checked a second time in there.
    dayCountClicked();
    const QString start = c ? c->CloseoutStart : QString();
    const QString end = c ? c->CloseoutEnd : QString();
    // the builder refused (no bill, a bill not handed over): nothing to close
    if (start.isEmpty()) return;
    // a report that does not print (no receipt printer) is said; the close-out stands
    QString notPrinted;
    if (dayPrintCheck->isChecked()) {
        auto *centre = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
        if (!centre) return;
        // Rendering comes before the confirmation, so a report that cannot be built leaves the row
        // unconfirmed and the user logged in. PrintRenderedReport receives only the number of
        // copies and relies on this step having run.
        if (!report::RenderCloseoutReport(ReportConn(), Session(), start, end, &centre->Preview)) return;
        notPrinted = PrintRenderedReport(dayCopiesSpin->value());
    }
    // False means that another till has rebuilt the close-out and the user has been told. Nothing
    // is synchronised, and the console stays open for another count.
    if (!consoleclosing::ConfirmCloseout(ReportConn(), Session(), start, end)) return;
    // Runs after the confirmation, so the queue row written there already exists when the
    // synchronisation starts. Being offline does not hold up the close-out.
    if (IsInternetOnline())
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp")))) up->SyncWithInternet(0, 0);
    // Shown before the logout, because the message uses this page as its parent. The text about
    // printing is empty when no report was asked for.
    SayReportNotPrinted(this, QStringLiteral("日结已经完成"), notPrinted);
    LogOutFromConsole(Shell());
}
