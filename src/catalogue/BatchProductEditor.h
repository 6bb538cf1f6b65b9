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
    QComboBox *categoryFilter;   // 分类：
    QCheckBox *selectAllBox;     // 全选
    QTableWidget *productGrid;  // 选择, 商品名称
    // the fields
    QScrollArea *pageScroll;
    QWidget *Page;
    QVector<QGroupBox *> Groups;
    QComboBox *unitCombo /*dw*/, *categoryCombo /*bm*/, *statisticsCategoryCombo /*tjbm1*/, *priceModeCombo /*ggfs*/;
    QWidget *singlePricePanel, *sizesPanel, *variantsPanel;  // single price, sizes, variants
    QComboBox *defaultSizeCombo;                   // 默认规格
    QLineEdit *fieldEdit[39] = {};  // the numbered field boxes 1 .. 38 (index = number)
    QPushButton *addVariantButton, *foldVariantsButton;   // 添加规格 / 收起规格
    QComboBox *printPlaceCombo /*cpw*/, *stickerCombo /*bqdy*/;
    QComboBox *discountCombo /*zkfa*/, *pointsCombo /*jffa*/;
    QComboBox *packingSurchargeCombo /*dbjs*/, *setMealOrSingleCombo /*taocan*/;
    QComboBox *oversellCombo /*kms*/, *stockModeCombo /*jxc*/;
    QDateEdit *expiryDateEdit, *expiryDateTaken;
    QComboBox *fullReductionCombo, *secondItemDiscountCombo;  // promotions, not offered yet
    QPushButton *updateButton, *deleteButton, *exitButton;  // 批量更新所选商品 / 批量删除所选商品 / 退出

    void FormShow() override;
    void LoadBatchList();
    void ClearBatchFields();
    batchedit::Fields ReadFields() const;

    void productGridClicked(int row);
    void selectAllClicked();
    void categoryFilterChanged();
    void priceModeChanged();
    void addVariantClicked();
    void foldVariantsClicked();
    void expiryDateChanged();
    void updateClicked();
    void deleteClicked();

private:
    void BuildList();
    void BuildFields();
    QLineEdit *numberedEdit(QWidget *parent, int n, const QRect &r);
    QGroupBox *buildBasicGroup();
    void buildPricePanels(QGroupBox *g);
    void buildPrintGroup();
    void buildDiscountGroup();
    void buildAttributeGroup();
    void buildStockGroup();
    void buildMarketingGroup();
    void hookKeys();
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
