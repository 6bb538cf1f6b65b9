/*
 * Keeps the book of cash that comes in or goes out apart from sales, with a list window and an
 * entry dialog. The list searches by date range and item text and fills its grid from the result.
 * To add or change an entry it puts the data into the dialog's Item, shows the dialog modally and
 * searches again when that was accepted. The dialog copies Item into its fields when shown, checks
 * them and saves through the cashbook functions. Item therefore has to be set before the dialog
 * opens.
 */
#include "reports/Urcsz.h"

#include <QHeaderView>
#include <QVBoxLayout>

#include "access/Rights.h"
#include "order/OrderCommands.h"
#include "platform/Modal.h"
#include "reports/ReportEnv.h"
#include "reports/ReportSql.h"
#include "reports/ReportText.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/GridExport.h"
#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Trcsz)
REGISTER_WINDOW(TrcszAdd)

using namespace touch;

namespace {
// The label is a child of parent, which also deletes it. Its height of 40 equals that of the input
// fields, so a caption and a field at the same y line up.
QLabel *Caption(QWidget *parent, const QString &text, int x, int y, int w) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, 40);
    l->setStyleSheet(QStringLiteral("font-size:16px;color:%1;").arg(QLatin1String(kText)));
    return l;
}
// The title bar with the close picture at its right end; the window closes
// (rejects) on it as on Esc.
QLabel *TitleBar(QDialog *window, const QString &text, int w) {
    auto *t = new QLabel(QStringLiteral("  ") + text, window);
    t->setGeometry(0, 0, w, 48);
    t->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:20px;font-weight:bold;").arg(QLatin1String(kBlue)));
    auto *close = MakeButton(window, QStringLiteral("closeButton"), QStringLiteral("✕"),
                             QStringLiteral("QPushButton{background:transparent;color:white;border:none;font-size:24px;"
                                            "font-weight:700;}QPushButton:pressed{color:#cfe3f7;}"));
    // The button ends 4 pixels before the right edge: in the 520 wide dialog it runs from 468 to
    // 516. Callers must pass the real window width as w.
    close->setGeometry(w - 52, 0, 48, 48);
    QObject::connect(close, &QPushButton::clicked, window, [window] { window->reject(); });
    return t;
}
}  // namespace

// ---- entry dialog

TrcszAdd::TrcszAdd(QWidget *parent) : TForm(parent, QStringLiteral("rcszAdd")) {
    setWindowTitle(QStringLiteral("日常收支录入"));
    SetDesignSize(520, 470);
    closeOnEsc = true;
    setStyleSheet(QStringLiteral("TrcszAdd{background:%1;}").arg(QLatin1String(kPage)));
    TitleBar(this, QStringLiteral("日常收支录入"), 520);
    auto *group = new QLabel(QStringLiteral("收支录入"), this);
    group->setGeometry(24, 56, 200, 28);
    group->setStyleSheet(QStringLiteral("font-size:15px;font-weight:bold;color:%1;").arg(QLatin1String(kBlueDark)));
    Caption(this, QStringLiteral("收支项目："), 24, 92, 110);
    RzDBEdit1 = new QLineEdit(this);
    RzDBEdit1->setObjectName(QStringLiteral("RzDBEdit1"));
    RzDBEdit1->setGeometry(140, 92, 350, 40);
    RzDBEdit1->setStyleSheet(EditStyle());
    Caption(this, QStringLiteral("收支类别："), 24, 142, 110);
    RzDBComboBox1 = new QComboBox(this);
    RzDBComboBox1->setObjectName(QStringLiteral("RzDBComboBox1"));
    // These words are stored as the entry's class, and the shift handover compares against exactly
    // the same two. A renamed or additional class would not be counted there.
    RzDBComboBox1->addItems({QStringLiteral("支出"), QStringLiteral("收入")});
    RzDBComboBox1->setGeometry(140, 142, 160, 40);
    RzDBComboBox1->setStyleSheet(QStringLiteral("font-size:16px;"));
    Caption(this, QStringLiteral("金额："), 24, 192, 110);
    RzDBEdit2 = new QLineEdit(this);
    RzDBEdit2->setObjectName(QStringLiteral("RzDBEdit2"));
    RzDBEdit2->setGeometry(140, 192, 160, 40);
    RzDBEdit2->setStyleSheet(EditStyle());
    Caption(this, QStringLiteral("元"), 308, 192, 40);
    Caption(this, QStringLiteral("日期："), 24, 242, 110);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setGeometry(140, 242, 160, 40);
    // The picker only displays the entry's business date. It is disabled, and saving does not read
    // it, so the date stays the one in Item.
    DateTimePicker1->setEnabled(false);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Caption(this, QStringLiteral("备注："), 24, 292, 110);
    RzDBMemo1 = new QPlainTextEdit(this);
    RzDBMemo1->setObjectName(QStringLiteral("RzDBMemo1"));
    RzDBMemo1->setGeometry(140, 292, 350, 90);
    RzDBMemo1->setStyleSheet(QStringLiteral("font-size:16px;background:white;"));
    FlatButton3 = MakeButton(this, QStringLiteral("FlatButton3"), QStringLiteral("确定"), PrimaryStyle());
    FlatButton3->setGeometry(330, 400, 160, 52);
    auto *cancel = MakeButton(this, QStringLiteral("Image1"), QStringLiteral("取消"), SecondaryStyle());
    cancel->setGeometry(160, 400, 160, 52);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(FlatButton3, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton3Click(); }, this); });
    // Filters the keys of the amount field. Enter saves the entry and is swallowed; any other key
    // is judged against the text it would be typed into.
    HookEdit(
        RzDBEdit2,
        [this](QChar c) {
            if (c == QLatin1Char('\r')) {
                Guard([this] { FlatButton3Click(); }, this);
                return false;
            }
            const int s = RzDBEdit2->selectionStart(), n = RzDBEdit2->selectedText().size();
            QString t = RzDBEdit2->text();
            int caret = RzDBEdit2->cursorPosition();
            // A typed key replaces the selection, so the selected part is removed from the copy
            // before the check. With "12.50" fully selected, the key is judged against an empty
            // text with the caret at 0, not against an amount that already has its decimals.
            // Without a selection the start is -1 and the text stays as it is.
            if (s >= 0 && n > 0) {
                t.remove(s, n);
                caret = s;
            }
            return cashbook::AmountKeyAccepted(t, caret, c);
        },
        nullptr);
    HookEdit(
        RzDBEdit1,
        [this](QChar c) {
            // Any character may go into the item text; only Enter is caught, to save the entry.
            if (c != QLatin1Char('\r')) return true;
            Guard([this] { FlatButton3Click(); }, this);
            return false;
        },
        nullptr);
}

