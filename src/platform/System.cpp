/*
 * Answers questions about the machine (folders, computer name, processes, network, date format,
 * input methods), starts programs and replaces files. Many lookups try an environment variable
 * first and read /proc or another system source when it is empty. The path functions build on
 * ProgramDir, which DataRoot falls back to and MapWindowsPath uses for drives other than D. Lists
 * and flags in the unnamed namespace let tests replace the process list, program starts and input
 * methods; they keep their value until the matching setter changes them.
 */
#include "platform/System.h"
#include "platform/InputMethods.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QRandomGenerator>

#include <optional>

#include "shared/Gbk.h"
#include "shared/IniFile.h"

namespace sys {
namespace {
// Unset means /proc is read. A list that is set but empty is a valid answer: no process runs.
std::optional<QStringList> g_procs;
bool g_recordStarts = false;
QStringList g_starts;
QStringList g_imes;
// A flag of its own, because an empty g_imes is also a valid test list.
bool g_imesForTest = false;
// An unset variable and one set to nothing both give an empty string, so an empty override counts
// as none.
QString Env(const char *name) { return qEnvironmentVariable(name); }
}  // namespace

QString ProgramDir() {
    const QString env = Env("QUILLA_PROGRAM_DIR");
    if (!env.isEmpty()) return QDir::cleanPath(env);
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // before the application object (the settings read at start): the
    // executable's folder as well
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).path();
}

// Backslashes are turned first because the loop strips only forward slashes: "\DBSql\LiteSQL"
// becomes "DBSql/LiteSQL" and lands under ProgramDir.
QString ProgramFile(const QString &relative) {
    QString r = relative;
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (r.startsWith(QLatin1Char('/'))) r.remove(0, 1);
    return ProgramDir() + QLatin1Char('/') + r;
}

QString DataRoot() {
    const QString env = Env("QUILLA_DATA_ROOT");
    if (!env.isEmpty()) return QDir::cleanPath(env);
    return ProgramDir() + QStringLiteral("/D");
}

// "D:\DATA\x.bak" becomes "/DATA/x.bak" under DataRoot, and "c:\a.txt" becomes "C/a.txt" under
// ProgramDir. A path without a drive letter just gets its slashes turned.
QString MapWindowsPath(const QString &path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':')) {
        const QChar drive = p.at(0).toUpper();
        p = p.mid(2);
        if (drive == QLatin1Char('D')) return DataRoot() + p;
        return ProgramDir() + QLatin1Char('/') + drive + p;
    }
    return p;
}

// The override is returned as it is, while a host name is cut at its first dot and upper-cased:
// "till1.shop.local" gives "TILL1". A failing gethostname gives an empty string.
QString ComputerName() {
    const QString env = Env("QUILLA_COMPUTERNAME");
    if (!env.isEmpty()) return env;
    char buf[256] = {0};
    // One byte less than the buffer is offered, so the last zero stays as terminator even when a
    // long name is cut.
    if (gethostname(buf, sizeof buf - 1) != 0) return QString();
    QString n = QString::fromLocal8Bit(buf);
    const int dot = n.indexOf(QLatin1Char('.'));
    if (dot > 0) n = n.left(dot);
    return n.toUpper();
}

QStringList ProcessNames() {
    if (g_procs) return *g_procs;
    QStringList out;
    QDir proc(QStringLiteral("/proc"));
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &e : entries) {
        bool ok = false;
        // Process folders in /proc have numeric names; the others ("sys", "net") fail the
        // conversion.
        e.toInt(&ok);
        if (!ok) continue;
        QFile cmd(QStringLiteral("/proc/") + e + QStringLiteral("/cmdline"));
        QString name;
        if (cmd.open(QIODevice::ReadOnly)) {
            const QByteArray all = cmd.read(4096);
            // The arguments in cmdline are separated by zero bytes, so "/usr/bin/foo", zero, "-x"
            // yields "/usr/bin/foo" and then the file name "foo".
            const QByteArray argv0 = all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0'));
            name = QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
        }
        // Kernel threads have an empty cmdline, so their short name comes from comm. A process
        // that ended since the listing opens neither file and is left out.
        if (name.isEmpty()) {
            QFile comm(QStringLiteral("/proc/") + e + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly)) name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        if (!name.isEmpty()) out << name.left(260);
    }
    return out;
}

void SetProcessNamesForTest(const QStringList *names) {
    if (names) g_procs = *names;
    else g_procs.reset();
}

bool IsProcessRunning(const QString &name, bool exact) {
    const QString want = name.trimmed();
    for (const QString &p : ProcessNames()) {
        // Both comparisons respect case. With `exact` unset, "foo" also matches "foobar".
        if (exact ? p == want : p.contains(want, Qt::CaseSensitive)) return true;
    }
    return false;
}

bool IsProgramRunning(const QString &path) {
    const QString want = QFileInfo(path).absoluteFilePath();
    if (g_procs) {
        for (const QString &p : *g_procs)
            if (p == want || p == QFileInfo(want).fileName()) return true;
        return false;
    }
    // Empty when the file does not exist. That cannot cause a false match, because the paths
    // compared with it below are not empty.
    const QString real = QFileInfo(want).canonicalFilePath();
    QDir proc(QStringLiteral("/proc"));
    for (const QString &e : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        bool ok = false;
        e.toInt(&ok);
        if (!ok) continue;
        QString exe = QFileInfo(QStringLiteral("/proc/") + e + QStringLiteral("/exe")).symLinkTarget();
        if (!exe.isEmpty()) {
            // A program file replaced while it runs (an update laid over it)
            // reads "<path> (deleted)": still that program.
            if (exe.endsWith(QLatin1String(" (deleted)"))) exe.chop(10);
            // The kernel's exe link names the resolved path, hence `real`; `want` still matches
            // when the file is gone and `real` is empty.
            if (exe == real || exe == want) return true;
            // A readable link settles the question for this process, so its command line is not
            // consulted.
            continue;
        }
        // Another user's process (LiteSQL run as root): the path it was started by.
        QFile cmd(QStringLiteral("/proc/") + e + QStringLiteral("/cmdline"));
        if (!cmd.open(QIODevice::ReadOnly)) continue;
        const QByteArray all = cmd.read(4096);
        const QString argv0 = QString::fromLocal8Bit(all.left(all.indexOf('\0') < 0 ? all.size() : all.indexOf('\0')));
        // A relative argv0 depends on the other process's working folder, so just absolute ones
        // are compared.
        if (argv0.startsWith(QLatin1Char('/')) && (QDir::cleanPath(argv0) == want || QDir::cleanPath(argv0) == real))
            return true;
    }
    return false;
}

