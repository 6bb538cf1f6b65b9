#pragma once
// The rules of the spreadsheet import, callable without the window: loading
// a workbook into grid rows, the checks of the product sheet and of the
// purchase sheet, and the two imports.
//
// Grid rows: row 0 holds the headers, column 0 the row number ("序列"); grid
// row r is sheet row r + 1 and grid column c sheet column c. Every cell is
// trimmed before it is checked or stored; lengths count GBK bytes.
//
// Both imports run the checks again and write every row in one transaction:
// the product sheet under the product-numbering lock (codes and positions
// drawn once and counted on in memory), the purchase sheet with the stock
// raised relative to each locked product row, so sales of other tills in
// between are kept. Nothing is written unless the whole import stands.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class TADOConnection;
struct TillSession;

namespace sheetimport {

using Cells = QVector<QStringList>;

// The two sheet kinds (the window's kind label).
QString ProductKind();   // "商品资料表格"
QString StockInKind();   // "商品进货表格"
QStringList ProductHeaders();  // "序列", "条码", ... "商品过期日期"
QStringList StockInHeaders();  // "序列", "条码", ... "进货数"
// A row under this name is a sample: checked, never imported.
QString SampleName();  // "导入范例"
// The highlight text that stands for none.
QString NoHighlight();  // "高亮提示文本内容"

// The grid rows of the first sheet of a workbook (.xls or .xlsx): as many
// rows as column A has non-empty cells from the top (the header row
// included); the data cells of `columns` - 1 columns; column 0 numbered.
// Row 0 keeps `headers`. Throws ESheetError (platform/SheetRead.h).
Cells LoadWorkbook(const QString &path, const QStringList &headers);

// The first failing cell of a check, or none.
struct Problem {
    QString text;             // the message; empty when the sheet passed
    bool plain = false;       // shown in the plain message dialog, not the "信息" box
    int row = -1, col = -1;   // the highlighted cell (-1: none)
    QString highlightText;    // every cell holding it is highlighted (NoHighlight(): none)
    bool Failed() const { return !text.isEmpty(); }
};

// The checks stop at the first failing cell. `today` is the computer's date.
Problem CheckProductSheet(TADOConnection *conn, const Cells &cells, const QDate &today);
Problem CheckStockInSheet(TADOConnection *conn, const Cells &cells);

// A typed number rounded to two decimals on its decimal text ("2.345" gives
// 2.35, not 2.34 from the nearest double); half up, a negative value cut.
// Text that is no number gives 0.
double RoundMoney(const QString &text);
// The expiry cell as the check reads it: a date cell's "yyyy-mm-dd" becomes "yyyymmdd".
QString ExpiryText(const QString &cell);

struct ImportResult {
    Problem problem;          // the checks refused the sheet: nothing written
    QString error;            // the import stopped ("发生错误！请重新操作..."): nothing written
    QStringList rowMessages;  // failures of single rows that the import went past, in order
    int added = 0;            // new products
    int updated = 0;          // purchases of known products
    bool Done() const { return !problem.Failed() && error.isEmpty(); }
};
// Called for each data row r = 1..total before it is written.
using Progress = std::function<void(int r, int total)>;

// The product sheet: every row but the samples becomes a new product; one
// "zcp" "全表更新" queue row in sync modes 1 and 3.
ImportResult ImportProducts(TADOConnection *conn, const Cells &cells, const TillSession &session, const QDate &today,
                            const Progress &progress = {});
// The purchase sheet: a known barcode books a confirmed purchase and raises
// the stock; an unknown one creates the product first. In sync modes 1 and 3
// "kRh" "修改" (business date) and "zcp" "全表更新" are queued.
ImportResult ImportStockIn(TADOConnection *conn, const Cells &cells, const TillSession &session, const QDate &today,
                           const Progress &progress = {});

}  // namespace sheetimport
