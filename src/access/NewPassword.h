#pragma once
// The new password a user sets when the stored one is still the default
// password or one the user never set (a new user, or one whose password was
// reset): the login, or the unlocking, completes only once a new one is saved.
#include "ui/TForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TNewPassword : public TForm {
    Q_OBJECT
public:
    // For user number `userNo`, whose name `userName` heads the window.
    TNewPassword(const QString &userNo, const QString &userName, QWidget *parent = nullptr);

    void FormShow() override;
    void saveButtonClick();
    void cancelButtonClick();

    // True when a new password was saved.
    bool Saved = false;

    QLabel *headingLabel;
    QLabel *noteLabel;
    QLineEdit *newEdit;      // 新密码：
    QLineEdit *confirmEdit;  // 确认密码：
    QPushButton *saveButton, *cancelButton;
    QLineEdit *KeypadTarget = nullptr;

private:
    void buildKeypad();
    QString m_userNo;
};
