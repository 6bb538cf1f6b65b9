// The stock hub ("商品库存管理"): the manager's list of stock-managed
// products with their stock, alarm level and shelf life, its filters, and the
// doors to the purchase window and the movement dialogs.
#include "catalogue/Uszjxc.h"

#include <QHeaderView>

#include "access/Rights.h"
#include "catalogue/StockUi.h"
#include "catalogue/Uks.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tszjxc)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1024, kH = 720;
// These are positions, counted from 0, in the column list the constructor hands to BindDbGrid: 8
// is Tjhj, and 9 to 11 are the picture columns 退货, 处理 and 盘点. Moving a column there means changing
// these numbers, the widths array and the delegate set on column 3 as well.
constexpr int kPriceColumn = 8, kReturnColumn = 9, kWriteOffColumn = 10, kStocktakeColumn = 11;
QString Coloured(const char *bg, const char *pressed) {
    return QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:4px;font-size:18px;"
                          "font-weight:bold;}QPushButton:pressed{background:%2;}")
        .arg(QLatin1String(bg), QLatin1String(pressed));
}
}  // namespace

// An empty right skips the check. False comes back only for a refused right: a class name that
// yields no TForm still returns true with nothing opened. background2 is shown after that test, so
// the layer never appears without a window to cover for.
bool OpenStockWindow(const QString &className, const QString &right, const std::function<void(QWidget *)> &prepare) {
    if (!right.isEmpty() && !CheckUserRight(Session().UserNo, right)) return false;
    auto *w = qobject_cast<TForm *>(EnsureWindow(className));
    if (!w) return true;
    if (prepare) prepare(w);
    background2->show();
    w->ShowModal();
    return true;
}

