/*
 * Builds the settlement window, with five tabbed pages beside one shared report preview, and runs
 * the handover, daily settlement, sales ranking and history actions behind its buttons. The
 * counting handlers check a user right, have yybbzx build the records, read the results back into
 * labels or the ranking grid, then render a report. Rendered lines are held in yybbzx->Preview,
 * and ShowPreview() copies them into RichEdit1, so a page change clears both. FormShow() must run
 * before the handlers, because it makes sure yybbzx exists and they use it without a check. The
 * interval of the last handover count is kept in ShiftStart, ShiftEnd and ShiftTill for the detail
 * links.
 */
#include "reports/Uyybb2.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>

#include "access/Rights.h"
#include "access/Udl.h"
#include "data/DataModules.h"
#include "platform/Modal.h"
#include "reports/DailySettlement.h"
#include "reports/IntervalSums.h"
#include "reports/ReportEnv.h"
#include "reports/SettlementCentre.h"
#include "reports/ShiftHandover.h"
#include "reports/Uyybbt.h"
#include "reports/Uyybbzx.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tyybb2)

using settlement::Detail;

namespace {

// The constructor puts this text into the empty preview and PreviewEmpty() compares against it, so
// both must use the same constant or the placeholder would count as a printable report.
const QString kPlaceholder = QStringLiteral("打印报表");
// The combo box shows this choice, while the report functions expect kAllTills; FlatButton3Click()
// translates the one into the other.
const QString kAllChoice = QStringLiteral("全部");
const QString kAllTills = QStringLiteral("all");

// Decodes the literal as UTF-8, so the Chinese captions come out right only while narrow string
// literals are compiled as UTF-8.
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

QLabel *Text(QWidget *parent, const QString &text, int x, int y, int w, int h = 36,
             const QString &style = QStringLiteral("font-size:17px;color:#1f2937;")) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    l->setStyleSheet(style);
    return l;
}

// The label starts empty; the handlers fill it after a count and FormShow() clears it again. The
// parent widget owns it, so the member pointers that callers keep are not for deleting.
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

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, const char *style, int x, int y, int w, int h) {
    QPushButton *b = touch::MakeButton(parent, QString::fromLatin1(name), caption, QString::fromLatin1(style));
    b->setGeometry(x, y, w, h);
    return b;
}

// QSpinBox holds its value within the range, so the handlers can pass value() on as the number of
// copies without checking it: it is between 1 and 5.
QSpinBox *Copies(QWidget *parent, const char *name, int x, int y) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(1, 5);
    s->setValue(1);
    s->setGeometry(x, y, 80, 38);
    s->setStyleSheet(QString::fromLatin1(kSpinStyle));
    Text(parent, S("份"), x + 86, y, 30, 38);
    return s;
}

// Starts ticked. For handover and daily settlement a cleared box skips both rendering and
// printing, but the shift is still confirmed or the day's bills still marked.
QCheckBox *PrintBox(QWidget *parent, const char *name, int x, int y) {
    auto *c = new QCheckBox(S("打印报表"), parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(true);
    c->setGeometry(x, y, 130, 38);
    c->setStyleSheet(QStringLiteral("QCheckBox{font-size:18px;color:#1f2937;}QCheckBox::indicator{width:22px;height:22px;}"));
    return c;
}

// One figure line of a settlement page: caption, figure, unit and its detail link.
void FigureRow(QWidget *parent, const QString &caption, const char *value, const char *unit, const char *detail, int y,
               QLabel **label, QPushButton **button) {
    // Fixed columns keep the rows of a page aligned: caption at 20, figure at 120, unit at 276,
    // detail link at 520. The gap from 316 to 516 is what BonusFigure() uses.
    Text(parent, caption, 20, y, 100);
    *label = Figure(parent, value, 120, y, 150);
    Text(parent, S(unit), 276, y, 30);
    *button = Button(parent, detail, S("查看详情>>"), kDetailStyle, 520, y, 100, 36);
}

// The recharge bonus beside a settlement page's recharge line.
QLabel *BonusFigure(QWidget *parent, const char *name, int y) {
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

// The format shows only the date, but a QDateTimeEdit also holds a time of day, which FormShow()
// sets to the current time. Day() drops it again, while DailyDateRefused() compares it.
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

// Gives the compact form used as the day key, for example 20240509. With year first and fixed
// width, comparing two such texts as strings also compares the dates, which FlatButton11Click()
// relies on.
QString Day(const QDateTime &dt) { return dt.date().toString(QStringLiteral("yyyyMMdd")); }

// Tells whether the session's sync mode queues changes of the Settings kind. Queue() tests it
// itself, while the handover passes the answer on to ConfirmShift().
bool Queues() { return dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::Settings); }

// Does nothing unless the connection is up, the session allows it and dataUp exists, so callers
// can call it without testing first. They do so after their own database work is finished.
void Replay() {
    if (IsInternetOnline() && Session().InternetOk && dataUp) dataUp->SyncWithInternet(0, 0);
}

// Adds a change entry for one key of a table, or returns quietly when the mode does not queue. A
// failed insert is thrown instead of returned, so a caller inside a transaction never reaches its
// Commit().
void Queue(const QString &table, const QString &key) {
    if (!Queues()) return;
    if (!dataqueue::Insert(ReportConn(), Session().TillName, table, QStringLiteral("修改"), key, QString(), qclock::Now()))
        throw EDatabaseError(table);
}

}  // namespace

