// The purchase window ("商品进货"). Each till keeps its own pending list in
// kRh ("未确认" rows with its name); "全部确认进货" books the whole list into
// stock in one transaction. The order core opens it with a product preselected
// when that product ran out of stock.
#include "catalogue/Ukrk.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "access/Rights.h"
#include "catalogue/StockStore.h"
#include "catalogue/StockUi.h"
#include "catalogue/Uks.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "shared/NumFmt.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tkrk)

using namespace stockui;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 700;
// Index of the czr column in the BindDbGrid list, counted from 0 with the hidden columns included.
// It has to move when a column is added or removed before it.
constexpr int kDeleteColumn = 11;
bool MayPurchase() { return CheckUserRight(Session().UserNo, S("商品进货")); }
}  // namespace

Tkrk::Tkrk(QWidget *parent) : TForm(parent, QStringLiteral("krk")) {
    setWindowTitle(S("进货"));
    SetDesignSize(kW, kH);
    closeOnEsc = true;
    setStyleSheet(QStringLiteral("Tkrk{background:%1;}").arg(QLatin1String(touch::kPage)));
    Image2 = TitleBar(this, S("商品进货"), kW);

    Group(this, S("进货操作"), QRect(16, 62, 620, 150));
    Caption(this, S("请输入名称或条码："), QRect(32, 98, 160, 44));
    RzEdit4 = Edit(this, QStringLiteral("RzEdit4"), QRect(192, 98, 300, 44));
    FlatButton3 = Button(this, QStringLiteral("FlatButton3"), S("查询"), QRect(504, 98, 116, 44), touch::PrimaryStyle());
    RzDBText1 = Caption(this, QString(), QRect(32, 154, 200, 44), QStringLiteral("RzDBText1"));
    RzDBText1->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;color:" TOUCH_FIGURE ";background:transparent;"));
    Caption(this, S("进货量："), QRect(236, 154, 70, 44));
    RzDBEdit1 = Edit(this, QStringLiteral("RzDBEdit1"), QRect(306, 154, 100, 44));
    // One caption carries the words on both sides of the price box. The run of blanks leaves room
    // for RzDBEdit2, which lies over it from x 484 to 580.
    Caption(this, S("进货价：        元"), QRect(414, 154, 206, 44));
    RzDBEdit2 = Edit(this, QStringLiteral("RzDBEdit2"), QRect(484, 154, 96, 44));

    FlatButton1 = Button(this, QStringLiteral("FlatButton1"), S("全部确认进货"), QRect(652, 62, 160, 70),
                         touch::PrimaryStyle());
    FlatButton10 = Button(this, QStringLiteral("FlatButton10"), S("教学视频"), QRect(824, 62, 160, 70),
                          touch::SecondaryStyle());
    FlatButton2 = Button(this, QStringLiteral("FlatButton2"), S("从EXCEL表批量导入进货"), QRect(652, 142, 332, 70),
                         QStringLiteral("QPushButton{background:" TOUCH_GO ";color:white;border:none;border-radius:4px;"
                                        "font-size:19px;font-weight:bold;}QPushButton:pressed{background:" TOUCH_GO_DARK ";}"));
    RzLabel8 = Caption(this, QString(), QRect(16, 220, 968, 32), QStringLiteral("RzLabel8"));
    RzLabel8->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;color:" TOUCH_PRIMARY_PRESSED ";background:transparent;"));

    // the add panel lies under the list; it comes up with a preselected product
    RzPanel2 = new QWidget(this);
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    RzPanel2->setGeometry(16, 256, 968, 64);
    RzPanel2->setStyleSheet(QStringLiteral("#RzPanel2{background:" TOUCH_TOTALS ";border:1px solid #f0c36d;border-radius:6px;}"));
    RzComboBox1 = Combo(RzPanel2, QStringLiteral("RzComboBox1"), QRect(10, 10, 220, 44), false);
    Caption(RzPanel2, S("进货数："), QRect(240, 10, 70, 44));
    RzEdit1 = Edit(RzPanel2, QStringLiteral("RzEdit1"), QRect(310, 10, 90, 44));
    Caption(RzPanel2, S("进货单价："), QRect(408, 10, 86, 44));
    RzEdit2 = Edit(RzPanel2, QStringLiteral("RzEdit2"), QRect(494, 10, 90, 44));
    Caption(RzPanel2, S("备注："), QRect(592, 10, 52, 44));
    RzEdit3 = Edit(RzPanel2, QStringLiteral("RzEdit3"), QRect(644, 10, 150, 44));
    RzEdit3->setMaxLength(50);
    RzBitBtn1 = Button(RzPanel2, QStringLiteral("RzBitBtn1"), S("添加"), QRect(802, 10, 74, 44), touch::PrimaryStyle());
    RzBitBtn3 = Button(RzPanel2, QStringLiteral("RzBitBtn3"), S("删除"), QRect(884, 10, 74, 44), touch::WarnStyle());
    // Never displayed: it hands over the preselected name. It has to be filled before the window
    // is shown, because FormShow is what reads it.
    RzLabel4 = new QLabel(this);
    RzLabel4->setObjectName(QStringLiteral("RzLabel4"));
    RzLabel4->hide();

    List = new TADOQuery(nullptr, this, QStringLiteral("list"));
    // Shares its top left corner with RzPanel2 and is created later, so it starts on top. When
    // raised, the panel covers only the top 64 of the grid's 330 pixels; the raise() calls decide
    // which of them is seen.
    DBGridEh1 = Grid(this, QStringLiteral("DBGridEh1"), QRect(16, 256, 968, 330));
    BindDbGrid(DBGridEh1, List,
               {{QStringLiteral("rqs"), S("日期")}, {QStringLiteral("bh"), S("编号")}, {QStringLiteral("tm"), S("条码")},
                {QStringLiteral("mc"), S("名称")}, {QStringLiteral("kcq"), S("库存")}, {QStringLiteral("rks"), S("进货数")},
                {QStringLiteral("rkdj"), S("进货单价")}, {QStringLiteral("rke"), S("小计")},
                {QStringLiteral("kcy"), S("入库后库存")}, {QStringLiteral("bz"), S("备注")}, {QStringLiteral("sj"), S("时间")},
                {QStringLiteral("czr"), S("删除")}});
    for (int c : {0, 1, 9}) DBGridEh1->setColumnHidden(c, true);
    // A 0 marks a hidden column and is skipped below. Positions 0, 1 and 9 have to agree with the
    // loop above.
    const int widths[] = {0, 0, 130, 170, 70, 70, 86, 80, 96, 0, 170, 60};
    for (int c = 0; c < 12; ++c)
        if (widths[c]) DBGridEh1->setColumnWidth(c, widths[c]);
    DBGridEh1->setItemDelegateForColumn(kDeleteColumn, new PictureCells(QStringLiteral("img/cross.bmp"), DBGridEh1));

    Help(this, S("使用说明：\n对商品进行进货操作；可以手工把需要进货的商品录入，然后确认进货；也可以使用标准格式的EXCEL表格批量导入进货。"),
         QRect(16, 596, 968, 90));

    // Takes a member function pointer, so that a button and its handler fit on one line. The
    // pointer is captured by value because the inner lambda outlives this constructor.
    auto on = [this](QPushButton *b, void (Tkrk::*h)()) {
        OnClick(b, this, [this, h] { (this->*h)(); });
    };
    on(FlatButton3, &Tkrk::FlatButton3Click);
    on(RzBitBtn1, &Tkrk::RzBitBtn1Click);
    on(RzBitBtn3, &Tkrk::RzBitBtn3Click);
    on(FlatButton1, &Tkrk::FlatButton1Click);
    on(FlatButton2, &Tkrk::FlatButton2Click);
    on(FlatButton10, &Tkrk::FlatButton10Click);
    on(Image2, &Tkrk::Image2Click);
    touch::HookEdit(
        RzEdit4,
        [this](QChar k) {
            if (k != QLatin1Char('\r')) return true;
            Guard([this] { FlatButton3Click(); }, this);
            return false;
        },
        [this] { touch::AlphanumericInput(RzEdit4); });
    // Enter leads from quantity to price and from price back to the search box, ready for the next
    // product. Moving the focus calls RzDBEdit1Exit once more through OnFocusOut; that call
    // normally finds the figures unchanged and returns.
    NumberBox(RzDBEdit1, [this] {
        Guard([this] { RzDBEdit1Exit(); }, this);
        RzDBEdit2->setFocus();
    });
    NumberBox(RzDBEdit2, [this] {
        Guard([this] { RzDBEdit1Exit(); }, this);
        RzEdit4->setFocus();
    });
    for (QLineEdit *e : {RzEdit1, RzEdit2}) NumberBox(e, [this] { Guard([this] { RzBitBtn1Click(); }, this); });
    touch::HookEdit(
        RzEdit3,
        [this](QChar k) {
            if (k != QLatin1Char('\r')) return true;
            Guard([this] { RzBitBtn1Click(); }, this);
            return false;
        },
        nullptr);
    for (QLineEdit *e : {RzDBEdit1, RzDBEdit2}) OnFocusOut(e, [this] { Guard([this] { RzDBEdit1Exit(); }, this); });
    // Both a move to another line and a reload refill the boxes from the list. This overwrites
    // what was typed, so the figures have to be stored by RzDBEdit1Exit before either happens.
    connect(List, &TADOQuery::CurrentChanged, this, [this] { ShowCurrentLine(); });
    connect(List, &TADOQuery::Reloaded, this, [this] { ShowCurrentLine(); });
    GuardedConnect(DBGridEh1, &QTableView::clicked, this, [this](const QModelIndex &i) { DBGridEh1CellClick(i.column()); });
}

