// The return ("单品退货"), write-off ("单品处理") and single stocktake
// ("单品盘点") dialogs. Each books its log row and its stock change in one
// transaction (stock::BookMovement); the table below holds what differs.
#include "catalogue/StockMovementDialogs.h"

#include <QHeaderView>

#include "access/Rights.h"
#include "catalogue/StockUi.h"
#include "catalogue/StockHub.h"
#include "data/TillSession.h"
#include "order/OrderScreens.h"
#include "shared/NumFmt.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// Builds one form for three kinds of stock movement and takes it from the choice of a product to
// the booking. DesignOf gives each kind its texts, its right and its Esc rule, and a null
// priceEdit marks the stocktake. The query Products is the shared state: the category fills it, a
// barcode moves its current record, its signals redraw the name and stock, and confirmClicked
// books the record it stands on. The controls must all exist before connectControls runs, and the
// categories must be filled before the list is loaded.
REGISTER_WINDOW(TksTh)
REGISTER_WINDOW(TksCl)
REGISTER_WINDOW(TksPd)

using namespace stockui;
using stock::Movement;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 750, kH = 500;

// The rows in DesignOf are filled by position, so a new field has to go in at the same place in
// all three. A null priceLabel or right belongs to the stocktake, whose paths in buildMovement and
// confirmClicked never read them.
struct Design {
    const char *caption, *title, *group, *nameLabel, *numberLabel, *priceLabel, *reasonLabel, *noteLabel;
    const char *reason1, *reason2, *button, *emptyNumber, *success, *right;
    bool escCloses;
};
const Design &DesignOf(Movement k) {
    static const Design pd{"单品盘点", "单品盘点", "单品盘点", "盘点商品：", "实盘数：", nullptr, "调整原因：", "处理情况：",
                           "缩水", "受潮", "确认盘点", "必须填写实盘点数", "盘点成功！", nullptr, true};
    static const Design th{"单品退货", "商品（向供应商）退货", "单品退货", "退货商品：", "退货数量：", "退货单价：",
                           "退货原因：", "备注：", "变质", "过期", "退货", "必须填写退货数", "退货成功！", "商品退货", false};
    static const Design cl{"单品处理", "处理/报损", "单品报损", "报损商品：", "报损数量：", "报损单价：", "报损原因：",
                           "备注：", "变质", "过期", "处理/报损", "必须填写报损数", "处理/报损成功！", "商品报损", true};
    return k == Movement::Stocktake ? pd : k == Movement::Return ? th : cl;
}
}  // namespace

// Each view is refreshed only when it can be: an unset hook is skipped and the hub must be
// visible. The hub's list comes back with the filter for all stock products, whichever filter was
// on before.
void RefreshStockViews() {
    if (StockHooks().refreshProductGrid) StockHooks().refreshProductGrid();
    if (szjxc && szjxc->isVisible()) szjxc->ShowStockProducts(S("全部带库存商品"));
    // the till's tiles show the stock of stock-managed products
    if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
}

// Kind is set first because the build steps choose their controls by it. connectControls comes
// last, as it uses the pointers that the two build steps fill.
TksSingle::TksSingle(Movement kind, const QString &name, QWidget *parent) : TForm(parent, name), Kind(kind) {
    const Design &d = DesignOf(kind);
    setWindowTitle(S(d.caption));
    SetDesignSize(kW, kH);
    closeOnEsc = d.escCloses;
    setStyleSheet(QStringLiteral("TksSingle{background:%1;}").arg(QLatin1String(touch::kPage)));
    titleCloseButton = TitleBar(this, S(d.title), kW);
    buildProductList();
    buildMovement();
    connectControls();
}

// The category, the barcode box and the product list on the left.
void TksSingle::buildProductList() {
    Caption(this, S("分类："), QRect(12, 58, 50, 44));
    categoryCombo = Combo(this, QStringLiteral("categoryCombo"), QRect(62, 58, 124, 44), false);
    Caption(this, S("商品条码（编号）查询："), QRect(192, 58, 180, 44));
    const bool stocktake = Kind == Movement::Stocktake;
    Barcode = Edit(this, QStringLiteral("barcodeEdit"), QRect(12, 108, 360, 44));
    Barcode->setPlaceholderText(S("扫描或输入条码后按回车"));

    // The query starts without a connection; stock::OpenMovementProducts sets it at each load.
    Products = new TADOQuery(nullptr, this, QStringLiteral("movementProducts"));
    productGrid = Grid(this, QStringLiteral("productGrid"), QRect(12, 160, 360, 332));
    BindDbGrid(productGrid, Products,
               {{QStringLiteral("bh"), stocktake ? S("盘点") : S("处理")}, {QStringLiteral("mc"), S("名称")},
                {QStringLiteral("bm"), S("分类")}, {QStringLiteral("jg"), S("价格")}, {QStringLiteral("kc"), S("库存")}});
    // Code, category and price are hidden, which leaves the name at 240 pixels and the stock
    // stretched over the rest.
    for (int c : {0, 2, 3}) productGrid->setColumnHidden(c, true);
    productGrid->setColumnWidth(1, 240);
    productGrid->horizontalHeader()->setStretchLastSection(true);
}

