/*
 * Parks the open order and takes parked bills back, and in table service also sends the order to
 * the kitchen. RunSuspendCommand is the entry: with open lines it parks them, after printing the
 * unsent ones in table service; with none it opens the held-bills window, or refuses in table
 * service. The window lists the bills of the business date from the shared data set dm->heldBills
 * and resumes the selected one through suspend::ResumeHeldBill. Its result travels back in
 * Resumed, which ShowHeldBills reads once the modal loop ends.
 */
#include "dining/HeldBills.h"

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
#include "printing/Printouts.h"
#include "ui/GuardedConnect.h"
#include "ui/TouchUi.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tjgzd2)

namespace {

// The one data set behind the grid, the reloads and the resume, so the current record is the bill
// being acted on.
TADODataSet *HeldList() { return dm->heldBills; }

// Cells centred like the column titles.
class CentredCells : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base call has to come first: it fills the option from the model and could overwrite the
    // alignment set here.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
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
    ds.Close();
    // Sorting by pcname as well gives bills parked at the same moment on different tills a fixed
    // order.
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

    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setGeometry(0, 0, 860, 56);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setStyleSheet(QStringLiteral("background:%1;").arg(QLatin1String(touch::kBlue)));
    title = new QLabel(QStringLiteral("解挂已挂起的账单"), titleBar);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(18, 0, 600, 56);
    title->setStyleSheet(QStringLiteral("color:" TOUCH_WHITE ";font-size:24px;font-weight:700;"));
    closeButton = touch::MakeButton(titleBar, QStringLiteral("closeButton"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:28px;}"));
    closeButton->setGeometry(800, 3, 52, 50);  // of the touch size
    OnClick(closeButton, this, [this] { closeClicked(); });

    billGrid = new QTableView(this);
    billGrid->setObjectName(QStringLiteral("billGrid"));
    billGrid->setGeometry(14, 70, 832, 390);
    billGrid->setStyleSheet(QStringLiteral("QTableView{background:" TOUCH_WHITE ";font-size:18px;gridline-color:" TOUCH_GRID_LINE ";"
                                            "selection-background-color:" TOUCH_SELECTION ";selection-color:" TOUCH_TEXT ";}"
                                            "QHeaderView::section{background:" TOUCH_GRID_HEADER ";font-size:18px;font-weight:600;border:none;"
                                            "border-right:1px solid " TOUCH_GRID_HEADER_BORDER ";padding:6px;}"));
    billGrid->verticalHeader()->hide();
    billGrid->verticalHeader()->setDefaultSectionSize(48);
    billGrid->horizontalHeader()->setStretchLastSection(true);
    billGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    billGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    billGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    billGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    billGrid->setWordWrap(false);
    billGrid->setItemDelegate(new CentredCells(billGrid));
    // The columns leave out pcname, although resumeClicked reads it from the record to identify
    // the bill.
    TDataSetModel *model = BindGrid(billGrid, HeldList());
    model->SetColumns({{QStringLiteral("th"), QStringLiteral("台号")},
                       {QStringLiteral("gqsj"), QStringLiteral("挂起时间")},
                       {QStringLiteral("spmc"), QStringLiteral("该单挂起的商品列表")}});
    // Sets the widths at every reload of the data set, not just once. The third column stretches,
    // so of the grid's 832 pixels roughly 500 remain for the list of dishes.
    connect(HeldList(), &TADOQuery::Reloaded, this, [this] {
        billGrid->setColumnWidth(0, 110);
        billGrid->setColumnWidth(1, 220);
    });

    resumeButton = touch::MakeButton(this, QStringLiteral("resumeButton"), QStringLiteral("解挂该账单"), touch::PrimaryStyle());
    resumeButton->setGeometry(446, 478, 240, 64);
    OnClick(resumeButton, this, [this] { resumeClicked(); });
    dismissButton = touch::MakeButton(this, QStringLiteral("dismissButton"), QStringLiteral("关闭"), touch::SecondaryStyle());
    dismissButton->setGeometry(700, 478, 146, 64);
    OnClick(dismissButton, this, [this] { dismissClicked(); });
}

// Resumed is cleared because the window object is reused; a bill resumed last time would otherwise
// be reported again after a plain dismissal.
void Tjgzd2::FormShow() {
    Resumed = false;
    heldbills::OpenList(*HeldList(), Session().BusinessDate);
    HeldList()->First();
}

// Takes down the grey layer that ShowHeldBills put up, whether a bill was resumed or not.
void Tjgzd2::FormClose() {
    if (background.Existing()) background->close();
}

// Tries to take the selected bill into this till's order. The window closes only on success; an
// error or a lost race leaves it open for another choice.
void Tjgzd2::resumeClicked() {
    TADODataSet *ds = HeldList();
    // Without a current record there is no bill to resume, so the press does nothing.
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) return;
    // Parking time and till name together identify the held bill for ResumeHeldBill.
    const QDateTime gqsj = ds->FieldByName(QStringLiteral("gqsj")).AsDateTime();
    const QString pcname = ds->FieldByName(QStringLiteral("pcname")).AsString().trimmed();
    suspend::ResumeResult r;
    try {
        r = suspend::ResumeHeldBill(gqsj, pcname);
    } catch (const EDatabaseError &e) {
        Info(QStringLiteral("解挂账单时发生错误！请重新操作...\r\n错误原因:") + e.Message().trimmed(), this);
        return;
    }
    // Another till was faster, so the list on screen is out of date and is read again before the
    // cashier picks another bill.
    if (!r.resumed) {
        Info(suspend::TakenByOtherText(), this);
        heldbills::OpenList(*ds, Session().BusinessDate);
        ds->First();
        return;
    }
    Resumed = true;
    accept();
}

