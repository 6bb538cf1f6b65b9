// Refunds, reverse checkout and the bill query on a supermarket database
// holding 60 days of trade: the refund window opening in "超市模式", the whole
// refund of a 10-line bill, a reverse checkout and the "8天账单" list.
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "checkout/BillQuery.h"
#include "checkout/RefundStore.h"
#include "checkout/RefundWindow.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "till/OrderingScreen.h"

namespace {

// With the two sizes below this gives 60 * 800 = 48,000 bills and 480,000 lines. The line ids and
// bill numbers use fixed widths, so a day can hold at most 9,999 bills and a bill at most 99
// lines.
constexpr int kDays = 60;
constexpr int kBillsPerDay = 800;
constexpr int kLinesPerBill = 10;
constexpr int kProducts = 30000;

void Run(const QString &sql) { dm->conn->Execute(sql); }

// The seeded shop that all benchmarks here share. The constructor sets the session, the clock and
// the printer folder and fills the tables; afterwards NextBill hands out bills for the benchmarks
// that change them.
struct Store {
    QString db;
    QTemporaryDir printers;
    int next = 1;  // bills of the business date not yet refunded or reopened
    Store() {
        db = testdb::CreateDatabase();
        CreateDataModules();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        qt.get();
        Session().TillName = QStringLiteral("POS1");
        Session().BusinessDate = QStringLiteral("20261212");
        Session().StoreId = QStringLiteral("900001");
        Session().StoreName = QStringLiteral("江南店");
        Session().UserNo = QStringLiteral("0000");
        Session().UserName = QStringLiteral("收银员");
        Session().ShopMode = QStringLiteral("超市模式");
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        Session().ReceiptPrinter = QStringLiteral("POS58");
        Session().SyncMode = 1;
        // Pins the clock to the evening of the business date, so that date ranges reckoned from
        // today fall on the seeded days whenever the benchmark is run.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(20, 0, 0)));
        qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
        prn.get();
        // QString::arg replaces only the lowest numbered marker, here %1. The g%50 would also read
        // as a marker but is left alone and stays a modulo. Codes run from 300000 to 329999.
        Run(QStringLiteral(
            "insert into zcp (id,bh,mc,tm,jg,dw,ggfs,zkfa,jxc,kms,kc,tjhj) "
            "select (300000+g)::text,(300000+g)::text,'超市商品'||g,'69'||lpad(g::text,11,'0'),(g%50)+1.5,'个','常规规格',0,1,0,1000,1 "
            "from generate_series(0,%1) g").arg(kProducts - 1));
        // The three arg calls fill %1, %2 and %3 in turn, so the modulos %999 and %500 survive.
        // Day 0 is 2026-12-12 - 60 + 1 = 2026-10-14 and day 59 is the business date itself. Bill n
        // is settled n * 30 seconds after midnight and belongs to member K(n%500).
        Run(QStringLiteral(
            "insert into yy (dh,rqs,xq,jzsj,pcname,fdid,fd,zdje,ssje,zffs,zfs1,zfm1,zfs2,zfm2,sdje,zsje,zsl,zfs,skr,xsfs,"
            "rqsj,qjbs,jsbs,scbh,zdzt,rs,zfxs,spmc,lirun,mle,zke,yxmj,yxmjje,dbjs,xjtk,tcce,wmfk,hyk,zdjf) "
            "select to_char(d,'YYYYMMDD')||lpad(n::text,4,'0'),to_char(d,'YYYYMMDD'),'星期一',d+make_interval(secs=>n*30),"
            "'POS1','900001','江南店',86.5,86.5,'单一支付','会员卡',86.5,'',0,86.5,0,10,10,'收银员','堂食',"
            "to_char(d,'YYYYMMDD')||'120000',0,0,lpad(((n-1)%999+1)::text,3,'0'),'完成',0,'会员卡:86.5元','超市商品',20,0,0,0,0,0,0,0,"
            "'未付款','K'||(n%500),86 "
            "from generate_series(0,%1) day cross join lateral (select date '2026-12-12' - %2 + 1 + day as d) x "
            "cross join generate_series(1,%3) n").arg(kDays - 1).arg(kDays).arg(kBillsPerDay));
        Run(QStringLiteral(
            "insert into cp (id,sx,dh,rqs,bh,mc,mcr,dw,sl,fs,dj,dj2,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,hyj,zkcz,taocan,ggfs,gg,xsfs,"
            "sm,zcsc,tcsel,tcsl,tcje,zdjf) "
            "select y.dh||lpad(l::text,2,'0'),lpad(l::text,2,'0'),y.dh,y.rqs,(300000+(substr(y.dh,9)::int*%1+l)%%2)::text,"
            "'超市商品','超市商品','个',1,1,8.65,8.65,8.65,8.65,8.65,0,0,'',0,'已落单',y.pcname,'零售价','零售价','','常规规格','',"
            "'堂食','','不送厨',0,1,0,8 from yy y cross join generate_series(1,%1) l")
                .arg(kLinesPerBill)
                .replace(QStringLiteral("%%2"), QStringLiteral("%") + QString::number(kProducts)));
        // Members K0 to K499 are exactly those that the bills' n%500 can name.
        Run(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,ppid,zt) select 'K'||g,'会员',1000,1000,1,'',"
                           "'正常' from generate_series(0,499) g"));
        // Every bill was paid by member card, so each one gets its matching consumption entry in
        // the member's ledger.
        Run(QStringLiteral("insert into hykjl (xz,rqs,sj,kh,dh,czkxf,zfs1,zfm1,zfs2,zfm2) "
                           "select '消费',rqs,jzsj,hyk,dh,86.5,'会员卡',86.5,'',0 from yy"));
        // The count per day equals the highest bill number used on that day, as the numbers start
        // at 1 without gaps.
        Run(QStringLiteral("insert into yydhjs (rqs,dhjs) select rqs,count(*) from yy group by rqs"));
        // Gives the planner statistics for the freshly loaded tables, so that the timings do not
        // depend on when autovacuum happens to run.
        Run(QStringLiteral("analyze"));
    }
    // Gives the next untouched bill of the business date, the first being 202612120001. The
    // refund, tick and reverse benchmarks draw 20 each, 60 of the 800; raising their iterations
    // past 800 in total would yield numbers that name no bill.
    QString NextBill() { return QStringLiteral("20261212%1").arg(next++, 4, 10, QLatin1Char('0')); }
};

