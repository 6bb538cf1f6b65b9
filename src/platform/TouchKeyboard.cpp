#include "platform/TouchKeyboard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/InputMethods.h"

namespace touchkb {
namespace {

struct DaemonProgram {
    QString program = QStringLiteral("ibus-daemon");
    QStringList args;
};

DaemonProgram &Daemon() {
    static DaemonProgram d;
    return d;
}

// Starts `program` as a child that the kernel ends with this process (the
// till owns it, also when it is killed). No Qt event loop runs yet.
bool StartChild(const QString &program, const QStringList &args, QString *error) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *error = program + QStringLiteral(" is not installed");
        return false;
    }
    QList<QByteArray> argv8{QFile::encodeName(path)};
    for (const QString &a : args) argv8 << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = QStringLiteral("fork failed");
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(0);  // the till ended already
        ::setpgid(0, 0);  // away from the till's terminal signals
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return true;
}

}  // namespace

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
    const quint64 low = words.last().toULongLong(&ok, 16);
    // keys 1 to 31: Esc, 1 ... 0, - =, Backspace, Tab, Q ... ], Enter, Ctrl, A, S
    return ok && (low & 0xfffffffeULL) == 0xfffffffeULL;
}

Keyboards KernelKeyboards(const QString &inputClass) {
    const QDir dir(inputClass);
    const QStringList devices = dir.entryList({QStringLiteral("input*")}, QDir::Dirs | QDir::NoDotAndDotDot);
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

InputMethodStart PrepareInputMethod(int waitMs) {
    InputMethodStart r;
    const QString set = qEnvironmentVariable("QT_IM_MODULE");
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
            QThread::msleep(50);
        }
    }
    qputenv("QT_IM_MODULE", "ibus");
    r.module = QStringLiteral("ibus");
    return r;
}

QString OnboardProgram() {
    const QString env = qEnvironmentVariable("QUILLA_ONBOARD");
    return env.isEmpty() ? QStringLiteral("onboard") : env;
}

QStringList OnboardArguments() {
    // --xid: onboard prints the id of its window, which the till embeds
    return {QStringLiteral("--xid")};
}

QStringList OnboardEnvironment(const QString &settingsFolder) {
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/etc/xdg");
    return {QStringLiteral("GSETTINGS_BACKEND=memory"), QStringLiteral("XDG_CONFIG_DIRS=%1:%2").arg(settingsFolder, dirs)};
}

QString OnboardDefaults() {
    return QStringLiteral(
        "[main]\n"
        "layout=Compact\n"
        "theme=Droid\n"
        "key-label-font=Noto Sans CJK SC\n"
        "show-status-icon=False\n"
        "xembed-onboard=False\n"
        "show-tooltips=False\n"
        "[auto-show]\n"
        "enabled=False\n"
        "[keyboard]\n"
        "audio-feedback-enabled=False\n"
        "show-secondary-labels=False\n"
        "[lockdown]\n"
        "disable-preferences=True\n"
        "disable-quit=True\n");
}

}  // namespace touchkb
