/*
 * Runs the batch product window: a tickable product list on the left and a scrolling page of
 * fields on the right, applied to the ticked products. The ticks live in Ticked, a set of product
 * codes from which the grid's check marks are drawn, so they outlast a change of category.
 * FormShow resets the window and fills the lists; ReadFields gathers the page for batchedit, which
 * checks and writes it. The boxes fieldEdit[1] to fieldEdit[38] tie the parts together: building,
 * key hooks, reading and focusing rely on the same numbers.
 */
#include "catalogue/BatchProductEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>

#include "access/Rights.h"
#include "catalogue/ProductEditor.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// OpenBatchProductEdit asks for the window by the text "Tszzcp2", so a renamed class needs that
// text changed too.
REGISTER_WINDOW(Tszzcp2)

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 700;
// The scroll area is kW - 336 = 664 wide, which leaves 36 beside the page for the vertical scroll
// bar. The horizontal bar is switched off, so a wider page would be cut.
constexpr int kPageW = 628;
constexpr int kRow = 52;         // one field row
constexpr int kVariantRow = 44;     // one row of the variant panel
// A caption starts at 8 and ends at 258, the field runs from 264 to 564.
constexpr int kCapW = 250, kFieldX = 264, kFieldW = 300;

// The top margin makes room for the title, which is why the groups put their first row at y 36.
QGroupBox *Group(QWidget *page, const QString &caption) {
    auto *g = new QGroupBox(caption, page);
    g->setStyleSheet(QStringLiteral("QGroupBox{background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";border-radius:6px;"
                                    "margin-top:18px;font-size:18px;font-weight:700;color:" TOUCH_PRIMARY ";}"
                                    "QGroupBox::title{subcontrol-origin:margin;left:14px;padding:0 6px;}"
                                    "QLabel{font-weight:400;}"));
    return g;
}

QLabel *Note(QWidget *parent, const QString &text, const QRect &r, const char *colour = TOUCH_SLATE) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:15px;background:transparent;}").arg(QLatin1String(colour)));
    return l;
}

QComboBox *Choice(QWidget *parent, const QString &caption, const QString &name, int y, const QStringList &items,
                  bool editable = false) {
    catui::Caption(parent, caption, QRect(8, y, kCapW, 44));
    QComboBox *c = catui::Combo(parent, name, QRect(kFieldX, y, kFieldW, 44), editable);
    c->addItems(items);
    // Qt selects the first item when an empty combo is filled. Index -1 undoes that, because no
    // selection has to mean "keep each product's value".
    c->setCurrentIndex(-1);
    return c;
}

// Lets through backspace, Enter, digits, ASCII letters and characters from U+00A1 up, so 中 passes
// while a space or an ASCII punctuation mark does not.
bool IsTextKey(QChar k) {
    return k == QLatin1Char('\b') || k == QLatin1Char('\r') || touch::IsDigit(k) ||
           (k.unicode() < 128 && k.isLetter()) || k.unicode() >= 0xA1;
}

// Reads the first column only, so the query should select the wanted name first.
QStringList Names(const QString &sql) {
    TADOQuery q(dm->conn);
    q.SetSQL(sql);
    q.Open();
    QStringList out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString().trimmed();
    return out;
}

}  // namespace

// Builds the controls before connecting them: the handlers then do not run while combos are being
// filled, and the variant buttons exist when their clicks are connected.
Tszzcp2::Tszzcp2() : TCatalogueDialog(nullptr, QStringLiteral("szzcp2"), S("商品批量设置"), kW, kH, 2) {
    setWindowTitle(S("批量设置商品"));
    BuildList();
    BuildFields();

    updateButton = catui::Primary(this, QStringLiteral("updateButton"), S("批量更新所选商品"), QRect(336, 636, 240, 52));
    deleteButton = touch::MakeButton(this, QStringLiteral("deleteButton"), S("批量删除所选商品"), touch::WarnStyle());
    deleteButton->setGeometry(588, 636, 240, 52);
    exitButton = catui::Secondary(this, QStringLiteral("exitButton"), S("退出"), QRect(840, 636, 144, 52));
    // setStyleSheet replaces the whole sheet, so the larger font is added to the button's existing
    // style.
    for (QPushButton *b : {updateButton, deleteButton, exitButton})
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{font-size:19px;font-weight:bold;}"));

    auto on = [this](QPushButton *b, void (Tszzcp2::*h)()) {
        OnClick(b, this, [this, h] { (this->*h)(); });
    };
    on(updateButton, &Tszzcp2::updateClicked);
    on(deleteButton, &Tszzcp2::deleteClicked);
    connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
    on(addVariantButton, &Tszzcp2::addVariantClicked);
    on(foldVariantsButton, &Tszzcp2::foldVariantsClicked);
    // Listens to clicked, which setChecked does not emit. The code can therefore untick this box,
    // as it does after a delete, without clearing the ticks that remain.
    GuardedConnect(selectAllBox, &QCheckBox::clicked, this, [this] { selectAllClicked(); });
    GuardedConnect(categoryFilter, &QComboBox::currentIndexChanged, this, [this] { categoryFilterChanged(); });
    // This signal also comes when code changes the index, so ClearBatchFields blocks it while it
    // resets the combo.
    GuardedConnect(priceModeCombo, &QComboBox::currentIndexChanged, this, [this] { priceModeChanged(); });
    GuardedConnect(productGrid, &QTableWidget::cellClicked, this, [this](int r, int) { productGridClicked(r); });
    GuardedConnect(expiryDateEdit, &QDateEdit::dateChanged, this, [this] { expiryDateChanged(); });
}

