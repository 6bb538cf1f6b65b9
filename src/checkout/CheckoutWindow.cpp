/*
 * Runs the checkout screen: it shows what is due, lets the cashier pick one or two payment methods
 * and enter amounts, and drives the confirmation that settles the order. The due lives in its
 * label and the choice between one and two methods in which of two overlapping panels is hidden,
 * so widgets are state here and not only display. Edits of an amount pass through AmountChanged(),
 * which balances a split payment and refreshes change, pole display and second screen; m_syncing
 * stops that chain while code fills the edits. FormShow() resets the window for each order.
 * confirmClicked() then runs the checkout steps in a fixed order: checks first, then money, then
 * the bill, then printing.
 */
#include "checkout/CheckoutWindow.h"
#include "checkout/CheckoutSteps.h"
#include "printing/SecondScreen.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>

#include "checkout/Rounding.h"
#include "dining/TableNumberDialog.h"
#include "dining/TakeawayDelivery.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/TimedBoxes.h"
#include "ui/GreyLayers.h"
#include "order/OpenOrder.h"
#include "ui/WindowRegistry.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/PoleDisplay.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tjz)

namespace {

// Compared with method names read from zffs and with the captions made from them, so the spelling
// has to match the entry in that table.
const QString kCash = QStringLiteral("现金");
const QString kChinese = QStringLiteral("中餐模式");
// These two serve both as captions of the action buttons and as the operation names given to
// ExecOrderFunction(). RepriceForSaleKind() also compares against kPack, so a changed caption has
// to be changed in each of these places.
const QString kPack = QStringLiteral("全单打包");
const QString kDineIn = QStringLiteral("全单堂食");
const char *kChosenFace = "#914b7e";  // 8276881
const char *kPlainFace = "#808080";   // 8421504

using checkout::Printer;
using checkout::SetIni;
// Text that is empty or no number counts as 0, so the callers need no check of their own.
double Num(const QString &t) { return StrToFloatDef(t.trimmed(), 0); }
// True only while the order flow is empty. Once 即点即结账 has been started, takeaway and packing are
// available in 中餐模式 too.
bool ChineseTableService() { return Session().ServiceMode.trimmed() == kChinese && Session().OrderFlow.trimmed().isEmpty(); }

QString MethodStyle(bool chosen) {
    return QStringLiteral("QPushButton{background:%1;color:" TOUCH_WHITE ";border:none;border-radius:4px;font-size:22px;font-weight:700;}"
                          "QPushButton:pressed{background:#5b2d4e;}")
        .arg(QLatin1String(chosen ? kChosenFace : kPlainFace));
}

QLabel *CaptionPanel(QWidget *parent, const char *name, const QString &text, const char *colour) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel{background:%1;color:" TOUCH_WHITE ";border-radius:4px;font-size:22px;font-weight:700;}")
                         .arg(QLatin1String(colour)));
    return l;
}

void SecondScreenPayment(const QString &due, const QString &received, const QString &change, const QString &method) {
    // Updates the second screen only if that window already exists; with none there, the call does
    // nothing.
    if (TfpggN *second = fpggN.Existing()) second->ShowPayment(due, received, change, method);
}

}  // namespace

Tjz::Tjz() : TForm(nullptr, QStringLiteral("jz")) {
    setWindowTitle(QStringLiteral("结账"));
    setWindowFlag(Qt::FramelessWindowHint);
    closeOnEsc = true;
    buildScreen();
}

void Tjz::buildScreen() {
    SetDesignSize(1024, 768, Size::Maximised);
    setStyleSheet(QStringLiteral("Tjz{background:%1;}").arg(QLatin1String(touch::kPage)));

    buildTitleBar();
    buildPreview();
    buildFigures();
    buildMethodButtons();
    buildAmountEdits();
    buildKeypad();
    // Comes last because the captions are created by the build steps above. Positions in those
    // steps are in the 1024 by 768 design size.
    for (QWidget *w : std::initializer_list<QWidget *>{dueCaption, changeCaption, singleMethodCaption, firstMethodCaption, secondMethodCaption}) touch::RoundCorners(w);
}

void Tjz::buildTitleBar() {
    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 1024, 52);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    titleLabel = new QLabel(QStringLiteral("结账"), titleBar);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(16, 0, 200, 52);
    titleLabel->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:26px;font-weight:700;"));
    tableNumberLabel = new QLabel(titleBar);
    tableNumberLabel->setObjectName(QStringLiteral("tableNumberLabel"));
    tableNumberLabel->setGeometry(360, 0, 420, 52);
    tableNumberLabel->setAlignment(Qt::AlignCenter);
    tableNumberLabel->setStyleSheet(QStringLiteral("color:#ffe082;font-size:24px;font-weight:700;"));
    closeIcon = touch::MakeButton(titleBar, QStringLiteral("closeIcon"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:28px;}"
                                              "QPushButton:pressed{color:#ffcdd2;}"));
    closeIcon->setGeometry(964, 1, 56, 50);  // of the touch size
    OnClick(closeIcon, this, [this] { reject(); });
}

