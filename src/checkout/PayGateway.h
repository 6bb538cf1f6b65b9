#pragma once
// WeChat and Alipay barcode payments through the payment gateway: the
// requests, the trade number, the reply reader, the verification of a paid
// answer, the payment records in `paylist`, and the page loader the payment
// windows share (verified channel only, see GatewayUrlAllowed). No windows here.
#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TADOConnection;
class QNetworkAccessManager;
class QTimer;

namespace paygw {

inline const QString kWeChat = QStringLiteral("微信");
inline const QString kAlipay = QStringLiteral("支付宝");

// A new trade number of this store: the trimmed store id and 17 digits, the
// date "yyMMdd" of `at`, five digits of a sequence of the store's database
// (never drawn twice) and six random digits (nobody can tell the next one).
// Throws EDatabaseError when the sequence cannot be drawn.
QString DrawTradeNo(TADOConnection *conn, const QString &storeId, const QDateTime &at);
// The trade numbers this till makes: the trimmed store id followed by 17 digits.
bool IsTillTradeNo(const QString &tradeNo, const QString &storeId);
// Yuan text to fen in shortest decimal form ("38.5" -> "3850").
QString FenText(const QString &yuanText);
// A yuan text with at most two decimals as whole fen ("38.5" -> 3850), -1 when
// it is anything else (empty, negative, three decimals, not a number).
qint64 ExactFen(const QString &yuanText);
// A money text as a number, -1 when it is not one.
double AmountOf(const QString &text);

// Gateway pages of a kind (from Session().PayUrls), empty for another kind.
QString PayPage(const QString &kind);
QString QueryPage(const QString &kind);
// A pay request: posted to the kind's pay page, every value in the
// form-encoded body (the customer's code never travels in a URL).
struct PayRequest {
    QString url;
    QByteArray body;
};
PayRequest PayRequestOf(const QString &kind, const QString &merchantId, const QString &code, const QString &tradeNo,
                        const QString &amountText);
// Values are percent-encoded (digits and letters stay as they are).
QString QueryUrl(const QString &kind, const QString &merchantId, const QString &tradeNo);

// One reply read with the keys of one kind.
struct Reply {
    bool weChat = false;
    QStringList pieces;
    QString state, outTradeNo, timeEnd, gatewayTradeNo, totalAmount, bankType, feeType, buyerUserId;
    QString totalFee;  // WeChat: the amount paid in fen
    // The amount paid as the reply states it, in fen; -1 when it states none.
    qint64 PaidFen() const;
    bool Paid() const { return state == QStringLiteral("SUCCESS") || state == QStringLiteral("Success"); }
    // The pieces, an empty line and one captioned line per field found.
    QStringList MemoLines() const;
};
Reply ReadReply(const QString &text, bool weChatKeys);
// A pay reply is read with the WeChat keys when it carries "bank_type=".
inline bool PayReplyIsWeChat(const QString &text) { return text.contains(QStringLiteral("bank_type=")); }

// What the record of one payment needs besides the reply.
struct PaymentFacts {
    QString purpose;     // "消费" or "会员卡充值"
    QString kind;        // "微信" or "支付宝"
    QString tradeNo;     // own trade number
    QString billAmount;  // the amount the payment window shows
};

enum class Acceptance { Accepted, EchoDiffers, AmountDiffers, NoTransactionId, NotUnique };
struct AcceptResult {
    Acceptance verdict = Acceptance::Accepted;
    QString insertError;  // the success row could not be written (the payment still counts as paid)
    QString mismatch;     // AmountDiffers, NoTransactionId: what the cashier is told
};
// Checks a paid answer (own trade number echoed, the amount asked to the fen,
// a gateway transaction id, neither number recorded before) and writes its
// success row with the amount and the transaction id of the reply.
AcceptResult AcceptPaid(TADOConnection *conn, const PaymentFacts &facts, const Reply &reply);
// The cashier's failure declaration: a failure row unless a row for the
// trade number exists. True when a row for the number existed already.
bool RecordFailure(TADOConnection *conn, const PaymentFacts &facts);
// A paylist row for the trade number exists with paybs "成功".
bool SuccessRowExists(TADOConnection *conn, const QString &tradeNo);

// How long the payment windows wait: for the gateway's page before a code
// is taken, for the answer to a payment, for the answer to one query, between
// two queries (after a wrong password), and how long a payment may stay
// uncertain before the query window tells the cashier to look at the
// customer's phone. Tests and benches set them.
struct Waits {
    int probeAnswerMs = 30000;
    int payAnswerMs = 15000;
    int queryAnswerMs = 5000;
    int queryTickMs = 3000;
    int slowTickMs = 5000;
    int uncertainMs = 60000;
};
Waits &PaymentWaits();

// Body of a page as text: HTML reduced to its text, trimmed.
QString PageText(const QByteArray &body);

// Loads gateway pages, one at a time, asynchronously on the event loop. A
// finished page calls `onPage` with its text and true; a network error or no
// answer within the time-out calls it with an error page text and false.
class PageLoader : public QObject {
public:
    explicit PageLoader(QObject *parent = nullptr, int timeoutMs = 30000);
    ~PageLoader() override;
    std::function<void(const QString &text, bool ok)> onPage;
    void Load(const QString &url);
    // Posts a form-encoded body to `url`.
    void Post(const QString &url, const QByteArray &body);
    void Reload();  // the last request again
    void SetTimeout(int ms) { m_timeoutMs = ms; }
    void Blank();   // "about:blank": drops a pending reply
    bool Pending() const { return m_reply != nullptr; }
    QString Url() const { return m_url; }
    QString Status() const { return m_status; }

private:
    void Finished(QNetworkReply *reply);
    void Send();
    QNetworkAccessManager *m_nam;
    QPointer<QNetworkReply> m_reply;
    QString m_url, m_status;
    QByteArray m_body;
    bool m_post = false;
    int m_refused = 0;  // refusals waiting to be reported, dropped by Blank()
    int m_timeoutMs;
};

}  // namespace paygw
