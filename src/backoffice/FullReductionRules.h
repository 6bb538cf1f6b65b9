#pragma once
// The full-reduction tiers: "bill of at least X, take Y off", each switched on
// or off, at most 99; and the single setting window of tier "01".
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TRowListEditor;

// "满减优惠规则设置": the full-reduction tiers.
class Tszmj : public TMemberDialog {
    Q_OBJECT
public:
    Tszmj();
    QPushButton *titleBar;
    QTableView *tierGrid;
    QGroupBox *tierGroup;      // "满减优惠"
    QLineEdit *thresholdEdit;        // mje
    QLineEdit *reductionEdit;        // mjje
    QCheckBox *activeCheck;      // mj
    QLineEdit *idEdit, *storeIdEdit;  // id, fdid (hidden)
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton;  // 添加 修改 删除 保存 取消
    QLabel *tierNote;            // the note under the grid

    TRowListEditor *Editor() const { return m_editor; }
    QString EditingId() const;   // the id 修改 began with; empty when adding
    QString EditingMje() const;  // the threshold text 修改 began with

    void FormShow() override;
    void saveClicked();       // 保存
    void tierGridCellClicked(int row, int column);

private:
    void buildList();
    void buildButtons();
    void buildEditor();
    void buildEditorChecks();
    TRowListEditor *m_editor = nullptr;
    QString m_editingMje;
};

// "营销设置": the single full-reduction setting of tier "01".
class Tyxsz : public TMemberDialog {
    Q_OBJECT
public:
    Tyxsz();
    QPushButton *titleBar;
    QCheckBox *activeCheck;   // mj
    QLineEdit *thresholdEdit;     // mje
    QLineEdit *reductionEdit;     // mjje
    QLineEdit *storeIdEdit;     // fdid (hidden)
    QPushButton *saveButton;    // "保存营销方案"
    QPushButton *cancelButton;     // "取消"

    void FormShow() override;
    void FormClose() override;
    void saveClicked();
};

inline constexpr LazyWindow<Tszmj> szmj{};
inline constexpr LazyWindow<Tyxsz> yxsz{};
