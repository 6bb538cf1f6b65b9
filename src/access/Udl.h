#pragma once
// The login window: decides who works at the till and writes the logged-in
// user into the main window's shared state.
#include <QVector>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class Tdl : public TForm {
    Q_OBJECT
public:
    explicit Tdl(QWidget *parent = nullptr);

    void FormCreate();
    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;

    // Handlers
    void RzEdit1Enter(QLineEdit *entered);
    bool RzEdit1KeyPress(QChar key);  // false drops the key
    bool RzEdit2KeyPress(QChar key);
    void FlatButton20Click();
    void RzComboBox1Change();
    void FlatButton1Click();
    void btloginClick();
    void BNum1Click(QPushButton *button);
    void BNumtClick();
    void BNumdClick();

    // The text of the "忘记" hint.
    static QString ForgotText();

    QLabel *Image1;
    QLabel *RzPanel20;
    QLineEdit *RzEdit1;
    QPushButton *FlatButton20;
    QComboBox *RzComboBox1;
    QLabel *RzPanel1;
    QLineEdit *RzEdit2;
    QPushButton *FlatButton1;
    QPushButton *btlogin;
    QPushButton *BNum0, *BNum1, *BNum2, *BNum3, *BNum4, *BNum5, *BNum6, *BNum7, *BNum8, *BNum9;
    QPushButton *BNumt;
    QPushButton *BNumd;
    QFrame *RzPanel3;
    QLabel *RzLabel1;

    // The edit the keypad types into (the one that last had the focus).
    QLineEdit *KeypadTarget = nullptr;

private:
    QVector<QPushButton *> m_digits;
};

inline constexpr LazyWindow<Tdl> dl{};
