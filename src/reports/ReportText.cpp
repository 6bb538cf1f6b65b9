/*
 * Formats the pieces of a text report: separators, dates, the centred store name, numbers, and
 * amounts in capital words. AmountToCapitals handles the sign and leaves the digits to Capitals,
 * which walks them from the left and relies on WriteDigit to keep zeros from piling up.
 */
#include "reports/ReportText.h"

#include <cfenv>
#include <cmath>

#include "platform/System.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"

namespace report {

QString LongSeparator() { return QString(27, QLatin1Char('-')); }
QString ShortSeparator() { return QString(13, QLatin1Char('-')); }

QString DateWords(const QString &d) {
    // The text is not checked and must have eight characters; "2017" would give "2017年月17日".
    return d.left(4) + QStringLiteral("年") + d.mid(4, 2) + QStringLiteral("月") + d.right(2) + QStringLiteral("日");
}

QString DateLine(const QString &d) { return QString(6, QLatin1Char(' ')) + DateWords(d); }

QString StoreLine(const QString &storeName) {
    const int len = gbk::Length(storeName);
    if (len >= 2 && len <= 24 && len % 2 == 0) return QString((26 - len) / 2, QLatin1Char(' ')) + storeName;
    return storeName;
}

QStringList Texts(const Lines &lines) {
    QStringList out;
    out.reserve(lines.size());
    for (const Line &l : lines) out << l.text;
    return out;
}

QString Num(double v) { return FloatToStr(v); }

QString DateTimeText(const QDateTime &dt) {
    if (!dt.isValid()) return QString();
    return dt.toString(sys::GetShortDateFormat() + QStringLiteral(" H:mm:ss"));
}

namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

// The null character for an empty string equals no numeral, so the comparisons below need no check
// for emptiness.
QChar Last(const QString &s) { return s.isEmpty() ? QChar() : s.back(); }

void DropLast(QString &s) {
    if (!s.isEmpty()) s.chop(1);
}

// Writes one digit: a zero only when the result does not already end in "零".
void WriteDigit(QString &s, int digit) {
    if (digit == 0) {
        if (Last(s) != QChar(u'零')) s += QChar(u'零');
    } else {
        s += kDigits.at(digit);
    }
}

QString Capitals(double x) {
    const qint64 whole = static_cast<qint64>(std::trunc(x));
    const QString intText = QString::number(whole);

    // Fraction rounded to hundredths, half to even, in its shortest form.
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // The nearest whole number also absorbs binary noise: the fraction of 12.35 comes out just
    // under 0.35 and still gives 35.
    const double cents = std::nearbyint((x - std::trunc(x)) / 0.01);
    std::fesetround(oldMode);
    // Drops the leading "0.", so 5 cents leave "05", 50 leave "5" and none leave an empty text.
    const QString fracText = FloatToStr(cents * 0.01).mid(2);

    QString s;
    const int len = intText.size();
    for (int i = 0; i < len; ++i) {
        const int d = intText.at(i).digitValue();
        // The place counted from the right, 1 for the units; 12345 starts at 5.
        const int q = len - i;
        WriteDigit(s, d);
        switch (q) {
        case 1:
            // A zero before "元" is not spoken: 20 gives "贰十元".
            if (Last(s) == QChar(u'零')) DropLast(s);
            s += QChar(u'元');
            break;
        case 2:
        case 10:
            if (d) s += QChar(u'十');
            break;
        case 3:
        case 7:
        case 11:
            if (d) s += QChar(u'佰');
            break;
        case 4:
        case 8:
        case 12:
            if (d) s += QChar(u'千');
            break;
        case 5:
            if (d) {
                s += QChar(u'万');
            } else {
                // WriteDigit has left a "零" at the end, which goes first. After "亿" the whole
                // group was zero, so "零" replaces "万": 200000005 gives "贰亿零伍元". Otherwise "万"
                // closes the group, as in "十万零伍元" for 100005.
                DropLast(s);
                s += Last(s) == QChar(u'亿') ? QChar(u'零') : QChar(u'万');
            }
            break;
        case 6:
            if (d) {
                // At this place a one is left unspoken: 120000 gives "十贰万元".
                if (Last(s) == QChar(u'壹')) DropLast(s);
                s += QChar(u'十');
            }
            break;
        case 9:
            if (d) {
                s += QChar(u'亿');
            } else {
                if (Last(s) == QChar(u'零')) DropLast(s);
                s += QChar(u'亿');
            }
            break;
        case 13:
            if (d) s += QChar(u'万');
            break;
        default: break;
        }
    }
    for (int j = 0; j < fracText.size() && j < 2; ++j) {
        const int d = fracText.at(j).digitValue();
        if (d < 0) break;
        WriteDigit(s, d);
        // A zero takes no unit, so 1.05 ends in "元零伍分".
        if (d) s += j == 0 ? QChar(u'角') : QChar(u'分');
    }
    return s;
}

}  // namespace

QString AmountToCapitals(double amount) {
    // Infinity and NaN have no digits, and converting them to an integer would be undefined.
    if (!std::isfinite(amount)) return QString();
    // The sign is taken off first because Capitals expects digits only.
    if (amount < 0) return QStringLiteral("负") + Capitals(-amount);
    return Capitals(amount);
}

}  // namespace report
