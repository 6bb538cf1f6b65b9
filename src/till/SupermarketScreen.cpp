/*
 * Runs the supermarket checkout. Scanned or typed characters collect in the code box; Enter looks
 * the barcode up and adds the product, opens the product search for an unknown code, or checks out
 * when the box is empty. Function keys and legend buttons meet in legendClicked under shared
 * numbers and mostly go on to the order core as captions. The list, the hidden name label and the
 * line commands follow the current record of dm->shopOrderLines, while the member comes from
 * Session() and the switches from set.ini. FormShow must bind and open the lines before a line
 * command can work.
 */
#include "till/SupermarketScreen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "access/AuditTrail.h"
#include "access/LockScreen.h"
#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "order/OpenOrder.h"
#include "order/OrderFigures.h"
#include "order/OrderScreens.h"
#include "reports/SettlementCentreWindow.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "dining/ModeScreens.h"
#include "till/LaterWindows.h"
#include "till/QtCommands.h"
#include "till/StartUp.h"
#include "till/FunctionPanel.h"
#include "till/OrderingScreen.h"
#include "till/NavigationMenu.h"
#include "till/TillScreenFocus.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchKeyboard.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tcs)

// ---------------------------------------------------------------- rules

namespace supermarket {

QString BlueWhiteStyle() { return QStringLiteral("蓝白风格"); }
QString BlackWhiteStyle() { return QStringLiteral("黑白风格"); }

// Anything but the exact black style, an empty entry included, becomes blue and white, so the
// style box is given one of its two entries.
QString StyleOf(const QString &stored) { return stored == BlackWhiteStyle() ? BlackWhiteStyle() : BlueWhiteStyle(); }

// recNo counts from 1: the first row is odd and white, the second even and grey. A selected row
// ignores it. A style that matches neither text leaves draw at the value CellColours starts with.
CellColours CellColoursOf(const QString &style, bool selected, int recNo) {
    CellColours c;
    if (style == BlueWhiteStyle()) {
        c.draw = true;
        if (selected) {
            c.text = Qt::white;
            c.background = QColor(54, 155, 255);
        } else {
            c.text = Qt::black;
            c.background = recNo % 2 ? QColor(Qt::white) : QColor(235, 235, 235);
        }
    } else if (style == BlackWhiteStyle()) {
        c.draw = true;
        c.text = selected ? QColor(Qt::black) : QColor(Qt::white);
        c.background = selected ? QColor(Qt::white) : QColor(Qt::black);
    }
    return c;
}

// Small quantities go up by one, larger ones ask for a number: at 2 the command is 加一, at 3 it is
// 改数量. The text is also the command sent to the order core, so its wording matters.
QString QuantityUpCaption(double sl) { return sl >= 3 ? QStringLiteral("改数量") : QStringLiteral("加一"); }

// The limit is one higher than for going up: 3 still gives 减一, 4 gives 改数量. Exactly 1 gives an
// empty text, which tells QuantityDown to ask before the line is deleted.
QString QuantityDownCaption(double sl) {
    if (sl >= 4) return QStringLiteral("改数量");
    if (sl != 1) return QStringLiteral("减一");
    return QString();
}

QString DeleteLastPortionText() { return QStringLiteral("该商品当前数量为1，确认从销售列表中删除该商品吗？"); }

MemberBar ReadMemberBar(const QString &kh) {
    MemberBar bar;
    const memberdb::Card c = memberdb::ReadCard(kh.trimmed());
    // The texts stay empty and found stays false; ShowMemberBar then shows the bare card number
    // from the session.
    if (!c.found) return bar;
    bar.found = true;
    bar.card = QStringLiteral("会员卡：") + c.kh;
    bar.member = QStringLiteral("会员：") + c.name + QStringLiteral("  积分：") + c.jfText + QStringLiteral("分");
    bar.balance = QStringLiteral("余额：") + c.jeText + QStringLiteral("元  折扣：") +
                  memberdb::DiscountText(memberdb::LevelRate(c.hydj));
    return bar;
}

// The numbers, not the positions, tie a row to legendClicked and FormKeyDown: F5 is 6 and F12 is
// 5. A number changed here must change in both of those as well.
const QVector<LegendRow> &LegendRows() {
    static const QVector<LegendRow> rows = {
        {"F1", "查找商品", 1},  {"F2", "开钱箱", 2},    {"F3", "补打小票", 3},   {"F4", "反结账", 4},
        {"F5", "退单", 6},      {"F6", "日常收支", 7},  {"F7", "结算报表", 8},   {"F8", "交接班", 9},
        {"F11", "挂(取)单", 16}, {"F12", "会员", 5},     {"↑↓", "上下换行", 10},  {"←→", "数量加减", 15},
        {"+", "数量加", 11},    {"-", "数量减", 12},    {"*", "改折扣", 13},     {"/", "改金额", 14},
        {"Delet", "删除行", 17}, {"Inser", "整单删除", 18}, {"F9", "后台管理", 19}, {"Home", "锁屏", 20},
    };
    return rows;
}

// 10 and 15 stand for a pair of arrow keys each, up and down or left and right, so one tap could
// not say which way to go.
bool LegendButtonRuns(int button) { return button != 10 && button != 15; }

}  // namespace supermarket

using namespace supermarket;

// ---------------------------------------------------------------- look

