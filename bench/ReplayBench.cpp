// The replay into the internet database on the private test server:
// 10,000 pending product changes ("修改" zcp, one product each), and the
// whole-store upload of a supermarket's 60 days (30,000 products, 120,000
// bills, 960,000 lines).
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include "platform/ado/Ado.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

namespace {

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
        local.Execute(QStringLiteral("delete from DataUpload"));
        local.Execute(QStringLiteral("delete from zcp"));
    }
    ~Pair() {
        local.Close();
        inet.Close();
        testdb::DropDatabase(localDb);
        testdb::DropDatabase(inetDb);
    }
    void Products(int n) {
        local.Execute(QStringLiteral(
            "insert into zcp (id,bh,tm,mc,dw,bm,jg,fdid,fd,mrzk,photobs,kc) "
            "select lpad(g::text,6,'0'), lpad(g::text,6,'0'), '69'||lpad(g::text,11,'0'), '商品'||g, '件', "
            "'分类'||(g%40), 1+(g%97), '900001', '江南店', 100, '无图片', g%50 from generate_series(1,:n) g"),
            {{QStringLiteral("n"), n}});
    }
};

void BM_ReplayProductChanges(benchmark::State &state) {
    Pair p;
    p.Products(10000);
    double rowsPerSecond = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.local.Execute(QStringLiteral(
            "insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
            "select 'zcp','修改','',lpad(g::text,6,'0'),'','','POS1',timestamp '2026-12-12 08:00:00' + g * interval '1 second','未上传' "
            "from generate_series(1,10000) g"));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        ReplayEngine e(&p.local, &p.inet);
        ReplayOptions o;
        o.storeId = QStringLiteral("900001");
        const ReplayResult r = e.Run(o);
        rowsPerSecond = r.successes * 1000.0 / std::max<qint64>(1, t.elapsed());
        if (r.successes != 10000) state.SkipWithError("not every row was replayed");
    }
    state.counters["rows_per_s"] = rowsPerSecond;
}
BENCHMARK(BM_ReplayProductChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WholeStoreUpload(benchmark::State &state) {
    Pair p;
    p.Products(30000);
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
    p.local.Execute(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
                                   "values ('all','全表更新','','','','','POS1','2026-12-12 08:00:00','未上传')"));
    for (auto _ : state) {
        ReplayEngine e(&p.local, &p.inet);
        ReplayOptions o;
        o.mode = 1;
        o.storeId = QStringLiteral("900001");
        const ReplayResult r = e.Run(o);
        if (r.failures != 0) state.SkipWithError(r.lines.join(QLatin1Char('\n')).toStdString().c_str());
    }
}
BENCHMARK(BM_WholeStoreUpload)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
