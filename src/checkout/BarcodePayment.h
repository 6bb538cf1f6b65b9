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

// 微信支付宝支付: the barcode payment window.
class TWPay : public TForm {
    Q_OBJECT
public:
    TWPay();
    QLabel *titleKind;    // kind in the title line, red
    QLabel *amountKind;    // kind in the amount line
    QLabel *amountYuan;    // amount in yuan
    QLabel *purposeLabel;   // purpose, hidden: "消费" or "会员卡充值"
    QLabel *scanPrompt;    // "请刷顾客手机支付条码："
    QLineEdit *payCodeEdit;  // the customer's payment code
    QPushButton *closeButton;  // "关闭"
    QPushButton *confirmButton;  // "确认", hidden
    // diagnostics, out of sight
    QLabel *pageStatus, *serverStatus;
    QLineEdit *pageText;
    QPlainTextEdit *replyMemo;
    QPushButton *hiddenCloseButton;  // "close"

    int PayResult = 0;
    QString TradeNo, WxTradeNo, AliTradeNo;

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void ProbeAnswer(const QString &text);
    bool payCodeKeyPress(QChar key);
    void confirmClicked();
    void PayAnswer(const QString &text, bool ok);
    bool ParsePayReply(const QString &text);
    void closeClicked();

    paygw::PageLoader *probe;    // asks whether the gateway answers
    paygw::PageLoader *request;  // the payment request

private:
    void CloseSoon();
    int m_showing = 0;
};

// 微信支付宝收款查单: the payment query window.
class TWPayCd : public TForm {
    Q_OBJECT
public:
    TWPayCd();
    QLabel *tradeNumber;  // trade number, hidden
    QLabel *kindLabel;  // kind, hidden
    QLabel *statusLabel;  // status line, red
    QLabel *refusedCount;  // count of answers not accepted, hidden
    QPushButton *failedButton;  // "确认支付失败"
    QPlainTextEdit *replyMemo;
    QTimer *pollTimer;
    paygw::PageLoader *queryLoader;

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
    void pollTimerFired();
    void QueryAnswer(const QString &text, bool ok);
    bool ParseQueryReply(const QString &text);
    void failedClicked();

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
