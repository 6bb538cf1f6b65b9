/*
 * Shows the held bill of the current table and runs the actions on it: checkout, pre-bill, order
 * slip, discount, return, move, guests and more dishes. ShowTableBill reads the bill and remembers
 * in HeldAt and HeldTill which one it is; ResumeTableBill uses these two to turn it back into the
 * open order. An action that resumes the bill must then suspend it again with Repark, free the
 * table, or, for more dishes, leave it open for ordering. Session().CurrentTable names the table
 * throughout, and handlers copy it first because the functions they call may clear it.
 */
#include "dining/TableBill.h"

#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include "access/Rights.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "dining/DishReturnDialog.h"
#include "dining/TableMoveDialog.h"
#include "dining/GuestsDialog.h"
#include "order/OrderApi.h"
#include "order/OrderScreens.h"
#include "order/Suspend.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzktzd)

namespace {

// Position of the qr column in the list given to SetColumns, counted from 0. Both the delegate and
// the click handler rely on it, so it must change when columns are added before it or reordered.
constexpr int kReturnColumn = 7;
// The dataset belongs to the data module, not to this window; the grid and the hidden line number
// label are both bound to it.
TADODataSet *Lines() { return dm->tableBillLines; }

Tprn *Printer() {
    prn.get();
    return prn;
}

// Centred cells; the "退餐" column shows a "退菜" button picture instead of its
// text (the stock hub's return picture reads "退货", which is not this act).
class BillCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // QStyledItemDelegate::paint calls this for the ordinary cells, so centring them needs no
    // painting code of its own.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
    // Draws the return column without calling the base class, so the field's own text does not
    // appear there. The picture is no real button: taps arrive through the grid's clicked signal.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        if (index.column() != kReturnColumn) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // A cell rectangle of 64 by 44 leaves 60 by 40 for the text and, after the second inset,
        // 48 by 32 for the red shape.
        const QRect r = option.rect.adjusted(2, 2, -2, -2);
        // The view paints its other cells with the same painter, so pen, brush and font are put
        // back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xe0, 0x4f, 0x3a));
        p->drawRoundedRect(r.adjusted(6, 4, -6, -4), 6, 6);
        p->setPen(Qt::white);
        QFont f = option.font;
        f.setBold(true);
        p->setFont(f);
        p->drawText(r, Qt::AlignCenter, QStringLiteral("退菜"));
        p->restore();
    }
};

QLabel *InfoLabel(QWidget *parent, const char *name, const QRect &r, const QString &style) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setStyleSheet(style);
    return l;
}

QPushButton *ActionButton(QWidget *parent, const char *name, const QString &caption, const QString &style, const QRect &r) {
    QPushButton *b = touch::MakeButton(parent, QString::fromLatin1(name), caption, style);
    b->setGeometry(r);
    touch::RoundCorners(b);
    return b;
}

QString GroupStyle() {
    return QStringLiteral("QGroupBox{background:" TOUCH_WHITE ";border:1px solid #c9d6e6;border-radius:6px;margin-top:14px;"
                          "font-size:17px;font-weight:700;color:" TOUCH_PRIMARY ";}"
                          "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 4px;}");
}

}  // namespace

// The build methods create the widgets, and buildActionBar has to come last: it connects buttons
// that buildCheckoutBox and buildOrderingBox create. No bill is read here; that waits for
// FormShow.
Tzktzd::Tzktzd() : TDiningDialog(nullptr, QStringLiteral("zktzd"), QStringLiteral("中餐台号账单查询"), 1000, 700) {
    // Leaving has to go through closeClicked, which releases the table lock and clears the
    // session's table, so Escape must not close the window by itself.
    closeOnEsc = false;
    closeButton = dining::TitleBar(this, 1000, QString(), QStringLiteral("closeButton"));
    OnClick(closeButton, this, [this] { closeClicked(); });
    // The title bar gets no caption because the title changes with the table. This label is
    // created after the bar and lies over it, hence the transparent background.
    title = InfoLabel(this, "title", QRect(20, 0, 800, 52),
                          QStringLiteral("color:" TOUCH_WHITE ";font-size:22px;font-weight:700;background:transparent;"));

    buildLineGrid();
    buildTableInfo();
    buildCheckoutBox();
    buildOrderingBox();
    buildActionBar();
}