Tyybb2::Tyybb2(QWidget *parent) : TForm(parent, QStringLiteral("yybb2")) {
    setWindowTitle(S("营业结算中心"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    SetDesignSize(1024, 720);
    // The selector names the class, so the background and border apply to the window itself and
    // are not inherited by the child widgets.
    setStyleSheet(QStringLiteral("Tyybb2{background:%1;border:1px solid #06519f;}").arg(QLatin1String(touch::kPage)));

    RzPageControl1 = new QTabWidget(this);
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    RzPageControl1->setTabPosition(QTabWidget::South);
    RzPageControl1->setGeometry(8, 8, 640, 704);
    RzPageControl1->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:1px solid #c4ccd6;background:#f8fafc;}"
        "QTabBar::tab{font-size:15px;padding:8px 12px;background:#dbe6f3;color:#1f2937;border:1px solid #c4ccd6;"
        "border-top:none;margin-right:2px;}"
        "QTabBar::tab:selected{background:white;color:#0967ce;font-weight:bold;}"));

    // page() stores each close button through this array and picks the header colour with the same
    // pageNo. Both arrays hold five entries for the five calls below, so another page needs an
    // entry in each, or the index runs past the end.
    QPushButton **images[] = {&Image1, &Image2, &Image3, &Image4, &Image5};
    int pageNo = 0;
    auto page = [&](const char *name, const QString &tab, const QString &title) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        auto *header = new QLabel(QStringLiteral("  ") + title, w);
        header->setObjectName(QStringLiteral("Header%1").arg(pageNo + 1));
        header->setGeometry(0, 0, 638, 52);
        header->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:22px;font-weight:bold;")
                                  .arg(QLatin1String(kHeaderColours[pageNo])));
        QPushButton *close = touch::MakeButton(w, QStringLiteral("Image%1").arg(pageNo + 1), S("✕"),
                                               QStringLiteral("QPushButton{background:transparent;color:white;border:none;"
                                                              "font-size:26px;}QPushButton:pressed{background:rgba(0,0,0,60);}"));
        close->setGeometry(582, 0, 56, 52);
        connect(close, &QPushButton::clicked, this, [this] { Guard([this] { Image2Click(); }, this); });
        *images[pageNo] = close;
        ++pageNo;
        // The page is created without a parent; adding it to the tab widget hands over ownership.
        // Tabs appear in the order of the page() calls, so TabSheet7 is the fifth tab although its
        // number suggests otherwise.
        RzPageControl1->addTab(w, tab);
        return w;
    };

    // ---- 交接班
    TabSheet1 = page("TabSheet1", S("交接班"), S("交接班"));
    {
        QWidget *p = TabSheet1;
        Text(p, S("收银电脑："), 20, 64, 100, 38);
        RzComboBox3 = new QComboBox(p);
        RzComboBox3->setObjectName(QStringLiteral("RzComboBox3"));
        RzComboBox3->setGeometry(120, 64, 200, 38);
        RzComboBox3->setStyleSheet(QString::fromLatin1(kComboStyle));
        Text(p, S("收银员："), 20, 112, 100);
        RzLabel45 = Figure(p, "RzLabel45", 120, 112, 496);
        // Reuses the figure style with darker text. The replacement looks for the colour exactly
        // as written in kFigureStyle, so a change of colour there must be repeated here or it
        // silently stops matching.
        RzLabel45->setStyleSheet(QString::fromLatin1(kFigureStyle).replace(QStringLiteral("#c2410c"), QStringLiteral("#1f2937")));
        // row() captures y by reference and moves it down 80 for a figure and its note. The four
        // rows sit at 160, 240, 320 and 400, which leaves y at 480 for the time line, 518 for the
        // print row and 570 for the large buttons.
        int y = 160;
        auto row = [&](const QString &caption, const char *value, const char *unit, const char *detail, const QString &note,
                       QLabel **label, QPushButton **button) {
            FigureRow(p, caption, value, unit, detail, y, label, button);
            Note(p, note, 24, y + 38, 592, 36);
            y += 80;
        };
        row(S("总现金："), "RzLabel39", "元", "FlatSpeedButton1",
            S("现金，就是钱箱的现金总额（备金除外）；现金=顾客消费结账的现金+会员充值的现金+日常收支收入的现金。"
              "（已减去退单金额，但未减去日常收支支出金额。）"),
            &RzLabel39, &FlatSpeedButton1);
        row(S("总营业额："), "RzLabel40", "元", "FlatSpeedButton2",
            S("总营业额=所有已销售商品的总销售金额。包含现金、会员卡等各种结账方式结账的金额。\r备注：会员充值金额、日常收支收入不计入销售总额"),
            &RzLabel40, &FlatSpeedButton2);
        {
            // recharge and its bonus share a line
            const int ry = y;
            row(S("总会员充值："), "RzLabel41", "元", "FlatSpeedButton3", S("会员充值金额包含会员充值时使用各种支付方式付款的总金额；充值赠送金额另计。"),
                &RzLabel41, &FlatSpeedButton3);
            Text(p, S("元，赠送："), 276, ry, 90);
            RzLabel53 = Figure(p, "RzLabel53", 366, ry, 110);
            Text(p, S("元"), 482, ry, 30);
        }
        row(S("总账单数："), "RzLabel42", "张", "FlatSpeedButton4", S("总单据数=当班发生的所有销售账单的总数。"), &RzLabel42,
            &FlatSpeedButton4);
        RzLabel52 = Text(p, S("统计时间从：  到"), 20, y, 600, 30, QStringLiteral("font-size:16px;color:#0967ce;"));
        RzLabel52->setObjectName(QStringLiteral("RzLabel52"));
        PrintRow(p, "RzCheckBox1", "RzSpinEdit1", y + 38, &RzCheckBox1, &RzSpinEdit1);
        FlatButton4 = Button(p, "FlatButton4", S("查询历史交接班纪录>>"), kLinkStyle, 406, y + 38, 212, 38);
        FlatButton3 = Button(p, "FlatButton3", S("统计"), kGreenStyle, 20, y + 90, 220, 58);
        FlatButton1 = Button(p, "FlatButton1", S("交接班并登出"), kOrangeStyle, 258, y + 90, 360, 58);
    }

    // ---- 日结算
    TabSheet2 = page("TabSheet2", S("日结算"), S("日结算（财务分析）"));
    {
        QWidget *p = TabSheet2;
        Text(p, S("统计日期："), 20, 66, 100, 38);
        DateTimePicker1 = MakePicker<QDateTimeEdit>(p, "DateTimePicker1", 120, 66, 180);
        int y = 124;
        auto row = [&](const QString &caption, const char *value, const char *unit, const char *detail, QLabel **label,
                       QPushButton **button) {
            FigureRow(p, caption, value, unit, detail, y, label, button);
            y += 54;
        };
        row(S("总销售额："), "RzLabel46", "元", "FlatSpeedButton5", &RzLabel46, &FlatSpeedButton5);
        row(S("销售总数："), "RzLabel47", "份", "FlatSpeedButton6", &RzLabel47, &FlatSpeedButton6);
        row(S("总账单数："), "RzLabel48", "张", "FlatSpeedButton7", &RzLabel48, &FlatSpeedButton7);
        row(S("退款总额："), "RzLabel49", "元", "FlatSpeedButton8", &RzLabel49, &FlatSpeedButton8);
        // Keeps the recharge line's position, because row() moves y on before the bonus is placed.
        // Starting at 124 with steps of 54, the fifth row is at 340 and y is already 394 when
        // BonusFigure() needs 340.
        const int ry = y;
        row(S("会员充值："), "RzLabel50", "元；", "FlatSpeedButton9", &RzLabel50, &FlatSpeedButton9);
        RzLabel51 = BonusFigure(p, "RzLabel51", ry);
        Note(p, S("日结算统计所选营业日期全部收银机的账单、退款、会员充值和日常收支；六天以前的日期按当时保存的结算数据显示和打印。"),
             24, y + 4, 592, 40);
        y += 60;
        PrintRow(p, "RzCheckBox2", "RzSpinEdit2", y, &RzCheckBox2, &RzSpinEdit2);
        FlatButton13 = Button(p, "FlatButton13", S("查看多日结算汇总>>"), kLinkStyle, 418, y, 200, 38);
        FlatButton7 = Button(p, "FlatButton7", S("单日统计"), kGreenStyle, 20, y + 56, 220, 58);
        FlatButton8 = Button(p, "FlatButton8", S("打印日结算（财务分析）报表"), kOrangeStyle, 258, y + 56, 360, 58);
    }

    // ---- 销售商品报表
    TabSheet3 = page("TabSheet3", S("销售商品报表"), S("商品销售排行"));
    {
        QWidget *p = TabSheet3;
        RzPageControl2 = new QTabWidget(p);
        RzPageControl2->setObjectName(QStringLiteral("RzPageControl2"));
        RzPageControl2->setGeometry(12, 62, 614, 150);
        RzPageControl2->setStyleSheet(QStringLiteral(
            "QTabWidget::pane{border:1px solid #c4ccd6;background:white;}"
            "QTabBar::tab{font-size:15px;padding:6px 16px;background:#e7eef7;color:#1f2937;border:1px solid #c4ccd6;"
            "border-bottom:none;margin-right:2px;}QTabBar::tab:selected{background:white;color:#c2410c;font-weight:bold;}"));
        TabSheet5 = new QWidget;
        TabSheet5->setObjectName(QStringLiteral("TabSheet5"));
        Text(TabSheet5, S("日期："), 12, 10, 60, 38);
        DateTimePicker2 = MakePicker<QDateTimeEdit>(TabSheet5, "DateTimePicker2", 66, 10, 170);
        FlatButton9 = Button(TabSheet5, "FlatButton9", S("统计"), kGreenStyle, 250, 8, 110, 42);
        FlatButton10 = Button(TabSheet5, "FlatButton10", S("打印"), kOrangeStyle, 372, 8, 110, 42);
        Text(TabSheet5, S("份数："), 12, 60, 60, 38);
        RzSpinEdit3 = Copies(TabSheet5, "RzSpinEdit3", 66, 60);
        FlatButton14 = Button(TabSheet5, "FlatButton14", S("查看多日累计销售排行>>"), kLinkStyle, 340, 60, 250, 38);
        RzPageControl2->addTab(TabSheet5, S("单日销售排行"));
        TabSheet6 = new QWidget;
        TabSheet6->setObjectName(QStringLiteral("TabSheet6"));
        Text(TabSheet6, S("从"), 12, 10, 24, 38);
        DateTimePicker4 = MakePicker<QDateTimeEdit>(TabSheet6, "DateTimePicker4", 36, 10, 160);
        Text(TabSheet6, S("到"), 204, 10, 24, 38);
        DateTimePicker5 = MakePicker<QDateTimeEdit>(TabSheet6, "DateTimePicker5", 228, 10, 160);
        FlatButton11 = Button(TabSheet6, "FlatButton11", S("统计"), kGreenStyle, 398, 8, 92, 42);
        FlatButton12 = Button(TabSheet6, "FlatButton12", S("打印"), kOrangeStyle, 498, 8, 92, 42);
        Text(TabSheet6, S("份数："), 12, 60, 60, 38);
        RzSpinEdit4 = Copies(TabSheet6, "RzSpinEdit4", 66, 60);
        FlatButton15 = Button(TabSheet6, "FlatButton15", S("查看单日销售排行<<"), kLinkStyle, 360, 60, 230, 38);
        RzPageControl2->addTab(TabSheet6, S("多日累计销售排行"));

        // The grid shows one dataset that both the single-day and the range ranking open, which is
        // why changing between the two tabs closes it. Each pair is a field name and its column
        // heading; the widths below go by column position.
        DBGridEh1 = DetailGrid(p, QStringLiteral("DBGridEh1"), dm->settlementRanking,
                               {{S("mc"), S("商品名称")}, {S("sl"), S("数量")}, {S("je"), S("金额")}, {S("bm"), S("分类")}});
        DBGridEh1->setGeometry(12, 222, 614, 426);
        DBGridEh1->setColumnWidth(0, 250);
        DBGridEh1->setColumnWidth(1, 100);
        DBGridEh1->setColumnWidth(2, 110);
    }

    // ---- 历史交接班记录
    TabSheet4 = page("TabSheet4", S("历史交接班记录"), S("历史交接班纪录"));
    {
        QWidget *p = TabSheet4;
        Text(p, S("1.请选择交班日期："), 30, 90, 220, 40, QStringLiteral("font-size:20px;color:#1f2937;"));
        DateTimePicker3 = MakePicker<QDateEdit>(p, "DateTimePicker3", 250, 90, 220);
        DateTimePicker3->setFixedHeight(42);
        Text(p, S("2.请选择交班时间："), 30, 160, 220, 40, QStringLiteral("font-size:20px;color:#1f2937;"));
        // Left empty here; DateTimePicker3Change() fills it with the handover times of the chosen
        // date.
        RzComboBox1 = new QComboBox(p);
        RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
        RzComboBox1->setGeometry(250, 160, 300, 42);
        RzComboBox1->setStyleSheet(QString::fromLatin1(kComboStyle));
        Note(p, S("选择交班日期后，列出当天已打印的交接班时间；选择一个时间即可在右边预览当时的交班报表。"), 34, 220, 560, 44);
        FlatButton6 = Button(p, "FlatButton6", S("重打交接班报表"), kOrangeStyle, 30, 290, 280, 58);
        FlatButton5 = Button(p, "FlatButton5", S("<<返回交接班"), kLinkStyle, 330, 300, 200, 40);
    }

    // ---- 多日日结算累计统计
    TabSheet7 = page("TabSheet7", S("多日日结算累计统计"), S("多日日结算累计统计（财务分析）"));
    {
        QWidget *p = TabSheet7;
        Text(p, S("从"), 20, 66, 24, 38);
        DateTimePicker6 = MakePicker<QDateTimeEdit>(p, "DateTimePicker6", 46, 66, 170);
        Text(p, S("到"), 226, 66, 24, 38);
        DateTimePicker7 = MakePicker<QDateTimeEdit>(p, "DateTimePicker7", 252, 66, 170);
        FlatButton16 = Button(p, "FlatButton16", S("多日累计日结统计"), kGreenStyle, 436, 62, 182, 46);
        int y = 124;
        // These arrays run in parallel: index i selects the detail button, label, caption and unit
        // of one row, so their order must stay the same. The details and labels arrays hold
        // addresses of members, which FigureRow() fills in.
        QPushButton **details[] = {&FlatSpeedButton10, &FlatSpeedButton11, &FlatSpeedButton12, &FlatSpeedButton13, &FlatSpeedButton14};
        const char *detailNames[] = {"FlatSpeedButton10", "FlatSpeedButton11", "FlatSpeedButton12", "FlatSpeedButton13", "FlatSpeedButton14"};
        QLabel **labels[] = {&RzLabel55, &RzLabel58, &RzLabel61, &RzLabel64, &RzLabel68};
        const char *labelNames[] = {"RzLabel55", "RzLabel58", "RzLabel61", "RzLabel64", "RzLabel68"};
        const char *captions[] = {"总销售额：", "销售总数：", "总账单数：", "退款总额：", "会员充值："};
        const char *units[] = {"元", "份", "张", "元", "元；"};
        for (int i = 0; i < 5; ++i) {
            FigureRow(p, S(captions[i]), labelNames[i], units[i], detailNames[i], y, labels[i], details[i]);
            // Index 4 is the recharge row, the one with a bonus beside it. It must be placed
            // before y advances, while y is still 340.
            if (i == 4) RzLabel69 = BonusFigure(p, "RzLabel69", y);
            y += 54;
        }
        y += 10;
        PrintRow(p, "RzCheckBox3", "RzSpinEdit5", y, &RzCheckBox3, &RzSpinEdit5);
        FlatButton17 = Button(p, "FlatButton17", S("查看单日结算统计<<"), kLinkStyle, 418, y, 200, 38);
        FlatButton18 = Button(p, "FlatButton18", S("打印多日结算（财务分析）报表"), kOrangeStyle, 20, y + 56, 598, 58);
    }

    // ---- preview
    auto *previewTitle = Text(this, S("报表预览"), 660, 8, 356, 30, QStringLiteral("font-size:15px;color:#4b5563;"));
    previewTitle->setObjectName(QStringLiteral("RzLabel54"));
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(660, 40, 356, 672);
    RichEdit1->setReadOnly(true);
    // Keeps each report line on a single row, so its layout matches the rendered text; lines wider
    // than the box are reached with the horizontal scroll bar.
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setStyleSheet(QStringLiteral("QTextEdit{background:white;border:1px solid #c4ccd6;color:black;}"));
    RichEdit1->setPlainText(kPlaceholder);
    FlatButton2 = Button(this, "FlatButton2", S("打印"), kOrangeStyle, 900, 4, 100, 34);
    FlatButton2->hide();

    // ---- handlers
    auto on = [this](QPushButton *b, void (Tyybb2::*handler)()) {
        // Handlers can throw, as Queue() does with EDatabaseError, so they are run through Guard
        // rather than directly from the signal. Passing this as the context ends the connection
        // when the window is destroyed.
        connect(b, &QPushButton::clicked, this, [this, handler] { Guard([this, handler] { (this->*handler)(); }, this); });
    };
    on(FlatButton3, &Tyybb2::FlatButton3Click);
    on(FlatButton1, &Tyybb2::FlatButton1Click);
    on(FlatSpeedButton1, &Tyybb2::FlatSpeedButton1Click);
    on(FlatSpeedButton2, &Tyybb2::FlatSpeedButton2Click);
    // The bill count opens the same bill list as the turnover figure. On the daily page, turnover,
    // quantity and bill count likewise share FlatSpeedButton5Click().
    on(FlatSpeedButton4, &Tyybb2::FlatSpeedButton2Click);
    on(FlatSpeedButton3, &Tyybb2::FlatSpeedButton3Click);
    on(FlatButton7, &Tyybb2::FlatButton7Click);
    on(FlatButton8, &Tyybb2::FlatButton8Click);
    on(FlatSpeedButton5, &Tyybb2::FlatSpeedButton5Click);
    on(FlatSpeedButton6, &Tyybb2::FlatSpeedButton5Click);
    on(FlatSpeedButton7, &Tyybb2::FlatSpeedButton5Click);
    on(FlatSpeedButton8, &Tyybb2::FlatSpeedButton8Click);
    on(FlatSpeedButton9, &Tyybb2::FlatSpeedButton9Click);
    on(FlatButton9, &Tyybb2::FlatButton9Click);
    on(FlatButton10, &Tyybb2::FlatButton10Click);
    on(FlatButton11, &Tyybb2::FlatButton11Click);
    on(FlatButton12, &Tyybb2::FlatButton12Click);
    on(FlatButton6, &Tyybb2::FlatButton6Click);
    on(FlatButton2, &Tyybb2::FlatButton2Click);
    on(FlatButton4, &Tyybb2::FlatButton4Click);
    on(FlatButton5, &Tyybb2::FlatButton5Click);
    on(FlatButton13, &Tyybb2::FlatButton13Click);
    on(FlatButton17, &Tyybb2::FlatButton17Click);
    on(FlatButton14, &Tyybb2::FlatButton14Click);
    on(FlatButton15, &Tyybb2::FlatButton15Click);
    connect(DateTimePicker3, &QDateEdit::dateChanged, this, [this] { Guard([this] { DateTimePicker3Change(); }, this); });
    // Clearing the list or resetting it to -1 also changes the index, so only a real choice, 0 or
    // higher, goes on to render a report.
    connect(RzComboBox1, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) Guard([this] { RzComboBox1Change(); }, this);
    });
    // Connected after everything is built: adding the first tab already emits currentChanged, and
    // PageChanged() would then use RichEdit1 before it had been created.
    connect(RzPageControl1, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    connect(RzPageControl2, &QTabWidget::currentChanged, this, [this] { RankingPageChanged(); });
}

