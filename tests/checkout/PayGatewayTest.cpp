// The payment gateway: requests, replies, payment records, and the payment
// and query windows against a fake gateway on 127.0.0.1.
#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QSet>
#include <QTest>

#include "checkout/PayGateway.h"
#include "checkout/BarcodePayment.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/PaySteps.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "support/Wait.h"
#include "sync/InternetGate.h"

namespace {

// Decodes literals explicitly as UTF-8, so the Chinese labels, messages and database values
// compared below do not depend on a default character conversion.
QString S(const char *u) { return QString::fromUtf8(u); }
const QString kWxPay = QStringLiteral("/app/weixin/example/micropay.php");
const QString kAliPay = QStringLiteral("/app/ali/f2fpay/barpay_test.php");
const QString kWxQuery = QStringLiteral("/app/weixin/example/orderquery.php");
const QString kAliQuery = QStringLiteral("/app/ali/f2fpay/query_test.php");
// Six digits of store id and 17 more make the 23 that the checks want. Numbers drawn by
// DrawTradeNo start 900001261212 instead of 900001202612, so a drawn number cannot equal this one
// while the clock stands at this date.
const QString kTrade = QStringLiteral("90000120261212120000000");  // store 900001 at the fixed clock
const QString kEcho = QStringLiteral("{out_trade_no}");            // the fake gateway echoes the number asked

TEST(PayRequests, TradeNumberFenAndUrls) {
    struct Case { const char *yuan, *fen; };
    // The result must be exact whole fen without leading zeros: 0.01 gives 1, not 001. 19.99
    // catches truncated binary arithmetic, because 19.99 * 100 in a double lies just below 1999
    // and would be cut to 1998.
    for (const Case &c : {Case{"38.5", "3850"}, Case{"0.01", "1"}, Case{"19.99", "1999"}, Case{"1000", "100000"}})
        EXPECT_EQ(paygw::FenText(QLatin1String(c.yuan)), QLatin1String(c.fen)) << c.yuan;
    // Text that is no number yields -1, which stays distinct from a real zero amount; the payment
    // window has a separate message for each of the two.
    EXPECT_EQ(paygw::AmountOf(QStringLiteral("abc")), -1);

    // The order of the four entries matters: WeChat payment, Alipay payment, WeChat query, Alipay
    // query. PayRequestOf and QueryUrl pick from them by payment kind, as the expected URLs below
    // show.
    Session().PayUrls = {QStringLiteral("http://h/wx"), QStringLiteral("http://h/ali"), QStringLiteral("http://h/wxq"),
                         QStringLiteral("http://h/aliq")};
    // the payment code goes in the posted body, never in the URL
    paygw::PayRequest wx = paygw::PayRequestOf(S("微信"), QStringLiteral(" M01 "), QStringLiteral("134567890123456789"), kTrade, QStringLiteral("38.5"));
    EXPECT_EQ(wx.url, QStringLiteral("http://h/wx"));
    // WeChat takes the amount in fen, so 38.5 becomes 3850, and the spaces around the pay id " M01
    // " are gone. The whole body is compared, so field order counts too.
    EXPECT_EQ(wx.body, "auth_code=134567890123456789&amount=3850&body=KVOPay&userid=M01&out_trade_no=" + kTrade.toLatin1());
    paygw::PayRequest ali = paygw::PayRequestOf(S("支付宝"), QStringLiteral("M01"), QStringLiteral("284567890123456789"), kTrade, QStringLiteral("38.5"));
    EXPECT_EQ(ali.url, QStringLiteral("http://h/ali"));
    // Alipay takes the amount in yuan, as it was entered, under other field names and in another
    // order. Mixing up the two units would charge a hundredfold or a hundredth.
    EXPECT_EQ(ali.body, "userid=M01&out_trade_no=" + kTrade.toLatin1() + "&subject=KVOPay&total_amount=38.5&auth_code=284567890123456789");
    // The ampersand directly after the question mark is part of the expected URL.
    EXPECT_EQ(paygw::QueryUrl(S("支付宝"), QStringLiteral("M01"), kTrade),
              QStringLiteral("http://h/aliq?&userid=M01&out_trade_no=") + kTrade);
    // amounts in replies: yuan with at most two decimals, nothing else
    struct Fen { const char *text; qint64 fen; };
    // Parsing goes by strict form: outer spaces are allowed, but a sign, an exponent, a third
    // decimal or a missing digit on either side of the point gives -1. So 38.505 is refused, not
    // rounded to 3850 or 3851, and an empty field cannot pass for zero.
    for (const Fen &c : {Fen{"38.5", 3850}, Fen{"38.50", 3850}, Fen{"0.01", 1}, Fen{"100", 10000}, Fen{" 7.07 ", 707},
                         Fen{"38.505", -1}, Fen{"", -1}, Fen{"-1", -1}, Fen{"1e3", -1}, Fen{"3.", -1}, Fen{".5", -1}, Fen{"abc", -1}})
        EXPECT_EQ(paygw::ExactFen(QLatin1String(c.text)), c.fen) << c.text;
    // values are percent-encoded
    EXPECT_EQ(paygw::QueryUrl(S("微信"), QStringLiteral("a&b=c"), kTrade),
              QStringLiteral("http://h/wxq?&userid=a%26b%3Dc&out_trade_no=") + kTrade);

    // The expected length follows the store id: 4 digits for 9001 plus 17 make 21 here. The next
    // two lines break one condition each, first the prefix, then the last digit.
    EXPECT_TRUE(paygw::IsTillTradeNo(QStringLiteral("9001") + QStringLiteral("20170101123456789"), QStringLiteral("9001")));
    EXPECT_FALSE(paygw::IsTillTradeNo(QStringLiteral("9002") + QStringLiteral("20170101123456789"), QStringLiteral("9001")));
    EXPECT_FALSE(paygw::IsTillTradeNo(QStringLiteral("9001") + QStringLiteral("2017010112345678x"), QStringLiteral("9001")));
}

TEST(PayReplies, KeysAsSubstringsLastPieceWins) {
    // "msg=" is found in "sub_msg="; the last piece holding a key counts
    paygw::Reply a = paygw::ReadReply(QStringLiteral(" code=10000&msg=Success&sub_msg=Busy&out_trade_no=A1&trade_no=G7&total_amount=12.5 "), false);
    // Both msg=Success and sub_msg=Busy match the key, and the later one wins. Had the first one
    // won, a payment that is still busy would count as paid.
    EXPECT_EQ(a.state, QStringLiteral("Busy"));
    EXPECT_FALSE(a.Paid());
    // "trade_no=" inside "out_trade_no=" is not the gateway's number
    EXPECT_EQ(a.gatewayTradeNo, QStringLiteral("G7"));
    // The two trade numbers must stay apart: this one is compared with the till's own number,
    // while gatewayTradeNo is stored as the proof of payment.
    EXPECT_EQ(a.outTradeNo, QStringLiteral("A1"));
    EXPECT_EQ(a.totalAmount, QStringLiteral("12.5"));
    paygw::Reply b = paygw::ReadReply(QStringLiteral("msg=Success&out_trade_no=A1&&total_amount=1"), false);
    EXPECT_TRUE(b.Paid());
    // Only out_trade_no is present, and it must not fill in for the missing gateway number.
    // AcceptPaid answers NoTransactionId when that field is empty.
    EXPECT_TRUE(b.gatewayTradeNo.isEmpty());
    // The double ampersand produces an empty piece, which is dropped: three pieces remain, not
    // four.
    EXPECT_EQ(b.pieces.size(), 3);

    const QString wx = QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade));
    // The kind is recognised from the reply text itself, and the result then serves as the second
    // argument of ReadReply, which selects how the fields are read.
    EXPECT_TRUE(paygw::PayReplyIsWeChat(wx));
    paygw::Reply w = paygw::ReadReply(wx, true);
    EXPECT_TRUE(w.Paid());
    EXPECT_EQ(w.bankType, QStringLiteral("CFT"));
    EXPECT_EQ(w.gatewayTradeNo, QStringLiteral("4200000001"));
    EXPECT_FALSE(paygw::PayReplyIsWeChat(QString::fromUtf8(AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("3")))));
    EXPECT_TRUE(w.MemoLines().contains(S("微信银行：CFT")));
    EXPECT_EQ(w.PaidFen(), -1);  // the reply states no amount
    // WeChat states its amount in whole fen, so 3850 is taken as it stands. The next line sends
    // 38.5 in the same field: a decimal point there gives -1, so yuan cannot be mistaken for fen.
    EXPECT_EQ(paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("3850"))), true).PaidFen(), 3850);
    EXPECT_EQ(paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("38.5"))), true).PaidFen(), -1);
}

