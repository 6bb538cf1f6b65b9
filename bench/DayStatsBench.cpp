// The previous day's statistics of a busy supermarket day: 2,000 bills with
// 16,000 settled lines from 3 tills, then the daily settlement, the sales
// ranking and the four analyses, as the new business day runs them.
#include <benchmark/benchmark.h>

#include "BackOfficeBenchData.h"

#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "reports/DailyAnalysis.h"
#include "reports/DailySettlement.h"
#include "reports/ReportEnv.h"
#include "reports/SalesRanking.h"
#include "support/TestDb.h"

namespace {

// Seeds one day of trade and times the six report builders as one unit, each given the same
// connection, session and day. The day goes into the rows as a bound parameter, but the bill times
// in the seed are written out as 2026-12-11, so the two have to be changed together. Seeding
// happens once; from the second iteration on, the builders meet a day they have already handled.
const QString kDay = QStringLiteral("20261211");

// 300 products in 5 statistics categories; bills every 20 seconds from 08:00
// on three tills, 8 lines each, paid in cash, WeChat or Alipay.
void SeedSupermarketDay(TADOConnection *conn) {
    // Bill 1 falls at 08:00:20 and bill 2000 at 19:06:40. Every tenth bill carries a zke of 2.
    conn->Execute(QStringLiteral(
        "insert into yy (dh,rqs,xq,jzsj,pcname,zdje,ssje,zfs1,zfm1,zfs,zsl,skr,zke,mle,tcce,xjtk,lirun,zdzt,jsbs) "
        "select 'S'||lpad(g::text,6,'0'), :rqs, '星期五', timestamp '2026-12-11 08:00:00' + g * interval '20 seconds', "
        "'POS'||(g%3+1), 40+(g%50), 40+(g%50), (array['现金','微信','支付宝'])[g%3+1], 40+(g%50), 8, 8+(g%3), "
        "'收银员'||(g%3+1), case when g%10=0 then 2 else 0 end, 0, 0, 0, 5+(g%7), '完成', 0 "
        "from generate_series(1,2000) g"),
        {{QStringLiteral("rqs"), kDay}});
    conn->Execute(QStringLiteral(
        "insert into cp (id,dh,rqs,bh,mc,dw,bm,tjbm,sl,fs,jg,js,qr,pcname) "
        "select 'L'||g, 'S'||lpad(((g-1)/8+1)::text,6,'0'), :rqs, lpad((g*7%300)::text,6,'0'), '商品'||(g*7%300), "
        "'件', '分类'||(g*7%300%12), (array['厨部','味部','粉面','酒水','楼杂'])[g*7%300%5+1], 1+(g%3), 1, "
        "5+(g%11), 0, '已落单', 'POS'||(((g-1)/8+1)%3+1) "
        "from generate_series(1,16000) g"),
        {{QStringLiteral("rqs"), kDay}});
    conn->Execute(QStringLiteral("analyze yy"));
    conn->Execute(QStringLiteral("analyze cp"));
}

void BM_PreviousDayStatistics(benchmark::State &state) {
    bobench::QuietDb quiet(QStringLiteral("bench.daystats"));
    TADOConnection &conn = quiet.conn;
    SeedSupermarketDay(&conn);
    TillSession env;
    env.TillName = QStringLiteral("POS1");
    env.UserName = QStringLiteral("管理员");
    env.StoreId = QStringLiteral("900001");
    env.StoreName = QStringLiteral("江南超市");
    for (auto _ : state) {
        benchmark::DoNotOptimize(report::BuildDailySettlement(&conn, env, kDay));
        benchmark::DoNotOptimize(report::BuildSalesRanking(&conn, env, kDay));
        benchmark::DoNotOptimize(report::BuildDepartmentAnalysis(&conn, env, kDay));
        benchmark::DoNotOptimize(report::BuildHourlyAnalysis(&conn, env, kDay));
        benchmark::DoNotOptimize(report::BuildAreaAnalysis(&conn, env, kDay));
        benchmark::DoNotOptimize(report::BuildOverview(&conn, env, kDay));
    }
    // The builders' results are not looked at in the loop; an error shows here as an entry in the
    // modal log.
    if (modal::Log().size() > 0) state.SkipWithError("a builder reported an error");
    // These repeat the ends of the two series in the seed and must follow them.
    state.counters["bills"] = 2000;
    state.counters["lines"] = 16000;
}
BENCHMARK(BM_PreviousDayStatistics)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