namespace {

QFont CjkFont(double px, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    // The size is in pixels, not points, because the widgets have fixed pixel places. A fraction
    // is cut off.
    f.setPixelSize(int(px));
    f.setBold(bold);
    return f;
}

// Latin characters half as wide as Chinese ones, so lines whose blanks hold
// places keep them.
QFont MonoFont(double px, bool bold = false) {
    QFont f(QStringLiteral("Noto Sans Mono CJK SC"));
    f.setPixelSize(int(px));
    f.setBold(bold);
    return f;
}

QFrame *Panel(QWidget *parent, const char *name, const QRect &geometry, const QString &style) {
    auto *p = touch::Make<QFrame>(parent, name, geometry);
    // The rule names the one frame. A plain QFrame rule would also reach the labels inside, since
    // QLabel is a QFrame, and give them the panel's background and border.
    p->setStyleSheet(QStringLiteral("QFrame#%1{%2}").arg(QLatin1String(name), style));
    return p;
}

QLabel *Label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, const QFont &font,
              const QString &colour = QStringLiteral(TOUCH_TEXT), Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto *l = touch::Make<QLabel>(parent, name, geometry);
    l->setText(text);
    l->setFont(font);
    l->setAlignment(align);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour));
    return l;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text, const QRect &geometry,
                    const QString &bg, const QString &fg = QStringLiteral("white"), const QFont &font = CjkFont(16, true)) {
    auto *b = touch::Make<QPushButton>(parent, name, geometry);
    b->setText(text);
    b->setFont(font);
    // A tap must not take the focus from the code box, or the next scan would not land there.
    b->setFocusPolicy(Qt::NoFocus);
    // Otherwise Enter could press a button of the dialog, while here Enter belongs to the code
    // box.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    // The pressed shade is worked out from bg, so bg must be a colour text that QColor can read.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;}"
                                    "QPushButton:pressed{background:%3;}")
                         .arg(bg, fg, QColor(bg).darker(125).name()));
    return b;
}

QPixmap BannerPicture() {
    // Painted at the design size of the banner; the label scales it when the window is larger.
    QPixmap pm(1024, 107);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 1024, 107);
    g.setColorAt(0, QColor(16, 58, 112));
    g.setColorAt(1, QColor(18, 132, 214));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(900, 10), 140, 140);
    p.drawEllipse(QPointF(1010, 110), 80, 80);
    // a cart emblem
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRoundedRect(QRectF(26, 22, 62, 62), 14, 14);
    p.setPen(QPen(QColor(18, 132, 214), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(36, 36), QPointF(44, 36), QPointF(51, 64), QPointF(75, 64), QPointF(80, 44),
                              QPointF(47, 44)}));
    p.setBrush(QColor(18, 132, 214));
    p.drawEllipse(QPointF(54, 73), 3, 3);
    p.drawEllipse(QPointF(72, 73), 3, 3);
    p.setPen(Qt::white);
    p.setFont(CjkFont(34, true));
    p.drawText(QRectF(106, 12, 600, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quilla收银系统"));
    p.setFont(CjkFont(16));
    p.setPen(QColor(214, 234, 252));
    p.drawText(QRectF(108, 60, 600, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("超市收银  ·  扫码枪扫描或键盘输入条码"));
    return pm;
}

QPixmap BackgroundPicture() {
    QPixmap pm(1024, 768);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 768);
    g.setColorAt(0, QColor(232, 238, 245));
    g.setColorAt(1, QColor(214, 224, 236));
    p.fillRect(pm.rect(), g);
    return pm;
}

// The list's cells in the colours of the chosen style.
class CellPainter : public QStyledItemDelegate {
public:
    // The window is the delegate's parent and deletes it: a view does not take ownership of the
    // delegate it is given.
    explicit CellPainter(Tcs *owner) : QStyledItemDelegate(owner), m_owner(owner) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        // Rows count from 0 and CellColoursOf from 1, hence the + 1. The style is asked for at
        // each painting, so a change of style needs nothing but a repaint of the list.
        const CellColours c = CellColoursOf(m_owner->CurrentStyle(), selected, index.row() + 1);
        if (!c.draw) return;
        // The view uses one painter for its cells, so the pen and font set here must not leak into
        // the next one.
        painter->save();
        painter->fillRect(option.rect, c.background);
        painter->setPen(c.text);
        painter->setFont(option.font);
        const QRect r = option.rect.adjusted(6, 0, -6, 0);
        // Measured against the cell less 6 pixels on both sides: the 34 pixel column has 22 for
        // its text, and what does not fit ends in dots.
        const QString text = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                               r.width());
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        painter->restore();
    }

private:
    Tcs *m_owner;
};

// The banner above, the status bar at the bottom with its buttons of the
// touch size; the list and the legend column between them.
constexpr int kListTop = 107, kStatusHeight = touch::kTargetSize + 4, kListHeight = 768 - kListTop - kStatusHeight;

QString IniPath() { return sys::ProgramFile(QStringLiteral("set.ini")); }

// ASCII ranges on purpose: QChar's own letter test would also let Chinese characters into the
// barcode.
bool IsAlnum(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Backspace, Enter, digits and Latin letters pass the screen's key filters.
bool Passes(QChar c) { return c == QLatin1Char('\b') || c == QLatin1Char('\r') || IsAlnum(c); }

// Null while the data module does not exist, so callers test the result before using it.
TADODataSet *Lines() { return dm ? dm->shopOrderLines : nullptr; }

bool Exec(const QString &caption) { return OrderCalls().execOrderFunction(caption); }

}  // namespace

// ---------------------------------------------------------------- window

void ConnectSupermarketScreen() {
    // The main window's mode switch runs this screen; the start-up writes its figures.
    ShopModeScreens().runSupermarket = [] {
        // These hooks look at cs when they are called, not when they are set, so a call without
        // the window does nothing or answers false.
        if (cs) cs->ShowModal();
    };
    ShopModeScreens().supermarketShowing = [] { return cs && cs->isVisible(); };
    LaterWindows().showSupermarketFigures = [](const QString &lines, const QString &portions, const QString &total,
                                               const QString &saving) {
        if (!cs) return;
        cs->lineCount->setText(lines);
        cs->portionCount->setText(portions);
        cs->orderTotal->setText(total);
        cs->orderSaving->setText(saving);
    };
}


