/*
 * Takes payment for the open order: it builds the screen, works out the due and the change, and
 * drives the confirmation that settles the bill. FormShow resets the state and prefills the due;
 * method buttons, edits and keypad then lead to AmountChanged, which balances a split payment and
 * refreshes the change, the pole display and the second screen. The due, the keypad's target edit
 * and the current method page are held as label texts, so writing those labels changes behaviour.
 * m_syncing mutes AmountChanged during bulk assignments. bjz18Click runs the checks, the
 * settlement and the follow-up steps in a fixed order.
 */
#include "checkout/Ujz.h"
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
#include "ui/UMydialogs.h"
#include "ui/UTimerDlg.h"
#include "ui/Ubackground.h"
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

// Compared character for character with the names in table zffs and with the caption panels, so a
// cash row spelled differently would lose the cash handling in AmountChanged and
// RepriceForSaleKind.
const QString kCash = QStringLiteral("现金");
const QString kChinese = QStringLiteral("中餐模式");
// These two texts are also the names of order functions: they are passed to ExecOrderFunction and
// equal the captions of buttons 2 and 3.
const QString kPack = QStringLiteral("全单打包");
const QString kDineIn = QStringLiteral("全单堂食");
const char *kChosenFace = "#914b7e";  // 8276881
const char *kPlainFace = "#808080";   // 8421504

using checkout::Printer;
using checkout::SetIni;
// Empty or unreadable text counts as 0, so callers that must tell an empty field from a zero test
// the text themselves.
double Num(const QString &t) { return StrToFloatDef(t.trimmed(), 0); }
// Both conditions are needed: the service mode is Chinese table service and no order flow is set.
// Takeaway, packing, dine-in and table number entry are refused in that state.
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

// When Existing() yields no window the call does nothing. Four empty strings are how FormClose
// blanks the payment.
void SecondScreenPayment(const QString &due, const QString &received, const QString &change, const QString &method) {
    if (TfpggN *second = fpggN.Existing()) second->ShowPayment(due, received, change, method);
}

}  // namespace

Tjz::Tjz() : TForm(nullptr, QStringLiteral("jz")) {
    setWindowTitle(QStringLiteral("结账"));
    setWindowFlag(Qt::FramelessWindowHint);
    closeOnEsc = true;
    BuildScreen();
}