// ---- pages and preview

void Tyybb2::ShowPage(Page page) {
    // Indexed by the value of Page, so the order here must follow the enum. TabSheet5 and
    // TabSheet6 are absent because they are the inner tabs of the ranking page.
    QWidget *pages[] = {TabSheet1, TabSheet2, TabSheet3, TabSheet4, TabSheet7};
    RzPageControl1->setCurrentWidget(pages[static_cast<int>(page)]);
}

// Compares widgets instead of tab indexes, so the answer does not depend on tab order. The
// handover page is also the result when no tab is current.
Tyybb2::Page Tyybb2::CurrentPage() const {
    QWidget *w = RzPageControl1->currentWidget();
    if (w == TabSheet2) return Page::Daily;
    if (w == TabSheet3) return Page::Ranking;
    if (w == TabSheet4) return Page::History;
    if (w == TabSheet7) return Page::DailyRange;
    return Page::Handover;
}

// A preview belongs to the page that produced it. FlatButton6Click() and FlatButton12Click() print
// whatever preview is there, so leaving it in place would let one page print another page's
// report.
void Tyybb2::PageChanged() { ClearPreview(); }

// Also closes the ranking dataset, so the grid does not go on showing single-day rows under the
// range tab, or the reverse.
void Tyybb2::RankingPageChanged() {
    ClearPreview();
    dm->settlementRanking->Close();
}

