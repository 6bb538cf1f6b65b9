// Member card viewer of the till.
#include "checkout/MemberCardViewer.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Thyk)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 660;
const char *kNavOn = "#c0c0c0";   // RGB(192, 192, 192)
const char *kNavOff = "#089cef";  // RGB(8, 156, 239)

// One grid column. Fill looks field up by name in the query's record, caption is the UTF-8
// heading, and the place in the array is the column's place on screen. A renamed database field
// therefore has to be renamed here too.
struct Column {
    const char *field;
    const char *caption;
    int width;
};

// Used when MovementsAreHistory is false. The widths add up to 1670 in a grid 500 wide, so the
// later columns are reached by scrolling sideways; the fields worth seeing at once belong at the
// front.
const Column kMovementColumns[] = {
    {"xz", "性质", 60},           {"czkqe", "充值前余额", 100}, {"czkye", "充值后余额", 100},
    {"czkxf", "本次充值消费", 110}, {"sj", "时间", 170},         {"kh", "卡号", 110},
    {"name", "会员姓名", 90},      {"cw", "称谓", 60},           {"zfs1", "支付方式1", 90},
    {"zfm1", "支付方式1金额", 120}, {"zfs2", "支付方式2", 90},    {"zfm2", "支付方式2金额", 120},
    {"zsm", "赠送额", 70},         {"czr", "操作人", 80},         {"dgr", "导购人", 80},
    {"dh", "单号", 130},           {"rqs", "日期", 90},
};
// A card's history on the brand's database: every change at every store,
// the balance before, the change and the balance after side by side.
const Column kHistoryColumns[] = {
    {"fd", "门店", 110},          {"xz", "性质", 96},        {"czkqe", "变动前余额", 100}, {"czkxf", "变动金额", 90},
    {"czkye", "变动后余额", 100}, {"jf", "积分变动", 90},    {"jfye", "积分余额", 90},     {"sj", "时间", 170},
    {"dh", "单号", 150},          {"pcname", "收银机", 100},
};
// The three widths add up to 224 in a grid 240 wide, so there is little room to widen a column
// before the grid scrolls sideways.
const Column kLineColumns[] = {{"mc", "名称", 118}, {"sl", "数量", 56}, {"dw", "单位", 50}};
const Column kExchangeColumns[] = {{"rqs", "日期", 100}, {"sj", "时间", 180}, {"kh", "卡号", 130},
                                   {"djf", "兑换积分", 100}, {"yjf", "剩余积分", 100}, {"dhsp", "兑换商品", 200},
                                   {"czr", "操作人", 100}};

QString CellText(const QVariant &v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.typeId() == QMetaType::Double) return FloatToStr(v.toDouble());
    return v.toString().trimmed();
}

// The grid's columns: their captions and widths.
template <size_t N>
void SetColumns(QTableWidget *g, const Column (&cols)[N]) {
    // The count goes first, because labels and widths only take effect on columns that exist. This
    // matters when movementsGrid changes between the 17 movement columns and the 10 history
    // columns.
    g->setColumnCount(static_cast<int>(N));
    QStringList heads;
    for (size_t i = 0; i < N; ++i) heads << S(cols[i].caption);
    g->setHorizontalHeaderLabels(heads);
    for (size_t i = 0; i < N; ++i) g->setColumnWidth(static_cast<int>(i), cols[i].width);
}

