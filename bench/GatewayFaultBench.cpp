// 10,000 WeChat sales through the payment windows against a fake gateway
// that answers late, never, twice, or resets the connection
// (tests/support/GatewayFaultRun.h), the windows' waits shrunk a hundredfold.
// Prints the double charges, the successes without the gateway's verified
// answer, the charged customers told the payment failed and the uncertain
// payments no query settled within the (shrunk) 60 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>

#include "data/DataModules.h"
#include "support/GatewayFaultRun.h"
#include "support/TestDb.h"

static void BM_GatewayFaultRun(benchmark::State &state) {
    const QString db = testdb::CreateDatabase();
    testdb::OpenAsTill(db);
    GatewayFaultFigures f;
    for (auto _ : state) {
        GatewayFaultRun run;
        f = run.Run(int(state.range(0)), 20261213);
    }
    std::cout << "[ gateway faults ] " << f.Line().toStdString() << "\n";
    for (const QString &p : f.problems) std::cout << "  " << p.toStdString() << "\n";
    state.counters["double_charges"] = f.doubleCharges;
    state.counters["unverified_successes"] = f.unverifiedSuccesses;
    state.counters["charged_told_failed"] = f.failedButCharged;
    state.counters["unsettled_after_60s"] = f.unsettledAfter60s;
    state.counters["cashier_asked"] = f.cashierAsked;
    state.counters["queried"] = f.queried;
    state.counters["ms_per_sale"] = double(f.elapsedMs) / std::max(1, f.sales);
    dm->conn->Close();
    testdb::DropDatabase(db);
}
BENCHMARK(BM_GatewayFaultRun)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);
