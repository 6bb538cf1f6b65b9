#include "shared/Clock.h"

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
}  // namespace qclock
