/*
 * Dumps the till's database with pg_dump into a fixed file and a dated one, and clears out old
 * dated files once today's exists. DumpDatabase asks the server for its version, picks a pg_dump
 * of that version, lets it write to a ".part" file and hands that to CommitFile, which flushes it
 * and renames it into place. AutoBackupDatabase runs this for the fixed file, then copies the
 * result to the dated name or dumps a second time. Errors travel up as text through the error
 * pointers, and the overload without arguments shows the final one in a box.
 */
#include "data/AutoBackup.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "data/DataModules.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/Clock.h"

Q_LOGGING_CATEGORY(lcBackup, "quilla.backup")

namespace backup {

namespace {

// Works for files and folders alike: fsync needs just an open descriptor, so read-only access is
// enough, and the caller adds O_DIRECTORY for a folder.
bool SyncPath(const QString &path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool CommitFile(const QString &part, const QString &target, QString *error) {
    QString why;
    // The data has to reach the disk before the rename. In the other order a power cut could leave
    // the target name on a file whose contents were never written. The rename replaces the target
    // in one step, so a reader finds either the old file or the new one; for this both names must
    // be on the same file system, hence the ".part" beside the target.
    if (!SyncPath(part, O_RDONLY)) why = QStringLiteral("cannot flush ") + part;
    else if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
        why = QStringLiteral("cannot replace ") + target;
    else SyncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);  // the rename itself on disk
    if (why.isEmpty()) return true;
    if (error) *error = why;
    return false;
}

bool CopyDurably(const QString &source, const QString &target, QString *error) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a ".part" left by an interrupted run would make every
    // later copy fail.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        if (error) *error = QStringLiteral("cannot copy %1 to %2").arg(source, part);
        QFile::remove(part);
        return false;
    }
    if (CommitFile(part, target, error)) return true;
    QFile::remove(part);
    return false;
}