void Tjz::buildPreview() {
    // preview of the bill
    billPreview = new QTextEdit(this);
    billPreview->setObjectName(QStringLiteral("billPreview"));
    billPreview->setGeometry(10, 62, 330, 538);
    billPreview->setReadOnly(true);
    // A tap on the preview leaves the focus in the amount edit. Were the focus to move, an edit
    // just emptied would be filled with "0" by eventFilter(). The two boxes below it are set the
    // same way.
    billPreview->setFocusPolicy(Qt::NoFocus);
    billPreview->setLineWrapMode(QTextEdit::NoWrap);
    billPreview->setStyleSheet(QStringLiteral("QTextEdit{background:#fffdf6;color:#222;border:1px solid " TOUCH_GRID_HEADER_BORDER ";"
                                            "border-radius:4px;padding:6px;font-family:'Noto Sans Mono CJK SC',monospace;font-size:13px;}"));

    const QString checkStyle = QStringLiteral(
        "QCheckBox{font-size:20px;color:" TOUCH_TEXT ";spacing:10px;}QCheckBox::indicator{width:26px;height:26px;}");
    noReceiptCheck = new QCheckBox(QStringLiteral("不打小票"), this);
    noReceiptCheck->setObjectName(QStringLiteral("noReceiptCheck"));
    noReceiptCheck->setGeometry(16, 606, 160, 40);
    noReceiptCheck->setStyleSheet(checkStyle);
    noReceiptCheck->setFocusPolicy(Qt::NoFocus);
    // clicked and not toggled: setChecked() in FormShow() emits no clicked signal, so loading the
    // stored state does not write it back to set.ini.
    GuardedConnect(noReceiptCheck, &QCheckBox::clicked, this, [this] { noReceiptClicked(); });
    noDrawerCheck = new QCheckBox(QStringLiteral("不开钱箱"), this);
    noDrawerCheck->setObjectName(QStringLiteral("noDrawerCheck"));
    noDrawerCheck->setGeometry(186, 606, 160, 40);
    noDrawerCheck->setStyleSheet(checkStyle);
    noDrawerCheck->setFocusPolicy(Qt::NoFocus);
    GuardedConnect(noDrawerCheck, &QCheckBox::clicked, this, [this] { noDrawerClicked(); });

    // The empty entry 0 makes the index equal to the button number, which orderActionClicked()
    // uses as its case. Captions 2 and 3 must stay the same texts as kPack and kDineIn.
    static const char *const actions[] = {"", "外卖送餐", "全单打包", "全单堂食", "全单签单", "输入台/牌号"};
    static const QRect actionRects[] = {{}, {10, 652, 106, 52}, {122, 652, 106, 52}, {234, 652, 106, 52},
                                        {10, 710, 163, 50}, {177, 710, 163, 50}};
    bgn[0] = nullptr;
    for (int i = 1; i <= 5; ++i) {
        bgn[i] = touch::MakeButton(this, QStringLiteral("bgn%1").arg(i), QString::fromUtf8(actions[i]),
                                   QStringLiteral("QPushButton{background:#2e7d6b;color:" TOUCH_WHITE ";border:none;border-radius:4px;"
                                                  "font-size:19px;font-weight:600;}QPushButton:pressed{background:#1f5a4d;}"));
        bgn[i]->setGeometry(actionRects[i]);
        OnClick(bgn[i], this, [this, i] { orderActionClicked(i); });
    }
}

void Tjz::buildFigures() {
    // amount due and change
    dueCaption = CaptionPanel(this, "dueCaption", QStringLiteral("总额"), touch::kBlue);
    dueCaption->setGeometry(350, 62, 80, 86);
    dueAmount = new QLabel(this);
    dueAmount->setObjectName(QStringLiteral("dueAmount"));
    dueAmount->setGeometry(434, 62, 198, 86);
    dueAmount->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    dueAmount->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";color:#d32f2f;border:1px solid " TOUCH_GRID_HEADER_BORDER ";border-radius:4px;"
                                           "padding-right:10px;font-size:44px;font-weight:800;}"));
    roundingButton = touch::MakeButton(this, QStringLiteral("roundingButton"), QStringLiteral("抹零"), touch::WarnStyle());
    roundingButton->setGeometry(636, 62, 64, 86);
    OnClick(roundingButton, this, [this] { roundingClicked(); });
    changeCaption = CaptionPanel(this, "changeCaption", QStringLiteral("找零"), TOUCH_GO_DARK);
    changeCaption->setGeometry(706, 62, 80, 86);
    changeAmount = new QLabel(this);
    changeAmount->setObjectName(QStringLiteral("changeAmount"));
    changeAmount->setGeometry(790, 62, 224, 86);
    changeAmount->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    changeAmount->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";color:" TOUCH_GO_DARK ";border:1px solid " TOUCH_GRID_HEADER_BORDER ";border-radius:4px;"
                                           "padding-right:10px;font-size:44px;font-weight:800;}"));
}

void Tjz::buildMethodButtons() {
    // payment methods
    zf[0] = nullptr;
    for (int i = 1; i <= 9; ++i) {
        zf[i] = touch::MakeButton(this, QStringLiteral("zf%1").arg(i), QString(), MethodStyle(false));
        // Three columns by three rows: button 5 sits in column 1 and row 1, at x 350 + 178 = 528
        // and y 156 + 58 = 214. LoadPayMethodPage() lays the buttons out again once it knows the
        // number of pages.
        zf[i]->setGeometry(350 + ((i - 1) % 3) * 178, 156 + ((i - 1) / 3) * 58, 170, 52);
        // The caption is read at the time of the click, because the same button carries another
        // method after paging.
        OnClick(zf[i], this, [this, i] { PayMethodClick(zf[i]->text()); });
    }
    previousMethodsButton = touch::MakeButton(this, QStringLiteral("previousMethodsButton"), QStringLiteral("上页"), touch::SecondaryStyle());
    previousMethodsButton->setGeometry(884, 156, 130, 81);
    OnClick(previousMethodsButton, this, [this] { LoadPayMethodPage(1); });
    nextMethodsButton = touch::MakeButton(this, QStringLiteral("nextMethodsButton"), QStringLiteral("下页"), touch::SecondaryStyle());
    nextMethodsButton->setGeometry(884, 243, 130, 81);
    OnClick(nextMethodsButton, this, [this] { LoadPayMethodPage(2); });
    // This hidden label stores the current page number; LoadPayMethodPage() reads it back as a
    // number, so its text has to stay a plain integer.
    zfym = new QLabel(QStringLiteral("1"), this);
    zfym->setObjectName(QStringLiteral("zfym"));
    zfym->hide();
    // Stores the object name of the edit that the keypad types into. KeypadTarget() turns the name
    // back into the edit, so the object names of the three edits must not change on their own.
    keypadTargetName = new QLabel(QStringLiteral("singleAmountEdit"), this);
    keypadTargetName->setObjectName(QStringLiteral("keypadTargetName"));
    keypadTargetName->hide();
}

