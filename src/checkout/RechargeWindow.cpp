// Member card recharge window.
#include "checkout/RechargeWindow.h"

#include <QComboBox>
#include <algorithm>

#include "access/Rights.h"
#include "checkout/MemberAdminHooks.h"
#include "checkout/RechargeStore.h"
#include "checkout/BarcodePayment.h"
#include "checkout/MemberLookup.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/LinkGone.h"
#include "printing/Printouts.h"
#include "shared/NumFmt.h"
#include "ui/GuardedConnect.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"
#include "ui/TimedBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// Runs the recharge window from card lookup to receipt. ShowRecharge hands over a card number,
// FormShow resets the fields and looks that card up, and the labels it fills are what the confirm
// later reads. Changes of method or amount end in AmountChange, which recomputes the bonus and the
// credited total. confirmClicked checks, asks, collects WeChat and Alipay amounts through the
// gateway, books through recharge::Book and prints. PaidLegs carries gateway payments across
// failed tries, so a repeated confirm does not charge the customer twice.
REGISTER_WINDOW(Tszhykcz)

MemberAdminHooks &MemberAdmin() {
    // One shared set of hooks, created on first use, so code that fills them and code that calls
    // them meet in the same object whatever the start order.
    static MemberAdminHooks hooks;
    return hooks;
}

// Does nothing while no hook is set, so a recharge also works when no member grid has registered
// itself.
void RefreshMemberGrid() {
    if (MemberAdmin().refreshMemberGrid) MemberAdmin().refreshMemberGrid();
}

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 750, kH = 500;
const char *kChosen = "#914b7e";  // RGB(145, 75, 126)
const char *kGrey = "#808080";

void Info(QWidget *owner, const QString &text) { MessageBox(owner, text, S("信息"), MB_OK | MB_ICONINFORMATION); }
void Error(QWidget *owner, const QString &text) { MessageBox(owner, text, S("错误"), MB_OK | MB_ICONWARNING); }

QString MethodStyle(bool chosen) {
    return QStringLiteral("QPushButton{background:%1;color:" TOUCH_WHITE ";border:none;font-size:20px;font-weight:700;}"
                          "QPushButton:pressed{background:#5b2f50;}")
        .arg(QLatin1String(chosen ? kChosen : kGrey));
}

QLabel *Caption(QWidget *parent, const QString &text, const QRect &r) {
    return dining::Label(parent, QString(), text, r,
                         QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:18px;qproperty-alignment:'AlignRight|AlignVCenter';}"));
}

// `extra` comes after the default colour and size in the same rule, and the later declaration
// wins. That is how the balance turns red and larger without a style of its own.
QLabel *Value(QWidget *parent, const QString &name, const QRect &r, const QString &extra = QString()) {
    return dining::Label(parent, name, QString(), r,
                         QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;font-weight:600;") + extra + QStringLiteral("}"));
}

QLabel *MethodCaption(QWidget *parent, const QString &name, const QRect &r) {
    QLabel *l = dining::Label(parent, name, QString(), r,
                              QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:22px;font-weight:700;"
                                             "qproperty-alignment:AlignCenter;}"));
    touch::RoundCorners(l);
    return l;
}

QLineEdit *AmountEdit(QWidget *parent, const QString &name, const QRect &r) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setMaxLength(12);
    e->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:30px;font-weight:700;color:#c81e1e;}"));
    return e;
}
}  // namespace

