#include <gtest/gtest.h>

#include "shared/LunarCalendar.h"


namespace {

int Packed(int year, int month, int day, bool leap = false) {
    return year * 512 + month * 32 + day + (leap ? kLeapMonthFlag : 0);
}

}  // namespace

TEST(LunarDate, EdgesOfTheTableAndAroundLeapMonths) {
    struct Case {
        QDate date;
        int want;
        const char *text;
    };
    const Case cases[] = {
        // the table's first and last days, and one beyond each
        {QDate(1990, 1, 26), 0, "0"},
        {QDate(1990, 1, 27), Packed(1990, 1, 1), "19900101"},
        {QDate(2051, 2, 10), Packed(2050, 12, 29), "20501229"},
        {QDate(2051, 2, 11), 0, "0"},
        {QDate(1900, 1, 1), 0, "0"},
        // 1990: a short (29-day) leap month after month 5
        {QDate(1990, 6, 22), Packed(1990, 5, 30), "19900530"},
        {QDate(1990, 6, 23), Packed(1990, 5, 1, true), "19900501"},
        {QDate(1990, 7, 21), Packed(1990, 5, 29, true), "19900529"},
        {QDate(1990, 7, 22), Packed(1990, 6, 1), "19900601"},
        // 2017: a long (30-day) leap month after month 6, whose regular month
        // is a day shorter than its bit says
        {QDate(2017, 6, 24), Packed(2017, 6, 1), "20170601"},
        {QDate(2017, 7, 22), Packed(2017, 6, 29), "20170629"},
        {QDate(2017, 7, 23), Packed(2017, 6, 1, true), "20170601"},
        {QDate(2017, 8, 21), Packed(2017, 6, 30, true), "20170630"},
        {QDate(2017, 8, 22), Packed(2017, 7, 1), "20170701"},
        // 2020: leap month 4
        {QDate(2020, 5, 22), Packed(2020, 4, 30), "20200430"},
        {QDate(2020, 5, 23), Packed(2020, 4, 1, true), "20200401"},
        {QDate(2020, 6, 21), Packed(2020, 5, 1), "20200501"},
        // 2033: the leap month after month 11
        {QDate(2033, 12, 22), Packed(2033, 11, 1, true), "20331101"},
        {QDate(2034, 1, 20), Packed(2033, 12, 1), "20331201"},
        // new years: no leap month in 2023's last month, 2024 has none at all
        {QDate(2024, 2, 9), Packed(2023, 12, 30), "20231230"},
        {QDate(2024, 2, 10), Packed(2024, 1, 1), "20240101"},
        {QDate(2000, 2, 5), Packed(2000, 1, 1), "20000101"},
        {QDate(2010, 2, 14), Packed(2010, 1, 1), "20100101"},
        {QDate(2030, 2, 3), Packed(2030, 1, 1), "20300101"},
        {QDate(2050, 1, 23), Packed(2050, 1, 1), "20500101"},
    };
    for (const Case &c : cases) {
        const QDateTime late(c.date, QTime(23, 59, 59));  // the time of day does not count
        EXPECT_EQ(LunarDateOf(c.date), c.want) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(LunarDateOf(late), c.want) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(LunarDateText(late), QString::fromLatin1(c.text)) << c.date.toString(Qt::ISODate).toStdString();
    }
    EXPECT_EQ(LunarDateOf(QDate()), 0);
}

// Walking the table day by day: every day follows the one before it, months
// have 29 or 30 days, and each of the 61 years has 12 months and at most one
// leap month.
TEST(LunarDate, EveryDayOfTheTableFollowsTheDayBefore) {
    int prev = 0, monthLength = 0, years = 0, leapMonths = 0;
    for (QDate d(1990, 1, 27); d <= QDate(2051, 2, 10); d = d.addDays(1)) {
        const int p = LunarDateOf(d);
        ASSERT_NE(p, 0) << d.toString(Qt::ISODate).toStdString();
        if (LunarDay(p) == 1) {
            if (prev) {
                ASSERT_TRUE(monthLength == 29 || monthLength == 30) << d.toString(Qt::ISODate).toStdString();
            }
            if (LunarLeapMonth(p)) {
                ++leapMonths;
                ASSERT_EQ(LunarMonth(p), LunarMonth(prev));
                ASSERT_FALSE(LunarLeapMonth(prev));
            } else if (LunarMonth(p) == 1) {
                ++years;
                if (prev) {
                    ASSERT_EQ(LunarYear(p), LunarYear(prev) + 1);
                }
            } else {
                ASSERT_EQ(LunarMonth(p), LunarMonth(prev) + 1) << d.toString(Qt::ISODate).toStdString();
            }
            monthLength = 1;
        } else {
            ASSERT_EQ(p, prev + 1) << d.toString(Qt::ISODate).toStdString();
            ++monthLength;
        }
        prev = p;
    }
    EXPECT_EQ(years, 61);
    EXPECT_EQ(leapMonths, 23);
}
