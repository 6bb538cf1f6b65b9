/*
 * Builds the requests a till sends to the WeChat or Alipay payment pages, reads the text that
 * comes back, and keeps the outcome as a row of paylist. A payment starts with a drawn trade
 * number, which goes into the request, comes back in the reply and is compared again before a
 * success row is written. Page addresses, till and store come from the shared Session().
 * PageLoader holds at most one request at a time and hands its text to onPage, while the parsing
 * and recording functions know nothing of the network. Amounts are compared as whole fen, so that
 * binary fractions decide nothing.
 */
#include "checkout/PayGateway.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/InternetGate.h"

namespace paygw {

namespace {
// Percent-encoding turns '&' and '=' inside a value into %26 and %3D, so a value cannot split the
// field list it is joined into.
QString Enc(const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v.trimmed())); }

// The key may stand anywhere in a piece and the value is the rest after its first occurrence. The
// loop runs on after a hit, so the last matching piece wins; without a match the result is empty.
// Pieces that contain `unless` are passed over.
QString ValueAfter(const QStringList &pieces, const QString &key, const QString &unless = QString()) {
    QString value;
    for (const QString &p : pieces) {
        const int at = p.indexOf(key);
        if (at < 0) continue;
        if (!unless.isEmpty() && p.contains(unless)) continue;
        value = p.mid(at + key.size());
    }
    return value;
}

QString YuanOfFen(qint64 fen) {
    return QString::number(fen / 100) + QLatin1Char('.') + QStringLiteral("%1").arg(fen % 100, 2, 10, QLatin1Char('0'));
}

// A column name cannot be a bound parameter, so it is pasted into the SQL and must be a literal
// from this code; only the value is bound.
bool RowExists(TADOConnection *conn, const char *column, const QString &value) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select 1 from paylist where %1=:v limit 1").arg(QLatin1String(column)));
    q.Param(QStringLiteral("v"), value);
    q.Open();
    return !q.IsEmpty();
}

// Writes either outcome with the same statement. A failure row keeps the bill amount and trade
// number but gets 0 as paid and blanks for what the gateway would have supplied. Database errors
// go up to the caller.
void InsertRow(TADOConnection *conn, const PaymentFacts &f, bool success, const Reply &r) {
    // Read once, so that rqs, sj and rqsj agree even when the row is written around midnight.
    const QDateTime now = qclock::Now();
    const TillSession &s = Session();
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral(
        "insert into paylist (xz,payxz,paybs,rqs,payid,paydh,trade_state,out_trade_no,time_end,pay_amount,"
        "bill_amount,bank_type,fee_type,trade_no,buyer_user_id,sel,txdh,txzt,txje,tcje,fxje,sqtxr,sqtxsj,txr,txsj,"
        "dh,czr,pcname,sj,rqsj,ppid,ppmc,fdid,fd) values (:xz,:payxz,:paybs,:rqs,:payid,:paydh,:trade_state,"
        ":out_trade_no,:time_end,:pay_amount,:bill_amount,:bank_type,:fee_type,:trade_no,:buyer_user_id,:sel,:txdh,"
        ":txzt,:txje,:tcje,:fxje,:sqtxr,:sqtxsj,:txr,:txsj,:dh,:czr,:pcname,:sj,:rqsj,:ppid,:ppmc,:fdid,:fd)"));
    // Chooses which provider's columns are filled: bank_type and fee_type for WeChat,
    // buyer_user_id otherwise.
    const bool wx = f.kind.trimmed() == kWeChat;
    // a success row holds the amount the gateway confirmed (checked against the bill)
    const double paid = success ? static_cast<double>(r.PaidFen()) / 100 : 0;
    q.Param(QStringLiteral("xz"), f.purpose.trimmed());
    q.Param(QStringLiteral("payxz"), f.kind.trimmed());
    q.Param(QStringLiteral("paybs"), success ? QStringLiteral("成功") : QStringLiteral("失败"));
    q.Param(QStringLiteral("rqs"), now.toString(QStringLiteral("yyyyMMdd")));
    q.Param(QStringLiteral("payid"), s.PayId);
    q.Param(QStringLiteral("paydh"), f.tradeNo.trimmed());
    q.Param(QStringLiteral("trade_state"), success ? r.state : QStringLiteral("fail"));
    q.Param(QStringLiteral("out_trade_no"), success ? r.outTradeNo : QString());
    q.Param(QStringLiteral("time_end"), success ? r.timeEnd : QString());
    q.Param(QStringLiteral("pay_amount"), paid);
    q.Param(QStringLiteral("bill_amount"), AmountOf(f.billAmount));
    q.Param(QStringLiteral("bank_type"), success && wx ? r.bankType : QString());
    q.Param(QStringLiteral("fee_type"), success && wx ? r.feeType : QString());
    q.Param(QStringLiteral("trade_no"), success ? r.gatewayTradeNo : QString());
    q.Param(QStringLiteral("buyer_user_id"), success && !wx ? r.buyerUserId : QString());
    q.Param(QStringLiteral("sel"), 0);
    q.Param(QStringLiteral("txdh"), QString());
    q.Param(QStringLiteral("txzt"), QStringLiteral("未提现"));
    q.Param(QStringLiteral("txje"), 0);
    q.Param(QStringLiteral("tcje"), 0);
    q.Param(QStringLiteral("fxje"), 0);
    q.Param(QStringLiteral("sqtxr"), QString());
    q.Param(QStringLiteral("sqtxsj"), QVariant(QMetaType::fromType<QDateTime>()));
    q.Param(QStringLiteral("txr"), QString());
    q.Param(QStringLiteral("txsj"), QVariant(QMetaType::fromType<QDateTime>()));
    q.Param(QStringLiteral("dh"), QString());
    q.Param(QStringLiteral("czr"), s.UserName);
    q.Param(QStringLiteral("pcname"), s.TillName);
    q.Param(QStringLiteral("sj"), now);
    q.Param(QStringLiteral("rqsj"), now.toString(QStringLiteral("yyyyMMddHHmmss")));
    q.Param(QStringLiteral("ppid"), s.BrandId);
    q.Param(QStringLiteral("ppmc"), s.BrandName);
    q.Param(QStringLiteral("fdid"), s.StoreId);
    q.Param(QStringLiteral("fd"), s.StoreName);
    q.ExecSQL();
}
}  // namespace

