// The refund window: settled bills, their lines, the refund quantities and
// amounts, "确认退单" and, in reverse-checkout mode, "反结账".
#include "checkout/Utc.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>

#include "access/Rights.h"
#include "checkout/Uzdcx.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OpenOrder.h"
#include "order/OrderCommands.h"
#include "order/OrderScreens.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/UTimerDlg.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// Runs refunds of settled bills and, with RzPanel3 shown, the reversal of a bill through the same
// window. A tap on the bill grid stamps that bill in m_stamp and reads its payment layout into
// m_layout; taps on the line grid toggle lines and recompute the total. The two action buttons
// then check rights and rules before a refund:: call writes. The grids show the shared data sets
// dm->refundBills and dm->refundBillLines, so ChosenIsCurrent has to hold before lines or money
// are acted on. The commands at the end pick the mode by showing or hiding RzPanel3 before
// ShowModal, and FormShow reads that state.
REGISTER_WINDOW(Ttc)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 690;
const QString kText = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}");

// A tap on the quantity box selects its text, so the digit typed next
// replaces the quantity instead of joining it.
class SelectOnTap : public QObject {
public:
    // The edit is the parent, so Qt deletes the filter together with the box and the constructor
    // below can create it without keeping a pointer.
    explicit SelectOnTap(QLineEdit *edit) : QObject(edit), m_edit(edit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        // Selecting on release matters: the press itself places the cursor and would drop a
        // selection made earlier.
        if (e->type() == QEvent::MouseButtonRelease && m_edit->isEnabled()) m_edit->selectAll();
        // False passes the event on, so the box still handles the tap in its usual way.
        return false;
    }

private:
    QLineEdit *m_edit;
};
const QString kSmall = QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:16px;}");
const QString kMoney = QStringLiteral("QLabel{color:" TOUCH_FIGURE ";font-size:26px;font-weight:700;}");
const QString kBox = QStringLiteral(
    "QLineEdit{background:#fff;border:1px solid #9ca3af;border-radius:4px;font-size:22px;font-weight:700;color:" TOUCH_FIGURE ";"
    "padding:0 8px;}QLineEdit:focus{border:2px solid " TOUCH_PRIMARY ";}QLineEdit:disabled{background:#e5e7eb;color:#9ca3af;}");
const QString kCheck = QStringLiteral(
    "QCheckBox{font-size:18px;color:" TOUCH_TEXT ";spacing:8px;}QCheckBox::indicator{width:26px;height:26px;}");

QString GridStyle() {
    return QStringLiteral(
        "QTableView{background:#fff;border:1px solid #cbd5e1;font-size:17px;gridline-color:#e5e7eb;"
        "selection-background-color:" TOUCH_PRIMARY ";selection-color:#fff;}"
        "QHeaderView::section{background:#e8eef7;color:" TOUCH_TEXT ";font-size:16px;font-weight:700;border:none;"
        "border-right:1px solid #cbd5e1;border-bottom:1px solid #cbd5e1;padding:6px;}");
}

QTableView *Grid(QWidget *parent, const QString &name, const QRect &r) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setStyleSheet(GridStyle());
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(40);
    g->horizontalHeader()->setMinimumHeight(38);
    // Without focus on the grid, a tapped row leaves the keyboard in the box being typed in, and
    // the tap does not itself end the editing there.
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

// Sets the look and position only. The filtering of keys is attached at the end of the
// constructor, and the quantity box is made here too, although it holds no money.
QLineEdit *MoneyBox(QWidget *parent, const QString &name, const QRect &r) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setStyleSheet(kBox);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return e;
}

QCheckBox *Check(QWidget *parent, const QString &name, const QString &text, const QRect &r) {
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setStyleSheet(kCheck);
    return c;
}

}  // namespace

