#pragma once
// The statements and figures behind the console's shift handover, close-out
// and day ranking pages: reading the built rows, the label texts, the detail
// lists of an interval, the confirmation steps and the day ranking's rule.
// The pages call these; tests call them without clicking.
#include <QDate>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include "data/TillSession.h"

class TADOConnection;
class TADOQuery;
class TADODataSet;

namespace consoleclosing {

// The first shift record inside start..end (both "yyyy-mm-dd hh:nn:ss"),
// column -> value; empty when there is none.
QVariantMap ReadShiftRow(TADOConnection *conn, const QString &start, const QString &end);
// The first close-out row inside start..end.
QVariantMap ReadCloseoutRow(TADOConnection *conn, const QString &start, const QString &end);

// A column's value as a label shows it: numbers in the general format,
// texts trimmed, NULL as "".
QString CellText(const QVariant &v);

// The shift page's labels shiftCashiers..shiftPeriod from a shift record.
QHash<QString, QString> ShiftLabels(const QVariantMap &row, const QString &start, const QString &end);

// The close-out labels daySales..dayMeituan that the row sets; a label that
// no column or payment slot matches is absent (it keeps its text). Slots 1
// to 20 are examined in order; a later matching slot wins.
QHash<QString, QString> CloseoutLabels(const QVariantMap &row);
// "统计时间从" + start + "到" + end
QString CloseoutIntervalText(const QString &start, const QString &end);

// The four detail lists of the shift page.
enum class Detail { Cash, Sales, Recharges, CashBook };
// Opens the detail list of start..end on `ds` (bills up to, not including,
// the end second, as the handover marks them).
void OpenDetail(TADOQuery *ds, Detail which, const QString &start, const QString &end);
// "营业表", "会员表" or "日常收支".
QString DetailTab(Detail which);
// The data set of Tdm that the details window shows for it.
TADODataSet *DetailDataSet(Detail which);

// The handover after printing: with an interval, its shift records become
// printed and its bills handed over (through the handover's own
// confirmation, which refuses after a message when another till has rebuilt
// meanwhile: false); without one (nothing counted in this showing) no row
// changes. In sync modes 1 and 3 the change is queued either way.
bool ConfirmHandover(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end);
// The close-out after printing: its row becomes printed and, in sync modes
// 1 and 3, the change is queued. False after a message when another till
// has rebuilt the close-out meanwhile.
bool ConfirmCloseout(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end);

// The day ranking's rule for a chosen date.
enum class RankingStep { Refused, Rebuild, Stored };
// A date after today is refused; up to 5 whole days back is rebuilt from
// the lines first; older days show their stored rows.
RankingStep DecideRanking(const QDate &chosen, const QDate &today);
// Opens the stored ranking of `date` ("yyyymmdd"), most sold first.
void OpenDayRanking(TADOQuery *ds, const QString &date);
// Queues the day's ranking ("xspx", "修改", date, "") in sync modes 1 and 3.
void QueueDayRanking(TADOConnection *conn, const TillSession &env, const QString &date);

}  // namespace consoleclosing
