#pragma once
// Building blocks of the member administration windows: the touch frame of a
// back-office dialog, captions, edits, lists, a grid and the list-editor
// buttons, and the GBK byte limit of a text box.
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

#include "dining/DiningShared.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;
class TTableListEditor;

// A back-office member dialog: the touch frame, Esc closes it, closing it
// closes the second grey layer (Tbackground2).
class TMemberDialog : public TDiningDialog {
    Q_OBJECT
public:
    TMemberDialog(const QString &name, const QString &title, int width, int height);
    void FormClose() override;
};

namespace memberui {

QLabel *Caption(QWidget *parent, const QString &text, const QRect &r);
QLabel *Unit(QWidget *parent, const QString &text, const QRect &r);  // "元", "折", "分" after a box
QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r, int maxLength);
QComboBox *Combo(QWidget *parent, const QString &name, const QRect &r, const QStringList &items, bool editable);
QGroupBox *Group(QWidget *parent, const QString &name, const QString &title, const QRect &r);
QTableView *Grid(QWidget *parent, const QString &name, const QRect &r);
QPushButton *Action(QWidget *parent, const QString &name, const QString &caption, const QRect &r, bool primary);
// Keeps the text of `edit` within `maxBytes` GBK bytes, cutting whole
// characters only (typed, pasted or composed text alike).
void LimitGbk(QLineEdit *edit, int maxBytes);
void LimitGbk(QPlainTextEdit *memo, int maxBytes);
// Names and letters: letters, digits, Backspace, Enter and Chinese text.
bool NameKey(QChar key);
bool DigitKey(QChar key);
// The key filter of a list editor's text box: Enter saves the row through
// the handler guard of `owner`, any other key goes to `passes`.
std::function<bool(QChar)> SaveOnEnter(QWidget *owner, TTableListEditor *editor, std::function<bool(QChar)> passes);
// A name box of a list editor: names and Chinese text, Enter saves, the
// input method choice on entering it.
void HookNameEdit(QLineEdit *edit, QWidget *owner, TTableListEditor *editor);

}  // namespace memberui
