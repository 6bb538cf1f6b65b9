// The bill query and receipt reprint window.
#include "checkout/Uzdcx.h"

#include <QHeaderView>
#include <QScopedValueRollback>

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
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"
#include "ui/Palette.h"

REGISTER_WINDOW(Tzdcx)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kW = 1000, kH = 660;
// TOUCH_TEXT and TOUCH_PRIMARY are joined to the neighbouring literals at compile time, so they
// have to remain macros that expand to string literals; a QString constant in their place would
// not compile.
const QString kText = QStringLiteral("QLabel{color:" TOUCH_TEXT ";font-size:18px;}");
const QString kEdit = QStringLiteral(
    "QLineEdit{background:#fff;border:1px solid #9ca3af;border-radius:4px;font-size:20px;font-weight:700;color:" TOUCH_TEXT ";"
    "padding:0 8px;}QLineEdit:focus{border:2px solid " TOUCH_PRIMARY ";}");

// Gives both lists the same look. Stretch shares the width among the columns as a starting point;
// the constructor then lets single columns take the width of their contents.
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
    // The hidden vertical header still decides the row height, so this makes the rows 36 pixels
    // high.
    g->verticalHeader()->setDefaultSectionSize(36);
    // A list that takes no focus leaves the cursor in the field the cashier is typing in when a
    // bill is clicked.
    g->setFocusPolicy(Qt::NoFocus);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return g;
}

// A maxLength of 0 or less leaves QLineEdit's own limit in force.
QLineEdit *Edit(QWidget *parent, const QString &name, const QRect &r, int maxLength) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(r);
    e->setStyleSheet(kEdit);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}
}  // namespace

