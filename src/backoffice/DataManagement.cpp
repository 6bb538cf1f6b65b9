// Data administration windows.
#include "backoffice/DataManagement.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include "access/Rights.h"
#include "backoffice/AdminStores.h"
#include "backoffice/BackOfficePages.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

// Backs up the connected database, deletes the sales of a date range and cleans out business
// records, with the dialogs that lead to each. The windows collect dates, check the user's right,
// ask for confirmation and report the outcome, while the work on the data goes to the dataadmin
// functions over the shared connection dm->conn. Handlers that touch data run inside Guard, so an
// exception they do not catch themselves passes to it. Dates leave the windows as "yyyyMMdd" texts
// made by Day, and both windows set their date boxes afresh in FormShow.
REGISTER_WINDOW(TDataClear)
REGISTER_WINDOW(Tsjgl)

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
const QString kInfo = QStringLiteral("信息");
QString ErrorText(const QString &why) { return S("发生错误！请重新操作...\r\n错误原因:") + why.trimmed(); }

QDateEdit *Picker(QWidget *parent, const char *name, const QRect &r) {
    auto *d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    d->setGeometry(r);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setStyleSheet(QStringLiteral("QDateEdit{font-size:20px;background:#ffffff;border:1px solid #c9d3df;border-radius:4px;padding-left:8px;}"
                                    "QDateEdit::drop-down{width:40px;}"));
    return d;
}
QLabel *Note(QWidget *parent, const QString &text, const QRect &r, const char *color) {
    auto *l = new QLabel(text, parent);
    l->setGeometry(r);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:16px;}").arg(QLatin1String(color)));
    return l;
}
// Fixed width with the year first, so comparing two of these texts compares the dates: 7 March
// 2024 gives "20240307", which sorts before "20240310".
QString Day(const QDateEdit *d) { return d->date().toString(QStringLiteral("yyyyMMdd")); }
}  // namespace

