#pragma once
// The till names editor: the cash-register computers of the store (pcname).
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TTableListEditor;

// "收银电脑名称设置": the till names.
class Tszpcn : public TMemberDialog {
    Q_OBJECT
public:
    Tszpcn();
    QPushButton *titleBar;
    QTableView *tillGrid;
    QGroupBox *tillGroup;
    QLineEdit *tillNameEdit;        // pcname
    QComboBox *mainOrSecondCombo;    // xz
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton, *thisTillButton;  // ... 本机

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void thisTillClicked();  // 本机

private:
    void buildList();
    void buildButtons();
    void buildEditor();
    void buildEditorChecks();
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszpcn> szpcn{};
