/*
 * Drives the settlement centre window: tabbed pages on the left, one shared report preview on the
 * right. A statistic button checks the user's right, has yybbzx build and store the rows, reads
 * the stored figures back through the settlement functions, then renders the report into
 * yybbzx->Preview, which ShowPreview copies to the screen. Handover and daily printing go on to
 * confirm the interval or mark the bills, and close the window. The preview lines, the ranking
 * dataset in dm and the remembered shift interval are shared state, cleared on show; page switches
 * drop the preview so that one page's report is not taken for another's.
 */
#include "reports/SettlementCentreWindow.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

#include "access/Rights.h"
#include "access/Login.h"
#include "data/DataModules.h"
#include "platform/Modal.h"
#include "reports/DailySettlement.h"
#include "reports/IntervalSums.h"
#include "reports/OpenOrders.h"
#include "reports/ReportEnv.h"
#include "reports/SettlementCentre.h"
#include "reports/ShiftHandover.h"
#include "reports/SettlementDetailViewer.h"
#include "reports/ReportHolder.h"
#include "reports/ReportPrint.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tyybb2)

using settlement::Detail;

namespace {

// Shown in the preview box before the first report. PreviewEmpty compares against this same text,
// so it counts as no content.
const QString kPlaceholder = QStringLiteral("打印报表");
// The till list shows this text while the build and the queries expect "all"; shiftSumClicked
// translates between the two.
const QString kAllChoice = QStringLiteral("全部");
const QString kAllTills = QStringLiteral("all");

// Captions in this code are plain char literals holding UTF-8 Chinese text, so they go through
// here; fromLatin1 is used just for ASCII object names and style sheets.
QString S(const char *s) { return QString::fromUtf8(s); }

// Page header colours, one per page.
const char *kHeaderColours[] = {"#0967ce", "#2e7d32", "#c2410c", "#6a1b9a", "#00838f"};

const char *kFigureStyle = "QLabel{background:white;border:1px solid #c9d3df;border-radius:4px;padding:0 8px;"
                           "font-size:20px;font-weight:bold;color:#c2410c;}";
const char *kDetailStyle = "QPushButton{background:transparent;color:#0967ce;border:none;font-size:15px;text-decoration:underline;}"
                           "QPushButton:pressed{color:#06519f;}";
const char *kLinkStyle = "QPushButton{background:#e7eef7;color:#0967ce;border:1px solid #9fb3c8;border-radius:4px;font-size:16px;}"
                         "QPushButton:pressed{background:#cfe4fb;}";
const char *kGreenStyle = "QPushButton{background:#2e7d32;color:white;border:none;border-radius:4px;font-size:20px;font-weight:bold;}"
                          "QPushButton:pressed{background:#1b5e20;}";
const char *kOrangeStyle = "QPushButton{background:#eb6907;color:white;border:none;border-radius:4px;font-size:20px;font-weight:bold;}"
                           "QPushButton:pressed{background:#c85500;}";
const char *kPickerStyle = "QDateTimeEdit,QDateEdit{font-size:18px;padding:2px 6px;background:white;border:1px solid #9fb3c8;"
                           "border-radius:4px;}";
const char *kComboStyle = "QComboBox{font-size:18px;padding:2px 8px;background:white;border:1px solid #9fb3c8;border-radius:4px;}"
                          "QComboBox QAbstractItemView{font-size:18px;}";
const char *kSpinStyle = "QSpinBox{font-size:18px;padding:2px 6px;background:white;border:1px solid #9fb3c8;border-radius:4px;}"
                         "QSpinBox::up-button,QSpinBox::down-button{width:26px;}";

// The parent owns the label. Coordinates are relative to that parent, which for the page builders
// is the tab page and not the window.
QLabel *Text(QWidget *parent, const QString &text, int x, int y, int w, int h = 36,
             const QString &style = QStringLiteral("font-size:17px;color:#1f2937;")) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    l->setStyleSheet(style);
    return l;
}

QLabel *Figure(QWidget *parent, const char *name, int x, int y, int w) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 36);
    l->setStyleSheet(QString::fromLatin1(kFigureStyle));
    return l;
}

QLabel *Note(QWidget *parent, const QString &text, int x, int y, int w, int h) {
    auto *l = Text(parent, text, x, y, w, h, QStringLiteral("font-size:13px;color:#6b7280;"));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return l;
}

// Creates and places the button without any reaction to a click; connectHandlers attaches the
// handlers once all pages exist.
QPushButton *Button(QWidget *parent, const char *name, const QString &caption, const char *style, int x, int y, int w, int h) {
    QPushButton *b = touch::MakeButton(parent, QString::fromLatin1(name), caption, QString::fromLatin1(style));
    b->setGeometry(x, y, w, h);
    return b;
}

QSpinBox *Copies(QWidget *parent, const char *name, int x, int y) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range keeps the count passed to PrintReportCopies between 1 and 5, so the handlers do
    // not check it again.
    s->setRange(1, 5);
    s->setValue(1);
    s->setGeometry(x, y, 80, 38);
    s->setStyleSheet(QString::fromLatin1(kSpinStyle));
    Text(parent, S("份"), x + 86, y, 30, 38);
    return s;
}

QCheckBox *PrintBox(QWidget *parent, const char *name, int x, int y) {
    auto *c = new QCheckBox(S("打印报表"), parent);
    c->setObjectName(QString::fromLatin1(name));
    // Ticked from the start: printing is the normal course, and unticking lets a handover or daily
    // settlement finish without a report.
    c->setChecked(true);
    c->setGeometry(x, y, 130, 38);
    c->setStyleSheet(QStringLiteral("QCheckBox{font-size:18px;color:#1f2937;}QCheckBox::indicator{width:22px;height:22px;}"));
    return c;
}

// One figure line of a settlement page: caption, figure, unit and its detail link.
void FigureRow(QWidget *parent, const QString &caption, const char *value, const char *unit, const char *detail, int y,
               QLabel **label, QPushButton **button) {
    Text(parent, caption, 20, y, 100);
    *label = Figure(parent, value, 120, y, 150);
    // The unit sits 6 px right of the figure, which ends at 120 + 150 = 270. The space from there
    // to the link at 520 is where the recharge bonus goes.
    Text(parent, S(unit), 276, y, 30);
    *button = Button(parent, detail, S("查看详情>>"), kDetailStyle, 520, y, 100, 36);
}

