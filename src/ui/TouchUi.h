#pragma once
// Small pieces shared by the touch windows: edits with a classic key filter,
// keypads that type into an edit, rounded control regions, common styles.
#include <QChar>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

#include "platform/Modal.h"
#include "ui/Palette.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class QKeyEvent;

namespace touch {

// The touch size: the least side of anything a finger taps (a button, a
// close glyph, a row of a list, a scroll bar), as high as the buttons of
// every box. Targets side by side stand at least kTargetGap apart.
inline constexpr int kTargetSize = boxlook::kButtonHeight;
inline constexpr int kTargetGap = 4;

// The character a key press types, the way the classic KeyPress sees it:
// '\b' for Backspace, '\r' for Enter, the typed character otherwise, and a
// null QChar for keys that type nothing (arrows, Tab, Delete, function keys).
QChar TypedChar(const QKeyEvent *e);

// Hooks an edit: `keyPress` sees every typed character (see TypedChar) and
// returns false to drop it (the Enter key arrives there as '\r');
// `focusIn` runs when the edit receives the focus: it prepares the box (input
// method, keypad target) and never acts for the window (no save, no confirm).
// Pasting (keys, context menu, dropping) is turned off, so nothing reaches the
// edit's text around the filter.
void HookEdit(QLineEdit *edit, std::function<bool(QChar)> keyPress, std::function<void()> focusIn);

// Key filters of the login windows.
bool IsDigit(QChar c);
bool IsLowerLetter(QChar c);
// The user-number and password edits of the login, lock and authorisation
// windows: Enter runs `confirm` and goes no further; a user number takes
// digits, a password digits and lower-case letters; backspace always passes.
enum class CodeKind { UserNumber, Password };
bool CodeKeyPasses(QChar key, CodeKind kind, const std::function<void()> &confirm);

// The amount key rule of money fields (checkout, refunds, member forms):
// digits, ".", Backspace ('\b') and Enter ('\r') pass; no "." first or twice;
// no "0" in front of other text nor a second leading "0"; nothing but
// Backspace and Enter once two decimals stand. The text tested is the edit's
// text with its selection removed. Enter's action is the caller's.
bool AmountKeyPasses(const QString &text, int selStart, int selLength, int caret, QChar key);
bool AmountKeyPasses(const QLineEdit *edit, QChar key);

// Half-width alphanumeric input for an edit: its keys never pass through the
// input method (no composition, no candidates); the on-screen keyboard's
// letters serve it.
void AlphanumericInput(QLineEdit *edit);
// A box of numbers, money, dates or codes of digits: no input method, and
// the on-screen digit pad (not the letter keyboard) serves it.
void DigitInput(QLineEdit *edit);
// What a box holds, and so how it is typed into: a text takes the chosen
// Chinese input method when it receives the focus; a code of letters and
// digits takes half-width input and the letter keyboard; a number, amount,
// price, count, phone number or code of digits takes the digit pad. Neither
// of the last two passes its keys through the input method.
enum class Holds { Text, Letters, Digits };

// Gives `edit` the focus, puts the caret at its end and sends it a key-down of
// `ch`, which then passes the edit's own filter like a typed key.
void InjectKey(QLineEdit *edit, QChar ch);
// Removes the last character of `edit`, gives it the focus, caret at the end.
void Backspace(QLineEdit *edit);
// Empties `edit` and gives it the focus.
void ClearEdit(QLineEdit *edit);

// A window region with rounded corners (corner ellipses ew x eh) over the
// widget's own size.
void RoundCorners(QWidget *w, int ew = 4, int eh = 4);

// ---------------------------------------------------------------- controls
// A control of type T named `name` at `geometry` on `parent`.
template <class T>
T *Make(QWidget *parent, const QString &name, const QRect &geometry) {
    auto *w = new T(parent);
    w->setObjectName(name);
    w->setGeometry(geometry);
    return w;
}

// A flat touch button: not focusable, no default-button behaviour.
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption, const QString &style);

// A label at `r` with a style sheet of its own (none when `style` is empty).
QLabel *Label(QWidget *parent, const QString &name, const QString &text, const QRect &r, const QString &style);

// The blue title bar of a dialog with its caption and the close glyph named
// `closeName` (returned; the caller connects it).
QPushButton *TitleBar(QWidget *form, int width, const QString &title, const QString &closeName);

// Colours of the touch windows (see ui/Palette.h for all roles).
inline constexpr const char *kBlue = TOUCH_PRIMARY;  // title bars, main actions
inline constexpr const char *kBlueDark = TOUCH_PRIMARY_PRESSED;
inline constexpr const char *kPage = TOUCH_PAGE;     // window background
inline constexpr const char *kKey = TOUCH_WHITE;     // keypad keys
inline constexpr const char *kText = TOUCH_TEXT;
inline constexpr const char *kAccent = TOUCH_ACCENT; // the program's own boxes' button colour

QString KeyStyle();       // white keypad key
QString PrimaryStyle();   // blue action button
QString SecondaryStyle(); // grey action button
QString WarnStyle();      // orange (backspace)
QString EditStyle();      // large white edit with blue focus frame
QString LabelPanelStyle();
// Turns an edit of EditStyle into a password edit that shows each character as "*".
void MakePasswordEdit(QLineEdit *edit);// the caption panel beside an edit

}  // namespace touch
