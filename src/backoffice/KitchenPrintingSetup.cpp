// The simple kitchen printing setup: which printer prints each category's
// kitchen tickets, whether it cuts, and how tickets are split.
#include "backoffice/KitchenPrintingSetup.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTableView>

#include "access/Authorise.h"
#include "data/DataModules.h"
#include "data/SettingsRow.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "platform/printing/Printers.h"
#include "shared/IniFile.h"
#include "ui/DbControls.h"
#include "ui/TouchUi.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

REGISTER_WINDOW(Tszdy2)

namespace kitchensetup {

// A missing file gives 0, which FormShow treats as "nothing chosen yet". With the file there,
// whatever is not 1 or 2 after trimming counts as 3: " 2 " gives 2, while "7" or an absent key
// gives 3.
int ReadMode(const QString &iniPath) {
    if (!QFile::exists(iniPath)) return 0;
    const QString m = TIniFile(iniPath).ReadString(QStringLiteral("szqt"), QStringLiteral("cdjms")).trimmed();
    return m == QLatin1String("1") ? 1 : m == QLatin1String("2") ? 2 : 3;
}

// The number is stored as plain decimal text, the form ReadMode compares with.
void WriteMode(const QString &iniPath, int mode) {
    TIniFile(iniPath).WriteString(QStringLiteral("szqt"), QStringLiteral("cdjms"), QString::number(mode));
}

// Text other than kSplit, an empty column included, reads as kTotal, so the result is one of the
// two entries of printModeCombo and setCurrentText finds it.
QString TicketMode(TADOConnection *conn) {
    return ReadSettingsRow(conn, {QStringLiteral("htdyms")}).Text(QStringLiteral("htdyms")) == kSplit ? kSplit : kTotal;
}

// Touches the printer column alone: printerqd keeps its value. A category name without a row
// updates nothing and raises no error here.
void SetCategoryPrinter(TADOConnection *conn, const QString &category, const QString &printer) {
    conn->Execute(QStringLiteral("update bm set printer=:printer where bm=:bm"),
                  {{QStringLiteral("printer"), printer.trimmed()}, {QStringLiteral("bm"), category}});
}

// Only mode 1 depends on printerCombo, so modes 2 and 3 pass without a printer. The text returned
// is shown to the user as it stands.
QString Validate(const Choice &c) {
    if (c.mode == 1 && c.printer.trimmed().isEmpty())
        return QStringLiteral("您选择了后台使用一台打印机，请从下拉菜单中选择该打印机名称。");
    return QString();
}

// The order of the writes matters. The pending row goes first, so in modes 1 and 3 the update of
// the whole table overrides it, and in mode 2 it stands. With P2 pending for category A and mode 1
// saved with P1, A ends up with P1. An exception on the way leaves before Commit, so a partial
// choice is not committed.
void Save(TADOConnection *conn, const Choice &c) {
    DbTransaction tx(conn);
    if (!c.pendingCategory.isEmpty()) SetCategoryPrinter(conn, c.pendingCategory, c.pendingPrinter);
    // Mode 2 must skip this update: it has no where clause and would overwrite the printer of each
    // category with a single value. It also reaches the "全部" row, which the grid leaves out.
    if (c.mode == 1 || c.mode == 3) {
        const bool one = c.mode == 1;
        // Mode 3 writes kNoPrint and kNoCutter. In mode 1 a cutter text other than kCutter is
        // stored as kNoCutter, so the column receives only those two texts from here.
        conn->Execute(QStringLiteral("update bm set printer=:printer,printerqd=:printerqd"),
                      {{QStringLiteral("printer"), one ? c.printer.trimmed() : kNoPrint},
                       {QStringLiteral("printerqd"), one ? (c.cutter == kCutter ? kCutter : kNoCutter) : kNoCutter}});
    }
    // The ticket mode is written in all three modes, reduced to kSplit or kTotal in the same way
    // as TicketMode reads it.
    conn->Execute(QStringLiteral("update setall set htdyms=:htdyms where id='1'"),
                  {{QStringLiteral("htdyms"), c.ticketMode == kSplit ? kSplit : kTotal}});
    tx.Commit();
}

}  // namespace kitchensetup

// ---------------------------------------------------------------- window

