// The bill query and receipt reprint window.
#include "checkout/BillQueryWindow.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <algorithm>

#include "checkout/BillQuery.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "ui/GuardedConnect.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

// Shows the bills of a date range in one grid and the lines of the tapped bill in another, and
// reprints the receipt whose number stands in the number field. Both grids are bound to datasets
// in `dm`, so a search only reopens a dataset through `billquery` and the grid shows the result.
// Moving through the bill list also copies the current bill's number into the field, which is what
// a reprint reads. Key presses and buttons lead to the same search and reprint handlers.
REGISTER_WINDOW(Tzdcx)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 660;
const QString kText = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}");
const QString kEdit = QStringLiteral(
    "QLineEdit{background:#fff;border:1px solid #9ca3af;border-radius:4px;font-size:20px;font-weight:700;color:" TOUCH_TEXT ";"
    "padding:0 8px;}QLineEdit:focus{border:2px solid " TOUCH_PRIMARY ";}");

QTableView *Grid(QWidget *parent, const QString &name, const QRect &r) {
    auto *g = new QTableView(parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setStyleSheet(QStringLiteral(
        "QTableView{background:#fff;border:1px solid #cbd5e1;font-size:16px;gridline-color:#e5e7eb;"
        "selection-background-color:" TOUCH_PRIMARY ";selection-color:#fff;}"
        "QHeaderView::section{background:#e8eef7;color:" TOUCH_TEXT ";font-size:15px;font-weight:700;border:none;"
        "border-right:1px solid #cbd5e1;border-bottom:1px solid #cbd5e1;padding:6px;}"));
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(36);
    // Without focus on the grids, tapping a row leaves the keyboard with the field being typed in.
    g->setFocusPolicy(Qt::NoFocus);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return g;
}

// Columns sized to their header and contents; the `stretch` columns (free
// text) share the rest of the width.
void FitColumns(QTableView *g, std::initializer_list<int> stretch) {
    // Works on the columns the header has now, so the grid must be bound to its dataset first. It
    // replaces the stretch mode that `Grid` set for all columns.
    QHeaderView *h = g->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) {
        const bool free = std::find(stretch.begin(), stretch.end(), c) != stretch.end();
        h->setSectionResizeMode(c, free ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
}

QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r, int maxLength) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setStyleSheet(kEdit);
    // Zero or less leaves Qt's own length limit in place.
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}
}  // namespace

