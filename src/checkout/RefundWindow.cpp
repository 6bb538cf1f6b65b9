// The refund window: settled bills, their lines, the refund quantities and
// amounts, "确认退单" and, in reverse-checkout mode, "反结账".
#include "checkout/RefundWindow.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>

#include "access/Rights.h"
#include "checkout/BillQueryWindow.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/TableMap.h"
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
#include "ui/TouchBoxes.h"
#include "ui/TimedBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// Lets a cashier refund part or all of a settled bill, or reopen the whole bill for ordering, in
// one window with two modes. A click on a bill takes a stamp of it and resets its refund
// selection; clicks on lines and typed quantities go straight to the database, and the grid and
// total are read back from there. The confirm handlers act only while the stamped bill is still
// the current row, ask their questions first, then hand one write to the refund functions. Sync,
// screen updates and the refund receipt come after that write has succeeded. Whether reversePanel
// is hidden decides the mode, so it must be set before the window is shown.
REGISTER_WINDOW(Ttc)

namespace {
// Turns a UTF-8 literal into a QString, so that Chinese captions and mode names can be shown and
// compared with session values.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 690;
const QString kText = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}");

// A tap on the quantity box selects its text, so the digit typed next
// replaces the quantity instead of joining it.
class SelectOnTap : public QObject {
public:
    // The filter is a child of the edit it watches, so Qt deletes the two together and the caller
    // need not keep the pointer.
    explicit SelectOnTap(QLineEdit *edit) : QObject(edit), m_edit(edit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        // Works on the release, because the press before it places the cursor and would drop a
        // selection made earlier. Returning false lets the edit handle the event as usual.
        if (e->type() == QEvent::MouseButtonRelease && m_edit->isEnabled()) m_edit->selectAll();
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
    // The grid never takes keyboard focus, so a tap on a row does not by itself move the focus out
    // of an amount or quantity box.
    g->setFocusPolicy(Qt::NoFocus);
    return g;
}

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

// The controls are built before the data sets are bound and the signals connected, since both need
// existing widgets. The reverse panel is built after the refund controls because later siblings
// lie on top of earlier ones, and it has to cover them.
Ttc::Ttc() : TDiningDialog(nullptr, QStringLiteral("tc"), S("退餐"), kW, kH) {
    closeIcon = dining::TitleBar(this, kW, S("退餐  退单 / 反结账"), QStringLiteral("closeIcon"));

    buildBillList();
    buildLineEditor();
    buildPaymentPanels();
    buildButtons();
    buildReversePanel();

    // data sets and grids
    m_bills = BindDbGrid(billGrid, dm->refundBills, {{QStringLiteral("dh"), S("单号")}, {QStringLiteral("jzsj"), S("下单时间")}});
    m_lines = BindDbGrid(lineGrid, dm->refundBillLines,
                         {{QStringLiteral("tcsel"), S("退单")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("sl"), S("原数量")},
                          {QStringLiteral("jg"), S("原价格")}, {QStringLiteral("tcsl"), S("退单数量")}});
    billGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lineGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The tick column keeps a fixed 64 pixels while the other four share what is left of the
    // grid's width.
    lineGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    lineGrid->setColumnWidth(0, 64);
    BindLabel(chosenBillNumber, dm->refundBills, QStringLiteral("dh"));

    // These hooks see each key before the box takes it; the handler's result says whether the key
    // may pass. The three amount boxes share one handler, which also gets the box concerned.
    HookKeys(refundQuantityEdit, [this](QChar k) { return refundQuantityKeyPress(k); }, touch::Holds::Digits);
    new SelectOnTap(refundQuantityEdit);
    for (QLineEdit *box : {firstRefundEdit, secondRefundEdit, singleRefundEdit})
        HookKeys(box, [this, box](QChar k) { return refundAmountKeyPress(box, k); }, touch::Holds::Digits);
    // editingFinished comes on Enter as well as on loss of focus, so one entry can report twice.
    // refundQuantityExit copes with that by comparing the text with the stored quantity first.
    GuardedConnect(refundQuantityEdit, &QLineEdit::editingFinished, this, [this] { refundQuantityExit(); });
    GuardedConnect(billGrid, &QTableView::clicked, this, [this] { billGridClicked(); });
    GuardedConnect(lineGrid, &QTableView::clicked, this, [this] { lineGridClicked(); });
    // Any move of the data set's current row refreshes the quantity box and the unit, so both
    // describe the row that refundQuantityExit would write to.
    connect(dm->refundBillLines, &TADOQuery::CurrentChanged, this, [this] { ShowCurrentLine(); });
    // Filling the combo box in FormShow also changes its index. m_loading keeps those changes from
    // querying the bills again and from showing the warning about another cashier's bills.
    connect(cashierFilter, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading) Guard([this] { cashierFilterChanged(); }, this);
    });
    OnClick(whyNoBillButton, this, [this] { whyNoBillClicked(); });
    OnClick(confirmRefundButton, this, [this] { confirmRefundClicked(); });
    OnClick(reverseCheckoutButton, this, [this] { reverseCheckoutClicked(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(closeIcon, &QPushButton::clicked, this, [this] { close(); });
}

void Ttc::buildBillList() {
    // ---- left: the bills
    cashierCaption = dining::Label(this, QStringLiteral("cashierCaption"), S("收银："), QRect(16, 62, 64, 44), kText);
    cashierFilter = new QComboBox(this);
    cashierFilter->setObjectName(QStringLiteral("cashierFilter"));
    cashierFilter->setGeometry(80, 64, 272, 40);
    cashierFilter->setStyleSheet(QStringLiteral("QComboBox{font-size:18px;padding:0 8px;background:#fff;border:1px solid #9ca3af;"
                                              "border-radius:4px;}QComboBox QAbstractItemView{font-size:18px;}"));
    billGrid = Grid(this, QStringLiteral("billGrid"), QRect(16, 114, 336, 500));
    chosenBillNumber = new QLabel(this);
    chosenBillNumber->setObjectName(QStringLiteral("chosenBillNumber"));
    // Never shown: the label follows the current row of the bill list, and confirmRefundClicked
    // reads the number for the receipt from it.
    chosenBillNumber->hide();
    whyNoBillButton = touch::MakeButton(this, QStringLiteral("whyNoBillButton"), S("为什么看不到我想退账的账单？"),
                                    QStringLiteral("QPushButton{background:transparent;color:" TOUCH_PRIMARY ";border:none;font-size:16px;"
                                                   "text-decoration:underline;}"));
    whyNoBillButton->setGeometry(16, 624, 336, 48);
}

void Ttc::buildLineEditor() {
    // ---- right: the lines
    lineGrid = Grid(this, QStringLiteral("lineGrid"), QRect(368, 62, 616, 300));
    quantityCaption = dining::Label(this, QStringLiteral("quantityCaption"), S("修改退单数量："), QRect(368, 372, 330, 48), kText);
    quantityCaption->setWordWrap(true);
    refundQuantityEdit = MoneyBox(this, QStringLiteral("refundQuantityEdit"), QRect(700, 374, 190, 46));
    unitLabel = dining::Label(this, QStringLiteral("unitLabel"), QString(), QRect(898, 374, 86, 46), kText);
    totalCaption = dining::Label(this, QStringLiteral("totalCaption"), S("总退单金额："), QRect(368, 428, 150, 48), kText);
    refundTotal = dining::Label(this, QStringLiteral("refundTotal"), S("0"), QRect(518, 428, 200, 48), kMoney);
    dining::Label(this, QStringLiteral("totalYuanCaption"), S("元"), QRect(718, 428, 40, 48), kText);
}

void Ttc::buildPaymentPanels() {
    // one payment
    singlePaymentPanel = new QWidget(this);
    singlePaymentPanel->setObjectName(QStringLiteral("singlePaymentPanel"));
    // Both payment panels start at the same point, so one must be hidden whenever the other is
    // shown. FormShow and billGridClicked switch them as a pair.
    singlePaymentPanel->setGeometry(368, 484, 616, 110);
    singleMethodCaption = dining::Label(singlePaymentPanel, QStringLiteral("singleMethodCaption"), S("使用：现金退款"), QRect(0, 0, 330, 48), kText);
    singleRefundEdit = MoneyBox(singlePaymentPanel, QStringLiteral("singleRefundEdit"), QRect(332, 2, 190, 46));
    dining::Label(singlePaymentPanel, QStringLiteral("singleYuanCaption"), S("元"), QRect(530, 0, 40, 48), kText);
    cashRefundCheck = Check(singlePaymentPanel, QStringLiteral("cashRefundCheck"), S("使用现金退款"), QRect(0, 58, 300, 40));

    // two payments
    twoPaymentsPanel = new QWidget(this);
    twoPaymentsPanel->setObjectName(QStringLiteral("twoPaymentsPanel"));
    twoPaymentsPanel->setGeometry(368, 484, 616, 140);
    firstMethodCaption = dining::Label(twoPaymentsPanel, QStringLiteral("firstMethodCaption"), QString(), QRect(0, 0, 110, 44), kText);
    firstPaidLabel = dining::Label(twoPaymentsPanel, QStringLiteral("firstPaidLabel"), QString(), QRect(110, 0, 260, 44), kSmall);
    dining::Label(twoPaymentsPanel, QStringLiteral("firstRefundCaption"), S("退："), QRect(372, 0, 50, 44), kText);
    firstRefundEdit = MoneyBox(twoPaymentsPanel, QStringLiteral("firstRefundEdit"), QRect(422, 0, 160, 44));
    secondMethodCaption = dining::Label(twoPaymentsPanel, QStringLiteral("secondMethodCaption"), QString(), QRect(0, 50, 110, 44), kText);
    secondPaidLabel = dining::Label(twoPaymentsPanel, QStringLiteral("secondPaidLabel"), QString(), QRect(110, 50, 260, 44), kSmall);
    dining::Label(twoPaymentsPanel, QStringLiteral("secondRefundCaption"), S("退："), QRect(372, 50, 50, 44), kText);
    secondRefundEdit = MoneyBox(twoPaymentsPanel, QStringLiteral("secondRefundEdit"), QRect(422, 50, 160, 44));
    cashRestCheck = Check(twoPaymentsPanel, QStringLiteral("cashRestCheck"), S("使用现金退余款"), QRect(0, 100, 300, 38));
}

void Ttc::buildButtons() {
    refundMethods = new QComboBox(this);
    refundMethods->setObjectName(QStringLiteral("refundMethods"));
    refundMethods->addItems({S("现金"), S("微信"), S("支付宝")});
    // The combo box stays hidden and serves as a list. billGridClicked refills it with the bill's
    // methods and selects the first, which the refund request then carries as tkfs.
    refundMethods->hide();

    closeButton = touch::MakeButton(this, QStringLiteral("closeButton"), S("关闭"), touch::SecondaryStyle());
    closeButton->setGeometry(368, 628, 200, 52);
    confirmRefundButton = touch::MakeButton(this, QStringLiteral("confirmRefundButton"), S("确认退单"),
                                    QStringLiteral("QPushButton{background:" TOUCH_DANGER ";color:#fff;border:none;border-radius:4px;"
                                                   "font-size:22px;font-weight:700;}QPushButton:pressed{background:" TOUCH_DANGER_PRESSED ";}"));
    confirmRefundButton->setGeometry(784, 628, 200, 52);
}

void Ttc::buildReversePanel() {
    // the reverse-checkout panel over the refund controls
    reversePanel = new QWidget(this);
    reversePanel->setObjectName(QStringLiteral("reversePanel"));
    // The panel ends at y = 368 + 250 = 618, above the button row at 628. The close button
    // therefore stays usable in reverse mode, while the confirm button is not covered and FormShow
    // has to hide it.
    reversePanel->setGeometry(368, 368, 616, 250);
    reversePanel->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits background and border to the panel itself; a bare rule would be
    // inherited by the hint and the button inside it.
    reversePanel->setStyleSheet(QStringLiteral("#reversePanel{background:#fff7ed;border:1px solid #fdba74;border-radius:6px;}"));
    auto *hint = dining::Label(reversePanel, QStringLiteral("reverseHint"),
                               S("反结账：选择左边的账单，核对右边的商品后按“反结账”。\n该账单的商品将回到本收银机的点单界面，"
                                 "会员卡金额和积分退回，账单删除，可修改后重新结账。"),
                               QRect(24, 16, 568, 120), kText);
    hint->setWordWrap(true);
    reverseCheckoutButton = touch::MakeButton(reversePanel, QStringLiteral("reverseCheckoutButton"), S("反结账"),
                                    QStringLiteral("QPushButton{background:#e5780b;color:#fff;border:none;border-radius:6px;"
                                                   "font-size:26px;font-weight:700;}QPushButton:pressed{background:#b85f08;}"));
    reverseCheckoutButton->setGeometry(178, 150, 260, 70);
    reversePanel->hide();
}

void Ttc::Info(const QString &text) { MessageBox(this, text, S("信息"), MB_OK | MB_ICONINFORMATION); }

// The number of the bill under the cursor, or an empty string when the list is closed, empty or
// past its end. Callers take empty as "no bill".
QString Ttc::CurrentBill() const {
    TADOQuery *ds = dm->refundBills;
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) return QString();
    return ds->FieldByName(QStringLiteral("dh")).AsString().trimmed();
}

// A freshly opened list already has a current row that nobody has clicked, so a current bill alone
// is not enough. The stamp must name the same bill, which also rules out acting on one bill while
// another is highlighted.
bool Ttc::ChosenIsCurrent() const { return !m_stamp.dh.isEmpty() && m_stamp.dh == CurrentBill(); }

void Ttc::OpenBills() {
    const bool shop = Session().ShopMode.trimmed() == S("超市模式");
    refund::OpenBillList(*dm->refundBills, shop, shop ? QString() : cashierFilter->currentText());
}

void Ttc::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    // Restores m_loading on every way out of the method, an exception included; otherwise the
    // cashier filter could stay dead.
    QScopedValueRollback<bool> loading(m_loading, true);
    // The window object is reused between openings, so the bill chosen last time must be forgotten
    // or it could count as chosen again.
    m_stamp = {};
    const bool shop = Session().ShopMode.trimmed() == S("超市模式");
    // In supermarket mode the list covers the bills of all cashiers, so the filter has nothing to
    // choose and is hidden.
    cashierCaption->setVisible(!shop);
    cashierFilter->setVisible(!shop);
    cashierFilter->clear();
    if (!shop) {
        cashierFilter->addItems(refund::Cashiers());
        // findText gives -1 when the user has no bills in the cashier list, which leaves the box
        // without a selection. The list below is still opened for the user's own name, so it does
        // not depend on this lookup.
        cashierFilter->setCurrentIndex(cashierFilter->findText(Session().UserName.trimmed()));
        refund::OpenBillList(*dm->refundBills, false, Session().UserName);
    } else {
        refund::OpenBillList(*dm->refundBills, true, QString());
    }
    dm->refundBillLines->Close();
    refundQuantityEdit->clear();
    refundQuantityEdit->setEnabled(false);
    unitLabel->clear();
    refundTotal->setText(S("0"));
    quantityCaption->setText(S("修改退单数量："));
    refundMethods->setCurrentIndex(0);
    cashRefundCheck->hide();
    cashRefundCheck->setChecked(false);
    cashRestCheck->setChecked(false);
    twoPaymentsPanel->hide();
    singlePaymentPanel->show();
    singleMethodCaption->setText(S("使用：退款"));
    singleRefundEdit->setText(S("0"));
    // isHidden reads the panel's own flag and does not depend on the window being on screen,
    // unlike isVisible. The commands set that flag just before ShowModal.
    confirmRefundButton->setVisible(reversePanel->isHidden());
}

