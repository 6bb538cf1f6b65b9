/*
 * Decides whether a touch keyboard is wanted and prepares what it needs: a session bus, an input
 * method and the settings for the keyboard program. The decision combines the configured mode with
 * the keyboards the kernel lists. The two Prepare functions start missing daemons as children,
 * wait a limited time and publish the result in this process's environment. They have to run
 * before Qt reads those variables, that is, before the application object and the first bus
 * connection.
 */
#include "platform/TouchKeyboard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/InputMethods.h"

namespace touchkb {
namespace {

struct DaemonProgram {
    QString program = QStringLiteral("ibus-daemon");
    QStringList args;
};

// The one shared instance, which SetIBusDaemonForTest replaces and PrepareInputMethod reads.
DaemonProgram &Daemon() {
    static DaemonProgram d;
    return d;
}

// Starts `program` as a child that the kernel ends with this process (the
// till owns it, also when it is killed). No Qt event loop runs yet.
bool StartChild(const QString &program, const QStringList &args, QString *error, int stdoutFd = -1) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *error = program + QStringLiteral(" is not installed");
        return false;
    }
    // argv points into these byte arrays, so argv8 must stay unchanged until the exec. Both are
    // built before fork, leaving the child nothing but system calls.
    QList<QByteArray> argv8{QFile::encodeName(path)};
    for (const QString &a : args) argv8 << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Taken before the fork: if the parent dies before prctl takes effect, no signal comes, and
    // the child notices by its changed parent id. The death signal follows the thread that forked,
    // so call this from one that lasts as long as the process.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = QStringLiteral("fork failed");
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);  // the till ended already
        ::setpgid(0, 0);                        // away from the till's terminal signals
        if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // True means the fork worked. A failing exec shows up later, as a child that exits with 127.
    return true;
}

}  // namespace

// Text other than these two, including an empty setting, means Auto.
Mode ModeOf(const QString &pmjp) {
    const QString t = pmjp.trimmed();
    if (t == QStringLiteral("总是")) return Mode::Always;
    if (t == QStringLiteral("从不")) return Mode::Never;
    return Mode::Auto;
}

bool IsFullKeyboard(const QString &keyCapabilities) {
    const QStringList words = keyCapabilities.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return false;
    bool ok = false;
    // The kernel prints the highest word first, so the last one holds keys 0 to 63. A power
    // button's "10000000000000 0" ends in 0 and fails; a last word of "fffffffffffffffe" passes.
    const quint64 low = words.last().toULongLong(&ok, 16);
    // keys 1 to 31: Esc, 1 ... 0, - =, Backspace, Tab, Q ... ], Enter, Ctrl, A, S
    return ok && (low & 0xfffffffeULL) == 0xfffffffeULL;
}

