// Workbooks of a supermarket: reading a 10,000-row product sheet in each
// format, and exporting 120,000 bill rows to an Excel workbook. Each should
// stay well under 2 s.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "platform/SheetRead.h"
#include "platform/SheetWrite.h"
#include "support/XlsxWriter.h"

namespace {

// Product sheet: barcode, name, unit, price, stock, category code.
QVariant ProductCell(int r, int c) {
    switch (c) {
    // The base has eleven digits, so the barcode is always 13 long: row 0 gives 6910000000000. The
    // base does not fit a 32-bit int, hence the LL.
    case 0: return QStringLiteral("69%1").arg(10000000000LL + r);
    case 1: return QStringLiteral("商品名称%1号 500g").arg(r);
    case 2: return QStringLiteral("袋");
    case 3: return 3.5 + r % 100;
    case 4: return qint64(r % 250);
    // A category code is text with a leading zero, such as 07 or 012, which would be lost if the
    // cell were a number.
    default: return QStringLiteral("0%1").arg(r % 40);
    }
}

// The cells are computed on demand from row and column, so the source holds no data and gives the
// same sheet each time. The captions are not part of the 10,000 rows.
ExportSource Products() {
    ExportSource s;
    s.captions = {QStringLiteral("条码"), QStringLiteral("品名"), QStringLiteral("单位"), QStringLiteral("售价"),
                  QStringLiteral("库存"), QStringLiteral("类别")};
    s.rows = 10000;
    s.value = ProductCell;
    return s;
}

// The workbook is written before the loop, so the time covers opening and reading only. The
// temporary folder goes away with the function.
void BM_ReadXlsProductSheet(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xls"));
    WriteExport(path, ExportFormat::Xls, Products());
    for (auto _ : state) benchmark::DoNotOptimize(ReadSheet(path, 0).rows.size());
}
BENCHMARK(BM_ReadXlsProductSheet)->Unit(benchmark::kMillisecond);

void BM_ReadXlsxProductSheet(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.xlsx"));
    XlsxRows rows;
    const ExportSource s = Products();
    // Row 0 holds the captions, so data row r ends up in sheet row r + 1, the same layout as an
    // export with a caption row.
    rows.push_back({});
    for (const QString &c : s.captions) rows[0].push_back(XlsxCell::T(c));
    for (int r = 0; r < s.rows; ++r) {
        QVector<XlsxCell> row;
        for (int c = 0; c < s.captions.size(); ++c) {
            const QVariant v = s.value(r, c);
            // The variant's type decides the kind of cell: barcodes and category codes stay text,
            // while prices and stock become numbers.
            row.push_back(v.typeId() == QMetaType::QString ? XlsxCell::T(v.toString()) : XlsxCell::N(v.toDouble()));
        }
        rows.push_back(row);
    }
    WriteXlsx(path, {{QStringLiteral("商品"), rows}});
    for (auto _ : state) benchmark::DoNotOptimize(ReadSheet(path, 0).rows.size());
}
BENCHMARK(BM_ReadXlsxProductSheet)->Unit(benchmark::kMillisecond);

// Bill rows as the console's sales detail grid shows them.
void BM_ExportBillRowsToXls(benchmark::State &state) {
    QTemporaryDir dir;
    ExportSource s;
    s.captions = {QStringLiteral("单号"), QStringLiteral("日期"), QStringLiteral("编号"), QStringLiteral("品名"),
                  QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("收银员"),
                  QStringLiteral("台号")};
    s.rows = 120000;
    // The return type is spelled out because the cases return strings and doubles, and a lambda
    // cannot deduce one type from both.
    s.value = [](int r, int c) -> QVariant {
        switch (c) {
        // Four rows in a row share a bill number: rows 0 to 3 give 261200000000, and the last row,
        // 119999, gives 261200029999.
        case 0: return QStringLiteral("2612%1").arg(r / 4, 8, 10, QLatin1Char('0'));
        // The day runs from 01 to 28, so it is a valid day in any month.
        case 1: return QStringLiteral("202612%1").arg(1 + r % 28, 2, 10, QLatin1Char('0'));
        case 2: return QStringLiteral("%1").arg(r % 30000, 6, 10, QLatin1Char('0'));
        case 3: return QStringLiteral("宫保鸡丁%1").arg(r % 300);
        case 4: return double(1 + r % 3);
        case 5: return 12.5 + r % 20;
        // Repeats the formulas of quantity and unit price so that the three columns agree. Row 4
        // has 2 at 16.5, which makes 33.
        case 6: return (1 + r % 3) * (12.5 + r % 20);
        case 7: return QStringLiteral("收银员%1").arg(r % 5);
        default: return QStringLiteral("A%1").arg(r % 40);
        }
    };
    const QString path = dir.filePath(QStringLiteral("bills.xls"));
    // Each iteration exports all rows to the same path, and the cost of computing the cells is
    // part of the time.
    for (auto _ : state) WriteExport(path, ExportFormat::Xls, s);
}
BENCHMARK(BM_ExportBillRowsToXls)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
