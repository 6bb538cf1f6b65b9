#include "reports/SalesRanking.h"

#include "data/RankedRows.h"
#include "platform/Modal.h"
#include "reports/DailySettlement.h"
#include "reports/ReportSql.h"
#include "ui/TForm.h"

namespace report {

namespace {

const QString kSettled = QStringLiteral("已落单");

// Widths of the xspx and xspxlj text columns in GBK bytes: longer texts are cut to them.
constexpr int kWidthRqs = 8, kWidthBh = 6, kWidthMc = 75, kWidthDw = 10, kWidthBm = 20, kWidthTjr = 40,
              kWidthFdid = 20, kWidthFd = 20, kWidthPcname = 20;

// A text column trimmed of the blanks QString::trimmed takes off, NULL as
// empty.
QString TrimmedColumn(const QString &column) {
    return QStringLiteral(
               "coalesce(btrim(%1,E' \\t\\n\\x0b\\f\\r\\u0085\\u00a0\\u1680\\u2000\\u2001\\u2002\\u2003\\u2004"
               "\\u2005\\u2006\\u2007\\u2008\\u2009\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000'),'')")
        .arg(column);
}

// A trimmed text `t` as the rankings store it: cut to `bytes` GBK bytes
// (ASCII one byte, any other character two) without splitting a
// character, as Fit does on the client.
QString FitTrimmed(const QString &t, int bytes) {
    // UTF-8 takes at least as many bytes as GBK: a text within the width in
    // UTF-8 or at two bytes a character needs no cutting
    return QStringLiteral(
               "case when octet_length(%1)<=%2 or length(%1)*2<=%2 then %1 else coalesce((select string_agg(c.ch,'' order by c.i) from "
               "(select t.ch,t.i,sum(case when ascii(t.ch)<128 then 1 else 2 end) over (order by t.i) as w "
               "from regexp_split_to_table(%1,'') with ordinality t(ch,i)) c where c.w<=%2),'') end")
        .arg(t)
        .arg(bytes);
}

// Ranked rows `ranked` with their texts trimmed once each (the fence keeps
// the planner from copying the trims into every use): x the rows, txt
// the trimmed texts.
QString StoredRankSource(const QString &ranked) {
    return QLatin1Char('(') + ranked + QStringLiteral(") x cross join lateral (select ") + TrimmedColumn(QStringLiteral("x.bh")) +
           QStringLiteral(" as bh,") + TrimmedColumn(QStringLiteral("x.mc")) + QStringLiteral(" as mc,") +
           TrimmedColumn(QStringLiteral("x.dw")) + QStringLiteral(" as dw,") + TrimmedColumn(QStringLiteral("x.bm")) +
           QStringLiteral(" as bm offset 0) txt");
}

// The select list over StoredRankSource as the tables store it: bh, mc,
// sl, je, dw, bm with the texts fitted to the widths of xspx and xspxlj.
QString StoredRankColumns() {
    return FitTrimmed(QStringLiteral("txt.bh"), kWidthBh) + QLatin1Char(',') + FitTrimmed(QStringLiteral("txt.mc"), kWidthMc) +
           QStringLiteral(",x.sl,x.je,") + FitTrimmed(QStringLiteral("txt.dw"), kWidthDw) + QLatin1Char(',') +
           FitTrimmed(QStringLiteral("txt.bm"), kWidthBm);
}

void BuildFailed(const QString &reason) {
    InfoBox(ErrorBoxText(QStringLiteral("生成销售排行数据"), QLatin1Char('<') + reason.trimmed() + QLatin1Char('>')));
}

// Inside a transaction: its statements group whole days, a busy day's or a
// range's groups, in memory (`memory` for each sort or hash), and join
// them by hashing. A nested loop is never what they want, and the server
// may think so when its statistics predate the day being ranked (the new
// business day runs in the morning) or the groups just numbered: one
// probe per group of a table it thinks small walks that table once per
// group.
void SetForWholeDays(TADOConnection *conn, const QString &memory) {
    TADOQuery q(conn);
    OpenQuery(q, QStringLiteral("select set_config('work_mem',:m,true),set_config('enable_nestloop','off',true)"),
              {{QStringLiteral("m"), memory}});
}

// Range rows of this till from the ranked rows of `ranked` (its parameters
// in `params`), every earlier range row of the till going first, by one
// "insert ... select": the rows never leave the server. The grouping gets
// the memory to stay off the disk (60 days of a supermarket are close to a
// million lines, a hundred thousand products at four times the data).
int WriteRangeRows(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last,
                   const QString &ranked, const QVariantMap &params) {
    const QString s = first.trimmed(), e = last.trimmed();
    QVariantMap ins = params;
    ins.insert(QStringLiteral("rqs1"), Fit(s, kWidthRqs));
    ins.insert(QStringLiteral("rqs2"), Fit(e, kWidthRqs));
    ins.insert(QStringLiteral("tjrq"), NowSeconds());
    ins.insert(QStringLiteral("tjr"), Fit(env.UserName.trimmed(), kWidthTjr));
    ins.insert(QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), kWidthFdid));
    ins.insert(QStringLiteral("pcname"), Fit(env.TillName.trimmed(), kWidthPcname));
    DbTransaction tx(conn);
    LockRows(conn, QStringLiteral("xspxlj"), env.TillName.trimmed());
    conn->Execute(QStringLiteral("delete from xspxlj where pcname=:pcname"), {{QStringLiteral("pcname"), env.TillName.trimmed()}});
    SetForWholeDays(conn, QStringLiteral("128MB"));
    const int rows =
        conn->Execute(QStringLiteral("insert into xspxlj (rqs1,rqs2,bh,mc,sl,je,dw,bm,tjrq,tjr,fdid,pcname) select :rqs1,:rqs2,") +
                          StoredRankColumns() + QStringLiteral(",:tjrq,:tjr,:fdid,:pcname from ") + StoredRankSource(ranked),
                      ins);
    tx.Commit();
    // the till's range rows are the ones just written
    return rows;
}

