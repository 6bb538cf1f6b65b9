// The purchase window ("商品进货"). Each till keeps its own pending list in
// kRh ("未确认" rows with its name); "全部确认进货" books the whole list into
// stock in one transaction. The order core opens it with a product preselected
// when that product ran out of stock.
#include "catalogue/PurchaseWindow.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "access/Rights.h"
#include "catalogue/StockStore.h"
#include "catalogue/StockUi.h"
#include "catalogue/StockMovementDialogs.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tkrk)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 750, kH = 500;
// The position of the "删除" column in buildList's column list, counted from 0. It must move with
// that list, because both the cross picture and the click handler go by it.
constexpr int kDeleteColumn = 11;
// Asked at the moment of the action and for the user then logged in, not once when the window
// opens.
bool MayPurchase() { return CheckUserRight(Session().UserNo, S("商品进货")); }
}  // namespace

Tkrk::Tkrk(QWidget *parent) : TForm(parent, QStringLiteral("krk")) {
    setWindowTitle(S("进货"));
    SetDesignSize(kW, kH);
    closeOnEsc = true;
    setStyleSheet(QStringLiteral("Tkrk{background:%1;}").arg(QLatin1String(touch::kPage)));
    titleCloseButton = TitleBar(this, S("商品进货"), kW);
    buildSearch();
    buildActions();
    // The add panel and the list start at the same place, and in Qt a later sibling lies on top.
    // Built in this order, the list covers the panel until FormShow raises one of them.
    buildAddPanel();
    buildList();
    QLabel *help = Help(this, S("使用说明：\n对商品进行进货操作；可以手工把需要进货的商品录入，然后确认进货；也可以使用标准格式的EXCEL表格批量导入进货。"),
                        QRect(10, 430, 730, 62));
    help->setStyleSheet(help->styleSheet().replace(QStringLiteral("font-size:14px"), QStringLiteral("font-size:13px")));
    // Comes last because it hooks controls that the build steps above create.
    connectControls();
}

// The search box and the figures of the current line.
void Tkrk::buildSearch() {
    Group(this, S("进货操作"), QRect(10, 58, 490, 138));
    Caption(this, S("请输入名称或条码："), QRect(22, 94, 146, 44));
    searchEdit = Edit(this, QStringLiteral("searchEdit"), QRect(168, 94, 230, 44));
    searchButton = Button(this, QStringLiteral("searchButton"), S("查询"), QRect(406, 94, 84, 44), touch::PrimaryStyle());
    lineName = Caption(this, QString(), QRect(22, 144, 144, 44), QStringLiteral("lineName"));
    lineName->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;color:" TOUCH_FIGURE ";background:transparent;"));
    Caption(this, S("进货量："), QRect(170, 144, 66, 44));
    lineQuantityEdit = Edit(this, QStringLiteral("lineQuantityEdit"), QRect(236, 144, 80, 44));
    // The blanks in the caption leave room for the price box, which covers 392 to 472, so that 元
    // shows behind it.
    Caption(this, S("进货价：        元"), QRect(324, 144, 170, 44));
    linePriceEdit = Edit(this, QStringLiteral("linePriceEdit"), QRect(392, 144, 80, 44));
}

// The confirmation, tutorial and import buttons and the list summary.
void Tkrk::buildActions() {
    confirmAllButton = Button(this, QStringLiteral("confirmAllButton"), S("全部确认进货"), QRect(510, 58, 230, 44),
                         touch::PrimaryStyle());
    tutorialButton = Button(this, QStringLiteral("tutorialButton"), S("教学视频"), QRect(510, 106, 230, 42),
                          touch::SecondaryStyle());
    sheetImportButton = Button(this, QStringLiteral("sheetImportButton"), S("从EXCEL表批量导入进货"), QRect(510, 154, 230, 42),
                         QStringLiteral("QPushButton{background:" TOUCH_GO ";color:white;border:none;border-radius:4px;"
                                        "font-size:19px;font-weight:bold;}QPushButton:pressed{background:" TOUCH_GO_DARK ";}"));
    listSummary = Caption(this, QString(), QRect(10, 200, 730, 26), QStringLiteral("listSummary"));
    listSummary->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;color:" TOUCH_PRIMARY_PRESSED ";background:transparent;"));
}