void Ttc::FormClose() {
    dm->refundBills->Close();
    dm->refundBillLines->Close();
    m_stamp = {};
    // The grey layer behind the window is closed only if there is one.
    if (Tbackground2 *b = background2.Existing()) b->close();
}

void Ttc::cashierFilterChanged() {
    const QString chosen = cashierFilter->currentText().trimmed();
    refund::OpenBillList(*dm->refundBills, false, chosen);
    // The rows have been replaced, so the old stamp and its lines no longer belong to the list.
    // The cashier has to click a bill again before anything can be refunded or reversed.
    m_stamp = {};
    dm->refundBillLines->Close();
    const QString warning = refund::OtherCashierWarning(chosen, Session().UserName);
    if (!warning.isEmpty()) Info(warning);
}

void Ttc::whyNoBillClicked() {
    Info(refund::HelpText(Session().ShopMode.trimmed() == S("超市模式"), cashierFilter->currentText()));
}

void Ttc::billGridClicked() {
    if (!refund::AnyRecentBill()) {
        refundQuantityEdit->setEnabled(false);
        return;
    }
    const QString dh = CurrentBill();
    if (dh.isEmpty()) return;
    // Writes to the database: the bill's earlier ticks and refund quantities are reset, so
    // clicking the same bill again starts the selection afresh. The stamp also fixes the refund
    // count. If it was 1 here and another till refunds the bill, making it 2, the later write is
    // refused. ReloadLines needs the new stamp and the reset lines, so it must follow.
    m_stamp = refund::ChooseBill(dh);
    ReloadLines();
    refundTotal->setText(S("0"));
    quantityCaption->setText(S("修改退单数量："));
    // Stays disabled until a line is clicked, since a quantity needs a line to belong to.
    // refundQuantityExit relies on this and ignores a disabled box.
    refundQuantityEdit->setEnabled(false);

    // Kept in a member because Money reads the methods and paid amounts from it at confirmation;
    // it must always describe the stamped bill.
    m_layout = refund::ReadLayout(dh);
    if (m_layout.twoLegs) {
        singlePaymentPanel->hide();
        twoPaymentsPanel->show();
        firstMethodCaption->setText(m_layout.zfs1);
        secondMethodCaption->setText(m_layout.zfs2);
        firstPaidLabel->setText(S("账单支付 ") + FloatToStr(m_layout.zfm1) + S(" 元"));
        secondPaidLabel->setText(S("账单支付 ") + FloatToStr(m_layout.zfm2) + S(" 元"));
        firstRefundEdit->setText(S("0"));
        secondRefundEdit->setText(S("0"));
        cashRestCheck->setVisible(m_layout.cashBox);
        cashRestCheck->setChecked(false);
        // In reverse mode the amount boxes lie under the panel, so they are not given the focus.
        if (reversePanel->isHidden()) firstRefundEdit->setFocus();
    } else {
        twoPaymentsPanel->hide();
        singlePaymentPanel->show();
        singleMethodCaption->setText(S("使用：") + m_layout.method + S("退款"));
        singleRefundEdit->setText(S("0"));
        cashRefundCheck->setVisible(m_layout.cashBox);
        cashRefundCheck->setChecked(false);
        if (reversePanel->isHidden()) singleRefundEdit->setFocus();
    }
    refundMethods->clear();
    refundMethods->addItems(m_layout.methods);
    refundMethods->setCurrentIndex(0);
}