void Tjz::buildAmountEdits() {
    // amounts
    auto makeEdit = [this](QWidget *parent, const char *name) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:34px;font-weight:700;}"));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        touch::AlphanumericInput(e);
        // The first callback decides whether a typed key reaches the edit, the second makes this
        // edit the target of the keypad.
        touch::HookEdit(e, [this, e](QChar c) { return AmountKeyPress(e, c); },
                        [this, e] { keypadTargetName->setText(e->objectName()); });
        e->installEventFilter(this);
        // textChanged also fires for setText() from code, which is why the code that fills several
        // edits at once raises m_syncing around it.
        GuardedConnect(e, &QLineEdit::textChanged, this, [this, e] { AmountChanged(e); });
        return e;
    };
    singleMethodPanel = new QWidget(this);
    singleMethodPanel->setObjectName(QStringLiteral("singleMethodPanel"));
    singleMethodPanel->setGeometry(350, 334, 664, 72);
    singleMethodCaption = CaptionPanel(singleMethodPanel, "singleMethodCaption", kCash, "#914b7e");
    singleMethodCaption->setGeometry(0, 0, 150, 72);
    singleAmountEdit = makeEdit(singleMethodPanel, "singleAmountEdit");
    singleAmountEdit->setGeometry(156, 0, 508, 72);
    twoMethodsPanel = new QWidget(this);
    twoMethodsPanel->setObjectName(QStringLiteral("twoMethodsPanel"));
    // Same rectangle as the single panel. Just one of the two may be shown, since SingleMethod()
    // tells the payment kind from the hidden state of the single panel.
    twoMethodsPanel->setGeometry(350, 334, 664, 72);
    firstMethodCaption = CaptionPanel(twoMethodsPanel, "firstMethodCaption", QString(), "#914b7e");
    firstMethodCaption->setGeometry(0, 0, 104, 72);
    firstAmountEdit = makeEdit(twoMethodsPanel, "firstAmountEdit");
    firstAmountEdit->setGeometry(108, 0, 220, 72);
    secondMethodCaption = CaptionPanel(twoMethodsPanel, "secondMethodCaption", QString(), "#914b7e");
    secondMethodCaption->setGeometry(336, 0, 104, 72);
    secondAmountEdit = makeEdit(twoMethodsPanel, "secondAmountEdit");
    secondAmountEdit->setGeometry(444, 0, 220, 72);
    twoMethodsPanel->hide();
    // A QLabel has no click signal, so taps on the captions are picked up in eventFilter().
    for (QLabel *caption : {singleMethodCaption, firstMethodCaption, secondMethodCaption}) caption->installEventFilter(this);
}

void Tjz::buildKeypad() {
    // keypad: digits 7 8 9 / 4 5 6 / 1 2 3 / 0 00 . and the quick amounts 20 50
    // 100 200 down the fourth column; "<" above "确认" in a wider fifth column
    static const char *const keys[] = {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "00", ".", "<",
                                       "20", "50", "100", "200", "确认"};
    // The index matches keys above and is the number passed to KeypadClick(), so both tables and
    // the branches there have to change together. Keys 13 and 18 count their columns within the
    // narrow side pad: "确认" at {0, 1, 3} starts below "<" and is three rows high.
    static const int cells[][3] = {{0, 0, 0}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1},
                                   {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {0, 0, 1},
                                   {3, 0, 1}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}, {0, 1, 3}};  // col, row, rows
    QVector<touch::Key> pad, side;
    for (int i = 1; i <= 18; ++i) {
        QString style = touch::KeyStyle();
        if (i >= 14 && i <= 17)
            style = QStringLiteral("QPushButton{background:#e3f0fc;color:" TOUCH_PRIMARY ";border:1px solid #b5d3f3;border-radius:4px;"
                                   "font-size:26px;font-weight:700;}QPushButton:pressed{background:#c6def7;}");
        if (i == 13) style = touch::WarnStyle() + QStringLiteral("QPushButton{font-size:28px;}");
        if (i == 18)
            style = QStringLiteral("QPushButton{background:#d32f2f;color:" TOUCH_WHITE ";border:none;border-radius:6px;font-size:38px;"
                                   "font-weight:800;}QPushButton:pressed{background:#a82424;}");
        (i == 13 || i == 18 ? side : pad)
            << touch::Key{QStringLiteral("bjz%1").arg(i), QString::fromUtf8(keys[i]), cells[i][0], cells[i][1], 1,
                          cells[i][2], style, [this, i](QPushButton *) { KeypadClick(i); }};
    }
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {350, 416, 124, 81, 8, 6}, pad, this) +
                                        touch::MakeKeypad(this, {878, 416, 136, 81, 8, 6}, side, this);
    bjz[0] = nullptr;
    // The index is read from the object name: "bjz18" gives 18. The two pads are built separately,
    // so the position in the combined list is not the key number.
    for (QPushButton *b : made) bjz[b->objectName().mid(3).toInt()] = b;
}

// ---------------------------------------------------------------- opening

// The total of the open order as its figures compute it, not as a label of
// one screen shows it: the supermarket screen keeps its own total label, and
// a label may be stale.
QString Tjz::OrderTotalText() const { return FloatToStr(ComputeOrderTotals().total); }