Tzdcx::Tzdcx() : TDiningDialog(nullptr, QStringLiteral("zdcx"), S("账单查询"), kW, kH) {
    Image2 = dining::TitleBar(this, kW, S("账单查询  重打账单"), QStringLiteral("Image2"));

    dining::Label(this, QStringLiteral("RzLabel1"), S("请输入查询的单号："), QRect(16, 62, 180, 48), kText);
    // Twelve characters hold the eight digits of the business date and up to four digits of the
    // day's serial.
    RzDBEdit1 = Edit(this, QStringLiteral("RzDBEdit1"), QRect(196, 64, 220, 44), 12);
    FlatButton2 = touch::MakeButton(this, QStringLiteral("FlatButton2"), S("重打该账单"), touch::PrimaryStyle());
    FlatButton2->setGeometry(426, 62, 150, 48);
    RzComboBox1 = new QComboBox(this);
    RzComboBox1->setObjectName(QStringLiteral("RzComboBox1"));
    // The items are billquery's own constants because RangeStart hands over the shown text, not
    // the index. They are added before the change signal is connected below, so filling the box
    // starts no query.
    RzComboBox1->addItems({billquery::kToday, billquery::kEightDays});
    RzComboBox1->setGeometry(834, 64, 150, 44);
    RzComboBox1->setStyleSheet(QStringLiteral("QComboBox{font-size:18px;padding:0 8px;background:#fff;border:1px solid #9ca3af;"
                                              "border-radius:4px;}QComboBox QAbstractItemView{font-size:18px;}"));

    dining::Label(this, QStringLiteral("RzLabel2"), S("台号："), QRect(16, 120, 64, 44), kText);
    // a table by its name as shown ("2号台") or by its number
    RzEdit1 = Edit(this, QStringLiteral("RzEdit1"), QRect(80, 120, 110, 44), 20);
    FlatButton3 = touch::MakeButton(this, QStringLiteral("FlatButton3"), S("查询"), touch::SecondaryStyle());
    FlatButton3->setGeometry(198, 120, 90, 44);
    dining::Label(this, QStringLiteral("RzLabel3"), S("送餐编号："), QRect(318, 120, 104, 44), kText);
    RzEdit2 = Edit(this, QStringLiteral("RzEdit2"), QRect(422, 120, 110, 44), 3);
    FlatButton4 = touch::MakeButton(this, QStringLiteral("FlatButton4"), S("查询"), touch::SecondaryStyle());
    FlatButton4->setGeometry(540, 120, 90, 44);

    DBGridEh2 = Grid(this, QStringLiteral("DBGridEh2"), QRect(16, 176, 560, 420));
    DBGridEh1 = Grid(this, QStringLiteral("DBGridEh1"), QRect(588, 176, 396, 420));
    FlatButton1 = touch::MakeButton(this, QStringLiteral("FlatButton1"), S("关闭"), touch::SecondaryStyle());
    FlatButton1->setGeometry(834, 604, 150, 48);

    BindDbGrid(DBGridEh2, dm->billQueryBills,
               {{QStringLiteral("th"), S("台号")}, {QStringLiteral("scbh"), S("送餐编号")}, {QStringLiteral("dh"), S("单号")},
                {QStringLiteral("jzsj"), S("时间")}, {QStringLiteral("zdje"), S("账单金额")}, {QStringLiteral("xsfs"), S("销售方式")}});
    BindDbGrid(DBGridEh1, dm->billQueryLines,
               {{QStringLiteral("sx"), S("顺序")}, {QStringLiteral("mc"), S("商品名称")}, {QStringLiteral("sl"), S("数量")},
                {QStringLiteral("jg"), S("价格")}, {QStringLiteral("sm"), S("做法备注")}, {QStringLiteral("xsfs"), S("销售方式")}});
    // These calls follow BindDbGrid because a header has no sections before its view has a model.
    // The numbers count from 0 in the order of the bound fields: 3 is jzsj and 2 is dh here, 1 is
    // mc in the lines list. Reordering the fields means changing them too.
    DBGridEh2->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    DBGridEh2->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // the number field follows the bill chosen in the list
    connect(dm->billQueryBills, &TADOQuery::CurrentChanged, this, [this] {
        TADOQuery *ds = dm->billQueryBills;
        // Without a current row (query closed, empty or past its end) the field keeps the number
        // it has, so a search that finds nothing does not wipe a typed number.
        if (ds->Active() && !ds->IsEmpty() && !ds->Eof()) RzDBEdit1->setText(ds->FieldByName(QStringLiteral("dh")).AsString().trimmed());
    });

    // The key handlers answer true for a key that may enter the field. Enter is answered with
    // false, since it starts the field's action instead of adding text.
    HookKeys(RzDBEdit1, [this](QChar k) { return DigitKeyPress(RzDBEdit1, k); }, true);
    HookKeys(RzEdit1, [this](QChar k) { return TableKeyPress(k); }, false);
    HookKeys(RzEdit2, [this](QChar k) { return DigitKeyPress(RzEdit2, k); }, true);
    connect(RzComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        // FormShow resets the box with m_loading set, and that change must not run a query of its
        // own.
        if (!m_loading) Guard([this] { RzComboBox1Change(); }, this);
    });
    GuardedConnect(DBGridEh2, &QTableView::clicked, this, [this] { DBGridEh2CellClick(); });
    OnClick(FlatButton2, this, [this] { FlatButton2Click(); });
    OnClick(FlatButton3, this, [this] { FlatButton3Click(); });
    OnClick(FlatButton4, this, [this] { FlatButton4Click(); });
    connect(FlatButton1, &QPushButton::clicked, this, [this] { close(); });
    connect(Image2, &QPushButton::clicked, this, [this] { close(); });
}

void Tzdcx::Info(const QString &text) { MessageBox(this, text, S("信息"), MB_OK | MB_ICONINFORMATION); }

// The range depends on the chosen label, the till's business date and the calendar date. It is
// worked out anew for each query, so the three searches below all follow the box as it stands at
// that moment.
QString Tzdcx::RangeStart() const {
    return billquery::RangeStart(RzComboBox1->currentText(), Session().BusinessDate, qclock::Today());
}