// Positions are in 1024 by 768 design coordinates. The arrays bgn, zf and bjz count from 1 with a
// null slot 0, so an index equals the number in the object name.
void Tjz::BuildScreen() {
    SetDesignSize(1024, 768, Size::Maximised);
    setStyleSheet(QStringLiteral("Tjz{background:%1;}").arg(QLatin1String(touch::kPage)));

    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 1024, 52);
    RzPanel1->setAttribute(Qt::WA_StyledBackground);
    RzPanel1->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    RzLabel1 = new QLabel(QStringLiteral("结账"), RzPanel1);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(16, 0, 200, 52);
    RzLabel1->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:26px;font-weight:700;"));
    RzLabel6 = new QLabel(RzPanel1);
    RzLabel6->setObjectName(QStringLiteral("RzLabel6"));
    RzLabel6->setGeometry(360, 0, 420, 52);
    RzLabel6->setAlignment(Qt::AlignCenter);
    RzLabel6->setStyleSheet(QStringLiteral("color:#ffe082;font-size:24px;font-weight:700;"));
    Image1 = touch::MakeButton(RzPanel1, QStringLiteral("Image1"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:28px;}"
                                              "QPushButton:pressed{color:#ffcdd2;}"));
    Image1->setGeometry(964, 2, 56, 48);
    OnClick(Image1, this, [this] { reject(); });

    // preview of the bill
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(10, 62, 330, 538);
    RichEdit1->setReadOnly(true);
    RichEdit1->setFocusPolicy(Qt::NoFocus);
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    RichEdit1->setStyleSheet(QStringLiteral("QTextEdit{background:#fffdf6;color:#222;border:1px solid " TOUCH_GRID_HEADER_BORDER ";"
                                            "border-radius:4px;padding:6px;font-family:'Noto Sans Mono CJK SC',monospace;font-size:13px;}"));

    const QString checkStyle = QStringLiteral(
        "QCheckBox{font-size:20px;color:" TOUCH_TEXT ";spacing:10px;}QCheckBox::indicator{width:26px;height:26px;}");
    RzCheckBox1 = new QCheckBox(QStringLiteral("不打小票"), this);
    RzCheckBox1->setObjectName(QStringLiteral("RzCheckBox1"));
    RzCheckBox1->setGeometry(16, 606, 160, 40);
    RzCheckBox1->setStyleSheet(checkStyle);
    RzCheckBox1->setFocusPolicy(Qt::NoFocus);
    // The clicked signal does not fire on setChecked, so FormShow can load the saved setting
    // without this handler writing it back.
    GuardedConnect(RzCheckBox1, &QCheckBox::clicked, this, [this] { RzCheckBox1Click(); });
    RzCheckBox2 = new QCheckBox(QStringLiteral("不开钱箱"), this);
    RzCheckBox2->setObjectName(QStringLiteral("RzCheckBox2"));
    RzCheckBox2->setGeometry(186, 606, 160, 40);
    RzCheckBox2->setStyleSheet(checkStyle);
    RzCheckBox2->setFocusPolicy(Qt::NoFocus);
    GuardedConnect(RzCheckBox2, &QCheckBox::clicked, this, [this] { RzCheckBox2Click(); });

    static const char *const actions[] = {"", "外卖送餐", "全单打包", "全单堂食", "全单签单", "输入台/牌号"};
    static const QRect actionRects[] = {{}, {10, 652, 106, 52}, {122, 652, 106, 52}, {234, 652, 106, 52},
                                        {10, 710, 163, 50}, {177, 710, 163, 50}};
    bgn[0] = nullptr;
    for (int i = 1; i <= 5; ++i) {
        bgn[i] = touch::MakeButton(this, QStringLiteral("bgn%1").arg(i), QString::fromUtf8(actions[i]),
                                   QStringLiteral("QPushButton{background:#2e7d6b;color:" TOUCH_WHITE ";border:none;border-radius:4px;"
                                                  "font-size:19px;font-weight:600;}QPushButton:pressed{background:#1f5a4d;}"));
        bgn[i]->setGeometry(actionRects[i]);
        OnClick(bgn[i], this, [this, i] { bgnClick(i); });
    }

    // amount due and change
    RzPanel2 = CaptionPanel(this, "RzPanel2", QStringLiteral("总额"), touch::kBlue);
    RzPanel2->setGeometry(350, 62, 80, 86);
    RzLabel2 = new QLabel(this);
    RzLabel2->setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2->setGeometry(434, 62, 198, 86);
    RzLabel2->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    RzLabel2->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";color:#d32f2f;border:1px solid " TOUCH_GRID_HEADER_BORDER ";border-radius:4px;"
                                           "padding-right:10px;font-size:44px;font-weight:800;}"));
    FlatButton20 = touch::MakeButton(this, QStringLiteral("FlatButton20"), QStringLiteral("抹零"), touch::WarnStyle());
    FlatButton20->setGeometry(636, 62, 64, 86);
    OnClick(FlatButton20, this, [this] { FlatButton20Click(); });
    RzPanel3 = CaptionPanel(this, "RzPanel3", QStringLiteral("找零"), TOUCH_GO_DARK);
    RzPanel3->setGeometry(706, 62, 80, 86);
    RzLabel3 = new QLabel(this);
    RzLabel3->setObjectName(QStringLiteral("RzLabel3"));
    RzLabel3->setGeometry(790, 62, 224, 86);
    RzLabel3->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    RzLabel3->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_WHITE ";color:" TOUCH_GO_DARK ";border:1px solid " TOUCH_GRID_HEADER_BORDER ";border-radius:4px;"
                                           "padding-right:10px;font-size:44px;font-weight:800;}"));

    // payment methods
    zf[0] = nullptr;
    for (int i = 1; i <= 9; ++i) {
        zf[i] = touch::MakeButton(this, QStringLiteral("zf%1").arg(i), QString(), MethodStyle(false));
        zf[i]->setGeometry(350 + ((i - 1) % 3) * 178, 156 + ((i - 1) / 3) * 58, 170, 52);
        // The caption is read at the moment of the click, because LoadPayMethodPage puts other
        // method names on the same nine buttons.
        OnClick(zf[i], this, [this, i] { PayMethodClick(zf[i]->text()); });
    }
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("上页"), touch::SecondaryStyle());
    FlatButton1->setGeometry(884, 156, 130, 81);
    OnClick(FlatButton1, this, [this] { LoadPayMethodPage(1); });
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), QStringLiteral("下页"), touch::SecondaryStyle());
    FlatButton2->setGeometry(884, 243, 130, 81);
    OnClick(FlatButton2, this, [this] { LoadPayMethodPage(2); });
    // Never shown: its text is the current page number, which LoadPayMethodPage reads and writes.
    zfym = new QLabel(QStringLiteral("1"), this);
    zfym->setObjectName(QStringLiteral("zfym"));
    zfym->hide();
    // Never shown: its text is the object name of the edit the keypad types into, and KeypadTarget
    // turns it back into a pointer.
    RzLabel4 = new QLabel(QStringLiteral("RzEdit4"), this);
    RzLabel4->setObjectName(QStringLiteral("RzLabel4"));
    RzLabel4->hide();

    // amounts
    auto makeEdit = [this](QWidget *parent, const char *name) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:34px;font-weight:700;}"));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        touch::AlphanumericInput(e);
        // The first callback decides whether a typed character reaches the edit; the second makes
        // this edit the keypad's target.
        touch::HookEdit(e, [this, e](QChar c) { return AmountKeyPress(e, c); },
                        [this, e] { RzLabel4->setText(e->objectName()); });
        e->installEventFilter(this);
        // textChanged also fires for setText from code, so keypad input, quick amounts and
        // prefilled values are handled like typing. Code that must avoid this raises m_syncing
        // first.
        GuardedConnect(e, &QLineEdit::textChanged, this, [this, e] { AmountChanged(e); });
        return e;
    };
    RzPanel16 = new QWidget(this);
    RzPanel16->setObjectName(QStringLiteral("RzPanel16"));
    RzPanel16->setGeometry(350, 334, 664, 72);
    RzPanel20 = CaptionPanel(RzPanel16, "RzPanel20", kCash, "#914b7e");
    RzPanel20->setGeometry(0, 0, 150, 72);
    RzEdit4 = makeEdit(RzPanel16, "RzEdit4");
    RzEdit4->setGeometry(156, 0, 508, 72);
    // Shares its rectangle with RzPanel16. One of the two is shown at a time: RzPanel16 for a
    // single method, this one for a split between two.
    RzPanel15 = new QWidget(this);
    RzPanel15->setObjectName(QStringLiteral("RzPanel15"));
    RzPanel15->setGeometry(350, 334, 664, 72);
    RzPanel7 = CaptionPanel(RzPanel15, "RzPanel7", QString(), "#914b7e");
    RzPanel7->setGeometry(0, 0, 104, 72);
    RzEdit1 = makeEdit(RzPanel15, "RzEdit1");
    RzEdit1->setGeometry(108, 0, 220, 72);
    RzPanel8 = CaptionPanel(RzPanel15, "RzPanel8", QString(), "#914b7e");
    RzPanel8->setGeometry(336, 0, 104, 72);
    RzEdit2 = makeEdit(RzPanel15, "RzEdit2");
    RzEdit2->setGeometry(444, 0, 220, 72);
    RzPanel15->hide();
    // Labels have no click signal, so the event filter turns a tap on a caption into focus on the
    // edit beside it.
    for (QLabel *caption : {RzPanel20, RzPanel7, RzPanel8}) caption->installEventFilter(this);

    // keypad: digits 7 8 9 / 4 5 6 / 1 2 3 / 0 00 . and the quick amounts 20 50
    // 100 200 down the fourth column; "<" above "确认" in a wider fifth column
    static const char *const keys[] = {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "00", ".", "<",
                                       "20", "50", "100", "200", "确认"};
    static const int cells[][3] = {{0, 0, 0}, {0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1},
                                   {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {0, 0, 1},
                                   {3, 0, 1}, {3, 1, 1}, {3, 2, 1}, {3, 3, 1}, {0, 1, 3}};  // col, row, rows
    // Keys 13 and 18 go into a second grid with wider cells, so their column and row in the table
    // count from that grid's own corner; that is why key 13 has cell 0,0 although key 7 has it
    // too.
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
    // The two grids return their buttons in an order that is not the key order, so the number is
    // taken from the name: "bjz14" without its first three characters gives index 14.
    for (QPushButton *b : made) bjz[b->objectName().mid(3).toInt()] = b;

    for (QWidget *w : std::initializer_list<QWidget *>{RzPanel2, RzPanel3, RzPanel20, RzPanel7, RzPanel8}) touch::RoundCorners(w);
}