// The name is the key by which lines are updated and deleted. An empty result stands for no
// current line, and the callers test for it before they touch the store.
QString Tkrk::CurrentName() const {
    if (!List->Active() || List->IsEmpty() || List->Eof()) return QString();
    return List->FieldByName(QStringLiteral("mc")).AsString().trimmed();
}

void Tkrk::ShowCurrentLine() {
    const bool has = !CurrentName().isEmpty();
    RzDBText1->setText(has ? CurrentName() : QString());
    RzDBEdit1->setText(has ? List->FieldByName(QStringLiteral("rks")).AsString() : QString());
    RzDBEdit2->setText(has ? List->FieldByName(QStringLiteral("rkdj")).AsString() : QString());
}

void Tkrk::OpenList() { stock::OpenPendingList(*List); }

void Tkrk::FormShow() {
    const QString preset = RzLabel4->text().trimmed();
    {
        // Clearing and refilling the combo box would otherwise signal changes of index before the
        // preset is selected.
        const QSignalBlocker block(RzComboBox1);
        RzComboBox1->clear();
        RzComboBox1->addItems(stock::ProductNames());
        SelectItem(RzComboBox1, preset);
    }
    for (QLineEdit *e : {RzEdit1, RzEdit2, RzEdit3, RzEdit4}) e->clear();
    RzLabel8->clear();
    // Opening the list also fills the quantity and price boxes, through the Reloaded signal.
    OpenList();
    // With a preset the add panel comes to the front and waits for the quantity. Without one the
    // list is in front and the search box waits for a name or barcode.
    if (!preset.isEmpty()) {
        RzPanel2->raise();
        RzEdit1->setFocus();
    } else {
        DBGridEh1->raise();
        RzEdit4->setFocus();
    }
}

