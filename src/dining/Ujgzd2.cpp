/*
 * Parks the open order and brings held bills back. RunSuspendCommand is the entry: with open lines
 * it parks them, in "中餐模式" after sending unsent lines to the kitchen; without open lines it offers
 * the held bills, except in "中餐模式", where it only tells the cashier to order first. The Tjgzd2
 * dialog lists the bills held on the current business date and resumes the selected one, reporting
 * through its Resumed field, which ShowHeldBills returns.
 */
#include "dining/Ujgzd2.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OrderFigures.h"
#include "order/Suspend.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "printing/Uprn.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/UMydialogs.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

LazyWindow<Tjgzd2> jgzd2;
REGISTER_WINDOW(Tjgzd2, jgzd2)

namespace {

// The list lives in a data set of the shared data module. The grid is bound to it once, in the
// constructor; FormShow and FlatButton1Click reopen it, and the current row of this data set
// decides which bill is resumed.
TADODataSet *HeldList() { return dm->ADODataSet[11]; }

// Cells centred like the column titles.
class CentredCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        // The base call fills the option from the model, alignment included, so the centring has
        // to come after it.
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

void Info(const QString &text, QWidget *owner = nullptr) {
    MessageBox(owner, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

namespace heldbills {

void OpenList(TADOQuery &ds, const QString &rqs) {
    // Closed before the SQL is replaced, because the same data set is reopened for each showing.
    // Rows come oldest first, and pcname settles the order of bills held at the same moment.
    ds.Close();
    ds.SetSQL(QStringLiteral("select * from gd where rqs=:rqs order by gqsj ASC, pcname ASC"));
    ds.Param(QStringLiteral("rqs"), rqs.trimmed());
    ds.Open();
}

}  // namespace heldbills

Tjgzd2::Tjgzd2() : TForm(nullptr, QStringLiteral("jgzd2")) {
    setWindowTitle(QStringLiteral("解挂账单"));
    setWindowFlag(Qt::FramelessWindowHint);
    closeOnEsc = true;
    SetDesignSize(860, 560);
    setStyleSheet(QStringLiteral("Tjgzd2{background:%1;border:2px solid %2;}").arg(QLatin1String(touch::kPage), QLatin1String(touch::kBlue)));

    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(0, 0, 860, 56);
    RzPanel1->setAttribute(Qt::WA_StyledBackground);
    RzPanel1->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    RzLabel1 = new QLabel(QStringLiteral("解挂已挂起的账单"), RzPanel1);
    RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
    RzLabel1->setGeometry(18, 0, 600, 56);
    RzLabel1->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));
    Image2 = touch::MakeButton(RzPanel1, QStringLiteral("Image2"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:28px;}"));
    Image2->setGeometry(800, 4, 52, 48);
    OnClick(Image2, this, [this] { Image2Click(); });

    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(14, 70, 832, 390);
    DBGridEh1->setStyleSheet(QStringLiteral("QTableView{background:" TOUCH_WHITE ";font-size:18px;gridline-color:" TOUCH_GRID_LINE ";"
                                            "selection-background-color:" TOUCH_SELECTION ";selection-color:" TOUCH_TEXT ";}"
                                            "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:18px;font-weight:600;border:none;"
                                            "border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:6px;}"));
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setDefaultSectionSize(48);
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    DBGridEh1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setWordWrap(false);
    // A view does not take ownership of its delegate; the grid is passed as parent so that the
    // delegate is deleted with it.
    DBGridEh1->setItemDelegate(new CentredCells(DBGridEh1));
    TDataSetModel *model = BindGrid(DBGridEh1, HeldList());
    model->SetColumns({{QStringLiteral("th"), QStringLiteral("台号")},
                       {QStringLiteral("gqsj"), QStringLiteral("挂起时间")},
                       {QStringLiteral("spmc"), QStringLiteral("该单挂起的商品列表")}});
    // The first two widths are set again after each reload. The product list is the last column
    // and stretches over the rest, about 500 of the grid's 832 pixels.
    connect(HeldList(), &TADOQuery::Reloaded, this, [this] {
        DBGridEh1->setColumnWidth(0, 110);
        DBGridEh1->setColumnWidth(1, 220);
    });

    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), QStringLiteral("解挂该账单"), touch::PrimaryStyle());
    FlatButton1->setGeometry(446, 478, 240, 64);
    OnClick(FlatButton1, this, [this] { FlatButton1Click(); });
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), QStringLiteral("关闭"), touch::SecondaryStyle());
    FlatButton2->setGeometry(700, 478, 146, 64);
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
}

