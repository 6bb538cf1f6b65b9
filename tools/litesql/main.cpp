// LiteSQL: the till's local database engine launcher.
//
// Installed as DBSql/LiteSQL beside the program. On first run it creates a
// PostgreSQL cluster in DBSql/data (superuser "sa" with the built-in
// password, UTF8, password authentication, database "qvcash"), then runs the
// server as its child on port 2433 and stays alive until it is stopped, so the
// process list shows "LiteSQL". Started as root, the server runs as the
// unprivileged "postgres" user.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QProcess *g_server = nullptr;
volatile sig_atomic_t g_stop = 0;
uid_t g_uid = 0;
gid_t g_gid = 0;
bool g_dropPrivileges = false;

void OnSignal(int) { g_stop = 1; }

QString PgBin(const QString &tool) {
    QString dir = qEnvironmentVariable("QUILLA_PG_BIN");
    if (dir.isEmpty()) {
        for (int v : {17, 16, 15, 14, 13}) {
            const QString d = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(d + QStringLiteral("/postgres"))) {
                dir = d;
                break;
            }
        }
    }
    return dir + QLatin1Char('/') + tool;
}

void Log(const QString &text) {
    QTextStream(stderr) << "LiteSQL: " << text << Qt::endl;
}

// Can the unprivileged user enter every folder down to path?
bool Reachable(const QString &path) {
    QString p = QFileInfo(path).absoluteFilePath();
    QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString cur;
    for (const QString &part : parts) {
        cur += QLatin1Char('/') + part;
        struct stat st;
        if (stat(cur.toLocal8Bit().constData(), &st) != 0) return true;  // not yet there: created by us
        if (st.st_uid == g_uid) continue;
        if (!(st.st_mode & S_IXOTH)) return false;
    }
    return true;
}

// A child that runs as the server user (when started as root) and gets
// SIGINT, the server's fast shutdown, when the launcher dies, even by SIGKILL:
// no server is left behind holding the port and the data folder.
QProcess *NewProcess() {
    auto *p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setWorkingDirectory(QStringLiteral("/"));  // the launcher's may be closed to the server user
    const bool drop = g_dropPrivileges;
    const uid_t uid = g_uid;
    const gid_t gid = g_gid;
    const pid_t launcher = getpid();
    p->setChildProcessModifier([drop, uid, gid, launcher] {
        if (drop) {
            setgroups(0, nullptr);
            if (setgid(gid) != 0 || setuid(uid) != 0) _exit(127);
        }
        // Set after the change of user, which clears it.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        if (getppid() != launcher) _exit(1);
    });
    return p;
}

int RunTool(const QString &program, const QStringList &args) {
    QProcess *p = NewProcess();
    p->start(program, args);
    p->waitForFinished(-1);
    const int rc = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    delete p;
    return rc;
}

// What the data folder holds: a cluster, nothing (missing or empty), or
// something else (a crash, a disk check, a partial copy or restore) that must
// not be overwritten.
enum class DataFolder { Cluster, Empty, Foreign };

DataFolder InspectDataFolder(const QString &dataDir) {
    if (QFile::exists(dataDir + QStringLiteral("/PG_VERSION"))) return DataFolder::Cluster;
    const QFileInfo info(dataDir);
    if (!info.exists()) return DataFolder::Empty;
    if (!info.isDir()) return DataFolder::Foreign;
    const QDir dir(dataDir);
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty() ? DataFolder::Empty
                                                                                                          : DataFolder::Foreign;
}

