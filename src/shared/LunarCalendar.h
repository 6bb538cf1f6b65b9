#pragma once
// Chinese lunar dates for the lunar years 1990 to 2050 (member birthdays kept
// in the lunar calendar).
//
// A packed lunar date is year * 512 + month * 32 + day, plus kLeapMonthFlag
// when the month is the year's leap month (the intercalary month following the
// regular month of the same number); 0 means the date lies outside the table.
#include <QDate>
#include <QDateTime>
#include <QString>

inline constexpr int kLeapMonthFlag = 0x200000;

// The lunar date of the day (its time of day is ignored), packed, or 0 when
// the day lies before 1990-01-27 or after 2051-02-10.
int LunarDateOf(const QDate &date);
int LunarDateOf(const QDateTime &dateTime);

// "0" outside the table; else the year and the month and day as two digits
// each ("20170601"). A day of a leap month gives the same text as the same
// day of the regular month.
QString LunarDateText(const QDateTime &dateTime);

// The parts of a packed lunar date.
inline int LunarYear(int packed) { return (packed >> 9) & 0xFFF; }
inline int LunarMonth(int packed) { return (packed >> 5) & 0xF; }
inline int LunarDay(int packed) { return packed & 0x1F; }
inline bool LunarLeapMonth(int packed) { return (packed & kLeapMonthFlag) != 0; }
