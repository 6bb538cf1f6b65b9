#pragma once
// The single-product movement dialogs: a return to the supplier (TksTh), a
// write-off (TksCl) and a stocktake of one product (TksPd). One design with
// small differences, kept in a table in StockMovementDialogs.cpp.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "catalogue/StockStore.h"
#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class TksSingle : public TForm {
    Q_OBJECT
public:
    TksSingle(stock::Movement kind, const QString &name, QWidget *parent);

    stock::Movement Kind;
    QString PresetName;  // product to select when shown

    QComboBox *categoryCombo;  // 分类：
    QLineEdit *Barcode;      // 商品条码（编号）查询：
    QTableView *productGrid;
    QLabel *productName;        // product name
    QLabel *stockAndUnit;        // stock and unit
    QLineEdit *quantityEdit;      // count or quantity
    QLineEdit *priceEdit;      // unit price (return, write-off); the barcode box of the stocktake
    QComboBox *reasonCombo;  // reason
    QLineEdit *noteEdit;      // note
    QPushButton *confirmButton;
    QPushButton *titleCloseButton;
    TADOQuery *Products;

    void LoadProducts();
    void FormShow() override;
    void FormClose() override;
    void BarcodeSearch();
    void confirmClicked();

private:
    void buildProductList();
    void buildMovement();
    void connectControls();
    QString CurrentName() const;
    void ShowCurrent();
    QLineEdit *PriceBox() const { return Kind == stock::Movement::Stocktake ? nullptr : priceEdit; }
};

// "单品退货": a return to the supplier.
class TksTh : public TksSingle {
    Q_OBJECT
public:
    explicit TksTh(QWidget *parent = nullptr);
};
// "单品处理": a write-off.
class TksCl : public TksSingle {
    Q_OBJECT
public:
    explicit TksCl(QWidget *parent = nullptr);
};
// "单品盘点": the stocktake of one product.
class TksPd : public TksSingle {
    Q_OBJECT
public:
    explicit TksPd(QWidget *parent = nullptr);
};

inline constexpr LazyWindow<TksTh> ksTh{};
inline constexpr LazyWindow<TksCl> ksCl{};
inline constexpr LazyWindow<TksPd> ksPd{};

// The refreshes after a stock change: the back office's product list, the
// till's tiles and the stock hub's list when it is open.
void RefreshStockViews();
