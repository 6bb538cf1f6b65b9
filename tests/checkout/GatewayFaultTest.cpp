// The payment windows against a fake gateway that misbehaves as networks do:
// the answer to a payment is lost on the way (the connection closed or reset),
// never comes, or comes as "still paying"; a query answer is lost or never
// comes; a success arrives twice. The fake charges the customer once per trade
// number it is asked to pay. Over many sales: nobody is charged twice, no
// payment counts without the gateway's verified answer, and every payment left
// uncertain is queried until it is settled or the cashier declares it failed.
// QUILLA_GATEWAY_FAULTS sets the number of sales (10000 for the long run).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QSet>
#include <QTest>
#include <QUrlQuery>
#include <iostream>

#include "checkout/PayGateway.h"
#include "checkout/BarcodePayment.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "sync/InternetGate.h"

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }
const QString kPay = QStringLiteral("/app/weixin/example/micropay.php");
const QString kQuery = QStringLiteral("/app/weixin/example/orderquery.php");

enum class Fault { None, StillPaying, Dropped, Silent };

// Waits for `done` with the events delivered as the windows' own loops
// deliver them (QTest::qWaitFor also runs deferred deletes at once, which
// the nested windows of a payment do not see in the program).
template <typename F>
bool WaitFor(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

int Sales() {
    const int n = qEnvironmentVariableIntValue("QUILLA_GATEWAY_FAULTS");
    return n > 0 ? n : 40;
}

class GatewayFaults : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Session().PayId = QStringLiteral("M01");
        Session().StoreId = QStringLiteral("900001");
        Session().UserName = S("张三");
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
        qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
        qputenv("QUILLA_ONLINE", "1");
        Session().PayUrls = GatewayPages();
        http.SetPage(kPay, "QuillaPayGateway");
        http.SetResponder([this](const QString &target) { return Answer(target); });
    }
    void TearDown() override {
        qunsetenv("QUILLA_PAY_HOST");
        qunsetenv("QUILLA_ONLINE");
        qclock::SetNow(QDateTime());
        DbTest::TearDown();
    }

    // The gateway: charges each trade number asked to pay once; queries say
    // what was charged. A null answer hands the request to the queued fault.
    QByteArray Answer(const QString &target) {
        const QUrl url(target);
        if (!target.contains(QLatin1Char('?'))) return http.Page(url.path());
        const QString trade = QUrlQuery(url.query()).queryItemValue(QStringLiteral("out_trade_no"));
        if (url.path() == kPay) {
            asked.insert(trade);
            // the customer's phone pays (or not) whatever the till hears of it
            if (customerPays) charged.insert(trade);
            if (payFault == Fault::None)
                return customerPays ? WeChatReply(QStringLiteral("SUCCESS"), trade, QStringLiteral("1250"))
                                    : WeChatReply(QStringLiteral("PAYERROR"), trade);
            if (payFault == Fault::StillPaying) return WeChatReply(QStringLiteral("USERPAYING"), trade);
            return QByteArray();
        }
        if (url.path() == kQuery) {
            if (queryFaults > 0) {
                --queryFaults;
                return QByteArray();
            }
            if (charged.contains(trade)) return WeChatReply(QStringLiteral("SUCCESS"), trade, QStringLiteral("1250"));
            return WeChatReply(QStringLiteral("NOTPAY"), trade);
        }
        return QByteArray();
    }

    // Every window of one sale: the payment window scans, the query window is
    // ticked until it closes, else the cashier declares the payment failed.
    ModalScript::Step Drive() {
        return [this](QDialog *d) {
            if (auto *w = qobject_cast<TWPay *>(d)) {
                w->request->SetTimeout(200);
                if (!WaitFor([w] { return w->payCodeEdit->isEnabled() || !w->isVisible(); }, 5000)) return 0;
                if (!w->isVisible()) return 0;
                QTest::keyClicks(w->payCodeEdit, QStringLiteral("134567890123456789"));
                QTest::keyClick(w->payCodeEdit, Qt::Key_Return);
                (void)WaitFor([w] { return !w->isVisible(); }, 10000);
                return 0;
            }
            if (auto *q = qobject_cast<TWPayCd *>(d)) {
                ++queried;
                q->pollTimer->stop();  // the test ticks
                q->queryLoader->SetTimeout(200);
                for (int tick = 0; tick < 6 && q->isVisible(); ++tick) {
                    (void)WaitFor([q] { return !q->queryLoader->Pending() || !q->isVisible(); }, 3000);
                    if (!q->isVisible()) break;
                    q->pollTimerFired();
                }
                (void)WaitFor([q] { return !q->queryLoader->Pending() || !q->isVisible(); }, 3000);
                if (q->isVisible()) {
                    ++declared;
                    q->failedButton->click();
                }
                return 0;
            }
            return 0;  // a message box: its default button
        };
    }

    FakeHttp http;
    Fault payFault = Fault::None;
    bool customerPays = true;
    int queryFaults = 0;
    QSet<QString> asked, charged;
    int queried = 0, declared = 0;
};

}  // namespace

