#pragma once
// The member lookup (swipe a card or type a card or phone number; the card
// found is attached to the open order) and the chooser the member button
// opens when a card is already attached (view, swipe again, take it off).
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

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

inline constexpr LazyWindow<Thyks> hyks{};
inline constexpr LazyWindow<Thyks2> hyks2{};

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
