#pragma once
// The dining room: the tables editor (th) and the zones editor (thqu) that
// a button beside its zone list opens.
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TTableListEditor;

class Tszthqu : public TMemberDialog {
    Q_OBJECT
public:
    Tszthqu();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *GroupBox1;
    QLineEdit *RzDBEdit2;  // qu
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton1, *FlatButton2, *BitBtn7, *BitBtn8;

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void MoveZone(bool up);

private:
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

class Tszth : public TMemberDialog {
    Q_OBJECT
public:
    Tszth();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *GroupBox1;
    QLineEdit *RzDBEdit2;        // th
    QComboBox *RzDBComboBox1;    // qu
    QPushButton *FlatButton1;    // the zones editor
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton2, *FlatButton6;  // 添加 修改 删除 保存 取消

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void FlatButton1Click();
    // Fills the zone list from thqu, in its order.
    void LoadZones();

private:
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszthqu> szthqu{};
inline constexpr LazyWindow<Tszth> szth{};
