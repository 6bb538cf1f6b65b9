#pragma once
// Pieces the order-line dialogs share: their base window, the error text of a
// failed write, the number key filter of their fields, the figure labels they
// refresh, and the title bar and keypad of their touch layout.
#include <QChar>
#include <QMap>
#include <QRect>
#include <QString>
#include <functional>

#include "ui/TForm.h"
#include "ui/TouchUi.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Base of the touch dialogs shown over the ordering screen on the grey layer:
// frameless, `width` x `height`, the page colour with a blue frame. Esc closes
// it, from its fields too, and closing it closes the grey layer (background).
class TDiningDialog : public TForm {
    Q_OBJECT
public:
    TDiningDialog(QWidget *parent, const QString &name, const QString &title, int width, int height);

    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;

protected:
    // Puts the dialog in the middle of the ordering screen while that is shown.
    void CentreOnOrdering();
    // Hooks `edit`: `keyPress` (run under the handler guard) sees each typed
    // character and returns false to drop it; what the box holds says how it
    // is typed into (touch::Holds): a text takes the chosen Chinese input
    // method (CheckImeChoice) when it receives the focus.
    void HookKeys(QLineEdit *edit, std::function<bool(QChar)> keyPress, touch::Holds holds);
};

namespace dining {

// "发生错误！请尝试重新操作...\r\n错误原因:<" + reason + ">\r\n如问题依然无法解决，..."
QString WriteErrorText(const QString &reason);
// Information box (caption "信息", information icon).
void Info(const QString &text);

// Key filter of the number fields: Backspace ('\b'), Enter ('\r'), "." and
// digits only; no "." first or twice; no "0" in front of other text; a
// leading "0" is followed only by "."; at most `maxDecimals` after the ".".
// `text` is the field's text, `selStart`/`selLength` its selection and
// `caret` the cursor position. True when the key passes.
bool NumberKeyPasses(const QString &text, int selStart, int selLength, int caret, QChar key, int maxDecimals);
// The same for a line edit, with its own text, selection and cursor.
bool NumberKeyPasses(const QLineEdit *edit, QChar key, int maxDecimals);

// Key filter of the Chinese name fields: Backspace, Enter, Chinese (and any
// other character from 0xA1 up), digits and Latin letters pass; spaces,
// punctuation and control keys are dropped.
bool ChineseNameKeyPasses(QChar key);

// Puts `w` in the middle of the ordering screen while that is shown, else in
// the middle of the primary screen's free area.
void CentreOnOrderingOrScreen(QWidget *w);

// After a dialog wrote the open order: line count and payable total on the
// ordering screen, or count, portions, total and discount on the supermarket
// screen.
void RefreshLineFigures();

// The title bar and labels of the kit (ui/TouchUi.h), by the names the
// dialogs use.
using touch::Label;
using touch::TitleBar;
// Keypad keys BNum0..BNum9, BNumd and BNumt in a 3 x 4 grid at (x, y): the
// rows 1 2 3 / 4 5 6 / 7 8 9 / 0 BNumd 退格.
QMap<QString, QPushButton *> Keypad(QWidget *parent, int x, int y, int keyW, int keyH, int gap,
                                   const QString &dotCaption);
// Makes the keys of Keypad type into `edit`: digits as typed keys, BNumd a
// ".", BNumt removes the last character.
void KeypadTypesInto(const QMap<QString, QPushButton *> &keys, QLineEdit *edit);
// The centred bold caption of what the dialog changes (the product's name).
QLabel *NameLabel(QWidget *parent, const QString &name, const QRect &r);
// The large centred edit of the figure a dialog asks for, in bold red.
QLineEdit *FigureEdit(QWidget *parent, const QString &name, const QRect &r);

}  // namespace dining
