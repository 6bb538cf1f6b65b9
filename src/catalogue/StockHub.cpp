// The stock hub ("商品库存管理"): the manager's list of stock-managed
// products with their stock, alarm level and shelf life, its filters, and the
// doors to the purchase window and the movement dialogs.
#include "catalogue/StockHub.h"

#include <QHeaderView>

#include "access/Rights.h"
#include "catalogue/StockUi.h"
#include "catalogue/StockMovementDialogs.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tszjxc)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1024, kH = 720;
// Positions in the field list bound in buildList, counted from 0: tm is 0, Tjhj 8, bh 11.
// Inserting a field before them means raising these numbers, or clicks and pictures land on the
// wrong columns.
constexpr int kPriceColumn = 8, kReturnColumn = 9, kWriteOffColumn = 10, kStocktakeColumn = 11;
QString Coloured(const char *bg, const char *pressed) {
    return QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:4px;font-size:18px;"
                          "font-weight:bold;}QPushButton:pressed{background:%2;}")
        .arg(QLatin1String(bg), QLatin1String(pressed));
}
}  // namespace

// Returns false only when the right is refused; a class that yields no TForm still gives true,
// with nothing shown.
bool OpenStockWindow(const QString &className, const QString &right, const std::function<void(QWidget *)> &prepare) {
    // An empty right skips the check, for callers that need none.
    if (!right.isEmpty() && !CheckUserRight(Session().UserNo, right)) return false;
    auto *w = qobject_cast<TForm *>(EnsureWindow(className));
    if (!w) return true;
    // Runs before the window is shown, so a preset product name is already in place when the
    // dialog starts.
    if (prepare) prepare(w);
    // The grey layer is shown first so that the dialog comes up above it.
    background2->show();
    w->ShowModal();
    return true;
}

Tszjxc::Tszjxc(QWidget *parent) : TForm(parent, QStringLiteral("szjxc")) {
    setWindowTitle(S("商品库存管理"));
    SetDesignSize(kW, kH);
    closeOnEsc = true;
    setStyleSheet(QStringLiteral("Tszjxc{background:%1;}").arg(QLatin1String(touch::kPage)));
    titleCloseButton = TitleBar(this, S("商品 进销存 管理"), kW);
    buildDoors();
    buildFilters();
    buildList();
    // Must stay last: it connects the buttons, the combo and the grid that the three build methods
    // create.
    connectControls();
}

// The doors to the movements.
void Tszjxc::buildDoors() {
    purchaseButton = Button(this, QStringLiteral("purchaseButton"), S("商品进货"), QRect(16, 62, 180, 64), Coloured(TOUCH_GO, TOUCH_GO_DARK));
    returnButton = Button(this, QStringLiteral("returnButton"), S("商品退货"), QRect(206, 62, 180, 64), Coloured("#fb8c00", "#e65100"));
    writeOffButton = Button(this, QStringLiteral("writeOffButton"), S("商品处理/报废"), QRect(396, 62, 180, 64),
                         Coloured(TOUCH_DANGER, TOUCH_DANGER_PRESSED));
    stocktakeButton = Button(this, QStringLiteral("stocktakeButton"), S("商品库存批量盘点"), QRect(586, 62, 200, 64),
                         Coloured("#1e88e5", "#0d47a1"));
    tutorialButton = Button(this, QStringLiteral("tutorialButton"), S("教学视频"), QRect(868, 62, 140, 64), touch::SecondaryStyle());
}

// The category, the three filters and the zeroing.
void Tszjxc::buildFilters() {
    Group(this, S("预警"), QRect(16, 136, 992, 74));
    Caption(this, S("分类："), QRect(72, 150, 56, 46));
    categoryCombo = Combo(this, QStringLiteral("categoryCombo"), QRect(128, 150, 170, 46), false);
    allStockButton = Button(this, QStringLiteral("allStockButton"), S("全部带库存商品"), QRect(312, 150, 164, 46), touch::PrimaryStyle());
    lowStockButton = Button(this, QStringLiteral("lowStockButton"), S("超库存下限预警"), QRect(486, 150, 164, 46), touch::PrimaryStyle());
    expiringButton = Button(this, QStringLiteral("expiringButton"), S("将过期商品预警"), QRect(660, 150, 164, 46), touch::PrimaryStyle());
    // The added rule follows the shared style, so its font size takes precedence.
    for (QPushButton *b : {allStockButton, lowStockButton, expiringButton})
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{font-size:16px;}"));
    zeroStockButton = Button(this, QStringLiteral("zeroStockButton"), S("库存一键清零"), QRect(850, 150, 148, 46), touch::WarnStyle());
}