bool Tjz::DueAgreesWithOrder(double orderTotal) {
    // Works the reduction out afresh rather than using ReductionAmount, so an order or a reduction
    // that changed while the window stood open is noticed. With a total of 58.6 and a reduction of
    // 5, the window has to show 53.6 or that figure rounded by the store's rule.
    const double due = orderTotal - CalcFullReduction();
    const double shown = Due();
    if (fen::Equal(shown, due)) return true;
    // "抹零" may have rounded the due by the store's rule.
    const SettingsRow settings = ReadSettingsRow(dm->conn, {QStringLiteral("mlgz"), QStringLiteral("mljq")});
    const QString rule = settings.Text(QStringLiteral("mlgz")), precision = settings.Text(QStringLiteral("mljq"));
    // Rounds the fresh figure with the same function as the button and compares the outcome, so a
    // difference is accepted only if the rule itself yields it. A rule that the button would
    // refuse is not applied here either.
    if (rounding::RefusalFor(rule, precision).isEmpty() && fen::Equal(shown, rounding::RoundDue(due, rule, precision)))
        return true;
    qWarning("checkout: amount due shown %s differs from the open order's figures %s; not settled",
             qPrintable(dueAmount->text().trimmed()), qPrintable(FloatToStr(fen::Round(due))));
    InfoBox(QStringLiteral("结账金额与订单金额不一致（结账窗口：") + dueAmount->text().trimmed() + QStringLiteral("元，订单：") +
                FloatToStr(fen::Round(due)) + QStringLiteral("元），不能结账！\r\n请关闭结账窗口后重新结账。"),
            this);
    return false;
}

// The label is the only place the due is kept, so its text must remain a bare number without a
// currency sign; anything else would read as 0.
double Tjz::Due() const { return Num(dueAmount->text()); }

void Tjz::SetDue(double value) {
    dueAmount->setText(FloatToStr(fen::Round(value)));
    // "抹零" is offered only when there is something behind the decimal point: it shows for 53.6 and
    // is hidden for 53.
    roundingButton->setVisible(dueAmount->text().contains(QLatin1Char('.')));
}

// Asks for isHidden() because isVisible() is also false whenever the window around the panel is
// not on screen, for instance while it is being opened or after it was closed.
bool Tjz::SingleMethod() const { return !singleMethodPanel->isHidden(); }

void Tjz::RefreshPreview() {
    SaleInfo sale;
    sale.saleKind = SaleKind;
    sale.reduction = ReductionAmount;
    // The bill number is empty because the order gets one only when it is settled.
    Printer()->PrintPreBill(QString(), sale, billPreview);
}

void Tjz::ShowTableLabel() {
    const QString t = Session().CurrentTable.trimmed();
    tableNumberLabel->setText(t.isEmpty() ? QString() : QStringLiteral("台/牌号：") + t);
}

void Tjz::FormShow() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("结账"))) {
        // The rejection waits for the event loop, so the dialog is not closed in the middle of
        // being shown. Returning here leaves the figures and methods unloaded.
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    // The flag stays set after a settled sale. If it were not reset here, confirmClicked() would
    // ignore presses for the next order.
    m_confirmed = false;
    // Set before LoadPayMethodPage(), which picks the panel and colours the buttons from these two
    // names.
    PayMethod1 = kCash;
    PayMethod2.clear();
    const bool ini = QFile::exists(SetIni());
    // A missing set.ini or entry leaves the box unchecked, so by default a receipt is printed.
    noReceiptCheck->setChecked(ini && TIniFile(SetIni()).ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false));
    noDrawerCheck->setChecked(ini && TIniFile(SetIni()).ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false));
    LoadPayMethodPage(0);
    // The reduction has to be known before the due is set, and it is kept for the preview, the
    // rounding and the sale record.
    ReductionAmount = CalcFullReduction();
    SetDue(Num(OrderTotalText()) - ReductionAmount);
    // Without the flag, a zero written into one split edit could set off AmountChanged() and fill
    // the other one with the due.
    m_syncing = true;
    firstAmountEdit->setText(QStringLiteral("0"));
    secondAmountEdit->setText(QStringLiteral("0"));
    singleAmountEdit->setText(QStringLiteral("0"));
    m_syncing = false;
    // Written with the flag down on purpose: the change handler now runs and brings pole display
    // and second screen up to the new due.
    singleAmountEdit->setText(dueAmount->text());
    // Marks the amount as proposed, not typed. The first digit key then replaces it instead of
    // adding to it.
    AmountPrefilled = true;
    // The handler has just shown a change of 0 for the prefilled amount; the field starts empty
    // instead.
    changeAmount->clear();
    // Address, phone and notes are read from this form by CurrentSale(), so results left over from
    // an earlier order must not remain in it.
    wmxx->ClearResults();
    SaleKind = QStringLiteral("堂食");
    RefreshPreview();
    if (ReadSettingsRow(dm->conn, {QStringLiteral("thms")}).Text(QStringLiteral("thms")) != QStringLiteral("自动流水号模式")) {
        background->show();
        // In other number modes than 自动流水号模式 the number is asked for first. The label is filled
        // after the dialog has closed, so it shows the table that is then current.
        ths->ShowModal();
    }
    ShowTableLabel();
}

void Tjz::FormClose() {
    // The customer's second screen shows no payment once the window is gone.
    if (Session().SecondScreenOn) SecondScreenPayment(QString(), QString(), QString(), QString());
    // Money taken for a bill that was not settled must not be forgotten.
    for (const PaidLeg &leg : PaidLegs) InfoBox(PaidLegWarning(leg));
    // Keeps the next order from reusing a payment that belongs to this one, since PayLeg() matches
    // by method and amount alone.
    PaidLegs.clear();
}

QString Tjz::PaidLegWarning(const PaidLeg &leg) {
    return QStringLiteral("顾客已通过") + leg.method + QStringLiteral("支付") + leg.amount +
           QStringLiteral("元（交易单号") + leg.tradeNo +
           QStringLiteral("），但本单没有结账！\r\n请结账时使用这笔支付，或为顾客办理退款。");
}

// ---------------------------------------------------------------- methods