// N is deduced from the column array, so the grid cannot get a different number of columns than
// its headings. The grid starts without rows, is read-only and selects one whole row at a time;
// the parent widget owns it.
template <size_t N>
QTableWidget *Grid(QWidget *parent, const QString &name, const Column (&cols)[N], const QRect &r) {
    auto *g = new QTableWidget(0, static_cast<int>(N), parent);
    g->setObjectName(name);
    g->setGeometry(r);
    SetColumns(g, cols);
    g->verticalHeader()->setVisible(false);
    g->verticalHeader()->setDefaultSectionSize(36);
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

// Redraws all rows from the query, record r in row r. A closed query counts as 0 rows, so Close
// followed by Fill is the way this window empties a grid. Pass the same array that SetColumns last
// had, or the cells land under the wrong headings.
template <size_t N>
void Fill(QTableWidget *g, const TADOQuery &q, const Column (&cols)[N]) {
    g->setRowCount(q.Active() ? q.RecordCount() : 0);
    // setItem hands the new item to the table, which deletes the one it replaces, so filling again
    // and again leaks nothing.
    for (int r = 0; r < g->rowCount(); ++r)
        for (size_t c = 0; c < N; ++c)
            g->setItem(r, static_cast<int>(c), new QTableWidgetItem(CellText(q.Value(r, QLatin1String(cols[c].field)))));
}

// The picker is made without a date of its own; FormShow sets it to today at each opening.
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

// The button of the page on show gets the grey of kNavOn, the others the blue of kNavOff.
QString NavStyle(bool on) {
    return QStringLiteral("QPushButton{background:%1;color:" TOUCH_WHITE ";border:none;border-radius:6px;font-size:20px;"
                          "font-weight:700;}")
        .arg(QLatin1String(on ? kNavOn : kNavOff));
}

// Bare declarations without a selector. Each page wraps them in its own #name rule, because a
// sheet without a selector would also apply to the child widgets and draw the border around every
// label.
QString PageStyle() { return QStringLiteral("background:" TOUCH_WHITE ";border:1px solid #d6dde7;border-radius:6px;"); }
QString PickStyle() { return QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}"); }

}  // namespace

Thyk::Thyk() : TDiningDialog(nullptr, QStringLiteral("hyk"), S("会员卡资料"), kW, kH) {
    closeIcon = dining::TitleBar(this, kW, S("会员资料"), QStringLiteral("closeIcon"));
    // This order is fixed. buildNavigation creates Pages, which the other three add to, and the
    // order in which they add gives the indexes 0, 1 and 2 that pageButtonClicked is called with.
    // The connections further down need the buttons and grids made here.
    buildNavigation();
    buildProfilePage();
    buildMovementsPage();
    buildExchangesPage();

    okButton = touch::MakeButton(this, QStringLiteral("okButton"), S("确定"), touch::PrimaryStyle());
    okButton->setGeometry(784, 580, 200, 64);

    for (TADOQuery *q : {&Movements, &Lines, &Exchanges}) q->SetConnection(dm->conn);
    OnClick(profileTab, this, [this] { pageButtonClicked(0); });
    OnClick(movementsTab, this, [this] { pageButtonClicked(1); });
    OnClick(exchangesTab, this, [this] { pageButtonClicked(2); });
    OnClick(rechargeButton, this, [this] { rechargeClicked(); });
    OnClick(exchangeButton, this, [this] { exchangeClicked(); });
    OnClick(movementsSearchButton, this, [this] { movementsSearchClicked(); });
    OnClick(exchangesSearchButton, this, [this] { exchangesSearchClicked(); });
    // The signal carries row and column; the column is dropped, so a click on any cell of a
    // movement loads that row's lines.
    GuardedConnect(movementsGrid, &QTableWidget::cellClicked, this, [this](int r, int) { movementsGridClicked(r); });
    OnClick(okButton, this, [this] { okClicked(); });
    connect(closeIcon, &QPushButton::clicked, this, [this] { close(); });
}

void Thyk::buildNavigation() {
    profileTab = touch::MakeButton(this, QStringLiteral("profileTab"), S("会员基本资料"), NavStyle(true));
    movementsTab = touch::MakeButton(this, QStringLiteral("movementsTab"), S("消费充值纪录"), NavStyle(false));
    exchangesTab = touch::MakeButton(this, QStringLiteral("exchangesTab"), S("积分兑换纪录"), NavStyle(false));
    profileTab->setGeometry(16, 68, 180, 64);
    movementsTab->setGeometry(16, 144, 180, 64);
    exchangesTab->setGeometry(16, 220, 180, 64);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setGeometry(212, 68, 772, 500);
}