// Store id, then 17 digits: date (6), serial (5), random (6). For store "12" on 11 December 2026,
// sequence value 1234567 and random 42 give "12" + "261211" + "34567" + "000042". The serial
// repeats after 100000 draws, and the random part keeps such numbers apart. IsTillTradeNo relies
// on these widths, so change both together.
QString DrawTradeNo(TADOConnection *conn, const QString &storeId, const QDateTime &at) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select nextval('paylist_trade_seq') as n"));
    q.Open();
    const qint64 serial = q["n"].AsLargeInt() % 100000;
    const quint32 random = QRandomGenerator::system()->bounded(1000000u);
    return storeId.trimmed() + at.toString(QStringLiteral("yyMMdd")) + QStringLiteral("%1").arg(serial, 5, 10, QLatin1Char('0')) +
           QStringLiteral("%1").arg(random, 6, 10, QLatin1Char('0'));
}

// Checks the shape DrawTradeNo produces: this store's id and exactly 17 ASCII digits. Whether the
// date digits form a real date is not examined.
bool IsTillTradeNo(const QString &tradeNo, const QString &storeId) {
    const QString t = tradeNo.trimmed(), store = storeId.trimmed();
    if (t.size() != store.size() + 17 || !t.startsWith(store)) return false;
    for (QChar c : t.mid(store.size()))
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

double AmountOf(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : -1;
}

// Works on the digits themselves, without floating point. "12.5" splits into "12" and "5", the
// part is padded to "50", and the result is 1250. Text such as "12.", ".5", "1.234", "-1" or "1e3"
// gives -1. The limit of 12 whole digits keeps the multiplication well inside qint64.
qint64 ExactFen(const QString &yuanText) {
    const QString t = yuanText.trimmed();
    const int dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot), part = dot < 0 ? QString() : t.mid(dot + 1);
    if (whole.isEmpty() || whole.size() > 12 || part.size() > 2 || (dot >= 0 && part.isEmpty())) return -1;
    for (QChar c : whole + part)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    return whole.toLongLong() * 100 + (part + QStringLiteral("00")).left(2).toLongLong();
}

