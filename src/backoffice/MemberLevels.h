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

// "会员卡等级设置": the member levels and their discount rates.
class Tszhykdj : public TMemberDialog {
    Q_OBJECT
public:
    Tszhykdj();
    QPushButton *titleBar;
    QTableView *levelGrid;
    QGroupBox *levelGroup;        // "修改资料"
    QLineEdit *levelNameEdit;        // hykdj
    QLineEdit *discountEdit;        // zk
    QLineEdit *idEdit, *storeIdEdit;  // fdid, ppid (hidden)
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton;  // 添加 修改 删除 保存 取消

    QString OldLevelName;  // the name when 修改 began; empty after 添加

    TRowListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void saveClicked();  // 保存

private:
    void buildList();
    void buildButtons();
    void buildEditor();
    void buildEditorChecks();
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszhykdj> szhykdj{};