void Tszzcp2::BuildList() {
    catui::Caption(this, S("分类："), QRect(16, 62, 60, 44));
    categoryFilter = catui::Combo(this, QStringLiteral("categoryFilter"), QRect(78, 62, 140, 44), false);
    selectAllBox = new QCheckBox(S("全选"), this);
    selectAllBox->setObjectName(QStringLiteral("selectAllBox"));
    selectAllBox->setGeometry(230, 62, 90, 44);
    selectAllBox->setStyleSheet(QStringLiteral("QCheckBox{font-size:18px;color:" TOUCH_TEXT ";}"
                                            "QCheckBox::indicator{width:24px;height:24px;}"));
    productGrid = new QTableWidget(0, 2, this);
    productGrid->setObjectName(QStringLiteral("productGrid"));
    productGrid->setGeometry(16, 114, 304, 574);
    productGrid->setHorizontalHeaderLabels({S("选择"), S("商品名称")});
    productGrid->verticalHeader()->hide();
    productGrid->verticalHeader()->setDefaultSectionSize(36);
    productGrid->setColumnWidth(0, 64);
    productGrid->horizontalHeader()->setStretchLastSection(true);
    productGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    productGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    productGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    productGrid->setStyleSheet(QStringLiteral(
        "QTableWidget{background:" TOUCH_WHITE ";border:1px solid " TOUCH_BORDER ";font-size:17px;gridline-color:" TOUCH_GRID_LINE ";"
        "selection-background-color:#dbeafe;selection-color:" TOUCH_TEXT ";}"
        "QTableWidget::indicator{width:22px;height:22px;}"
        "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:16px;font-weight:600;border:none;"
        "border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:4px;}"));
}

// One of the numbered field boxes (fieldEdit[n]).
QLineEdit *Tszzcp2::numberedEdit(QWidget *parent, int n, const QRect &r) {
    // Each n from 1 to 38 must be built exactly once: ClearBatchFields walks the whole range
    // without testing for a missing box, and a second use would replace the first pointer.
    fieldEdit[n] = catui::Edit(parent, QStringLiteral("fieldEdit%1").arg(n), r);
    return fieldEdit[n];
}

void Tszzcp2::BuildFields() {
    pageScroll = new QScrollArea(this);
    pageScroll->setObjectName(QStringLiteral("pageScroll"));
    pageScroll->setGeometry(332, 56, kW - 336, 572);
    pageScroll->setStyleSheet(QStringLiteral("QScrollArea{background:%1;border:none;}").arg(QLatin1String(touch::kPage)));
    pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Page = new QWidget;
    Page->setObjectName(QStringLiteral("Page"));
    Page->setStyleSheet(QStringLiteral("#Page{background:%1;}").arg(QLatin1String(touch::kPage)));

    // The basic group has to be built first, because Relayout takes Groups[0] as the one whose
    // height changes. The other groups appear on the page in the order they are built here.
    buildPricePanels(buildBasicGroup());
    buildPrintGroup();
    buildDiscountGroup();
    buildAttributeGroup();
    buildStockGroup();
    buildMarketingGroup();
    pageScroll->setWidget(Page);
    // Comes after all groups, since it hooks boxes from several of them. The panels are then
    // hidden before Relayout, which places things by what is visible.
    hookKeys();
    singlePricePanel->hide();
    sizesPanel->hide();
    variantsPanel->hide();
    Relayout();
}