void Ttc::ReloadLines() {
    TADOQuery *ds = dm->refundBillLines;
    // Reopening the query loses the cursor, so the 1-based row number is remembered and restored
    // within the new row count. Leaving row 5 for a list of 3 rows lands on row 3, and an empty
    // list is left alone.
    const int row = ds->Active() ? ds->RecNo() : 1;
    refund::OpenLineList(*ds, m_stamp.dh);
    if (!ds->IsEmpty()) ds->SetRecNo(qBound(1, row, ds->RecordCount()));
    // Called directly because an empty list involves no cursor move here, yet the quantity box and
    // unit must be cleared.
    ShowCurrentLine();
}

void Ttc::ShowCurrentLine() {
    TADOQuery *ds = dm->refundBillLines;
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) {
        refundQuantityEdit->clear();
        unitLabel->clear();
        return;
    }
    refundQuantityEdit->setText(ds->FieldByName(QStringLiteral("tcsl")).AsString().trimmed());
    unitLabel->setText(ds->FieldByName(QStringLiteral("dw")).AsString().trimmed());
}

// Recalculates from the stored ticks and quantities, so it has to run after they are written. The
// calculation also writes each ticked line's refund amount, which makes this more than a display
// refresh. If it fails, the reason is shown and the total becomes 0, not the previous figure.
void Ttc::ShowTotal() {
    double total = 0;
    try {
        total = refund::CalcRefundAmounts(dm->conn, m_stamp.dh);
    } catch (const EDatabaseError &e) {
        Info(refund::CalcErrorText(e.Message()));
        total = 0;
    }
    // Rounding removes the residue of floating-point sums, such as 0.30000000000000004 for 0.1 +
    // 0.2. The label matters beyond display: confirmRefundClicked reads the total back from it.
    refundTotal->setText(FloatToStr(fen::Round(total)));
    // Proposes the whole total for a single payment and replaces whatever was typed there, so each
    // change of the selection resets the amount. With two payments the cashier splits the total,
    // and those two boxes are left as they are.
    singleRefundEdit->setText(refundTotal->text());
}

