#pragma once
// The shared boxes of the touch screen: a one-button message box (TMsgBox1),
// a two-button question box (TMsgBox2) and a one-line input box (TInputBox),
// plus two plainer routines, ShowInfo and InputQueryEx.
// Every box runs modally through modal::RunModal and records its message
// text with modal::SetText.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// Delphi's Trim: blanks and control characters (code <= 32) off both ends.
QString TrimText(const QString &text);

// One-button message box. Kind 0 "信息", 1 "错误", 2 "疑问" (the kind label
// is hidden); the box shows over the grey layer Tbackground3.
void ShowMsgBox(const QString &text, const QString &title = QString(), const QString &buttonText = QString(),
                int kind = 0);
// Two-button question box: true only when the first button (right, or Enter)
// closed it; the second button, the keypad "+" and Esc give false.
bool AskMsgBox(const QString &text, const QString &title, const QString &firstButton,
               const QString &secondButton, int kind = 0);
// One-line input box; the confirmed, trimmed text or "" when left with 取消
// or Esc (then *answered, when given, is false).
// Mode filters the keys ("字母", "字母大写", "字母小写", "字母数字", "整数",
// "金额", "小数"; any other text lets every key through). A negative
// maxLength means no limit; a blank password character means no masking.
QString ShowInputBox(const QString &text, const QString &title, const QString &buttonText, const QString &mode,
                     int maxLength = -1, QChar passwordChar = QChar(u' '), bool *answered = nullptr);
// A plain information box: caption "信息", information icon, OK.
void ShowInfo(const QString &text);
// A standard input query with a password character. Value starts as def;
// OK writes the edit's text (untrimmed) to value and returns true. A query
// for a number (`digits`) takes the digit pad and no input method.
bool InputQueryEx(const QString &caption, const QString &prompt, const QString &def, QChar passwordChar, QString &value,
                  bool digits = false);

// Key filter of the input box: the key (Backspace '\b', Enter '\r' or a typed
// character) as let through, or QChar(0) when refused. text is the edit's text,
// selStart/selLength its selection (caret = selStart when nothing is selected).
QChar FilterInputKey(const QString &mode, const QString &text, int selStart, int selLength, QChar key);

// A touch-screen flat button: coloured face, white bold 19-pixel text.
QPushButton *MakeFlatButton(QWidget *parent, const QString &name, const QString &caption, const QColor &face);

class TMsgBoxBase : public TForm {
    Q_OBJECT
public:
    TMsgBoxBase(int clientWidth, const QString &name);
    QWidget *titleBar;   // title bar
    QLabel *titleLabel;    // title
    QLabel *kindLabel;    // kind word (hidden)
    QWidget *messagePanel;   // message panel
    QLabel *messageLabel;    // message
    QWidget *buttonPanel;   // button panel
    QPushButton *firstButton;
    // Fills message, title and kind and sizes the box to the message.
    void Fill(const QString &text, const QString &title, int kind);
    void FormClose() override;

protected:
    void CentreOverMainWindow();
};

class TMsgBox1 : public TMsgBoxBase {
    Q_OBJECT
public:
    TMsgBox1();
    void firstClicked();
    bool FormKeyDown(QKeyEvent *e) override;
};

class TMsgBox2 : public TMsgBoxBase {
    Q_OBJECT
public:
    TMsgBox2();
    QPushButton *secondButton;
    bool Answer = false;
    void firstClicked();
    void secondClicked();
    bool FormKeyDown(QKeyEvent *e) override;
};

class TInputBox : public TForm {
    Q_OBJECT
public:
    TInputBox();
    QWidget *titleBar;
    QLabel *titleLabel;
    QWidget *messagePanel;
    QLabel *messageLabel;
    QWidget *editPanel;
    QLineEdit *textEdit;
    QWidget *keyboardPanel;  // the password keyboard, shown for a masked input
    QWidget *buttonPanel;
    QPushButton *firstButton;
    QPushButton *cancelButton;  // "取消": leaves the box without an answer
    QString ResultText;
    QString InputMode;

    void Fill(const QString &text, const QString &title, const QString &buttonText, const QString &mode,
              int maxLength, QChar passwordChar);
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void firstClicked();
    void textEntered();
    // Returns true when the key was refused (or handled: Enter).
    bool textKeyPress(QChar &key);
    // Pasted text goes through the same filter, character by character.
    void PasteFiltered(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

inline constexpr LazyWindow<TMsgBox1> MsgBox1{};
inline constexpr LazyWindow<TMsgBox2> MsgBox2{};
inline constexpr LazyWindow<TInputBox> InputBox{};
