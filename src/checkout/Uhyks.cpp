// Member lookup and member card chooser of the till.
#include "checkout/Uhyks.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "access/Rights.h"
#include "checkout/MemberStore.h"
#include "checkout/Uhyk.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// Finds a member by card or phone number and attaches the card to the open order, and offers the
// actions for a card. Both windows leave their outcome in a public field, AttachedCard or Chosen,
// which FormShow resets and the free functions at the end of each part read once ShowModal
// returns. The viewer is opened from those functions, after the window has closed. Attaching and
// detaching here first pass MayChangeOrderMember.
REGISTER_WINDOW(Thyks)
REGISTER_WINDOW(Thyks2)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Attaching or taking off a card reprices the open order's lines: the sale right.
bool MayChangeOrderMember() { return CheckUserRight(Session().UserNo, S("销售")); }
constexpr int kW = 470, kH = 604;
}  // namespace

// ---------------------------------------------------------------- Thyks

Thyks::Thyks() : TDiningDialog(nullptr, QStringLiteral("hyks"), S("查找会员"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("查找会员/会员刷卡"), QStringLiteral("Image2"));
    RzLabel1 = dining::Label(this, QStringLiteral("RzLabel1"), S("请刷会员卡(或电话号码查询)："), QRect(24, 64, 422, 34),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:20px;}"));
    RzEdit1 = dining::FigureEdit(this, QStringLiteral("RzEdit1"), QRect(24, 102, 422, 60));
    RzEdit1->setMaxLength(20);
    RzLabel2 = dining::Label(this, QStringLiteral("RzLabel2"), S("--会员卡号输入框--"), QRect(24, 172, 422, 28),
                             QStringLiteral("QLabel{color:" TOUCH_TEXT_SOFT ";font-size:16px;qproperty-alignment:AlignCenter;}"));
    Keys = dining::Keypad(this, 24, 206, 130, 66, 16, S("00"));
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), S("取消会员"), touch::SecondaryStyle());
    FlatButton1->setGeometry(24, 526, 203, 60);
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), S("确定"), touch::PrimaryStyle());
    FlatButton2->setGeometry(243, 526, 203, 60);

    HookKeys(RzEdit1, [this](QChar k) { return RzEdit1KeyPress(k); }, true);
    // Each handler captures its own copy of the button pointer, as one shared handler serves all
    // keys and tells them apart by caption.
    for (QPushButton *b : Keys) OnClick(b, this, [this, b] { BNum1Click(b); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

// AttachedCard is cleared at each showing; otherwise closing the window without a choice would
// make ShowMemberLookup return the card found the time before.
void Thyks::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    AttachedCard.clear();
    RzEdit1->clear();
    RzEdit1->setFocus();
}

// Decides whether a key reaches the edit: true lets it through, false swallows it. Return starts
// the lookup; apart from that only the digits 0 to 9 and backspace pass.
bool Thyks::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton2Click();
        return false;
    }
    const bool pass = key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
    // Moves the caret to the end first, so input is always appended: with 138 in the edit and the
    // caret after the 1, pressing 5 gives 1385.
    if (pass) RzEdit1->setCursorPosition(RzEdit1->text().size());
    return pass;
}

void Thyks::BNum1Click(QPushButton *key) {
    // the key goes through the edit's own filter, caret at the end
    const QString caption = key->text();
    // Has to be tested before the loop below, which would otherwise send the caption's two
    // characters as keys. The key 00 does go through the loop and arrives as two zeros.
    if (caption == S("退格")) {
        touch::Backspace(RzEdit1);
        return;
    }
    for (QChar c : caption) touch::InjectKey(RzEdit1, c);
}