QStringList OverridesInForce() {
    QStringList out;
    const QStringList env = QProcessEnvironment::systemEnvironment().toStringList();
    for (const QString &kv : env) {
        if (!kv.startsWith(QLatin1String("QUILLA_"))) continue;
        const int eq = kv.indexOf(QLatin1Char('='));
        const QString name = kv.left(eq);
        // The name stays visible and the value is masked for a variable with PASSWORD in its name.
        out << (name.contains(QLatin1String("PASSWORD")) ? name + QStringLiteral("=***") : kv);
    }
    out.sort();
    return out;
}

bool WriteOwnerOnlyFile(const QString &path, const QByteArray &bytes, QString *error) {
    // Reads errno at the moment of the call, so callers that clean up first must put the original
    // value back.
    auto fail = [&](const QString &what) {
        if (error) *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    };
    QString tmp;
    int fd = -1;
    // EEXIST means the random name is taken and another is tried, up to 20 times; a different
    // error ends the attempt at once.
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        tmp = path + QStringLiteral(".tmp-%1-%2").arg(getpid()).arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fail(QStringLiteral("cannot create ") + tmp);
    }
    if (fd < 0) return fail(QStringLiteral("cannot create a new file beside ") + path);
    qint64 done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than offered, so `done` advances by what was taken: of
        // 10000 bytes with 4096 taken, the next call offers 5904.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            // close and unlink may overwrite errno, which `fail` still needs for the message.
            const int e = errno;
            ::close(fd);
            ::unlink(QFile::encodeName(tmp).constData());
            errno = e;
            return fail(QStringLiteral("cannot write ") + tmp);
        }
        done += n;
    }
    // fchmod sets the exact mode, since the umask can remove bits from the one given to open.
    // fsync comes before the rename, so the name does not come to point at data that has not
    // reached the disk.
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(tmp).constData());
        errno = e;
        return fail(QStringLiteral("cannot finish ") + tmp);
    }
    ::close(fd);
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // swaps the name in a single step.
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        const int e = errno;
        ::unlink(QFile::encodeName(tmp).constData());
        errno = e;
        return fail(QStringLiteral("cannot replace ") + path);
    }
    return true;
}

bool StartProgram(const QString &program, const QStringList &args) {
    if (g_recordStarts) {
        g_starts << (QStringList{program} + args).join(QLatin1Char(' '));
        return true;
    }
    // The program starts with its own folder as working directory.
    return QProcess::startDetached(program, args, QFileInfo(program).absolutePath());
}

bool OpenFolder(const QString &folder) {
    if (g_recordStarts) {
        g_starts << QStringLiteral("open-folder ") + folder;
        return true;
    }
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

void SetRecordStartsForTest(bool on) {
    // The record is emptied when switching on and also when switching off, so read RecordedStarts
    // before that.
    g_recordStarts = on;
    g_starts.clear();
}
QStringList RecordedStarts() { return g_starts; }

bool IsOnline() {
    const QString env = Env("QUILLA_ONLINE");
    // "0" means offline; another non-empty value means online.
    if (!env.isEmpty()) return env != QLatin1String("0");
    QFile f(QStringLiteral("/proc/net/route"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cols = lines[i].simplified().split(' ');
        if (cols.size() > 1 && cols[0] != "lo") return true;
    }
    return false;
}

static QString LocaleFile() {
    const QString env = Env("QUILLA_LOCALE_FILE");
    if (!env.isEmpty()) return env;
    return QDir::homePath() + QStringLiteral("/.config/quilla/locale.ini");
}

QString GetShortDateFormat() {
    const QString f = LocaleFile();
    if (!QFile::exists(f)) return QStringLiteral("yyyy/M/d");
    return TIniFile(f).ReadString(QStringLiteral("intl"), QStringLiteral("sShortDate"), QStringLiteral("yyyy/M/d"));
}

bool SetShortDateFormat(const QString &format) {
    const QString f = LocaleFile();
    // The folder may not exist before the first save; mkpath also succeeds when it does.
    QDir().mkpath(QFileInfo(f).absolutePath());
    return TIniFile(f).WriteString(QStringLiteral("intl"), QStringLiteral("sShortDate"), format);
}

QStringList InputMethods() {
    if (g_imesForTest) return g_imes;
    QStringList names;
    for (const ime::Method &m : ime::Detect().methods) names << m.name;
    return names;
}
void SetInputMethodsForTest(const QStringList &names) {
    g_imes = names;
    g_imesForTest = true;
}
void UseDesktopInputMethods() {
    g_imes.clear();
    g_imesForTest = false;
}
bool ActivateInputMethod(const QString &name) {
    // With a test list nothing is switched: the answer is whether the name is in the list.
    if (g_imesForTest) return g_imes.contains(name);
    return ime::Activate(name);
}

}  // namespace sys