void Tjz::LoadPayMethodPage(int mode) {
    // mode 0 goes to the first page, 1 one page back, 2 one page on, and 3 redraws the current
    // page after the choice has changed. Apart from the buttons, a call also brings the matching
    // amount panel and its captions up to date.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from zffs"));
    q.Open();
    const int rows = q["n"].AsInteger();
    // Rounds up: 9 methods give 17 / 9 = 1 page and 10 methods give 18 / 9 = 2.
    const int pages = (rows + 8) / 9;
    previousMethodsButton->setVisible(pages != 1);
    nextMethodsButton->setVisible(pages != 1);
    // Without page buttons the method buttons take the whole row.
    const int width = pages != 1 ? 170 : 216;
    // With the wider buttons a row takes 3 * 216 + 2 * 8 = 664, the same width as the amount
    // panels below.
    for (int i = 1; i <= 9; ++i) zf[i]->setGeometry(350 + ((i - 1) % 3) * (width + 8), 156 + ((i - 1) / 3) * 58, width, 52);
    int page = zfym->text().toInt();
    switch (mode) {
    case 0: page = 1; break;
    case 1:
        if (page == 1) return;
        --page;
        break;
    case 2:
        if (page == pages) return;
        ++page;
        break;
    case 3: break;
    default: return;
    }
    zfym->setText(QString::number(page));
    // zffs as the second key gives rows with the same id a fixed order, so a method neither
    // repeats nor gets lost between pages. Page 2 skips 9 * (2 - 1) = 9 rows.
    q.SetSQL(QStringLiteral("select zffs from zffs order by id ASC, zffs ASC limit 9 offset :skip"));
    q.Param(QStringLiteral("skip"), 9 * (page - 1));
    q.Open();
    int i = 1;
    for (q.First(); !q.Eof() && i <= 9; q.Next(), ++i) {
        const QString name = q["zffs"].AsString().trimmed();
        zf[i]->setText(name);
        zf[i]->setStyleSheet(MethodStyle(name == PayMethod1 || name == PayMethod2));
        zf[i]->setVisible(true);
    }
    for (; i <= 9; ++i) {
        // Buttons left over on a short page are hidden, and their text is cleared too, so an old
        // method name does not linger behind them. PayMethodClick() ignores an empty caption.
        zf[i]->setVisible(false);
        zf[i]->setText(QString());
    }

    // Goes through the whole table rather than the visible page, since a chosen method may be on
    // another page. Of two chosen methods, the one that comes first in the table gets the left
    // caption, whatever order they were picked in.
    q.SetSQL(QStringLiteral("select zffs from zffs order by id ASC, zffs ASC"));
    q.Open();
    const bool one = PayMethod1.isEmpty() || PayMethod2.isEmpty();
    bool first = true;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString name = q["zffs"].AsString().trimmed();
        // Empty names must be skipped: with a single method chosen the other name is empty as
        // well, and a blank row would match it.
        if (name.isEmpty() || (name != PayMethod1 && name != PayMethod2)) continue;
        if (one) {
            // With one method the first match settles it, so the loop can end here.
            twoMethodsPanel->hide();
            singleMethodPanel->show();
            singleMethodCaption->setText(name);
            FocusAmountEdit(singleAmountEdit);
            return;
        }
        if (first) {
            singleMethodPanel->hide();
            twoMethodsPanel->show();
            firstMethodCaption->setText(name);
            FocusAmountEdit(secondAmountEdit);
            first = false;
        } else {
            secondMethodCaption->setText(name);
            return;
        }
    }
}

void Tjz::PayMethodClick(const QString &caption) {
    const QString c = caption.trimmed();
    if (c.isEmpty()) return;
    const bool two = !PayMethod1.isEmpty() && !PayMethod2.isEmpty();
    try {
        if (c == PayMethod1 || c == PayMethod2) {
            // The only chosen method cannot be deselected, so at least one stays selected. With
            // two chosen, a press on either drops it and leaves the other as the single payment.
            if (!two) return;
            if (c == PayMethod1) PayMethod1.clear();
            else PayMethod2.clear();
        } else {
            if (two) {
                TADOQuery q(dm->conn);
                // A third method pushes out whichever of the two stands later in the table, hence
                // the descending order. With 现金 before 微信 in the table, pressing 支付宝 drops 微信 and
                // takes over its slot.
                q.SetSQL(QStringLiteral("select zffs from zffs order by id DESC, zffs DESC"));
                q.Open();
                for (q.First(); !q.Eof(); q.Next()) {
                    const QString name = q["zffs"].AsString().trimmed();
                    if (name == PayMethod1) { PayMethod1.clear(); break; }
                    if (name == PayMethod2) { PayMethod2.clear(); break; }
                }
            }
            if (PayMethod1.isEmpty()) PayMethod1 = c;
            else if (PayMethod2.isEmpty()) PayMethod2 = c;
        }
    } catch (const EDatabaseError &e) {
        InfoBox(QStringLiteral("发生错误！\r\n错误原因:<") + e.Message() + QStringLiteral(">"), this);
        return;
    }
    // Has to come before the amounts are set: it switches the panel and the captions, and the
    // change handler reads both.
    LoadPayMethodPage(3);
    changeAmount->clear();
    AmountPrefilled = true;
    const QString due = dueAmount->text();
    if (PayMethod1.isEmpty() || PayMethod2.isEmpty()) {
        // The single edit is written last, so the change and the displays end up reflecting the
        // amount that is visible.
        SetAmount(firstAmountEdit, QStringLiteral("0"));
        SetAmount(secondAmountEdit, QStringLiteral("0"));
        SetAmount(singleAmountEdit, due);
    } else if (c == PayMethod1) {
        SetAmount(firstAmountEdit, due);
        SetAmount(secondAmountEdit, QStringLiteral("0"));
    } else {
        // Both assignments run AmountChanged(), which also writes the other edit, so the last one
        // decides. With 50 due, the second edit gets 50 and the first is balanced to 50 - 50 = 0.
        SetAmount(firstAmountEdit, QStringLiteral("0"));
        SetAmount(secondAmountEdit, due);
    }
}

// ---------------------------------------------------------------- amounts

