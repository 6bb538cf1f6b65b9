#pragma once
// Member birthdays: which cards have a solar or lunar birthday from today to
// today + n days, and the reminder that the console shows at start-up and on
// the member pages' "查找生日会员".
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

class TADOConnection;

namespace birthdays {

enum class Calendar { None, Solar, Lunar };
// "公历", "阳历", "西历": solar; "农历", "阴历", "旧历": lunar; else none.
Calendar CalendarOf(const QString &srcn);

struct Card {
    QString kh, srcn, sry, srr;
};
// The cards (in the order given) whose birthday falls within [today, today +
// days]; months and days compare as numbers ("3" = "03"), "00" never matches,
// lunar dates outside the lunar calendar's years match nothing. Negative
// days: none.
QStringList Matching(const QVector<Card> &cards, const QDate &today, int days);

// Reads the cards (the brand's cards of the internet member database when
// `internet` is given, else every local card, by card number) and matches.
QStringList FindBirthdays(TADOConnection *local, TADOConnection *internet, const QString &brandId, const QDate &today,
                          int days);

// "会员生日提醒：有" + count + "个会员" + days + "天内生日，详情请查询会员表格。"
QString ReminderText(int count, int days);

// The console's reminder: finds the cards, shows the reminder when there are
// any and returns their numbers joined by "," (empty when none).
QString RemindMemberBirthdays(int days);

}  // namespace birthdays