// Looks up the typed text and acts on the kind of result. Only a usable card that the user may
// attach closes the window from here; the other outcomes leave it open. Today's date goes along
// with the text, for judging expiry.
void Thyks::FlatButton2Click() {
    const QString s = RzEdit1->text().trimmed();
    const members::LookupResult r = members::Lookup(s, qclock::Now().date());
    switch (r.kind) {
    case members::Found::Empty:
        MessageBox(this, r.message, S("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    case members::Found::None:
        Session().MemberCardNo.clear();
        // A true answer means another try, so the edit is emptied and focused. Otherwise the new
        // card window opens with the typed text, provided its hook is set and the user has the
        // right; the hook is tested first, so the right is not checked when there is nothing to
        // open.
        if (AskMsgBox(S("遗憾，查找不到相关会员。"), QString(), S("知道了"), S("添加会员"), 0)) {
            RzEdit1->clear();
            RzEdit1->setFocus();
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
        // Checked only after the lookup, so a user without the right still gets the messages about
        // missing, disabled or expired cards. On refusal the window stays open and AttachedCard
        // stays empty.
        if (!MayChangeOrderMember()) return;
        members::AttachCard(r.kh);
        // Takes the number of the card found and not the typed text, which may have been a phone
        // number. It is set before close() because the caller reads it as soon as the modal call
        // ends.
        AttachedCard = r.kh;
        close();
        return;
    }
}

// Takes the card off the order. AttachedCard stays empty, so the caller gets the same answer as
// when the window is just closed.
void Thyks::FlatButton1Click() {
    if (!MayChangeOrderMember()) return;
    members::DetachMemberCard();
    close();
}

// Returns the number of the attached card, or an empty string when none was attached. The viewer
// follows only after an attachment, and the number is returned once it has been closed.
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

// ---------------------------------------------------------------- Thyks2

Thyks2::Thyks2() : TForm(nullptr, QStringLiteral("hyks2")) {
    setWindowTitle(S("会员卡操作选择"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setAttribute(Qt::WA_TranslucentBackground);  // the grey layer shows between the buttons
    SetDesignSize(560, 330);
    Image2 = dining::TitleBar(this, 560, S("会员卡操作选择"), QStringLiteral("Image2"));
    const QString view = QStringLiteral(
        "QPushButton{background:" TOUCH_PRIMARY ";color:#fff;border:none;border-radius:6px;font-size:22px;font-weight:700;}"
        "QPushButton:pressed{background:" TOUCH_PRIMARY_PRESSED ";}");
    const QString swipe = QStringLiteral(
        "QPushButton{background:#2e9d5b;color:#fff;border:none;border-radius:6px;font-size:22px;font-weight:700;}"
        "QPushButton:pressed{background:#237a46;}");
    const QString detach = QStringLiteral(
        "QPushButton{background:#e5780b;color:#fff;border:none;border-radius:6px;font-size:22px;font-weight:700;}"
        "QPushButton:pressed{background:#b85f08;}");
    // The caption is only a start value; ShowMemberActions replaces it before each showing.
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), S("查看会员 的会员卡信息"), view);
    // The buttons are 72 high and start 88 apart (72, 160, 248), leaving gaps of 16 in which a
    // click counts as beside the buttons.
    FlatButton2->setGeometry(20, 72, 520, 72);
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), S("重新刷会员卡"), swipe);
    FlatButton1->setGeometry(20, 160, 520, 72);
    FlatButton3 = touch::MakeButton(this, QStringLiteral("FlatButton3"), S("取消当前会员卡"), detach);
    FlatButton3->setGeometry(20, 248, 520, 72);
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    OnClick(FlatButton3, this, [this] { FlatButton3Click(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

void Thyks2::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    // The window object is reused, so without this reset Escape would repeat the choice made last
    // time.
    Chosen = Choice::None;
}

// Takes down the layer ShowMemberActions put up, whichever way the chooser is closed. There may be
// no such layer, hence the null test.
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

// Presses on the buttons do not get here, since a push button accepts the press itself. Chosen
// stays None, so nothing follows.
void Thyks2::mousePressEvent(QMouseEvent *e) {
    TForm::mousePressEvent(e);
    close();  // a click beside the buttons closes the chooser
}

// Only notes the choice; ShowMemberActions carries it out after the chooser has closed, so the
// viewer does not open on top of it.
void Thyks2::FlatButton2Click() {
    Chosen = Choice::View;
    close();
}

void Thyks2::FlatButton1Click() {
    Chosen = Choice::Swipe;
    close();
}

// Unlike the other two choices, this one does its work before closing. If the right is refused the
// chooser stays open with Chosen still None.
void Thyks2::FlatButton3Click() {
    if (!MayChangeOrderMember()) return;
    Chosen = Choice::Detach;
    members::DetachMemberCard();
    // The product page is reloaded when the hook is set and the shop mode is not 超市模式; the mode is
    // trimmed so that padding blanks do not spoil the comparison.
    if (MemberWindows().reloadProductPage && Session().ShopMode.trimmed() != S("超市模式"))
        MemberWindows().reloadProductPage();
    close();
}

// Puts the caption on the view button, lays the background and runs the chooser, then acts on
// Chosen. The caption has to be set first, because ShowModal returns only when the chooser is
// closed.
void ShowMemberActions(const QString &viewCaption) {
    hyks2->FlatButton2->setText(viewCaption);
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
    // Reached after Escape, the title bar button or a click beside the buttons: the order is left
    // as it was.
    case Thyks2::Choice::None: break;
    }
}