// The report exists twice, as lines in yybbzx->Preview and as text in RichEdit1. Both are emptied
// together, or the screen and the stored report would disagree.
void Tyybb2::ClearPreview() {
    if (yybbzx) yybbzx->Preview.clear();
    RichEdit1->clear();
}

// Rebuilds the text from yybbzx->Preview, turning each report line into a text block with its own
// size and weight. It has to be called after each render, since nothing else carries the new lines
// over to the screen.
void Tyybb2::ShowPreview() {
    RichEdit1->clear();
    if (!yybbzx) return;
    QTextCursor c(RichEdit1->document());
    bool first = true;
    for (const report::Line &line : yybbzx->Preview) {
        QTextCharFormat f;
        // 宋体 and SimSun are the Chinese and English names of the same font, so either spelling may
        // match; the last family is a fallback for systems without it.
        f.setFontFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans Mono CJK SC")});
        f.setFontPointSize(line.size);
        f.setFontWeight(line.bold ? QFont::Bold : QFont::Normal);
        // A new document already contains one empty block, so the first line goes into that one.
        // Three report lines give three blocks, with no blank line at the top.
        if (!first) c.insertBlock();
        first = false;
        c.setCharFormat(f);
        c.insertText(line.text, f);
    }
    RichEdit1->moveCursor(QTextCursor::Start);
}