// Gives each test a database, a logged-in session and a fixed clock, so that whole rows including
// their time columns can be compared. PayWindows builds on it and adds the fake gateway.
class PayRecords : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // The spaces are deliberate test data: requests carry the trimmed M01, whereas the payment
        // row keeps the value with its spaces.
        Session().PayId = QStringLiteral(" M01 ");
        Session().StoreId = QStringLiteral("900001");
        Session().UserName = S("张三");
        // Noon on this day appears in the expected row as 20261212, 2026-12-12 12:00:00 and
        // 20261212120000; changing it means changing that row too.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    }
    void TearDown() override {
        // Passes a null time in place of the fixed noon, before the base class tears down, so that
        // the fixed time does not carry over into other tests.
        qclock::SetNow(QDateTime());
        DbTest::TearDown();
    }
    // The payment as the till sees it: a purchase of 38.5 yuan, that is 3850 fen, under kTrade.
    // AcceptPaid measures each reply against these values, so the replies below match or miss them
    // on purpose.
    paygw::PaymentFacts Facts(const QString &kind = S("微信")) { return {S("消费"), kind, kTrade, QStringLiteral("38.5")}; }
};

// Trade numbers: the store id and 17 digits, never drawn twice, also by two
// tills in the same millisecond, and not to be guessed from the last one.
TEST_F(PayRecords, TradeNumbersAreDrawnFromTheDatabase) {
    // All 200 draws get this same millisecond, so the time alone cannot tell two numbers apart.
    const QDateTime at(QDate(2026, 12, 12), QTime(12, 34, 56, 789));
    TADOConnection *other = SecondConnection();
    QSet<QString> seen, randomParts;
    for (int i = 0; i < 200; ++i) {
        // Odd draws go through the second connection and even ones through the first, like two
        // tills taking turns. The padded store id must be trimmed, or the length would be 25
        // rather than 23.
        const QString t = paygw::DrawTradeNo(i % 2 ? other : dm->conn, QStringLiteral(" 900001 "), at);
        ASSERT_EQ(t.size(), 23) << t.toStdString();
        EXPECT_TRUE(t.startsWith(QStringLiteral("900001261212"))) << t.toStdString();
        EXPECT_TRUE(paygw::IsTillTradeNo(t, QStringLiteral("900001"))) << t.toStdString();
        seen.insert(t);
        // The last six digits are gathered separately, because the set of whole numbers would also
        // be free of repeats if they simply counted upwards.
        randomParts.insert(t.right(6));
    }
    EXPECT_EQ(seen.size(), 200);
    // With evenly spread digits, 200 draws from a million values make about 0.02 equal pairs on
    // average, so the limit of 150 leaves ample room for chance.
    EXPECT_GT(randomParts.size(), 150);  // six random digits: repeats are rare
}

