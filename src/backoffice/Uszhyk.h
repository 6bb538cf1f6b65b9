#pragma once
// The member card editor: one card row of the member data set, which the
// opener has put into insert state (a new card, OldCardNo empty) or edit
// state (OldCardNo set). The password is never shown: a card that has one
// shows kPasswordKept, which saves the password as it is; an emptied edit
// removes it, a typed one is stored hashed. Checks, refuses a second card of the
// same number, saves the card with its renumbered lines and bills and its
// change-queue rows, and offers to recharge a new card at once.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;

class Tszhyk : public TMemberDialog {
    Q_OBJECT
public:
    Tszhyk();
    QPushButton *Image2;
    QLineEdit *RzDBEdit1;          // kh
    QLineEdit *RzDBEdit2;          // name
    QComboBox *RzDBComboBox8;      // cw
    QComboBox *RzDBComboBox1;      // sex
    QLineEdit *RzDBEdit3, *RzDBEdit4;  // dh1, dh2
    QComboBox *RzDBComboBox2, *RzDBComboBox3, *RzDBComboBox4;  // srcn, sry, srr
    QSpinBox *RzDBSpinEdit1;       // jffa
    QComboBox *RzDBComboBox6;      // hydj
    QPushButton *FlatButton1;      // level editor
    QDateEdit *DateTimePicker1;    // drqs
    QLineEdit *RzDBEdit7;          // password
    QLineEdit *RzEdit1;            // password confirmation
    QComboBox *RzDBComboBox7;      // zt
    QComboBox *RzDBComboBox9;      // languages
    QComboBox *RzDBComboBox10;     // backlist
    QPushButton *FlatButton2;      // "保存"
    QPushButton *FlatButton3;      // "退出"

    QString OldCardNo;    // card number when editing began; empty for a new card
    QString OldPassword;  // kPasswordKept when the card had a password at FormShow, else empty
    // What the password edit shows for a password that is set (the on-screen
    // keys cannot type it).
    static QString PasswordKept();

    // The level names of the list, highest rate first.
    void LoadLevels();
    void FormShow() override;
    void FormClose() override;
    void FlatButton1Click();
    void FlatButton2Click();

private:
    void Bind();
    bool m_loading = false;
};

inline constexpr LazyWindow<Tszhyk> szhyk{};