// The products with their action cells, the current name and the help.
void Tszjxc::buildList() {
    Products = new TADOQuery(nullptr, this, QStringLiteral("stockProducts"));
    productGrid = Grid(this, QStringLiteral("productGrid"), QRect(16, 220, 992, 368));
    // The order here fixes the column numbers used by the constants above and by the delegates.
    // The last three columns act as buttons: they are bound to bm, gg and bh, but picture
    // delegates are set on them and productGridClicked handles their clicks.
    BindDbGrid(productGrid, Products,
               {{QStringLiteral("tm"), S("条码")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("kc"), S("库存")},
                {QStringLiteral("kms"), S("不能超库存销售")}, {QStringLiteral("kbjs"), S("报警数")},
                {QStringLiteral("kbzq"), S("保质期")}, {QStringLiteral("kscrq"), S("生产日期")}, {QStringLiteral("jg"), S("价格")},
                {QStringLiteral("Tjhj"), S("进货价")}, {QStringLiteral("bm"), S("退货")}, {QStringLiteral("gg"), S("处理")},
                {QStringLiteral("bh"), S("盘点")}});
    // One width per bound field. Together they come to 1042 pixels against the grid's 992, and to
    // 972 when the purchase price column is hidden.
    const int widths[] = {130, 170, 70, 120, 70, 70, 92, 70, 70, 60, 60, 60};
    for (int c = 0; c < 12; ++c) productGrid->setColumnWidth(c, widths[c]);
    // Column 3 is kms, a flag shown as a check mark.
    productGrid->setItemDelegateForColumn(3, new CheckCells(productGrid));
    productGrid->setItemDelegateForColumn(kReturnColumn, new PictureCells(QStringLiteral("img/jxc1.bmp"), productGrid));
    productGrid->setItemDelegateForColumn(kWriteOffColumn, new PictureCells(QStringLiteral("img/jxc2.bmp"), productGrid));
    productGrid->setItemDelegateForColumn(kStocktakeColumn, new PictureCells(QStringLiteral("img/jxc3.bmp"), productGrid));
    productGrid->verticalHeader()->setDefaultSectionSize(36);

    productName = Caption(this, QString(), QRect(16, 592, 400, 24), QStringLiteral("productName"));
    productName->setStyleSheet(QStringLiteral("font-size:15px;font-weight:bold;color:" TOUCH_PRIMARY_PRESSED ";background:transparent;"));
    // The label follows the current record, and productGridClicked reads the product name from it,
    // so it is more than a display.
    BindLabel(productName, Products, QStringLiteral("mc"));
    Help(this,
         S("使用说明：\n对商品进行库存管理。包括商品进货、商品退货、商品处理、商品盘点等；必须为商品在商品设置里面设为为"
           "<商品使用库存模式销售>模式后，商品才会按进销存模式销售并管理。"),
         QRect(16, 620, 992, 88));
}

void Tszjxc::connectControls() {
    auto on = [this](QPushButton *b, void (Tszjxc::*h)()) {
        OnClick(b, this, [this, h] { (this->*h)(); });
    };
    on(purchaseButton, &Tszjxc::purchaseClicked);
    on(returnButton, &Tszjxc::returnClicked);
    on(writeOffButton, &Tszjxc::writeOffClicked);
    on(stocktakeButton, &Tszjxc::stocktakeClicked);
    on(zeroStockButton, &Tszjxc::zeroStockClicked);
    on(tutorialButton, &Tszjxc::tutorialClicked);
    // The three filters share one handler and pass their own button, since its caption selects the
    // filter.
    for (QPushButton *b : {allStockButton, lowStockButton, expiringButton})
        OnClick(b, this, [this, b] { filterClicked(b); });
    connect(titleCloseButton, &QPushButton::clicked, this, [this] { close(); });
    GuardedConnect(categoryCombo, &QComboBox::currentIndexChanged, this, [this] { categoryChanged(); });
    GuardedConnect(productGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { productGridClicked(i.column()); });
}

void Tszjxc::FormShow() {
    // Filled first, because ShowStockProducts reads the chosen category from the combo.
    FillCategories(categoryCombo);
    ShowStockProducts(S("全部带库存商品"));
}

