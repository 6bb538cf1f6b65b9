#pragma once
// Sales ranking: the daily rows of xspx (all tills) and the range rows of
// xspxlj (per till), and their text reports.
#include <QString>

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
// The same from the settled lines; -1 without a message when there are none.
int BuildSalesRankingRangeFromLines(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);

// "   销售排行" of the date's rows; false after a message when there are none.
bool RenderSalesRanking(TADOConnection *conn, const TillSession &env, const QString &date, Lines *out);
// "多日销售总排行" of this till's range rows.
bool RenderSalesRankingRange(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last, Lines *out);

}  // namespace report