QString RangeDate(const QString &d) {
    return d.left(4) + QStringLiteral("年") + d.mid(4, 2) + QStringLiteral("月") + d.right(2) + QStringLiteral("日");
}

// The ranked rows as report lines, then the time and the user of the last one.
void WriteRankLines(Writer &w, TADOQuery &q) {
    int no = 0;
    QString tjrq, tjr;
    for (q.First(); !q.Eof(); q.Next()) {
        w.Add(QString::number(++no) + QLatin1Char('.') + q.FieldByName(QStringLiteral("mc")).AsString().trimmed() +
              QLatin1Char(' ') + Num(q.FieldByName(QStringLiteral("sl")).AsFloat()) +
              q.FieldByName(QStringLiteral("dw")).AsString().trimmed() + QLatin1Char(' ') +
              Num(q.FieldByName(QStringLiteral("je")).AsFloat()) + QStringLiteral("元"));
        tjrq = DateTimeText(q.FieldByName(QStringLiteral("tjrq")).AsDateTime());
        tjr = q.FieldByName(QStringLiteral("tjr")).AsString().trimmed();
    }
    w.Add(LongSeparator());
    w.Add(QStringLiteral("时间：") + tjrq);
    w.Add(QStringLiteral("统计人：") + tjr);
}

// The ranked rows of `sql` below the heading already in `w`. False, with the
// report as far as it got, when the database fails.
bool FinishRankReport(TADOConnection *conn, Writer &w, const QString &sql, const QVariantMap &params, Lines *out) {
    try {
        TADOQuery q(conn);
        OpenQuery(q, sql, params);
        WriteRankLines(w, q);
    } catch (const EDatabaseError &e) {
        *out = w.take();
        InfoBox(ErrorBoxText(QStringLiteral("生成销售排行预览报表"), QLatin1Char('<') + e.Message() + QLatin1Char('>')));
        return false;
    }
    *out = w.take();
    return true;
}

}  // namespace

int BuildSalesRanking(TADOConnection *conn, const TillSession &env, const QString &date) {
    const QString d = date.trimmed();
    try {
        const QVariantMap p{{QStringLiteral("rqs"), d}, {QStringLiteral("qr"), kSettled}};
        if (!HasRowsOfDay(conn, QStringLiteral("cp"), d, QStringLiteral("qr=:qr"), p)) {
            InfoBox(NoBusinessDataText(d));
            return -1;
        }
        const QDateTime now = NowSeconds();
        DbTransaction tx(conn);
        LockRows(conn, QStringLiteral("xspx"), d);
        conn->Execute(QStringLiteral("delete from xspx where rqs=:rqs"), {{QStringLiteral("rqs"), d}});
        SetForWholeDays(conn, QStringLiteral("64MB"));
        // The day's lines (:d), read once through the day index, grouped,
        // and ranked into rows of the day (:rqs, cut to its width) by one
        // "insert ... select": the rows never travel to the client and back.
        QVariantMap ins{{QStringLiteral("d"), d},
                        {QStringLiteral("qr"), kSettled},
                        {QStringLiteral("rqs"), Fit(d, kWidthRqs)},
                        {QStringLiteral("tjrq"), now},
                        {QStringLiteral("tjr"), Fit(env.UserName.trimmed(), kWidthTjr)},
                        {QStringLiteral("fdid"), Fit(env.StoreId.trimmed(), kWidthFdid)},
                        {QStringLiteral("fd"), Fit(env.StoreName.trimmed(), kWidthFd)}};
        conn->Execute(QStringLiteral("insert into xspx (rqs,bh,mc,sl,je,dw,bm,tjrq,tjr,fdid,fd) select :rqs,") + StoredRankColumns() +
                          QStringLiteral(",:tjrq,:tjr,:fdid,:fd from ") +
                          StoredRankSource(ranking::RankedRows(QStringLiteral("cp"), QStringLiteral("jg"),
                                                               QStringLiteral("rqs=:d and sl<>0 and qr=:qr and mc is not null"))),
                      ins);
        tx.Commit();
        TADOQuery c(conn);
        OpenQuery(c, QStringLiteral("select count(*) from xspx where rqs=:rqs"), {{QStringLiteral("rqs"), d}});
        return c.Value(0, 0).toInt();
    } catch (const EDatabaseError &e) {
        BuildFailed(e.Message());
        return 0;
    }
}

