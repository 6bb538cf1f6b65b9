/*
 * Shows the figures of the open shift, opens their detail lists and performs the handover that
 * ends in a logout. A count builds the shift records, fills the labels by object name and stores
 * the interval in the console's ShiftStart and ShiftEnd; the detail buttons and the handover read
 * it from there, so a count has to come before them. ShellShown clears labels and interval
 * together. The free functions at the end, for printing, reporting a failed print, showing details
 * and logging out, are also usable by other console pages.
 */
#include "backoffice/ConsoleShiftPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include "access/Rights.h"
#include "backoffice/ConsolePageKit.h"
#include "backoffice/BackOfficeConsole.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "reports/OpenOrders.h"
#include "reports/ReportEnv.h"
#include "reports/ShiftHandover.h"
#include "reports/ReportHolder.h"
#include "reports/ReportPrint.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/TForm.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

using namespace consolekit;

namespace {
// These texts live at namespace scope because the rows in buildFigureCard hold references to them.
// Their "\r" marks are turned into line breaks by Note, which also drops the blank line a double
// "\r" would give.
const QString kCash = QStringLiteral("钱箱金额=客户买单结账的现金+会员充值的现金+日常收支金额");
const QString kSales = QStringLiteral(
    "销售总额=客户买单结账的总金额，即现金、会员卡余额、支付宝、微信、及其他方式的结账总余额。\r\r"
    "注：会员充值金额、日常收支均不计入销售总额");
const QString kRecharge = QStringLiteral(
    "会员充值=客户充值时的付款金额。不包含赠送金额。\r\r例：某会员充值付款100元，充值后卡内到账金额120元\r"
    "    （会员充值100元，赠送20元）");
const QString kCashBook = QStringLiteral(
    "日常收支=销售、会员充值以外的收入或者支出。\r\r例：卖废纸收入、寄快递运费、购买文具用品等都属于日常开支。");

// The handler is copied into the connection, and owner is the connection's context, so the
// connection ends when the owner is destroyed.
void Wire(QPushButton *b, QWidget *owner, std::function<void()> f) {
    QObject::connect(b, &QPushButton::clicked, owner, [owner, f] { Guard(f, owner); });
}

// A figure with its unit (and more parts) in one row, left-aligned.
QWidget *ValueRow(QWidget *card, std::initializer_list<QWidget *> parts) {
    auto *w = new QWidget(card);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    for (QWidget *p : parts) {
        // The parts arrive as children of the card and move one level down into the row. Lookups
        // by name still reach them, because findChild searches recursively by default.
        p->setParent(w);
        h->addWidget(p);
    }
    h->addStretch();
    return w;
}

// The thin line between the rows of the figure card.
QWidget *Rule(QWidget *card) {
    auto *f = new QWidget(card);
    f->setFixedHeight(1);
    f->setStyleSheet(QStringLiteral("background:#e3e8ef;"));
    return f;
}

}  // namespace

// The two build methods create the buttons, so wireButtons has to come last; it connects through
// the pointers they set.
ShiftPage::ShiftPage(TBackOfficeShell *shell, const QString &title) : BackOfficePage(shell, title) {
    auto *outer = new QVBoxLayout(Body());
    outer->setContentsMargins(12, 4, 12, 12);
    outer->setSpacing(10);

    outer->addWidget(buildFigureCard());

    shiftPeriod = Caption(Body(), QString(), 16);
    // shiftPeriod sits outside the card but is filled by the same name lookup as the figures, so
    // it needs its object name. The next line replaces the whole sheet Caption gave it, which is
    // why the size is repeated there.
    shiftPeriod->setObjectName(QStringLiteral("shiftPeriod"));
    shiftPeriod->setStyleSheet(QStringLiteral("QLabel{background:transparent;color:#0967ce;font-size:16px;}"));
    outer->addWidget(shiftPeriod);
    outer->addStretch();

    outer->addLayout(buildButtonBar());
    wireButtons();
}

