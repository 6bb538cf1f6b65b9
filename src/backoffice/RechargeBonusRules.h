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

// "会员卡充值赠送设置": the recharge bonus rules.
class Thykczgz : public TMemberDialog {
    Q_OBJECT
public:
    Thykczgz();
    QPushButton *titleBar;
    QTableView *ruleGrid;
    QGroupBox *ruleGroup;        // "会员卡充值规则"
    QLineEdit *rechargeAmountEdit;        // czje
    QLineEdit *bonusAmountEdit;        // zsje
    QLineEdit *idEdit, *storeIdEdit;  // fdid, czr (hidden)
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton;  // 添加 修改 删除 保存 取消

    QString OldAmount;  // the threshold text when 修改 began; empty after 添加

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

inline constexpr LazyWindow<Thykczgz> hykczgz{};
