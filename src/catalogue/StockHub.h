#pragma once
// The stock hub: the stock of stock-managed products with alarm and expiry
// filters, the doors to purchases, returns, write-offs and stocktakes, and
// the zeroing of all stock.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "catalogue/StockStore.h"
#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// "商品库存管理": the stock list and the doors to the movements.
class Tszjxc : public TForm {
    Q_OBJECT
public:
    explicit Tszjxc(QWidget *parent = nullptr);

    QPushButton *purchaseButton, *returnButton, *writeOffButton, *stocktakeButton;  // 进货 / 退货 / 处理 / 盘点
    QComboBox *categoryCombo;                                                // 分类：
    QPushButton *allStockButton, *lowStockButton, *expiringButton;                  // the three filters
    QPushButton *zeroStockButton;                                              // 库存一键清零
    QPushButton *tutorialButton;                                             // 教学视频
    QTableView *productGrid;
    QLabel *productName;  // name of the current product
    QPushButton *titleCloseButton;
    TADOQuery *Products;

    // Reloads the list with the filter of that caption and the chosen category.
    void ShowStockProducts(const QString &filter);

    void FormShow() override;
    void FormClose() override;
    void categoryChanged();
    void filterClicked(QPushButton *pressed);
    void zeroStockClicked();
    void purchaseClicked();
    void returnClicked();
    void writeOffClicked();
    void stocktakeClicked();
    void productGridClicked(int column);
    void tutorialClicked();

private:
    void buildDoors();
    void buildFilters();
    void buildList();
    void connectControls();
};

inline constexpr LazyWindow<Tszjxc> szjxc{};

// Opens a stock window over the grey layer Tbackground2 after its right.
// `prepare` runs on the window first. False when the right was refused.
bool OpenStockWindow(const QString &className, const QString &right, const std::function<void(QWidget *)> &prepare = {});