// Builds the fixed layout once and connects it to the data sets; whatever depends on the session
// or on a bill is set later, in FormShow and DBGridEh1CellClick. Several controls share one area:
// RzPanel1 and RzPanel2 swap by the number of payments, and RzPanel3 is created after them so that
// it lies on top.
Ttc::Ttc() : TDiningDialog(nullptr, QStringLiteral("tc"), S("退餐"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("退餐  退单 / 反结账"), QStringLiteral("Image2"));

    // ---- left: the bills
    RzLabel21 = dining::Label(this, QStringLiteral("RzLabel21"), S("收银："), QRect(16, 62, 64, 44), kText);
    RzComboBox2 = new QComboBox(this);
    RzComboBox2->setObjectName(QStringLiteral("RzComboBox2"));
    RzComboBox2->setGeometry(80, 64, 272, 40);
    RzComboBox2->setStyleSheet(QStringLiteral("QComboBox{font-size:18px;padding:0 8px;background:#fff;border:1px solid #9ca3af;"
                                              "border-radius:4px;}QComboBox QAbstractItemView{font-size:18px;}"));
    DBGridEh1 = Grid(this, QStringLiteral("DBGridEh1"), QRect(16, 114, 336, 500));
    // Hidden carrier of the current bill number: BindLabel ties it to the dh field, and
    // FlatButton2Click reads the number for the refund slip from it.
    RzDBLabel2 = new QLabel(this);
    RzDBLabel2->setObjectName(QStringLiteral("RzDBLabel2"));
    RzDBLabel2->hide();
    FlatButton4 = touch::MakeButton(this, QStringLiteral("FlatButton4"), S("为什么看不到我想退账的账单？"),
                                    QStringLiteral("QPushButton{background:transparent;color:" TOUCH_PRIMARY ";border:none;font-size:16px;"
                                                   "text-decoration:underline;}"));
    FlatButton4->setGeometry(16, 624, 336, 48);

    // ---- right: the lines
    DBGridEh2 = Grid(this, QStringLiteral("DBGridEh2"), QRect(368, 62, 616, 300));
    RzLabel3 = dining::Label(this, QStringLiteral("RzLabel3"), S("修改退单数量："), QRect(368, 372, 330, 48), kText);
    RzLabel3->setWordWrap(true);
    RzDBEdit1 = MoneyBox(this, QStringLiteral("RzDBEdit1"), QRect(700, 374, 190, 46));
    RzDBLabel1 = dining::Label(this, QStringLiteral("RzDBLabel1"), QString(), QRect(898, 374, 86, 46), kText);
    RzLabel5 = dining::Label(this, QStringLiteral("RzLabel5"), S("总退单金额："), QRect(368, 428, 150, 48), kText);
    RzLabel6 = dining::Label(this, QStringLiteral("RzLabel6"), S("0"), QRect(518, 428, 200, 48), kMoney);
    dining::Label(this, QStringLiteral("RzLabel4"), S("元"), QRect(718, 428, 40, 48), kText);

    // one payment
    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(368, 484, 616, 110);
    RzLabel7 = dining::Label(RzPanel1, QStringLiteral("RzLabel7"), S("使用：现金退款"), QRect(0, 0, 330, 48), kText);
    RzEdit3 = MoneyBox(RzPanel1, QStringLiteral("RzEdit3"), QRect(332, 2, 190, 46));
    dining::Label(RzPanel1, QStringLiteral("RzLabel10"), S("元"), QRect(530, 0, 40, 48), kText);
    RzCheckBox1 = Check(RzPanel1, QStringLiteral("RzCheckBox1"), S("使用现金退款"), QRect(0, 58, 300, 40));

    // two payments
    RzPanel2 = new QWidget(this);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    // Same origin as RzPanel1, since the two are shown in turn. For a bill with two payments this
    // one needs the extra height for a second row.
    RzPanel2->setGeometry(368, 484, 616, 140);
    RzLabel8 = dining::Label(RzPanel2, QStringLiteral("RzLabel8"), QString(), QRect(0, 0, 110, 44), kText);
    RzLabel17 = dining::Label(RzPanel2, QStringLiteral("RzLabel17"), QString(), QRect(110, 0, 260, 44), kSmall);
    dining::Label(RzPanel2, QStringLiteral("RzLabel11"), S("退："), QRect(372, 0, 50, 44), kText);
    RzEdit1 = MoneyBox(RzPanel2, QStringLiteral("RzEdit1"), QRect(422, 0, 160, 44));
    RzLabel9 = dining::Label(RzPanel2, QStringLiteral("RzLabel9"), QString(), QRect(0, 50, 110, 44), kText);
    RzLabel18 = dining::Label(RzPanel2, QStringLiteral("RzLabel18"), QString(), QRect(110, 50, 260, 44), kSmall);
    dining::Label(RzPanel2, QStringLiteral("RzLabel12"), S("退："), QRect(372, 50, 50, 44), kText);
    RzEdit2 = MoneyBox(RzPanel2, QStringLiteral("RzEdit2"), QRect(422, 50, 160, 44));
    RzCheckBox2 = Check(RzPanel2, QStringLiteral("RzCheckBox2"), S("使用现金退余款"), QRect(0, 100, 300, 38));

    // Never shown, yet its current text goes into the refund request as tkfs. The three entries
    // here are a starting list that DBGridEh1CellClick replaces with the methods of the tapped
    // bill.
    RzComboBox1 = new QComboBox(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    RzComboBox1->addItems({S("现金"), S("微信"), S("支付宝")});
    RzComboBox1->hide();

    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), S("关闭"), touch::SecondaryStyle());
    FlatButton1->setGeometry(368, 628, 200, 52);
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), S("确认退单"),
                                    QStringLiteral("QPushButton{background:" TOUCH_DANGER ";color:#fff;border:none;border-radius:4px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:" TOUCH_DANGER_PRESSED ";}"));
    FlatButton2->setGeometry(784, 628, 200, 52);

    // the reverse-checkout panel over the refund controls
    RzPanel3 = new QWidget(this);
    RzPanel3->setObjectName(QStringLiteral("RzPanel3"));
    RzPanel3->setGeometry(368, 368, 616, 250);
    RzPanel3->setAttribute(Qt::WA_StyledBackground);
    // The selector names the object, so the orange frame stays on the panel and does not spread to
    // the label and button inside it.
    RzPanel3->setStyleSheet(QStringLiteral("#RzPanel3{background:#fff7ed;border:1px solid #fdba74;border-radius:6px;}"));
    auto *hint = dining::Label(RzPanel3, QStringLiteral("RzLabel1"),
                               S("反结账：选择左边的账单，核对右边的商品后按“反结账”。\n该账单的商品将回到本收银机的点单界面，"
                                 "会员卡金额和积分退回，账单删除，可修改后重新结账。"),
                               QRect(24, 16, 568, 120), kText);
    hint->setWordWrap(true);
    FlatButton3 = touch::MakeButton(RzPanel3, QStringLiteral("FlatButton3"), S("反结账"),
                                    QStringLiteral("QPushButton{background:#e5780b;color:#fff;border:none;border-radius:6px;"
                                                   "font-size:26px;font-weight:700;}QPushButton:pressed{background:#b85f08;}"));
    FlatButton3->setGeometry(178, 150, 260, 70);
    // The window starts in refund mode; the reverse command shows the panel again before it opens
    // the window.
    RzPanel3->hide();

    // data sets and grids
    m_bills = BindDbGrid(DBGridEh1, dm->refundBills, {{QStringLiteral("dh"), S("单号")}, {QStringLiteral("jzsj"), S("下单时间")}});
    m_lines = BindDbGrid(DBGridEh2, dm->refundBillLines,
                         {{QStringLiteral("tcsel"), S("退单")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("sl"), S("原数量")},
                          {QStringLiteral("jg"), S("原价格")}, {QStringLiteral("tcsl"), S("退单数量")}});
    DBGridEh1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    DBGridEh2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Section 0 is the tick column tcsel. This has to follow the Stretch call above, which sets
    // the mode of all sections and would undo the exception.
    DBGridEh2->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    DBGridEh2->setColumnWidth(0, 64);
    BindLabel(RzDBLabel2, dm->refundBills, QStringLiteral("dh"));

    HookKeys(RzDBEdit1, [this](QChar k) { return RzDBEdit1KeyPress(k); }, true);
    new SelectOnTap(RzDBEdit1);
    // The box is captured by value so that each of the three handlers keeps its own box after the
    // loop variable is gone.
    for (QLineEdit *box : {RzEdit1, RzEdit2, RzEdit3}) HookKeys(box, [this, box](QChar k) { return RzEdit1KeyPress(box, k); }, true);
    // Qt emits editingFinished on Return as well as on loss of focus, so RzDBEdit1Exit can run
    // more than once for the same text; its comparison with the stored quantity ends the repeats.
    GuardedConnect(RzDBEdit1, &QLineEdit::editingFinished, this, [this] { RzDBEdit1Exit(); });
    GuardedConnect(DBGridEh1, &QTableView::clicked, this, [this] { DBGridEh1CellClick(); });
    GuardedConnect(DBGridEh2, &QTableView::clicked, this, [this] { DBGridEh2CellClick(); });
    // Moving to another line refills the quantity box and the text beside it, whichever code moved
    // the cursor.
    connect(dm->refundBillLines, &TADOQuery::CurrentChanged, this, [this] { ShowCurrentLine(); });
    // FormShow also changes this combo box; m_loading keeps those changes from counting as a
    // choice by the cashier.
    connect(RzComboBox2, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) Guard([this] { RzComboBox2Change(); }, this);
    });
    OnClick(FlatButton4, this, [this] { FlatButton4Click(); });
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
    OnClick(FlatButton3, this, [this] { FlatButton3Click(); });
    connect(FlatButton1, &QPushButton::clicked, this, [this] { close(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

void Ttc::Info(const QString &text) { MessageBox(this, text, S("信息"), MB_OK | MB_ICONINFORMATION); }

// The number under the cursor of the bill list, or an empty string when the list is closed, empty
// or past its end. Callers take empty as "no bill".
QString Ttc::CurrentBill() const {
    TADOQuery *ds = dm->refundBills;
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) return QString();
    return ds->FieldByName(QStringLiteral("dh")).AsString().trimmed();
}

// Compares the bill that was tapped with the one under the cursor now. With bill 12 stamped and
// the cursor on 13 it is false until 13 is tapped, so ticks and amounts of one bill cannot be
// applied to the other. An empty stamp gives false even when the list is empty too.
bool Ttc::ChosenIsCurrent() const { return !m_stamp.dh.isEmpty() && m_stamp.dh == CurrentBill(); }

void Ttc::OpenBills() {
    const bool shop = Session().ShopMode.trimmed() == S("超市模式");
    refund::OpenBillList(*dm->refundBills, shop, shop ? QString() : RzComboBox2->currentText());
}

// Puts the window back to a blank state at each opening, because the same window object is used
// again. It relies on RzPanel3 having been shown or hidden beforehand.
void Ttc::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    // clear, addItems and setCurrentIndex below emit currentIndexChanged, which would reopen the
    // list and might raise the warning about another cashier. The rollback restores the flag on
    // every way out, exceptions included.
    QScopedValueRollback<bool> loading(m_loading, true);
    // Drops the bill of the previous opening; until a bill is tapped, the line grid and both
    // action buttons return at once.
    m_stamp = {};
    const bool shop = Session().ShopMode.trimmed() == S("超市模式");
    RzLabel21->setVisible(!shop);
    RzComboBox2->setVisible(!shop);
    RzComboBox2->clear();
    if (!shop) {
        RzComboBox2->addItems(refund::Cashiers());
        // findText gives -1 for a user who is not among the cashiers. The box then shows no name,
        // while the list below is still opened for that user.
        RzComboBox2->setCurrentIndex(RzComboBox2->findText(Session().UserName.trimmed()));
        refund::OpenBillList(*dm->refundBills, false, Session().UserName);
    } else {
        refund::OpenBillList(*dm->refundBills, true, QString());
    }
    dm->refundBillLines->Close();
    RzDBEdit1->clear();
    RzDBEdit1->setEnabled(false);
    RzDBLabel1->clear();
    RzLabel6->setText(S("0"));
    RzLabel3->setText(S("修改退单数量："));
    RzComboBox1->setCurrentIndex(0);
    RzCheckBox1->hide();
    RzCheckBox1->setChecked(false);
    RzCheckBox2->setChecked(false);
    RzPanel2->hide();
    RzPanel1->show();
    RzLabel7->setText(S("使用：退款"));
    RzEdit3->setText(S("0"));
    // isHidden reports whether the panel itself was hidden, even while the window is not yet on
    // the screen; isVisible would depend on the window as well.
    FlatButton2->setVisible(RzPanel3->isHidden());
}

// Closes the data sets and drops the stamp, so nothing chosen here outlives the window, then takes
// down the grey layer if one was ever created.
void Ttc::FormClose() {
    dm->refundBills->Close();
    dm->refundBillLines->Close();
    m_stamp = {};
    if (Tbackground2 *b = background2.Existing()) b->close();
}

// The new list need not hold the stamped bill, so the stamp and the lines go with the old one. The
// warning comes last, when the list already matches the chosen cashier.
void Ttc::RzComboBox2Change() {
    const QString chosen = RzComboBox2->currentText().trimmed();
    refund::OpenBillList(*dm->refundBills, false, chosen);
    m_stamp = {};
    dm->refundBillLines->Close();
    const QString warning = refund::OtherCashierWarning(chosen, Session().UserName);
    if (!warning.isEmpty()) Info(warning);
}

void Ttc::FlatButton4Click() {
    Info(refund::HelpText(Session().ShopMode.trimmed() == S("超市模式"), RzComboBox2->currentText()));
}

// Makes the tapped bill the chosen one and arranges the refund controls for the way it was paid.
// Ticks are made afterwards in the line grid, hence the total of 0 and the disabled quantity box
// at this stage.
void Ttc::DBGridEh1CellClick() {
    if (!refund::AnyRecentBill()) {
        RzDBEdit1->setEnabled(false);
        return;
    }
    const QString dh = CurrentBill();
    if (dh.isEmpty()) return;
    // Must come before ReloadLines, which opens the lines by m_stamp.dh. The same stamp is later
    // handed to WriteRefund.
    m_stamp = refund::ChooseBill(dh);
    ReloadLines();
    RzLabel6->setText(S("0"));
    RzLabel3->setText(S("修改退单数量："));
    RzDBEdit1->setEnabled(false);

    // Decides between the panels. A bill paid 60 by one method and 40 by another has twoLegs set
    // and shows "账单支付 60 元" above "账单支付 40 元", with a refund box beside each; otherwise one box
    // with the single method is enough.
    m_layout = refund::ReadLayout(dh);
    if (m_layout.twoLegs) {
        RzPanel1->hide();
        RzPanel2->show();
        RzLabel8->setText(m_layout.zfs1);
        RzLabel9->setText(m_layout.zfs2);
        RzLabel17->setText(S("账单支付 ") + FloatToStr(m_layout.zfm1) + S(" 元"));
        RzLabel18->setText(S("账单支付 ") + FloatToStr(m_layout.zfm2) + S(" 元"));
        RzEdit1->setText(S("0"));
        RzEdit2->setText(S("0"));
        RzCheckBox2->setVisible(m_layout.cashBox);
        RzCheckBox2->setChecked(false);
        // In reverse mode RzPanel3 covers the amount boxes, so they are not given the focus.
        if (RzPanel3->isHidden()) RzEdit1->setFocus();
    } else {
        RzPanel2->hide();
        RzPanel1->show();
        RzLabel7->setText(S("使用：") + m_layout.method + S("退款"));
        RzEdit3->setText(S("0"));
        RzCheckBox1->setVisible(m_layout.cashBox);
        RzCheckBox1->setChecked(false);
        if (RzPanel3->isHidden()) RzEdit3->setFocus();
    }
    // The first method of this bill becomes the current text, and that is what FlatButton2Click
    // sends as tkfs.
    RzComboBox1->clear();
    RzComboBox1->addItems(m_layout.methods);
    RzComboBox1->setCurrentIndex(0);
}

// Reopens the lines of the stamped bill after a change and returns to the same row, so that the
// cashier can go on with it. The row is clamped to the new list: row 5 with three lines left
// becomes 3. A list that was closed starts at row 1.
void Ttc::ReloadLines() {
    TADOQuery *ds = dm->refundBillLines;
    const int row = ds->Active() ? ds->RecNo() : 1;
    refund::OpenLineList(*ds, m_stamp.dh);
    if (!ds->IsEmpty()) ds->SetRecNo(qBound(1, row, ds->RecordCount()));
    // Called outright so that the quantity box is also right for an empty list, where no row is
    // set.
    ShowCurrentLine();
}

void Ttc::ShowCurrentLine() {
    TADOQuery *ds = dm->refundBillLines;
    // Without a current line both controls are blanked; otherwise they would go on showing the
    // line before.
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) {
        RzDBEdit1->clear();
        RzDBLabel1->clear();
        return;
    }
    RzDBEdit1->setText(ds->FieldByName(QStringLiteral("tcsl")).AsString().trimmed());
    RzDBLabel1->setText(ds->FieldByName(QStringLiteral("dw")).AsString().trimmed());
}

