/*
 * Recomputes four summaries of one business date, by department, hour, table zone and key figure,
 * and stores them in fxbm, fxsd, fxqu and fxgl. The builders follow one path: return false when
 * the date has no data, add up the figures, then lock, delete and rewrite the date's rows in a
 * transaction. Inserts go through InsertSkipping, so a refused row is left out while the others
 * are still committed. The builders do not use each other's results and can run in any order, but
 * RenderDailyReport prints fxbm, so the department builder has to run before it.
 */
#include "reports/DailyAnalysis.h"
#include "data/InsertRow.h"

#include <QDateTime>
#include <QHash>

#include "reports/ReportSql.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"

namespace report {

namespace {

// kSettled is compared with cp.qr and kDone with yy.zdzt. Both must equal the stored text exactly,
// or the queries find no rows.
const QString kSettled = QStringLiteral("已落单");
const QString kDone = QStringLiteral("完成");

// Asks for bills in whatever state, while the hourly and zone queries take completed ones only. A
// day with nothing but unfinished bills therefore passes this test and gets rows of zeros.
bool HasBills(TADOConnection *conn, const QString &d) {
    return HasRowsOfDay(conn, QStringLiteral("yy"), d);
}

// Runs one insert inside the running transaction; a refused row is skipped.
bool InsertSkipping(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    // On PostgreSQL a failed statement makes the rest of its transaction unusable. The savepoint
    // confines that to this insert, so the caller's delete and its other inserts can still be
    // committed.
    DbSavepoint sp(conn);
    try {
        conn->Execute(sql, params);
        sp.Release();
        return true;
    } catch (const EDatabaseError &e) {
        qWarning("analysis row skipped: %s", qPrintable(e.Message()));
        return false;
    }
}

// Widths of the fxgl text columns in GBK bytes.
constexpr int kWidthMc = 20, kWidthMc2 = 50, kWidthFdid = 20, kWidthPcname = 20;

// A figure of the overview: a name such as a payment method, the fixed text
// after it ("结账") and the amount.
struct Figure {
    QString name;
    QString suffix;
    double amount;
};

// The figure's name within the width: a long name gives way, the fixed text
// after it stays whole.
QString FigureName(const Figure &f, int width) { return Fit(Fit(f.name, width - gbk::Length(f.suffix)) + f.suffix, width); }

// "name[amount]" within the width of fxgl.mc2: the amount is always shown whole.
QString ChartLabel(const Figure &f) {
    // The bracketed amount is joined to the suffix, the part that FigureName keeps whole. With
    // suffix 结账 and amount 88 that part is 结账[88], 8 GBK bytes, which leaves 50 - 8 = 42 for the
    // name.
    const Figure labelled{f.name, f.suffix + QLatin1Char('[') + FloatToStr(f.amount) + QLatin1Char(']'), f.amount};
    return FigureName(labelled, kWidthMc2);
}

}  // namespace

// A line counts when its qr is kSettled and its tjbm is listed in the table tjbm; the inner join
// drops lines of unlisted departments. The sums are read before the transaction opens, so the lock
// is held only for the delete and the inserts.
bool BuildDepartmentAnalysis(TADOConnection *conn, const TillSession &env, const QString &date) {
    const QString d = date.trimmed();
    const QVariantMap p{{QStringLiteral("rqs"), d}, {QStringLiteral("qr"), kSettled}};
    if (!HasRowsOfDay(conn, QStringLiteral("cp"), d, QStringLiteral("qr=:qr"), p)) return false;

    // The day's lines are summed by department before the departments are
    // joined to them: joined line by line, the departments would be read
    // once for each of the day's lines wherever the server's statistics,
    // gathered before the day's trade, take the day for a few lines.
    TADOQuery sums(conn);
    OpenQuery(sums,
              QStringLiteral("select c.bh,c.tjbm,sum(l.sl),sum(l.fs),sum(l.jg),sum(l.js) from tjbm c "
                             "join (select tjbm,sum(sl) as sl,sum(fs) as fs,sum(jg) as jg,sum(js) as js from cp "
                             "where rqs=:rqs and qr=:qr group by tjbm) l on l.tjbm=c.tjbm "
                             "group by c.bh,c.tjbm order by c.bh asc nulls first"),
              p);
    DbTransaction tx(conn);
    // Locked before the delete, so that two tills analysing the same date cannot interleave their
    // deletes and inserts and leave its rows twice.
    LockRows(conn, QStringLiteral("fxbm"), d);
    conn->Execute(QStringLiteral("delete from fxbm where rqs=:rqs"), {{QStringLiteral("rqs"), d}});
    for (int i = 0; i < sums.RecordCount(); ++i) {
        // The cast cuts the fraction off fs, so 12.7 is stored as 12; the other sums go in as they
        // are.
        InsertSkipping(conn,
                       QStringLiteral("insert into fxbm (rqs,bh,bm,sl,fs,je,js,fdid) values (:rqs,:bh,:bm,:sl,:fs,:je,:js,:fdid)"),
                       {{QStringLiteral("rqs"), d},
                        {QStringLiteral("bh"), Fit(sums.Value(i, 0).toString().trimmed(), 2)},
                        {QStringLiteral("bm"), Fit(sums.Value(i, 1).toString().trimmed(), 20)},
                        {QStringLiteral("sl"), NumOf(sums.Value(i, 2))},
                        {QStringLiteral("fs"), static_cast<int>(NumOf(sums.Value(i, 3)))},
                        {QStringLiteral("je"), NumOf(sums.Value(i, 4))},
                        {QStringLiteral("js"), NumOf(sums.Value(i, 5))},
                        {QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), 20)}});
    }
    tx.Commit();
    return true;
}

