// Member lookup and member card chooser of the till.
#include "checkout/MemberLookup.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "access/Rights.h"
#include "checkout/MemberStore.h"
#include "checkout/MemberCardViewer.h"
#include "data/MemberLink.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Thyks)
REGISTER_WINDOW(Thyks2)
REGISTER_WINDOW(TCardChoice)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Attaching or taking off a card reprices the open order's lines: the sale right.
bool MayChangeOrderMember() { return CheckUserRight(Session().UserNo, S("销售")); }
constexpr int kW = 470, kH = 604;
}  // namespace

// ---------------------------------------------------------------- Thyks

Thyks::Thyks() : TDiningDialog(nullptr, QStringLiteral("hyks"), S("查找会员"), kW, kH) {
    closeIcon = dining::TitleBar(this, kW, S("查找会员/会员刷卡"), QStringLiteral("closeIcon"));
    prompt = dining::Label(this, QStringLiteral("prompt"), S("请刷会员卡(或电话号码查询)："), QRect(24, 64, 422, 34),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    cardEdit = dining::FigureEdit(this, QStringLiteral("cardEdit"), QRect(24, 102, 422, 60));
    cardEdit->setMaxLength(20);
    keypadHeading = dining::Label(this, QStringLiteral("keypadHeading"), S("--会员卡号输入框--"), QRect(24, 172, 422, 28),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:16px;qproperty-alignment:AlignCenter;}"));
    Keys = dining::Keypad(this, 24, 206, 130, 66, 16, S("00"));
    detachButton = touch::MakeButton(this, QStringLiteral("detachButton"), S("取消会员"), touch::SecondaryStyle());
    detachButton->setGeometry(24, 526, 203, 60);
    okButton = touch::MakeButton(this, QStringLiteral("okButton"), S("确定"), touch::PrimaryStyle());
    okButton->setGeometry(243, 526, 203, 60);

    HookKeys(cardEdit, [this](QChar k) { return cardKeyPress(k); }, touch::Holds::Digits);
    for (QPushButton *b : Keys) OnClick(b, this, [this, b] { keyClicked(b); });
    OnClick(detachButton, this, [this] { detachClicked(); });
    OnClick(okButton, this, [this] { okClicked(); });
    connect(closeIcon, &QPushButton::clicked, this, [this] { close(); });
}

// AttachedCard is cleared at each opening because ShowMemberLookup reads it after the window
// closes. Leaving by the close icon or by 取消会员 therefore gives an empty text, and no viewer
// follows.
void Thyks::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    AttachedCard.clear();
    cardEdit->clear();
    cardEdit->setFocus();
}

// Says whether the key may reach the edit. Digits and backspace pass; Enter acts as 确定 and is
// swallowed, and everything else is dropped.
bool Thyks::cardKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        okClicked();
        return false;
    }
    const bool pass = key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
    // The caret jumps to the end before the key arrives, so a digit is appended and a backspace
    // takes the last character even after a tap into the middle of the number.
    if (pass) cardEdit->setCursorPosition(cardEdit->text().size());
    return pass;
}

void Thyks::keyClicked(QPushButton *key) {
    // the key goes through the edit's own filter, caret at the end
    const QString caption = key->text();
    if (caption == S("退格")) {
        touch::Backspace(cardEdit);
        return;
    }
    // A caption may hold more than one character: the "00" key sends two separate zeros, each
    // checked by cardKeyPress.
    for (QChar c : caption) touch::InjectKey(cardEdit, c);
}