// ---------------------------------------------------------------- opening

// The total of the open order as its figures compute it, not as a label of
// one screen shows it: the supermarket screen keeps its own total label, and
// a label may be stale.
QString Tjz::OrderTotalText() const { return FloatToStr(ComputeOrderTotals().total); }

// Compares the due on screen with one computed afresh from the given total and the current full
// reduction. With a total of 100 and a reduction of 10 the label must read 90, or whatever the
// store's rounding rule makes of 90; otherwise the cashier is told both figures and the result is
// false.
bool Tjz::DueAgreesWithOrder(double orderTotal) {
    const double due = orderTotal - CalcFullReduction();
    const double shown = Due();
    if (fen::Equal(shown, due)) return true;
    // "抹零" may have rounded the due by the store's rule.
    const SettingsRow settings = ReadSettingsRow(dm->conn, {QStringLiteral("mlgz"), QStringLiteral("mljq")});
    const QString rule = settings.Text(QStringLiteral("mlgz")), precision = settings.Text(QStringLiteral("mljq"));
    // An empty refusal means the rule and precision are usable, so RefusalFor is asked before
    // RoundDue, as in FlatButton20Click. The rounding starts from the unrounded due, as that
    // button does, so the same settings give the same figure.
    if (rounding::RefusalFor(rule, precision).isEmpty() && fen::Equal(shown, rounding::RoundDue(due, rule, precision)))
        return true;
    qWarning("checkout: amount due shown %s differs from the open order's figures %s; not settled",
             qPrintable(RzLabel2->text().trimmed()), qPrintable(FloatToStr(fen::Round(due))));
    InfoBox(QStringLiteral("结账金额与订单金额不一致（结账窗口：") + RzLabel2->text().trimmed() + QStringLiteral("元，订单：") +
                FloatToStr(fen::Round(due)) + QStringLiteral("元），不能结账！\r\n请关闭结账窗口后重新结账。"),
            this);
    return false;
}

// The label is the one place the due is kept in this window; there is no numeric field behind it.
double Tjz::Due() const { return Num(RzLabel2->text()); }

