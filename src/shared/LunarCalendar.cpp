#include "shared/LunarCalendar.h"

namespace {

// One word per lunar year from 1990: bits 0-11 the lengths of months 1 to 12
// (1 = 30 days, 0 = 29 days); bits 12-15 the leap month: 0 none, 1-12 a leap
// month of 29 days after that month, 13-15 a leap month of 30 days after month
// 5, 6 or 7, whose regular month is then one day shorter than its bit says.
const quint16 kYears[] = {
    0x5F52, 0x0E92, 0x0D26, 0x352E, 0x0A57, 0x8AD6, 0x035A, 0x06D5, 0x5B69, 0x0749,  // 1990-1999
    0x0693, 0x4A9B, 0x052B, 0x0A5B, 0x2AAE, 0x056A, 0x7DD5, 0x0BA4, 0x0B49, 0x5D53,  // 2000-2009
    0x0A95, 0x052D, 0x455D, 0x0AB5, 0x9BAA, 0x05D2, 0x0DA5, 0xEEAA, 0x0D4A, 0x0C95,  // 2010-2019
    0x4A9E, 0x0556, 0x0AD5, 0x2ADA, 0x06D2, 0x6765, 0x0725, 0x064B, 0x5657, 0x0CAB,  // 2020-2029
    0x055A, 0x356E, 0x0B56, 0xBF52, 0x0B52, 0x0B25, 0xED2B, 0x0A4B, 0x04AB, 0x52BB,  // 2030-2039
    0x05AD, 0x0B6A, 0x2DAA, 0x0D92, 0x7EA5, 0x0D25, 0x0A55, 0xDA5D, 0x04B6, 0x05B5,  // 2040-2049
    0x36D6,                                                                          // 2050
};
constexpr int kFirstYear = 1990;
constexpr int kYearCount = int(sizeof(kYears) / sizeof(kYears[0]));

// The lunar new year of 1990 (1990-01-27) and the number of days after it
// that the table covers, up to 2051-02-10.
const QDate kOrigin(1990, 1, 27);
constexpr int kLastDay = 22295;

}  // namespace

int LunarDateOf(const QDate &date) {
    if (!date.isValid()) return 0;
    qint64 n = kOrigin.daysTo(date);
    if (n < 0 || n > kLastDay) return 0;
    for (int i = 0; i < kYearCount; ++i) {
        const int y = kFirstYear + i;
        const int w = kYears[i];
        const int code = w >> 12;
        const bool longLeap = code > 12;
        const int leapMonth = longLeap ? (code & 7) : code;
        for (int m = 1; m <= 12; ++m) {
            int length = 29 + ((w >> (m - 1)) & 1);
            if (m == leapMonth && longLeap) --length;
            if (n < length) return y * 512 + m * 32 + int(n) + 1;
            n -= length;
            if (m == leapMonth) {
                const int leapLength = longLeap ? 30 : 29;
                if (n < leapLength) return y * 512 + m * 32 + int(n) + 1 + kLeapMonthFlag;
                n -= leapLength;
            }
        }
    }
    return 0;  // only the day after the table's last day gets here
}

int LunarDateOf(const QDateTime &dateTime) { return LunarDateOf(dateTime.date()); }

QString LunarDateText(const QDateTime &dateTime) {
    const int packed = LunarDateOf(dateTime);
    if (packed == 0) return QStringLiteral("0");
    return QStringLiteral("%1%2%3")
        .arg(LunarYear(packed))
        .arg(LunarMonth(packed), 2, 10, QLatin1Char('0'))
        .arg(LunarDay(packed), 2, 10, QLatin1Char('0'));
}