namespace {
const QString kInfo = QStringLiteral("信息");

// FormShow reads and ChooseMode writes through this one path, so both work on the same set.ini.
QString SetIni() { return sys::ProgramFile(QStringLiteral("set.ini")); }

QString FailureText(const QString &why) {
    return QStringLiteral("发生错误！请尝试重新操作...\r\n错误原因:<") + why.trimmed() + QStringLiteral(">") + QStringLiteral("\r\n") +
           QStringLiteral("如问题依然无法解决，请将以上错误信息和您操作的过程及数据发送给技术工程师，我们将为您提供解决方案。");
}

// A caller that sets its own style sheet afterwards replaces this one whole, which is why the
// title, the current category and the note state their font size, colour and background again.
QLabel *Text(QWidget *parent, const char *name, const QString &text, const QRect &r, int px = 16) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("font-size:%1px;background:transparent;color:%2;").arg(px).arg(QString::fromLatin1(touch::kText)));
    return l;
}

QComboBox *Combo(QWidget *parent, const char *name, const QRect &r) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(r);
    c->setStyleSheet(QStringLiteral("QComboBox{font-size:16px;background:white;border:1px solid #b8c4d2;border-radius:4px;padding:2px 6px;}"));
    return c;
}

// The window is docked under the note of the back office's printing page,
// whose panel on a 1024 x 768 screen is 821 x 412: the window fits it
// whole, 保存 included, with no scrolling.
constexpr int kW = 800, kH = 408;

QRadioButton *Radio(QWidget *parent, const char *name, const QString &text, const QRect &r) {
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    // The indicator is drawn whole here: under the surface's background rule
    // the platform's own circle is not drawn, and a radio not chosen showed none.
    b->setStyleSheet(QStringLiteral(
        "QRadioButton{font-size:17px;font-weight:bold;color:" TOUCH_TEXT ";background:transparent;spacing:8px;}"
        "QRadioButton::indicator{width:18px;height:18px;border-radius:11px;border:2px solid " TOUCH_SECONDARY ";"
        "background:" TOUCH_WHITE ";}"
        "QRadioButton::indicator:checked{border-color:" TOUCH_PRIMARY ";background:qradialgradient(cx:0.5,cy:0.5,"
        "radius:0.5,fx:0.5,fy:0.5,stop:0 " TOUCH_PRIMARY ",stop:0.5 " TOUCH_PRIMARY ",stop:0.6 " TOUCH_WHITE ",stop:1 " TOUCH_WHITE ");}"
        "QRadioButton::indicator:disabled{border-color:" TOUCH_BORDER ";}"
        "QRadioButton::indicator:checked:disabled{background:qradialgradient(cx:0.5,cy:0.5,radius:0.5,fx:0.5,fy:0.5,"
        "stop:0 " TOUCH_BORDER ",stop:0.5 " TOUCH_BORDER ",stop:0.6 " TOUCH_WHITE ",stop:1 " TOUCH_WHITE ");}"));
    return b;
}
}  // namespace

// connectControls comes last because it dereferences the radios, lists, buttons and the Categories
// query that the build steps create.
Tszdy2::Tszdy2(QWidget *parent) : TForm(parent) {
    setObjectName(QStringLiteral("szdy2"));
    setWindowTitle(QStringLiteral("后台打印简易设置"));
    closeOnEsc = true;
    SetDesignSize(kW, kH);
    QWidget *s = DesignSurface();
    s->setStyleSheet(QStringLiteral("background:%1;").arg(QString::fromLatin1(touch::kPage)));
    buildTitleBar(s);
    buildOnePrinter(s);
    buildPrinterPerCategory(s);
    buildPrintMode(s);
    connectControls();
}

void Tszdy2::buildTitleBar(QWidget *s) {
    titleLabel = Text(s, "titleLabel", QStringLiteral("后台打印简易设置"), QRect(0, 0, kW, 40), 20);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:20px;font-weight:bold;").arg(QString::fromLatin1(touch::kBlue)));
    // Created after titleLabel on the same parent, so it lies above the label, which spans the
    // full width, and receives the clicks.
    closeButton = touch::MakeButton(s, QStringLiteral("closeButton"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:white;font-size:22px;border:none;}"
                                              "QPushButton:pressed{color:" TOUCH_CLOSE_PRESSED ";}"));
    // of the touch size, over the title bar's right end
    closeButton->setGeometry(kW - 56, 0, 56, touch::kTargetSize);
}

// "后台使用一台打印机": the printer and its cutter.
void Tszdy2::buildOnePrinter(QWidget *s) {
    // The three mode radios share the parent s, and Qt keeps radio buttons of one parent mutually
    // exclusive. Moving one into another container would let two be checked at once, and Mode()
    // would then report the first it finds.
    onePrinterRadio = Radio(s, "onePrinterRadio", QStringLiteral("后台使用一台打印机："), QRect(20, 50, 230, 36));
    printerCombo = Combo(s, "printerCombo", QRect(254, 50, 300, 36));
    cutterCombo = Combo(s, "cutterCombo", QRect(566, 50, 184, 36));
    // kNoCutter has to stay at index 0, the entry FormShow selects on opening.
    cutterCombo->addItems({kitchensetup::kNoCutter, kitchensetup::kCutter});
}

