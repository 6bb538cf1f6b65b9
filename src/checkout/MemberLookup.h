#pragma once
// The member lookup (swipe a card or type a card or phone number; the card
// found is attached to the open order) and the chooser the member button
// opens when a card is already attached (view, swipe again, take it off).
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QScrollArea>
#include <QVector>

#include "checkout/MemberStore.h"
#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// 查找会员/会员刷卡: the member lookup.
class Thyks : public TDiningDialog {
    Q_OBJECT
public:
    Thyks();
    QLabel *prompt;   // prompt
    QLineEdit *cardEdit; // card or phone number
    QLabel *keypadHeading;   // keypad heading
    QMap<QString, QPushButton *> Keys;  // BNum0..BNum9, BNumd ("00"), BNumt ("退格")
    QPushButton *detachButton;  // "取消会员"
    QPushButton *okButton;  // "确定"
    QPushButton *closeIcon;       // close
    QString AttachedCard;      // the card this showing attached, empty when none

    void FormShow() override;
    bool cardKeyPress(QChar key);
    void keyClicked(QPushButton *key);
    void okClicked();
    void detachClicked();
};

// 会员卡操作选择: what to do with the card already on the order.
class Thyks2 : public TForm {
    Q_OBJECT
public:
    Thyks2();
    QPushButton *viewButton;  // view the card (caption set by the opener)
    QPushButton *swipeAgainButton;  // "重新刷会员卡"
    QPushButton *detachButton;  // "取消当前会员卡"
    QPushButton *closeIcon;
    enum class Choice { None, View, Swipe, Detach };
    Choice Chosen = Choice::None;

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void viewClicked();
    void swipeAgainClicked();
    void detachClicked();

protected:
    void mousePressEvent(QMouseEvent *e) override;
};

// 选择会员卡: the cards of more than one store of the brand that a card or
// phone number found, one per store, this store's first: each a button with
// its number, name, store and balance; the cashier taps the customer's.
class TCardChoice : public TDiningDialog {
    Q_OBJECT
public:
    TCardChoice();
    QLabel *prompt;
    QScrollArea *cardArea;              // the card buttons, scrolled past four
    QVector<QPushButton *> cardButtons;  // cardButton0, cardButton1... in the order given
    QPushButton *cancelButton;           // "取消"
    QPushButton *closeIcon;
    int Chosen = -1;                     // the button tapped, -1 for none

    // One button per card, the window as tall as they need (four at most in view).
    void Fill(const QVector<members::CardMatch> &matches);
    void FormShow() override;
    void FormClose() override;
    void cardClicked(int i);
};

inline constexpr LazyWindow<Thyks> hyks{};
inline constexpr LazyWindow<Thyks2> hyks2{};
inline constexpr LazyWindow<TCardChoice> cardChoice{};

// The text of a card's button in the chooser: "8800555  李娜先生" over
// "江北店（本店）  余额：150元".
QString CardChoiceCaption(const members::CardMatch &m);
// Shows the chooser of `matches` over the second grey layer; the index of
// the card chosen, -1 when the cashier chose none.
int ChooseCard(const QVector<members::CardMatch> &matches);

// Opens the lookup over the grey layer; when it attached a card the card
// viewer follows. Returns the card attached, empty when none.
QString ShowMemberLookup();
// The chooser over the second grey layer, its view button captioned
// `viewCaption`; then what was chosen (the viewer, the lookup through the
// member command, or taking the card off).
void ShowMemberActions(const QString &viewCaption);

// Before a card is looked up or changed: opens the member link again when it
// is gone; when the brand's database still cannot be reached, says so in a
// box owned by `owner` and returns false.
bool BrandCardsReachable(QWidget *owner);
