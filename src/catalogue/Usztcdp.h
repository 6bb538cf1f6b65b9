#pragma once
// The combination plans "套餐搭配方案": item A + item B at a set price
// (taocandp2). It runs modally or docked in the restaurant back office; its
// close queues the whole table when a plan was saved or deleted.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TADOQuery;

class Tsztcdp : public TCatalogueDialog {
    Q_OBJECT
public:
    Tsztcdp();

    bool Changed = false;
    QComboBox *RzComboBox1;            // free plan numbers
    QComboBox *RzComboBox2;            // categories
    QTableView *DBGridEh1;             // single products ("名称", "价格")
    QGroupBox *GroupBoxA, *GroupBoxB;  // "套餐搭配 A 菜品", "套餐搭配 B 菜品"
    QLabel *RzLabelA, *RzLabelB;       // the items' display names
    QLabel *RzLabelAgg, *RzLabelBgg;   // their variants
    QPushButton *FlatButtonA, *FlatButtonB;  // "取消"
    QPushButton *FlatButtonSizeA, *FlatButtonSizeB;  // "大中小切换", hidden
    QLineEdit *RzEdit1;                // price
    QPushButton *FlatButton1, *FlatButton2, *FlatButton3;  // 添加到A, 添加到B, 保存该搭配方案
    QPushButton *FlatButton4, *FlatButton5;  // 删除该套餐方案 (working), the second one
    QPushButton *FlatButton6;          // 套餐规则介绍, hidden
    QTableView *DBGridEh2;             // plans
    QLineEdit *RzEdit2;                // plan search
    TADOQuery *Products, *Plans;

    void FormShow() override;
    void FormClose() override;
    void FillFreePlanNumbers();
    void LoadSingleProducts();
    // Takes the product list's current product as item A (true) or B.
    void TakeItem(bool a);
    void FlatButton3Click();
    void FlatButton4Click();
    bool RzEdit1KeyPress(QChar key);
    void RzEdit2Change();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_aVariant, m_bVariant;
};

inline constexpr LazyWindow<Tsztcdp> sztcdp{};