// Builds the shop on first use and keeps it until the process ends. Whatever one benchmark changes
// is therefore seen by those that run after it.
Store *TheStore() {
    static Store *store = new Store;
    return store;
}

}  // namespace

static void BM_RefundWindowOpensInSupermarketMode(benchmark::State &state) {
    TheStore();
    for (auto _ : state) {
        tc->FormShow();
        benchmark::DoNotOptimize(dm->refundBills->RecordCount());
    }
    state.counters["bills"] = dm->refundBills->RecordCount();
}
BENCHMARK(BM_RefundWindowOpensInSupermarketMode)->Unit(benchmark::kMillisecond)->Iterations(10);

// The statements and round trips of the timed part, per run.
static void PerRun(benchmark::State &state, const DbCounts &spent) {
    // A run without iterations has no average, and dividing by zero would put a meaningless figure
    // in the report.
    if (state.iterations() == 0) return;
    state.counters["statements"] = double(spent.statements) / double(state.iterations());
    state.counters["round_trips"] = double(spent.roundTrips) / double(state.iterations());
}

// Times only WriteRefund. Choosing the bill, ticking it, working out the amounts and checking the
// money happen with the clock paused, and their results travel to it in the request.
static void BM_WholeRefundOf10LineBill(benchmark::State &state) {
    Store *s = TheStore();
    DbCounts spent;
    for (auto _ : state) {
        state.PauseTiming();
        refund::RefundRequest r;
        const QString dh = s->NextBill();
        r.stamp = refund::ChooseBill(dh);
        // Ticks all ten lines in one statement instead of one ToggleTick per line. This has to
        // come before the amounts and the picked lines are read, so that they cover the whole
        // bill.
        dm->conn->Execute(QStringLiteral("update cp set tcsel=1 where dh=:dh"), {{QStringLiteral("dh"), dh}});
        r.t = refund::CalcRefundAmounts(dm->conn, dh);
        // The full amount goes back to one payment method, the member card. The callback given to
        // CheckMoney answers true to whatever it is asked, so no one has to confirm anything.
        r.money.m1 = QStringLiteral("会员卡");
        r.money.r1 = QString::number(r.t);
        r.checked = refund::CheckMoney(r.money, r.t, [](const QString &) { return true; });
        r.tkfs = QStringLiteral("会员卡");
        r.picked = refund::PickedLines(dh);
        state.ResumeTiming();
        // Taken after the preparation, so the statements of the paused part are not counted. The
        // difference is added up over the iterations and averaged by PerRun.
        const DbCounts before = DbCountsNow();
        const refund::RefundDone d = refund::WriteRefund(r);
        spent.statements += DbCountsNow().statements - before.statements;
        spent.roundTrips += DbCountsNow().roundTrips - before.roundTrips;
        if (!d.ok) state.SkipWithError(d.message.toStdString().c_str());
    }
    PerRun(state, spent);
}
BENCHMARK(BM_WholeRefundOf10LineBill)->Unit(benchmark::kMillisecond)->Iterations(20);