TEST_F(PayRecords, AcceptanceChecks) {
    // Builds a WeChat success for the given trade number; the default fee of 3850 fen agrees with
    // the 38.5 yuan in Facts(), so a test changes just the field it is about.
    auto wx = [](const QString &trade, const QString &fee = QStringLiteral("3850")) {
        return paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), trade, fee)), true);
    };
    // Replaces the last digit 0 by 1. The number is still 23 digits long and has the right store,
    // so nothing but the comparison with the own number can turn it down.
    paygw::Reply r = wx(kTrade.left(22) + QLatin1Char('1'));
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::EchoDiffers);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist")), 0);

    r = wx(kTrade);
    // This acceptance also writes the row that the remaining checks run into, hence the ASSERT.
    ASSERT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::Accepted);
    // the gateway's transaction id is kept with the payment
    EXPECT_EQ(Scalar(QStringLiteral("select trade_no from paylist where paydh=:p"), {{"p", kTrade}}), QStringLiteral("4200000001"));
    // own number recorded already
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::NotUnique);
    // echo recorded under another own number
    paygw::PaymentFacts other = Facts();
    // The reply still echoes kTrade, whose row exists, yet the verdict is EchoDiffers and not
    // NotUnique: the echo is compared before the table is searched.
    other.tradeNo = QStringLiteral("90000120261212120000001");
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, other, r).verdict, paygw::Acceptance::EchoDiffers);
    // With paydh changed to X, the row holds kTrade in out_trade_no alone. NotUnique therefore
    // shows that the echoed number is looked up as well as the own one.
    Exec(QStringLiteral("update paylist set paydh='X'"));
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::NotUnique);
}

TEST_F(PayRecords, ForgedSuccessIsNeverRecorded) {
    using A = paygw::Acceptance;
    // Each reply claims success and has one thing wrong, so the verdict shows which check stopped
    // it. The due amount is 38.5 yuan throughout.
    struct Case { const char *name; const char *kind; QByteArray reply; A verdict; };
    const Case cases[] = {
        {"wx without amount", "微信", WeChatReply(QStringLiteral("SUCCESS"), kTrade), A::AmountDiffers},
        {"wx another amount", "微信", WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("1")), A::AmountDiffers},
        {"wx amount in yuan", "微信", WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("38.5")), A::AmountDiffers},
        {"wx another trade", "微信", WeChatReply(QStringLiteral("SUCCESS"), QStringLiteral("90000120261212120000009"), QStringLiteral("3850")), A::EchoDiffers},
        {"wx no transaction", "微信", WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("3850"), QString()), A::NoTransactionId},
        {"ali 0.01 for 38.5", "支付宝", AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("0.01")), A::AmountDiffers},
        {"ali without amount", "支付宝", AlipayReply(QStringLiteral("Success"), kTrade, QString()), A::AmountDiffers},
        {"ali 38.499", "支付宝", AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("38.499")), A::AmountDiffers},
        {"ali no transaction", "支付宝", AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("38.50"), QString()), A::NoTransactionId},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.reply);
        // The reply form is derived from the text, not from the kind in the case table.
        const paygw::AcceptResult a = paygw::AcceptPaid(dm->conn, Facts(S(c.kind)), paygw::ReadReply(text, paygw::PayReplyIsWeChat(text)));
        EXPECT_EQ(a.verdict, c.verdict) << c.name;
        // AcceptPaid supplies a text for the cashier with the amount and transaction verdicts, but
        // leaves it empty for EchoDiffers.
        EXPECT_EQ(a.mismatch.isEmpty(), c.verdict == A::EchoDiffers) << c.name;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist")), 0) << c.name;
    }
    // The amounts in the message are both written with two decimals, so the due 38.5 appears as
    // 38.50 beside the returned 0.01.
    const QString ali = QString::fromUtf8(AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("0.01")));
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, Facts(S("支付宝")), paygw::ReadReply(ali, false)).mismatch,
              S("支付服务器返回的支付金额与本次应付金额不符，本次支付没有记为成功！\r\n应付：38.50元；返回：0.01元。\r\n请核对顾客手机上的支付记录。"));
}

