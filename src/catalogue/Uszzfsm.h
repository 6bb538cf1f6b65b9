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

    QComboBox *RzComboBox1;  // the group filter (hidden; "全部" stays chosen)
    QTableView *DBGridEh1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn7, *BitBtn8, *BitBtn12, *BitBtn4;
    QFrame *RzPanel1;
    QLineEdit *RzDBEdit1;       // bh
    QComboBox *RzDBComboBox1;   // zfbm
    QLineEdit *RzDBEdit3;       // zfmc
    QLineEdit *RzDBEdit2;       // js
    QPushButton *BitBtn5, *BitBtn6;

    static TADOQuery *DataSet();
    TRowListEditor *Editor() const { return m_editor; }

    void FormShow() override;
    void FormClose() override;
    void OpenList();
    bool BitBtn5Click();  // 确定: true when the row was written
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn12Click();

private:
    QStringList Groups() const;
    void Move(bool up);
    oldui::Frame m_frame;
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszzfsm> szzfsm{};