// Every field is set again on each showing, so nothing typed earlier remains. An entry without a
// class starts as 支出, and an amount of 0 leaves the field empty instead of showing a zero to
// delete.
void TrcszAdd::FormShow() {
    RzDBEdit1->setText(Item.xm);
    RzDBComboBox1->setCurrentText(Item.lb.isEmpty() ? QStringLiteral("支出") : Item.lb);
    RzDBEdit2->setText(Item.je > 0 ? report::Num(Item.je) : QString());
    DateTimePicker1->setDate(QDate::fromString(Item.rqs, QStringLiteral("yyyyMMdd")));
    RzDBMemo1->setPlainText(Item.bz);
    RzDBEdit1->setFocus();
}

// Starts from a copy of Item, so values without a field of their own, such as the business date,
// are kept. Item itself stays unchanged if a check fails.
void TrcszAdd::FlatButton3Click() {
    cashbook::Entry e = Item;
    e.xm = RzDBEdit1->text().trimmed();
    e.lb = RzDBComboBox1->currentText();
    e.je = RzDBEdit2->text().trimmed().toDouble();
    e.bz = RzDBMemo1->toPlainText();
    if (e.xm.isEmpty()) {
        MessageBox(this, QStringLiteral("必须填写收支项目。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        RzDBEdit1->setFocus();
        return;
    }
    // Text that is not a number converts to 0, so this one test refuses it together with zero and
    // negative amounts. The condition is written as a negation so that a NaN is refused as well.
    if (RzDBEdit2->text().trimmed().isEmpty() || !(e.je > 0)) {
        MessageBox(this, QStringLiteral("必须填写收支金额。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        RzDBEdit2->setFocus();
        return;
    }
    // Only paying money out needs the right; income is saved without asking. On a refusal the
    // dialog stays open with the input intact.
    if (e.lb == QStringLiteral("支出") && !CheckUserRight(Session().UserNo, QStringLiteral("日常收支支付"))) return;
    cashbook::Save(ReportConn(), Session(), e);
    // Reached only when Save has not thrown. Otherwise the dialog is not accepted and the list
    // does not search again.
    Item = e;
    accept();
}

// ---- list

Trcsz::Trcsz(QWidget *parent) : TForm(parent, QStringLiteral("rcsz")) {
    setWindowTitle(QStringLiteral("收支管理"));
    SetDesignSize(1000, 680);
    closeOnEsc = true;
    setStyleSheet(QStringLiteral("Trcsz{background:%1;}").arg(QLatin1String(kPage)));
    TitleBar(this, QStringLiteral("日常收支管理"), 1000);
    Caption(this, QStringLiteral("日期："), 16, 60, 60);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setGeometry(72, 60, 150, 40);
    DateTimePicker1->setCalendarPopup(true);
    Caption(this, QStringLiteral("至"), 230, 60, 30);
    DateTimePicker2 = new QDateEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setGeometry(260, 60, 150, 40);
    DateTimePicker2->setCalendarPopup(true);
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setStyleSheet(QStringLiteral("font-size:16px;"));
    }
    Caption(this, QStringLiteral("项目："), 424, 60, 60);
    RzEdit1 = new QLineEdit(this);
    RzEdit1->setObjectName(QStringLiteral("RzEdit1"));
    RzEdit1->setGeometry(480, 60, 200, 40);
    RzEdit1->setStyleSheet(EditStyle());
    // All buttons of the list are 100 by 44. The lower row steps by 108 (16, 124, 232, 340, 448),
    // which leaves gaps of 8 pixels.
    auto button = [this](const char *name, const QString &caption, int x, int y, const QString &style) {
        QPushButton *b = MakeButton(this, QString::fromLatin1(name), caption, style);
        b->setGeometry(x, y, 100, 44);
        return b;
    };
    FlatButton5 = button("FlatButton5", QStringLiteral("查询"), 690, 58, PrimaryStyle());
    FlatButton3 = button("FlatButton3", QStringLiteral("添加"), 16, 112, PrimaryStyle());
    FlatButton1 = button("FlatButton1", QStringLiteral("修改"), 124, 112, PrimaryStyle());
    FlatButton2 = button("FlatButton2", QStringLiteral("删除"), 232, 112, WarnStyle());
    FlatButton4 = button("FlatButton4", QStringLiteral("导出数据"), 340, 112, SecondaryStyle());
    FlatButton10 = button("FlatButton10", QStringLiteral("教学视频"), 448, 112, SecondaryStyle());
    auto *close = button("Image1", QStringLiteral("关闭"), 884, 112, SecondaryStyle());
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    Model = new QStandardItemModel(this);
    DBGridEh1 = new QTableView(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setModel(Model);
    DBGridEh1->setGeometry(16, 166, 968, 380);
    // Whole rows, one at a time, because change and delete act on a single entry. Cells cannot be
    // edited in place, so changes go through the dialog and its checks.
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->setVisible(false);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(34);
    DBGridEh1->setStyleSheet(QStringLiteral("QTableView{font-size:15px;background:white;} QHeaderView::section{font-size:15px;"
                                            "background:#dbe6f3;padding:4px;}"));
    Footer = new QLabel(this);
    Footer->setObjectName(QStringLiteral("Footer"));
    Footer->setGeometry(16, 548, 968, 32);
    Footer->setStyleSheet(QStringLiteral("font-size:15px;font-weight:bold;color:%1;").arg(QLatin1String(kText)));
    auto *note = new QLabel(QStringLiteral("使用说明：日常收支用于记录营业以外的现金进出，例如从钱箱取钱购买米、煤气、文具等"
                                           "记为支出；卖废品、空瓶等收到的钱记为收入。交班和日结时会统计这些收支。"),
                            this);
    note->setWordWrap(true);
    note->setGeometry(16, 584, 968, 80);
    note->setStyleSheet(QStringLiteral("font-size:14px;color:#4b5563;"));
    connect(FlatButton5, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton5Click(); }, this); });
    connect(FlatButton3, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton3Click(); }, this); });
    connect(FlatButton1, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton1Click(); }, this); });
    connect(FlatButton2, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton2Click(); }, this); });
    connect(FlatButton4, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton4Click(); }, this); });
    connect(FlatButton10, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton10Click(); }, this); });
    HookEdit(
        RzEdit1,
        [this](QChar c) {
            // Enter in the item field starts the search, like the query button; other keys pass.
            if (c != QLatin1Char('\r')) return true;
            Guard([this] { FlatButton5Click(); }, this);
            return false;
        },
        nullptr);
}

