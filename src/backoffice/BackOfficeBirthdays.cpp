/*
 * Finds members whose solar or lunar birthday falls in a window of days starting today, and shows
 * one reminder for them. RemindMemberBirthdays picks the database, FindBirthdays reads the cards
 * from it, and Matching turns the window into two sets of month-and-day keys and tests each card
 * against the set of its own calendar. Matching uses no connection, so the date rules can be tried
 * on cards built by hand.
 */
#include "backoffice/BackOfficeBirthdays.h"

#include <QSet>

#include "data/DataModules.h"
#include "data/Settings.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/LunarCalendar.h"

namespace birthdays {
namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// March 15 becomes 315 and December 5 becomes 1205; days of a calendar stay below 100, so two
// dates never share a key.
int Key(int month, int day) { return month * 100 + day; }
}  // namespace

Calendar CalendarOf(const QString &srcn) {
    const QString v = srcn.trimmed();
    if (v == S("公历") || v == S("阳历") || v == S("西历")) return Calendar::Solar;
    if (v == S("农历") || v == S("阴历") || v == S("旧历")) return Calendar::Lunar;
    return Calendar::None;
}

QStringList Matching(const QVector<Card> &cards, const QDate &today, int days) {
    QStringList found;
    if (days < 0) return found;
    // Past a year and a half every date has come round in both calendars.
    const int span = qMin(days, 560);
    QSet<int> solar, lunar;
    // Both ends count, so days = 0 still tests today.
    for (int i = 0; i <= span; ++i) {
        const QDate d = today.addDays(i);
        solar.insert(Key(d.month(), d.day()));
        const QString l = LunarDateText(QDateTime(d, QTime(12, 0)));
        // Eight characters are read as year, month, day: "20240115" gives key 115. A text of
        // another length adds no lunar key.
        if (l.size() == 8) lunar.insert(Key(l.mid(4, 2).toInt(), l.mid(6, 2).toInt()));
    }
    for (const Card &c : cards) {
        const Calendar cal = CalendarOf(c.srcn);
        if (cal == Calendar::None) continue;
        bool okM = false, okD = false;
        const int m = c.sry.trimmed().toInt(&okM), d = c.srr.trimmed().toInt(&okD);
        // An empty or non-numeric month or day fails toInt, which drops cards without a birthday.
        if (!okM || !okD || m == 0 || d == 0) continue;
        if ((cal == Calendar::Solar ? solar : lunar).contains(Key(m, d))) found << c.kh.trimmed();
    }
    return found;
}

QStringList FindBirthdays(TADOConnection *local, TADOConnection *internet, const QString &brandId, const QDate &today,
                          int days) {
    TADOQuery q(internet ? internet : local);
    if (internet) {
        q.SetSQL(QStringLiteral("select kh,srcn,sry,srr from hyk where ppid=:ppid order by kh ASC"));
        q.Param(QStringLiteral("ppid"), brandId.trimmed());
    } else {
        q.SetSQL(QStringLiteral("select kh,srcn,sry,srr from hyk order by kh ASC"));
    }
    q.Open();
    QVector<Card> cards;
    cards.reserve(q.RecordCount());
    for (int i = 0; i < q.RecordCount(); ++i)
        cards.push_back({q.Value(i, 0).toString(), q.Value(i, 1).toString(), q.Value(i, 2).toString(),
                         q.Value(i, 3).toString()});
    return Matching(cards, today, days);
}

QString ReminderText(int count, int days) {
    return S("会员生日提醒：有") + QString::number(count) + S("个会员") + QString::number(days) +
           S("天内生日，详情请查询会员表格。");
}

QString RemindMemberBirthdays(int days) {
    const bool internet = settings::MembersOnInternet(Session().MemberDbChoice);
    // Without dmi the null pointer makes FindBirthdays read the local cards, even when the setting
    // says internet.
    const QStringList found = FindBirthdays(dm->conn, internet && dmi ? dmi->connOS : nullptr, Session().BrandId,
                                            qclock::Now().date(), days);
    if (found.isEmpty()) return QString();
    MessageBox(nullptr, ReminderText(found.size(), days), S("信息"), MB_OK | MB_ICONINFORMATION);
    return found.join(QLatin1Char(','));
}

}  // namespace birthdays
