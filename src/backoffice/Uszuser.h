#pragma once
// The users and rights editor: number, name, level and the 47 rights of
// every user who may log in (kcuser).
#include <QMap>
#include <QSet>
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class TTableListEditor;

class Tszuser : public TMemberDialog {
    Q_OBJECT
public:
    Tszuser();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *GroupBox1;                        // user fields
    QLineEdit *RzDBEdit1, *RzDBEdit2, *RzDBEdit3;  // bh, username, password (hidden)
    QScrollArea *RzPanel1;                       // the rights panel
    QComboBox *RzDBComboBox1;                    // ygjb
    QMap<int, QCheckBox *> DBCheckBox;           // DBCheckBox1 .. DBCheckBox47
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton6, *FlatButton1, *FlatButton2;

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void FlatButton6Click();            // 重置密码
    void RzDBComboBox1Change();         // a level picked
    void DBCheckBoxClick(int box);      // 3, 5, 7, 13 ticked
    // The ticked boxes of the current row.
    QSet<int> TickedBoxes() const;

private:
    void SetBoxes(const QSet<int> &boxes);
    bool FirstLevelRefused(const QString &message);
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszuser> szuser{};
