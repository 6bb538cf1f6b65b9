// Parking a 10-line order and taking it up again on a supermarket database
// holding 60 days of trade.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/Suspend.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "till/OrderingScreen.h"

namespace {

// Measures parking an open order and resuming it as one timed round trip, with 480,000 settled
// lines in the same table. HeldStore builds the database once; each round then writes a fresh
// order, parks it, resumes it by the time the park returned, and deletes the lines left open. Only
// the park and the resume are timed.
constexpr int kDays = 60;
constexpr int kBillsPerDay = 800;
constexpr int kLines = 10;

void Run(const QString &sql) { dm->conn->Execute(sql); }

// The settled lines cover 20261013 to 20261211, so none falls on the business date the rounds use.
// Their SQL writes mod(n,4) because the chained arg() calls would take the %4 in n%4 for a marker
// and fill it with kLines.
struct HeldStore {
    QString db;
    HeldStore() {
        db = testdb::CreateDatabase();
        CreateDataModules();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        qt.get();
        Session().TillName = QStringLiteral("POS1");
        Session().BusinessDate = QStringLiteral("20261212");
        Session().StoreId = QStringLiteral("900001");
        Session().UserName = QStringLiteral("收银员");
        Session().ShopMode = QStringLiteral("超市模式");
        Session().ServiceMode = QStringLiteral("快餐模式");
        Session().SyncMode = 1;
        // 60 days of settled lines on four tills, and a few held bills of earlier days.
        Run(QStringLiteral(
            "insert into cp (id,sx,dh,rqs,bh,mc,mcr,dw,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,hyj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc) "
            "select d||lpad(n::text,4,'0')||lpad(l::text,2,'0'),lpad(l::text,2,'0'),d||lpad(n::text,4,'0'),d,'300001',"
            "'超市商品','超市商品','个',1,1,8.65,8.65,8.65,8.65,0,0,'',0,'已落单','POS'||(mod(n,4)+1),'零售价','零售价','','常规规格','','堂食','','不送厨' "
            "from generate_series(0,%1) day cross join lateral (select to_char(date '2026-12-12' - %2 + day,'YYYYMMDD') as d) x "
            "cross join generate_series(1,%3) n cross join generate_series(1,%4) l")
                .arg(kDays - 1).arg(kDays).arg(kBillsPerDay).arg(kLines));
        Run(QStringLiteral("analyze"));
    }
};

void OpenOrder(int order) {
    for (int l = 1; l <= kLines; ++l)
        dm->conn->Execute(QStringLiteral(
            "insert into cp (id,sx,bh,mc,mcr,dw,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,rqs,hyj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc,dh2) "
            "values (:id,:sx,'300001','超市商品','超市商品','个',2,2,3.5,3.5,7,7,0,0,'',0,'未落单','POS1','20261212','零售价','零售价','','常规规格','','堂食','','不送厨','')"),
            {{"id", QStringLiteral("held-%1-%2").arg(order).arg(l)}, {"sx", QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0'))}});
}

}  // namespace

static void BM_ParkThenResume(benchmark::State &state) {
    static HeldStore *store = new HeldStore;
    (void)store;
    // Static because the library may call this function several times while it settles the
    // iteration count for MinTime; ids and clock times then carry on instead of starting again.
    static int order = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each order gets its own second, for example 12:01:15 for order 75. The increment waits
        // until the next line, so clock and ids use the same number.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)).addSecs(order));
        OpenOrder(order++);
        state.ResumeTiming();
        const suspend::ParkResult park = suspend::ParkOpenOrder();
        if (!park.Ok()) state.SkipWithError("park failed");
        if (!suspend::ResumeHeldBill(park.gqsj, QStringLiteral("POS1")).resumed) state.SkipWithError("resume failed");
        state.PauseTiming();
        // Lines still open would join the next round's order and make it longer than ten. The qr
        // and date conditions leave the settled history alone.
        dm->conn->Execute(QStringLiteral("delete from cp where qr='未落单' and pcname='POS1' and rqs='20261212'"));
        // The timer has to be running again here, as the next pass begins by pausing it.
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParkThenResume)->Unit(benchmark::kMillisecond)->MinTime(1.0);
