#pragma once
// The logged-in user changes their own password.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Tszpassword : public TMemberDialog {
    Q_OBJECT
public:
    Tszpassword();
    QPushButton *Image2;
    QLabel *RzLabel5;                          // the user's name
    QLineEdit *RzEdit1, *RzEdit2, *RzEdit3;    // 原密码, 新密码, 确认密码
    QPushButton *FlatButton3, *FlatButton1, *FlatButton2;  // 系统默认密码, 保存, 退出

    void FormShow() override;
    void FlatButton3Click();
    void FlatButton1Click();
};

inline constexpr LazyWindow<Tszpassword> szpassword{};
