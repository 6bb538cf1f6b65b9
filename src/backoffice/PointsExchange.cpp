// Points exchange window.
#include "backoffice/PointsExchange.h"

#include "backoffice/MemberPage.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "access/Rights.h"
#include "backoffice/MemberAdminStore.h"
#include "checkout/MemberAdminHooks.h"
#include "checkout/MemberLookup.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"
#include "shared/NumFmt.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/InputMethodChooser.h"
#include "ui/WindowRegistry.h"

// Exchanges a member card's points for a gift. A number typed in, or handed over through the
// hidden handedCard label, is looked up by cardNumberKeyPress, which fills the card panel.
// confirmClicked takes the card from that panel, checks the points and the gift note, and calls
// memberadmin::ExchangePoints, which can still refuse if the points have changed. After a success
// the window is emptied for the next card, or closes when the card was handed over.
// ConnectMemberAdminWindows makes this window and two others available through the MemberWindows()
// hooks.
REGISTER_WINDOW(Tszjfdh)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 640, kH = 500;
const QString kSilver = QStringLiteral("#c0c0c0");  // RGB(192, 192, 192)
void Info(QWidget *w, const QString &t) { MessageBox(w, t, S("信息"), MB_OK | MB_ICONINFORMATION); }

// `extra` is added inside the same style rule after the base properties, so a repeated property
// wins: currentPoints passes font-size 24px, which replaces the 20px.
QLabel *Value(QWidget *parent, const QString &name, const QRect &r, const QString &extra = QString()) {
    return dining::Label(parent, name, QString(), r,
                         QStringLiteral("QLabel{color:#1f2937;font-size:20px;font-weight:600;") + extra + QStringLiteral("}"));
}
}  // namespace

Tszjfdh::Tszjfdh() : TMemberDialog(QStringLiteral("szjfdh"), S("积分兑换"), kW, kH) {
    titleBar = dining::TitleBar(this, kW, S("会员卡积分兑换礼品"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    // Serves as a parameter, not as display: it carries the card from ShowPointsExchange to
    // FormShow and confirmClicked. Empty means the user types the card.
    handedCard = new QLabel(this);
    handedCard->setObjectName(QStringLiteral("handedCard"));
    handedCard->hide();

    memberui::Caption(this, S("会员卡号："), QRect(16, 62, 130, 52));
    cardNumberEdit = memberui::Edit(this, QStringLiteral("cardNumberEdit"), QRect(146, 62, 330, 52), 20);
    findButton = memberui::Action(this, QStringLiteral("findButton"), S("查询"), QRect(488, 62, 136, 52), true);

    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("cardPanel"));
    card->setGeometry(16, 124, 608, 100);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#cardPanel{background:#ffffff;border:1px solid #d6dde7;border-radius:6px;}"));
    memberui::Caption(card, S("会员卡号："), QRect(6, 6, 120, 42));
    cardNumber = Value(card, QStringLiteral("cardNumber"), QRect(128, 6, 200, 42));
    memberui::Caption(card, S("会员："), QRect(330, 6, 76, 42));
    memberName = Value(card, QStringLiteral("memberName"), QRect(408, 6, 120, 42));
    memberTitle = Value(card, QStringLiteral("memberTitle"), QRect(528, 6, 74, 42), QStringLiteral("color:#4b5563;"));
    memberui::Caption(card, S("当前积分："), QRect(6, 52, 120, 42));
    currentPoints = Value(card, QStringLiteral("currentPoints"), QRect(128, 52, 200, 42), QStringLiteral("color:#c81e1e;font-size:24px;"));
    memberui::Unit(card, S("分"), QRect(330, 52, 40, 42));

    memberui::Caption(this, S("兑换积分："), QRect(16, 234, 130, 52));
    pointsEdit = memberui::Edit(this, QStringLiteral("pointsEdit"), QRect(146, 234, 240, 52), 10);
    // Added to the existing style instead of replacing it, so the box keeps its other properties
    // and changes only font and colour.
    pointsEdit->setStyleSheet(pointsEdit->styleSheet() + QStringLiteral("QLineEdit{font-size:26px;font-weight:700;color:#c81e1e;}"));
    memberui::Unit(this, S("分"), QRect(394, 234, 40, 52));

    memberui::Caption(this, S("兑换礼品："), QRect(16, 296, 130, 44));
    giftMemo = new QPlainTextEdit(this);
    giftMemo->setObjectName(QStringLiteral("giftMemo"));
    giftMemo->setGeometry(146, 296, 478, 118);
    // Needed for the placeholder, which follows the focus, and for Enter, both handled in
    // eventFilter.
    giftMemo->installEventFilter(this);
    memberui::LimitGbk(giftMemo, 60);

    confirmButton = memberui::Action(this, QStringLiteral("confirmButton"), S("确定"), QRect(146, 424, 478, 62), true);

    touch::AlphanumericInput(cardNumberEdit);
    touch::DigitInput(pointsEdit);
    touch::HookEdit(cardNumberEdit, [this](QChar k) {
        // The handler's answer leaves the guarded lambda through this variable. Starting at false,
        // it rejects the key if the handler fails before answering.
        bool keep = false;
        Guard([&] { keep = cardNumberKeyPress(k); }, this);
        return keep;
    }, nullptr);
    touch::HookEdit(pointsEdit, [this](QChar k) {
        bool keep = false;
        Guard([&] { keep = pointsKeyPress(k); }, this);
        return keep;
    }, nullptr);
    // Replays Enter so that button and key share one lookup. The focus is set first because a
    // successful lookup moves it on to the points box.
    connect(findButton, &QPushButton::clicked, this, [this] {
        Guard([&] {
            cardNumberEdit->setFocus();
            cardNumberKeyPress(QLatin1Char('\r'));
        }, this);
    });
    connect(confirmButton, &QPushButton::clicked, this, [this] { Guard([&] { confirmClicked(); }, this); });
}

QString Tszjfdh::Placeholder() { return S("请输入积分兑换商品备注"); }

// The placeholder is real text in the memo, so it has to be turned into an empty note here.
// Otherwise confirmClicked would accept it as the gift.
QString Tszjfdh::Note() const {
    const QString t = giftMemo->toPlainText().trimmed();
    return t == Placeholder() ? QString() : t;
}

void Tszjfdh::ShowPlaceholder() {
    giftMemo->setPlainText(Placeholder());
    giftMemo->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#ffffff;border:1px solid #c9d3df;border-radius:4px;"
                                          "font-size:20px;color:%1;}").arg(kSilver));
}

