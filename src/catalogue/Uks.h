#pragma once
// The single-product movement dialogs: a return to the supplier (TksTh), a
// write-off (TksCl) and a stocktake of one product (TksPd). One design with
// small differences, kept in a table in Uks.cpp.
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

    QComboBox *RzComboBox2;  // 分类：
    QLineEdit *Barcode;      // RzEdit2 (stocktake) or RzEdit3 (return, write-off)
    QTableView *DBGridEh1;
    QLabel *RzLabel1;        // product name
    QLabel *RzLabel2;        // stock and unit
    QLineEdit *RzEdit1;      // count or quantity
    QLineEdit *RzEdit2;      // unit price (return, write-off); the barcode box of the stocktake
    QComboBox *RzComboBox1;  // reason
    QLineEdit *RzMemo1;      // note
    QPushButton *FlatButton3;
    QPushButton *Image2;
    TADOQuery *Products;

    void LoadProducts();
    void FormShow() override;
    void FormClose() override;
    void BarcodeSearch();
    void FlatButton3Click();

private:
    QString CurrentName() const;
    void ShowCurrent();
    QLineEdit *PriceBox() const { return Kind == stock::Movement::Stocktake ? nullptr : RzEdit2; }
};

class TksTh : public TksSingle {
    Q_OBJECT
public:
    explicit TksTh(QWidget *parent = nullptr);
};
class TksCl : public TksSingle {
    Q_OBJECT
public:
    explicit TksCl(QWidget *parent = nullptr);
};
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
