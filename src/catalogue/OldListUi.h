#pragma once
// The frame the three plain list editors share: a grid, a column of buttons
// ("添加", "修改", "删除", "排序上移", "排序下移", the export, "关闭") and
// an edit panel with "确定" and "取消" that opens under the grid while a row
// is pending.
#include <QRect>
#include <QString>

class QFrame;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace oldui {

struct Frame {
    QTableView *grid = nullptr;
    QPushButton *add = nullptr, *modify = nullptr, *remove = nullptr, *up = nullptr, *down = nullptr;
    QPushButton *exportButton = nullptr, *close = nullptr;
    QFrame *panel = nullptr;
    QPushButton *ok = nullptr, *cancel = nullptr;
    QRect gridBrowse, gridEdit;
};

// `top`: where the grid starts; `panelHeight`: the panel's height (the grid
// gives it that room while editing). The buttons are named BitBtn1 to 4, 7, 8,
// 12 and the panel's BitBtn5, BitBtn6.
Frame Build(QWidget *window, int width, int height, int top, int panelHeight, bool withExport);
// Opens or collapses the panel.
void ShowPanel(const Frame &f, bool editing);

// A caption and an edit / combo inside the panel, at column `col` of row `row`.
QRect Cell(int col, int row, int span = 1);
QRect CaptionCell(int col, int row);

// Code boxes: digits, Backspace and Enter.
bool CodeKeyPasses(QChar key);
// The amount rule without the limit of two decimals.
bool SurchargeKeyPasses(const QLineEdit *edit, QChar key);

}  // namespace oldui
