#include "till/BusinessDay.h"
#include "data/TillSession.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include "data/AutoBackup.h"
#include "data/RankedRows.h"
#include "sync/InternetGate.h"
#include "ui/TouchBoxes.h"
#include "ui/Splash.h"
#include "till/OrderingScreen.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "reports/DailyAnalysis.h"
#include "reports/DailySettlement.h"
#include "reports/SalesRanking.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"

Q_LOGGING_CATEGORY(lcDay, "quilla.businessday")

namespace businessday {

// Compared as text with HH:mm:ss, whose fixed width makes text order time order. At 00:04:00 the
// date still stays; at 00:04:01 it may roll.
const char *const kBoundary = "00:04:00";

// Reads the date, then updates it on condition that it is still the one read. When two tills try
// at once, the second update matches no row, so one till alone gets rolled = true. Errors are not
// caught here and reach the caller.
RollResult RollBusinessDate(TADOConnection *conn, const QString &tillName, const QDateTime &now,
                            const std::function<void()> &beforeCommit) {
    RollResult r;
    const QVariantMap id{{QStringLiteral("id"), QStringLiteral("1")}};
    auto storedDate = [&] {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select yyrq from copyright where id=:id"));
        q.Param(QStringLiteral("id"), QStringLiteral("1"));
        q.Open();
        return q.FieldByName(QStringLiteral("yyrq")).AsString().trimmed();
    };
    r.previousDate = storedDate();
    r.businessDate = r.previousDate;
    const QString today = now.date().toString(QStringLiteral("yyyyMMdd"));
    if (r.previousDate == today || now.time().toString(QStringLiteral("HH:mm:ss")) <= QLatin1String(kBoundary)) return r;

    DbTransaction tx(conn);
    // The condition trims yyrq and turns null into empty text, to match the trimmed value read
    // above; without that, a padded or null date would never roll.
    const int changed = conn->Execute(
        QStringLiteral("update copyright set yyrq=:yyrq,xq=:xq where id=:id and coalesce(trim(yyrq),'')=:old"),
        {{QStringLiteral("yyrq"), today},
         {QStringLiteral("xq"), WeekdayText(now.date())},
         {QStringLiteral("id"), QStringLiteral("1")},
         {QStringLiteral("old"), r.previousDate}});
    // Runs inside the open transaction, also when the update matched no row.
    if (beforeCommit) beforeCommit();
    if (changed > 0) {
        // the state written out, so the index of open lines serves these
        const QVariantMap open{{QStringLiteral("pcname"), tillName}};
        // Reached only by the till that moved the date, and limited to its own pcname, so lines
        // still being entered on other tills stay.
        conn->Execute(QStringLiteral("delete from cp where qr='未落单' and pcname=:pcname"), open);
        conn->Execute(QStringLiteral("delete from cpzfsm where qr='未落单' and pcname=:pcname"), open);
    }
    tx.Commit();
    r.rolled = changed > 0;
    // When another till was first, the date is read again so that the result carries what that
    // till stored.
    r.businessDate = r.rolled ? today : storedDate();
    return r;
}

// Deletes rows older than 60, 365 or 1095 days, depending on the table. Dates are yyyyMMdd text,
// so a plain text comparison orders them. With now on 2024-03-01 the 60-day cutoff is 20240101: a
// row of 20231231 goes, one of 20240101 stays.
void PurgeOldRecords(TADOConnection *conn, const QDateTime &now) {
    const QDate today = now.date();
    const QString d60 = today.addDays(-60).toString(QStringLiteral("yyyyMMdd"));
    const QString d365 = today.addDays(-365).toString(QStringLiteral("yyyyMMdd"));
    const QString d1095 = today.addDays(-1095).toString(QStringLiteral("yyyyMMdd"));
    struct Purge {
        const char *table;
        const char *column;
        const QString *cutoff;
    };
    // Errors are caught per statement, so a table that cannot be purged does not keep the others
    // from it.
    auto run = [&](const QString &sql, const QVariantMap &params) {
        try {
            conn->Execute(sql, params);
        } catch (const std::exception &e) {
            qCWarning(lcDay, "purge failed (%s): %s", qPrintable(sql), e.what());
        }
    };
    auto byDate = [&](const Purge &p) {
        // Table and column names cannot be bound as parameters, so they are put into the text;
        // they come from the fixed lists below. The cutoff is bound.
        run(QStringLiteral("delete from %1 where %2<:cutoff").arg(QLatin1String(p.table), QLatin1String(p.column)),
            {{QStringLiteral("cutoff"), *p.cutoff}});
    };
    for (const Purge &p : {Purge{"cp", "rqs", &d60}, Purge{"cpzfsm", "rqs", &d60}, Purge{"yy", "rqs", &d60}}) byDate(p);
    try {
        dataqueue::PurgeNewDay(conn, now, Session().SyncMode);
    } catch (const std::exception &e) {
        qCWarning(lcDay, "purge of the change queue failed: %s", e.what());
    }
    // kclog keeps its date in rq, not rqs, which is why the column is part of the entry. The
    // capitals in names such as kCl do not matter, as PostgreSQL folds unquoted names to lower
    // case.
    for (const Purge &p : {Purge{"gqjl", "rqs", &d365}, Purge{"rjs", "rqs", &d1095}, Purge{"syqjjl", "rqs", &d1095},
                           Purge{"xspx", "rqs", &d1095}, Purge{"fxbm", "rqs", &d1095}, Purge{"fxsd", "rqs", &d365},
                           Purge{"fxqu", "rqs", &d365}, Purge{"fxgl", "rqs", &d365}, Purge{"hykjl", "rqs", &d1095},
                           Purge{"jfdhjl", "rqs", &d365}, Purge{"kCl", "rqs", &d365}, Purge{"kclog", "rq", &d60},
                           Purge{"kPd", "rqs", &d365}, Purge{"kRh", "rqs", &d365}, Purge{"kTh", "rqs", &d365},
                           Purge{"paylist", "rqs", &d365}, Purge{"tc", "rqs", &d60}, Purge{"tczd", "rqs", &d60}})
        byDate(p);
}

QString GreetingText(const QDate &today) {
    return QStringLiteral("今天是新的营业日：") + today.toString(QStringLiteral("yyyy年MM月dd日")).trimmed() +
           QLatin1Char(' ') + WeekdayText(today) + QStringLiteral("\r\n") + QStringLiteral("Quilla收银系统祝：生意兴隆！工作顺利！");
}

void CopyLastBackup() {
    const QString root = sys::MapWindowsPath(QStringLiteral("D:\\DATA"));
    const QString source = root + QStringLiteral("/kvo.bak");
    const QString target = root + QStringLiteral("/exDATA/kvo.bak");
    // Without a new backup the previous copy stays: it may be the only good one.
    if (!QFile::exists(source)) return;
    QString why;
    // A failed copy is logged and not thrown.
    if (!backup::CopyDurably(source, target, &why)) qCWarning(lcDay, "cannot copy the last backup: %s", qPrintable(why));
}

namespace {

void Status(const QString &text) {
    // The steps also run when there is no splash window, so a null splash is skipped.
    if (splash) splash->SetStatus(text);
}

// Runs one step of the roll; an error is logged and the next step runs.
template <typename F>
void Guarded(const char *what, F &&fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        qCWarning(lcDay, "%s failed: %s", what, e.what());
    } catch (...) {
        qCWarning(lcDay, "%s failed", what);
    }
}

// The greeting box (title "新的营业日", button "生意兴隆", information).
void ShowGreeting(const QString &text) { ShowMsgBox(text, QStringLiteral("新的营业日"), QStringLiteral("生意兴隆"), 0); }

}  // namespace

