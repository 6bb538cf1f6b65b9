// Confirm-to-settled for a 10-line order on a supermarket database holding 60
// days of trade: the amount and stock checks, the settlement, the receipt into
// a printer file, the stock deduction and the change queue.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <benchmark/benchmark.h>

#include "checkout/Confirm.h"
#include "checkout/MemberStore.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "till/OrderingScreen.h"
#include "order/SettleOrder.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "support/TestDb.h"

namespace {

// Fills a database with past trade, then times settling one fresh ten-line order per iteration,
// once paid in cash and once by card. Store opens the connection, sets the session and seeds the
// history; OpenOrder adds the unsettled lines while timing is paused. SettleOrder then hands back
// the bill number that the receipt, the stock deduction and the queue all need, so it has to come
// before them. Each benchmark keeps its own Store, so the second builds another database and
// points dm->conn at it.
constexpr int kDays = 60;
constexpr int kBillsPerDay = 800;
constexpr int kLinesPerBill = 10;
constexpr int kProducts = 5000;

void Run(const QString &sql) { dm->conn->Execute(sql); }

// A database with kDays of kBillsPerDay bills of kLinesPerBill lines before the business date.
void BuildStore() {
    // The series includes both ends, so 0 to 4999 gives 5000 products numbered 300000 to 304999.
    // QString also reads %50 as a place marker; it survives because the single arg() replaces the
    // lowest number, %1. A second arg() would overwrite the modulo.
    Run(QStringLiteral(
        "insert into zcp (id,bh,mc,tm,jg,dw,ggfs,zkfa,jxc,kms,kc,tjhj) "
        "select (300000+g)::text,(300000+g)::text,'超市商品'||g,'69'||lpad(g::text,11,'0'),(g%50)+1.5,'个','常规规格',0,1,0,1000000,(g%50)+0.8 "
        "from generate_series(0,%1) g").arg(kProducts - 1));
    // Day 0 is 2026-10-13 and day 59 is 2026-12-11, the eve of the business date. Three arg()
    // calls use up %1 to %3; a fourth would replace the %4 of n%4. The amount 86.5 is ten lines of
    // 8.65.
    Run(QStringLiteral(
        "insert into yy (dh,rqs,xq,jzsj,pcname,fdid,fd,zdje,ssje,zffs,zfs1,zfm1,zfs2,zfm2,sdje,zsje,zsl,zfs,skr,xsfs,"
        "rqsj,qjbs,jsbs,scbh,zdzt,rs,zfxs,spmc,lirun,mle,zke,yxmj,yxmjje,dbjs,xjtk,tcce,wmfk) "
        "select to_char(d,'YYYYMMDD')||lpad(n::text,4,'0'),to_char(d,'YYYYMMDD'),'星期一',d+make_interval(secs=>n*30),"
        "'POS'||(n%4+1),'900001','江南店',86.5,86.5,'单一支付','现金',86.5,'',0,100,13.5,10,10,'收银员','堂食',"
        "to_char(d,'YYYYMMDD')||'120000',1,1,lpad(((n-1)%999+1)::text,3,'0'),'完成',0,'现金:86.5元','超市商品',20,0,0,0,0,0,0,0,'未付款' "
        "from generate_series(0,%1) day cross join lateral (select date '2026-12-12' - %2 + day as d) x "
        "cross join generate_series(1,%3) n").arg(kDays - 1).arg(kDays).arg(kBillsPerDay));
    Run(QStringLiteral(
        "insert into cp (id,sx,dh,rqs,bh,mc,mcr,dw,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,hyj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc) "
        "select y.dh||lpad(l::text,2,'0'),lpad(l::text,2,'0'),y.dh,y.rqs,(300000+(substr(y.dh,9)::int*%1+l)%%2)::text,"
        "'超市商品','超市商品','个',1,1,8.65,8.65,8.65,8.65,0,0,'',0,'已落单',y.pcname,'零售价','零售价','','常规规格','','堂食','','不送厨' "
        "from yy y cross join generate_series(1,%1) l")
            .arg(kLinesPerBill)
            .replace(QStringLiteral("%%2"), QStringLiteral("%") + QString::number(kProducts)));
    Run(QStringLiteral("insert into yydhjs (rqs,dhjs) select rqs,count(*) from yy group by rqs"));
    Run(QStringLiteral("analyze"));
}

// TillName and BusinessDate have to agree with the POS1 and 20261212 that OpenOrder writes into
// its lines. The clock is fixed at noon of that same date. The printer directory is put in the
// environment before prn is first touched.
struct Store {
    QString db;
    QTemporaryDir printers;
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
        Session().ShopMode = QStringLiteral("餐饮模式");
        Session().ServiceMode = QStringLiteral("快餐模式");
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        Session().DisplayPort = QStringLiteral("无顾显屏");
        Session().ReceiptPrinter = QStringLiteral("POS58");
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
        prn.get();
        BuildStore();
    }
};