// The controls are built first because the key hooks and signal connections below need the
// finished edits and buttons.
Tszhykcz::Tszhykcz() : TDiningDialog(nullptr, QStringLiteral("szhykcz"), S("会员卡充值"), kW, kH) {
    closeIcon = dining::TitleBar(this, kW, S("会员卡充值"), QStringLiteral("closeIcon"));
    connect(closeIcon, &QPushButton::clicked, this, [this] { close(); });

    buildHiddenFields();

    buildCardPanel();
    buildMethodButtons();
    buildAmounts();
    buildKeypad();

    HookKeys(cardEdit, [this](QChar k) { return cardKeyPress(k); }, touch::Holds::Letters);
    touch::AlphanumericInput(cardEdit);
    OnClick(lookUpButton, this, [this] { lookUpClicked(); });
    for (QLineEdit *e : {firstAmountEdit, secondAmountEdit, singleAmountEdit}) {
        touch::HookEdit(
            e,
            [this, e](QChar k) {
                // Stays false when the handler does not run to its end, so a key whose handling
                // failed is not typed into the box.
                bool keep = false;
                Guard([&] { keep = AmountKeyPress(e, k); }, this);
                return keep;
            },
            [this, e] {
                // Remembers the box by object name; Target() compares these names, so renaming an
                // amount edit means changing them there and in ShowPaymentPanels too.
                KeypadTarget = e->objectName();
                touch::DigitInput(e);
            });
        touch::DigitInput(e);
        // textChanged also fires for text set by the program, so keypad amounts, clearing and the
        // zeros filled in by the confirm recompute the totals just like typing does.
        GuardedConnect(e, &QLineEdit::textChanged, this, [this] { AmountChange(); });
    }
}

// None of these is shown. handedCard carries the card number from ShowRecharge into FormShow,
// which runs only once the window opens.
void Tszhykcz::buildHiddenFields() {
    handedCard = new QLabel(this);
    handedCard->setObjectName(QStringLiteral("handedCard"));
    handedCard->hide();
    spareEdit = new QLineEdit(this);
    spareEdit->setObjectName(QStringLiteral("spareEdit"));
    spareEdit->hide();
    firstMethodList = new QComboBox(this);
    firstMethodList->setObjectName(QStringLiteral("firstMethodList"));
    firstMethodList->hide();
    secondMethodList = new QComboBox(this);
    secondMethodList->setObjectName(QStringLiteral("secondMethodList"));
    secondMethodList->hide();
}

void Tszhykcz::buildCardPanel() {
    // card
    Caption(this, S("会员卡号："), QRect(12, 60, 96, 46));
    cardEdit = new QLineEdit(this);
    cardEdit->setObjectName(QStringLiteral("cardEdit"));
    cardEdit->setGeometry(110, 60, 232, 46);
    cardEdit->setMaxLength(20);
    cardEdit->setStyleSheet(touch::EditStyle() + QStringLiteral("QLineEdit{font-size:24px;}"));
    lookUpButton = touch::MakeButton(this, QStringLiteral("lookUpButton"), S("确定"), touch::PrimaryStyle());
    lookUpButton->setGeometry(350, 60, 102, 46);
    touch::RoundCorners(lookUpButton);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("cardPanel"));
    card->setGeometry(12, 114, 440, 82);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#cardPanel{background:" TOUCH_WHITE ";border:1px solid #d6dde7;border-radius:6px;}"));
    Caption(card, S("卡号："), QRect(4, 6, 62, 34));
    cardNumber = Value(card, QStringLiteral("cardNumber"), QRect(70, 6, 150, 34));
    Caption(card, S("会员："), QRect(220, 6, 62, 34));
    memberName = Value(card, QStringLiteral("memberName"), QRect(286, 6, 96, 34));
    addressForm = Value(card, QStringLiteral("addressForm"), QRect(382, 6, 52, 34), QStringLiteral("color:" TOUCH_TEXT_MUTED ";"));
    Caption(card, S("余额："), QRect(4, 42, 62, 34));
    balance = Value(card, QStringLiteral("balance"), QRect(70, 42, 300, 34), QStringLiteral("color:#c81e1e;font-size:22px;"));
}

void Tszhykcz::buildMethodButtons() {
    // methods
    zf[0] = nullptr;
    for (int i = 1; i <= 8; ++i) {
        zf[i] = touch::MakeButton(this, QStringLiteral("zf%1").arg(i), QString(), MethodStyle(false));
        // Four buttons to a row: i = 6 gives column 1 and row 1, so it stands at x = 12 + 112 =
        // 124 and y = 204 + 54 = 258.
        zf[i]->setGeometry(12 + ((i - 1) % 4) * 112, 204 + ((i - 1) / 4) * 54, 104, 46);
        touch::RoundCorners(zf[i]);
        OnClick(zf[i], this, [this, i] { methodClicked(i); });
    }
}