void Thyk::buildProfilePage() {
    // ---- profile
    auto *profile = new QWidget;
    profile->setObjectName(QStringLiteral("profilePage"));
    // A bare QWidget needs this attribute for Qt to draw the background and border of its style
    // sheet.
    profile->setAttribute(Qt::WA_StyledBackground);
    profile->setStyleSheet(QStringLiteral("#profilePage{%1}").arg(PageStyle()));
    const QString caption = QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:18px;qproperty-alignment:'AlignRight|AlignVCenter';}");
    const QString value = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;font-weight:600;}");
    const QString money = QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:26px;font-weight:700;}");
    // Makes a caption and its value label as a pair and returns only the value label, since the
    // caption never changes. The caption is 120 wide and the value starts 8 after it: with x = 390
    // the caption covers 390 to 510 and the value begins at 518.
    auto row = [&](const char *name, const char *text, int x, int y, int w, const QString &style) {
        dining::Label(profile, QStringLiteral("Cap_") + QLatin1String(name), S(text), QRect(x, y, 120, 40), caption);
        return dining::Label(profile, QLatin1String(name), QString(), QRect(x + 128, y, w, 40), style);
    };
    cardNumber = row("cardNumber", "卡号：", 16, 24, 230, value);
    memberName = row("memberName", "姓名：", 390, 24, 150, value);
    // Made without a caption, to stand behind the name: the name's value runs from 518 to 668, and
    // this label starts at 680. A longer name field would run into it.
    addressForm = dining::Label(profile, QStringLiteral("addressForm"), QString(), QRect(680, 24, 80, 40),
                              QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:18px;}"));
    phone = row("phone", "电话：", 16, 76, 600, value);
    balance = row("balance", "余额", 16, 128, 230, money);
    points = row("points", "积分", 390, 128, 230, money);
    level = row("level", "会员等级：", 16, 180, 230, value);
    discountRate = row("discountRate", "会员折扣：", 390, 180, 230, value);
    birthday = row("birthday", "会员生日：", 16, 232, 230, value);
    sex = row("sex", "会员性别：", 390, 232, 230, value);
    openedOn = row("openedOn", "开卡日期：", 16, 284, 230, value);
    expiresOn = row("expiresOn", "到期日期：", 390, 284, 230, value);
    rechargeButton = touch::MakeButton(profile, QStringLiteral("rechargeButton"), S("充值"),
                                    QStringLiteral("QPushButton{background:#2e9d5b;color:#fff;border:none;border-radius:6px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:#237a46;}"));
    rechargeButton->setGeometry(144, 390, 220, 72);
    exchangeButton = touch::MakeButton(profile, QStringLiteral("exchangeButton"), S("兑换"),
                                    QStringLiteral("QPushButton{background:#e5780b;color:#fff;border:none;border-radius:6px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:#b85f08;}"));
    exchangeButton->setGeometry(408, 390, 220, 72);
    // The stack takes ownership of the page, which becomes index 0.
    Pages->addWidget(profile);
}

void Thyk::buildMovementsPage() {
    // ---- movements
    auto *moves = new QWidget;
    moves->setObjectName(QStringLiteral("movementsPage"));
    moves->setAttribute(Qt::WA_StyledBackground);
    moves->setStyleSheet(QStringLiteral("#movementsPage{%1}").arg(PageStyle()));
    const QString pick = PickStyle();
    dining::Label(moves, QStringLiteral("movementsFromCaption"), S("开始时间："), QRect(12, 12, 100, 44), pick);
    movementsFrom = DatePicker(moves, QStringLiteral("movementsFrom"), QRect(112, 12, 170, 44));
    dining::Label(moves, QStringLiteral("movementsToCaption"), S("结束时间："), QRect(296, 12, 100, 44), pick);
    movementsTo = DatePicker(moves, QStringLiteral("movementsTo"), QRect(396, 12, 170, 44));
    movementsSearchButton = touch::MakeButton(moves, QStringLiteral("movementsSearchButton"), S("搜索"), touch::PrimaryStyle());
    movementsSearchButton->setGeometry(584, 12, 172, 44);
    // These columns are only the starting state; FormShow sets them again at each opening, to the
    // history's columns when MovementsAreHistory is true.
    movementsGrid = Grid(moves, QStringLiteral("movementsGrid"), kMovementColumns, QRect(12, 68, 500, 420));
    paymentLinesGrid = Grid(moves, QStringLiteral("paymentLinesGrid"), kLineColumns, QRect(520, 68, 240, 420));
    Pages->addWidget(moves);
}

