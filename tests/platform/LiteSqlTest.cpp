// The local engine launcher DBSql/LiteSQL, run for real: the first run
// creates the cluster with the sa login and the database qvcash, the built-in
// connection text reaches it, the process list shows it, started as root the
// server runs as the unprivileged postgres user, a second run keeps the data,
// and the server stops with the launcher, whether it is asked to stop or
// killed.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/DataModules.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"

namespace {

QString LiteSqlBinary() {
    const QString dir = qEnvironmentVariable("QUILLA_TEST_BIN", QCoreApplication::applicationDirPath());
    return QDir(dir).filePath(QStringLiteral("LiteSQL"));
}

int FreePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Pids of the direct children of `pid`.
QList<qint64> Children(qint64 pid) {
    QList<qint64> out;
    QDir task(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &t : task.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(task.filePath(t + QStringLiteral("/children")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray &c : f.readAll().simplified().split(' '))
            if (!c.isEmpty()) out << c.toLongLong();
    }
    return out;
}

uid_t UidOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return uid_t(-1);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Uid:")) return line.mid(4).simplified().split(' ').value(1).toUInt();
    return uid_t(-1);
}

bool Alive(qint64 pid) { return pid > 0 && QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }

bool WaitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(100);
    }
    return true;
}

class LiteSql : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(LiteSqlBinary())) << LiteSqlBinary().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_port = FreePort();
    }
    void TearDown() override {
        if (m_engine) {
            m_engine->terminate();
            if (!m_engine->waitForFinished(30000)) m_engine->kill();
            m_engine->waitForFinished(5000);
        }
        if (!m_fallbackRoot.isEmpty()) QDir(m_fallbackRoot).removeRecursively();
    }
    // Lays down <program>/DBSql/LiteSQL; `open` lets other users enter the folder.
    void Install(bool open) {
        m_program = m_dir.path() + QStringLiteral("/pos");
        QDir().mkpath(m_program + QStringLiteral("/DBSql"));
        chmod(QFile::encodeName(m_dir.path()).constData(), open ? 0755 : 0700);
        chmod(QFile::encodeName(m_program).constData(), 0755);
        chmod(QFile::encodeName(m_program + QStringLiteral("/DBSql")).constData(), 0755);
        const QString target = m_program + QStringLiteral("/DBSql/LiteSQL");
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(LiteSqlBinary(), target));
    }
    void Start() {
        m_engine = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLA_LITESQL_PORT"), QString::number(m_port));
        m_engine->setProcessEnvironment(env);
        m_engine->setProcessChannelMode(QProcess::SeparateChannels);
        m_engine->start(m_program + QStringLiteral("/DBSql/LiteSQL"), {});
        ASSERT_TRUE(m_engine->waitForStarted(10000));
    }
    // The built-in connection text, pointed at this test's port.
    QString ConnectionText() const {
        QString cs = BuiltInConnectionString();
        cs.replace(QStringLiteral("Data Source=localhost,2433"), QStringLiteral("Data Source=127.0.0.1,%1").arg(m_port));
        return cs;
    }
    // Connects as a till would, retrying while the engine comes up.
    std::unique_ptr<TADOConnection> Connect(int ms = 60000) {
        auto c = std::make_unique<TADOConnection>(QStringLiteral("litesql%1").arg(++m_conns));
        c->ConnectionString = ConnectionText();
        const bool ok = WaitFor(
            [&] {
                try {
                    c->Open();
                    return true;
                } catch (const std::exception &) {
                    return m_engine->state() != QProcess::Running;
                }
            },
            ms);
        if (!ok || !c->Connected()) {
            ADD_FAILURE() << "no connection to LiteSQL: " << m_engine->readAllStandardError().toStdString();
            return nullptr;
        }
        return c;
    }
    qint64 ServerPid() {
        for (qint64 child : Children(m_engine->processId()))
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget().endsWith(QLatin1String("/postgres")))
                return child;
        return 0;
    }
    QTemporaryDir m_dir;
    QString m_program, m_fallbackRoot;
    int m_port = 0, m_conns = 0;
    std::unique_ptr<QProcess> m_engine;
};