void Tszhykcz::buildAmounts() {
    // amounts
    singleMethodPanel = new QWidget(this);
    singleMethodPanel->setObjectName(QStringLiteral("singleMethodPanel"));
    singleMethodPanel->setGeometry(12, 312, 440, 52);
    zfp1 = MethodCaption(singleMethodPanel, QStringLiteral("zfp1"), QRect(0, 0, 130, 52));
    singleAmountEdit = AmountEdit(singleMethodPanel, QStringLiteral("singleAmountEdit"), QRect(138, 0, 302, 52));
    twoMethodsPanel = new QWidget(this);
    twoMethodsPanel->setObjectName(QStringLiteral("twoMethodsPanel"));
    twoMethodsPanel->setGeometry(12, 312, 440, 112);
    // Both amount panels start at the same point, so they would cover each other;
    // ShowPaymentPanels keeps exactly one of them shown.
    twoMethodsPanel->lower();
    zfp2 = MethodCaption(twoMethodsPanel, QStringLiteral("zfp2"), QRect(0, 0, 130, 52));
    firstAmountEdit = AmountEdit(twoMethodsPanel, QStringLiteral("firstAmountEdit"), QRect(138, 0, 302, 52));
    zfp3 = MethodCaption(twoMethodsPanel, QStringLiteral("zfp3"), QRect(0, 60, 130, 52));
    secondAmountEdit = AmountEdit(twoMethodsPanel, QStringLiteral("secondAmountEdit"), QRect(138, 60, 302, 52));

    Caption(this, S("赠送："), QRect(12, 436, 58, 48));
    bonusLabel = Value(this, QStringLiteral("bonusLabel"), QRect(72, 436, 96, 48), QStringLiteral("color:" TOUCH_PRIMARY ";font-size:26px;"));
    Caption(this, S("实际到账："), QRect(170, 436, 96, 48));
    creditedLabel = Value(this, QStringLiteral("creditedLabel"), QRect(268, 436, 158, 48), QStringLiteral("color:#c81e1e;font-size:30px;"));
    dining::Label(this, QString(), S("元"), QRect(428, 436, 24, 48), QStringLiteral("QLabel{color:" TOUCH_TEXT_MUTED ";font-size:20px;}"));
}

void Tszhykcz::buildKeypad() {
    // keypad: 1 2 3 100 / 4 5 6 200 / 7 8 9 50 / 0 00 . 20 / < and a wide 确认
    static const char *captions[] = {nullptr, "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                     "0", "00", ".", "50", "100", "200", "20", "<", "确认"};
    // Indexed like the captions, with entry 0 unused. The fixed amounts are not in reading order:
    // 13 is "50" in the third row, 14 is "100" in the first. keypadClicked decides by these index
    // numbers, so a reordering must be carried over there and into the style ranges below.
    static const int cells[][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1},
                                   {0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {0, 3, 1}, {1, 3, 1}, {2, 3, 1}, {3, 2, 1},
                                   {3, 0, 1}, {3, 1, 1}, {3, 3, 1}, {0, 4, 1}, {1, 4, 3}};  // col, row, columns
    QVector<touch::Key> keys;
    for (int i = 1; i <= 18; ++i) {
        QString style = touch::KeyStyle();
        if (i >= 13 && i <= 16) style = touch::KeyStyle() + QStringLiteral("QPushButton{color:" TOUCH_PRIMARY ";}");
        if (i == 17) style = touch::WarnStyle();
        if (i == 18) style = touch::PrimaryStyle();
        keys << touch::Key{QStringLiteral("bjz%1").arg(i), S(captions[i]), cells[i][0], cells[i][1], cells[i][2], 1,
                           style, [this, i](QPushButton *) { keypadClicked(i); }};
    }
    const QVector<QPushButton *> made = touch::MakeKeypad(this, {466, 60, 62, 78, 8, 8}, keys, this);
    bjz[0] = nullptr;
    for (int i = 1; i <= 18; ++i) {
        // The keypad's list starts at 0 and bjz at 1, so bjz[18] is made[17], the confirm key.
        bjz[i] = made[i - 1];
        touch::RoundCorners(bjz[i]);
    }
}
// The window object is used again for each recharge, so everything a former customer left must be
// reset here. The order matters: the button texts come before ShowPaymentPanels, which colours the
// buttons by text, and the card box takes the focus after it, since that call focuses an amount
// box.
void Tszhykcz::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    creditedLabel->setText(QStringLiteral("0"));
    bonusLabel->setText(QStringLiteral("0"));
    spareEdit->clear();
    for (int i = 1; i <= 8; ++i) {
        zf[i]->hide();
        zf[i]->setText(QString());
    }
    const QStringList methods = recharge::MethodOrder();
    // There are eight buttons, so methods from the ninth on in table order are not offered.
    for (int i = 0; i < methods.size() && i < 8; ++i) {
        zf[i + 1]->setText(methods.at(i));
        zf[i + 1]->show();
    }
    // Cash is preselected by its text, whether or not the table lists it. Its button is coloured
    // as chosen only if its caption is exactly this text.
    PayMethod1 = S("现金");
    PayMethod2.clear();
    ShowPaymentPanels();
    firstMethodList->clear();
    firstMethodList->addItems(methods);
    for (QLabel *l : {cardNumber, memberName, addressForm, balance}) l->clear();
    cardEdit->clear();
    cardEdit->setFocus();
    if (!handedCard->text().trimmed().isEmpty()) {
        cardEdit->setText(handedCard->text().trimmed());
        // Takes the same path as Enter in the card box, so a handed card gets the same checks and
        // messages as a typed one.
        cardKeyPress(QLatin1Char('\r'));
    }
}

