/*
 * Asks for a file and writes the grid's rows to it, reporting the outcome in a message box.
 * GridExportSource turns the view into captions, a row count and a function that reads one cell on
 * demand, so cell values are fetched only while WriteExport asks for them. ExportGrid settles the
 * path and any overwrite question before the rows are loaded, so a cancelled export costs no
 * fetching.
 */
#include "ui/GridExport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>

#include "platform/Modal.h"
#include "platform/ado/Ado.h"

namespace {

// The dialog's file types from the Windows filter text "desc|pattern|...".
QStringList NameFilters() {
    // Descriptions stand at even positions: "a|*.x|b|*.y" gives "a" and "b". A last part without a
    // partner is dropped.
    const QStringList parts = ExportFilterText().split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i];
    return out;
}

// Restoring in the destructor brings the cursor back also when the export throws, before the error
// box appears.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

ExportSource GridExportSource(QTableView *grid) {
    ExportSource src;
    QAbstractItemModel *model = grid->model();
    if (!model) return src;
    QHeaderView *header = grid->horizontalHeader();
    QVector<int> cols;
    // Walks positions as seen on screen. If the user dragged column 2 to the front, position 0
    // yields 2, and cols begins with 2.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical < 0 || grid->isColumnHidden(logical)) continue;
        cols << logical;
        src.captions << model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    // a grid that reads its rows as it scrolls exports them all
    if (auto *rows = qobject_cast<TDataSetModel *>(model); rows && rows->DataSet()) rows->DataSet()->FetchAll();
    // Stops when a fetch adds no rows, so a model that keeps promising more cannot loop forever.
    // Starting at -1 lets the first pass run.
    for (int before = -1; model->canFetchMore(QModelIndex()) && model->rowCount() != before;) {
        before = model->rowCount();
        model->fetchMore(QModelIndex());
    }
    src.rows = model->rowCount();
    // The function holds the bare model pointer, so the source is usable only while the model
    // lives. Its col counts exported columns; cols maps it back to the model's column.
    src.value = [model, cols](int row, int col) {
        const QModelIndex idx = model->index(row, cols[col]);
        QVariant v = model->data(idx, Qt::UserRole);
        if (!v.isValid()) v = model->data(idx, Qt::EditRole);
        if (!v.isValid()) v = model->data(idx, Qt::DisplayRole);
        return v;
    };
    return src;
}

void ExportGrid(QTableView *grid, const QString &proposedName, QWidget *owner) {
    if (!owner) owner = grid->window();
    try {
        QFileDialog dlg(owner);
        dlg.setObjectName(QStringLiteral("ExportSaveDialog"));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        // The final name is known only after ExportFileName has dealt with the extension, so the
        // overwrite question is asked below for that path instead.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
        const QStringList filters = NameFilters();
        dlg.setNameFilters(filters);
        dlg.selectNameFilter(filters.first());
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!docs.isEmpty()) dlg.setDirectory(docs);
        dlg.selectFile(proposedName);
        if (modal::RunModal(&dlg) != QDialog::Accepted) return;
        const QStringList files = dlg.selectedFiles();
        const QString chosen = files.isEmpty() ? QString() : files.first().trimmed();
        if (chosen.isEmpty() || QFileInfo(chosen).fileName().trimmed().isEmpty()) return;
        // Formats count from 1 in filter order: the second filter has index 1 and gives 2. An
        // unmatched filter gives -1, which is raised to 0 and so selects format 1. Reordering the
        // filters therefore changes which format is written.
        const int filterIndex = qMax(0, filters.indexOf(dlg.selectedNameFilter())) + 1;
        const auto format = static_cast<ExportFormat>(filterIndex);
        const QString path = ExportFileName(chosen, format);
        if (QFileInfo::exists(path) &&
            MessageBox(owner, QStringLiteral("文件名已存在，是否覆盖   "), QStringLiteral("提示"), MB_OKCANCEL | MB_ICONINFORMATION) !=
                IDOK)
            return;
        {
            // The inner block ends the wait cursor before the success box opens.
            WaitCursor wait;
            WriteExport(path, format, GridExportSource(grid));
        }
        MessageBox(owner, QStringLiteral("导出成功  "), QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
    } catch (const EExportError &e) {
        MessageBox(owner, e.Message(), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
    } catch (const std::exception &e) {
        MessageBox(owner, QString::fromUtf8(e.what()), QStringLiteral("错误"), MB_OK | MB_ICONERROR);
    }
}
