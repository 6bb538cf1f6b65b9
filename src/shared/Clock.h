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
// Milliseconds on a steady count, for how long something has been kept or
// waited for: wall-clock changes do not move it. While the clock is fixed it
// is the fixed clock's time, so a test holds every such age still (and moves
// it with Advance). Only differences of two readings mean anything.
qint64 SteadyMs();
// Whether the SteadyMs() reading `since` is less than `ms` old; a reading
// taken before the clock was fixed, set back or let go counts as old.
bool Within(qint64 since, qint64 ms);
}  // namespace qclock
