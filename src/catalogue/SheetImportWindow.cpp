/*
 * Runs the spreadsheet import on screen: a workbook is read into an editable grid, checked, and
 * written through the sheetimport functions. The text of the sheetKind label switches between
 * products and purchases, so an opener calls PrepareGrid and sets that label before ShowModal,
 * because FormShow goes straight on to the file dialog. Checks and imports take a fresh copy of
 * the grid through GridCells, so whatever the user typed over the loaded cells counts. A failed
 * check comes back as a Problem, whose text and position ShowProblem copies into the Highlight
 * fields that the cell painter reads.
 */
#include "catalogue/SheetImportWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <cmath>

#include "access/Rights.h"
#include "catalogue/StockStore.h"
#include "catalogue/ProductEditor.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Application.h"
#include "platform/Modal.h"
#include "platform/SheetRead.h"
#include "shared/Clock.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tlead)

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 700;

// The purchase window reaches the import through the stock hooks.
[[maybe_unused]] const bool hooked = [] {
    // The assignment is a side effect of initialising the variable, so the hook is set without a
    // call from elsewhere; the variable's value is not used.
    StockHooks().openPurchaseSheet = [] { OpenPurchaseSheetImport(); };
    return true;
}();

// Cells drawn centred on one line; the highlighted ones blue with white text
// from their top left corner.
class HighlightCells : public QStyledItemDelegate {
public:
    explicit HighlightCells(Tlead *w) : QStyledItemDelegate(w), m_w(w) {}
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override {
        const QString text = i.data().toString();
        // A cell is lit by its text, which can light several equal cells at once, or by its
        // position. HighlightRow counts grid rows with the headers as row 0, so HighlightRow 3 is
        // model row 2.
        const bool lit = text == m_w->HighlightText || (i.row() + 1 == m_w->HighlightRow && i.column() == m_w->HighlightCol);
        if (!lit) {
            QStyleOptionViewItem opt(o);
            opt.displayAlignment = Qt::AlignCenter;
            QStyledItemDelegate::paint(p, opt, i);
            return;
        }
        // The base paint is bypassed here, so a lit cell stays blue even when it is also the
        // selected one, which ShowProblem makes it.
        p->save();
        p->fillRect(o.rect, QColor(0, 0, 255));
        p->setPen(Qt::white);
        p->drawText(o.rect.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        p->restore();
    }

private:
    Tlead *m_w;
};

QPushButton *ActionButton(QWidget *parent, const QString &name, const QString &caption, const QRect &r,
                          const QString &style) {
    QPushButton *b = touch::MakeButton(parent, name, caption, style);
    b->setGeometry(r);
    return b;
}

}  // namespace

