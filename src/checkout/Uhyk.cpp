// Member card viewer of the till.
#include "checkout/Uhyk.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// Shows one member card in three pages: its profile, its money movements and its points exchanges.
// The card is not handed in; each read takes Session().MemberCardNo at that moment. FormShow loads
// the profile and empties the grids, and the two lists are queried only when their search button
// is pressed. Each grid mirrors one query member, row for record, and a click on a movement uses
// that match to open the payment lines beside it. Recharge and points exchange run through the
// MemberWindows() hooks, after which the profile is read again.
REGISTER_WINDOW(Thyk)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 660;
const char *kNavOn = "#c0c0c0";   // RGB(192, 192, 192)
const char *kNavOff = "#089cef";  // RGB(8, 156, 239)

// Ties one grid column to the query: field is the name the value is looked up by, caption the
// heading and width its pixels. The order of an array of these is the order on screen.
struct Column {
    const char *field;
    const char *caption;
    int width;
};

// The widths add up to 1670 pixels in a grid 500 wide, so this one scrolls sideways. The cell
// click reads xz and dh from the query and not from these columns, so reordering the columns does
// not disturb it.
const Column kMovementColumns[] = {
    {"xz", "性质", 60},           {"czkqe", "充值前余额", 100}, {"czkye", "充值后余额", 100},
    {"czkxf", "本次充值消费", 110}, {"sj", "时间", 170},         {"kh", "卡号", 110},
    {"name", "会员姓名", 90},      {"cw", "称谓", 60},           {"zfs1", "支付方式1", 90},
    {"zfm1", "支付方式1金额", 120}, {"zfs2", "支付方式2", 90},    {"zfm2", "支付方式2金额", 120},
    {"zsm", "赠送额", 70},         {"czr", "操作人", 80},         {"dgr", "导购人", 80},
    {"dh", "单号", 130},           {"rqs", "日期", 90},
};
// Adds up to 224 pixels in a grid 240 wide, so the three columns show without sideways scrolling.
const Column kLineColumns[] = {{"mc", "名称", 118}, {"sl", "数量", 56}, {"dw", "单位", 50}};
const Column kExchangeColumns[] = {{"rqs", "日期", 100}, {"sj", "时间", 180}, {"kh", "卡号", 130},
                                   {"djf", "兑换积分", 100}, {"yjf", "剩余积分", 100}, {"dhsp", "兑换商品", 200},
                                   {"czr", "操作人", 100}};

// Turns a database value into cell text by its type. Date-times get a fixed format, so the display
// does not depend on the locale, and an invalid one gives empty text. Doubles go through
// FloatToStr; the rest is plain text with the blanks at both ends cut off.
QString CellText(const QVariant &v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.typeId() == QMetaType::Double) return FloatToStr(v.toDouble());
    return v.toString().trimmed();
}

// N is deduced from the column array, so the column count, headings and widths come from the same
// table and cannot disagree. The grid starts with no rows; Fill adds them later and must be given
// the same array.
template <size_t N>
QTableWidget *Grid(QWidget *parent, const QString &name, const Column (&cols)[N], const QRect &r) {
    auto *g = new QTableWidget(0, static_cast<int>(N), parent);
    g->setObjectName(name);
    g->setGeometry(r);
    QStringList heads;
    for (size_t i = 0; i < N; ++i) {
        heads << S(cols[i].caption);
        g->setColumnWidth(static_cast<int>(i), cols[i].width);
    }
    g->setHorizontalHeaderLabels(heads);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(36);
    // The grid is for reading only: cells cannot be edited, and a click marks one whole row, which
    // suits a click that picks a record.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setStyleSheet(QStringLiteral(
        "QTableWidget{background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";font-size:16px;gridline-color:#e5e9f0;}"
        "QTableWidget::item:selected{background:" TOUCH_KEY_PRESSED ";color:" TOUCH_TEXT ";}"
        "QHeaderView::section{background:" TOUCH_GRID_HEADER ";color:" TOUCH_TEXT ";font-size:15px;font-weight:600;border:none;"
        "border-right:1px solid " TOUCH_BORDER ";padding:4px;}"));
    return g;
}