// Recomputes the total for the stamped bill and shows it. The text of RzLabel6 is more than
// display: FlatButton2Click reads the total back from it. The copy into RzEdit3 proposes the full
// total for a bill with one payment and replaces what was typed there; the two boxes of RzPanel2
// keep their contents.
void Ttc::ShowTotal() {
    double total = 0;
    try {
        total = refund::CalcRefundAmounts(dm->conn, m_stamp.dh);
    } catch (const EDatabaseError &e) {
        Info(refund::CalcErrorText(e.Message()));
        total = 0;
    }
    RzLabel6->setText(FloatToStr(fen::Round(total)));
    RzEdit3->setText(RzLabel6->text());
}

// A tap in whichever column toggles the line. The order is fixed: the tick is stored, the lines
// are reopened to show it, and then the total is computed, since CalcRefundAmounts is given only
// the connection and the bill number and cannot see the grid.
void Ttc::DBGridEh2CellClick() {
    TADOQuery *ds = dm->refundBillLines;
    if (!ChosenIsCurrent() || !ds->Active() || ds->IsEmpty() || ds->Eof()) return;
    const QString id = ds->FieldByName(QStringLiteral("id")).AsString().trimmed();
    if (id.isEmpty()) return;
    // Read before ReloadLines reopens the data set, because the caption is written after that.
    const QString mc = ds->FieldByName(QStringLiteral("mc")).AsString().trimmed();
    refund::ToggleTick(id, m_stamp.dh);
    ReloadLines();
    RzDBEdit1->setEnabled(true);
    ShowTotal();
    RzLabel3->setText(S("修改") + mc + S("的退单数量："));
}

