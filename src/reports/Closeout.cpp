/*
 * Totals the bills, card recharges, returned dishes and daily income and expense since the last
 * printed close-out into one jsgz row, prints such rows as text and marks them printed.
 * BuildCloseout counts and inserts in one transaction under a table lock and hands back the
 * interval as text; the other two functions take the interval's ends to find the row again.
 * Marking has to come last, because it needs a row still carrying kUnprinted. It takes the same
 * lock and recounts the bills, so a row that no longer fits them is refused.
 */
#include "reports/Closeout.h"

#include "platform/Modal.h"
#include "reports/IntervalSums.h"
#include "reports/ReportSql.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "ui/TForm.h"

namespace report {

namespace {
// Widths of the jsgz text columns in GBK bytes: longer texts are cut to them.
constexpr int kWidthRqs = 8, kWidthSy = 1000, kWidthSlot = 10, kWidthGzrq = 8, kWidthGzr = 40, kWidthFdid = 20,
              kWidthFd = 20, kWidthPcname = 20;
}  // namespace

// Gathers the figures into locals, one Step each, and writes the row only at the end; a failed
// Step returns an empty string before the row's Commit is reached. The order matters: the cash and
// payment steps need xjtk, and the row needs tcce from the first sums.
QString BuildCloseout(TADOConnection *conn, const TillSession &env, const QString &till) {
    Interval iv;
    iv.till = till.trimmed();
    const QString recharge = QStringLiteral("充值");
    double zdje = 0, ssje = 0, tcce = 0, mle = 0, xjtk = 0, cash = 0, hycz = 0, hyzs = 0, tceSum = 0, zke = 0, rczc = 0,
           rcsr = 0, zlr = 0;
    int zds = 0, tcds = 0, zks = 0;
    QString sy;
    // The row has twenty column pairs, zfs1/zfm1 to zfs20/zfm20. FillSlots fills this array and
    // the insert loop reads all of it, so the size, the loop bound and the columns have to change
    // together.
    PaySlot paySlots[20];
    QVariantMap p, pc;

    DbTransaction tx(conn);
    if (!Step(QString(), true, [&] {
            // The lock comes before the delete and before the interval start is read. This lock
            // mode conflicts with itself, so two tills cannot both start from the same last
            // close-out and write overlapping rows; plain reads of jsgz go on meanwhile.
            conn->Execute(QStringLiteral("lock table jsgz in share row exclusive mode"));
            // Deleted before IntervalStart reads jsgz, so a row that was built but not printed
            // cannot pass for the previous close-out: with a printed row ending at 09:00 and an
            // unprinted one ending at 14:00, only the first is left to start from. There is no
            // till condition, so the unprinted rows of other tills go too.
            conn->Execute(QStringLiteral("delete from jsgz where qr=:qr"), {{QStringLiteral("qr"), kUnprinted}});
            iv.start = IntervalStart(conn, QStringLiteral("jsgz"), QStringLiteral("gzsj2"), QStringLiteral("pcname"), iv.till);
            // Taken once, before the parameters are made, so the queries below and the stored
            // gzsj2 share one end even while new bills come in.
            iv.end = CountEnd();
            p = iv.Params();
            pc = p;
            pc.insert(QStringLiteral("xz"), recharge);
            pc.insert(QStringLiteral("xj"), QStringLiteral("现金"));
        }))
        return QString();
    // "where true" lets Filter append its conditions with "and". The queries on yy below all reuse
    // this text and so look at the same bills; the other tables are filtered by sj instead of
    // jzsj.
    const QString bills = QStringLiteral(" from yy where true") + iv.Filter(QStringLiteral("jzsj"));
    const QString moves = iv.Filter(QStringLiteral("sj"));
    bool any = false, open = false;
    if (!Step(QString(), true, [&] {
            any = HasRows(conn, QStringLiteral("select 1") + bills + QStringLiteral(" limit 1"), p);
            // coalesce takes a NULL qjbs as 0, so one such bill is enough to hold the close-out
            // back.
            open = any && HasRows(conn, QStringLiteral("select 1") + bills + QStringLiteral(" and coalesce(qjbs,0)=0 limit 1"), p);
        }))
        return QString();
    // Both refusals commit before the box is shown, so the table lock is not held while the
    // message waits for the user.
    if (!any || open) {
        tx.Commit();  // the unprinted rows are gone, as after any build
        InfoBox(!any ? NoBusinessText(QStringLiteral("归账时间区间从："), iv)
                     : QStringLiteral("还有账单未进行交班结算，请先全部交班再进行日结处理。"));
        return QString();
    }
    if (!Step(QStringLiteral("统计总营业额"), false, [&] {
            const auto v = Numbers(conn, QStringLiteral("select sum(zdje),count(*),sum(ssje),sum(tcce),sum(mle)") + bills, p);
            zdje = v[0];
            zds = static_cast<int>(v[1]);
            ssje = v[2];
            tcce = v[3];
            mle = v[4];
        }))
        return QString();
    // Has to run before the cash and payment method steps, which both use xjtk.
    if (!Step(QStringLiteral("统计总现金退款"), false, [&] { xjtk = Numbers(conn, QStringLiteral("select sum(xjtk)") + bills, p)[0]; }))
        return QString();
    if (!Step(QStringLiteral("统计总现金"), false, [&] {
            // A bill or recharge can be paid in two legs, zfs1/zfm1 and zfs2/zfm2, so cash is
            // picked out of each leg on its own.
            const auto a = Numbers(conn, QStringLiteral("select sum(case when zfs1=:xj then zfm1 end),"
                                                        "sum(case when zfs2=:xj then zfm2 end)") + bills, pc);
            const auto b = Numbers(conn, QStringLiteral("select sum(case when zfs1=:xj then zfm1 end),"
                                                        "sum(case when zfs2=:xj then zfm2 end) from hykjl where xz=:xz") + moves,
                                   pc);
            // Refunds come off once, from bills and recharges together: bill legs of 300 and 50,
            // recharge legs of 100 and 0 and a refund of 20 give 300 + 50 + 100 + 0 - 20 = 430.
            cash = a[0] + a[1] + b[0] + b[1] - xjtk;
        }))
        return QString();
    if (!Step(QStringLiteral("统计总会员卡充值"), false, [&] {
            QVariantMap pp = p;
            pp.insert(QStringLiteral("xz"), recharge);
            const auto v = Numbers(conn, QStringLiteral("select sum(czkxf),sum(zsm) from hykjl where xz=:xz") + moves, pp);
            hycz = v[0];
            hyzs = v[1];
        }))
        return QString();
    if (!Step(QStringLiteral("统计总收银"), false, [&] {
            TADOQuery q(conn);
            // Trimming happens inside the distinct, so "A1" and "A1 " give one entry, and bills
            // with a NULL or blank skr share a single empty one.
            OpenQuery(q, QStringLiteral("select distinct coalesce(trim(skr),'')") + bills + QStringLiteral(" order by 1"), p);
            QStringList names;
            for (int i = 0; i < q.RecordCount(); ++i) names << q.Value(i, 0).toString();
            sy = names.join(QLatin1Char(';'));
        }))
        return QString();
    if (!Step(QStringLiteral("统计交班信息tczd表"), false, [&] {
            const auto v = Numbers(conn, QStringLiteral("select count(dh),sum(tce) from tczd where true") + moves, p);
            tcds = static_cast<int>(v[0]);
            tceSum = v[1];
        }))
        return QString();
    if (!Step(QStringLiteral("统计交班信息折扣"), false, [&] {
            // The comparison zk<>'' is not true for NULL either, so only bills with a text in zk
            // are counted and summed.
            const auto v = Numbers(conn, QStringLiteral("select count(zk),sum(zke)") + bills + QStringLiteral(" and (zk<>'')"), p);
            zks = static_cast<int>(v[0]);
            zke = v[1];
        }))
        return QString();
    if (!Step(QStringLiteral("统计日常收支"), false, [&] {
            QVariantMap pp = p;
            pp.insert(QStringLiteral("zc"), QStringLiteral("支出"));
            pp.insert(QStringLiteral("sr"), QStringLiteral("收入"));
            // Each case passes on je for its own lb only, so one pass gives both sums and a row
            // with another lb enters neither.
            const auto v = Numbers(conn, QStringLiteral("select sum(case when lb=:zc then je end),sum(case when lb=:sr then je end) "
                                                        "from rcsz where true") + moves, pp);
            rczc = v[0];
            rcsr = v[1];
        }))
        return QString();
    if (!Step(QStringLiteral("统计总利润"), true, [&] { zlr = Numbers(conn, QStringLiteral("select sum(lirun)") + bills, p)[0]; }))
        return QString();
    if (!Step(QStringLiteral("统计交班信息支付方式"), true, [&] {
            const QStringList methods = PaymentMethods(conn);
            QVariantMap pp = p;
            pp.insert(QStringLiteral("xz"), recharge);
            TADOQuery q(conn);
            // union all is needed here, as a plain union drops equal pairs: two bills of 50 paid
            // the same way would count as 50 instead of 100. The outer group by then gives one sum
            // per method name over the four legs.
            OpenQuery(q,
                      QStringLiteral("select n,sum(m) from (select coalesce(trim(zfs1),''),zfm1") + bills +
                          QStringLiteral(" union all select coalesce(trim(zfs2),''),zfm2") + bills +
                          QStringLiteral(" union all select coalesce(trim(zfs1),''),zfm1 from hykjl where xz=:xz") + moves +
                          QStringLiteral(" union all select coalesce(trim(zfs2),''),zfm2 from hykjl where xz=:xz") + moves +
                          QStringLiteral(") t(n,m) group by n"),
                      pp);
            QHash<QString, double> paid;
            for (int i = 0; i < q.RecordCount(); ++i) paid[q.Value(i, 0).toString()] += NumOf(q.Value(i, 1));
            FillSlots(methods, paid, xjtk, paySlots);
        }))
        return QString();
    if (!Step(QStringLiteral("插入归账表"), true, [&] {
            QVector<QPair<QString, QVariant>> cols;
            // The column list, the placeholders and the bound values are all made from cols, so a
            // further column needs just one more call here.
            auto col = [&](const QString &n, const QVariant &v) { cols.push_back({n, v}); };
            col(QStringLiteral("rqs"), Fit(env.BusinessDate.trimmed(), kWidthRqs));
            col(QStringLiteral("gzsj1"), iv.start);
            col(QStringLiteral("gzsj2"), iv.end);
            col(QStringLiteral("sy"), Fit(sy, kWidthSy));
            // tcce is added to both sales figures and taken off the returned total further down:
            // zdje 1000, tcce 30 and a tczd sum of 80 give yye 1030 and tce 50.
            col(QStringLiteral("yye"), zdje + tcce);
            col(QStringLiteral("ssje"), ssje + tcce);
            col(QStringLiteral("zds"), zds);
            col(QStringLiteral("xj"), cash);
            col(QStringLiteral("hycz"), hycz);
            col(QStringLiteral("hyzs"), hyzs);
            col(QStringLiteral("mle"), mle);
            col(QStringLiteral("tcds"), tcds);
            col(QStringLiteral("tce"), tceSum - tcce);
            col(QStringLiteral("zks"), zks);
            col(QStringLiteral("zke"), zke);
            // No step counts qds, qde or zensong; they are stored as fixed zeros, and the report
            // prints zensong from here.
            col(QStringLiteral("qds"), 0);
            col(QStringLiteral("qde"), 0.0);
            for (int k = 0; k < 20; ++k) {
                // Unused slots are written too, with an empty name, which tells the report to skip
                // them.
                col(QStringLiteral("zfs%1").arg(k + 1), Fit(paySlots[k].name, kWidthSlot));
                col(QStringLiteral("zfm%1").arg(k + 1), paySlots[k].amount);
            }
            col(QStringLiteral("rczc"), rczc);
            col(QStringLiteral("rcsr"), rcsr);
            col(QStringLiteral("xjtk"), xjtk);
            col(QStringLiteral("gzrq"), Fit(NowSeconds().toString(QStringLiteral("yyyyMMdd")), kWidthGzrq));
            col(QStringLiteral("gzr"), Fit(env.UserName.trimmed(), kWidthGzr));
            col(QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), kWidthFdid));
            col(QStringLiteral("fd"), Fit(env.StoreName.trimmed(), kWidthFd));
            col(QStringLiteral("pcname"), Fit(iv.till, kWidthPcname));
            // The next build deletes this row unless MarkCloseoutPrinted has changed the mark
            // first.
            col(QStringLiteral("qr"), kUnprinted);
            col(QStringLiteral("zlr"), zlr);
            col(QStringLiteral("zensong"), 0.0);
            QStringList names, marks;
            for (const auto &c : cols) {
                names << c.first;
                marks << QLatin1Char(':') + c.first;
            }
            TADOQuery ins(conn);
            ins.SetSQL(QStringLiteral("insert into jsgz (") + names.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                       marks.join(QLatin1Char(',')) + QLatin1Char(')'));
            for (const auto &c : cols) ins.Param(c.first, c.second);
            ins.ExecSQL();
            // Committing inside the Step means that a database error at this point is also
            // reported and yields no interval.
            tx.Commit();
        }))
        return QString();
    return IntervalText(iv.start) + QLatin1Char('/') + IntervalText(iv.end);
}