// The recharge bonus beside a settlement page's recharge line.
QLabel *BonusFigure(QWidget *parent, const char *name, int y) {
    // Fits between the unit of the same line and its detail link: it starts at 316 and its own
    // unit ends at 516, short of the link at 520.
    Text(parent, S("赠送："), 316, y, 60);
    QLabel *l = Figure(parent, name, 370, y, 110);
    Text(parent, S("元"), 486, y, 30);
    return l;
}

// The print box and the number of copies, on one line.
void PrintRow(QWidget *parent, const char *box, const char *copies, int y, QCheckBox **check, QSpinBox **spin) {
    *check = PrintBox(parent, box, 20, y);
    Text(parent, S("打印份数："), 170, y, 90, 38);
    *spin = Copies(parent, copies, 260, y);
}

// A template because the pages use both QDateTimeEdit and QDateEdit. The display format hides the
// time of day but does not remove it: a QDateTimeEdit set to a full moment still returns that time
// from dateTime(), and the date checks and Rebuilds compare with it.
template <class Picker>
Picker *MakePicker(QWidget *parent, const char *name, int x, int y, int w) {
    auto *d = new Picker(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setGeometry(x, y, w, 38);
    d->setStyleSheet(QString::fromLatin1(kPickerStyle));
    return d;
}

// The business date form used as key in the tables. With year first and fixed width, comparing two
// of these as text also compares them as dates.
QString Day(const QDateTime &dt) { return dt.date().toString(QStringLiteral("yyyyMMdd")); }

// Tells whether the session's sync mode queues changes of the Settings kind. Queue asks it itself;
// ConfirmShift and MarkBillsSettled are handed the answer.
bool Queues() { return dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::Settings); }

// Does nothing unless the connection is up, the session has its internet flag set and dataUp
// exists. Callers run it after their own changes are stored, and being offline does not stop them.
void Replay() {
    if (IsInternetOnline() && Session().InternetOk && dataUp) dataUp->SyncWithInternet(0, 0);
}

// Records that the rows of `table` under `key` were modified. A failed insert throws, so the
// caller's following steps, such as Replay, are not reached.
void Queue(const QString &table, const QString &key) {
    if (!Queues()) return;
    if (!dataqueue::Insert(ReportConn(), Session().TillName, table, QStringLiteral("修改"), key, QString(), qclock::Now()))
        throw EDatabaseError(table);
}

}  // namespace

// The order matters. The tab widget comes before addPage, each page pointer is set before its
// build function uses it, and the handlers are connected last because they need every button.
// Connecting last also keeps the tab changes caused by adding pages from reaching PageChanged
// while the preview box does not exist yet.
Tyybb2::Tyybb2(QWidget *parent) : TForm(parent, QStringLiteral("yybb2")) {
    setWindowTitle(S("营业结算中心"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    // All positions in this window are worked out for this size: the pages take x 8 to 648 and the
    // preview 660 to 1016.
    SetDesignSize(1024, 720);
    setStyleSheet(QStringLiteral("Tyybb2{background:%1;border:1px solid #06519f;}").arg(QLatin1String(touch::kPage)));

    buildPageTabs();

    // ---- 交接班
    handoverPage = addPage("handoverPage", S("交接班"), S("交接班"), "handoverCloseIcon", handoverCloseIcon);
    buildHandoverPage();

    // ---- 日结算
    dailyPage = addPage("dailyPage", S("日结算"), S("日结算（财务分析）"), "dailyCloseIcon", dailyCloseIcon);
    buildDailyPage();

    // ---- 销售商品报表
    rankingPage = addPage("rankingPage", S("销售商品报表"), S("商品销售排行"), "rankingCloseIcon", rankingCloseIcon);
    buildRankingPage();

    // ---- 历史交接班记录
    historyPage = addPage("historyPage", S("历史交接班记录"), S("历史交接班纪录"), "historyCloseIcon", historyCloseIcon);
    buildHistoryPage();

    // ---- 多日日结算累计统计
    multiDayPage = addPage("multiDayPage", S("多日日结算累计统计"), S("多日日结算累计统计（财务分析）"), "multiDayCloseIcon", multiDayCloseIcon);
    buildMultiDayPage();

    buildPreview();
    connectHandlers();
}

// The five pages as tabs along the bottom.
void Tyybb2::buildPageTabs() {
    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setTabPosition(QTabWidget::South);
    pages->setGeometry(8, 8, 640, 704);
    pages->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:1px solid #c4ccd6;background:#f8fafc;}"
        "QTabBar::tab{font-size:15px;padding:8px 12px;background:#dbe6f3;color:#1f2937;border:1px solid #c4ccd6;"
        "border-top:none;margin-right:2px;}"
        "QTabBar::tab:selected{background:white;color:#0967ce;font-weight:bold;}"));
}

// A page with its coloured header and its "✕"; the n-th page takes the n-th colour.
QWidget *Tyybb2::addPage(const char *name, const QString &tab, const QString &title, const char *closeName,
                         QPushButton *&closeIcon) {
    // Counted before the tab is added, so the first page gets 0: colour 0 and the name "Header1".
    // The colour table has five entries, so a further page needs a further colour.
    const int pageNo = pages->count();
    // Created without a parent; addTab below hands it to the tab widget, which then owns it.
    auto *w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    auto *header = new QLabel(QStringLiteral("  ") + title, w);
    header->setObjectName(QStringLiteral("Header%1").arg(pageNo + 1));
    header->setGeometry(0, 0, 638, 52);
    header->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:22px;font-weight:bold;")
                              .arg(QLatin1String(kHeaderColours[pageNo])));
    QPushButton *close = touch::MakeButton(w, QLatin1String(closeName), S("✕"),
                                           QStringLiteral("QPushButton{background:transparent;color:white;border:none;"
                                                          "font-size:26px;}QPushButton:pressed{background:rgba(0,0,0,60);}"));
    close->setGeometry(582, 0, 56, 52);
    connect(close, &QPushButton::clicked, this, [this] { Guard([this] { closeClicked(); }, this); });
    // Returned through the reference so that the constructor's call fills the page's own close
    // icon member.
    closeIcon = close;
    pages->addTab(w, tab);
    return w;
}