void Thyk::buildExchangesPage() {
    // ---- exchanges
    auto *exch = new QWidget;
    exch->setObjectName(QStringLiteral("exchangesPage"));
    exch->setAttribute(Qt::WA_StyledBackground);
    exch->setStyleSheet(QStringLiteral("#exchangesPage{%1}").arg(PageStyle()));
    const QString pick = PickStyle();
    dining::Label(exch, QStringLiteral("exchangesFromCaption"), S("开始时间："), QRect(12, 12, 100, 44), pick);
    exchangesFrom = DatePicker(exch, QStringLiteral("exchangesFrom"), QRect(112, 12, 170, 44));
    dining::Label(exch, QStringLiteral("exchangesToCaption"), S("结束时间："), QRect(296, 12, 100, 44), pick);
    exchangesTo = DatePicker(exch, QStringLiteral("exchangesTo"), QRect(396, 12, 170, 44));
    exchangesSearchButton = touch::MakeButton(exch, QStringLiteral("exchangesSearchButton"), S("搜索"), touch::PrimaryStyle());
    exchangesSearchButton->setGeometry(584, 12, 172, 44);
    exchangesGrid = Grid(exch, QStringLiteral("exchangesGrid"), kExchangeColumns, QRect(12, 68, 748, 420));
    Pages->addWidget(exch);
}

// Reads the profile afresh and rewrites every value label. The card number comes from the session
// at each call and is not kept in the window, so the labels follow the card on the order. Called
// at opening and again after a recharge or a points exchange, when balance and points may have
// changed.
void Thyk::ShowProfile() {
    const members::Profile p = members::ReadProfile(Session().MemberCardNo);
    cardNumber->setText(p.kh);
    memberName->setText(p.name);
    addressForm->setText(p.cw);
    phone->setText(p.phones);
    balance->setText(p.je);
    points->setText(p.jf);
    level->setText(p.level);
    discountRate->setText(p.rate);
    birthday->setText(p.birthday);
    sex->setText(p.sex);
    openedOn->setText(p.opened);
    expiresOn->setText(p.expires);
}

// Puts the window back to its starting state: profile page in front, dates at today, grids empty.
// No movements or exchanges are loaded here; that waits for the search buttons.
void Thyk::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    ShowProfile();
    pageButtonClicked(0);
    const QDate today = qclock::Now().date();
    // Both ends of each range start at the same day, so a search without touching the pickers asks
    // for today alone.
    for (QDateEdit *d : {movementsFrom, movementsTo, exchangesFrom, exchangesTo}) d->setDate(today);
    // Closed before the fills below, which then empty the grids; rows of a card viewed earlier
    // would otherwise show beside the new profile.
    for (TADOQuery *q : {&Movements, &Lines, &Exchanges}) q->Close();
    // the brand's history of the card, or this database's movement rows
    MovementsAreHistory = members::BrandHistory();
    // The flag is read once per opening, and FillMovements and movementsGridClicked go by it
    // afterwards. Headings, cells and the rule for clicks thus stay in step even if BrandHistory
    // would answer differently later. The columns must be set before FillMovements puts cells into
    // them.
    if (MovementsAreHistory) SetColumns(movementsGrid, kHistoryColumns);
    else SetColumns(movementsGrid, kMovementColumns);
    FillMovements();
    Fill(paymentLinesGrid, Lines, kLineColumns);
    Fill(exchangesGrid, Exchanges, kExchangeColumns);
    okButton->setFocus();
}

