// The start-up sequence of the main window: the till's state from the
// computer, the store rows and set.ini, the schema, the business day, the
// login, the internet link, the customer devices and the ordering screen.
#include "till/StartUp.h"

#include "data/Settings.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QThread>

#include "platform/Application.h"
#include "till/BusinessDay.h"
#include "data/DataModules.h"
#include "sync/InternetGate.h"
#include "till/LaterWindows.h"
#include "till/ProgramStart.h"
#include "data/Schema.h"
#include "till/UpgradeWindow.h"
#include "till/FunctionPanel.h"
#include "access/Login.h"
#include "till/OrderingScreen.h"
#include "ui/Splash.h"
#include "ui/WindowRegistry.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"
#include "shared/StartTimes.h"

namespace startup {

QString InitialisingText() { return QStringLiteral("系统正在初始化信息..."); }

QString NameUnreadableText() {
    return QStringLiteral("无法读取您的计算机名！\r\n请检查计算机名称后再重启本软件。");
}

QString NameTooLongText(const QString &name) {
    return QStringLiteral("您的计算机名过长了！\r\n现在您的电脑名称：") + name + QStringLiteral("\r\n") +
           QStringLiteral("太长了，请修改计算机名使其在15个字符以内。") + QStringLiteral("\r\n") +
           QStringLiteral("请修改计算机名称后再重启本软件。");
}

QString OfflineMembersText() {
    return QStringLiteral(
        "系统监察到您的电脑不能上网，连接不上会员数据库（品牌的互联网数据库）：暂时不能查找会员卡，也不能用会员卡付款、"
        "充值或兑换积分；退单、反结账要退回会员卡的部分会先记下。请尽快恢复网络，恢复后会员卡即可使用，不需要重启本软件。");
}

QString SecondScreenFailedText() {
    return QStringLiteral("提示：打开电脑副屏失败。请检查副屏是否已经连接好电脑主机。");
}

// gbk::Length counts bytes, not characters: a Chinese character takes two. Seven of them and one
// Latin letter make 7 * 2 + 1 = 15 and fit; eight make 16 and do not.
bool TillNameFits(const QString &name) { return gbk::Length(name) <= 15; }

StoreIdentity ReadStoreIdentity(TADOConnection *conn) {
    const settings::StoreIdentity id = settings::ReadIdentity(conn);
    StoreIdentity s;
    s.brandName = id.brandName;
    s.storeId = id.storeId;
    s.storeName = id.storeName;
    s.brandId = id.brandId;
    return s;
}

unsigned SyncModeOf(const QString &sjtbbf) { return settings::SyncModeOf(sjtbbf); }

StoreSettings ReadStoreSettings(TADOConnection *conn) {
    const SettingsRow q = ReadSettingsRow(conn, {QStringLiteral("*")});
    // Without the row the modes would silently stay empty. The exception travels up to
    // Tqt::StartUp, which shows it and ends the program.
    if (!q.Exists()) throw EDatabaseError(QStringLiteral("setall: 没有记录"));
    StoreSettings s;
    s.takeawaySurcharge = q["dbjs"].AsFloat();
    s.shopMode = q.Text(QStringLiteral("yyms"));
    s.serviceMode = q.Text(QStringLiteral("zcms"));
    s.tableNoMode = q.Text(QStringLiteral("thms"));
    s.memberDbChoice = q.Text(QStringLiteral("hyksjk"));
    s.payId = q.Text(QStringLiteral("payid"));
    s.syncMode = SyncModeOf(q["sjtbbf"].AsString());
    return s;
}

// Blanks around the number are cut, so " 2 " gives 2, while "", "2.5" and "abc" give the fallback.
// A negative number is a whole number too: "-1" gives -1, so a caller that needs a range checks it
// itself.
int WholeNumberOr(const QString &text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

Devices ReadDevices(const QString &iniPath) {
    Devices d;
    if (!QFile::exists(iniPath)) {
        // Only the two ports need a text here: the printer names stay empty and receiptCopies
        // keeps the 1 of its declaration.
        d.receiptPort = QStringLiteral("并口");
        d.displayPort = QStringLiteral("无顾显屏");
        return d;
    }
    const TIniFile ini(iniPath);
    const QString s = QStringLiteral("szqt");
    d.receiptPrinter = ini.ReadString(s, QStringLiteral("xpjmc"));
    d.receiptCopies = WholeNumberOr(ini.ReadString(s, QStringLiteral("xpjfs")), 1);
    d.receiptPort = ini.ReadString(s, QStringLiteral("xpjdk"));
    d.displayPort = ini.ReadString(s, QStringLiteral("gxpms"));
    // An empty entry ends as the same text as a missing file, so later code meets one spelling of
    // "no display".
    if (d.displayPort.isEmpty()) d.displayPort = QStringLiteral("无顾显屏");
    d.labelPrinter = ini.ReadString(s, QStringLiteral("bqjmc"));
    return d;
}

QStringList MediaFiles(const QStringList &pictures, const QStringList &videos, const QString &windowsVersion,
                       const QString &picMov) {
    // Tested before the choice in PicMov, so on this version the videos are left out even when the
    // setting asks for videos alone.
    if (windowsVersion == QStringLiteral("6.2.9200")) return pictures;
    if (picMov == QStringLiteral("只轮换图片")) return pictures;
    if (picMov == QStringLiteral("只轮换播放视频")) return videos;
    // An empty or unknown choice lands here: the pictures first, then the videos.
    return pictures + videos;
}

QStringList FindFiles(const QString &folder, const QString &suffix) {
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        // Case is ignored, so "A.BMP" is found for ".bmp".
        if (f.endsWith(suffix, Qt::CaseInsensitive)) found << f;
    }
    // The directory iterator promises no order. Sorting by path gives the slides the same sequence
    // on each run.
    found.sort();
    return found;
}

std::function<void()> &AfterLogin() {
    // Made on first use and handed out by reference, so the program entry can assign to it however
    // early it runs. An empty function tests false, which StartUpSteps checks before the call.
    static std::function<void()> after;
    return after;
}

void PrepareMediaFolders() {
    struct Folder {
        const char *name;
        QStringList lines;
    } const folders[] = {
        {"files",
         {QStringLiteral("副屏播放文件格式说明："), QStringLiteral("图片使用bmp格式。"), QStringLiteral("视频使用wmv格式。")}},
        {"files2",
         {QStringLiteral("副屏播放对应商品图片文件格式说明："),
          QStringLiteral("图片使用bmp格式；图片名称必须和对应商品的名称一模一样。")}},
    };
    for (const Folder &f : folders) {
        const QString dir = sys::ProgramFile(QString::fromLatin1(f.name));
        QDir().mkpath(dir);
        const QString note = dir + QStringLiteral("/文件格式说明.txt");
        // A note that exists is left alone, edited or not. One that cannot be opened for writing
        // is skipped and the loop goes on with the next folder.
        if (QFile::exists(note)) continue;
        QFile out(note);
        if (!out.open(QIODevice::WriteOnly)) continue;
        for (const QString &line : f.lines) out.write(gbk::Encode(line + QStringLiteral("\r\n")));
    }
}

}  // namespace startup

