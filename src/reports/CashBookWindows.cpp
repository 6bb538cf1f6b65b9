/*
 * Builds the cash book's list window and its entry dialog, and ties the list to the order command.
 * The list fills the dialog's Item, shows the dialog modally and searches again only when it was
 * accepted; the dialog itself checks and saves the entry. Both constructors create their widgets
 * first and then attach clicks and key hooks, since the hooks use the widget pointers. The grid is
 * a copy of the last search, so each change of the data is followed by a new one.
 */
#include "reports/CashBookWindows.h"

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
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Trcsz)
REGISTER_WINDOW(TrcszAdd)

using namespace touch;

namespace {
// The height of 40 equals that of the input fields, so a caption given the same y lines up with
// its field.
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
    t->setObjectName(QStringLiteral("titleBar"));
    t->setGeometry(0, 0, w, 50);
    t->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:20px;font-weight:bold;").arg(QLatin1String(kBlue)));
    // Made after the bar because later siblings lie on top; in the other order the bar would cover
    // the button and take its clicks.
    auto *close = MakeButton(window, QStringLiteral("closeButton"), QStringLiteral("✕"),
                             QStringLiteral("QPushButton{background:transparent;color:white;border:none;font-size:24px;"
                                            "font-weight:700;}QPushButton:pressed{color:#cfe3f7;}"));
    close->setGeometry(w - 56, 0, 56, 50);  // of the touch size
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
    buildFields();
    okButton = MakeButton(this, QStringLiteral("okButton"), QStringLiteral("确定"), PrimaryStyle());
    okButton->setGeometry(330, 400, 160, 52);
    auto *cancel = MakeButton(this, QStringLiteral("cancelButton"), QStringLiteral("取消"), SecondaryStyle());
    cancel->setGeometry(160, 400, 160, 52);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(okButton, &QPushButton::clicked, this, [this] { Guard([this] { okClicked(); }, this); });
    // Must come after buildFields, which creates the two edits that are hooked here.
    hookKeys();
}

// Lays the fields out at fixed places, one row every 50 pixels from y = 92. The note ends at 292 +
// 90 = 382, just above the buttons at 400, so a further row means moving the buttons and enlarging
// the design size.
void TrcszAdd::buildFields() {
    auto *group = new QLabel(QStringLiteral("收支录入"), this);
    group->setGeometry(24, 56, 200, 28);
    group->setStyleSheet(QStringLiteral("font-size:15px;font-weight:bold;color:%1;").arg(QLatin1String(kBlueDark)));
    Caption(this, QStringLiteral("收支项目："), 24, 92, 110);
    itemEdit = new QLineEdit(this);
    itemEdit->setObjectName(QStringLiteral("itemEdit"));
    itemEdit->setGeometry(140, 92, 350, 40);
    itemEdit->setStyleSheet(EditStyle());
    Caption(this, QStringLiteral("收支类别："), 24, 142, 110);
    kindChoice = new QComboBox(this);
    kindChoice->setObjectName(QStringLiteral("kindChoice"));
    // These captions are also the values stored in lb: FormShow selects by them and okClicked
    // compares with "支出", so rewording one changes the data.
    kindChoice->addItems({QStringLiteral("支出"), QStringLiteral("收入")});
    kindChoice->setGeometry(140, 142, 160, 40);
    kindChoice->setStyleSheet(QStringLiteral("font-size:16px;"));
    Caption(this, QStringLiteral("金额："), 24, 192, 110);
    amountEdit = new QLineEdit(this);
    amountEdit->setObjectName(QStringLiteral("amountEdit"));
    amountEdit->setGeometry(140, 192, 160, 40);
    amountEdit->setStyleSheet(EditStyle());
    Caption(this, QStringLiteral("元"), 308, 192, 40);
    Caption(this, QStringLiteral("日期："), 24, 242, 110);
    dateEdit = new QDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setGeometry(140, 242, 160, 40);
    // The date is fixed when the entry is made. okClicked does not read this box, and the update
    // of an existing row leaves rqs alone.
    dateEdit->setEnabled(false);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Caption(this, QStringLiteral("备注："), 24, 292, 110);
    noteEdit = new QPlainTextEdit(this);
    noteEdit->setObjectName(QStringLiteral("noteEdit"));
    noteEdit->setGeometry(140, 292, 350, 90);
    noteEdit->setStyleSheet(QStringLiteral("font-size:16px;background:white;"));
}