// The movement's figures on the right and its button.
void TksSingle::buildMovement() {
    const Design &d = DesignOf(Kind);
    const bool stocktake = Kind == Movement::Stocktake;
    const int gx = 382, gw = 356, fx = gx + 104;
    Group(this, S(d.group), QRect(gx, 58, gw, 434));
    auto row = [&](const char *label, int y) { Caption(this, S(label), QRect(gx + 12, y, 92, 44)); };
    row(d.nameLabel, 92);
    productName = Caption(this, QString(), QRect(fx, 92, gw - 116, 44), QStringLiteral("productName"));
    productName->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;color:" TOUCH_FIGURE ";background:transparent;"));
    row("现数量：", 136);
    stockAndUnit = Caption(this, QString(), QRect(fx, 136, gw - 116, 44), QStringLiteral("stockAndUnit"));
    row(d.numberLabel, 182);
    quantityEdit = Edit(this, QStringLiteral("quantityEdit"), QRect(fx, 182, 180, 48));
    // Stays null for a stocktake, and later code tests this pointer before it reads, clears or
    // hooks the price.
    priceEdit = nullptr;
    // y runs down the form so that the rows close up without a price. With one, price, reason and
    // note stand at 238, 294 and 350; a stocktake has the reason at 238 and the note at 294. The
    // button stays at 424 in both.
    int y = 238;
    if (!stocktake) {
        row(d.priceLabel, y);
        priceEdit = Edit(this, QStringLiteral("priceEdit"), QRect(fx, y, 180, 48));
        Caption(this, S("元"), QRect(fx + 188, y, 30, 48));
        y += 56;
    }
    row(d.reasonLabel, y);
    reasonCombo = Combo(this, QStringLiteral("reasonCombo"), QRect(fx, y, 220, 48), true);
    reasonCombo->addItems({S(d.reason1), S(d.reason2)});
    // A combo box selects its first entry when items are added, so the selection is taken off
    // again; otherwise a reason nobody chose would be booked.
    reasonCombo->setCurrentIndex(-1);
    reasonCombo->lineEdit()->setMaxLength(30);
    y += 56;
    row(d.noteLabel, y);
    noteEdit = Edit(this, QStringLiteral("noteEdit"), QRect(fx, y, gw - 116, 48));
    noteEdit->setMaxLength(50);
    confirmButton = Button(this, QStringLiteral("confirmButton"), S(d.button), QRect(gx + 12, 424, gw - 24, 56),
                         touch::PrimaryStyle());
}

void TksSingle::connectControls() {
    OnClick(confirmButton, this, [this] { confirmClicked(); });
    connect(titleCloseButton, &QPushButton::clicked, this, [this] { close(); });
    GuardedConnect(categoryCombo, &QComboBox::currentIndexChanged, this, [this] { LoadProducts(); });
    BarcodeBox(Barcode, [this] { Guard([this] { BarcodeSearch(); }, this); });
    NumberBox(quantityEdit, [this] { Guard([this] { confirmClicked(); }, this); });
    if (priceEdit) NumberBox(priceEdit, [this] { Guard([this] { confirmClicked(); }, this); });
    // Return in the reason or the note does the same as the button. The hook answers true for
    // other keys and false for the carriage return it has dealt with.
    for (QLineEdit *e : {reasonCombo->lineEdit(), noteEdit})
        touch::HookEdit(
            e,
            [this](QChar k) {
                if (k != QLatin1Char('\r')) return true;
                Guard([this] { confirmClicked(); }, this);
                return false;
            },
            nullptr);
    // Both signals are needed: one follows a move to another row, the other a new load of the
    // list, so the name and stock shown match the record that would be booked.
    connect(Products, &TADOQuery::CurrentChanged, this, [this] { ShowCurrent(); });
    connect(Products, &TADOQuery::Reloaded, this, [this] { ShowCurrent(); });
}

TksTh::TksTh(QWidget *parent) : TksSingle(Movement::Return, QStringLiteral("ksTh"), parent) {}
TksCl::TksCl(QWidget *parent) : TksSingle(Movement::WriteOff, QStringLiteral("ksCl"), parent) {}
TksPd::TksPd(QWidget *parent) : TksSingle(Movement::Stocktake, QStringLiteral("ksPd"), parent) {}

