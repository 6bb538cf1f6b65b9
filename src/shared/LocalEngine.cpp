#include "shared/LocalEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace localengine {

namespace {

// What a data folder tells: a cluster, nothing, or a folder this user may
// not read (made by the server account, which makes it only for a cluster).
bool HoldsCluster(const QString &dataDir) {
    if (QFile::exists(dataDir + QStringLiteral("/PG_VERSION"))) return true;
    const QFileInfo info(dataDir);
    if (!info.isDir()) return false;
    return ::access(QFile::encodeName(dataDir).constData(), R_OK | X_OK) != 0;
}

}  // namespace

QString EngineFolder(const QString &programDir) { return QDir(programDir).filePath(QStringLiteral("DBSql")); }

QString PasswordFile(const QString &programDir) {
    return QDir(EngineFolder(programDir)).filePath(QStringLiteral("LiteSQL.password"));
}

QString FallbackDataRoot(const QString &programDir) {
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

EngineLock ServingEngine(const QString &programDir) {
    EngineLock out;
    // Only asks (F_GETLK): the lock of a launcher starting now is never in the way.
    const int fd = ::open(QFile::encodeName(LockFile(programDir)).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return out;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK) {
        out.pid = fl.l_pid > 0 ? fl.l_pid : 1;
        char buf[64] = {};
        const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
        out.ready = n > 0 && QByteArray(buf, int(n)).split('\n').value(1).trimmed() == "ready";
    }
    ::close(fd);
    return out;
}

}  // namespace localengine