void Tjgzd2::FormShow() {
    // Cleared at each showing, so that a bill resumed earlier is not reported again when the
    // cashier now just closes the window.
    Resumed = false;
    heldbills::OpenList(*HeldList(), Session().BusinessDate);
    HeldList()->First();
}

void Tjgzd2::FormClose() {
    // Asks for an existing layer first, so that closing the dialog does not depend on one having
    // been shown.
    if (background.Existing()) background->close();
}

void Tjgzd2::FlatButton1Click() {
    TADODataSet *ds = HeldList();
    // A closed list, an empty one, or a cursor past the last row gives no bill to resume, and the
    // button does nothing.
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) return;
    // Time and pcname together name the bill. Both are read into locals before the resume, so they
    // do not depend on the list afterwards.
    const QDateTime gqsj = ds->FieldByName(QStringLiteral("gqsj")).AsDateTime();
    const QString pcname = ds->FieldByName(QStringLiteral("pcname")).AsString().trimmed();
    suspend::ResumeResult r;
    try {
        r = suspend::ResumeHeldBill(gqsj, pcname);
    } catch (const EDatabaseError &e) {
        Info(QStringLiteral("解挂账单时发生错误！请重新操作...\r\n错误原因:") + e.Message().trimmed(), this);
        return;
    }
    // No database error, yet the bill was not resumed: the list on screen is out of date. It is
    // read again and the dialog stays open for another choice.
    if (!r.resumed) {
        Info(suspend::TakenByOtherText(), this);
        heldbills::OpenList(*ds, Session().BusinessDate);
        ds->First();
        return;
    }
    // Set before accept, because ShowHeldBills reads it as soon as ShowModal returns. The other
    // ways out leave it false.
    Resumed = true;
    accept();
}

void Tjgzd2::FlatButton2Click() { reject(); }

void Tjgzd2::Image2Click() { reject(); }

bool ShowHeldBills() {
    background->show();
    jgzd2->ShowModal();
    return jgzd2->Resumed;
}

// ---------------------------------------------------------------- command

namespace {

bool IsSuspendCaption(const QString &caption) {
    // The caption must match one of these exactly. "送厨" is not among them, so RunSuspendCommand
    // does not refuse it in "中餐模式".
    static const QStringList captions = {QStringLiteral("挂/解单"), QStringLiteral("挂单"), QStringLiteral("解单"),
                                         QStringLiteral("挂起"),    QStringLiteral("解挂"), QStringLiteral("解挂单"),
                                         QStringLiteral("挂解单")};
    return captions.contains(caption);
}

Tprn *Printer() {
    // Made on first use and kept in the global prn, so later calls print through the same object.
    if (!prn) prn = new Tprn;
    return prn;
}

// The table's order to the kitchen: the slip for the guests, the labels and
// the kitchen tickets. False when the kitchen did not get it and the cashier
// chose to send later (the order stays open, the lines that did not print
// stay unsent).
bool SendToKitchen() {
    // A slip or label that fails is only reported; the kitchen ticket alone decides the result.
    // Both are printed before the loop, so that repeating the ticket does not print them a second
    // time.
    const printing::PrintStatus slip = Printer()->PrintTableSlip(Session().ReceiptPrinter, QString());
    if (!slip) {
        Info(QStringLiteral("餐桌点菜单没有打印出来：") + slip.error.trimmed() + QStringLiteral("\r\n出品单照常送厨。"));
    }
    const printing::PrintStatus labels = Printer()->PrintLabels(QStringLiteral("zcdy"));
    if (!labels) Info(QStringLiteral("标签没有打印出来：") + labels.error.trimmed());
    // A ticket that did not print is offered again at once; one that may be
    // on paper in part comes out marked "重打".
    for (;;) {
        const printing::PrintStatus kitchen = Printer()->PrintKitchenTicket(QStringLiteral("zcdy"));
        if (kitchen) return true;
        if (!AskMsgBox(QStringLiteral("出品单没有打印出来：") + kitchen.error.trimmed() +
                           QStringLiteral("\r\n没有送出的出品仍为未送厨。请检查厨房打印机后重打，或稍后重新送厨。"),
                       QStringLiteral("出品单没有打印"), QStringLiteral("重打"), QStringLiteral("稍后"), 0))
            return false;
    }
}

}  // namespace

