#pragma once
// The look and the small pieces the catalogue windows share: their touch
// dialog base (frameless, blue title bar, Esc closes, closing takes the grey
// layer down), field captions, edits, lists and grids, the byte limits of
// the stored columns and the catalogue's message boxes.
#include <QRect>
#include <QString>
#include <functional>

#include "ui/TForm.h"
#include "ui/TouchUi.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

// layer: the grey layer the dialog's close takes down (2: Tbackground2, 3: Tbackground3, 0: none).
class TCatalogueDialog : public TForm {
    Q_OBJECT
public:
    TCatalogueDialog(QWidget *parent, const QString &name, const QString &title, int width, int height, int layer);
    QPushButton *titleCloseButton;  // the close glyph of the title bar
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;

protected:
    int m_layer;
};

namespace catui {

// "信息" with the information icon; "错误" with the warning icon.
void Info(QWidget *owner, const QString &text);
void Error(QWidget *owner, const QString &text);
// Shows each message with its caption ("信息" information, "错误" warning).
void Show(QWidget *owner, const QStringList &messages, const QString &caption);
// "敬告", Yes and No, No preselected. True on Yes.
bool Warn(QWidget *owner, const QString &text);

QLabel *Caption(QWidget *parent, const QString &text, const QRect &r);
QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r);
QComboBox *Combo(QWidget *parent, const QString &name, const QRect &r, bool editable);
QTableView *Grid(QWidget *parent, const QString &name, const QRect &r);
QPushButton *Primary(QWidget *parent, const QString &name, const QString &caption, const QRect &r);
QPushButton *Secondary(QWidget *parent, const QString &name, const QString &caption, const QRect &r);

// True when `key` typed into `edit` (replacing its selection) keeps the
// text within `maxBytes` GBK bytes; Backspace and Enter always fit.
bool FitsBytes(const QLineEdit *edit, QChar key, int maxBytes);
// Hooks an edit under the handler guard: `keyPress` sees each typed key;
// what the box holds says how it is typed into (touch::Holds): a text takes
// the chosen Chinese input method (CheckImeChoice) when it receives the
// focus.
void Hook(QWidget *window, QLineEdit *edit, std::function<bool(QChar)> keyPress, touch::Holds holds);

}  // namespace catui