Tlead::Tlead() : TCatalogueDialog(nullptr, QStringLiteral("lead"), S("批量导入进货商品"), kW, kH, 0) {
    setWindowTitle(S("导入数据"));
    // A default-constructed HighlightText would equal the text of every blank cell and light them
    // all, so it starts with the text that stands for none.
    HighlightText = sheetimport::NoHighlight();

    sheetKind = new QLabel(this);
    sheetKind->setObjectName(QStringLiteral("sheetKind"));
    sheetKind->setGeometry(16, 62, 250, 56);
    sheetKind->setStyleSheet(QStringLiteral("QLabel{font-size:20px;font-weight:bold;color:%1;background:transparent;}")
                                .arg(QLatin1String(touch::kBlueDark)));
    chooseSheetButton = ActionButton(this, QStringLiteral("chooseSheetButton"), S("重新选择导入表格"), QRect(282, 62, 230, 56),
                               touch::SecondaryStyle() + QStringLiteral("QPushButton{font-size:19px;}"));
    checkButton = ActionButton(this, QStringLiteral("checkButton"), S("检查数据合法性"), QRect(524, 62, 220, 56),
                               touch::PrimaryStyle() + QStringLiteral("QPushButton{font-size:19px;}"));
    importButton = ActionButton(
        this, QStringLiteral("importButton"), S("导入数据"), QRect(756, 62, 228, 56),
        QStringLiteral("QPushButton{background:" TOUCH_GO ";color:white;border:none;border-radius:4px;font-size:19px;"
                       "font-weight:bold;}QPushButton:pressed{background:" TOUCH_GO_DARK ";}QPushButton:disabled{background:#a5c8a7;}"));

    sheetGrid = new QTableWidget(0, 0, this);
    sheetGrid->setObjectName(QStringLiteral("sheetGrid"));
    sheetGrid->setGeometry(16, 130, 968, 554);
    // Column 0 already carries the row number.
    sheetGrid->verticalHeader()->hide();
    sheetGrid->verticalHeader()->setDefaultSectionSize(34);
    sheetGrid->horizontalHeader()->setMinimumHeight(38);
    // The view does not own its delegate; the window passed in is its parent and deletes it.
    sheetGrid->setItemDelegate(new HighlightCells(this));
    sheetGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    sheetGrid->setStyleSheet(QStringLiteral(
        "QTableWidget{background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";font-size:16px;gridline-color:#d5dce6;}"
        "QTableWidget::item:selected{background:#dbeafe;color:" TOUCH_TEXT ";}"
        "QHeaderView::section{background:#e3ebf5;color:" TOUCH_TEXT ";font-size:16px;font-weight:bold;border:none;"
        "border-right:1px solid " TOUCH_BORDER ";border-bottom:1px solid " TOUCH_BORDER ";padding:4px;}"));

    progressPanel = new QWidget(this);
    progressPanel->setObjectName(QStringLiteral("progressPanel"));
    progressPanel->setGeometry(230, 300, 540, 130);
    // The id selector keeps the border off the label and the bar inside, which a rule without a
    // selector would reach as well.
    progressPanel->setStyleSheet(
        QStringLiteral("#progressPanel{background:" TOUCH_WHITE ";border:2px solid %1;border-radius:8px;}").arg(QLatin1String(touch::kBlue)));
    progressText = new QLabel(progressPanel);
    progressText->setObjectName(QStringLiteral("progressText"));
    progressText->setGeometry(20, 16, 500, 44);
    progressText->setAlignment(Qt::AlignCenter);
    progressText->setStyleSheet(QStringLiteral("QLabel{font-size:18px;color:" TOUCH_TEXT ";background:transparent;}"));
    progressBar = new QProgressBar(progressPanel);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(20, 70, 500, 36);
    // The bar counts per cent, not rows; ShowProgress converts.
    progressBar->setRange(0, 100);
    progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar{border:1px solid " TOUCH_BORDER ";border-radius:4px;background:" TOUCH_PAGE ";text-align:center;font-size:16px;}"
        "QProgressBar::chunk{background:%1;}").arg(QLatin1String(touch::kBlue)));
    progressPanel->hide();

    auto on = [this](QPushButton *b, void (Tlead::*h)()) {
        OnClick(b, this, [this, h] { (this->*h)(); });
    };
    on(chooseSheetButton, &Tlead::chooseSheetClicked);
    on(checkButton, &Tlead::checkClicked);
    on(importButton, &Tlead::importClicked);
}

void Tlead::PrepareGrid(const QStringList &headers) {
    sheetGrid->clear();
    sheetGrid->setRowCount(0);
    sheetGrid->setColumnCount(headers.size());
    sheetGrid->setHorizontalHeaderLabels(headers);
    sheetGrid->setColumnWidth(0, 60);
    if (headers.size() > 1) sheetGrid->setColumnWidth(1, 150);
    if (headers.size() > 2) sheetGrid->setColumnWidth(2, 180);
    // Wide enough for the header plus 40 pixels, but at least 96: a header of 80 pixels gives 120,
    // one of 50 pixels gives 96.
    for (int c = 3; c < headers.size(); ++c)
        sheetGrid->setColumnWidth(c, std::max(96, QFontMetrics(sheetGrid->font()).horizontalAdvance(headers[c]) + 40));
    // At their minimum widths eight columns take 60 + 150 + 180 + 5 * 96 = 870 of the grid's 968
    // pixels, so the last one is stretched over the rest. A sheet with more columns keeps its own
    // widths.
    sheetGrid->horizontalHeader()->setStretchLastSection(headers.size() <= 8);
}

// The headers go in first, so table row r lands at index r + 1, the numbering that Problem and the
// highlight use.
sheetimport::Cells Tlead::GridCells() const {
    sheetimport::Cells cells;
    QStringList head;
    for (int c = 0; c < sheetGrid->columnCount(); ++c) {
        const QTableWidgetItem *h = sheetGrid->horizontalHeaderItem(c);
        head << (h ? h->text() : QString());
    }
    cells << head;
    for (int r = 0; r < sheetGrid->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < sheetGrid->columnCount(); ++c) {
            // A cell that was never filled has no item; it is read as empty text, so each row
            // still has one entry per column.
            const QTableWidgetItem *i = sheetGrid->item(r, c);
            row << (i ? i->text() : QString());
        }
        cells << row;
    }
    return cells;
}

