// Member birthdays within a window of days, solar and lunar.
#include <gtest/gtest.h>

#include "BackOfficeFixture.h"
#include "backoffice/BackOfficeBirthdays.h"
#include "data/DataModules.h"
#include "shared/Clock.h"
#include "shared/LunarCalendar.h"
#include "support/ModalScript.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Takes month and day as text, so that "1" and "01" can both be tried.
birthdays::Card Solar(const char *kh, const char *m, const char *d) {
    return {QString::fromLatin1(kh), S("公历"), QString::fromLatin1(m), QString::fromLatin1(d)};
}
}  // namespace

TEST(Birthdays, SolarWindow) {
    const QDate today(2026, 12, 20);
    const QVector<birthdays::Card> cards = {
        Solar("01", "12", "20"),  // today
        Solar("02", "01", "19"),  // the last day of 30
        Solar("03", "01", "20"),  // the day after
        Solar("04", "12", "25"), Solar("05", "1", "5"),  // one digit is the same month
        Solar("06", "00", "25"), Solar("07", "12", "00"),
        {QStringLiteral("08"), S("未知"), QStringLiteral("12"), QStringLiteral("21")},
        {QStringLiteral("09"), S("阳历"), QStringLiteral("12"), QStringLiteral("22")},
    };
    // Eleven days are left in December, so day 30 is 19 January and the 20th falls outside. A
    // month or day of 00 and an unknown calendar never match, while 阳历 counts as solar like 公历.
    EXPECT_EQ(birthdays::Matching(cards, today, 30),
              (QStringList{"01", "02", "04", "05", "09"}));
    EXPECT_EQ(birthdays::Matching(cards, today, 0), QStringList{"01"});
    EXPECT_TRUE(birthdays::Matching(cards, today, -1).isEmpty());
}

TEST(Birthdays, LunarWindow) {
    const QDate today(2026, 12, 20);
    // The lunar date of 23 December is computed, not written out. Its eight characters hold the
    // month at position 4 and the day at 6.
    const QString lunar = LunarDateText(QDateTime(today.addDays(3), QTime(12, 0)));
    ASSERT_EQ(lunar.size(), 8);
    const QVector<birthdays::Card> cards = {
        {QStringLiteral("10"), S("农历"), lunar.mid(4, 2), lunar.mid(6, 2)},
        {QStringLiteral("11"), S("阴历"), QString::number(lunar.mid(4, 2).toInt()), lunar.mid(6, 2)},
        {QStringLiteral("12"), S("公历"), lunar.mid(4, 2), lunar.mid(6, 2)},
    };
    // Three days just reach the 23rd and two do not. Card 12 has the same digits but is solar, so
    // it stays out.
    EXPECT_EQ(birthdays::Matching(cards, today, 3), (QStringList{"10", "11"}));
    EXPECT_TRUE(birthdays::Matching(cards, today, 2).isEmpty());
    // outside the lunar calendar's years nothing lunar matches
    EXPECT_TRUE(birthdays::Matching(cards, QDate(2060, 1, 1), 400).size() <= 1);
}

class BirthdayReminder : public BackOfficeTest {};

TEST_F(BirthdayReminder, CountsEveryLocalCardAndShowsTheReminder) {
    // The reminder is given only a number of days, so today has to come from the set clock.
    qclock::SetNow(QDateTime(QDate(2026, 12, 20), QTime(9, 0)));
    auto card = [this](const char *kh, const char *m, const char *d) {
        Insert(QStringLiteral("hyk"), {{QStringLiteral("kh"), QString::fromLatin1(kh)}, {QStringLiteral("srcn"), S("公历")},
                                       {QStringLiteral("sry"), QString::fromLatin1(m)}, {QStringLiteral("srr"), QString::fromLatin1(d)}});
    };
    // The first two cards fall 4 and 13 days ahead, June far outside. The numbers 0012 and 12 must
    // stay two cards.
    card("0012", "12", "24");
    card("12", "01", "02");
    card("0013", "06", "01");
    ModalScript script;
    EXPECT_EQ(birthdays::RemindMemberBirthdays(30), QStringLiteral("0012,12"));
    EXPECT_EQ(script.Texts(), QStringList{birthdays::ReminderText(2, 30)});
    EXPECT_EQ(script.Texts().first(), S("会员生日提醒：有2个会员30天内生日，详情请查询会员表格。"));
    EXPECT_EQ(birthdays::RemindMemberBirthdays(1), QString());
    EXPECT_EQ(script.Texts().size(), 1) << "nothing found: nothing shown";
}