// Bills are chosen by their checkout time within the calendar day, not by rqs as in the zone and
// overview queries. A bill closed at 00:30 thus counts in hour 0 of the new day, even if its rqs
// is still that of the evening before.
bool BuildHourlyAnalysis(TADOConnection *conn, const TillSession &env, const QString &date) {
    const QString d = date.trimmed();
    if (!HasBills(conn, d)) return false;

    const QDate day = QDate::fromString(d, QStringLiteral("yyyyMMdd"));
    double amount[24] = {}, bills[24] = {};
    // A date that is not a valid yyyyMMdd skips the query, and rows of zeros are written.
    if (day.isValid()) {
        TADOQuery q(conn);
        OpenQuery(q,
                  QStringLiteral("select cast(extract(hour from jzsj) as int),sum(ssje),count(*) from yy "
                                 "where jzsj>=:jzsj1 and jzsj<:jzsj2 and zdzt=:zdzt group by 1"),
                  {{QStringLiteral("jzsj1"), QDateTime(day, QTime(0, 0))},
                   {QStringLiteral("jzsj2"), QDateTime(day.addDays(1), QTime(0, 0))},
                   {QStringLiteral("zdzt"), kDone}});
        for (int i = 0; i < q.RecordCount(); ++i) {
            const int h = q.Value(i, 0).toInt();
            // Protects the array index. Hours without bills have no result row and keep their 0.
            if (h < 0 || h > 23) continue;
            amount[h] = NumOf(q.Value(i, 1));
            bills[h] = NumOf(q.Value(i, 2));
        }
    }
    double running[24];
    double total = 0;
    // Stores the total so far for each hour: 100 in hour 11 and 50 in hour 12 give 100 at 11 and
    // 150 from 12 through 23.
    for (int h = 0; h < 24; ++h) running[h] = (total += amount[h]);

    QStringList cols{QStringLiteral("xz"), QStringLiteral("rqs")};
    // The names t0 to t23 are built here and again in the row lambda; the two must stay alike for
    // the values to reach their columns.
    for (int h = 0; h < 24; ++h) cols << QStringLiteral("t%1").arg(h);
    cols << QStringLiteral("fdid");
    const QString sql = InsertStatement(QStringLiteral("fxsd"), cols);
    auto row = [&](const QString &kind, const double *values) {
        QVariantMap p{{QStringLiteral("xz"), kind}, {QStringLiteral("rqs"), d}, {QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), 20)}};
        for (int h = 0; h < 24; ++h) p.insert(QStringLiteral("t%1").arg(h), values[h]);
        InsertSkipping(conn, sql, p);
    };
    DbTransaction tx(conn);
    LockRows(conn, QStringLiteral("fxsd"), d);
    conn->Execute(QStringLiteral("delete from fxsd where rqs=:rqs"), {{QStringLiteral("rqs"), d}});
    row(QStringLiteral("营业额"), amount);
    row(QStringLiteral("营业额累计"), running);
    row(QStringLiteral("帐单数"), bills);
    tx.Commit();
    return true;
}

// Bills are tied to zones by the table name th alone, so the zones can add up to more than the
// day's sales: with a table 5 in zones A and B, a bill of 80 adds 80 to each. The distinct pairs
// keep a table listed twice in one zone from doubling the bill.
bool BuildAreaAnalysis(TADOConnection *conn, const TillSession &env, const QString &date) {
    const QString d = date.trimmed();
    if (!HasBills(conn, d)) return false;

    QStringList letters;
    // The letters are both the zones asked for and the column names of fxqu, so a further zone
    // needs a column there as well.
    for (char c = 'A'; c <= 'N'; ++c) letters << QString(QLatin1Char(c));
    QHash<QString, double> amount, bills;
    TADOQuery q(conn);
    // A bill counts once in each zone that has a table of its name.
    OpenQuery(q,
              QStringLiteral("select z.qu,sum(y.ssje),count(*) from (select distinct qu,th from th where qu in (:qu)) z "
                             "join yy y on y.th=z.th where y.rqs=:rqs and y.zdzt=:zdzt group by z.qu"),
              {{QStringLiteral("qu"), letters}, {QStringLiteral("rqs"), d}, {QStringLiteral("zdzt"), kDone}});
    for (int i = 0; i < q.RecordCount(); ++i) {
        const QString z = q.Value(i, 0).toString().trimmed();
        amount[z] = NumOf(q.Value(i, 1));
        bills[z] = NumOf(q.Value(i, 2));
    }
    QStringList cols{QStringLiteral("xz"), QStringLiteral("rqs")};
    cols += letters;
    cols << QStringLiteral("fdid");
    const QString sql = InsertStatement(QStringLiteral("fxqu"), cols);
    auto row = [&](const QString &kind, const QHash<QString, double> &values) {
        QVariantMap p{{QStringLiteral("xz"), kind}, {QStringLiteral("rqs"), d}, {QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), 20)}};
        // A zone without bills is missing from the hash and is written as 0.
        for (const QString &z : letters) p.insert(z, values.value(z, 0));
        InsertSkipping(conn, sql, p);
    };
    DbTransaction tx(conn);
    LockRows(conn, QStringLiteral("fxqu"), d);
    conn->Execute(QStringLiteral("delete from fxqu where rqs=:rqs"), {{QStringLiteral("rqs"), d}});
    row(QStringLiteral("营业额"), amount);
    row(QStringLiteral("账单数"), bills);
    tx.Commit();
    return true;
}