TEST_F(GatewayFaults, NoDoubleChargeAndNothingPaidWithoutAVerifiedAnswer) {
    QRandomGenerator rnd(20261212);
    const int sales = Sales();
    int paid = 0, failed = 0, chargedButFailed = 0;
    QSet<QString> trades;
    for (int i = 0; i < sales; ++i) {
        const int f = int(rnd.bounded(8));
        payFault = f < 3 ? Fault::None : f < 5 ? Fault::StillPaying : f < 7 ? Fault::Dropped : Fault::Silent;
        customerPays = rnd.bounded(6) != 0;
        // the first answers to the queries are lost too, now and then
        const bool queries = !(payFault == Fault::None && customerPays);
        queryFaults = queries && rnd.bounded(4) == 0 ? 1 + int(rnd.bounded(2)) : 0;
        for (int k = 0; k < queryFaults; ++k) {
            if (rnd.bounded(2) == 0) http.QueueDrop(kQuery);
            else http.QueueSilence(kQuery);
        }
        const int declaredBefore = declared;
        if (payFault == Fault::Dropped) http.QueueDrop(kPay);
        if (payFault == Fault::Silent) http.QueueSilence(kPay);
        asked.clear();
        ModalScript script;
        for (int s = 0; s < 6; ++s) script.Then(Drive());
        QString trade;
        const int result = ShowGatewayPayment(S("微信"), QStringLiteral("12.5"), S("消费"), &trade);
        // one sale, one trade number asked of the gateway
        ASSERT_LE(asked.size(), 1) << i;
        ASSERT_FALSE(trades.contains(trade)) << i;
        trades.insert(trade);
        const int rows =
            Count(QStringLiteral("select count(*) from paylist where paydh=:t and paybs='成功'"), {{"t", trade}});
        if (result == 1) {
            ++paid;
            EXPECT_TRUE(charged.contains(trade)) << i;
            EXPECT_EQ(rows, 1) << i;
            // the same success delivered again is not recorded again
            const paygw::Reply again = paygw::ReadReply(
                QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), trade, QStringLiteral("1250"))), true);
            EXPECT_EQ(paygw::AcceptPaid(dm->conn, {S("消费"), S("微信"), trade, QStringLiteral("12.5")}, again).verdict,
                      paygw::Acceptance::NotUnique);
        } else {
            ++failed;
            EXPECT_EQ(rows, 0) << i;
            // a customer charged while the till heard nothing within the cashier's patience:
            // the query window showed it and the cashier declared it (counted below)
            if (charged.contains(trade)) ++chargedButFailed;
            // the cashier saw the uncertain payment and declared it failed
            EXPECT_EQ(declared, declaredBefore + 1) << i;
        }
        http.ClearRequests();
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from paylist where paybs='成功'")), paid);
    // every sale not paid was shown to the cashier in the query window and declared failed there
    EXPECT_EQ(failed, declared);
    EXPECT_LE(chargedButFailed, declared);
    std::cout << "[ gateway ] " << sales << " sales: " << paid << " paid, " << failed << " not paid ("
              << chargedButFailed << " charged and declared failed by the cashier), " << queried
              << " queried, 0 double charges\n";
}