void Own(const QString &path) {
    if (g_dropPrivileges && chown(path.toLocal8Bit().constData(), g_uid, g_gid) != 0) Log(QStringLiteral("chown failed: ") + path);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString dbsqlDir = QCoreApplication::applicationDirPath();
    const QString programDir = QFileInfo(dbsqlDir).absolutePath();
    const QString password = QStringLiteral("tiw");
    const int port = qEnvironmentVariableIsSet("QUILLA_LITESQL_PORT") ? qEnvironmentVariableIntValue("QUILLA_LITESQL_PORT") : 2433;

    if (geteuid() == 0) {
        struct passwd *pw = getpwnam("postgres");
        if (!pw) {
            Log(QStringLiteral("started as root but there is no 'postgres' user to run the server"));
            return 2;
        }
        g_uid = pw->pw_uid;
        g_gid = pw->pw_gid;
        g_dropPrivileges = true;
    } else {
        g_uid = geteuid();
        g_gid = getegid();
    }

    QString dataRoot = dbsqlDir;
    if (g_dropPrivileges && !Reachable(dbsqlDir)) {
        // The program folder lies under a folder the server user cannot
        // enter: keep the cluster where it can, named after the program folder.
        const QByteArray h = QCryptographicHash::hash(programDir.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
        dataRoot = QStringLiteral("/var/lib/quilla/") + QFileInfo(programDir).fileName() + QLatin1Char('-') + QString::fromLatin1(h);
        QDir().mkpath(QStringLiteral("/var/lib/quilla"));
        chmod("/var/lib/quilla", 0755);
    }
    const QString dataDir = dataRoot + QStringLiteral("/data");
    const QString sockDir = dataRoot + QStringLiteral("/run");
    QDir().mkpath(sockDir);
    Own(dataRoot);
    Own(sockDir);

    const DataFolder folder = InspectDataFolder(dataDir);
    if (folder == DataFolder::Foreign) {
        Log(QStringLiteral("%1 is not empty but holds no database cluster (PG_VERSION is missing); nothing was changed. "
                           "Restore the cluster, or move the folder away to create a new one.")
                .arg(dataDir));
        return 5;
    }
    if (folder == DataFolder::Empty) {
        Log(QStringLiteral("creating the database cluster in ") + dataDir);
        QDir().mkpath(dataDir);
        Own(dataDir);
        chmod(dataDir.toLocal8Bit().constData(), 0700);
        const QString pwfile = sockDir + QStringLiteral("/.pw");
        {
            QFile f(pwfile);
            f.open(QIODevice::WriteOnly);
            f.write(password.toUtf8() + "\n");
        }
        Own(pwfile);
        const int rc = RunTool(PgBin(QStringLiteral("initdb")),
                               {QStringLiteral("-D"), dataDir, QStringLiteral("-U"), QStringLiteral("sa"),
                                QStringLiteral("--pwfile=") + pwfile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                                QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--auth=scram-sha-256")});
        QFile::remove(pwfile);
        if (rc != 0) {
            Log(QStringLiteral("initdb failed"));
            QDir(dataDir).removeRecursively();
            return 3;
        }
        QFile hba(dataDir + QStringLiteral("/pg_hba.conf"));
        if (hba.open(QIODevice::Append)) hba.write("host all all 0.0.0.0/0 scram-sha-256\nhost all all ::/0 scram-sha-256\n");
    }

    signal(SIGTERM, OnSignal);
    signal(SIGINT, OnSignal);
    signal(SIGHUP, OnSignal);

    g_server = NewProcess();
    g_server->start(PgBin(QStringLiteral("postgres")),
                    {QStringLiteral("-D"), dataDir, QStringLiteral("-p"), QString::number(port), QStringLiteral("-k"),
                     sockDir, QStringLiteral("-c"), QStringLiteral("listen_addresses=*")});
    if (!g_server->waitForStarted(10000)) {
        Log(QStringLiteral("the server did not start"));
        return 4;
    }

    // Create the database once the server answers.
    bool created = false;
    for (int i = 0; i < 300 && !g_stop && g_server->state() == QProcess::Running; ++i) {
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password);
        psql.setProcessEnvironment(env);
        psql.start(PgBin(QStringLiteral("psql")),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                    QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("-d"), QStringLiteral("postgres"),
                    QStringLiteral("-tAc"), QStringLiteral("select 1 from pg_database where datname='qvcash'")});
        psql.waitForFinished(10000);
        if (psql.exitCode() == 0) {
            if (psql.readAllStandardOutput().trimmed() != "1") {
                QProcess c;
                c.setProcessEnvironment(env);
                c.start(PgBin(QStringLiteral("psql")),
                        {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                         QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("-d"), QStringLiteral("postgres"),
                         QStringLiteral("-c"), QStringLiteral("create database qvcash")});
                c.waitForFinished(30000);
            }
            created = true;
            break;
        }
        QThread::msleep(200);
    }
    if (created) Log(QStringLiteral("ready on port %1").arg(port));

    while (!g_stop && g_server->state() == QProcess::Running) {
        g_server->waitForFinished(200);
    }
    if (g_server->state() == QProcess::Running) {
        kill(static_cast<pid_t>(g_server->processId()), SIGINT);  // fast shutdown
        if (!g_server->waitForFinished(30000)) g_server->kill();
    }
    Log(QStringLiteral("stopped"));
    return 0;
}