TEST_F(PayRecords, SuccessAndFailureRows) {
    paygw::Reply r = paygw::ReadReply(QString::fromUtf8(AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("38.50"))), false);
    ASSERT_EQ(paygw::AcceptPaid(dm->conn, Facts(S("支付宝")), r).verdict, paygw::Acceptance::Accepted);
    // Joins the row into one string, so a single comparison covers all these columns. concat_ws
    // skips nulls, which would shift the later fields unnoticed; the coalesce makes the null in
    // sqtxsj visible. The casts fix the number of decimals.
    const QString row = Scalar(QStringLiteral(
        "select concat_ws('|',xz,payxz,paybs,rqs,payid,paydh,trade_state,out_trade_no,time_end,pay_amount::numeric(9,2),"
        "bill_amount::numeric(9,2),bank_type,fee_type,trade_no,buyer_user_id,sel,txdh,txzt,txje::int,tcje::int,fxje::int,"
        "coalesce(sqtxsj::text,'null'),dh,czr,rqsj,fdid) from paylist"));
    // The three bars after the second 38.50 enclose bank_type and fee_type, which are empty
    // strings, not nulls. pay_amount comes from the reply and bill_amount from the facts, so they
    // agree only because the amount was checked.
    EXPECT_EQ(row, S("消费|支付宝|成功|20261212| M01 |") + kTrade + QStringLiteral("|Success|") + kTrade +
                       S("|2026-12-12 12:00:00|38.50|38.50|||2026121222001|2088102|0||未提现|0|0|0|null||张三|20261212120000|900001"));
    // a declared failure does not overwrite the success
    EXPECT_TRUE(paygw::RecordFailure(dm->conn, Facts()));
    // RecordFailure returned true here because a success already stood under this number. Its
    // result thus tells the caller whether the payment counts as paid after all.
    EXPECT_TRUE(paygw::SuccessRowExists(dm->conn, kTrade));
    Exec(QStringLiteral("delete from paylist"));
    // With the table empty it returns false and writes the failure row: nothing paid, the bill
    // still at 38.5, and no echoed trade number.
    EXPECT_FALSE(paygw::RecordFailure(dm->conn, Facts()));
    EXPECT_EQ(Scalar(QStringLiteral("select concat_ws('|',paybs,trade_state,out_trade_no,pay_amount::int,bill_amount::numeric(9,1)) from paylist")),
              S("失败|fail||0|38.5"));
    // a WeChat answer records the amount it confirmed, in yuan
    Exec(QStringLiteral("delete from paylist"));
    // The reply says 3850 fen and the row must hold 38.50 yuan, so the amount is converted on its
    // way into the table.
    r = paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("3850"))), true);
    ASSERT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::Accepted);
    EXPECT_EQ(Scalar(QStringLiteral("select pay_amount::numeric(9,2)||'|'||trade_no from paylist")), QStringLiteral("38.50|4200000001"));
}

// ---------------------------------------------------------------- windows

class PayWindows : public PayRecords {
protected:
    // The host variable has to be set before GatewayPages() is called, because the page addresses
    // are built from it. A test that changes the host must fill PayUrls again.
    void SetUp() override {
        PayRecords::SetUp();
        qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
        qputenv("QUILLA_ONLINE", "1");
        Session().PayUrls = GatewayPages();
        // The probe searches for the word QuillaPayGateway, and markup around it does no harm. A
        // page without the word counts as an unreachable gateway.
        http.SetPage(kWxPay, "<html><body>QuillaPayGateway</body></html>");
        http.SetPage(kAliPay, "QuillaPayGateway");
        // The window probes the payment page itself before it pays through it:
        // the bare page answers with its page, queued replies go to the payments.
        http.SetResponder([this](const QString &target) {
            // A target with a query string, such as ?&userid=M01, gets an empty answer from this
            // function; one without gets the page set for its path.
            return target.contains(QLatin1Char('?')) ? QByteArray() : http.Page(QUrl(target).path());
        });
    }
    void TearDown() override {
        // Environment variables belong to the whole process, so they are removed even where a test
        // has replaced their values.
        qunsetenv("QUILLA_PAY_HOST");
        qunsetenv("QUILLA_ONLINE");
        PayRecords::TearDown();
    }
    // The payment window's step: waits for the code edit, types `keys`, and waits until it closes.
    ModalScript::Step Scan(const QString &keys, std::function<void()> before = {}) {
        return ScanPayCode(keys, std::move(before));
    }
    // Runs the window modally and returns 1 for paid, 0 for not paid. The call blocks until the
    // window closes, so replies and script steps must be queued before it.
    int Pay(const QString &kind, const QString &amount) {
        return ShowGatewayPayment(kind, amount, S("消费"));
    }
    // googletest creates a new fixture object for each test, so every test starts with its own
    // server, empty queues and no counted requests.
    FakeHttp http;
    PatientGateway patience;
};

