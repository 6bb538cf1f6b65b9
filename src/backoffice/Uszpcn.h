/*
 * Declares the dialog that lists the pcname rows in a grid and edits one at a time. FormShow loads
 * them through OpenList and sets the TTableListEditor to browsing; the editor then carries the
 * add, change, delete and save buttons.
 */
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

class Tszpcn : public TMemberDialog {
    Q_OBJECT
public:
    Tszpcn();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *GroupBox1;
    QLineEdit *RzDBEdit1;        // pcname
    QComboBox *RzDBComboBox1;    // xz
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton1, *FlatButton2, *FlatButton6;  // ... 本机

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void FlatButton6Click();  // 本机

private:
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszpcn> szpcn{};