void Tyybb2::buildHandoverPage() {
    QWidget *p = handoverPage;
    Text(p, S("收银电脑："), 20, 64, 100, 38);
    tillChoice = new QComboBox(p);
    tillChoice->setObjectName(QStringLiteral("tillChoice"));
    tillChoice->setGeometry(120, 64, 200, 38);
    tillChoice->setStyleSheet(QString::fromLatin1(kComboStyle));
    Text(p, S("收银员："), 20, 112, 100);
    cashierNames = Figure(p, "cashierNames", 120, 112, 496);
    // Names are not amounts, so the orange of the figure style is swapped for dark grey. The
    // replacement looks for the exact colour code in kFigureStyle; if that code changes there, it
    // finds nothing and the names turn the figures' colour.
    cashierNames->setStyleSheet(QString::fromLatin1(kFigureStyle).replace(QStringLiteral("#c2410c"), QStringLiteral("#1f2937")));
    int y = 160;
    // Takes y by reference and moves it down 80 for each line, 36 for the figure and the rest for
    // the note under it. Four lines from 160 leave y at 480, where the interval text goes.
    auto row = [&](const QString &caption, const char *value, const char *unit, const char *detail, const QString &note,
                   QLabel **label, QPushButton **button) {
        FigureRow(p, caption, value, unit, detail, y, label, button);
        Note(p, note, 24, y + 38, 592, 36);
        y += 80;
    };
    row(S("总现金："), "shiftCash", "元", "shiftCashDetail",
        S("现金，就是钱箱的现金总额（备金除外）；现金=顾客消费结账的现金+会员充值的现金+日常收支收入的现金。"
          "（已减去退单金额，但未减去日常收支支出金额。）"),
        &shiftCash, &shiftCashDetail);
    row(S("总营业额："), "shiftTurnover", "元", "shiftTurnoverDetail",
        S("总营业额=所有已销售商品的总销售金额。包含现金、会员卡等各种结账方式结账的金额。\r备注：会员充值金额、日常收支收入不计入销售总额"),
        &shiftTurnover, &shiftTurnoverDetail);
    {
        // recharge and its bonus share a line
        const int ry = y;
        row(S("总会员充值："), "shiftRecharge", "元", "shiftRechargeDetail", S("会员充值金额包含会员充值时使用各种支付方式付款的总金额；充值赠送金额另计。"),
            &shiftRecharge, &shiftRechargeDetail);
        Text(p, S("元，赠送："), 276, ry, 90);
        shiftRechargeBonus = Figure(p, "shiftRechargeBonus", 366, ry, 110);
        Text(p, S("元"), 482, ry, 30);
    }
    row(S("总账单数："), "shiftBills", "张", "shiftBillsDetail", S("总单据数=当班发生的所有销售账单的总数。"), &shiftBills,
        &shiftBillsDetail);
    // Blank interval text until ShowShiftFigures fills in the two times; FormShow clears it on
    // each showing.
    shiftInterval = Text(p, S("统计时间从：  到"), 20, y, 600, 30, QStringLiteral("font-size:16px;color:#0967ce;"));
    shiftInterval->setObjectName(QStringLiteral("shiftInterval"));
    PrintRow(p, "handoverPrintCheck", "handoverCopies", y + 38, &handoverPrintCheck, &handoverCopies);
    historyLink = Button(p, "historyLink", S("查询历史交接班纪录>>"), kLinkStyle, 406, y + 38, 212, 38);
    shiftSumButton = Button(p, "shiftSumButton", S("统计"), kGreenStyle, 20, y + 90, 220, 58);
    handoverButton = Button(p, "handoverButton", S("交接班并登出"), kOrangeStyle, 258, y + 90, 360, 58);
}

void Tyybb2::buildDailyPage() {
    QWidget *p = dailyPage;
    Text(p, S("统计日期："), 20, 66, 100, 38);
    dailyDate = MakePicker<QDateTimeEdit>(p, "dailyDate", 120, 66, 180);
    int y = 124;
    // Same scheme as on the handover page but without a note per line, so a step of 54 is enough.
    // The five lines run from 124 to 340 and leave y at 394.
    auto row = [&](const QString &caption, const char *value, const char *unit, const char *detail, QLabel **label,
                   QPushButton **button) {
        FigureRow(p, caption, value, unit, detail, y, label, button);
        y += 54;
    };
    row(S("总销售额："), "dailySales", "元", "dailySalesDetail", &dailySales, &dailySalesDetail);
    row(S("销售总数："), "dailyQuantity", "份", "dailyQuantityDetail", &dailyQuantity, &dailyQuantityDetail);
    row(S("总账单数："), "dailyBills", "张", "dailyBillsDetail", &dailyBills, &dailyBillsDetail);
    row(S("退款总额："), "dailyRefunds", "元", "dailyRefundsDetail", &dailyRefunds, &dailyRefundsDetail);
    // The line's position before row() moves on, so that the bonus stands beside the recharge
    // figure at 340.
    const int ry = y;
    row(S("会员充值："), "dailyRecharge", "元；", "dailyRechargeDetail", &dailyRecharge, &dailyRechargeDetail);
    dailyRechargeBonus = BonusFigure(p, "dailyRechargeBonus", ry);
    Note(p, S("日结算统计所选营业日期全部收银机的账单、退款、会员充值和日常收支；六天以前的日期按当时保存的结算数据显示和打印。"),
         24, y + 4, 592, 40);
    y += 60;
    PrintRow(p, "dailyPrintCheck", "dailyCopies", y, &dailyPrintCheck, &dailyCopies);
    multiDayLink = Button(p, "multiDayLink", S("查看多日结算汇总>>"), kLinkStyle, 418, y, 200, 38);
    dailySumButton = Button(p, "dailySumButton", S("单日统计"), kGreenStyle, 20, y + 56, 220, 58);
    dailyPrintButton = Button(p, "dailyPrintButton", S("打印日结算（财务分析）报表"), kOrangeStyle, 258, y + 56, 360, 58);
}