// Clears the memo only when it holds the placeholder, so returning to a note already typed keeps
// it.
void Tszjfdh::giftMemoEnter() {
    CheckImeChoice();
    if (giftMemo->toPlainText().trimmed() == Placeholder()) {
        giftMemo->clear();
        giftMemo->setStyleSheet(QStringLiteral("QPlainTextEdit{background:#ffffff;border:2px solid #0967ce;border-radius:4px;"
                                              "font-size:20px;color:#000000;}"));
    }
}

// A memo holding only blanks counts as empty and gets the grey placeholder back.
void Tszjfdh::giftMemoExit() {
    if (giftMemo->toPlainText().trimmed().isEmpty()) ShowPlaceholder();
}

// Enter in the memo confirms the exchange and is swallowed, so it adds no line break. Focus events
// are acted on and then passed to the base class, so the memo still handles them itself.
bool Tszjfdh::eventFilter(QObject *watched, QEvent *event) {
    if (watched == giftMemo) {
        if (event->type() == QEvent::FocusIn) Guard([this] { giftMemoEnter(); }, this);
        if (event->type() == QEvent::FocusOut) Guard([this] { giftMemoExit(); }, this);
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                Guard([this] { confirmClicked(); }, this);
                return true;
            }
        }
    }
    return TMemberDialog::eventFilter(watched, event);
}

// An empty cardNumber label also makes confirmClicked refuse, so a new lookup is needed before the
// next exchange.
void Tszjfdh::ClearCard() {
    for (QLabel *l : {cardNumber, memberName, memberTitle, currentPoints}) l->clear();
}

void Tszjfdh::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    ShowPlaceholder();
    pointsEdit->clear();
    ClearCard();
    cardNumberEdit->clear();
    cardNumberEdit->setFocus();
    // Comes last because the lookup fills the panel and moves the focus; clearing afterwards would
    // undo both.
    if (!handedCard->text().trimmed().isEmpty()) {
        cardNumberEdit->setText(handedCard->text().trimmed());
        cardNumberKeyPress(QLatin1Char('\r'));
    }
}

