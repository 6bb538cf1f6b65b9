// The simple kitchen printing setup: which printer prints each category's
// kitchen tickets, whether it cuts, and how tickets are split.
#include "backoffice/Uszdy2.h"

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
#include "ui/Ubackground.h"
#include "ui/WindowRegistry.h"

// Sets up kitchen printing in one of three modes: 1 sends all categories to one printer, 2 gives
// each category its own, 3 prints nothing. The mode is kept in set.ini and written as soon as a
// radio button is clicked, while printers and the ticket mode go to the database. A printer picked
// for a category is first held as pending, and is stored when the user leaves the row or saves.
// The functions in kitchensetup work on plain values and know nothing of the widgets; the window
// gathers a Choice for them. m_loading keeps the window's own reloads from being taken for user
// actions.
REGISTER_WINDOW(Tszdy2)

namespace kitchensetup {

// Returns 0 only when the ini file does not exist, which lets FormShow keep the radio button
// already chosen. In an existing file "2 " is trimmed and gives 2, and any text other than 1 or 2
// gives 3.
int ReadMode(const QString &iniPath) {
    if (!QFile::exists(iniPath)) return 0;
    const QString m = TIniFile(iniPath).ReadString(QStringLiteral("szqt"), QStringLiteral("cdjms")).trimmed();
    return m == QLatin1String("1") ? 1 : m == QLatin1String("2") ? 2 : 3;
}

void WriteMode(const QString &iniPath, int mode) {
    TIniFile(iniPath).WriteString(QStringLiteral("szqt"), QStringLiteral("cdjms"), QString::number(mode));
}

// Any stored value other than kSplit counts as kTotal, so the combo is given one of its own two
// items.
QString TicketMode(TADOConnection *conn) {
    return ReadSettingsRow(conn, {QStringLiteral("htdyms")}).Text(QStringLiteral("htdyms")) == kSplit ? kSplit : kTotal;
}

// Changes the printer of one category and leaves its cutter setting alone. A name that matches no
// row changes nothing.
void SetCategoryPrinter(TADOConnection *conn, const QString &category, const QString &printer) {
    conn->Execute(QStringLiteral("update bm set printer=:printer where bm=:bm"),
                  {{QStringLiteral("printer"), printer.trimmed()}, {QStringLiteral("bm"), category}});
}

// Returns the text of the refusal, or an empty string when the choice can be saved. Only mode 1
// needs a printer here, and a name made of spaces counts as none.
QString Validate(const Choice &c) {
    if (c.mode == 1 && c.printer.trimmed().isEmpty())
        return QStringLiteral("您选择了后台使用一台打印机，请从下拉菜单中选择该打印机名称。");
    return QString();
}

// Writes the whole choice in one transaction. Commit is the last step, so a statement that throws
// leaves before it is reached.
void Save(TADOConnection *conn, const Choice &c) {
    DbTransaction tx(conn);
    // The pending printer goes first because modes 1 and 3 then overwrite it along with the rest.
    // In mode 2 it is the only category written, since other rows were stored when the user left
    // them.
    if (!c.pendingCategory.isEmpty()) SetCategoryPrinter(conn, c.pendingCategory, c.pendingPrinter);
    if (c.mode == 1 || c.mode == 3) {
        const bool one = c.mode == 1;
        // There is no where clause, so this also reaches the 全部 row that the grid leaves out. Mode
        // 1 with kCutter writes the chosen printer and kCutter; mode 3 writes kNoPrint and
        // kNoCutter, whatever the combos show.
        conn->Execute(QStringLiteral("update bm set printer=:printer,printerqd=:printerqd"),
                      {{QStringLiteral("printer"), one ? c.printer.trimmed() : kNoPrint},
                       {QStringLiteral("printerqd"), one ? (c.cutter == kCutter ? kCutter : kNoCutter) : kNoCutter}});
    }
    // The ticket mode is saved in all three modes. A text other than kSplit is stored as kTotal,
    // the same rule TicketMode uses for reading.
    conn->Execute(QStringLiteral("update setall set htdyms=:htdyms where id='1'"),
                  {{QStringLiteral("htdyms"), c.ticketMode == kSplit ? kSplit : kTotal}});
    tx.Commit();
}

}  // namespace kitchensetup

