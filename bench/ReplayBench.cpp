// The replay into the internet database on the private test server:
// 10,000 pending product changes ("修改" zcp, one product each) and a day's
// queue of bills (each sale queues yy, cp and cpzfsm), both on loopback and
// through a proxy that adds 20 ms to every round trip to the internet
// database; and the whole-store upload of a supermarket's 60 days (30,000
// products, 120,000 bills, 960,000 lines).
#include <QElapsedTimer>
#include <memory>
#include <benchmark/benchmark.h>

#include "platform/ado/Ado.h"
#include "support/DelayProxy.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

namespace {

// A till database and an internet database, each with its own connection, living as long as one
// benchmark run. Each run builds a new pair, so no run sees rows replayed by another.
struct Pair {
    QString localDb, inetDb;
    TADOConnection local{QStringLiteral("bench.replay.local")};
    TADOConnection inet{QStringLiteral("bench.replay.inet")};
    Pair() {
        localDb = testdb::CreateDatabase();
        inetDb = testdb::CreateDatabase(true);
        local.ConnectionString = testdb::ConnectionString(localDb);
        inet.ConnectionString = testdb::ConnectionString(inetDb);
        local.Open();
        inet.Open();
        inetdb::CreateTables(&inet);
        // The queue and the product table start empty, so that only the rows seeded by the
        // benchmark are replayed and its product ids cannot clash with existing ones.
        local.Execute(QStringLiteral("delete from DataUpload"));
        local.Execute(QStringLiteral("delete from zcp"));
    }
    ~Pair() {
        // The connections close before their databases are dropped. ReplayQueue closes its own
        // extra connection before it returns, so none is left on the internet database by then.
        local.Close();
        inet.Close();
        testdb::DropDatabase(localDb);
        testdb::DropDatabase(inetDb);
    }
    // Adds n products with ids and codes 000001 upwards, the id and the code being the same. Six
    // digits bound n at 999,999.
    void Products(int n) {
        local.Execute(QStringLiteral(
            "insert into zcp (id,bh,tm,mc,dw,bm,jg,fdid,fd,mrzk,photobs,kc) "
            "select lpad(g::text,6,'0'), lpad(g::text,6,'0'), '69'||lpad(g::text,11,'0'), '商品'||g, '件', "
            "'分类'||(g%40), 1+(g%97), '900001', '江南店', 100, '无图片', g%50 from generate_series(1,:n) g"),
            {{QStringLiteral("n"), n}});
    }
};

// Replays what `queue` puts into the local queue, the internet database
// reached directly (delay 0) or through the delaying proxy.
void ReplayQueue(benchmark::State &state, Pair &p, int changes, const QString &queue) {
    // Callers must register two arguments, as the delay is read from the second. The SQL in
    // `queue` must use :n and produce exactly `changes` rows, since the replay is checked against
    // that number.
    const int delay = int(state.range(1));
    // Declared before the connection that runs through it, so it is destroyed after that
    // connection and not under it.
    std::unique_ptr<DelayProxy> proxy;
    TADOConnection inet(QStringLiteral("bench.replay.slow"));
    inet.ConnectionString = p.inet.ConnectionString;
    if (delay > 0) {
        proxy = std::make_unique<DelayProxy>(quint16(testdb::Port()), delay);
        // Points the connection at the proxy by swapping the port. The comma in the pattern ties
        // the match to the port part of the address, so the same digits elsewhere are left alone.
        inet.ConnectionString.replace(QStringLiteral(",%1").arg(testdb::Port()), QStringLiteral(",%1").arg(proxy->Port()));
    }
    inet.Open();
    double perSecond = 0, statements = 0, roundTrips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from a freshly filled queue, because a replay uses up the one
        // before. The refill is not timed.
        p.local.Execute(QStringLiteral("delete from DataUpload"));
        p.local.Execute(queue, {{QStringLiteral("n"), changes}});
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // Created after the queue is filled, so it counts the statements and round trips of the
        // replay and not those of the setup.
        DbStatementCounter spent;
        ReplayEngine e(&p.local, &inet);
        ReplayOptions o;
        o.storeId = QStringLiteral("900001");
        const ReplayResult r = e.Run(o);
        // Replayed rows per second: 10,000 rows in 4,000 ms give 2,500. The floor of 1 ms guards
        // against a division by zero, as does the floor of one row in the two lines below.
        perSecond = r.successes * 1000.0 / std::max<qint64>(1, t.elapsed());
        statements = double(spent.Statements()) / std::max(1, r.successes);
        roundTrips = double(spent.RoundTrips()) / std::max(1, r.successes);
        // A replay that leaves rows behind would look faster than it is, so the run is reported as
        // an error instead.
        if (r.successes != changes) state.SkipWithError("not every row was replayed");
    }
    state.counters["changes"] = changes;
    state.counters["changes_per_s"] = perSecond;
    state.counters["statements_per_change"] = statements;
    state.counters["round_trips_per_change"] = roundTrips;
    inet.Close();
}

// Args: changes, milliseconds added per round trip.
void BM_ReplayProductChanges(benchmark::State &state) {
    Pair p;
    // The queue names products 1 to :n, so there must be at least as many products here as changes
    // in the arguments.
    p.Products(10000);
    ReplayQueue(state, p, int(state.range(0)),
                QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
                               "select 'zcp','修改','',lpad(g::text,6,'0'),'','','POS1',timestamp '2026-12-12 08:00:00' + g * interval '1 second','未上传' "
                               "from generate_series(1,:n) g"));
}
BENCHMARK(BM_ReplayProductChanges)->Args({10000, 0})->Args({10000, 20})->Unit(benchmark::kMillisecond)->Iterations(1);