void Tjz::FocusAmountEdit(QLineEdit *edit) {
    edit->setFocus();
    // Stored explicitly, because setFocus() on an edit that already has the focus raises no focus
    // event.
    keypadTargetName->setText(edit->objectName());
}

// Falls back to the single edit for any name other than the two split edits.
QLineEdit *Tjz::KeypadTarget() const {
    const QString name = keypadTargetName->text();
    if (name == QLatin1String("firstAmountEdit")) return firstAmountEdit;
    if (name == QLatin1String("secondAmountEdit")) return secondAmountEdit;
    return singleAmountEdit;
}

void Tjz::SetAmount(QLineEdit *edit, const QString &text) {
    // QLineEdit sends no textChanged when the text stays the same, yet change and displays may
    // still be out of date, for instance after the method was switched while the amount stayed at
    // 50.
    if (edit->text() == text) AmountChanged(edit);  // the change handler runs for every assignment
    else edit->setText(text);
}

bool Tjz::AmountKeyPress(QLineEdit *edit, QChar key) {
    if (key == QLatin1Char('\r')) {
        // Enter only queues the confirmation, so the key event is finished before boxes open or
        // the window closes. Further presses before the queued call runs are swallowed.
        if (m_confirmQueued) return false;
        m_confirmQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_confirmQueued = false;
            Guard([this] { confirmClicked(); }, this);
        });
        // Returning false keeps the Enter character out of the amount.
        return false;
    }
    return touch::AmountKeyPasses(edit, key);
}

void Tjz::AmountChanged(QLineEdit *edit) {
    // Writing the other edit below raises its own textChanged. Without this test the two edits
    // would keep rewriting each other.
    if (m_syncing) return;
    if (edit == singleAmountEdit) {
        UpdateChangeAndDisplay();
        return;
    }
    QLineEdit *other = edit == firstAmountEdit ? secondAmountEdit : firstAmountEdit;
    const QString otherCaption = (edit == firstAmountEdit ? secondMethodCaption : firstMethodCaption)->text();
    const QString t = edit->text().trimmed();
    m_syncing = true;
    if (t.isEmpty()) {
        // An emptied edit counts as nothing paid, so the other method takes over the whole due.
        other->setText(dueAmount->text());
    } else if (!(otherCaption == kCash && t == QLatin1String("0"))) {
        // The other leg gets what is left, reckoned in whole fen to avoid binary fractions. With
        // 50 due, typing 20 gives 5000 - 2000 = 3000, shown as 30; typing 60 gives a negative
        // rest, shown as 0. A "0" typed against a cash leg skips this step, so the cash amount
        // stays as it was entered.
        const qint64 rest = fen::Of(Due()) - fen::Of(Num(t));
        other->setText(rest >= 0 ? FloatToStr(static_cast<double>(rest) / 100.0) : QStringLiteral("0"));
    }
    m_syncing = false;
    UpdateChangeAndDisplay();
}

void Tjz::UpdateChangeAndDisplay() {
    QString received;
    qint64 change = 0;
    bool showChange = false;
    if (SingleMethod()) {
        const QString t = singleAmountEdit->text().trimmed();
        // An empty or zero single amount means that nothing has been entered yet, so no change is
        // shown.
        if (!t.isEmpty() && t != QLatin1String("0")) {
            change = fen::Of(Num(t)) - fen::Of(Due());
            showChange = true;
        }
        received = t;
    } else {
        const QString a = firstAmountEdit->text().trimmed(), b = secondAmountEdit->text().trimmed();
        // The change of a split payment comes from the sum of both legs: 20 and 40 against 50 due
        // give 6000 - 5000 = 1000 fen, shown as 10.
        const qint64 sum = (a.isEmpty() ? 0 : fen::Of(Num(a))) + (b.isEmpty() ? 0 : fen::Of(Num(b)));
        change = sum - fen::Of(Due());
        showChange = true;
        // With one leg empty, the text of the other is passed on just as it was typed.
        received = !a.isEmpty() && !b.isEmpty() ? FloatToStr(static_cast<double>(sum) / 100.0) : (a.isEmpty() ? b : a);
    }
    // A shortfall leaves the field empty instead of showing a negative number: 40 received for 50
    // shows nothing, 100 shows 50. This text also goes into the sale record through CurrentSale().
    changeAmount->setText(showChange && change >= 0 ? FloatToStr(static_cast<double>(change) / 100.0) : QString());
    if (PoleDisplayOn()) {
        PoleShowAmount(received);
        PoleLampPaid();
    }
    if (Session().SecondScreenOn) {
        const QString yuan = QStringLiteral("元");
        QString method;
        if (SingleMethod()) {
            if (!received.isEmpty()) method = singleMethodCaption->text().trimmed() + QStringLiteral("：") + received + yuan;
        } else {
            const QString a = firstAmountEdit->text().trimmed(), b = secondAmountEdit->text().trimmed();
            const QString left = firstMethodCaption->text().trimmed() + QStringLiteral("：") + a + yuan;
            const QString right = secondMethodCaption->text().trimmed() + QStringLiteral("：") + b + yuan;
            // For two filled legs the customer reads, for example, "现金：20元；微信：30元"; an empty leg
            // is left out.
            method = !a.isEmpty() && !b.isEmpty() ? left + QStringLiteral("；") + right : !a.isEmpty() ? left : !b.isEmpty() ? right : QString();
        }
        SecondScreenPayment(dueAmount->text().trimmed(), received, changeAmount->text(), method);
    }
}