// Ticking one line of a 10-line bill in the refund window, with its
// set-meal parts and the refund amounts written again.
static void BM_TickRefundLine(benchmark::State &state) {
    Store *s = TheStore();
    DbCounts spent;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dh = s->NextBill();
        refund::ChooseBill(dh);
        state.ResumeTiming();
        const DbCounts before = DbCountsNow();
        // A line id is the bill number with a two-digit line number behind it, so this is the
        // third line: bill 202612120021 gives 20261212002103.
        refund::ToggleTick(dh + QStringLiteral("03"), dh);
        benchmark::DoNotOptimize(refund::CalcRefundAmounts(dm->conn, dh));
        spent.statements += DbCountsNow().statements - before.statements;
        spent.roundTrips += DbCountsNow().roundTrips - before.roundTrips;
    }
    PerRun(state, spent);
}
BENCHMARK(BM_TickRefundLine)->Unit(benchmark::kMillisecond)->Iterations(20);

// The string formatting in NextBill is timed too, which is negligible beside the database work. A
// failed reverse is reported with its own message.
static void BM_ReverseCheckout(benchmark::State &state) {
    Store *s = TheStore();
    for (auto _ : state) {
        const refund::ReverseDone d = refund::WriteReverse(s->NextBill());
        if (!d.ok) state.SkipWithError(d.message.toStdString().c_str());
        state.PauseTiming();
        // Clears the lines in state '未落单' between runs, outside the timing, so that each reverse
        // starts without open lines. The seeded lines are '已落单' and are not touched.
        Run(QStringLiteral("delete from cp where qr='未落单'"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReverseCheckout)->Unit(benchmark::kMillisecond)->Iterations(20);

static void BM_EightDayBillQuery(benchmark::State &state) {
    TheStore();
    // Worked out once, from the business date and the pinned clock, so that every iteration asks
    // for the same range.
    const QString start = billquery::RangeStart(billquery::kEightDays, Session().BusinessDate, qclock::Today());
    for (auto _ : state) {
        billquery::OpenBills(*dm->billQueryBills, start);
        benchmark::DoNotOptimize(dm->billQueryBills->RecordCount());
    }
    state.counters["bills"] = dm->billQueryBills->RecordCount();
}
BENCHMARK(BM_EightDayBillQuery)->Unit(benchmark::kMillisecond)->Iterations(10);
