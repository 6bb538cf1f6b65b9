// The payment gateway: requests, replies, payment records, and the payment
// and query windows against a fake gateway on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTest>

#include "checkout/PayGateway.h"
#include "checkout/UWPay.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "sync/InternetGate.h"

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }
const QString kWxPay = QStringLiteral("/app/weixin/example/micropay.php");
const QString kAliPay = QStringLiteral("/app/ali/f2fpay/barpay_test.php");
const QString kWxQuery = QStringLiteral("/app/weixin/example/orderquery.php");
const QString kAliQuery = QStringLiteral("/app/ali/f2fpay/query_test.php");
const QString kTrade = QStringLiteral("90000120261212120000000");  // store 900001 at the fixed clock

TEST(PayRequests, TradeNumberFenAndUrls) {
    EXPECT_EQ(paygw::MakeTradeNo(QStringLiteral(" 900001 "), QDateTime(QDate(2017, 1, 1), QTime(12, 34, 56, 789))),
              QStringLiteral("90000120170101123456789"));
    struct Case { const char *yuan, *fen; };
    for (const Case &c : {Case{"38.5", "3850"}, Case{"0.01", "1"}, Case{"19.99", "1999"}, Case{"1000", "100000"}})
        EXPECT_EQ(paygw::FenText(QLatin1String(c.yuan)), QLatin1String(c.fen)) << c.yuan;
    EXPECT_EQ(paygw::AmountOf(QStringLiteral("abc")), -1);

    Session().PayUrls = {QStringLiteral("http://h/wx"), QStringLiteral("http://h/ali"), QStringLiteral("http://h/wxq"),
                         QStringLiteral("http://h/aliq")};
    EXPECT_EQ(paygw::PayUrl(S("微信"), QStringLiteral(" M01 "), QStringLiteral("134567890123456789"), kTrade, QStringLiteral("38.5")),
              QStringLiteral("http://h/wx?auth_code=134567890123456789&amount=3850&body=KVOPay&userid=M01&out_trade_no=") + kTrade);
    EXPECT_EQ(paygw::PayUrl(S("支付宝"), QStringLiteral("M01"), QStringLiteral("284567890123456789"), kTrade, QStringLiteral("38.5")),
              QStringLiteral("http://h/ali?userid=M01&out_trade_no=") + kTrade +
                  QStringLiteral("&subject=KVOPay&total_amount=38.5&auth_code=284567890123456789"));
    EXPECT_EQ(paygw::QueryUrl(S("支付宝"), QStringLiteral("M01"), kTrade),
              QStringLiteral("http://h/aliq?&userid=M01&out_trade_no=") + kTrade);
    // values are percent-encoded
    EXPECT_EQ(paygw::QueryUrl(S("微信"), QStringLiteral("a&b=c"), kTrade),
              QStringLiteral("http://h/wxq?&userid=a%26b%3Dc&out_trade_no=") + kTrade);

    EXPECT_TRUE(paygw::IsTillTradeNo(QStringLiteral("9001") + QStringLiteral("20170101123456789"), QStringLiteral("9001")));
    EXPECT_FALSE(paygw::IsTillTradeNo(QStringLiteral("9002") + QStringLiteral("20170101123456789"), QStringLiteral("9001")));
    EXPECT_FALSE(paygw::IsTillTradeNo(QStringLiteral("9001") + QStringLiteral("2017010112345678x"), QStringLiteral("9001")));
}

