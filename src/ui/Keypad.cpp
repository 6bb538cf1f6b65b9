/*
 * Turns taps on on-screen buttons into input, by two routes. PressKeypadKey translates a caption
 * into key presses that wait in the event loop and go to whatever has the focus by then; the
 * letter case lives in one shared lock flag. The password keyboard instead hands its characters to
 * the edit that its target function returns at each tap. For layout, a KeyGrid turns cells into
 * rectangles, MakeKeypad builds one button per Key, and the password keyboard uses a shifted grid
 * for each row.
 */
#include "ui/Keypad.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "ui/GuardedConnect.h"
#include "ui/TouchKeyboard.h"
#include "ui/TouchUi.h"

namespace {

bool g_capsLock = false;

// One key-down event, delivered to the focused control when the event loop
// comes round (as a queued system key would be).
void PostKey(int key, const QString &text) {
    // The focus is looked up at delivery, not at the tap, so a focus change in between decides who
    // gets the key. With neither a focused control nor an active window the key is dropped.
    QMetaObject::invokeMethod(
        qApp,
        [key, text] {
            QWidget *target = QApplication::focusWidget();
            if (!target) target = QApplication::activeWindow();
            if (!target) return;
            QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(target, &ev);
        },
        Qt::QueuedConnection);
}

}  // namespace

void SetLockKeyState(int key, bool on) {
    if (key == VK_CAPITAL) g_capsLock = on;
}

bool LockKeyState(int key) { return key == VK_CAPITAL && g_capsLock; }

void PressKeypadKey(const QString &caption) {
    if (caption == QStringLiteral("退格")) return PostKey(Qt::Key_Backspace, QStringLiteral("\b"));
    if (caption == QStringLiteral("空格")) return PostKey(Qt::Key_Space, QStringLiteral(" "));
    if (caption == QStringLiteral("回车") || caption == QStringLiteral("确定"))
        return PostKey(Qt::Key_Return, QStringLiteral("\r"));
    if (caption == QStringLiteral(".")) return PostKey(Qt::Key_Period, QStringLiteral("."));
    if (caption == QStringLiteral("\\")) return PostKey(Qt::Key_Backslash, QStringLiteral("\\"));
    if (caption == QStringLiteral("-")) return PostKey(Qt::Key_Minus, QStringLiteral("-"));

    // "00" posts two zeros, while "A1" switches Caps Lock on and types only the 1. Characters
    // other than ASCII digits and letters are skipped.
    for (const QChar c : caption) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9') {
            PostKey(Qt::Key_0 + (u - '0'), QString(c));
        } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            const bool upper = u <= 'Z';
            if (LockKeyState(VK_CAPITAL) != upper) SetLockKeyState(VK_CAPITAL, upper);
            if (caption.size() == 1) {
                const QChar typed = LockKeyState(VK_CAPITAL) ? c.toUpper() : c.toLower();
                PostKey(Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(typed));
            }
        }
    }
}

namespace touch {

QRect KeyGrid::Cell(int col, int row, int colSpan, int rowSpan) const {
    // A span of n covers n keys and n - 1 gaps: with w 60 and gapX 10, two columns are 130 wide
    // and column 2 starts 140 right of x.
    return QRect(x + col * (w + gapX), y + row * (h + gapY), w * colSpan + gapX * (colSpan - 1),
                 h * rowSpan + gapY * (rowSpan - 1));
}

QVector<QPushButton *> MakeKeypad(QWidget *parent, const KeyGrid &grid, const QVector<Key> &keys, QWidget *owner) {
    touchkb::MarkOwnKeypad(parent);
    QVector<QPushButton *> made;
    made.reserve(keys.size());
    for (const Key &k : keys) {
        QPushButton *b = MakeButton(parent, k.name, k.caption, k.style);
        b->setGeometry(grid.Cell(k.col, k.row, k.colSpan, k.rowSpan));
        // The handler is copied into the lambda, since the key list may be gone when the tap
        // comes.
        if (k.press) ::OnClick(b, owner, [press = k.press, b] { press(b); });
        made << b;
    }
    return made;
}

namespace {
const char *const kPasswordRows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};

QString PasswordKeyName(QChar c) {
    return c.isDigit() ? QStringLiteral("digit%1Button").arg(c) : QStringLiteral("letter%1Button").arg(c);
}
}  // namespace