// Looks up the typed text and acts on the kind of result. An empty text skips the reachability
// check and the journal but still goes to Lookup, so its message comes from the same switch as the
// others. Only an attached card closes the window; after the other results it stays open.
void Thyks::okClicked() {
    const QString s = cardEdit->text().trimmed();
    if (!s.isEmpty() && !BrandCardsReachable(this)) return;
    // a card operation like any other: what this till owes the brand's database goes first
    if (!s.isEmpty()) members::SettleCardJournal();
    members::LookupResult r = members::Lookup(s, qclock::Now().date());
    if (r.kind == members::Found::Choose) {
        // cards of several stores: the cashier says whose, none is taken unseen
        const int i = ChooseCard(r.matches);
        // A negative index means the chooser was left without a choice. The typed number stays in
        // the edit and nothing on the order has changed.
        if (i < 0) {
            cardEdit->setFocus();
            return;
        }
        // The chosen card replaces the whole result and goes through the switch like a single hit,
        // so it can still turn out disabled or expired.
        r = members::Judge(r.matches[i], qclock::Now().date());
    }
    switch (r.kind) {
    case members::Found::Choose:  // judged above
        return;
    case members::Found::Empty:
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    case members::Found::None:
        // The session's card number goes before the question is asked, so it is empty whichever
        // button is pressed. 知道了 clears the edit for another try. Otherwise a new card is offered,
        // provided the hook is set and the user holds the right 新增会员, and it gets the number
        // already typed.
        Session().MemberCardNo.clear();
        if (AskMsgBox(S("遗憾，查找不到相关会员。"), QString(), S("知道了"), S("添加会员"), 0)) {
            cardEdit->clear();
            cardEdit->setFocus();
        } else if (MemberWindows().newMemberCard && CheckUserRight(Session().UserNo, S("新增会员"))) {
            MemberWindows().newMemberCard(s);
        }
        return;
    case members::Found::Disabled:
    case members::Found::Expired:
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        Session().MemberCardNo.clear();
        return;
    case members::Found::Card:
        // The right is asked for only when a card is about to be attached; a user without it can
        // still search and read the refusals.
        if (!MayChangeOrderMember()) return;
        // AttachedCard is set only after AttachCard has returned, so a throw there leaves it
        // empty, and before close(), because ShowMemberLookup reads it as soon as the modal call
        // ends.
        members::AttachCard(r.kh);
        AttachedCard = r.kh;
        close();
        return;
    }
}

void Thyks::detachClicked() {
    if (!MayChangeOrderMember()) return;
    members::DetachMemberCard();
    close();
}

// Only State::Down refuses; every other state passes, including one added to memberlink later. The
// message is shown here, so callers just stop on false.
bool BrandCardsReachable(QWidget *owner) {
    if (memberlink::Ready() != memberlink::State::Down) return true;
    MessageBox(owner, memberlink::UnreachableText(), S("信息"), MB_OK | MB_ICONINFORMATION);
    return false;
}

// Runs the lookup and, when it attached a card, goes straight on to the viewer. Returns the
// attached card's number, empty when there was none.
QString ShowMemberLookup() {
    background->show();
    hyks->ShowModal();
    const QString card = hyks->AttachedCard;
    if (!card.isEmpty()) {
        background->show();
        ShowMemberViewer();
    }
    return card;
}

// ---------------------------------------------------------------- TCardChoice

namespace {
constexpr int kChoiceW = 600, kCardH = 84, kCardGap = 10, kCardsInView = 4;
}  // namespace

// The height of 400 is only a start; Fill sets the real one from the number of cards.
TCardChoice::TCardChoice() : TDiningDialog(nullptr, QStringLiteral("cardChoice"), S("选择会员卡"), kChoiceW, 400) {
    closeIcon = dining::TitleBar(this, kChoiceW, S("选择会员卡"), QStringLiteral("closeIcon"));
    prompt = dining::Label(this, QStringLiteral("prompt"), S("以下门店都有这个号码的会员卡，请选择顾客的会员卡："),
                           QRect(20, 62, kChoiceW - 40, 34),
                           QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:19px;}"));
    cardArea = new QScrollArea(this);
    cardArea->setObjectName(QStringLiteral("cardArea"));
    cardArea->setFrameShape(QFrame::NoFrame);
    // The list keeps the size that Fill gives it. Were it resizable, the scroll area would fit it
    // to its own size instead.
    cardArea->setWidgetResizable(false);
    cardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardArea->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    cancelButton = touch::MakeButton(this, QStringLiteral("cancelButton"), S("取消"), touch::SecondaryStyle());
    OnClick(cancelButton, this, [this] { close(); });
    connect(closeIcon, &QPushButton::clicked, this, [this] { close(); });
}