void Tlead::SetGridCells(const sheetimport::Cells &cells) {
    // The header row gets no table row: three grid rows make two table rows. An empty set would
    // give -1 and is held at 0.
    sheetGrid->setRowCount(std::max(0, int(cells.size()) - 1));
    for (int r = 1; r < cells.size(); ++r)
        for (int c = 0; c < sheetGrid->columnCount(); ++c) {
            // value(c) gives empty text when a row is shorter than the grid. The table takes
            // ownership of the item and deletes the one it replaces.
            auto *item = new QTableWidgetItem(cells[r].value(c));
            // The row number is locked so that it keeps naming the grid row a Problem refers to.
            if (c == 0) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            sheetGrid->setItem(r - 1, c, item);
        }
}

void Tlead::ResetHighlight() {
    HighlightText = sheetimport::NoHighlight();
    HighlightRow = HighlightCol = -1;
    // The painter reads plain fields, so a change to them shows only once a repaint is requested.
    sheetGrid->viewport()->update();
}

void Tlead::ShowProblem(const sheetimport::Problem &p) {
    HighlightText = p.highlightText;
    HighlightRow = p.row;
    HighlightCol = p.col;
    // A problem without a cell has row -1 and moves nothing. One with a row but no column selects
    // column 0.
    if (p.row >= 1 && p.row <= sheetGrid->rowCount()) {
        sheetGrid->setCurrentCell(p.row - 1, std::max(0, p.col));
        sheetGrid->scrollTo(sheetGrid->model()->index(p.row - 1, std::max(0, p.col)));
    }
    // Requested before the message opens, so the lit cell is painted behind it while the user
    // reads.
    sheetGrid->viewport()->update();
    if (p.plain) MessageBox(this, p.text, app::Title(), MB_OK);
    else catui::Info(this, p.text);
}

// Reports a failure itself, so callers need only the result; a pass also removes the highlight of
// an earlier failure.
bool Tlead::ValidateProductSheet() {
    const sheetimport::Problem p = sheetimport::CheckProductSheet(dm->conn, GridCells(), qclock::Now().date());
    if (p.Failed()) {
        ShowProblem(p);
        return false;
    }
    ResetHighlight();
    return true;
}

bool Tlead::ValidateStockInSheet() {
    const sheetimport::Problem p = sheetimport::CheckStockInSheet(dm->conn, GridCells());
    if (p.Failed()) {
        ShowProblem(p);
        return false;
    }
    ResetHighlight();
    return true;
}

void Tlead::FormShow() {
    progressText->clear();
    ResetHighlight();
    sheetGrid->setFocus();
    importButton->setEnabled(true);
    titleCloseButton->setEnabled(true);
    progressPanel->hide();
    progressBar->setValue(0);
    // Comes last because the file dialog holds execution here until it is answered. Cancelling it
    // leaves the window open with the grid as PrepareGrid set it up.
    chooseSheetClicked();
}

void Tlead::FormClose() {
    // With the label empty, checkClicked and importClicked match neither kind and do nothing until
    // an opener sets it again.
    sheetKind->clear();
    TCatalogueDialog::FormClose();
}