// A day's sales: bills of four lines and a payment note, each queued as a
// sale queues it (yy, cp, cpzfsm "添加" by bill number). Args: changes,
// milliseconds added per round trip.
void BM_ReplayDayOfBills(benchmark::State &state) {
    Pair p;
    // Each bill makes three queue rows, so 6,000 changes are 2,000 bills. ReplayQueue is later
    // given bills * 3 and not the raw argument, so that a remainder lost in this division does not
    // count as a missing row.
    const int bills = int(state.range(0)) / 3;
    p.local.Execute(QStringLiteral(
        "insert into yy (dh,rqs,jzsj,pcname,zdje,ssje,zfs1,zfm1,zsl,fdid,zdzt) "
        "select '20261212'||lpad(g::text,4,'0'), '20261212', timestamp '2026-12-12 08:00:00' + g * interval '20 second', "
        "'POS1', 40, 40, '现金', 40, 4, '900001', '完成' from generate_series(1,:n) g"),
        {{QStringLiteral("n"), bills}});
    // Four lines of 10 add up to the bill's 40. The product code is k*97+g, so the lines of one
    // bill name different products: bill 1 has 000098, 000195, 000292 and 000389.
    p.local.Execute(QStringLiteral(
        "insert into cp (id,dh,rqs,bh,mc,dw,sl,fs,jg,fdid,sj) "
        "select 'L'||g||'-'||k, '20261212'||lpad(g::text,4,'0'), '20261212', lpad((k*97+g)::text,6,'0'), '商品', '件', 1, 1, 10, "
        "'900001', timestamp '2026-12-12 08:00:00' from generate_series(1,:n) g, generate_series(1,4) k"),
        {{QStringLiteral("n"), bills}});
    p.local.Execute(QStringLiteral("insert into cpzfsm (dh,bh,zf,zfdj,zfsl,zfje,fdid) "
                                   "select '20261212'||lpad(g::text,4,'0'), '000001', '少辣', 0, 1, 0, '900001' from generate_series(1,:n) g"),
                    {{QStringLiteral("n"), bills}});
    // Here :n is the number of changes, and :n/3 turns it back into bills. The three rows of a
    // bill share one time, and the order by g inserts them next to each other.
    ReplayQueue(state, p, bills * 3,
                QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
                               "select t,'添加','','20261212'||lpad(g::text,4,'0'),'','','POS1',timestamp '2026-12-12 08:00:00' + g * interval '20 second','未上传' "
                               "from generate_series(1,:n/3) g, unnest(array['yy','cp','cpzfsm']) t order by g"));
}
BENCHMARK(BM_ReplayDayOfBills)->Args({6000, 0})->Args({6000, 20})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WholeStoreUpload(benchmark::State &state) {
    Pair p;
    p.Products(30000);
    // Bill g falls on day g/2000 with running number g%2000, so the 120,000 bills make 60 days of
    // 2,000, from 2026-10-13 to 2026-12-11.
    p.local.Execute(QStringLiteral(
        "insert into yy (dh,rqs,jzsj,pcname,zdje,ssje,zfs1,zfm1,zsl,fdid,zdzt) "
        "select to_char(date '2026-10-13' + (g/2000), 'YYYYMMDD')||lpad((g%2000)::text,4,'0'), "
        "to_char(date '2026-10-13' + (g/2000), 'YYYYMMDD'), timestamp '2026-10-13 08:00:00' + (g/2000) * interval '1 day', "
        "'POS1', 40, 40, '现金', 40, 8, '900001', '完成' from generate_series(0,119999) g"));
    p.local.Execute(QStringLiteral(
        "insert into cp (id,dh,rqs,bh,mc,dw,sl,fs,jg,fdid,sj) "
        "select 'L'||g, to_char(date '2026-10-13' + (g/8/2000), 'YYYYMMDD')||lpad((g/8%2000)::text,4,'0'), "
        "to_char(date '2026-10-13' + (g/8/2000), 'YYYYMMDD'), lpad((g%30000+1)::text,6,'0'), '商品', '件', 1, 1, 5, "
        "'900001', timestamp '2026-10-13 08:00:00' from generate_series(0,959999) g"));
    // A single queue row stands for the whole upload; the engine reads the products, bills and
    // lines from the tables themselves.
    p.local.Execute(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
                                   "values ('all','全表更新','','','','','POS1','2026-12-12 08:00:00','未上传')"));
    for (auto _ : state) {
        ReplayEngine e(&p.local, &p.inet);
        ReplayOptions o;
        // Unlike ReplayQueue, this run sets the mode, and it uses the pair's direct connection
        // without added delay.
        o.mode = 1;
        o.storeId = QStringLiteral("900001");
        const ReplayResult r = e.Run(o);
        // One queue row stands for very many table rows, so the check is that nothing failed, and
        // the engine's own lines are shown as the reason.
        if (r.failures != 0) state.SkipWithError(r.lines.join(QLatin1Char('\n')).toStdString().c_str());
    }
}
// The queue row is written once before the loop, so only one iteration has work to do.
BENCHMARK(BM_WholeStoreUpload)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