void Tyybb2::buildRankingPage() {
    QWidget *p = rankingPage;
    // A second tab widget inside the page, for one day and for several days. The grid below lies
    // outside it and serves both.
    rankingPages = new QTabWidget(p);
    rankingPages->setObjectName(QStringLiteral("rankingPages"));
    rankingPages->setGeometry(12, 62, 614, 150);
    rankingPages->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:1px solid #c4ccd6;background:white;}"
        "QTabBar::tab{font-size:15px;padding:6px 16px;background:#e7eef7;color:#1f2937;border:1px solid #c4ccd6;"
        "border-bottom:none;margin-right:2px;}QTabBar::tab:selected{background:white;color:#c2410c;font-weight:bold;}"));
    singleDayRankingPage = new QWidget;
    singleDayRankingPage->setObjectName(QStringLiteral("singleDayRankingPage"));
    Text(singleDayRankingPage, S("日期："), 12, 10, 60, 38);
    rankingDate = MakePicker<QDateTimeEdit>(singleDayRankingPage, "rankingDate", 66, 10, 170);
    rankingSumButton = Button(singleDayRankingPage, "rankingSumButton", S("统计"), kGreenStyle, 250, 8, 110, 42);
    rankingPrintButton = Button(singleDayRankingPage, "rankingPrintButton", S("打印"), kOrangeStyle, 372, 8, 110, 42);
    Text(singleDayRankingPage, S("份数："), 12, 60, 60, 38);
    rankingCopies = Copies(singleDayRankingPage, "rankingCopies", 66, 60);
    multiDayRankingLink = Button(singleDayRankingPage, "multiDayRankingLink", S("查看多日累计销售排行>>"), kLinkStyle, 340, 60, 250, 38);
    rankingPages->addTab(singleDayRankingPage, S("单日销售排行"));
    multiDayRankingPage = new QWidget;
    multiDayRankingPage->setObjectName(QStringLiteral("multiDayRankingPage"));
    Text(multiDayRankingPage, S("从"), 12, 10, 24, 38);
    rankingFrom = MakePicker<QDateTimeEdit>(multiDayRankingPage, "rankingFrom", 36, 10, 160);
    Text(multiDayRankingPage, S("到"), 204, 10, 24, 38);
    rankingTo = MakePicker<QDateTimeEdit>(multiDayRankingPage, "rankingTo", 228, 10, 160);
    multiDayRankingSumButton = Button(multiDayRankingPage, "multiDayRankingSumButton", S("统计"), kGreenStyle, 398, 8, 92, 42);
    multiDayRankingPrintButton = Button(multiDayRankingPage, "multiDayRankingPrintButton", S("打印"), kOrangeStyle, 498, 8, 92, 42);
    Text(multiDayRankingPage, S("份数："), 12, 60, 60, 38);
    multiDayRankingCopies = Copies(multiDayRankingPage, "multiDayRankingCopies", 66, 60);
    singleDayRankingLink = Button(multiDayRankingPage, "singleDayRankingLink", S("查看单日销售排行<<"), kLinkStyle, 360, 60, 230, 38);
    rankingPages->addTab(multiDayRankingPage, S("多日累计销售排行"));

    // The grid is tied to the dataset here, once; later statistics reopen that dataset and the
    // grid follows. dm therefore has to exist before this window is constructed.
    rankingGrid = DetailGrid(p, QStringLiteral("rankingGrid"), dm->settlementRanking,
                           {{S("mc"), S("商品名称")}, {S("sl"), S("数量")}, {S("je"), S("金额")}, {S("bm"), S("分类")}});
    rankingGrid->setGeometry(12, 222, 614, 426);
    rankingGrid->setColumnWidth(0, 250);
    rankingGrid->setColumnWidth(1, 100);
    rankingGrid->setColumnWidth(2, 110);
}

void Tyybb2::buildHistoryPage() {
    QWidget *p = historyPage;
    Text(p, S("1.请选择交班日期："), 30, 90, 220, 40, QStringLiteral("font-size:20px;color:#1f2937;"));
    // A QDateEdit suffices because the history is looked up by business date alone, with no
    // comparison against the present moment.
    historyDate = MakePicker<QDateEdit>(p, "historyDate", 250, 90, 220);
    // Overrides the 38 px height that MakePicker gives, to match the list of times below it.
    historyDate->setFixedHeight(42);
    Text(p, S("2.请选择交班时间："), 30, 160, 220, 40, QStringLiteral("font-size:20px;color:#1f2937;"));
    historyTimes = new QComboBox(p);
    historyTimes->setObjectName(QStringLiteral("historyTimes"));
    historyTimes->setGeometry(250, 160, 300, 42);
    historyTimes->setStyleSheet(QString::fromLatin1(kComboStyle));
    Note(p, S("选择交班日期后，列出当天已打印的交接班时间；选择一个时间即可在右边预览当时的交班报表。"), 34, 220, 560, 44);
    reprintHandoverButton = Button(p, "reprintHandoverButton", S("重打交接班报表"), kOrangeStyle, 30, 290, 280, 58);
    backToHandoverLink = Button(p, "backToHandoverLink", S("<<返回交接班"), kLinkStyle, 330, 300, 200, 40);
}

void Tyybb2::buildMultiDayPage() {
    QWidget *p = multiDayPage;
    Text(p, S("从"), 20, 66, 24, 38);
    multiDayFrom = MakePicker<QDateTimeEdit>(p, "multiDayFrom", 46, 66, 170);
    Text(p, S("到"), 226, 66, 24, 38);
    multiDayTo = MakePicker<QDateTimeEdit>(p, "multiDayTo", 252, 66, 170);
    multiDaySumButton = Button(p, "multiDaySumButton", S("多日累计日结统计"), kGreenStyle, 436, 62, 182, 46);
    int y = 124;
    // These tables run in parallel: entry i of each describes the same line, so a line has to be
    // inserted at the same place in all of them. They hold the addresses of the members, which
    // FigureRow fills with the widgets it creates.
    QPushButton **details[] = {&multiDaySalesDetail, &multiDayQuantityDetail, &multiDayBillsDetail, &multiDayRefundsDetail, &multiDayRechargeDetail};
    const char *detailNames[] = {"multiDaySalesDetail", "multiDayQuantityDetail", "multiDayBillsDetail", "multiDayRefundsDetail", "multiDayRechargeDetail"};
    QLabel **labels[] = {&multiDaySales, &multiDayQuantity, &multiDayBills, &multiDayRefunds, &multiDayRecharge};
    const char *labelNames[] = {"multiDaySales", "multiDayQuantity", "multiDayBills", "multiDayRefunds", "multiDayRecharge"};
    const char *captions[] = {"总销售额：", "销售总数：", "总账单数：", "退款总额：", "会员充值："};
    const char *units[] = {"元", "份", "张", "元", "元；"};
    for (int i = 0; i < 5; ++i) {
        FigureRow(p, S(captions[i]), labelNames[i], units[i], detailNames[i], y, labels[i], details[i]);
        if (i == 4) multiDayRechargeBonus = BonusFigure(p, "multiDayRechargeBonus", y);
        y += 54;
    }
    y += 10;
    PrintRow(p, "multiDayPrintCheck", "multiDayCopies", y, &multiDayPrintCheck, &multiDayCopies);
    singleDayLink = Button(p, "singleDayLink", S("查看单日结算统计<<"), kLinkStyle, 418, y, 200, 38);
    multiDayPrintButton = Button(p, "multiDayPrintButton", S("打印多日结算（财务分析）报表"), kOrangeStyle, 20, y + 56, 598, 58);
}

