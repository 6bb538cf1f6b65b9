#pragma once
// The WeChat/Alipay barcode payment window and the payment query window that
// keeps asking the gateway about a payment the first answer left open.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "checkout/PayGateway.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class TWPay : public TForm {
    Q_OBJECT
public:
    TWPay();
    QLabel *RzLabel2;    // kind in the title line, red
    QLabel *RzLabel5;    // kind in the amount line
    QLabel *RzLabel6;    // amount in yuan
    QLabel *RzLabel11;   // purpose, hidden: "消费" or "会员卡充值"
    QLabel *RzLabel3;    // "请刷顾客手机支付条码："
    QLineEdit *RzEdit1;  // the customer's payment code
    QPushButton *BitBtn1;  // "关闭"
    QPushButton *BitBtn2;  // "确认", hidden
    // diagnostics, out of sight
    QLabel *RzLabel7, *RzLabel9;
    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;
    QPushButton *Button1;  // "close"

    int PayResult = 0;
    QString TradeNo, WxTradeNo, AliTradeNo;

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void ProbeAnswer(const QString &text);
    bool RzEdit1KeyPress(QChar key);
    void BitBtn2Click();
    void PayAnswer(const QString &text, bool ok);
    bool ParsePayReply(const QString &text);
    void BitBtn1Click();

    paygw::PageLoader *probe;    // WebBrowser2
    paygw::PageLoader *request;  // WebBrowser1

private:
    void CloseSoon();
    int m_showing = 0;
};

class TWPayCd : public TForm {
    Q_OBJECT
public:
    TWPayCd();
    QLabel *RzLabel1;  // trade number, hidden
    QLabel *RzLabel7;  // kind, hidden
    QLabel *RzLabel6;  // status line, red
    QLabel *RzLabel8;  // count of answers not accepted, hidden
    QPushButton *BitBtn1;  // "确认支付失败"
    QPlainTextEdit *Memo1;
    QTimer *Timer1;
    paygw::PageLoader *WebBrowser1;

    int QueryResult = 0;

    // What the gateway's answers have told of the payment: nothing readable
    // yet (or every answer lost), the customer still paying, or not paid
    // (an answer about this trade number with a state that is not paid).
    enum class Known { Nothing, Paying, NotPaid };
    Known Told() const { return m_known; }
    // Milliseconds from the opening to the answer that settled the payment
    // (paid and recorded, or not paid); -1 while none has.
    qint64 SettledAfterMs() const { return m_settledAfter; }

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void Timer1Timer();
    void QueryAnswer(const QString &text, bool ok);
    bool ParseQueryReply(const QString &text);
    void BitBtn1Click();

private:
    QString QueryRequest() const;
    void CloseSoon();
    void ShowUncertain();
    void Settled();
    int m_showing = 0;
    bool m_fresh = true;
    int m_count = 0;
    Known m_known = Known::Nothing;
    QElapsedTimer m_open;
    qint64 m_settledAfter = -1;
};

inline constexpr LazyWindow<TWPay> wpay{};
inline constexpr LazyWindow<TWPayCd> wpaycd{};

// One gateway payment of `amount` yuan by `kind` ("微信" or "支付宝") for
// `purpose` ("消费" or "会员卡充值"): the payment window's result (1 paid, 0 not)
// and its trade number in `tradeNo`.
int ShowGatewayPayment(const QString &kind, const QString &amount, const QString &purpose, QString *tradeNo = nullptr);
