// The batch stocktake ("批量盘点"). Ticks and counts are kept in this window
// until "批量确认盘点" applies them in one transaction; only this window's
// counts are applied, so tills counting at the same time keep theirs apart.
#include "catalogue/UksPds.h"

#include <QHeaderView>
#include <QScopedValueRollback>

#include "access/Rights.h"
#include "catalogue/StockUi.h"
#include "data/TillSession.h"
#include "catalogue/Uks.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(TksPds)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 700;
}  // namespace

TksPds::TksPds(QWidget *parent) : TForm(parent, QStringLiteral("ksPds")) {
    setWindowTitle(S("批量盘点"));
    SetDesignSize(kW, kH);
    setStyleSheet(QStringLiteral("TksPds{background:%1;}").arg(QLatin1String(touch::kPage)));
    Image2 = TitleBar(this, S("批量盘点"), kW);

    Caption(this, S("分类："), QRect(16, 62, 56, 44));
    RzComboBox2 = Combo(this, QStringLiteral("RzComboBox2"), QRect(72, 62, 160, 44), false);
    Caption(this, S("商品条码（编号）查询："), QRect(248, 62, 186, 44));
    RzEdit2 = Edit(this, QStringLiteral("RzEdit2"), QRect(434, 62, 182, 44));

    Products = new TADOQuery(nullptr, this, QStringLiteral("products"));
    DBGridEh1 = Grid(this, QStringLiteral("DBGridEh1"), QRect(16, 116, 600, 570));
    BindDbGrid(DBGridEh1, Products,
               {{QStringLiteral("sel"), S("盘点")}, {QStringLiteral("tm"), S("条码")}, {QStringLiteral("mc"), S("名称")},
                {QStringLiteral("kc"), S("库存")}, {QStringLiteral("pdsl"), S("实盘数")},
                {QStringLiteral("pdyy"), S("调整原因")}, {QStringLiteral("pdbz"), S("备注")}});
    DBGridEh1->setColumnHidden(1, true);
    // The 0 belongs to the hidden tm column and is skipped below.
    const int widths[] = {52, 0, 190, 70, 76, 90, 100};
    for (int c = 0; c < 7; ++c)
        if (widths[c]) DBGridEh1->setColumnWidth(c, widths[c]);
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    DBGridEh1->setItemDelegateForColumn(0, new CheckCells(DBGridEh1));

    // Left edge and width of the right-hand side: 632 + 352 = 984, which leaves a margin of 16 in
    // a window 1000 wide.
    const int gx = 632, gw = 352;
    Group(this, S("批量盘点"), QRect(gx, 62, gw, 400));
    auto row = [&](const char *label, int y) { Caption(this, S(label), QRect(gx + 14, y, 96, 44)); };
    row("盘点商品：", 100);
    RzLabel1 = Caption(this, QString(), QRect(gx + 110, 100, gw - 124, 44), QStringLiteral("RzLabel1"));
    RzLabel1->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;color:" TOUCH_FIGURE ";background:transparent;"));
    row("现数量：", 148);
    RzLabel2 = Caption(this, QString(), QRect(gx + 110, 148, gw - 124, 44), QStringLiteral("RzLabel2"));
    row("实盘数：", 200);
    RzDBEdit1 = Edit(this, QStringLiteral("RzDBEdit1"), QRect(gx + 110, 200, 160, 48));
    row("调整原因：", 258);
    // The box has to be editable: lineEdit(), used below for the length limit, the key hook and
    // the change signal, is null otherwise.
    RzDBComboBox1 = Combo(this, QStringLiteral("RzDBComboBox1"), QRect(gx + 110, 258, 200, 48), true);
    RzDBComboBox1->addItems({S("变质"), S("过期")});
    RzDBComboBox1->lineEdit()->setMaxLength(30);
    row("处理情况：", 316);
    RzDBMemo1 = Edit(this, QStringLiteral("RzDBMemo1"), QRect(gx + 110, 316, gw - 124, 48));
    RzDBMemo1->setMaxLength(50);
    FlatButton1 = Button(this, QStringLiteral("FlatButton1"), S("批量确认盘点"), QRect(gx + 14, 388, gw - 28, 60),
                         touch::PrimaryStyle());
    Help(this,
         S("使用说明：\n本功能模块可以对商品进行批量盘点。操作步骤：勾选或选择需要盘点的商品，在右边的文本框填上实盘数，然"
           "后再重复以上步骤盘点其他商品，直到全部商品盘点完毕。按<批量确认盘点>按钮即可。"),
         QRect(gx, 474, gw, 150));
    FlatButton10 = Button(this, QStringLiteral("FlatButton10"), S("教学视频"), QRect(gx, 636, gw, 50), touch::SecondaryStyle());

    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    connect(FlatButton10, &QPushButton::clicked, this, [] { ShowComingSoon(QStringLiteral("商品批量盘点")); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
    GuardedConnect(RzComboBox2, &QComboBox::currentIndexChanged, this, [this] { LoadStocktakeProducts(); });
    GuardedConnect(DBGridEh1, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGridEh1CellClick(i.column()); });
    BarcodeBox(RzEdit2, [this] { Guard([this] { BarcodeSearch(); }, this); });
    NumberBox(RzDBEdit1, [this] { Guard([this] { FlatButton1Click(); }, this); });
    for (QLineEdit *e : {RzDBComboBox1->lineEdit(), RzDBMemo1})
        touch::HookEdit(
            e,
            [this](QChar k) {
                if (k != QLatin1Char('\r')) return true;
                Guard([this] { FlatButton1Click(); }, this);
                return false;
            },
            nullptr);
    // textChanged also fires when the code itself fills the boxes; m_showing lets BoxEdited tell
    // that from typing. Listening to the combo box's line edit covers reasons picked from its list
    // too.
    for (QLineEdit *e : {RzDBEdit1, RzDBComboBox1->lineEdit(), RzDBMemo1})
        connect(e, &QLineEdit::textChanged, this, [this] { BoxEdited(); });
    connect(Products, &TADOQuery::CurrentChanged, this, [this] { ShowCurrent(); });
    connect(Products, &TADOQuery::Reloaded, this, [this] { ShowCurrent(); });
}

QString TksPds::CurrentName() const {
    if (!Products->Active() || Products->IsEmpty() || Products->Eof()) return QString();
    return Products->FieldByName(QStringLiteral("mc")).AsString().trimmed();
}

void TksPds::ShowCurrent() {
    // Without this flag, setting the count would call BoxEdited while the reason and note boxes
    // still hold the previous product's text, and that text would be stored under the new name.
    if (m_showing) return;
    // Puts the flag back on every way out of the function, exceptions included.
    QScopedValueRollback<bool> busy(m_showing, true);
    const QString name = CurrentName();
    RzLabel1->setText(name);
    RzLabel2->setText(name.isEmpty() ? QString()
                                     : Products->FieldByName(QStringLiteral("kc")).AsString() + QLatin1Char(' ') +
                                           Products->FieldByName(QStringLiteral("dw")).AsString().trimmed());
    // value() gives an empty entry for a product not counted yet, without adding it to Counts as
    // the [] operator would.
    const Entry e = Counts.value(name);
    RzDBEdit1->setText(e.count);
    RzDBComboBox1->setEditText(e.reason);
    RzDBMemo1->setText(e.note);
}

// Writes one product's entry into the shown grid row.
void TksPds::ShowEntry(const QString &name) {
    // Finds the row by product name. A counted product outside the category on show has no row,
    // and then nothing is written; its entry stays in Counts.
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
    // Set while the row is written and the cursor put back, so that a signal from Products cannot
    // make ShowCurrent refill the box being typed in.
    QScopedValueRollback<bool> busy(m_showing, true);
    // The first edit creates the entry. Typing leaves the tick alone, and CountList goes by the
    // count, so a count typed without a tick is applied too.
    Entry &e = Counts[name];
    e.count = RzDBEdit1->text().trimmed();
    e.reason = RzDBComboBox1->currentText().trimmed();
    e.note = RzDBMemo1->text().trimmed();
    const int row = Products->RecNo();
    ShowEntry(name);
    Products->SetRecNo(row);
}

void TksPds::LoadStocktakeProducts() {
    {
        QScopedValueRollback<bool> busy(m_showing, true);
        stock::OpenStocktakeProducts(*Products, RzComboBox2->currentText());
        // The reopened list does not hold this window's entries, so they are written into its rows
        // again. This is how counts survive a change of category.
        for (auto it = Counts.cbegin(); it != Counts.cend(); ++it) ShowEntry(it.key());
        Products->First();
    }
    // Has to stand outside the block above: while m_showing is set, ShowCurrent returns at once.
    ShowCurrent();
}

void TksPds::FormShow() {
    FillCategories(RzComboBox2);
    // Has to come before the load, which would otherwise write the old entries into the fresh
    // rows.
    Counts.clear();  // counts of an earlier visit are dropped
    LoadStocktakeProducts();
    RzDBEdit1->clear();
    RzDBMemo1->clear();
    RzEdit2->clear();
    RzEdit2->setFocus();
}

void TksPds::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

void TksPds::BarcodeSearch() {
    const QString text = RzEdit2->text().trimmed();
    if (text.isEmpty()) {
        Info(S("必须填写商品条码。"));
        RzEdit2->setFocus();
        return;
    }
    // The barcode is turned into a name because the list is searched by mc. The box is emptied
    // whether or not a product is found, ready for the next barcode.
    const QString name = stock::NameOfBarcode(text);
    RzEdit2->clear();
    if (name.isEmpty()) {
        RzEdit2->setFocus();
        return;
    }
    Products->Locate(QStringLiteral("mc"), name);
    RzDBEdit1->setFocus();
}

// Only a click in the first column changes the tick; a click anywhere in the grid ends in the
// count box, ready for typing.
void TksPds::DBGridEh1CellClick(int column) {
    const QString name = CurrentName();
    if (column == 0 && !name.isEmpty()) {
        const int row = Products->RecNo();
        Entry &e = Counts[name];
        // Unticking resets the whole entry. A ticked product with a count of 8 loses count, reason
        // and note at the next click on its tick, so CountList leaves it out.
        if (e.ticked) e = Entry();  // unticking drops the count too
        else e.ticked = true;
        {
            QScopedValueRollback<bool> busy(m_showing, true);
            ShowEntry(name);
            Products->SetRecNo(row);
        }
        // Called once the flag is released, so that the boxes follow the changed entry.
        ShowCurrent();
    }
    RzDBEdit1->setFocus();
}

QVector<stock::Count> TksPds::CountList() const {
    QVector<stock::Count> out;
    for (auto it = Counts.cbegin(); it != Counts.cend(); ++it)
        if (!it->count.isEmpty()) out.append({it.key(), it->count, it->reason, it->note});
    return out;
}

void TksPds::FlatButton1Click() {
    // the opener asked the right too; the stock is written here
    if (!CheckUserRight(Session().UserNo, S("商品盘点"))) return;
    if (!Ask(S("确认盘点吗？"))) return;
    // Built from Counts rather than from the grid, so products counted under other categories are
    // included.
    const QVector<stock::Count> counts = CountList();
    if (counts.isEmpty()) {
        Info(S("未盘点任何商品，请先盘点。"));
        return;
    }
    stock::ApplyStocktake(counts);  // a failure keeps the counts for another try
    RefreshStockViews();
    // Emptied only after the stock has been written, and before the reload, which then shows the
    // new stock with no ticks or counts.
    Counts.clear();
    LoadStocktakeProducts();
    Info(S("批量盘点成功！"));
    close();
    RzDBEdit1->clear();
    RzDBMemo1->clear();
    RzEdit2->clear();
    RzEdit2->setFocus();
}