void Tkrk::FormClose() {
    if (Tbackground2 *b = background2.Existing()) b->close();
}

void Tkrk::ShowListSummary() { RzLabel8->setText(stock::ListSummary()); }

// Searches in steps: an exact hit goes straight onto the list, otherwise partial matches decide
// whether there is anything to offer. With the finder hook set, the user picks from the finder;
// the typed text is passed on, not the matches.
void Tkrk::FlatButton3Click() {
    // Stores the figures of the current line first, since PutOnList moves to another line.
    RzDBEdit1Exit();
    const QString text = RzEdit4->text().trimmed();
    if (text.isEmpty()) {
        Info(S("请输入条码或名称查询。"));
        return;
    }
    const QString exact = stock::FindExact(text);
    if (!exact.isEmpty()) {
        SelectItem(RzComboBox1, exact);
        PutOnList(exact);
        return;
    }
    const QStringList found = stock::FindByPart(text);
    if (found.isEmpty()) {
        Info(S("没有找到属于该条码的商品信息。"));
        for (QLineEdit *e : {RzEdit4, RzEdit1, RzEdit2, RzEdit3}) e->clear();
        RzEdit4->setFocus();
        return;
    }
    if (StockHooks().findProduct) {
        // The finder answers with a barcode, empty when nothing was picked. It is turned back into
        // a name because the list works by name.
        const QString barcode = StockHooks().findProduct(text).trimmed();
        if (barcode.isEmpty()) return;
        RzEdit4->setText(barcode);
        const QString name = stock::NameOfBarcode(barcode);
        if (name.isEmpty()) return;
        SelectItem(RzComboBox1, name);
        PutOnList(name);
        return;
    }
    // without the finder the first match is taken, as the exact search does
    SelectItem(RzComboBox1, found.first());
    PutOnList(found.first());
}

// Adds the product with quantity 0 and price 0 and leads the user to the quantity box, where the
// real figure is typed. AddPurchaseLine returns the reason for a refusal, or an empty text when
// the line was taken.
void Tkrk::PutOnList(const QString &name) {
    const QString refused = stock::AddPurchaseLine(name, 0, 0, QString());
    if (!refused.isEmpty()) {
        Info(refused);
        return;
    }
    OpenList();
    RzEdit4->clear();
    // Makes the new line the current one, relying on the list to put it last. RzDBEdit1Exit writes
    // to the current line, so the figures typed next go there.
    List->Last();
    DBGridEh1->raise();
    RzDBEdit1->setFocus();
    // With the 0 selected, the first digit typed replaces it.
    RzDBEdit1->selectAll();
}