// Checks the visible text as well as the stored lines. A report of nothing but blanks counts as
// empty, and so does the placeholder. A false result also guarantees that yybbzx exists, which
// FlatButton6Click() depends on.
bool Tyybb2::PreviewEmpty() const {
    const QString text = RichEdit1->toPlainText().trimmed();
    return text.isEmpty() || text == kPlaceholder || !yybbzx || yybbzx->Preview.isEmpty();
}

void Tyybb2::FormShow() {
    // Must come first: the handlers call yybbzx directly, and a count or render without it would
    // use a null pointer.
    if (!yybbzx) EnsureWindow(QStringLiteral("Tyybbzx"));
    for (QLabel *l : {RzLabel39, RzLabel40, RzLabel41, RzLabel42, RzLabel45, RzLabel46, RzLabel47, RzLabel48, RzLabel49, RzLabel50,
                      RzLabel51, RzLabel52, RzLabel53, RzLabel55, RzLabel58, RzLabel61, RzLabel64, RzLabel68, RzLabel69})
        l->clear();
    ClearPreview();
    // An empty ShiftStart means that no count has been made since the window was shown, and
    // ShiftDetail() then refuses to open a list.
    ShiftStart.clear();
    ShiftEnd.clear();
    const QDateTime now = qclock::Now();
    {
        // Without the blocker, setting the date would run DateTimePicker3Change() and query the
        // handover times while the window is still opening.
        const QSignalBlocker block(DateTimePicker3);
        DateTimePicker3->setDate(now.date());
    }
    for (QDateTimeEdit *d : {DateTimePicker1, DateTimePicker2, DateTimePicker5, DateTimePicker7}) d->setDateTime(now);
    // The two range starts open a week before the range ends: on 15 May they show 8 May to 15 May.
    for (QDateTimeEdit *d : {DateTimePicker4, DateTimePicker6}) d->setDateTime(now.addDays(-7));
    {
        const QSignalBlocker block(RzComboBox1);
        RzComboBox1->clear();
        RzComboBox1->setCurrentIndex(-1);
    }
    RzComboBox3->clear();
    RzComboBox3->addItems(settlement::TillChoices(ReportConn()));
    RzComboBox3->setCurrentIndex(0);
    dm->settlementRanking->Close();
}

