// The business-data cleanup of a supermarket's 60 days: 120,000 bills and
// 960,000 order lines, with a running order and a held bill that stay.
#include <benchmark/benchmark.h>

#include "BackOfficeBenchData.h"

#include "backoffice/AdminStores.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"

namespace {

// Fills the order and bill tables, then times one cleanup over a date range that holds all of the
// seeded days. The store is created on first use and kept for the whole process. Fill and the
// final emptying of cp run with timing paused, so only the Cleanup call is measured.
void Run(const QString &sql) { dm->conn->Execute(sql); }

void Fill() {
    // 60 days of 2000 bills with 8 lines; the first id is 20261013000101, made of date, bill and
    // line.
    Run(QStringLiteral(
        "insert into cp (id,sx,dh,rqs,bh,mc,dw,sl,dj,jg,qr,pcname) "
        "select d||lpad(n::text,4,'0')||lpad(l::text,2,'0'),lpad(l::text,2,'0'),d||lpad(n::text,4,'0'),d,'300001',"
        "'超市商品','个',1,8.65,8.65,'已落单','POS'||(mod(n,4)+1) "
        "from generate_series(0,59) day cross join lateral (select to_char(date '2026-12-12' - 60 + day,'YYYYMMDD') as d) x "
        "cross join generate_series(1,2000) n cross join generate_series(1,8) l"));
    // Bills are derived from the lines numbered 01, one per bill, so cp has to be filled first.
    Run(QStringLiteral("insert into yy (dh,rqs) select distinct dh,rqs from cp where sx='01'"));
    // Both rows are dated inside the cleaned range, so the date alone can't tell them from settled
    // lines.
    Run(QStringLiteral("insert into cp (id,rqs,qr,pcname) values ('open1','20261201','未落单','POS1'),('held1','20261201','挂起','POS2')"));
    Run(QStringLiteral("analyze"));
}

struct Store {
    QString db;
    Store() { db = bobench::OpenStore(); }
};

Store &TheStore() {
    static Store *s = new Store;
    return *s;
}

}  // namespace

static void BM_CleanupSixtyDaysOfASupermarket(benchmark::State &state) {
    TheStore();
    for (auto _ : state) {
        state.PauseTiming();
        Fill();
        state.ResumeTiming();
        const QStringList failed = dataadmin::Cleanup(dm->conn, QStringLiteral("20261001"), QStringLiteral("20261231"));
        if (!failed.isEmpty()) state.SkipWithError("a table failed");
        state.PauseTiming();
        // Clears what the cleanup left, including open1 and held1, whose fixed ids the next Fill
        // would insert again.
        Run(QStringLiteral("delete from cp"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CleanupSixtyDaysOfASupermarket)->Unit(benchmark::kMillisecond)->Iterations(1);