Tszjxc::Tszjxc(QWidget *parent) : TForm(parent, QStringLiteral("szjxc")) {
    setWindowTitle(S("商品库存管理"));
    SetDesignSize(kW, kH);
    closeOnEsc = true;
    setStyleSheet(QStringLiteral("Tszjxc{background:%1;}").arg(QLatin1String(touch::kPage)));
    Image2 = TitleBar(this, S("商品 进销存 管理"), kW);

    FlatButton1 = Button(this, QStringLiteral("FlatButton1"), S("商品进货"), QRect(16, 62, 180, 64), Coloured(TOUCH_GO, TOUCH_GO_DARK));
    FlatButton2 = Button(this, QStringLiteral("FlatButton2"), S("商品退货"), QRect(206, 62, 180, 64), Coloured("#fb8c00", "#e65100"));
    FlatButton3 = Button(this, QStringLiteral("FlatButton3"), S("商品处理/报废"), QRect(396, 62, 180, 64),
                         Coloured(TOUCH_DANGER, TOUCH_DANGER_PRESSED));
    FlatButton4 = Button(this, QStringLiteral("FlatButton4"), S("商品库存批量盘点"), QRect(586, 62, 200, 64),
                         Coloured("#1e88e5", "#0d47a1"));
    FlatButton10 = Button(this, QStringLiteral("FlatButton10"), S("教学视频"), QRect(868, 62, 140, 64), touch::SecondaryStyle());

    Group(this, S("预警"), QRect(16, 136, 992, 74));
    Caption(this, S("分类："), QRect(72, 150, 56, 46));
    RzComboBox2 = Combo(this, QStringLiteral("RzComboBox2"), QRect(128, 150, 170, 46), false);
    FlatButton5 = Button(this, QStringLiteral("FlatButton5"), S("全部带库存商品"), QRect(312, 150, 164, 46), touch::PrimaryStyle());
    FlatButton6 = Button(this, QStringLiteral("FlatButton6"), S("超库存下限预警"), QRect(486, 150, 164, 46), touch::PrimaryStyle());
    FlatButton7 = Button(this, QStringLiteral("FlatButton7"), S("将过期商品预警"), QRect(660, 150, 164, 46), touch::PrimaryStyle());
    // The added rule stands last in the sheet, so its font size wins over the one in the primary
    // style while the rest of that style stays in force.
    for (QPushButton *b : {FlatButton5, FlatButton6, FlatButton7})
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton{font-size:16px;}"));
    FlatButton8 = Button(this, QStringLiteral("FlatButton8"), S("库存一键清零"), QRect(850, 150, 148, 46), touch::WarnStyle());

    Products = new TADOQuery(nullptr, this, QStringLiteral("products"));
    DBGridEh1 = Grid(this, QStringLiteral("DBGridEh1"), QRect(16, 220, 992, 368));
    // The last three columns are headed as actions yet bound to the fields bm, gg and bh. The
    // PictureCells delegates below take over their display, and DBGridEh1CellClick goes by the
    // column number, so those field values play no part.
    BindDbGrid(DBGridEh1, Products,
               {{QStringLiteral("tm"), S("条码")}, {QStringLiteral("mc"), S("名称")}, {QStringLiteral("kc"), S("库存")},
                {QStringLiteral("kms"), S("不能超库存销售")}, {QStringLiteral("kbjs"), S("报警数")},
                {QStringLiteral("kbzq"), S("保质期")}, {QStringLiteral("kscrq"), S("生产日期")}, {QStringLiteral("jg"), S("价格")},
                {QStringLiteral("Tjhj"), S("进货价")}, {QStringLiteral("bm"), S("退货")}, {QStringLiteral("gg"), S("处理")},
                {QStringLiteral("bh"), S("盘点")}});
    // One width per column, in the order of the list above. They add up to 1042 against a grid 992
    // wide; with the 70 of the purchase price column hidden the sum is 972 and fits.
    const int widths[] = {130, 170, 70, 120, 70, 70, 92, 70, 70, 60, 60, 60};
    for (int c = 0; c < 12; ++c) DBGridEh1->setColumnWidth(c, widths[c]);
    DBGridEh1->setItemDelegateForColumn(3, new CheckCells(DBGridEh1));
    DBGridEh1->setItemDelegateForColumn(kReturnColumn, new PictureCells(QStringLiteral("img/jxc1.bmp"), DBGridEh1));
    DBGridEh1->setItemDelegateForColumn(kWriteOffColumn, new PictureCells(QStringLiteral("img/jxc2.bmp"), DBGridEh1));
    DBGridEh1->setItemDelegateForColumn(kStocktakeColumn, new PictureCells(QStringLiteral("img/jxc3.bmp"), DBGridEh1));
    DBGridEh1->verticalHeader()->setDefaultSectionSize(36);

    DBText1 = Caption(this, QString(), QRect(16, 592, 400, 24), QStringLiteral("DBText1"));
    DBText1->setStyleSheet(QStringLiteral("font-size:15px;font-weight:bold;color:" TOUCH_PRIMARY_PRESSED ";background:transparent;"));
    // More than a display: DBGridEh1CellClick takes the product name from this label, so it must
    // stay bound to mc of the current row.
    BindLabel(DBText1, Products, QStringLiteral("mc"));
    Help(this,
         S("使用说明：\n对商品进行库存管理。包括商品进货、商品退货、商品处理、商品盘点等；必须为商品在商品设置里面设为为"
           "<商品使用库存模式销售>模式后，商品才会按进销存模式销售并管理。"),
         QRect(16, 620, 992, 88));

    auto on = [this](QPushButton *b, void (Tszjxc::*h)()) {
        OnClick(b, this, [this, h] { (this->*h)(); });
    };
    on(FlatButton1, &Tszjxc::FlatButton1Click);
    on(FlatButton2, &Tszjxc::FlatButton2Click);
    on(FlatButton3, &Tszjxc::FlatButton3Click);
    on(FlatButton4, &Tszjxc::FlatButton4Click);
    on(FlatButton8, &Tszjxc::FlatButton8Click);
    on(FlatButton10, &Tszjxc::FlatButton10Click);
    // The three filter buttons share one handler and pass themselves along, because the caption of
    // the pressed button is what selects the filter.
    for (QPushButton *b : {FlatButton5, FlatButton6, FlatButton7})
        OnClick(b, this, [this, b] { FlatButton5Click(b); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
    GuardedConnect(RzComboBox2, &QComboBox::currentIndexChanged, this, [this] { RzComboBox2Change(); });
    GuardedConnect(DBGridEh1, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGridEh1CellClick(i.column()); });
}

void Tszjxc::FormShow() {
    // The categories come first, since ShowStockProducts reads the chosen category from this box.
    FillCategories(RzComboBox2);
    ShowStockProducts(S("全部带库存商品"));
}

void Tszjxc::FormClose() {
    if (Tbackground *b = background.Existing()) b->close();
    if (IsInternetOnline() && Session().InternetOk && dataUp) dataUp->SyncWithInternet(0, 0);
}

// FilterOf turns the caption into a filter, OpenStockList loads Products with it and the chosen
// category, and FilterMessage makes the notice from the filter and the row count; an empty notice
// shows nothing. As the caption is the key, a button's text cannot change without FilterOf knowing
// the new one.
void Tszjxc::ShowStockProducts(const QString &filter) {
    const stock::Filter f = stock::FilterOf(filter);
    const int rows = stock::OpenStockList(*Products, f, RzComboBox2->currentText());
    const QString message = stock::FilterMessage(f, rows);
    if (!message.isEmpty()) Info(message);
    // This right works in reverse: holding it hides the purchase price. It is asked again at each
    // reload.
    DBGridEh1->setColumnHidden(kPriceColumn, CheckUserRight(Session().UserNo, kHidePurchasePrice));
}

// A new category always goes back to the full stock list, even when one of the two alarm filters
// was showing.
void Tszjxc::RzComboBox2Change() { ShowStockProducts(S("全部带库存商品")); }

void Tszjxc::FlatButton5Click(QPushButton *pressed) { ShowStockProducts(pressed->text()); }

void Tszjxc::FlatButton8Click() {
    if (!CheckUserRight(Session().UserNo, S("库存清零"))) return;
    if (!Ask(S("是否确认所有商品库存一键清零？\r\n此过程不可逆，请小心操作！\r\n如非初始化或特殊需求，不建议库存直接清零。")))
        return;
    stock::ClearAllStock();
    Info(S("所有商品库存已经清零。"));
    ShowStockProducts(S("全部带库存商品"));
}

void Tszjxc::FlatButton1Click() {
    OpenStockWindow(QStringLiteral("Tkrk"), S("商品进货"), [](QWidget *w) {
        if (auto *l = w->findChild<QLabel *>(QStringLiteral("RzLabel4"))) l->clear();
    });
}

// The grid's 退货 cell opens the same window class with PresetName filled in. Clearing it here makes
// the button's dialog start without a product; FlatButton3Click does the same for TksCl.
void Tszjxc::FlatButton2Click() {
    OpenStockWindow(QStringLiteral("TksTh"), S("商品退货"), [](QWidget *w) {
        if (auto *d = qobject_cast<TksSingle *>(w)) d->PresetName.clear();
    });
}

void Tszjxc::FlatButton3Click() {
    OpenStockWindow(QStringLiteral("TksCl"), S("商品报损"), [](QWidget *w) {
        if (auto *d = qobject_cast<TksSingle *>(w)) d->PresetName.clear();
    });
}

void Tszjxc::FlatButton4Click() { OpenStockWindow(QStringLiteral("TksPds"), S("商品盘点")); }

// Only the column comes from the click. The product is the current row's name as shown in DBText1,
// and an empty list gives an empty name and no dialog. A click in column 9 opens TksTh under the
// right 商品退货; columns 0 to 8 do nothing.
void Tszjxc::DBGridEh1CellClick(int column) {
    const QString name = DBText1->text().trimmed();
    if (name.isEmpty()) return;
    QString cls, right;
    if (column == kReturnColumn) cls = QStringLiteral("TksTh"), right = S("商品退货");
    else if (column == kWriteOffColumn) cls = QStringLiteral("TksCl"), right = S("商品报损");
    else if (column == kStocktakeColumn) cls = QStringLiteral("TksPd"), right = S("商品盘点");
    else return;
    OpenStockWindow(cls, right, [name](QWidget *w) {
        if (auto *d = qobject_cast<TksSingle *>(w)) d->PresetName = name;
    });
}

void Tszjxc::FlatButton10Click() { ShowComingSoon(S("商品进销存管理")); }
