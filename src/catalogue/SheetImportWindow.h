#pragma once
// The spreadsheet import window "导入数据": loads the first sheet of a
// workbook into an editable grid, checks every row, highlights the first
// failing cell and writes the rows (the product sheet: new products; the
// purchase sheet: confirmed purchases). The kind label decides which; the
// rules are sheetimport (SheetImportStore.h).
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "catalogue/SheetImportStore.h"
#include "ui/LazyWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

class Tlead : public TCatalogueDialog {
    Q_OBJECT
public:
    Tlead();

    QLabel *sheetKind;             // the sheet kind: "商品资料表格" / "商品进货表格"
    QTableWidget *sheetGrid;  // headers in the header row; table row r-1 holds grid row r
    QPushButton *chooseSheetButton;     // 重新选择导入表格
    QPushButton *checkButton;     // 检查数据合法性
    QPushButton *importButton;     // 导入数据
    QWidget *progressPanel;            // the progress panel
    QLabel *progressText;
    QProgressBar *progressBar;

    QString HighlightText;
    int HighlightRow = -1, HighlightCol = -1;  // grid row (the "序列" number) and column

    // Empties the grid and sets its columns (headers[0] is "序列").
    void PrepareGrid(const QStringList &headers);
    // The grid as the checks read it: row 0 the headers, then every row.
    sheetimport::Cells GridCells() const;
    void SetGridCells(const sheetimport::Cells &cells);
    // Shows a failed check: the box, the highlight and the current row.
    void ShowProblem(const sheetimport::Problem &p);
    void ResetHighlight();

    bool ValidateProductSheet();
    bool ValidateStockInSheet();

    void FormShow() override;
    void FormClose() override;
    void chooseSheetClicked();
    void checkClicked();
    void importClicked();

private:
    void EnableControls(bool on);
    void ShowProgress(const QString &text, int r, int total);
    void Import(bool products);
};

inline constexpr LazyWindow<Tlead> lead{};

// The back office's "导入数据" of the product pages: the rights check, the
// grid prepared for the product sheet and the window shown modally. The
// caller reloads its own product list afterwards. False when refused.
bool OpenProductSheetImport();
// The purchase window's "从EXCEL表批量导入进货" (which checks the right
// itself): the grid prepared for the purchase sheet, the window shown.
void OpenPurchaseSheetImport();