// The figures are read before the transaction opens, so a failed select cannot spoil the writes.
// Only positive figures are listed; when there are none, the old rows are still deleted and the
// result is true.
bool BuildOverview(TADOConnection *conn, const TillSession &env, const QString &date) {
    const QString d = date.trimmed();
    if (!HasBills(conn, d)) return false;
    const QVariantMap p{{QStringLiteral("rqs"), d}};

    QVector<Figure> figures;
    // An error yields 0, which the tests for a positive value below turn into a figure left out.
    auto sumOf = [&](const QString &sql) -> double {
        try {
            return Numbers(conn, sql, p)[0];
        } catch (const EDatabaseError &e) {
            qWarning("overview figure skipped: %s", qPrintable(e.Message()));
            return 0;
        }
    };
    const double sales = sumOf(QStringLiteral("select sum(zdje) from yy where rqs=:rqs"));
    if (sales > 0) figures.push_back({QStringLiteral("销售金额"), QString(), sales});

    TADOQuery methods(conn);
    // Stands outside the try blocks: without the list of methods the error goes to the caller,
    // before the date's old rows are touched.
    OpenQuery(methods, QStringLiteral("select zffs from zffs order by id asc nulls first"));
    QHash<QString, double> paid;
    try {
        for (const char *leg : {"1", "2"}) {
            TADOQuery q(conn);
            // arg replaces each %1, so one pattern reads zfs1 with zfm1 and then zfs2 with zfm2.
            // The += joins the legs: 100 as first and 20 as second payment by one method make 120.
            OpenQuery(q, QStringLiteral("select zfs%1,sum(zfm%1) from yy where rqs=:rqs group by zfs%1").arg(QLatin1String(leg)), p);
            for (int i = 0; i < q.RecordCount(); ++i) paid[q.Value(i, 0).toString().trimmed()] += NumOf(q.Value(i, 1));
        }
    } catch (const EDatabaseError &e) {
        qWarning("overview payments skipped: %s", qPrintable(e.Message()));
    }
    // zffs decides which methods appear and in what order; an amount paid under a name not listed
    // there is not shown.
    for (int i = 0; i < methods.RecordCount(); ++i) {
        const QString m = methods.Value(i, 0).toString().trimmed();
        const double v = paid.value(m, 0);
        if (fen::Greater(v, 0)) figures.push_back({m, QStringLiteral("结账"), v});
    }
    const double refunds = sumOf(QStringLiteral("select sum(tce) from tc where rqs=:rqs"));
    if (refunds > 0) figures.push_back({QStringLiteral("退单金额"), QString(), refunds});
    const double profit = sumOf(QStringLiteral("select sum(lirun) from yy where rqs=:rqs"));
    if (profit > 0) figures.push_back({QStringLiteral("利润金额"), QString(), profit});

    DbTransaction tx(conn);
    LockRows(conn, QStringLiteral("fxgl"), d);
    conn->Execute(QStringLiteral("delete from fxgl where rqs=:rqs"), p);
    int id = 1;
    for (const Figure &f : figures) {
        // When the second of three figures is refused, the third takes id 2.
        const bool written = InsertSkipping(conn,
                       QStringLiteral("insert into fxgl (id,rqs,mc,mc2,sl,je,fdid,pcname) "
                                      "values (:id,:rqs,:mc,:mc2,:sl,:je,:fdid,:pcname)"),
                       {{QStringLiteral("id"), id},
                        {QStringLiteral("rqs"), d},
                        {QStringLiteral("mc"), FigureName(f, kWidthMc)},
                        {QStringLiteral("mc2"), ChartLabel(f)},
                        {QStringLiteral("sl"), 0.0},
                        {QStringLiteral("je"), f.amount},
                        {QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), kWidthFdid)},
                        {QStringLiteral("pcname"), Fit(env.TillName.trimmed(), kWidthPcname)}});
        if (written) ++id;  // positions stay without gaps
    }
    tx.Commit();
    return true;
}

}  // namespace report