// The keys the boxes take: prices, texts, digits; Enter updates.
void Tszzcp2::hookKeys() {
    const auto enter = [this] { Guard([this] { updateClicked(); }, this); };
    // Sorts the boxes by the keys they take. Boxes 2 to 9 are prices; in the variant rows 3n+7 is
    // the description and 3n+8 and 3n+9 are the prices, so row 1 has 10, 11, 12 and row 8 has 31,
    // 32, 33.
    QVector<QLineEdit *> prices{fieldEdit[2], fieldEdit[3]};
    for (int n = 4; n <= 9; ++n) prices << fieldEdit[n];
    QVector<QLineEdit *> texts{fieldEdit[1], unitCombo->lineEdit()};
    for (int n = 1; n <= 8; ++n) {
        texts << fieldEdit[3 * n + 7];
        prices << fieldEdit[3 * n + 8] << fieldEdit[3 * n + 9];
    }
    for (QLineEdit *e : prices)
        catui::Hook(
            this, e,
            [e, enter](QChar k) {
                // Enter starts the update and is then swallowed by returning false, so it does not
                // reach the box as a character.
                if (k == QLatin1Char('\r')) {
                    enter();
                    return false;
                }
                return touch::AmountKeyPasses(e, k);
            },
            touch::Holds::Digits);
    const auto textKey = [enter](QChar k) {
        if (k == QLatin1Char('\r')) {
            enter();
            return false;
        }
        return IsTextKey(k);
    };
    for (QLineEdit *e : texts) catui::Hook(this, e, textKey, touch::Holds::Text);
    // the default discount is a number from 0 to 100: it passes the text keys
    // as it always did (the update refuses what is not such a number), but
    // takes the digit pad and no pinyin
    catui::Hook(this, fieldEdit[38], textKey, touch::Holds::Digits);
    // Whole numbers only: unlike the price boxes, these two take no decimal point.
    for (QLineEdit *e : {fieldEdit[34], fieldEdit[35]})
        catui::Hook(
            this, e,
            [enter](QChar k) {
                if (k == QLatin1Char('\r')) {
                    enter();
                    return false;
                }
                return k == QLatin1Char('\b') || touch::IsDigit(k);
            },
            touch::Holds::Digits);
}

// 商品基本资料: unit, categories and the price mode.
QGroupBox *Tszzcp2::buildBasicGroup() {
    // Sets no height here, because that depends on the price panel showing; Relayout works it out.
    // The group is returned so that the price panels can become its children.
    QGroupBox *g = Group(Page, S("商品基本资料"));
    Groups << g;
    // The one editable combo of the page: a unit missing from the list can be typed, and its line
    // edit is hooked with the text boxes.
    unitCombo = Choice(g, S("商品单位："), QStringLiteral("unitCombo"), 36,
                         {S("份"), S("个"), S("件"), S("杯"), S("斤"), S("公斤"), S("克"), S("瓶"), S("包"), S("盅"),
                          S("盘"), S("锅"), S("只"), S("条"), S("打"), S("串"), S("包"), S("杯"), S("支"), S("瓶"),
                          S("罐"), S("桶"), S("扎"), S("盒"), S("篮"), S("箱"), S("件"), S("例"), S("斤"), S("两"),
                          S("钱"), S("克"), S("千克"), S("G"), S("KG"), S("升"), S("毫升")},
                         true);
    categoryCombo = Choice(g, S("点单分类："), QStringLiteral("categoryCombo"), 36 + kRow, {});
    statisticsCategoryCombo = Choice(g, S("统计分类："), QStringLiteral("statisticsCategoryCombo"), 36 + 2 * kRow, {});
    priceModeCombo = Choice(g, S("规格："), QStringLiteral("priceModeCombo"), 36 + 3 * kRow,
                         {S("常规规格"), S("多种规格"), S("称重"), S("大中小规格")});
    return g;
}

