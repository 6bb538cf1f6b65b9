// The batch stocktake ("批量盘点"). Ticks and counts are kept in this window
// until "批量确认盘点" applies them in one transaction; only this window's
// counts are applied, so tills counting at the same time keep theirs apart.
#include "catalogue/BatchStocktake.h"

#include <QHeaderView>
#include <QScopedValueRollback>

#include "access/Rights.h"
#include "catalogue/StockUi.h"
#include "data/TillSession.h"
#include "catalogue/StockMovementDialogs.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(TksPds)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 750, kH = 500;
}  // namespace

// connectControls runs last because it dereferences widgets made by the two build methods, and
// because text or items set while building then reach no handler. No products are loaded here;
// FormShow does that on each visit.
TksPds::TksPds(QWidget *parent) : TForm(parent, QStringLiteral("ksPds")) {
    setWindowTitle(S("批量盘点"));
    SetDesignSize(kW, kH);
    setStyleSheet(QStringLiteral("TksPds{background:%1;}").arg(QLatin1String(touch::kPage)));
    titleCloseButton = TitleBar(this, S("批量盘点"), kW);
    buildProductList();
    buildCount();
    connectControls();
}

// The category, the barcode box and the product list on the left.
void TksPds::buildProductList() {
    Caption(this, S("分类："), QRect(10, 58, 52, 44));
    categoryCombo = Combo(this, QStringLiteral("categoryCombo"), QRect(62, 58, 170, 44), false);
    Caption(this, S("商品条码（编号）查询："), QRect(246, 58, 180, 44));
    barcodeEdit = Edit(this, QStringLiteral("barcodeEdit"), QRect(426, 58, 194, 44));

    Products = new TADOQuery(nullptr, this, QStringLiteral("stocktakeProducts"));
    productGrid = Grid(this, QStringLiteral("productGrid"), QRect(10, 110, 430, 276));
    // The order of this list fixes the column numbers used below: 0 is the tick column that
    // productGridClicked tests and CheckCells paints, 1 is the hidden barcode.
    BindDbGrid(productGrid, Products,
               {{QStringLiteral("sel"), S("盘点")}, {QStringLiteral("tm"), S("条码")}, {QStringLiteral("mc"), S("名称")},
                {QStringLiteral("kc"), S("库存")}, {QStringLiteral("pdsl"), S("实盘数")},
                {QStringLiteral("pdyy"), S("调整原因")}, {QStringLiteral("pdbz"), S("备注")}});
    productGrid->setColumnHidden(1, true);
    // a size smaller than the other grids, so that its columns fit beside its
    // scroll bar of the touch size
    productGrid->setStyleSheet(productGrid->styleSheet().replace(QStringLiteral("font-size:15px"), QStringLiteral("font-size:14px")));
    // A width of 0 is skipped by the loop, as column 1 is hidden. The columns before the last add
    // up to 330 of the grid's 430, so the stretched remark column gets about 100 less the scroll
    // bar and frame.
    const int widths[] = {44, 0, 116, 52, 52, 66, 40};  // the last one takes what is left
    for (int c = 0; c < 7; ++c)
        if (widths[c]) productGrid->setColumnWidth(c, widths[c]);
    productGrid->horizontalHeader()->setStretchLastSection(true);
    productGrid->setItemDelegateForColumn(0, new CheckCells(productGrid));
}

// The count of the current product, the confirmation and the help.
void TksPds::buildCount() {
    // With these numbers the fields start at 550 and are 176 wide, so they end at 726, 14 short of
    // the group's right edge at 740.
    const int gx = 450, gw = 290, fx = gx + 100, fw = gw - 114;  // the group, and the fields right of the captions
    Group(this, S("批量盘点"), QRect(gx, 110, gw, 326));
    auto row = [&](const char *label, int y) { Caption(this, S(label), QRect(gx + 12, y, 88, 44)); };
    row("盘点商品：", 140);
    productName = Caption(this, QString(), QRect(fx, 140, fw, 44), QStringLiteral("productName"));
    productName->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;color:" TOUCH_FIGURE ";background:transparent;"));
    row("现数量：", 184);
    stockAndUnit = Caption(this, QString(), QRect(fx, 184, fw, 44), QStringLiteral("stockAndUnit"));
    row("实盘数：", 230);
    countEdit = Edit(this, QStringLiteral("countEdit"), QRect(fx, 230, 140, 44));
    row("调整原因：", 280);
    reasonCombo = Combo(this, QStringLiteral("reasonCombo"), QRect(fx, 280, fw, 44), true);
    reasonCombo->addItems({S("变质"), S("过期")});
    // The combo is editable, so the two items are only suggestions; the limit of 30 characters
    // holds for a reason typed by hand.
    reasonCombo->lineEdit()->setMaxLength(30);
    row("处理情况：", 330);
    noteEdit = Edit(this, QStringLiteral("noteEdit"), QRect(fx, 330, fw, 44));
    noteEdit->setMaxLength(50);
    confirmAllButton = Button(this, QStringLiteral("confirmAllButton"), S("批量确认盘点"), QRect(gx + 12, 380, gw - 24, 48),
                         touch::PrimaryStyle());
    QLabel *help = Help(this,
         S("使用说明：\n本功能模块可以对商品进行批量盘点。操作步骤：勾选或选择需要盘点的商品，在右边的文本框填上实盘数，然"
           "后再重复以上步骤盘点其他商品，直到全部商品盘点完毕。按<批量确认盘点>按钮即可。"),
                        QRect(10, 394, 430, 98));
    // The replacement looks for this exact text. If the shared help style changes its font size,
    // nothing is replaced and the larger size stays without any error.
    help->setStyleSheet(help->styleSheet().replace(QStringLiteral("font-size:14px"), QStringLiteral("font-size:13px")));
    tutorialButton = Button(this, QStringLiteral("tutorialButton"), S("教学视频"), QRect(gx, 444, gw, 48), touch::SecondaryStyle());
}

