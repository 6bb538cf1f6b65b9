// The payment windows against a fake gateway that misbehaves as networks do
// (tests/support/GatewayFaultRun.h): over many sales nobody is charged twice,
// no payment counts without the gateway's verified answer, and no customer who
// was charged leaves with the till saying the payment failed. The query
// window alone: until an answer about the trade number says it was not paid,
// the status line never says it failed and the cashier's "确认支付失败" first
// asks them to look at the customer's phone.
// QUILLA_GATEWAY_FAULTS sets the number of sales (the long run is a bench).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUrl>
#include <functional>
#include <iostream>

#include "checkout/PayGateway.h"
#include "checkout/BarcodePayment.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/FakeHttp.h"
#include "support/GatewayFaultRun.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/Wait.h"
#include "sync/InternetGate.h"

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }
const QString kQuery = QStringLiteral("/app/weixin/example/orderquery.php");

int Sales() {
    const int n = qEnvironmentVariableIntValue("QUILLA_GATEWAY_FAULTS");
    return n > 0 ? n : 60;
}

template <typename F>
bool WaitFor(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class GatewayFaults : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    }
    void TearDown() override {
        qclock::SetNow(QDateTime());
        DbTest::TearDown();
    }
};

}  // namespace

TEST_F(GatewayFaults, NoDoubleChargeNothingPaidUnverifiedAndNoChargedCustomerToldItFailed) {
    GatewayFaultRun run;
    const GatewayFaultFigures f = run.Run(Sales(), 20261212);
    std::cout << "[ gateway ] " << f.Line().toStdString() << "\n";
    EXPECT_EQ(f.doubleCharges, 0) << f.problems.join('\n').toStdString();
    EXPECT_EQ(f.unverifiedSuccesses, 0) << f.problems.join('\n').toStdString();
    EXPECT_EQ(f.failedButCharged, 0) << f.problems.join('\n').toStdString();
    EXPECT_EQ(f.extraRows, 0);
    EXPECT_EQ(f.paid + f.notPaid, f.sales);
    EXPECT_GT(f.queried, 0);
    EXPECT_TRUE(f.problems.isEmpty()) << f.problems.join('\n').toStdString();
}