// The preview is a child of the window and not of a page, so it stays visible whichever tab is
// selected.
void Tyybb2::buildPreview() {
    auto *previewTitle = Text(this, S("报表预览"), 660, 8, 356, 30, QStringLiteral("font-size:15px;color:#4b5563;"));
    previewTitle->setObjectName(QStringLiteral("previewTitle"));
    reportPreview = new QTextEdit(this);
    reportPreview->setObjectName(QStringLiteral("reportPreview"));
    reportPreview->setGeometry(660, 40, 356, 672);
    reportPreview->setReadOnly(true);
    // Wrapping would break the column alignment of the receipt lines; wide lines scroll instead.
    reportPreview->setLineWrapMode(QTextEdit::NoWrap);
    reportPreview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reportPreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reportPreview->setStyleSheet(QStringLiteral("QTextEdit{background:white;border:1px solid #c4ccd6;color:black;}"));
    reportPreview->setPlainText(kPlaceholder);
    printButton = Button(this, "printButton", S("打印"), kOrangeStyle, 900, 4, 100, 34);
    printButton->hide();
}

void Tyybb2::connectHandlers() {
    // Runs every handler inside Guard with this window as its owner, so button handlers do not
    // catch errors themselves and can throw, as Queue does.
    auto on = [this](QPushButton *b, void (Tyybb2::*handler)()) {
        connect(b, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }, this); });
    };
    on(shiftSumButton, &Tyybb2::shiftSumClicked);
    on(handoverButton, &Tyybb2::handoverClicked);
    on(shiftCashDetail, &Tyybb2::shiftCashDetailClicked);
    on(shiftTurnoverDetail, &Tyybb2::shiftTurnoverDetailClicked);
    // The turnover and the number of bills come from the same bills, so both links open the same
    // list.
    on(shiftBillsDetail, &Tyybb2::shiftTurnoverDetailClicked);
    on(shiftRechargeDetail, &Tyybb2::shiftRechargeDetailClicked);
    on(dailySumButton, &Tyybb2::dailySumClicked);
    on(dailyPrintButton, &Tyybb2::dailyPrintClicked);
    on(dailySalesDetail, &Tyybb2::dailySalesDetailClicked);
    // Sales, quantity and bill count of a day likewise share the list of all bills.
    on(dailyQuantityDetail, &Tyybb2::dailySalesDetailClicked);
    on(dailyBillsDetail, &Tyybb2::dailySalesDetailClicked);
    on(dailyRefundsDetail, &Tyybb2::dailyRefundsDetailClicked);
    on(dailyRechargeDetail, &Tyybb2::dailyRechargeDetailClicked);
    on(rankingSumButton, &Tyybb2::rankingSumClicked);
    on(rankingPrintButton, &Tyybb2::rankingPrintClicked);
    on(multiDayRankingSumButton, &Tyybb2::multiDayRankingSumClicked);
    on(multiDayRankingPrintButton, &Tyybb2::multiDayRankingPrintClicked);
    on(reprintHandoverButton, &Tyybb2::reprintHandoverClicked);
    on(printButton, &Tyybb2::printClicked);
    on(historyLink, &Tyybb2::historyLinkClicked);
    on(backToHandoverLink, &Tyybb2::backToHandoverClicked);
    on(multiDayLink, &Tyybb2::multiDayLinkClicked);
    on(singleDayLink, &Tyybb2::singleDayLinkClicked);
    on(multiDayRankingLink, &Tyybb2::multiDayRankingLinkClicked);
    on(singleDayRankingLink, &Tyybb2::singleDayRankingLinkClicked);
    connect(historyDate, &QDateEdit::dateChanged, this, [this] { Guard([this] { historyDateChanged(); }, this); });
    // Clearing the list or setting its index to -1 also signals a change; a negative index means
    // that no time is chosen, so there is nothing to render.
    connect(historyTimes, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) Guard([this] { historyTimeChanged(); }, this);
    });
    connect(pages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    connect(rankingPages, &QTabWidget::currentChanged, this, [this] { RankingPageChanged(); });
}

// ---- pages and preview

void Tyybb2::ShowPage(Page page) {
    // Indexed by the numeric value of Page, so this order has to match the order in which Page
    // declares its values.
    QWidget *inOrder[] = {handoverPage, dailyPage, rankingPage, historyPage, multiDayPage};
    pages->setCurrentWidget(inOrder[static_cast<int>(page)]);
}

// Compares widgets and not tab numbers, so it holds even if the tabs are reordered. Anything
// unmatched counts as the handover page.
Tyybb2::Page Tyybb2::CurrentPage() const {
    QWidget *w = pages->currentWidget();
    if (w == dailyPage) return Page::Daily;
    if (w == rankingPage) return Page::Ranking;
    if (w == historyPage) return Page::History;
    if (w == multiDayPage) return Page::DailyRange;
    return Page::Handover;
}

// Emptying the preview makes PreviewEmpty true, so the handlers that print what is on screen
// refuse until the new page has produced a report.
void Tyybb2::PageChanged() { ClearPreview(); }

// Both ranking tabs show the same dataset, so it is closed here; otherwise the rows of one day
// would stay in the grid under the range tab, and the other way round.
void Tyybb2::RankingPageChanged() {
    ClearPreview();
    dm->settlementRanking->Close();
}

// The report exists twice, as lines in yybbzx and as text in the box. Both are emptied together,
// so that what can be printed and what is shown do not drift apart.
void Tyybb2::ClearPreview() {
    if (yybbzx) yybbzx->Preview.clear();
    reportPreview->clear();
}