// Two lines: number, name and cw above; store, the mark for this store's own card, and balance
// below. The store is what tells apart cards that share a number.
QString CardChoiceCaption(const members::CardMatch &m) {
    return m.kh + S("    ") + m.name + m.cw + S("\n") + m.store + (m.own ? S("（本店）") : QString()) + S("    余额：") +
           m.je + S("元");
}

// Builds one button per card and sizes the window to fit. Each button carries its index in
// matches, so Chosen is only meaningful for the list passed last. Has to run before the window is
// shown, as FormShow does not fill it.
void TCardChoice::Fill(const QVector<members::CardMatch> &matches) {
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("cardList"));
    list->setStyleSheet(QStringLiteral("#cardList{background:transparent;}"));
    // These are bare pointers to buttons that setWidget deletes below along with the old list, so
    // they are dropped first.
    cardButtons.clear();
    const QString look = QStringLiteral(
        "QPushButton{background:#ffffff;color:" TOUCH_TEXT ";border:2px solid " TOUCH_PRIMARY ";border-radius:6px;"
        "font-size:20px;text-align:left;padding-left:16px;}"
        "QPushButton:pressed{background:" TOUCH_PRIMARY ";color:#ffffff;}");
    for (int i = 0; i < matches.size(); ++i) {
        QPushButton *b = touch::MakeButton(list, QStringLiteral("cardButton%1").arg(i), CardChoiceCaption(matches[i]),
                                           look);
        // The buttons are 600 - 40 - 16 = 544 wide in an area of 560, which leaves 16 at the right
        // for the vertical scroll bar.
        b->setGeometry(0, i * (kCardH + kCardGap), kChoiceW - 40 - 16, kCardH);
        OnClick(b, this, [this, i] { cardClicked(i); });
        cardButtons << b;
    }
    // The last card has no gap after it: three cards need 3 * 94 - 10 = 272. qMax keeps the height
    // positive for an empty list, which would otherwise come to -10.
    list->resize(kChoiceW - 40 - 16, qMax(1, int(matches.size())) * (kCardH + kCardGap) - kCardGap);
    cardArea->setWidget(list);  // the list of before goes with its buttons
    // At most four cards show at once and the rest scroll. With six matches the list is 554 high,
    // the area 4 * 94 - 10 = 366, and the window 106 + 366 + 20 + 64 + 20 = 576.
    const int shown = qMin(int(matches.size()), kCardsInView);
    const int areaH = shown * (kCardH + kCardGap) - kCardGap;
    cardArea->setGeometry(20, 106, kChoiceW - 40, areaH);
    cancelButton->setGeometry(kChoiceW - 20 - 200, 106 + areaH + 20, 200, 64);
    SetDesignSize(kChoiceW, 106 + areaH + 20 + 64 + 20);
}

// Starts at -1, so leaving by 取消 or the close icon returns "no choice" and not the index picked
// last time.
void TCardChoice::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    Chosen = -1;
}

// ChooseCard puts the grey layer up and this takes it down, whichever way the window is closed.
// Existing() can give null, and then there is nothing to close.
void TCardChoice::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

void TCardChoice::cardClicked(int i) {
    // Set before close(), because ChooseCard reads Chosen once the modal call returns.
    Chosen = i;
    close();
}

int ChooseCard(const QVector<members::CardMatch> &matches) {
    cardChoice->Fill(matches);
    background2->show();
    cardChoice->ShowModal();
    return cardChoice->Chosen;
}

// ---------------------------------------------------------------- Thyks2

