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

// The greeting text of a new business day.
QString GreetingText(const QDate &today);

// Replaces exDATA/kvo.bak by a copy of kvo.bak under the data root (none when
// kvo.bak is missing).
void CopyLastBackup();

// The whole check for a till: the roll and, only for the till that rolled,
// the previous day's statistics (when it had bills), the purge, the backup
// copy, the queued store identity (sync modes 1 and 3) and the greeting.
// `beforeCommit` is handed to the roll (tests).
RollResult CheckNewBusinessDay(TADOConnection *conn, const TillSession &till, unsigned syncMode,
                               const std::function<void()> &beforeCommit = {});

}  // namespace businessday

// The start-up check of the running till; afterwards Tqt.BusinessDate holds
// the stored date.
void CheckNewBusinessDay();