// The lines of the bill.
void Tzktzd::buildLineGrid() {
    lineGrid = new QTableView(this);
    lineGrid->setObjectName(QStringLiteral("lineGrid"));
    lineGrid->setGeometry(14, 64, 700, 520);
    lineGrid->setStyleSheet(QStringLiteral("QTableView{background:" TOUCH_WHITE ";font-size:17px;gridline-color:" TOUCH_GRID_LINE ";"
                                            "selection-background-color:" TOUCH_SELECTION ";selection-color:" TOUCH_TEXT ";}"
                                            "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:16px;font-weight:600;border:none;"
                                            "border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:4px;}"));
    lineGrid->verticalHeader()->hide();
    lineGrid->verticalHeader()->setDefaultSectionSize(44);
    lineGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    lineGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    lineGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    lineGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lineGrid->setWordWrap(false);
    lineGrid->setItemDelegate(new BillCells(lineGrid));
    TDataSetModel *model = BindGrid(lineGrid, Lines());
    // The order here fixes the column numbers used by kReturnColumn and by the widths below.
    model->SetColumns({{QStringLiteral("sx"), QStringLiteral("序号")},
                       {QStringLiteral("mc"), QStringLiteral("名称")},
                       {QStringLiteral("sl"), QStringLiteral("数量")},
                       {QStringLiteral("jg"), QStringLiteral("价格")},
                       {QStringLiteral("sm"), QStringLiteral("做法说明")},
                       {QStringLiteral("sj"), QStringLiteral("下单时间")},
                       {QStringLiteral("zk"), QStringLiteral("折扣")},
                       {QStringLiteral("qr"), QStringLiteral("退餐")},
                       {QStringLiteral("czr"), QStringLiteral("下单人")}});
    // Widths are set at each reload of the dataset, not once here. They add up to 668 of the
    // grid's 700 pixels, and there must be one for each of the nine columns.
    connect(Lines(), &TADOQuery::Reloaded, this, [this] {
        const int widths[] = {46, 130, 56, 64, 92, 96, 50, 64, 70};
        for (int i = 0; i < 9; ++i) lineGrid->setColumnWidth(i, widths[i]);
    });
    GuardedConnect(lineGrid, &QTableView::clicked, this, [this](const QModelIndex &i) { lineGridCellClicked(i.column()); });
    // Never visible: it holds the sx of the dataset's current row, which the return and move
    // handlers read as the selected line. Empty text means that there is no line.
    currentLineSx = new QLabel(this);
    currentLineSx->setObjectName(QStringLiteral("currentLineSx"));
    currentLineSx->hide();
    BindLabel(currentLineSx, Lines(), QStringLiteral("sx"));
}

