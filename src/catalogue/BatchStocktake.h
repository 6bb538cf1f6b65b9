#pragma once
// The batch stocktake: products are ticked and counted in this window (the
// counts live here, not on the shared product rows) and applied together.
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "catalogue/StockStore.h"
#include "platform/ado/Ado.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// "批量盘点": counts of many products, applied together.
class TksPds : public TForm {
    Q_OBJECT
public:
    explicit TksPds(QWidget *parent = nullptr);

    QComboBox *categoryCombo;   // 分类：
    QLineEdit *barcodeEdit;       // 商品条码（编号）查询：
    QTableView *productGrid;
    QLabel *productName, *stockAndUnit;  // name; stock and unit
    QLineEdit *countEdit;     // 实盘数：
    QComboBox *reasonCombo; // 调整原因：
    QLineEdit *noteEdit;     // 处理情况：
    QPushButton *confirmAllButton; // 批量确认盘点
    QPushButton *tutorialButton;
    QPushButton *titleCloseButton;
    TADOQuery *Products;

    struct Entry {
        bool ticked = false;
        QString count, reason, note;
    };
    QHash<QString, Entry> Counts;  // by product name

    void LoadStocktakeProducts();
    void FormShow() override;
    void FormClose() override;
    void BarcodeSearch();
    void productGridClicked(int column);
    void confirmAllClicked();
    // The counts as the store takes them.
    QVector<stock::Count> CountList() const;

private:
    void buildProductList();
    void buildCount();
    void connectControls();
    QString CurrentName() const;
    void ShowCurrent();
    void ShowEntry(const QString &name);
    void BoxEdited();
    bool m_showing = false;
};

inline constexpr LazyWindow<TksPds> ksPds{};