TEST_F(LiteSql, FirstRunCreatesTheDatabaseAndTheServerStopsWithTheLauncher) {
    Install(true);
    Start();
    {
        auto c = Connect();
        ASSERT_TRUE(c);
        QSqlQuery q(c->Db());
        ASSERT_TRUE(q.exec(QStringLiteral("select current_database(), current_user, "
                                          "(select rolsuper from pg_roles where rolname=current_user), "
                                          "pg_encoding_to_char(encoding) from pg_database where datname=current_database()")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("qvcash"));
        EXPECT_EQ(q.value(1).toString(), QStringLiteral("sa"));
        EXPECT_TRUE(q.value(2).toBool());
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("UTF8"));
        ASSERT_TRUE(q.exec(QStringLiteral("create table kept (v varchar(10)); insert into kept values ('收银')")));
    }
    EXPECT_TRUE(QFile::exists(m_program + QStringLiteral("/DBSql/data/PG_VERSION")));
    EXPECT_TRUE(sys::IsProcessRunning(QStringLiteral("LiteSQL"), false));
    const qint64 server = ServerPid();
    ASSERT_TRUE(Alive(server));
    if (geteuid() == 0) EXPECT_EQ(UidOf(server), getpwnam("postgres")->pw_uid);
    else EXPECT_EQ(UidOf(server), geteuid());

    // A wrong password is refused: the cluster asks for the password.
    {
        TADOConnection bad(QStringLiteral("litesqlbad"));
        bad.ConnectionString = ConnectionText().replace(QStringLiteral("Password=tiw"), QStringLiteral("Password=nope"));
        EXPECT_THROW(bad.Open(), std::exception);
    }

    // Asked to stop: the server stops with it.
    m_engine->terminate();
    ASSERT_TRUE(m_engine->waitForFinished(30000));
    EXPECT_EQ(m_engine->exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return !Alive(server); }, 30000));
    EXPECT_FALSE(QFile::exists(m_program + QStringLiteral("/DBSql/data/postmaster.pid")));

    // The second run finds the cluster and its data; killed, it leaves no server behind.
    Start();
    {
        auto c = Connect();
        ASSERT_TRUE(c);
        QSqlQuery q(c->Db());
        ASSERT_TRUE(q.exec(QStringLiteral("select v from kept")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("收银"));
    }
    EXPECT_FALSE(m_engine->readAllStandardError().contains("creating the database cluster"));
    const qint64 server2 = ServerPid();
    ASSERT_TRUE(Alive(server2));
    m_engine->kill();
    m_engine->waitForFinished(10000);
    const bool stopped = WaitFor([&] { return !Alive(server2); }, 30000);
    EXPECT_TRUE(stopped) << "the server outlived its launcher";
    if (!stopped) ::kill(pid_t(server2), SIGINT);
    m_engine.reset();
}

// Started as root from a folder the postgres user cannot enter, the cluster
// lives under /var/lib/quilla, named after the program folder.
TEST_F(LiteSql, RootWithAClosedProgramFolderKeepsTheClusterWhereTheServerCanReachIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    Install(false);
    const QByteArray hash =
        QCryptographicHash::hash(m_program.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    m_fallbackRoot = QStringLiteral("/var/lib/quilla/pos-") + QString::fromLatin1(hash);
    Start();
    auto c = Connect();
    ASSERT_TRUE(c);
    EXPECT_TRUE(QFile::exists(m_fallbackRoot + QStringLiteral("/data/PG_VERSION")));
    EXPECT_FALSE(QFile::exists(m_program + QStringLiteral("/DBSql/data")));
    EXPECT_EQ(UidOf(ServerPid()), getpwnam("postgres")->pw_uid);
}

TEST_F(LiteSql, AFolderWithoutAClusterIsLeftAloneAndAnEmptyOneGetsTheCluster) {
    Install(true);
    const QString data = m_program + QStringLiteral("/DBSql/data");
    // What a crash or a partial restore leaves: files, but no PG_VERSION.
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/base/16384")));
    for (const char *name : {"base/16384/2619", "postgresql.conf", "global"}) {
        QFile f(data + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the shop's data");
    }
    Start();
    ASSERT_TRUE(m_engine->waitForFinished(30000));
    EXPECT_NE(m_engine->exitCode(), 0);
    EXPECT_TRUE(m_engine->readAllStandardError().contains("holds no database cluster"));
    m_engine.reset();
    for (const char *name : {"base/16384/2619", "postgresql.conf", "global"}) {
        QFile f(data + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.readAll(), QByteArray("the shop's data")) << name;
    }
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/PG_VERSION")));

    // Emptied, the same folder gets a new cluster.
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(data));
    Start();
    auto c = Connect();
    ASSERT_TRUE(c);
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/PG_VERSION")));
}

}  // namespace
