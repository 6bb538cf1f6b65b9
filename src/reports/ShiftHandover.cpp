/*
 * Turns the bills, card recharges, returned items and cash book entries since the last handover
 * into syqjjl rows, prints them as text and marks them as printed. BuildShiftRecords works out the
 * interval, collects the figures in memory and stores one row per group; the text it returns can
 * be split by SplitInterval into the start and end that RenderShiftReport and ConfirmShift take.
 * Nothing is kept in memory between those calls: rendering reads the stored rows back, and
 * confirming finds them by interval and print state. Building and confirming take the same table
 * lock, so they run one after the other. The calls belong in the order build, render, confirm.
 */
#include "reports/ShiftHandover.h"

#include <QMap>
#include <QVector>

#include "access/AuditTrail.h"
#include "platform/Modal.h"
#include "reports/IntervalSums.h"
#include "reports/ReportSql.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "sync/DataUp.h"
#include "ui/TForm.h"

namespace report {

namespace {

// Widths of the syqjjl text columns in GBK bytes: longer texts are cut to them.
constexpr int kWidthRqs = 8, kWidthPcname = 20, kWidthZsy = 1000, kWidthSy = 40, kWidthSlot = 10, kWidthQjrq = 8,
              kWidthQjr = 40, kWidthFdid = 20, kWidthFd = 20;

// One syqjjl row in the making: p is the till, r the business date and k the cashier. The pass
// over yy creates the group and each later pass fills its own fields, so a field stays 0 when its
// pass has no row for the group.
struct Group {
    QString p, r, k;
    double zdje = 0, ssje = 0, mle = 0, tcce = 0, xjtk = 0, zke = 0, tceSum = 0, hykcz = 0, hykzs = 0, rczc = 0, rcsr = 0;
    int zds = 0, zks = 0, tcds = 0;
    // Amount by payment method name, taken from both payment slots of bills and recharges, before
    // the cash refund is considered.
    QHash<QString, double> paid;
};

// The separator keeps different triples apart: without it till "1" with date "23" would give the
// same key as till "12" with date "3". It also sorts below printable characters, so the map runs
// by till first, with "A" before "A1", then by date and by cashier.
QString Key(const QString &a, const QString &b, const QString &c) {
    return a + QChar(0x1f) + b + QChar(0x1f) + c;
}

// Rows of a grouped select whose first three columns are the group's till,
// date and cashier; `fn` gets the group (or null when no bill made it) and the row.
void ForGroups(TADOConnection *conn, const QString &sql, const QVariantMap &p, QMap<QString, Group> &groups,
               const std::function<void(Group &, TADOQuery &, int)> &fn) {
    // The select must deliver till, date and cashier as columns 0 to 2, trimmed in the same way as
    // in the yy pass, or the keys will not match. The callbacks read their figures from column 3
    // on.
    TADOQuery q(conn);
    OpenQuery(q, sql, p);
    for (int i = 0; i < q.RecordCount(); ++i) {
        auto it = groups.find(Key(q.Value(i, 0).toString(), q.Value(i, 1).toString(), q.Value(i, 2).toString()));
        // A row without a matching group is skipped, so fn is called with an existing group only.
        // Someone who took recharges but closed no bill on that till and date therefore gets no
        // row of their own.
        if (it != groups.end()) fn(*it, q, i);
    }
}

// Null, blank and space-padded values all become the trimmed text, so they fall into one SQL group
// and give the same key in every pass.
const QString kTrim = QStringLiteral("coalesce(trim(%1),'')");
QString T(const char *col) { return kTrim.arg(QString::fromLatin1(col)); }

}  // namespace

// Only the first slash splits: "a/b" gives "a" and "b", while "a/b/c" gives "a" and "b/c". Without
// a slash the whole text is the start and the end is empty. Both pointers are written without a
// check, so they must not be null.
void SplitInterval(const QString &interval, QString *start, QString *end) {
    const int at = interval.indexOf(QLatin1Char('/'));
    *start = at < 0 ? interval : interval.left(at);
    *end = at < 0 ? QString() : interval.mid(at + 1);
}

// Each stage runs inside Step, and a false result ends the build with an empty text. The order
// matters: lock and interval, a check for bills, the interval totals, the groups with their later
// passes, and last the inserts.
QString BuildShiftRecords(TADOConnection *conn, const TillSession &env, const QString &till) {
    Interval iv;
    iv.till = till.trimmed();
    const QString cashName = QStringLiteral("现金");
    const QString recharge = QStringLiteral("充值");
    double zdje = 0, ssje = 0, tcce = 0, xjtk = 0, cash = 0, zhycz = 0, zhyzs = 0;
    int zzds = 0;
    QString zsy;
    QMap<QString, Group> groups;  // ordered by till, date, cashier
    QStringList methods;
    QVariantMap p, pc;

    // The transaction is opened before the first step and lives until the function returns. Every
    // early return that has not called Commit therefore drops the delete below together with
    // whatever followed it.
    DbTransaction tx(conn);
    if (!Step(QString(), true, [&] {
            // Builds of every till wait for each other and for confirmations.
            conn->Execute(QStringLiteral("lock table syqjjl in share row exclusive mode"));
            // Unprinted rows of every till go, not just those of the chosen one. This comes before
            // IntervalStart reads syqjjl, so the end of a build that was never confirmed cannot
            // serve as the new start.
            conn->Execute(QStringLiteral("delete from syqjjl where qr=:qr"), {{QStringLiteral("qr"), kUnprinted}});
            iv.start = IntervalStart(conn, QStringLiteral("syqjjl"), QStringLiteral("qjsj2"), QStringLiteral("pcname2"), iv.till);
            // The end is fixed once, after the lock is held. All passes and the stored qjsj2 use
            // this value, so a bill closed while the build runs cannot be inside one figure and
            // outside another.
            iv.end = CountEnd();
            p = iv.Params();
            pc = p;
            pc.insert(QStringLiteral("xz"), recharge);
            pc.insert(QStringLiteral("xj"), cashName);
        }))
        return QString();
    // Shared tail of the yy queries, bounded by jzsj. The "where true" lets the filter, and the
    // discount condition further down, be appended as plain "and" terms.
    const QString bills = QStringLiteral(" from yy where true") + iv.Filter(QStringLiteral("jzsj"));
    // The same for tables whose time column is sj. The hykjl queries do not use it, because they
    // start from their own condition on xz.
    const QString moves = QStringLiteral(" where true") + iv.Filter(QStringLiteral("sj"));
    bool any = false;
    // Only bills decide whether there is something to hand over. An interval that holds nothing
    // but recharges or cash book entries ends here with the message and without rows.
    if (!Step(QString(), true, [&] { any = HasRows(conn, QStringLiteral("select 1") + bills + QStringLiteral(" limit 1"), p); }))
        return QString();
    if (!any) {
        tx.Commit();  // the unprinted rows are gone, as after any build
        InfoBox(NoBusinessText(QStringLiteral("交接班时间区间从："), iv));
        return QString();
    }

    // Interval totals.
    if (!Step(QStringLiteral("统计总营业额"), false, [&] {
            // The positions in v follow the select list: turnover, bill count, received amount,
            // tcce. The count comes back as a double like the sums and is cast to int.
            const auto v = Numbers(conn, QStringLiteral("select sum(zdje),count(*),sum(ssje),sum(tcce)") + bills, p);
            zdje = v[0];
            zzds = static_cast<int>(v[1]);
            ssje = v[2];
            tcce = v[3];
        }))
        return QString();
    // Kept in its own variable because the next step takes it off the cash total.
    if (!Step(QStringLiteral("统计总现金退款"), false,
              [&] { xjtk = Numbers(conn, QStringLiteral("select sum(xjtk)") + bills, p)[0]; }))
        return QString();
    if (!Step(QStringLiteral("统计总现金"), false, [&] {
            // Cash can stand in either payment slot of a bill or a recharge, so four sums are
            // needed. The case has no else, so other methods give null, which sum ignores.
            const auto a = Numbers(conn,
                                   QStringLiteral("select sum(case when zfs1=:xj then zfm1 end),"
                                                  "sum(case when zfs2=:xj then zfm2 end)") + bills, pc);
            const auto b = Numbers(conn,
                                   QStringLiteral("select sum(case when zfs1=:xj then zfm1 end),"
                                                  "sum(case when zfs2=:xj then zfm2 end) from hykjl where xz=:xz") +
                                       iv.Filter(QStringLiteral("sj")),
                                   pc);
            // Cash refunds are taken off once, after both sources are added. With 100 from bills,
            // 50 from recharges and a refund of 20, the result is 100 + 50 - 20 = 130.
            cash = a[0] + a[1] + b[0] + b[1] - xjtk;
        }))
        return QString();
    if (!Step(QStringLiteral("统计总会员卡充值"), false, [&] {
            QVariantMap pp = p;
            pp.insert(QStringLiteral("xz"), recharge);
            // Two sums over the recharge movements only: czkxf is the amount charged, zsm the
            // amount given on top. The report prints their per-group counterparts on separate
            // lines.
            const auto v = Numbers(conn, QStringLiteral("select sum(czkxf),sum(zsm) from hykjl where xz=:xz") +
                                             iv.Filter(QStringLiteral("sj")), pp);
            zhycz = v[0];
            zhyzs = v[1];
        }))
        return QString();
    if (!Step(QStringLiteral("统计总收银"), false, [&] {
            TADOQuery q(conn);
            // Distinct trimmed cashier names in sorted order, joined as "A;B". Every row of the
            // build stores this same list, cut to its column width.
            OpenQuery(q, QStringLiteral("select distinct ") + T("skr") + bills + QStringLiteral(" order by 1"), p);
            QStringList names;
            for (int i = 0; i < q.RecordCount(); ++i) names << q.Value(i, 0).toString();
            zsy = names.join(QLatin1Char(';'));
        }))
        return QString();

    // Groups: one pass per source table, grouped by till, date and cashier.
    const QString byBill = T("pcname") + QLatin1Char(',') + T("rqs") + QLatin1Char(',') + T("skr");
    // This pass has to run before the others, because it alone inserts into the map; ForGroups can
    // only find what is already there.
    if (!Step(QStringLiteral("统计交班信息yy表"), false, [&] {
            TADOQuery q(conn);
            OpenQuery(q,
                      QStringLiteral("select ") + byBill +
                          QStringLiteral(",sum(zdje),sum(ssje),sum(mle),count(dh),sum(tcce)") + bills +
                          QStringLiteral(" group by 1,2,3"),
                      p);
            for (int i = 0; i < q.RecordCount(); ++i) {
                Group g;
                g.p = q.Value(i, 0).toString();
                g.r = q.Value(i, 1).toString();
                g.k = q.Value(i, 2).toString();
                g.zdje = NumOf(q.Value(i, 3));
                g.ssje = NumOf(q.Value(i, 4));
                g.mle = NumOf(q.Value(i, 5));
                // count(dh) leaves out bills whose dh is null, whereas the interval total uses
                // count(*).
                g.zds = q.Value(i, 6).toInt();
                g.tcce = NumOf(q.Value(i, 7));
                groups.insert(Key(g.p, g.r, g.k), g);
            }
        }))
        return QString();
    // Returned items are credited to the person in tcr, which takes the cashier's place in the
    // key. They show up only if that person also has bills on the same till and date.
    if (!Step(QStringLiteral("统计交班信息tczd表"), false, [&] {
            ForGroups(conn,
                      QStringLiteral("select ") + T("pcname") + QLatin1Char(',') + T("rqs") + QLatin1Char(',') + T("tcr") +
                          QStringLiteral(",count(dh),sum(tce) from tczd") + moves + QStringLiteral(" group by 1,2,3"),
                      p, groups, [](Group &g, TADOQuery &q, int i) {
                          g.tcds = q.Value(i, 3).toInt();
                          g.tceSum = NumOf(q.Value(i, 4));
                      });
        }))
        return QString();
    // Counts the bills that carry a discount text in zk. A null zk fails the comparison just as an
    // empty one does, so both are left out of the count and of the zke sum.
    if (!Step(QStringLiteral("统计交班信息折扣"), false, [&] {
            ForGroups(conn,
                      QStringLiteral("select ") + byBill + QStringLiteral(",count(zk),sum(zke)") + bills +
                          QStringLiteral(" and (zk<>'') group by 1,2,3"),
                      p, groups, [](Group &g, TADOQuery &q, int i) {
                          g.zks = q.Value(i, 3).toInt();
                          g.zke = NumOf(q.Value(i, 4));
                      });
        }))
        return QString();
    if (!Step(QStringLiteral("统计现金退款"), false, [&] {
            // The refund per group is used twice later: it is stored in the row's xjtk and handed
            // to FillSlots with the payments.
            ForGroups(conn, QStringLiteral("select ") + byBill + QStringLiteral(",sum(xjtk)") + bills + QStringLiteral(" group by 1,2,3"),
                      p, groups, [](Group &g, TADOQuery &q, int i) { g.xjtk = NumOf(q.Value(i, 3)); });
        }))
        return QString();
    if (!Step(QStringLiteral("统计会员卡充值"), false, [&] {
            QVariantMap pp = p;
            pp.insert(QStringLiteral("xz"), recharge);
            // Recharges are matched through czr, the person who entered them, in the cashier's
            // place of the key.
            ForGroups(conn,
                      QStringLiteral("select ") + T("pcname") + QLatin1Char(',') + T("rqs") + QLatin1Char(',') + T("czr") +
                          QStringLiteral(",sum(czkxf),sum(zsm) from hykjl where xz=:xz") + iv.Filter(QStringLiteral("sj")) +
                          QStringLiteral(" group by 1,2,3"),
                      pp, groups, [](Group &g, TADOQuery &q, int i) {
                          g.hykcz = NumOf(q.Value(i, 3));
                          g.hykzs = NumOf(q.Value(i, 4));
                      });
        }))
        return QString();
    if (!Step(QStringLiteral("统计日常收支"), false, [&] {
            // Entries count by till and cashier for every business date of the pair.
            TADOQuery q(conn);
            // The business date is not selected, so an entry cannot be tied to one day. If till 1
            // and cashier A have groups for two dates and an expense of 30, both rows get 30; the
            // rows of one such pair must not be added up.
            OpenQuery(q,
                      QStringLiteral("select ") + T("pcname") + QLatin1Char(',') + T("czr") + QLatin1Char(',') + T("lb") +
                          QStringLiteral(",sum(je) from rcsz") + moves + QStringLiteral(" group by 1,2,3"),
                      p);
            for (int i = 0; i < q.RecordCount(); ++i) {
                const QString pn = q.Value(i, 0).toString(), who = q.Value(i, 1).toString(), lb = q.Value(i, 2).toString();
                const double je = NumOf(q.Value(i, 3));
                for (Group &g : groups) {
                    if (g.p != pn || g.k != who) continue;
                    // Only these two words count, and an entry with another lb is left out. The
                    // cash book dialog offers the same two words, so they have to be changed
                    // together.
                    if (lb == QStringLiteral("支出")) g.rczc += je;
                    else if (lb == QStringLiteral("收入")) g.rcsr += je;
                }
            }
        }))
        return QString();
    if (!Step(QStringLiteral("统计交班信息支付方式"), true, [&] {
            methods = PaymentMethods(conn);
            QVariantMap pp = p;
            pp.insert(QStringLiteral("xz"), recharge);
            const QString rf = iv.Filter(QStringLiteral("sj"));
            const QString byMove = T("pcname") + QLatin1Char(',') + T("rqs") + QLatin1Char(',') + T("czr");
            // Four selects give one row per payment slot: two from the bills, two from the
            // recharges. "union all" is needed because two cash payments of 50 at the same till,
            // date and cashier are identical rows; a plain union would keep one and give 50
            // instead of 100. The column order has to be the same in all four.
            ForGroups(conn,
                      QStringLiteral("select a,b,c,n,sum(m) from (") +
                          QStringLiteral("select ") + byBill + QStringLiteral(",") + T("zfs1") + QStringLiteral(",zfm1") + bills +
                          QStringLiteral(" union all select ") + byBill + QStringLiteral(",") + T("zfs2") + QStringLiteral(",zfm2") +
                          bills + QStringLiteral(" union all select ") + byMove + QStringLiteral(",") + T("zfs1") +
                          QStringLiteral(",zfm1 from hykjl where xz=:xz") + rf + QStringLiteral(" union all select ") + byMove +
                          QStringLiteral(",") + T("zfs2") + QStringLiteral(",zfm2 from hykjl where xz=:xz") + rf +
                          QStringLiteral(") t(a,b,c,n,m) group by 1,2,3,4"),
                      pp, groups, [](Group &g, TADOQuery &q, int i) { g.paid[q.Value(i, 3).toString()] += NumOf(q.Value(i, 4)); });
        }))
        return QString();

    if (!Step(QStringLiteral("插入交班表"), true, [&] {
            // Read once, so all rows of the build carry the same handover date.
            const QDateTime now = NowSeconds();
            QStringList names, marks;
            // The column list and the parameter marks are both made from these names, so they
            // cannot drift apart. A new column needs its name here and its value in the loop
            // below.
            names << QStringLiteral("rqs") << QStringLiteral("qjsj1") << QStringLiteral("qjsj2") << QStringLiteral("pcname1")
                  << QStringLiteral("pcname2") << QStringLiteral("zyye") << QStringLiteral("zssje") << QStringLiteral("zzds")
                  << QStringLiteral("zxj") << QStringLiteral("zhycz") << QStringLiteral("zhyzs") << QStringLiteral("zsy")
                  << QStringLiteral("sy") << QStringLiteral("yye") << QStringLiteral("ssje") << QStringLiteral("mle")
                  << QStringLiteral("zds") << QStringLiteral("tcds") << QStringLiteral("tce") << QStringLiteral("zks")
                  << QStringLiteral("zke") << QStringLiteral("qds") << QStringLiteral("qde") << QStringLiteral("hykcz")
                  << QStringLiteral("hykzs");
            // Twenty name and amount pairs, zfs1/zfm1 to zfs20/zfm20. The same limit stands in the
            // paySlots array and its loop, and in the report's payment loop; change them together.
            for (int k = 1; k <= 20; ++k) names << QStringLiteral("zfs%1").arg(k) << QStringLiteral("zfm%1").arg(k);
            names << QStringLiteral("rczc") << QStringLiteral("rcsr") << QStringLiteral("xjtk") << QStringLiteral("qjrq")
                  << QStringLiteral("qjr") << QStringLiteral("fdid") << QStringLiteral("fd") << QStringLiteral("qr");
            for (const QString &n : names) marks << QLatin1Char(':') + n;
            const QString sql = QStringLiteral("insert into syqjjl (") + names.join(QLatin1Char(',')) +
                                QStringLiteral(") values (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            for (const Group &g : groups) {
                TADOQuery ins(conn);
                ins.SetSQL(sql);
                auto b = [&](const QString &n, const QVariant &v) { ins.Param(n, v); };
                b(QStringLiteral("rqs"), Fit(g.r, kWidthRqs));
                b(QStringLiteral("qjsj1"), iv.start);
                b(QStringLiteral("qjsj2"), iv.end);
                b(QStringLiteral("pcname1"), Fit(g.p, kWidthPcname));
                b(QStringLiteral("pcname2"), Fit(g.p, kWidthPcname));
                // tcce is added to the turnover, and the next line adds it to the received amount.
                // With zdje 480 and tcce 20 the row shows 500. The group figures below get the
                // same addition, so over all groups yye adds up to zyye.
                b(QStringLiteral("zyye"), zdje + tcce);
                b(QStringLiteral("zssje"), ssje + tcce);
                b(QStringLiteral("zzds"), zzds);
                b(QStringLiteral("zxj"), cash);
                b(QStringLiteral("zhycz"), zhycz);
                b(QStringLiteral("zhyzs"), zhyzs);
                b(QStringLiteral("zsy"), Fit(zsy, kWidthZsy));
                b(QStringLiteral("sy"), Fit(g.k, kWidthSy));
                b(QStringLiteral("yye"), g.zdje + g.tcce);
                b(QStringLiteral("ssje"), g.ssje + g.tcce);
                b(QStringLiteral("mle"), g.mle);
                b(QStringLiteral("zds"), g.zds);
                b(QStringLiteral("tcds"), g.tcds);
                // What yye already includes as tcce is taken off the returned amount: returns of
                // 50 with a tcce of 20 leave 30 here.
                b(QStringLiteral("tce"), g.tceSum - g.tcce);
                b(QStringLiteral("zks"), g.zks);
                b(QStringLiteral("zke"), g.zke);
                b(QStringLiteral("qds"), 0);
                b(QStringLiteral("qde"), 0.0);
                b(QStringLiteral("hykcz"), g.hykcz);
                b(QStringLiteral("hykzs"), g.hykzs);
                PaySlot paySlots[20];
                // All twenty slots are bound even when few methods were used, since the statement
                // names every column. The report passes over slots with an empty name.
                FillSlots(methods, g.paid, g.xjtk, paySlots);
                for (int k = 0; k < 20; ++k) {
                    b(QStringLiteral("zfs%1").arg(k + 1), Fit(paySlots[k].name, kWidthSlot));
                    b(QStringLiteral("zfm%1").arg(k + 1), paySlots[k].amount);
                }
                b(QStringLiteral("rczc"), g.rczc);
                b(QStringLiteral("rcsr"), g.rcsr);
                b(QStringLiteral("xjtk"), g.xjtk);
                b(QStringLiteral("qjrq"), Fit(now.toString(QStringLiteral("yyyyMMdd")), kWidthQjrq));
                b(QStringLiteral("qjr"), Fit(env.UserName.trimmed(), kWidthQjr));
                b(QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), kWidthFdid));
                b(QStringLiteral("fd"), Fit(env.StoreName.trimmed(), kWidthFd));
                // The state that lets ConfirmShift find the rows. Until they are confirmed, the
                // next build of any till deletes them.
                b(QStringLiteral("qr"), kUnprinted);
                ins.ExecSQL();
            }
            // Commit is the last act of the last step, so the interval text is returned only when
            // the rows are stored. It also releases the table lock for waiting tills.
            tx.Commit();
        }))
        return QString();
    // The same start and end that were stored in the rows, as text. ConfirmShift compares the
    // times it is given with those columns, so the text has to be passed on unchanged.
    return IntervalText(iv.start) + QLatin1Char('/') + IntervalText(iv.end);
}

