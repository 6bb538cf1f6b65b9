// Points exchange window.
#include "backoffice/Uszjfdh.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "access/Rights.h"
#include "backoffice/MemberAdminStore.h"
#include "checkout/MemberAdminHooks.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/NumFmt.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/Uimechoose.h"
#include "ui/WindowRegistry.h"

// Takes points off a member card in exchange for a gift described in a note. RzEdit4KeyPress looks
// a card up and puts it into the labels; from then on RzLabel4 holds the chosen card, and
// FlatButton2Click works from it when it checks the entries and calls memberadmin::ExchangePoints.
// ShowPointsExchange can hand a card over in the hidden RzLabel6, which FormShow looks up at once
// and which makes the window close after a successful exchange. Without it the form is emptied for
// the next card.
LazyWindow<Tszjfdh> szjfdh;
REGISTER_WINDOW(Tszjfdh, szjfdh)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 640, kH = 600;
const QString kSilver = QStringLiteral("#c0c0c0");  // RGB(192, 192, 192)
void Info(QWidget *w, const QString &t) { MessageBox(w, t, S("信息"), MB_OK | MB_ICONINFORMATION); }

// The extra style goes into the same rule after the defaults, so it wins: RzLabel9 passes
// font-size:24px and overrides the 20px given here.
QLabel *Value(QWidget *parent, const QString &name, const QRect &r, const QString &extra = QString()) {
    return dining::Label(parent, name, QString(), r,
                         QStringLiteral("QLabel{color:#1f2937;font-size:20px;font-weight:600;") + extra + QStringLiteral("}"));
}
}  // namespace

Tszjfdh::Tszjfdh() : TMemberDialog(QStringLiteral("szjfdh"), S("积分兑换"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("会员卡积分兑换礼品"), QStringLiteral("Image2"));
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
    RzLabel6 = new QLabel(this);
    RzLabel6->setObjectName(QStringLiteral("RzLabel6"));
    RzLabel6->hide();

    memberui::Caption(this, S("会员卡号："), QRect(16, 72, 130, 56));
    RzEdit4 = memberui::Edit(this, QStringLiteral("RzEdit4"), QRect(146, 72, 330, 56), 20);
    FlatButton1 = memberui::Action(this, QStringLiteral("FlatButton1"), S("查询"), QRect(488, 72, 136, 56), true);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("RzPanel2"));
    card->setGeometry(16, 142, 608, 110);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#RzPanel2{background:#ffffff;border:1px solid #d6dde7;border-radius:6px;}"));
    memberui::Caption(card, S("会员卡号："), QRect(6, 8, 120, 44));
    RzLabel4 = Value(card, QStringLiteral("RzLabel4"), QRect(128, 8, 200, 44));
    memberui::Caption(card, S("会员："), QRect(330, 8, 76, 44));
    RzLabel5 = Value(card, QStringLiteral("RzLabel5"), QRect(408, 8, 120, 44));
    RzLabel13 = Value(card, QStringLiteral("RzLabel13"), QRect(528, 8, 74, 44), QStringLiteral("color:#4b5563;"));
    memberui::Caption(card, S("当前积分："), QRect(6, 58, 120, 44));
    RzLabel9 = Value(card, QStringLiteral("RzLabel9"), QRect(128, 58, 200, 44), QStringLiteral("color:#c81e1e;font-size:24px;"));
    memberui::Unit(card, S("分"), QRect(330, 58, 40, 44));

    memberui::Caption(this, S("兑换积分："), QRect(16, 270, 130, 56));
    RzEdit1 = memberui::Edit(this, QStringLiteral("RzEdit1"), QRect(146, 270, 240, 56), 10);
    // Appended to the existing style, not set in its place, so the look given by memberui::Edit
    // remains and just the font and colour change.
    RzEdit1->setStyleSheet(RzEdit1->styleSheet() + QStringLiteral("QLineEdit{font-size:26px;font-weight:700;color:#c81e1e;}"));
    memberui::Unit(this, S("分"), QRect(394, 270, 40, 56));

    memberui::Caption(this, S("兑换礼品："), QRect(16, 344, 130, 44));
    RzMemo1 = new QPlainTextEdit(this);
    RzMemo1->setObjectName(QStringLiteral("RzMemo1"));
    RzMemo1->setGeometry(146, 344, 478, 140);
    // The memo gets its focus and Enter handling from eventFilter, where the two line edits use
    // touch::HookEdit.
    RzMemo1->installEventFilter(this);
    memberui::LimitGbk(RzMemo1, 60);

    FlatButton2 = memberui::Action(this, QStringLiteral("FlatButton2"), S("确定"), QRect(146, 510, 478, 70), true);

    touch::AlphanumericInput(RzEdit4);
    touch::AlphanumericInput(RzEdit1);
    // keep starts as false, so a key is dropped if the handler ends before giving an answer.
    touch::HookEdit(RzEdit4, [this](QChar k) {
        bool keep = false;
        Guard([&] { keep = RzEdit4KeyPress(k); }, this);
        return keep;
    }, nullptr);
    touch::HookEdit(RzEdit1, [this](QChar k) {
        bool keep = false;
        Guard([&] { keep = RzEdit1KeyPress(k); }, this);
        return keep;
    }, nullptr);
    connect(FlatButton1, &QPushButton::clicked, this, [this] {
        Guard([&] {
            RzEdit4->setFocus();
            // The button plays an Enter key, so typing and clicking share one lookup. The returned
            // value only matters to the key hook and is ignored.
            RzEdit4KeyPress(QLatin1Char('\r'));
        }, this);
    });
    connect(FlatButton2, &QPushButton::clicked, this, [this] { Guard([&] { FlatButton2Click(); }, this); });
}