// ---------------------------------------------------------------- window

namespace {
const QString kInfo = QStringLiteral("信息");

QString SetIni() { return sys::ProgramFile(QStringLiteral("set.ini")); }

QString FailureText(const QString &why) {
    return QStringLiteral("发生错误！请尝试重新操作...\r\n错误原因:<") + why.trimmed() + QStringLiteral(">") + QStringLiteral("\r\n") +
           QStringLiteral("如问题依然无法解决，请将以上错误信息和您操作的过程及数据发送给技术工程师，我们将为您提供解决方案。");
}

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

QRadioButton *Radio(QWidget *parent, const char *name, const QString &text, const QRect &r) {
    auto *b = new QRadioButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setStyleSheet(QStringLiteral("QRadioButton{font-size:17px;font-weight:bold;color:%1;background:transparent;}"
                                    "QRadioButton::indicator{width:20px;height:20px;}")
                         .arg(QString::fromLatin1(touch::kText)));
    return b;
}
}  // namespace

// Builds the controls and connects them, but loads no data: printers, mode and categories are read
// in FormShow, so each showing starts from the current state.
Tszdy2::Tszdy2(QWidget *parent) : TForm(parent) {
    setObjectName(QStringLiteral("szdy2"));
    setWindowTitle(QStringLiteral("后台打印简易设置"));
    closeOnEsc = true;
    SetDesignSize(720, 600);
    QWidget *s = DesignSurface();
    s->setStyleSheet(QStringLiteral("background:%1;").arg(QString::fromLatin1(touch::kPage)));

    RzLabel1 = Text(s, "RzLabel1", QStringLiteral("后台打印简易设置"), QRect(0, 0, 720, 48), 20);
    RzLabel1->setAlignment(Qt::AlignCenter);
    RzLabel1->setStyleSheet(QStringLiteral("background:%1;color:white;font-size:20px;font-weight:bold;").arg(QString::fromLatin1(touch::kBlue)));
    Image1 = touch::MakeButton(s, QStringLiteral("Image1"), QStringLiteral("✕"),
                               QStringLiteral("QPushButton{background:transparent;color:white;font-size:20px;border:none;}"));
    Image1->setGeometry(676, 6, 36, 36);

    RzRadioButton1 = Radio(s, "RzRadioButton1", QStringLiteral("后台使用一台打印机："), QRect(20, 62, 230, 36));
    RzComboBox1 = Combo(s, "RzComboBox1", QRect(254, 62, 250, 36));
    RzComboBox2 = Combo(s, "RzComboBox2", QRect(516, 62, 184, 36));
    // kNoCutter must stay the first item, because FormShow selects index 0 as the starting value.
    RzComboBox2->addItems({kitchensetup::kNoCutter, kitchensetup::kCutter});

    RzRadioButton2 = Radio(s, "RzRadioButton2", QStringLiteral("后台按商品类别使用多台打印机"), QRect(20, 110, 400, 36));
    RzGroupBox2 = new QWidget(s);
    RzGroupBox2->setObjectName(QStringLiteral("RzGroupBox2"));
    RzGroupBox2->setGeometry(40, 150, 660, 250);
    // The style selects by object name, so the border stays on the box and is not passed on to the
    // labels and the combo inside it.
    RzGroupBox2->setStyleSheet(QStringLiteral("#RzGroupBox2{background:white;border:1px solid #c8d3e0;border-radius:6px;}"));
    Categories = new TADOQuery(dm->conn, this, QStringLiteral("Categories"));
    // The query only feeds the grid. Changes go to bm through SetCategoryPrinter, and StorePending
    // then patches the row shown.
    Categories->ReadOnly = true;
    DBGrid1 = new QTableView(RzGroupBox2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(10, 10, 360, 230);
    BindDbGrid(DBGrid1, Categories, {{QStringLiteral("bm"), QStringLiteral("类别")}, {QStringLiteral("printer"), QStringLiteral("打印机名称")}});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->horizontalHeader()->resizeSection(0, 150);
    DBGrid1->verticalHeader()->setVisible(false);
    DBGrid1->verticalHeader()->setDefaultSectionSize(30);
    DBGrid1->setStyleSheet(QStringLiteral("QTableView{font-size:15px;selection-background-color:%1;}QHeaderView::section{font-size:15px;padding:3px;}")
                               .arg(QString::fromLatin1(touch::kBlue)));
    Text(RzGroupBox2, "Label2", QStringLiteral("类别："), QRect(384, 20, 60, 32));
    RzDBText1 = Text(RzGroupBox2, "RzDBText1", QString(), QRect(444, 20, 206, 32));
    RzDBText1->setStyleSheet(QStringLiteral("font-size:17px;font-weight:bold;background:transparent;color:%1;").arg(QString::fromLatin1(touch::kBlue)));
    Text(RzGroupBox2, "Label3", QStringLiteral("打印机名称："), QRect(384, 64, 120, 32));
    RzDBComboBox1 = Combo(RzGroupBox2, "RzDBComboBox1", QRect(384, 100, 266, 36));

    RzRadioButton3 = Radio(s, "RzRadioButton3", QStringLiteral("不使用后台打印"), QRect(20, 412, 300, 36));

    Text(s, "Label4", QStringLiteral("打印模式："), QRect(20, 466, 100, 36), 17);
    RzComboBox3 = Combo(s, "RzComboBox3", QRect(120, 466, 170, 36));
    RzComboBox3->addItems({kitchensetup::kSplit, kitchensetup::kTotal});

    RzLabel5 = Text(s, "RzLabel5", QStringLiteral("注：后台打印简易设置暂时仅支持后台使用58mm热敏打印机，其他机型请使用后台打印高级设置"),
                    QRect(20, 512, 500, 70), 14);
    RzLabel5->setWordWrap(true);
    RzLabel5->setStyleSheet(QStringLiteral("font-size:14px;color:#b45309;background:transparent;"));
    FlatButton1 = touch::MakeButton(s, QStringLiteral("FlatButton1"), QStringLiteral("保存"), touch::PrimaryStyle());
    FlatButton1->setGeometry(560, 520, 140, 56);

    // clicked and not toggled: FormShow checks a button itself, and that must not write the mode
    // back to set.ini.
    connect(RzRadioButton1, &QRadioButton::clicked, this, [this] { Guard([this] { RzRadioButton1Click(); }, this); });
    connect(RzRadioButton2, &QRadioButton::clicked, this, [this] { Guard([this] { RzRadioButton2Click(); }, this); });
    connect(RzRadioButton3, &QRadioButton::clicked, this, [this] { Guard([this] { RzRadioButton3Click(); }, this); });
    // Any change of the category's printer (list, wheel, keys) is the row's
    // edit; showing a row sets the list with its signals blocked.
    connect(RzDBComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (m_loading) return;
        Guard([this] { RzDBComboBox1Change(); }, this);
    });
    connect(FlatButton1, &QPushButton::clicked, this, [this] { Guard([this] { FlatButton1Click(); }, this); });
    connect(Image1, &QPushButton::clicked, this, [this] { close(); });
    // Leaving a category row keeps its printer.
    connect(Categories, &TADOQuery::CurrentChanged, this, [this] {
        // By the time this signal arrives the new row is current, so StorePending relies on the
        // category name noted with the edit. During a reload there is no user edit to store, and
        // the loading code shows the row itself.
        if (m_loading) return;
        Guard([this] {
            StorePending();
            ShowCurrentCategory();
        }, this);
    });
}

