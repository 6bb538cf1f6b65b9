#pragma once
// The shift handover: the syqjjl rows of everything since the last printed
// handover (one row per till, business date and cashier, each with the
// interval's totals), their text report and the confirmation after printing.
#include <QString>

#include "reports/ReportEnv.h"
#include "reports/ReportText.h"

namespace report {

// Builds the rows of the interval from the last printed handover (of `till`,
// or of any till for "all") to now. Returns "start/end"
// ("yyyy-mm-dd hh:nn:ss" each), or an empty text after a message when the
// interval has no bill or a step failed. Every till's unprinted rows are
// replaced in one transaction under a table lock; a failed build leaves the
// earlier rows as they were.
QString BuildShiftRecords(TADOConnection *conn, const TillSession &env, const QString &till);

// "   交班报表" of every row inside start..end; false after a message when
// there is none or the database fails (with the lines written so far).
bool RenderShiftReport(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end, Lines *out);

// Confirms a printed handover in one transaction: its rows become "已打印",
// the interval's bills (of `till` unless "all") get qjbs = 1, and with
// `queue` the change is queued (table "syqjjl", "修改", start, end). When no
// unprinted row of this interval is left (another till rebuilt meanwhile),
// or when the interval's bills are no longer the ones its rows counted (a
// bill written after the build), nothing changes and false comes back after
// a message, shown once the transaction has ended.
bool ConfirmShift(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end,
                  const QString &till, bool queue);

// The interval text split at its first "/".
void SplitInterval(const QString &interval, QString *start, QString *end);

}  // namespace report
