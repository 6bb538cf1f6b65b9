/*
 * Runs the report builders' small selects and turns their results into plain values. HasRows and
 * Numbers open their own query through OpenQuery, and HasRowsOfDay adds the date condition before
 * handing over to HasRows.
 */
#include "reports/ReportSql.h"

#include <cfenv>
#include <cmath>

#include "shared/Clock.h"
#include "shared/Gbk.h"

namespace report {

void OpenQuery(TADOQuery &q, const QString &sql, const QVariantMap &params) {
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
}

bool HasRows(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    OpenQuery(q, sql, params);
    return !q.IsEmpty();
}

bool HasRowsOfDay(TADOConnection *conn, const QString &table, const QString &date, const QString &more, const QVariantMap &params) {
    QVariantMap p = params;
    // Inserted after the caller's parameters, so a "day" among them is overwritten.
    p.insert(QStringLiteral("day"), date);
    return HasRows(conn,
                   QStringLiteral("select 1 from %1 where rqs>=:day and rqs<=:day%2 order by rqs limit 1")
                       .arg(table, more.isEmpty() ? QString() : QStringLiteral(" and ") + more),
                   p);
}

double NumOf(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return 0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

QVector<double> Numbers(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    OpenQuery(q, sql, params);
    // Sized by the columns, not the rows, so callers can index each column even when no row came
    // back.
    QVector<double> out(q.FieldCount(), 0.0);
    if (!q.IsEmpty())
        for (int c = 0; c < q.FieldCount(); ++c) out[c] = NumOf(q.Value(0, c));
    return out;
}

void LockRows(TADOConnection *conn, const QString &table, const QString &key) {
    TADOQuery q(conn);
    // The lock ends with the transaction, so it must be taken inside one and before the delete.
    // Builders exclude each other only if they use the same table and key text.
    OpenQuery(q, QStringLiteral("select pg_advisory_xact_lock(hashtextextended(:k, 0))"),
              {{QStringLiteral("k"), QStringLiteral("report:") + table + QLatin1Char(':') + key}});
}

QString Fit(const QString &text, int bytes) { return gbk::Cut(text, bytes); }

double RoundCentsEven(double v) {
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // Exact halves go to the even cent: 0.125 becomes 12.5, then 12, giving 0.12, while 0.375
    // gives 0.38.
    const double r = std::nearbyint(v * 100.0);
    std::fesetround(oldMode);
    return r / 100.0;
}

QDateTime NowSeconds() {
    QDateTime now = qclock::Now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

}  // namespace report