Tcs::Tcs(QWidget *parent) : TForm(parent, QStringLiteral("cs")) {
    setWindowTitle(QStringLiteral("超市收银"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    SetDesignSize(1024, 768, Size::Maximised);
    swallowAltF4 = true;
    // Comes before the connections: they need the widgets, and filling the style box must not yet
    // run styleChanged, which would write to set.ini.
    BuildScreen();

    GuardedConnect(printReceiptBox, &QCheckBox::toggled, this, [this] { printReceiptClicked(); });
    GuardedConnect(openDrawerBox, &QCheckBox::toggled, this, [this] { openDrawerClicked(); });
    GuardedConnect(styleBox, &QComboBox::currentTextChanged, this, [this] { styleChanged(); });
    for (auto it = legendButtons.begin(); it != legendButtons.end(); ++it) {
        // Copied, because the iterator has moved on by the time the button is clicked. The two
        // hidden buttons are connected as well; legendClicked ignores their numbers.
        const int n = it.key();
        OnClick(it.value(), this, [this, n] { legendClicked(n); });
    }
    struct Click {
        QPushButton *button;
        void (Tcs::*handler)();
    } const clicks[] = {{memberButton, &Tcs::memberClicked},          {holdButton, &Tcs::holdClicked},
                        {checkoutButton, &Tcs::checkoutClicked},     {functionButton, &Tcs::functionClicked},
                        {rechargeButton, &Tcs::rechargeClicked}, {cancelMemberButton, &Tcs::cancelMemberClicked},
                        {minimiseButton, &Tcs::minimiseClicked}, {exitButton, &Tcs::exitClicked},
                        {findProductButton, &Tcs::findProductClicked}};
    for (const Click &c : clicks) {
        // The member pointer is captured by value, since the clicks array is gone once the
        // constructor returns.
        auto h = c.handler;
        OnClick(c.button, this, [this, h] { (this->*h)(); });
    }
    // The key filter of the box is codeBoxKeyPress: its result says whether the box may take the
    // character.
    touch::HookEdit(codeBox, [this](QChar k) { return codeBoxKeyPress(k); }, [this] { touch::AlphanumericInput(codeBox); });
    touch::AlphanumericInput(codeBox);
    // the scanner fills it for the whole sale: no on-screen keyboard over the basket
    touchkb::MarkScannerBox(codeBox);

    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    // Set up here but not running: FormShow starts it and exitClicked stops it.
    ClockTimer->setInterval(1000);
    connect(ClockTimer, &QTimer::timeout, this,
            [this] { clockLabel->setText(qclock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))); });

    ConnectSupermarketScreen();
    tillfocus::Watch();
}

void Tcs::BuildScreen() {
    // Made first, so that it lies under the widgets that follow: Qt stacks a later child above an
    // earlier one.
    backgroundPicture = touch::Make<QLabel>(this, "backgroundPicture", QRect(0, 0, 1024, 768));
    backgroundPicture->setPixmap(BackgroundPicture());
    backgroundPicture->setScaledContents(true);

    bannerBar = Panel(this, "bannerBar", QRect(0, 0, 1024, 107), QStringLiteral("background:transparent;"));
    banner = touch::Make<QLabel>(bannerBar, "banner", QRect(0, 0, 1024, 107));
    banner->setPixmap(BannerPicture());
    banner->setScaledContents(true);

    BuildListArea();
    BuildLegendColumn();
    BuildStatusBar();
}

