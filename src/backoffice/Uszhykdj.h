#pragma once
// The member level editor: level names and their discount rates (in tenths,
// at most 10) of this brand; a renamed level carries its cards along.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TRowListEditor;

class Tszhykdj : public TMemberDialog {
    Q_OBJECT
public:
    Tszhykdj();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *GroupBox1;        // "修改资料"
    QLineEdit *RzDBEdit1;        // hykdj
    QLineEdit *RzDBEdit2;        // zk
    QLineEdit *RzDBEdit3, *RzDBEdit4;  // fdid, ppid (hidden)
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton1, *FlatButton2;  // 添加 修改 删除 保存 取消

    QString OldLevelName;  // the name when 修改 began; empty after 添加

    TRowListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void FlatButton1Click();  // 保存

private:
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszhykdj> szhykdj{};