void Tjgzd2::dismissClicked() { reject(); }

void Tjgzd2::closeClicked() { reject(); }

// The return value comes from Resumed, not from the modal result.
bool ShowHeldBills() {
    background->show();
    jgzd2->ShowModal();
    return jgzd2->Resumed;
}

// ---------------------------------------------------------------- command

namespace {

// Matches whole captions exactly. "送厨" is absent on purpose of the check in RunSuspendCommand:
// that caption must still get through in table service.
bool IsSuspendCaption(const QString &caption) {
    static const QStringList captions = {QStringLiteral("挂/解单"), QStringLiteral("挂单"), QStringLiteral("解单"),
                                         QStringLiteral("挂起"),    QStringLiteral("解挂"), QStringLiteral("解挂单"),
                                         QStringLiteral("挂解单")};
    return captions.contains(caption);
}

// Gives the printing steps below their printer object, with prn.get() called beforehand.
Tprn *Printer() {
    prn.get();
    return prn;
}

// The table's order to the kitchen: the slip for the guests, the labels and
// the kitchen tickets. False when the kitchen did not get it and the cashier
// chose to send later (the order stays open, the lines that did not print
// stay unsent).
bool SendToKitchen() {
    // A failed guest slip or label is only reported and the work goes on; the kitchen ticket alone
    // decides the result.
    const printing::PrintStatus slip = Printer()->PrintTableSlip(Session().ReceiptPrinter, QString());
    if (!slip) {
        Info(QStringLiteral("餐桌点菜单没有打印出来：") + slip.error.trimmed() + QStringLiteral("\r\n出品单照常送厨。"));
    }
    const printing::PrintStatus labels = Printer()->PrintLabels(QStringLiteral("zcdy"));
    if (!labels) Info(QStringLiteral("标签没有打印出来：") + labels.error.trimmed());
    // A ticket that did not print is offered again at once; one that may be
    // on paper in part comes out marked "重打".
    for (;;) {
        // The loop has two ways out: a printed ticket gives true, and declining the reprint gives
        // false. There is no limit on the number of tries.
        const printing::PrintStatus kitchen = Printer()->PrintKitchenTicket(QStringLiteral("zcdy"));
        if (kitchen) return true;
        if (!AskMsgBox(QStringLiteral("出品单没有打印出来：") + kitchen.error.trimmed() +
                           QStringLiteral("\r\n没有送出的出品仍为未送厨。请检查厨房打印机后重打，或稍后重新送厨。"),
                       QStringLiteral("出品单没有打印"), QStringLiteral("重打"), QStringLiteral("稍后"), 0))
            return false;
    }
}

// Tells why a park did not stand; true when it did.
bool Parked(const suspend::ParkResult &r) {
    // Each kind of failure has its own text source, since a failed summary and a failed park are
    // explained differently.
    if (r.kind == suspend::ParkResult::SummaryFailed) {
        Info(suspend::SummaryErrorText(r.error));
        return false;
    }
    if (r.kind == suspend::ParkResult::Failed) {
        Info(suspend::ParkErrorText(r.error));
        return false;
    }
    return true;
}

}  // namespace

