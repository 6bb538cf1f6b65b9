#pragma once
// The payment methods editor: names, display order and kind (zffs).
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TTableListEditor;

// "支付方式设置": the payment methods.
class Tszzffs : public TMemberDialog {
    Q_OBJECT
public:
    Tszzffs();
    QPushButton *titleBar;
    QTableView *payMethodGrid;
    QGroupBox *payMethodGroup;
    QLineEdit *payMethodEdit;       // zffs
    QComboBox *kindCombo;   // xz (not shown)
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton, *moveUpButton, *moveDownButton;

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void MovePayMethod(bool up);  // 排序上移 / 排序下移

private:
    void buildList();
    void buildButtons();
    void buildEditor();
    void buildEditorChecks();
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszzffs> szzffs{};
