/*
 * Turns an amount due into the rounded one by comparing the trimmed rule and precision texts, and
 * supplies the message shown in place of rounding when the settings rule it out. Neither function
 * keeps any state.
 */
#include "checkout/Rounding.h"

#include <cmath>

#include "shared/NumFmt.h"
#include "shared/SplitAndRound.h"

namespace rounding {

double RoundDue(double x, const QString &rule, const QString &precision) {
    const QString r = rule.trimmed(), p = precision.trimmed();
    const bool yuan = p == QString::fromUtf8(kYuan);
    const bool jiao = p == QString::fromUtf8(kJiao);
    double v = x;
    if (r == QString::fromUtf8(kDrop) || r == QString::fromUtf8(kWhole)) {
        // The 5e-11 lifts a value that binary storage left just under a whole number:
        // 2.9999999999999996 gives 3, not 2.
        if (yuan) v = std::trunc(x + 5e-11);
        else if (jiao) v = std::trunc(x * 10 + 5e-11) / 10;
    } else if (r == QString::fromUtf8(kHalfUp)) {
        if (yuan) v = static_cast<double>(MlRoundHalfUp(x));
        else if (jiao) v = static_cast<double>(MlRoundHalfUp(x * 10)) / 10;
    } else if (r == QString::fromUtf8(kToHalf)) {
        if (yuan) v = MlFloorToHalf(x);
        else if (jiao) v = MlFloorToHalf(x * 10) / 10;
    }
    return fen::Round(v);
}

QString RefusalFor(const QString &rule, const QString &precision) {
    if (rule.trimmed() == QString::fromUtf8(kNone)) return QStringLiteral("您在系统设置里面设置了不抹零！");
    if (precision.trimmed() == QString::fromUtf8(kFen)) return QStringLiteral("您在系统设置里面设置了精确到分，即是不抹零！");
    return QString();
}

}  // namespace rounding
