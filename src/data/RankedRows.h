#pragma once
// The sales ranking's grouping of sold rows, shared by the reports that
// build rankings and by the schema steps, and the stored sums of closed days
// that the range ranking adds up instead of grouping every line again.
#include <QString>
#include <QStringList>

namespace ranking {

// One row per product name: the sums of every (code, name, category, unit)
// group of the name, with code, unit and category of the first group by
// code; columns mc, sl, je, bh, dw, bm as the source holds them. The rows
// of `table` that `filter` picks are read once: grouped by all four, then
// the groups of a name added up. `amount` is the column summed into je.
QString RankedRows(const QString &table, const QString &amount, const QString &filter);

// The same ranking of `groups`, a select of mc, bh, bm, dw, sl, je in which
// a group may come several times (once per day): they are added up first,
// unless `unique` says that each group comes once.
QString RankedGroups(const QString &groups, bool unique = false);

// The settled lines of `cp` that `filter` picks (it names the columns of cp
// unqualified), grouped: mc, bh, bm, dw, sl, je. The quantities are added
// up as the decimals they print as, so that sums of days added up give the
// sum of their lines exactly, in whatever order.
QString LineGroups(const QString &filter);

// The quantity of a line as an exact decimal (see LineGroups).
QString ExactQuantity(const QString &column);

// The server function returning the ranked rows (mc, sl, je, bh, dw, bm)
// of the lines of `cp` settled as its third argument, dated from its first
// to its second argument ("yyyymmdd", both included). A query inside a
// function may read with parallel workers, which an "insert ... select"
// never does: the range's lines are grouped by several processes. Made by
// an upgrade step and dropped again by a later one (the range ranking adds
// up stored day sums now).
inline constexpr char kRankLinesFunction[] = "quilla_rank_lines";

// The statement that makes (or replaces) that function.
QString RankLinesFunctionDdl();

// ---- stored sums of closed days -----------------------------------------
//
// xspxrz holds, per business date, the sums of that date's settled line
// groups (LineGroups), each group named by its number in xspxzb, which
// numbers every (name, code, category, unit) group once and for good;
// xspxrq lists the dates whose rows in xspxrz stand. Every change to the
// settled lines of a date (a refund, a reverse checkout, a late till still
// selling on the date, a cleanup or purge, a download) takes the date out of
// xspxrq in the same transaction, through triggers on cp: a date listed in
// xspxrq always has the sums its lines give. A date is summed under an
// exclusive lock of the date, and the triggers take the same lock shared
// before they strike a date off, so that no change made while a date is
// being summed can be missed. New groups are numbered under a lock of their
// own, one summing till at a time.
inline constexpr char kDaySumsTable[] = "xspxrz";
inline constexpr char kSummedDaysTable[] = "xspxrq";
inline constexpr char kGroupsTable[] = "xspxzb";

// SQL: the key under which xspxzb numbers the group of the columns mc, bh,
// bm, dw of `alias` (NULL and empty told apart).
QString GroupKey(const QString &alias);

// The statements that make the three tables, the trigger function and its
// triggers on cp.
QStringList DaySumsDdl();

// SQL: the advisory lock key (bigint) of the sums of the date that the text
// expression `date` gives, and of the numbering of new groups.
QString DayLockKey(const QString &date);
QString GroupsLockKey();

// SQL: the distinct dates (column rqs) of `table` from `first` to `last`
// (expressions; `last` included or not) as a recursive query "days(d)" for
// a WITH RECURSIVE list: one probe of an index that leads with rqs per date
// instead of a read of every row. Its last row is NULL.
QString DatesOf(const QString &table, const QString &first, const QString &last, bool lastIncluded = true);

}  // namespace ranking