TEST(PayReplies, KeysAsSubstringsLastPieceWins) {
    // "msg=" is found in "sub_msg="; the last piece holding a key counts
    paygw::Reply a = paygw::ReadReply(QStringLiteral(" code=10000&msg=Success&sub_msg=Busy&out_trade_no=A1&trade_no=G7&total_amount=12.5 "), false);
    EXPECT_EQ(a.state, QStringLiteral("Busy"));
    EXPECT_FALSE(a.Paid());
    // "trade_no=" inside "out_trade_no=" is not the gateway's number
    EXPECT_EQ(a.gatewayTradeNo, QStringLiteral("G7"));
    EXPECT_EQ(a.outTradeNo, QStringLiteral("A1"));
    EXPECT_EQ(a.totalAmount, QStringLiteral("12.5"));
    paygw::Reply b = paygw::ReadReply(QStringLiteral("msg=Success&out_trade_no=A1&&total_amount=1"), false);
    EXPECT_TRUE(b.Paid());
    EXPECT_TRUE(b.gatewayTradeNo.isEmpty());
    EXPECT_EQ(b.pieces.size(), 3);

    const QString wx = QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade));
    EXPECT_TRUE(paygw::PayReplyIsWeChat(wx));
    paygw::Reply w = paygw::ReadReply(wx, true);
    EXPECT_TRUE(w.Paid());
    EXPECT_EQ(w.bankType, QStringLiteral("CFT"));
    EXPECT_EQ(w.gatewayTradeNo, QStringLiteral("4200000001"));
    EXPECT_FALSE(paygw::PayReplyIsWeChat(QString::fromUtf8(AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("3")))));
    EXPECT_TRUE(w.MemoLines().contains(S("微信银行：CFT")));
}

class PayRecords : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Session().PayId = QStringLiteral(" M01 ");
        Session().StoreId = QStringLiteral("900001");
        Session().UserName = S("张三");
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    }
    void TearDown() override {
        qclock::SetNow(QDateTime());
        DbTest::TearDown();
    }
    paygw::PaymentFacts Facts(const QString &kind = S("微信")) { return {S("消费"), kind, kTrade, QStringLiteral("38.5")}; }
};

TEST_F(PayRecords, AcceptanceChecks) {
    paygw::Reply r = paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade.left(22) + QLatin1Char('1'))), true);
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::EchoDiffers);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist")), 0);

    r = paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade)), true);
    ASSERT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::Accepted);
    // own number recorded already
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::NotUnique);
    // echo recorded under another own number
    paygw::PaymentFacts other = Facts();
    other.tradeNo = QStringLiteral("90000120261212120000001");
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, other, r).verdict, paygw::Acceptance::EchoDiffers);
    Exec(QStringLiteral("update paylist set paydh='X'"));
    EXPECT_EQ(paygw::AcceptPaid(dm->conn, Facts(), r).verdict, paygw::Acceptance::NotUnique);
}

TEST_F(PayRecords, SuccessAndFailureRows) {
    paygw::Reply r = paygw::ReadReply(QString::fromUtf8(AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("38.50"))), false);
    ASSERT_EQ(paygw::AcceptPaid(dm->conn, Facts(S("支付宝")), r).verdict, paygw::Acceptance::Accepted);
    const QString row = Scalar(QStringLiteral(
        "select concat_ws('|',xz,payxz,paybs,rqs,payid,paydh,trade_state,out_trade_no,time_end,pay_amount::numeric(9,2),"
        "bill_amount::numeric(9,2),bank_type,fee_type,trade_no,buyer_user_id,sel,txdh,txzt,txje::int,tcje::int,fxje::int,"
        "coalesce(sqtxsj::text,'null'),dh,czr,rqsj,fdid) from paylist"));
    EXPECT_EQ(row, S("消费|支付宝|成功|20261212| M01 |") + kTrade + QStringLiteral("|Success|") + kTrade +
                       S("|2026-12-12 12:00:00|38.50|38.50|||2026121222001|2088102|0||未提现|0|0|0|null||张三|20261212120000|900001"));
    // a declared failure does not overwrite the success
    EXPECT_TRUE(paygw::RecordFailure(dm->conn, Facts()));
    EXPECT_TRUE(paygw::SuccessRowExists(dm->conn, kTrade));
    Exec(QStringLiteral("delete from paylist"));
    EXPECT_FALSE(paygw::RecordFailure(dm->conn, Facts()));
    EXPECT_EQ(Scalar(QStringLiteral("select concat_ws('|',paybs,trade_state,out_trade_no,pay_amount::int,bill_amount::numeric(9,1)) from paylist")),
              S("失败|fail||0|38.5"));
    // a WeChat answer pays the bill amount; a paid amount that is not a number is -1
    Exec(QStringLiteral("delete from paylist"));
    r = paygw::ReadReply(QString::fromUtf8(AlipayReply(QStringLiteral("Success"), kTrade, QStringLiteral("x"))), false);
    paygw::AcceptPaid(dm->conn, Facts(S("支付宝")), r);
    EXPECT_EQ(Scalar(QStringLiteral("select pay_amount::int from paylist")), QStringLiteral("-1"));
}

