#pragma once
// The statements of the settlement centre and its detail viewer: the figures
// shown after a handover or daily statistic, the history of printed
// handovers, the ranking grid and the rows behind a figure. Every value is
// bound; the windows only show what these return.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include "platform/ado/Ado.h"
#include "reports/ReportEnv.h"

namespace settlement {

// The figures of a handover ("统计" and "交接班并登出"), trimmed texts.
struct ShiftFigures {
    QString cash, turnover, bills, recharge, bonus, cashiers;
};
// From the first row of the interval's rows (of `till`, or every till for "all");
// all empty when there is none.
ShiftFigures ReadShiftFigures(TADOConnection *conn, const QString &start, const QString &end, const QString &till);

// The figures of a business date's rjs row; all empty when there is none.
struct DailyFigures {
    QString turnover, quantity, bills, refunds, recharge, bonus;
};
DailyFigures ReadDailyFigures(TADOConnection *conn, const QString &date);

// "全部" and then every till of "pcname" in id order.
QStringList TillChoices(TADOConnection *conn);

// A date's figures are rebuilt only when fewer than six whole days lie
// between the chosen moment and now.
bool Rebuilds(const QDateTime &chosen, const QDateTime &now);

// The end times of the printed handovers whose rows carry business date
// `date` ("yyyymmdd"), ascending.
QVector<QDateTime> HandoverEnds(TADOConnection *conn, const QString &date);
// The start of the printed handover that ended at `end` (invalid when none).
QDateTime HandoverStart(TADOConnection *conn, const QDateTime &end);

// The ranking grid: a date's daily rows, or this till's range rows.
void OpenDailyRanking(TADOQuery *ds, const QString &date);
void OpenRangeRanking(TADOQuery *ds, const QString &first, const QString &last, const QString &till);

// The rows behind a figure.
enum class Detail {
    CashBills,  // bills with a cash leg that is not 0
    Bills,      // every bill
    Recharges,  // member-card recharges
    Returns,    // returned items (the daily page only)
};
// Of an interval from `start` (inclusive) to `end` (exclusive, as the
// handover counts), of `till` or of every till for "all".
void OpenIntervalDetail(TADOQuery *ds, Detail kind, const QString &start, const QString &end, const QString &till);
// Of a business date ("yyyymmdd").
void OpenDailyDetail(TADOQuery *ds, Detail kind, const QString &date);

}  // namespace settlement
