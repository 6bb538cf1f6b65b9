// The back office's lists on a supermarket's data: the product list of 30,000
// products (times --scale), a member sheet of 10,000 rows checked and imported, and the
// birthday count over 100,000 cards.
#include <benchmark/benchmark.h>

#include "BackOfficeBenchData.h"

#include "backoffice/BackOfficeBirthdays.h"
#include "backoffice/CatalogueListStore.h"
#include "backoffice/MemberPageStore.h"
#include "backoffice/ProductPage.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/SheetRead.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "support/TestDb.h"

namespace {

void Run(const QString &sql) { dm->conn->Execute(sql); }

// 30,000 products times --scale.
int Products() {
    // An unset or non-numeric variable reads as 0 and counts as scale 1; a scale of 3 gives 90,000
    // products.
    const int s = qEnvironmentVariableIntValue("QUILLA_BENCH_SCALE");
    return 30000 * (s > 0 ? s : 1);
}

// The data the benchmarks below share, built in one go: the member store first, then products and
// cards generated inside the server, so no row crosses the connection.
struct ListsStore {
    QString db;
    ListsStore() {
        db = bobench::OpenMemberStore();
        Session().StoreName = QStringLiteral("江南店");
        Run(QStringLiteral("delete from zcp"));  // exactly Products(), none of the template's
        // Product 7, for example, gets id and code 000007, barcode 6900000000007 and, as 7%5 is 2,
        // the category 粉面. The categories therefore hold equal shares of the list.
        Run(QStringLiteral("insert into zcp (id,bh,tm,mc,bm,dw,jg,jgv,kc,Tzkfa,Tjffa,Tkms,kgqrq,Tjhj) "
                           "select lpad(g::text,6,'0'),lpad(g::text,6,'0'),'69'||lpad(g::text,11,'0'),'商品'||g,"
                           "case g%5 when 0 then '饭食' when 1 then '汤类' when 2 then '粉面' when 3 then '小食' else '饮品' end,"
                           "'个',9.9,8.8,100,'N','N','N','21261118',5 from generate_series(1,") +
            QString::number(Products()) + QStringLiteral(") g"));
        // Card 7 becomes 00000007 with birthday month 08 (7%12+1) and day 08 (7%28+1). Days stop
        // at 28 so that the day exists in every month, and every third card is marked 农历.
        Run(QStringLiteral("insert into hyk (kh,zt,name,srcn,sry,srr,je,jf,jffa,drqs,ppid) "
                           "select lpad(g::text,8,'0'),'正常','会员'||g,case g%3 when 0 then '农历' else '公历' end,"
                           "lpad((g%12+1)::text,2,'0'),lpad((g%28+1)::text,2,'0'),100,0,1,'20301231','qv01' "
                           "from generate_series(1,100000) g"));
        // Refreshes the planner's statistics after the bulk inserts, so that plans are chosen for
        // the tables' real sizes.
        Run(QStringLiteral("analyze"));
    }
};

// Built on the first call and then shared by the benchmarks that follow. It is never deleted, so
// no destructor runs at program exit. A benchmark that adds rows has to take them out again, or
// the next one measures different data.
ListsStore &Store() {
    static ListsStore *s = new ListsStore;
    return *s;
}

}  // namespace

static void BM_ProductListOf30000(benchmark::State &state) {
    Store();
    // The counters are read on both sides of the loop and the difference divided by the
    // iterations, which gives the statements and round trips of one opening.
    const DbCounts before = DbCountsNow();
    for (auto _ : state) cataloguelist::OpenProducts(dmsz->products, QStringLiteral("全部"));
    const DbCounts after = DbCountsNow();
    state.counters["statements"] = double(after.statements - before.statements) / double(state.iterations());
    state.counters["round_trips"] = double(after.roundTrips - before.roundTrips) / double(state.iterations());
    state.counters["products"] = dmsz->products->RecordCount();
}
BENCHMARK(BM_ProductListOf30000)->Unit(benchmark::kMillisecond);

