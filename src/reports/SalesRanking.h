#pragma once
// Sales ranking: the daily rows of xspx (all tills) and the range rows of
// xspxlj (per till), and their text reports.
#include <QString>
#include <QStringList>

#include "reports/ReportEnv.h"
#include "reports/ReportText.h"

namespace report {

// Daily rows of `date` from its settled lines. -1 (after a message) when the
// date has no settled line, 0 after a failure (after a message; the old rows
// stay), else the number of rows of the date.
int BuildSalesRanking(TADOConnection *conn, const TillSession &env, const QString &date);
// Range rows of this till from the daily rows; -1 (after a message) when the
// range has no daily row.
int BuildSalesRankingRange(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);
// The same from the settled lines: the stored sums of the closed days that
// have them, the lines of the other days; -1 without a message when there
// are no settled lines.
int BuildSalesRankingRangeFromLines(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);

// Stores the sums of the closed `date` (before the stored business date) from
// its settled lines. False, storing nothing, when the date is not closed or
// its sums are being stored or its lines changed by another till right now.
// The daily ranking of a closed date stores them too.
bool StoreDaySums(TADOConnection *conn, const QString &date);
// The closed dates from `first` up to (not including) `before` that have
// order lines but no stored sums, in date order.
QStringList DatesWithoutSums(TADOConnection *conn, const QString &first, const QString &before);

// "   销售排行" of the date's rows; false after a message when there are none.
bool RenderSalesRanking(TADOConnection *conn, const TillSession &env, const QString &date, Lines *out);
// "多日销售总排行" of this till's range rows.
bool RenderSalesRankingRange(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last, Lines *out);

}  // namespace report