// The list of the open lines, the member bar and the entry bar under it.
void Tcs::BuildListArea() {
    listArea = Panel(this, "listArea", QRect(0, kListTop, 852, kListHeight), QStringLiteral("background:transparent;"));
    // A layout, not fixed places: when the member bar is hidden, the list, which alone has a
    // stretch, grows into its height.
    auto *column = new QVBoxLayout(listArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    lineGrid = new QTableView(listArea);
    lineGrid->setObjectName(QStringLiteral("lineGrid"));
    lineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lineGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    lineGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    lineGrid->setTabKeyNavigation(false);
    lineGrid->setFont(CjkFont(16));
    lineGrid->verticalHeader()->hide();
    lineGrid->verticalHeader()->setDefaultSectionSize(32);
    // High enough for a heading that wraps into two lines.
    lineGrid->horizontalHeader()->setFixedHeight(46);
    lineGrid->horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    lineGrid->horizontalHeader()->setHighlightSections(false);
    lineGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lineGrid->setItemDelegate(new CellPainter(this));
    lineGrid->setStyleSheet(QStringLiteral(
        "QTableView{border:none;gridline-color:#c8ccd2;background:white;}"
        "QHeaderView::section{background:rgb(197,197,198);color:black;font-weight:bold;font-size:15px;"
        "border:none;border-right:1px solid #a9abae;border-bottom:1px solid #a9abae;padding:2px;}"));
    column->addWidget(lineGrid, 1);
    column->addWidget(BuildMemberBar());
    column->addWidget(BuildEntryBar());
}

QFrame *Tcs::BuildMemberBar() {
    const int h = touch::kTargetSize + 4;
    memberBar = Panel(listArea, "memberBar", QRect(0, 0, 852, h), QStringLiteral("background:rgb(235,105,7);"));
    memberBar->setFixedHeight(h);
    memberCard = Label(memberBar, "memberCard", QString(), QRect(10, 0, 190, h), CjkFont(15, true), QStringLiteral("white"));
    memberSummary = Label(memberBar, "memberSummary", QString(), QRect(204, 0, 250, h), CjkFont(15, true), QStringLiteral("white"));
    memberBalance = Label(memberBar, "memberBalance", QString(), QRect(458, 0, 212, h), CjkFont(15, true), QStringLiteral("white"));
    rechargeButton = Button(memberBar, "rechargeButton", QStringLiteral("充值"), QRect(674, 2, 70, touch::kTargetSize),
                              QStringLiteral(TOUCH_WHITE), QStringLiteral("#c2570a"), CjkFont(15, true));
    cancelMemberButton = Button(memberBar, "cancelMemberButton", QStringLiteral("取消会员"), QRect(750, 2, 98, touch::kTargetSize),
                              QStringLiteral(TOUCH_WHITE), QStringLiteral("#c2570a"), CjkFont(15, true));
    // These three labels are not meant to be seen; they carry values. selectedName follows the
    // current line and is what HasSelectedLine looks at, and lineCount is written by the figures
    // hook.
    selectedName = Label(memberBar, "selectedName", QString(), QRect(0, 0, 10, 10), CjkFont(10));
    selectedPrice = Label(memberBar, "selectedPrice", QString(), QRect(0, 0, 10, 10), CjkFont(10));
    lineCount = Label(memberBar, "lineCount", QString(), QRect(0, 0, 10, 10), CjkFont(10));
    for (QLabel *l : {selectedName, selectedPrice, lineCount}) l->hide();
    return memberBar;
}

// The code box, the figures of the open order and its three big buttons.
QFrame *Tcs::BuildEntryBar() {
    entryBar = Panel(listArea, "entryBar", QRect(0, 0, 852, 88), QStringLiteral("background:rgb(237,234,232);"));
    entryBar->setFixedHeight(88);
    codeCaption = Label(entryBar, "codeCaption", QStringLiteral("条码："), QRect(8, 21, 58, 45), CjkFont(18, true));
    codeBox = touch::Make<QLineEdit>(entryBar, "codeBox", QRect(64, 21, 273, 45));
    // Equal character widths keep long codes easy to compare digit by digit.
    codeBox->setFont(MonoFont(32, true));
    codeBox->setStyleSheet(QStringLiteral("QLineEdit{background:white;color:#111;border:2px solid #9aa3ad;"
                                          "border-radius:4px;padding:0 6px;}QLineEdit:focus{border-color:" TOUCH_PRIMARY ";}"));
    portionsCaption = Label(entryBar, "portionsCaption", QStringLiteral("数量："), QRect(346, 12, 54, 30), CjkFont(16));
    portionCount = Label(entryBar, "portionCount", QString(), QRect(398, 12, 60, 30), CjkFont(18, true));
    savingCaption = Label(entryBar, "savingCaption", QStringLiteral("折让："), QRect(346, 46, 54, 30), CjkFont(16));
    orderSaving = Label(entryBar, "orderSaving", QString(), QRect(398, 46, 60, 30), CjkFont(18, true));
    memberButton = Button(entryBar, "memberButton", QStringLiteral("会员\nF12"), QRect(462, 14, 70, 60), QStringLiteral("#eb6907"));
    holdButton = Button(entryBar, "holdButton", QStringLiteral("挂单\nF11"), QRect(536, 14, 70, 60), QStringLiteral("#5b6b7d"));
    checkoutButton = Button(entryBar, "checkoutButton", QStringLiteral("结账\nEnter"), QRect(610, 14, 70, 60), QStringLiteral(TOUCH_PRIMARY));
    amountPanel = Panel(entryBar, "amountPanel", QRect(688, 0, 164, 88), QStringLiteral("background:rgb(38,40,44);"));
    amountCaption = Label(amountPanel, "amountCaption", QStringLiteral("金额："), QRect(8, 4, 80, 24), CjkFont(16, true),
                      QStringLiteral("#d7dbe0"));
    QFont amount(QStringList{QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC")});
    amount.setPixelSize(35);
    amount.setBold(true);
    orderTotal = Label(amountPanel, "orderTotal", QString(), QRect(4, 28, 152, 56), amount, QStringLiteral("lime"),
                      Qt::AlignRight | Qt::AlignVCenter);
    findProductButton = Button(entryBar, "findProductButton", QStringLiteral("查找商品"), QRect(0, 0, 10, 10), QStringLiteral("#888888"));
    // Hidden, since the search is reached through F1 and its legend button, but still connected to
    // findProductClicked.
    findProductButton->hide();
    // The two boxes are hidden further down, yet their checked state holds the receipt and drawer
    // settings that FormShow loads.
    printReceiptBox = touch::Make<QCheckBox>(entryBar, "printReceiptBox", QRect(0, 0, 10, 10));
    printReceiptBox->setText(QStringLiteral("结账打小票"));
    openDrawerBox = touch::Make<QCheckBox>(entryBar, "openDrawerBox", QRect(0, 0, 10, 10));
    openDrawerBox->setText(QStringLiteral("结账开钱箱"));
    printReceiptBox->hide();
    openDrawerBox->hide();
    return entryBar;
}

// The keys as buttons of the touch size, two by two, each with its key and
// what it does; "功能", the style list and the note of the arrow keys.
void Tcs::BuildLegendColumn() {
    legendColumn = Panel(this, "legendColumn", QRect(852, kListTop, 172, kListHeight),
                     QStringLiteral("background:" TOUCH_KEY_TEXT ";border-left:1px solid #1b242d;"));
    // Two columns with a gap left, between and right. With a gap of 8, say, a cell would be (172 -
    // 24) / 2 = 74 wide.
    const int side = touch::kTargetSize, gap = touch::kTargetGap, cellW = (172 - 3 * gap) / 2;
    int cell = 0;
    QStringList arrows;
    for (const LegendRow &row : LegendRows()) {
        const QString key = QString::fromUtf8(row.key), name = QString::fromUtf8(row.name);
        auto *b = Button(legendColumn, QStringLiteral("legendButton%1").arg(row.button).toLatin1().constData(),
                         key + QLatin1Char('\n') + name, QRect(), QStringLiteral("#34414e"), QStringLiteral("#e8edf2"),
                         CjkFont(14, true));
        // Hidden buttons go into the map too, so it has an entry for each number of the legend.
        legendButtons.insert(row.button, b);
        if (!LegendButtonRuns(row.button)) {
            // keys of the keyboard alone: told in the note, no button to tap
            arrows << key + QLatin1Char(' ') + name;
            b->hide();
            continue;
        }
        // cell counts visible buttons only, so hidden ones leave no hole. Cell 3 stands in column
        // 3 % 2 = 1 and row 3 / 2 = 1, the second of both.
        b->setGeometry(gap + (cell % 2) * (cellW + gap), gap + (cell / 2) * (side + gap), cellW, side);
        ++cell;
    }
    // Rounded up, so a half-filled last row still counts. The 18 visible buttons give (18 + 1) / 2
    // = 9 rows.
    const int below = gap + ((cell + 1) / 2) * (side + gap);
    functionButton = Button(legendColumn, "functionButton", QStringLiteral("功能"), QRect(gap, below, 172 - 2 * gap, side),
                            QStringLiteral(TOUCH_PRIMARY), QStringLiteral("white"), CjkFont(18, true));
    const int styleTop = below + side + gap, captionW = 64;
    styleCaption = Label(legendColumn, "styleCaption", QStringLiteral("界面风格："), QRect(gap, styleTop, captionW, side),
                         CjkFont(12), QStringLiteral("#c9d2dc"));
    styleBox = touch::Make<QComboBox>(legendColumn, "styleBox",
                                      QRect(gap + captionW, styleTop, 172 - 2 * gap - captionW, side));
    styleBox->addItems({BlueWhiteStyle(), BlackWhiteStyle()});
    styleBox->setFont(CjkFont(14));
    // As with the buttons, choosing a style leaves the focus to the code box.
    styleBox->setFocusPolicy(Qt::NoFocus);
    const int noteTop = styleTop + side + 2;
    // Takes whatever height is left under the style box, so a further row of buttons above makes
    // this note shorter.
    arrowKeysNote = Label(legendColumn, "arrowKeysNote", arrows.join(QStringLiteral("  ")),
                          QRect(gap, noteTop, 172 - 2 * gap, kListHeight - noteTop), CjkFont(11), QStringLiteral("#9fb3c8"));
}

// The clock, the cashier and the last bill's figures; 最小化 and 退出系统.
void Tcs::BuildStatusBar() {
    const int h = kStatusHeight;
    statusBar = Panel(this, "statusBar", QRect(0, 768 - h, 1024, h),
                     QStringLiteral("background:#e4e8ed;border-top:1px solid #c3c9d1;"));
    const QFont status = MonoFont(12);
    Label(statusBar, "clockCaption", QStringLiteral("时间:"), QRect(6, 0, 34, h), status);
    clockLabel = Label(statusBar, "clockLabel", QString(), QRect(40, 0, 130, h), status);
    Label(statusBar, "cashierCaption", QStringLiteral("收银员:"), QRect(172, 0, 46, h), status);
    cashier = Label(statusBar, "cashier", QString(), QRect(218, 0, 66, h), MonoFont(12, true));
    // One line of text with blanks where the amounts go; the amount labels are laid over those
    // blanks. Changing the wording or the blanks moves the labels, as their places are measured
    // from this text.
    const QString line = QStringLiteral("上单结账信息 应付：      实收：      （                          ）找零：");
    const int lineLeft = 288;
    const QFontMetrics fm(status);
    lastBillLine = Label(statusBar, "lastBillLine", line, QRect(lineLeft, 0, fm.horizontalAdvance(line) + 4, h), status);
    // The x position right behind a piece of the line: the width of the text up to and including
    // it, plus the left edge. The piece must occur in the line, and its first occurrence counts.
    auto at = [&](const QString &before) { return lineLeft + fm.horizontalAdvance(line.left(line.indexOf(before) + before.size())); };
    auto gap = [&](const char *name, int x, int w) {
        return Label(statusBar, name, QString(), QRect(x, 0, w, h), MonoFont(12, true), QStringLiteral("#b42318"));
    };
    const int space = fm.horizontalAdvance(QLatin1Char(' '));
    // The widths are given in blanks of the same font, so they must go with the number of blanks
    // left in the line.
    lastBillDue = gap("lastBillDue", at(QStringLiteral("应付：")), 6 * space);
    lastBillReceived = gap("lastBillReceived", at(QStringLiteral("实收：")), 6 * space);
    // the methods in the brackets, one after the other
    auto *methods = touch::Make<QWidget>(statusBar, "lastBillMethods", QRect(at(QStringLiteral("（")), 0, 26 * space, h));
    // A layout lets the second method follow the first however long its amount is; the stretch at
    // the end keeps them to the left.
    auto *row = new QHBoxLayout(methods);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    firstMethod = Label(methods, "firstMethod", QStringLiteral("现金："), QRect(), status);
    firstAmount = Label(methods, "firstAmount", QString(), QRect(), MonoFont(12, true), QStringLiteral("#b42318"));
    secondMethod = Label(methods, "secondMethod", QStringLiteral("支付宝："), QRect(), status);
    secondAmount = Label(methods, "secondAmount", QString(), QRect(), MonoFont(12, true), QStringLiteral("#b42318"));
    for (QLabel *l : {firstMethod, firstAmount, secondMethod, secondAmount}) row->addWidget(l);
    row->addStretch(1);
    // the two buttons of the touch size at the right, set apart
    const int side = touch::kTargetSize, exitW = 104, minimiseW = 88;
    // Counted from the right edge: exitX is 1024 - 4 - 104 = 916, and the other button ends a gap
    // and 2 pixels before it.
    const int exitX = 1024 - 4 - exitW, minimiseX = exitX - touch::kTargetGap - 2 - minimiseW;
    // At most 60 wide, and less when needed so that it ends 4 pixels before the minimise button.
    lastBillChange = gap("lastBillChange", at(QStringLiteral("找零：")), qMin(60, minimiseX - 4 - at(QStringLiteral("找零："))));
    billNumberCaption = Label(statusBar, "billNumberCaption", QStringLiteral("单号:  "), QRect(0, 0, 10, 10), status);
    lastBillNumber = Label(statusBar, "lastBillNumber", QString(), QRect(0, 0, 10, 10), status);
    lastSavingCaption = Label(statusBar, "lastSavingCaption", QStringLiteral("折让："), QRect(0, 0, 10, 10), status);
    lastBillSaving = Label(statusBar, "lastBillSaving", QString(), QRect(0, 0, 10, 10), status);
    // The number and the saving of the last bill have no place in this bar; their labels exist to
    // hold the values.
    for (QLabel *l : {billNumberCaption, lastBillNumber, lastSavingCaption, lastBillSaving}) l->hide();
    minimiseButton = Button(statusBar, "minimiseButton", QStringLiteral("最小化"), QRect(minimiseX, (h - side) / 2, minimiseW, side),
                              QStringLiteral("#7b8794"), QStringLiteral("white"), CjkFont(15, true));
    exitButton = Button(statusBar, "exitButton", QStringLiteral("退出系统"), QRect(exitX, (h - side) / 2, exitW, side),
                              QStringLiteral(TOUCH_AMOUNT), QStringLiteral("white"), CjkFont(15, true));
}

// The painter compares this text with the two style names, so the box's entries must stay equal to
// them.
QString Tcs::CurrentStyle() const { return styleBox->currentText(); }

// ---------------------------------------------------------------- showing

void Tcs::FormShow() {
    // The labels may still show the sale of an earlier showing. They are emptied before the lines
    // are reopened below, so nothing written there is wiped.
    for (QLabel *l : {lastBillNumber, lastBillDue, orderSaving, secondAmount, lastBillReceived, lastBillSaving, lastBillChange, orderTotal, lineCount,
                      portionCount, firstMethod, firstAmount, secondMethod})
        l->clear();
    cashier->setText(Session().UserName);

    // The member bar; a card that cannot be read leaves the bar hidden.
    try {
        ShowMemberBar();
    } catch (const std::exception &e) {
        qWarning("supermarket screen: member card not read (%s); the bar stays hidden", e.what());
        memberBar->hide();
    }

    const QString iniPath = IniPath();
    const bool haveIni = QFile::exists(iniPath);
    TIniFile ini(iniPath);
    {
        // Loading the settings must not look like a change by the cashier: without the blockers
        // the handlers would write the values straight back to set.ini. The braces end the
        // blocking.
        const QSignalBlocker b1(printReceiptBox), b2(openDrawerBox), b3(styleBox);
        // The file stores the opposite of the tick, as in Tqt::StartOrderingScreen, so a missing
        // file or entry means ticked.
        printReceiptBox->setChecked(!haveIni || !ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false));
        openDrawerBox->setChecked(!haveIni || !ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false));
        if (haveIni) {
            const QString stored = ini.ReadString(QStringLiteral("cs"), QStringLiteral("csfg"));
            styleBox->setCurrentText(StyleOf(stored));
            // The first showing records the default style, but only in a file that exists; set.ini
            // is not created here.
            if (stored.isEmpty()) ini.WriteString(QStringLiteral("cs"), QStringLiteral("csfg"), BlueWhiteStyle());
        }
    }

    // The second screen, as at start-up; its failure message does not stop the showing.
    try {
        startup::OpenSecondScreen(ini, this);
    } catch (const std::exception &e) {
        qWarning("supermarket screen: second screen not opened (%s)", e.what());
    }
    // Needed here as well, because OpenSecondScreen returns before its own mirroring when the
    // screen is showing already.
    MirrorSecondScreen();

    TADODataSet *ds = Lines();
    if (ds) {
        // Done at the first showing only; the model, the widths and the bound labels last for
        // later showings.
        if (!lineGrid->model()) {
            BindDbGrid(lineGrid, ds,
                       {{QStringLiteral("sx"), QStringLiteral("序")},
                        {QStringLiteral("tm"), QStringLiteral("条码")},
                        {QStringLiteral("mc"), QStringLiteral("品 名")},
                        {QStringLiteral("sl"), QStringLiteral("数量")},
                        {QStringLiteral("dj"), QStringLiteral("原价")},
                        {QStringLiteral("zk"), QStringLiteral("折扣")},
                        {QStringLiteral("dj2"), QStringLiteral("单价")},
                        {QStringLiteral("jg"), QStringLiteral("金额")}});
            // beside the list's scroll bar of the touch size
            const int widths[] = {34, 150, 205, 72, 75, 71, 105, 77};
            // The widths add up to 789 of the 852 pixels, which leaves 63 for the scroll bar.
            // There must be one width for each of the eight columns above.
            for (int i = 0; i < 8; ++i) lineGrid->setColumnWidth(i, widths[i]);
            // Line commands depend on this binding: with an empty name label HasSelectedLine
            // answers false and they do nothing.
            BindLabel(selectedName, ds, QStringLiteral("mc"));
            BindLabel(selectedPrice, ds, QStringLiteral("dj"));
        }
        // Runs at each showing, and after the binding, so the grid and the labels see the freshly
        // read lines.
        ReopenSupermarketLines();
    }

    codeBox->clear();
    codeBox->setFocus();
    lineGrid->horizontalHeader()->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
    // Set by hand once, since the timer's first tick comes a second later.
    clockLabel->setText(qclock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    ClockTimer->start();
}

void Tcs::ShowMemberBar() {
    const QString card = Session().MemberCardNo.trimmed();
    if (card.isEmpty()) {
        memberCard->clear();
        memberSummary->clear();
        memberBar->hide();
        return;
    }
    // Reading the card can throw. FormShow catches that and hides the bar, so a sale does not
    // depend on the member database.
    const MemberBar bar = ReadMemberBar(card);
    // An unknown card still shows its number, so the cashier sees that the session has a card set;
    // the summary and the balance stay empty.
    memberCard->setText(bar.found ? bar.card : QStringLiteral("会员卡：") + card);
    memberSummary->setText(bar.member);
    memberBalance->setText(bar.balance);
    memberBar->show();
}

void Tcs::styleChanged() {
    const QString path = IniPath();
    // Kept only when set.ini exists. Creating it here would change the till's defaults, since
    // other code treats a missing file as a case of its own.
    if (QFile::exists(path)) TIniFile(path).WriteString(QStringLiteral("cs"), QStringLiteral("csfg"), styleBox->currentText());
    // The cells ask for the style while they paint, so repainting is all the new style needs.
    lineGrid->viewport()->update();
}

void Tcs::printReceiptClicked() {
    const QString path = IniPath();
    // Stored negated: a ticked box writes false. FormShow negates it again on reading, so the two
    // must change together.
    if (QFile::exists(path)) TIniFile(path).WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), !printReceiptBox->isChecked());
}

