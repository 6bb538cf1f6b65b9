#pragma once
// The business day: at start-up a till moves the stored business date
// (copyright.yyrq) to today once the clock is past 00:04:00, builds the
// previous day's statistics, purges old rows and greets the user.
#include <QDateTime>
#include <QString>
#include <functional>

#include "reports/ReportEnv.h"
#include "shared/Weekday.h"

class TADOConnection;

namespace businessday {

// "00:04:00": a start up to and including this time keeps the previous date.
extern const char *const kBoundary;

using ::WeekdayText;  // "星期天" ... "星期六"

struct RollResult {
    bool rolled = false;       // this till moved the date
    QString previousDate;      // the stored date before the check (trimmed)
    QString businessDate;      // the stored date after the check
};

// Reads the stored date and, when a new day has begun, moves it in one
// transaction with the deletion of this till's open lines (every date): the
// update takes effect only where the stored date is still the one read, so of
// several tills starting together exactly one rolls. `beforeCommit` (tests)
// runs inside the transaction after the update.
RollResult RollBusinessDate(TADOConnection *conn, const QString &tillName, const QDateTime &now,
                            const std::function<void()> &beforeCommit = {});

// Deletes old rows; every statement on its own, failures logged.
void PurgeOldRecords(TADOConnection *conn, const QDateTime &now);

// The moment the purge counts back from: the clock, but never later than the
// day after the previous business date, so a clock set far ahead deletes no
// more than a normal roll would.
QDateTime PurgeMoment(const QDateTime &now, const QString &previousDate);

// Days the clock is ahead of the stored business date (0 when not ahead or
// the date is unreadable).
int DaysAhead(const QDateTime &now, const QString &storedDate);
// A move of the business date by more than this many days asks first.
inline constexpr int kDaysAheadAsked = 7;
// "系统日期比营业日期晚N天，确认系统日期正确吗？"
QString ClockAheadQuestion(int days);

// Builds the statistics of every business date before `currentDate` back to
// the purge cut-off of `purgeMoment` that has bills but no daily settlement
// (all six), or a settlement but no overview, the last of the six (the
// ranking and the analyses): a roll that was interrupted is finished by the
// next start. Each
// date is built under a lock of its own, so of two tills catching up at once
// one builds it. Returns the dates built.
QStringList CatchUpStatistics(TADOConnection *conn, const TillSession &till, const QString &currentDate,
                              const QDateTime &purgeMoment);

// The greeting text of a new business day.
QString GreetingText(const QDate &today);

// Replaces exDATA/kvo.bak by a copy of kvo.bak under the data root, written
// to disk before it takes the old one's place; without kvo.bak the old copy
// stays.
void CopyLastBackup();

// The whole check for a till: a clock more than a week ahead of the stored
// date asks first (No keeps the date and does nothing more); the roll; the
// statistics of past dates that lack them; and, only for the till that
// rolled, the purge, the backup copy, the queued store identity (sync modes 1
// and 3) and the greeting.
// `beforeCommit` is handed to the roll (tests).
RollResult CheckNewBusinessDay(TADOConnection *conn, const TillSession &till, unsigned syncMode,
                               const std::function<void()> &beforeCommit = {});

}  // namespace businessday

// The start-up check of the running till; afterwards Tqt.BusinessDate holds
// the stored date.
void CheckNewBusinessDay();