void Ttc::lineGridClicked() {
    TADOQuery *ds = dm->refundBillLines;
    if (!ChosenIsCurrent() || !ds->Active() || ds->IsEmpty() || ds->Eof()) return;
    // The id and the name are read before ReloadLines, which reopens this data set.
    const QString id = ds->FieldByName(QStringLiteral("id")).AsString().trimmed();
    if (id.isEmpty()) return;
    const QString mc = ds->FieldByName(QStringLiteral("mc")).AsString().trimmed();
    // The tick is flipped in the database together with any set-meal parts, and the grid is then
    // read again, so the screen shows what was stored. A second tap on the same line undoes the
    // first.
    refund::ToggleTick(id, m_stamp.dh);
    ReloadLines();
    refundQuantityEdit->setEnabled(true);
    ShowTotal();
    quantityCaption->setText(S("修改") + mc + S("的退单数量："));
}

void Ttc::refundQuantityExit() {
    TADOQuery *ds = dm->refundBillLines;
    if (!ChosenIsCurrent() || !ds->Active() || ds->IsEmpty() || ds->Eof() || !refundQuantityEdit->isEnabled()) return;
    const QString typed = refundQuantityEdit->text().trimmed();
    const QString stored = ds->FieldByName(QStringLiteral("tcsl")).AsString().trimmed();
    // The comparison is of text: an unchanged box costs no write and no message, while "2.0"
    // against a stored "2" goes on through the check and is stored.
    if (typed == stored) return;
    const QString problem = refund::QuantityProblem(ds->FieldByName(QStringLiteral("mc")).AsString(),
                                                    ds->FieldByName(QStringLiteral("ggfs")).AsString(),
                                                    ds->FieldByName(QStringLiteral("sl")).AsFloat(), typed);
    if (!problem.isEmpty()) {
        Info(problem);
        // A refused quantity is not stored and stays in the box with the focus on it, so the
        // cashier can correct it. The total still reflects the last stored quantity.
        refundQuantityEdit->setFocus();
        return;
    }
    refund::StoreQuantity(ds->FieldByName(QStringLiteral("id")).AsString().trimmed(), m_stamp.dh, StrToFloatDef(typed, 0));
    ReloadLines();
    ShowTotal();
}