QString Tszhykcz::PaidLegWarning(const PaidLeg &leg) {
    return S("顾客已通过") + leg.method + S("支付") + leg.amount + S("元（交易单号") + leg.tradeNo +
           S("），但会员卡没有充值！\r\n请再次充值时使用这笔支付，或为顾客办理退款。");
}

// PaidLegs still has entries here only if a gateway payment was taken and no booking followed; a
// successful confirm empties it before closing. Clearing handedCard keeps the next opening from
// looking up this card again.
void Tszhykcz::FormClose() {
    // money taken for a recharge that was not booked must not be forgotten
    for (const PaidLeg &leg : PaidLegs) Info(this, PaidLegWarning(leg));
    PaidLegs.clear();
    handedCard->clear();
    if (background2.Existing()) background2->close();
}

// Returns whether the key may go into the box. Enter is used up by the lookup and so always
// returns false. Letters must be ASCII, so "A" passes and "é" does not.
bool Tszhykcz::cardKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        const QString kh = cardEdit->text().trimmed();
        if (kh.isEmpty()) {
            Info(this, S("请输入会员卡号查询。"));
            cardEdit->setFocus();
            return false;
        }
        // Checked before the read, so that an unreachable card database is not reported as a card
        // that does not exist.
        if (!BrandCardsReachable(this)) return false;
        const memberdb::Card c = memberdb::ReadCard(kh);
        if (!c.found) {
            Info(this, S("没有找到相关会员卡信息。"));
            cardEdit->clear();
            cardEdit->setFocus();
            return false;
        }
        // The labels now hold the card to be recharged, with the number as the database returned
        // it. The confirm reads them and not the edit, so a number typed but not looked up is
        // never charged.
        cardNumber->setText(c.kh);
        memberName->setText(c.name);
        addressForm->setText(c.cw);
        balance->setText(FloatToStr(c.je) + S("元"));
        // An empty card box also changes what the confirm key does while the box has the focus:
        // with text it looks a card up, without text it confirms.
        cardEdit->clear();
        Target()->setFocus();
        return false;
    }
    return key == QLatin1Char('\b') || key.isDigit() || (key.unicode() < 128 && key.isLetter());
}

void Tszhykcz::lookUpClicked() { cardKeyPress(QLatin1Char('\r')); }

void Tszhykcz::methodClicked(int i) {
    try {
        const QString c = zf[i]->text().trimmed();
        if (c.isEmpty()) return;
        // The table order is read anew for each click. PayMethod1 and PayMethod2 are assigned only
        // after that, so a failed query leaves the choice as it was.
        const recharge::Methods m =
            recharge::Choose({PayMethod1, PayMethod2}, c, recharge::MethodOrder());
        PayMethod1 = m.first;
        PayMethod2 = m.second;
        ShowPaymentPanels();
    } catch (const std::exception &e) {
        Error(this, S("发生错误！\r\n错误原因:<") + QString::fromUtf8(e.what()) + S(">"));
    }
}