// Enter on the main keys (Key_Return), Enter on the number pad (Key_Enter) and Escape all close
// the viewer. True says the key was used up here.
bool Thyk::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// The hook is tested before the grey layer is shown, or the layer would come up with no window to
// go with it. The profile is read again once the recharge call returns, so that the balance label
// does not keep the old amount.
void Thyk::rechargeClicked() {
    if (!MemberWindows().showRecharge) return;
    background2->show();
    MemberWindows().showRecharge(Session().MemberCardNo);
    ShowProfile();
}

// Works like rechargeClicked. Only the profile labels are read again here; exchangesGrid is filled
// anew by the next search.
void Thyk::exchangeClicked() {
    if (!MemberWindows().showPointsExchange) return;
    background2->show();
    MemberWindows().showPointsExchange(Session().MemberCardNo);
    ShowProfile();
}

void Thyk::FillMovements() {
    if (!MovementsAreHistory) {
        Fill(movementsGrid, Movements, kMovementColumns);
        return;
    }
    // Fill has to run first, as it writes the cells without a sign; run twice on the same cells,
    // the loop would give two. Columns 3 and 5 are czkxf and jf, counted from 0 in
    // kHistoryColumns, so moving a column there means changing the loop. "50" becomes "+50", while
    // "-20", "0" and text that is no number stay as they are.
    Fill(movementsGrid, Movements, kHistoryColumns);
    // a change that adds shows its sign, as one that takes does
    for (int r = 0; r < movementsGrid->rowCount(); ++r)
        for (int c : {3, 5})
            if (QTableWidgetItem *item = movementsGrid->item(r, c); item && item->text().toDouble() > 0)
                item->setText(QLatin1Char('+') + item->text());
}

void Thyk::movementsSearchClicked() {
    members::OpenMovements(Movements, Session().MemberCardNo, movementsFrom->date(), movementsTo->date());
    FillMovements();
    // The lines belong to a row of the previous result, so they are cleared until a movement is
    // clicked again.
    Lines.Close();
    Fill(paymentLinesGrid, Lines, kLineColumns);
}

void Thyk::exchangesSearchClicked() {
    members::OpenExchanges(Exchanges, Session().MemberCardNo, exchangesFrom->date(), exchangesTo->date());
    Fill(exchangesGrid, Exchanges, kExchangeColumns);
}

// Loads the lines of the clicked movement. The row number serves directly as the record number,
// which holds because Fill keeps the query's order and Grid does not turn on sorting; with sorting
// on, a click could load another movement's lines.
void Thyk::movementsGridClicked(int row) {
    if (!Movements.Active() || row < 0 || row >= Movements.RecordCount()) return;
    // a change of the history that is no bill's (a recharge, an exchange) has no lines
    if (MovementsAreHistory && Movements.Value(row, QStringLiteral("lx")).toString().trimmed() != S("账单")) {
        // Empties the grid, so the lines of a bill clicked before do not stand beside this change.
        Lines.Close();
        Fill(paymentLinesGrid, Lines, kLineColumns);
        return;
    }
    // fdid, like lx above, has no column in either layout and is read from the query's record, so
    // it must stay in the result even though the grid never shows it.
    members::OpenPaymentLines(Lines, Movements.Value(row, QStringLiteral("xz")).toString(),
                              Movements.Value(row, QStringLiteral("dh")).toString(),
                              Movements.Value(row, QStringLiteral("fdid")).toString());
    Fill(paymentLinesGrid, Lines, kLineColumns);
}

// page is the index in Pages: 0 profile, 1 movements, 2 exchanges. All three buttons are restyled
// at each call, so the one left behind turns blue again. No query runs here; a page keeps the rows
// of its last search.
void Thyk::pageButtonClicked(int page) {
    Pages->setCurrentIndex(page);
    profileTab->setStyleSheet(NavStyle(page == 0));
    movementsTab->setStyleSheet(NavStyle(page == 1));
    exchangesTab->setStyleSheet(NavStyle(page == 2));
}

void Thyk::okClicked() { close(); }

// Takes no card, because ShowProfile reads Session().MemberCardNo; the card must be on the order
// before this call. The grey layer is the caller's part.
void ShowMemberViewer() { hyk->ShowModal(); }