// Backup reports failure through its return value and fills `why` for the message. Cancelling the
// file dialog ends the procedure silently, before anything is written.
void ManualDatabaseBackup(QWidget *owner) {
    QFileDialog dlg(owner, S("数据库备份"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    dlg.selectFile(dataadmin::SuggestedBackupName());
    if (modal::RunModal(&dlg) != QDialog::Accepted) return;
    // value(0) yields an empty text when the dialog returns no file, which the next line treats
    // like a cancel.
    const QString chosen = dlg.selectedFiles().value(0);
    if (chosen.isEmpty()) return;
    // The name the dialog returns is not the final one: BackupFile makes the real target from it,
    // so `chosen` must not be handed to Backup directly.
    const QString file = dataadmin::BackupFile(chosen);
    QString why;
    // Qt stacks override cursors, so this one needs its own restore, done before either message
    // box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = dataadmin::Backup(dm->conn, file, &why);
    QApplication::restoreOverrideCursor();
    if (ok) MessageBox(nullptr, S("数据库备份成功。"), kInfo, MB_OK | MB_ICONINFORMATION);
    else MessageBox(owner, ErrorText(why), kInfo, MB_OK | MB_ICONINFORMATION);
}

// The right is checked here before the window opens and again in deleteSalesClicked, right before
// the deletion.
void OpenSalesDeletion() {
    if (!CheckUserRight(Session().UserNo, S("删除销售单"))) return;
    bopage::OpenDialog(QStringLiteral("TDataClear"), false);
}

QGroupBox *AddLocalDataGroup(QWidget *parent, const QRect &r, const QString &backupName, const QString &backupCaption) {
    auto *g = new QGroupBox(S("本机数据库"), parent);
    g->setObjectName(QStringLiteral("LocalDataGroup"));
    g->setGeometry(r);
    g->setStyleSheet(bopage::GroupStyle());
    QPushButton *b = bopage::Action(g, backupName, backupCaption, 20, 44, 200, 48);
    // The group is the context of both connections, so they end with it. Its window is looked up
    // at the click, because the parent may be placed in another window after this function
    // returns.
    QObject::connect(b, &QPushButton::clicked, g, [g] { Guard([g] { ManualDatabaseBackup(g->window()); }, g); });
    QPushButton *d = bopage::Action(g, QStringLiteral("deleteSalesButton"), S("删除销售单"), 240, 44, 200, 48);
    QObject::connect(d, &QPushButton::clicked, g, [g] { Guard([] { OpenSalesDeletion(); }, g); });
    return g;
}

// ---------------------------------------------------------------- TDataClear

TDataClear::TDataClear() : TMemberDialog(QStringLiteral("DataClear"), S("数据删除"), 640, 360) {
    titleBar = dining::TitleBar(this, 640, S("删除销售单"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });
    memberui::Caption(this, S("时间从："), QRect(20, 100, 110, 54));
    fromDate = Picker(this, "fromDate", QRect(130, 100, 190, 54));
    memberui::Caption(this, S("到"), QRect(320, 100, 60, 54));
    toDate = Picker(this, "toDate", QRect(380, 100, 190, 54));
    Note(this, S("正在点单或挂起的账单不会被删除。"), QRect(40, 170, 560, 50), "#6b7280");
    deleteSalesButton = memberui::Action(this, QStringLiteral("deleteSalesButton"), S("删除销售单"), QRect(200, 250, 240, 66), true);
    connect(deleteSalesButton, &QPushButton::clicked, this, [this] { Guard([this] { deleteSalesClicked(); }, this); });
}

// Both dates start at today on each show, so a range chosen earlier is not carried over to the
// next deletion.
void TDataClear::FormShow() {
    fromDate->setDate(qclock::Today());
    toDate->setDate(qclock::Today());
}

void TDataClear::deleteSalesClicked() {
    if (!CheckUserRight(Session().UserNo, S("删除销售单"))) return;
    // Equal dates pass and mean a single day.
    if (toDate->date() < fromDate->date()) {
        MessageBox(this, S("开始日期不能迟于结束日期"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // "No" is the default button, so a stray Enter does not delete anything; a closed box counts
    // as "No" too.
    if (MessageBox(this, S("您确定删除该日期段的销售单据吗？"), kInfo, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // Database errors are reported here and leave the window open with its dates for another try.
    // Other exceptions go on to Guard.
    try {
        dataadmin::DeleteSales(dm->conn, Day(fromDate), Day(toDate));
    } catch (const EDatabaseError &e) {
        MessageBox(this, ErrorText(e.Message()), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    MessageBox(this, S("删除成功"), kInfo, MB_OK | MB_ICONINFORMATION);
}

// ---------------------------------------------------------------- Tsjgl

Tsjgl::Tsjgl() : TMemberDialog(QStringLiteral("sjgl"), S("数据管理"), 900, 560) {
    titleBar = dining::TitleBar(this, 900, S("数据管理"), QStringLiteral("titleBar"));
    connect(titleBar, &QPushButton::clicked, this, [this] { close(); });

    // `page` is an index into the stack filled below, so the numbers passed here must follow the
    // order of the addWidget calls and the order of the buttons in Highlight.
    auto nav = [this](const char *name, const char *caption, int y, int page) {
        QPushButton *b = memberui::Action(this, QLatin1String(name), S(caption), QRect(16, y, 200, 70), false);
        b->setCheckable(true);
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton:checked{background:#0967ce;color:#ffffff;}"));
        connect(b, &QPushButton::clicked, this, [this, page] { Guard([this, page] { ShowPage(page); }, this); });
        return b;
    };
    bdl1 = nav("bdl1", "清理营业数据", 76, 0);
    backupPageButton = nav("backupPageButton", "数据库备份", 156, 1);
    initialisePageButton = nav("initialisePageButton", "系统初始化", 236, 2);

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    pages->setGeometry(232, 68, 652, 476);
    pages->setStyleSheet(QStringLiteral("#pages{background:#ffffff;border:1px solid #c9d3df;border-radius:6px;}"));

    auto *clean = new QWidget;
    clean->setObjectName(QStringLiteral("cleanPage"));
    memberui::Caption(clean, S("清理日期从："), QRect(10, 30, 150, 54));
    fromDate = Picker(clean, "fromDate", QRect(160, 30, 190, 54));
    memberui::Caption(clean, S("至："), QRect(350, 30, 60, 54));
    toDate = Picker(clean, "toDate", QRect(410, 30, 190, 54));
    Note(clean, S("清理营业数据不会影响商品信息和系统设置等基础数据，请放心使用。"), QRect(30, 110, 590, 50), "#1f2937");
    Note(clean, S("清理营业数据的过程不可逆，清理后数据不能恢复！请谨慎操作！"), QRect(30, 160, 590, 50), "#b91c1c");
    cleanProgress = new QProgressBar(clean);
    cleanProgress->setObjectName(QStringLiteral("cleanProgress"));
    cleanProgress->setGeometry(30, 240, 590, 40);
    // The same 0 to 100 scale as the percentage Cleanup reports, which cleanClicked passes on
    // unchanged.
    cleanProgress->setRange(0, 100);
    cleanProgress->setStyleSheet(QStringLiteral("QProgressBar{border:1px solid #c9d3df;border-radius:4px;background:#f3f5f8;"
                                                 "text-align:center;font-size:16px;}"
                                                 "QProgressBar::chunk{background:#089cef;}"));
    cleanButton = memberui::Action(clean, QStringLiteral("cleanButton"), S("清理营业数据"), QRect(200, 330, 250, 70), true);
    connect(cleanButton, &QPushButton::clicked, this, [this] { Guard([this] { cleanClicked(); }, this); });
    pages->addWidget(clean);

    auto *backup = new QWidget;
    backup->setObjectName(QStringLiteral("backupPage"));
    QGroupBox *g = memberui::Group(backup, QStringLiteral("backupGroup"), S("备份数据库"), QRect(20, 20, 610, 200));
    Note(g, S("手动备份系统数据库"), QRect(24, 44, 560, 40), "#1f2937");
    backupButton = memberui::Action(g, QStringLiteral("backupButton"), S("手动备份数据库"), QRect(24, 104, 250, 70), true);
    connect(backupButton, &QPushButton::clicked, this, [this] { Guard([this] { ManualDatabaseBackup(this); }, this); });
    pages->addWidget(backup);

    auto *init = new QWidget;
    init->setObjectName(QStringLiteral("initialisePage"));
    initialiseButton = memberui::Action(init, QStringLiteral("initialiseButton"), S("系统初始化"), QRect(200, 60, 250, 70), true);
    connect(initialiseButton, &QPushButton::clicked, this, [this] {
        Guard([this] { MessageBox(this, S("功能即将推出，敬请期待。"), kInfo, MB_OK | MB_ICONINFORMATION); }, this);
    });
    pages->addWidget(init);
}

// Sets all three buttons, because a click on a checkable button toggles it first: clicking the
// current page's button would otherwise leave it unchecked. For page 1 the comparisons are 0, 1
// and 2 against 1, so only backupPageButton ends up checked.
void Tsjgl::Highlight(int page) {
    int i = 0;
    for (QPushButton *b : {bdl1, backupPageButton, initialisePageButton}) b->setChecked(i++ == page);
}

void Tsjgl::ShowPage(int page) {
    pages->setCurrentIndex(page);
    Highlight(page);
}

// Returns to the cleaning page with an empty progress bar, whatever page was open last.
void Tsjgl::FormShow() {
    ShowPage(0);
    // Both ends counted, the suggested range is 31 days: on 31 March it starts on 1 March.
    fromDate->setDate(qclock::Today().addDays(-30));
    toDate->setDate(qclock::Today());
    cleanProgress->setValue(0);
}

// The dates are read once at the start, so the check and the cleanup use the same range.
void Tsjgl::cleanClicked() {
    const QString from = Day(fromDate), to = Day(toDate);
    if (!CheckUserRight(Session().UserNo, S("删除营业记录"))) return;
    if (MessageBox(this, S("注意！您确认要清理这段时间内的所有营业纪录吗？\r\n警告！该过程不可逆！所有被清理的数据将不能被恢复，请谨慎操作！"),
                   S("警告"), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // A plain text comparison is enough here because of Day's format.
    if (from > to) {
        MessageBox(this, S("清理数据开始日期不能迟于结束日期。"), kInfo, MB_OK | MB_ICONINFORMATION);
        return;
    }
    QStringList failed;
    // The button stays disabled while Cleanup runs, since the progress callback lets events
    // through in the middle of it.
    cleanButton->setEnabled(false);
    try {
        failed = dataadmin::Cleanup(dm->conn, from, to, [this](int percent) {
            cleanProgress->setValue(percent);
            // Lets the bar repaint during the cleanup, which runs in this thread. Clicks and keys
            // are held back, so the user cannot close the window or start something else halfway.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (...) {
        // Puts the window back into its usable state, then lets the exception travel on to Guard.
        cleanButton->setEnabled(true);
        cleanProgress->setValue(0);
        throw;
    }
    cleanButton->setEnabled(true);
    // A cleanup can end partly done without throwing: Cleanup then returns the names of the tables
    // that failed, and they are listed joined by "、".
    if (failed.isEmpty()) MessageBox(this, S("数据清理顺利完成！"), kInfo, MB_OK | MB_ICONINFORMATION);
    else MessageBox(this, S("数据清理未能全部完成，失败的表：") + failed.join(S("、")), kInfo, MB_OK | MB_ICONINFORMATION);
    cleanProgress->setValue(0);
}