// Limits how far one roll can move the purge: at most to the day after the previous business date.
// With 20240110 stored and the clock on 2024-03-01 it gives 2024-01-11, so the 60-day cutoff is
// 20231112 and not 20240101. A wrong clock or a long closure therefore does not delete weeks of
// records at once. An unreadable previous date, or one no more than a day back, gives now
// unchanged.
QDateTime PurgeMoment(const QDateTime &now, const QString &previousDate) {
    const QDate prev = QDate::fromString(previousDate.trimmed(), QStringLiteral("yyyyMMdd"));
    if (!prev.isValid() || prev.addDays(1) >= now.date()) return now;
    return QDateTime(prev.addDays(1), now.time());
}

// Counts how many days the clock is past the stored date: 20240110 against 2024-01-13 gives 3. A
// date that cannot be read, or a clock behind the stored date, gives 0 and so raises no question.
int DaysAhead(const QDateTime &now, const QString &storedDate) {
    const QDate stored = QDate::fromString(storedDate.trimmed(), QStringLiteral("yyyyMMdd"));
    if (!stored.isValid()) return 0;
    return static_cast<int>(qMax<qint64>(0, stored.daysTo(now.date())));
}

QString ClockAheadQuestion(int days) {
    return QStringLiteral("系统日期比营业日期晚%1天，确认系统日期正确吗？").arg(days);
}