// "餐台信息": total, table, guests, quantity and member.
void Tzktzd::buildTableInfo() {
    tableInfoBox = new QGroupBox(QStringLiteral("餐台信息"), this);
    tableInfoBox->setObjectName(QStringLiteral("tableInfoBox"));
    tableInfoBox->setGeometry(728, 60, 258, 220);
    tableInfoBox->setStyleSheet(GroupStyle());
    const QString infoStyle = QStringLiteral("font-size:18px;color:" TOUCH_TEXT ";font-weight:400;border:none;");
    total = InfoLabel(tableInfoBox, "total", QRect(14, 30, 236, 34),
                         QStringLiteral("font-size:22px;color:#d62828;font-weight:700;border:none;"));
    tableName = InfoLabel(tableInfoBox, "tableName", QRect(14, 70, 236, 30), infoStyle);
    guests = InfoLabel(tableInfoBox, "guests", QRect(14, 104, 236, 30), infoStyle);
    quantity = InfoLabel(tableInfoBox, "quantity", QRect(14, 138, 236, 30), infoStyle);
    memberState = InfoLabel(tableInfoBox, "memberState", QRect(14, 172, 236, 30),
                         QStringLiteral("font-size:18px;color:" TOUCH_ACCENT ";font-weight:700;border:none;"));
    // Shares its row with memberState: that text starts at the left, this one is aligned right
    // over it with a transparent background, so both can be read together.
    unsentNote = InfoLabel(tableInfoBox, "unsentNote", QRect(70, 172, 180, 30),
                           QStringLiteral("font-size:18px;color:#e07000;font-weight:700;border:none;background:transparent;"));
    unsentNote->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// "结账": the pre-bill and the checkout.
void Tzktzd::buildCheckoutBox() {
    checkoutBox = new QGroupBox(QStringLiteral("结账"), this);
    checkoutBox->setObjectName(QStringLiteral("checkoutBox"));
    checkoutBox->setGeometry(728, 290, 258, 146);
    checkoutBox->setStyleSheet(GroupStyle());
    preBillButton = ActionButton(checkoutBox, "preBillButton", QStringLiteral("打印暂结单"), touch::SecondaryStyle(), QRect(12, 30, 234, 50));
    checkoutButton = ActionButton(checkoutBox, "checkoutButton", QStringLiteral("结账"), touch::PrimaryStyle(), QRect(12, 86, 234, 52));
}

// "点菜": the order slip and more dishes.
void Tzktzd::buildOrderingBox() {
    orderingBox = new QGroupBox(QStringLiteral("点菜"), this);
    orderingBox->setObjectName(QStringLiteral("orderingBox"));
    orderingBox->setGeometry(728, 444, 258, 140);
    orderingBox->setStyleSheet(GroupStyle());
    orderSlipButton = ActionButton(orderingBox, "orderSlipButton", QStringLiteral("打印点菜单"), touch::SecondaryStyle(), QRect(12, 30, 234, 48));
    addDishesButton = ActionButton(orderingBox, "addDishesButton", QStringLiteral("加菜"),
                               QStringLiteral("QPushButton{background:#1a9e55;color:" TOUCH_WHITE ";border:none;border-radius:4px;"
                                              "font-size:22px;font-weight:700;}QPushButton:pressed{background:#137a41;}"),
                               QRect(12, 84, 234, 48));
}

// The bar of actions under the lines, and the handlers of every button.
void Tzktzd::buildActionBar() {
    const QString barStyle = QStringLiteral("QPushButton{background:" TOUCH_SLATE ";color:" TOUCH_WHITE ";border:none;border-radius:4px;"
                                            "font-size:20px;font-weight:700;}QPushButton:pressed{background:#3f4b59;}"
                                            "QPushButton:disabled{background:#b8c0ca;}");
    // The three arrays run in parallel by index. targets holds the addresses of the member
    // pointers, so that the loop can store each new button in its member.
    const char *names[] = {"guestsButton", "discountButton", "moveButton", "returnDishButton", "calculatorButton"};
    const QString captions[] = {QStringLiteral("改人数"), QStringLiteral("改折扣"), QStringLiteral("转台"), QStringLiteral("退菜"),
                                QStringLiteral("计算器")};
    QPushButton **targets[] = {&guestsButton, &discountButton, &moveButton, &returnDishButton, &calculatorButton};
    // Buttons are 184 wide with 12 between them: the fifth starts at 14 + 4 * 196 = 798 and ends
    // at 982, inside the window's 1000.
    for (int i = 0; i < 5; ++i) {
        *targets[i] = ActionButton(this, names[i], captions[i], barStyle, QRect(14 + i * 196, 600, 184, 84));
    }
    // Works on a copy of barStyle, because replace changes the string it is called on. Only the
    // slate background turns red.
    returnDishButton->setStyleSheet(QString(barStyle).replace(QStringLiteral(TOUCH_SLATE), QStringLiteral("#e04f3a")));

    // The table copies the button pointers as they are now, so each button must already exist. The
    // close button is missing from it because the constructor connects it.
    const std::pair<QPushButton *, void (Tzktzd::*)()> handlers[] = {
        {checkoutButton, &Tzktzd::checkoutClicked}, {preBillButton, &Tzktzd::preBillClicked},
        {orderSlipButton, &Tzktzd::orderSlipClicked}, {guestsButton, &Tzktzd::guestsClicked},
        {discountButton, &Tzktzd::discountClicked}, {returnDishButton, &Tzktzd::returnDishClicked},
        {calculatorButton, &Tzktzd::calculatorClicked}, {addDishesButton, &Tzktzd::addDishesClicked},
        {moveButton, &Tzktzd::moveClicked}};
    for (const auto &[button, handler] : handlers) {
        // The handler is copied into h, since the loop variable is gone by the time a button is
        // clicked.
        OnClick(button, this, [this, h = handler] { (this->*h)(); });
    }
}

// Reads the bill of the session's table afresh and fills the grid, the labels and the held-bill
// fields from that one reading. It has to run again after each suspension or move, or the next
// resume would look for the bill under old values.
void Tzktzd::ShowTableBill() {
    const TillSession &s = Session();
    const QString table = s.CurrentTable;
    const tables::TableBill bill = tables::ReadBill(table, s.BusinessDate);
    tables::OpenBillLines(*Lines(), bill, s.BusinessDate);
    Lines()->First();
    // HeldAt and HeldTill together tell ResumeHeldBill and the move dialog which held bill is
    // meant. HeldTime is only the text form, cut to whole seconds, and stays empty when no bill
    // was found.
    HeldAt = bill.gqsj;
    HeldTime = bill.found ? bill.gqsj.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
    HeldTill = bill.pcname;
    title->setText(QStringLiteral("餐台：") + table + QStringLiteral(" 的账单详情") + tables::OtherBillsText(bill.others));
    total->setText(QStringLiteral("总价格：") + bill.zdjeText + QStringLiteral("元"));
    tableName->setText(QStringLiteral("餐台：") + table);
    quantity->setText(tables::QuantityText(bill.sumSl, bill.sumFs));
    memberState->setText(bill.hyk.isEmpty() ? QString() : QStringLiteral("会员"));
    unsentNote->setText(tables::UnsentText(bill.unsent));
    guests->setText(QStringLiteral("人数：") + tables::GuestsText(table) + QStringLiteral("人"));
}

// Turns the held bill back into the open order. On false a message has been shown and the caller
// must stop at once; on true the caller owes the bill a Repark or another ending, since it is no
// longer held.
bool Tzktzd::ResumeTableBill() {
    suspend::ResumeResult r;
    try {
        // Only database errors are turned into a message here; other exceptions pass through to
        // the caller.
        r = suspend::ResumeHeldBill(HeldAt, HeldTill);
    } catch (const EDatabaseError &e) {
        dining::Info(dining::WriteErrorText(e.Message().trimmed()));
        return false;
    }
    // Another till got to the bill first, so the window is read again to show the table as it now
    // stands.
    if (!r.resumed) {
        dining::Info(suspend::TakenByOtherText());
        ShowTableBill();
        return false;
    }
    return true;
}

void Tzktzd::FormShow() {
    ShowTableBill();
    addDishesButton->setFocus();
}

// Returns true for Escape and does nothing else with it, in line with closeOnEsc being off.
bool Tzktzd::FormKeyDown(QKeyEvent *e) { return e->key() == Qt::Key_Escape; }

// First check of the handlers that need a table. Without one there is no bill to act on, so the
// window closes after the message.
bool Tzktzd::TableGuard() {
    if (!Session().CurrentTable.isEmpty()) return true;
    dining::Info(QStringLiteral("发生错误！台号丢失，请重新选择台号。"));
    close();
    return false;
}

// Suspends the open order again and shows the table anew. Callers pass their own copy of the name:
// a reference to Session().CurrentTable itself would change with it if the suspension cleared the
// field, and there would be nothing left to restore.
void Tzktzd::Repark(const QString &table) {
    ExecOrderFunction(QStringLiteral("中餐挂起"));
    Session().CurrentTable = table;
    ShowTableBill();
}

// The bill is gone from the table (paid, pre-billed, returned): the table is
// free again and the map stays.
void Tzktzd::LeaveFreed(const QString &table) {
    tables::ReleaseLock(table);
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();
    close();
}

// The lock is released first because its table name is read from the session, which the next lines
// clear. The bill itself stays held on the table.
void Tzktzd::closeClicked() {
    tables::ReleaseLock(Session().CurrentTable);
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();
    close();
}

void Tzktzd::checkoutClicked() {
    if (!TableGuard()) return;
    // The right is checked before the bill is resumed, so a refusal leaves the bill held and
    // nothing has to be undone.
    if (!CheckUserRight(Session().UserNo, QStringLiteral("结账"))) return;
    const QString table = Session().CurrentTable;
    if (!ResumeTableBill()) return;
    ExecOrderFunction(QStringLiteral("结账"));
    // Checkout gives no result here; an emptied CurrentTable is the sign that the bill was paid.
    // That is why the name was copied beforehand for the lock.
    if (!Session().CurrentTable.isEmpty()) {
        Repark(table);  // checkout closed without payment
        return;
    }
    LeaveFreed(table);
}

// Prints while the bill is the open order, then suspends it and leaves the table. A failed print
// changes none of these steps; it only adds a message.
void Tzktzd::preBillClicked() {
    if (!TableGuard()) return;
    // Stops a second tap while the bill is being printed. The return after a failed resume has to
    // enable the button again as well.
    preBillButton->setEnabled(false);
    const QString table = Session().CurrentTable;
    if (!ResumeTableBill()) {
        preBillButton->setEnabled(true);
        return;
    }
    const printing::PrintStatus st = Printer()->PrintPreBill(QStringLiteral("yjd"));
    ExecOrderFunction(QStringLiteral("中餐挂起"));
    preBillButton->setEnabled(true);
    if (!st) dining::Info(QStringLiteral("暂结单没有打印出来：") + st.error.trimmed());
    LeaveFreed(table);
}

// Differs from the pre-bill in its ending: Repark puts the bill back on the same table and the
// window stays open.
void Tzktzd::orderSlipClicked() {
    if (!TableGuard()) return;
    orderSlipButton->setEnabled(false);
    const QString table = Session().CurrentTable;
    if (!ResumeTableBill()) {
        orderSlipButton->setEnabled(true);
        return;
    }
    const printing::PrintStatus st = Printer()->PrintTableSlip(Session().ReceiptPrinter, QStringLiteral("zd"));
    // The bill goes back to the table before any print error is reported, so it is not left open
    // while the message waits for an answer.
    Repark(table);
    orderSlipButton->setEnabled(true);
    if (!st) dining::Info(QStringLiteral("点菜单没有打印出来：") + st.error.trimmed());
}

// Changes the guest count without resuming the bill, so only the guests label has to be refreshed
// afterwards.
void Tzktzd::guestsClicked() {
    if (!TableGuard()) return;
    const QString table = Session().CurrentTable;
    const QString billNo = Session().CurrentTableBillNo;
    ShowGuestsDialog(QStringLiteral("请输入修改人数："), QStringLiteral("改人数"));
    // The dialog's close image clears both; the bill is still open here.
    Session().CurrentTable = table;
    // The old number comes back only if the field was emptied; a number the dialog has set is
    // kept.
    if (Session().CurrentTableBillNo.isEmpty()) Session().CurrentTableBillNo = billNo;
    guests->setText(QStringLiteral("人数：") + tables::GuestsText(table) + QStringLiteral("人"));
}

void Tzktzd::discountClicked() {
    if (!TableGuard()) return;
    if (!CheckUserRight(Session().UserNo, QStringLiteral("改折扣"))) return;
    const QString table = Session().CurrentTable;
    if (!ResumeTableBill()) return;
    // The hook is optional and may be unset. It runs after the resume, so the order page is loaded
    // with this bill's lines before the discount function starts.
    if (OrderScreens().reloadOrderLinesPage) OrderScreens().reloadOrderLinesPage(0);
    ExecOrderFunction(QStringLiteral("全单折扣"));
    Repark(table);
}

// Serves the action button as well as the return cell of the grid. The line number is taken from
// the label before the bill is resumed.
void Tzktzd::returnDishClicked() {
    if (!TableGuard()) return;
    const QString sx = currentLineSx->text().trimmed();
    if (sx.isEmpty()) {
        dining::Info(QStringLiteral("没有可退的商品。"));
        return;
    }
    if (!CheckUserRight(Session().UserNo, QStringLiteral("退单"))) return;
    const QString table = Session().CurrentTable;
    if (!ResumeTableBill()) return;
    ShowReturnDialog(sx);
    Session().CurrentTable = table;
    // Decides by what is left, not by what the dialog did: with 2 lines still open, or after a
    // cancelled return, the bill goes back to the table; with 0 the table is freed.
    if (suspend::OpenLineCount() > 0) {
        Repark(table);
        return;
    }
    // The steps of LeaveFreed, with the message placed before close so that it appears while this
    // window is still up.
    tables::ReleaseLock(table);
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();
    ShowMsgBox(QStringLiteral("该台账单的所有商品已经退完，该台恢复空闲状态。\r\n请重新点餐。"), QString(), QStringLiteral("好的"), 0);
    close();
}

void Tzktzd::calculatorClicked() { StartCalculator(this); }

// The one action that leaves the bill resumed: CurrentTable and the lock are kept, so ordering
// goes on for the same table once this window has closed.
void Tzktzd::addDishesClicked() {
    if (!TableGuard()) return;
    if (!ResumeTableBill()) return;
    if (OrderScreens().reloadOrderLinesPage) OrderScreens().reloadOrderLinesPage(0);
    accept();
}

// Works on the held bill and does not resume it; the dialog is told which bill by its time and
// till.
void Tzktzd::moveClicked() {
    if (!TableGuard()) return;
    if (currentLineSx->text().trimmed().isEmpty()) {
        dining::Info(QStringLiteral("没有商品，不需转台。"));
        return;
    }
    const QString target = ShowMoveDialog({HeldAt, HeldTill});
    // An empty target means that no move took place, so table and display stay as they are.
    if (target.isEmpty()) return;
    // Has to precede ShowTableBill, which reads the bill of whatever table the session names.
    Session().CurrentTable = target;
    ShowTableBill();
    ShowMsgBox(QStringLiteral("已成功转到新台号：") + target, QString(), QStringLiteral("好的"), 0);
}

// Checks for a line itself, so a tap with no current line is ignored instead of bringing up the
// message of returnDishClicked.
void Tzktzd::lineGridCellClicked(int column) {
    if (column == kReturnColumn && !currentLineSx->text().trimmed().isEmpty()) returnDishClicked();
}

// Session().CurrentTable must be set beforehand, since FormShow reads the bill from it.
void ShowTableBillWindow() {
    background->show();
    zktzd->ShowModal();
}

// Returns true only when StartProgram reports success. A running copy or a missing file gives a
// message and false; a failed start gives false with no message from here.
bool StartCalculator(QWidget *owner) {
    const QString path = sys::ProgramFile(QStringLiteral("soft/calc.exe"));
    if (sys::IsProgramRunning(path)) {
        MessageBox(owner,
                   QStringLiteral("系统探测到有一个【计算器】 已经被打开。\r\n请不要打开多个相同的程序。\r\n"
                                  "您可以同时按下键盘Alt+Tab键将需要的程序调出来。"),
                   QStringLiteral("打开错误"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (!QFile::exists(path)) {
        MessageBox(owner, QStringLiteral("系统指定的路径：") + path + QStringLiteral("\r\n") + QStringLiteral("找不到【计算器】。"),
                   QStringLiteral("打开错误"), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return sys::StartProgram(path);
}
