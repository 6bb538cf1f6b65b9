/*
 * Splits text and rounds checkout figures.
 */
#include "shared/SplitAndRound.h"

#include <cmath>

QStringList SplitString(const QString &text, const QString &delimiter) {
    QStringList out;
    if (delimiter.isEmpty()) {
        if (!text.isEmpty()) out << text;
        return out;
    }
    QString rest = text;
    int p;
    while ((p = rest.indexOf(delimiter)) >= 0) {
        // Skips empty pieces: "a,,b" gives "a" and "b".
        if (p > 0) out << rest.left(p);
        rest.remove(0, p + delimiter.size());
    }
    if (!rest.isEmpty()) out << rest;
    return out;
}

qint64 MlRoundHalfUp(double value) {
    // The nudge lifts halves stored slightly low: 2.49999999999 becomes 2.50000000004 and rounds
    // to 3.
    const double r = value + 5e-11;
    const double ip = std::trunc(r);
    const double frac = r - ip;
    return static_cast<qint64>(ip) + (frac >= 0.5 ? 1 : 0);
}

double MlFloorToHalf(double value) {
    // Same nudge as MlRoundHalfUp; 3.7 gives 3.5, 3.2 gives 3.
    const double r = value + 5e-11;
    const double ip = std::trunc(r);
    const double frac = r - ip;
    return ip + (frac >= 0.5 ? 0.5 : 0.0);
}
