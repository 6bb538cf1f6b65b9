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

    // Shows the window for `operation` (the right asked for, or the action),
    // which it names under its heading; true when a user was confirmed.
    bool Ask(const QString &operation);
    // What the window says it authorises ("授权操作：" and the operation).
    static QString PurposeText(const QString &operation);

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void editEntered(QLineEdit *entered);
    bool userKeyPress(QChar key);  // false drops the key
    bool passwordKeyPress(QChar key);
    void confirmClicked();
    void exitClicked();

    // The refusal of a user whose password is the default or one never set.
    static QString MustChangeText();

    // True when the last showing ended with a confirmed user, and that user's number.
    bool Confirmed = false;
    QString ConfirmedUserNo;

    QLabel *heading;  // heading
    QLabel *purposeLabel;  // what is to be authorised
    QLabel *userCaption;  // "工号："
    QLabel *passwordCaption;  // "密码："
    QLineEdit *userEdit;
    QLineEdit *passwordEdit;
    // keys of the password keyboard (every key is named by its character)
    QPushButton *key1, *key2, *key3, *key4, *key5, *key6, *key7, *key8, *key9, *key0;
    QPushButton *backspaceKey;  // "退格"
    QPushButton *clearKey;      // "清除"
    QPushButton *confirmButton; // "确定"
    QPushButton *exitButton; // "退出"

    QLineEdit *KeypadTarget = nullptr;
};

inline constexpr LazyWindow<Tdl2> dl2{};