// With no button checked the mode is 3, the one that prints nothing.
int Tszdy2::Mode() const {
    if (RzRadioButton1->isChecked()) return 1;
    if (RzRadioButton2->isChecked()) return 2;
    return 3;
}

// Refreshes the lists of printers, then the mode, the categories and the ticket mode. The mode has
// to be set before EnableForMode reads it back through Mode().
void Tszdy2::FormShow() {
    const QStringList printers = printing::InstalledPrinters();
    RzComboBox1->clear();
    RzComboBox1->addItems(printers);
    // Filling an empty combo selects its first item. Clearing the selection makes the user name
    // the printer, as Validate refuses mode 1 without one.
    RzComboBox1->setCurrentIndex(-1);
    {
        // Without the block, filling the list would look like a choice by the user and leave a
        // pending printer for the current category.
        const QSignalBlocker block(RzDBComboBox1);
        RzDBComboBox1->clear();
        RzDBComboBox1->addItems(printers + QStringList{kitchensetup::kNoPrint});
    }
    RzComboBox2->setCurrentIndex(0);
    const int mode = kitchensetup::ReadMode(SetIni());
    // Without an ini file the button from an earlier showing stays, and mode 3 is taken only if
    // none is checked.
    if (mode) {
        RzRadioButton1->setChecked(mode == 1);
        RzRadioButton2->setChecked(mode == 2);
        RzRadioButton3->setChecked(mode == 3);
    } else if (!RzRadioButton1->isChecked() && !RzRadioButton2->isChecked() && !RzRadioButton3->isChecked()) {
        RzRadioButton3->setChecked(true);
    }
    // Drops an edit that an earlier showing left unsaved, so that it cannot be stored against the
    // reloaded list.
    m_pendingCategory.clear();
    LoadCategories();
    // Only the controls are switched here; ChooseMode would also write the ini file.
    EnableForMode(Mode());
    RzComboBox3->setCurrentText(kitchensetup::TicketMode(dm->conn));
}

