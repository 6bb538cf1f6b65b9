#pragma once
// The sold-out window: flags a product sold out ("沽清") or lifts the flag at
// a click, logging every change in gqjl.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class Tgq : public TForm {
    Q_OBJECT
public:
    explicit Tgq(QWidget *parent = nullptr);

    QComboBox *RzComboBox1;   // 分类：
    QLineEdit *RzEdit1;       // 商品名称关键字：
    QPushButton *FlatButton3; // 查询
    QCheckBox *CheckBox1;     // 全选 (never shown)
    QTableView *DBGridEh1;
    QPushButton *FlatButton1; // 关闭
    QPushButton *Image2;
    TADOQuery *Products;

    void LoadSoldOutGrid();
    void FormShow() override;
    void FormClose() override;
    void FlatButton3Click();
    void DBGridEh1CellClick();
    void FlatButton1Click();
};

inline constexpr LazyWindow<Tgq> gq{};

// The order commands "沽清", "沽清停售", "取消沽清", "停售" and "取消停售":
// the right "沽清", then the window, modal, without a grey layer.
bool RunSoldOutCommand(const QString &caption);
void ConnectSoldOutCommand();
