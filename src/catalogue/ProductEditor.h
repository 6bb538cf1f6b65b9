#pragma once
// The product editor "商品设置": one product row of the back office's
// product data set (dmsz->products), new or existing, on one long
// scrolling page of ten groups with a column of section buttons. The save's
// rules are productstore::Save; the default notes are defaultnotes.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>
#include <functional>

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
class QTableView;
class TADOQuery;

// The product lists of the back offices, refreshed after a product is saved
// (set by the back-office pages when they are built).
struct CatalogueHookSet {
    std::function<void()> refreshRestaurantProducts;  // Tszz.RefreshProductGrid
    std::function<void()> refreshConsoleProducts;     // Tszzx.RefreshProductGrid
};
CatalogueHookSet &CatalogueHooks();

class Tszzcp : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszzcp();

    QString OldCode, OldBarcode, OldName;  // the edited product's; empty when adding
    bool FromConsole = false;              // opened by the supermarket console
    QByteArray Picture;                    // the JPEG shown, empty for none

    // section buttons and the page
    QVector<QPushButton *> SectionButtons;
    QScrollArea *pageScroll;
    QWidget *Page;
    QVector<QGroupBox *> Groups;
    QVector<int> SectionTops;

    // 商品基本资料
    QLineEdit *barcodeEdit /*tm*/, *nameEdit /*mc*/, *pinyinEdit /*py*/;
    QComboBox *unitCombo /*dw*/, *categoryCombo /*bm*/, *statisticsCategoryCombo /*tjbm1*/;
    QPushButton *addCategoryButton /*bm +*/, *addStatisticsCategoryButton /*tjbm +*/;
    QLabel *picture;
    QPushButton *addPictureButton /*添加商品图片*/, *clearPictureButton /*清除商品图片*/;
    // 规格价格
    QComboBox *priceModeCombo /*ggfs*/, *defaultSizeCombo /*mrgg*/;
    QLineEdit *specEdit /*gg*/, *priceEdit /*jg*/, *memberPriceEdit /*jgv*/;
    QWidget *sizesPanel /*sizes*/, *variantsPanel /*variants*/;
    QLineEdit *largePriceEdit /*jgd*/, *largeMemberPriceEdit /*jgdv*/, *mediumPriceEdit /*jg 中*/, *mediumMemberPriceEdit /*jgv 中*/;
    QLineEdit *smallPriceEdit /*jgx*/, *smallMemberPriceEdit /*jgxv*/;
    QVector<QLineEdit *> VariantNames, VariantPrices, VariantMemberPrices;  // dgg1..8, djg1..8, djgv1..8
    QPushButton *addVariantButton /*添加规格*/, *foldVariantsButton /*收起规格*/;
    int VariantRowsShown = 2;
    // 打印设置
    QComboBox *printPlaceCombo /*cpw*/, *stickerCombo /*bqdy*/;
    QPushButton *addPrintPlaceButton /*cpw +*/;
    // 多名称转换
    QLineEdit *name2Edit /*mc2*/, *name3Edit /*mc3*/, *name4Edit /*mc4*/;
    QComboBox *statisticsCategory2Combo, *statisticsCategory3Combo, *statisticsCategory4Combo;    // tjbm2..4
    QComboBox *printPlace2Combo, *printPlace3Combo, *printPlace4Combo;  // cpw2..4
    // 折扣及积分
    QLineEdit *defaultDiscountEdit /*mrzk*/;
    QCheckBox *noDiscountBox /*zkfa*/, *noPointsBox /*jffa*/;
    // 商品属性
    QComboBox *packingSurchargeCombo /*dbjs*/, *setMealOrSingleCombo /*taocan*/;
    // 营销属性
    QCheckBox *noFullReductionBox /*yxmj*/, *noSecondItemDiscountBox /*yxdebj*/;
    // 默认做法/备注
    QComboBox *noteCategoryCombo;  // note categories
    QTableView *noteCatalogueGrid;   // the note catalogue (drag from here)
    QTableView *noteLinkGrid;   // the product's links ("名称", "删除")
    // 进销存
    QCheckBox *noOversellBox /*kms*/, *stockModeBox /*jxc*/;
    QLineEdit *stockAlarmEdit /*kbjs*/;
    QDateEdit *expiryDateEdit /*kgqrq*/, *productionDateEdit /*kscrq, hidden*/;

    QPushButton *saveButton /*保存*/, *cancelButton /*取消*/;

    static TADOQuery *DataSet();  // dmsz->products

    void FormShow() override;
    void FormClose() override;
    void SectionClick(int index);
    void PriceModeChange();
    void NameChange();
    void saveClicked();
    void cancelClicked();
    void addCategoryClicked();
    void addStatisticsCategoryClicked();
    void addPictureClicked();
    void clearPictureClicked();
    void addVariantClicked();
    void foldVariantsClicked();
    void addPrintPlaceClicked();
    void noteCategoryChanged();
    // The drop of a catalogue note on the link list.
    void noteDropped(const QString &noteName);
    // A click in the link list's "删除" column.
    void noteLinkGridClicked(int row, int column);
    void CheckBoxClick(QCheckBox *box);
    void expiryDateChanged();
    void productionDateChanged();
    // The focus target of a field name ("tm", "jgd", ...).
    QWidget *FieldControl(const QString &field) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildBasic(QWidget *g);
    void BuildPrices(QWidget *g);
    QLineEdit *priceBox(QWidget *parent, const QString &name, const QRect &r, const QString &field);
    void buildSizesPanel(QWidget *g);
    void buildVariantsPanel(QWidget *g);
    void BuildOthers();
    QComboBox *boundList(QWidget *g, const QString &name, const QString &caption, const QRect &r, const QString &field);
    QCheckBox *boundCheck(QWidget *g, const QString &name, const QString &caption, const QPoint &at, const QString &field);
    void buildPrinting();
    void buildMoreNames();
    void buildDiscounts();
    void buildAttributes();
    void buildMarketing();
    void buildStock();
    void buildOtherSettings();
    void BuildNotes(QWidget *g);
    void HookField(QLineEdit *e, const QString &kind, int maxBytes);
    void ShowPicture();
    void ReloadLinks();
    QString LinkProductName() const;
    QMap<QString, QWidget *> m_fields;
};

inline constexpr LazyWindow<Tszzcp> szzcp{};

// The editor's lists as the back offices fill them: categories, statistics
// categories (restaurant) and print stations.
void FillProductEditorLists(Tszzcp *w, bool restaurant);
// The back offices' opening of the editor, after their own checks: a new row
// appended with the starting values, or the current product of
// dmsz->products put into edit state; then the editor modally (the
// restaurant back office over Tbackground2). True when the product was saved.
bool OpenProductEditorRestaurant(bool adding);
bool OpenProductEditorConsole(bool adding);