QString FenText(const QString &yuanText) {
    // Rounding is needed because 0.29 * 100 is slightly below 29 in a double, and the cast alone
    // would cut it to 28.
    const double fen = std::round(AmountOf(yuanText) * 100);
    return QString::number(static_cast<qint64>(fen));
}

// PayUrls is read by position: WeChat payment, Alipay payment, WeChat query, Alipay query. With
// fewer than four entries no page is given, even if the wanted one is present.
QString PayPage(const QString &kind) {
    const QStringList &p = Session().PayUrls;
    if (p.size() < 4) return {};
    if (kind.trimmed() == kWeChat) return p[0];
    if (kind.trimmed() == kAlipay) return p[1];
    return {};
}

QString QueryPage(const QString &kind) {
    const QStringList &p = Session().PayUrls;
    if (p.size() < 4) return {};
    if (kind.trimmed() == kWeChat) return p[2];
    if (kind.trimmed() == kAlipay) return p[3];
    return {};
}

// The providers take different units: for "12.50" WeChat is sent amount=1250 in fen, Alipay
// total_amount=12.50 as typed. A kind that is neither yields an empty request, which the caller
// has to expect.
PayRequest PayRequestOf(const QString &kind, const QString &merchantId, const QString &code, const QString &tradeNo,
                        const QString &amountText) {
    QList<QPair<QString, QString>> fields;
    if (kind.trimmed() == kWeChat)
        fields = {{QStringLiteral("auth_code"), code}, {QStringLiteral("amount"), FenText(amountText)},
                  {QStringLiteral("body"), QStringLiteral("KVOPay")}, {QStringLiteral("userid"), merchantId},
                  {QStringLiteral("out_trade_no"), tradeNo}};
    else if (kind.trimmed() == kAlipay)
        fields = {{QStringLiteral("userid"), merchantId}, {QStringLiteral("out_trade_no"), tradeNo},
                  {QStringLiteral("subject"), QStringLiteral("KVOPay")}, {QStringLiteral("total_amount"), amountText},
                  {QStringLiteral("auth_code"), code}};
    else
        return {};
    QStringList pairs;
    for (const auto &f : fields) pairs << f.first + QLatin1Char('=') + Enc(f.second);
    return {PayPage(kind), pairs.join(QLatin1Char('&')).toLatin1()};
}

QString QueryUrl(const QString &kind, const QString &merchantId, const QString &tradeNo) {
    const QString page = QueryPage(kind);
    if (page.isEmpty()) return {};
    return page + QStringLiteral("?&userid=") + Enc(merchantId) + QStringLiteral("&out_trade_no=") + Enc(tradeNo);
}

// Splits the plain text at '&' and picks values by the provider's key names, without
// percent-decoding. A missing key leaves its field empty, and the checks in AcceptPaid deal with
// that.
Reply ReadReply(const QString &text, bool weChatKeys) {
    Reply r;
    r.weChat = weChatKeys;
    r.pieces = text.trimmed().split(QLatin1Char('&'), Qt::SkipEmptyParts);
    const QStringList &p = r.pieces;
    r.outTradeNo = ValueAfter(p, QStringLiteral("out_trade_no="));
    if (weChatKeys) {
        r.state = ValueAfter(p, QStringLiteral("trade_state="));
        r.timeEnd = ValueAfter(p, QStringLiteral("time_end="));
        r.gatewayTradeNo = ValueAfter(p, QStringLiteral("transaction_id="));
        r.bankType = ValueAfter(p, QStringLiteral("bank_type="));
        r.feeType = ValueAfter(p, QStringLiteral("fee_type="));
        r.totalFee = ValueAfter(p, QStringLiteral("total_fee="));
    } else {
        r.state = ValueAfter(p, QStringLiteral("msg="));
        r.timeEnd = ValueAfter(p, QStringLiteral("gmt_payment="));
        // "trade_no=" is also found inside "out_trade_no=". Without the exclusion,
        // "trade_no=77&out_trade_no=12" would yield 12, the till's own number, because the last
        // match wins.
        r.gatewayTradeNo = ValueAfter(p, QStringLiteral("trade_no="), QStringLiteral("out_trade_no="));
        r.totalAmount = ValueAfter(p, QStringLiteral("total_amount="));
        r.buyerUserId = ValueAfter(p, QStringLiteral("buyer_user_id="));
    }
    return r;
}