// Stores a changed refund quantity once the box is left. A disabled box or a bill that is no
// longer the chosen one is ignored.
void Ttc::RzDBEdit1Exit() {
    TADOQuery *ds = dm->refundBillLines;
    if (!ChosenIsCurrent() || !ds->Active() || ds->IsEmpty() || ds->Eof() || !RzDBEdit1->isEnabled()) return;
    const QString typed = RzDBEdit1->text().trimmed();
    const QString stored = ds->FieldByName(QStringLiteral("tcsl")).AsString().trimmed();
    // Compared as text: "2" against a stored "2" ends here, while "2.0" goes through the check and
    // is stored again.
    if (typed == stored) return;
    const QString problem = refund::QuantityProblem(ds->FieldByName(QStringLiteral("mc")).AsString(),
                                                    ds->FieldByName(QStringLiteral("ggfs")).AsString(),
                                                    ds->FieldByName(QStringLiteral("sl")).AsFloat(), typed);
    // The refused text stays in the box and the focus returns to it; nothing has been stored, so
    // the total still belongs to the old quantity.
    if (!problem.isEmpty()) {
        Info(problem);
        RzDBEdit1->setFocus();
        return;
    }
    refund::StoreQuantity(ds->FieldByName(QStringLiteral("id")).AsString().trimmed(), m_stamp.dh, StrToFloatDef(typed, 0));
    ReloadLines();
    ShowTotal();
}