// The three price panels of the price modes and the notes under them.
void Tszzcp2::buildPricePanels(QGroupBox *g) {
    singlePricePanel = new QWidget(g);
    singlePricePanel->setObjectName(QStringLiteral("singlePricePanel"));
    singlePricePanel->resize(kPageW - 16, 3 * kRow);
    catui::Caption(singlePricePanel, S("规格描述："), QRect(0, 0, kCapW, 44));
    // The panel itself is moved to x 8 by Relayout, so 8 is taken off here to line the box up with
    // the fields above at kFieldX.
    numberedEdit(singlePricePanel, 1, QRect(kFieldX - 8, 0, kFieldW, 44));
    catui::Caption(singlePricePanel, S("零售价："), QRect(0, kRow, kCapW, 44));
    numberedEdit(singlePricePanel, 2, QRect(kFieldX - 8, kRow, kFieldW, 44));
    catui::Caption(singlePricePanel, S("会员价："), QRect(0, 2 * kRow, kCapW, 44));
    numberedEdit(singlePricePanel, 3, QRect(kFieldX - 8, 2 * kRow, kFieldW, 44));

    sizesPanel = new QWidget(g);
    sizesPanel->setObjectName(QStringLiteral("sizesPanel"));
    sizesPanel->resize(kPageW - 16, 4 * kRow);
    catui::Caption(sizesPanel, S("默认规格："), QRect(0, 0, 120, 44));
    defaultSizeCombo = catui::Combo(sizesPanel, QStringLiteral("defaultSizeCombo"), QRect(126, 0, 110, 44), false);
    defaultSizeCombo->addItems({S("大"), S("中"), S("小")});
    Note(sizesPanel, S("（点单时默认先出现该规格）"), QRect(246, 0, 300, 44));
    const char *const sizes[] = {"大", "中", "小"};
    // Large gets boxes 4 and 5, middle 6 and 7, small 8 and 9. ReadFields and Focus count on this
    // order, so changing the sizes array alone would put prices under the wrong size.
    for (int i = 0; i < 3; ++i) {
        const int y = (i + 1) * kRow;
        catui::Caption(sizesPanel, S("规格： ") + S(sizes[i]), QRect(0, y, 120, 44));
        catui::Caption(sizesPanel, S("零售价："), QRect(122, y, 80, 44));
        numberedEdit(sizesPanel, 4 + 2 * i, QRect(206, y, 140, 44));
        catui::Caption(sizesPanel, S("会员价："), QRect(350, y, 80, 44));
        numberedEdit(sizesPanel, 5 + 2 * i, QRect(434, y, 140, 44));
    }

    variantsPanel = new QWidget(g);
    variantsPanel->setObjectName(QStringLiteral("variantsPanel"));
    // All eight rows are built at once; Relayout shows the first m_specRows of them. Adding a
    // variant only reveals a row.
    for (int n = 1; n <= 8; ++n) {
        auto *row = new QWidget(variantsPanel);
        row->setGeometry(0, (n - 1) * kVariantRow, kPageW - 16, kVariantRow);
        catui::Caption(row, S("规格描述") + QString::number(n) + S("："), QRect(0, 2, 112, 40));
        numberedEdit(row, 3 * n + 7, QRect(116, 2, 120, 40));
        catui::Caption(row, S("零售价："), QRect(238, 2, 76, 40));
        numberedEdit(row, 3 * n + 8, QRect(316, 2, 100, 40));
        catui::Caption(row, S("会员价："), QRect(418, 2, 76, 40));
        numberedEdit(row, 3 * n + 9, QRect(496, 2, 100, 40));
        m_specRowWidgets << row;
    }
    // The y of 0 is provisional: Relayout moves both buttons under the last visible row.
    addVariantButton = catui::Secondary(variantsPanel, QStringLiteral("addVariantButton"), S("添加规格"), QRect(116, 0, 150, 40));
    foldVariantsButton = catui::Secondary(variantsPanel, QStringLiteral("foldVariantsButton"), S("收起规格"), QRect(280, 0, 150, 40));

    m_notes = new QWidget(g);
    m_notes->resize(kPageW - 16, 6 * 22);
    const char *const notes[] = {"说明：本系统提供多种价格定制方式可供选择：",
                                 "常规规格：商品只有一种销售价格。",
                                 "多种规格：商品根据用户设定的不同规格，按不同规格对应的价格销售。",
                                 "称重规格：商品只有一种销售价格，但销售数量可以为小数。",
                                 "大中小规格：商品按大中小三种预设的规格销售。",
                                 "此外，如果填写了会员价，还可以使用对应的会员价销售（此项非必填）。"};
    for (int i = 0; i < 6; ++i) Note(m_notes, S(notes[i]), QRect(8, i * 22, kPageW - 32, 22));
}

// 打印设置
void Tszzcp2::buildPrintGroup() {
    QGroupBox *g = Group(Page, S("打印设置"));
    Groups << g;
    // Left empty here; FormShow fills it from the cpw table each time the window opens.
    printPlaceCombo = Choice(g, S("打印位："), QStringLiteral("printPlaceCombo"), 36, {});
    stickerCombo = Choice(g, S("是否打印标签贴纸："), QStringLiteral("stickerCombo"), 36 + kRow, {S("不打贴纸"), S("打印贴纸")});
    g->resize(kPageW, 36 + 2 * kRow + 8);
}

// 折扣及积分
void Tszzcp2::buildDiscountGroup() {
    QGroupBox *g = Group(Page, S("折扣及积分"));
    Groups << g;
    discountCombo = Choice(g, S("是否参与折扣："), QStringLiteral("discountCombo"), 36, {S("不参与折扣"), S("参与折扣")});
    pointsCombo = Choice(g, S("是否参与积分："), QStringLiteral("pointsCombo"), 36 + kRow, {S("不参与积分"), S("参与积分")});
    catui::Caption(g, S("默认折扣："), QRect(8, 36 + 2 * kRow, kCapW, 44));
    // Three characters are enough for the largest discount, 100.
    numberedEdit(g, 38, QRect(kFieldX, 36 + 2 * kRow, 100, 44))->setMaxLength(3);
    Note(g, S("例：打八折请输80，打七五折请输75"), QRect(kFieldX + 110, 36 + 2 * kRow, 250, 44));
    Note(g, S("默认折扣是当点单时系统自动对该商品按该折扣自动打折"), QRect(kFieldX, 36 + 3 * kRow - 6, 350, 30));
    g->resize(kPageW, 36 + 3 * kRow + 30);
}

