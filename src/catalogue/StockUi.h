#pragma once
// The look shared by the stock windows: title bar with its close picture,
// captions, boxes, buttons, grids, picture cells and the "信息" boxes.
#include <QPushButton>
#include <QRect>
#include <QStyledItemDelegate>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QWidget;

namespace stockui {

// The blue title bar across `width`; returns its close picture (objectName titleCloseButton).
QPushButton *TitleBar(QWidget *parent, const QString &title, int width);
QLabel *Caption(QWidget *parent, const QString &text, const QRect &r, const QString &name = QString());
QLabel *Group(QWidget *parent, const QString &text, const QRect &r);
QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r);
QComboBox *Combo(QWidget *parent, const QString &name, const QRect &r, bool editable);
QPushButton *Button(QWidget *parent, const QString &name, const QString &caption, const QRect &r, const QString &style);
QTableView *Grid(QWidget *parent, const QString &name, const QRect &r);
QLabel *Help(QWidget *parent, const QString &text, const QRect &r);

// "信息" box with the information icon.
void Info(const QString &text);
// Yes/No question, No preselected; true on Yes.
bool Ask(const QString &text, bool icon = true);

// Quantity and price boxes: digits, one ".", at most two decimals; Enter runs `enter`.
void NumberBox(QLineEdit *edit, std::function<void()> enter);
// Barcode boxes: Backspace, Enter, "-", digits and ASCII letters; Enter runs `enter`.
void BarcodeBox(QLineEdit *edit, std::function<void()> enter);
bool BarcodeKeyPasses(QChar key);

// Paints the picture file `relative` of the program folder over each cell,
// stretched; a missing file leaves the cell blank.
class PictureCells : public QStyledItemDelegate {
public:
    PictureCells(const QString &relative, QObject *parent);
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override;

private:
    QString m_file;
};

// Shows a flag column as a check box.
class CheckCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override;
};

}  // namespace stockui

namespace stockui {
// Runs `f` whenever `w` loses the keyboard focus.
void OnFocusOut(QWidget *w, std::function<void()> f);
// The combo's item equal to `text` (trimmed); the first item when `text` is empty; none when absent.
void SelectItem(QComboBox *combo, const QString &text);
// Fills a category list: "全部" first, then the categories, the first selected.
void FillCategories(QComboBox *combo);
}  // namespace stockui