bool Ttc::RzDBEdit1KeyPress(QChar key) { return touch::AmountKeyPasses(RzDBEdit1, key); }

// Enter in an amount box acts as the confirm button, provided AmountKeyPasses accepts it. The
// result is false either way, so Enter itself does not reach the box.
bool Ttc::RzEdit1KeyPress(QLineEdit *box, QChar key) {
    if (key == QLatin1Char('\r')) {
        if (touch::AmountKeyPasses(box, key)) FlatButton2Click();
        return false;
    }
    return touch::AmountKeyPasses(box, key);
}

// Collects what CheckMoney needs from the layout and the boxes. For a bill paid 60 and 40 with
// "30" typed in the first box and nothing in the second, p1 and p2 are 60 and 40, r1 is "30" and
// r2 is "0". With one payment only m1, r1 and cashBox are filled.
refund::MoneyInput Ttc::Money() {
    for (QLineEdit *box : {RzEdit1, RzEdit2, RzEdit3})
        if (box->text().trimmed().isEmpty()) box->setText(S("0"));
    refund::MoneyInput in;
    in.twoLegs = m_layout.twoLegs;
    if (in.twoLegs) {
        in.m1 = m_layout.zfs1;
        in.m2 = m_layout.zfs2;
        in.p1 = m_layout.zfm1;
        in.p2 = m_layout.zfm2;
        in.r1 = RzEdit1->text();
        in.r2 = RzEdit2->text();
        // A tick counts only while its box is on show; a box hidden by the layout is taken as
        // unticked, whatever state it holds.
        in.cashBox = RzCheckBox2->isVisible() && RzCheckBox2->isChecked();
    } else {
        in.m1 = m_layout.method;
        in.r1 = RzEdit3->text();
        in.cashBox = !RzCheckBox1->isHidden() && RzCheckBox1->isChecked();
    }
    return in;
}