int BuildSalesRankingRange(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last) {
    const QString s = first.trimmed(), e = last.trimmed();
    try {
        const QVariantMap p{{QStringLiteral("s"), s}, {QStringLiteral("e"), e}};
        if (!HasRows(conn, QStringLiteral("select 1 from xspx where rqs>=:s and rqs<=:e limit 1"), p)) {
            InfoBox(QStringLiteral("该日期区间没有数据可统计。"));
            return -1;
        }
        return WriteRangeRows(conn, env, first, last,
                              ranking::RankedRows(QStringLiteral("xspx"), QStringLiteral("je"),
                                                  QStringLiteral("rqs>=:s and rqs<=:e and sl<>0 and mc is not null")),
                              p);
    } catch (const EDatabaseError &err) {
        BuildFailed(err.Message());
        return 0;
    }
}

int BuildSalesRankingRangeFromLines(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last) {
    const QString s = first.trimmed(), e = last.trimmed();
    try {
        const QVariantMap p{{QStringLiteral("s"), s}, {QStringLiteral("e"), e}, {QStringLiteral("qr"), kSettled}};
        if (!HasRows(conn, QStringLiteral("select 1 from cp where rqs>=:s and rqs<=:e and qr=:qr order by rqs limit 1"), p))
            return -1;
        // The server's function groups the range's lines, with parallel
        // workers where the range is long.
        return WriteRangeRows(conn, env, first, last,
                              QStringLiteral("select mc,sl,je,bh,dw,bm from %1(:s,:e,:qr)")
                                  .arg(QLatin1String(ranking::kRankLinesFunction)),
                              p);
    } catch (const EDatabaseError &err) {
        BuildFailed(err.Message());
        return 0;
    }
}

bool RenderSalesRanking(TADOConnection *conn, const TillSession &env, const QString &date, Lines *out) {
    const QString d = date.trimmed();
    const QVariantMap p{{QStringLiteral("rqs"), d}};
    if (!HasRows(conn, QStringLiteral("select 1 from xspx where rqs=:rqs limit 1"), p)) {
        InfoBox(QStringLiteral("销售排行表内没有日期") + d + QStringLiteral("的销售排行数据可打印。"));
        return false;
    }
    Writer w;
    w.Title(QStringLiteral("   销售排行"));
    w.Add(DateLine(d));
    w.Add(StoreLine(env.StoreName.trimmed()));
    w.Add(LongSeparator());
    return FinishRankReport(conn, w,
                            QStringLiteral("select rqs,bh,mc,sl,je,dw,bm,tjrq,tjr,fdid,fd from xspx where rqs=:rqs "
                                           "and sl<>0 order by sl desc nulls last, mc asc"),
                            p, out);
}

bool RenderSalesRankingRange(TADOConnection *conn, const TillSession &env, const QString &firstIn, const QString &lastIn, Lines *out) {
    const QString first = firstIn.trimmed(), last = lastIn.trimmed();
    const QVariantMap p{{QStringLiteral("s"), first}, {QStringLiteral("e"), last}, {QStringLiteral("pcname"), env.TillName.trimmed()}};
    if (!HasRows(conn, QStringLiteral("select 1 from xspxlj where rqs1>=:s and rqs2<=:e and pcname=:pcname limit 1"),
                 p)) {
        InfoBox(QStringLiteral("销售累计排行表内没有该区间的销售排行数据可打印。"));
        return false;
    }
    Writer w;
    w.Title(QStringLiteral("多日销售总排行"));
    w.Add(QStringLiteral("    从:") + RangeDate(first));
    w.Add(QStringLiteral("    到:") + RangeDate(last));
    w.Add(StoreLine(env.StoreName.trimmed()));
    w.Add(LongSeparator());
    return FinishRankReport(conn, w,
                            QStringLiteral("select bh,mc,sl,je,dw,bm,tjrq,tjr,fdid from xspxlj where rqs1>=:s "
                                           "and rqs2<=:e and pcname=:pcname and sl<>0 "
                                           "order by sl desc nulls last, mc asc"),
                            p, out);
}

}  // namespace report