void Tcs::openDrawerClicked() {
    const QString path = IniPath();
    // The same negated storage as for the receipt, under dkqx.
    if (QFile::exists(path)) TIniFile(path).WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), !openDrawerBox->isChecked());
}

// ---------------------------------------------------------------- keys

bool Tcs::FormKeyDown(QKeyEvent *e) {
    // A result of true uses the key up; false lets the focused control have it as well.
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool keypad = mods & Qt::KeypadModifier;
    // Tested before the switch, where F4 alone is button 4 and would start 反结账.
    if (key == Qt::Key_F4 && (mods & Qt::AltModifier)) return true;  // Alt+F4: the screen stays
    int button = 0;
    switch (key) {
    case Qt::Key_F1: button = 1; break;
    case Qt::Key_F2: button = 2; break;
    case Qt::Key_F3: button = 3; break;
    case Qt::Key_F4: button = 4; break;
    case Qt::Key_F5: button = 6; break;
    case Qt::Key_F6: button = 7; break;
    case Qt::Key_F7: button = 8; break;
    case Qt::Key_F8: button = 9; break;
    case Qt::Key_F9: button = 19; break;
    case Qt::Key_F11: button = 16; break;
    case Qt::Key_F12: button = 5; break;
    // The signs count as commands on the number pad alone; on the main keys they give 0 and run
    // nothing.
    case Qt::Key_Plus: button = keypad ? 11 : 0; break;
    case Qt::Key_Minus: button = keypad ? 12 : 0; break;
    case Qt::Key_Asterisk: button = keypad ? 13 : 0; break;
    case Qt::Key_Slash: button = keypad ? 14 : 0; break;
    case Qt::Key_Period:
    // The decimal key of the number pad deletes the line. Keyboards send it as a period or a
    // comma, so both are taken.
    case Qt::Key_Comma: button = keypad ? 17 : 0; break;
    case Qt::Key_Delete: button = 17; break;
    case Qt::Key_Insert: button = 18; break;
    case Qt::Key_Home: button = 20; break;
    // Left and right share the numbers of minus and plus, so they change the quantity also while
    // the code box has the focus.
    case Qt::Key_Left: button = 12; break;
    case Qt::Key_Right: button = 11; break;
    case Qt::Key_Up:
        // A list with the focus moves its own selection; moving it here too would skip a line.
        if (!lineGrid->hasFocus()) MoveLine(-1);
        break;
    case Qt::Key_Down:
        if (!lineGrid->hasFocus()) MoveLine(1);
        break;
    default: break;
    }
    // The method goes on afterwards: a sign from the number pad that also counts as a typed
    // character is held back by FormKeyPress below and does not end up in the code.
    if (button) legendClicked(button);

    // Characters: the code box takes them, wherever the focus was.
    const QChar c = touch::TypedChar(e);
    if (c.isNull()) return false;  // the focused control gets the key as well
    // The code box is this screen's focus also while the screen is not the
    // active window (the desktop took the focus when a window closed): the
    // key reaches it all the same.
    const bool inCodeBox = codeBox->hasFocus() || focusWidget() == codeBox;
    // An Enter outside an empty box does not come in here: it falls through, brings the focus back
    // and is used up, so it cannot start a checkout by accident.
    if (c == QLatin1Char('\r') && !inCodeBox && !codeBox->text().trimmed().isEmpty()) {
        // a scan's Enter finishes the code in the box wherever the focus was
        codeBox->setFocus();
        codeBox->end(false);
        codeBoxKeyPress(c);
        return true;
    }
    // With the focus elsewhere this call adds the character itself and the key is used up. With
    // the focus in the box it adds nothing and the box types it, so a character is not entered
    // twice.
    const bool passes = FormKeyPress(c, inCodeBox);
    // A character meant for the code box is not also given to the list,
    // whose own type-ahead search would move the selected line.
    return !passes || !inCodeBox;
}