void OpenOrder(int order) {
    for (int l = 1; l <= kLinesPerBill; ++l) {
        const QString bh = QString::number(300000 + (order * 37 + l * 101) % kProducts);
        dm->conn->Execute(QStringLiteral(
            "insert into cp (id,sx,bh,mc,mcr,dw,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,rqs,hyj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc) "
            "values (:id,:sx,:bh,'超市商品','超市商品','个',2,2,3.5,3.5,7,7,0,0,'',0,'未落单','POS1','20261212','零售价','零售价','','常规规格','','堂食','','不送厨')"),
            {{"id", QStringLiteral("bench-%1-%2").arg(order).arg(l)}, {"sx", QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0'))}, {"bh", bh}});
    }
}

}  // namespace

static void BM_ConfirmToSettled(benchmark::State &state) {
    // The library may call this function several times with growing iteration counts; the statics
    // keep the database and the order numbers going across those calls.
    static Store *store = new Store;
    (void)store;
    static int order = 0;
    std::vector<double> ms;
    DbCounts spent;
    for (auto _ : state) {
        // Inserting the order lines is preparation and stays out of the time.
        state.PauseTiming();
        OpenOrder(order++);
        SaleFacts f;
        f.orderTotal = QStringLiteral("70");
        f.due = QStringLiteral("70");
        f.method1 = QStringLiteral("现金");
        f.amount1 = QStringLiteral("100");
        f.change = QStringLiteral("30");
        state.ResumeTiming();

        // Read after OpenOrder, so its ten inserts don't count as statements of the checkout.
        const DbCounts before = DbCountsNow();
        QElapsedTimer t;
        t.start();
        QElapsedTimer whole;
        whole.start();
        // Laps are in whole milliseconds, so a shorter step prints 0. t restarts only when laps
        // are printed, which is why the total has its own timer.
        auto lap = [&](const char *what) {
            if (qEnvironmentVariableIsSet("QUILLA_BENCH_LAPS")) fprintf(stderr, "%s %lld\n", what, t.restart());
        };
        // SkipWithError marks the run as failed but doesn't leave the body; the loop ends at its
        // next check.
        if (!CheckUserRight(Session().UserNo, QStringLiteral("结账"))) state.SkipWithError("right refused");
        lap("right");
        confirm::PayEntry p;
        p.due = f.due;
        p.method1 = f.method1;
        p.amount1 = f.amount1;
        p.change = f.change;
        p.payMethod1 = f.method1;
        if (!confirm::AmountProblem(p).isEmpty()) state.SkipWithError("amount refused");
        if (!confirm::StockProblem(dm->conn).isEmpty()) state.SkipWithError("stock refused");
        lap("checks");
        QString dh;
        if (!SettleOrder(f, dh)) state.SkipWithError("settlement failed");
        lap("settle");
        prn->PrintReceipt(Session().ReceiptPrinter, dh, SaleInfo(), 1);
        lap("receipt");
        confirm::DeductStock(dm->conn, dh);
        lap("stock");
        confirm::QueueBill(dh);
        lap("queue");
        ms.push_back(whole.nsecsElapsed() / 1e6);
        const DbCounts after = DbCountsNow();
        spent.statements += after.statements - before.statements;
        spent.roundTrips += after.roundTrips - before.roundTrips;
    }
    // order is static, so this includes the bills of earlier calls of the function.
    state.counters["bills_in_db"] = kDays * kBillsPerDay + order;
    if (!ms.empty()) {
        std::sort(ms.begin(), ms.end());
        // With an even count this is the upper of the two middle values; with 40 samples the
        // median is index 20 and the 95th percentile index 38.
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
        state.counters["statements"] = static_cast<double>(spent.statements) / static_cast<double>(ms.size());
        state.counters["round_trips"] = static_cast<double>(spent.roundTrips) / static_cast<double>(ms.size());
    }
}
BENCHMARK(BM_ConfirmToSettled)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same 10-line checkout paid by a member card: the card's few statements
// (balance, movement row, points, change queue) with the bill.
static void BM_CardPaidConfirmToSettled(benchmark::State &state) {
    static Store *store = new Store;
    (void)store;
    // Ids start at bench-100000-1. As 100000*37 is a multiple of 5000, the first order sells the
    // same products as order 0 of the cash run.
    static int order = 100000;
    // The store outlives a call of this function, so a repeated call may find the card there
    // already and leaves it as it is.
    dm->conn->Execute(QStringLiteral(
        "insert into hyk (kh,zt,name,cw,jf,jffa,je,hydj,password,drqs,ppid) "
        "values ('BENCH1','正常','张三','先生',0,1,100000000,'黄金卡','','20301231','') on conflict do nothing"));
    Session().MemberCardNo = QStringLiteral("BENCH1");
    for (auto _ : state) {
        state.PauseTiming();
        OpenOrder(order++);
        Session().MemberCardNo = QStringLiteral("BENCH1");
        SaleFacts f;
        // The card pays exactly the 70 due, so there is no change to fill in.
        f.orderTotal = f.due = f.amount1 = QStringLiteral("70");
        f.method1 = QStringLiteral("会员卡");
        members::CardBooking booking(QStringLiteral("BENCH1"), f);
        // SaleFacts holds only a pointer to the booking, which therefore has to live until
        // SettleOrder has returned. Its points error is read after the bill is done.
        f.step = &booking;
        state.ResumeTiming();

        if (!memberdb::ReadCard(QStringLiteral("BENCH1"), true).found) state.SkipWithError("no card");
        QString dh;
        if (!SettleOrder(f, dh)) state.SkipWithError("settlement failed");
        prn->PrintReceipt(Session().ReceiptPrinter, dh, SaleInfo(), 1);
        confirm::DeductStock(dm->conn, dh);
        confirm::QueueBill(dh);
        if (!booking.PointsError().isEmpty()) state.SkipWithError("points failed");
    }
}
BENCHMARK(BM_CardPaidConfirmToSettled)->Unit(benchmark::kMillisecond)->MinTime(2.0);