// WeChat's total_fee is already whole fen, while Alipay's total_amount is yuan text and goes
// through ExactFen. A missing or malformed amount is -1, which can never equal a positive bill.
qint64 Reply::PaidFen() const {
    if (!weChat) return ExactFen(totalAmount);
    const QString t = totalFee.trimmed();
    if (t.isEmpty() || t.size() > 14) return -1;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
    return t.toLongLong();
}

// The raw pieces come first, then a blank line and the captioned values that are not empty.
// WeChat's fee has no caption and shows only among the raw pieces.
QStringList Reply::MemoLines() const {
    QStringList lines = pieces;
    lines << QString();
    auto add = [&lines](const char *caption, const QString &v) {
        if (!v.isEmpty()) lines << QString::fromUtf8(caption) + v;
    };
    if (weChat) {
        add("微信交易状态：", state);
        add("微信商户交易单号：", outTradeNo);
        add("微信交易时间：", timeEnd);
        add("微信生成单号：", gatewayTradeNo);
        add("微信银行：", bankType);
        add("微信币种：", feeType);
    } else {
        add("支付宝交易状态：", state);
        add("支付宝商户交易单号：", outTradeNo);
        add("支付宝交易时间：", timeEnd);
        add("支付宝支付金额：", totalAmount);
        add("支付宝生成单号：", gatewayTradeNo);
        add("支付宝顾客支付账号ID：", buyerUserId);
    }
    return lines;
}

// Checks run from the echoed number through amount and transaction id to uniqueness, and the first
// that fails sets the verdict and leaves no row. reply.state is stored but not tested here, so the
// caller must already have taken the reply as a paid one.
AcceptResult AcceptPaid(TADOConnection *conn, const PaymentFacts &facts, const Reply &reply) {
    AcceptResult res;
    if (reply.outTradeNo != facts.tradeNo.trimmed()) {
        res.verdict = Acceptance::EchoDiffers;
        return res;
    }
    const qint64 asked = static_cast<qint64>(std::round(AmountOf(facts.billAmount) * 100));
    const qint64 paid = reply.PaidFen();
    // The test for a positive bill matters on its own: a bill of 0 with a reply of 0 would
    // otherwise match. An unreadable bill amount becomes -100 and is refused here too.
    if (paid != asked || asked <= 0) {
        res.verdict = Acceptance::AmountDiffers;
        res.mismatch = QStringLiteral("支付服务器返回的支付金额与本次应付金额不符，本次支付没有记为成功！\r\n应付：") +
                       YuanOfFen(asked) + QStringLiteral("元；返回：") +
                       (paid < 0 ? QStringLiteral("没有金额") : YuanOfFen(paid) + QStringLiteral("元")) +
                       QStringLiteral("。\r\n请核对顾客手机上的支付记录。");
        return res;
    }
    if (reply.gatewayTradeNo.trimmed().isEmpty()) {
        res.verdict = Acceptance::NoTransactionId;
        res.mismatch = QStringLiteral("支付服务器没有返回支付交易号，本次支付没有记为成功！\r\n请核对顾客手机上的支付记录。");
        return res;
    }
    try {
        // The paydh lookup also finds failure rows, so a number once recorded as failed is not
        // unique any more. A lookup that throws ends in the catch below like a failed insert,
        // leaving the verdict untouched.
        if (RowExists(conn, "paydh", facts.tradeNo.trimmed()) || RowExists(conn, "out_trade_no", reply.outTradeNo)) {
            res.verdict = Acceptance::NotUnique;
            return res;
        }
        InsertRow(conn, facts, true, reply);
    } catch (const std::exception &e) {
        // The customer has paid: the payment counts, the cashier is told the number.
        res.insertError = QString::fromUtf8(e.what());
        qWarning("payment %s paid but not recorded: %s", qPrintable(facts.tradeNo), e.what());
    }
    return res;
}