// ---------------------------------------------------------------- windows

class PayWindows : public PayRecords {
protected:
    void SetUp() override {
        PayRecords::SetUp();
        qputenv("QUILLA_PAY_HOST", http.Host().toUtf8());
        qputenv("QUILLA_ONLINE", "1");
        Session().PayUrls = GatewayPages();
        http.SetPage(kWxPay, "<html><body>QuillaPayGateway</body></html>");
        http.SetPage(kAliPay, "QuillaPayGateway");
        // The window probes the payment page itself before it pays through it:
        // the bare page answers with its page, queued replies go to the payments.
        http.SetResponder([this](const QString &target) {
            return target.contains(QLatin1Char('?')) ? QByteArray() : http.Page(QUrl(target).path());
        });
    }
    void TearDown() override {
        qunsetenv("QUILLA_PAY_HOST");
        qunsetenv("QUILLA_ONLINE");
        PayRecords::TearDown();
    }
    // The payment window's step: waits for the code edit, types `keys`, and waits until it closes.
    ModalScript::Step Scan(const QString &keys, std::function<void()> before = {}) {
        return [keys, before](QDialog *d) {
            auto *w = static_cast<TWPay *>(d);
            if (!QTest::qWaitFor([w] { return w->RzEdit1->isEnabled() || !w->isVisible(); }, 5000)) return 0;
            if (!w->isVisible()) return 0;
            if (before) before();
            QTest::keyClicks(w->RzEdit1, keys);
            QTest::keyClick(w->RzEdit1, Qt::Key_Return);
            (void)QTest::qWaitFor([w] { return !w->isVisible(); }, 5000);
            return 0;
        };
    }
    int Pay(const QString &kind, const QString &amount) {
        return ShowGatewayPayment(kind, amount, S("消费"));
    }
    FakeHttp http;
};

TEST_F(PayWindows, WeChatPaidAtOnceWritesItsRecordAndQueuesIt) {
    http.Queue(kWxPay, WeChatReply(QStringLiteral("SUCCESS"), kTrade));
    ModalScript script;
    script.Then(Scan(QStringLiteral("1345678901234567ab89")));
    EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 1);
    EXPECT_EQ(wpay->WxTradeNo, kTrade);
    const QStringList req = http.Requests();
    ASSERT_EQ(req.size(), 2);
    EXPECT_EQ(req[1], QStringLiteral("GET ") + kWxPay + QStringLiteral("?auth_code=134567890123456789&amount=3850&body=KVOPay&userid=M01&out_trade_no=") + kTrade);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功' and payxz='微信'")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where TableName='paylist'")) > 0, true);
}

