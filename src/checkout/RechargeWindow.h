#pragma once
// The member card recharge: find the card, choose one or two payment methods,
// type the amounts, see the bonus and what reaches the card, confirm. WeChat
// and Alipay legs go through the payment window; the booking, then the
// top-up receipt.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVector>

#include "dining/DiningShared.h"
#include "ui/LazyWindow.h"

class QComboBox;

// 会员卡充值: the member card recharge.
class Tszhykcz : public TDiningDialog {
    Q_OBJECT
public:
    Tszhykcz();
    QPushButton *closeIcon;
    QLabel *handedCard;          // card handed over by the opener, hidden
    QLineEdit *cardEdit;         // card number
    QPushButton *lookUpButton;      // "确定"
    QLabel *cardNumber, *memberName, *addressForm, *balance;  // number, name, address form, balance
    QPushButton *zf[9];         // zf[1]..zf[8], payment methods
    QWidget *singleMethodPanel;         // one method
    QLabel *zfp1;
    QLineEdit *singleAmountEdit;
    QWidget *twoMethodsPanel;         // two methods
    QLabel *zfp2, *zfp3;
    QLineEdit *firstAmountEdit, *secondAmountEdit;
    QLabel *bonusLabel;     // bonus
    QLabel *creditedLabel;  // credited total
    QPushButton *bjz[19];       // bjz[1]..bjz[18], keypad
    QComboBox *firstMethodList, *secondMethodList;  // unused method lists, hidden
    QLineEdit *spareEdit;         // hidden

    QString PayMethod1, PayMethod2;
    QString KeypadTarget;  // "firstAmountEdit", "secondAmountEdit" or "singleAmountEdit"

    // A gateway leg paid while the window is open; a retry uses it again.
    struct PaidLeg {
        QString method, amount, tradeNo;
    };
    QVector<PaidLeg> PaidLegs;

    void FormShow() override;
    void FormClose() override;
    bool cardKeyPress(QChar key);
    void lookUpClicked();
    void methodClicked(int i);
    void ShowPaymentPanels();
    bool AmountKeyPress(QLineEdit *edit, QChar key);
    void AmountChange();
    void keypadClicked(int i);
    void confirmClicked();

    static QString PaidLegWarning(const PaidLeg &leg);

private:
    void buildHiddenFields();
    void buildCardPanel();
    void buildMethodButtons();
    void buildAmounts();  // one method or two, the bonus and what reaches the card
    void buildKeypad();
    QLineEdit *Target();
    bool PayLeg(const QString &method, const QString &amount);
    bool m_showing = false;
};

inline constexpr LazyWindow<Tszhykcz> szhykcz{};

// Opens the recharge over the grey layer, with `card` looked up when given.
void ShowRecharge(const QString &card);
