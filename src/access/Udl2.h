#pragma once
// The authorisation confirmation window: asks a user number and password to
// confirm an operation on someone's authority; the logged-in user stays.
#include <QVector>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Tdl2 : public TForm {
    Q_OBJECT
public:
    explicit Tdl2(QWidget *parent = nullptr);

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void RzEdit1Enter(QLineEdit *entered);
    bool RzEdit1KeyPress(QChar key);  // false drops the key
    bool RzEdit2KeyPress(QChar key);
    void BitBtn1Click(QPushButton *button);
    void BitBtn11Click();
    void BitBtn12Click();
    void RzButton4Click();
    void RzButton1Click();

    // True when the last showing ended with a confirmed user, and that user's number.
    bool Confirmed = false;
    QString ConfirmedUserNo;

    QLabel *RzLabel1;  // heading
    QLabel *RzLabel2;  // "工号："
    QLabel *RzLabel3;  // "密码："
    QLineEdit *RzEdit1;
    QLineEdit *RzEdit2;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8, *BitBtn9, *BitBtn10;
    QPushButton *BitBtn11;  // "00"
    QPushButton *BitBtn12;  // "退格"
    QPushButton *RzButton4; // "确定"
    QPushButton *RzButton1; // "退出"

    QLineEdit *KeypadTarget = nullptr;
};

inline constexpr LazyWindow<Tdl2> dl2{};
