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
    void RzEdit1Enter();
    bool RzEdit1KeyPress(QChar key);  // false drops the key
    void FlatButton1Click();

    QLabel *RzPanel1;   // title strip
    QLabel *RzLabel1;   // the lock notice
    QLabel *RzLabel2;   // "员工："
    QLabel *RzLabel3;   // the user's name
    QLabel *RzLabel4;   // "密码："
    QLineEdit *RzEdit1;
    QPushButton *FlatButton1;
};

inline constexpr LazyWindow<TLockM> lockM{};
