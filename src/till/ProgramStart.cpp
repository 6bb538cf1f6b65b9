#include "till/ProgramStart.h"

#include <QDebug>

#include <QDir>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "platform/Application.h"
#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/MemberLink.h"
#include "till/OrderingScreen.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"
#include "platform/ado/ServerCheck.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "shared/LocalEngine.h"
#include "shared/StartTimes.h"
#include "ui/Palette.h"

namespace startmsg {
QString DateFormatQuestion() {
    return QStringLiteral(
        "为了让系统保持兼容性，建议您把系统短日期格式改为：yyyy-M-d\r\n按 是 由程序帮您自动更改；按 否 自己手动更改短日期格式。");
}
QString SetIniMissing() { return QStringLiteral("重要文件丢失！\r\n请重新下载本软件，或联系系统管理员解决。"); }
QString UdlMissing() { return QStringLiteral("没有找到数据库链接文件，无法链接数据库，请立即与系统管理员联系！"); }
QString EngineActivating() {
    return QStringLiteral(
        "尊敬的用户您好：\r\n检查到您还未激活数据库服务，现在系统将尝试自动激活并打开数据库；如果电脑系统有提示，请允许数据库随电脑启动和网络访问权限！\r\n请耐心等待，这可能需要一两分钟。首次使用时系统将建立数据库，完成后系统会关闭，请再次启动本软件。（数据库仅需激活一次）\r\n\r\n感谢使用！！！");
}
QString EngineWaitTitle() { return QStringLiteral("正在激活数据库"); }
QString EngineStartingTitle() { return QStringLiteral("正在启动数据库"); }
QString EngineStarting() {
    return QStringLiteral("数据库服务还没有运行，系统正在启动它，请稍候……");
}
QString EngineRecovering() {
    return QStringLiteral(
        "数据库服务已经在运行，但还没有准备好：它刚刚启动，或在断电、意外关机后正在恢复数据。系统正在等它，"
        "这可能需要几分钟，请稍候……");
}
QString ServerWaitTitle() { return QStringLiteral("正在连接数据库服务器"); }
QString ServerWait(const QString &server) {
    return QStringLiteral("这台收银机使用数据库服务器【") + server +
           QStringLiteral("】上的本店数据库。系统正在启动本机的数据库服务，并连接那台服务器，请稍候……");
}
QString EngineProgramMissing() {
    return QStringLiteral("尊敬的用户您好：\r\n系统重要文件DBSql/LiteSQL丢失，请重新安装程序，或与技术支持联系！");
}
namespace {
QString Reason(const QString &why) {
    return why.trimmed().isEmpty() ? QString() : QStringLiteral("（原因：") + why.trimmed() + QStringLiteral("）");
}
}  // namespace
QString LocalEngineUnreachable(const QString &why) {
    return QStringLiteral(
               "尊敬的用户您好：\r\n系统连接不上本机的数据库服务（程序文件夹中的DBSql/LiteSQL），现在关闭。") +
           Reason(why) +
           QStringLiteral(
               "\r\n请这样处理：\r\n1. 重新启动电脑，然后再启动本系统；\r\n"
               "2. 仍然不行时，在终端运行程序文件夹中的【DBSql/LiteSQL】，它会说明数据库为什么不能使用；\r\n"
               "3. 有困难请把它显示的内容告诉技术支持。\r\n\r\n感谢使用！！！");
}
QString ConnectFailed(const QString &server, const QString &why) {
    return QStringLiteral("尊敬的用户您好：\r\n系统连接不上数据链接文件c.udl指定的数据库服务器【") + server +
           QStringLiteral("】，现在关闭。") + Reason(why) +
           QStringLiteral(
               "\r\n请这样处理：\r\n1. 确认那台服务器的电脑已经开机，它的数据库服务正在运行，网络连通；\r\n"
               "2. 确认c.udl中的地址、用户和密码（或密码文件）与服务器的一致；\r\n"
               "3. 然后再启动本系统，有困难请与技术支持联系。\r\n\r\n感谢使用！！！");
}
QString EngineNotRunning(const QString &exeDir) {
    return QStringLiteral(
               "尊敬的用户您好：\r\n系统启动不了本机的数据库服务（程序文件夹中的DBSql/LiteSQL），现在关闭。\r\n"
               "请这样处理：\r\n1. 在终端进入文件夹【") +
           exeDir +
           QStringLiteral(
               "/DBSql】，运行【./LiteSQL】，它会说明数据库为什么不能启动；\r\n"
               "2. 按它说的处理后，再启动本系统；\r\n"
               "3. 有困难请把它显示的内容告诉技术支持。\r\n\r\n感谢使用！！！");
}
QString EngineFailed(const QString &exeDir, const QString &cause, const QStringList &lines) {
    QString what, todo;
    if (cause == QLatin1String("config")) {
        what = QStringLiteral("数据库的设置文件（postgresql.conf）中有一行数据库不接受的内容");
        todo = QStringLiteral("1. 按下面的说明，改正或删除设置文件中出错的那一行；\r\n");
    } else if (cause == QLatin1String("disk")) {
        what = QStringLiteral("存放数据库的磁盘已满");
        todo = QStringLiteral("1. 删除不需要的文件，腾出磁盘空间；\r\n");
    } else if (cause == QLatin1String("port")) {
        what = QStringLiteral("数据库要用的网络端口被另一个程序占用");
        todo = QStringLiteral("1. 关闭占用这个端口的程序，或重新启动电脑；\r\n");
    } else if (cause == QLatin1String("busy")) {
        what = QStringLiteral("另一个数据库服务程序正在使用本店的数据");
        todo = QStringLiteral("1. 重新启动电脑；\r\n");
    } else {
        what = QStringLiteral("数据库服务遇到了问题");
        todo = QStringLiteral("1. 按下面的说明处理；\r\n");
    }
    QString text =
        QStringLiteral("尊敬的用户您好：\r\n本机的数据库服务（程序文件夹中的DBSql/LiteSQL）没能启动数据库：\r\n") + what +
        QStringLiteral("。\r\n系统现在关闭。\r\n请这样处理：\r\n") + todo +
        QStringLiteral(
            "2. 然后再启动本系统，它会再次启动数据库；\r\n"
            "3. 有困难请把本窗口的内容告诉技术支持（在终端进入文件夹【") +
        exeDir + QStringLiteral("/DBSql】运行【./LiteSQL】，也会显示这些说明）。");
    if (!lines.isEmpty()) text += QStringLiteral("\r\n\r\n数据库服务的说明：\r\n") + lines.join(QStringLiteral("\r\n"));
    return text + QStringLiteral("\r\n\r\n感谢使用！！！");
}
QString ServerNotVerified(const EServerNotVerified &e) {
    const QString howToGet = QStringLiteral(
        "请在本店数据库服务器的电脑上运行【DBSql/LiteSQL --export-cert shop-server.crt】导出服务器证书，"
        "把文件复制到本机的程序文件夹，并在c.udl中写上【Server Certificate=shop-server.crt】，然后重新启动本系统。");
    switch (e.reason) {
    case EServerNotVerified::NoCertificate:
        return QStringLiteral("尊敬的用户您好：\r\n数据链接文件c.udl指向另一台电脑上的数据库服务器【") + e.server +
               QStringLiteral(
                   "】，但没有指定这台服务器的证书，系统无法确认它就是本店的数据库服务器，因此没有连接。\r\n") +
               howToGet;
    case EServerNotVerified::CertificateUnreadable:
        return QStringLiteral("尊敬的用户您好：\r\n数据链接文件c.udl指定的数据库服务器证书【") +
               QDir::toNativeSeparators(e.certificateFile) +
               QStringLiteral("】不存在或不是证书文件，系统无法确认数据库服务器的身份，因此没有连接。\r\n") + howToGet;
    case EServerNotVerified::CertificateDamaged:
        return QStringLiteral("尊敬的用户您好：\r\n数据链接文件c.udl指定的数据库服务器证书【") +
               QDir::toNativeSeparators(e.certificateFile) +
               QStringLiteral("】已损坏，无法读取，系统无法确认数据库服务器的身份，因此没有连接。"
                              "这不是数据库服务器的问题。\r\n"
                              "请在本店数据库服务器的电脑上重新运行【DBSql/LiteSQL --export-cert shop-server.crt】导出服务器证书，"
                              "把新文件复制到本机的程序文件夹替换这个文件，然后重新启动本系统。");
    case EServerNotVerified::Refused: break;
    }
    return QStringLiteral("尊敬的用户您好：\r\n数据库服务器【") + e.server +
           QStringLiteral("】出示的证书与本机保存的本店服务器证书【") + QDir::toNativeSeparators(e.certificateFile) +
           QStringLiteral(
               "】不符，系统已拒绝连接。这台服务器可能不是本店的数据库服务器，本系统现在关闭，不会开始收银。\r\n"
               "请联系系统管理员核实；如果本店服务器重新安装过数据库，请在服务器上重新导出证书"
               "（DBSql/LiteSQL --export-cert）并复制到本机。");
}
}  // namespace startmsg

