// Gateway payments inside the checkout confirmation: a paid leg is never
// charged twice while the checkout window stays open.
#include <QPushButton>
#include <QTest>

#include "checkout/CheckoutFixture.h"
#include "checkout/BarcodePayment.h"
#include "checkout/CheckoutWindow.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "shared/Clock.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/PaySteps.h"
#include "sync/InternetGate.h"

namespace {
QString S(const char *u) { return QString::fromUtf8(u); }
void Click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
const QString kWxPay = QStringLiteral("/app/weixin/example/micropay.php");
const QString kAliPay = QStringLiteral("/app/ali/f2fpay/barpay_test.php");
const QString kEcho = QStringLiteral("{out_trade_no}");  // the fake gateway echoes the number asked

// Both tests share this setting: a fake gateway in place of the real host, a fixed clock and one
// order line of 18.5. Each test then queues its own gateway replies and makes the bill insert
// fail.
class GatewayCheckout : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        // Payment requests go to the local fake server, so its counters see each charge.
        qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
        qputenv("QUILLA_ONLINE", "1");
        Session().PayUrls = GatewayPages();
        Session().PayId = QStringLiteral("M01");
        Session().StoreId = QStringLiteral("900001");
        // The date ends up in the bill number: on 2026-12-12 the first bill is 202612120001, which
        // the first test looks up.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
        Option(QStringLiteral("wpaywx"), 1);
        Option(QStringLiteral("wpayzfb"), 1);
        http.SetPage(kWxPay, "QuillaPayGateway");
        http.SetPage(kAliPay, "QuillaPayGateway");
        // The WeChat replies below carry this price in fen: 18.5 yuan is 1850.
        Product(QStringLiteral("800001"), S("牛肉饭"), 18.5);
        Line(QStringLiteral("01"), QStringLiteral("800001"), S("牛肉饭"), 18.5);
    }
    void TearDown() override {
        // The fixed time is shared by the whole process, so it is taken back before the next test.
        qclock::SetNow(QDateTime());
        qunsetenv("QUILLA_PAY_HOST");
        CheckoutTest::TearDown();
    }
    // The trigger raises an exception before any row enters yy, so a confirmation can take the
    // payment and still fail to store its bill. Dropping the trigger is enough to let bills in
    // again.
    void FailBills() {
        Exec(QStringLiteral("create function no_bill() returns trigger language plpgsql as $$ begin raise exception 'disk full'; end $$"));
        Exec(QStringLiteral("create trigger no_bill before insert on yy for each row execute function no_bill()"));
    }
    static ModalScript::Step Scan() { return ScanPayCode(QStringLiteral("134567890123456789")); }
    // Presses the method whose caption matches. An unknown caption presses nothing, which shows up
    // only in later checks.
    static void Choose(Tjz *w, const char *method) {
        for (int i = 1; i <= 9; ++i)
            if (w->zf[i]->text() == S(method)) Click(w->zf[i]);
    }
    FakeHttp http;
    PatientGateway patience;
};

TEST_F(GatewayCheckout, PaidLegBeforeAFailingSettlementIsNotChargedAgain) {
    FailBills();
    // Replies are used in order: this one answers the probe, the next one the payment itself.
    http.Queue(kWxPay, "QuillaPayGateway");
    http.Queue(kWxPay, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("1850")));
    ModalScript script;
    // Stays at -1 if the checkout step never gets this far, so the check for 2 fails then too.
    int paysAfterFirst = -1;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tjz *>(d);
        Choose(w, "微信");  // joins cash, takes the whole amount
        Choose(w, "现金");  // cash leaves: WeChat alone
        Click(w->bjz[18]);
        // The click returns only after the first confirmation has run, scan dialog included, so
        // the count is final for that attempt.
        paysAfterFirst = http.Count(kWxPay);
        // The bill can now be stored, so the second confirmation differs from the first only in
        // that.
        Exec(QStringLiteral("drop trigger no_bill on yy"));
        Click(w->bjz[18]);
        return 0;
    });
    // Queued second because the scan dialog opens inside the first confirm click, while the
    // checkout step is still running.
    script.Then(Scan());
    RunCheckoutCommand(QStringLiteral("结账"));
    EXPECT_EQ(paysAfterFirst, 2);          // probe and pay
    EXPECT_EQ(http.Count(kWxPay), 2);      // nothing charged on the second confirmation
    const QString dh = QStringLiteral("202612120001");
    const QString trade = wpay->TradeNo;
    EXPECT_FALSE(trade.isEmpty());
    // The bill must carry the trade number of the payment taken in the first, failed confirmation.
    EXPECT_EQ(BillCol(dh, "zfdh1"), trade);
    // The payment row has to point back to the bill, though the bill was stored only on the second
    // attempt.
    EXPECT_EQ(Scalar(QStringLiteral("select dh from paylist where paydh=:p"), {{"p", trade}}), dh);
}

TEST_F(GatewayCheckout, ClosingWithAPaidLegWarns) {
    FailBills();
    http.Queue(kWxPay, "QuillaPayGateway");
    http.Queue(kWxPay, WeChatReply(QStringLiteral("SUCCESS"), kEcho, QStringLiteral("1850")));
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tjz *>(d);
        Choose(w, "微信");
        Choose(w, "现金");
        Click(w->bjz[18]);
        // The trigger is still in place here, so the window closes with a payment taken and no
        // bill stored.
        w->close();
        return 0;
    });
    script.Then(Scan());
    RunCheckoutCommand(QStringLiteral("结账"));
    bool warned = false;
    // One message must hold both the trade number and the word for refund; the two spread over
    // separate messages do not count.
    for (const QString &t : script.Texts()) warned = warned || (t.contains(wpay->TradeNo) && t.contains(S("退款")));
    EXPECT_TRUE(warned) << script.Texts().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