// Makes the grid match the query. A closed query counts as 0 rows, so closing a query and filling
// again is how a grid is emptied. Grid row r is record r, and DBGridEh1CellClick relies on this;
// turning on sorting in the grid would break it.
template <size_t N>
void Fill(QTableWidget *g, const TADOQuery &q, const Column (&cols)[N]) {
    g->setRowCount(q.Active() ? q.RecordCount() : 0);
    // The table owns its items and setItem deletes the one it replaces, so filling again over old
    // rows leaks nothing.
    for (int r = 0; r < g->rowCount(); ++r)
        for (size_t c = 0; c < N; ++c)
            g->setItem(r, static_cast<int>(c), new QTableWidgetItem(CellText(q.Value(r, QLatin1String(cols[c].field)))));
}

QDateEdit *DatePicker(QWidget *parent, const QString &name, const QRect &r) {
    auto *d = new QDateEdit(parent);
    d->setObjectName(name);
    d->setGeometry(r);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setStyleSheet(QStringLiteral("QDateEdit{background:#fff;border:1px solid " TOUCH_BORDER ";border-radius:4px;font-size:18px;"
                                    "padding-left:8px;}"));
    return d;
}

// The page being shown has the grey button and the others are blue.
QString NavStyle(bool on) {
    return QStringLiteral("QPushButton{background:%1;color:" TOUCH_WHITE ";border:none;border-radius:6px;font-size:20px;"
                          "font-weight:700;}")
        .arg(QLatin1String(on ? kNavOn : kNavOff));
}

}  // namespace