// The grid has four columns: caption, value, detail button and explanation. The cashier row has no
// button or explanation, so its value spans the last three.
QWidget *ShiftPage::buildFigureCard() {
    QWidget *card = Card(Body(), QStringLiteral("shiftCard"));
    auto *g = new QGridLayout(card);
    g->setContentsMargins(20, 14, 20, 14);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(12);
    shiftCashiers = Figure(card, QStringLiteral("shiftCashiers"));
    shiftCash = Figure(card, QStringLiteral("shiftCash"));
    shiftSales = Figure(card, QStringLiteral("shiftSales"));
    shiftRecharge = Figure(card, QStringLiteral("shiftRecharge"));
    shiftRechargeBonus = Figure(card, QStringLiteral("shiftRechargeBonus"));
    shiftCashBook = Figure(card, QStringLiteral("shiftCashBook"));
    shiftCashiers->setWordWrap(true);
    // These widths replace the minimum of 90 that Figure sets, leaving more of the row for the
    // explanation column.
    for (QLabel *l : {shiftCash, shiftSales, shiftCashBook}) l->setMinimumWidth(70);
    shiftRecharge->setMinimumWidth(50);
    shiftRechargeBonus->setMinimumWidth(36);
    cashDetailButton = DetailLink(card, QStringLiteral("cashDetailButton"));
    salesDetailButton = DetailLink(card, QStringLiteral("salesDetailButton"));
    rechargeDetailButton = DetailLink(card, QStringLiteral("rechargeDetailButton"));
    cashBookDetailButton = DetailLink(card, QStringLiteral("cashBookDetailButton"));

    auto valueRow = [card](std::initializer_list<QWidget *> parts) { return ValueRow(card, parts); };
    // r is the next free grid row. The cashiers take row 0; each entry then takes two, a rule and
    // its content, so the rules land on rows 1, 3, 5 and 7 and the contents on 2, 4, 6 and 8.
    int r = 0;
    g->addWidget(Caption(card, QStringLiteral("收银员"), 17, true), r, 0);
    g->addWidget(shiftCashiers, r, 1, 1, 3);
    ++r;
    struct Row {
        const QString caption;
        QWidget *value;
        QPushButton *detail;
        // A reference, so it must be bound to a string that outlives the array; a temporary text
        // would not do here.
        const QString &note;
    };
    const Row rows[] = {
        {QStringLiteral("钱箱金额："), valueRow({shiftCash, Caption(card, QStringLiteral("元"))}), cashDetailButton, kCash},
        {QStringLiteral("销售总额："), valueRow({shiftSales, Caption(card, QStringLiteral("元"))}), salesDetailButton, kSales},
        {QStringLiteral("会员充值："),
         valueRow({shiftRecharge, Caption(card, QStringLiteral("元，赠送：")), shiftRechargeBonus, Caption(card, QStringLiteral("元"))}),
         rechargeDetailButton, kRecharge},
        {QStringLiteral("日常收支："), valueRow({shiftCashBook, Caption(card, QStringLiteral("元"))}), cashBookDetailButton, kCashBook},
    };
    for (const Row &row : rows) {
        g->addWidget(Rule(card), r++, 0, 1, 4);
        g->addWidget(Caption(card, row.caption, 17, true), r, 0, Qt::AlignTop);
        g->addWidget(row.value, r, 1, Qt::AlignTop);
        g->addWidget(row.detail, r, 2, Qt::AlignTop);
        QLabel *note = Note(card, row.note);
        note->setMinimumWidth(250);
        g->addWidget(note, r, 3);
        ++r;
    }
    // Only the explanation column stretches, so extra page width goes to the wrapped text and not
    // between the figures.
    g->setColumnStretch(3, 1);
    return card;
}

