#include "support/Cashier.h"

#include "data/TillSession.h"

void CashierAtCheckout() {
    Session().UserNo = QStringLiteral("0000");
    Session().ReceiptPrinter = QStringLiteral("POS58");
    Session().ReceiptPort = QStringLiteral("USB");
    Session().ReceiptCopies = 1;
    Session().CurrentTable.clear();
    Session().MemberCardNo.clear();
    Session().OrderFlow.clear();
    Session().SyncMode = 0;
}