// The add panel lies under the list; it comes up with a preselected product.
void Tkrk::buildAddPanel() {
    addPanel = new QWidget(this);
    addPanel->setObjectName(QStringLiteral("addPanel"));
    addPanel->setGeometry(8, 230, 734, 116);
    addPanel->setStyleSheet(QStringLiteral("#addPanel{background:" TOUCH_TOTALS ";border:1px solid #f0c36d;border-radius:6px;}"));
    addProductCombo = Combo(addPanel, QStringLiteral("addProductCombo"), QRect(10, 10, 280, 44), false);
    Caption(addPanel, S("进货数："), QRect(302, 10, 66, 44));
    addQuantityEdit = Edit(addPanel, QStringLiteral("addQuantityEdit"), QRect(368, 10, 110, 44));
    Caption(addPanel, S("进货单价："), QRect(486, 10, 84, 44));
    addPriceEdit = Edit(addPanel, QStringLiteral("addPriceEdit"), QRect(570, 10, 150, 44));
    Caption(addPanel, S("备注："), QRect(10, 62, 52, 44));
    addNoteEdit = Edit(addPanel, QStringLiteral("addNoteEdit"), QRect(62, 62, 428, 44));
    addNoteEdit->setMaxLength(50);
    addButton = Button(addPanel, QStringLiteral("addButton"), S("添加"), QRect(500, 62, 105, 44), touch::PrimaryStyle());
    deleteButton = Button(addPanel, QStringLiteral("deleteButton"), S("删除"), QRect(615, 62, 105, 44), touch::WarnStyle());
    // Never visible: the label only carries the name of the product to preselect, which FormShow
    // reads.
    presetName = new QLabel(this);
    presetName->setObjectName(QStringLiteral("presetName"));
    presetName->hide();
}

// The pending lines.
void Tkrk::buildList() {
    List = new TADOQuery(nullptr, this, QStringLiteral("purchaseList"));
    listGrid = Grid(this, QStringLiteral("listGrid"), QRect(8, 230, 734, 194));
    // The positions in this list are used by number below: the hidden columns, the widths and
    // kDeleteColumn must all be changed along with it.
    BindDbGrid(listGrid, List,
               {{QStringLiteral("rqs"), S("日期")}, {QStringLiteral("bh"), S("编号")}, {QStringLiteral("tm"), S("条码")},
                {QStringLiteral("mc"), S("名称")}, {QStringLiteral("kcq"), S("库存")}, {QStringLiteral("rks"), S("进货数")},
                {QStringLiteral("rkdj"), S("进货单价")}, {QStringLiteral("rke"), S("小计")},
                {QStringLiteral("kcy"), S("入库后库存")}, {QStringLiteral("bz"), S("备注")}, {QStringLiteral("sj"), S("时间")},
                {QStringLiteral("czr"), S("删除")}});
    // a size smaller than the other grids, so that all its columns fit side
    // by side beside its scroll bar of the touch size
    listGrid->setStyleSheet(listGrid->styleSheet().replace(QStringLiteral("font-size:15px"), QStringLiteral("font-size:13px")));
    // Date, code and note stay in the data but are not shown; their widths below are 0 and are
    // skipped.
    for (int c : {0, 1, 9}) listGrid->setColumnHidden(c, true);
    // The visible widths add up to 674 of the grid's 734 pixels, which leaves 60 for the frame and
    // the scroll bar.
    const int widths[] = {0, 0, 104, 108, 48, 50, 62, 52, 74, 0, 132, 44};
    for (int c = 0; c < 12; ++c)
        if (widths[c]) listGrid->setColumnWidth(c, widths[c]);
    listGrid->setItemDelegateForColumn(kDeleteColumn, new PictureCells(QStringLiteral("img/cross.bmp"), listGrid));
}

