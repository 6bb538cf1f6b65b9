#pragma once
#include <QString>

// A till of its own for a test: its program folder and printer folder, no
// internet database, a receipt printer on USB, no drawer asked for.
void TillFolders(const QString &programDir, const QString &printerDir);

// The session of a cashier at this till's checkout, for the tests that
// settle and refund bills: user 0000, the receipt printer POS58 on USB
// printing one copy, no table, member card or order flow open, nothing
// queued for the internet database.
void CashierAtCheckout();