void Tlead::chooseSheetClicked() {
    QFileDialog dlg(this, S("xls選擇"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setNameFilters({S("Excel File(*.xls *.xlsx)")});
    dlg.setDefaultSuffix(QStringLiteral("xls"));
    // Cancelling keeps the rows already in the grid.
    if (modal::RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const QString path = dlg.selectedFiles().first();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, the failed load included.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The workbook is read completely into this copy first, so a load that throws leaves the grid
    // as it was.
    sheetimport::Cells cells;
    try {
        // The headers now in the grid are handed over, so one call serves both sheet kinds.
        cells = sheetimport::LoadWorkbook(path, GridCells().value(0));
    } catch (const ESheetError &e) {
        catui::Error(this, e.Message());
        return;
    }
    SetGridCells(cells);
    // The old highlight belonged to the sheet just replaced.
    ResetHighlight();
}

void Tlead::EnableControls(bool on) {
    // The casts give the list a single element type; the range loop could not deduce one from
    // mixed pointer types.
    for (QWidget *w : {static_cast<QWidget *>(importButton), static_cast<QWidget *>(titleCloseButton),
                       static_cast<QWidget *>(checkButton), static_cast<QWidget *>(chooseSheetButton)})
        w->setEnabled(on);
}

void Tlead::checkClicked() {
    const QString kind = sheetKind->text();
    const bool products = kind == sheetimport::ProductKind();
    if (!products && kind != sheetimport::StockInKind()) return;
    EnableControls(false);
    // Enables the buttons again even when the check throws.
    const auto enable = qScopeGuard([this] { EnableControls(true); });
    // The validators have already shown any failure, so only success is announced here.
    if (products ? ValidateProductSheet() : ValidateStockInSheet())
        catui::Info(this, products ? S("检查完毕，所有数据合法，可以导入。") : S("检查完毕，所有进货数据合法，可以导入。"));
}

// The import writes products or stock: its right is checked again here, where it runs.
void Tlead::importClicked() {
    const QString kind = sheetKind->text();
    if (kind == sheetimport::ProductKind()) {
        if (CheckUserRight(Session().UserNo, S("导入商品表格"))) Import(true);
    } else if (kind == sheetimport::StockInKind()) {
        if (CheckUserRight(Session().UserNo, S("导入进货表格"))) Import(false);
    }
}

void Tlead::ShowProgress(const QString &text, int r, int total) {
    progressText->setText(text);
    // Row 2 of 3 gives 66.67, rounded to 67. The lower bound of 1 avoids dividing by zero when
    // there are no rows.
    progressBar->setValue(int(std::lround(r * 100.0 / std::max(1, total))));
    // The import blocks the event loop, so the panel must be drawn at once; a queued update would
    // wait until the import is over.
    progressPanel->repaint();
}

// Expects the right to have been checked by importClicked. A refused check or a stopped import
// leaves the window open so the user can correct cells and try again; only a finished import
// closes it.
void Tlead::Import(bool products) {
    importButton->setEnabled(false);
    titleCloseButton->setEnabled(false);
    // Declared before the guard that holds a reference to it, so it is still alive when the guard
    // runs.
    bool closing = false;
    // Runs on every return. Closing comes after the reset, so the window is left in its idle
    // state.
    const auto restore = qScopeGuard([this, &closing] {
        importButton->setEnabled(true);
        titleCloseButton->setEnabled(true);
        progressPanel->hide();
        progressBar->setValue(0);
        if (closing) close();
    });
    progressText->setText(S("正在检查数据的合法性，请耐心等待。"));
    if (!(products ? ValidateProductSheet() : ValidateStockInSheet())) return;
    progressBar->setValue(0);
    progressPanel->show();
    // The panel overlaps the grid and has to lie above it.
    progressPanel->raise();
    const QString doing = products ? S("正在导入商品资料：已经导入") : S("正在导入进货资料：已经导入");
    // Capturing by reference is enough, since the callback is used only while the import call
    // below is running.
    const auto progress = [this, &doing](int r, int total) {
        ShowProgress(doing + QString::number(r) + S("条，总共") + QString::number(total) + S("条。"), r, total);
    };
    const sheetimport::Cells cells = GridCells();
    const QDate today = qclock::Now().date();
    const sheetimport::ImportResult res =
        products ? sheetimport::ImportProducts(dm->conn, cells, Session(), today, progress)
                 : sheetimport::ImportStockIn(dm->conn, cells, Session(), today, progress);
    progressPanel->hide();
    if (res.problem.Failed()) {  // another till changed the products since the check
        ShowProblem(res.problem);
        return;
    }
    if (!res.error.isEmpty()) {
        catui::Info(this, res.error);
        return;
    }
    // These rows failed singly while the import as a whole stood, so they are reported before the
    // totals.
    for (const QString &m : res.rowMessages) catui::Info(this, m);
    // A sheet that added nothing, such as one holding only sample rows, gets no success message.
    if (products && res.added > 0)
        catui::Info(this, S("本次成功导入") + QString::number(res.added) + S("个新商品。"));
    if (!products && res.added + res.updated > 0)
        catui::Info(this, S("本次成功更新") + QString::number(res.updated) + S("个商品进货信息；导入") +
                              QString::number(res.added) + S("个新商品。"));
    // Reached only after a finished import; the hook is optional and is tested before the call.
    if (CatalogueHooks().refreshConsoleProducts) CatalogueHooks().refreshConsoleProducts();
    closing = true;
}

bool OpenProductSheetImport() {
    if (!CheckUserRight(Session().UserNo, S("导入商品表格"))) return false;
    auto *w = static_cast<Tlead *>(EnsureWindow(QStringLiteral("Tlead")));
    w->PrepareGrid(sheetimport::ProductHeaders());
    w->sheetKind->setText(sheetimport::ProductKind());
    w->ShowModal();
    // True says that the window was shown, not that rows were imported.
    return true;
}

// No right is asked here; importClicked still asks for it before anything is written.
void OpenPurchaseSheetImport() {
    auto *w = static_cast<Tlead *>(EnsureWindow(QStringLiteral("Tlead")));
    w->PrepareGrid(sheetimport::StockInHeaders());
    w->sheetKind->setText(sheetimport::StockInKind());
    w->ShowModal();
}