TEST_F(PayWindows, WeChatPaidAtOnceWritesItsRecordAndQueuesIt) {
    // The trade number is not drawn until the payment runs, so the queued reply carries the
    // placeholder, which the fake gateway replaces with the number it was asked about.
    http.Queue(kWxPay, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("3850")));
    ModalScript script;
    // Twenty keys with two letters among them: ab is dropped, and the 18 digits 134567890123456789
    // remain, as the posted body below confirms.
    script.Then(Scan(QStringLiteral("1345678901234567ab89")));
    EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 1);
    EXPECT_EQ(wpay->WxTradeNo, wpay->TradeNo);
    const QStringList req = http.Requests();
    // The first request is the probe and the second the payment, hence the index 1 below.
    ASSERT_EQ(req.size(), 2);
    // the code only in the posted body
    EXPECT_EQ(req[1], QStringLiteral("POST ") + kWxPay);
    ASSERT_EQ(http.Bodies().size(), 1);
    EXPECT_EQ(http.Bodies()[0], "auth_code=134567890123456789&amount=3850&body=KVOPay&userid=M01&out_trade_no=" + wpay->TradeNo.toLatin1());
    EXPECT_EQ(Scalar(QStringLiteral("select pay_amount::numeric(9,2)||'|'||trade_no from paylist where paydh=:p"), {{"p", wpay->TradeNo}}),
              QStringLiteral("38.50|4200000001"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功' and payxz='微信'")), 1);
    // Recording a payment also leaves an entry in DataUpload for the paylist table. Only its
    // presence is checked, not the number of entries.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where TableName='paylist'")) > 0, true);
}

TEST_F(PayWindows, RefusalsAtOpeningAndEntry) {
    {  // offline
        // Without a connection the refusal comes before any code can be entered, so the single
        // step merely dismisses what is shown.
        qputenv("QUILLA_ONLINE", "0");
        ModalScript script;
        script.Then([](QDialog *) { return 0; });
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("10")), 0);
        EXPECT_TRUE(script.Texts().contains(S("检测到本机不能上网，暂时不能使用微信支付宝结账，请检查本机网络。")));
        // Goes back online, because the blocks below have to get as far as the probe or the code
        // entry.
        qputenv("QUILLA_ONLINE", "1");
    }
    {  // probe page without the word
        http.SetPage(kWxPay, "It works");
        ModalScript script;
        // The step only waits: the window has to close by itself once the probe has failed.
        script.Then([](QDialog *d) {
            (void)WAIT_UNTIL(!d->isVisible());
            return 0;
        });
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("10")), 0);
        EXPECT_TRUE(script.Texts().contains(S("本地网络慢或故障，或支付服务器错误，无法连接支付服务器，请再次结账重试。")));
        // Restores the probe word for the cases below, which must pass the probe to reach their
        // own refusal.
        http.SetPage(kWxPay, "QuillaPayGateway");
    }
    struct Case { const char *amount, *keys, *message; };
    // The first case has 17 digits and a good amount, the others 18 digits and a bad amount, so
    // each message has one possible cause.
    for (const Case &c : {Case{"10", "12345678901234567", "微信支付码是由18位数字组成，现只有17位，请重新扫描或输入！"},
                          Case{"0", "123456789012345678", "支付金额必须大于零，请返回结账界面调整！"},
                          Case{"abc", "123456789012345678", "支付金额必须为金额形式，请返回结账界面调整！"}}) {
        // Resets the count for each case; otherwise the probes of earlier cases would add up in
        // the check for exactly one request.
        http.ClearRequests();
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = static_cast<TWPay *>(d);
            // The edit stays disabled until the probe has answered, and keys sent before that
            // would be lost.
            if (!WAIT_UNTIL(w->payCodeEdit->isEnabled())) return 0;
            QTest::keyClicks(w->payCodeEdit, QLatin1String(c.keys));
            QTest::keyClick(w->payCodeEdit, Qt::Key_Return);
            // A refused entry leaves the window open for another try, so the step has to close it
            // or Pay() would not return.
            w->closeButton->click();
            return 0;
        });
        EXPECT_EQ(Pay(S("微信"), QLatin1String(c.amount)), 0) << c.message;
        EXPECT_TRUE(script.Texts().contains(S(c.message))) << c.message;
        EXPECT_EQ(http.Count(kWxPay), 1) << "only the probe: " << c.message;
    }
}

TEST_F(PayWindows, AlipayUpTo1000EndsOnAReadableRefusal) {
    struct Case { const char *amount; QByteArray reply; bool queried; };
    const QByteArray refused = AlipayReply(QStringLiteral("Business Failed"), kEcho, QStringLiteral("0"));
    // A readable refusal ends the payment up to and including 1000 yuan; at 1200 the query window
    // still opens. The last case shows that the amount is not enough: at 800 an unreadable answer
    // proves no refusal, so the gateway is queried as well.
    for (const Case &c : {Case{"800", refused, false}, Case{"1000", refused, false}, Case{"1200", refused, true},
                          Case{"800", QByteArray("HTTP 500 Internal error"), true}}) {
        http.ClearRequests();
        http.Queue(kAliPay, c.reply);
        ModalScript script;
        script.Then(Scan(QStringLiteral("284567890123456789")));
        if (c.queried) {
            script.Then([this](QDialog *d) {
                (void)WAIT_UNTIL(http.Count(kAliQuery) > 0);
                static_cast<TWPayCd *>(d)->failedButton->click();
                return 0;
            });
            script.Answer(IDYES);  // no answer said it failed: the cashier has looked at the phone
        }
        EXPECT_EQ(Pay(S("支付宝"), QLatin1String(c.amount)), 0) << c.amount;
        // A leftover step would mean that an expected window did not appear, for instance the
        // query window at 1200.
        EXPECT_EQ(script.Remaining(), 0) << c.amount;
        EXPECT_EQ(http.Count(kAliQuery) > 0, c.queried) << c.amount;
        // The query cases leave a failure row behind, so the table is emptied before the next
        // amount.
        Exec(QStringLiteral("delete from paylist"));
    }
}