void Tkrk::connectControls() {
    // Wraps a plain member function, so each button below needs only its handler's name.
    auto on = [this](QPushButton *b, void (Tkrk::*h)()) {
        OnClick(b, this, [this, h] { (this->*h)(); });
    };
    on(searchButton, &Tkrk::searchClicked);
    on(addButton, &Tkrk::addClicked);
    on(deleteButton, &Tkrk::deleteClicked);
    on(confirmAllButton, &Tkrk::confirmAllClicked);
    on(sheetImportButton, &Tkrk::sheetImportClicked);
    on(tutorialButton, &Tkrk::tutorialClicked);
    on(titleCloseButton, &Tkrk::titleCloseClicked);
    touch::HookEdit(
        searchEdit,
        [this](QChar k) {
            // Enter starts the search and is answered with false as dealt with; other keys are let
            // through.
            if (k != QLatin1Char('\r')) return true;
            Guard([this] { searchClicked(); }, this);
            return false;
        },
        [this] { touch::AlphanumericInput(searchEdit); });
    // The quantity leads to the price and the price back to the search box, so products can be
    // entered one after another. Moving the focus also triggers the focus handler below, which
    // then finds the figures already stored and does nothing.
    NumberBox(lineQuantityEdit, [this] {
        Guard([this] { takeLineFigures(); }, this);
        linePriceEdit->setFocus();
    });
    NumberBox(linePriceEdit, [this] {
        Guard([this] { takeLineFigures(); }, this);
        searchEdit->setFocus();
    });
    for (QLineEdit *e : {addQuantityEdit, addPriceEdit}) NumberBox(e, [this] { Guard([this] { addClicked(); }, this); });
    touch::HookEdit(
        addNoteEdit,
        [this](QChar k) {
            if (k != QLatin1Char('\r')) return true;
            Guard([this] { addClicked(); }, this);
            return false;
        },
        nullptr);
    // Leaving a box by mouse or touch stores its figures too, not only finishing it from the
    // keyboard.
    for (QLineEdit *e : {lineQuantityEdit, linePriceEdit}) OnFocusOut(e, [this] { Guard([this] { takeLineFigures(); }, this); });
    // Both signals are needed: one for a move to another row, the other for rows read anew, where
    // the current line may hold other values.
    connect(List, &TADOQuery::CurrentChanged, this, [this] { ShowCurrentLine(); });
    connect(List, &TADOQuery::Reloaded, this, [this] { ShowCurrentLine(); });
    GuardedConnect(listGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { listGridClicked(i.column()); });
}

// An empty result stands for no current line, be it a closed list, an empty one or a cursor past
// the end. The callers test for it before they touch the line, because the store functions find a
// line by this name.
QString Tkrk::CurrentName() const {
    if (!List->Active() || List->IsEmpty() || List->Eof()) return QString();
    return List->FieldByName(QStringLiteral("mc")).AsString().trimmed();
}

// This overwrites whatever is typed in the two boxes. Handlers that reload the list therefore call
// takeLineFigures first where typed figures must survive.
void Tkrk::ShowCurrentLine() {
    const bool has = !CurrentName().isEmpty();
    lineName->setText(has ? CurrentName() : QString());
    lineQuantityEdit->setText(has ? List->FieldByName(QStringLiteral("rks")).AsString() : QString());
    linePriceEdit->setText(has ? List->FieldByName(QStringLiteral("rkdj")).AsString() : QString());
}

void Tkrk::OpenList() { stock::OpenPendingList(*List); }

void Tkrk::FormShow() {
    const QString preset = presetName->text().trimmed();
    {
        // Refilling the combo changes its selection several times; the blocker keeps those steps
        // from being signalled.
        const QSignalBlocker block(addProductCombo);
        addProductCombo->clear();
        addProductCombo->addItems(stock::ProductNames());
        SelectItem(addProductCombo, preset);
    }
    for (QLineEdit *e : {addQuantityEdit, addPriceEdit, addNoteEdit, searchEdit}) e->clear();
    listSummary->clear();
    OpenList();
    // With a preselected product the add panel comes to the front and waits for a quantity;
    // otherwise the list does and the search box waits. The name is read at each show and not
    // cleared here, so the opener has to set or empty it beforehand.
    if (!preset.isEmpty()) {
        addPanel->raise();
        addQuantityEdit->setFocus();
    } else {
        listGrid->raise();
        searchEdit->setFocus();
    }
}