bool Tcs::FormKeyPress(QChar key, bool codeBoxFocused) {
    const bool passes = Passes(key);
    // Appended by hand, since the focused control is another one: with "690" in the box, a 1 typed
    // in the list gives "6901". Backspace and Enter only bring the focus back.
    if (passes && !codeBoxFocused && IsAlnum(key)) codeBox->setText(codeBox->text() + key);
    codeBox->setFocus();
    // Moves the cursor to the end without selecting, so the next character continues the code and
    // does not replace it.
    codeBox->end(false);
    return passes;
}

bool Tcs::codeBoxKeyPress(QChar key) {
    // False keeps the character out of the box, true lets it in. Enter is dealt with here and is
    // not passed on.
    if (!Passes(key)) return false;
    if (key != QLatin1Char('\r')) return true;
    const QString code = codeBox->text().trimmed();
    // Enter on an empty box is the checkout key, as the label of the checkout button says.
    if (code.isEmpty()) {
        Exec(QStringLiteral("结账"));
        return false;
    }
    const QString name = ProductNameByBarcode(code);
    // An unknown code opens the search with the same text; a product picked there comes back
    // through this method.
    if (name.isEmpty()) {
        findProductClicked();
        return false;
    }
    OrderCalls().addCpItem(name);
    // Emptied right after the product is added, so the next scan does not join on to this code.
    codeBox->clear();
    codeBox->setFocus();
    return false;
}

