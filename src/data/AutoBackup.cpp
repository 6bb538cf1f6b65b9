#include "data/AutoBackup.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

#include "data/DataModules.h"
#include "platform/System.h"
#include "shared/Clock.h"

Q_LOGGING_CATEGORY(lcBackup, "quilla.backup")

namespace backup {

QString PgTool(const QString &name) {
    const QString dir = qEnvironmentVariable("QUILLA_PG_BIN");
    if (!dir.isEmpty()) return QDir(dir).filePath(name);
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return onPath;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    for (const QString &v : versions) {
        const QString p = lib.filePath(v + QStringLiteral("/bin/") + name);
        if (QFile::exists(p)) return p;
    }
    return name;
}

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void OwnerOnlyFolder(const QString &folder) {
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool DumpDatabase(const ConnInfo &db, const QString &file, QString *error) {
    QString why;
    const QString part = file + QStringLiteral(".part");
    OwnerOnlyFolder(QFileInfo(file).absolutePath());
    QFile::remove(part);
    // The dump holds every password of kcuser: made for its owner's eyes
    // before pg_dump writes into it (pg_dump keeps the mode of a file it truncates).
    {
        QFile made(part);
        if (made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) made.setPermissions(kOwnerOnlyFile);
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), db.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(PgTool(QStringLiteral("pg_dump")),
            {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--host=") + db.host,
             QStringLiteral("--port=") + QString::number(db.port), QStringLiteral("--username=") + db.user,
             QStringLiteral("--file=") + part, QStringLiteral("--dbname=") + db.database});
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
    } else if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData()) != 0) {
        why = QStringLiteral("cannot replace ") + file;
    }
    if (why.isEmpty()) return true;
    QFile::remove(part);
    qCWarning(lcBackup, "backup to %s failed: %s", qPrintable(file), qPrintable(why));
    if (error) *error = why;
    return false;
}

void RemoveOldDatedBackups(const QString &exDataDir, const QDate &today) {
    for (int n = 1; n <= 20; ++n) {
        const QString f = QDir(exDataDir).filePath(QStringLiteral("kvo") +
                                                   today.addDays(-(30 + n)).toString(QStringLiteral("yyyyMMdd")) +
                                                   QStringLiteral(".bak"));
        if (QFile::exists(f) && !QFile::remove(f)) qCWarning(lcBackup, "cannot remove %s", qPrintable(f));
    }
}

}  // namespace backup

void AutoBackupDatabase(const ConnInfo &db) {
    const QString root = sys::MapWindowsPath(QStringLiteral("D:\\DATA"));
    const QString exData = root + QStringLiteral("/exDATA");
    const QDate today = qclock::Today();
    const QString fixed = root + QStringLiteral("/kvo.bak");
    const QString dated = exData + QStringLiteral("/kvo") + today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak");
    // The dated file is a copy of a good fixed dump; a second dump only when the first failed.
    bool copied = false;
    if (backup::DumpDatabase(db, fixed)) {
        backup::OwnerOnlyFolder(exData);
        const QString part = dated + QStringLiteral(".part");
        QFile::remove(part);
        copied = QFile::copy(fixed, part) && QFile::setPermissions(part, backup::kOwnerOnlyFile) &&
                 std::rename(QFile::encodeName(part).constData(), QFile::encodeName(dated).constData()) == 0;
        if (!copied) QFile::remove(part);
    }
    if (!copied) backup::DumpDatabase(db, dated);
    backup::RemoveOldDatedBackups(exData, today);
}

void AutoBackupDatabase() {
    if (!dm || !dm->conn) return;
    AutoBackupDatabase(dm->conn->Info());
}