void Tszjxc::FormClose() {
    // This is the layer background, not the background2 that OpenStockWindow shows for the
    // dialogs.
    if (Tbackground *b = background.Existing()) b->close();
    // The conditions are tested from left to right, so dataUp is used only when it is set and both
    // connection checks have passed.
    if (IsInternetOnline() && Session().InternetOk && dataUp) dataUp->SyncWithInternet(0, 0);
}

// Reloads the list for a filter given by its button caption, within the category now chosen.
// Changing a caption therefore also means changing what FilterOf recognises.
void Tszjxc::ShowStockProducts(const QString &filter) {
    const stock::Filter f = stock::FilterOf(filter);
    const int rows = stock::OpenStockList(*Products, f, categoryCombo->currentText());
    const QString message = stock::FilterMessage(f, rows);
    // The message depends on the filter and the number of rows found; an empty one means there is
    // nothing to tell.
    if (!message.isEmpty()) Info(message);
    // This right works in reverse: a user who has it does not see the purchase price. It is asked
    // again at each load.
    productGrid->setColumnHidden(kPriceColumn, CheckUserRight(Session().UserNo, kHidePurchasePrice));
}

// Choosing another category goes back to all stock products and drops a low-stock or expiry
// filter.
void Tszjxc::categoryChanged() { ShowStockProducts(S("全部带库存商品")); }

void Tszjxc::filterClicked(QPushButton *pressed) { ShowStockProducts(pressed->text()); }

void Tszjxc::zeroStockClicked() {
    // The right is checked before the question, so a user without it never gets as far as
    // confirming.
    if (!CheckUserRight(Session().UserNo, S("库存清零"))) return;
    if (!Ask(S("是否确认所有商品库存一键清零？\r\n此过程不可逆，请小心操作！\r\n如非初始化或特殊需求，不建议库存直接清零。")))
        return;
    // Takes neither category nor filter: the zeroing covers more than the rows listed at the
    // moment.
    stock::ClearAllStock();
    Info(S("所有商品库存已经清零。"));
    ShowStockProducts(S("全部带库存商品"));
}

void Tszjxc::purchaseClicked() {
    OpenStockWindow(QStringLiteral("Tkrk"), S("商品进货"), [](QWidget *w) {
        // Clears a product name that an earlier opening may have left in the window; the label is
        // looked up by its object name and may be absent.
        if (auto *l = w->findChild<QLabel *>(QStringLiteral("presetName"))) l->clear();
    });
}

void Tszjxc::returnClicked() {
    OpenStockWindow(QStringLiteral("TksTh"), S("商品退货"), [](QWidget *w) {
        // From this button no product is chosen yet, so a name preset by an earlier click in the
        // list must not carry over.
        if (auto *d = qobject_cast<TksSingle *>(w)) d->PresetName.clear();
    });
}

void Tszjxc::writeOffClicked() {
    OpenStockWindow(QStringLiteral("TksCl"), S("商品报损"), [](QWidget *w) {
        if (auto *d = qobject_cast<TksSingle *>(w)) d->PresetName.clear();
    });
}

// Opens the batch stocktake TksPds; the picture in a product row opens TksPd for that single
// product.
void Tszjxc::stocktakeClicked() { OpenStockWindow(QStringLiteral("TksPds"), S("商品盘点")); }

void Tszjxc::productGridClicked(int column) {
    const QString name = productName->text().trimmed();
    // The name is empty when the list has no current product, and then there is nothing to open.
    if (name.isEmpty()) return;
    QString cls, right;
    // Maps the clicked column to a dialog and its right: column 10 gives TksCl with 商品报损. Clicks
    // in the data columns open nothing.
    if (column == kReturnColumn) cls = QStringLiteral("TksTh"), right = S("商品退货");
    else if (column == kWriteOffColumn) cls = QStringLiteral("TksCl"), right = S("商品报损");
    else if (column == kStocktakeColumn) cls = QStringLiteral("TksPd"), right = S("商品盘点");
    else return;
    // The same rights are asked as for the large buttons, but the dialog starts with the clicked
    // product preset.
    OpenStockWindow(cls, right, [name](QWidget *w) {
        if (auto *d = qobject_cast<TksSingle *>(w)) d->PresetName = name;
    });
}

void Tszjxc::tutorialClicked() { ShowComingSoon(S("商品进销存管理")); }