void Tjz::KeypadClick(int n) {
    QLineEdit *e = KeypadTarget();
    if (n >= 1 && n <= 10) {
        const QChar digit = n == 10 ? QLatin1Char('0') : QChar(u'0' + n);
        // A lone zero is dropped first, so that pressing 5 gives "5" and not "05".
        if (e->text() == QLatin1String("0")) e->clear();
        // The proposed amount is replaced by the first digit: with 53 prefilled, pressing 1 gives
        // "1" and not "531". The flag goes down right away, so the next digit is appended.
        if (AmountPrefilled) {
            e->clear();
            AmountPrefilled = false;
        }
        touch::InjectKey(e, digit);
    } else if (n == 11) {
        e->setFocus();
        e->end(false);
        // Set as text, which still raises textChanged, so the change is worked out again.
        e->setText(e->text() + QStringLiteral("00"));
        e->end(false);
    } else if (n == 12) {
        touch::InjectKey(e, QLatin1Char('.'));
    } else if (n == 13) {
        touch::Backspace(e);
    } else if (n >= 14 && n <= 17) {
        static const char *const quick[] = {"20", "50", "100", "200"};
        e->setText(QLatin1String(quick[n - 14]));
        // A quick amount counts as entered, so a digit pressed after it is appended: 20 followed
        // by 5 becomes 205.
        AmountPrefilled = false;
    } else if (n == 18) {
        confirmClicked();
    }
}

bool Tjz::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut) {
        // An amount edit left empty gets its "0" here. The text is set without m_syncing, so the
        // split and the change follow it.
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && (e == firstAmountEdit || e == secondAmountEdit || e == singleAmountEdit))
            if (e->text().isEmpty()) e->setText(QStringLiteral("0"));
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // A tap on a method's caption selects its edit, which makes the caption part of the touch
        // area. Other watched objects give no target and pass through unchanged.
        QLineEdit *target = watched == singleMethodCaption ? singleAmountEdit : watched == firstMethodCaption ? firstAmountEdit : watched == secondMethodCaption ? secondAmountEdit : nullptr;
        if (target) {
            FocusAmountEdit(target);
            target->end(false);
        }
    }
    return TForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- rounding

void Tjz::roundingClicked() {
    const SettingsRow settings = ReadSettingsRow(dm->conn, {QStringLiteral("mlgz"), QStringLiteral("mljq")});
    const QString rule = settings.Text(QStringLiteral("mlgz")), precision = settings.Text(QStringLiteral("mljq"));
    // A rule that cannot be applied comes back as a text for the cashier, and the due stays as it
    // was.
    const QString refusal = rounding::RefusalFor(rule, precision);
    if (!refusal.isEmpty()) {
        InfoBox(refusal, this);
        return;
    }
    // Starts from the order total and not from the due on display, so pressing the button twice
    // does not round an already rounded figure. The entered amount is left alone: with 53.6
    // prefilled and a due rounded to 53, the change becomes 0.6.
    dueAmount->setText(FloatToStr(rounding::RoundDue(Num(OrderTotalText()) - ReductionAmount, rule, precision)));
    UpdateChangeAndDisplay();
}

// ---------------------------------------------------------------- whole-order actions

bool Tjz::RepriceForSaleKind(const QString &operation) {
    RefreshPreview();
    const double total = Num(OrderTotalText());
    // If the due still equals the total, the amounts stay as entered. With a reduction or a
    // rounding in place the two differ, so the due is worked out again below and an earlier
    // rounding is dropped; the cashier has to press "抹零" once more.
    if (fen::Equal(Due(), total)) return true;
    ReductionAmount = CalcFullReduction();
    SetDue(total - ReductionAmount);
    const QString due = dueAmount->text();
    auto follow = [&](QLineEdit *edit, QLabel *caption) {
        // Decides for one edit how it follows the new due. An amount at or below it is set to the
        // due. A larger one stays if it is cash that the cashier typed: 100 handed over for a due
        // of 58 remains 100. After 全单打包 a larger amount stays with any method.
        if (fen::Greater(Num(edit->text()), Due())) {
            const bool keepCash = caption->text() == kCash && !AmountPrefilled;
            if (operation != kPack && !keepCash) SetAmount(edit, due);
        } else {
            SetAmount(edit, due);
        }
    };
    if (SingleMethod()) {
        follow(singleAmountEdit, singleMethodCaption);
        // Needed even if the edit kept its text, because the due behind the change has moved.
        UpdateChangeAndDisplay();
        return true;
    }
    const bool left = firstAmountEdit->text().trimmed() != QLatin1String("0");
    const bool right = secondAmountEdit->text().trimmed() != QLatin1String("0");
    // How a changed price should be shared between two filled legs cannot be told, so the entry
    // goes back to a single cash payment, in the same steps as FormShow().
    if (left && right) {
        PayMethod1 = kCash;
        PayMethod2.clear();
        LoadPayMethodPage(0);
        m_syncing = true;
        firstAmountEdit->setText(QStringLiteral("0"));
        secondAmountEdit->setText(QStringLiteral("0"));
        singleAmountEdit->setText(QStringLiteral("0"));
        m_syncing = false;
        singleAmountEdit->setText(due);
        AmountPrefilled = true;
        changeAmount->clear();
        ArmDialogTimeout(1500, true);
        InfoBox(QStringLiteral("操作后价格变成了") + FloatToStr(total) + QStringLiteral("元，请重新选择支付方式结账。"), this);
        // false means that the payment has to be chosen again, so a caller must not go on towards
        // confirming.
        return false;
    }
    // Only the leg that holds money follows the due; the change handler then balances the other
    // one.
    if (left) follow(firstAmountEdit, firstMethodCaption);
    else if (right) follow(secondAmountEdit, secondMethodCaption);
    return true;
}