// "后台按商品类别使用多台打印机": the categories and the printer of each.
void Tszdy2::buildPrinterPerCategory(QWidget *s) {
    printerPerCategoryRadio =
        Radio(s, "printerPerCategoryRadio", QStringLiteral("后台按商品类别使用多台打印机"), QRect(20, 94, 400, 36));
    categoryGroup = new QWidget(s);
    categoryGroup->setObjectName(QStringLiteral("categoryGroup"));
    categoryGroup->setGeometry(40, 134, 710, 196);
    categoryGroup->setStyleSheet(QStringLiteral("#categoryGroup{background:white;border:1px solid #c8d3e0;border-radius:6px;}"));
    // The window owns the query. It is read only because a printer is changed by
    // SetCategoryPrinter with its own update statement, after which StorePending sets the value in
    // the loaded rows.
    Categories = new TADOQuery(dm->conn, this, QStringLiteral("Categories"));
    Categories->ReadOnly = true;
    categoryGrid = new QTableView(categoryGroup);
    categoryGrid->setObjectName(QStringLiteral("categoryGrid"));
    categoryGrid->setGeometry(10, 8, 380, 180);
    BindDbGrid(categoryGrid, Categories, {{QStringLiteral("bm"), QStringLiteral("类别")}, {QStringLiteral("printer"), QStringLiteral("打印机名称")}});
    categoryGrid->horizontalHeader()->setStretchLastSection(true);
    categoryGrid->horizontalHeader()->resizeSection(0, 150);
    categoryGrid->verticalHeader()->setVisible(false);
    categoryGrid->verticalHeader()->setDefaultSectionSize(30);
    categoryGrid->setStyleSheet(QStringLiteral("QTableView{font-size:15px;selection-background-color:%1;}QHeaderView::section{font-size:15px;padding:3px;}")
                               .arg(QString::fromLatin1(touch::kBlue)));
    Text(categoryGroup, "categoryCaption", QStringLiteral("类别："), QRect(404, 16, 60, 32));
    currentCategory = Text(categoryGroup, "currentCategory", QString(), QRect(464, 16, 236, 32));
    currentCategory->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;background:transparent;color:%1;").arg(QString::fromLatin1(touch::kBlue)));
    Text(categoryGroup, "printerNameCaption", QStringLiteral("打印机名称："), QRect(404, 60, 120, 32));
    categoryPrinterCombo = Combo(categoryGroup, "categoryPrinterCombo", QRect(404, 96, 296, 36));
}

// "不使用后台打印", the print mode, the note and "保存".
void Tszdy2::buildPrintMode(QWidget *s) {
    noKitchenPrintRadio = Radio(s, "noKitchenPrintRadio", QStringLiteral("不使用后台打印"), QRect(20, 338, 200, 36));

    Text(s, "printModeCaption", QStringLiteral("打印模式："), QRect(250, 338, 90, 36), 17);
    printModeCombo = Combo(s, "printModeCombo", QRect(340, 338, 170, 36));
    // These entries are the same constants Save and TicketMode compare with; other wording here
    // would be stored as kTotal.
    printModeCombo->addItems({kitchensetup::kSplit, kitchensetup::kTotal});

    notesLabel =
        Text(s, "notesLabel",
             QStringLiteral("注：后台打印简易设置暂时仅支持后台使用58mm热敏打印机，其他机型请使用后台打印高级设置"),
             QRect(20, 384, 760, 22), 14);
    notesLabel->setWordWrap(true);
    notesLabel->setStyleSheet(QStringLiteral("font-size:14px;color:#b45309;background:transparent;"));
    saveButton = touch::MakeButton(s, QStringLiteral("saveButton"), QStringLiteral("保存"), touch::PrimaryStyle());
    saveButton->setGeometry(kW - 160, 332, 140, 48);
}

