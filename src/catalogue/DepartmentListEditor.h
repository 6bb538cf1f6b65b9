#pragma once
// "出品部门": the plain list editor of the categories (bm), whose code is
// their display order. Created at start-up; no command shows it.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "catalogue/OldListUi.h"
#include "ui/LazyWindow.h"

class QLineEdit;
class TADOQuery;
class TRowListEditor;

class Tszcpbm : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszcpbm();
    QString OldCode, OldName;  // the edited row's; empty when adding

    QTableView *listGrid;
    QPushButton *addButton, *modifyButton, *deleteButton, *moveUpButton, *moveDownButton, *closeButton;
    QFrame *editPanel;
    QLineEdit *codeEdit;  // bh
    QLineEdit *nameEdit;  // bm
    QPushButton *okButton, *cancelButton;

    static TADOQuery *DataSet();
    TRowListEditor *Editor() const { return m_editor; }

    void FormShow() override;
    void FormClose() override;
    void OpenList();
    bool okClicked();  // 确定: true when the row was written
    void moveUpClicked();
    void moveDownClicked();

private:
    void Move(bool up);
    oldui::Frame m_frame;
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszcpbm> szcpbm{};
