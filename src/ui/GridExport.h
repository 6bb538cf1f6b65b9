#pragma once
// The program's one grid export: asks for a file name and a type, then
// writes every row of the grid (whatever is selected) in the visible columns,
// in the order the user sees them, with their captions.
#include <QString>

#include "platform/SheetWrite.h"

class QAbstractItemView;
class QTableView;
class QWidget;

// proposedName: the name the save dialog offers (the caller builds it, e.g.
// brand + store + " " + title). Cancel or an empty name does nothing; the
// chosen type (not the typed extension) picks the format and its extension
// is appended unless the name already ends in it; an existing file is
// overwritten only after "文件名已存在，是否覆盖   " is answered OK. Success:
// "导出成功  "; a failure shows its own text (caption "错误") and leaves any
// old file as it was.
void ExportGrid(QTableView *grid, const QString &proposedName, QWidget *owner = nullptr);

// The grid's rows as the export writes them: visible columns in view order,
// a cell's stored value (Qt::UserRole, else its edit text).
ExportSource GridExportSource(QTableView *grid);