void Tyybb2::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

// Returning true reports Escape as handled here; other keys are reported as not handled.
bool Tyybb2::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// The close buttons in the headers of all five pages lead here.
void Tyybb2::Image2Click() { close(); }

// Every page switch clears the preview (a tab click does the same).
void Tyybb2::FlatButton4Click() {
    ShowPage(Page::History);
    ClearPreview();
}
void Tyybb2::FlatButton5Click() {
    ShowPage(Page::Handover);
    ClearPreview();
}
void Tyybb2::FlatButton13Click() {
    ShowPage(Page::DailyRange);
    ClearPreview();
}
void Tyybb2::FlatButton17Click() {
    ShowPage(Page::Daily);
    ClearPreview();
}
void Tyybb2::FlatButton14Click() {
    RzPageControl2->setCurrentWidget(TabSheet6);
    RankingPageChanged();
}
void Tyybb2::FlatButton15Click() {
    RzPageControl2->setCurrentWidget(TabSheet5);
    RankingPageChanged();
}

void Tyybb2::FlatButton2Click() { yybbzx->Button1Click(); }

// ---- handover

void Tyybb2::ShowShiftFigures(const QString &start, const QString &end, const QString &till) {
    // Both callers run BuildShiftRecords() first and pass on the interval it returned, so the
    // figures belong to the records just built. They arrive as text and are shown unchanged.
    const settlement::ShiftFigures f = settlement::ReadShiftFigures(ReportConn(), start, end, till);
    RzLabel39->setText(f.cash);
    RzLabel40->setText(f.turnover);
    RzLabel42->setText(f.bills);
    RzLabel41->setText(f.recharge);
    RzLabel53->setText(f.bonus);
    RzLabel45->setText(f.cashiers);
    RzLabel52->setText(S("统计时间从：") + start + S("到") + end + S("。"));
}

// Counts the current shift and previews its report without confirming the handover, so it can be
// repeated. The chosen till name is passed on; the "全部" choice or a blank box becomes kAllTills.
void Tyybb2::FlatButton3Click() {
    if (!CheckUserRight(Session().UserNo, S("交班"))) return;
    const QString till = RzComboBox3->currentText() == kAllChoice || RzComboBox3->currentText().trimmed().isEmpty()
                             ? kAllTills
                             : RzComboBox3->currentText().trimmed();
    const QString interval = yybbzx->BuildShiftRecords(till);
    // An empty interval means there is nothing to show. The figures, the preview and the
    // remembered interval of an earlier count then stay as they were.
    if (interval.isEmpty()) return;
    QString s, e;
    report::SplitInterval(interval, &s, &e);
    ShowShiftFigures(s, e, till);
    // Remembered for the detail links, so they list the same interval and till as the figures on
    // screen even if another till is picked in the combo box afterwards.
    ShiftStart = s;
    ShiftEnd = e;
    ShiftTill = till;
    yybbzx->RenderShiftReport(s, e);
    ShowPreview();
}

