#pragma once
// "出品部门": the plain list editor of the categories (bm), whose code is
// their display order. Created at start-up; no command shows it.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "catalogue/OldListUi.h"
#include "ui/LazyWindow.h"

class QLineEdit;
class TADOQuery;
class TRowListEditor;

class Tszcpbm : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszcpbm();
    QString OldCode, OldName;  // the edited row's; empty when adding

    QTableView *DBGridEh1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn7, *BitBtn8, *BitBtn4;
    QFrame *RzPanel1;
    QLineEdit *RzDBEdit1;  // bh
    QLineEdit *RzDBEdit2;  // bm
    QPushButton *BitBtn5, *BitBtn6;

    static TADOQuery *DataSet();
    TRowListEditor *Editor() const { return m_editor; }

    void FormShow() override;
    void FormClose() override;
    void OpenList();
    bool BitBtn5Click();  // 确定: true when the row was written
    void BitBtn7Click();
    void BitBtn8Click();

private:
    void Move(bool up);
    oldui::Frame m_frame;
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszcpbm> szcpbm{};
