#pragma once
// On-screen keypad keys: a keypad button turns its caption into keyboard
// input for the focused control, so the control's own key filters and Enter
// handling run as for a real keyboard or a barcode scanner.
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <functional>

class QLineEdit;
class QPushButton;
class QWidget;

enum : int { VK_CAPITAL = 0x14 };

// Posts the key(s) of a keypad caption to whatever has the focus when they are
// delivered (after this returns, through the event loop):
//   "退格" Backspace, "空格" Space, "回车"/"确定" Enter, "." "\" "-" those keys;
//   otherwise per character: digits type themselves; a letter first brings
//   Caps Lock into its case and is typed only when it is the whole caption.
void PressKeypadKey(const QString &caption);

// The program's own lock-key state (Caps Lock), which the keypad sets.
void SetLockKeyState(int key, bool on);
bool LockKeyState(int key);

// ---------------------------------------------------------------- keypads
// Every on-screen keypad of the touch windows is made here: the keys stand in
// the cells of a grid, each is a flat touch button (touch::MakeButton) with
// its own control name, caption and style, and a press runs its handler
// through the handler guard.

namespace touch {

// Cell (col, row) of a keypad whose first key stands at (x, y): keys of
// w x h, gapX apart side by side and gapY apart one above the other. A key
// spanning several columns or rows covers the gaps between them.
struct KeyGrid {
    int x = 0, y = 0, w = 0, h = 0, gapX = 0, gapY = 0;
    QRect Cell(int col, int row, int colSpan = 1, int rowSpan = 1) const;
};

// One key: control name, caption, cell, style sheet (empty: none of its own,
// the window's style sheet gives the look) and what a press does, given the
// key pressed (empty: the window connects the key itself).
struct Key {
    QString name;
    QString caption;
    int col = 0, row = 0, colSpan = 1, rowSpan = 1;
    QString style;
    std::function<void(QPushButton *)> press;
};

// Makes the keys on `parent` in the order given; each press runs through
// Guard(press, owner).
QVector<QPushButton *> MakeKeypad(QWidget *parent, const KeyGrid &grid, const QVector<Key> &keys,
                                  QWidget *owner = nullptr);

// The keys of the usual pad: 1 2 3 / 4 5 6 / 7 8 9 in the top three rows,
// digit d named name(d), styled `style`, each press running `press`; the
// caller puts its own last row (row 3) after them.
QVector<Key> DigitRows(const std::function<QString(int)> &name, const QString &style,
                       const std::function<void(QPushButton *)> &press = {});

// The password keyboard of every window that asks for a password or a code:
// every character a password may hold (digits and a-z, CodeKind::Password),
// the digits over the letters as on a keyboard (1 ... 0 / q ... p / a ... l /
// z ... m), each letter row below the second set in by half a key more than
// the one above, 退格 after m over two keys and 清除 before z. `grid` places
// the first key of the top row and sizes every key; the keyboard is ten keys
// wide and four high (PasswordKeyboardSize). A key types its character into
// `target()` through the edit's own key filter (InjectKey); 退格 removes the
// last character, 清除 the whole text. The keys are named digit<d>Button,
// letter<c>Button, backspaceButton and clearButton and come in that order.
QVector<QPushButton *> MakePasswordKeyboard(QWidget *parent, const KeyGrid &grid,
                                            const std::function<QLineEdit *()> &target, QWidget *owner = nullptr);
QSize PasswordKeyboardSize(const KeyGrid &grid);
// The grid of a password keyboard of keys w x h, `gap` apart, centred across
// a window `width` wide, its top row at `y`.
KeyGrid CentredPasswordKeyboard(int width, int y, int w, int h, int gap);
// The key of character `c` on a password keyboard of `parent` (null: none).
QPushButton *PasswordKey(const QWidget *parent, QChar c);

}  // namespace touch