// The layout is returned without a parent and belongs to the page once the constructor adds it to
// the outer layout. The buttons are children of Body() from the start.
QHBoxLayout *ShiftPage::buildButtonBar() {
    auto *bar = new QHBoxLayout;
    bar->setSpacing(12);
    shiftCountButton = Action(Body(), QStringLiteral("shiftCountButton"), QStringLiteral("统计"));
    shiftPrintCheck = PrintCheck(Body(), QStringLiteral("shiftPrintCheck"));
    shiftCopiesSpin = Copies(Body(), QStringLiteral("shiftCopiesSpin"), 1, 5, 2);
    handOverButton = Action(Body(), QStringLiteral("handOverButton"), QStringLiteral("交接班并登出"), true);
    handOverButton->setMinimumWidth(200);
    bar->addWidget(shiftCountButton);
    bar->addStretch();
    bar->addWidget(shiftPrintCheck);
    bar->addWidget(shiftCopiesSpin);
    bar->addWidget(Caption(Body(), QStringLiteral("份")));
    bar->addSpacing(12);
    bar->addWidget(handOverButton);
    return bar;
}

void ShiftPage::wireButtons() {
    Wire(shiftCountButton, this, [this] { shiftCountClicked(); });
    Wire(handOverButton, this, [this] { handOverClicked(); });
    Wire(cashDetailButton, this, [this] { cashDetailClicked(); });
    Wire(salesDetailButton, this, [this] { salesDetailClicked(); });
    Wire(rechargeDetailButton, this, [this] { rechargeDetailClicked(); });
    Wire(cashBookDetailButton, this, [this] { cashBookDetailClicked(); });
}

// Null when the shell is not a Tszzx, so callers have to test it before touching the shift fields.
Tszzx *ShiftPage::Console() const { return qobject_cast<Tszzx *>(Shell()); }

void ShiftPage::ClearFigures() {
    for (QLabel *l : {shiftCashiers, shiftCash, shiftSales, shiftRecharge, shiftRechargeBonus, shiftCashBook, shiftPeriod}) l->clear();
}

// Clearing the interval with the labels keeps a detail list or a handover from using a shift
// counted in an earlier showing of the page.
void ShiftPage::ShellShown() {
    ClearFigures();
    if (Tszzx *c = Console()) {
        c->ShiftStart.clear();
        c->ShiftEnd.clear();
    }
}

// Without the right, or when BuildShiftRecords returns no interval, it returns before touching
// anything, so the labels and the console's interval stay as they were. It reports nothing to its
// caller; handOverClicked learns the outcome only from the console's fields.
void ShiftPage::shiftCountClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("交班"))) return;
    const QString interval = report::BuildShiftRecords(ReportConn(), Session(), QStringLiteral("all"));
    if (interval.isEmpty()) return;
    QString start, end;
    report::SplitInterval(interval, &start, &end);
    const QVariantMap row = consoleclosing::ReadShiftRow(ReportConn(), start, end);
    const QHash<QString, QString> labels = consoleclosing::ShiftLabels(row, start, end);
    // The keys are object names of labels on this page. A key without a matching label is skipped,
    // so a new figure needs the same name in ShiftLabels and in the card.
    for (auto it = labels.begin(); it != labels.end(); ++it)
        if (auto *l = findChild<QLabel *>(it.key())) l->setText(it.value());
    // The interval is stored only after the row was read and shown, so what the detail buttons
    // open belongs to the figures on screen.
    if (Tszzx *c = Console()) {
        c->ShiftStart = start;
        c->ShiftEnd = end;
        c->ShiftTill = QStringLiteral("all");
    }
}