namespace {

// A lock of one date's statistics held by this connection until Release; a
// second till trying the same date gets none and leaves the date to the first.
class DateLock {
public:
    // The lock belongs to the database session, not to a transaction, so commits made while
    // building do not release it. The text key is hashed to the 64-bit number advisory locks take;
    // pg_try_advisory_lock returns at once instead of waiting.
    DateLock(TADOConnection *conn, const QString &date) : m_conn(conn), m_key(QStringLiteral("statistics:") + date) {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select pg_try_advisory_lock(hashtextextended(:k,0)) as got"));
        q.Param(QStringLiteral("k"), m_key);
        q.Open();
        m_held = q["got"].AsBoolean();
    }
    ~DateLock() {
        // Without the lock there is nothing to give back. Errors stay inside, since an exception
        // must not leave a destructor.
        if (!m_held) return;
        try {
            TADOQuery q(m_conn);
            q.SetSQL(QStringLiteral("select pg_advisory_unlock(hashtextextended(:k,0))"));
            q.Param(QStringLiteral("k"), m_key);
            q.Open();
        } catch (const std::exception &e) {
            qCWarning(lcDay, "cannot release %s: %s", qPrintable(m_key), e.what());
        }
    }
    bool Held() const { return m_held; }
    // A copy would unlock a second time, so copying is ruled out.
    DateLock(const DateLock &) = delete;
    DateLock &operator=(const DateLock &) = delete;

private:
    TADOConnection *m_conn;
    QString m_key;
    bool m_held = false;
};

struct DateState {
    QString date;
    bool settled = false;   // a daily settlement row
    bool finished = false;  // overview rows: the last of the six was built (the ranking table is far too big to probe)
};

// Lists the billed dates of the window that miss the settlement row (rjs) or the overview rows
// (fxgl), oldest first. A date whose building was cut off after the settlement has the first but
// not the second, and so comes up again.
QVector<DateState> DatesLackingStatistics(TADOConnection *conn, const QString &from, const QString &before) {
    TADOQuery q(conn);
    // the dates of the bills by one probe of the day index each, not by a
    // read of every bill of the window
    q.SetSQL(QStringLiteral("with recursive ") +
             ranking::DatesOf(QStringLiteral("yy"), QStringLiteral(":from"), QStringLiteral(":before"), false) +
             QStringLiteral(" select d.rqs,exists(select 1 from rjs r where r.rqs=d.rqs) as settled,"
                            "exists(select 1 from fxgl f where f.rqs=d.rqs) as finished "
                            "from (select distinct trim(d) as rqs from days where d is not null) d order by d.rqs"));
    q.Param(QStringLiteral("from"), from);
    q.Param(QStringLiteral("before"), before);
    q.Open();
    QVector<DateState> out;
    for (q.First(); !q.Eof(); q.Next()) {
        const DateState st{q["rqs"].AsString().trimmed(), q["settled"].AsBoolean(), q["finished"].AsBoolean()};
        if (!st.settled || !st.finished) out.push_back(st);
    }
    return out;
}

// The statistics of one date: all six builders, or from the ranking on when
// the settlement stands.
void BuildStatistics(TADOConnection *conn, const TillSession &till, const QString &date, bool settlementToo) {
    // Skipped when a settlement row already stands, so an existing settlement is not built again.
    if (settlementToo) {
        Status(QStringLiteral("1/6 正在对上一营业日的数据进行日结算..."));
        Guarded("daily settlement", [&] { report::BuildDailySettlement(conn, till, date); });
    }
    Status(QStringLiteral("2/6 正在对上一营业日的数据进行销售排行统计..."));
    Guarded("sales ranking", [&] { report::BuildSalesRanking(conn, till, date); });
    Status(QStringLiteral("3/6 正在对上一营业日的数据进行部门分析统计..."));
    Guarded("department analysis", [&] { report::BuildDepartmentAnalysis(conn, till, date); });
    Status(QStringLiteral("4/6 正在对上一营业日的数据进行时段分析统计..."));
    Guarded("hourly analysis", [&] { report::BuildHourlyAnalysis(conn, till, date); });
    Status(QStringLiteral("5/6 正在对上一营业日的数据进行区域分析统计..."));
    Guarded("zone analysis", [&] { report::BuildAreaAnalysis(conn, till, date); });
    Status(QStringLiteral("6/6 正在对上一营业日的数据进行营业概览统计..."));
    // Must stay last: the overview rows are what DatesLackingStatistics takes as the sign that a
    // date is finished.
    Guarded("overview", [&] { report::BuildOverview(conn, till, date); });
}

}  // namespace

