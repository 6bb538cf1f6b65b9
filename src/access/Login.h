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
    void editEntered(QLineEdit *entered);
    bool userKeyPress(QChar key);  // false drops the key
    bool passwordKeyPress(QChar key);
    void chooseUserClicked();
    void userChosen();
    void forgotClicked();
    void loginClicked();
    void cancelClicked();

    // The text of the "忘记" hint.
    static QString ForgotText();

    QLabel *banner;
    QLabel *userCaption;
    QLineEdit *userEdit;
    QPushButton *chooseUserButton;
    QComboBox *userList;
    QLabel *passwordCaption;
    QLineEdit *passwordEdit;
    QPushButton *forgotButton;
    QPushButton *loginButton;
    // keys of the password keyboard (every key is named by its character)
    QPushButton *key0, *key1, *key2, *key3, *key4, *key5, *key6, *key7, *key8, *key9;
    QPushButton *backspaceKey;  // 退格
    QPushButton *clearKey;      // 清除
    QPushButton *cancelKey;  // 取消
    QFrame *infoBar;
    QLabel *info;

    // The edit the keypad types into (the one that last had the focus).
    QLineEdit *KeypadTarget = nullptr;

private:
    void BuildFields();
    void BuildKeypad();
    void BuildInfoBar();
    void ConnectHandlers();
};

inline constexpr LazyWindow<Tdl> dl{};
