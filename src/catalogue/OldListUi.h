#pragma once
// The frame the three plain list editors share: a grid, a column of buttons
// ("添加", "修改", "删除", "排序上移", "排序下移", the export, "关闭") and
// an edit panel with "确定" and "取消" that opens under the grid while a row
// is pending.
#include <QRect>
#include <QString>

#include <functional>

class QFrame;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class TADOQuery;
class TRowListEditor;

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
// gives it that room while editing). The controls carry the object names of
// the window members they are handed to (see Adopt).
Frame Build(QWidget *window, int width, int height, int top, int panelHeight, bool withExport);
// Opens or collapses the panel.
void ShowPanel(const Frame &f, bool editing);

// Hands the frame's controls to the window's members of the same names
// (exportButton only where the window has the export).
template <class Window>
void Adopt(Window *w, const Frame &f) {
    w->listGrid = f.grid;
    w->addButton = f.add;
    w->modifyButton = f.modify;
    w->deleteButton = f.remove;
    w->moveUpButton = f.up;
    w->moveDownButton = f.down;
    if constexpr (requires { w->exportButton; }) w->exportButton = f.exportButton;
    w->closeButton = f.close;
    w->editPanel = f.panel;
    w->okButton = f.ok;
    w->cancelButton = f.cancel;
}

// Hooks a panel edit: Enter runs `save` and goes no further; any other key
// passes when `rule` lets it (every key when there is no rule). The panels'
// boxes are either texts that take Chinese or codes and amounts of digits
// (`digits`: the digit pad, no input method).
void HookEnterSaves(QWidget *window, QLineEdit *edit, std::function<void()> save, std::function<bool(QChar)> rule,
                    bool digits);

// Drops a pending row and closes the list (the window is closing).
void CloseList(TADOQuery *ds);

// Writes the pending row with `save`. When it throws: says so and, if the row
// was posted and then rolled back, reloads with `reopen` to show what is
// stored. When it passes: reloads, puts the cursor on `code` and goes back to
// browsing. True when the row was written.
bool FinishSave(QWidget *window, TADOQuery *ds, TRowListEditor *editor, const std::function<void()> &save,
                const std::function<void()> &reopen, const QString &code);

// A caption and an edit / combo inside the panel, at column `col` of row `row`.
QRect Cell(int col, int row, int span = 1);
QRect CaptionCell(int col, int row);

// Code boxes: digits, Backspace and Enter.
bool CodeKeyPasses(QChar key);
// The amount rule without the limit of two decimals.
bool SurchargeKeyPasses(const QLineEdit *edit, QChar key);

}  // namespace oldui
