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
    QComboBox *planNumberCombo;            // free plan numbers
    QComboBox *categoryCombo;            // categories
    QTableView *productGrid;             // single products ("名称", "价格")
    QGroupBox *itemGroupA, *itemGroupB;  // "套餐搭配 A 菜品", "套餐搭配 B 菜品"
    QLabel *itemNameA, *itemNameB;       // the items' display names
    QLabel *itemVariantA, *itemVariantB;   // their variants
    QPushButton *cancelItemA, *cancelItemB;  // "取消"
    QPushButton *sizeItemA, *sizeItemB;  // "大中小切换", hidden
    QLineEdit *priceEdit;                // price
    QPushButton *addToAButton, *addToBButton, *savePlanButton;  // 添加到A, 添加到B, 保存该搭配方案
    QPushButton *deletePlanButton, *deletePlanLeftButton;  // 删除该套餐方案, both delete the current plan
    QPushButton *rulesButton;          // 套餐规则介绍, hidden
    QTableView *planGrid;             // plans
    QLineEdit *planSearchEdit;                // plan search
    TADOQuery *Products, *Plans;

    void FormShow() override;
    void FormClose() override;
    void FillFreePlanNumbers();
    void LoadSingleProducts();
    // Takes the product list's current product as item A (true) or B.
    void TakeItem(bool a);
    void savePlanClicked();
    void deletePlanClicked();
    bool priceKeyPress(QChar key);
    void planSearchChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildProductList();
    void buildItems();
    void buildPlanList();
    void connectControls();
    QString m_aVariant, m_bVariant;
};

inline constexpr LazyWindow<Tsztcdp> sztcdp{};
