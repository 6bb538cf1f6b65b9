/*
 * Lengthens the shared gateway waits for a test and builds the modal step that types a payment
 * code.
 */
#include "support/PaySteps.h"

#include <QTest>

#include "checkout/BarcodePayment.h"
#include "support/Wait.h"

// The waits are copied before the body changes them, so the destructor can put back all of them.
PatientGateway::PatientGateway() : m_saved(paygw::PaymentWaits()) {
    paygw::Waits &w = paygw::PaymentWaits();
    w.probeAnswerMs = testwait::kPatienceMs;
    w.payAnswerMs = testwait::kPatienceMs;
    w.queryAnswerMs = testwait::kPatienceMs;
}

PatientGateway::~PatientGateway() { paygw::PaymentWaits() = m_saved; }

ModalScript::Step ScanPayCode(const QString &code, std::function<void()> before) {
    return [code, before](QDialog *d) {
        auto *w = qobject_cast<TWPay *>(d);
        if (!w) {
            ADD_FAILURE() << "the payment window was expected, " << d->metaObject()->className() << " came";
            return 0;
        }
        // A window that closes by itself also ends this wait, and the next line then leaves
        // without typing.
        if (!WAIT_UNTIL(w->payCodeEdit->isEnabled() || !w->isVisible())) return 0;
        if (!w->isVisible()) return 0;
        if (before) before();
        QTest::keyClicks(w->payCodeEdit, code);
        QTest::keyClick(w->payCodeEdit, Qt::Key_Return);
        (void)WAIT_UNTIL(!w->isVisible());
        return 0;
    };
}
