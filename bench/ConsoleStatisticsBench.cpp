// The console's "统计" over 60 days of a busy supermarket: 30,000 products,
// 120,000 bills with 960,000 settled lines on three tills, purchases and
// member movements, every list of the statistics pages opened; bills, lines
// and products times the scale (--scale=4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <QElapsedTimer>

#include "BackOfficeBenchData.h"

#include "backoffice/ConsoleStatisticsStore.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"

namespace {

// Seeds sixty days of trade, times the whole statistics run over them and then measures every page
// by itself. The scale comes from the environment, and an unset, unreadable, zero or negative
// value counts as 1. It multiplies the bills per day, the lines and the products, while the sixty
// days stay fixed. SeedSixtyDays must finish before the first query, and one StatisticsSets is
// shared by the full run and the page measurements, so the pages work on sets that have been
// filled before.
int Scale() {
    const int s = qEnvironmentVariableIntValue("QUILLA_BENCH_SCALE");
    return s > 0 ? s : 1;
}

void SeedSixtyDays(TADOConnection *conn) {
    // Bills per day grow as the gap between them shrinks, so a day always spans about 40,000
    // seconds: 2000 bills every 20 seconds, or 8000 every 5 at scale 4. Joining the numbers with +
    // leaves %50 and %3 alone, which arg() would take for place markers.
    const QString bills = QString::number(120000 * Scale()), perDay = QString::number(2000 * Scale()),
                  lines = QString::number(960000 * Scale()), products = QString::number(30000 * Scale()),
                  seconds = QString::number(20.0 / Scale());
    // 2,000 bills a day from 2026-10-13 to 2026-12-11, eight lines each
    conn->Execute(QStringLiteral(
        "insert into yy (dh,rqs,xq,jzsj,pcname,zdje,ssje,zfs1,zfm1,zfs,zsl,skr,zke,mle,tcce,xjtk,lirun,zdzt,jsbs) "
        "select 'S'||lpad(g::text,7,'0'), to_char(t,'YYYYMMDD'), '星期五', t, 'POS'||(g%3+1), 40+(g%50), 40+(g%50), "
        "(array['现金','微信','支付宝'])[g%3+1], 40+(g%50), 8, 8+(g%3), '收银员'||(g%3+1), 0, 0, 0, 0, 5+(g%7), '完成', 0 "
        "from (select g, timestamp '2026-10-13 08:00:00' + ((g-1)/") + perDay + QStringLiteral(") * interval '1 day' + ((g-1)%") +
        perDay + QStringLiteral(") * interval '") + seconds + QStringLiteral(" seconds' t "
        "      from generate_series(1,") + bills + QStringLiteral(") g) s"));
    conn->Execute(QStringLiteral(
        "insert into cp (id,dh,rqs,bh,mc,dw,bm,tjbm,sl,fs,jg,js,qr,pcname,sx) "
        "select 'L'||g, 'S'||lpad(((g-1)/8+1)::text,7,'0'), "
        "to_char(date '2026-10-13' + (((g-1)/8)/") + perDay + QStringLiteral(")::int, 'YYYYMMDD'), lpad((g*7%") + products +
        QStringLiteral(")::text,6,'0'), '商品'||(g*7%") + products + QStringLiteral("), '件', '分类'||(g*7%") + products +
        QStringLiteral("%40), '厨部', 1+(g%3), 1, 5+(g%11), 0, '已落单', "
        "'POS'||(((g-1)/8+1)%3+1), (g-1)%8+1 from generate_series(1,") + lines + QStringLiteral(") g"));
    // One purchase for each of the first 30,000 products, spread over the sixty days; this count
    // doesn't follow the scale.
    conn->Execute(QStringLiteral(
        "insert into kRh (rqs,bh,tm,mc,rks,rke,sj) select to_char(date '2026-10-13' + (g%60), 'YYYYMMDD'), "
        "lpad((g%30000)::text,6,'0'), '69'||lpad((g%30000)::text,8,'0'), '商品'||(g%30000), 10, 50, "
        "timestamp '2026-10-13 07:00:00' + (g%60) * interval '1 day' from generate_series(1,30000) g"));
    // 60 and 2 both divide 3000, so all movements of a card share one day and one kind: K5 has
    // only 充值 rows, on 20261018.
    conn->Execute(QStringLiteral(
        "insert into hykjl (xz,kh,rqs,sj,czkxf) select (array['消费','充值'])[g%2+1], 'K'||(g%3000), "
        "to_char(date '2026-10-13' + (g%60), 'YYYYMMDD'), timestamp '2026-10-13 09:00:00' + (g%60) * interval '1 day', 20 "
        "from generate_series(1,20000) g"));
    // Gives the planner fresh statistics after the bulk inserts.
    for (const char *t : {"yy", "cp", "kRh", "hykjl"}) conn->Execute(QStringLiteral("analyze ") + QString::fromLatin1(t));
}

void BM_ConsoleStatisticsSixtyDays(benchmark::State &state) {
    bobench::QuietDb quiet(QStringLiteral("bench.consolestats"));
    TADOConnection &conn = quiet.conn;
    SeedSixtyDays(&conn);
    TillSession env;
    env.TillName = QStringLiteral("POS1");
    env.StoreId = QStringLiteral("900001");
    // Declared after quiet, so the sets are destroyed before the connection they point to.
    consolestats::StatisticsSets sets(&conn);
    // Exactly the first and last seeded day; a change of the seed dates has to be made here too.
    consolestats::Query q{QStringLiteral("20261013"), QStringLiteral("20261211"), QStringLiteral("全部"), QString()};
    // Taken after seeding, so the counters hold the statements of the timed runs alone.
    const DbCounts before = DbCountsNow();
    for (auto _ : state) benchmark::DoNotOptimize(consolestats::Run(&conn, env, q, &sets));
    const DbCounts after = DbCountsNow();
    state.counters["statements"] = double(after.statements - before.statements) / double(state.iterations());
    state.counters["round_trips"] = double(after.roundTrips - before.roundTrips) / double(state.iterations());
    state.counters["scale"] = Scale();
    // Errors the builders report through a modal box end up in this log, so one entry is enough to
    // mark the run as failed.
    if (modal::Log().size() > 0) state.SkipWithError("a builder reported an error");
    // "统计" on each page alone: the total and the lists of that page (what
    // a count waits for on the page on screen, and about what a first visit
    // to another page after it waits), the median of three
    const std::pair<const char *, consolestats::Part> pages[] = {
        {"bills", consolestats::Part::Bills},     {"ranking", consolestats::Part::Ranking}, {"chart", consolestats::Part::Chart},
        {"stock", consolestats::Part::Stock},     {"members", consolestats::Part::Members}, {"shifts", consolestats::Part::Shifts},
        {"payments", consolestats::Part::Payments}};
    for (const auto &[name, part] : pages) {
        std::vector<double> ms;
        // Covers all three rounds of a page, hence the division by 3 below, while the time is the
        // middle one of the three sorted values.
        const DbCounts from = DbCountsNow();
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer t;
            t.start();
            consolestats::Total(&conn, q);
            consolestats::Open(&conn, env, q, part, &sets);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::sort(ms.begin(), ms.end());
        state.counters[std::string("page_") + name + "_ms"] = ms[1];
        state.counters[std::string("page_") + name + "_statements"] = double(DbCountsNow().statements - from.statements) / 3;
    }
    state.counters["bills"] = sets.Set(29)->RecordCount();
}
BENCHMARK(BM_ConsoleStatisticsSixtyDays)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