TEST_F(PayWindows, QueryWindowPollsUntilPaid) {
    // An unpaid answer to the payment request opens the query window, which then takes the four
    // query replies in this order.
    http.Queue(kWxPay, WeChatReply(QStringLiteral("NOTPAY"), kEcho));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("USERPAYING"), kEcho));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("PAYERROR"), kEcho));
    http.Queue(kWxQuery, QByteArray("result=FAILED"));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("3850")));
    ModalScript script;
    script.Then(Scan(QStringLiteral("134567890123456789")));
    QStringList states;
    QList<int> intervals;
    script.Then([&](QDialog *d) {
        auto *q = static_cast<TWPayCd *>(d);
        // Stopping the timer leaves its interval readable, and each further request is now sent by
        // a direct call, so the test does not depend on real waiting times.
        q->pollTimer->stop();  // the test ticks
        // The window sends its first query itself, so pass 0 reads USERPAYING before any tick.
        // Passes 1 and 2 read PAYERROR and FAILED; the tick in pass 2 fetches SUCCESS, and pass 3
        // finds the window closed.
        for (int i = 0; i < 4; ++i) {
            const int before = http.Count(kWxQuery);
            // the answer is taken in as it arrives: a paid one has closed the window
            if (!WAIT_UNTIL(!q->queryLoader->Pending())) break;
            if (!q->isVisible()) break;
            states << q->statusLabel->text();
            intervals << q->pollTimer->interval();
            q->pollTimerFired();
            // The request may not have reached the server yet, so one still pending counts as
            // sent.
            EXPECT_EQ(http.Count(kWxQuery) > before || q->queryLoader->Pending(), true);
            // a tick while the answer is awaited sends nothing: no request
            // beside the one in flight
            const QList<QNetworkReply *> inFlight = q->queryLoader->findChildren<QNetworkReply *>();
            q->pollTimerFired();
            // Compares the reply objects themselves, not just their number, so a tick that
            // replaced the running request by a new one would be noticed too.
            EXPECT_EQ(q->queryLoader->findChildren<QNetworkReply *>(), inFlight);
        }
        (void)WAIT_UNTIL(!q->isVisible());
        return 0;
    });
    EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 1);
    EXPECT_EQ(states, (QStringList{S("顾客正在输入支付密码！"), S("支付失败！用户输了错误的支付密码！"), S("支付状态：支付失败！")}));
    // While the customer is typing the password the next query comes after 3 seconds, and after
    // the two failure states after 5.
    EXPECT_EQ(intervals, (QList<int>{3000, 5000, 5000}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功'")), 1);
}

TEST_F(PayWindows, CashierDeclaresFailure) {
    // The same steps run twice, and the only difference is whether a success row appears before
    // the cashier declares failure.
    for (bool successMeanwhile : {false, true}) {
        Exec(QStringLiteral("delete from paylist"));
        http.Queue(kWxPay, WeChatReply(QStringLiteral("NOTPAY"), kEcho));
        // A page set this way answers every query, unlike a queued reply, so the state stays
        // USERPAYING however often the window asks.
        http.SetPage(kWxQuery, WeChatReply(QStringLiteral("USERPAYING"), kEcho));
        ModalScript script;
        script.Then(Scan(QStringLiteral("134567890123456789")));
        script.Then([&](QDialog *d) {
            auto *q = static_cast<TWPayCd *>(d);
            (void)WAIT_UNTIL(!q->queryLoader->Pending());
            // Records the success directly in the database, without the open window taking part.
            // The number comes from wpay, because it must be the one this payment drew.
            if (successMeanwhile) {
                const QString trade = wpay->TradeNo;
            paygw::AcceptPaid(dm->conn, {S("消费"), S("微信"), trade, QStringLiteral("38.5")},
                              paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), trade, QStringLiteral("3850"))), true));
            }
            // Escape has the same effect as pressing the failed button: the question below
            // follows.
            QTest::keyClick(q->failedButton, Qt::Key_Escape);
            return 0;
        });
        // the customer was still paying at the last answer: asked first
        script.Then([](QDialog *d) {
            EXPECT_TRUE(modal::TextOf(d).contains(S("顾客可能已经付款")));
            return IDYES;
        });
        // A recorded success outweighs the cashier's declaration: the sale counts as paid and the
        // row stays, in line with the true result of RecordFailure.
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), successMeanwhile ? 1 : 0);
        EXPECT_EQ(Scalar(QStringLiteral("select paybs from paylist")), successMeanwhile ? S("成功") : S("失败"));
    }
}

TEST_F(PayWindows, QueryWindowTakesTheTillsNumbers) {
    struct Case { QString store, trade; const char *message; };
    // The first two cases hold the same 22 digits. For store 90001 that is right, 5 + 17; for
    // store 900001 one digit is missing. The third has the full 23 characters but ends in a
    // letter.
    for (const Case &c : {Case{QStringLiteral("90001"), QStringLiteral("90001") + QStringLiteral("20261212120000000"), nullptr},
                          Case{QStringLiteral("900001"), QStringLiteral("9000120261212120000000"),
                               "微信支付宝支付码是由23位数字组成，现只有22位，无法查询！"},
                          Case{QStringLiteral("900001"), QStringLiteral("9000012026121212000000x"),
                               "交易单号必须全为纯23位数字，无法查询。"}}) {
        Session().StoreId = c.store;
        http.SetPage(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), c.trade, QStringLiteral("1000")));
        ModalScript script;
        // No payment window runs here, so the fields it would otherwise supply are filled in by
        // hand. The 10 yuan must agree with the 1000 fen of the reply, or the amount check would
        // refuse it.
        wpay->amountYuan->setText(QStringLiteral("10"));
        wpaycd->tradeNumber->setText(c.trade);
        wpaycd->kindLabel->setText(S("微信"));
        script.Then([](QDialog *d) {
            (void)WAIT_UNTIL(!d->isVisible());
            return 0;
        });
        wpaycd->ShowModal();
        if (c.message) {
            EXPECT_TRUE(script.Texts().contains(S(c.message))) << c.message;
            // The gateway page would report success for this very number, so a result of 0 shows
            // that the form check stopped it.
            EXPECT_EQ(wpaycd->QueryResult, 0);
        } else {
            EXPECT_EQ(wpaycd->QueryResult, 1);
        }
    }
}