// 商品属性
void Tszzcp2::buildAttributeGroup() {
    QGroupBox *g = Group(Page, S("商品属性"));
    Groups << g;
    packingSurchargeCombo = Choice(g, S("打包是否加收："), QStringLiteral("packingSurchargeCombo"), 36, {S("打包加收"), S("打包不加收")});
    setMealOrSingleCombo = Choice(g, S("套餐或单品："), QStringLiteral("setMealOrSingleCombo"), 36 + kRow, {S("单品"), S("套餐")});
    g->resize(kPageW, 36 + 2 * kRow + 8);
}

// 进销存
void Tszzcp2::buildStockGroup() {
    QGroupBox *g = Group(Page, S("进销存"));
    Groups << g;
    oversellCombo = Choice(g, S("是否允许超库存销售："), QStringLiteral("oversellCombo"), 36,
                         {S("不允许超库存销售"), S("允许超库存销售")});
    catui::Caption(g, S("报警数："), QRect(8, 36 + kRow, kCapW, 44));
    numberedEdit(g, 34, QRect(kFieldX, 36 + kRow, kFieldW, 44));
    catui::Caption(g, S("过期日期："), QRect(8, 36 + 2 * kRow, kCapW, 44));
    expiryDateEdit = new QDateEdit(g);
    expiryDateEdit->setObjectName(QStringLiteral("expiryDateEdit"));
    expiryDateEdit->setGeometry(kFieldX, 36 + 2 * kRow, kFieldW, 44);
    expiryDateEdit->setCalendarPopup(true);
    expiryDateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    expiryDateEdit->setStyleSheet(QStringLiteral("QDateEdit{background:#fff;border:1px solid " TOUCH_FIELD_BORDER ";border-radius:4px;"
                                                  "font-size:18px;padding:2px 8px;color:" TOUCH_TEXT ";}"));
    stockModeCombo = Choice(g, S("是否使用库存模式销售："), QStringLiteral("stockModeCombo"), 36 + 3 * kRow,
                          {S("商品使用库存模式销售"), S("商品不使用库存模式销售")});
    g->resize(kPageW, 36 + 4 * kRow + 8);
    // hidden: 保质期, 生产日期 and the picked expiry date
    numberedEdit(g, 35, QRect(0, 0, 10, 10))->hide();
    numberedEdit(g, 36, QRect(0, 0, 10, 10))->hide();
    numberedEdit(g, 37, QRect(0, 0, 10, 10))->hide();
    expiryDateTaken = new QDateEdit(g);
    expiryDateTaken->setObjectName(QStringLiteral("expiryDateTaken"));
    expiryDateTaken->hide();
}

// 营销属性
void Tszzcp2::buildMarketingGroup() {
    QGroupBox *g = Group(Page, S("营销属性"));
    Groups << g;
    fullReductionCombo = Choice(g, S("商品是否参与满减优惠："), QStringLiteral("fullReductionCombo"), 36, {});
    secondItemDiscountCombo = Choice(g, S("商品是否参与第二份折扣优惠："), QStringLiteral("secondItemDiscountCombo"), 36 + kRow, {});
    // Disabled, and ReadFields does not read either combo, so nothing from this group reaches the
    // update.
    fullReductionCombo->setEnabled(false);
    secondItemDiscountCombo->setEnabled(false);
    Note(g, S("该功能即将推出，敬请期待。"), QRect(kFieldX, 36 + 2 * kRow, 320, 30), TOUCH_FIGURE);
    g->resize(kPageW, 36 + 2 * kRow + 40);
}

// Places the visible price panel, the notes and the groups under each other.
void Tszzcp2::Relayout() {
    QGroupBox *basic = Groups[0];
    // The four combo rows of the basic group end at 36 + 4 * 52 = 244. With the single price
    // panel, 156 high, the notes start at 404, the group ends at 548 and the next group starts at
    // 558.
    int y = 36 + 4 * kRow;
    // isVisibleTo tells whether a panel would show once its parents do. Plain isVisible is false
    // for everything until the window is open, and the constructor already calls this method.
    QWidget *panel = singlePricePanel->isVisibleTo(basic) ? singlePricePanel : sizesPanel->isVisibleTo(basic) ? sizesPanel
                                                           : variantsPanel->isVisibleTo(basic) ? variantsPanel : nullptr;
    for (int i = 0; i < m_specRowWidgets.size(); ++i) m_specRowWidgets[i]->setVisible(i < m_specRows);
    addVariantButton->move(116, m_specRows * kVariantRow + 4);
    foldVariantsButton->move(280, m_specRows * kVariantRow + 4);
    // The 52 extra hold the two buttons: three rows give 3 * 44 + 52 = 184, with the buttons at y
    // 136.
    variantsPanel->resize(kPageW - 16, m_specRows * kVariantRow + 52);
    for (QWidget *p : {singlePricePanel, sizesPanel, variantsPanel}) p->move(8, y);
    if (panel) y += panel->height() + 4;
    m_notes->move(8, y);
    y += m_notes->height() + 12;
    basic->setGeometry(0, 0, kPageW, y);
    int top = y + 10;
    for (int i = 1; i < Groups.size(); ++i) {
        Groups[i]->move(0, top);
        Groups[i]->resize(kPageW, Groups[i]->height());
        top += Groups[i]->height() + 10;
    }
    // The scroll range follows the page size, so the page must be resized whenever a panel appears
    // or a row is added.
    Page->resize(kPageW, top);
}