void Tkrk::FormClose() {
    // Existing is used so that closing does not create a background window just to close it.
    if (Tbackground2 *b = background2.Existing()) b->close();
}

// Called after a changed line only; opening the window and confirming the purchase blank the
// summary.
void Tkrk::ShowListSummary() { listSummary->setText(stock::ListSummary()); }

// The search goes from narrow to wide: an exact hit is put on the list at once, a partial one
// leads to the product finder, and without a finder the first match is taken. No match at all
// clears the entry boxes.
void Tkrk::searchClicked() {
    // Done before anything else, because a hit reloads the list and would overwrite figures not
    // yet stored.
    takeLineFigures();
    const QString text = searchEdit->text().trimmed();
    if (text.isEmpty()) {
        Info(S("请输入条码或名称查询。"));
        return;
    }
    const QString exact = stock::FindExact(text);
    if (!exact.isEmpty()) {
        SelectItem(addProductCombo, exact);
        PutOnList(exact);
        return;
    }
    const QStringList found = stock::FindByPart(text);
    if (found.isEmpty()) {
        Info(S("没有找到属于该条码的商品信息。"));
        for (QLineEdit *e : {searchEdit, addQuantityEdit, addPriceEdit, addNoteEdit}) e->clear();
        searchEdit->setFocus();
        return;
    }
    // With a finder present the partial matches only prove that there is something to choose from;
    // the finder gets the text and does its own search.
    if (StockHooks().findProduct) {
        const QString barcode = StockHooks().findProduct(text).trimmed();
        // Closing the finder without a choice leaves the list and the typed text as they were.
        if (barcode.isEmpty()) return;
        searchEdit->setText(barcode);
        // The finder returns a barcode while the pending lines go by product name, so it is
        // translated back.
        const QString name = stock::NameOfBarcode(barcode);
        if (name.isEmpty()) return;
        SelectItem(addProductCombo, name);
        PutOnList(name);
        return;
    }
    // without the finder the first match is taken, as the exact search does
    SelectItem(addProductCombo, found.first());
    PutOnList(found.first());
}

// The line is stored at once with quantity 0 and price 0, and the real figures follow through the
// line boxes and takeLineFigures. A refusal text from the store is shown and leaves the list and
// the search text alone.
void Tkrk::PutOnList(const QString &name) {
    const QString refused = stock::AddPurchaseLine(name, 0, 0, QString());
    if (!refused.isEmpty()) {
        Info(refused);
        return;
    }
    OpenList();
    searchEdit->clear();
    // The new line is expected at the end of the list; moving there makes it the current one, so
    // the boxes below edit it.
    List->Last();
    listGrid->raise();
    lineQuantityEdit->setFocus();
    // The 0 is selected so that the first digit typed replaces it.
    lineQuantityEdit->selectAll();
}

void Tkrk::addClicked() {
    takeLineFigures();
    if (!MayPurchase()) return;
    // Only an empty quantity is refused here. Text that is no number is turned into 0 by
    // StrToFloatDef and left to AddPurchaseLine to judge.
    if (addQuantityEdit->text().trimmed().isEmpty()) {
        Info(S("必须填写进货数"));
        return;
    }
    // A missing price counts as 0, and it is written into the box so that the user sees what was
    // taken.
    if (addPriceEdit->text().trimmed().isEmpty()) addPriceEdit->setText(S("0"));
    const QString refused = stock::AddPurchaseLine(addProductCombo->currentText(), StrToFloatDef(addQuantityEdit->text(), 0),
                                                   StrToFloatDef(addPriceEdit->text(), 0), addNoteEdit->text());
    if (!refused.isEmpty()) {
        Info(refused);
        return;
    }
    OpenList();
    for (QLineEdit *e : {addQuantityEdit, addPriceEdit, addNoteEdit, searchEdit}) e->clear();
    // The add panel goes back under the list, and the next product is entered through the search
    // box.
    listGrid->raise();
    searchEdit->setFocus();
}

