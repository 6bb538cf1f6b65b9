#pragma once
// "做法说明": the plain list editor of the cooking notes (zfsm) with typed
// codes, moves and the export of the list. Created at start-up; no command
// shows it.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "catalogue/OldListUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLineEdit;
class TADOQuery;
class TRowListEditor;

class Tszzfsm : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszzfsm();
    QString OldCode, OldName;  // the edited row's; empty when adding

    QComboBox *groupFilter;  // the group filter (hidden; "全部" stays chosen)
    QTableView *listGrid;
    QPushButton *addButton, *modifyButton, *deleteButton, *moveUpButton, *moveDownButton, *exportButton, *closeButton;
    QFrame *editPanel;
    QLineEdit *codeEdit;       // bh
    QComboBox *groupCombo;   // zfbm
    QLineEdit *noteEdit;       // zfmc
    QLineEdit *surchargeEdit;       // js
    QPushButton *okButton, *cancelButton;

    static TADOQuery *DataSet();
    TRowListEditor *Editor() const { return m_editor; }

    void FormShow() override;
    void FormClose() override;
    void OpenList();
    bool okClicked();  // 确定: true when the row was written
    void moveUpClicked();
    void moveDownClicked();
    void exportClicked();

private:
    void buildPanel();
    void bindList();
    void buildEditor();
    void connectControls();
    QStringList Groups() const;
    void Move(bool up);
    oldui::Frame m_frame;
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszzfsm> szzfsm{};
