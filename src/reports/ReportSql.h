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
// The numbers of the first row (an empty sum counts as 0).
QVector<double> Numbers(TADOConnection *conn, const QString &sql, const QVariantMap &params = {});
// A value that is NULL or not a number counts as 0.
double NumOf(const QVariant &v);
// Cut to the column width in GBK bytes (a character is never split).
QString Fit(const QString &text, int bytes);
// Rounds to cents, half to even.
double RoundCentsEven(double v);
// "yyyy-mm-dd hh:nn:ss" of now, back as a date-time (whole seconds).
QDateTime NowSeconds();

}  // namespace report
