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

class Tszzffs : public TMemberDialog {
    Q_OBJECT
public:
    Tszzffs();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *GroupBox1;
    QLineEdit *RzDBEdit1;       // zffs
    QComboBox *RzDBComboBox1;   // xz (not shown)
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton1, *FlatButton2, *FlatButton6, *FlatButton7;

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void MovePayMethod(bool up);  // 排序上移 / 排序下移

private:
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszzffs> szzffs{};
