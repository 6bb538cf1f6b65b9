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
    QComboBox *RzComboBox1, *RzComboBox2;  // set meal: category, product
    QComboBox *RzComboBox3, *RzComboBox4;  // component: category, product
    QLabel *RzLabel7;                      // "搭配商品名称"
    QLabel *RzLabel8;                      // the component's display name
    QLabel *RzLabel9;                      // its variant
    QPushButton *FlatButton5;              // "大/中/小"
    QComboBox *RzComboBox5;                // group "01".."30"
    QLineEdit *RzEdit1, *RzEdit2;          // quantity, surcharge
    QTableView *DBGridEh1, *DBGridEh2;     // the set meal's components, the whole table
    QPushButton *FlatButton1, *FlatButton2, *FlatButton3, *FlatButton4;
    TADOQuery *MealRows, *AllRows;

    void FormShow() override;
    void FormClose() override;
    void RzComboBox1Change();
    void RzComboBox2Change();
    void RzComboBox3Change();
    void RzComboBox4Change();
    void FlatButton5Click();
    bool RzEdit1KeyPress(QChar key);
    bool RzEdit2KeyPress(QChar key);
    void FlatButton1Click();  // 添加到套餐
    void FlatButton2Click();  // 删除搭配的商品
    void FlatButton3Click();  // 删除套餐单项配套出品
    void FlatButton4Click();  // 删除此套餐所有配套出品

private:
    void FillProducts(QComboBox *box, const QString &category);
    void ReloadLists();
    QString m_variant;
};

inline constexpr LazyWindow<Tsztc> sztc{};
