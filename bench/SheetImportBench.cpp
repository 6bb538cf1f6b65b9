// The spreadsheet import and the batch editor on a catalogue of 30,000
// products: loading a 10,000-row product sheet (.xls and .xlsx), checking it,
// importing it; a 10,000-row purchase sheet; a batch update of 10,000
// products. Targets: load 2 s, check 3 s, product import 8 s, purchase
// import 10 s, batch update 3 s.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "catalogue/BatchEditStore.h"
#include "catalogue/SheetImportStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/SheetRead.h"
#include "platform/SheetWrite.h"
#include "support/TestDb.h"
#include "support/XlsxWriter.h"

namespace {

// Sets the size of both sheets and the number of ticked products, and the results are checked
// against it. It must not exceed the 30,000 products in the catalogue, because purchases and the
// batch update address existing ones.
constexpr int kRows = 10000;
// Passed in as the current day, so the checks give the same outcome whenever the benchmark runs.
const QDate kToday(2026, 12, 12);

// A fresh database with 30,000 products (codes 010001.., barcodes 6901...).
void FreshCatalogue() {
    // Remembers the database of the previous call. A later call closes the connection and drops
    // that database before it creates its own, so at most one exists at a time.
    static QString db;
    if (!db.isEmpty()) {
        dm->conn->Close();
        testdb::DropDatabase(db);
    }
    db = testdb::CreateDatabase();
    CreateDataModules();
    dm->conn->ConnectionString = testdb::ConnectionString(db);
    dm->conn->Open();
    // The import and the batch update receive this session, so it is set again along with each new
    // catalogue.
    Session().TillName = QStringLiteral("POS1");
    Session().StoreId = QStringLiteral("900001");
    Session().BusinessDate = QStringLiteral("20261212");
    Session().SyncMode = 1;
    // Product n has id n and code n + 10000: product 1 is id 000001, code 010001, barcode
    // 6901000000001. The two numbers differ, so mixing up id and code would hit the wrong product.
    dm->conn->Execute(QStringLiteral(
        "insert into zcp (id,bh,tm,mc,dw,ggfs,bm,jg,py,qpy,t9num,tjbm1,mrzk,kc) "
        "select lpad(n::text,6,'0'), lpad((n+10000)::text,6,'0'), '6901'||lpad(n::text,9,'0'), "
        "'商品'||n, '份', '常规规格', '饭食', 10+n%20, 'SP'||n, 'X', '1', '厨部', 100, 50 "
        "from generate_series(1,30000) n"));
    // Gives the planner statistics for the new table, so that the timings do not depend on
    // autovacuum.
    dm->conn->Execute(QStringLiteral("analyze"));
}

// 10,000 new products (barcodes 6902...), or purchases of existing ones.
ExportSource ProductSheet() {
    ExportSource s;
    const QStringList headers = sheetimport::ProductHeaders();
    // Leaves out the first header, so column 0 in the function below is the second one in
    // ProductHeaders.
    s.captions = headers.mid(1);
    s.rows = kRows;
    s.value = [](int r, int c) -> QVariant {
        switch (c) {
        // The catalogue's barcodes begin with 6901, so none of these is known to it and every row
        // is a new product.
        case 0: return QStringLiteral("6902%1").arg(r, 9, 10, QLatin1Char('0'));
        case 1: return QStringLiteral("新商品%1号").arg(r);
        case 2: return QStringLiteral("饮品");
        case 3: return QStringLiteral("瓶");
        case 4: return 3.5 + r % 100;
        case 6: return qint64(r % 250);
        case 12: return qint64(20271231);
        // The columns not listed stay empty, as an invalid variant.
        default: return QVariant();
        }
    };
    return s;
}

// Built directly as text cells without a workbook, because only the import is timed with it. Row r
// carries the barcode and the name of product r in the catalogue, so it starts at 1 as the
// catalogue does. The header row comes first.
sheetimport::Cells PurchaseSheet() {
    sheetimport::Cells cells{sheetimport::StockInHeaders()};
    for (int r = 1; r <= kRows; ++r)
        cells << QStringList{QString::number(r), QStringLiteral("6901%1").arg(r, 9, 10, QLatin1Char('0')),
                             QStringLiteral("商品%1").arg(r), QString(), QString(), QStringLiteral("12"),
                             QStringLiteral("6.5"), QString::number(1 + r % 7)};
    return cells;
}

void BM_LoadProductSheet(benchmark::State &state) {
    QTemporaryDir dir;
    // Argument 1 selects .xls and argument 0 .xlsx. Both files hold the same rows, so the two
    // timings can be compared.
    const bool xls = state.range(0) == 1;
    const QString path = dir.filePath(xls ? QStringLiteral("p.xls") : QStringLiteral("p.xlsx"));
    const ExportSource src = ProductSheet();
    if (xls) {
        WriteExport(path, ExportFormat::Xls, src);
    } else {
        XlsxRows rows;
        QVector<XlsxCell> head;
        for (const QString &c : src.captions) head << XlsxCell::T(c);
        rows << head;
        for (int r = 0; r < src.rows; ++r) {
            QVector<XlsxCell> row;
            for (int c = 0; c < src.captions.size(); ++c) {
                const QVariant v = src.value(r, c);
                row << (v.isNull() ? XlsxCell{} : v.typeId() == QMetaType::QString ? XlsxCell::T(v.toString())
                                                                                   : XlsxCell::N(v.toDouble()));
            }
            rows << row;
        }
        WriteXlsx(path, {{QStringLiteral("Sheet1"), rows}});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sheetimport::LoadWorkbook(path, sheetimport::ProductHeaders()).size());
    state.SetLabel(xls ? "xls" : "xlsx");
}
BENCHMARK(BM_LoadProductSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One catalogue and one loaded sheet serve all iterations. The rows are meant to pass, so each
// check has to go through the whole sheet, and a reported problem makes the run an error.
void BM_CheckProductSheet(benchmark::State &state) {
    FreshCatalogue();
    QTemporaryDir dir;
    WriteExport(dir.filePath(QStringLiteral("p.xls")), ExportFormat::Xls, ProductSheet());
    const sheetimport::Cells cells = sheetimport::LoadWorkbook(dir.filePath(QStringLiteral("p.xls")), sheetimport::ProductHeaders());
    for (auto _ : state) {
        const sheetimport::Problem p = sheetimport::CheckProductSheet(dm->conn, cells, kToday);
        if (p.Failed()) state.SkipWithError(p.text.toStdString().c_str());
    }
}
BENCHMARK(BM_CheckProductSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportProductSheet(benchmark::State &state) {
    QTemporaryDir dir;
    WriteExport(dir.filePath(QStringLiteral("p.xls")), ExportFormat::Xls, ProductSheet());
    // Loaded once, so reading the workbook is not part of the import's time.
    const sheetimport::Cells cells = sheetimport::LoadWorkbook(dir.filePath(QStringLiteral("p.xls")), sheetimport::ProductHeaders());
    DbCounts spent;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a new catalogue: the import adds the sheet's barcodes, and a second
        // run on the same database would meet them as existing products.
        FreshCatalogue();
        state.ResumeTiming();
        // Taken after the catalogue is rebuilt, so that its statements are not charged to the
        // import.
        const DbCounts before = DbCountsNow();
        const sheetimport::ImportResult res = sheetimport::ImportProducts(dm->conn, cells, Session(), kToday);
        spent.statements += DbCountsNow().statements - before.statements;
        spent.roundTrips += DbCountsNow().roundTrips - before.roundTrips;
        // A failure may be reported as an error or as a problem in the sheet, so both texts are
        // joined to show whichever is filled.
        if (!res.Done()) state.SkipWithError((res.error + res.problem.text).toStdString().c_str());
    }
    state.counters["statements"] = double(spent.statements) / double(state.iterations());
    state.counters["round_trips"] = double(spent.roundTrips) / double(state.iterations());
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ImportProductSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportPurchaseSheet(benchmark::State &state) {
    const sheetimport::Cells cells = PurchaseSheet();
    // One catalogue is enough here. The rows refer to existing products, so the second iteration
    // can update the same ones again.
    FreshCatalogue();
    for (auto _ : state) {
        const sheetimport::ImportResult res = sheetimport::ImportStockIn(dm->conn, cells, Session(), kToday);
        // Besides success, every row must have updated a product; a barcode that found none would
        // otherwise go unnoticed.
        if (!res.Done() || res.updated != kRows) state.SkipWithError((res.error + res.problem.text).toStdString().c_str());
    }
}
BENCHMARK(BM_ImportPurchaseSheet)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BatchUpdate(benchmark::State &state) {
    FreshCatalogue();
    QSet<QString> ticked;
    // Products are ticked by code, not by id: 010001 to 020000, the first 10,000 of the catalogue.
    for (int n = 1; n <= kRows; ++n) ticked.insert(QStringLiteral("%1").arg(n + 10000, 6, 10, QLatin1Char('0')));
    // Only these three fields are given values; the others stay as a new Fields object has them.
    batchedit::Fields f;
    f.mrzk = QStringLiteral("88");
    f.ggfs = QStringLiteral("常规规格");
    f.jg = QStringLiteral("9.9");
    for (auto _ : state) {
        bool queued = false;
        // From the second iteration on the products already hold these values, and the returned
        // count must still be 10,000.
        if (batchedit::Update(dm->conn, ticked, f, Session(), queued) != kRows) state.SkipWithError("not every product");
    }
}
BENCHMARK(BM_BatchUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