QString Tszjfdh::Placeholder() { return S("请输入积分兑换商品备注"); }

// The placeholder is real text in the memo, so it has to be told apart from a note here. Reading
// the memo directly would let the prompt pass as the name of a gift.
QString Tszjfdh::Note() const {
    const QString t = RzMemo1->toPlainText().trimmed();
    return t == Placeholder() ? QString() : t;
}

void Tszjfdh::ShowPlaceholder() {
    RzMemo1->setPlainText(Placeholder());
    RzMemo1->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#ffffff;border:1px solid #c9d3df;border-radius:4px;"
                                          "font-size:20px;color:%1;}").arg(kSilver));
}

// Empties the memo only while the prompt is in it; coming back to a note already begun leaves the
// text as it is.
void Tszjfdh::RzMemo1Enter() {
    CheckImeChoice();
    if (RzMemo1->toPlainText().trimmed() == Placeholder()) {
        RzMemo1->clear();
        RzMemo1->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#ffffff;border:2px solid #0967ce;border-radius:4px;"
                                              "font-size:20px;color:#000000;}"));
    }
}

void Tszjfdh::RzMemo1Exit() {
    if (RzMemo1->toPlainText().trimmed().isEmpty()) ShowPlaceholder();
}

// Focus events are acted on and still passed to the base class, so the memo behaves normally.
// Enter, on the main keys or the keypad, is consumed: it submits the exchange and adds no line to
// the note.
bool Tszjfdh::eventFilter(QObject *watched, QEvent *event) {
    if (watched == RzMemo1) {
        if (event->type() == QEvent::FocusIn) Guard([this] { RzMemo1Enter(); }, this);
        if (event->type() == QEvent::FocusOut) Guard([this] { RzMemo1Exit(); }, this);
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                Guard([this] { FlatButton2Click(); }, this);
                return true;
            }
        }
    }
    return TMemberDialog::eventFilter(watched, event);
}

// Emptying RzLabel4 also ends the choice of card: FlatButton2Click refuses to go on until another
// lookup fills it.
void Tszjfdh::ClearCard() {
    for (QLabel *l : {RzLabel4, RzLabel5, RzLabel13, RzLabel9}) l->clear();
}

void Tszjfdh::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    ShowPlaceholder();
    RzEdit1->clear();
    ClearCard();
    RzEdit4->clear();
    RzEdit4->setFocus();
    // Comes after the clearing above, which would otherwise wipe the result of this lookup. If the
    // card is not found, the window stays open for another number.
    if (!RzLabel6->text().trimmed().isEmpty()) {
        RzEdit4->setText(RzLabel6->text().trimmed());
        RzEdit4KeyPress(QLatin1Char('\r'));
    }
}