void Tszdy2::FormClose() {
    // Asks for an existing window first, so that one is closed only where there is one.
    if (background2.Existing()) background2->close();
}

void Tszdy2::LoadCategories() {
    // The flag returns to its former value on leaving, also when Open throws, so a failed load
    // does not leave the window deaf to edits.
    const QScopedValueRollback<bool> loading(m_loading, true);
    // The 全部 row stands for all categories together and gets no printer of its own in this list.
    Categories->SetSQL(QStringLiteral("select * from bm where bm<>:all order by bh ASC"));
    Categories->Param(QStringLiteral("all"), QStringLiteral("全部"));
    Categories->Open();
    // Called directly, because the handler for a change of row does nothing while m_loading is
    // set.
    ShowCurrentCategory();
}

// Copies the current row into the label and the printer combo. Signals are blocked, so showing a
// stored printer does not become a pending edit.
void Tszdy2::ShowCurrentCategory() {
    const QSignalBlocker block(RzDBComboBox1);
    if (Categories->IsEmpty()) {
        RzDBText1->clear();
        RzDBComboBox1->setCurrentIndex(-1);
        return;
    }
    RzDBText1->setText(Categories->FieldByName(QStringLiteral("bm")).AsString().trimmed());
    // a printer no longer installed leaves the box empty
    RzDBComboBox1->setCurrentIndex(RzDBComboBox1->findText(Categories->FieldByName(QStringLiteral("printer")).AsString().trimmed()));
}