// Prints the rows lying wholly inside the two times, oldest first, so a wide span puts several
// close-outs under one heading. The lines go to *out on failure too: none when no row is found,
// those written so far after a database error.
bool RenderCloseoutReport(TADOConnection *conn, const TillSession &env, const QString &startIn, const QString &endIn, Lines *out) {
    const QString s = startIn.trimmed(), e = endIn.trimmed();
    Writer w;
    try {
        TADOQuery r(conn);
        OpenQuery(r, QStringLiteral("select * from jsgz where gzsj1>=:s and gzsj2<=:e order by gzsj1,gzsj2"),
                  {{QStringLiteral("s"), IntervalTime(s)}, {QStringLiteral("e"), IntervalTime(e)}});
        if (r.IsEmpty()) {
            *out = w.take();
            InfoBox(QStringLiteral("归账的时间区间：") + s + QStringLiteral("至") + e +
                    QStringLiteral("里面没有找到可以打印的数据，请重新操作！"));
            return false;
        }
        // Both helpers read through r, so they follow the loop to its current row.
        auto str = [&](const char *c) { return r.FieldByName(QString::fromLatin1(c)).AsString().trimmed(); };
        auto n = [&](const char *c) { return Num(r.FieldByName(QString::fromLatin1(c)).AsFloat()); };
        w.Title(QStringLiteral("   日结报表"));
        w.Add(QStringLiteral("分店：") + env.StoreName.trimmed());
        w.Add(QStringLiteral("统计时段："));
        w.Add(QStringLiteral("从：") + s);
        w.Add(QStringLiteral("到：") + e);
        for (r.First(); !r.Eof(); r.Next()) {
            w.Add(QStringLiteral("收银员：") + str("sy"));
            w.Add(QStringLiteral("营业额：") + n("yye") + QStringLiteral("元"));
            w.Add(QStringLiteral("账单数：") + n("zds") + QStringLiteral("张"));
            w.Add(QStringLiteral("抹零额：") + n("mle") + QStringLiteral("元"));
            w.Add(QStringLiteral("会员卡充值：") + n("hycz") + QStringLiteral("元"));
            w.Add(QStringLiteral("会员卡赠送：") + n("hyzs") + QStringLiteral("元"));
            w.Add(QStringLiteral("退餐额：") + n("tce") + QStringLiteral("元"));
            w.Add(QStringLiteral("总利润：") + n("zlr") + QStringLiteral("元"));
            w.Add(QStringLiteral("免单赠送：") + n("zensong") + QStringLiteral("元"));
            w.Add(LongSeparator());
            if (!str("zfs1").isEmpty()) w.Add(QStringLiteral("收款来源："));
            for (int k = 1; k <= 20; ++k) {
                const QString name = r.FieldByName(QStringLiteral("zfs%1").arg(k)).AsString().trimmed();
                // An empty slot is passed over and does not end the loop, so a method stored after
                // a gap is still printed.
                if (name.isEmpty()) continue;
                w.Add(name + QStringLiteral("：") + Num(r.FieldByName(QStringLiteral("zfm%1").arg(k)).AsFloat()) + QStringLiteral("元"));
            }
            w.Add(LongSeparator());
            w.Add(QStringLiteral("日常收支："));
            w.Add(QStringLiteral("日常支出：") + n("rczc") + QStringLiteral("元"));
            w.Add(QStringLiteral("日常收入：") + n("rcsr") + QStringLiteral("元"));
            w.Add(LongSeparator());
            w.Add(QStringLiteral("打印：") + str("gzr"));
            // This is the time of rendering and changes with each reprint, unlike the interval in
            // the heading.
            w.Add(QStringLiteral("时间：") + IntervalText(NowSeconds()));
            w.Add(LongSeparator());
        }
    } catch (const EDatabaseError &ex) {
        *out = w.take();
        InfoBox(ErrorBoxText(QLatin1Char('<') + ex.Message() + QLatin1Char('>')));
        return false;
    }
    *out = w.take();
    return true;
}