// Follow-up shared by refund and reversal, called after the write has succeeded. Nothing here can
// take the write back, so the warnings are shown and the work goes on.
void Ttc::AfterCommit(const QStringList &warnings) {
    for (const QString &w : warnings) Info(w);
    // the stock on the product tiles as the refund or reverse left it
    if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
    // The pointer is tested first, so without dataUp the line is not asked about. The sync also
    // needs InternetOk from the session.
    if (dataUp && IsInternetOnline() && Session().InternetOk) dataUp->SyncWithInternet(0, 0);
}

// The ordering and the supermarket screen each keep their own last-bill labels. Each set is
// cleared only if its RzLabel20 names this bill, so a panel showing another bill stays as it is.
void Ttc::ForgetLastBill(const QString &dh) {
    // the last-bill panel names no bill that a reverse checkout deleted
    if (screen::MainLabel("RzLabel20").trimmed() == dh) {
        if (OrderScreens().hideLastBill) OrderScreens().hideLastBill();
        for (const char *label : {"RzLabel1", "RzLabel11", "RzLabel12", "RzLabel13", "RzLabel20"}) screen::SetMainLabel(label, QString());
    }
    if (screen::ShopLabel("RzLabel20").trimmed() == dh)
        for (const char *label : {"RzLabel24", "RzLabel25", "RzLabel9", "RzLabel8", "RzLabel23", "RzLabel26", "RzLabel20", "RzLabel50"})
            screen::SetShopLabel(label, QString());
}