bool Ttc::refundQuantityKeyPress(QChar key) { return touch::AmountKeyPasses(refundQuantityEdit, key); }

bool Ttc::refundAmountKeyPress(QLineEdit *box, QChar key) {
    // Enter in an amount box works as the confirm button. It is then swallowed, because
    // confirmRefundClicked may already have closed the window.
    if (key == QLatin1Char('\r')) {
        if (touch::AmountKeyPasses(box, key)) confirmRefundClicked();
        return false;
    }
    return touch::AmountKeyPasses(box, key);
}

// Collects the payment entries for the money checks in the form the clicked bill calls for. With
// one payment m2, p1, p2 and r2 keep their empty or zero defaults and m1 holds the single method.
refund::MoneyInput Ttc::Money() {
    // An empty box counts as nothing refunded, and the 0 is written back so that the cashier sees
    // the amount being checked.
    for (QLineEdit *box : {firstRefundEdit, secondRefundEdit, singleRefundEdit})
        if (box->text().trimmed().isEmpty()) box->setText(S("0"));
    refund::MoneyInput in;
    in.twoLegs = m_layout.twoLegs;
    if (in.twoLegs) {
        in.m1 = m_layout.zfs1;
        in.m2 = m_layout.zfs2;
        in.p1 = m_layout.zfm1;
        in.p2 = m_layout.zfm2;
        in.r1 = firstRefundEdit->text();
        in.r2 = secondRefundEdit->text();
        in.cashBox = cashRestCheck->isVisible() && cashRestCheck->isChecked();
    } else {
        in.m1 = m_layout.method;
        in.r1 = singleRefundEdit->text();
        // A cash box that is not offered for this bill counts as unticked, whatever its check
        // state.
        in.cashBox = !cashRefundCheck->isHidden() && cashRefundCheck->isChecked();
    }
    return in;
}

