#pragma once
// The session of a cashier at this till's checkout, for the tests that
// settle and refund bills: user 0000, the receipt printer POS58 on USB
// printing one copy, no table, member card or order flow open, nothing
// queued for the internet database.
void CashierAtCheckout();
