// The stock book on a supermarket catalogue: confirming a 500-line purchase
// list, a batch stocktake of 10,000 counted products, the expiry warning over
// 30,000 stock-managed products and opening the sold-out list.
#include <benchmark/benchmark.h>

#include "catalogue/StockStore.h"
#include "catalogue/SoldOutWindow.h"
#include "ui/WindowRegistry.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "till/OrderingScreen.h"

namespace {

// Times four stock operations against one generated PostgreSQL catalogue. Db() creates and fills
// the database on its first call, and each benchmark calls it ahead of its loop, so the seeding is
// not timed. All four share that database, so whatever one benchmark writes is still there for the
// next one. Name() ties the calls to the seeded rows by rebuilding the product names the insert
// wrote.
constexpr int kCatalogue = 30000;

struct StockStoreDb {
    QString db;
    StockStoreDb() {
        db = testdb::CreateDatabase();
        CreateDataModules();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        qt.get();
        Session().TillName = QStringLiteral("POS1");
        Session().BusinessDate = QStringLiteral("20261212");
        Session().StoreId = QStringLiteral("900001");
        Session().UserName = QStringLiteral("管理员");
        Session().SyncMode = 1;
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        // One arg() call replaces only the lowest marker, %1, so n%3 reaches the server as a
        // modulo; a second arg() would overwrite it. Expiry dates run from 30 days before
        // 2026-12-12 to 369 days after it: n=400 gives 20261112 and n=30 gives the day itself.
        dm->conn->Execute(QStringLiteral(
            "insert into zcp (id,bh,tm,mc,dw,bm,jg,ggfs,gq,jxc,kms,kc,kbjs,kbzq,kscrq,kgqrq,photo) "
            "select lpad(n::text,6,'0'),lpad(n::text,6,'0'),'69'||lpad(n::text,11,'0'),'商品'||n,'个','百货',9.9,"
            "'常规规格',0,1,1,100,5,case when n%3=0 then 0 else 180 end,'20260601',"
            "to_char(date '2026-12-12' + (n % 400) - 30,'YYYYMMDD'),decode(repeat('ff',4000),'hex') "
            "from generate_series(1,%1) n")
                .arg(kCatalogue));
        dm->conn->Execute(QStringLiteral("analyze"));
    }
};
StockStoreDb &Db() {
    static StockStoreDb *d = new StockStoreDb;
    return *d;
}
QString Name(int i) { return QStringLiteral("商品%1").arg(i); }

}  // namespace

static void BM_ConfirmPurchaseList500(benchmark::State &state) {
    Db();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Round 0 takes products 2 to 501 and round 1 takes 502 to 1001, so the five rounds never
        // reuse a product. The modulo keeps the number within 1 to kCatalogue.
        for (int i = 1; i <= 500; ++i) stock::AddPurchaseLine(Name((round * 500 + i) % kCatalogue + 1), 2, 1.5, QString());
        ++round;
        state.ResumeTiming();
        if (stock::ConfirmPurchases() != 500) state.SkipWithError("not every line booked");
    }
}
BENCHMARK(BM_ConfirmPurchaseList500)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_BatchStocktake10000(benchmark::State &state) {
    Db();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QVector<stock::Count> counts;
        // The counted figure goes from 500 to 501 to 502 over the rounds; with a constant figure,
        // later rounds would only repeat the counts already applied.
        for (int i = 1; i <= 10000; ++i) counts.append({Name(i), QString::number(500 + round), QStringLiteral("过期"), {}});
        ++round;
        state.ResumeTiming();
        if (stock::ApplyStocktake(counts) != 10000) state.SkipWithError("not every count applied");
    }
}
BENCHMARK(BM_BatchStocktake10000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ExpiryWarning30000(benchmark::State &state) {
    Db();
    for (auto _ : state) {
        TADOQuery q;
        benchmark::DoNotOptimize(stock::OpenStockList(q, stock::Filter::Expiry, QStringLiteral("全部")));
    }
}
BENCHMARK(BM_ExpiryWarning30000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The window's show handler: categories, the list and its grid.
static void BM_OpenSoldOutWindow30000(benchmark::State &state) {
    Db();
    // Fetched once before the loop, so creating the window is not timed and each pass shows the
    // same instance again.
    auto *w = qobject_cast<Tgq *>(EnsureWindow(QStringLiteral("Tgq")));
    for (auto _ : state) {
        w->FormShow();
        benchmark::DoNotOptimize(w->Products->RecordCount());
    }
}
BENCHMARK(BM_OpenSoldOutWindow30000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