Thyk::Thyk() : TDiningDialog(nullptr, QStringLiteral("hyk"), S("会员卡资料"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("会员资料"), QStringLiteral("Image2"));
    const QString pageStyle = QStringLiteral("background:" TOUCH_WHITE ";border:1px solid #d6dde7;border-radius:6px;");

    bd1 = touch::MakeButton(this, QStringLiteral("bd1"), S("会员基本资料"), NavStyle(true));
    bd2 = touch::MakeButton(this, QStringLiteral("bd2"), S("消费充值纪录"), NavStyle(false));
    bd3 = touch::MakeButton(this, QStringLiteral("bd3"), S("积分兑换纪录"), NavStyle(false));
    bd1->setGeometry(16, 68, 180, 64);
    bd2->setGeometry(16, 144, 180, 64);
    bd3->setGeometry(16, 220, 180, 64);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setGeometry(212, 68, 772, 500);

    // ---- profile
    auto *profile = new QWidget;
    profile->setObjectName(QStringLiteral("TabSheet1"));
    // Makes the page paint the background and border from its style sheet. The sheets select by
    // object name (#TabSheet1 and so on), which keeps the border off the labels inside, so the
    // name and the selector must change together.
    profile->setAttribute(Qt::WA_StyledBackground);
    profile->setStyleSheet(QStringLiteral("#TabSheet1{%1}").arg(pageStyle));
    const QString caption = QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:18px;qproperty-alignment:'AlignRight|AlignVCenter';}");
    const QString value = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;font-weight:600;}");
    const QString money = QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:26px;font-weight:700;}");
    // Adds a caption and its value label as a pair and returns the value label, the one
    // ShowProfile writes to. The caption is 120 wide and the value starts 128 to the right of x:
    // with x = 16 it starts at 144, with x = 390 at 518. A value 230 wide then ends at 748, inside
    // the page width of 772.
    auto row = [&](const char *name, const char *text, int x, int y, int w, const QString &style) {
        dining::Label(profile, QStringLiteral("Cap_") + QLatin1String(name), S(text), QRect(x, y, 120, 40), caption);
        return dining::Label(profile, QLatin1String(name), QString(), QRect(x + 128, y, w, 40), style);
    };
    RzLabelKh = row("RzLabelKh", "卡号：", 16, 24, 230, value);
    RzLabelName = row("RzLabelName", "姓名：", 390, 24, 150, value);
    // Has no caption of its own and follows the name, whose label runs from 518 to 668; a wider
    // name label would run into this one at 680.
    RzLabelCw = dining::Label(profile, QStringLiteral("RzLabelCw"), QString(), QRect(680, 24, 80, 40),
                              QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:18px;}"));
    RzLabelPhone = row("RzLabelPhone", "电话：", 16, 76, 600, value);
    RzLabelJe = row("RzLabelJe", "余额", 16, 128, 230, money);
    RzLabelJf = row("RzLabelJf", "积分", 390, 128, 230, money);
    RzLabelLevel = row("RzLabelLevel", "会员等级：", 16, 180, 230, value);
    RzLabelRate = row("RzLabelRate", "会员折扣：", 390, 180, 230, value);
    RzLabelBirthday = row("RzLabelBirthday", "会员生日：", 16, 232, 230, value);
    RzLabelSex = row("RzLabelSex", "会员性别：", 390, 232, 230, value);
    RzLabelOpened = row("RzLabelOpened", "开卡日期：", 16, 284, 230, value);
    RzLabelExpires = row("RzLabelExpires", "到期日期：", 390, 284, 230, value);
    FlatButton1 = touch::MakeButton(profile, QStringLiteral("FlatButton1"), S("充值"),
                                    QStringLiteral("QPushButton{background:#2e9d5b;color:#fff;border:none;border-radius:6px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:#237a46;}"));
    FlatButton1->setGeometry(144, 390, 220, 72);
    FlatButton2 = touch::MakeButton(profile, QStringLiteral("FlatButton2"), S("兑换"),
                                    QStringLiteral("QPushButton{background:#e5780b;color:#fff;border:none;border-radius:6px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:#b85f08;}"));
    FlatButton2->setGeometry(408, 390, 220, 72);
    // The order of the addWidget calls gives the page numbers bdClick takes: profile 0, movements
    // 1, exchanges 2.
    Pages->addWidget(profile);

    // ---- movements
    auto *moves = new QWidget;
    moves->setObjectName(QStringLiteral("TabSheet2"));
    moves->setAttribute(Qt::WA_StyledBackground);
    moves->setStyleSheet(QStringLiteral("#TabSheet2{%1}").arg(pageStyle));
    const QString pick = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}");
    dining::Label(moves, QStringLiteral("RzLabelFrom"), S("开始时间："), QRect(12, 12, 100, 44), pick);
    DateTimePicker1 = DatePicker(moves, QStringLiteral("DateTimePicker1"), QRect(112, 12, 170, 44));
    dining::Label(moves, QStringLiteral("RzLabelTo"), S("结束时间："), QRect(296, 12, 100, 44), pick);
    DateTimePicker2 = DatePicker(moves, QStringLiteral("DateTimePicker2"), QRect(396, 12, 170, 44));
    FlatButton3 = touch::MakeButton(moves, QStringLiteral("FlatButton3"), S("搜索"), touch::PrimaryStyle());
    FlatButton3->setGeometry(584, 12, 172, 44);
    DBGridEh1 = Grid(moves, QStringLiteral("DBGridEh1"), kMovementColumns, QRect(12, 68, 500, 420));
    DBGridEh2 = Grid(moves, QStringLiteral("DBGridEh2"), kLineColumns, QRect(520, 68, 240, 420));
    Pages->addWidget(moves);

    // ---- exchanges
    auto *exch = new QWidget;
    exch->setObjectName(QStringLiteral("TabSheet3"));
    exch->setAttribute(Qt::WA_StyledBackground);
    exch->setStyleSheet(QStringLiteral("#TabSheet3{%1}").arg(pageStyle));
    dining::Label(exch, QStringLiteral("RzLabelFrom2"), S("开始时间："), QRect(12, 12, 100, 44), pick);
    DateTimePicker3 = DatePicker(exch, QStringLiteral("DateTimePicker3"), QRect(112, 12, 170, 44));
    dining::Label(exch, QStringLiteral("RzLabelTo2"), S("结束时间："), QRect(296, 12, 100, 44), pick);
    DateTimePicker4 = DatePicker(exch, QStringLiteral("DateTimePicker4"), QRect(396, 12, 170, 44));
    FlatButton4 = touch::MakeButton(exch, QStringLiteral("FlatButton4"), S("搜索"), touch::PrimaryStyle());
    FlatButton4->setGeometry(584, 12, 172, 44);
    DBGridEh3 = Grid(exch, QStringLiteral("DBGridEh3"), kExchangeColumns, QRect(12, 68, 748, 420));
    Pages->addWidget(exch);

    FlatButton18 = touch::MakeButton(this, QStringLiteral("FlatButton18"), S("确定"), touch::PrimaryStyle());
    FlatButton18->setGeometry(784, 580, 200, 64);

    // The queries get their connection once, here, before a search can open them.
    for (TADOQuery *q : {&Movements, &Lines, &Exchanges}) q->SetConnection(dm->conn);
    OnClick(bd1, this, [this] { bdClick(0); });
    OnClick(bd2, this, [this] { bdClick(1); });
    OnClick(bd3, this, [this] { bdClick(2); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
    OnClick(FlatButton3, this, [this] { FlatButton3Click(); });
    OnClick(FlatButton4, this, [this] { FlatButton4Click(); });
    // Only the row matters, so a click in any column picks the movement. The signal comes from
    // mouse clicks; moving the selection with the arrow keys does not load lines.
    GuardedConnect(DBGridEh1, &QTableWidget::cellClicked, this, [this](int r, int) { DBGridEh1CellClick(r); });
    OnClick(FlatButton18, this, [this] { FlatButton18Click(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

// Reads the profile anew on each call and copies its ready-made texts to the labels, so it serves
// both for opening the window and for refreshing it after a recharge or an exchange.
void Thyk::ShowProfile() {
    const members::Profile p = members::ReadProfile(Session().MemberCardNo);
    RzLabelKh->setText(p.kh);
    RzLabelName->setText(p.name);
    RzLabelCw->setText(p.cw);
    RzLabelPhone->setText(p.phones);
    RzLabelJe->setText(p.je);
    RzLabelJf->setText(p.jf);
    RzLabelLevel->setText(p.level);
    RzLabelRate->setText(p.rate);
    RzLabelBirthday->setText(p.birthday);
    RzLabelSex->setText(p.sex);
    RzLabelOpened->setText(p.opened);
    RzLabelExpires->setText(p.expires);
}

// Brings the window back to its starting state, as widgets and queries keep their content between
// showings. Without the Close and Fill calls the rows of the card viewed before would stand under
// the new card's profile.
void Thyk::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    ShowProfile();
    bdClick(0);
    // One reading of the clock serves all four pickers, so they agree even around midnight.
    // Setting the dates starts no search.
    const QDate today = qclock::Now().date();
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2, DateTimePicker3, DateTimePicker4}) d->setDate(today);
    for (TADOQuery *q : {&Movements, &Lines, &Exchanges}) q->Close();
    Fill(DBGridEh1, Movements, kMovementColumns);
    Fill(DBGridEh2, Lines, kLineColumns);
    Fill(DBGridEh3, Exchanges, kExchangeColumns);
    FlatButton18->setFocus();
}

// Return, the keypad's Enter and Escape all close the window; true reports the key as handled, and
// other keys are left alone.
bool Thyk::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// The hook may be unset, and the test comes first so that the button then does nothing and no
// background layer appears. The profile is read again after the call because the balance may have
// changed; the movements grid keeps its last search result.
void Thyk::FlatButton1Click() {
    if (!MemberWindows().showRecharge) return;
    background2->show();
    MemberWindows().showRecharge(Session().MemberCardNo);
    ShowProfile();
}

void Thyk::FlatButton2Click() {
    if (!MemberWindows().showPointsExchange) return;
    background2->show();
    MemberWindows().showPointsExchange(Session().MemberCardNo);
    ShowProfile();
}

// Lists the movements of the card between the two dates. The lines on the right belong to a
// movement clicked in the earlier list, so they are closed and their grid emptied along with it.
void Thyk::FlatButton3Click() {
    members::OpenMovements(Movements, Session().MemberCardNo, DateTimePicker1->date(), DateTimePicker2->date());
    Fill(DBGridEh1, Movements, kMovementColumns);
    Lines.Close();
    Fill(DBGridEh2, Lines, kLineColumns);
}

// Uses this page's own two dates, independent of those on the movements page.
void Thyk::FlatButton4Click() {
    members::OpenExchanges(Exchanges, Session().MemberCardNo, DateTimePicker3->date(), DateTimePicker4->date());
    Fill(DBGridEh3, Exchanges, kExchangeColumns);
}

// Opens the lines of the clicked movement, found by its xz and dh values. These come from the
// query and not from the cells, whose text has been trimmed and formatted. The guard keeps the
// index within the open records: with 3 records, rows 0 to 2 pass and row 3 is ignored.
void Thyk::DBGridEh1CellClick(int row) {
    if (!Movements.Active() || row < 0 || row >= Movements.RecordCount()) return;
    members::OpenPaymentLines(Lines, Movements.Value(row, QStringLiteral("xz")).toString(),
                              Movements.Value(row, QStringLiteral("dh")).toString());
    Fill(DBGridEh2, Lines, kLineColumns);
}

// Switches the page and restyles all three buttons, so the one lit before goes back to blue. With
// page 1, bd2 turns grey and bd1 and bd3 blue.
void Thyk::bdClick(int page) {
    Pages->setCurrentIndex(page);
    bd1->setStyleSheet(NavStyle(page == 0));
    bd2->setStyleSheet(NavStyle(page == 1));
    bd3->setStyleSheet(NavStyle(page == 2));
}

void Thyk::FlatButton18Click() { close(); }

// Takes no card number: Session().MemberCardNo has to be set before the call.
void ShowMemberViewer() { hyk->ShowModal(); }