void Tcs::MoveLine(int step) {
    TADODataSet *ds = Lines();
    // Before the first FormShow, or with the lines closed, there is nothing to move.
    if (!ds || !ds->Active()) return;
    // Moving the data set's cursor is the selection: the bound labels and LineCommand both go by
    // the current record.
    if (step < 0) ds->Prior();
    else ds->Next();
    lineGrid->viewport()->update();
}

void Tcs::legendClicked(int number) {
    // Reached from the legend buttons and from FormKeyDown with the numbers of LegendRows. The
    // captions sent on are commands to the order core, not display texts, so rewording one breaks
    // its command.
    switch (number) {
    case 1: findProductClicked(); break;
    case 2: CashDrawerClick(); break;
    case 3: Exec(QStringLiteral("补打账单")); break;
    case 4: Exec(QStringLiteral("反结账")); break;
    case 5: memberClicked(); break;
    case 6: Exec(QStringLiteral("退单")); break;
    case 7: ShowOverLayer(QStringLiteral("Trcsz"), 0); break;
    case 8:
    case 9: {
        // One window serves both keys and differs only in its page: F7 opens the daily page, F8
        // the handover.
        const Tyybb2::Page page = number == 8 ? Tyybb2::Page::Daily : Tyybb2::Page::Handover;
        ShowOverLayer(QStringLiteral("Tyybb2"), 2, [page](QWidget *w) {
            if (auto *centre = qobject_cast<Tyybb2 *>(w)) centre->ShowPage(page);
        });
        break;
    }
    case 11: QuantityUp(); break;
    case 12: QuantityDown(); break;
    case 13: LineCommand(QStringLiteral("折扣")); break;
    case 14: LineCommand(QStringLiteral("改单价")); break;
    case 16: holdClicked(); break;
    case 17: LineCommand(QStringLiteral("删除")); break;
    case 18: LineCommand(QStringLiteral("全单删除")); break;
    case 19: OpenBackOfficePanel(); break;  // the supermarket console, for a manager
    case 20:
        // Made at the first use; later locks reuse the same window.
        if (!lockM) EnsureWindow(QStringLiteral("TLockM"));
        if (lockM) lockM->ShowModal();
        break;
    default: break;  // the buttons over "↑↓" and "←→"
    }
}

