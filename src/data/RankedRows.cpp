#include "data/RankedRows.h"

namespace ranking {

QString RankedRows(const QString &table, const QString &amount, const QString &filter) {
    // The window runs in the order of the result, whole partition framed, so
    // that one sort serves both.
    return QStringLiteral(
               "select distinct on (g.mc) g.mc,sum(g.sl) over w as sl,sum(g.je) over w as je,g.bh,g.dw,g.bm from "
               "(select mc,bh,bm,dw,sum(sl) as sl,sum(%2) as je from %1 where %3 group by mc,bh,bm,dw) g "
               "window w as (partition by g.mc order by g.bh asc nulls first,g.bm asc nulls first,g.dw asc nulls first "
               "rows between unbounded preceding and unbounded following) "
               "order by g.mc,g.bh asc nulls first,g.bm asc nulls first,g.dw asc nulls first")
        .arg(table, amount, filter);
}

QString RankLinesFunctionDdl() {
    // The planner is told that rows pass cheaply between the processes: the
    // partial groups of a range are many (about one per product and
    // process), and at the usual price it never splits the reading. A short
    // range still reads by the day index in one process. Each call is
    // planned for its own dates, which decide between the two.
    return QStringLiteral(
               "create or replace function %1(p_first text, p_last text, p_qr text) "
               "returns table(mc varchar, sl double precision, je numeric, bh varchar, dw varchar, bm varchar) "
               "language plpgsql stable set parallel_tuple_cost = 0.01 set plan_cache_mode = force_custom_plan "
               "as $body$\n#variable_conflict use_column\nbegin\nreturn query %2;\nend\n$body$")
        .arg(QLatin1String(kRankLinesFunction),
             RankedRows(QStringLiteral("cp"), QStringLiteral("jg"),
                        QStringLiteral("rqs>=p_first and rqs<=p_last and sl<>0 and qr=p_qr and mc is not null")));
}

QString DatesOf(const QString &table, const QString &first, const QString &last, bool lastIncluded) {
    const QString upTo = lastIncluded ? QStringLiteral("<=") : QStringLiteral("<");
    return QStringLiteral(
               "days(d) as ((select rqs from %4 where rqs>=%1 and rqs%3%2 order by rqs limit 1) "
               "union all select (select c.rqs from %4 c where c.rqs>days.d and c.rqs%3%2 order by c.rqs limit 1) "
               "from days where days.d is not null)")
        .arg(first, last, upTo, table);
}

}  // namespace ranking
