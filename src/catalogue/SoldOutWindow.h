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

// "商品沽清停售": marks products sold out or back on sale.
class Tgq : public TForm {
    Q_OBJECT
public:
    explicit Tgq(QWidget *parent = nullptr);

    QComboBox *categoryCombo;   // 分类：
    QLineEdit *keywordEdit;       // 商品名称关键字：
    QPushButton *searchButton; // 查询
    QCheckBox *selectAllBox;     // 全选 (never shown)
    QTableView *productGrid;
    QPushButton *closeButton; // 关闭
    QPushButton *titleCloseButton;
    TADOQuery *Products;

    void LoadSoldOutGrid();
    void FormShow() override;
    void FormClose() override;
    void searchClicked();
    void productGridClicked();
    void closeClicked();
};

inline constexpr LazyWindow<Tgq> gq{};

// The order commands "沽清", "沽清停售", "取消沽清", "停售" and "取消停售":
// the right "沽清", then the window, modal, without a grey layer.
bool RunSoldOutCommand(const QString &caption);
void ConnectSoldOutCommand();
