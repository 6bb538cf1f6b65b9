#pragma once
// The cashier's side of the gateway payment window in tests, and gateway
// waits no loaded machine runs out of.
#include <QString>
#include <functional>

#include "checkout/PayGateway.h"
#include "support/ModalScript.h"

// While it lives, the payment windows wait as long as a test waits for the
// gateway's page, a payment's answer and a query's answer: a test that does
// not mean a time-out never meets one, however busy the machine. The ticks
// between queries and the uncertain wait stay as they are.
class PatientGateway {
public:
    PatientGateway();
    ~PatientGateway();

private:
    paygw::Waits m_saved;
};

// The payment window's step: waits until the code box takes a code (the
// gateway's page arrived), types `code` with Enter, and waits until the
// window closes. `before` runs just before the typing. A window that closes
// by itself first (its page never came) is left alone.
ModalScript::Step ScanPayCode(const QString &code, std::function<void()> before = {});