// Brings panel, captions, button colours and keypad target in line with PayMethod1 and PayMethod2.
// The amounts of the panel shown are cleared each time, so a click on a method discards what was
// typed there even when the choice stays the same.
void Tszhykcz::ShowPaymentPanels() {
    const QString m1 = PayMethod1.trimmed(), m2 = PayMethod2.trimmed();
    if (!m1.isEmpty() && !m2.isEmpty()) {
        zfp2->setText(m1);
        zfp3->setText(m2);
        singleMethodPanel->hide();
        twoMethodsPanel->show();
        firstAmountEdit->clear();
        secondAmountEdit->clear();
        KeypadTarget = QStringLiteral("firstAmountEdit");
        firstAmountEdit->setFocus();
    } else {
        // Choose may leave the lone method in either field, so the caption takes whichever is
        // filled.
        zfp1->setText(m1.isEmpty() ? m2 : m1);
        twoMethodsPanel->hide();
        singleMethodPanel->show();
        singleAmountEdit->clear();
        KeypadTarget = QStringLiteral("singleAmountEdit");
        singleAmountEdit->setFocus();
    }
    for (int i = 1; i <= 8; ++i) {
        const QString t = zf[i]->text().trimmed();
        zf[i]->setStyleSheet(MethodStyle(!t.isEmpty() && (t == m1 || t == m2)));
    }
    // Called directly because clearing an empty edit sends no textChanged. Switching from one
    // method with 100 typed to two empty boxes would otherwise leave the old total on screen.
    AmountChange();
}

// Enter confirms the recharge and is not typed; other keys pass only if they keep the text an
// amount.
bool Tszhykcz::AmountKeyPress(QLineEdit *edit, QChar key) {
    if (key == QLatin1Char('\r')) {
        confirmClicked();
        return false;
    }
    return touch::AmountKeyPasses(edit, key);
}

void Tszhykcz::AmountChange() {
    auto value = [](QLineEdit *e) { return StrToFloatDef(e->text().trimmed(), 0); };
    // isHidden looks at the panel's own state, so the choice is right even while the window is not
    // on screen yet, as it can be during FormShow.
    const double amount = singleMethodPanel->isHidden() ? value(firstAmountEdit) + value(secondAmountEdit) : value(singleAmountEdit);
    // The rule is looked up for the sum of both methods, not for each. With a rule of 300 giving
    // 30, amounts of 200 and 100 earn 30 and credit 330.
    const double bonus = recharge::BonusFor(amount);
    bonusLabel->setText(FloatToStr(bonus));
    creditedLabel->setText(FloatToStr(amount + bonus));
}

// A remembered target counts only while its panel is shown. After a change of panel, the first box
// of the current one is used, so keys never go into a hidden edit.
QLineEdit *Tszhykcz::Target() {
    if (KeypadTarget == QStringLiteral("firstAmountEdit") && !twoMethodsPanel->isHidden()) return firstAmountEdit;
    if (KeypadTarget == QStringLiteral("secondAmountEdit") && !twoMethodsPanel->isHidden()) return secondAmountEdit;
    return singleMethodPanel->isHidden() ? firstAmountEdit : singleAmountEdit;
}

// With the focus in the card box, the point and the fixed amounts do nothing, since they make no
// sense in a card number. Otherwise the key goes to the focused amount box or, if none has the
// focus, to the one Target() finds.
void Tszhykcz::keypadClicked(int i) {
    // the keys type into whichever box has the focus: the card number too
    if (focusWidget() == cardEdit) {
        // digits, 00 and backspace; 确认 looks a typed card up (with none typed it confirms)
        if (i == 17) touch::Backspace(cardEdit);
        else if (i <= 11) for (QChar c : bjz[i]->text()) touch::InjectKey(cardEdit, c);
        else if (i == 18 && !cardEdit->text().trimmed().isEmpty()) cardKeyPress(QLatin1Char('\r'));
        else if (i == 18) confirmClicked();
        return;
    }
    if (QWidget *f = focusWidget(); f == firstAmountEdit || f == secondAmountEdit || f == singleAmountEdit)
        KeypadTarget = f->objectName();
    if (i == 18) {
        confirmClicked();
        return;
    }
    QLineEdit *e = Target();
    const QString caption = bjz[i]->text();
    // Digits and the point are injected as single key presses and so pass the same filter as typed
    // ones.
    if (i <= 12 && i != 11) {
        touch::InjectKey(e, caption.at(0));
    } else if (i == 11) {
        // "00" is added to the end of the text wherever the cursor stands: "5" becomes "500".
        e->setText(e->text() + caption);
    } else if (i == 17) {
        touch::Backspace(e);
    } else {
        // The keys 50, 100, 200 and 20 replace the content instead of adding to it: "3" followed
        // by the 100 key gives "100", not "3100".
        e->setText(caption);
    }
    e->setFocus();
    e->setCursorPosition(e->text().size());
}