Tzdcx::Tzdcx() : TDiningDialog(nullptr, QStringLiteral("zdcx"), S("账单查询"), kW, kH) {
    closeIcon = dining::TitleBar(this, kW, S("账单查询  重打账单"), QStringLiteral("closeIcon"));

    dining::Label(this, QStringLiteral("billNumberCaption"), S("请输入查询的单号："), QRect(16, 62, 180, 48), kText);
    // The limit of 12 is the exact length `ReprintProblem` demands.
    billNumberEdit = Edit(this, QStringLiteral("billNumberEdit"), QRect(196, 64, 220, 44), 12);
    reprintButton = touch::MakeButton(this, QStringLiteral("reprintButton"), S("重打该账单"), touch::PrimaryStyle());
    reprintButton->setGeometry(426, 62, 150, 48);
    rangeChoice = new QComboBox(this);
    rangeChoice->setObjectName(QStringLiteral("rangeChoice"));
    // These texts are also the values `billquery::RangeStart` compares with, so the shared
    // constants must be used here. The entry for today comes first because `FormShow` selects
    // index 0.
    rangeChoice->addItems({billquery::kToday, billquery::kEightDays});
    rangeChoice->setGeometry(834, 64, 150, 44);
    rangeChoice->setStyleSheet(QStringLiteral("QComboBox{font-size:18px;padding:0 8px;background:#fff;border:1px solid #9ca3af;"
                                              "border-radius:4px;}QComboBox QAbstractItemView{font-size:18px;}"));

    dining::Label(this, QStringLiteral("tableCaption"), S("台号："), QRect(16, 120, 64, 44), kText);
    // a table by its name as shown ("2号台") or by its number
    tableEdit = Edit(this, QStringLiteral("tableEdit"), QRect(80, 120, 110, 44), 20);
    tableSearchButton = touch::MakeButton(this, QStringLiteral("tableSearchButton"), S("查询"), touch::SecondaryStyle());
    tableSearchButton->setGeometry(198, 120, 90, 44);
    dining::Label(this, QStringLiteral("servingCaption"), S("送餐编号："), QRect(318, 120, 104, 44), kText);
    // Three characters, the exact length `ServingProblem` accepts.
    servingNumberEdit = Edit(this, QStringLiteral("servingNumberEdit"), QRect(422, 120, 110, 44), 3);
    servingSearchButton = touch::MakeButton(this, QStringLiteral("servingSearchButton"), S("查询"), touch::SecondaryStyle());
    servingSearchButton->setGeometry(540, 120, 90, 44);

    billGrid = Grid(this, QStringLiteral("billGrid"), QRect(16, 176, 560, 420));
    lineGrid = Grid(this, QStringLiteral("lineGrid"), QRect(588, 176, 396, 420));
    closeButton = touch::MakeButton(this, QStringLiteral("closeButton"), S("关闭"), touch::SecondaryStyle());
    closeButton->setGeometry(834, 604, 150, 48);

    // The order of the columns fixes the indexes given to `FitColumns` below: 0 is the table name
    // here, and 1 and 4 are the product name and the notes in the line grid. Adding or moving a
    // column means changing those indexes too.
    BindDbGrid(billGrid, dm->billQueryBills,
               {{QStringLiteral("th"), S("台号")}, {QStringLiteral("scbh"), S("送餐编号")}, {QStringLiteral("dh"), S("单号")},
                {QStringLiteral("jzsj"), S("时间")}, {QStringLiteral("zdje"), S("账单金额")}, {QStringLiteral("xsfs"), S("销售方式")}});
    BindDbGrid(lineGrid, dm->billQueryLines,
               {{QStringLiteral("sx"), S("顺序")}, {QStringLiteral("mc"), S("商品名称")}, {QStringLiteral("sl"), S("数量")},
                {QStringLiteral("jg"), S("价格")}, {QStringLiteral("sm"), S("做法备注")}, {QStringLiteral("xsfs"), S("销售方式")}});
    // every column as wide as its header and its figures; what is left goes
    // to the columns of free text
    FitColumns(billGrid, {0});
    FitColumns(lineGrid, {1, 4});
    // the number field follows the bill chosen in the list
    connect(dm->billQueryBills, &TADOQuery::CurrentChanged, this, [this] {
        TADOQuery *ds = dm->billQueryBills;
        // With no current row the field keeps its number, so a search that finds nothing does not
        // wipe what was there.
        if (ds->Active() && !ds->IsEmpty() && !ds->Eof()) billNumberEdit->setText(ds->FieldByName(QStringLiteral("dh")).AsString().trimmed());
    });

    HookKeys(billNumberEdit, [this](QChar k) { return DigitKeyPress(billNumberEdit, k); }, touch::Holds::Digits);
    // the table is found by its name as the list shows it ("2号台") or by its number
    HookKeys(tableEdit, [this](QChar k) { return TableKeyPress(k); }, touch::Holds::Text);
    HookKeys(servingNumberEdit, [this](QChar k) { return DigitKeyPress(servingNumberEdit, k); }, touch::Holds::Digits);
    connect(rangeChoice, &QComboBox::currentIndexChanged, this, [this] {
        // `m_loading` is set while `FormShow` resets the choice, so only a change made by the user
        // reopens the list from here.
        if (!m_loading) Guard([this] { rangeChanged(); }, this);
    });
    GuardedConnect(billGrid, &QTableView::clicked, this, [this] { billGridClicked(); });
    OnClick(reprintButton, this, [this] { reprintClicked(); });
    OnClick(tableSearchButton, this, [this] { tableSearchClicked(); });
    OnClick(servingSearchButton, this, [this] { servingSearchClicked(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    connect(closeIcon, &QPushButton::clicked, this, [this] { close(); });
}

void Tzdcx::Info(const QString &text) { MessageBox(this, text, S("信息"), MB_OK | MB_ICONINFORMATION); }

QString Tzdcx::RangeStart() const {
    // Both dates are passed: the business date of the session serves the one-day list, the
    // calendar date the eight-day list.
    return billquery::RangeStart(rangeChoice->currentText(), Session().BusinessDate, qclock::Today());
}

// Puts the window back to its starting state at each showing: today's range, no search text, no
// bill lines and this till's latest bill ready for reprint. The range is reset before the list is
// opened, since `RangeStart` reads the combo box.
void Tzdcx::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    {
        // The flag falls back at the end of this block. Without it, going from the eight-day entry
        // back to index 0 would run `rangeChanged` and query the list once more than needed.
        QScopedValueRollback<bool> loading(m_loading, true);
        rangeChoice->setCurrentIndex(0);
    }
    billquery::OpenBills(*dm->billQueryBills, RangeStart());
    // Lines left from the last showing would belong to a bill that is no longer chosen; the grid
    // stays empty until a bill is tapped.
    dm->billQueryLines->Close();
    tableEdit->clear();
    servingNumberEdit->clear();
    // Must come after the list is opened: a `CurrentChanged` raised by the opening writes the
    // number of the list's first bill, which may come from another till. When this till has no
    // bill on the business date the field ends up empty.
    billNumberEdit->setText(billquery::LatestBill(Session().TillName, Session().BusinessDate));
    billNumberEdit->setFocus();
    billNumberEdit->setCursorPosition(billNumberEdit->text().size());
}

void Tzdcx::FormClose() {
    // `Existing()` may give null, in which case there is nothing to close.
    if (Tbackground2 *b = background2.Existing()) b->close();
}

// Enter starts the action that belongs to `edit` and is itself refused. Otherwise only backspace
// and the ASCII digits are accepted.
bool Tzdcx::DigitKeyPress(QLineEdit *edit, QChar key) {
    if (key == QLatin1Char('\r')) {
        if (edit == billNumberEdit) reprintClicked();
        else if (edit == tableEdit) tableSearchClicked();
        else servingSearchClicked();
        return false;
    }
    return key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

bool Tzdcx::TableKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        tableSearchClicked();
        return false;
    }
    // Table names may hold letters and Chinese characters, so any printable character but white
    // space is accepted. Backspace is not printable and has to be named.
    return key == QLatin1Char('\b') || (key.isPrint() && !key.isSpace());
}

// Opens the whole list of the new range. A table or serving filter no longer applies afterwards,
// although its text stays in the field until the next search or showing.
void Tzdcx::rangeChanged() { billquery::OpenBills(*dm->billQueryBills, RangeStart()); }

void Tzdcx::tableSearchClicked() {
    const QString problem = billquery::TableProblem(tableEdit->text());
    if (!problem.isEmpty()) {
        Info(problem);
        return;
    }
    billquery::OpenBillsOfTable(*dm->billQueryBills, tableEdit->text(), RangeStart());
    // The two searches do not combine, so the other field is emptied to show which one the list
    // answers. A refused search returns earlier and leaves both the list and the fields as they
    // were.
    servingNumberEdit->clear();
}

void Tzdcx::servingSearchClicked() {
    const QString problem = billquery::ServingProblem(servingNumberEdit->text());
    if (!problem.isEmpty()) {
        Info(problem);
        return;
    }
    billquery::OpenBillsOfServing(*dm->billQueryBills, servingNumberEdit->text(), RangeStart());
    tableEdit->clear();
}

// The lines are loaded on a tap only; a mere change of the current row updates the number field
// but not the line grid.
void Tzdcx::billGridClicked() {
    TADOQuery *ds = dm->billQueryBills;
    // A tap can arrive while the list has no current row, and then there is no `dh` to read.
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) return;
    billquery::OpenLines(*dm->billQueryLines, ds->FieldByName(QStringLiteral("dh")).AsString());
}

// Checks that the bill exists before anything is printed, because `ReprintSale` would return
// default values for an unknown number without complaint. The number is taken from the field, not
// from the grid, so a bill outside the listed range can be reprinted as well.
void Tzdcx::reprintClicked() {
    const QString problem = billquery::ReprintProblem(billNumberEdit->text());
    if (!problem.isEmpty()) {
        Info(problem);
        billNumberEdit->setFocus();
        return;
    }
    const QString dh = billNumberEdit->text().trimmed();
    const printing::PrintStatus st = prn->PrintReceipt(Session().ReceiptPrinter, dh, billquery::ReprintSale(dh), 1);
    // On failure the window stays open with the number still in place, so the user can try again;
    // only a successful print closes it.
    if (!st) {
        Info(S("账单") + dh + S("没有打印：") + st.error);
        return;
    }
    close();
}