// A handler's result tells whether the typed character goes on into the edit. Enter is turned into
// a click on 确定 and then swallowed.
void TrcszAdd::hookKeys() {
    HookEdit(
        amountEdit,
        [this](QChar c) {
            // Enter has to be caught first, because AmountKeyAccepted lets it pass as an ordinary
            // accepted key.
            if (c == QLatin1Char('\r')) {
                Guard([this] { okClicked(); }, this);
                return false;
            }
            // A typed character replaces the selection, so the key is judged against the text that
            // remains. With "34" selected in "12.34", s is 3 and n is 2, which leaves "12." with
            // the caret at 3, and a digit passes; judged against the whole text it would be
            // refused for its two decimals. Without a selection s is -1 and the text stays whole.
            const int s = amountEdit->selectionStart(), n = amountEdit->selectedText().size();
            QString t = amountEdit->text();
            int caret = amountEdit->cursorPosition();
            if (s >= 0 && n > 0) {
                t.remove(s, n);
                caret = s;
            }
            return cashbook::AmountKeyAccepted(t, caret, c);
        },
        nullptr);
    DigitInput(amountEdit);
    HookEdit(
        itemEdit,
        [this](QChar c) {
            // The item box takes any other character. On a new entry, Enter here leads through
            // okClicked's amount check, which moves the focus on to the empty amount.
            if (c != QLatin1Char('\r')) return true;
            Guard([this] { okClicked(); }, this);
            return false;
        },
        nullptr);
}

// The caller must set Item before showing the dialog, as the fields are filled from it here. Text
// left from an earlier entry is overwritten at the same time.
void TrcszAdd::FormShow() {
    itemEdit->setText(Item.xm);
    kindChoice->setCurrentText(Item.lb.isEmpty() ? QStringLiteral("支出") : Item.lb);
    // An amount of 0, as in a new entry, is shown as an empty box so that the user need not delete
    // a zero first.
    amountEdit->setText(Item.je > 0 ? report::Num(Item.je) : QString());
    dateEdit->setDate(QDate::fromString(Item.rqs, QStringLiteral("yyyyMMdd")));
    noteEdit->setPlainText(Item.bz);
    itemEdit->setFocus();
}

