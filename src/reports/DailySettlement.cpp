/*
 * Condenses a business date's bills, recharges, returned dishes and daily income and expense into
 * one rjs row, renders that row as text and marks the date's bills settled. BuildDailySettlement
 * collects into a Figures value step by step and replaces the stored row at the end. The other
 * functions work from the stored row, so a build has to come first. The stored bill count zds ties
 * them together: BillsAsCounted and MarkBillsSettled compare it with the bills now present and
 * turn the day down when the numbers differ.
 */
#include "reports/DailySettlement.h"

#include <QHash>
#include <functional>

#include "platform/Modal.h"
#include "platform/System.h"
#include "reports/IntervalSums.h"
#include "reports/ReportSql.h"
#include "shared/NumFmt.h"
#include "ui/TForm.h"

namespace report {

namespace {


// Widths of the rjs text columns in GBK bytes: longer texts are cut to them.
constexpr int kWidthRqs = 8, kWidthXq = 6, kWidthYyedx = 50, kWidthSkr = 1000, kWidthSlot = 10, kWidthJsr = 40,
              kWidthFdid = 20, kWidthFd = 20;

// One payment method of the row; an empty name marks an unused position.
struct Slot {
    QString name;
    double amount = 0;
};

struct Figures {
    // Plain sums over yy. The stored yye and ssje are made from them by adding sumTcce, while the
    // averages use sumZdje alone.
    double sumZdje = 0, sumSsje = 0, sumTcce = 0;
    int zds = 0, zfs = 0, zkds = 0;
    double zsl = 0, mle = 0, tuican = 0, zke = 0, dbjs = 0, xjtk = 0;
    double hykcz = 0, hykzs = 0, rczc = 0, rcsr = 0, zlr = 0;
    QString skr, rqs, xq;
    // Position k is stored in the columns zfs(k+1) and zfm(k+1).
    Slot pay[20];
};

// Runs one step; a database error shows the step's message and stops the build.
bool Step(const QString &prefix, const std::function<void()> &fn) {
    // Callers return as soon as this gives false, so a later step never works with the figures of
    // a failed one. Exceptions derived from std::exception are reported as well, their text read
    // as UTF-8; others pass through to the caller.
    try {
        fn();
        return true;
    } catch (const EDatabaseError &e) {
        InfoBox(ErrorBoxText(prefix, QLatin1Char('<') + e.Message().trimmed() + QLatin1Char('>')));
    } catch (const std::exception &e) {
        InfoBox(ErrorBoxText(prefix, QLatin1Char('<') + QString::fromUtf8(e.what()).trimmed() + QLatin1Char('>')));
    }
    return false;
}

}  // namespace

QString NoBusinessDataText(const QString &date) { return DateWords(date) + QStringLiteral("没有营业数据。"); }

// Returns the stored turnover yye, 0 after a failed step and -1 when the date has no bill; a
// message has been shown in the last two cases. Nothing is written before the final step, so an
// earlier return leaves the date's old row as it was.
double BuildDailySettlement(TADOConnection *conn, const TillSession &env, const QString &dateIn) {
    const QString d = dateIn.trimmed();
    const QVariantMap p{{QStringLiteral("rqs"), d}};
    Figures f;
    const QString general = QStringLiteral("生成日结算数据");

    bool hasBills = false;
    if (!Step(general, [&] { hasBills = HasRowsOfDay(conn, QStringLiteral("yy"), d); }))
        return 0;
    if (!hasBills) {
        InfoBox(NoBusinessDataText(d));
        return -1;
    }

    if (!Step(QStringLiteral("生成日结算数据获取营业额信息"), [&] {
            // The column zfs summed here is a number and not one of the payment columns zfs1 and
            // zfs2, which hold method names. Its sum and the bill count are cut to whole numbers
            // below.
            const auto v = Numbers(conn,
                                   QStringLiteral("select sum(zdje),sum(ssje),count(dh),sum(zsl),sum(zfs),sum(mle),sum(tcce) "
                                                  "from yy where rqs=:rqs"),
                                   p);
            f.sumZdje = v[0];
            f.sumSsje = v[1];
            f.zds = static_cast<int>(v[2]);
            f.zsl = v[3];
            f.zfs = static_cast<int>(v[4]);
            f.mle = v[5];
            f.sumTcce = v[6];
        }))
        return 0;
    if (!Step(QStringLiteral("生成日结算数据获取退餐信息"), [&] {
            const auto v = Numbers(conn, QStringLiteral("select sum(tce) from tczd where rqs=:rqs"), p);
            // Needs sumTcce from the step before: 80 in tczd and 30 of tcce leave 50 as tuican.
            f.tuican = v[0] - f.sumTcce;
        }))
        return 0;
    if (!Step(QStringLiteral("生成日结算数据获取折扣信息"), [&] {
            // zke<>0 is not true for NULL, so bills without a discount amount are left out of the
            // count as well as the sum.
            const auto v = Numbers(conn, QStringLiteral("select count(dh),sum(zke) from yy where rqs=:rqs and zke<>0"), p);
            f.zkds = static_cast<int>(v[0]);
            f.zke = v[1];
        }))
        return 0;
    if (!Step(QStringLiteral("生成日结算数据获取打包加收"), [&] {
            f.dbjs = Numbers(conn, QStringLiteral("select sum(dbjs) from yy where rqs=:rqs and dbjs<>0"), p)[0];
        }))
        return 0;
    if (!Step(QStringLiteral("生成日结算数据获取现金退款额"), [&] {
            // Has to be read before the payment method step, which takes it off the cash amount.
            f.xjtk = Numbers(conn, QStringLiteral("select sum(xjtk) from yy where rqs=:rqs"), p)[0];
        }))
        return 0;
    if (!Step(QStringLiteral("生成日结算数据获取会员卡充值信息"), [&] {
            QVariantMap pp = p;
            pp.insert(QStringLiteral("xz"), QStringLiteral("充值"));
            // Recharges are chosen by rqs here, whereas the close-out takes hykjl rows by their
            // time sj, so the two reports need not agree for the same day.
            const auto v = Numbers(conn, QStringLiteral("select sum(czkxf),sum(zsm) from hykjl where xz=:xz and rqs=:rqs"), pp);
            f.hykcz = v[0];
            f.hykzs = v[1];
        }))
        return 0;
    if (!Step(QStringLiteral("生成日结算数据统计日常收支"), [&] {
            QVariantMap pp = p;
            pp.insert(QStringLiteral("lb"), QStringLiteral("支出"));
            f.rczc = Numbers(conn, QStringLiteral("select sum(je) from rcsz where lb=:lb and rqs=:rqs"), pp)[0];
            // Inserting under an existing key replaces its value, so the same map serves the
            // second query with 收入 in place of 支出.
            pp.insert(QStringLiteral("lb"), QStringLiteral("收入"));
            f.rcsr = Numbers(conn, QStringLiteral("select sum(je) from rcsz where lb=:lb and rqs=:rqs"), pp)[0];
        }))
        return 0;
    if (!Step(QStringLiteral("生成日结算数据获取收款人"), [&] {
            TADOQuery q(conn);
            OpenQuery(q, QStringLiteral("select distinct skr from yy where rqs=:rqs order by skr asc nulls first"), p);
            QStringList names;
            for (q.First(); !q.Eof(); q.Next()) names << q.FieldByName(QStringLiteral("skr")).AsString();
            // Kept at full length here and cut to kWidthSkr bytes only when the row is written.
            f.skr = names.join(QLatin1Char(';'));
        }))
        return 0;
    if (!Step(QStringLiteral("统计日结信息支付方式"), [&] {
            TADOQuery methods(conn);
            OpenQuery(methods, QStringLiteral("select zffs from zffs order by id asc nulls first"));
            // Amounts per method name of the date's bill legs and recharge legs.
            QHash<QString, double> paid;
            // Adds to the entry because one method can turn up in all four queries: 200 and 30
            // from bills, 50 and 0 from recharges make 280. Names are trimmed here and in the loop
            // over zffs, or padded ones would not be found.
            auto addLegs = [&](const QString &sql, const QVariantMap &params) {
                TADOQuery q(conn);
                OpenQuery(q, sql, params);
                for (int i = 0; i < q.RecordCount(); ++i) paid[q.Value(i, 0).toString().trimmed()] += NumOf(q.Value(i, 1));
            };
            addLegs(QStringLiteral("select zfs1,sum(zfm1) from yy where rqs=:rqs group by zfs1"), p);
            addLegs(QStringLiteral("select zfs2,sum(zfm2) from yy where rqs=:rqs group by zfs2"), p);
            QVariantMap pp = p;
            pp.insert(QStringLiteral("xz"), QStringLiteral("充值"));
            addLegs(QStringLiteral("select zfs1,sum(zfm1) from hykjl where xz=:xz and rqs=:rqs group by zfs1"), pp);
            addLegs(QStringLiteral("select zfs2,sum(zfm2) from hykjl where xz=:xz and rqs=:rqs group by zfs2"), pp);
            int k = 0;
            // k moves on even when a method is skipped, so a slot number is the method's place in
            // zffs: if the second of three has no amount, zfs1 and zfs3 are filled and zfs2 stays
            // empty. The limit of 20 keeps k inside pay; later methods are not stored.
            for (methods.First(); !methods.Eof() && k < 20; methods.Next(), ++k) {
                const QString name = methods.FieldByName(QStringLiteral("zffs")).AsString().trimmed();
                double amount = paid.value(name, 0);
                // Refunds reduce the cash method only, and before the zero test: 500 with 20
                // refunded is stored as 480, and cash refunded in full takes no slot. A negative
                // rest is kept.
                if (name == QStringLiteral("现金")) amount -= f.xjtk;
                if (fen::IsZero(amount)) continue;
                f.pay[k].name = name;
                f.pay[k].amount = amount;
            }
        }))
        return 0;
    if (!Step(QStringLiteral("统计总利润"), [&] {
            f.zlr = Numbers(conn, QStringLiteral("select sum(lirun) from yy where rqs=:rqs"), p)[0];
        }))
        return 0;

    // With sums of 1000 for zdje and 30 for tcce the turnover is 1030; it is both stored and
    // returned.
    const double yye = f.sumZdje + f.sumTcce;
    const double ssje = f.sumSsje + f.sumTcce;
    const bool inserted = Step(QStringLiteral("生成日结算数据插入数据"), [&] {
        {
            TADOQuery q(conn);
            // The stored rqs and xq come from the bill with the earliest checkout time, NULL times
            // first; dh decides between equal times, so the choice does not depend on the order in
            // which the server reads rows.
            OpenQuery(q, QStringLiteral("select rqs,xq from yy where rqs=:rqs order by jzsj asc nulls first, dh asc nulls first limit 1"), p);
            f.rqs = q.FieldByName(QStringLiteral("rqs")).AsString();
            f.xq = q.FieldByName(QStringLiteral("xq")).AsString();
        }
        QVector<QPair<QString, QVariant>> cols;
        auto col = [&](const char *name, const QVariant &v) { cols.push_back({QString::fromLatin1(name), v}); };
        col("rqs", Fit(f.rqs, kWidthRqs));
        col("xq", Fit(f.xq, kWidthXq));
        col("yye", yye);
        col("yyedx", Fit(AmountToCapitals(yye), kWidthYyedx));
        col("ssje", ssje);
        col("zds", f.zds);
        // The test avoids a division by zero and stores 0.0 instead. Otherwise the average is
        // rounded to cents: 100 over 3 bills gives 33.33. pjjg below works the same way with zfs.
        col("pjxf", f.zds ? RoundCentsEven(f.sumZdje / f.zds) : 0.0);
        col("zsl", f.zsl);
        col("zfs", f.zfs);
        col("pjjg", f.zfs ? RoundCentsEven(f.sumZdje / f.zfs) : 0.0);
        col("mle", f.mle);
        col("tuican", f.tuican);
        col("qde", 0.0);
        col("zkds", f.zkds);
        col("zke", f.zke);
        // No step computes these columns; they are stored as fixed zeros, like qde, zensong and
        // the group zaos to yxs.
        for (const char *z : {"tce", "dbe", "wme"}) col(z, 0.0);
        for (const char *z : {"tcds", "dbds", "wmds"}) col(z, 0);
        for (const char *z : {"tcp", "dbp", "wmp"}) col(z, 0.0);
        col("hykcz", f.hykcz);
        col("hykzs", f.hykzs);
        col("zlr", f.zlr);
        col("dbjs", f.dbjs);
        col("zensong", 0.0);
        for (const char *z : {"zaos", "wus", "wans", "yxs"}) col(z, 0.0);
        col("skr", Fit(f.skr, kWidthSkr));
        for (int k = 0; k < 20; ++k) {
            // All twenty pairs are written, empty ones included, so the report can read each of
            // them by number.
            cols.push_back({QStringLiteral("zfs%1").arg(k + 1), Fit(f.pay[k].name, kWidthSlot)});
            cols.push_back({QStringLiteral("zfm%1").arg(k + 1), f.pay[k].amount});
        }
        col("rczc", f.rczc);
        col("rcsr", f.rcsr);
        col("xjtk", f.xjtk);
        // The time of this build, which the report prints as the settlement time.
        col("jsrq", NowSeconds());
        col("jsr", Fit(env.UserName.trimmed(), kWidthJsr));
        col("fdid", Fit(env.StoreId.trimmed(), kWidthFdid));
        col("fd", Fit(env.StoreName.trimmed(), kWidthFd));

        QStringList names, marks;
        TADOQuery ins(conn);
        // Column names, placeholders and, further down, the bound values are drawn from the same
        // list, so they cannot drift apart when a column is added.
        for (const auto &c : cols) {
            names << c.first;
            marks << QLatin1Char(':') + c.first;
        }
        ins.SetSQL(QStringLiteral("insert into rjs (") + names.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                   marks.join(QLatin1Char(',')) + QStringLiteral(")"));
        for (const auto &c : cols) ins.Param(c.first, c.second);

        // Opened only now, with the figures counted and the statement ready, to keep the lock
        // short. Delete and insert share the transaction, so the old row is given up only together
        // with the arrival of the new one.
        DbTransaction tx(conn);
        LockRows(conn, QStringLiteral("rjs"), d);
        conn->Execute(QStringLiteral("delete from rjs where rqs=:rqs"), p);
        ins.ExecSQL();
        tx.Commit();
    });
    return inserted ? yye : 0;
}

// Both numbers come from one statement and so belong to the same moment: 42 stored against 43
// present gives false. A date without an rjs row yields NULL and gives false too. Nothing is
// locked, so the answer can be outdated at once; MarkBillsSettled makes its own check under a
// lock.
bool BillsAsCounted(TADOConnection *conn, const QString &date) {
    const QVariantMap p{{QStringLiteral("rqs"), date.trimmed()}};
    TADOQuery q(conn);
    OpenQuery(q, QStringLiteral("select (select zds from rjs where rqs=:rqs limit 1),(select count(*) from yy where rqs=:rqs)"), p);
    return !q.Value(0, 0).isNull() && q.Value(0, 0).toInt() == q.Value(0, 1).toInt();
}

const QString kDayChangedText = QStringLiteral("日结算统计之后又有账单入账，请重新统计后再打印日结算。");

bool MarkBillsSettled(TADOConnection *conn, const TillSession &env, const QString &dateIn, bool queue) {
    const QString d = dateIn.trimmed();
    // Starts as a refusal and is cleared only after the commit, so leaving the block in another
    // way without an exception reports the changed day.
    QString refusal = kDayChangedText;
    {
        DbTransaction tx(conn);
        LockRows(conn, QStringLiteral("rjs"), d);  // no rebuild of the date in between
        TADOQuery row(conn);
        OpenQuery(row, QStringLiteral("select zds from rjs where rqs=:rqs limit 1"), {{QStringLiteral("rqs"), d}});
        // Marks first and compares afterwards: the number of rows updated is itself the count, so
        // no bill can slip in between counting and marking. On a mismatch the block ends without a
        // commit.
        const int settled = conn->Execute(QStringLiteral("update yy set jsbs=:jsbs where rqs=:rqs"),
                                          {{QStringLiteral("jsbs"), 1}, {QStringLiteral("rqs"), d}});
        // only the bills the stored row counted: with one more (or fewer) the
        // printed day is not the one being settled
        if (!row.IsEmpty() && settled == row.Value(0, 0).toInt()) {
            // The second date text stays empty because a settlement covers a single date; the
            // close-out passes both ends of its interval here.
            QueueAndCommit(conn, env, QStringLiteral("rjs"), d, QString(), queue, tx);
            refusal.clear();
        }
    }
    // Called after the block, so the lock is released before a message is shown.
    return Confirmed(refusal);
}

// Prints the stored row without recounting, so bills added since the build do not show. *out is
// left alone when the date has no row; a database error during rendering puts the lines made so
// far into it and returns false.
bool RenderDailyReport(TADOConnection *conn, const TillSession &env, const QString &dateIn, Lines *out) {
    const QString d = dateIn.trimmed();
    const QVariantMap p{{QStringLiteral("rqs"), d}};
    TADOQuery r(conn);
    // Runs outside the try below, so an error of this query reaches the caller instead of a
    // message box.
    OpenQuery(r, QStringLiteral("select * from rjs where rqs=:rqs"), p);
    if (r.IsEmpty()) {
        InfoBox(QStringLiteral("结算表内没有日期") + DateWords(d) + QStringLiteral("的结算数据可打印。"));
        return false;
    }
    Writer w;
    try {
        auto s = [&](const char *c) { return r.FieldByName(QString::fromLatin1(c)).AsString().trimmed(); };
        auto n = [&](const char *c) { return Num(r.FieldByName(QString::fromLatin1(c)).AsFloat()); };
        w.Title(QStringLiteral("  日结算报表"));
        w.Add(DateLine(s("rqs")));
        w.Add(QString(10, QLatin1Char(' ')) + s("xq"));
        w.Add(StoreLine(env.StoreName.trimmed()));
        w.Add(LongSeparator());
        w.Add(QStringLiteral("营业额：") + n("yye") + QStringLiteral("元"));
        w.Add(s("yyedx"));
        w.Add(QStringLiteral("营业实收金额：") + n("ssje") + QStringLiteral("元"));
        w.Add(QStringLiteral("抹零额：") + n("mle") + QStringLiteral("元"));
        w.Add(QStringLiteral("账单数：") + n("zds") + QStringLiteral("张"));
        w.Add(QStringLiteral("会员卡充值：") + n("hykcz") + QStringLiteral("元"));
        w.Add(QStringLiteral("会员卡赠送：") + n("hykzs") + QStringLiteral("元"));
        w.Add(QStringLiteral("账单平均消费：") + n("pjxf") + QStringLiteral("元"));
        w.Add(QStringLiteral("销售数量：") + n("zsl") + QStringLiteral("份"));
        w.Add(QStringLiteral("销售份数：") + n("zfs") + QStringLiteral("份"));
        w.Add(QStringLiteral("每份平均价格：") + n("pjjg") + QStringLiteral("元"));
        w.Add(QStringLiteral("退餐：") + n("tuican") + QStringLiteral("元"));
        w.Add(QStringLiteral("签单：") + n("qde") + QStringLiteral("元"));
        w.Add(QStringLiteral("折扣账单数：") + n("zkds") + QStringLiteral("张"));
        w.Add(QStringLiteral("总折扣额：") + n("zke") + QStringLiteral("元"));
        w.Add(QStringLiteral("总利润：") + n("zlr") + QStringLiteral("元"));
        w.Add(QStringLiteral("免单赠送：") + n("zensong") + QStringLiteral("元"));
        if (!s("zfs1").isEmpty()) {
            w.Add(LongSeparator());
            w.Add(QStringLiteral("收款来源："));
        }
        for (int k = 1; k <= 20; ++k) {
            const QString name = r.FieldByName(QStringLiteral("zfs%1").arg(k)).AsString().trimmed();
            // The build leaves gaps for methods without an amount, so an empty name must not end
            // the loop.
            if (name.isEmpty()) continue;
            w.Add(name + QStringLiteral("：") + Num(r.FieldByName(QStringLiteral("zfm%1").arg(k)).AsFloat()) + QStringLiteral("元"));
        }
        w.Add(LongSeparator());
        w.Add(QStringLiteral("日常收支："));
        w.Add(QStringLiteral("日常支出：") + n("rczc") + QStringLiteral("元"));
        w.Add(QStringLiteral("日常收入：") + n("rcsr") + QStringLiteral("元"));
        w.Add(QStringLiteral("其他："));
        w.Add(QStringLiteral("特别现金退款：") + n("xjtk") + QStringLiteral("元"));
        w.Add(LongSeparator());
        w.Add(QStringLiteral("收款人：") + s("skr"));
        // Taken from the row, so a reprint shows the same time again; the close-out report prints
        // the current time instead.
        const QDateTime jsrq = r.FieldByName(QStringLiteral("jsrq")).AsDateTime();
        w.Add(QStringLiteral("时间：") + DateTimeText(jsrq));
        w.Add(QStringLiteral("结算人：") + s("jsr"));

        TADOQuery b(conn);
        // Reads the rows BuildDepartmentAnalysis stored for the date; without them the whole
        // section, heading included, is left out. The largest sl comes first, NULL last, and bh
        // decides between equal ones.
        OpenQuery(b, QStringLiteral("select bm,sl,je,js from fxbm where rqs=:rqs order by sl desc nulls last, bh asc"), p);
        if (!b.IsEmpty()) {
            w.Add(LongSeparator());
            w.Title(QStringLiteral("   部门分析"));
            int no = 0;
            for (b.First(); !b.Eof(); b.Next()) {
                w.Add(QString::number(++no) + QLatin1Char('.') + b.FieldByName(QStringLiteral("bm")).AsString().trimmed() +
                      QStringLiteral("："));
                w.Add(QStringLiteral("  总数量：") + Num(b.FieldByName(QStringLiteral("sl")).AsFloat()));
                w.Add(QStringLiteral("  总金额：") + Num(b.FieldByName(QStringLiteral("je")).AsFloat()) + QStringLiteral("元"));
                w.Add(QStringLiteral("  总加收：") + Num(b.FieldByName(QStringLiteral("js")).AsFloat()) + QStringLiteral("元"));
            }
            w.Add(LongSeparator());
        }
    } catch (const EDatabaseError &e) {
        *out = w.take();
        InfoBox(ErrorBoxText(QStringLiteral("生成日结算报表"), QLatin1Char('<') + e.Message() + QLatin1Char('>')));
        return false;
    }
    *out = w.take();
    return true;
}

}  // namespace report