// Leaving "进货量：" or "进货价：": the line takes the typed figures.
void Tkrk::takeLineFigures() {
    // The figures belong to the list's current line, so this has to run before that line changes;
    // without a line there is nothing to store.
    const QString name = CurrentName();
    if (name.isEmpty()) return;
    // An empty or unreadable box counts as 0: clearing the quantity of a line with 5 stores 0.
    const double rks = StrToFloatDef(lineQuantityEdit->text().trimmed(), 0);
    const double rkdj = StrToFloatDef(linePriceEdit->text().trimmed(), 0);
    // Equal figures end the call without a write, which makes repeated calls from focus changes
    // and buttons cheap. An empty box is not treated as unchanged even if 0 is stored, so the
    // reload can put the stored figure back into it.
    if (fen::Of(rks) == fen::Of(List->FieldByName(QStringLiteral("rks")).AsFloat()) &&
        fen::Of(rkdj) == fen::Of(List->FieldByName(QStringLiteral("rkdj")).AsFloat()) &&
        !lineQuantityEdit->text().trimmed().isEmpty() && !linePriceEdit->text().trimmed().isEmpty())
        return;
    stock::UpdatePurchaseLine(name, rks, rkdj);
    // The reload may lose the position, so the row number is kept and set again; the user stays on
    // the line being edited.
    const int row = List->RecNo();
    // The reload rewrites both boxes through ShowCurrentLine; the blockers keep that from being
    // signalled as typing.
    const QSignalBlocker b1(lineQuantityEdit), b2(linePriceEdit);
    List->Refresh();
    List->SetRecNo(row);
    ShowListSummary();
}

void Tkrk::listGridClicked(int column) {
    takeLineFigures();
    // A click elsewhere in the grid only stores the figures; the delete question belongs to the
    // cross column alone.
    if (column != kDeleteColumn) return;
    const QString name = CurrentName();
    if (name.isEmpty()) return;
    if (!Ask(S("您确认要删除<") + name + S(">该进货项目吗？"))) return;
    stock::DeletePurchaseLine(name);
    OpenList();
}

void Tkrk::deleteClicked() {
    if (!MayPurchase()) return;
    // What gets deleted is the current line of the list, not the product selected in the combo
    // beside the button.
    const QString name = CurrentName();
    if (name.isEmpty()) return;
    if (!Ask(S("您确认要删除该进货项目吗？"))) return;
    stock::DeletePurchaseLine(name);
    OpenList();
}

void Tkrk::confirmAllClicked() {
    takeLineFigures();  // figures still being typed belong to the list
    if (!MayPurchase()) return;
    // The store is asked rather than the grid, so the answer rests on the saved lines, including
    // the figures stored just above.
    if (!stock::HasPendingLines()) {
        Info(S("还未录入需要进货的商品信息。"));
        return;
    }
    if (!Ask(S("您确认表格中的项目进货吗？"))) return;
    stock::ConfirmPurchases();
    // Stock has changed by now, so this list and the other stock views are read again before the
    // success message. That message comes last, so an exception during the booking skips it.
    OpenList();
    RefreshStockViews();
    searchEdit->clear();
    searchEdit->setFocus();
    listSummary->clear();
    Info(S("进货成功！"));
}

void Tkrk::sheetImportClicked() {
    takeLineFigures();
    // The sheet import has a right of its own, separate from the one for purchases.
    if (!CheckUserRight(Session().UserNo, S("导入进货表格"))) return;
    if (StockHooks().openPurchaseSheet) StockHooks().openPurchaseSheet();
    // The list is read again whatever the import did, as it may have added lines.
    OpenList();
}

void Tkrk::titleCloseClicked() {
    // Stored before the question, so figures just typed are kept with the pending lines even if
    // the user leaves now.
    takeLineFigures();
    // The question comes only while lines are pending, and only a no keeps the window open.
    // Leaving deletes nothing here.
    if (stock::HasPendingLines() &&
        MessageBox(nullptr, S("还有商品未确认进货，是否现在退出？"), S("信息"), MB_YESNO) == IDNO)
        return;
    close();
}

void Tkrk::tutorialClicked() { ShowComingSoon(S("商品进货")); }