TEST_F(PayWindows, RefusalsAtOpeningAndEntry) {
    {  // offline
        qputenv("QUILLA_ONLINE", "0");
        ModalScript script;
        script.Then([](QDialog *) { return 0; });
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("10")), 0);
        EXPECT_TRUE(script.Texts().contains(S("检测到本机不能上网，暂时不能使用微信支付宝结账，请检查本机网络。")));
        qputenv("QUILLA_ONLINE", "1");
    }
    {  // probe page without the word
        http.SetPage(kWxPay, "It works");
        ModalScript script;
        script.Then([](QDialog *d) { (void)QTest::qWaitFor([d] { return !d->isVisible(); }, 5000); return 0; });
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("10")), 0);
        EXPECT_TRUE(script.Texts().contains(S("本地网络慢或故障，或支付服务器错误，无法连接支付服务器，请再次结账重试。")));
        http.SetPage(kWxPay, "QuillaPayGateway");
    }
    struct Case { const char *amount, *keys, *message; };
    for (const Case &c : {Case{"10", "12345678901234567", "微信支付码是由18位数字组成，现只有17位，请重新扫描或输入！"},
                          Case{"0", "123456789012345678", "支付金额必须大于零，请返回结账界面调整！"},
                          Case{"abc", "123456789012345678", "支付金额必须为金额形式，请返回结账界面调整！"}}) {
        http.ClearRequests();
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = static_cast<TWPay *>(d);
            (void)QTest::qWaitFor([w] { return w->RzEdit1->isEnabled(); }, 5000);
            QTest::keyClicks(w->RzEdit1, QLatin1String(c.keys));
            QTest::keyClick(w->RzEdit1, Qt::Key_Return);
            w->BitBtn1->click();
            return 0;
        });
        EXPECT_EQ(Pay(S("微信"), QLatin1String(c.amount)), 0) << c.message;
        EXPECT_TRUE(script.Texts().contains(S(c.message))) << c.message;
        EXPECT_EQ(http.Count(kWxPay), 1) << "only the probe: " << c.message;
    }
}

TEST_F(PayWindows, AlipayUpTo1000EndsOnAReadableRefusal) {
    struct Case { const char *amount; QByteArray reply; bool queried; };
    const QByteArray refused = AlipayReply(QStringLiteral("Business Failed"), kTrade, QStringLiteral("0"));
    for (const Case &c : {Case{"800", refused, false}, Case{"1000", refused, false}, Case{"1200", refused, true},
                          Case{"800", QByteArray("HTTP 500 Internal error"), true}}) {
        http.ClearRequests();
        http.Queue(kAliPay, c.reply);
        ModalScript script;
        script.Then(Scan(QStringLiteral("284567890123456789")));
        if (c.queried)
            script.Then([this](QDialog *d) {
                (void)QTest::qWaitFor([this] { return http.Count(kAliQuery) > 0; }, 5000);
                static_cast<TWPayCd *>(d)->BitBtn1->click();
                return 0;
            });
        EXPECT_EQ(Pay(S("支付宝"), QLatin1String(c.amount)), 0) << c.amount;
        EXPECT_EQ(script.Remaining(), 0) << c.amount;
        EXPECT_EQ(http.Count(kAliQuery) > 0, c.queried) << c.amount;
        Exec(QStringLiteral("delete from paylist"));
    }
}

TEST_F(PayWindows, QueryWindowPollsUntilPaid) {
    http.Queue(kWxPay, WeChatReply(QStringLiteral("NOTPAY"), kTrade));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("USERPAYING"), kTrade));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("PAYERROR"), kTrade));
    http.Queue(kWxQuery, QByteArray("result=FAILED"));
    http.Queue(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), kTrade));
    ModalScript script;
    script.Then(Scan(QStringLiteral("134567890123456789")));
    QStringList states;
    QList<int> intervals;
    script.Then([&](QDialog *d) {
        auto *q = static_cast<TWPayCd *>(d);
        q->Timer1->stop();  // the test ticks
        for (int i = 0; i < 4; ++i) {
            const int before = http.Count(kWxQuery);
            (void)QTest::qWaitFor([&] { return !q->WebBrowser1->Pending(); }, 5000);
            QTest::qWait(10);
            if (!q->isVisible()) break;
            states << q->RzLabel6->text();
            intervals << q->Timer1->interval();
            q->Timer1Timer();
            EXPECT_EQ(http.Count(kWxQuery) > before || q->WebBrowser1->Pending(), true);
            // a tick while the answer is awaited sends nothing
            const int sent = http.Count(kWxQuery);
            q->Timer1Timer();
            QTest::qWait(20);
            EXPECT_LE(http.Count(kWxQuery), sent + 1);
        }
        (void)QTest::qWaitFor([q] { return !q->isVisible(); }, 5000);
        return 0;
    });
    EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 1);
    EXPECT_EQ(states, (QStringList{S("顾客正在输入支付密码！"), S("支付失败！用户输了错误的支付密码！"), S("支付状态：支付失败！")}));
    EXPECT_EQ(intervals, (QList<int>{3000, 5000, 5000}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功'")), 1);
}

TEST_F(PayWindows, CashierDeclaresFailure) {
    for (bool successMeanwhile : {false, true}) {
        Exec(QStringLiteral("delete from paylist"));
        http.Queue(kWxPay, WeChatReply(QStringLiteral("NOTPAY"), kTrade));
        http.SetPage(kWxQuery, WeChatReply(QStringLiteral("USERPAYING"), kTrade));
        ModalScript script;
        script.Then(Scan(QStringLiteral("134567890123456789")));
        script.Then([&](QDialog *d) {
            auto *q = static_cast<TWPayCd *>(d);
            (void)QTest::qWaitFor([q] { return !q->WebBrowser1->Pending(); }, 5000);
            if (successMeanwhile) {
                paygw::AcceptPaid(dm->conn, {S("消费"), S("微信"), kTrade, QStringLiteral("38.5")},
                                  paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), kTrade)), true));
            }
            QTest::keyClick(q->BitBtn1, Qt::Key_Escape);
            return 0;
        });
        EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), successMeanwhile ? 1 : 0);
        EXPECT_EQ(Scalar(QStringLiteral("select paybs from paylist")), successMeanwhile ? S("成功") : S("失败"));
    }
}