// Runs only once the write has succeeded, so nothing here can undo it. The warnings tell of card
// changes that failed separately and come first.
void Ttc::AfterCommit(const QStringList &warnings) {
    for (const QString &w : warnings) Info(w);
    // the stock on the product tiles as the refund or reverse left it
    if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
    if (dataUp && IsInternetOnline() && Session().InternetOk) dataUp->SyncWithInternet(0, 0);
}

// The last-bill panel follows a refund or a reverse checkout of the bill it
// names: the bill's figures as they now stand, or nothing once it is gone.
void Ttc::FollowLastBill(const QString &dh) {
    const bool onMain = screen::MainLabel("lastBillNumber").trimmed() == dh;
    const bool onShop = screen::ShopLabel("lastBillNumber").trimmed() == dh;
    if (!onMain && !onShop) return;
    // A bill that is gone returns default figures, all empty strings, so the assignments below
    // clear the panel without a separate branch.
    const refund::LastBillFigures f = refund::FiguresOfBill(dh);
    if (onMain) {
        if (!f.found && OrderScreens().hideLastBill) OrderScreens().hideLastBill();
        screen::SetMainLabel("lastBillMethods", f.found ? S("上单收款：") + f.summary : QString());
        screen::SetMainLabel("lastBillDue", f.due);
        screen::SetMainLabel("lastBillReceived", f.received);
        screen::SetMainLabel("lastBillChange", f.change);
        // The number is cleared only when the bill is gone. After a refund it stays, so a further
        // refund of the same bill is still recognised here.
        if (!f.found) screen::SetMainLabel("lastBillNumber", QString());
    }
    if (onShop) {
        screen::SetShopLabel("lastBillDue", f.due);
        screen::SetShopLabel("lastBillReceived", f.received);
        screen::SetShopLabel("firstMethod", f.method1);
        screen::SetShopLabel("firstAmount", f.amount1);
        screen::SetShopLabel("secondMethod", f.method2);
        screen::SetShopLabel("secondAmount", f.amount2);
        screen::SetShopLabel("lastBillChange", f.change);
        if (!f.found)
            for (const char *label : {"lastBillNumber", "lastBillSaving"}) screen::SetShopLabel(label, QString());
    }
}