Keyboards KernelKeyboards(const QString &inputClass) {
    const QDir dir(inputClass);
    const QStringList devices = dir.entryList({QStringLiteral("input*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    // Kept apart from None: with no devices listed nothing is known about keyboards, and Wanted
    // does not show one in Auto mode.
    if (devices.isEmpty()) return Keyboards::NoInputDevices;
    for (const QString &d : devices) {
        QFile f(dir.filePath(d + QStringLiteral("/capabilities/key")));
        if (f.open(QIODevice::ReadOnly) && IsFullKeyboard(QString::fromLatin1(f.readAll()))) return Keyboards::Present;
    }
    return Keyboards::None;
}

bool Wanted(Mode mode, Keyboards keyboards) {
    switch (mode) {
    case Mode::Always: return true;
    case Mode::Never: return false;
    case Mode::Auto: return keyboards == Keyboards::None;
    }
    return false;
}

void SetIBusDaemonForTest(const QString &program, const QStringList &args) { Daemon() = {program, args}; }

// Returns an empty string when a bus address is already set or was obtained, otherwise the reason.
QString PrepareSessionBus(int waitMs) {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return QString();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return QStringLiteral("pipe failed");
    QString error;
    // dup2 clears close-on-exec on the child's standard output
    const bool started = StartChild(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")}, &error, fds[1]);
    ::close(fds[1]);
    // The parent's write end is closed by now, so a daemon that exits without printing gives end
    // of file and ends the loop before the deadline.
    QByteArray address;
    if (started) {
        const QDeadlineTimer deadline(waitMs);
        pollfd p{fds[0], POLLIN, 0};
        while (!address.contains('\n')) {
            // The limit covers the whole wait: with waitMs 5000 and 1200 ms gone, poll gets 3800.
            const int left = int(deadline.remainingTime());
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            char buf[256];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            address.append(buf, n);
        }
    }
    ::close(fds[0]);
    if (!started) return error;
    address = address.trimmed();
    if (address.isEmpty()) return QStringLiteral("the session bus did not start");
    // Children started later, such as the IBus daemon, inherit the address too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return QString();
}

// On success `module` is filled. On failure it stays empty and `error` has the reason; after a
// timeout `started` is still true, as the daemon was launched.
InputMethodStart PrepareInputMethod(int waitMs) {
    InputMethodStart r;
    const QString set = qEnvironmentVariable("QT_IM_MODULE");
    // A module chosen from outside is kept, and no daemon is started.
    if (!set.isEmpty()) {
        r.module = set;
        return r;
    }
    if (ime::IBusAddressFile().isEmpty()) {
        r.error = QStringLiteral("no display");
        return r;
    }
    if (!ime::IBusServes()) {
        if (!StartChild(Daemon().program, Daemon().args, &r.error)) return r;
        r.started = true;
        const QDeadlineTimer deadline(waitMs);
        while (!ime::IBusServes()) {
            if (deadline.hasExpired()) {
                r.error = QStringLiteral("IBus did not start within %1 ms").arg(waitMs);
                return r;
            }
            // Polls every 50 ms, as the daemon gives no signal here when it is ready.
            QThread::msleep(50);
        }
    }
    qputenv("QT_IM_MODULE", "ibus");
    r.module = QStringLiteral("ibus");
    return r;
}

QString OnboardProgram() { return QStringLiteral("onboard"); }

QStringList OnboardArguments() {
    // -m: the till's own keyboard beside any the desktop runs
    return {QStringLiteral("-m")};
}

QStringList OnboardEnvironment(const QString &settingsFolder) {
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    // /etc/xdg is the standard's default for an unset variable. It has to be named, because
    // setting the variable replaces the default.
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    // The memory backend keeps the user's stored settings out of it. Earlier folders take
    // precedence: "/tmp/kb" gives "/tmp/kb:/etc/xdg".
    return {QStringLiteral("GSETTINGS_BACKEND=memory"),
            QStringLiteral("XDG_CONFIG_DIRS=%1:%2").arg(settingsFolder, dirs)};
}

QString OnboardDefaults(const QRect &where) {
    // Each arg call fills the lowest marker left, so the order must stay x, y, width, height. A
    // rectangle at 0,500 of 1280 by 300 ends as x=0, y=500, width=1280, height=300.
    return QStringLiteral(
        "[main]\n"
        "layout=Compact\n"
        "theme=Droid\n"
        "key-label-font=Noto Sans CJK SC\n"
        "show-status-icon=False\n"
        "show-tooltips=False\n"
        "[window]\n"
        "force-to-top=True\n"
        "window-decoration=False\n"
        "[auto-show]\n"
        "enabled=False\n"
        "[keyboard]\n"
        "audio-feedback-enabled=False\n"
        "show-secondary-labels=False\n"
        "[lockdown]\n"
        "disable-preferences=True\n"
        "disable-quit=True\n"
        "[window.landscape]\n"
        "x=%1\ny=%2\nwidth=%3\nheight=%4\n")
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height());
}

}  // namespace touchkb