void Tyybb2::ShowPreview() {
    reportPreview->clear();
    if (!yybbzx) return;
    QTextCursor c(reportPreview->document());
    // A cleared document already holds one empty block. The first line goes into it and each later
    // line opens a new one: three lines take two insertBlock calls, and no blank line appears on
    // top.
    bool first = true;
    for (const report::Line &line : yybbzx->Preview) {
        QTextCharFormat f;
        // Tried in order; the later names stand in where the first font is not installed. A
        // fixed-width Chinese font keeps columns padded with spaces in line.
        f.setFontFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans Mono CJK SC")});
        f.setFontPointSize(line.size);
        f.setFontWeight(line.bold ? QFont::Bold : QFont::Normal);
        if (!first) c.insertBlock();
        first = false;
        c.setCharFormat(f);
        c.insertText(line.text, f);
    }
    // Puts the view at the head of the report, whatever position the previous one was scrolled to.
    reportPreview->moveCursor(QTextCursor::Start);
}

// Empty when either copy of the report is: the box has blank text or the placeholder, or yybbzx
// has no lines. The null test has to stand before the access to Preview.
bool Tyybb2::PreviewEmpty() const {
    const QString text = reportPreview->toPlainText().trimmed();
    return text.isEmpty() || text == kPlaceholder || !yybbzx || yybbzx->Preview.isEmpty();
}

// Resets everything a former showing may have left, since the window object can be shown again:
// figures, preview, shift interval, dates, till list and ranking rows.
void Tyybb2::FormShow() {
    // The statistic and print handlers use yybbzx without testing it, so it is created here,
    // before a button can be pressed.
    if (!yybbzx) EnsureWindow(QStringLiteral("Tyybbzx"));
    for (QLabel *l : {shiftCash, shiftTurnover, shiftRecharge, shiftBills, cashierNames, dailySales, dailyQuantity, dailyBills, dailyRefunds, dailyRecharge,
                      dailyRechargeBonus, shiftInterval, shiftRechargeBonus, multiDaySales, multiDayQuantity, multiDayBills, multiDayRefunds, multiDayRecharge, multiDayRechargeBonus})
        l->clear();
    ClearPreview();
    // An empty start is the sign for ShiftDetail that no statistic has been made since the window
    // was shown.
    ShiftStart.clear();
    ShiftEnd.clear();
    const QDateTime now = qclock::Now();
    {
        // Without the blocker, setting the date would run historyDateChanged and query the
        // handovers each time the window opens.
        const QSignalBlocker block(historyDate);
        historyDate->setDate(now.date());
    }
    for (QDateTimeEdit *d : {dailyDate, rankingDate, rankingTo, multiDayTo}) d->setDateTime(now);
    // Both ends of a range count, so the preset covers eight dates: opened on the 15th, it runs
    // from the 8th to the 15th.
    for (QDateTimeEdit *d : {rankingFrom, multiDayFrom}) d->setDateTime(now.addDays(-7));
    {
        const QSignalBlocker block(historyTimes);
        historyTimes->clear();
        historyTimes->setCurrentIndex(-1);
    }
    // Read anew on each showing, so tills added meanwhile appear. Index 0 is the entry for all
    // tills.
    tillChoice->clear();
    tillChoice->addItems(settlement::TillChoices(ReportConn()));
    tillChoice->setCurrentIndex(0);
    dm->settlementRanking->Close();
}

void Tyybb2::FormClose() {
    // Existing() does not create the window, so closing here has nothing to do when background2
    // was not used.
    if (Tbackground2 *b = background2.Existing()) b->close();
}

bool Tyybb2::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void Tyybb2::closeClicked() { close(); }

// Every page switch clears the preview (a tab click does the same).
void Tyybb2::historyLinkClicked() {
    ShowPage(Page::History);
    ClearPreview();
}
void Tyybb2::backToHandoverClicked() {
    ShowPage(Page::Handover);
    ClearPreview();
}
void Tyybb2::multiDayLinkClicked() {
    ShowPage(Page::DailyRange);
    ClearPreview();
}
void Tyybb2::singleDayLinkClicked() {
    ShowPage(Page::Daily);
    ClearPreview();
}
void Tyybb2::multiDayRankingLinkClicked() {
    rankingPages->setCurrentWidget(multiDayRankingPage);
    // When the tab really changes, its signal has already done this; a second run finds everything
    // empty and does no harm.
    RankingPageChanged();
}
void Tyybb2::singleDayRankingLinkClicked() {
    rankingPages->setCurrentWidget(singleDayRankingPage);
    RankingPageChanged();
}

void Tyybb2::printClicked() { PrintOnce(); }

void Tyybb2::PrintOnce() {
    // printClicked returns the reason why nothing was printed; an empty text counts as success and
    // brings no message.
    if (const QString why = yybbzx->printClicked(); !why.isEmpty())
        MessageBox(this, report::NotPrintedText(yybbzx->Preview, why), S("信息"), MB_OK | MB_ICONINFORMATION);
}

void Tyybb2::SayNotPrinted(const QString &done, const QString &why) {
    // An empty reason means printed, or printing not asked for, and says nothing. Otherwise `done`
    // picks the wording: empty for a plain print, filled when a handover or settlement was
    // completed although its report did not print.
    if (why.isEmpty()) return;
    MessageBox(this,
               done.isEmpty() ? report::NotPrintedText(yybbzx->Preview, why)
                              : report::DoneButNotPrintedText(done, yybbzx->Preview, why),
               S("信息"), MB_OK | MB_ICONINFORMATION);
}

// ---- handover

void Tyybb2::ShowShiftFigures(const QString &start, const QString &end, const QString &till) {
    // Shows the stored rows and not a result of the build, so BuildShiftRecords has to run first.
    // When no row matches, all figures turn empty, but the interval is still shown.
    const settlement::ShiftFigures f = settlement::ReadShiftFigures(ReportConn(), start, end, till);
    shiftCash->setText(f.cash);
    shiftTurnover->setText(f.turnover);
    shiftBills->setText(f.bills);
    shiftRecharge->setText(f.recharge);
    shiftRechargeBonus->setText(f.bonus);
    cashierNames->setText(f.cashiers);
    shiftInterval->setText(S("统计时间从：") + start + S("到") + end + S("。"));
}