// The product page shown: its categories, the list and the grid over it
// painted once (the grid reads the rest of the list as it is scrolled).
static void BM_ProductPageShownOf30000(benchmark::State &state) {
    Store();
    Session().UserNo = QStringLiteral("0001");
    // Adds the row for the user set above only when it is missing, so an existing one is not
    // doubled.
    Run(QStringLiteral("insert into kcuser (bh) select '0001' where not exists (select 1 from kcuser where bh='0001')"));
    modal::SetHandler([](QDialog *) { return IDOK; });  // a box never waits here
    ProductPage page(nullptr, QStringLiteral("商品编辑"));
    page.resize(1200, 800);
    for (auto _ : state) {
        page.ShellShown();
        page.productGrid->grab();
        benchmark::DoNotOptimize(ProductPage::DataSet()->RowsRead());
    }
    modal::SetHandler(nullptr);
    // the grid scrolled to its end lists every product
    QAbstractItemModel *grid = page.productGrid->model();
    while (grid->canFetchMore(QModelIndex())) grid->fetchMore(QModelIndex());
    // The model hands out rows in batches, so the count is compared only once it has no more to
    // fetch. The expected number follows the scale.
    if (grid->rowCount() != Products()) state.SkipWithError("not every product listed");
}
// Fixed at one iteration, so the time is that of the page's first showing and is not averaged with
// later ones.
BENCHMARK(BM_ProductPageShownOf30000)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_MemberSheetOf10000(benchmark::State &state) {
    Store();
    SheetRows sheet;
    sheet.rows << QStringList{QStringLiteral("卡号"), QStringLiteral("姓名"), QStringLiteral("性别"), QStringLiteral("阳历农历"),
                              QStringLiteral("生日月"), QStringLiteral("生日日"), QStringLiteral("余额"), QStringLiteral("积分"),
                              QStringLiteral("到期日期"), QStringLiteral("开卡日期"), QStringLiteral("状态"), QStringLiteral("电话1"),
                              QStringLiteral("电话2"), QStringLiteral("积分方案"), QStringLiteral("会员等级"), QStringLiteral("密码"),
                              QStringLiteral("开卡人")};
    // Numbers run from 70000000 to 70009999. The generated cards end at 00100000, so the two
    // ranges cannot meet and the delete below can pick out the imported cards by their leading 7.
    for (int i = 0; i < 10000; ++i)
        sheet.rows << QStringList{QStringLiteral("7%1").arg(i, 7, 10, QLatin1Char('0')), QStringLiteral("会员"), QStringLiteral("男"),
                                  QStringLiteral("阳历"), QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("100"),
                                  QStringLiteral("0"), QStringLiteral("20301231"), QStringLiteral("20260101"), QStringLiteral("正常"),
                                  QStringLiteral("13800000000"), QString(), QStringLiteral("1"), QStringLiteral("黄金卡"), QString(),
                                  QStringLiteral("店长")};
    for (auto _ : state) {
        const memberpage::ImportOutcome o = memberpage::ImportSheet(sheet, false, dm->conn, [] { return true; });
        if (o.inserted != 10000) state.SkipWithError(o.message.toStdString().c_str());
        // The clean-up is kept out of the measured time. Without it the next pass would import
        // cards that are already in the table.
        state.PauseTiming();
        Run(QStringLiteral("delete from hyk where kh like '7%'"));
        Run(QStringLiteral("delete from DataUpload"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemberSheetOf10000)->Unit(benchmark::kMillisecond);

static void BM_BirthdayCountOver100000(benchmark::State &state) {
    Store();
    // A fixed date keeps the work the same on whatever day the benchmark runs.
    const QDate today(2026, 12, 20);
    for (auto _ : state) {
        const QStringList found = birthdays::FindBirthdays(dm->conn, nullptr, QStringLiteral("qv01"), today, 30);
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_BirthdayCountOver100000)->Unit(benchmark::kMillisecond);