// The rounding button is offered only while the due has a decimal part: 58.5 shows it, 58 hides
// it. FlatButton20Click writes the label directly and so leaves the button's visibility alone.
void Tjz::SetDue(double value) {
    RzLabel2->setText(FloatToStr(fen::Round(value)));
    FlatButton20->setVisible(RzLabel2->text().contains(QLatin1Char('.')));
}

// isHidden tells whether the panel itself was hidden, whereas isVisible would also be false while
// the window is not on screen. The answer is therefore right during opening too.
bool Tjz::SingleMethod() const { return !RzPanel16->isHidden(); }

// Writes the bill into RichEdit1 instead of sending it to paper. It uses SaleKind and
// ReductionAmount as they stand at the call, so they have to be set beforehand.
void Tjz::RefreshPreview() {
    SaleInfo sale;
    sale.saleKind = SaleKind;
    sale.reduction = ReductionAmount;
    Printer()->PrintPreBill(QString(), sale, RichEdit1);
}

void Tjz::ShowTableLabel() {
    const QString t = Session().CurrentTable.trimmed();
    RzLabel6->setText(t.isEmpty() ? QString() : QStringLiteral("台/牌号：") + t);
}

void Tjz::FormShow() {
    // The window is still being shown at this point, so the rejection is posted to the event loop
    // and runs after this handler has returned. Nothing below is initialised in that case.
    if (!CheckUserRight(Session().UserNo, QStringLiteral("结账"))) {
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    // The same window serves one sale after another; without this reset bjz18Click would ignore
    // confirmation after the first settled bill.
    m_confirmed = false;
    // Has to precede LoadPayMethodPage, which reads both names to colour the buttons and to pick
    // the amount panel.
    PayMethod1 = kCash;
    PayMethod2.clear();
    // Without an ini file both boxes start unticked, so receipt and drawer stay enabled.
    const bool ini = QFile::exists(SetIni());
    RzCheckBox1->setChecked(ini && TIniFile(SetIni()).ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false));
    RzCheckBox2->setChecked(ini && TIniFile(SetIni()).ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false));
    LoadPayMethodPage(0);
    // Computed before the due, which is the order total less this amount: 120 with a reduction of
    // 20 gives a due of 100.
    ReductionAmount = CalcFullReduction();
    SetDue(Num(OrderTotalText()) - ReductionAmount);
    // The three zeros are assigned silently; otherwise each change would rebalance the split and
    // send half-prepared figures to the displays. The assignment after the flag is lowered goes
    // through AmountChanged with the real due.
    m_syncing = true;
    RzEdit1->setText(QStringLiteral("0"));
    RzEdit2->setText(QStringLiteral("0"));
    RzEdit4->setText(QStringLiteral("0"));
    m_syncing = false;
    RzEdit4->setText(RzLabel2->text());
    // Tells KeypadClick that the amount was put there by the program, so the first digit replaces
    // it instead of being appended.
    AmountPrefilled = true;
    // Paying the exact due has just produced a change of 0; the label stays blank until an amount
    // is entered.
    RzLabel3->clear();
    wmxx->ClearResults();
    SaleKind = QStringLiteral("堂食");
    RefreshPreview();
    // In any mode but automatic serial numbers the cashier is asked for a table or tag number on
    // each opening. The label is filled after the dialog, since the current table may have changed
    // in it.
    if (ReadSettingsRow(dm->conn, {QStringLiteral("thms")}).Text(QStringLiteral("thms")) != QStringLiteral("自动流水号模式")) {
        background->show();
        ths->ShowModal();
    }
    ShowTableLabel();
}

// bjz18Click empties PaidLegs as soon as the bill is settled, so the warnings here concern
// payments from attempts that stopped earlier. One box appears for each payment, naming method,
// amount and trade number.
void Tjz::FormClose() {
    // The customer's second screen shows no payment once the window is gone.
    if (Session().SecondScreenOn) SecondScreenPayment(QString(), QString(), QString(), QString());
    // Money taken for a bill that was not settled must not be forgotten.
    for (const PaidLeg &leg : PaidLegs) InfoBox(PaidLegWarning(leg));
    PaidLegs.clear();
}

QString Tjz::PaidLegWarning(const PaidLeg &leg) {
    return QStringLiteral("顾客已通过") + leg.method + QStringLiteral("支付") + leg.amount +
           QStringLiteral("元（交易单号") + leg.tradeNo +
           QStringLiteral("），但本单没有结账！\r\n请结账时使用这笔支付，或为顾客办理退款。");
}

// ---------------------------------------------------------------- methods