TEST_F(PayWindows, QueryWindowTakesTheTillsNumbers) {
    struct Case { QString store, trade; const char *message; };
    for (const Case &c : {Case{QStringLiteral("90001"), QStringLiteral("90001") + QStringLiteral("20261212120000000"), nullptr},
                          Case{QStringLiteral("900001"), QStringLiteral("9000120261212120000000"),
                               "微信支付宝支付码是由23位数字组成，现只有22位，无法查询！"},
                          Case{QStringLiteral("900001"), QStringLiteral("9000012026121212000000x"),
                               "交易单号必须全为纯23位数字，无法查询。"}}) {
        Session().StoreId = c.store;
        http.SetPage(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), c.trade));
        ModalScript script;
        wpay->RzLabel6->setText(QStringLiteral("10"));
        wpaycd->RzLabel1->setText(c.trade);
        wpaycd->RzLabel7->setText(S("微信"));
        script.Then([](QDialog *d) { (void)QTest::qWaitFor([d] { return !d->isVisible(); }, 5000); return 0; });
        wpaycd->ShowModal();
        if (c.message) {
            EXPECT_TRUE(script.Texts().contains(S(c.message))) << c.message;
            EXPECT_EQ(wpaycd->QueryResult, 0);
        } else {
            EXPECT_EQ(wpaycd->QueryResult, 1);
        }
    }
}

TEST_F(PayWindows, Screens) {
    http.SetPage(kWxQuery, WeChatReply(QStringLiteral("USERPAYING"), kTrade));
    http.Queue(kWxPay, WeChatReply(QStringLiteral("NOTPAY"), kTrade));
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<TWPay *>(d);
        (void)QTest::qWaitFor([w] { return w->RzEdit1->isEnabled(); }, 5000);
        w->grab().save(ScreenDir() + QStringLiteral("/wpay-waiting.png"));
        QTest::keyClicks(w->RzEdit1, QStringLiteral("134567890123456789"));
        w->grab().save(ScreenDir() + QStringLiteral("/wpay-code.png"));
        QTest::keyClick(w->RzEdit1, Qt::Key_Return);
        (void)QTest::qWaitFor([w] { return !w->isVisible(); }, 5000);
        return 0;
    });
    script.Then([&](QDialog *d) {
        auto *q = static_cast<TWPayCd *>(d);
        (void)QTest::qWaitFor([q] { return q->RzLabel6->text() == S("顾客正在输入支付密码！"); }, 5000);
        q->grab().save(ScreenDir() + QStringLiteral("/wpaycd-userpaying.png"));
        q->BitBtn1->click();
        return 0;
    });
    EXPECT_EQ(Pay(S("微信"), QStringLiteral("38.5")), 0);
    EXPECT_TRUE(QFile::exists(ScreenDir() + QStringLiteral("/wpaycd-userpaying.png")));
}

}  // namespace
