#pragma once
// The one clock of the program. Tests set it; production reads the system.
#include <QDateTime>

namespace qclock {
QDateTime Now();
QDate Today();
// Tests: fix the clock (an invalid value returns to the system clock).
void SetNow(const QDateTime &fixed);
// Advance a fixed clock (tests), used by Sleep below when fixed.
void Advance(qint64 ms);
// Blocks the calling thread; with a fixed clock it only advances the clock.
void Sleep(qint64 ms);
bool IsFixed();
}  // namespace qclock