// Confirms the refund. Checks and questions all come before WriteRefund, so a return on the way
// leaves the window open with its entries. Printing, refreshing and the closing message follow the
// write.
void Ttc::FlatButton2Click() {
    // only a bill clicked in this opening, with the selection made here
    if (!ChosenIsCurrent()) return;
    const QString dh = m_stamp.dh;
    if (!CheckUserRight(Session().UserNo, S("退单"))) return;
    // Whether the selection covers the whole bill is passed to the full-reduction rule, whose
    // message ends the refund here.
    const bool whole = refund::WholeBill(dm->conn, dh);
    const QString reduction = refund::FullReductionProblem(dh, whole);
    if (!reduction.isEmpty()) {
        ShowMsgBox(reduction, QString(), S("知道了"), 0);
        return;
    }
    const QVector<refund::Picked> picked = refund::PickedLines(dh);
    if (picked.isEmpty()) return;

    // The total as ShowTotal left it: "12.5" gives 12.5, and text that is not a number gives 0.
    const double t = StrToFloatDef(RzLabel6->text(), 0);
    const refund::MoneyInput in = Money();
    // CheckMoney may need a yes or no in the middle of its checks, and this callback asks it over
    // the window. The second button, No, is the default, so a stray Enter does not agree.
    const refund::MoneyOutcome out = refund::CheckMoney(in, t, [this](const QString &q) {
        return MessageBox(this, q, S("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    });
    // The outcome may carry no message; then the focus simply goes back. With two payments, focus
    // 2 means the second box and other values the first.
    if (!out.ok) {
        if (!out.message.isEmpty()) Info(out.message);
        QLineEdit *focus = in.twoLegs ? (out.focus == 2 ? RzEdit2 : RzEdit1) : RzEdit3;
        focus->setFocus();
        return;
    }
    // the stock questions before anything is written
    refund::RefundRequest req;
    for (const refund::StockQuestion &q : refund::StockQuestions(dh))
        req.stockBack[q.sx] = AskMsgBox(refund::StockQuestionText(q), QString(), S("可以继续销售"), S("报废不能销售"), 0);
    // The request takes the stamp, the amounts as typed and the outcome of the check together, so
    // the write works on what was just confirmed.
    req.stamp = m_stamp;
    req.t = t;
    req.money = in;
    req.checked = out;
    req.tkfs = RzComboBox1->currentText();
    req.picked = picked;
    const refund::RefundDone done = refund::WriteRefund(req);
    if (!done.ok) {
        Info(done.message);
        return;
    }
    // The refund is already written at this point. A non-empty result is the reason why the slip
    // did not print, and it is only reported; the refund stands.
    const QString printer = refund::ReturnBillPrint()(RzDBLabel2->text().trimmed(), done.count, Session().ReceiptPrinter);
    if (!printer.isEmpty()) Info(S("退单已经完成，但退单小票没有打印：") + printer);
    AfterCommit(done.warnings);
    TimedInfoBox(refund::RefundSuccessText(done), 2000, this);
    close();
}

// Reverses the stamped bill. As with the refund, each refusal returns before WriteReverse;
// afterwards the screens are refreshed and the window closes.
void Ttc::FlatButton3Click() {
    if (!ChosenIsCurrent()) return;
    const QString dh = m_stamp.dh;
    if (!refund::ReverseAllowed()) {
        Info(refund::ReverseForbiddenText());
        return;
    }
    if (!CheckUserRight(Session().UserNo, S("反结账"))) return;
    if (MessageBox(this, refund::ReverseQuestion(dh), S("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // Both problems are looked up when the list is built, after the cashier has answered yes, so
    // they reflect the state just before the write. The first one found is shown and ends the
    // reversal.
    for (const QString &problem : {refund::OpenLinesProblem(), refund::HandedOverProblem(dh)}) {
        if (!problem.isEmpty()) {
            Info(problem);
            return;
        }
    }
    const refund::ReverseDone done = refund::WriteReverse(dh);
    if (!done.ok) {
        Info(done.message);
        return;
    }
    AfterCommit(done.warnings);
    ForgetLastBill(dh);
    Info(refund::ReverseSuccessText(done));
    // the reopened order on the ordering (or supermarket) screen
    RefreshOrderSummary(QString());
    // The order lines page is reloaded only outside supermarket mode, and only if the ordering
    // screen has set the callback.
    if (Session().ShopMode.trimmed() != S("超市模式") && OrderScreens().reloadOrderLinesPage) OrderScreens().reloadOrderLinesPage(3);
    close();
}

// ---------------------------------------------------------------- commands

void ConnectRefundCommands() {
    // EnsureWindow has to run before tc is used. The panel is hidden ahead of ShowModal because
    // FormShow takes the visibility of the confirm button from it.
    ordercmd::ConnectCommand(ordercmd::kRefund, [](const QString &) {
        EnsureWindow(S("Ttc"));
        tc->RzPanel3->hide();
        tc->ShowModal();
        return true;
    });
    // The same window with the panel shown, which covers the refund controls and leaves "反结账" as
    // the action.
    ordercmd::ConnectCommand(ordercmd::kReverse, [](const QString &) {
        EnsureWindow(S("Ttc"));
        tc->RzPanel3->show();
        tc->ShowModal();
        return true;
    });
    ordercmd::ConnectCommand(ordercmd::kBillQuery, [](const QString &) {
        // The right is checked before the window exists. On refusal no window opens whose closing
        // could remove the grey layer, so it is closed here, and false tells the caller that
        // nothing was opened.
        if (!CheckUserRight(Session().UserNo, S("补打账单"))) {
            // the navigation put the grey layer up for the window
            if (Tbackground2 *b = background2.Existing()) b->close();
            return false;
        }
        EnsureWindow(S("Tzdcx"));
        zdcx->ShowModal();
        return true;
    });
}