int ServerMajorVersion(const ConnInfo &db, const LibpqTls &tls) {
    // A fresh connection name for each call keeps this probe apart from the program's other Qt
    // connections, since adding a name twice replaces the earlier connection.
    const QString name = QStringLiteral("backupversion-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int major = 0;
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase, which requires that nothing still uses the connection.
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        c.setHostName(db.host);
        c.setPort(db.port);
        c.setDatabaseName(db.database.toLower());
        c.setUserName(db.user);
        c.setPassword(db.password);
        QString options = QStringLiteral("connect_timeout=10");
        for (const QString &o : LinkSilenceOptions()) options += QLatin1Char(';') + o;
        if (!tls.sslmode.isEmpty()) options += QStringLiteral(";sslmode=") + tls.sslmode;
        if (!tls.rootCert.isEmpty()) options += QStringLiteral(";sslrootcert='%1'").arg(tls.rootCert);
        c.setConnectOptions(options);
        if (c.open()) {
            QSqlQuery q(c);
            // The server reports one number, such as 150004 for 15.4; the integer division by
            // 10000 leaves 15. If the connection or the query fails, major stays 0.
            if (q.exec(QStringLiteral("show server_version_num")) && q.next()) major = q.value(0).toInt() / 10000;
            c.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return major;
}

int ToolMajorVersion(const QString &program) {
    QProcess p;
    p.start(program, {QStringLiteral("--version")});
    // waitForFinished is also false when the program could not be started, so a missing program, a
    // hang of ten seconds and an error exit all end as version 0.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return 0;
    // "pg_dump (PostgreSQL) 15.5 (Debian 15.5-0+deb12u1)"
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\(PostgreSQL\\)\\s+(\\d+)")).match(QString::fromLocal8Bit(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString PgToolFor(const QString &name, int serverMajor, QString *error, const QString &libRoot) {
    const QString dir = qEnvironmentVariable("QUILLA_PG_BIN");
    // A folder set in the environment wins without any version check or test that the program
    // exists.
    if (!dir.isEmpty()) return QDir(dir).filePath(name);
    if (serverMajor <= 0) return PgTool(name);  // the server cannot be asked: the dump says why it fails
    // For pg_dump and server version 15 this gives /usr/lib/postgresql/15/bin/pg_dump under the
    // default root.
    const QString own = QDir(libRoot).filePath(QStringLiteral("%1/bin/").arg(serverMajor) + name);
    if (QFile::exists(own)) return own;
    const QString onPath = QStandardPaths::findExecutable(name);
    // The program on the PATH is run once to learn its version, and it counts just when the major
    // versions are equal.
    if (!onPath.isEmpty() && ToolMajorVersion(onPath) == serverMajor) return onPath;
    if (error) *error = QStringLiteral("no %1 of PostgreSQL %2 (the server's version) is installed").arg(name).arg(serverMajor);
    return QString();
}

QString FailureText(const QString &why) {
    return QStringLiteral("退出时自动备份数据库没有成功，以前的备份文件都已保留。\r\n错误原因:") + why.trimmed();
}

QString PgTool(const QString &name) {
    const QString dir = qEnvironmentVariable("QUILLA_PG_BIN");
    if (!dir.isEmpty()) return QDir(dir).filePath(name);
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return onPath;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, because as text "9" would sort above "15". A folder whose name is not a
    // number counts as 0 and goes to the end.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString p = lib.filePath(v + QStringLiteral("/bin/") + name);
        if (QFile::exists(p)) return p;
    }
    // With nothing found the bare name is returned, so the failure shows up when the caller starts
    // it.
    return name;
}

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void OwnerOnlyFolder(const QString &folder) {
    QDir().mkpath(folder);
    // A folder needs the execute bit to be entered, which is why its mode differs from
    // kOwnerOnlyFile.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// pg_dump's database as a libpq connection string: the name, and a link
// that goes silent under the dump ends it instead of holding it for good.
static QString DumpConnInfo(const QString &database) {
    QString name = database;
    // Backslashes are doubled first. Done after the quotes, this step would double the backslashes
    // just added for them. A name like a'b becomes a\'b inside the quoted value.
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("dbname='%1' ").arg(name) + LinkSilenceOptions().join(QLatin1Char(' '));
}

// An empty `why` stands for success throughout: each failing branch fills it, and the single exit
// at the end removes the partial file, logs and reports.
bool DumpDatabase(const ConnInfo &db, const QString &file, QString *error, const LibpqTls &tls) {
    QString why;
    const QString part = file + QStringLiteral(".part");
    OwnerOnlyFolder(QFileInfo(file).absolutePath());
    QFile::remove(part);
    const QString tool = PgToolFor(QStringLiteral("pg_dump"), ServerMajorVersion(db, tls), &why);
    if (tool.isEmpty()) {
        qCWarning(lcBackup, "backup to %s failed: %s", qPrintable(file), qPrintable(why));
        if (error) *error = why;
        return false;
    }
    // The dump holds every password of kcuser: made for its owner's eyes
    // before pg_dump writes into it (pg_dump keeps the mode of a file it truncates).
    {
        QFile made(part);
        // NewOnly creates the file and fails if one is already there, so the mode is set on a file
        // made here.
        if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) made.setPermissions(kOwnerOnlyFile);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, which keeps it out of the argument list that
    // process listings show. With --no-password pg_dump fails instead of waiting for input nobody
    // can give.
    env.insert(QStringLiteral("PGPASSWORD"), db.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    // The dump goes to the server the till's connection checked, checked the same way.
    env.remove(QStringLiteral("PGSSLMODE"));
    env.remove(QStringLiteral("PGSSLROOTCERT"));
    if (!tls.sslmode.isEmpty()) env.insert(QStringLiteral("PGSSLMODE"), tls.sslmode);
    if (!tls.rootCert.isEmpty()) env.insert(QStringLiteral("PGSSLROOTCERT"), tls.rootCert);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(tool,
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--host=") + db.host,
             QStringLiteral("--port=") + QString::number(db.port), QStringLiteral("--username=") + db.user,
             QStringLiteral("--file=") + part, QStringLiteral("--dbname=") + DumpConnInfo(db.database)});
    // Starting may take 15 seconds and the dump itself 30 minutes. After a kill the short wait
    // lets the process end before its partial file is removed.
    if (!p.waitForStarted(15000)) {
        why = QStringLiteral("pg_dump did not start: ") + p.errorString();
    } else if (!p.waitForFinished(30 * 60 * 1000)) {
        p.kill();
        p.waitForFinished(5000);
        why = QStringLiteral("pg_dump did not finish");
    } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (why.isEmpty()) why = QStringLiteral("pg_dump failed with code %1").arg(p.exitCode());
    } else if (QFileInfo(part).size() <= 0) {
        why = QStringLiteral("pg_dump wrote nothing");
    } else {
        CommitFile(part, file, &why);
    }
    if (why.isEmpty()) return true;
    QFile::remove(part);
    qCWarning(lcBackup, "backup to %s failed: %s", qPrintable(file), qPrintable(why));
    if (error) *error = why;
    return false;
}

void RemoveOldDatedBackups(const QString &exDataDir, const QDate &today) {
    for (int n = 1; n <= 20; ++n) {
        // With n from 1 to 20 the name is built for the day 30 + n days back, so 31 days at first
        // and 50 at last. Files are found by exact name, without a folder listing, and one that
        // cannot be removed is logged without stopping the loop.
        const QString f = QDir(exDataDir).filePath(QStringLiteral("kvo") +
                                                   today.addDays(-(30 + n)).toString(QStringLiteral("yyyyMMdd")) +
                                                   QStringLiteral(".bak"));
        if (QFile::exists(f) && !QFile::remove(f)) qCWarning(lcBackup, "cannot remove %s", qPrintable(f));
    }
}

}  // namespace backup

bool AutoBackupDatabase(const ConnInfo &db, QString *error, const LibpqTls &tls) {
    const QString root = sys::MapWindowsPath(QStringLiteral("D:\\DATA"));
    const QString exData = root + QStringLiteral("/exDATA");
    const QDate today = qclock::Today();
    const QString fixed = root + QStringLiteral("/kvo.bak");
    const QString dated = exData + QStringLiteral("/kvo") + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak");
    // The dated file is a copy of a good fixed dump; a dump of its own when that cannot be had.
    backup::OwnerOnlyFolder(exData);
    QString fixedWhy, datedWhy;
    const bool fixedOk = backup::DumpDatabase(db, fixed, &fixedWhy, tls);
    const bool datedOk =
        (fixedOk && backup::CopyDurably(fixed, dated, &datedWhy)) || backup::DumpDatabase(db, dated, &datedWhy, tls);
    if (datedOk) QFile::setPermissions(dated, backup::kOwnerOnlyFile);
    // Old dated files go only when today's stands, so the last good copy is never removed.
    if (datedOk) backup::RemoveOldDatedBackups(exData, today);
    if (error) *error = !fixedOk ? fixedWhy : datedWhy;
    // One good file is not enough for success: a failed fixed dump is reported even when the dated
    // one was written.
    return fixedOk && datedOk;
}

void AutoBackupDatabase() {
    // Without a data module or its connection there is nothing to back up, and the exit goes on
    // without a message.
    if (!dm || !dm->conn) return;
    QString why;
    if (!AutoBackupDatabase(dm->conn->Info(), &why, LibpqTlsOf(*dm->conn))) InfoBox(backup::FailureText(why));
}