// Each showing starts again with today and no item text. The search comes last because it reads
// these three fields.
void Trcsz::FormShow() {
    RzEdit1->clear();
    RzEdit1->setFocus();
    DateTimePicker1->setDate(qclock::Today());
    DateTimePicker2->setDate(qclock::Today());
    FlatButton5Click();
}

// Entries are uploaded when the list closes, not after each save. All three conditions must hold,
// and dataUp is tested before it is used, so without a connection closing does nothing more.
void Trcsz::FormClose() {
    if (IsInternetOnline() && Session().InternetOk && dataUp) dataUp->SyncWithInternet(0, 0);
}

void Trcsz::FlatButton5Click() {
    TADOQuery q(ReportConn());
    report::OpenQuery(q, cashbook::SearchSql(),
                      cashbook::SearchParams(DateTimePicker1->date(), DateTimePicker2->date(), RzEdit1->text()));
    // clear() removes the header labels along with the rows, so they are set again on every
    // search, and the column widths are set again further down.
    Model->clear();
    Model->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("项目"), QStringLiteral("收支类别"),
                                      QStringLiteral("金额"), QStringLiteral("日期"), QStringLiteral("备注"),
                                      QStringLiteral("时间"), QStringLiteral("操作人")});
    double sum = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        auto f = [&](const char *c) { return q.FieldByName(QString::fromLatin1(c)); };
        const double je = f("je").AsFloat();
        // Income and expense are added without a sign: a 支出 of 30 and a 收入 of 10 give 40 in the
        // footer.
        sum += je;
        QList<QStandardItem *> row;
        // The cells must follow the order of the header labels, and the id has to stay in column
        // 0, where CurrentId looks for it.
        row << new QStandardItem(f("id").AsString()) << new QStandardItem(f("xm").AsString().trimmed())
            << new QStandardItem(f("lb").AsString().trimmed()) << new QStandardItem(report::Num(je))
            << new QStandardItem(f("rqs").AsString().trimmed()) << new QStandardItem(f("bz").AsString())
            << new QStandardItem(f("sj").AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << new QStandardItem(f("czr").AsString().trimmed());
        Model->appendRow(row);
    }
    // One width per column, 960 in total, which fits the grid's 968 pixels. A new column needs an
    // entry here and a higher loop limit.
    const int widths[] = {60, 200, 90, 90, 100, 180, 170, 70};
    for (int c = 0; c < 8; ++c) DBGridEh1->setColumnWidth(c, widths[c]);
    // Selecting the first row gives change and delete an entry to work on at once. With an empty
    // result nothing is selected and CurrentId returns 0.
    if (Model->rowCount() > 0) DBGridEh1->selectRow(0);
    // The sum is rounded before it is shown, because adding doubles can leave tiny fractions of a
    // cent.
    Footer->setText(QStringLiteral("合计：    项目 ") + QString::number(Model->rowCount()) + QStringLiteral("    金额 ") +
                    report::Num(report::RoundCentsEven(sum)));
}