// Forged or broken answers to the pay request: the cashier reads why, the
// query window asks the gateway about the own number, nothing is paid.
TEST_F(PayWindows, ForgedSuccessNeverPays) {
    struct Case { const char *name, *kind; QByteArray reply; const char *told; };
    // The third case uses kTrade instead of the placeholder; it is well formed, but it is not the
    // number this payment draws. The last column needs to be only part of the message.
    const Case cases[] = {
        {"without amount", "微信", WeChatReply(QStringLiteral("SUCCESS"), kEcho), "支付服务器返回的支付金额与本次应付金额不符"},
        {"another amount", "微信", WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("1")), "应付：38.50元；返回：0.01元。"},
        {"another trade number", "微信", WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("3850")), "商家交易单号和返回单号对不上！请尝试重新结账。"},
        {"without transaction id", "微信", WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("3850"), QString()), "支付服务器没有返回支付交易号"},
        {"alipay 0.01", "支付宝", AlipayReply(QStringLiteral("Success"), kEcho, QStringLiteral("0.01")), "应付：38.50元；返回：0.01元。"},
    };
    for (const Case &c : cases) {
        Exec(QStringLiteral("delete from paylist"));
        http.ClearRequests();
        const bool wx = QLatin1String(c.kind) == QLatin1String("微信");
        http.Queue(wx ? kWxPay : kAliPay, c.reply);
        // The query honestly answers unpaid, so a success could only come from the altered reply
        // to the payment request.
        http.SetPage(wx ? kWxQuery : kAliQuery, wx ? WeChatReply(QStringLiteral("NOTPAY"), kEcho) : AlipayReply(QStringLiteral("NOTPAY"), kEcho, QString()));
        ModalScript script;
        script.Then(Scan(QStringLiteral("134567890123456789")));
        script.Answer(IDOK);  // the mismatch
        script.Then([&](QDialog *d) {
            auto *q = qobject_cast<TWPayCd *>(d);
            // The cast is checked here because, if the mismatch message failed to appear, the next
            // dialog could be of another type.
            if (!q) return 0;
            (void)WAIT_UNTIL(http.Count(wx ? kWxQuery : kAliQuery) > 0 && !q->queryLoader->Pending());
            // The last answer was NOTPAY, so no confirming question is scripted here, unlike after
            // USERPAYING.
            q->failedButton->click();
            return 0;
        });
        EXPECT_EQ(Pay(S(c.kind), QStringLiteral("38.5")), 0) << c.name;
        bool told = false;
        // Searches for part of each text, because the full message also contains the instructions
        // to the cashier.
        for (const QString &t : script.Texts()) told = told || t.contains(S(c.told));
        EXPECT_TRUE(told) << c.name << ": " << script.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功'")), 0) << c.name;
        // The attempt leaves exactly one row, a failure, so the altered reply neither counts as
        // paid nor goes unrecorded.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='失败'")), 1) << c.name;
    }
}

TEST_F(PayWindows, QueryWindowHoldsAForgedSuccessOnItsStatusLine) {
    http.Queue(kWxPay, WeChatReply(QStringLiteral("NOTPAY"), kEcho));
    // The three query replies are one with a wrong amount, one without a transaction id and one
    // complete, so each of the first two must leave the window polling for the third to be
    // reached.
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("1")));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("3850"), QString()));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("3850")));
    ModalScript script;
    script.Then(Scan(QStringLiteral("134567890123456789")));
    QStringList states;
    script.Then([&](QDialog *d) {
        auto *q = static_cast<TWPayCd *>(d);
        q->pollTimer->stop();
        // Passes 0 and 1 read the two refusals. The tick at the end of pass 1 fetches the good
        // reply, and the window closes before a third state can be noted.
        for (int i = 0; i < 3 && q->isVisible(); ++i) {
            if (!WAIT_UNTIL(!q->queryLoader->Pending())) break;
            if (!q->isVisible()) break;
            states << q->statusLabel->text();
            q->pollTimerFired();
        }
        (void)WAIT_UNTIL(!q->isVisible());
        return 0;
    });
    EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 1);
    EXPECT_EQ(states, (QStringList{S("支付金额不符，未记为成功！"), S("没有支付交易号，未记为成功！")}));
    // Filtering on 38.5 also rules out that the first reply's 1 fen was stored as the paid amount.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功' and pay_amount=38.5")), 1);
    EXPECT_EQ(http.Count(kWxPay), 2);  // probe and one payment
}

// The answer to the pay request is lost on the way: the query window finds
// the payment; the customer is charged once.
TEST_F(PayWindows, LostReplyIsQueriedNeverChargedTwice) {
    for (const char *kind : {"微信", "支付宝"}) {
        Exec(QStringLiteral("delete from paylist"));
        http.ClearRequests();
        const bool wx = QLatin1String(kind) == QLatin1String("微信");
        // The server takes the payment request but drops the connection without an answer, so the
        // till cannot know whether the customer was charged.
        http.QueueDrop(wx ? kWxPay : kAliPay);
        http.Queue(wx ? kWxQuery : kAliQuery,
                   wx ? WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("3850"))
                      : AlipayReply(QStringLiteral("Success"), kEcho, QStringLiteral("38.50")));
        ModalScript script;
        script.Then(Scan(QStringLiteral("134567890123456789")));
        script.Then([](QDialog *d) {
            (void)WAIT_UNTIL(!d->isVisible());
            return 0;
        });
        EXPECT_EQ(Pay(S(kind), QStringLiteral("38.5")), 1) << kind;
        // one payment asked: every body sent (a transport may resend a request
        // whose connection broke) carries the one trade number, which the gateway charges once
        ASSERT_FALSE(http.Bodies().isEmpty()) << kind;
        for (const QByteArray &b : http.Bodies())
            EXPECT_TRUE(b.contains("out_trade_no=" + wpay->TradeNo.toLatin1())) << kind << " " << b.constData();
        // The first query already finds the payment, so one is enough. Paying again instead would
        // leave this count at zero.
        EXPECT_EQ(http.Count(wx ? kWxQuery : kAliQuery), 1) << kind;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功'")), 1) << kind;
    }
}