// True means that the order was parked or, outside "中餐模式", that the held bills were offered or
// there were none. False means the command was refused, given up or failed. For example, three
// unsent lines in "中餐模式" bring a question naming 3 items; "放弃" returns false with nothing printed
// or parked.
bool RunSuspendCommand(const QString &caption, const std::function<void()> &tableMapAgain) {
    const bool chinese = Session().ServiceMode.trimmed() == QStringLiteral("中餐模式");
    if (chinese && IsSuspendCaption(caption)) {
        ShowMsgBox(QStringLiteral("中餐模式下，不能进行挂单操作。"), QString(), QStringLiteral("好的"), 0);
        return false;
    }

    if (suspend::OpenLineCount() > 0) {
        if (chinese) {
            // Lines already sent need no question and no printing: with none unsent, the order
            // goes straight on to be parked.
            const int unsent = suspend::UnsentLineCount();
            if (unsent > 0) {
                if (!AskMsgBox(QStringLiteral("您本次点的") + QString::number(unsent) + QStringLiteral("项出品将直接送厨，您确认吗？"),
                               QStringLiteral("送厨？"), QStringLiteral("送厨"), QStringLiteral("放弃"), 0))
                    return false;
                // Must come before parking: if the cashier puts the ticket off, the order has to
                // be still open.
                if (!SendToKitchen()) return false;
            }
            // Only the caption "送厨" releases the table; other captions that get this far park the
            // order without this step.
            if (caption == QStringLiteral("送厨")) suspend::ReleaseTable(Session().CurrentTable);
        }
        const suspend::ParkResult r = suspend::ParkOpenOrder();
        // The two failures have their own texts. Either one returns before OrderFlow is cleared
        // and the table map is called, so the cashier stays with the order.
        if (r.kind == suspend::ParkResult::SummaryFailed) {
            Info(suspend::SummaryErrorText(r.error));
            return false;
        }
        if (r.kind == suspend::ParkResult::Failed) {
            Info(suspend::ParkErrorText(r.error));
            return false;
        }
        if (chinese) {
            Session().OrderFlow.clear();
            // The callback may be empty, and calling an empty std::function throws, hence the
            // test.
            if (tableMapAgain) tableMapAgain();
        }
        return true;
    }

    if (chinese) {
        ShowMsgBox(QStringLiteral("您没有点任何商品，请先点菜再送厨。"), QStringLiteral("未有点菜"), QStringLiteral("好的"), 0);
        return false;
    }
    // The member display is refreshed after the dialog however it was closed, since ShowHeldBills'
    // answer is not used here.
    if (suspend::HasHeldLines()) {
        ShowHeldBills();
        ShowMemberInfo();
    } else {
        Info(QStringLiteral("没有被挂起的帐单。"));
    }
    return true;
}
