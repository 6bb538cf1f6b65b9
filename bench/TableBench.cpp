// The table map's page of 45 tables (30 with a held bill) and the table bill
// of a 12-line held bill, on a restaurant database holding 60 days of trade.
#include <benchmark/benchmark.h>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/TableMap.h"
#include "dining/TableBill.h"
#include "support/TestDb.h"
#include "till/OrderingScreen.h"

namespace {

// Times the table map and a single table's bill on a generated restaurant database. Store() builds
// it on the first call, outside the timed loops, and both benchmarks share it. The seed links its
// tables by text: a table is written as its number followed by 号 in th, cp and gd alike, and a
// held bill has the same dh2 and gqsj in its cp lines and its gd row. Changing one of these
// formats in a single insert would break the match.
constexpr int kDays = 60;
constexpr int kBillsPerDay = 400;
constexpr int kLinesPerBill = 6;
constexpr int kTables = 60;
constexpr int kOccupied = 30;
constexpr int kHeldLines = 12;

void Run(const QString &sql) { dm->conn->Execute(sql); }

// Settled history comes to 60 * 400 * 6 = 144,000 lines, dated 20261013 to 20261211, which leaves
// the business date to the held bills. The order of the arg() calls matters, since each one fills
// the lowest marker left: kDays - 1 goes to %1 and kTables to %5.
struct Restaurant {
    Restaurant() {
        const QString db = testdb::CreateDatabase();
        CreateDataModules();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        qt.get();
        Session().TillName = QStringLiteral("POS1");
        Session().BusinessDate = QStringLiteral("20261212");
        Session().UserName = QStringLiteral("收银员");
        Session().ShopMode = QStringLiteral("餐饮模式");
        Session().ServiceMode = QStringLiteral("中餐模式");
        // Clears any tables the new database came with, so the map holds exactly the kTables rows
        // inserted next.
        Run(QStringLiteral("delete from th"));
        Run(QStringLiteral("insert into th (bh,th,qu,rs,zt,ddzt) select lpad(n::text,3,'0'), n||'号', "
                           "case when n<=20 then '大厅' else '包房' end, 4, '', '空闲' from generate_series(1,%1) n")
                .arg(kTables));
        // 60 days of settled lines on four tills, each bill on a table.
        Run(QStringLiteral(
            "insert into cp (id,sx,dh,rqs,bh,mc,mcr,dw,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,hyj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc,th,dh2) "
            "select d||lpad(n::text,4,'0')||lpad(l::text,2,'0'),lpad(l::text,2,'0'),d||lpad(n::text,4,'0'),d,'100001',"
            "'宫保鸡丁','宫保鸡丁','份',1,1,28,28,28,28,0,0,'',0,'已落单','POS'||(mod(n,4)+1),'零售价','零售价','','常规规格','','堂食','','已送厨',"
            "(mod(n,%5)+1)||'号','D'||d||n "
            "from generate_series(0,%1) day cross join lateral (select to_char(date '2026-12-12' - %2 + day,'YYYYMMDD') as d) x "
            "cross join generate_series(1,%3) n cross join generate_series(1,%4) l")
                .arg(kDays - 1).arg(kDays).arg(kBillsPerDay).arg(kLinesPerBill).arg(kTables));
        // Held bills of today on the first 30 tables, and stale ones of earlier days.
        Run(QStringLiteral(
            "insert into cp (id,sx,rqs,bh,mc,mcr,dw,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,hyj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc,th,dh2,gqsj) "
            "select 'H'||t||'-'||l,lpad(l::text,2,'0'),'20261212','100001','宫保鸡丁','宫保鸡丁','份',2,2,28,28,56,56,0,0,'',0,'挂起',"
            "'POS'||(mod(t,4)+1),'零售价','零售价','','常规规格','','堂食','','已送厨',t||'号','H'||t,"
            "timestamp '2026-12-12 11:00:00' + t * interval '1 minute' "
            "from generate_series(1,%1) t cross join generate_series(1,%2) l")
                .arg(kOccupied).arg(kHeldLines));
        // One row for each held bill, in step with the lines above: table 7 gets H7, 11:07, 12
        // lines and 12 * 56 = 672, the sum of its cp lines.
        Run(QStringLiteral(
            "insert into gd (th,gqsj,spmc,zdxms,zdje,xz,hyk,rqs,dh2,pcname,czr,fdid) "
            "select t||'号', timestamp '2026-12-12 11:00:00' + t * interval '1 minute','宫保鸡丁',%2,%2*56,'中餐挂单','',"
            "'20261212','H'||t,'POS'||(mod(t,4)+1),'收银员','' from generate_series(1,%1) t")
                .arg(kOccupied).arg(kHeldLines));
        // A thousand older rows put 16 or 17 stale bills on each table, the occupied ones
        // included. Their rqs ends at 20261111, so the date tells them from today's, and no cp
        // line is seeded for their S numbers.
        Run(QStringLiteral(
            "insert into gd (th,gqsj,spmc,zdxms,zdje,xz,hyk,rqs,dh2,pcname,czr,fdid) "
            "select (mod(n,%1)+1)||'号', timestamp '2026-10-01 11:00:00' + n * interval '1 hour','宫保鸡丁',1,28,'中餐挂单','',"
            "to_char(date '2026-10-01' + n/24,'YYYYMMDD'),'S'||n,'POS2','收银员','' from generate_series(1,1000) n")
                .arg(kTables));
        // Refreshes the planner's statistics after the bulk inserts, so the timed queries are not
        // planned on outdated row counts.
        Run(QStringLiteral("analyze"));
    }
};

// The function-local static builds the restaurant once, even when the library calls a benchmark
// repeatedly to reach its minimum time.
Restaurant &Store() {
    static Restaurant *r = new Restaurant;
    return *r;
}

}  // namespace

static void BM_TableMapPage(benchmark::State &state) {
    Store();
    for (auto _ : state) {
        zkt->LoadTablePage(0, QStringLiteral("全部"));
    }
}
BENCHMARK(BM_TableMapPage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

static void BM_ShowTableBill(benchmark::State &state) {
    Store();
    // ShowTableBill() takes no argument, so the table is chosen through the session. It has to be
    // one of the first kOccupied tables, as the others have no held bill for today.
    Session().CurrentTable = QStringLiteral("7号");
    for (auto _ : state) {
        zktzd->ShowTableBill();
    }
}
BENCHMARK(BM_ShowTableBill)->Unit(benchmark::kMillisecond)->MinTime(1.0);