bool Tszjfdh::cardNumberKeyPress(QChar key) {
    // The limit of 128 is needed because isLetter also accepts Chinese characters: "7" and "a"
    // pass, "卡" and "-" do not.
    if (key != QLatin1Char('\r')) return key == QLatin1Char('\b') || key.isDigit() || (key.unicode() < 128 && key.isLetter());
    const QString kh = cardNumberEdit->text().trimmed();
    if (kh.isEmpty()) {
        Info(this, S("请输入会员卡号查询。"));
        cardNumberEdit->setFocus();
        return false;
    }
    if (!BrandCardsReachable(this)) return false;
    const memberdb::Card c = memberdb::ReadCard(kh);
    if (!c.found) {
        Info(this, S("没有找到相关会员卡信息。"));
        cardNumberEdit->clear();
        cardNumberEdit->setFocus();
        return false;
    }
    // The number comes from the record found, not from the typed text, and confirmClicked later
    // uses this label.
    cardNumber->setText(c.kh);
    memberName->setText(c.name);
    memberTitle->setText(c.cw);
    currentPoints->setText(FloatToStr(c.jf));
    // An amount typed for an earlier card must not carry over to this one.
    pointsEdit->clear();
    cardNumberEdit->clear();
    // The note is reset only when InternetForm() is true; otherwise a note already typed stays for
    // the card just found.
    if (memberdb::InternetForm()) ShowPlaceholder();
    pointsEdit->setFocus();
    return false;
}

bool Tszjfdh::pointsKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        confirmClicked();
        return false;
    }
    return memberui::DigitKey(key);
}

// Checks run from the right to the entries, and each refusal returns with the entries kept, so the
// user can correct one thing and confirm again.
void Tszjfdh::confirmClicked() {
    if (!CheckUserRight(Session().UserNo, S("会员积分兑换"))) {
        Info(this, S("您没有该操作的权限。"));
        return;
    }
    // Taken from the panel, so a number typed but not yet looked up is not used.
    const QString card = cardNumber->text().trimmed();
    if (card.isEmpty()) {
        Info(this, S("请输入会员卡号查找"));
        cardNumberEdit->setFocus();
        return;
    }
    const QString typed = pointsEdit->text().trimmed();
    if (typed.isEmpty()) {
        Info(this, S("请输入兑换积分"));
        pointsEdit->setFocus();
        return;
    }
    const QString note = Note();
    if (note.isEmpty()) {
        Info(this, S("请输入积分兑换商品备注"));
        giftMemo->setFocus();
        return;
    }
    const double shown = StrToFloatDef(currentPoints->text().trimmed(), 0);
    const double points = StrToFloatDef(typed, 0);
    // Only a first check against the figure read at lookup. With 100 shown, 150 is refused here
    // while exactly 100 goes on to ExchangePoints.
    if (shown < points) {
        Info(this, memberadmin::NotEnoughText(currentPoints->text().trimmed()));
        pointsEdit->setFocus();
        return;
    }
    // EDatabaseError is caught last, so it takes only what the handlers before it leave. Each
    // handler returns, which keeps the window open with card, points and note in place.
    try {
        memberadmin::ExchangePoints({card, note, points});
    } catch (const EUnreachable &e) {
        Info(this, e.Message());
        return;
    } catch (const memberadmin::NotEnoughPoints &e) {
        // another till changed the points since the lookup: show what the card holds now
        currentPoints->setText(FloatToStr(e.points));
        // Uses the figure carried by the exception, since the one from the lookup is out of date
        // by now.
        Info(this, memberadmin::NotEnoughText(FloatToStr(e.points)));
        pointsEdit->setFocus();
        return;
    } catch (const memberdb::CardNotChanged &e) {
        MessageBox(this, memberadmin::ExchangeErrorText(e.Message()), S("错误"), MB_OK | MB_ICONWARNING);
        return;
    } catch (const EDatabaseError &e) {
        // the reason in plain words; the server's own text goes to the log
        MessageBox(this, memberadmin::ExchangeErrorText(memberdb::RefusalText(e, card)), S("错误"),
                   MB_OK | MB_ICONWARNING);
        return;
    }
    // `card` and `typed` are copies taken earlier, so the message does not depend on the fields
    // cleared below.
    Info(this, memberadmin::ExchangeDoneText(card, typed));
    ShowPlaceholder();
    pointsEdit->clear();
    ClearCard();
    cardNumberEdit->clear();
    cardNumberEdit->setFocus();
    RefreshMemberGrid();
    // A handed-over card is a single task, so the window closes; otherwise it stays open with the
    // focus in the card box.
    if (!handedCard->text().trimmed().isEmpty()) close();
}

// handedCard must be set before ShowModal because FormShow reads it. It is emptied afterwards
// because the same window object is used again: a leftover number would be looked up at the next
// opening and would make confirmClicked close the window.
void ShowPointsExchange(const QString &card) {
    background2->show();
    szjfdh->handedCard->setText(card.trimmed());
    szjfdh->ShowModal();
    szjfdh->handedCard->clear();
}

// Has to run before anything calls these three hooks. Callers then reach the windows through
// MemberWindows() and need not know the functions behind them.
void ConnectMemberAdminWindows() {
    MemberWindows().showRecharge = ShowRecharge;
    MemberWindows().showPointsExchange = ShowPointsExchange;
    MemberWindows().newMemberCard = ShowNewMemberCard;
}