void Tjz::orderActionClicked(int n) {
    const QString caption = bgn[n]->text();
    switch (n) {
    case 2:
    case 3:
        // Table service settles these choices before checkout, so the buttons only explain
        // themselves and the order is left untouched.
        if (ChineseTableService()) {
            ShowMsgBox(QStringLiteral("中餐模式下，结账时不需再进行") + caption + QStringLiteral("操作。"), QString(),
                       QStringLiteral("好的"));
            return;
        }
        // The button's caption is also the name of the order function. It runs before the
        // repricing, which reads the totals that result from it.
        ExecOrderFunction(caption);
        RepriceForSaleKind(caption);
        return;
    case 1:
        if (ChineseTableService()) {
            ShowMsgBox(QStringLiteral("如果您想打印外卖单，请在台号选择界面点击<即点即结账或外卖>\r\n按钮启用即点即结账模式。"),
                       QStringLiteral("非即点即结账模式"), QStringLiteral("好的"));
            return;
        }
        // Takeaway is priced as packed before the form opens. If the new price broke up a split
        // payment, the form does not open, and the cashier first chooses the payment again.
        ExecOrderFunction(kPack);
        if (!RepriceForSaleKind(kPack)) return;
        background->show();
        wmxx->ShowModal();
        // A SaleKind of 外卖 after the form has closed leads straight to the confirmation. Otherwise
        // the packing is taken back by 全单堂食 and the due is worked out once more.
        if (SaleKind == QStringLiteral("外卖")) {
            confirmClicked();
        } else {
            ExecOrderFunction(kDineIn);
            RepriceForSaleKind(kDineIn);
        }
        return;
    case 4: InfoBox(QStringLiteral("该功能即将推出，敬请期待..."), this); return;
    case 5:
        if (ChineseTableService()) {
            ShowMsgBox(QStringLiteral("中餐模式下您已经选择了台号，不需要再输入台/牌号。"), QStringLiteral("不需输入台号"),
                       QStringLiteral("好的"));
            return;
        }
        background->show();
        ths->ShowModal();
        ShowTableLabel();
        return;
    default: return;
    }
}

void Tjz::noReceiptClicked() {
    // FormShow() reads this entry back, so the choice holds for later orders on this till.
    TIniFile(SetIni()).WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), noReceiptCheck->isChecked());
}

void Tjz::noDrawerClicked() {
    if (!noDrawerCheck->isChecked() && QFile::exists(SetIni()) &&
        TIniFile(SetIni()).ReadString(QStringLiteral("szqt"), QStringLiteral("qx")).trimmed() == QStringLiteral("无钱箱")) {
        InfoBox(QStringLiteral("本机设置了无钱箱，若要开启钱箱，请先在设置中心-设备设置-收银桌面设备里面找到钱箱的相关设置，并设置为有钱箱，方可打开钱箱！"), this);
        // Puts the check mark back and leaves without writing. setChecked() emits no clicked
        // signal, so this handler is not entered again.
        noDrawerCheck->setChecked(true);
        return;
    }
    // The stored value is what counts, not the box itself: OpenDrawer() reads this entry from
    // set.ini when the bill is done.
    TIniFile(SetIni()).WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), noDrawerCheck->isChecked());
}

// ---------------------------------------------------------------- confirmation

SaleFacts Tjz::CurrentSale() const {
    SaleFacts f;
    // Computed once, so that total and discount come from the same state of the order.
    const OrderTotals totals = ComputeOrderTotals();
    f.orderTotal = FloatToStr(totals.total);
    f.due = dueAmount->text();
    f.single = SingleMethod();
    if (f.single) {
        // The methods are taken from the captions beside the edits, so each amount is recorded
        // with the name shown next to it. For a single payment, method2 and amount2 stay empty.
        f.method1 = singleMethodCaption->text();
        f.amount1 = singleAmountEdit->text();
    } else {
        f.method1 = firstMethodCaption->text();
        f.amount1 = firstAmountEdit->text();
        f.method2 = secondMethodCaption->text();
        f.amount2 = secondAmountEdit->text();
    }
    f.change = changeAmount->text();
    f.saleKind = SaleKind;
    f.reduction = ReductionAmount;
    f.discount = FloatToStr(totals.discount);
    f.address = wmxx->Address;
    f.phone = wmxx->Phone;
    f.contact = wmxx->Contact;
    f.prepaidState = wmxx->PrepaidState;
    f.usualNote = wmxx->UsualNote;
    f.orderNote = wmxx->OrderNote;
    return f;
}

void Tjz::confirmClicked() {
    // A second press while a confirmation runs (its boxes turn the event loop) or after it settled does nothing.
    if (m_confirming || m_confirmed) return;
    m_confirming = true;
    // Releases the lock on each way out, early returns and exceptions included. If it stayed set,
    // the window would take no further confirmation.
    const auto endConfirming = qScopeGuard([this] { m_confirming = false; });
    checkout::Confirmation run(*this);
    if (!run.CheckRight()) return;
    // Comes before ReadSale(), which copies the edits as they stand.
    run.FillEmptyAmounts();
    run.ReadSale();
    if (!run.DueAgreesWithOrder()) return;
    if (!run.CheckAmounts()) return;
    if (!run.CheckStock()) return;
    // Right, amounts, stock and card are settled before the gateway is called, so a refusal at any
    // of these points comes before WeChat or Alipay money is taken in this attempt.
    if (!run.AuthoriseCard()) return;
    run.BookCardWithBill();
    if (!run.PayThroughGateway()) return;
    run.ReadServiceMode();
    run.PrintUnsentKitchenItems();
    // If settling fails here, gateway payments remain in PaidLegs. Another press with the same
    // method and amount reuses them; closing the window instead shows the warning for each.
    if (!run.Settle()) return;
    // Set as soon as the bill stands and before any later step, so that a step that fails cannot
    // open the way to settling the order a second time.
    m_confirmed = true;
    PaidLegs.clear();  // the payments are on the bill now

    // From here the bill stands: every step runs on its own and reports its failure.
    run.PrintKitchenOfPayAtOrder();
    run.BookPoints();
    run.LinkPaymentRows();
    // The kitchen step and the points come before this, while the window is still open. The
    // receipt is printed after it and still reads the window's SaleKind and check box, because
    // closing the dialog does not reset them.
    run.CloseWindowAndTable();
    run.PrintReceipt();
    run.ClearTakeawayForm();
    run.OpenDrawer();
    run.PrintKitchenOfFastFood();
    run.ShowSoldOut();
    run.RefreshAfterSale();
    run.ReportFailures();
}
