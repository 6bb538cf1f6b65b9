#pragma once
// Small query helpers of the report builders.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>

#include "platform/ado/Ado.h"

namespace report {

// Opens a select with bound parameters.
void OpenQuery(TADOQuery &q, const QString &sql, const QVariantMap &params = {});
// True when the select returns a row.
bool HasRows(TADOConnection *conn, const QString &sql, const QVariantMap &params = {});
// True when `table` has a row of business date `date` (column rqs) that
// meets `more` (a condition with its parameters in `params`, or empty). The
// date is asked as a range of one day in the order of the day index: asked
// by equality, a plan the server keeps for the statement may read the table
// from its start, where the newest day's rows come last.
bool HasRowsOfDay(TADOConnection *conn, const QString &table, const QString &date, const QString &more = QString(),
                  const QVariantMap &params = {});
// The numbers of the first row (an empty sum counts as 0).
QVector<double> Numbers(TADOConnection *conn, const QString &sql, const QVariantMap &params = {});
// A value that is NULL or not a number counts as 0.
double NumOf(const QVariant &v);
// Cut to the column width in GBK bytes (a character is never split).
QString Fit(const QString &text, int bytes);
// Inside a transaction: waits until no other till is replacing the same rows
// (a table's rows of one date or one till) and holds them until the end, so
// two builds of one date cannot both delete first and then both insert.
void LockRows(TADOConnection *conn, const QString &table, const QString &key);
// Rounds to cents, half to even.
double RoundCentsEven(double v);
// "yyyy-mm-dd hh:nn:ss" of now, back as a date-time (whole seconds).
QDateTime NowSeconds();

}  // namespace report