void Tjz::LoadPayMethodPage(int mode) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from zffs"));
    q.Open();
    const int rows = q["n"].AsInteger();
    // Rounds up to whole pages of nine: 9 methods give (9 + 8) / 9 = 1 page, 10 give 2.
    const int pages = (rows + 8) / 9;
    FlatButton1->setVisible(pages != 1);
    FlatButton2->setVisible(pages != 1);
    // Without page buttons the method buttons take the whole row.
    const int width = pages != 1 ? 170 : 216;
    // Both widths fill the space available. With 216 the third column starts at 350 + 2 * 224 =
    // 798 and ends at 1014, the right edge of the page buttons that are hidden then.
    for (int i = 1; i <= 9; ++i) zf[i]->setGeometry(350 + ((i - 1) % 3) * (width + 8), 156 + ((i - 1) / 3) * 58, width, 52);
    int page = zfym->text().toInt();
    // Mode 0 goes to the first page, 1 back, 2 forward, and 3 redraws the current page after the
    // choice of methods changed. Paging past either end returns early and leaves buttons, panels
    // and focus as they are.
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
    // The name breaks ties between equal ids, so the order is stable and a method neither repeats
    // nor vanishes between pages. Page 2 skips 9 * (2 - 1) = 9 rows.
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
    // A last page with fewer than nine methods leaves buttons over. Their captions are blanked as
    // well as hidden, and PayMethodClick ignores an empty caption.
    for (; i <= 9; ++i) {
        zf[i]->setVisible(false);
        zf[i]->setText(QString());
    }

    // The whole list is read again without paging, because a chosen method may sit on a page that
    // is not displayed. This pass sets the amount panel and its captions.
    q.SetSQL(QStringLiteral("select zffs from zffs order by id ASC, zffs ASC"));
    q.Open();
    const bool one = PayMethod1.isEmpty() || PayMethod2.isEmpty();
    bool first = true;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString name = q["zffs"].AsString().trimmed();
        if (name.isEmpty() || (name != PayMethod1 && name != PayMethod2)) continue;
        // With one method chosen the first match settles the panel and the search ends.
        if (one) {
            RzPanel15->hide();
            RzPanel16->show();
            RzPanel20->setText(name);
            FocusAmountEdit(RzEdit4);
            return;
        }
        // With two methods the captions follow table order, not the order of choosing: the one met
        // first goes left, the other right. Focus goes to the right-hand edit.
        if (first) {
            RzPanel16->hide();
            RzPanel15->show();
            RzPanel7->setText(name);
            FocusAmountEdit(RzEdit2);
            first = false;
        } else {
            RzPanel8->setText(name);
            return;
        }
    }
}