void TksPds::connectControls() {
    OnClick(confirmAllButton, this, [this] { confirmAllClicked(); });
    connect(tutorialButton, &QPushButton::clicked, this, [] { ShowComingSoon(QStringLiteral("商品批量盘点")); });
    connect(titleCloseButton, &QPushButton::clicked, this, [this] { close(); });
    GuardedConnect(categoryCombo, &QComboBox::currentIndexChanged, this, [this] { LoadStocktakeProducts(); });
    // Only the column is handed on. The row comes from the current record of Products, so the
    // click handler relies on the grid having moved that record first.
    GuardedConnect(productGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { productGridClicked(i.column()); });
    BarcodeBox(barcodeEdit, [this] { Guard([this] { BarcodeSearch(); }, this); });
    NumberBox(countEdit, [this] { Guard([this] { confirmAllClicked(); }, this); });
    // Enter in the reason or remark box starts the same confirmation as the button; other
    // characters pass through to the box.
    for (QLineEdit *e : {reasonCombo->lineEdit(), noteEdit})
        touch::HookEdit(
            e,
            [this](QChar k) {
                if (k != QLatin1Char('\r')) return true;
                Guard([this] { confirmAllClicked(); }, this);
                return false;
            },
            nullptr);
    // Each change of text is stored at once, so moving to another row needs no separate save step.
    for (QLineEdit *e : {countEdit, reasonCombo->lineEdit(), noteEdit})
        connect(e, &QLineEdit::textChanged, this, [this] { BoxEdited(); });
    connect(Products, &TADOQuery::CurrentChanged, this, [this] { ShowCurrent(); });
    connect(Products, &TADOQuery::Reloaded, this, [this] { ShowCurrent(); });
}

QString TksPds::CurrentName() const {
    // An empty name stands for "no current product"; BoxEdited and productGridClicked store
    // nothing in that case.
    if (!Products->Active() || Products->IsEmpty() || Products->Eof()) return QString();
    return Products->FieldByName(QStringLiteral("mc")).AsString().trimmed();
}

void TksPds::ShowCurrent() {
    if (m_showing) return;
    // Filling the boxes fires textChanged. Without this flag the first setText would run
    // BoxEdited, which would store the new product's count together with the reason and remark
    // still shown for the previous one.
    QScopedValueRollback<bool> busy(m_showing, true);
    const QString name = CurrentName();
    productName->setText(name);
    stockAndUnit->setText(name.isEmpty() ? QString()
                                     : Products->FieldByName(QStringLiteral("kc")).AsString() + QLatin1Char(' ') +
                                           Products->FieldByName(QStringLiteral("dw")).AsString().trimmed());
    // value() gives a default entry for a product not yet touched and does not insert one, so
    // merely browsing the list leaves Counts unchanged.
    const Entry e = Counts.value(name);
    countEdit->setText(e.count);
    reasonCombo->setEditText(e.reason);
    noteEdit->setText(e.note);
}

// Writes one product's entry into the shown grid row.
void TksPds::ShowEntry(const QString &name) {
    // Rows are matched by trimmed name, the same form CurrentName uses as key, and the search
    // stops at the first match. A name that is not in the loaded list changes nothing.
    for (int r = 0; r < Products->RecordCount(); ++r) {
        if (Products->Value(r, QStringLiteral("mc")).toString().trimmed() != name) continue;
        const Entry e = Counts.value(name);
        Products->SetValue(r, QStringLiteral("sel"), e.ticked ? 1 : 0);
        Products->SetValue(r, QStringLiteral("pdsl"), e.count);
        Products->SetValue(r, QStringLiteral("pdyy"), e.reason);
        Products->SetValue(r, QStringLiteral("pdbz"), e.note);
        return;
    }
}