namespace startup {

std::function<bool()> &EngineRuns() {
    // The folder's engine by its path (also when its file was replaced while
    // it runs), or the launcher that holds the folder's lock whatever it is.
    static std::function<bool()> runs = [] {
        const QString engine = sys::ProgramFile(QStringLiteral("DBSql/LiteSQL"));
        return sys::IsProgramRunning(engine) || sys::IsProgramRunning(engine + QStringLiteral(".exe")) ||
               localengine::ServingEngine(sys::ProgramDir()).pid > 0;
    };
    return runs;
}

static bool ServerRefused(const QString &error) {
    // libpq quotes what the server said; a server still coming up says so
    // with its own words (the code 57P03).
    if (!error.contains(QLatin1String("FATAL"))) return false;
    for (const char *notYet : {"starting up", "in recovery mode", "shutting down", "not yet accepting connections",
                               "not accepting connections"})
        if (error.contains(QLatin1String(notYet))) return false;
    return true;
}

std::function<bool(const QString &)> &EngineProbe() {
    static std::function<bool(const QString &)> probe = [](const QString &connectionString) {
        if (!EngineRuns()()) return false;
        TADOConnection conn(QStringLiteral("engine-probe"));
        conn.ConnectionString = connectionString;
        try {
            conn.Open();
        } catch (const EServerNotVerified &) {
            return true;  // a server answered but is not the one named: the open that follows says so
        } catch (const std::exception &e) {
            // A server that refuses the login answered, unless the folder's
            // engine is still setting up the roles and the database.
            const localengine::EngineLock lock = localengine::ServingEngine(sys::ProgramDir());
            const bool answered = ServerRefused(QString::fromUtf8(e.what())) && (lock.pid == 0 || lock.ready);
            qInfo("the local engine does not answer%s: %s", answered ? "" : " yet", e.what());
            return answered;
        }
        conn.Close();
        return true;
    };
    return probe;
}

namespace {
QPointer<QWidget> g_waiting;

QWidget *MakeWaitingWindow() {
    // The message stays on screen with a busy bar; the window is modal for
    // the whole application, so no input reaches the till meanwhile. Not
    // kept on top: a message box of the start comes over it.
    auto *window = new QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    window->setObjectName(QStringLiteral("EngineWait"));
    window->setWindowModality(Qt::ApplicationModal);
    window->setStyleSheet(
        QStringLiteral("#EngineWait{background:" TOUCH_WHITE ";border:2px solid #1e88e5;border-radius:8px;}"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(18);
    // frameless: the title is drawn inside the window
    auto *title = new QLabel(window);
    title->setObjectName(QStringLiteral("Title"));
    title->setStyleSheet(QStringLiteral("font-size:22px;font-weight:700;color:#1e88e5;"));
    layout->addWidget(title);
    auto *label = new QLabel(window);
    label->setObjectName(QStringLiteral("message"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("font-size:17px;color:" TOUCH_TEXT ";"));
    label->setFixedWidth(504);
    layout->addWidget(label);
    auto *bar = new QProgressBar(window);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setRange(0, 0);  // moving indicator
    bar->setTextVisible(false);
    bar->setFixedHeight(14);
    layout->addWidget(bar);
    window->setFixedWidth(560);
    return window;
}

void ShowInWaitingWindow(QWidget *window, const QString &title, const QString &text) {
    window->setWindowTitle(title);
    window->findChild<QLabel *>(QStringLiteral("Title"))->setText(title);
    auto *label = window->findChild<QLabel *>(QStringLiteral("message"));
    label->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    label->setMinimumHeight(label->heightForWidth(504));
    window->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->geometry().center() - window->rect().center());
    window->show();
    window->repaint();
    QCoreApplication::processEvents();
}
}  // namespace

WaitingWindow::WaitingWindow(const QString &title, const QString &text) : m_made(!g_waiting) {
    if (m_made) g_waiting = MakeWaitingWindow();
    ShowInWaitingWindow(g_waiting, title, text);
}

WaitingWindow::~WaitingWindow() {
    if (!m_made || !g_waiting) return;
    QWidget *window = g_waiting;
    g_waiting = nullptr;
    delete window;
}

QWidget *WaitingWindow::Window() const { return g_waiting; }

QWidget *ShownWaitingWindow() { return g_waiting && g_waiting->isVisible() ? g_waiting.data() : nullptr; }

bool WaitForEngine(const QString &connectionString, const QString &title, const QString &text,
                   const std::function<void(QWidget *)> &onTick, const std::function<void()> &startEngine,
                   localengine::EngineFailure *failure) {
    const WaitingWindow waiting(title, text);
    QWidget &window = *waiting.Window();

    // The built-in text carries the password a new cluster writes beside its
    // data once it is made: read anew at each try.
    const bool builtIn = connectionString == BuiltInConnectionString();
    const QDateTime begin = qclock::Now();
    QDateTime lastStart = begin;
    int starts = 0;
    bool ranSinceStart = false;
    // What the engine's lock file held before the last start: an engine that
    // ended since then and could not serve has left its reason there.
    const QString folder = sys::ProgramDir();
    QByteArray lockBefore = localengine::LockText(folder);
    for (;;) {
        const bool answered = EngineProbe()(builtIn ? BuiltInConnectionString() : connectionString);
        if (onTick) onTick(&window);
        if (answered) return true;
        const bool runs = EngineRuns()();
        const QDateTime now = qclock::Now();
        localengine::EngineFailure failed;
        if (!runs) {
            const QByteArray lock = localengine::LockText(folder);
            if (lock != lockBefore) failed = localengine::FailureIn(lock);
        }
        // Not running: started; started again when the one started (or found)
        // ran and ended, as a server does that cannot start yet (the
        // processes of one killed still ending). A port another program
        // holds stays held: no start mends that, so it is told at once.
        if (runs || failed.Failed()) ranSinceStart = true;
        const bool startMayHelp = failed.cause != QLatin1String("port");
        if (!runs && startEngine && starts < kEngineStarts && (starts == 0 || (ranSinceStart && startMayHelp))) {
            lockBefore = localengine::LockText(folder);
            startEngine();
            ++starts;
            lastStart = now;
            ranSinceStart = false;
        } else if (failed.Failed()) {
            // it said why it cannot serve, and no start is left: no use waiting
            if (failure) *failure = failed;
            return false;
        }
        const qint64 waited = begin.msecsTo(now);
        if (!runs && lastStart.msecsTo(now) >= kEngineWaitMs) return false;
        if (waited >= kEngineRunningWaitMs) return false;
        if (qclock::IsFixed()) {
            qclock::Advance(kEnginePollMs);
            QCoreApplication::processEvents();
        } else {
            QEventLoop loop;
            QTimer::singleShot(kEnginePollMs, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
}

}  // namespace startup

static void Info(Tqt *owner, const QString &text) {
    MessageBox(owner, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

bool CheckShortDateFormat(Tqt *owner) {
    if (sys::GetShortDateFormat() == QStringLiteral("yyyy-M-d")) return false;
    const int r = MessageBox(owner, startmsg::DateFormatQuestion(), QStringLiteral("信息"),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (r == IDYES) sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    return true;
}

bool CheckSettingsFile(Tqt *owner) {
    if (QFile::exists(sys::ProgramFile(QStringLiteral("set.ini")))) return true;
    Info(owner, startmsg::SetIniMissing());
    app::Terminate(app::kExitFailure);
    if (owner) owner->exitTimer->start();
    return false;
}

QString ChooseConnectionString(Tqt *owner) {
    TIniFile ini(sys::ProgramFile(QStringLiteral("set.ini")));
    if (ini.ReadString(QStringLiteral("sjk"), QStringLiteral("SQLbb")).isEmpty())
        ini.WriteString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("使用本地数据库"));
    const QString v = ini.ReadString(QStringLiteral("sjk"), QStringLiteral("SQLbb"));
    if (v.isEmpty() || v == QStringLiteral("使用本地数据库")) return BuiltInConnectionString();
    const QString udl = sys::ProgramFile(QStringLiteral("c.udl"));
    if (!QFile::exists(udl)) {
        Info(owner, startmsg::UdlMissing());
        app::Terminate(app::kExitFailure);
        return QString();
    }
    const QString text = QStringLiteral("FILE NAME=") + sys::ProgramDir() + QStringLiteral("\\c.udl");
    // A data link that cannot verify its server is refused before the engine
    // is even looked at (one that does not parse fails at the open).
    ServerCheck check;
    if (ReadServerCheck(text, &check, nullptr)) {
        try {
            CheckServerVerifiable(check);
        } catch (const EServerNotVerified &e) {
            qWarning().noquote() << "database server refused:" << e.Message();
            Info(owner, startmsg::ServerNotVerified(e));
            app::Terminate(app::kExitFailure);
            return QString();
        }
    }
    return text;
}

bool OpenLocalConnection(Tqt *owner, const QString &connectionString) {
    const QString exeDir = QDir::toNativeSeparators(sys::ProgramDir());
    const QString engine = sys::ProgramFile(QStringLiteral("DBSql/LiteSQL"));
    // The engine of this program folder, by its path or its lock: any
    // process with "LiteSQL" in its name is not it.
    const auto &engineRuns = startup::EngineRuns();
    const bool builtIn = connectionString == BuiltInConnectionString();
    ServerCheck check;
    const bool readable = !builtIn && ReadServerCheck(connectionString, &check, nullptr);
    // A data link naming another computer does not wait on this folder's
    // engine answering: its server is reached (or not) at the open.
    const bool servedHere = builtIn || !readable || IsThisComputer(check.host);
    auto unreachable = [&](const QString &why) {
        if (builtIn) return startmsg::LocalEngineUnreachable(why);
        return startmsg::ConnectFailed(readable ? check.ServerName() : QString(), why);
    };
    std::optional<startup::WaitingWindow> waiting;
    const bool runs = engineRuns();
    // The first start's notice (the database made, then the program ends)
    // belongs to a folder whose own engine holds the till's database and has
    // made none yet; a till on another computer's database builds nothing
    // there and goes on.
    const bool firstStart = servedHere && !localengine::ClusterExists(sys::ProgramDir());
    if (!runs && !QFile::exists(engine) && !QFile::exists(engine + QStringLiteral(".exe"))) {
        // on the first start the activation notice comes first, as it always did
        if (firstStart) Info(owner, startmsg::EngineActivating());
        Info(owner, startmsg::EngineProgramMissing());
        app::Terminate(app::kExitFailure);
        return false;
    }
    // Whatever the engine is doing, the start waits for it: not running, it
    // is started; running but not answering yet (just started by the
    // service, recovering after a power cut), it is waited for.
    if (!runs || (servedHere && !startup::EngineProbe()(connectionString))) {
        // The first start is told that the database is made and the program
        // ends; a start after the computer restarted (the database is there,
        // its engine not yet running or still coming up) only waits, and so
        // does a till on another computer's database, saying so.
        if (firstStart) Info(owner, startmsg::EngineActivating());
        const QString title = firstStart   ? startmsg::EngineWaitTitle()
                              : servedHere ? startmsg::EngineStartingTitle()
                                           : startmsg::ServerWaitTitle();
        const QString text = firstStart   ? startmsg::EngineActivating()
                             : !servedHere ? startmsg::ServerWait(check.ServerName())
                             : runs        ? startmsg::EngineRecovering()
                                           : startmsg::EngineStarting();
        // on screen until the connection stands, not only while waiting
        waiting.emplace(title, text);
        const QString program = QFile::exists(engine) ? engine : engine + QStringLiteral(".exe");
        localengine::EngineFailure failure;
        const bool answered = startup::WaitForEngine(
            connectionString, title, text, {}, [&] { sys::StartProgram(program); }, &failure);
        if (!answered && failure.Failed()) {
            qWarning().noquote() << "the local engine cannot serve the database:"
                                 << failure.lines.join(QLatin1Char(' '));
            Info(owner, startmsg::EngineFailed(exeDir, failure.cause, failure.lines));
            app::Terminate(app::kExitFailure);
            return false;
        }
        if (!answered && !engineRuns()) {
            Info(owner, startmsg::EngineNotRunning(exeDir));
            const QString dbsql = sys::ProgramFile(QStringLiteral("DBSql"));
            if (QDir(dbsql).exists()) sys::OpenFolder(dbsql);
            app::Terminate(app::kExitFailure);
            return false;
        }
        if (!answered) {
            Info(owner, unreachable(QString()));
            app::Terminate(app::kExitFailure);
            return false;
        }
    }
    try {
        dm->conn->Close();
        // a cluster made just now has its own password
        dm->conn->ConnectionString = builtIn ? BuiltInConnectionString() : connectionString;
        dm->conn->LoginPrompt = false;
        dm->conn->Open();
        // a session lost to a silent network or a restarted server (the
        // shop's server on another computer) is opened again by the next statement
        SetReopensWhenGone(*dm->conn, true);
    } catch (const EServerNotVerified &e) {
        qWarning().noquote() << "database server refused:" << e.Message();
        Info(owner, startmsg::ServerNotVerified(e));
        app::Terminate(app::kExitFailure);
        return false;
    } catch (const std::exception &e) {
        qWarning("the database connection failed: %s", e.what());
        Info(owner, unreachable(QString::fromUtf8(e.what())));
        app::Terminate(app::kExitFailure);
        return false;
    }
    return true;
}

void RunFormCreate(Tqt *owner) {
    const QStringList overrides = sys::OverridesInForce();
    if (!overrides.isEmpty()) qWarning().noquote() << "overrides in force:" << overrides.join(QLatin1Char(' '));
    // Once the question is answered the waiting window shows what the
    // program does until the database is connected: nothing else of the
    // program is on the screen before the splash.
    std::optional<startup::WaitingWindow> waiting;
    if (CheckShortDateFormat(owner)) waiting.emplace(app::Title(), QStringLiteral("系统正在初始化..."));
    if (!CheckSettingsFile(owner)) return;
    starttimes::Mark("date format and settings file checked");
    const QString cs = ChooseConnectionString(owner);
    if (app::Terminated()) return;
    if (!OpenLocalConnection(owner, cs)) return;
    starttimes::Mark("local database connected");
    // The last-bill panel gets its rounded corners from its style sheet.
}

void OpenInternetConnection(Tqt * /*owner*/) {
    const bool internetMembers = Session().MemberDbChoice == memberdb::kInternetChoice;
    if (!internetMembers && Session().SyncMode == 0) {
        BindMemberDataSets(false, false);
        return;
    }
    // Refused, never opened without the server's certificate checked.
    QString why;
    const QString text = InternetLinkConnectionString(&why);
    if (text.isEmpty()) qWarning().noquote() << "internet database link refused:" << why;
    if (memberlink::Open(text, internetMembers)) {
        BindMemberDataSets(true, internetMembers);
        // card changes of this till whose bills never stood (a till that died in between) go back
        if (internetMembers) members::SettleCardJournal();
    } else if (internetMembers) {
        // The cards stay where the store keeps them: the brand's database,
        // out of reach for now. The first card operation opens the link
        // again; until then nothing of a brand card is written here.
        BindMemberDataSets(true, true);
    } else {
        BindMemberDataSets(false, false);
    }
}