QVector<QPushButton *> MakePasswordKeyboard(QWidget *parent, const KeyGrid &grid,
                                            const std::function<QLineEdit *()> &target, QWidget *owner) {
    // The character is read from the pressed button, so one handler serves all character keys. A
    // null target makes the tap do nothing.
    const auto type = [target](QPushButton *b) {
        if (QLineEdit *edit = target()) InjectKey(edit, b->text().at(0));
    };
    QVector<QPushButton *> made;
    Key clear{QStringLiteral("clearButton"), QStringLiteral("清除"), 0, 0, 1, 1, WarnStyle(), {}};
    for (int r = 0; r < 4; ++r) {
        KeyGrid row = grid;
        row.y = grid.y + r * (grid.h + grid.gapY);
        // the last row starts a key further in, after 清除 in its first cell
        const int first = r == 3 ? 1 : 0;
        // Row 2 has nine keys, so half a key step centres it under the ten above: 35 with w 60 and
        // gapX 10.
        row.x = grid.x + (r == 2 ? (grid.w + grid.gapX) / 2 : 0);
        QVector<Key> keys;
        const QString chars = QString::fromLatin1(kPasswordRows[r]);
        for (int i = 0; i < chars.size(); ++i)
            keys << Key{PasswordKeyName(chars.at(i)), QString(chars.at(i)), first + i, 0, 1, 1, KeyStyle(), type};
        if (r == 3) {
            // The bottom row fills ten columns: 清除 in 0, seven letters in 1 to 7, this key over 8
            // and 9.
            Key back{QStringLiteral("backspaceButton"),
                     QStringLiteral("退格"),
                     first + int(chars.size()),
                     0,
                     2,
                     1,
                     WarnStyle(),
                     {}};
            back.press = [target](QPushButton *) {
                if (QLineEdit *edit = target()) Backspace(edit);
            };
            keys << back;
            clear.press = [target](QPushButton *) {
                if (QLineEdit *edit = target()) ClearEdit(edit);
            };
        }
        made << MakeKeypad(parent, row, keys, owner);
    }
    // Made after the rows so that it comes last in the returned list, although it stands at the
    // left of the bottom row.
    made << MakeKeypad(parent, KeyGrid{grid.x, grid.y + 3 * (grid.h + grid.gapY), grid.w, grid.h, grid.gapX, grid.gapY},
                       {clear}, owner);
    return made;
}

QSize PasswordKeyboardSize(const KeyGrid &grid) {
    return QSize(10 * grid.w + 9 * grid.gapX, 4 * grid.h + 3 * grid.gapY);
}

KeyGrid CentredPasswordKeyboard(int width, int y, int w, int h, int gap) {
    KeyGrid grid{0, y, w, h, gap, gap};
    // With width 1000, w 60 and gap 10 the keyboard is 690 wide and x becomes 155.
    grid.x = (width - PasswordKeyboardSize(grid).width()) / 2;
    return grid;
}

QPushButton *PasswordKey(const QWidget *parent, QChar c) {
    // Letter keys are named in lower case, so an upper-case c does not match one.
    return parent->findChild<QPushButton *>(PasswordKeyName(c));
}

QVector<Key> DigitRows(const std::function<QString(int)> &name, const QString &style,
                       const std::function<void(QPushButton *)> &press) {
    QVector<Key> keys;
    for (int d = 1; d <= 9; ++d) {
        Key k;
        k.name = name(d);
        k.caption = QString::number(d);
        k.col = (d - 1) % 3;
        k.row = (d - 1) / 3;
        k.style = style;
        k.press = press;
        keys << k;
    }
    return keys;
}

}  // namespace touch
