/*
 * Fills work tables for reports over a range of business dates, both ends included, and supplies
 * the column lists for purchase and stocktake listings. Each builder locks the till's rows,
 * deletes them and inserts the new ones in one transaction, so tills share a table while replacing
 * only their own rows. The chart gathers its figures in memory first; the purchase and department
 * builders let a single insert-select do the summing.
 */
#include "reports/RangeAnalysis.h"

#include <QHash>

#include "reports/ReportSql.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"

namespace report {

namespace {

constexpr int kWidthMc = 20, kWidthMc2 = 50, kWidthFdid = 20, kWidthPcname = 20;

// a purchase line entered, not yet confirmed into the stock
const QString kPendingPurchase = QStringLiteral("未确认");

// Lock, delete and insert all use this fitted name. A longer raw name in the delete would miss the
// rows stored under the shortened one.
QString Till(const TillSession &env) { return Fit(env.TillName.trimmed(), kWidthPcname); }
QString Store(const TillSession &env) { return Fit(env.StoreId.trimmed(), kWidthFdid); }

QVariantMap Range(const QString &first, const QString &last) {
    return {{QStringLiteral("first"), first.trimmed()}, {QStringLiteral("last"), last.trimmed()}};
}

struct Figure {
    QString name;
    QString suffix;
    double amount;
};

// The figure's name within the width: a long name gives way, the fixed text
// after it stays whole.
QString FigureName(const Figure &f, int width) { return Fit(Fit(f.name, width - gbk::Length(f.suffix)) + f.suffix, width); }

QString ChartLabel(const Figure &f) {
    const Figure labelled{f.name, f.suffix + QLatin1Char('[') + FloatToStr(f.amount) + QLatin1Char(']'), f.amount};
    return FigureName(labelled, kWidthMc2);
}

}  // namespace

bool BuildChartData(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last) {
    const QVariantMap p = Range(first, last);
    // This check runs before the transaction, so a range without bills leaves the till's previous
    // chart rows in place.
    if (!HasRows(conn, QStringLiteral("select 1 from yy where rqs>=:first and rqs<=:last limit 1"), p)) return false;

    QVector<Figure> figures;
    // A failed read counts as 0, which drops that figure from the chart instead of ending the
    // build.
    auto sumOf = [&](const QString &sql) -> double {
        try {
            return Numbers(conn, sql, p)[0];
        } catch (const EDatabaseError &e) {
            qWarning("chart figure skipped: %s", qPrintable(e.Message()));
            return 0;
        }
    };
    // the sales, the profit and both payment legs of each bill from one read
    // of the bills: summed per pair of methods first (a range has few such
    // pairs), then each pair's two legs added to their methods
    double sales = 0, profit = 0;
    QHash<QString, double> paid;
    try {
        TADOQuery q(conn);
        // Pairs (现金, 微信) with 60 and 40 and (微信, 现金) with 10 and 5 give 现金 65 and 微信 50. Sales and
        // profit are subselects over g because the lateral join doubles its rows, and summing them
        // after it would count each bill twice.
        OpenQuery(q,
                  QStringLiteral("with g as (select zfs1,zfs2,sum(zfm1) as v1,sum(zfm2) as v2,sum(zdje) as s,sum(lirun) as p from yy "
                                 "where rqs>=:first and rqs<=:last group by zfs1,zfs2) "
                                 "select x.m,sum(x.v),(select sum(s) from g),(select sum(p) from g) "
                                 "from g cross join lateral (values (g.zfs1,g.v1),(g.zfs2,g.v2)) x(m,v) group by x.m"),
                  p);
        for (int i = 0; i < q.RecordCount(); ++i) paid[q.Value(i, 0).toString().trimmed()] += NumOf(q.Value(i, 1));
        // Every row carries the same two totals, so the first is enough.
        if (q.RecordCount() > 0) {
            sales = NumOf(q.Value(0, 2));
            profit = NumOf(q.Value(0, 3));
        }
    } catch (const EDatabaseError &e) {
        qWarning("chart figures skipped: %s", qPrintable(e.Message()));
    }
    if (sales > 0) figures.push_back({QStringLiteral("销售金额"), QString(), sales});

    TADOQuery methods(conn);
    OpenQuery(methods, QStringLiteral("select zffs from zffs order by id asc nulls first"));
    // The order of zffs sets the order of the payment figures, and only methods listed there get
    // one. The names are trimmed on both sides so that the lookup matches.
    for (int i = 0; i < methods.RecordCount(); ++i) {
        const QString m = methods.Value(i, 0).toString().trimmed();
        const double v = paid.value(m, 0);
        if (fen::Greater(v, 0)) figures.push_back({m, QStringLiteral("结账"), v});
    }
    const double refunds = sumOf(QStringLiteral("select sum(tce) from tc where rqs>=:first and rqs<=:last"));
    if (refunds > 0) figures.push_back({QStringLiteral("退单金额"), QString(), refunds});
    if (profit > 0) figures.push_back({QStringLiteral("利润金额"), QString(), profit});

    const QString till = Till(env);
    DbTransaction tx(conn);
    LockRows(conn, QStringLiteral("tchart1"), till);
    conn->Execute(QStringLiteral("delete from tchart1 where pcname=:pc"), {{QStringLiteral("pc"), till}});
    int id = 1;
    for (const Figure &f : figures) {
        // PostgreSQL refuses further statements in a transaction once one has failed. The
        // savepoint confines a failed insert to its own row: if the second of three fails, the
        // third is stored with id 2.
        DbSavepoint sp(conn);
        try {
            conn->Execute(QStringLiteral("insert into tchart1 (id,rqs1,rqs2,mc,mc2,sl,je,fdid,pcname) "
                                         "values (:id,:rqs1,:rqs2,:mc,:mc2,:sl,:je,:fdid,:pcname)"),
                          {{QStringLiteral("id"), id},
                           {QStringLiteral("rqs1"), first.trimmed()},
                           {QStringLiteral("rqs2"), last.trimmed()},
                           {QStringLiteral("mc"), FigureName(f, kWidthMc)},
                           {QStringLiteral("mc2"), ChartLabel(f)},
                           {QStringLiteral("sl"), 0.0},
                           {QStringLiteral("je"), f.amount},
                           {QStringLiteral("fdid"), Store(env)},
                           {QStringLiteral("pcname"), till}});
            sp.Release();
            ++id;  // positions stay without gaps
        } catch (const EDatabaseError &e) {
            qWarning("chart row skipped: %s", qPrintable(e.Message()));
        }
    }
    tx.Commit();
    return true;
}

bool BuildPurchaseSummary(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last) {
    QVariantMap p = Range(first, last);
    const QString till = Till(env);
    DbTransaction tx(conn);
    LockRows(conn, QStringLiteral("kRhlj"), till);
    conn->Execute(QStringLiteral("delete from kRhlj where pcname=:pc"), {{QStringLiteral("pc"), till}});
    if (!HasRows(conn, QStringLiteral("select 1 from kRh where rqs>=:first and rqs<=:last limit 1"), p)) {
        // The delete is committed here too, so a range without purchases leaves no rows of an
        // earlier range behind.
        tx.Commit();
        return false;
    }
    p.insert(QStringLiteral("fdid"), Store(env));
    p.insert(QStringLiteral("pc"), till);
    p.insert(QStringLiteral("pending"), kPendingPurchase);
    // Every purchase counts, confirmed or not, and the pending part is kept
    // apart; a barcode's sums go to each code and name it was recorded
    // under. One read of the range: grouped by barcode, code and name, the
    // groups of a barcode added up.
    const QString pending = QStringLiteral("case when trim(qr)=:pending then %1 end");
    // The inner sum adds up one group, the outer one all groups of the barcode. With 3 received
    // under one name and 2 under another, both rows show 5, so adding rows of the same barcode
    // would count it twice. The test on rks stands outside the subquery because a where clause
    // cannot use a window result of its own level.
    conn->Execute(QStringLiteral("insert into kRhlj (rqs1,rqs2,bh,tm,mc,rks,rke,wrks,wrke,fdid,pcname) "
                                 "select :first,:last,trim(g.bh),trim(g.tm),trim(g.mc),g.rks,g.rke,g.wrks,g.wrke,:fdid,:pc "
                                 "from (select tm,bh,mc,sum(sum(rks)) over w as rks,sum(sum(rke)) over w as rke,"
                                 "sum(sum(%1)) over w as wrks,sum(sum(%2)) over w as wrke from kRh "
                                 "where rqs>=:first and rqs<=:last and tm is not null group by tm,bh,mc "
                                 "window w as (partition by tm)) g "
                                 "where g.rks>0 order by g.tm")
                      .arg(pending.arg(QStringLiteral("rks")), pending.arg(QStringLiteral("rke"))),
                  p);
    tx.Commit();
    return true;
}

bool BuildDepartmentRange(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last) {
    QVariantMap p = Range(first, last);
    const QString till = Till(env);
    DbTransaction tx(conn);
    LockRows(conn, QStringLiteral("fxbmlj"), till);
    conn->Execute(QStringLiteral("delete from fxbmlj where pcname=:pc"), {{QStringLiteral("pc"), till}});
    if (!HasRows(conn, QStringLiteral("select 1 from fxbm where rqs>=:first and rqs<=:last limit 1"), p)) {
        // As with the purchases, an empty range still commits the removal of the till's old rows.
        tx.Commit();
        return false;
    }
    // The sums are grouped by bm alone, then joined to the distinct pairs of bm and bh. A bm
    // recorded under two bh values therefore gives two rows, each with the full sums: 2 and 3 in
    // sl show as 5 on both. A bm whose sl does not add up to more than 0 is left out.
    p.insert(QStringLiteral("fdid"), Store(env));
    p.insert(QStringLiteral("pc"), till);
    // A category renamed inside the range gives one row per name, each with
    // the sums of that name.
    conn->Execute(QStringLiteral("insert into fxbmlj (rqs1,rqs2,bh,bm,sl,fs,je,js,pcname,fdid) "
                                 "select :first,:last,trim(d.bh),trim(d.bm),s.sl,s.fs,s.je,s.js,:pc,:fdid "
                                 "from (select distinct bm,bh from fxbm where rqs>=:first and rqs<=:last) d "
                                 "join (select bm,sum(sl) sl,cast(coalesce(sum(fs),0) as integer) fs,sum(je) je,sum(js) js "
                                 "from fxbm where rqs>=:first and rqs<=:last group by bm) s on s.bm=d.bm "
                                 "where s.sl>0 order by d.bh"),
                  p);
    tx.Commit();
    return true;
}

// Only a select list, so the caller supplies the rest of the statement; the trimmed qr comes back
// as zt.
QString PurchaseListColumns() {
    return QStringLiteral("sj,tm,mc,rks,rkdj,rke,trim(qr) as zt,czr,bz");
}

QString StocktakeListColumns() {
    // the direction as stored, else as the count stands to the book stock
    const QString direction = QStringLiteral(
        "case when trim(pypk) in ('盘盈','盘亏') then trim(pypk) when kcy>kcq then '盘盈' when kcy<kcq then '盘亏' end");
    // A missing kcq is worked back from the count: 盘盈 with kcy 12 and cs 2 gives 10, and 盘亏 with
    // kcy 8 and cs 2 also gives 10. The direction compares the stored kcq, not this result, so it
    // is null when kcq is null and no direction was stored, and also when the two stocks are equal
    // without one.
    return QStringLiteral("sj,tm,mc,coalesce(kcq,case trim(pypk) when '盘盈' then kcy-cs when '盘亏' then kcy+cs end) as kcq,"
                          "kcy,%1 as pypk,cs,yy,bz,czr")
        .arg(direction);
}

}  // namespace report
