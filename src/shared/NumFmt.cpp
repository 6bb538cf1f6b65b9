#include "shared/NumFmt.h"

#include <cmath>
#include <cstdio>

QString FloatToStr(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    QString s = QString::fromLatin1(buf);
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    // Large or tiny values come out in exponent form; keep them as %.15g says,
    // but use the plain form where it fits 15 digits.
    if (s.contains(QLatin1Char('e'))) {
        const double a = std::fabs(value);
        if (a >= 1e-5 && a < 1e15) {
            std::snprintf(buf, sizeof buf, "%.15f", value);
            s = QString::fromLatin1(buf);
            if (s.contains(QLatin1Char('.'))) {
                while (s.endsWith(QLatin1Char('0'))) s.chop(1);
                if (s.endsWith(QLatin1Char('.'))) s.chop(1);
            }
        } else {
            s = s.toUpper();
        }
    }
    return s;
}

QString Money2(double value) {
    QString s = QString::asprintf("%.2f", fen::Round(value));
    if (s == QLatin1String("-0.00")) s = QStringLiteral("0.00");
    return s;
}

bool InRange(double value) { return std::isfinite(value) && std::fabs(value) < kLargestNumber; }

double StrToFloatDef(const QString &text, double def, bool *ok) {
    bool good = false;
    const QString t = text.trimmed();
    double v = t.isEmpty() ? 0 : t.toDouble(&good);
    // "nan", "inf" and figures past what a numeric(19,4) column holds are no
    // amount or quantity: they would be stored as NaN or fail on the server.
    if (good && !InRange(v)) good = false;
    if (ok) *ok = good;
    return good ? v : def;
}

namespace fen {
qint64 Of(double yuan) {
    if (!InRange(yuan)) return 0;
    // 1e-7 absorbs binary representation error (0.285 * 100 = 28.4999...).
    const double x = yuan * 100.0;
    return static_cast<qint64>(x >= 0 ? std::floor(x + 0.5 + 1e-7) : -std::floor(-x + 0.5 + 1e-7));
}
double Round(double yuan) { return static_cast<double>(Of(yuan)) / 100.0; }
}  // namespace fen
