#pragma once
// The set-meal window "套餐设置": the components of a set meal (taocan),
// grouped so that components of one group number are a choose-one group.
// It runs modally or docked in a back-office page; its close queues the
// whole table when anything was added or deleted.
#include <QString>

#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TADOQuery;

class Tsztc : public TCatalogueDialog {
    Q_OBJECT
public:
    Tsztc();

    bool Changed = false;
    QComboBox *mealCategoryCombo, *mealCombo;  // set meal: category, product
    QComboBox *componentCategoryCombo, *componentCombo;  // component: category, product
    QLabel *componentNameCaption;                      // "搭配商品名称"
    QLabel *componentName;                      // the component's display name
    QLabel *componentVariant;                      // its variant
    QPushButton *variantButton;              // "大/中/小"
    QComboBox *groupCombo;                // group "01".."30"
    QLineEdit *quantityEdit, *surchargeEdit;          // quantity, surcharge
    QTableView *mealGrid, *allRowsGrid;     // the set meal's components, the whole table
    QPushButton *addButton, *deleteComponentButton, *deleteTableRowButton, *deleteAllComponentsButton;
    TADOQuery *MealRows, *AllRows;

    void FormShow() override;
    void FormClose() override;
    void mealCategoryChanged();
    void mealChanged();
    void componentCategoryChanged();
    void componentChanged();
    void variantClicked();
    bool quantityKeyPress(QChar key);
    bool surchargeKeyPress(QChar key);
    void addClicked();  // 添加到套餐
    void deleteComponentClicked();  // 删除搭配的商品
    void deleteTableRowClicked();  // 删除套餐单项配套出品
    void deleteAllComponentsClicked();  // 删除此套餐所有配套出品

private:
    void FillProducts(QComboBox *box, const QString &category);
    void ReloadLists();
    QString m_variant;
};

inline constexpr LazyWindow<Tsztc> sztc{};