// Brings the window back to a fresh state at each opening: combos from the database, no ticks,
// blank fields. The list comes last because LoadBatchList reads the category filter and Ticked.
void Tszzcp2::FormShow() {
    const QStringList categories = Names(QStringLiteral("select bm from bm where bm<>'全部' order by bh asc"));
    {
        // Clearing and filling the filter changes its index, and each change would load the
        // product list. Blocked, the list is loaded once, at the end.
        const QSignalBlocker block(categoryFilter);
        categoryFilter->clear();
        categoryFilter->addItem(S("全部"));
        categoryFilter->addItems(categories);
        categoryFilter->setCurrentIndex(0);
    }
    categoryCombo->clear();
    categoryCombo->addItems(categories);
    statisticsCategoryCombo->clear();
    statisticsCategoryCombo->addItems(Names(QStringLiteral("select tjbm from tjbm where tjbm<>'全部' order by bh asc")));
    printPlaceCombo->clear();
    // 不打印 is a fixed choice ahead of the places read from cpw.
    printPlaceCombo->addItem(S("不打印"));
    printPlaceCombo->addItems(Names(QStringLiteral("select cpw from cpw order by bh asc")));
    {
        // Today is just where the calendar starts, not a choice. Blocking the signal keeps
        // expiryDateChanged from taking it for one and writing it into box 37, where a blank keeps
        // each product's expiry date.
        const QSignalBlocker b1(expiryDateEdit), b2(expiryDateTaken);
        expiryDateEdit->setDate(qclock::Now().date());
        expiryDateTaken->setDate(qclock::Now().date());
    }
    // Each opening starts with nothing queued, so its first change may queue the zcp table and
    // later ones need not.
    SyncQueued = false;
    Ticked.clear();
    selectAllBox->setChecked(false);
    ClearBatchFields();
    LoadBatchList();
}

void Tszzcp2::LoadBatchList() {
    // Read before painting is switched off, so a database error here cannot leave the grid frozen.
    const QVector<batchedit::ListRow> rows = batchedit::LoadList(dm->conn, categoryFilter->currentText());
    productGrid->setUpdatesEnabled(false);
    productGrid->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        auto *tick = new QTableWidgetItem;
        // The item is not user-checkable, so Qt does not flip the mark itself. The click goes to
        // productGridClicked alone; with both at work one click would toggle twice.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // The code is hidden in the tick cell, and ShowTicks and productGridClicked take it from
        // there, so two products with the same name stay apart.
        tick->setData(Qt::UserRole, rows[r].bh);
        productGrid->setItem(r, 0, tick);
        auto *name = new QTableWidgetItem(rows[r].mc);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        productGrid->setItem(r, 1, name);
    }
    ShowTicks();
    productGrid->setUpdatesEnabled(true);
}

