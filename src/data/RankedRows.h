#pragma once
// The sales ranking's grouping of sold rows, shared by the reports that
// build rankings and by the schema step that makes the server function
// ranking the settled lines of a range.
#include <QString>

namespace ranking {

// One row per product name: the sums of every (code, name, category, unit)
// group of the name, with code, unit and category of the first group by
// code; columns mc, sl, je, bh, dw, bm as the source holds them. The rows
// of `table` that `filter` picks are read once: grouped by all four, then
// the groups of a name added up. `amount` is the column summed into je.
QString RankedRows(const QString &table, const QString &amount, const QString &filter);

// The server function returning the ranked rows (mc, sl, je, bh, dw, bm)
// of the lines of `cp` settled as its third argument, dated from its first
// to its second argument ("yyyymmdd", both included). A query inside a
// function may read with parallel workers, which an "insert ... select"
// never does: the range's lines are grouped by several processes.
inline constexpr char kRankLinesFunction[] = "quilla_rank_lines";

// The statement that makes (or replaces) that function. Databases keep the
// function their upgrade made: a change to RankedRows reaches them only
// through a new schema step running this again.
QString RankLinesFunctionDdl();

// SQL: the distinct dates (column rqs) of `table` from `first` to `last`
// (expressions; `last` included or not) as a recursive query "days(d)" for
// a WITH RECURSIVE list: one probe of an index that leads with rqs per date
// instead of a read of every row. Its last row is NULL.
QString DatesOf(const QString &table, const QString &first, const QString &last, bool lastIncluded = true);

}  // namespace ranking