void Tyybb2::FlatButton1Click() {
    if (!CheckUserRight(Session().UserNo, S("交班"))) return;
    // The second button, No, is the default, so pressing Enter by accident does not end the shift.
    if (MessageBox(this, S("确认交接班？"), S("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // A handover covers all tills, whatever is selected in RzComboBox3; that choice affects only
    // the count made by FlatButton3Click().
    const QString interval = yybbzx->BuildShiftRecords(kAllTills);
    if (interval.isEmpty()) return;
    QString s, e;
    report::SplitInterval(interval, &s, &e);
    ShowShiftFigures(s, e, kAllTills);
    if (RzCheckBox1->isChecked()) {
        const bool rendered = yybbzx->RenderShiftReport(s, e);
        ShowPreview();
        // A report that could not be rendered stops the handover before ConfirmShift(), so a shift
        // whose report was asked for is not confirmed without one.
        if (!rendered) return;
        PrintReportCopies(RzSpinEdit1->value(), this);
    }
    // If confirmation fails, the window stays open and nothing is replayed. Replay() comes
    // afterwards because ConfirmShift() is told whether to queue the change.
    if (!report::ConfirmShift(ReportConn(), Session(), s, e, kAllTills, Queues())) return;
    Replay();
    close();
    if (!dl) EnsureWindow(QStringLiteral("Tdl"));
    if (dl) dl->ShowModal();
}

// Lists the bills or recharges behind the last count, using the interval and till stored by
// FlatButton3Click() instead of what is selected now.
void Tyybb2::ShiftDetail(int kind) {
    if (ShiftStart.isEmpty()) {
        MessageBox(this, S("没有交接班统计数据。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    ShowShiftDetail(static_cast<Detail>(kind), ShiftStart, ShiftEnd, ShiftTill);
}

void Tyybb2::FlatSpeedButton1Click() { ShiftDetail(static_cast<int>(Detail::CashBills)); }
void Tyybb2::FlatSpeedButton2Click() { ShiftDetail(static_cast<int>(Detail::Bills)); }
void Tyybb2::FlatSpeedButton3Click() { ShiftDetail(static_cast<int>(Detail::Recharges)); }

// ---- daily settlement

bool Tyybb2::DailyDateRefused(const QDateTime &chosen) {
    // Compares date and time together. With the clock at 9 May 10:05, a picker holding 9 May 10:00
    // passes and one holding 10 May 10:00 is refused with a message.
    if (chosen <= qclock::Now()) return false;
    MessageBox(this, S("统计日期不能迟于今天。"), S("信息"), MB_OK | MB_ICONINFORMATION);
    return true;
}

void Tyybb2::FlatButton7Click() {
    if (!CheckUserRight(Session().UserNo, S("日结算"))) return;
    const QDateTime chosen = DateTimePicker1->dateTime();
    if (DailyDateRefused(chosen)) return;
    const QString d = Day(chosen);
    // Stays 0 when the day is not rebuilt, so the check below lets it pass and the figures already
    // stored for that day are shown. Only a negative result from BuildDailySettlement() stops
    // here, leaving the previous figures on screen.
    double result = 0;
    if (settlement::Rebuilds(chosen, qclock::Now())) {
        result = yybbzx->BuildDailySettlement(d);
        yybbzx->BuildDepartmentAnalysis(d);
    }
    if (result < 0) return;
    // Reads the figures back from the database, so it has to follow the rebuild; before it, the
    // labels would show the day's earlier state.
    const settlement::DailyFigures f = settlement::ReadDailyFigures(ReportConn(), d);
    RzLabel46->setText(f.turnover);
    RzLabel47->setText(f.quantity);
    RzLabel48->setText(f.bills);
    RzLabel49->setText(f.refunds);
    RzLabel50->setText(f.recharge);
    RzLabel51->setText(f.bonus);
    yybbzx->RenderDailyReport(d);
    ShowPreview();
}

void Tyybb2::FlatButton8Click() {
    if (!CheckUserRight(Session().UserNo, S("日结算"))) return;
    const QDateTime chosen = DateTimePicker1->dateTime();
    if (DailyDateRefused(chosen)) return;
    const QString d = Day(chosen);
    // Renders the day from what is stored, without rebuilding it as FlatButton7Click() does. If
    // rendering fails, the handler returns before the bills are marked as settled.
    if (RzCheckBox2->isChecked()) {
        const bool rendered = yybbzx->RenderDailyReport(d);
        ShowPreview();
        if (!rendered) return;
        PrintReportCopies(RzSpinEdit2->value(), this);
    }
    {
        // Marking the bills and queueing the change share one transaction. If Queue() throws,
        // Commit() is skipped, so the bills are not committed as settled without the matching
        // queue entry.
        DbTransaction tx(ReportConn());
        report::MarkBillsSettled(ReportConn(), d);
        Queue(QStringLiteral("rjs"), d);
        tx.Commit();
    }
    // Runs after the block has ended the transaction, so the sync starts with the queue entry
    // already committed.
    Replay();
    close();
}

// Uses the date in the picker at the moment of the click, so unlike ShiftDetail() it needs no
// earlier count.
void Tyybb2::DailyDetail(int kind) {
    const QDateTime chosen = DateTimePicker1->dateTime();
    if (DailyDateRefused(chosen)) return;
    ShowDailyDetail(static_cast<Detail>(kind), Day(chosen));
}

void Tyybb2::FlatSpeedButton5Click() { DailyDetail(static_cast<int>(Detail::Bills)); }
void Tyybb2::FlatSpeedButton9Click() { DailyDetail(static_cast<int>(Detail::Recharges)); }
void Tyybb2::FlatSpeedButton8Click() { DailyDetail(static_cast<int>(Detail::Returns)); }

// ---- sales ranking

void Tyybb2::FlatButton9Click() {
    if (!CheckUserRight(Session().UserNo, S("销售排行"))) return;
    const QDateTime chosen = DateTimePicker2->dateTime();
    if (DailyDateRefused(chosen)) return;
    const QString d = Day(chosen);
    // Days that are no longer rebuilt give 0 and go on with their stored ranking; a negative value
    // from BuildSalesRanking() ends the handler before the grid is opened.
    const int v = settlement::Rebuilds(chosen, qclock::Now()) ? yybbzx->BuildSalesRanking(d) : 0;
    if (v < 0) return;
    // Opened after the build, so that the grid shows the new rows.
    settlement::OpenDailyRanking(dm->settlementRanking, d);
    const bool rendered = yybbzx->RenderSalesRanking(d);
    ShowPreview();
    if (!rendered) return;
    // Reached only when the report was rendered, so a day without a usable report is neither
    // queued nor replayed.
    Queue(QStringLiteral("xspx"), d);
    Replay();
}

// Renders the day again from stored data and prints it, so no count is needed first. The ranking
// is not rebuilt and the grid is left alone.
void Tyybb2::FlatButton10Click() {
    if (!CheckUserRight(Session().UserNo, S("销售排行"))) return;
    const QDateTime chosen = DateTimePicker2->dateTime();
    if (DailyDateRefused(chosen)) return;
    const bool rendered = yybbzx->RenderSalesRanking(Day(chosen));
    ShowPreview();
    if (rendered) PrintReportCopies(RzSpinEdit3->value(), this);
}

// Only the end date is compared with the clock. Since the start may not be later than the end,
// that check covers both.
void Tyybb2::FlatButton11Click() {
    if (!CheckUserRight(Session().UserNo, S("销售排行"))) return;
    if (DateTimePicker5->dateTime() > qclock::Now()) {
        MessageBox(this, S("统计结束日期不能迟于今天。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString first = Day(DateTimePicker4->dateTime()), last = Day(DateTimePicker5->dateTime());
    // Compares the yyyyMMdd texts, so the time of day plays no part: 20240501 to 20240501 is
    // accepted as a range of one day, while 20240502 to 20240501 is refused.
    if (first > last) {
        MessageBox(this, S("统计开始日期不能迟于结束日期。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    yybbzx->BuildSalesRankingRange(first, last);
    // Must follow BuildSalesRankingRange(). Unlike the single-day ranking, the range is opened
    // with this till's name as well as the dates.
    settlement::OpenRangeRanking(dm->settlementRanking, first, last, Session().TillName);
    yybbzx->RenderSalesRankingRange(first, last);
    ShowPreview();
}

// Prints the preview as it stands and renders nothing, so FlatButton11Click() must have filled it
// first. Changing tabs empties the preview, after which a new count is required.
void Tyybb2::FlatButton12Click() {
    if (PreviewEmpty()) {
        MessageBox(this, S("没有内容可打印，请先按统计按钮。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    PrintReportCopies(RzSpinEdit4->value(), this);
}

// ---- history

void Tyybb2::DateTimePicker3Change() {
    // Adding the first item to an empty combo box selects it by itself. Unblocked, that would
    // render a report nobody chose. The final reset to -1 leaves nothing selected, so picking the
    // first time is still a change and is noticed.
    const QSignalBlocker block(RzComboBox1);
    RzComboBox1->clear();
    // Each entry stores the end time itself beside its display text, so RzComboBox1Change() gets
    // the exact value back without parsing the text.
    for (const QDateTime &end : settlement::HandoverEnds(ReportConn(), DateTimePicker3->date().toString(QStringLiteral("yyyyMMdd"))))
        RzComboBox1->addItem(report::DateTimeText(end), end);
    RzComboBox1->setCurrentIndex(-1);
}

void Tyybb2::RzComboBox1Change() {
    if (!CheckUserRight(Session().UserNo, S("交班"))) return;
    const QDateTime end = RzComboBox1->currentData().toDateTime();
    if (!end.isValid()) return;
    // The list holds only end times, so the matching start is looked up here; without a valid
    // start there is no interval and the preview stays unchanged.
    const QDateTime start = settlement::HandoverStart(ReportConn(), end);
    if (!start.isValid()) return;
    // Uses the same renderer as a live handover but does not call BuildShiftRecords(), so looking
    // at an old shift does not rebuild its records.
    yybbzx->RenderShiftReport(report::IntervalText(start), report::IntervalText(end));
    ShowPreview();
}

// Prints again the handover report that selecting a time has put into the preview; with nothing
// there, the user is asked to choose a time first.
void Tyybb2::FlatButton6Click() {
    if (PreviewEmpty()) {
        MessageBox(this, S("没有内容可打印，请先选择交接班日期时间。"), S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    yybbzx->Button1Click();
}