bool ParkTableOrderForThePrinter() {
    // The name is copied before parking, so the release afterwards does not depend on what the
    // session holds by then.
    const QString table = Session().CurrentTable.trimmed();
    if (!Parked(suspend::ParkOpenOrder())) return false;
    // the table is left as 送厨 leaves it; its dishes wait under it
    suspend::ReleaseTable(table);
    // Reached only after a successful park; a failed one returns earlier and leaves OrderFlow as
    // it was.
    Session().OrderFlow.clear();
    return true;
}

// Example in table service: "送厨" with three open lines, two of them unsent, asks about 2 items,
// prints, releases the table, parks the order, clears OrderFlow and calls tableMapAgain. If all
// three had been sent, it would skip the question and the printing and go straight to the release.
bool RunSuspendCommand(const QString &caption, const std::function<void()> &tableMapAgain) {
    const bool chinese = Session().ServiceMode.trimmed() == QStringLiteral("中餐模式");
    // Table service refuses the plain suspend captions before anything is counted or printed.
    if (chinese && IsSuspendCaption(caption)) {
        ShowMsgBox(QStringLiteral("中餐模式下，不能进行挂单操作。"), QString(), QStringLiteral("好的"), 0);
        return false;
    }

    if (suspend::OpenLineCount() > 0) {
        if (chinese) {
            const int unsent = suspend::UnsentLineCount();
            if (unsent > 0) {
                if (!AskMsgBox(QStringLiteral("您本次点的") + QString::number(unsent) + QStringLiteral("项出品将直接送厨，您确认吗？"),
                               QStringLiteral("送厨？"), QStringLiteral("送厨"), QStringLiteral("放弃"), 0))
                    return false;
                // Stopping here means nothing has been released or parked yet, so the order is
                // still open for a later attempt.
                if (!SendToKitchen()) return false;
            }
            // Other captions that reach this point, such as "中餐挂起", park the order without
            // releasing the table here.
            if (caption == QStringLiteral("送厨")) suspend::ReleaseTable(Session().CurrentTable);
        }
        if (!Parked(suspend::ParkOpenOrder())) return false;
        if (chinese) {
            Session().OrderFlow.clear();
            // The default argument is an empty function, and calling an empty std::function
            // throws.
            if (tableMapAgain) tableMapAgain();
        }
        return true;
    }

    // Table service never reaches the held-bills window from this command; with no open lines it
    // only tells the cashier to order first.
    if (chinese) {
        ShowMsgBox(QStringLiteral("您没有点任何商品，请先点菜再送厨。"), QStringLiteral("未有点菜"), QStringLiteral("好的"), 0);
        return false;
    }
    if (suspend::HasHeldLines()) {
        // The result is not used: the member display is refreshed and true is returned even if the
        // cashier closed the list without resuming a bill.
        ShowHeldBills();
        ShowMemberInfo();
    } else {
        Info(QStringLiteral("没有被挂起的帐单。"));
    }
    return true;
}