void Tszdy2::connectControls() {
    // The radios are connected by clicked, not toggled: setChecked does not emit clicked, so
    // showing the stored mode in FormShow does not write set.ini again.
    connect(onePrinterRadio, &QRadioButton::clicked, this, [this] { Guard([this] { onePrinterClicked(); }, this); });
    connect(printerPerCategoryRadio, &QRadioButton::clicked, this, [this] { Guard([this] { printerPerCategoryClicked(); }, this); });
    connect(noKitchenPrintRadio, &QRadioButton::clicked, this, [this] { Guard([this] { noKitchenPrintClicked(); }, this); });
    // Any change of the category's printer (list, wheel, keys) is the row's
    // edit; showing a row sets the list with its signals blocked.
    connect(categoryPrinterCombo, &QComboBox::currentIndexChanged, this, [this] {
        // Signals of this list are blocked while a row is shown; this flag also covers changes
        // that arrive while the categories are being loaded.
        if (m_loading) return;
        Guard([this] { categoryPrinterChanged(); }, this);
    });
    connect(saveButton, &QPushButton::clicked, this, [this] { Guard([this] { saveClicked(); }, this); });
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    // Leaving a category row keeps its printer.
    connect(Categories, &TADOQuery::CurrentChanged, this, [this] {
        // Opening or locating in Categories moves the current row too. Those moves are not the
        // user leaving a row, and the code that causes them calls ShowCurrentCategory itself.
        if (m_loading) return;
        Guard([this] {
            // By now the current row is already the new one. StorePending still writes the row
            // that was left, because categoryPrinterChanged noted its name at the time of the
            // choice.
            StorePending();
            ShowCurrentCategory();
        }, this);
    });
}

// No radio checked counts as mode 3, the same fallback FormShow uses.
int Tszdy2::Mode() const {
    if (onePrinterRadio->isChecked()) return 1;
    if (printerPerCategoryRadio->isChecked()) return 2;
    return 3;
}

// Runs at each showing: refills the printer lists, restores the mode from set.ini, then loads the
// categories and the ticket mode from the database.
void Tszdy2::FormShow() {
    const QStringList printers = printing::InstalledPrinters();
    printerCombo->clear();
    printerCombo->addItems(printers);
    // Filling an empty list selects its first entry. Clearing the selection makes the user pick a
    // printer, and Validate refuses mode 1 until that is done, also when mode 1 was stored before.
    printerCombo->setCurrentIndex(-1);
    {
        // m_loading is not set yet, so without the blocker refilling the list would be taken for
        // an edit of the current category.
        const QSignalBlocker block(categoryPrinterCombo);
        categoryPrinterCombo->clear();
        // kNoPrint is offered beside the installed printers so that a single category can be left
        // unprinted in mode 2.
        categoryPrinterCombo->addItems(printers + QStringList{kitchensetup::kNoPrint});
    }
    cutterCombo->setCurrentIndex(0);
    const int mode = kitchensetup::ReadMode(SetIni());
    // With mode 0 a radio checked at an earlier showing is kept, and only if none is checked does
    // mode 3 become the default. That default is not written to set.ini until a radio is clicked.
    if (mode) {
        onePrinterRadio->setChecked(mode == 1);
        printerPerCategoryRadio->setChecked(mode == 2);
        noKitchenPrintRadio->setChecked(mode == 3);
    } else if (!onePrinterRadio->isChecked() && !printerPerCategoryRadio->isChecked() && !noKitchenPrintRadio->isChecked()) {
        noKitchenPrintRadio->setChecked(true);
    }
    // A choice left unsaved at the last showing is dropped here; otherwise the next move to
    // another row would write it.
    m_pendingCategory.clear();
    LoadCategories();
    // setChecked above did not run the click handlers, so the controls have to be matched to the
    // mode here.
    EnableForMode(Mode());
    printModeCombo->setCurrentText(kitchensetup::TicketMode(dm->conn));
}

void Tszdy2::FormClose() {
    if (background2.Existing()) background2->close();
}

// The rollback object restores the earlier value of m_loading even when Open throws, so a failed
// load does not leave the row handler switched off.
void Tszdy2::LoadCategories() {
    const QScopedValueRollback<bool> loading(m_loading, true);
    // The "全部" row is excluded, as it is not offered for a printer of its own.
    Categories->SetSQL(QStringLiteral("select * from bm where bm<>:all order by bh ASC"));
    Categories->Param(QStringLiteral("all"), QStringLiteral("全部"));
    Categories->Open();
    // The CurrentChanged handler is muted during the load, so the first row is put on display by
    // hand.
    ShowCurrentCategory();
}

// Showing a row must not count as an edit, so the list's signals are blocked until the method
// returns. An empty table clears both the name and the selection.
void Tszdy2::ShowCurrentCategory() {
    const QSignalBlocker block(categoryPrinterCombo);
    if (Categories->IsEmpty()) {
        currentCategory->clear();
        categoryPrinterCombo->setCurrentIndex(-1);
        return;
    }
    currentCategory->setText(Categories->FieldByName(QStringLiteral("bm")).AsString().trimmed());
    // a printer no longer installed leaves the box empty
    categoryPrinterCombo->setCurrentIndex(categoryPrinterCombo->findText(Categories->FieldByName(QStringLiteral("printer")).AsString().trimmed()));
}