// True means the amount has been paid, now or on an earlier try. A former payment is used again
// when method and amount agree to the fen, so "50" matches "50.00"; after a change of amount it
// does not match and a new payment starts.
bool Tszhykcz::PayLeg(const QString &method, const QString &amount) {
    for (const PaidLeg &k : PaidLegs)
        if (k.method == method && fen::Equal(StrToFloatDef(k.amount, 0), StrToFloatDef(amount, 0))) return true;
    if (Session().PayId.trimmed().isEmpty()) {
        Info(this, S("您还没有设置微信支付宝收款商户ID，不能使用微信或支付宝收款！\r\n请咨询服务商获取商户ID。"));
        return false;
    }
    QString tradeNo;
    const int result = ShowGatewayPayment(method, amount, S("会员卡充值"), &tradeNo);
    if (result != 1) {
        Info(this, S("支付失败！请尝试再次充值操作！"));
        return false;
    }
    // Noted before the message is shown, so the payment is already remembered whatever happens
    // after it.
    PaidLegs.push_back({method, amount, tradeNo});
    ArmDialogTimeout(2000, true);
    Info(this, S("顾客使用") + method + S("支付成功！"));
    return true;
}

// The steps are ordered so that money is taken as late as possible: right, input checks, question
// and reachability come before the gateway, and the booking follows only when each gateway payment
// has succeeded. Until the booking succeeds, returns leave PaidLegs standing for the next try or
// for the warning on closing.
void Tszhykcz::confirmClicked() {
    if (!CheckUserRight(Session().UserNo, S("会员充值"))) {
        Info(this, S("您没有该操作的权限。"));
        return;
    }
    const QString card = cardNumber->text().trimmed();
    // Checks the amounts as displayed, the same texts that the question shows and the booking
    // uses, so the cashier confirms exactly what is credited.
    const QString refusal = recharge::CheckBeforeQuestion(card, creditedLabel->text(), bonusLabel->text(), [] {
        return CheckUserRight(Session().UserNo, S("会员卡充值赠送"));
    });
    if (!refusal.isEmpty()) {
        Info(this, refusal);
        if (card.isEmpty()) cardEdit->setFocus();
        return;
    }
    if (MessageBox(this, recharge::Question(card, creditedLabel->text()), S("信息"),
                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;

    // nothing is taken for a card the brand's database cannot credit now
    if (!BrandCardsReachable(this)) return;
    const SettingsRow settings = ReadSettingsRow(dm->conn, {QStringLiteral("wpaywx"), QStringLiteral("wpayzfb")});
    const bool wx = settings["wpaywx"].AsBoolean(), ali = settings["wpayzfb"].AsBoolean();
    const bool single = twoMethodsPanel->isHidden();
    struct Leg {
        QString method, amount;
    };
    QVector<Leg> legs;
    if (single) legs.push_back({zfp1->text().trimmed(), singleAmountEdit->text().trimmed()});
    else legs = {{zfp2->text().trimmed(), firstAmountEdit->text().trimmed()}, {zfp3->text().trimmed(), secondAmountEdit->text().trimmed()}};
    // WeChat or Alipay goes through the gateway only if its setting is on. With the setting off,
    // or with an empty amount, the method is booked like cash, without asking the gateway.
    auto viaGateway = [&](const Leg &l) {
        return !l.amount.isEmpty() && ((l.method == paygw::kWeChat && wx) || (l.method == paygw::kAlipay && ali));
    };
    // a leg paid on an earlier try that is no longer asked for must be settled by hand
    for (int i = PaidLegs.size() - 1; i >= 0; --i) {
        // An earlier payment is kept only if a present leg would still use it. Paid 100 by WeChat
        // and then changed to 80, it no longer fits: the cashier is warned and a new payment of 80
        // follows.
        const bool kept = std::any_of(legs.begin(), legs.end(), [&](const Leg &l) {
            return viaGateway(l) && l.method == PaidLegs[i].method &&
                   fen::Equal(StrToFloatDef(l.amount, 0), StrToFloatDef(PaidLegs[i].amount, 0));
        });
        if (!kept) {
            Info(this, PaidLegWarning(PaidLegs[i]));
            // The loop runs backwards because a removal shifts later entries down; those have been
            // looked at already.
            PaidLegs.remove(i);
        }
    }
    // Stops at the first leg that fails. If 100 by WeChat succeeded and 50 by Alipay did not, the
    // WeChat payment stays in PaidLegs and the next confirm asks only for the 50.
    for (const Leg &l : legs)
        if (viaGateway(l) && !PayLeg(l.method, l.amount)) return;

    // An empty box already counted as 0, so filling in zeros recomputes the same totals.
    for (QLineEdit *e : {firstAmountEdit, secondAmountEdit, singleAmountEdit})
        if (e->text().trimmed().isEmpty()) e->setText(QStringLiteral("0"));

    recharge::Request r;
    r.card = card;
    r.name = memberName->text().trimmed();
    r.cw = addressForm->text().trimmed();
    r.method1 = single ? zfp1->text().trimmed() : zfp2->text().trimmed();
    r.amount1 = StrToFloatDef((single ? singleAmountEdit : firstAmountEdit)->text().trimmed(), 0);
    if (!single) {
        r.method2 = zfp3->text().trimmed();
        r.amount2 = StrToFloatDef(secondAmountEdit->text().trimmed(), 0);
    }
    r.bonus = StrToFloatDef(bonusLabel->text().trimmed(), 0);
    r.total = StrToFloatDef(creditedLabel->text().trimmed(), 0);
    // Kept as text because the success message is shown after the booking and should name the
    // amount the cashier confirmed.
    const QString total = creditedLabel->text().trimmed();
    recharge::Booked booked;
    try {
        booked = recharge::Book(r);
    } catch (const EUnreachable &e) {
        Info(this, e.Message());
        // The recharge was refused, but PaidLegs is left alone here and in the handlers below, so
        // a second confirm uses the payments already made.
        return;
    } catch (const memberdb::CardNotChanged &e) {
        Error(this, recharge::ErrorText(e.Message()));
        return;
    } catch (const EDatabaseError &e) {
        // the reason in plain words; the server's own text goes to the log
        Error(this, recharge::ErrorText(memberdb::RefusalText(e, card)));
        return;
    }
    // Must come before close() below, or FormClose would warn about payments that have been
    // credited.
    PaidLegs.clear();  // the payments are on the card now

    // the card is credited; a printer failure is reported on its own
    QString printError;
    try {
        // Receives the movement row's time to the second and the till name, the values Book wrote
        // into that row.
        const printing::PrintStatus st =
            prn->PrintTopUpReceipt(booked.sj.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), Session().TillName);
        // A print failure is only remembered here; the success message comes first, so the cashier
        // does not repeat a recharge that is already booked.
        if (!st) printError = st.error.trimmed();
    } catch (const EDatabaseError &e) {
        printError = e.Message().trimmed();
    }
    Info(this, recharge::SuccessText(card, total));
    if (!printError.isEmpty())
        Error(this, S("会员卡已充值成功，但充值小票没有打印出来！\r\n错误原因:<") + printError + S(">"));

    creditedLabel->setText(QStringLiteral("0"));
    bonusLabel->setText(QStringLiteral("0"));
    spareEdit->clear();
    for (QLabel *l : {cardNumber, memberName, addressForm, balance}) l->clear();
    cardEdit->clear();
    cardEdit->setFocus();
    // Runs after the booking so that a registered member grid can show the new balance.
    RefreshMemberGrid();
    close();
}

// handedCard must be set before ShowModal because FormShow reads it on opening. An empty card
// opens the window without a lookup, ready for typing.
void ShowRecharge(const QString &card) {
    background2->show();
    szhykcz->handedCard->setText(card.trimmed());
    szhykcz->ShowModal();
}