// The one test for "a product is selected": a closed or empty query, or one past its end, gives an
// empty name, and ShowCurrent and confirmClicked go by that.
QString TksSingle::CurrentName() const {
    if (!Products->Active() || Products->IsEmpty() || Products->Eof()) return QString();
    return Products->FieldByName(QStringLiteral("mc")).AsString().trimmed();
}

void TksSingle::ShowCurrent() {
    const bool has = !CurrentName().isEmpty();
    productName->setText(has ? CurrentName() : QString());
    stockAndUnit->setText(has ? Products->FieldByName(QStringLiteral("kc")).AsString() + QLatin1Char(' ') +
                                Products->FieldByName(QStringLiteral("dw")).AsString().trimmed()
                          : QString());
}

void TksSingle::LoadProducts() { stock::OpenMovementProducts(*Products, categoryCombo->currentText(), false); }

// The order matters: LoadProducts reads the category from the combo, and the preset product can be
// located only in a loaded list. PresetName therefore has to be set before the window is shown;
// when blank, the list keeps its own current row.
void TksSingle::FormShow() {
    FillCategories(categoryCombo);
    LoadProducts();
    if (!PresetName.trimmed().isEmpty()) Products->Locate(QStringLiteral("mc"), PresetName.trimmed());
    quantityEdit->clear();
    noteEdit->clear();
    if (PriceBox()) PriceBox()->clear();
    else Barcode->clear();
    reasonCombo->setCurrentIndex(-1);
    quantityEdit->setFocus();
}

// The dialog lies over the grey layer, so the layer goes down with it.
void TksSingle::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

void TksSingle::BarcodeSearch() {
    const QString text = Barcode->text().trimmed();
    if (text.isEmpty()) {
        Info(S("必须填写商品条码。"));
        Barcode->setFocus();
        return;
    }
    const QString name = stock::NameOfBarcode(text);
    // An unknown barcode only empties the box for the next scan; the selected product and the
    // figures already typed stay.
    if (name.isEmpty()) {
        Barcode->clear();
        Barcode->setFocus();
        return;
    }
    Products->Locate(QStringLiteral("mc"), name);  // stays put when the product is not listed here
    Barcode->clear();
    // Figures typed for the former product are dropped, so they can't be booked on the one just
    // scanned.
    quantityEdit->clear();
    noteEdit->clear();
    if (PriceBox()) PriceBox()->clear();
    quantityEdit->setFocus();
}

// A stocktake is checked by StocktakeProblem and then booked without a question. A return or
// write-off passes the right, the selected product, the question and the quantity in that order,
// and each refusal leaves before anything is written.
void TksSingle::confirmClicked() {
    const Design &d = DesignOf(Kind);
    const QString name = CurrentName();
    if (Kind == Movement::Stocktake) {
        // The count is compared with the stock in the loaded list. BookMovement reads the stock
        // again under a lock, and that figure goes into the log.
        const QString problem = stock::StocktakeProblem(quantityEdit->text(), Products->FieldByName(QStringLiteral("kc")).AsFloat());
        if (!problem.isEmpty()) {
            Info(problem);
            quantityEdit->setFocus();
            return;
        }
        if (name.isEmpty()) return;
    } else {
        if (!CheckUserRight(Session().UserNo, S(d.right))) {
            Info(S("您没有该操作的权限。"));
            return;
        }
        if (name.isEmpty()) return;
        const QString question = Kind == Movement::Return ? S("确认退货吗？") : S("确认处理/报损<") + name + S(">吗？");
        if (!Ask(question)) return;
        if (quantityEdit->text().trimmed().isEmpty()) {
            Info(S(d.emptyNumber));
            quantityEdit->setFocus();
            return;
        }
        // A blank price is allowed and is booked as 0.
        if (priceEdit->text().trimmed().isEmpty()) priceEdit->setText(S("0"));
    }
    stock::MovementInput in;
    in.name = name;
    in.quantity = StrToFloatDef(quantityEdit->text().trimmed(), 0);
    in.price = priceEdit ? StrToFloatDef(priceEdit->text().trimmed(), 0) : 0;
    in.reason = reasonCombo->currentText();
    in.note = noteEdit->text();
    // BookMovement throws when it fails, for example when the product is gone. The lines below
    // then don't run, so the typed figures stay and no success is reported.
    stock::BookMovement(Kind, in);
    RefreshStockViews();
    // The row number is kept across the refresh so that the list stands on the same row with its
    // new stock.
    const int row = Products->RecNo();
    Products->Refresh();
    Products->SetRecNo(row);
    quantityEdit->clear();
    noteEdit->clear();
    if (priceEdit) priceEdit->clear();
    quantityEdit->setFocus();
    Info(S(d.success));
    close();
}