// Builds what is missing for past dates and returns the dates handled. The current business date
// is the upper bound and left out, as it is still taking bills; an empty one ends the call at
// once.
QStringList CatchUpStatistics(TADOConnection *conn, const TillSession &till, const QString &currentDate, const QDateTime &purgeMoment) {
    QStringList built;
    if (currentDate.trimmed().isEmpty()) return built;
    // The same 60 days from the same moment as the purge of yy, so the window reaches back to the
    // oldest bills that purge keeps.
    const QString from = purgeMoment.date().addDays(-60).toString(QStringLiteral("yyyyMMdd"));
    QVector<DateState> dates;
    Guarded("statistics check", [&] { dates = DatesLackingStatistics(conn, from, currentDate.trimmed()); });
    for (const DateState &candidate : dates) {
        Guarded("statistics", [&] {
            DateLock lock(conn, candidate.date);
            // Returning leaves just this lambda; the loop goes on with the next date.
            if (!lock.Held()) return;  // another till is building this date
            // Read again under the lock: the other till may have finished it meanwhile.
            const QVector<DateState> now = DatesLackingStatistics(conn, candidate.date, candidate.date + QLatin1Char('~'));
            if (now.isEmpty()) return;
            // Uses the state read under the lock, not the candidate's, because another till may
            // have written the settlement in between.
            BuildStatistics(conn, till, candidate.date, !now.front().settled);
            // The steps log their own errors, so a listed date means its steps were run, not that
            // each succeeded.
            built << candidate.date;
        });
    }
    return built;
}

// Runs the whole change of day for one till. The steps after the roll are guarded one by one, so a
// failing purge, say, still lets the backup copy and the queue go on; an error in the roll itself
// goes to the caller.
RollResult CheckNewBusinessDay(TADOConnection *conn, const TillSession &till, unsigned syncMode, const std::function<void()> &beforeCommit) {
    const QDateTime now = qclock::Now();
    RollResult r;
    bool keepDate = false;
    // If this check throws, keepDate stays false and the roll is tried all the same.
    Guarded("clock check", [&] {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select yyrq from copyright where id=:id"));
        q.Param(QStringLiteral("id"), QStringLiteral("1"));
        q.Open();
        r.previousDate = r.businessDate = q.IsEmpty() ? QString() : q["yyrq"].AsString().trimmed();
        const int ahead = DaysAhead(now, r.previousDate);
        // The same boundary test as in RollBusinessDate, so the cashier is not asked at a time
        // when the date would not move anyway.
        const bool wouldRoll = now.time().toString(QStringLiteral("HH:mm:ss")) > QLatin1String(kBoundary);
        if (wouldRoll && ahead > kDaysAheadAsked) keepDate = !YesNoBox(ClockAheadQuestion(ahead));
    });
    if (keepDate) return r;  // the cashier doubts the clock: the date, the data and the statistics stay

    r = RollBusinessDate(conn, till.TillName.trimmed(), now, beforeCommit);
    const QDateTime purgeMoment = PurgeMoment(now, r.previousDate);
    // Called before the rolled test, so a till that finds the date already moved still picks up
    // statistics left unfinished.
    CatchUpStatistics(conn, till, r.businessDate, purgeMoment);
    // From here on just the till that moved the date goes on, so the purge and the queue entry are
    // not repeated by the others.
    if (!r.rolled) return r;

    Status(QStringLiteral("正在清理数据库冗余数据..."));
    Guarded("purge", [&] { PurgeOldRecords(conn, purgeMoment); });
    Guarded("backup copy", [&] { CopyLastBackup(); });
    if (dataqueue::ModeQueues(syncMode, dataqueue::QueueKind::Settings)) {
        Guarded("queue", [&] {
            // The row is queued before the sync is requested, so that run can already find it;
            // when offline it stays in the queue.
            dataqueue::Insert(conn, till.TillName.trimmed(), QStringLiteral("copyright"), QStringLiteral("全表更新"), QString(),
                              QString(), now);
            if (dataUp && qt && Session().InternetOk && IsInternetOnline()) dataUp->SyncWithInternet(0, 0);
        });
    }
    ShowGreeting(GreetingText(now.date()));
    return r;
}

}  // namespace businessday

void CheckNewBusinessDay() {
    const businessday::RollResult r = businessday::CheckNewBusinessDay(ReportConn(), Session(), qt ? Session().SyncMode : 0);
    // Also takes over a date that another till rolled. An empty result leaves the session's date
    // as it was.
    if (qt && !r.businessDate.isEmpty()) Session().BusinessDate = r.businessDate;
}
