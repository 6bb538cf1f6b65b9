// The till on a supermarket's data: 30,000 products with barcodes and 60 days
// of 2,000 bills a day on 4 tills (about 1 M order lines), all of it times
// the scale (--scale=4, or QUILLA_BENCH_SCALE). Five operations through the
// till's own functions with the real main window offscreen: a scan (code box
// Enter), the same barcode typed by a keyboard-wedge scanner, the checkout
// confirmation of 10 lines, a keypad (T9) keystroke on the product page, and
// the statistics of the new business day. Each prints its median and 95th
// percentile and the statements and round trips of one run.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <benchmark/benchmark.h>
#include <vector>

#include "catalogue/StockStore.h"
#include "checkout/Confirm.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/SettleOrder.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "reports/DailyAnalysis.h"
#include "reports/DailySettlement.h"
#include "reports/SalesRanking.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "till/BusinessDay.h"
#include "till/OrderingScreen.h"
#include "ui/TouchUi.h"

namespace {

constexpr int kDays = 60;
constexpr int kLinesPerBill = 8;
const QString kDate = QStringLiteral("20261212");
const QString kLastDay = QStringLiteral("20261211");

int Scale() {
    const int s = qEnvironmentVariableIntValue("QUILLA_BENCH_SCALE");
    return s > 0 ? s : 1;
}
int Products() { return 30000 * Scale(); }
int BillsPerDay() { return 2000 * Scale(); }

void Run(const QString &sql) { dm->conn->Execute(sql); }

// The barcode of product g (1-based).
QString Barcode(int g) { return QStringLiteral("69") + QStringLiteral("%1").arg(g, 11, 10, QLatin1Char('0')); }

// The texts below hold "%" as SQL's modulo: numbers go in by concatenation.
QString N(qint64 n) { return QString::number(n); }

void BuildSupermarket() {
    Run(QStringLiteral("delete from zcp"));
    Run(QStringLiteral(
            "insert into zcp (id,bh,mc,tm,jg,jgv,dw,bm,ggfs,zkfa,jxc,kms,kc,gq,mrzk,t9num,tmt9num,sel,pdsl,pdyy,pdbz) "
            "select lpad(g::text,6,'0'),lpad(g::text,6,'0'),'超市商品'||g,'69'||lpad(g::text,11,'0'),(g%50)+1.5,null,"
            "'个','食品','常规规格',0,case when g%3=0 then 1 else 0 end,0,100000,0,100,"
            "(1000000+(g::bigint*7919)%9000000)::text,'69'||lpad(g::text,11,'0'),0,'','','' from generate_series(1,") +
        N(Products()) + QStringLiteral(") g"));
    Run(QStringLiteral(
            "insert into yy (dh,rqs,xq,jzsj,pcname,fdid,fd,zdje,ssje,zffs,zfs1,zfm1,zfs2,zfm2,sdje,zsje,zsl,zfs,skr,xsfs,"
            "rqsj,qjbs,jsbs,scbh,zdzt,rs,zfxs,spmc,lirun,mle,zke,yxmj,yxmjje,dbjs,xjtk,tcce,wmfk) "
            "select to_char(d,'YYYYMMDD')||lpad(n::text,4,'0'),to_char(d,'YYYYMMDD'),'星期一',"
            "d+interval '8 hours'+make_interval(secs=>n*50400.0/") +
        N(BillsPerDay()) +
        QStringLiteral("),'POS'||(n%4+1),'900001','江南店',86.5,86.5,'单一支付',"
                       "(array['现金','微信','支付宝'])[n%3+1],86.5,'',0,100,13.5,8,8,'收银员','堂食',"
                       "to_char(d,'YYYYMMDD')||'120000',1,1,lpad(((n-1)%999+1)::text,3,'0'),'完成',0,'现金:86.5元',"
                       "'超市商品',20,0,0,0,0,0,0,0,'未付款' "
                       "from generate_series(1,") +
        N(kDays) + QStringLiteral(") day cross join lateral (select date '2026-12-12' - day as d) x "
                                  "cross join generate_series(1,") +
        N(BillsPerDay()) + QStringLiteral(") n"));
    Run(QStringLiteral(
            "insert into cp (id,sx,dh,rqs,bh,mc,mcr,dw,bm,tjbm,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,hyj,zkcz,taocan,"
            "ggfs,gg,xsfs,sm,zcsc,dh2) "
            "select y.dh||lpad(l::text,2,'0'),lpad(l::text,2,'0'),y.dh,y.rqs,lpad(p::text,6,'0'),'超市商品'||p,"
            "'超市商品'||p,'个','食品','酒水',1,1,10.8125,10.8125,10.8125,10.8125,0,0,'',0,'已落单',y.pcname,'零售价',"
            "'零售价','','常规规格','','堂食','','不送厨',y.dh "
            "from yy y cross join generate_series(1,") +
        N(kLinesPerBill) +
        QStringLiteral(") l cross join lateral (select 1+abs(hashtext(y.dh)::bigint*31+l*7919)%") + N(Products()) +
        QStringLiteral(" as p) pp"));
    Run(QStringLiteral("insert into yydhjs (rqs,dhjs) select rqs,count(*) from yy group by rqs "
                       "on conflict (rqs) do update set dhjs=excluded.dhjs"));
    Run(QStringLiteral("analyze"));
}

struct Supermarket {
    QString db;
    QTemporaryDir printers;
    Supermarket() {
        modal::SetHandler([](QDialog *) { return IDOK; });
        db = testdb::CreateDatabase();
        CreateDataModules();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        qt.get();
        Session().TillName = QStringLiteral("POS1");
        Session().BusinessDate = kDate;
        Session().StoreId = QStringLiteral("900001");
        Session().StoreName = QStringLiteral("江南店");
        Session().UserNo = QStringLiteral("0000");
        Session().UserName = QStringLiteral("收银员");
        Session().ShopMode = QStringLiteral("餐饮模式");
        Session().ServiceMode = QStringLiteral("快餐模式");
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        Session().DisplayPort = QStringLiteral("无顾显屏");
        Session().ReceiptPrinter = QStringLiteral("POS58");
        Session().ProductPageMode = QStringLiteral("九宫格");
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
        prn.get();
        QElapsedTimer t;
        t.start();
        BuildSupermarket();
        std::fprintf(stderr, "supermarket x%d built in %.1f s\n", Scale(), t.elapsed() / 1000.0);
    }
};

Supermarket &Shop() {
    static Supermarket *shop = new Supermarket;
    return *shop;
}

// Median and 95th percentile of the timed runs, in milliseconds.
void ReportTimes(benchmark::State &state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

void ClearOpenOrder() {
    Run(QStringLiteral("delete from cp where qr='未落单' and pcname='POS1'"));
    Run(QStringLiteral("delete from cpzfsm where qr='未落单' and pcname='POS1'"));
}

// The products scanned one after another: spread over the whole catalogue.
int ScannedProduct(int i) { return 1 + (i * 7919 + 13) % Products(); }

// Runs `op` once per iteration with `prepare` outside the timing; the times
// and the cost of the timed part are reported.
template <typename Prepare, typename Op>
void Measure(benchmark::State &state, Prepare prepare, Op op) {
    std::vector<double> ms;
    qint64 runs = 0;
#ifdef QUILLA_DB_COUNTS
    DbCounts spent;
#endif
    for (auto _ : state) {
        state.PauseTiming();
        prepare(runs);
        state.ResumeTiming();
#ifdef QUILLA_DB_COUNTS
        const DbCounts before = DbCountsNow();
#endif
        // QUILLA_BENCH_TEXTS=1 prints the statements of the last run.
        std::unique_ptr<DbStatementCounter> texts;
        if (runs + 1 == static_cast<qint64>(state.max_iterations) && qEnvironmentVariableIsSet("QUILLA_BENCH_TEXTS"))
            texts = std::make_unique<DbStatementCounter>(true);
        QElapsedTimer t;
        t.start();
        op(runs);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (texts) std::fprintf(stderr, "%s\n", qPrintable(texts->Texts().join(QLatin1Char('\n'))));
#ifdef QUILLA_DB_COUNTS
        const DbCounts after = DbCountsNow();
        spent.statements += after.statements - before.statements;
        spent.roundTrips += after.roundTrips - before.roundTrips;
#endif
        ++runs;
    }
    ReportTimes(state, ms);
#ifdef QUILLA_DB_COUNTS
    if (runs) {
        state.counters["statements"] = static_cast<double>(spent.statements) / runs;
        state.counters["round_trips"] = static_cast<double>(spent.roundTrips) / runs;
    }
#endif
    state.counters["scale"] = Scale();
}

// Makes room on the open order before it fills up, and lets the screen's
// timers run out between scans.
void BetweenScans(qint64 i) {
    QCoreApplication::processEvents();
    if (i % 40 == 0) ClearOpenOrder();
    qt->codeBox->blockSignals(true);
    qt->codeBox->clear();
    qt->codeBox->blockSignals(false);
}

}  // namespace

// Code box Enter on a barcode: the line written, figures and order page refreshed.
static void BM_Scan(benchmark::State &state) {
    Shop();
    Measure(
        state,
        [](qint64 i) {
            BetweenScans(i);
            qt->codeBox->blockSignals(true);
            qt->codeBox->setText(Barcode(ScannedProduct(static_cast<int>(i))));
            qt->codeBox->blockSignals(false);
        },
        [](qint64) { qt->codeBoxKeyPress(QChar(13)); });
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same barcode typed digit by digit by a keyboard-wedge scanner, then Enter.
static void BM_WedgeScan(benchmark::State &state) {
    Shop();
    Measure(
        state, [](qint64 i) { BetweenScans(i); },
        [](qint64 i) {
            for (QChar c : Barcode(ScannedProduct(static_cast<int>(i) + 5000))) touch::InjectKey(qt->codeBox, c);
            touch::InjectKey(qt->codeBox, QLatin1Char('\r'));
        });
}
BENCHMARK(BM_WedgeScan)->Unit(benchmark::kMillisecond)->Iterations(100);

// Confirming a 10-line order on business date `date`: the checks, the bill,
// the receipt document, the stock and the change queue.
static void CheckoutOn(benchmark::State &state, const QString &date, const QString &idPrefix) {
    Session().BusinessDate = date;
    Measure(
        state,
        [&](qint64 i) {
            ClearOpenOrder();
            for (int l = 1; l <= 10; ++l) {
                const int p = ScannedProduct(static_cast<int>(i) * 10 + l);
                dm->conn->Execute(
                    QStringLiteral("insert into cp (id,sx,bh,mc,mcr,dw,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,rqs,"
                                   "hyj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc) values (:id,:sx,:bh,:mc,:mc,'个',2,2,3.5,3.5,7,7,"
                                   "0,0,'',0,'未落单','POS1',:rqs,'零售价','零售价','','常规规格','','堂食','','不送厨')"),
                    {{"id", QStringLiteral("%1-%2-%3").arg(idPrefix).arg(i).arg(l)},
                     {"sx", QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0'))},
                     {"bh", QStringLiteral("%1").arg(p, 6, 10, QLatin1Char('0'))},
                     {"mc", QStringLiteral("超市商品%1").arg(p)},
                     {"rqs", date}});
            }
        },
        [&state](qint64) {
            SaleFacts f;
            f.orderTotal = QStringLiteral("70");
            f.due = QStringLiteral("70");
            f.method1 = QStringLiteral("现金");
            f.amount1 = QStringLiteral("100");
            f.change = QStringLiteral("30");
            if (!confirm::StockProblem(dm->conn).isEmpty()) state.SkipWithError("stock refused");
            QString dh;
            if (!SettleOrder(f, dh, [](TADOConnection *conn, const QString &billNo) {
                    confirm::DeductStock(conn, billNo);
                    confirm::QueueBill(conn, billNo);
                }))
                state.SkipWithError("settlement failed");
            prn->PrintReceipt(Session().ReceiptPrinter, dh, SaleInfo(), 1);
        });
    Session().BusinessDate = kDate;
}

// Confirming a 10-line order early in the business day.
static void BM_Checkout(benchmark::State &state) {
    Shop();
    CheckoutOn(state, kDate, QStringLiteral("bench"));
}
BENCHMARK(BM_Checkout)->Unit(benchmark::kMillisecond)->Iterations(100);

// The same at the end of a busy day: the business date holds a day's bills
// (2,000 times the scale, 8 lines each) written after the server last
// gathered its statistics, as a shop's trade of the day is. The day is
// taken away again afterwards.
static void BM_CheckoutLateInTheDay(benchmark::State &state) {
    Shop();
    const QString day = QStringLiteral("20261213");
    Run(QStringLiteral(
            "insert into yy (dh,rqs,xq,jzsj,pcname,fdid,fd,zdje,ssje,zffs,zfs1,zfm1,zfs2,zfm2,sdje,zsje,zsl,zfs,skr,xsfs,"
            "rqsj,qjbs,jsbs,scbh,zdzt,rs,zfxs,spmc,lirun,mle,zke,yxmj,yxmjje,dbjs,xjtk,tcce,wmfk) "
            "select '20261213'||lpad(n::text,4,'0'),'20261213','星期天',timestamp '2026-12-13 08:00:00'+make_interval(secs=>n*20),"
            "'POS'||(n%4+1),'900001','江南店',86.5,86.5,'单一支付','现金',86.5,'',0,100,13.5,8,8,'收银员','堂食',"
            "'20261213120000',0,0,lpad(((n-1)%999+1)::text,3,'0'),'完成',0,'现金:86.5元','超市商品',20,0,0,0,0,0,0,0,'未付款' "
            "from generate_series(1,") +
        N(BillsPerDay()) + QStringLiteral(") n"));
    Run(QStringLiteral(
            "insert into cp (id,sx,dh,rqs,bh,mc,mcr,dw,bm,tjbm,sl,fs,dj,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,hyj,zkcz,taocan,"
            "ggfs,gg,xsfs,sm,zcsc,dh2) "
            "select y.dh||lpad(l::text,2,'0'),lpad(l::text,2,'0'),y.dh,y.rqs,lpad(l::text,6,'0'),'超市商品'||l,"
            "'超市商品'||l,'个','食品','酒水',1,1,10.8125,10.8125,10.8125,10.8125,0,0,'',0,'已落单',y.pcname,'零售价',"
            "'零售价','','常规规格','','堂食','','不送厨',y.dh from yy y cross join generate_series(1,8) l where y.rqs='20261213'"));
    Run(QStringLiteral("insert into yydhjs (rqs,dhjs) values ('20261213',") + N(BillsPerDay()) + QLatin1Char(')'));
    CheckoutOn(state, day, QStringLiteral("late"));
    ClearOpenOrder();
    Run(QStringLiteral("delete from cp where rqs='20261213' or id like 'late-%'"));
    Run(QStringLiteral("delete from yy where rqs='20261213'"));
    Run(QStringLiteral("delete from DataUpload where dh like '20261213%'"));
    Run(QStringLiteral("delete from yydhjs where rqs='20261213'"));
}
BENCHMARK(BM_CheckoutLateInTheDay)->Unit(benchmark::kMillisecond)->Iterations(100);

// One keypad digit more on the product page: the page of the matches.
static void BM_T9Keystroke(benchmark::State &state) {
    Shop();
    static const char *const typed[] = {"2", "27", "274", "2748", "3", "38", "386", "5", "53", "539"};
    Measure(
        state,
        [](qint64 i) {
            qt->codeBox->blockSignals(true);
            qt->codeBox->setText(QString::fromLatin1(typed[i % 10]));
            qt->codeBox->blockSignals(false);
            Session().ProductPageMode = QStringLiteral("九宫格");
        },
        [](qint64) { qt->LoadProductPage(0); });
}
BENCHMARK(BM_T9Keystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

// The statistics the new business day builds for the supermarket's last day:
// the daily settlement, the sales ranking and the four analyses.
static void BM_NewBusinessDay(benchmark::State &state) {
    Shop();
    TillSession env = Session();
    env.UserName = QStringLiteral("管理员");
    // the milliseconds of each step, summed over the runs
    double spent[6] = {};
    auto step = [&spent](int k, auto f) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(f());
        spent[k] += t.nsecsElapsed() / 1e6;
    };
    Measure(
        state, [](qint64) {},
        [&](qint64) {
            step(0, [&] { return report::BuildDailySettlement(dm->conn, env, kLastDay); });
            step(1, [&] { return report::BuildSalesRanking(dm->conn, env, kLastDay); });
            step(2, [&] { return report::BuildDepartmentAnalysis(dm->conn, env, kLastDay); });
            step(3, [&] { return report::BuildHourlyAnalysis(dm->conn, env, kLastDay); });
            step(4, [&] { return report::BuildAreaAnalysis(dm->conn, env, kLastDay); });
            step(5, [&] { return report::BuildOverview(dm->conn, env, kLastDay); });
        });
    const char *names[] = {"settlement_ms", "ranking_ms", "department_ms", "hourly_ms", "area_ms", "overview_ms"};
    for (int k = 0; k < 6; ++k) state.counters[names[k]] = spent[k] / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NewBusinessDay)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opening the console clears the stocktake marks: ten marked products among
// the supermarket's, then none.
static void BM_ConsoleOpeningMarks(benchmark::State &state) {
    Shop();
    Measure(
        state,
        [](qint64 i) {
            if (i % 2 == 0)
                Run(QStringLiteral("update zcp set sel=1,pdsl='5' where bh in (select lpad((1+(g*7919+") + N(i) +
                    QStringLiteral(")%") + N(Products()) + QStringLiteral(")::text,6,'0') from generate_series(1,10) g)"));
        },
        [](qint64) { stock::ClearStocktakeMarks(); });
}
BENCHMARK(BM_ConsoleOpeningMarks)->Unit(benchmark::kMillisecond)->Iterations(40);

// The new business day on this till: the date moved on and the till's open
// lines (ten of them) cleared, among 60 days of settled lines.
static void BM_NewDayClearsOpenLines(benchmark::State &state) {
    Shop();
    Measure(
        state,
        [](qint64 i) {
            ClearOpenOrder();
            Run(QStringLiteral("update copyright set yyrq='") + kLastDay + QStringLiteral("' where id='1'"));
            Run(QStringLiteral("insert into cp (id,sx,dh,rqs,bh,mc,sl,jg,qr,pcname) select 'open-") + N(i) +
                QStringLiteral("-'||g,lpad(g::text,2,'0'),'',:d,lpad(g::text,6,'0'),'超市商品'||g,1,2,'未落单','POS1' "
                               "from generate_series(1,10) g").replace(QStringLiteral(":d"), QLatin1Char('\'') + kLastDay + QLatin1Char('\'')));
        },
        [&state](qint64) {
            const businessday::RollResult r = businessday::RollBusinessDate(dm->conn, QStringLiteral("POS1"), qclock::Now(), {});
            if (!r.rolled) state.SkipWithError("the day did not roll");
        });
}
BENCHMARK(BM_NewDayClearsOpenLines)->Unit(benchmark::kMillisecond)->Iterations(20);