// Draws the marks from Ticked and never changes it. Needs an item in column 0 of each row, which
// LoadBatchList provides.
void Tszzcp2::ShowTicks() {
    for (int r = 0; r < productGrid->rowCount(); ++r) {
        QTableWidgetItem *tick = productGrid->item(r, 0);
        tick->setCheckState(Ticked.contains(tick->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
}

// Sets every field to "no choice", so that an update straight afterwards would change nothing.
// With the signals blocked priceModeChanged does not run, so the panels are hidden and the row
// count is reset here by hand.
void Tszzcp2::ClearBatchFields() {
    for (QComboBox *c : {unitCombo, categoryCombo, statisticsCategoryCombo, priceModeCombo, defaultSizeCombo, printPlaceCombo, stickerCombo,
                         discountCombo, pointsCombo, oversellCombo, packingSurchargeCombo, setMealOrSingleCombo, fullReductionCombo, secondItemDiscountCombo,
                         stockModeCombo}) {
        const QSignalBlocker block(c);
        c->setCurrentIndex(-1);
        // ReadFields takes the text of the editable unit combo whatever its index, so the text has
        // to be emptied too.
        if (c->isEditable()) c->setEditText(QString());
    }
    for (int n = 1; n <= 38; ++n) fieldEdit[n]->clear();
    singlePricePanel->hide();
    sizesPanel->hide();
    variantsPanel->hide();
    m_specRows = 3;
    Relayout();
    pageScroll->verticalScrollBar()->setValue(0);
}

batchedit::Fields Tszzcp2::ReadFields() const {
    batchedit::Fields f;
    const auto text = [this](int n) { return fieldEdit[n]->text().trimmed(); };
    // A combo without a selection gives an empty text, which means "keep". For an editable one the
    // index proves nothing, as a typed unit need not be in the list, so its text counts.
    const auto choice = [](const QComboBox *c) { return c->currentIndex() < 0 && !c->isEditable() ? QString() : c->currentText().trimmed(); };
    f.dw = unitCombo->currentText().trimmed();
    f.bm = choice(categoryCombo);
    f.tjbm1 = choice(statisticsCategoryCombo);
    f.ggfs = choice(priceModeCombo);
    f.gg = text(1);
    f.jg = text(2);
    f.jgv = text(3);
    f.mrgg = choice(defaultSizeCombo);
    // The box numbers follow the rows of the size panel: 4 and 5 large, 6 and 7 middle, 8 and 9
    // small.
    f.jgd = text(4);
    f.jgdv = text(5);
    f.jgMid = text(6);
    f.jgvMid = text(7);
    f.jgx = text(8);
    f.jgxv = text(9);
    // Box numbers start at 1 and the arrays at 0: row 1 puts boxes 10, 11 and 12 into index 0.
    for (int n = 1; n <= 8; ++n) {
        f.dgg[n - 1] = text(3 * n + 7);
        f.djg[n - 1] = text(3 * n + 8);
        f.djgv[n - 1] = text(3 * n + 9);
    }
    f.cpw = choice(printPlaceCombo);
    f.bqdy = choice(stickerCombo);
    f.zk = choice(discountCombo);
    f.jf = choice(pointsCombo);
    f.mrzk = text(38);
    f.dbjs = choice(packingSurchargeCombo);
    f.taocan = choice(setMealOrSingleCombo);
    f.kms = choice(oversellCombo);
    f.kbjs = text(34);
    f.kbzq = text(35);
    f.kscrq = text(36);
    f.kgqrq = text(37);
    f.jxc = choice(stockModeCombo);
    return f;
}

// A click anywhere in the row toggles it, not just one on the mark. Ticked changes first and the
// mark is then drawn from it, so the two agree.
void Tszzcp2::productGridClicked(int row) {
    QTableWidgetItem *tick = productGrid->item(row, 0);
    QTableWidgetItem *name = productGrid->item(row, 1);
    if (!tick || !name || name->text().trimmed().isEmpty()) return;
    const QString bh = tick->data(Qt::UserRole).toString();
    if (Ticked.contains(bh)) Ticked.remove(bh);
    else Ticked.insert(bh);
    tick->setCheckState(Ticked.contains(bh) ? Qt::Checked : Qt::Unchecked);
}

void Tszzcp2::selectAllClicked() {
    // Ticks the whole product table, not just the category on show; unticking likewise clears the
    // ticks of all categories.
    if (selectAllBox->isChecked()) Ticked = batchedit::AllCodes(dm->conn);
    else Ticked.clear();
    ShowTicks();
}

// Changes only what is listed: products ticked under another category stay ticked and are still
// updated or deleted.
void Tszzcp2::categoryFilterChanged() { LoadBatchList(); }

// Shows the one panel that belongs to the mode, or none, and starts again with three variant rows.
// Relayout has to come before the focus is set, so the box is already in its final place.
void Tszzcp2::priceModeChanged() {
    const QString mode = priceModeCombo->currentText();
    singlePricePanel->setVisible(mode == S("常规规格") || mode == S("称重"));
    sizesPanel->setVisible(mode == S("大中小规格"));
    variantsPanel->setVisible(mode == S("多种规格"));
    m_specRows = 3;
    Relayout();
    // The focus goes to the first variant description, the middle retail price or the single
    // retail price.
    if (variantsPanel->isVisibleTo(this)) fieldEdit[10]->setFocus();
    else if (sizesPanel->isVisibleTo(this)) fieldEdit[6]->setFocus();
    else if (singlePricePanel->isVisibleTo(this)) fieldEdit[2]->setFocus();
}

void Tszzcp2::addVariantClicked() {
    // Eight rows are all that were built, and the table columns end at 8 as well.
    if (m_specRows >= 8) return;
    ++m_specRows;
    Relayout();
}

void Tszzcp2::foldVariantsClicked() {
    m_specRows = 3;
    Relayout();
}

void Tszzcp2::expiryDateChanged() {
    const QDate today = qclock::Now().date();
    if (expiryDateEdit->date() < today) {
        catui::Info(this, S("日期不能早于今天。"));
        // Putting today back changes the date again, which would call this handler a second time
        // from inside itself.
        const QSignalBlocker block(expiryDateEdit);
        expiryDateEdit->setDate(today);
    }
    // Stored as eight digits, with month and day padded by zeros. Only this line fills box 37, so
    // an untouched calendar sends no expiry date.
    fieldEdit[37]->setText(expiryDateEdit->date().toString(QStringLiteral("yyyyMMdd")));
}

void Tszzcp2::Focus(const QString &field) {
    // Keys are the focus names that CheckUpdate returns. A new refusal there needs its box added
    // here, or the message appears without the focus moving.
    static const QHash<QString, int> edits{{QStringLiteral("jg"), 2},   {QStringLiteral("jgd"), 4},
                                           {QStringLiteral("jgMid"), 6}, {QStringLiteral("jgx"), 8},
                                           {QStringLiteral("dgg1"), 10}, {QStringLiteral("djg1"), 11},
                                           {QStringLiteral("mrzk"), 38}};
    QWidget *w = field == QLatin1String("mrgg") ? static_cast<QWidget *>(defaultSizeCombo)
                                                 : edits.contains(field) ? fieldEdit[edits.value(field)] : nullptr;
    // Reached with an empty name when nothing was ticked: there is no field to go to.
    if (!w) return;
    w->setFocus();
    pageScroll->ensureWidgetVisible(w);
}

void Tszzcp2::updateClicked() {
    if (!CheckUserRight(Session().UserNo, S("修改商品"))) return;
    // Drops ticked products that no longer exist, so the check counts what can really be updated.
    const QStringList ticked = batchedit::TickedInOrder(dm->conn, Ticked);
    const batchedit::Fields f = ReadFields();
    const batchedit::Refusal refusal = batchedit::CheckUpdate(f, ticked.size());
    if (refusal.Refused()) {
        catui::Info(this, refusal.text);
        Focus(refusal.focus);
        return;
    }
    if (!YesNoBox(S("是否确认更新全部所选商品？"), this)) return;
    // If this throws, the lines below are skipped, and the ticks and the typed fields are still
    // there for another try.
    batchedit::Update(dm->conn, QSet<QString>(ticked.begin(), ticked.end()), f, Session(), SyncQueued);
    catui::Info(this, S("更新成功！"));
    Ticked.clear();
    selectAllBox->setChecked(false);
    ClearBatchFields();
    LoadBatchList();
    // The hooks are optional, so each is tested before it is called.
    if (CatalogueHooks().refreshRestaurantProducts) CatalogueHooks().refreshRestaurantProducts();
    if (CatalogueHooks().refreshConsoleProducts) CatalogueHooks().refreshConsoleProducts();
}

void Tszzcp2::deleteClicked() {
    if (!CheckUserRight(Session().UserNo, S("删除商品"))) return;
    const QStringList ticked = batchedit::TickedInOrder(dm->conn, Ticked);
    if (ticked.isEmpty()) {
        catui::Info(this, S("未选择任何需要删除的商品，请先选择！"));
        return;
    }
    if (!YesNoBox(S("是否确认删除全部所选商品？"), this)) return;
    // A separate copy from which the user's refusals are taken out. InSetMeals returns its own
    // list, so removing codes inside the loop does not disturb it. With five ticked, two in set
    // meals and one of those refused, four are deleted.
    QSet<QString> doomed(ticked.begin(), ticked.end());
    for (const batchedit::ListRow &p : batchedit::InSetMeals(dm->conn, doomed)) {
        const QString q = p.mc + S(" 属于组合套餐项目的一个商品，如果删除，系统会将所有和此商品有关的套餐项目一同删除，您是否确认删除？");
        // The second button, No, is the default, and any answer but Yes keeps the product, so a
        // stray Enter deletes no set meal.
        if (MessageBox(this, q, S("敬告"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) doomed.remove(p.bh);
    }
    batchedit::Delete(dm->conn, doomed, Session(), SyncQueued);
    // Products the user chose to keep stay ticked after the delete.
    Ticked -= doomed;
    selectAllBox->setChecked(false);
    catui::Info(this, S("删除成功！"));
    LoadBatchList();
    if (CatalogueHooks().refreshRestaurantProducts) CatalogueHooks().refreshRestaurantProducts();
    if (CatalogueHooks().refreshConsoleProducts) CatalogueHooks().refreshConsoleProducts();
}

void OpenBatchProductEdit(bool greyLayer) {
    // The cast is unchecked: it relies on the class being registered under exactly this name.
    auto *w = static_cast<Tszzcp2 *>(EnsureWindow(QStringLiteral("Tszzcp2")));
    // The layer is shown before the dialog so that the dialog opens on top of it.
    if (greyLayer) background2->show();
    w->ShowModal();
}
