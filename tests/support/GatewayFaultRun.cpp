/*
 * Plays many gateway payments against a FakeHttp that loses, delays or withholds answers, and
 * counts where the till and the gateway end up disagreeing. The constructor shortens the program's
 * payment waits and points it at the fake server. For each sale Run draws the faults, a
 * ModalScript step acts as cashier in the windows that open, and Answer meanwhile notes which
 * trade numbers were asked for and charged. Run then compares the payment's result and the paylist
 * rows with those notes.
 */
#include "support/GatewayFaultRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <utility>

#include "checkout/BarcodePayment.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/Wait.h"
#include "sync/InternetGate.h"

namespace {

const QString kPay = QStringLiteral("/app/weixin/example/micropay.php");
const QString kQuery = QStringLiteral("/app/weixin/example/orderquery.php");
// The 12.5 of every sale in Run, in fen: 12.5 × 100 = 1250.
const QString kFee = QStringLiteral("1250");

// Waits for `done` with the events delivered as the windows' own loops
// deliver them (QTest::qWaitFor also runs deferred deletes at once, which
// the nested windows of a payment do not see in the program).
template <typename F>
bool WaitFor(F done, qint64 ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds even with no
    // time allowed.
    while (!done()) {
        if (t.elapsed() > ms) return false;
        // The fake gateway answers from this same event loop; a plain sleep would keep it from
        // replying.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Success rows of trade number `trade`, or of every trade number.
int SuccessRows(const QString *trade = nullptr) {
    // The :t parameter is in the statement only when a trade number is given, so it is bound only
    // then.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select count(*) from paylist where paybs=:ok") +
             (trade ? QStringLiteral(" and paydh=:t") : QString()));
    q.Param(QStringLiteral("ok"), QStringLiteral("成功"));
    if (trade) q.Param(QStringLiteral("t"), trade->trimmed());
    q.Open();
    return q.Value(0, 0).toInt();
}

}  // namespace

QString GatewayFaultFigures::Line() const {
    // Each arg call fills the lowest marker left, so the calls must stay in the order of the
    // numbers in the text.
    return QStringLiteral(
               "%1 sales: %2 paid, %3 not paid, %4 queried, cashier asked %5 times; double charges %6, "
               "unverified successes %7, told not paid although charged %8, unsettled after 60 s %9, "
               "extra success rows %10; %11 ms; %12 pay requests posted again with the same trade number")
        .arg(sales)
        .arg(paid)
        .arg(notPaid)
        .arg(queried)
        .arg(cashierAsked)
        .arg(doubleCharges)
        .arg(unverifiedSuccesses)
        .arg(failedButCharged)
        .arg(unsettledAfter60s)
        .arg(extraRows)
        .arg(elapsedMs)
        .arg(repeatedPosts);
}

GatewayFaultRun::GatewayFaultRun(double scale) : m_http(new FakeHttp) {
    // PaymentWaits hands out a reference to shared settings, so the values are copied before they
    // are changed and the destructor puts them back.
    m_saved = paygw::PaymentWaits();
    paygw::Waits &w = paygw::PaymentWaits();
    // At least 1 ms is kept: at a scale of 0.05 a wait of 1000 becomes 50, and one of 10 becomes 1
    // instead of 0.
    auto shrink = [scale](int ms) { return std::max(1, int(ms * scale)); };
    w.payAnswerMs = shrink(m_saved.payAnswerMs);
    w.queryAnswerMs = shrink(m_saved.queryAnswerMs);
    w.queryTickMs = shrink(m_saved.queryTickMs);
    w.slowTickMs = shrink(m_saved.slowTickMs);
    w.uncertainMs = shrink(m_saved.uncertainMs);
    m_wait = w.queryAnswerMs;
    Session().PayId = QStringLiteral("M01");
    Session().StoreId = QStringLiteral("900001");
    Session().UserName = QString::fromUtf8("张三");
    qputenv("QUILLA_PAY_HOST", m_http->Base().toUtf8());
    qputenv("QUILLA_ONLINE", "1");
    Session().PayUrls = GatewayPages();
    // What a plain fetch of the address gets; Answer returns it when the request carries no
    // parameters.
    m_http->SetPage(kPay, "QuillaPayGateway");
    m_http->SetResponder([this](const QString &target) { return Answer(target); });
}

GatewayFaultRun::~GatewayFaultRun() {
    // Without this, later tests in the same process would run with the shortened waits.
    paygw::PaymentWaits() = m_saved;
    qunsetenv("QUILLA_PAY_HOST");
    qunsetenv("QUILLA_ONLINE");
    delete m_http;
}

// The gateway: charges each trade number asked to pay (when the customer's
// phone pays); queries say what was charged. A null answer hands the request
// to the fault queued for it.
QByteArray GatewayFaultRun::Answer(const QString &target) {
    const QUrl url(target);
    // FakeHttp adds a POST's body behind a question mark, so a target without one carries no form
    // data and is no payment or query.
    if (!target.contains(QLatin1Char('?'))) return m_http->Page(url.path());
    const QString trade = QUrlQuery(url.query()).queryItemValue(QStringLiteral("out_trade_no"));
    if (url.path() == kPay) {
        // Counted even if the answer is then lost. Run reads the number of keys as separate
        // charges asked for, and the counts as repeated posts.
        ++m_asked[trade];
        // Charged before the fault is chosen: money taken while the answer goes missing is the
        // case the till has to settle.
        if (m_customerPays) m_charged.insert(trade);
        switch (m_payFault) {
        case Fault::Dropped:
        case Fault::Silent: return QByteArray();
        // The customer may already be charged at this point, so only a later query can tell the
        // till.
        case Fault::StillPaying: return WeChatReply(QStringLiteral("USERPAYING"), trade);
        // Twice the till's wait, so the answer comes after it has given up; JustInTime takes a
        // third. With a wait of 300 ms these are 600 and 100 ms.
        case Fault::Late: m_http->QueueLate(kPay, paygw::PaymentWaits().payAnswerMs * 2); break;
        case Fault::JustInTime: m_http->QueueLate(kPay, std::max(1, paygw::PaymentWaits().payAnswerMs / 3)); break;
        default: break;
        }
        return m_customerPays ? WeChatReply(QStringLiteral("SUCCESS"), trade, kFee)
                              : WeChatReply(QStringLiteral("PAYERROR"), trade);
    }
    if (url.path() == kQuery) {
        // Each query uses up one planned fault; once the plan is empty, queries are answered at
        // once with the truth.
        const Fault f = m_queryPlan.isEmpty() ? Fault::None : m_queryPlan.takeFirst();
        if (f == Fault::Dropped) {
            // Queued here for this very request, since FakeHttp looks at the queue after a null
            // answer. The faults of pay requests are queued by Run before the sale.
            m_http->QueueDrop(kQuery);
            return QByteArray();
        }
        if (f == Fault::Silent) {
            m_http->QueueSilence(kQuery);
            return QByteArray();
        }
        if (f == Fault::Late) m_http->QueueLate(kQuery, m_wait * 2);
        if (m_charged.contains(trade)) return WeChatReply(QStringLiteral("SUCCESS"), trade, kFee);
        return WeChatReply(QStringLiteral("NOTPAY"), trade);
    }
    return QByteArray();
}

void GatewayFaultRun::Note(GatewayFaultFigures &f, const QString &problem) {
    // Only the first ten descriptions are kept; the counters go on.
    if (f.problems.size() < 10) f.problems << problem;
}

GatewayFaultFigures GatewayFaultRun::Run(int sales, quint32 seed) {
    // The same seed draws the same faults and patience for each sale, though the timing of events
    // can still differ.
    QRandomGenerator rnd(seed);
    GatewayFaultFigures f;
    f.sales = sales;
    const paygw::Waits &w = paygw::PaymentWaits();
    // Success rows already in the table are left out of the check at the end.
    const int before = SuccessRows();
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < sales; ++i) {
        // One entry is drawn of ten, so repeats are weights: no fault 3, dropped 2, late 2, and
        // still paying, silent and just in time 1 each.
        static const Fault payFaults[] = {Fault::None,    Fault::None,      Fault::None,   Fault::StillPaying,
                                          Fault::Dropped, Fault::Dropped,   Fault::Silent, Fault::Late,
                                          Fault::Late,    Fault::JustInTime};
        m_payFault = payFaults[rnd.bounded(10)];
        // Five customers in six pay.
        m_customerPays = rnd.bounded(6) != 0;
        m_queryPlan.clear();
        // One sale in three gets query faults, from one to three of them.
        if (rnd.bounded(3) == 0) {
            static const Fault queryFaults[] = {Fault::Dropped, Fault::Silent, Fault::Late};
            for (int k = 1 + int(rnd.bounded(3)); k > 0; --k) m_queryPlan << queryFaults[rnd.bounded(3)];
        }
        // the cashier's patience: from a glance to well past the uncertain wait
        const qint64 patience = qint64(w.uncertainMs * (0.05 + rnd.bounded(150) / 100.0));
        if (m_payFault == Fault::Dropped) m_http->QueueDrop(kPay);
        if (m_payFault == Fault::Silent) m_http->QueueSilence(kPay);
        m_asked.clear();

        bool queried = false;
        qint64 openFor = 0;
        ModalScript script;
        // One step serves whichever window opens, telling them apart by type and then by text. It
        // holds references to this sale's variables, so it must not be used after the loop pass.
        const ModalScript::Step step = [&](QDialog *d) -> int {
            if (auto *p = qobject_cast<TWPay *>(d)) {
                // The code can be typed only once the field is enabled; a window that closes by
                // itself also ends the wait.
                if (!WaitFor([p] { return p->payCodeEdit->isEnabled() || !p->isVisible(); }, testwait::kPatienceMs)) {
                    Note(f, QStringLiteral("sale %1: the payment window never took a code").arg(i));
                    return 0;
                }
                if (!p->isVisible()) return 0;
                QTest::keyClicks(p->payCodeEdit, QStringLiteral("134567890123456789"));
                QTest::keyClick(p->payCodeEdit, Qt::Key_Return);
                if (!WaitFor([p] { return !p->isVisible(); }, testwait::kPatienceMs))
                    Note(f, QStringLiteral("sale %1: the payment window never closed").arg(i));
                return 0;
            }
            if (auto *q = qobject_cast<TWPayCd *>(d)) {
                queried = true;
                QElapsedTimer open, waited;
                open.start();
                // A press of the failed button can leave the window open when the cashier answers
                // no, so it is pressed again after each further patience, up to 40 times.
                for (int round = 0; round < 40 && q->isVisible(); ++round) {
                    waited.start();
                    (void)WaitFor([&] { return !q->isVisible() || waited.elapsed() > patience; },
                                  patience + testwait::kPatienceMs);
                    if (!q->isVisible()) break;
                    q->failedButton->click();  // may ask the cashier first
                }
                openFor = open.elapsed();
                if (q->isVisible()) {
                    Note(f, QStringLiteral("sale %1: the query window never closed").arg(i));
                    // Forced shut so that one stuck window does not hold up the remaining sales.
                    q->done(0);
                }
                return 0;
            }
            // the question before a failure is declared: the cashier looks at the customer's phone
            if (modal::TextOf(d).contains(QString::fromUtf8("顾客可能已经付款"))) {
                ++f.cashierAsked;
                // The answer follows what the gateway charged for the current trade number, as a
                // look at the customer's phone would show.
                return m_charged.contains(wpay->TradeNo) ? IDNO : IDYES;
            }
            return 0;
        };
        // The step is queued once for each window that may open. Two windows and one question for
        // each of 40 presses make 42, within the 60.
        for (int s = 0; s < 60; ++s) script.Then(step);
        QString trade;
        const int result =
            ShowGatewayPayment(QString::fromUtf8("微信"), QStringLiteral("12.5"), QString::fromUtf8("消费"), &trade);

        int requests = 0;
        for (int n : std::as_const(m_asked)) requests += n;
        // Two trade numbers in one sale could both be charged, which counts as a double charge
        // even if the customer did not pay. One number posted repeatedly is only noted as a
        // repeat.
        if (m_asked.size() > 1) {
            ++f.doubleCharges;
            Note(f, QStringLiteral("sale %1: %2 trade numbers asked to pay").arg(i).arg(m_asked.size()));
        } else if (requests > 1) {
            ++f.repeatedPosts;
        }
        const int rows = SuccessRows(&trade);
        if (result == 1) {
            ++f.paid;
            // A paid sale needs both a charge at the gateway and exactly one success row.
            if (!m_charged.contains(trade) || rows != 1) {
                ++f.unverifiedSuccesses;
                Note(f, QStringLiteral("sale %1: paid with %2 success rows, charged %3")
                            .arg(i)
                            .arg(rows)
                            .arg(m_charged.contains(trade) ? 1 : 0));
            }
            // the same success delivered again is not recorded again
            const paygw::Reply again =
                paygw::ReadReply(QString::fromUtf8(WeChatReply(QStringLiteral("SUCCESS"), trade, kFee)), true);
            // Any verdict but NotUnique means the repeated success was not recognised as already
            // recorded.
            if (paygw::AcceptPaid(dm->conn,
                                  {QString::fromUtf8("消费"), QString::fromUtf8("微信"), trade, QStringLiteral("12.5")},
                                  again)
                    .verdict != paygw::Acceptance::NotUnique)
                ++f.extraRows;
        } else {
            ++f.notPaid;
            if (m_charged.contains(trade)) {
                ++f.failedButCharged;
                Note(f, QStringLiteral("sale %1: not paid at the till, charged at the gateway").arg(i));
            }
            if (rows != 0) ++f.extraRows;
        }
        if (queried) {
            const qint64 settled = wpaycd->SettledAfterMs();
            // A negative time counts as not settled. A window closed before the limit is not
            // judged: with a limit of 600 ms and no settlement, 400 ms open is passed over and 700
            // ms is counted. The limit is the shortened uncertainMs, not a literal 60 seconds.
            if ((settled < 0 || settled > w.uncertainMs) && openFor > w.uncertainMs) ++f.unsettledAfter60s;
            ++f.queried;
        }
        m_http->ClearRequests();
    }
    f.elapsedMs = total.elapsed();
    // Checks the run as a whole, which also catches success rows under trade numbers that no sale
    // returned.
    if (SuccessRows() - before != f.paid) ++f.extraRows;
    return f;
}