// Enter runs the lookup and returns false, so the key itself is not entered. For other keys the
// filter passes backspace, digits and ASCII letters: 'A' (65) passes, 'é' (233) does not.
bool Tszjfdh::RzEdit4KeyPress(QChar key) {
    if (key != QLatin1Char('\r')) return key == QLatin1Char('\b') || key.isDigit() || (key.unicode() < 128 && key.isLetter());
    const QString kh = RzEdit4->text().trimmed();
    if (kh.isEmpty()) {
        Info(this, S("请输入会员卡号查询。"));
        RzEdit4->setFocus();
        return false;
    }
    const memberdb::Card c = memberdb::ReadCard(kh);
    if (!c.found) {
        Info(this, S("没有找到相关会员卡信息。"));
        RzEdit4->clear();
        RzEdit4->setFocus();
        return false;
    }
    // The labels take the values read from the database, including the number, and not the text
    // that was typed.
    RzLabel4->setText(c.kh);
    RzLabel5->setText(c.name);
    RzLabel13->setText(c.cw);
    RzLabel9->setText(FloatToStr(c.jf));
    // Points entered for an earlier card must not carry over to this one. The number edit is
    // emptied as well and so is ready for the next card.
    RzEdit1->clear();
    RzEdit4->clear();
    if (memberdb::InternetForm()) ShowPlaceholder();
    RzEdit1->setFocus();
    return false;
}

bool Tszjfdh::RzEdit1KeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton2Click();
        return false;
    }
    return memberui::DigitKey(key);
}

// Checks in the order right, card, points, note, and balance, and stops at the first that fails.
// Where an entry is missing, the focus goes to the input that has to be filled.
void Tszjfdh::FlatButton2Click() {
    if (!CheckUserRight(Session().UserNo, S("会员积分兑换"))) {
        Info(this, S("您没有该操作的权限。"));
        return;
    }
    const QString card = RzLabel4->text().trimmed();
    if (card.isEmpty()) {
        Info(this, S("请输入会员卡号查找"));
        RzEdit4->setFocus();
        return;
    }
    const QString typed = RzEdit1->text().trimmed();
    if (typed.isEmpty()) {
        Info(this, S("请输入兑换积分"));
        RzEdit1->setFocus();
        return;
    }
    const QString note = Note();
    if (note.isEmpty()) {
        Info(this, S("请输入积分兑换商品备注"));
        RzMemo1->setFocus();
        return;
    }
    // Text that is not a number counts as 0. The comparison lets a card be emptied: with 120
    // shown, 120 passes and 121 is refused.
    const double shown = StrToFloatDef(RzLabel9->text().trimmed(), 0);
    const double points = StrToFloatDef(typed, 0);
    if (shown < points) {
        Info(this, memberadmin::NotEnoughText(RzLabel9->text().trimmed()));
        RzEdit1->setFocus();
        return;
    }
    try {
        // The check above only knows the points read at the lookup, so this call can still refuse.
        // With 120 shown and 100 asked, a card meanwhile down to 70 throws NotEnoughPoints
        // carrying 70, and the label then shows that figure.
        memberadmin::ExchangePoints({card, note, points});
    } catch (const memberadmin::NotEnoughPoints &e) {
        // another till changed the points since the lookup: show what the card holds now
        RzLabel9->setText(FloatToStr(e.points));
        Info(this, memberadmin::NotEnoughText(FloatToStr(e.points)));
        RzEdit1->setFocus();
        return;
    } catch (const memberdb::CardNotChanged &e) {
        // As in the other failures, the card, points and note stay on the form, so the user can
        // try again without entering them anew.
        MessageBox(this, memberadmin::ExchangeErrorText(e.Message()), S("错误"), MB_OK | MB_ICONWARNING);
        return;
    } catch (const EDatabaseError &e) {
        MessageBox(this, memberadmin::ExchangeErrorText(e.Message().trimmed()), S("错误"), MB_OK | MB_ICONWARNING);
        return;
    }
    // card and typed are copies taken before the exchange, so the message does not depend on the
    // labels and edits cleared below.
    Info(this, memberadmin::ExchangeDoneText(card, typed));
    ShowPlaceholder();
    RzEdit1->clear();
    ClearCard();
    RzEdit4->clear();
    RzEdit4->setFocus();
    RefreshMemberGrid();
    // A card handed over by the opener means this one exchange was the whole task. Otherwise the
    // window stays open, emptied, for the next card.
    if (!RzLabel6->text().trimmed().isEmpty()) close();
}

void ShowPointsExchange(const QString &card) {
    background2->show();
    // Must be set before ShowModal, because FormShow reads it. An empty card is allowed and leaves
    // the user to enter a number.
    szjfdh->RzLabel6->setText(card.trimmed());
    szjfdh->ShowModal();
    // ShowModal has returned, so the exchange is over. A number left here would be looked up at
    // the next opening and would close the window after its first exchange.
    szjfdh->RzLabel6->clear();
}

// Has to run before the member windows use these hooks. Running it again does no harm, since it
// assigns the same two functions.
void ConnectMemberAdminWindows() {
    MemberWindows().showRecharge = ShowRecharge;
    MemberWindows().showPointsExchange = ShowPointsExchange;
}
