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

class Tszjxc : public TForm {
    Q_OBJECT
public:
    explicit Tszjxc(QWidget *parent = nullptr);

    QPushButton *FlatButton1, *FlatButton2, *FlatButton3, *FlatButton4;  // 进货 / 退货 / 处理 / 盘点
    QComboBox *RzComboBox2;                                                // 分类：
    QPushButton *FlatButton5, *FlatButton6, *FlatButton7;                  // the three filters
    QPushButton *FlatButton8;                                              // 库存一键清零
    QPushButton *FlatButton10;                                             // 教学视频
    QTableView *DBGridEh1;
    QLabel *DBText1;  // name of the current product
    QPushButton *Image2;
    TADOQuery *Products;

    // Reloads the list with the filter of that caption and the chosen category.
    void ShowStockProducts(const QString &filter);

    void FormShow() override;
    void FormClose() override;
    void RzComboBox2Change();
    void FlatButton5Click(QPushButton *pressed);
    void FlatButton8Click();
    void FlatButton1Click();
    void FlatButton2Click();
    void FlatButton3Click();
    void FlatButton4Click();
    void DBGridEh1CellClick(int column);
    void FlatButton10Click();
};

inline constexpr LazyWindow<Tszjxc> szjxc{};

// Opens a stock window over the grey layer Tbackground2 after its right.
// `prepare` runs on the window first. False when the right was refused.
bool OpenStockWindow(const QString &className, const QString &right, const std::function<void(QWidget *)> &prepare = {});