// Works from the stored rows alone. There is no condition on the print state or the till, so a
// handover that has already been confirmed can be rendered again, and rows of several tills appear
// together.
bool RenderShiftReport(TADOConnection *conn, const TillSession &env, const QString &startIn, const QString &endIn, Lines *out) {
    const QString s = startIn.trimmed(), e = endIn.trimmed();
    const QVariantMap p{{QStringLiteral("s"), IntervalTime(s)}, {QStringLiteral("e"), IntervalTime(e)}};
    // A row counts when its whole interval lies inside the given one. For 08:00 to 20:00 the
    // intervals 08:00-12:00 and 12:00-20:00 are taken, but 18:00-22:00 is not.
    const QString where = QStringLiteral(" from syqjjl where qjsj1>=:s and qjsj2<=:e");
    // Declared outside the try block so that the catch below can still hand over the lines
    // collected before an error.
    Writer w;
    try {
        TADOQuery r(conn);
        OpenQuery(r, QStringLiteral("select *") + where +
                         QStringLiteral(" order by trim(pcname2),trim(rqs),trim(sy),qjsj1,qjsj2"), p);
        if (r.IsEmpty()) {
            *out = w.take();
            InfoBox(QStringLiteral("交班的时间区间：") + s + QStringLiteral("至") + e +
                    QStringLiteral("里面没有找到可以打印的数据，请重新操作！"));
            return false;
        }
        // Both helpers read the row the cursor stands on, so their result changes with every First
        // and Next.
        auto str = [&](const char *c) { return r.FieldByName(QString::fromLatin1(c)).AsString().trimmed(); };
        auto n = [&](const char *c) { return Num(r.FieldByName(QString::fromLatin1(c)).AsFloat()); };
        w.Title(QStringLiteral("   交班报表"));
        w.Add(StoreLine(env.StoreName.trimmed()));
        w.Add(QStringLiteral("统计时段："));
        w.Add(QStringLiteral("从：") + s, true);
        w.Add(QStringLiteral("到：") + e, true);
        r.First();
        // The interval totals repeat in every row of a build, so the heading takes them from the
        // first row and does not sum them.
        w.Add(QStringLiteral("总营业额：") + n("zyye"));
        w.Add(QStringLiteral("总账单数：") + n("zzds"));
        w.Add(QStringLiteral("打印：") + str("qjr"));
        w.Add(QStringLiteral("时间：") + IntervalText(NowSeconds()));
        w.Add(LongSeparator());
        for (r.First(); !r.Eof(); r.Next()) {
            w.Add(DateLine(str("rqs")));
            w.Add(QStringLiteral("收银员：") + str("sy"), true);
            w.Add(QStringLiteral("收银机：") + str("pcname1"));
            w.Add(QStringLiteral("营业额：") + n("yye") + QStringLiteral("元"));
            w.Add(QStringLiteral("账单数：") + n("zds") + QStringLiteral("张"));
            w.Add(QStringLiteral("营业实收金额：") + n("ssje") + QStringLiteral("元"));
            w.Add(QStringLiteral("抹零额：") + n("mle") + QStringLiteral("元"));
            w.Add(QStringLiteral("会员卡充值：") + n("hykcz") + QStringLiteral("元"));
            w.Add(QStringLiteral("会员卡赠送：") + n("hykzs") + QStringLiteral("元"));
            w.Add(QStringLiteral("退餐单数：") + n("tcds") + QStringLiteral("张"));
            w.Add(QStringLiteral("退餐额：") + n("tce") + QStringLiteral("元"), true);
            w.Add(QStringLiteral("折扣单数：") + n("zks") + QStringLiteral("张"));
            w.Add(QStringLiteral("折扣额：") + n("zke") + QStringLiteral("元"));
            w.Add(QStringLiteral("签单数：") + n("qds") + QStringLiteral("张"));
            w.Add(QStringLiteral("签单额：") + n("qde") + QStringLiteral("元"));
            w.Add(ShortSeparator());
            // The heading depends on the first slot alone, while the loop below tests each slot by
            // itself.
            if (!str("zfs1").isEmpty()) w.Add(QStringLiteral("收款来源："));
            for (int k = 1; k <= 20; ++k) {
                const QString name = r.FieldByName(QStringLiteral("zfs%1").arg(k)).AsString().trimmed();
                // Empty slots are skipped rather than ending the loop, so a gap does not hide a
                // later method.
                if (name.isEmpty()) continue;
                w.Add(name + QStringLiteral("：") + Num(r.FieldByName(QStringLiteral("zfm%1").arg(k)).AsFloat()) +
                          QStringLiteral("元"),
                      name == QStringLiteral("现金"));
            }
            w.Add(ShortSeparator());
            w.Add(QStringLiteral("日常收支："));
            w.Add(QStringLiteral("日常支出：") + n("rczc") + QStringLiteral("元"));
            w.Add(QStringLiteral("日常收入：") + n("rcsr") + QStringLiteral("元"));
            w.Add(ShortSeparator());
            w.Add(QStringLiteral("其他："));
            w.Add(QStringLiteral("特别现金退款：") + n("xjtk") + QStringLiteral("元"));
            w.Add(LongSeparator());
        }
        // what left the drawer or the kitchen without a sale in the interval
        // to the last second before the end, which the next handover starts from
        const QVector<audit::Row> acts = audit::Between(conn, QString(), IntervalTime(s), IntervalTime(e).addSecs(-1));
        // The whole section, with its heading and closing line, is left out when there were no
        // such actions.
        if (!acts.isEmpty()) {
            w.Add(QStringLiteral("无销售操作记录："), true);
            for (const audit::Row &a : acts) {
                w.Add(a.at.toString(QStringLiteral("HH:mm:ss ")) + a.what + QStringLiteral(" ") + Num(a.amount) +
                      QStringLiteral("元"));
                // The authoriser is added only when one is recorded, and the detail line below
                // only when it has text, so an action takes two or three lines.
                w.Add(QStringLiteral("  ") + a.till + QStringLiteral(" 操作：") + a.userName +
                      (a.authoriserName.isEmpty() ? QString() : QStringLiteral(" 授权：") + a.authoriserName));
                if (!a.detail.isEmpty()) w.Add(QStringLiteral("  ") + gbk::Cut(a.detail, 40));
            }
            w.Add(LongSeparator());
        }
        // card money the internet member database and the bills disagree on, until a manager settles it
        TADOQuery d(conn);
        // There is no time condition: a difference from an earlier shift is printed on every
        // report for as long as its state stays open.
        OpenQuery(d, QStringLiteral("select kh,lx,je,dh from hykcy where zt=:open order by sj,id"),
                  {{QStringLiteral("open"), QStringLiteral("未处理")}});
        if (!d.IsEmpty()) {
            w.Add(QStringLiteral("会员卡差异（未处理）："), true);
            for (d.First(); !d.Eof(); d.Next())
                w.Add(d["kh"].AsString().trimmed() + QStringLiteral(" ") + d["lx"].AsString().trimmed() + QStringLiteral(" ") +
                      Num(d["je"].AsFloat()) + QStringLiteral("元 ") + d["dh"].AsString().trimmed());
            w.Add(LongSeparator());
        }
    } catch (const EDatabaseError &ex) {
        *out = w.take();
        InfoBox(ErrorBoxText(QStringLiteral("生成清机交班预览报表"), QLatin1Char('<') + ex.Message() + QLatin1Char('>')));
        return false;
    }
    *out = w.take();
    return true;
}