// Returns 0 when no row is current, and the callers take 0 as "nothing chosen". A cell that does
// not hold a number gives 0 as well.
int Trcsz::CurrentId() const {
    const QModelIndex i = DBGridEh1->currentIndex();
    if (!i.isValid()) return 0;
    return Model->item(i.row(), 0)->text().toInt();
}

// The new entry is put into the shared dialog before it opens. A cancelled dialog leaves the list
// as it is, without another search.
void Trcsz::FlatButton3Click() {
    rcszAdd->Item = cashbook::NewEntry(Session());
    if (rcszAdd->ShowModal() == QDialog::Accepted) FlatButton5Click();
}

void Trcsz::FlatButton1Click() {
    const int id = CurrentId();
    if (id == 0) {
        MessageBox(this, QStringLiteral("无内容可修改。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The entry is loaded from the database by its id rather than taken from the grid, whose cells
    // hold trimmed and formatted text.
    rcszAdd->Item = cashbook::Load(ReportConn(), id);
    if (rcszAdd->ShowModal() == QDialog::Accepted) FlatButton5Click();
}

void Trcsz::FlatButton2Click() {
    const int id = CurrentId();
    if (id == 0) {
        MessageBox(this, QStringLiteral("无内容可删除。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The second button, No, is the default, so a stray Enter does not delete. Any answer other
    // than Yes leaves the entry alone.
    if (MessageBox(this, QStringLiteral("您确定要删除吗？"), QStringLiteral("敬告"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    bool ok = false;
    // An exception is treated like a false result, so both kinds of failure lead to the same
    // message.
    try {
        ok = cashbook::Delete(ReportConn(), Session(), id);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) MessageBox(this, QStringLiteral("删除失败"), QStringLiteral("错误"), MB_OK | MB_ICONWARNING);
    // The search also runs after a failed delete, so the grid shows what the table really holds.
    FlatButton5Click();
}

void Trcsz::FlatButton4Click() {
    // Exports the grid as last searched, under a title made of brand, store and "日常收支".
    ExportGrid(DBGridEh1, Session().BrandName.trimmed() + Session().StoreName.trimmed() + QStringLiteral(" 日常收支"), this);
}

void Trcsz::FlatButton10Click() { ShowComingSoon(QStringLiteral("日常收支")); }

// Opens the list by its class name given as text, so renaming the class means changing this text
// too. The argument is not used, and the result is always true.
bool ShowCashBook(const QString &) {
    ShowOverLayer(QStringLiteral("Trcsz"), 2);
    return true;
}

// Ties the expenses command to the list window; this has to be called once before the command can
// open it.
void ConnectCashBookCommand() { ordercmd::ConnectCommand(ordercmd::kExpenses, ShowCashBook); }
