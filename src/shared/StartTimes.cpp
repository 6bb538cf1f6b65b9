#include "shared/StartTimes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace starttimes {

namespace {

bool Asked() {
    static const bool asked = qEnvironmentVariableIsSet("QUILLA_START_TIMES");
    return asked;
}

// Milliseconds between the process's start (field 22 of /proc/self/stat, in
// clock ticks since boot) and now on the boot clock; -1 when unreadable.
double SinceProcessStart() {
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state): field 22 is fields[19]
    if (fields.size() < 20) return -1;
    const double startTicks = fields.at(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

void Mark(const char *what) {
    if (!Asked()) return;
    static QElapsedTimer sinceFirst;
    static double base = 0, last = 0;
    if (!sinceFirst.isValid()) {
        base = SinceProcessStart();
        sinceFirst.start();
    }
    const double at = base + double(sinceFirst.nsecsElapsed()) / 1e6;
    std::fprintf(stderr, "start: %8.1f ms (+%7.1f) %s\n", at, at - last, what);
    last = at;
}

}  // namespace starttimes