// Check and update run under the lock that BuildCloseout takes as well, so no build can replace
// the row between them. Confirmed is called after the inner block, when the transaction is over,
// so a refusal message does not keep other tills waiting.
bool MarkCloseoutPrinted(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end, bool queue) {
    QString refusal;
    {
        DbTransaction tx(conn);
        conn->Execute(QStringLiteral("lock table jsgz in share row exclusive mode"));
        const QVariantMap rowsOf{{QStringLiteral("old"), kUnprinted},
                                 {QStringLiteral("s"), IntervalTime(start)},
                                 {QStringLiteral("e"), IntervalTime(end)}};
        TADOQuery row(conn);
        // A rebuild deletes the old row and writes one with its own later end, which gzsj2<=:e
        // leaves out: after a build to 14:00 and a rebuild to 14:05, a request for 14:00 finds
        // nothing and is refused.
        OpenQuery(row, QStringLiteral("select zds,pcname from jsgz where qr=:old and gzsj1>=:s and gzsj2<=:e order by gzsj2 desc limit 1"),
                  rowsOf);
        if (row.IsEmpty()) {
            refusal = QStringLiteral("日结数据已被其他收银机重新统计，请重新统计后再日结。");
        } else {
            // the interval's bills must still be the ones the row counted: one
            // written meanwhile with a time inside it would be closed out uncounted
            Interval iv;
            iv.start = IntervalTime(start);
            iv.end = IntervalTime(end);
            iv.till = row.Value(0, 1).toString().trimmed();
            const int bills = static_cast<int>(
                Numbers(conn, QStringLiteral("select count(*) from yy where true") + iv.Filter(QStringLiteral("jzsj")), iv.Params())[0]);
            // Comparable with zds because the same Filter on jzsj is used, with the till stored in
            // the row: 42 stored and 43 found is refused, and so is a lower number.
            if (bills != row.Value(0, 0).toInt()) {
                refusal = QStringLiteral("日结期间有新的账单入账，请重新统计后再日结。");
            } else {
                // Copying rowsOf keeps the conditions of the update equal to those of the check;
                // the new mark goes in under a name of its own.
                QVariantMap printed = rowsOf;
                printed.insert(QStringLiteral("qr"), kPrinted);
                conn->Execute(QStringLiteral("update jsgz set qr=:qr where qr=:old and gzsj1>=:s and gzsj2<=:e"), printed);
                // Takes tx along because it ends the transaction, so the mark and the queued entry
                // are committed together.
                QueueAndCommit(conn, env, QStringLiteral("jsgz"), start, end, queue, tx);
            }
        }
    }
    return Confirmed(refusal);
}

}  // namespace report
