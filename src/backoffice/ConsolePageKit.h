#pragma once
// Controls shared by the console's shift, close-out, ranking and statistics
// pages: figure labels, explanation texts, grids over a data set, date
// pickers, copy counters and the print check box.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVector>

class TADOQuery;

namespace consolekit {

using Columns = QVector<QPair<QString, QString>>;

// A bold blue figure with its object name.
QLabel *Figure(QWidget *parent, const QString &name);
// A caption in the page's text colour.
QLabel *Caption(QWidget *parent, const QString &text, int px = 16, bool bold = false);
// A grey explanation under a figure ("\r" in the text breaks the line).
QLabel *Note(QWidget *parent, const QString &text);
// A read-only grid over `ds` with the columns given (field, title).
QTableView *Grid(QWidget *parent, const QString &name, TADOQuery *ds, const Columns &cols);
// A date picker set to today.
QDateEdit *DatePicker(QWidget *parent, const QString &name);
// A copies box (min..max, value).
QSpinBox *Copies(QWidget *parent, const QString &name, int min, int max, int value);
// "打印报表", ticked.
QCheckBox *PrintCheck(QWidget *parent, const QString &name);
// The blue action button of a page; `orange` for the step that logs out.
QPushButton *Action(QWidget *parent, const QString &name, const QString &caption, bool orange = false);
// "查看详情>>": a flat link-like button.
QPushButton *DetailLink(QWidget *parent, const QString &name);
// "导出EXCEL".
QPushButton *ExportButton(QWidget *parent, const QString &name);
// A white card with a rounded border holding a part of a page.
QWidget *Card(QWidget *parent, const QString &name);

}  // namespace consolekit