// Both updates share one transaction. Each refusal only sets a text and leaves the block without a
// commit, so rows already switched to printed go back to unprinted.
bool ConfirmShift(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end,
                  const QString &tillIn, bool queue) {
    const QString till = tillIn.trimmed();
    const QDateTime s = IntervalTime(start), e = IntervalTime(end);
    // Declared outside the block so the message can wait until the transaction is over. A box left
    // open inside it would keep the table lock and hold up other tills.
    QString refusal;
    {
        DbTransaction tx(conn);
        // This lock mode conflicts with itself, so no build can replace the rows between the count
        // and the updates below.
        conn->Execute(QStringLiteral("lock table syqjjl in share row exclusive mode"));
        const QVariantMap rowsOf{{QStringLiteral("old"), kUnprinted}, {QStringLiteral("s"), s}, {QStringLiteral("e"), e}};
        // the bills this build counted (the interval columns repeat in every row)
        const QVector<double> counted =
            Numbers(conn, QStringLiteral("select max(zzds) from syqjjl where qr=:old and qjsj1>=:s and qjsj2<=:e"), rowsOf);
        // The count above has to be read before this update runs: it looks for unprinted rows, and
        // afterwards there would be none left in the interval.
        QVariantMap printed = rowsOf;
        printed.insert(QStringLiteral("qr"), kPrinted);
        const int rows = conn->Execute(QStringLiteral("update syqjjl set qr=:qr where qr=:old and qjsj1>=:s and qjsj2<=:e"), printed);
        if (rows <= 0) {
            refusal = QStringLiteral("交接班数据已被其他收银机重新统计，请重新统计后再交接班。");
        } else {
            // The start is inclusive and the end exclusive, so a bill stamped exactly at the end
            // belongs to the next handover. These limits must select the same bills as the build
            // did, or the comparison below refuses.
            QVariantMap p{{QStringLiteral("qjbs"), 1}, {QStringLiteral("s"), s}, {QStringLiteral("e"), e}};
            QString sql = QStringLiteral("update yy set qjbs=:qjbs where jzsj>=:s and jzsj<:e");
            // For a single till only its own bills are marked. With "all" the condition is left
            // out and bills of every till are marked.
            if (till != QStringLiteral("all")) {
                sql += QStringLiteral(" and trim(pcname)=:t");
                p.insert(QStringLiteral("t"), till);
            }
            const int marked = conn->Execute(sql, p);
            // A bill stamped inside the interval but written after the build
            // read it would be marked without being in any handover's figures.
            if (marked != static_cast<int>(counted.value(0))) {
                // If the build counted 42 bills and one more was written since, 43 are marked and
                // the handover is refused. Fewer bills than counted are refused too. Bills already
                // marked are included, as the update does not look at the old qjbs.
                refusal = QStringLiteral("交接班期间有新的账单入账，请重新统计后再交接班。");
            } else {
                // The only path that commits. It receives tx, so the queue entry and the two
                // updates are stored together.
                QueueAndCommit(conn, env, QStringLiteral("syqjjl"), start, end, queue, tx);
            }
        }
    }
    return Confirmed(refusal);
}

}  // namespace report
