/*
 * Builds and drives the common frame of the list editors: the grid, the button column and the edit
 * panel that takes the lower part of the grid's room. Build computes both grid rectangles once,
 * and ShowPanel switches between them. Keys typed in the panel pass through HookEnterSaves and the
 * key rules below, and a save goes through FinishSave, which uses the data set's state to decide
 * whether the panel stays open.
 */
#include "catalogue/OldListUi.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "catalogue/CatalogueUi.h"
#include "platform/ado/Ado.h"
#include "ui/ListEditor.h"
#include "ui/Palette.h"
#include "ui/TouchUi.h"

namespace oldui {

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// The right column and both outer margins use these sizes: a window 1000 wide leaves 1000 - 48 -
// 170 = 782 for the grid and puts the buttons at x 814.
constexpr int kButtonW = 170, kButtonH = 54, kGap = 10, kMargin = 16;
// A panel column is 96 + 150 + 12 = 258 wide, caption and field together.
constexpr int kCaptionW = 96, kFieldW = 150, kColW = kCaptionW + kFieldW + 12, kRowH = 58;
}  // namespace

Frame Build(QWidget *window, int width, int height, int top, int panelHeight, bool withExport) {
    Frame f;
    const int gridW = width - 3 * kMargin - kButtonW;
    const int bx = width - kMargin - kButtonW;
    f.gridBrowse = QRect(kMargin, top, gridW, height - top - kMargin);
    f.gridEdit = QRect(kMargin, top, gridW, height - top - kMargin - panelHeight - kGap);
    f.grid = catui::Grid(window, QStringLiteral("listGrid"), f.gridBrowse);
    int y = top;
    // Each call advances y, so the order of the calls is the order on the screen; the extra kGap
    // steps between calls set the groups apart.
    auto button = [&](const QString &name, const QString &caption, bool primary) {
        QPushButton *b = primary ? catui::Primary(window, name, caption, QRect(bx, y, kButtonW, kButtonH))
                                 : catui::Secondary(window, name, caption, QRect(bx, y, kButtonW, kButtonH));
        y += kButtonH + kGap;
        return b;
    };
    f.add = button(QStringLiteral("addButton"), S("添加"), true);
    f.modify = button(QStringLiteral("modifyButton"), S("修改"), true);
    f.remove = button(QStringLiteral("deleteButton"), S("删除"), true);
    y += kGap;
    f.up = button(QStringLiteral("moveUpButton"), S("排序上移"), false);
    f.down = button(QStringLiteral("moveDownButton"), S("排序下移"), false);
    if (withExport) {
        y += kGap;
        f.exportButton = button(QStringLiteral("exportButton"), S("导出数据到EXCEL"), false);
        // Appended after the button's own style, so this font size wins and the long caption gets
        // more room.
        f.exportButton->setStyleSheet(f.exportButton->styleSheet() + QStringLiteral("QPushButton{font-size:16px;}"));
    }
    // Drops the running position: the last button lines up with the bottom of the grid, not with
    // the buttons above it.
    y = height - kMargin - kButtonH;
    f.close = button(QStringLiteral("closeButton"), S("关闭"), false);

    f.panel = new QFrame(window);
    f.panel->setObjectName(QStringLiteral("editPanel"));
    f.panel->setGeometry(kMargin, height - kMargin - panelHeight, gridW, panelHeight);
    f.panel->setStyleSheet(QStringLiteral("#editPanel{background:#f4f7fb;border:1px solid " TOUCH_FIELD_BORDER ";border-radius:6px;}"));
    const int okY = panelHeight - kButtonH - 12;
    f.ok = catui::Primary(f.panel, QStringLiteral("okButton"), S("确定"), QRect(gridW - 2 * kButtonW - 24, okY, kButtonW, kButtonH));
    f.cancel = catui::Secondary(f.panel, QStringLiteral("cancelButton"), S("取消"), QRect(gridW - kButtonW - 12, okY, kButtonW, kButtonH));
    f.panel->hide();
    return f;
}

void ShowPanel(const Frame &f, bool editing) {
    f.panel->setVisible(editing);
    f.grid->setGeometry(editing ? f.gridEdit : f.gridBrowse);
}

void HookEnterSaves(QWidget *window, QLineEdit *edit, std::function<void()> save, std::function<bool(QChar)> rule,
                    bool digits) {
    catui::Hook(
        window, edit,
        [save = std::move(save), rule = std::move(rule)](QChar k) {
            // Enter is taken before the rule is asked, so a rule cannot block saving. Returning
            // false keeps the key from the edit.
            if (k == QLatin1Char('\r')) {
                save();
                return false;
            }
            return !rule || rule(k);
        },
        digits ? touch::Holds::Digits : touch::Holds::Text);
}

void CloseList(TADOQuery *ds) {
    // A pending row has to be cancelled before closing, so that a half-typed row is not left to
    // the close.
    if (ds->State() == dsInsert || ds->State() == dsEdit) ds->Cancel();
    ds->Close();
}

bool FinishSave(QWidget *window, TADOQuery *ds, TRowListEditor *editor, const std::function<void()> &save,
                const std::function<void()> &reopen, const QString &code) {
    try {
        save();
    } catch (const std::exception &) {
        catui::Error(window, S("发生错误，请重新退出操作。"));
        // Any other state means the row is still pending: the panel stays open with what was
        // typed, ready for another try.
        if (ds->State() == dsBrowse) {  // posted, then rolled back: show what is stored
            reopen();
            editor->ShowBrowse();
        }
        return false;
    }
    // Outside the try block, so an error while reloading goes to the caller and is not reported as
    // a failed save.
    reopen();
    ds->Locate(QStringLiteral("bh"), code);
    editor->ShowBrowse();
    return true;
}

QRect CaptionCell(int col, int row) { return QRect(12 + col * kColW, 12 + row * kRowH, kCaptionW, 48); }
QRect Cell(int col, int row, int span) {
    // A wider field swallows whole columns: span 2 gives 150 + 258 = 408, ending where a single
    // field in the next column would end.
    return QRect(12 + col * kColW + kCaptionW + 4, 12 + row * kRowH, kFieldW + (span - 1) * kColW, 48);
}

bool CodeKeyPasses(QChar key) {
    return key == QLatin1Char('\b') || key == QLatin1Char('\r') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

bool SurchargeKeyPasses(const QLineEdit *edit, QChar key) {
    if (key == QLatin1Char('\b') || key == QLatin1Char('\r')) return true;
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    if (!digit && key != QLatin1Char('.')) return false;
    QString text = edit->text();
    int caret = edit->cursorPosition();
    // Typing replaces the selection, so the key is judged against the text and caret that remain
    // once the selection is gone.
    if (edit->hasSelectedText()) {
        caret = edit->selectionStart();
        text.remove(caret, edit->selectedText().size());
    }
    // A point needs a digit before it and may occur once: "12" can become "12.", but ".5" cannot
    // be typed from the left.
    if (key == QLatin1Char('.')) return caret > 0 && !text.contains(QLatin1Char('.'));
    // no leading zero in front of further digits
    if (key == QLatin1Char('0') && caret == 0 && !text.isEmpty()) return false;
    // After a lone "0" only the point may follow: "0" then "5" is refused, "0.5" passes. With the
    // caret before the zero, "5" is accepted and gives "50".
    if (text.startsWith(QLatin1Char('0')) && !text.contains(QLatin1Char('.')) && caret >= 1) return false;
    return true;
}

}  // namespace oldui
