#pragma once
// The cooking-note dialog "做法备注设置": name, group and surcharge of one
// note row that the caller left in insert or edit state; the save draws a
// new note's code and display order and carries a new name into the
// products' default notes.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TADOQuery;

class Tszzf : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszzf();

    QString OldCode, OldName;  // the edited note's code and name; empty when adding
    QLineEdit *nameEdit;      // name, at most 30 bytes
    QComboBox *groupCombo;  // group
    QLineEdit *surchargeEdit;      // surcharge
    QPushButton *saveButton, *exitButton;  // "保存", "退出"

    static TADOQuery *DataSet();  // dmsz->cookingNotes
    void FormShow() override;
    void FormClose() override;
    bool nameKeyPress(QChar key);
    bool surchargeKeyPress(QChar key);
    void saveClicked();
    void exitClicked();
};

inline constexpr LazyWindow<Tszzf> szzf{};

// The caller's side: the limit of 999 notes, the group list, the row
// appended with the store's values or put into edit state, the grey layer
// and the dialog. True when a note was saved.
bool ShowNoteDialog(bool adding, QWidget *owner = nullptr);