// The order matters: ask, check open orders, count again, print, confirm, sync, report, log out.
// Each return before ConfirmHandover leaves the shift unconfirmed, and the default answer of the
// first question is No, so a stray Enter does not end a shift.
void ShiftPage::handOverClicked() {
    if (MessageBox(this, QStringLiteral("确认交接班？"), QStringLiteral("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    if (!report::GoOnDespiteOpenOrders(this, ReportConn(), Session().BusinessDate, QStringLiteral("交接班"))) return;
    // Counting again brings sales made since the last press of the count button into the interval
    // and the printed figures.
    shiftCountClicked();
    Tszzx *c = Console();
    const QString start = c ? c->ShiftStart : QString();
    const QString end = c ? c->ShiftEnd : QString();
    // a report that does not print (no receipt printer) is said; the handover stands
    QString notPrinted;
    // Two failures are treated differently: a report that cannot be rendered ends the handover,
    // while one that renders but does not print only leaves its reason in notPrinted.
    if (shiftPrintCheck->isChecked()) {
        auto *centre = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
        if (!centre) return;
        // without an interval counted in this showing the renderer finds no
        // record and says so
        if (!report::RenderShiftReport(ReportConn(), Session(), start, end, &centre->Preview)) return;
        notPrinted = PrintRenderedReport(shiftCopiesSpin->value());
    }
    // From here on the shift counts as handed over; on false neither the sync nor the logout
    // happens, and the user stays on the page.
    if (!consoleclosing::ConfirmHandover(ReportConn(), Session(), start, end)) return;
    if (IsInternetOnline())
        if (auto *up = qobject_cast<TDataUp *>(EnsureWindow(QStringLiteral("TDataUp")))) up->SyncWithInternet(0, 0);
    // This has to come before the logout, which closes the console that holds this page, the owner
    // of the box, and then waits in the login window.
    SayReportNotPrinted(this, QStringLiteral("交接班已经完成"), notPrinted);
    LogOutFromConsole(Shell());
}

void ShiftPage::ShowDetail(consoleclosing::Detail which) {
    Tszzx *c = Console();
    // An empty ShiftStart means nothing was counted since the page was shown, as ShellShown clears
    // it.
    if (!c || c->ShiftStart.trimmed().isEmpty()) {
        MessageBox(this, QStringLiteral("没有交接班统计数据。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The data set is filled before the window opens, because ShowModal blocks until the user
    // closes it.
    consoleclosing::OpenDetail(consoleclosing::DetailDataSet(which), which, c->ShiftStart, c->ShiftEnd);
    ShowBusinessDetails(consoleclosing::DetailTab(which));
}

bool ShowBusinessDetails(const QString &tab) {
    auto *f = qobject_cast<TForm *>(EnsureWindow(QStringLiteral("Tyybbt")));
    if (!f) return false;
    if (auto *tabs = f->findChild<QTabWidget *>()) {
        // Tabs are matched by their visible text. If none matches, the window still opens on its
        // current tab, and the result is still true.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == tab) tabs->setCurrentIndex(i);
    }
    f->ShowModal();
    return true;
}

// A null console is accepted and skips only the close. The call returns after the login window is
// closed, so callers do nothing further after it.
void LogOutFromConsole(QWidget *console) {
    if (console) console->close();
    if (auto *login = qobject_cast<TForm *>(EnsureWindow(QStringLiteral("Tdl")))) login->ShowModal();
}

QString PrintRenderedReport(int copies) {
    auto *centre = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
    if (!centre) return QStringLiteral("打印服务未就绪");
    // With three copies and a failure on the second, one copy is out, the third is not tried and
    // the second's reason is returned. Zero copies count as success.
    for (int k = 0; k < copies; ++k)
        if (QString why = centre->printClicked(); !why.isEmpty()) return why;
    return QString();
}

void SayReportNotPrinted(QWidget *owner, const QString &done, const QString &why) {
    if (why.isEmpty()) return;
    auto *centre = qobject_cast<Tyybbzx *>(EnsureWindow(QStringLiteral("Tyybbzx")));
    // The lines come from Preview at the time of the call, so this must run before another report
    // is rendered. Without the window an empty set of lines is used and the reason is still shown.
    const report::Lines lines = centre ? centre->Preview : report::Lines();
    MessageBox(owner,
               done.isEmpty() ? report::NotPrintedText(lines, why) : report::DoneButNotPrintedText(done, lines, why),
               QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}
