#include "data/RankedRows.h"

namespace ranking {

namespace {

const QString kSettled = QStringLiteral("'已落单'");

// The ranking of `grouped`: unique (mc, bh, bm, dw) groups with their sums.
QString RankedOf(const QString &grouped) {
    // The window runs in the order of the result, whole partition framed, so
    // that one sort serves both.
    return QStringLiteral(
               "select distinct on (g.mc) g.mc,sum(g.sl) over w as sl,sum(g.je) over w as je,g.bh,g.dw,g.bm from "
               "(%1) g "
               "window w as (partition by g.mc order by g.bh asc nulls first,g.bm asc nulls first,g.dw asc nulls first "
               "rows between unbounded preceding and unbounded following) "
               "order by g.mc,g.bh asc nulls first,g.bm asc nulls first,g.dw asc nulls first")
        .arg(grouped);
}

}  // namespace

QString RankedRows(const QString &table, const QString &amount, const QString &filter) {
    return RankedOf(QStringLiteral("select mc,bh,bm,dw,sum(sl) as sl,sum(%2) as je from %1 where %3 group by mc,bh,bm,dw")
                        .arg(table, amount, filter));
}

QString RankedGroups(const QString &groups, bool unique) {
    if (unique) return RankedOf(groups);
    return RankedOf(QStringLiteral("select s.mc,s.bh,s.bm,s.dw,sum(s.sl) as sl,sum(s.je) as je from (%1) s "
                                   "group by s.mc,s.bh,s.bm,s.dw")
                        .arg(groups));
}

QString ExactQuantity(const QString &column) {
    // A double's text is the shortest decimal that reads back as the same
    // double: added up as numeric, the sum does not depend on the order.
    return QStringLiteral("%1::text::numeric").arg(column);
}

QString LineGroups(const QString &filter) {
    return QStringLiteral("select mc,bh,bm,dw,sum(%2) as sl,sum(jg) as je from cp where %1 group by mc,bh,bm,dw")
        .arg(filter, ExactQuantity(QStringLiteral("sl")));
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

QString DayLockKey(const QString &date) {
    return QStringLiteral("hashtextextended('ranking-day:'||(%1),0)").arg(date);
}

QString GroupsLockKey() { return QStringLiteral("hashtextextended('ranking-groups',0)"); }

QString GroupKey(const QString &alias) {
    // a row's text quotes an empty text and leaves a NULL empty
    return QStringLiteral("row(%1.mc,%1.bh,%1.bm,%1.dw)::text").arg(alias);
}

QString DatesOf(const QString &table, const QString &first, const QString &last, bool lastIncluded) {
    const QString upTo = lastIncluded ? QStringLiteral("<=") : QStringLiteral("<");
    return QStringLiteral(
               "days(d) as ((select rqs from %4 where rqs>=%1 and rqs%3%2 order by rqs limit 1) "
               "union all select (select c.rqs from %4 c where c.rqs>days.d and c.rqs%3%2 order by c.rqs limit 1) "
               "from days where days.d is not null)")
        .arg(first, last, upTo, table);
}

QStringList DaySumsDdl() {
    const QString sums = QLatin1String(kDaySumsTable), days = QLatin1String(kSummedDaysTable),
                  groups = QLatin1String(kGroupsTable);
    // The dates whose settled lines a statement changed: for an update only
    // those where the lines as the ranking sees them (date, name, code,
    // category, unit, quantity, amount, settled) differ before and after, so
    // that a store id rewrite or a kitchen state leaves the sums standing.
    const QString settledOf = QStringLiteral("select rqs,mc,bh,bm,dw,sl,jg from %1 where qr=") + kSettled +
                              QStringLiteral(" and rqs is not null");
    const QString newLines = settledOf.arg(QStringLiteral("new_lines")), oldLines = settledOf.arg(QStringLiteral("old_lines"));
    const QString inserted = QStringLiteral("array(select distinct rqs from (%1) n order by 1)").arg(newLines);
    const QString deleted = QStringLiteral("array(select distinct rqs from (%1) o order by 1)").arg(oldLines);
    const QString updated = QStringLiteral("array(select distinct x.rqs from (select *,1 as k from (%1) o union all "
                                           "select *,-1 from (%2) n) x group by x.rqs,x.mc,x.bh,x.bm,x.dw,x.sl,x.jg "
                                           "having sum(x.k)<>0 order by 1)")
                                .arg(oldLines, newLines);
    return {
        QStringLiteral("create table if not exists %1 (rqs varchar(8) primary key, tjrq timestamp(0))").arg(days),
        QStringLiteral("create table if not exists %1 (zid integer generated by default as identity primary key, "
                       "zkey text not null unique, mc varchar(75), bh varchar(6), bm varchar(20), dw varchar(10))")
            .arg(groups),
        QStringLiteral("create table if not exists %1 (rqs varchar(8) not null, zid integer not null, sl numeric, je numeric)").arg(sums),
        QStringLiteral("create index if not exists %1_day on %1 (rqs)").arg(sums),
        // Each branch is planned only when it runs, so each trigger reads
        // only its own transition tables.
        QStringLiteral("create or replace function quilla_rank_days_changed() returns trigger language plpgsql as $body$\n"
                       "declare dates text[]; d text;\n"
                       "begin\n"
                       "  if tg_op = 'TRUNCATE' then delete from %1; return null;\n"
                       "  elsif tg_op = 'INSERT' then dates := %2;\n"
                       "  elsif tg_op = 'DELETE' then dates := %3;\n"
                       "  else dates := %4;\n"
                       "  end if;\n"
                       "  foreach d in array dates loop\n"
                       "    perform pg_advisory_xact_lock_shared(%5);\n"
                       "    delete from %1 where rqs = d;\n"
                       "  end loop;\n"
                       "  return null;\n"
                       "end\n$body$")
            .arg(days, inserted, deleted, updated, DayLockKey(QStringLiteral("d"))),
        QStringLiteral("drop trigger if exists cp_rank_days_inserted on cp"),
        QStringLiteral("create trigger cp_rank_days_inserted after insert on cp referencing new table as new_lines "
                       "for each statement execute function quilla_rank_days_changed()"),
        QStringLiteral("drop trigger if exists cp_rank_days_updated on cp"),
        QStringLiteral("create trigger cp_rank_days_updated after update on cp referencing old table as old_lines new table as new_lines "
                       "for each statement execute function quilla_rank_days_changed()"),
        QStringLiteral("drop trigger if exists cp_rank_days_deleted on cp"),
        QStringLiteral("create trigger cp_rank_days_deleted after delete on cp referencing old table as old_lines "
                       "for each statement execute function quilla_rank_days_changed()"),
        QStringLiteral("drop trigger if exists cp_rank_days_truncated on cp"),
        QStringLiteral("create trigger cp_rank_days_truncated after truncate on cp "
                       "for each statement execute function quilla_rank_days_changed()"),
    };
}

}  // namespace ranking