void Tjz::PayMethodClick(const QString &caption) {
    const QString c = caption.trimmed();
    if (c.isEmpty()) return;
    // Taken before anything changes, since it decides both whether a chosen method may be dropped
    // and whether one must make room.
    const bool two = !PayMethod1.isEmpty() && !PayMethod2.isEmpty();
    try {
        if (c == PayMethod1 || c == PayMethod2) {
            // The last remaining method cannot be switched off, so at least one stays chosen.
            if (!two) return;
            if (c == PayMethod1) PayMethod1.clear();
            else PayMethod2.clear();
        } else {
            // A third method displaces the chosen one that comes later in the table. With methods
            // of id 1 and 4 chosen and id 2 clicked, the descending list meets 4 first and clears
            // it, leaving 1 and 2. A failing query leaves the choice untouched, as the names are
            // cleared only while its rows are read.
            if (two) {
                TADOQuery q(dm->conn);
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
    // The panels and captions must be switched before amounts are assigned, because AmountChanged
    // reads the captions and UpdateChangeAndDisplay asks which panel is in use.
    LoadPayMethodPage(3);
    RzLabel3->clear();
    AmountPrefilled = true;
    const QString due = RzLabel2->text();
    // One method takes the whole due in RzEdit4. The two split edits are reset first, so that the
    // last assignment, the one for the edit in use, determines what the displays show.
    if (PayMethod1.isEmpty() || PayMethod2.isEmpty()) {
        SetAmount(RzEdit1, QStringLiteral("0"));
        SetAmount(RzEdit2, QStringLiteral("0"));
        SetAmount(RzEdit4, due);
    } else if (c == PayMethod1) {
        SetAmount(RzEdit1, due);
        SetAmount(RzEdit2, QStringLiteral("0"));
    } else {
        SetAmount(RzEdit1, QStringLiteral("0"));
        SetAmount(RzEdit2, due);
    }
}

// ---------------------------------------------------------------- amounts

void Tjz::FocusAmountEdit(QLineEdit *edit) {
    // The name is stored here as well as by the edit's own hook, because focusing an edit that
    // already has the focus raises no focus event.
    edit->setFocus();
    RzLabel4->setText(edit->objectName());
}

QLineEdit *Tjz::KeypadTarget() const {
    const QString name = RzLabel4->text();
    if (name == QLatin1String("RzEdit1")) return RzEdit1;
    if (name == QLatin1String("RzEdit2")) return RzEdit2;
    // Any other name falls back to the single-method edit, which is also the initial text of the
    // label.
    return RzEdit4;
}

void Tjz::SetAmount(QLineEdit *edit, const QString &text) {
    // QLineEdit emits no textChanged when the text stays the same, yet the due or the methods may
    // have changed meanwhile and the change must still be recalculated.
    if (edit->text() == text) AmountChanged(edit);  // the change handler runs for every assignment
    else edit->setText(text);
}

bool Tjz::AmountKeyPress(QLineEdit *edit, QChar key) {
    // Enter confirms the sale and never enters the edit. The confirmation is posted so that the
    // key handler has returned before any message box opens, and a further Enter is dropped while
    // one is still waiting.
    if (key == QLatin1Char('\r')) {
        if (m_confirmQueued) return false;
        m_confirmQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_confirmQueued = false;
            Guard([this] { bjz18Click(); }, this);
        });
        return false;
    }
    // Returns whether the character may be inserted, judged against the edit's present content.
    return touch::AmountKeyPasses(edit, key);
}

// Keeps the two split edits adding up to the due. With a due of 100, entering 30 on one side puts
// 70 on the other; entering 120 puts 0 there, and the surplus of 20 appears as change.
void Tjz::AmountChanged(QLineEdit *edit) {
    if (m_syncing) return;
    if (edit == RzEdit4) {
        UpdateChangeAndDisplay();
        return;
    }
    QLineEdit *other = edit == RzEdit1 ? RzEdit2 : RzEdit1;
    const QString otherCaption = (edit == RzEdit1 ? RzPanel8 : RzPanel7)->text();
    const QString t = edit->text().trimmed();
    // Assigning the other edit fires its own textChanged; without the flag that call would
    // recalculate the edit being typed in.
    m_syncing = true;
    if (t.isEmpty()) {
        other->setText(RzLabel2->text());
    } else if (!(otherCaption == kCash && t == QLatin1String("0"))) {
        // The subtraction is done in whole hundredths, so decimal amounts leave no binary rounding
        // remainder in the edit.
        const qint64 rest = fen::Of(Due()) - fen::Of(Num(t));
        other->setText(rest >= 0 ? FloatToStr(static_cast<double>(rest) / 100.0) : QStringLiteral("0"));
    }
    m_syncing = false;
    UpdateChangeAndDisplay();
}

// Recomputes everything derived from the amounts and the due. It must be called after any change
// of the due that does not pass through an amount edit, as FlatButton20Click does.
void Tjz::UpdateChangeAndDisplay() {
    QString received;
    qint64 change = 0;
    bool showChange = false;
    if (SingleMethod()) {
        const QString t = RzEdit4->text().trimmed();
        // An empty or zero amount means nothing has been received yet, so no change is shown for a
        // single method.
        if (!t.isEmpty() && t != QLatin1String("0")) {
            change = fen::Of(Num(t)) - fen::Of(Due());
            showChange = true;
        }
        received = t;
    } else {
        const QString a = RzEdit1->text().trimmed(), b = RzEdit2->text().trimmed();
        const qint64 sum = (a.isEmpty() ? 0 : fen::Of(Num(a))) + (b.isEmpty() ? 0 : fen::Of(Num(b)));
        change = sum - fen::Of(Due());
        showChange = true;
        // With both sides filled in the displays get the sum, otherwise the side that has text;
        // both empty give an empty string.
        received = !a.isEmpty() && !b.isEmpty() ? FloatToStr(static_cast<double>(sum) / 100.0) : (a.isEmpty() ? b : a);
    }
    // Too little money leaves the label blank instead of showing a negative figure: for a due of
    // 58.5, 100 shows 41.5 and 50 shows nothing. CurrentSale later reads this text as the change.
    RzLabel3->setText(showChange && change >= 0 ? FloatToStr(static_cast<double>(change) / 100.0) : QString());
    if (PoleDisplayOn()) {
        PoleShowAmount(received);
        PoleLampPaid();
    }
    if (Session().SecondScreenOn) {
        const QString yuan = QStringLiteral("元");
        QString method;
        if (SingleMethod()) {
            if (!received.isEmpty()) method = RzPanel20->text().trimmed() + QStringLiteral("：") + received + yuan;
        } else {
            const QString a = RzEdit1->text().trimmed(), b = RzEdit2->text().trimmed();
            const QString left = RzPanel7->text().trimmed() + QStringLiteral("：") + a + yuan;
            const QString right = RzPanel8->text().trimmed() + QStringLiteral("：") + b + yuan;
            // Sides without text are left out, so the customer sees for instance "现金：30元" alone,
            // or both parts joined by a semicolon.
            method = !a.isEmpty() && !b.isEmpty() ? left + QStringLiteral("；") + right : !a.isEmpty() ? left : !b.isEmpty() ? right : QString();
        }
        SecondScreenPayment(RzLabel2->text().trimmed(), received, RzLabel3->text(), method);
    }
}

// The number is the key's index in the table of BuildScreen: 1 to 9 are digits, 10 is zero, 11 the
// double zero, 12 the point, 13 backspace, 14 to 17 quick amounts and 18 confirms.
void Tjz::KeypadClick(int n) {
    QLineEdit *e = KeypadTarget();
    if (n >= 1 && n <= 10) {
        const QChar digit = n == 10 ? QLatin1Char('0') : QChar(u'0' + n);
        // A lone 0 is a placeholder and is removed, so pressing 5 gives 5 and not 05.
        if (e->text() == QLatin1String("0")) e->clear();
        // The first digit after a prefill starts a new amount: with 58.5 prefilled, the keys 1, 0,
        // 0 give 100. The flag drops at once so that the following digits append.
        if (AmountPrefilled) {
            e->clear();
            AmountPrefilled = false;
        }
        touch::InjectKey(e, digit);
    } else if (n == 11) {
        e->setFocus();
        e->end(false);
        // Both zeros arrive in one assignment at the end of the text, so AmountChanged runs once
        // for the pair.
        e->setText(e->text() + QStringLiteral("00"));
        e->end(false);
    } else if (n == 12) {
        touch::InjectKey(e, QLatin1Char('.'));
    } else if (n == 13) {
        touch::Backspace(e);
    } else if (n >= 14 && n <= 17) {
        static const char *const quick[] = {"20", "50", "100", "200"};
        // A quick amount replaces the content and does not add to it: pressing 50 twice leaves 50.
        // Key 14 is index 0, key 17 index 3.
        e->setText(QLatin1String(quick[n - 14]));
        AmountPrefilled = false;
    } else if (n == 18) {
        bjz18Click();
    }
}

bool Tjz::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut) {
        if (auto *e = qobject_cast<QLineEdit *>(watched); e && (e == RzEdit1 || e == RzEdit2 || e == RzEdit4))
            if (e->text().isEmpty()) e->setText(QStringLiteral("0"));
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        QLineEdit *target = watched == RzPanel20 ? RzEdit4 : watched == RzPanel7 ? RzEdit1 : watched == RzPanel8 ? RzEdit2 : nullptr;
        if (target) {
            FocusAmountEdit(target);
            target->end(false);
        }
    }
    // The events are observed, not consumed: focus and mouse handling continue in the base class
    // and the widget.
    return TForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- rounding

