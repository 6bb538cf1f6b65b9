#pragma once
// The batch product editor "批量设置商品": the user ticks products in a
// list, fills in only the fields to change and updates every ticked product
// at once, or deletes them with the set-meal rows that name them. The ticks
// are this window's own; the rules are batchedit (BatchEditStore.h).
#include <QSet>
#include <QString>
#include <QVector>

#include "catalogue/BatchEditStore.h"
#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;

class Tszzcp2 : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszzcp2();

    bool SyncQueued = false;  // a "zcp" change was queued since the window was shown
    QSet<QString> Ticked;     // codes of the ticked products

    // the list
    QComboBox *RzComboBox5;   // 分类：
    QCheckBox *CheckBox1;     // 全选
    QTableWidget *DBGridEh1;  // 选择, 商品名称
    // the fields
    QScrollArea *ScrollBox1;
    QWidget *Page;
    QVector<QGroupBox *> Groups;
    QComboBox *RzComboBox1 /*dw*/, *RzComboBox2 /*bm*/, *RzComboBox10 /*tjbm1*/, *RzComboBox3 /*ggfs*/;
    QWidget *RzPanel5, *RzPanel2, *RzPanel3;  // single price, sizes, variants
    QComboBox *RzComboBox4;                   // 默认规格
    QLineEdit *RzEdit[39] = {};               // RzEdit1 .. RzEdit38 (index = number)
    QPushButton *FlatButton4, *FlatButton6;   // 添加规格 / 收起规格
    QComboBox *RzComboBox11 /*cpw*/, *RzComboBox12 /*bqdy*/;
    QComboBox *RzComboBox6 /*zkfa*/, *RzComboBox7 /*jffa*/;
    QComboBox *RzComboBox13 /*dbjs*/, *RzComboBox14 /*taocan*/;
    QComboBox *RzComboBox8 /*kms*/, *RzComboBox16 /*jxc*/;
    QDateEdit *DateTimePicker2, *DateTimePicker1;
    QComboBox *RzComboBox9, *RzComboBox15;  // promotions, not offered yet
    QPushButton *FlatButton18, *FlatButton3, *FlatButton19;  // 批量更新所选商品 / 批量删除所选商品 / 退出

    void FormShow() override;
    void LoadBatchList();
    void ClearBatchFields();
    batchedit::Fields ReadFields() const;

    void DBGridEh1CellClick(int row);
    void CheckBox1Click();
    void RzComboBox5Change();
    void RzComboBox3Change();
    void FlatButton4Click();
    void FlatButton6Click();
    void DateTimePicker2Change();
    void FlatButton18Click();
    void FlatButton3Click();

private:
    void BuildList();
    void BuildFields();
    void Relayout();
    void ShowTicks();
    void Focus(const QString &field);
    int m_specRows = 3;
    QVector<QWidget *> m_specRowWidgets;
    QWidget *m_notes = nullptr;
};

inline constexpr LazyWindow<Tszzcp2> szzcp2{};

// The back offices' "批量修改": the grey layer (restaurant back office) and
// the window, modally.
void OpenBatchProductEdit(bool greyLayer);