void TksPds::BoxEdited() {
    if (m_showing) return;
    const QString name = CurrentName();
    if (name.isEmpty()) return;
    QScopedValueRollback<bool> busy(m_showing, true);
    // The first edit inserts the entry. Typing does not tick the product; the tick is changed only
    // by a click in column 0.
    Entry &e = Counts[name];
    e.count = countEdit->text().trimmed();
    e.reason = reasonCombo->currentText().trimmed();
    e.note = noteEdit->text().trimmed();
    const int row = Products->RecNo();
    ShowEntry(name);
    Products->SetRecNo(row);
}

void TksPds::LoadStocktakeProducts() {
    {
        // The flag covers the reload and the write-back of entries, and the block ends before
        // ShowCurrent, which would otherwise return at once and leave the old product in the
        // boxes.
        QScopedValueRollback<bool> busy(m_showing, true);
        stock::OpenStocktakeProducts(*Products, categoryCombo->currentText());
        // Entries of products outside the chosen category find no row but stay in Counts, so
        // counts gathered over several categories are confirmed together.
        for (auto it = Counts.cbegin(); it != Counts.cend(); ++it) ShowEntry(it.key());
        Products->First();
    }
    ShowCurrent();
}

void TksPds::FormShow() {
    FillCategories(categoryCombo);
    Counts.clear();  // counts of an earlier visit are dropped
    LoadStocktakeProducts();
    // The boxes for count and remark are already empty here, since ShowCurrent filled them from
    // the emptied Counts; clearing them again therefore stores no entry.
    countEdit->clear();
    noteEdit->clear();
    barcodeEdit->clear();
    barcodeEdit->setFocus();
}

void TksPds::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

void TksPds::BarcodeSearch() {
    const QString text = barcodeEdit->text().trimmed();
    if (text.isEmpty()) {
        Info(S("必须填写商品条码。"));
        barcodeEdit->setFocus();
        return;
    }
    const QString name = stock::NameOfBarcode(text);
    // Cleared before the result is tested, so the next scan starts in an empty box whether or not
    // a product was found.
    barcodeEdit->clear();
    if (name.isEmpty()) {
        barcodeEdit->setFocus();
        return;
    }
    Products->Locate(QStringLiteral("mc"), name);
    countEdit->setFocus();
}

void TksPds::productGridClicked(int column) {
    const QString name = CurrentName();
    if (column == 0 && !name.isEmpty()) {
        const int row = Products->RecNo();
        Entry &e = Counts[name];
        // A count typed before ticking survives the first click: 12 typed, then clicked, gives a
        // ticked 12. A second click resets the whole entry, reason and remark included.
        if (e.ticked) e = Entry();  // unticking drops the count too
        else e.ticked = true;
        {
            QScopedValueRollback<bool> busy(m_showing, true);
            ShowEntry(name);
            Products->SetRecNo(row);
        }
        // Runs after the flag is released, so that the boxes follow an entry that was just reset.
        ShowCurrent();
    }
    countEdit->setFocus();
}

QVector<stock::Count> TksPds::CountList() const {
    QVector<stock::Count> out;
    // The count text decides, not the tick: an unticked product with "12" is included, a ticked
    // one without a number is left out. "0" is a count like any other, since only empty text is
    // skipped.
    for (auto it = Counts.cbegin(); it != Counts.cend(); ++it)
        if (!it->count.isEmpty()) out.append({it.key(), it->count, it->reason, it->note});
    return out;
}

void TksPds::confirmAllClicked() {
    // the opener asked the right too; the stock is written here
    if (!CheckUserRight(Session().UserNo, S("商品盘点"))) return;
    if (!Ask(S("确认盘点吗？"))) return;
    const QVector<stock::Count> counts = CountList();
    if (counts.isEmpty()) {
        Info(S("未盘点任何商品，请先盘点。"));
        return;
    }
    stock::ApplyStocktake(counts);  // a failure keeps the counts for another try
    RefreshStockViews();
    // Must come before the reload, which writes whatever is still in Counts back into the grid
    // rows.
    Counts.clear();
    LoadStocktakeProducts();
    Info(S("批量盘点成功！"));
    close();
    countEdit->clear();
    noteEdit->clear();
    barcodeEdit->clear();
    barcodeEdit->setFocus();
}
