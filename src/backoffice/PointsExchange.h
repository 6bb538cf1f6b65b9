#pragma once
// The points exchange: find a card, take points for a gift and note the gift.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "会员卡积分兑换礼品" (积分兑换): points for a gift.
class Tszjfdh : public TMemberDialog {
    Q_OBJECT
public:
    Tszjfdh();
    QPushButton *titleBar;
    QLabel *handedCard;           // card handed over by the opener, hidden
    QLineEdit *cardNumberEdit;         // card number
    QPushButton *findButton;   // "查询"
    QLabel *cardNumber, *memberName, *memberTitle, *currentPoints;  // number, name, address form, points
    QLineEdit *pointsEdit;         // points to exchange
    QPlainTextEdit *giftMemo;    // gift note
    QPushButton *confirmButton;   // "确定"

    static QString Placeholder();  // "请输入积分兑换商品备注"
    // The note as typed; empty while the placeholder shows.
    QString Note() const;

    void FormShow() override;
    bool cardNumberKeyPress(QChar key);
    bool pointsKeyPress(QChar key);
    void giftMemoEnter();
    void giftMemoExit();
    void confirmClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowPlaceholder();
    void ClearCard();
};

inline constexpr LazyWindow<Tszjfdh> szjfdh{};

// Opens the exchange over the grey layer, with `card` looked up when given
// (the window then closes after a successful exchange).
void ShowPointsExchange(const QString &card);

// Fills the member windows' hooks of the till: the recharge and the points
// exchange of a card, and the card editor on a new card.
void ConnectMemberAdminWindows();
