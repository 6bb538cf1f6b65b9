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

// "系统用户（权限）管理": the users and their rights.
class Tszuser : public TMemberDialog {
    Q_OBJECT
public:
    Tszuser();
    QPushButton *titleBar;
    QTableView *userGrid;
    QGroupBox *userGroup;                        // user fields
    QLineEdit *userNumberEdit, *userNameEdit, *passwordEdit;  // bh, username, password (hidden)
    QScrollArea *rightsPanel;                       // the rights panel
    QComboBox *levelCombo;                    // ygjb
    QMap<int, QCheckBox *> rightBoxes;  // by right number, rightBox1 .. rightBox47
    QPushButton *addButton, *editButton, *deleteButton, *resetPasswordButton, *saveButton, *cancelButton;

    TTableListEditor *Editor() const { return m_editor; }
    void FormShow() override;
    void resetPasswordClicked();            // 重置密码
    void levelChanged();         // a level picked
    void rightBoxClicked(int box);      // 3, 5, 7, 13 ticked
    // The ticked boxes of the current row.
    QSet<int> TickedBoxes() const;

private:
    void buildUserFields();
    void buildRightsPanel();
    void bindFields();
    void buildButtons();
    void buildEditor();
    void buildEditorChecks();
    void hookInputs();
    void SetBoxes(const QSet<int> &boxes);
    bool FirstLevelRefused(const QString &message);
    TTableListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszuser> szuser{};