// Writes the noted printer at once, without waiting for 保存; it runs when the user moves to another
// category. The name is cleared before the write, so a write that throws is not repeated at the
// next move, and the noted printer means nothing without its category.
void Tszdy2::StorePending() {
    if (m_pendingCategory.isEmpty()) return;
    const QString category = m_pendingCategory;
    m_pendingCategory.clear();
    kitchensetup::SetCategoryPrinter(dm->conn, category, m_pendingPrinter);
    // the grid shows the stored printer
    for (int row = 0; row < Categories->RecordCount(); ++row) {
        // The noted name was trimmed when it was taken, so the row's name is trimmed for the
        // comparison as well.
        if (Categories->Value(row, QStringLiteral("bm")).toString().trimmed() == category)
            Categories->SetValue(row, QStringLiteral("printer"), m_pendingPrinter);
    }
}

// Only the controls of the chosen mode are usable; mode 3 disables all of them. printModeCombo is
// left alone, since the ticket mode is saved in each mode.
void Tszdy2::EnableForMode(int mode) {
    printerCombo->setEnabled(mode == 1);
    cutterCombo->setEnabled(mode == 1);
    categoryGroup->setEnabled(mode == 2);
}

// The mode reaches set.ini at the click, not at 保存: kitchensetup::Save writes only to the
// database. Closing the window without saving therefore keeps the new mode but leaves the printers
// in bm as they were.
void Tszdy2::ChooseMode(int mode) {
    EnableForMode(mode);
    kitchensetup::WriteMode(SetIni(), mode);
}

void Tszdy2::onePrinterClicked() { ChooseMode(1); }
void Tszdy2::printerPerCategoryClicked() { ChooseMode(2); }
void Tszdy2::noKitchenPrintClicked() { ChooseMode(3); }

// Only one category is pending at a time. Picking P1 and then P2 on the same row leaves P2, and
// moving to another row stores it first. Index -1, shown for a printer that is not in the list, is
// no choice and leaves the stored name untouched.
void Tszdy2::categoryPrinterChanged() {
    if (Categories->IsEmpty() || categoryPrinterCombo->currentIndex() < 0) return;
    m_pendingCategory = Categories->FieldByName(QStringLiteral("bm")).AsString().trimmed();
    m_pendingPrinter = categoryPrinterCombo->currentText();
}

void Tszdy2::saveClicked() {
    // no right of its own: the back-office right, or a manager's authorisation
    if (!AllowedOrAuthorised(kBackOfficeRight)) return;
    kitchensetup::Choice c;
    c.mode = Mode();
    c.printer = printerCombo->currentText();
    c.cutter = cutterCombo->currentText();
    c.ticketMode = printModeCombo->currentText();
    // Checked before the database is touched; a refusal keeps the window open with the pending
    // choice intact.
    const QString refusal = kitchensetup::Validate(c);
    if (!refusal.isEmpty()) {
        MessageBox(this, refusal, kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Handed over in each mode, since the user may press 保存 without having left the edited row.
    c.pendingCategory = m_pendingCategory;
    c.pendingPrinter = m_pendingPrinter;
    try {
        kitchensetup::Save(dm->conn, c);
    } catch (const EDatabaseError &e) {
        // The pending choice is cleared only after success, so after a failure 保存 can be pressed
        // again with nothing lost.
        MessageBox(this, FailureText(e.Message()), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_pendingCategory.clear();
    // Taken before the reload, which opens the query anew and would lose the user's place in the
    // grid.
    const QString current = Categories->IsEmpty() ? QString() : Categories->FieldByName(QStringLiteral("bm")).AsString();
    LoadCategories();
    if (!current.isEmpty()) {
        // The flag set inside LoadCategories ended with that call. It is needed again because
        // Locate moves the current row, and for the same reason the row is then shown explicitly.
        const QScopedValueRollback<bool> loading(m_loading, true);
        Categories->Locate(QStringLiteral("bm"), current);
        ShowCurrentCategory();
    }
    MessageBox(this, QStringLiteral("设置成功。"), kInfo, MB_OK | MB_ICONINFORMATION);
}

// The window is asked for by its class name as text, the name given to REGISTER_WINDOW above, so
// renaming the class means changing this string too.
void ShowKitchenPrintSetup() { ShowOverLayer(QStringLiteral("Tszdy2"), 2); }