// Refuses as early as possible: right, full-reduction rule, empty selection, then the amounts. Up
// to WriteRefund each early return leaves the window open with the selection as it was.
void Ttc::confirmRefundClicked() {
    // only a bill clicked in this opening, with the selection made here
    if (!ChosenIsCurrent()) return;
    const QString dh = m_stamp.dh;
    if (!CheckUserRight(Session().UserNo, S("退单"))) return;
    // The answer comes from the stored lines, not the grid, and covers quantity too: with 3 sold
    // and ticked but only 2 to refund, the bill is not whole.
    const bool whole = refund::WholeBill(dm->conn, dh);
    const QString reduction = refund::FullReductionProblem(dh, whole);
    if (!reduction.isEmpty()) {
        ShowMsgBox(reduction, QString(), S("知道了"), 0);
        return;
    }
    // Takes the selection as confirmed, to travel in the request beside the stamp. Nothing ticked
    // means nothing to do, and the method ends without a message.
    const QVector<refund::Picked> picked = refund::PickedLines(dh);
    if (picked.isEmpty()) return;

    const double t = StrToFloatDef(refundTotal->text(), 0);
    const refund::MoneyInput in = Money();
    // No is the default button, so a hasty Enter declines. A declined question comes back as not
    // ok with an empty message, and then only the focus moves.
    const refund::MoneyOutcome out = refund::CheckMoney(in, t, [this](const QString &q) {
        return MessageBox(this, q, S("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    });
    if (!out.ok) {
        if (!out.message.isEmpty()) Info(out.message);
        // With two payments only a focus of 2 means the second box; 0 and 1 both go to the first.
        QLineEdit *focus = in.twoLegs ? (out.focus == 2 ? secondRefundEdit : firstRefundEdit) : singleRefundEdit;
        focus->setFocus();
        return;
    }
    // the stock questions before anything is written
    refund::RefundRequest req;
    // One question per product line, its answer filed under the line's sx: true returns the goods
    // to stock, false writes them off. Asking now keeps the bill's row from being locked in a
    // transaction while the cashier thinks.
    for (const refund::StockQuestion &q : refund::StockQuestions(dh))
        req.stockBack[q.sx] = AskMsgBox(refund::StockQuestionText(q), QString(), S("可以继续销售"), S("报废不能销售"), 0);
    req.stamp = m_stamp;
    req.t = t;
    req.money = in;
    req.checked = out;
    req.tkfs = refundMethods->currentText();
    req.picked = picked;
    const refund::RefundDone done = refund::WriteRefund(req);
    if (!done.ok) {
        Info(done.message);
        return;
    }
    // Follows the commit, so a printer problem is reported as such and the refund stands. The
    // number comes from the label bound to the bill list, so the list must not move or close
    // before this.
    const QString printer = refund::ReturnBillPrint()(chosenBillNumber->text().trimmed(), done.count, Session().ReceiptPrinter);
    if (!printer.isEmpty()) Info(S("退单已经完成，但退单小票没有打印：") + printer);
    AfterCommit(done.warnings);
    FollowLastBill(dh);
    TimedInfoBox(refund::RefundSuccessText(done), 2000, this);
    close();
}

// Asks for confirmation before the state checks, then passes the stamp taken at the click, so a
// bill refunded or reopened in the meantime is refused by the write itself.
void Ttc::reverseCheckoutClicked() {
    if (!ChosenIsCurrent()) return;
    const QString dh = m_stamp.dh;
    if (!refund::ReverseAllowed()) {
        Info(refund::ReverseForbiddenText());
        return;
    }
    if (!CheckUserRight(Session().UserNo, S("反结账"))) return;
    if (MessageBox(this, refund::ReverseQuestion(dh), S("信息"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // All three checks run while the list is being built, before the loop starts. Their order
    // decides only which refusal is shown when several apply.
    for (const QString &problem : {refund::OpenLinesProblem(), refund::HandedOverProblem(dh), refund::TableTakenProblem(dh)}) {
        if (!problem.isEmpty()) {
            Info(problem);
            return;
        }
    }
    const refund::ReverseDone done = refund::WriteReverse(m_stamp);
    if (!done.ok) {
        // Nothing was written, so the window stays open and neither the order screens nor the
        // last-bill panel are touched.
        Info(done.message);
        return;
    }
    AfterCommit(done.warnings);
    FollowLastBill(dh);
    Info(refund::ReverseSuccessText(done));
    // the reopened order on the screen that serves it: in table service its
    // table (the map steps aside), else the ordering or supermarket screen
    ServeReopenedOrder();
    RefreshOrderSummary(QString());
    // The supermarket screen is left out of this reload, and the hook may be unset.
    if (Session().ShopMode.trimmed() != S("超市模式") && OrderScreens().reloadOrderLinesPage) OrderScreens().reloadOrderLinesPage(3);
    close();
}

// ---------------------------------------------------------------- commands

void ConnectRefundCommands() {
    // Refund and reverse share one window object. The panel has to be switched before ShowModal,
    // because FormShow decides from it whether the confirm button appears.
    ordercmd::ConnectCommand(ordercmd::kRefund, [](const QString &) {
        EnsureWindow(S("Ttc"));
        tc->reversePanel->hide();
        tc->ShowModal();
        return true;
    });
    ordercmd::ConnectCommand(ordercmd::kReverse, [](const QString &) {
        EnsureWindow(S("Ttc"));
        // Selects reverse mode and must likewise come before ShowModal; the panel keeps its state
        // from the previous opening, so both commands set it explicitly.
        tc->reversePanel->show();
        tc->ShowModal();
        return true;
    });
    ordercmd::ConnectCommand(ordercmd::kBillQuery, [](const QString &) {
        // The right is checked before the window is created, and a refusal returns false where the
        // normal path returns true.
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
