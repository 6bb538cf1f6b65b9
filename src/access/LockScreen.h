#pragma once
// The lock screen: blocks the till until the logged-in user's password (or
// the installation's master code) is typed.
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TLockM : public TForm {
    Q_OBJECT
public:
    explicit TLockM(QWidget *parent = nullptr);

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void passwordEntered();
    bool passwordKeyPress(QChar key);  // false drops the key
    void unlockClicked();

    QLabel *titleStrip;   // title strip
    QLabel *notice;   // the lock notice
    QLabel *userCaption;   // "员工："
    QLabel *userName;   // the user's name
    QLabel *passwordCaption;   // "密码："
    QLineEdit *passwordEdit;
    QPushButton *unlockButton;
};

inline constexpr LazyWindow<TLockM> lockM{};
