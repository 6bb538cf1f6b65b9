#pragma once
// The logged-in user changes their own password.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "修改用户密码": the logged-in user's own password.
class Tszpassword : public TMemberDialog {
    Q_OBJECT
public:
    Tszpassword();
    QPushButton *titleBar;
    QLabel *userNameLabel;                          // the user's name
    QLineEdit *oldPasswordEdit, *newPasswordEdit, *confirmPasswordEdit;    // 原密码, 新密码, 确认密码
    QPushButton *defaultPasswordButton, *saveButton, *exitButton;  // 系统默认密码, 保存, 退出
    // The box the password keyboard types into (the one that last had the focus).
    QLineEdit *KeypadTarget = nullptr;

    void FormShow() override;
    void defaultPasswordClicked();
    void saveClicked();
};

inline constexpr LazyWindow<Tszpassword> szpassword{};
