/*
 * Tells the state of a program folder's database engine from what it leaves on disk: the cluster
 * folder, the password file and the lock file. A lock held on that file means an engine is
 * serving, while its text can also record why an earlier launcher failed. FailureText writes that
 * record and FailureIn reads it back, so the two must change together.
 */
#include "shared/LocalEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace localengine {

namespace {

// What a data folder tells: a cluster, nothing, or a folder this user may
// not read (made by the server account, which makes it only for a cluster).
bool HoldsCluster(const QString &dataDir) {
    if (QFile::exists(dataDir + QStringLiteral("/PG_VERSION"))) return true;
    const QFileInfo info(dataDir);
    if (!info.isDir()) return false;
    // A folder this user cannot list or enter counts as a cluster; a readable one without
    // PG_VERSION does not.
    return ::access(QFile::encodeName(dataDir).constData(), R_OK | X_OK) != 0;
}

}  // namespace

QString EngineFolder(const QString &programDir) { return QDir(programDir).filePath(QStringLiteral("DBSql")); }

QString PasswordFile(const QString &programDir) {
    return QDir(EngineFolder(programDir)).filePath(QStringLiteral("LiteSQL.password"));
}

QString FallbackDataRoot(const QString &programDir) {
    // Hashing the whole path keeps program folders of the same name apart. The spelling of the
    // path counts, so ClusterExists resolves links first.
    const QByteArray h = QCryptographicHash::hash(programDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("/var/lib/quilla/") + QFileInfo(programDir).fileName() + QLatin1Char('-') +
           QString::fromLatin1(h);
}

bool ClusterExists(const QString &programDir) {
    // LiteSQL names the fallback after the folder as it finds it (its own
    // folder's parent, links resolved).
    const QString dir = QFileInfo(programDir).canonicalFilePath().isEmpty() ? QFileInfo(programDir).absoluteFilePath()
                                                                             : QFileInfo(programDir).canonicalFilePath();
    for (const QString &root : {EngineFolder(dir), FallbackDataRoot(dir)})
        if (HoldsCluster(root + QStringLiteral("/data"))) return true;
    return QFile::exists(PasswordFile(dir));
}

QString LockFile(const QString &programDir) {
    return QDir(EngineFolder(programDir)).filePath(QStringLiteral("LiteSQL.lock"));
}

// Not for the process that holds the lock: fcntl does not report a process's own locks, and
// closing fd would drop them.
EngineLock ServingEngine(const QString &programDir) {
    EngineLock out;
    // Only asks (F_GETLK): the lock of a launcher starting now is never in the way.
    const int fd = ::open(QFile::encodeName(LockFile(programDir)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return out;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_GETLK overwrites fl with a conflicting lock, or sets F_UNLCK when there is none. Asking
    // about a write lock makes read locks conflict too.
    if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) {
        out.pid = fl.l_pid > 0 ? fl.l_pid : 1;
        char buf[64] = {};
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        // The second line must lie within the first 63 bytes, or the engine counts as not ready.
        out.ready = n > 0 && QByteArray(buf, int(n)).split('\n').value(1).trimmed() == "ready";
    }
    ::close(fd);
    return out;
}

QByteArray LockText(const QString &programDir) {
    QFile f(LockFile(programDir));
    // a record is a few lines; more is no record of a launcher
    return f.open(QIODevice::ReadOnly) ? f.read(16384) : QByteArray();
}

EngineFailure FailureIn(const QByteArray &lockText) {
    EngineFailure out;
    const QList<QByteArray> lines = lockText.split('\n');
    const QByteArray state = lines.value(1).trimmed();
    if (!state.startsWith("failed ")) return out;
    // Skips the 7 characters of "failed ", so "failed disk" gives "disk".
    out.cause = QString::fromUtf8(state.mid(7).trimmed());
    if (out.cause.isEmpty()) out.cause = QStringLiteral("other");
    for (int i = 2; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (!line.isEmpty()) out.lines << line;
    }
    return out;
}

QByteArray FailureText(qint64 pid, const QString &cause, const QStringList &lines) {
    QByteArray t = QByteArray::number(pid) + "\nfailed " + cause.toUtf8() + '\n';
    // simplified() turns inner line breaks into spaces, so each entry is still one line when
    // FailureIn splits the text.
    for (const QString &line : lines) t += line.simplified().toUtf8() + '\n';
    return t;
}

bool PortInUse(int port) {
    // Each family is tried alone: IPV6_V6ONLY keeps the IPv6 bind from claiming the IPv4 addresses
    // as well.
    auto held = [&](int family) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;  // no such family on this computer
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        int rc;
        if (family == AF_INET) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            a.sin_port = htons(static_cast<uint16_t>(port));
            rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        } else {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_any;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            rc = ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
        // Other bind errors, such as missing rights to a low port, do not count as held. errno is
        // read before close, which may change it.
        const bool inUse = rc != 0 && errno == EADDRINUSE;
        ::close(fd);
        return inUse;
    };
    return held(AF_INET) || held(AF_INET6);
}

}  // namespace localengine