// Plain HTTP to any address but this computer's is never used.
TEST_F(PayWindows, PlainHttpToAnotherComputerIsRefused) {
    for (const char *base : {"http://192.0.2.10:888", "http://pay.quilla-pos.cn"}) {
        qputenv("QUILLA_PAY_HOST", base);
        // SetUp has already filled the list with the fake gateway's address, so it must be built
        // again after the host changes.
        Session().PayUrls = GatewayPages();
        http.ClearRequests();
        ModalScript script;
        // No code is typed: the window must close by itself at the probe stage, before there is
        // anything to send.
        script.Then([](QDialog *d) {
            (void)WAIT_UNTIL(!d->isVisible());
            return 0;
        });
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 0) << base;
        EXPECT_TRUE(script.Texts().contains(S("本地网络慢或故障，或支付服务器错误，无法连接支付服务器，请再次结账重试。"))) << base;
    }
    // the loader itself refuses: nothing is sent, the caller gets an error page
    paygw::PageLoader loader;
    QString page;
    // ok starts as true, so the check below cannot pass unless the callback has really reported
    // the failure.
    bool ok = true, called = false;
    loader.onPage = [&](const QString &t, bool o) { page = t; ok = o; called = true; };
    loader.Post(QStringLiteral("http://192.0.2.10:888/app/weixin/example/micropay.php"), "auth_code=1");
    EXPECT_FALSE(called);  // reported after the call returns
    ASSERT_TRUE(WAIT_UNTIL(called));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(page.contains(QStringLiteral("https")));
}

// The gateway over HTTPS with a test authority: a certificate it signed for
// this address pays; one from another authority, or for another name, never
// gets the code.
TEST_F(PayWindows, HttpsGatewayIsVerified) {
    TestCa ca, rogue(QStringLiteral("Rogue CA"));
    ASSERT_TRUE(ca.Ok() && rogue.Ok());
    const auto good = ca.Server({QStringLiteral("127.0.0.1")});
    const auto otherName = ca.Server({QStringLiteral("pay.example.cn")});
    const auto otherCa = rogue.Server({QStringLiteral("127.0.0.1")});
    // Makes the first test authority known to the till; the rogue one stays unknown. It has to be
    // set before the payments below connect.
    qputenv("QUILLA_PAY_CA", ca.CaFile().toUtf8());
    struct Case { const char *name; QPair<QString, QString> cert; bool pays; };
    // The second certificate comes from the known authority but names another host, and the third
    // names the right host but comes from the unknown authority. Each must fail on its own, so
    // signature and name are both checked.
    for (const Case &c : {Case{"trusted", good, true}, Case{"another name", otherName, false}, Case{"another authority", otherCa, false}}) {
        Exec(QStringLiteral("delete from paylist"));
        // Each case gets its own TLS server with the certificate and key of that case, and it is
        // gone at the end of the pass. The plain server of the fixture plays no part here.
        FakeHttp tls(c.cert.first, c.cert.second);
        tls.SetPage(kWxPay, "QuillaPayGateway");
        tls.SetResponder([&tls](const QString &target) {
            return target.contains(QLatin1Char('?')) ? QByteArray() : tls.Page(QUrl(target).path());
        });
        tls.Queue(kWxPay, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("3850")));
        qputenv("QUILLA_PAY_HOST", tls.Base().toUtf8());
        Session().PayUrls = GatewayPages();
        ModalScript script;
        script.Then(Scan(QStringLiteral("134567890123456789")));
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), c.pays ? 1 : 0) << c.name;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功'")), c.pays ? 1 : 0) << c.name;
        EXPECT_EQ(tls.Bodies().size(), c.pays ? 1 : 0) << c.name;  // the code went nowhere else
        if (!c.pays) {
            // A rejected certificate shows the cashier the same message as a gateway that cannot
            // be reached.
            EXPECT_TRUE(script.Texts().contains(S("本地网络慢或故障，或支付服务器错误，无法连接支付服务器，请再次结账重试。"))) << c.name;
        }
    }
    // The teardown of the fixture does not clear this variable, so the test does it itself.
    qunsetenv("QUILLA_PAY_CA");
}

TEST_F(PayWindows, Screens) {
    http.SetPage(kWxQuery, WeChatReply(QStringLiteral("USERPAYING"), kEcho));
    http.Queue(kWxPay, WeChatReply(QStringLiteral("NOTPAY"), kEcho));
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<TWPay *>(d);
        // If the probe never enables the edit, the step gives up instead of saving a picture of
        // the wrong state.
        if (!WAIT_UNTIL(w->payCodeEdit->isEnabled())) return 0;
        w->grab().save(ScreenDir() + QStringLiteral("/wpay-waiting.png"));
        QTest::keyClicks(w->payCodeEdit, QStringLiteral("134567890123456789"));
        w->grab().save(ScreenDir() + QStringLiteral("/wpay-code.png"));
        QTest::keyClick(w->payCodeEdit, Qt::Key_Return);
        (void)WAIT_UNTIL(!w->isVisible());
        return 0;
    });
    script.Then([&](QDialog *d) {
        auto *q = static_cast<TWPayCd *>(d);
        (void)WAIT_UNTIL(q->statusLabel->text() == S("顾客正在输入支付密码！"));
        // The picture is taken after the wait for the status text, so it shows the answer of the
        // query and not the state at opening.
        q->grab().save(ScreenDir() + QStringLiteral("/wpaycd-userpaying.png"));
        q->failedButton->click();
        return 0;
    });
    script.Answer(IDYES);  // the customer may still pay: the cashier has looked at the phone
    EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 0);
    EXPECT_TRUE(QFile::exists(ScreenDir() + QStringLiteral("/wpaycd-userpaying.png")));
}

}  // namespace