void Tkrk::RzBitBtn1Click() {
    RzDBEdit1Exit();
    if (!MayPurchase()) return;
    if (RzEdit1->text().trimmed().isEmpty()) {
        Info(S("必须填写进货数"));
        return;
    }
    // A missing price is allowed and counts as 0, while a missing quantity was refused above. A
    // quantity of 5 with a blank price is added as 5 at 0.
    if (RzEdit2->text().trimmed().isEmpty()) RzEdit2->setText(S("0"));
    const QString refused = stock::AddPurchaseLine(RzComboBox1->currentText(), StrToFloatDef(RzEdit1->text(), 0),
                                                   StrToFloatDef(RzEdit2->text(), 0), RzEdit3->text());
    if (!refused.isEmpty()) {
        Info(refused);
        return;
    }
    OpenList();
    for (QLineEdit *e : {RzEdit1, RzEdit2, RzEdit3, RzEdit4}) e->clear();
    DBGridEh1->raise();
    RzEdit4->setFocus();
}

// Leaving "进货量：" or "进货价：": the line takes the typed figures.
void Tkrk::RzDBEdit1Exit() {
    // With no current line there is nothing to store, so the other handlers can call this at any
    // time.
    const QString name = CurrentName();
    if (name.isEmpty()) return;
    const double rks = StrToFloatDef(RzDBEdit1->text().trimmed(), 0);
    const double rkdj = StrToFloatDef(RzDBEdit2->text().trimmed(), 0);
    // Skips the write when nothing changed, comparing through fen::Of rather than as raw doubles.
    // A blank box reads as 0 but never counts as unchanged: with 0 on the list and the box
    // emptied, the code goes on, and the refresh puts the stored figure back.
    if (fen::Of(rks) == fen::Of(List->FieldByName(QStringLiteral("rks")).AsFloat()) &&
        fen::Of(rkdj) == fen::Of(List->FieldByName(QStringLiteral("rkdj")).AsFloat()) &&
        !RzDBEdit1->text().trimmed().isEmpty() && !RzDBEdit2->text().trimmed().isEmpty())
        return;
    stock::UpdatePurchaseLine(name, rks, rkdj);
    // The row number is kept because Refresh reloads the list, and the boxes have to stay on the
    // same line.
    const int row = List->RecNo();
    // The refresh still refills both boxes, but they send no signals while it does.
    const QSignalBlocker b1(RzDBEdit1), b2(RzDBEdit2);
    List->Refresh();
    List->SetRecNo(row);
    ShowListSummary();
}

void Tkrk::DBGridEh1CellClick(int column) {
    RzDBEdit1Exit();
    // Clicks in other columns end here, after the typed figures have been stored.
    if (column != kDeleteColumn) return;
    const QString name = CurrentName();
    if (name.isEmpty()) return;
    if (!Ask(S("您确认要删除<") + name + S(">该进货项目吗？"))) return;
    stock::DeletePurchaseLine(name);
    OpenList();
}

void Tkrk::RzBitBtn3Click() {
    if (!MayPurchase()) return;
    const QString name = CurrentName();
    if (name.isEmpty()) return;
    if (!Ask(S("您确认要删除该进货项目吗？"))) return;
    stock::DeletePurchaseLine(name);
    OpenList();
}

void Tkrk::FlatButton1Click() {
    RzDBEdit1Exit();  // figures still being typed belong to the list
    if (!MayPurchase()) return;
    if (!stock::HasPendingLines()) {
        Info(S("还未录入需要进货的商品信息。"));
        return;
    }
    if (!Ask(S("您确认表格中的项目进货吗？"))) return;
    // An exception thrown here skips the rest, so the success message appears only after the
    // booking has returned normally.
    stock::ConfirmPurchases();
    OpenList();
    // The booking changes stock that other windows show as well.
    RefreshStockViews();
    RzEdit4->clear();
    RzEdit4->setFocus();
    RzLabel8->clear();
    Info(S("进货成功！"));
}

void Tkrk::FlatButton2Click() {
    RzDBEdit1Exit();
    // The import asks for a right of its own instead of the one behind MayPurchase.
    if (!CheckUserRight(Session().UserNo, S("导入进货表格"))) return;
    if (StockHooks().openPurchaseSheet) StockHooks().openPurchaseSheet();
    // Reads the list again so that lines added by the import show up.
    OpenList();
}

void Tkrk::Image2Click() {
    // Figures still being typed are stored before the question about leaving. Answering yes
    // deletes nothing here: the pending lines stay in the store, and the next FormShow opens the
    // list again.
    RzDBEdit1Exit();
    if (stock::HasPendingLines() &&
        MessageBox(nullptr, S("还有商品未确认进货，是否现在退出？"), S("信息"), MB_YESNO) == IDNO)
        return;
    close();
}

void Tkrk::FlatButton10Click() { ShowComingSoon(S("商品进货")); }