void TrcszAdd::okClicked() {
    // Works on a copy, so a failed check, a refused right or an exception from Save leaves Item as
    // it was. The copy also carries the id, date, time and maker, which have no input of their own
    // here.
    cashbook::Entry e = Item;
    e.xm = itemEdit->text().trimmed();
    e.lb = kindChoice->currentText();
    e.je = amountEdit->text().trimmed().toDouble();
    e.bz = noteEdit->toPlainText();
    if (e.xm.isEmpty()) {
        MessageBox(this, QStringLiteral("必须填写收支项目。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        itemEdit->setFocus();
        return;
    }
    // Text that is no number converts to 0 and is refused like "0.00". The tests match those of
    // cashbook::Check, but here the focus also moves to the field that needs input.
    if (amountEdit->text().trimmed().isEmpty() || !(e.je > 0)) {
        MessageBox(this, QStringLiteral("必须填写收支金额。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        amountEdit->setFocus();
        return;
    }
    // The right is asked for only when the chosen kind is "支出". A refusal returns without closing,
    // so the input stays on the screen.
    if (e.lb == QStringLiteral("支出") && !CheckUserRight(Session().UserNo, QStringLiteral("日常收支支付"))) return;
    // Save comes before accept: when it throws, the dialog is not accepted and the list does not
    // search again. For a new entry Save also fills in the id, which Item then takes over.
    cashbook::Save(ReportConn(), Session(), e);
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
    buildFilters();
    buildButtons();
    buildList();

    // The button pointers have no value until the build methods above have run, so the connections
    // must stay below them.
    connect(searchButton, &QPushButton::clicked, this, [this] { Guard([this] { searchClicked(); }, this); });
    connect(addButton, &QPushButton::clicked, this, [this] { Guard([this] { addClicked(); }, this); });
    connect(changeButton, &QPushButton::clicked, this, [this] { Guard([this] { changeClicked(); }, this); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { Guard([this] { deleteClicked(); }, this); });
    connect(exportButton, &QPushButton::clicked, this, [this] { Guard([this] { exportClicked(); }, this); });
    connect(videoButton, &QPushButton::clicked, this, [this] { Guard([this] { videoClicked(); }, this); });
    // Enter in the search box runs the same search as the button; other characters pass unchanged.
    HookEdit(
        itemSearchEdit,
        [this](QChar c) {
            if (c != QLatin1Char('\r')) return true;
            Guard([this] { searchClicked(); }, this);
            return false;
        },
        nullptr);
}

void Trcsz::buildFilters() {
    Caption(this, QStringLiteral("日期："), 16, 60, 60);
    fromDate = new QDateEdit(this);
    fromDate->setObjectName(QStringLiteral("fromDate"));
    fromDate->setGeometry(72, 60, 150, 40);
    fromDate->setCalendarPopup(true);
    Caption(this, QStringLiteral("至"), 230, 60, 30);
    toDate = new QDateEdit(this);
    toDate->setObjectName(QStringLiteral("toDate"));
    toDate->setGeometry(260, 60, 150, 40);
    toDate->setCalendarPopup(true);
    for (QDateEdit *d : {fromDate, toDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setStyleSheet(QStringLiteral("font-size:16px;"));
    }
    Caption(this, QStringLiteral("项目："), 424, 60, 60);
    itemSearchEdit = new QLineEdit(this);
    itemSearchEdit->setObjectName(QStringLiteral("itemSearchEdit"));
    itemSearchEdit->setGeometry(480, 60, 200, 40);
    itemSearchEdit->setStyleSheet(EditStyle());
}

void Trcsz::buildButtons() {
    // Gives each button the same size of 100 by 44. In the lower row the x values step by 108,
    // which leaves gaps of 8, and the close button ends at 884 + 100 = 984, level with the right
    // edge of the grid.
    auto button = [this](const char *name, const QString &caption, int x, int y, const QString &style) {
        QPushButton *b = MakeButton(this, QString::fromLatin1(name), caption, style);
        b->setGeometry(x, y, 100, 44);
        return b;
    };
    searchButton = button("searchButton", QStringLiteral("查询"), 690, 58, PrimaryStyle());
    addButton = button("addButton", QStringLiteral("添加"), 16, 112, PrimaryStyle());
    changeButton = button("changeButton", QStringLiteral("修改"), 124, 112, PrimaryStyle());
    deleteButton = button("deleteButton", QStringLiteral("删除"), 232, 112, WarnStyle());
    exportButton = button("exportButton", QStringLiteral("导出数据"), 340, 112, SecondaryStyle());
    videoButton = button("videoButton", QStringLiteral("教学视频"), 448, 112, SecondaryStyle());
    auto *close = button("closeButton", QStringLiteral("关闭"), 884, 112, SecondaryStyle());
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

void Trcsz::buildList() {
    Model = new QStandardItemModel(this);
    entryGrid = new QTableView(this);
    entryGrid->setObjectName(QStringLiteral("entryGrid"));
    entryGrid->setModel(Model);
    entryGrid->setGeometry(16, 166, 968, 380);
    // Whole rows are selected, one at a time, so that change and delete have a single target
    // whichever cell was touched. Cells cannot be edited in place; changes go through the dialog
    // and its checks.
    entryGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    entryGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    entryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    entryGrid->verticalHeader()->setVisible(false);
    entryGrid->verticalHeader()->setDefaultSectionSize(34);
    entryGrid->setStyleSheet(QStringLiteral("QTableView{font-size:15px;background:white;} QHeaderView::section{font-size:15px;"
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
}

// Resets the filters at each showing, so an earlier search does not linger. The search comes last
// because it reads the boxes set here.
void Trcsz::FormShow() {
    itemSearchEdit->clear();
    itemSearchEdit->setFocus();
    fromDate->setDate(qclock::Today());
    toDate->setDate(qclock::Today());
    searchClicked();
}

void Trcsz::FormClose() {
    // Saves and deletes made in this window may have queued dates, so the sync is called once at
    // closing and not after each entry. The pointer dataUp is tested before it is used.
    if (IsInternetOnline() && Session().InternetOk && dataUp) dataUp->SyncWithInternet(0, 0);
}

// The query is opened before the grid is cleared, so if it throws, the former rows stay visible.
void Trcsz::searchClicked() {
    TADOQuery q(ReportConn());
    report::OpenQuery(q, cashbook::SearchSql(),
                      cashbook::SearchParams(fromDate->date(), toDate->date(), itemSearchEdit->text()));
    // Clearing the model removes its columns and headers along with the rows, which is why titles
    // and widths are set again on each search.
    Model->clear();
    Model->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("项目"), QStringLiteral("收支类别"),
                                      QStringLiteral("金额"), QStringLiteral("日期"), QStringLiteral("备注"),
                                      QStringLiteral("时间"), QStringLiteral("操作人")});
    double sum = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        auto f = [&](const char *c) { return q.FieldByName(QString::fromLatin1(c)); };
        const double je = f("je").AsFloat();
        // The amounts are added whatever their kind: an expense of 30 and an income of 20 show as
        // 50 in the footer.
        sum += je;
        QList<QStandardItem *> row;
        // The order of the cells must match the headers above and the widths below, and the id
        // must stay in column 0, where CurrentId reads it.
        row << new QStandardItem(f("id").AsString()) << new QStandardItem(f("xm").AsString().trimmed())
            << new QStandardItem(f("lb").AsString().trimmed()) << new QStandardItem(report::Num(je))
            << new QStandardItem(f("rqs").AsString().trimmed()) << new QStandardItem(f("bz").AsString())
            << new QStandardItem(f("sj").AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            << new QStandardItem(f("czr").AsString().trimmed());
        Model->appendRow(row);
    }
    // The widths add up to 960 and so fit the grid's 968 pixels; a wider column has to take its
    // space from another.
    const int widths[] = {60, 200, 90, 90, 100, 180, 170, 70};
    for (int c = 0; c < 8; ++c) entryGrid->setColumnWidth(c, widths[c]);
    // With the first row selected, change and delete have a target at once. Each new search
    // therefore also moves the selection back to the top.
    if (Model->rowCount() > 0) entryGrid->selectRow(0);
    // The sum is rounded once, after the loop, to clear the small errors of adding doubles: 0.1 +
    // 0.2 gives 0.30000000000000004 before rounding.
    Footer->setText(QStringLiteral("合计：    项目 ") + QString::number(Model->rowCount()) + QStringLiteral("    金额 ") +
                    report::Num(report::RoundCentsEven(sum)));
}

// Returns 0 when no row is current, as with an empty list; the callers take that as nothing to
// work on. The view's row can be used on the model directly because no sorting proxy stands
// between them.
int Trcsz::CurrentId() const {
    const QModelIndex i = entryGrid->currentIndex();
    if (!i.isValid()) return 0;
    return Model->item(i.row(), 0)->text().toInt();
}

void Trcsz::addClicked() {
    // The entry is made when the button is clicked, so its sj is the moment the dialog was opened,
    // not the moment it was saved.
    rcszAdd->Item = cashbook::NewEntry(Session());
    if (rcszAdd->ShowModal() == QDialog::Accepted) searchClicked();
}

void Trcsz::changeClicked() {
    const int id = CurrentId();
    if (id == 0) {
        MessageBox(this, QStringLiteral("无内容可修改。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The row is read again from the database instead of from the grid, which holds display text
    // from the last search and may be behind what is stored.
    rcszAdd->Item = cashbook::Load(ReportConn(), id);
    if (rcszAdd->ShowModal() == QDialog::Accepted) searchClicked();
}

void Trcsz::deleteClicked() {
    const int id = CurrentId();
    if (id == 0) {
        MessageBox(this, QStringLiteral("无内容可删除。"), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The second button, No, is the default, so pressing Enter by reflex does not delete.
    if (MessageBox(this, QStringLiteral("您确定要删除吗？"), QStringLiteral("敬告"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // An exception and a row that is already gone both end in the same message. The search
    // afterwards runs in either case, so the list shows what is really stored.
    bool ok = false;
    try {
        ok = cashbook::Delete(ReportConn(), Session(), id);
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok) MessageBox(this, QStringLiteral("删除失败"), QStringLiteral("错误"), MB_OK | MB_ICONWARNING);
    searchClicked();
}

void Trcsz::exportClicked() {
    // The grid itself is handed over, so the export has the rows of the last search, even if the
    // date boxes were changed since.
    ExportGrid(entryGrid, Session().BrandName.trimmed() + Session().StoreName.trimmed() + QStringLiteral(" 日常收支"), this);
}

void Trcsz::videoClicked() { ShowComingSoon(QStringLiteral("日常收支")); }

// The caption is not used; the parameter lets the function serve as the command's handler. The
// string is the class name registered at the top, so a renamed class needs a change here too.
bool ShowCashBook(const QString &) {
    ShowOverLayer(QStringLiteral("Trcsz"), 2);
    return true;
}

// Has to run before the expenses command can open the list through the dispatcher.
void ConnectCashBookCommand() { ordercmd::ConnectCommand(ordercmd::kExpenses, ShowCashBook); }