using namespace startup;

void Tqt::FormShow() {
    // The window can be shown again later in the run; m_started keeps the sequence from running
    // twice.
    if (!m_started) StartUp();
}

// Hiding the window for the supermarket screen keeps the display; closing
// the window releases it.
void Tqt::closeEvent(QCloseEvent *e) {
    // Raised only around the base handler, so that a FormClose run from within it can tell a real
    // close from a hide.
    m_closing = true;
    TForm::closeEvent(e);
    m_closing = false;
    // Closing the main window ends the program, also when the exit was asked
    // for from a modal window (the navigation menu) that is still open.
    if (e->isAccepted() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(app::Terminated() ? app::ExitCode() : 0);
}

void Tqt::FormClose() {
    if (m_closing) ClosePoleDisplay();
}

void Tqt::StartUp() {
    // A step that fails without a guard of its own leaves a till without a
    // business date, a user or a screen: the error is shown and the program
    // ends, like the other start-up failures.
    m_started = true;  // once per run, whatever shows the window later
    try {
        StartUpSteps();
    } catch (const EDatabaseError &e) {
        // The message goes into the box as it is; the handler below has to take what() as UTF-8
        // bytes instead.
        ShowErrorBox(e.Message(), this);
        EndProgram();
    } catch (const std::exception &e) {
        ShowErrorBox(QString::fromUtf8(e.what()), this);
        EndProgram();
    }
}

void Tqt::EndProgram() {
    // Sets the failure status and starts the timer, then returns. The program is still running at
    // that point, so a step that calls this must also return false to keep the later steps from
    // running.
    app::Terminate(app::kExitFailure);
    exitTimer->start();
}

void Tqt::StartUpSteps() {
    const QString iniPath = sys::ProgramFile(QStringLiteral("set.ini"));
    // Handed on to StartOrderingScreen, where a missing file ticks both check boxes.
    const bool haveIni = QFile::exists(iniPath);
    const TIniFile ini(iniPath);

    if (splash) splash->SetStatus(InitialisingText());
    // On false the step has already shown its message and arranged the end.
    if (!StartTitleAndTillName()) return;
    StartScreenAndFolders();
    if (!StartDatabaseAndLogin()) return;
    if (AfterLogin()) {
        // The windows made here may ask for the end of the program themselves, hence the check of
        // Terminated after it.
        AfterLogin()();
        starttimes::Mark("windows made after the login");
        if (app::Terminated()) return;
    }
    // Has to come before the three steps below: they read MemberDbChoice, SyncMode, ShopMode and
    // ServiceMode from the session, and this step fills them from the store.
    StartSessionFromStore();
    StartInternetAndDevices(iniPath);
    StartRemindersAndDisplays(ini);
    StartOrderingScreen(ini, haveIni);
}
