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

class Tszhykcz : public TDiningDialog {
    Q_OBJECT
public:
    Tszhykcz();
    QPushButton *Image2;
    QLabel *RzLabel20;          // card handed over by the opener, hidden
    QLineEdit *RzEdit4;         // card number
    QPushButton *BitBtn13;      // "确定"
    QLabel *RzLabel4, *RzLabel5, *RzLabel13, *RzLabel9;  // number, name, address form, balance
    QPushButton *zf[9];         // zf[1]..zf[8], payment methods
    QWidget *RzPanel16;         // one method
    QLabel *zfp1;
    QLineEdit *RzEdit7;
    QWidget *RzPanel15;         // two methods
    QLabel *zfp2, *zfp3;
    QLineEdit *RzEdit5, *RzEdit6;
    QLabel *RzLabel16;          // bonus
    QLabel *RzLabel11;          // credited total
    QPushButton *bjz[19];       // bjz[1]..bjz[18], keypad
    QComboBox *RzComboBox1, *RzComboBox2;  // unused method lists, hidden
    QLineEdit *RzEdit3;         // hidden

    QString PayMethod1, PayMethod2;
    QString KeypadTarget;  // "RzEdit5", "RzEdit6" or "RzEdit7"

    // A gateway leg paid while the window is open; a retry uses it again.
    struct PaidLeg {
        QString method, amount, tradeNo;
    };
    QVector<PaidLeg> PaidLegs;

    void FormShow() override;
    void FormClose() override;
    bool RzEdit4KeyPress(QChar key);
    void BitBtn13Click();
    void zfClick(int i);
    void ShowPaymentPanels();
    bool AmountKeyPress(QLineEdit *edit, QChar key);
    void AmountChange();
    void bjzClick(int i);
    void bjz18Click();

    static QString PaidLegWarning(const PaidLeg &leg);

private:
    QLineEdit *Target();
    bool PayLeg(const QString &method, const QString &amount);
    bool m_showing = false;
};

inline constexpr LazyWindow<Tszhykcz> szhykcz{};

// Opens the recharge over the grey layer, with `card` looked up when given.
void ShowRecharge(const QString &card);