void Tjz::FlatButton20Click() {
    const SettingsRow settings = ReadSettingsRow(dm->conn, {QStringLiteral("mlgz"), QStringLiteral("mljq")});
    const QString rule = settings.Text(QStringLiteral("mlgz")), precision = settings.Text(QStringLiteral("mljq"));
    const QString refusal = rounding::RefusalFor(rule, precision);
    if (!refusal.isEmpty()) {
        InfoBox(refusal, this);
        return;
    }
    // Rounding starts from the order total less the reduction, not from the label, so repeated
    // presses give the same result and do not round a rounded figure again.
    RzLabel2->setText(FloatToStr(rounding::RoundDue(Num(OrderTotalText()) - ReductionAmount, rule, precision)));
    // The received amounts stay as entered; only the change follows. If the rule turns 58.6 into
    // 58, a received 60 goes from 1.4 to 2 in change.
    UpdateChangeAndDisplay();
}

// ---------------------------------------------------------------- whole-order actions

bool Tjz::RepriceForSaleKind(const QString &operation) {
    // Brings due and amounts into line after an order function may have altered prices. False
    // means a split payment had to be discarded and the cashier must choose again, so the caller
    // must not go on to confirm.
    RefreshPreview();
    const double total = Num(OrderTotalText());
    if (fen::Equal(Due(), total)) return true;
    ReductionAmount = CalcFullReduction();
    SetDue(total - ReductionAmount);
    const QString due = RzLabel2->text();
    // An amount up to the new due is set to the due. A larger one stays when the operation is
    // packing or when the cashier entered it in cash, and is otherwise lowered. Cash of 100 keyed
    // in against a due of 52 remains, giving 48 in change.
    auto follow = [&](QLineEdit *edit, QLabel *caption) {
        if (fen::Greater(Num(edit->text()), Due())) {
            const bool keepCash = caption->text() == kCash && !AmountPrefilled;
            if (operation != kPack && !keepCash) SetAmount(edit, due);
        } else {
            SetAmount(edit, due);
        }
    };
    if (SingleMethod()) {
        follow(RzEdit4, RzPanel20);
        // Needed because follow may leave the edit untouched although the due has changed.
        UpdateChangeAndDisplay();
        return true;
    }
    const bool left = RzEdit1->text().trimmed() != QLatin1String("0");
    const bool right = RzEdit2->text().trimmed() != QLatin1String("0");
    // When both sides carry money there is no telling how the new price should be divided, so the
    // payment goes back to cash alone with the full due.
    if (left && right) {
        PayMethod1 = kCash;
        PayMethod2.clear();
        LoadPayMethodPage(0);
        m_syncing = true;
        RzEdit1->setText(QStringLiteral("0"));
        RzEdit2->setText(QStringLiteral("0"));
        RzEdit4->setText(QStringLiteral("0"));
        m_syncing = false;
        RzEdit4->setText(due);
        AmountPrefilled = true;
        RzLabel3->clear();
        ArmDialogTimeout(1500, true);
        InfoBox(QStringLiteral("操作后价格变成了") + FloatToStr(total) + QStringLiteral("元，请重新选择支付方式结账。"), this);
        return false;
    }
    if (left) follow(RzEdit1, RzPanel7);
    else if (right) follow(RzEdit2, RzPanel8);
    return true;
}

