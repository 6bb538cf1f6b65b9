/*
 * Serves the program's time from the system clock, or from one shared fixed time once SetNow has
 * stored a valid one. Sleep and SteadyMs follow the same switch, so waiting on a fixed clock
 * doesn't block.
 */
#include "shared/Clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace qclock {
namespace {
QDateTime g_fixed;
}
QDateTime Now() { return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime(); }
QDate Today() { return Now().date(); }
void SetNow(const QDateTime &fixed) { g_fixed = fixed; }
void Advance(qint64 ms) {
    if (g_fixed.isValid()) g_fixed = g_fixed.addMSecs(ms);
}
void Sleep(qint64 ms) {
    if (g_fixed.isValid()) Advance(ms);
    else QThread::msleep(static_cast<unsigned long>(ms));
}
bool IsFixed() { return g_fixed.isValid(); }
qint64 SteadyMs() {
    if (g_fixed.isValid()) return g_fixed.toMSecsSinceEpoch();
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}
bool Within(qint64 since, qint64 ms) {
    const qint64 age = SteadyMs() - since;
    // With ms at 500, an age of 499 passes and 500 doesn't.
    return age >= 0 && age < ms;
}
}  // namespace qclock