// Writes the held printer, if there is one, to the category it was picked for, which need not be
// the current row any more.
void Tszdy2::StorePending() {
    if (m_pendingCategory.isEmpty()) return;
    const QString category = m_pendingCategory;
    // Taken and cleared before the write, so a nested call finds nothing left to store.
    m_pendingCategory.clear();
    kitchensetup::SetCategoryPrinter(dm->conn, category, m_pendingPrinter);
    // the grid shows the stored printer
    for (int row = 0; row < Categories->RecordCount(); ++row) {
        // The noted name was trimmed, so the grid's value is trimmed too before comparing.
        if (Categories->Value(row, QStringLiteral("bm")).toString().trimmed() == category)
            Categories->SetValue(row, QStringLiteral("printer"), m_pendingPrinter);
    }
}

// Mode 1 opens the single printer and its cutter, mode 2 the category box, and mode 3 neither. The
// ticket mode stays open in all of them.
void Tszdy2::EnableForMode(int mode) {
    RzComboBox1->setEnabled(mode == 1);
    RzComboBox2->setEnabled(mode == 1);
    RzGroupBox2->setEnabled(mode == 2);
}

// The mode is written on the click itself, while the printers and the ticket mode wait for the
// save button.
void Tszdy2::ChooseMode(int mode) {
    EnableForMode(mode);
    kitchensetup::WriteMode(SetIni(), mode);
}

void Tszdy2::RzRadioButton1Click() { ChooseMode(1); }
void Tszdy2::RzRadioButton2Click() { ChooseMode(2); }
void Tszdy2::RzRadioButton3Click() { ChooseMode(3); }

void Tszdy2::RzDBComboBox1Change() {
    // Index -1 means that no printer is selected, so there is nothing to hold.
    if (Categories->IsEmpty() || RzDBComboBox1->currentIndex() < 0) return;
    // The category is noted by name together with the printer, because the current row may be
    // another one when the edit is written. A second choice on the same row replaces the first.
    m_pendingCategory = Categories->FieldByName(QStringLiteral("bm")).AsString().trimmed();
    m_pendingPrinter = RzDBComboBox1->currentText();
}

void Tszdy2::FlatButton1Click() {
    // no right of its own: the back-office right, or a manager's authorisation
    if (!AllowedOrAuthorised(kBackOfficeRight)) return;
    kitchensetup::Choice c;
    c.mode = Mode();
    c.printer = RzComboBox1->currentText();
    c.cutter = RzComboBox2->currentText();
    c.ticketMode = RzComboBox3->currentText();
    // Checked before the database is touched, so a refusal changes no data and keeps the pending
    // edit.
    const QString refusal = kitchensetup::Validate(c);
    if (!refusal.isEmpty()) {
        MessageBox(this, refusal, kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    c.pendingCategory = m_pendingCategory;
    c.pendingPrinter = m_pendingPrinter;
    try {
        kitchensetup::Save(dm->conn, c);
    } catch (const EDatabaseError &e) {
        // Returns with the pending edit still held, so pressing save again tries the same choice
        // once more.
        MessageBox(this, FailureText(e.Message()), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Cleared only after the save succeeded, and before the reload, so the same edit is not
    // written a second time when the user moves to another row.
    m_pendingCategory.clear();
    // The reload shows the printers just written but reopens the query, so the current category is
    // noted here to find its row again.
    const QString current = Categories->IsEmpty() ? QString() : Categories->FieldByName(QStringLiteral("bm")).AsString();
    LoadCategories();
    if (!current.isEmpty()) {
        // Locate moves the current row, which would run the row handler; with the flag set the row
        // is shown by the direct call instead.
        const QScopedValueRollback<bool> loading(m_loading, true);
        Categories->Locate(QStringLiteral("bm"), current);
        ShowCurrentCategory();
    }
    MessageBox(this, QStringLiteral("设置成功。"), kInfo, MB_OK | MB_ICONINFORMATION);
}

// Opens the window by its class name, which must match the name registered at the top.
void ShowKitchenPrintSetup() { ShowOverLayer(QStringLiteral("Tszdy2"), 2); }
