// The product finder's keystroke and the save of an edited product with its
// rename cascade, on a catalogue of 30,000 products.
#include <benchmark/benchmark.h>

#include "catalogue/ProductStore.h"
#include "catalogue/ProductFinder.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/TestDb.h"

namespace {

// Product n gets id n and code n+10000. The first one is therefore 000001 with code 010001, named
// 鸡腿饭1 at price 11, and it is the product the save benchmark edits.
struct Catalogue {
    QString db;
    Catalogue() {
        db = testdb::CreateDatabase();
        CreateDataModules();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        Session().TillName = QStringLiteral("POS1");
        Session().StoreId = QStringLiteral("900001");
        Session().SyncMode = 1;
        // 30,000 products: barcodes 6901..., names and pinyin codes of a shop
        dm->conn->Execute(QStringLiteral(
            "insert into zcp (id,bh,tm,mc,dw,ggfs,bm,jg,py,qpy,t9num,tjbm1,mrzk) "
            "select lpad(n::text,6,'0'), lpad((n+10000)::text,6,'0'), '6901'||lpad(n::text,9,'0'), "
            "(array['牛肉','鸡腿','叉烧','排骨','鱼片'])[1+n%5]||'饭'||n, '份', '常规规格', '饭食', 10+n%20, "
            "(array['NR','JT','CS','PG','YP'])[1+n%5]||'FAN'||n, 'X', '1', '厨部', 100 "
            "from generate_series(1,30000) n"));
        // Every row names 010001 as zbh, so the product being saved has 200 rows here that carry
        // its code.
        for (int i = 0; i < 200; ++i)
            dm->conn->Execute(QStringLiteral("insert into taocan (zbh,zmc,cbh,cmc,xh,sl) values ('010001',:z,'010002',:c,'01',1)"),
                              {{"z", QStringLiteral("套餐%1").arg(i)}, {"c", QStringLiteral("配件%1").arg(i)}});
        dm->conn->Execute(QStringLiteral("analyze"));
    }
};

Catalogue &Store() {
    // Built once and kept for both benchmarks, outside their timed loops. Renames made by the save
    // benchmark stay in it.
    static Catalogue *c = new Catalogue;
    return *c;
}

}  // namespace

static void BM_FinderKeystroke(benchmark::State &state) {
    Store();
    // The benchmark's argument indexes this array, so DenseRange below must end at its last
    // element. The texts differ in how much they fit: NR begins the py code of 6,000 products,
    // while 6901 begins all 30,000 generated barcodes.
    static const char *const texts[] = {"NR", "牛肉", "6901", "6"};
    const QString text = QString::fromUtf8(texts[state.range(0)]);
    TADOQuery q(dm->conn);
    for (auto _ : state) {
        finder::Search(&q, text);
        benchmark::DoNotOptimize(q.RecordCount());
    }
    // Reads the count left by the last search, so the label shows how many rows that text
    // returned.
    state.SetLabel(text.toStdString() + " rows " + std::to_string(q.RecordCount()));
}
BENCHMARK(BM_FinderKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

static void BM_SaveEditedProduct(benchmark::State &state) {
    Store();
    TADOQuery ds(dm->conn);
    ds.SetSQL(QStringLiteral("select * from zcp where bh='010001'"));
    ds.Open();
    int n = 0;
    QString name = ds.FieldByName(QStringLiteral("mc")).AsString();
    for (auto _ : state) {
        // The counter makes a new name for each pass (改名饭1, 改名饭2), so each save is a real rename
        // and not a save of unchanged text.
        const QString next = QStringLiteral("改名饭%1").arg(++n);
        ds.Edit();
        ds.SetFieldValue(QStringLiteral("mc"), next);
        productstore::SaveInput in;
        in.values.bh = QStringLiteral("010001");
        in.values.tm = ds.FieldByName(QStringLiteral("tm")).AsString();
        in.values.mc = next;
        in.values.py = QStringLiteral("GMFAN");
        in.values.dw = QStringLiteral("份");
        in.values.bm = QStringLiteral("饭食");
        in.values.tjbm1 = QStringLiteral("厨部");
        in.values.ggfs = QStringLiteral("常规规格");
        in.values.jg = QStringLiteral("12");
        // Old code and barcode equal the new ones, which leaves the name as the only one of the
        // three that changes.
        in.oldCode = QStringLiteral("010001");
        in.oldBarcode = in.values.tm;
        in.oldName = name;
        if (!productstore::Save(&ds, in, Session()).saved) state.SkipWithError("save refused");
        // The next pass must give the name just saved as its old name.
        name = next;
    }
}
BENCHMARK(BM_SaveEditedProduct)->Unit(benchmark::kMillisecond);