void Tcs::findProductClicked() {
    if (!LaterWindows().findProduct) return;
    // The search starts from what is in the code box, so a code that was not found need not be
    // typed again.
    const QString picked = LaterWindows().findProduct(codeBox->text());
    if (picked.isEmpty()) {
        // closed without a choice: the code searched for leaves the box, so
        // the next scan stands on its own
        codeBox->clear();
        codeBox->setFocus();
        return;
    }
    // The pick is treated as a barcode and looked up like a scan. If ProductNameByBarcode did not
    // know it, codeBoxKeyPress would open the search once more with this text.
    codeBox->setText(picked);
    codeBox->setFocus();
    codeBox->end(false);
    codeBoxKeyPress(QLatin1Char('\r'));  // added as if it had been scanned
}

void Tcs::CashDrawerClick() {
    const QString path = IniPath();
    // Without set.ini no printer port is known, so the drawer stays shut and no authority is asked
    // for.
    if (!QFile::exists(path)) return;
    const bool lpt = TIniFile(path).ReadString(QStringLiteral("szqt"), QStringLiteral("xpjdk")) == QStringLiteral("并口");
    // without a sale: a manager's authority and a record first
    if (!audit::AllowDrawerWithoutSale(this)) return;
    if (NavServices().openDrawer) NavServices().openDrawer(lpt);
}

// The label is bound to the current line's product name, so it is empty when the list has no line
// and also before the first FormShow binds it.
bool Tcs::HasSelectedLine() const { return !selectedName->text().isEmpty(); }

double Tcs::SelectedQuantity() const {
    TADODataSet *ds = Lines();
    // 0 stands for "no line". The captions for 0 would be ordinary commands, which is why the
    // callers check HasSelectedLine first.
    if (!ds || !ds->Active() || ds->IsEmpty()) return 0;
    return ds->FieldByName(QStringLiteral("sl")).AsFloat();
}

void Tcs::LineCommand(const QString &caption) {
    // Holds for 全单删除 too: with no line in the list there is no order to clear, and nothing is
    // sent.
    if (!HasSelectedLine()) return;
    // The dispatcher works on the line selected in this list.
    TADODataSet *ds = Lines();
    if (ds && OrderScreens().setCurrentLine) OrderScreens().setCurrentLine(ds->FieldByName(QStringLiteral("sx")).AsString());
    // Comes after setCurrentLine; the other way round, the command would act on whichever line was
    // set before.
    Exec(caption);
}

void Tcs::QuantityUp() {
    if (!HasSelectedLine()) return;
    // A line with quantity 2 sends 加一, one with 3 sends 改数量.
    LineCommand(QuantityUpCaption(SelectedQuantity()));
}

void Tcs::QuantityDown() {
    if (!HasSelectedLine()) return;
    const QString caption = QuantityDownCaption(SelectedQuantity());
    // The caption is empty for a quantity of exactly 1; the other quantities go straight to the
    // order core.
    if (!caption.isEmpty()) {
        LineCommand(caption);
        return;
    }
    // Taking one from 1 would leave a line with nothing on it, so it becomes a deletion, and only
    // after a yes. With no the line stays at 1.
    if (MessageBox(this, DeleteLastPortionText(), QStringLiteral("信息"), MB_YESNO | MB_ICONQUESTION) == IDYES)
        LineCommand(QStringLiteral("删除"));
}

// ---------------------------------------------------------------- buttons

void Tcs::memberClicked() {
    const QString card = Session().MemberCardNo.trimmed();
    // With a card on the order the button opens the actions for that member; without one it starts
    // the member command.
    if (!card.isEmpty()) {
        const memberdb::Card c = memberdb::ReadCard(card);
        const QString caption =
            QStringLiteral("查看会员 ") + c.name.trimmed() + c.cw.trimmed() + QStringLiteral(" 的会员卡信息");
        if (LaterWindows().showMemberActions) LaterWindows().showMemberActions(caption);
    } else {
        Exec(QStringLiteral("会员"));
    }
    // The card is read from the session again, because either branch may have set or removed it.
    memberBar->setVisible(!Session().MemberCardNo.trimmed().isEmpty());
}

void Tcs::holdClicked() { Exec(QStringLiteral("挂单")); }

void Tcs::checkoutClicked() {
    Exec(QStringLiteral("结账"));
    // The member texts are emptied once the checkout command returns; the bar itself is neither
    // shown nor hidden here.
    memberCard->clear();
    memberSummary->clear();
}

void Tcs::functionClicked() {
    // The button's own text is the command, so a new label on the button would send a different
    // one.
    if (!functionButton->text().isEmpty()) Exec(functionButton->text());
}

void Tcs::rechargeClicked() {
    if (MemberWindows().showRecharge) MemberWindows().showRecharge(Session().MemberCardNo);
}

void Tcs::cancelMemberClicked() {
    // Runs while the lines still carry the card. It swallows its own failures, so the session's
    // card is cleared below in any case.
    DetachMemberFromOpenOrder(Session().TillName, Session().BusinessDate.trimmed());
    Session().MemberCardNo.clear();
    // Sent after the session's card is gone, so the order core already finds the till without a
    // member.
    Exec(QStringLiteral("取消会员"));
    // Follows the session, not the click: if a card is set after the command, the bar stays.
    memberBar->setVisible(!Session().MemberCardNo.trimmed().isEmpty());
}

void Tcs::minimiseClicked() {
    // The other windows have to go down too; minimising this one alone would uncover the windows
    // behind it.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->showMinimized();
}

void Tcs::exitClicked() {
    // Checked before the question, so an order that is not finished cannot be left behind by
    // leaving the program.
    if (HasOpenLines()) {
        MessageBox(this, OpenLinesBlockExitText(), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // No is the default button, so a stray Enter, from the scanner for example, does not end the
    // program.
    if (MessageBox(this, QStringLiteral("确认退出系统吗？"), QStringLiteral("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    // The backup logs its own failures; the till is left either way.
    try {
        // Runs before the window closes, while the program is still fully up; a till without the
        // service skips it.
        if (NavServices().autoBackup) NavServices().autoBackup();
    } catch (const std::exception &e) {
        qWarning("exit: automatic backup failed (%s); the program ends all the same", e.what());
    }
    ClockTimer->stop();
    // Ends the modal loop that runSupermarket started; the exit itself is left to the timer
    // started next.
    done(QDialog::Accepted);
    if (qt) qt->exitTimer->start();
}
