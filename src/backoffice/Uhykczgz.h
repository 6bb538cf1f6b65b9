#pragma once
// The recharge bonus rules: a recharge of at least the threshold earns the
// bonus of the highest threshold it reaches. Local to this database.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TRowListEditor;

class Thykczgz : public TMemberDialog {
    Q_OBJECT
public:
    Thykczgz();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *GroupBox1;        // "会员卡充值规则"
    QLineEdit *RzDBEdit1;        // czje
    QLineEdit *RzDBEdit2;        // zsje
    QLineEdit *RzDBEdit3, *RzDBEdit4;  // fdid, czr (hidden)
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton1, *FlatButton2;  // 添加 修改 删除 保存 取消

    QString OldAmount;  // the threshold text when 修改 began; empty after 添加

    TRowListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void FlatButton1Click();  // 保存

private:
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Thykczgz> hykczgz{};