void Tyybb2::shiftSumClicked() {
    if (!CheckUserRight(Session().UserNo, S("交班"))) return;
    // The list's text for all tills, and equally an empty choice, becomes "all"; any other choice
    // is passed on as the trimmed till name.
    const QString till = tillChoice->currentText() == kAllChoice || tillChoice->currentText().trimmed().isEmpty()
                             ? kAllTills
                             : tillChoice->currentText().trimmed();
    // An empty interval means there is nothing to show: the figures and the remembered interval of
    // the last statistic stay as they were.
    const QString interval = yybbzx->BuildShiftRecords(till);
    if (interval.isEmpty()) return;
    QString s, e;
    report::SplitInterval(interval, &s, &e);
    ShowShiftFigures(s, e, till);
    // Remembered for the detail links, together with the till. They then list the rows behind the
    // figures on screen, even if another till is picked in the list afterwards.
    ShiftStart = s;
    ShiftEnd = e;
    ShiftTill = till;
    yybbzx->RenderShiftReport(s, e);
    ShowPreview();
}

void Tyybb2::handoverClicked() {
    if (!CheckUserRight(Session().UserNo, S("交班"))) return;
    // The second button, No, is the default, so a stray Enter does not start a handover.
    if (MessageBox(this, S("确认交接班？"), S("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    if (!report::GoOnDespiteOpenOrders(this, ReportConn(), Session().BusinessDate, S("交接班"))) return;
    // A handover covers all tills, whatever the till list shows; that choice applies to the
    // statistic button.
    const QString interval = yybbzx->BuildShiftRecords(kAllTills);
    if (interval.isEmpty()) return;
    QString s, e;
    report::SplitInterval(interval, &s, &e);
    ShowShiftFigures(s, e, kAllTills);
    // a report that does not print (no receipt printer) is said; the handover stands
    QString notPrinted;
    if (handoverPrintCheck->isChecked()) {
        const bool rendered = yybbzx->RenderShiftReport(s, e);
        ShowPreview();
        // Stops before ConfirmShift: if the report was wanted but could not be rendered, the
        // handover is not confirmed and the window stays open.
        if (!rendered) return;
        notPrinted = PrintReportCopies(handoverCopies->value(), this);
    }
    // The step that makes the handover final. It comes after printing, and when it fails the
    // window stays open and neither the replay nor the login follows.
    if (!report::ConfirmShift(ReportConn(), Session(), s, e, kAllTills, Queues())) return;
    Replay();
    // Said before close(), while this window can still own the message box. With the print box
    // unticked the reason is empty and nothing is said.
    SayNotPrinted(S("交接班已经完成"), notPrinted);
    close();
    // Logging out means closing this window and showing the login window modally; it is created if
    // it does not exist yet.
    if (!dl) EnsureWindow(QStringLiteral("Tdl"));
    if (dl) dl->ShowModal();
}

// The handlers pass a settlement::Detail as an int, which is cast back below. Without a remembered
// interval there is nothing to list, hence the message.
void Tyybb2::ShiftDetail(int kind) {
    if (ShiftStart.isEmpty()) {
        MessageBox(this, S("没有交接班统计数据。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowShiftDetail(static_cast<Detail>(kind), ShiftStart, ShiftEnd, ShiftTill);
}

void Tyybb2::shiftCashDetailClicked() { ShiftDetail(static_cast<int>(Detail::CashBills)); }
void Tyybb2::shiftTurnoverDetailClicked() { ShiftDetail(static_cast<int>(Detail::Bills)); }
void Tyybb2::shiftRechargeDetailClicked() { ShiftDetail(static_cast<int>(Detail::Recharges)); }

// ---- daily settlement

bool Tyybb2::DailyDateRefused(const QDateTime &chosen) {
    // Compares full moments and not dates. The pickers start at the time the window was shown, so
    // today passes, while tomorrow at that same time lies ahead of now and is refused. The ranking
    // handlers use this check as well.
    if (chosen <= qclock::Now()) return false;
    MessageBox(this, S("统计日期不能迟于今天。"), S("信息"), MB_OK | MB_ICONINFORMATION);
    return true;
}

void Tyybb2::dailySumClicked() {
    if (!CheckUserRight(Session().UserNo, S("日结算"))) return;
    const QDateTime chosen = dailyDate->dateTime();
    if (DailyDateRefused(chosen)) return;
    const QString d = Day(chosen);
    // Stays 0 for a date too old to rebuild, which passes the test below and leads to the stored
    // figures; a negative result of the build ends the statistic.
    double result = 0;
    // Chosen on the 10th at 10:00 and asked on the 16th at 10:05, six whole days have passed:
    // nothing is rebuilt, and the stored row and report are shown.
    if (settlement::Rebuilds(chosen, qclock::Now())) {
        result = yybbzx->BuildDailySettlement(d);
        yybbzx->BuildDepartmentAnalysis(d);
    }
    if (result < 0) return;
    // Read back from the stored row, so rebuilt and old dates take the same path; when the date
    // has no row, the labels are emptied.
    const settlement::DailyFigures f = settlement::ReadDailyFigures(ReportConn(), d);
    dailySales->setText(f.turnover);
    dailyQuantity->setText(f.quantity);
    dailyBills->setText(f.bills);
    dailyRefunds->setText(f.refunds);
    dailyRecharge->setText(f.recharge);
    dailyRechargeBonus->setText(f.bonus);
    yybbzx->RenderDailyReport(d);
    ShowPreview();
}

void Tyybb2::dailyPrintClicked() {
    if (!CheckUserRight(Session().UserNo, S("日结算"))) return;
    const QDateTime chosen = dailyDate->dateTime();
    if (DailyDateRefused(chosen)) return;
    const QString d = Day(chosen);
    // Asks about open orders of the chosen date, whereas the handover asks about the session's
    // business date.
    if (!report::GoOnDespiteOpenOrders(this, ReportConn(), d, S("日结算"))) return;
    QString notPrinted;
    if (dailyPrintCheck->isChecked()) {
        // Renders what is stored and does not rebuild it; the figures come from the last daily
        // statistic of that date.
        const bool rendered = yybbzx->RenderDailyReport(d);
        ShowPreview();
        if (!rendered) return;
        // a row counted before the date's latest bills is not printed as the day
        if (!report::BillsAsCounted(ReportConn(), d)) {
            // Returns before printing and before the bills are marked, so the user can run the
            // statistic again and then settle the date.
            InfoBox(report::kDayChangedText, this);
            return;
        }
        notPrinted = PrintReportCopies(dailyCopies->value(), this);
    }
    // Reached directly when the print box is unticked. On failure the window stays open and no
    // completion is announced.
    if (!report::MarkBillsSettled(ReportConn(), Session(), d, Queues())) return;
    Replay();
    SayNotPrinted(S("日结算已经完成"), notPrinted);
    close();
}

// Takes the date now in the picker, not the one last summed, so the list follows the picker even
// before a new statistic; ShiftDetail instead keeps to its remembered interval.
void Tyybb2::DailyDetail(int kind) {
    const QDateTime chosen = dailyDate->dateTime();
    if (DailyDateRefused(chosen)) return;
    ShowDailyDetail(static_cast<Detail>(kind), Day(chosen));
}

void Tyybb2::dailySalesDetailClicked() { DailyDetail(static_cast<int>(Detail::Bills)); }
void Tyybb2::dailyRechargeDetailClicked() { DailyDetail(static_cast<int>(Detail::Recharges)); }
void Tyybb2::dailyRefundsDetailClicked() { DailyDetail(static_cast<int>(Detail::Returns)); }

// ---- sales ranking

void Tyybb2::rankingSumClicked() {
    if (!CheckUserRight(Session().UserNo, S("销售排行"))) return;
    const QDateTime chosen = rankingDate->dateTime();
    if (DailyDateRefused(chosen)) return;
    const QString d = Day(chosen);
    // A negative result stops here and leaves the grid and preview untouched. 0 goes on, which is
    // also the value for a date too old to rebuild, so its stored rows are shown.
    const int v = settlement::Rebuilds(chosen, qclock::Now()) ? yybbzx->BuildSalesRanking(d) : 0;
    if (v < 0) return;
    // Fills the grid from the stored rows; the dataset stays open until another statistic, a
    // switch between the ranking tabs or the next showing.
    settlement::OpenDailyRanking(dm->settlementRanking, d);
    const bool rendered = yybbzx->RenderSalesRanking(d);
    ShowPreview();
    if (!rendered) return;
    // The changed day is queued under its date, after the report could be rendered; a day without
    // a report is not passed on. Queue comes before Replay so that the new entry is there when the
    // sync runs.
    Queue(QStringLiteral("xspx"), d);
    Replay();
}

void Tyybb2::rankingPrintClicked() {
    if (!CheckUserRight(Session().UserNo, S("销售排行"))) return;
    const QDateTime chosen = rankingDate->dateTime();
    if (DailyDateRefused(chosen)) return;
    // Renders the picked date anew from the stored rows, so the print does not depend on what the
    // preview held. Nothing is rebuilt and the grid keeps its rows.
    const bool rendered = yybbzx->RenderSalesRanking(Day(chosen));
    ShowPreview();
    if (rendered) SayNotPrinted(QString(), PrintReportCopies(rankingCopies->value(), this));
}

void Tyybb2::multiDayRankingSumClicked() {
    if (!CheckUserRight(Session().UserNo, S("销售排行"))) return;
    // Checking the end is enough: the next test makes sure that the start is not after it.
    if (rankingTo->dateTime() > qclock::Now()) {
        MessageBox(this, S("统计结束日期不能迟于今天。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString first = Day(rankingFrom->dateTime()), last = Day(rankingTo->dateTime());
    // Text comparison works because both are yyyymmdd: "20240131" sorts before "20240201". Equal
    // dates pass and give a range of one day.
    if (first > last) {
        MessageBox(this, S("统计开始日期不能迟于结束日期。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Comes first because the grid and the report both read the range rows it stores. Those rows
    // belong to one till, which is why the session's till name goes to OpenRangeRanking.
    yybbzx->BuildSalesRankingRange(first, last);
    settlement::OpenRangeRanking(dm->settlementRanking, first, last, Session().TillName);
    yybbzx->RenderSalesRankingRange(first, last);
    ShowPreview();
}

void Tyybb2::multiDayRankingPrintClicked() {
    // Unlike the single-day print, this one renders nothing and relies on the report of the last
    // statistic; switching tabs empties it, so the user then has to sum again.
    if (PreviewEmpty()) {
        MessageBox(this, S("没有内容可打印，请先按统计按钮。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    SayNotPrinted(QString(), PrintReportCopies(multiDayRankingCopies->value(), this));
}

// ---- history

void Tyybb2::historyDateChanged() {
    // Adding the first item to an empty list selects it and signals a change, which would render a
    // handover the user has not picked.
    const QSignalBlocker block(historyTimes);
    historyTimes->clear();
    // Each item shows a readable time and carries the full QDateTime as its data, which
    // historyTimeChanged uses for its lookup.
    for (const QDateTime &end : settlement::HandoverEnds(ReportConn(), historyDate->date().toString(QStringLiteral("yyyyMMdd"))))
        historyTimes->addItem(report::DateTimeText(end), end);
    // Leaves the list without a choice, so that picking even the first time counts as a change and
    // brings up its report.
    historyTimes->setCurrentIndex(-1);
}

void Tyybb2::historyTimeChanged() {
    if (!CheckUserRight(Session().UserNo, S("交班"))) return;
    // Taken from the item's data and not parsed from its text, so it equals the stored end time
    // that HandoverStart searches for. An item without data gives an invalid time and ends here.
    const QDateTime end = historyTimes->currentData().toDateTime();
    if (!end.isValid()) return;
    const QDateTime start = settlement::HandoverStart(ReportConn(), end);
    if (!start.isValid()) return;
    // The report is rendered again from the stored interval, with both times turned into the text
    // form that the shift functions take. Nothing is rebuilt, so looking at the history changes no
    // rows.
    yybbzx->RenderShiftReport(report::IntervalText(start), report::IntervalText(end));
    ShowPreview();
}

void Tyybb2::reprintHandoverClicked() {
    // The preview holds the handover picked from the list. It is empty after a page switch or
    // before a time is chosen, and then there is nothing to reprint.
    if (PreviewEmpty()) {
        MessageBox(this, S("没有内容可打印，请先选择交接班日期时间。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    PrintOnce();
}
