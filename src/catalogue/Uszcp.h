#pragma once
// "出品设置": the plain list editor of the dishes (zcp) with four-digit codes
// and display orders, a category filter, the free-code finder and the export
// of the list. Created at start-up; no command shows it.
#include <QByteArray>
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "catalogue/OldListUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TADOQuery;
class TRowListEditor;

class Tszcp : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszcp();
    QString OldCode, OldName;  // the edited row's; empty when adding
    QByteArray Picture;        // the pending row's JPEG, empty for none

    QComboBox *RzComboBox1;    // the category filter
    QPushButton *BitBtn9;      // refill the category lists
    QTableView *DBGridEh1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn7, *BitBtn8, *BitBtn12, *BitBtn4;
    QFrame *RzPanel1;
    QLineEdit *RzDBEdit1;      // bh
    QPushButton *BitBtn14;     // the free-code finder
    QLineEdit *RzDBEdit3;      // mc
    QLineEdit *RzDBEdit2;      // dw
    QComboBox *RzDBComboBox1;  // bm
    QComboBox *RzDBComboBox2;  // cpw
    QComboBox *RzDBComboBox3;  // bqdy
    QComboBox *RzDBComboBox4;  // mrgg
    QLineEdit *RzDBEdit4, *RzDBEdit5, *RzDBEdit6;  // jg, jgd, jgx
    QLabel *Image1;
    QPushButton *BitBtn13, *BitBtn11;  // 选择菜品图片, 清空菜品图片
    QPushButton *BitBtn5, *BitBtn6;    // 确定, 取消

    static TADOQuery *DataSet();
    TRowListEditor *Editor() const { return m_editor; }

    void FormShow() override;
    void FormClose() override;
    void OpenList();
    void RzComboBox1Change();
    void BitBtn9Click();
    bool BitBtn5Click();  // 确定: true when the row was written
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn12Click();
    void BitBtn14Click();
    void BitBtn13Click();
    void BitBtn11Click();

private:
    void FillPanelLists();
    void ShowPicture();
    void Move(bool up);
    oldui::Frame m_frame;
    TRowListEditor *m_editor = nullptr;
};

inline constexpr LazyWindow<Tszcp> szcp{};
