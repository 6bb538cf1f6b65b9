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

// "台号分区设置" (设置分区): the zones of the dining room.
class Tszthqu : public TMemberDialog {
    Q_OBJECT
public:
    Tszthqu();
    QPushButton *titleBar;
    QTableView *zoneGrid;
    QGroupBox *zoneGroup;
    QLineEdit *zoneEdit;  // qu
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton, *moveUpButton, *moveDownButton;

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void MoveZone(bool up);

private:
    void buildList();
    void buildButtons();
    void buildEditor();
    void buildEditorChecks();
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

// "设置台号": the tables and their zones.
class Tszth : public TMemberDialog {
    Q_OBJECT
public:
    Tszth();
    QPushButton *titleBar;
    QTableView *tableGrid;
    QGroupBox *tableGroup;
    QLineEdit *tableEdit;        // th
    QComboBox *zoneCombo;    // qu
    QPushButton *zonesButton;    // the zones editor
    QPushButton *addButton, *editButton, *deleteButton, *saveButton, *cancelButton;  // 添加 修改 删除 保存 取消

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void zonesClicked();
    // Fills the zone list from thqu, in its order.
    void LoadZones();

private:
    void buildList();
    void buildButtons();
    void buildEditor();
    void buildEditorChecks();
    void OpenList();
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszthqu> szthqu{};
inline constexpr LazyWindow<Tszth> szth{};