// Puts the window back to its starting state at each showing: the first range, its bills, no lines
// and empty search fields. Nothing from an earlier search is left on screen.
void Tzdcx::FormShow() {
    dining::CentreOnOrderingOrScreen(this);
    {
        QScopedValueRollback<bool> loading(m_loading, true);
        // The flag holds until the end of this block. The box sends no change signal when it
        // already stands at 0, so the bills are opened explicitly below, once in either case.
        RzComboBox1->setCurrentIndex(0);
    }
    billquery::OpenBills(*dm->billQueryBills, RangeStart());
    dm->billQueryLines->Close();
    RzEdit1->clear();
    RzEdit2->clear();
    // Set after OpenBills, because a change of the current row in the list also writes this field.
    // In this order the till's latest bill is what stands there, ready to reprint with Enter.
    RzDBEdit1->setText(billquery::LatestBill(Session().TillName, Session().BusinessDate));
    RzDBEdit1->setFocus();
    RzDBEdit1->setCursorPosition(RzDBEdit1->text().size());
}

void Tzdcx::FormClose() {
    // Existing() is used so that a background window is closed if there is one; the null test
    // covers the case where there is none.
    if (Tbackground2 *b = background2.Existing()) b->close();
}

// Shared by the numeric fields: Enter presses the button that belongs to the given field,
// otherwise digits and backspace pass. Every other key is refused, so '5' is accepted and 'a' or
// '-' is not.
bool Tzdcx::DigitKeyPress(QLineEdit *edit, QChar key) {
    if (key == QLatin1Char('\r')) {
        if (edit == RzDBEdit1) FlatButton2Click();
        else if (edit == RzEdit1) FlatButton3Click();
        else FlatButton4Click();
        return false;
    }
    return key == QLatin1Char('\b') || (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
}

// A table may be given by name, so letters and Chinese characters pass here as well as digits.
// Spaces and control characters other than backspace do not.
bool Tzdcx::TableKeyPress(QChar key) {
    if (key == QLatin1Char('\r')) {
        FlatButton3Click();
        return false;
    }
    return key == QLatin1Char('\b') || (key.isPrint() && !key.isSpace());
}

// Lists the bills of the new range without a table or serving filter.
void Tzdcx::RzComboBox1Change() { billquery::OpenBills(*dm->billQueryBills, RangeStart()); }

void Tzdcx::FlatButton3Click() {
    // The check returns the message to show, and an empty text means the input can be used. A
    // refused input leaves the list as it was.
    const QString problem = billquery::TableProblem(RzEdit1->text());
    if (!problem.isEmpty()) {
        Info(problem);
        return;
    }
    billquery::OpenBillsOfTable(*dm->billQueryBills, RzEdit1->text(), RangeStart());
    // Table and serving number are alternative searches, not combined ones. Clearing the other
    // field keeps the screen showing just the criterion behind the list; FlatButton4Click does the
    // same the other way round.
    RzEdit2->clear();
}

void Tzdcx::FlatButton4Click() {
    const QString problem = billquery::ServingProblem(RzEdit2->text());
    if (!problem.isEmpty()) {
        Info(problem);
        return;
    }
    billquery::OpenBillsOfServing(*dm->billQueryBills, RzEdit2->text(), RangeStart());
    RzEdit1->clear();
}

void Tzdcx::DBGridEh2CellClick() {
    TADOQuery *ds = dm->billQueryBills;
    // A click can come while there is no current bill, and then there is no dh to read; the lines
    // already shown stay.
    if (!ds->Active() || ds->IsEmpty() || ds->Eof()) return;
    billquery::OpenLines(*dm->billQueryLines, ds->FieldByName(QStringLiteral("dh")).AsString());
}

// Reprints the number in the field, which may be typed, taken from the list or preset by FormShow;
// the bill need not be in the list.
void Tzdcx::FlatButton2Click() {
    const QString problem = billquery::ReprintProblem(RzDBEdit1->text());
    if (!problem.isEmpty()) {
        Info(problem);
        RzDBEdit1->setFocus();
        return;
    }
    // The trimmed number is used for the sale lookup, the print and the message alike, so all
    // three speak of the same bill.
    const QString dh = RzDBEdit1->text().trimmed();
    const printing::PrintStatus st = prn->PrintReceipt(Session().ReceiptPrinter, dh, billquery::ReprintSale(dh), 1);
    // After a failed print the window stays open with the number still in place, so the cashier
    // can try again. It closes just after a successful one.
    if (!st) {
        Info(S("账单") + dh + S("没有打印：") + st.error);
        return;
    }
    close();
}
