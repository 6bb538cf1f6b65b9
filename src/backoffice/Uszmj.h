#pragma once
// The full-reduction tiers: "bill of at least X, take Y off", each switched on
// or off, at most 99; and the single setting window of tier "01".
#include <QString>

#include "backoffice/MemberAdminUi.h"
#include "ui/LazyWindow.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TRowListEditor;

class Tszmj : public TMemberDialog {
    Q_OBJECT
public:
    Tszmj();
    QPushButton *Image2;
    QTableView *DBGridEh2;
    QGroupBox *RzGroupBox2;      // "满减优惠"
    QLineEdit *RzDBEdit2;        // mje
    QLineEdit *RzDBEdit3;        // mjje
    QCheckBox *DBCheckBox1;      // mj
    QLineEdit *RzDBEdit1, *RzDBEdit5;  // id, fdid (hidden)
    QPushButton *FlatButton3, *FlatButton4, *FlatButton5, *FlatButton1, *FlatButton2;  // 添加 修改 删除 保存 取消
    QLabel *RzLabel3;            // the note under the grid

    TRowListEditor *Editor() const { return m_editor; }
    QString EditingId() const;   // the id 修改 began with; empty when adding
    QString EditingMje() const;  // the threshold text 修改 began with

    void FormShow() override;
    void FlatButton1Click();       // 保存
    void DBGridEh2CellClick(int row, int column);

private:
    TRowListEditor *m_editor = nullptr;
    QString m_editingMje;
};

class Tyxsz : public TMemberDialog {
    Q_OBJECT
public:
    Tyxsz();
    QPushButton *Image2;
    QCheckBox *DBCheckBox1;   // mj
    QLineEdit *RzDBEdit1;     // mje
    QLineEdit *RzDBEdit2;     // mjje
    QLineEdit *RzDBEdit3;     // fdid (hidden)
    QPushButton *fbutton1;    // "保存营销方案"
    QPushButton *BitBtn2;     // "取消"

    void FormShow() override;
    void FormClose() override;
    void fbutton1Click();
};

inline constexpr LazyWindow<Tszmj> szmj{};
inline constexpr LazyWindow<Tyxsz> yxsz{};
