/*
 * Turns intervals, dates and till choices into bound SQL and hands the results to the settlement
 * windows. The Read functions run a local query and return figures as display text, while the Open
 * functions load rows into a dataset of the caller and leave it open for a grid. Optional
 * conditions come as SQL fragments, and the helper that writes a fragment also binds its parameter
 * in the same map, so text and values have to travel together.
 */
#include "reports/SettlementCentre.h"

#include "reports/IntervalSums.h"
#include "reports/ReportSql.h"
#include "reports/ReportText.h"

namespace settlement {

namespace {

const QString kAllTills = QStringLiteral("all");
const QString kPrinted = QStringLiteral("已打印");

// A null column becomes an empty text, so a missing figure stays distinguishable from a stored 0,
// which is formatted as a number.
QString NumText(const QVariant &v) { return v.isNull() ? QString() : report::Num(report::NumOf(v)); }

// " and trim(<column>)=:t" unless every till is asked for.
QString TillFilter(const QString &column, const QString &till, QVariantMap *p) {
    // Both sides of the comparison are trimmed, so padded names still match. For "all" neither the
    // condition nor :t is added.
    const QString t = till.trimmed();
    if (t == kAllTills) return QString();
    p->insert(QStringLiteral("t"), t);
    return QStringLiteral(" and trim(%1)=:t").arg(column);
}

// p has to stay a reference: callers pass DetailSql(..., &p) and p in one call, and a copy could
// be taken before DetailSql has added :cash or :xz.
void Reopen(TADOQuery *ds, const QString &sql, const QVariantMap &p) {
    ds->Close();
    report::OpenQuery(*ds, sql, p);
}

}  // namespace

ShiftFigures ReadShiftFigures(TADOConnection *conn, const QString &start, const QString &end, const QString &till) {
    QVariantMap p{{QStringLiteral("s"), report::IntervalTime(start)}, {QStringLiteral("e"), report::IntervalTime(end)}};
    // A row counts when its whole interval lies inside start..end; of several, the one that ends
    // last wins. The column order is the index order read below.
    const QString sql = QStringLiteral("select zxj,zyye,zzds,zhycz,zhyzs,zsy from syqjjl where qjsj1>=:s and qjsj2<=:e") +
                        TillFilter(QStringLiteral("pcname2"), till, &p) + QStringLiteral(" order by qjsj2 desc limit 1");
    TADOQuery q(conn);
    report::OpenQuery(q, sql, p);
    ShiftFigures f;
    if (q.IsEmpty()) return f;
    f.cash = NumText(q.Value(0, 0));
    f.turnover = NumText(q.Value(0, 1));
    f.bills = NumText(q.Value(0, 2));
    f.recharge = NumText(q.Value(0, 3));
    f.bonus = NumText(q.Value(0, 4));
    f.cashiers = q.Value(0, 5).toString().trimmed();
    return f;
}

DailyFigures ReadDailyFigures(TADOConnection *conn, const QString &date) {
    TADOQuery q(conn);
    report::OpenQuery(q, QStringLiteral("select yye,zsl,zds,tuican,hykcz,hykzs from rjs where rqs=:d"),
                      {{QStringLiteral("d"), date.trimmed()}});
    DailyFigures f;
    if (q.IsEmpty()) return f;
    f.turnover = NumText(q.Value(0, 0));
    f.quantity = NumText(q.Value(0, 1));
    f.bills = NumText(q.Value(0, 2));
    f.refunds = NumText(q.Value(0, 3));
    f.recharge = NumText(q.Value(0, 4));
    f.bonus = NumText(q.Value(0, 5));
    return f;
}

QStringList TillChoices(TADOConnection *conn) {
    TADOQuery q(conn);
    report::OpenQuery(q, QStringLiteral("select pcname from pcname order by id asc"));
    QStringList out{QStringLiteral("全部")};
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
    return out;
}

// The division drops the part day: 5 days 23:59:59 is 518399 s and gives 5, so it rebuilds;
// exactly 6 days is 518400 s and gives 6, so the stored figures stand.
bool Rebuilds(const QDateTime &chosen, const QDateTime &now) { return chosen.secsTo(now) / 86400 < 6; }

QVector<QDateTime> HandoverEnds(TADOConnection *conn, const QString &date) {
    TADOQuery q(conn);
    report::OpenQuery(q, QStringLiteral("select distinct qjsj2 from syqjjl where rqs=:rqs and qr=:qr order by qjsj2 asc"),
                      {{QStringLiteral("rqs"), date.trimmed()}, {QStringLiteral("qr"), kPrinted}});
    QVector<QDateTime> out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toDateTime();
    return out;
}

QDateTime HandoverStart(TADOConnection *conn, const QDateTime &end) {
    TADOQuery q(conn);
    report::OpenQuery(q, QStringLiteral("select distinct qjsj1 from syqjjl where qjsj2=:qjsj2 and qr=:qr order by qjsj1 asc"),
                      {{QStringLiteral("qjsj2"), end}, {QStringLiteral("qr"), kPrinted}});
    if (q.IsEmpty()) return QDateTime();
    // The starts are ascending, so the last row is the latest start for that end time.
    return q.Value(q.RecordCount() - 1, 0).toDateTime();
}

void OpenDailyRanking(TADOQuery *ds, const QString &date) {
    Reopen(ds, QStringLiteral("select * from xspx where rqs=:d order by sl desc"), {{QStringLiteral("d"), date.trimmed()}});
}

void OpenRangeRanking(TADOQuery *ds, const QString &first, const QString &last, const QString &till) {
    // The till is compared as given; "all" has no special meaning here, unlike in TillFilter.
    Reopen(ds, QStringLiteral("select * from xspxlj where rqs1>=:a and rqs2<=:b and trim(pcname)=:t order by sl desc"),
           {{QStringLiteral("a"), first.trimmed()}, {QStringLiteral("b"), last.trimmed()}, {QStringLiteral("t"), till.trimmed()}});
}

namespace {

// A bill may be paid in two parts; it qualifies when either part is cash with an amount other than
// 0.
const QString kCashLeg = QStringLiteral(" and ((zfs1=:cash and zfm1<>0) or (zfs2=:cash and zfm2<>0))");

// `where` holds "%1" where the time column goes (bills: jzsj, movements: sj).
QString DetailSql(Detail kind, const QString &where, const QString &tillFilter, QVariantMap *p) {
    // arg() fills both markers of the interval form, giving "jzsj>=:s and jzsj<:e" for bills. The
    // date form "rqs=:d" has no marker and passes through unchanged.
    const auto on = [&where](const char *column) {
        return where.contains(QLatin1String("%1")) ? where.arg(QLatin1String(column)) : where;
    };
    switch (kind) {
    case Detail::CashBills:
        p->insert(QStringLiteral("cash"), QStringLiteral("现金"));
        return QStringLiteral("select * from yy where ") + on("jzsj") + kCashLeg + tillFilter +
               QStringLiteral(" order by dh asc");
    case Detail::Bills:
        return QStringLiteral("select * from yy where ") + on("jzsj") + tillFilter + QStringLiteral(" order by dh asc");
    case Detail::Recharges:
        p->insert(QStringLiteral("xz"), QStringLiteral("充值"));
        return QStringLiteral("select * from hykjl where xz=:xz and ") + on("sj") + tillFilter +
               QStringLiteral(" order by sj asc");
    case Detail::Returns:
        return QStringLiteral("select * from tc where ") + on("sj") + tillFilter + QStringLiteral(" order by sj asc");
    }
    return QString();
}

}  // namespace

void OpenIntervalDetail(TADOQuery *ds, Detail kind, const QString &start, const QString &end, const QString &till) {
    QVariantMap p{{QStringLiteral("s"), report::IntervalTime(start)}, {QStringLiteral("e"), report::IntervalTime(end)}};
    const QString tillFilter = TillFilter(QStringLiteral("pcname"), till, &p);
    // the end second belongs to the next handover, as in the build
    Reopen(ds, DetailSql(kind, QStringLiteral("%1>=:s and %1<:e"), tillFilter, &p), p);
}

void OpenDailyDetail(TADOQuery *ds, Detail kind, const QString &date) {
    // No till condition is added, so a date covers the rows of all tills.
    QVariantMap p{{QStringLiteral("d"), date.trimmed()}};
    Reopen(ds, DetailSql(kind, QStringLiteral("rqs=:d"), QString(), &p), p);
}

}  // namespace settlement