Thyks2::Thyks2() : TForm(nullptr, QStringLiteral("hyks2")) {
    setWindowTitle(S("会员卡操作选择"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);  // the grey layer shows between the buttons
    SetDesignSize(560, 330);
    closeIcon = dining::TitleBar(this, 560, S("会员卡操作选择"), QStringLiteral("closeIcon"));
    const QString view = QStringLiteral(
        "QPushButton{background:" TOUCH_PRIMARY ";color:#fff;border:none;border-radius:6px;font-size:22px;font-weight:700;}"
        "QPushButton:pressed{background:" TOUCH_PRIMARY_PRESSED ";}");
    const QString swipe = QStringLiteral(
        "QPushButton{background:#2e9d5b;color:#fff;border:none;border-radius:6px;font-size:22px;font-weight:700;}"
        "QPushButton:pressed{background:#237a46;}");
    const QString detach = QStringLiteral(
        "QPushButton{background:#e5780b;color:#fff;border:none;border-radius:6px;font-size:22px;font-weight:700;}"
        "QPushButton:pressed{background:#b85f08;}");
    // The caption is a placeholder; ShowMemberActions replaces it before each showing.
    viewButton = touch::MakeButton(this, QStringLiteral("viewButton"), S("查看会员 的会员卡信息"), view);
    viewButton->setGeometry(20, 72, 520, 72);
    swipeAgainButton = touch::MakeButton(this, QStringLiteral("swipeAgainButton"), S("重新刷会员卡"), swipe);
    swipeAgainButton->setGeometry(20, 160, 520, 72);
    detachButton = touch::MakeButton(this, QStringLiteral("detachButton"), S("取消当前会员卡"), detach);
    detachButton->setGeometry(20, 248, 520, 72);
    OnClick(viewButton, this, [this] { viewClicked(); });
    OnClick(swipeAgainButton, this, [this] { swipeAgainClicked(); });
    OnClick(detachButton, this, [this] { detachClicked(); });
    connect(closeIcon, &QPushButton::clicked, this, [this] { close(); });
}

void Thyks2::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    Chosen = Choice::None;
}

void Thyks2::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

bool Thyks2::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// A press on a button is taken by the button itself and does not get here, so this handler sees
// only presses beside them. Chosen is then still None and nothing is done.
void Thyks2::mousePressEvent(QMouseEvent *e) {
    TForm::mousePressEvent(e);
    close();  // a click beside the buttons closes the chooser
}

// Only records the choice. ShowMemberActions acts on it after the chooser has closed, so the
// viewer does not open on top of it.
void Thyks2::viewClicked() {
    Chosen = Choice::View;
    close();
}

void Thyks2::swipeAgainClicked() {
    Chosen = Choice::Swipe;
    close();
}

// Takes the card off here, before the chooser closes, while the other buttons only record a
// choice. Without the right it returns before Chosen is set, so the card stays and the chooser
// remains open.
void Thyks2::detachClicked() {
    if (!MayChangeOrderMember()) return;
    Chosen = Choice::Detach;
    members::DetachMemberCard();
    if (MemberWindows().reloadProductPage && Session().ShopMode.trimmed() != S("超市模式"))
        MemberWindows().reloadProductPage();
    close();
}

// Runs the chooser and then carries out what was chosen. FormShow resets Chosen but not the
// caption, so the caption has to be passed at each call. 刷会员卡 leads through the order dispatcher
// to RunMemberCommand, which opens the lookup; 取消会员 takes the same way without it.
void ShowMemberActions(const QString &viewCaption) {
    hyks2->viewButton->setText(viewCaption);
    background2->show();
    hyks2->ShowModal();
    switch (hyks2->Chosen) {
    case Thyks2::Choice::View:
        background->show();
        ShowMemberViewer();
        break;
    case Thyks2::Choice::Swipe:
        // through the member command, so prices, figures and panel follow the new card
        ExecOrderFunction(S("刷会员卡"));
        break;
    case Thyks2::Choice::Detach:
        ExecOrderFunction(S("取消会员"));  // redraws the figures and the member panel
        break;
    case Thyks2::Choice::None: break;
    }
}
