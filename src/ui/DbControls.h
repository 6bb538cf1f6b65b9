#pragma once
// Data-aware controls: ordinary Qt controls bound to one field of a data
// set's current row. A bound control shows the field of the current row and
// follows the cursor, reloads and field writes; while the data set is in
// insert or edit state every change of the control's text (typed, from a
// keypad or set by code) is written into the field at once, so Post sees it.
// In browse state a control writes nothing. The controls stay the window's
// own: their key filters, styles and object names are untouched.
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include "platform/ado/Ado.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTableView;

// Binding again replaces the control's earlier binding.
void BindDbEdit(QLineEdit *edit, TADOQuery *ds, const QString &field);
// Editable combo: the text is the field. Drop-down list: the item whose
// (trimmed) text equals the (trimmed) field is chosen, none when absent.
void BindDbComboBox(QComboBox *combo, TADOQuery *ds, const QString &field);
// Checked when the field's trimmed text equals checkedValue's text.
void BindDbCheckBox(QCheckBox *check, TADOQuery *ds, const QString &field, const QVariant &checkedValue = 1,
                    const QVariant &uncheckedValue = 0);
void BindDbMemo(QPlainTextEdit *memo, TADOQuery *ds, const QString &field);

// A read-only data grid: whole-row single selection, the given columns
// (field, caption) in order (every field when empty), the current row
// following the data set and back. Returns the grid's model.
TDataSetModel *BindDbGrid(QTableView *grid, TADOQuery *ds, const QVector<QPair<QString, QString>> &columns = {});