// The query window on its own: what its first answers tell, what the status
// line says meanwhile, and what "确认支付失败" does then.
TEST_F(GatewayFaults, TheQueryWindowNeverSaysFailedBeforeAnAnswerSaysSo) {
    FakeHttp http;
    qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
    qputenv("QUILLA_ONLINE", "1");
    Session().PayId = QStringLiteral("M01");
    Session().StoreId = QStringLiteral("900001");
    Session().PayUrls = GatewayPages();
    const paygw::Waits saved = paygw::PaymentWaits();
    paygw::Waits &w = paygw::PaymentWaits();
    // An answer comes well within its wait on a loaded machine too; a late
    // one comes well after it.
    w.queryAnswerMs = 1000;
    w.queryTickMs = 60;
    w.slowTickMs = 100;
    w.uncertainMs = 600;
    wpay->amountYuan->setText(QStringLiteral("12.5"));
    wpay->purposeLabel->setText(S("消费"));

    const QByteArray paid = WeChatReply(QStringLiteral("SUCCESS"), QStringLiteral("{out_trade_no}"), QStringLiteral("1250"));
    const QByteArray notPaid = WeChatReply(QStringLiteral("NOTPAY"), QStringLiteral("{out_trade_no}"));
    const QByteArray paying = WeChatReply(QStringLiteral("USERPAYING"), QStringLiteral("{out_trade_no}"));
    const QByteArray aboutAnother = WeChatReply(QStringLiteral("NOTPAY"), QStringLiteral("900001261212999990000000"));
    enum Answer { Silent, Dropped, Late, ErrorPage, Other, Paying, NotPaid, Paid };
    struct Case {
        const char *name;
        QList<Answer> first;  // the answers before the gateway tells the truth
        bool charged;         // the truth, and what the customer's phone shows
        bool pressEarly;      // the cashier presses while the first answers are still coming
        bool asked;           // the cashier is asked to look at the phone
        int result;
        const char *failureRows;
    } cases[] = {
        {"first query never answered, paid: the next query settles it", {Silent}, true, false, false, 1, "0"},
        {"first query reset, paid", {Dropped}, true, false, false, 1, "0"},
        {"first answer late, paid", {Late}, true, false, false, 1, "0"},
        {"pressed before any answer, paid: asked, keeps querying", {Silent, Silent}, true, true, true, 1, "0"},
        {"pressed after an error page, not paid: asked, declared", {ErrorPage, ErrorPage, ErrorPage}, false, true, true, 0, "1"},
        {"pressed while the customer is paying", {Paying, Paying, Paying}, false, true, true, 0, "1"},
        {"an answer about another trade number tells nothing", {Other, Other, Other}, false, true, true, 0, "1"},
        {"answered not paid: declared without a question", {NotPaid, NotPaid, NotPaid}, false, true, false, 0, "1"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString trade = QStringLiteral("900001261212%1").arg(10000 + ++n) + QStringLiteral("123456");
        QList<Answer> plan = c.first;
        bool sawFailedBeforeAnswer = false, answeredNotPaid = false, pressed = false;
        http.SetResponder([&](const QString &target) -> QByteArray {
            if (QUrl(target).path() != kQuery) return QByteArray();
            // the first answers, then (for a cashier who presses early) the
            // last of them again until the press, however slowly the test
            // gets to it, then the truth
            Answer a = c.charged ? Paid : NotPaid;
            if (!plan.isEmpty())
                a = plan.takeFirst();
            else if (c.pressEarly && !pressed)
                a = c.first.last();
            switch (a) {
            case Silent: http.QueueSilence(kQuery); return QByteArray();
            case Dropped: http.QueueDrop(kQuery); return QByteArray();
            case Late: http.QueueLate(kQuery, 2500); return paid;
            case ErrorPage: return QByteArrayLiteral("<html><body>HTTP 500 Internal Server Error</body></html>");
            case Other: return aboutAnother;
            case Paying: return paying;
            case NotPaid: answeredNotPaid = true; return notPaid;
            case Paid: break;
            }
            return paid;
        });
        ModalScript script;
        bool asked = false;
        script.Then([&](QDialog *d) {
            auto *q = qobject_cast<TWPayCd *>(d);
            if (!q) return 0;
            auto watch = [&] {
                if (!answeredNotPaid && q->statusLabel->text() == S("支付状态：支付失败！")) sawFailedBeforeAnswer = true;
                return !q->isVisible();
            };
            if (c.pressEarly) {
                // the first answers are in (or lost), the truth not yet asked;
                // where no question is due, a not-paid answer has come in (the
                // gateway says it again until the press: one that a busy
                // machine took too long over is asked for again)
                auto ready = [&] {
                    return plan.isEmpty() &&
                           (c.asked ? !q->queryLoader->Pending() : q->statusLabel->text() == S("支付状态：支付失败！"));
                };
                if (!WaitFor([&] { return watch() || ready(); }, testwait::kPatienceMs))
                    ADD_FAILURE() << "the first answers never came in (or went lost)";
                pressed = true;
                q->failedButton->click();
            }
            if (!WaitFor(watch, testwait::kPatienceMs)) ADD_FAILURE() << "the query window never settled";
            if (q->isVisible()) q->failedButton->click();
            return 0;
        });
        script.Then([&](QDialog *d) {
            asked = modal::TextOf(d).contains(S("顾客可能已经付款"));
            return c.charged ? IDNO : IDYES;
        });
        wpaycd->tradeNumber->setText(trade);
        wpaycd->kindLabel->setText(S("微信"));
        wpaycd->QueryResult = 0;
        wpaycd->ShowModal();
        EXPECT_EQ(wpaycd->QueryResult, c.result);
        EXPECT_EQ(asked, c.asked);
        EXPECT_FALSE(sawFailedBeforeAnswer);
        EXPECT_EQ(Scalar("select count(*) from paylist where paydh=:t and paybs='成功'", {{"t", trade}}), c.result ? "1" : "0");
        EXPECT_EQ(Scalar("select count(*) from paylist where paydh=:t and paybs='失败'", {{"t", trade}}), c.failureRows);
        if (c.result == 1) {
            EXPECT_GE(wpaycd->SettledAfterMs(), 0);
        }
    }
    http.SetResponder(nullptr);
    paygw::PaymentWaits() = saved;
    qunsetenv("QUILLA_PAY_HOST");
    qunsetenv("QUILLA_ONLINE");
}