// Unlike RowExists on paydh, this ignores failure rows. A database error is not caught here, so it
// cannot be mistaken for "no row".
bool SuccessRowExists(TADOConnection *conn, const QString &tradeNo) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select 1 from paylist where paydh=:paydh and paybs=:paybs limit 1"));
    q.Param(QStringLiteral("paydh"), tradeNo.trimmed());
    q.Param(QStringLiteral("paybs"), QStringLiteral("成功"));
    q.Open();
    return !q.IsEmpty();
}

// True means a row with this number, of either outcome, was there already. False covers both a row
// just written and a database error, which is only logged.
bool RecordFailure(TADOConnection *conn, const PaymentFacts &facts) {
    try {
        if (RowExists(conn, "paydh", facts.tradeNo.trimmed())) return true;
        InsertRow(conn, facts, false, Reply{});
    } catch (const std::exception &e) {
        qWarning("payment %s: failure row not written: %s", qPrintable(facts.tradeNo), e.what());
    }
    return false;
}

Waits &PaymentWaits() {
    static Waits waits;
    return waits;
}

QString PageText(const QByteArray &body) {
    const QString s = QString::fromUtf8(body);
    // Text without '<' bypasses the HTML parser, which would collapse whitespace and interpret '&'
    // sequences.
    if (!s.contains(QLatin1Char('<'))) return s.trimmed();
    return QTextDocumentFragment::fromHtml(s).toPlainText().trimmed();
}

// ---------------------------------------------------------------- PageLoader

PageLoader::PageLoader(QObject *parent, int timeoutMs)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)), m_timeoutMs(timeoutMs) {}

PageLoader::~PageLoader() { Blank(); }

// Blank comes first so that an earlier request can no longer report. The address, method and body
// are kept for Reload to repeat.
void PageLoader::Load(const QString &url) {
    Blank();
    m_url = url;
    m_post = false;
    m_body.clear();
    Send();
}

void PageLoader::Post(const QString &url, const QByteArray &body) {
    Blank();
    m_url = url;
    m_post = true;
    m_body = body;
    Send();
}

// Expects Blank to have run, since m_reply is overwritten without releasing an earlier reply.
void PageLoader::Send() {
    m_status = QStringLiteral("正在打开网页");
    const QUrl url(m_url);
    if (!GatewayUrlAllowed(url)) {
        // reported like a page that could not be loaded, after this call returns
        const int mine = ++m_refused;
        // Any later Blank raises m_refused and so cancels this report. If Blank made it 1 and the
        // refusal 2, the next Load makes it 3, and the waiting timer finds 3 instead of 2 and
        // returns. Passing `this` as context drops the timer with the loader.
        QTimer::singleShot(0, this, [this, mine] {
            if (mine != m_refused) return;
            m_status = QStringLiteral("完成");
            if (onPage) onPage(QStringLiteral("无法显示此页 (支付服务器必须使用https连接)"), false);
        });
        return;
    }
    QNetworkRequest req = GatewayRequest(url, m_timeoutMs);
    QNetworkReply *reply;
    if (m_post) {
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = m_nam->post(req, m_body);
    } else {
        reply = m_nam->get(req);
    }
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { Finished(reply); });
}

// Sends the last request again, a POST with its body included; before any Load or Post it does
// nothing.
void PageLoader::Reload() {
    if (m_url.isEmpty()) return;
    Blank();
    Send();
}

// Drops the running request without calling onPage. Disconnecting must precede abort(), which
// emits finished and would otherwise report the cancelled request as a failed page. The address
// stays, so Reload still works afterwards.
void PageLoader::Blank() {
    ++m_refused;
    QNetworkReply *r = m_reply;
    m_reply = nullptr;
    if (r) {
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void PageLoader::Finished(QNetworkReply *reply) {
    if (reply != m_reply) return;
    m_reply = nullptr;
    // deleteLater is required because this runs inside the reply's own signal; the body can still
    // be read below.
    reply->deleteLater();
    m_status = QStringLiteral("完成");
    const bool ok = reply->error() == QNetworkReply::NoError;
    const QString text = ok ? PageText(reply->readAll())
                            : QStringLiteral("无法显示此页 (%1)").arg(reply->errorString());
    // Called last, with m_reply already cleared, so the callback may start the next Load or Post
    // itself.
    if (onPage) onPage(text, ok);
}

}  // namespace paygw