void Tjz::bgnClick(int n) {
    // The caption doubles as the command given to ExecOrderFunction for buttons 2 and 3, so
    // rewording a button would change the function it calls.
    const QString caption = bgn[n]->text();
    switch (n) {
    case 2:
    case 3:
        if (ChineseTableService()) {
            ShowMsgBox(QStringLiteral("中餐模式下，结账时不需再进行") + caption + QStringLiteral("操作。"), QString(),
                       QStringLiteral("好的"));
            return;
        }
        ExecOrderFunction(caption);
        RepriceForSaleKind(caption);
        return;
    case 1:
        if (ChineseTableService()) {
            ShowMsgBox(QStringLiteral("如果您想打印外卖单，请在台号选择界面点击<即点即结账或外卖>\r\n按钮启用即点即结账模式。"),
                       QStringLiteral("非即点即结账模式"), QStringLiteral("好的"));
            return;
        }
        // A takeaway is packed and repriced before its form opens, so the form and the
        // confirmation work with the takeaway price.
        ExecOrderFunction(kPack);
        if (!RepriceForSaleKind(kPack)) return;
        background->show();
        wmxx->ShowModal();
        // FormShow sets dine-in as the kind of sale, so this value shows that the form turned it
        // into a takeaway. In that case confirmation starts at once; otherwise the order goes back
        // to dine-in and is priced again.
        if (SaleKind == QStringLiteral("外卖")) {
            bjz18Click();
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

void Tjz::RzCheckBox1Click() {
    // Written at once, not on settlement, so the choice holds for the next opening even if this
    // one is cancelled. A tick means no receipt.
    TIniFile(SetIni()).WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), RzCheckBox1->isChecked());
}

void Tjz::RzCheckBox2Click() {
    // Unticking would ask for a drawer that the till's settings say it lacks. The tick is put back
    // without anything being written, and setChecked does not call this handler again.
    if (!RzCheckBox2->isChecked() && QFile::exists(SetIni()) &&
        TIniFile(SetIni()).ReadString(QStringLiteral("szqt"), QStringLiteral("qx")).trimmed() == QStringLiteral("无钱箱")) {
        InfoBox(QStringLiteral("本机设置了无钱箱，若要开启钱箱，请先在设置中心-设备设置-收银桌面设备里面找到钱箱的相关设置，并设置为有钱箱，方可打开钱箱！"), this);
        RzCheckBox2->setChecked(true);
        return;
    }
    TIniFile(SetIni()).WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), RzCheckBox2->isChecked());
}

// ---------------------------------------------------------------- confirmation

SaleFacts Tjz::CurrentSale() const {
    // A snapshot of the sale: total and discount are computed afresh from the order, while due,
    // amounts and change are the texts on screen.
    SaleFacts f;
    const OrderTotals totals = ComputeOrderTotals();
    f.orderTotal = FloatToStr(totals.total);
    f.due = RzLabel2->text();
    f.single = SingleMethod();
    // Methods come from the captions beside the edits, not from PayMethod1 and PayMethod2, because
    // the captions follow table order and so belong to the amounts read with them. For a single
    // method the second pair keeps its defaults.
    if (f.single) {
        f.method1 = RzPanel20->text();
        f.amount1 = RzEdit4->text();
    } else {
        f.method1 = RzPanel7->text();
        f.amount1 = RzEdit1->text();
        f.method2 = RzPanel8->text();
        f.amount2 = RzEdit2->text();
    }
    f.change = RzLabel3->text();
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

void Tjz::bjz18Click() {
    // A second press while a confirmation runs (its boxes turn the event loop) or after it settled does nothing.
    if (m_confirming || m_confirmed) return;
    m_confirming = true;
    // Lowers the flag on each early return and on an exception too; otherwise one refused check
    // would block the confirm key until the window was built anew.
    const auto endConfirming = qScopeGuard([this] { m_confirming = false; });
    checkout::Confirmation run(*this);
    if (!run.CheckRight()) return;
    // Comes before ReadSale, so that the sale is read with the amounts filled in.
    run.FillEmptyAmounts();
    run.ReadSale();
    // From here to Settle any step that returns false ends the run with m_confirmed still false,
    // so the cashier can correct the matter and press again. Payments already in PaidLegs stay
    // there, for a later attempt or for the warning in FormClose.
    if (!run.DueAgreesWithOrder()) return;
    if (!run.CheckAmounts()) return;
    if (!run.CheckStock()) return;
    if (!run.AuthoriseCard()) return;
    run.BookCardWithBill();
    if (!run.PayThroughGateway()) return;
    run.ReadServiceMode();
    run.PrintUnsentKitchenItems();
    if (!run.Settle()) return;
    // Stays set after this function returns and m_confirming drops, which keeps a late key press
    // from settling the bill again; the next FormShow lowers it.
    m_confirmed = true;
    // Must happen before the window closes, since FormClose reports each entry left in the list as
    // money taken without a settled bill.
    PaidLegs.clear();  // the payments are on the bill now

    // From here the bill stands: every step runs on its own and reports its failure.
    run.PrintKitchenOfPayAtOrder();
    run.BookPoints();
    run.LinkPaymentRows();
    run.CloseWindowAndTable();
    run.PrintReceipt();
    run.ClearTakeawayForm();
    run.OpenDrawer();
    run.PrintKitchenOfFastFood();
    run.ShowSoldOut();
    run.RefreshAfterSale();
    // Comes last so that failures of all the follow-up steps above can be included.
    run.ReportFailures();
}
