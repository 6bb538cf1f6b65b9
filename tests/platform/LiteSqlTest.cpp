// The local engine launcher DBSql/LiteSQL, run for real: the first run
// creates the cluster with the sa login and the database qvcash, the built-in
// connection text reaches it, the process list shows it, started as root the
// server runs as the unprivileged postgres user, a second run keeps the data,
// and the server stops with the launcher, whether it is asked to stop or
// killed. sa is no superuser, the server lets in only this machine and its
// networks, with TLS; a cluster of the older layout (sa its superuser) is
// converted on start; planted links are refused. The server's certificate is
// exported for the tills on other computers, which take no other server, and
// one that cannot serve them is made anew on start.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/DataModules.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "platform/ado/ServerCheck.h"
#include "shared/LocalEngine.h"
#include "support/ReservedPort.h"

namespace {

QString LiteSqlBinary() {
    const QString dir = qEnvironmentVariable("QUILLA_TEST_BIN", QCoreApplication::applicationDirPath());
    return QDir(dir).filePath(QStringLiteral("LiteSQL"));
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

// A process that runs: one that ended and waits to be reaped (a zombie,
// whose parent died and whose new parent has not reaped it yet) does not.
bool Alive(qint64 pid) {
    if (pid <= 0) return false;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray stat = f.readAll();
    // the state follows the command, which is in parentheses
    const qsizetype end = stat.lastIndexOf(')');
    return end >= 0 && stat.size() > end + 2 && stat.at(end + 2) != 'Z' && stat.at(end + 2) != 'X';
}

// How long a wait for the engine may last before the test gives up: a guard
// against a hang only. Every wait ends at the event it waits for, and a
// starved machine (creating a cluster syncs every file) may take minutes.
constexpr int kPatienceMs = 300000;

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
        m_port = ReservedPort();
        ASSERT_GT(m_port, 0);
    }
    void TearDown() override {
        if (m_engine) {
            m_engine->terminate();
            if (!m_engine->waitForFinished(kPatienceMs)) m_engine->kill();
            m_engine->waitForFinished(kPatienceMs);
        }
        if (!m_fallbackRoot.isEmpty()) QDir(m_fallbackRoot).removeRecursively();
        qunsetenv("QUILLA_PROGRAM_DIR");
    }
    // sa's password as LiteSQL keeps it beside the data (empty: no file).
    QString ShopPassword() const {
        QFile f(m_program + QStringLiteral("/DBSql/LiteSQL.password"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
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
        // the tills of this computer: the program folder
        qputenv("QUILLA_PROGRAM_DIR", m_program.toLocal8Bit());
    }
    // Starts the folder's LiteSQL; `as` runs it as another account (a
    // command that ends in running its arguments, such as setpriv).
    void Start(const QStringList &as = {}) {
        m_engine = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLA_LITESQL_PORT"), QString::number(m_port));
        m_engine->setProcessEnvironment(env);
        m_engine->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList cmd = as + QStringList{m_program + QStringLiteral("/DBSql/LiteSQL")};
        m_engine->start(cmd.takeFirst(), cmd);
        ASSERT_TRUE(m_engine->waitForStarted(kPatienceMs));
    }
    // Runs the folder's LiteSQL (as root) until it ends by itself: its exit
    // status, and what it said in *err.
    int RunToEnd(QByteArray *err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLA_LITESQL_PORT"), QString::number(m_port));
        p.setProcessEnvironment(env);
        p.start(m_program + QStringLiteral("/DBSql/LiteSQL"), {});
        EXPECT_TRUE(p.waitForFinished(kPatienceMs)) << "LiteSQL did not end by itself";
        *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // The built-in connection text, pointed at this test's port.
    QString ConnectionText() const {
        QString cs = BuiltInConnectionString();
        cs.replace(QStringLiteral("Data Source=localhost,2433"), QStringLiteral("Data Source=127.0.0.1,%1").arg(m_port));
        return cs;
    }
    // Connects as a till would, retrying while the engine comes up.
    std::unique_ptr<TADOConnection> Connect(int ms = kPatienceMs) {
        auto c = std::make_unique<TADOConnection>(QStringLiteral("litesql%1").arg(++m_conns));
        const bool ok = WaitFor(
            [&] {
                try {
                    // a new cluster's password appears beside its data once it is made
                    c->ConnectionString = ConnectionText();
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
    // The cluster as LiteSQL made it before sa lost its superuser: initdb with
    // sa as the bootstrap superuser, every address let in, the whole DBSql
    // folder handed to the server account; a table, a serial and a view in qvcash.
    void MakeOlderCluster() {
        const QString dbsql = m_program + QStringLiteral("/DBSql");
        const QString data = dbsql + QStringLiteral("/data");
        QStringList runAs;
        if (geteuid() == 0) {
            const passwd *pw = getpwnam("postgres");
            ASSERT_EQ(::chown(QFile::encodeName(dbsql).constData(), pw->pw_uid, pw->pw_gid), 0);
            runAs = {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")};
        }
        QFile pwFile(m_dir.path() + QStringLiteral("/pw"));
        ASSERT_TRUE(pwFile.open(QIODevice::WriteOnly));
        pwFile.write("tiw\n");
        pwFile.close();
        pwFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        auto run = [&](const QStringList &cmd) {
            QStringList all = runAs + cmd;
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(all.takeFirst(), all);
            p.waitForFinished(kPatienceMs);
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        const QString bin = QStringLiteral("/usr/lib/postgresql/15/bin/");
        ASSERT_EQ(run({bin + QStringLiteral("initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("sa"),
                       QStringLiteral("--pwfile=") + pwFile.fileName(), QStringLiteral("-E"), QStringLiteral("UTF8"),
                       QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--auth=scram-sha-256")}),
                  0);
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        ASSERT_TRUE(hba.open(QIODevice::Append));
        hba.write("host all all 0.0.0.0/0 scram-sha-256\nhost all all ::/0 scram-sha-256\n");
        hba.close();
        ASSERT_EQ(run({bin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-w"), QStringLiteral("-o"),
                       QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1").arg(m_port).arg(data),
                       QStringLiteral("-l"), data + QStringLiteral("/old.log"), QStringLiteral("start")}),
                  0);
        {
            TADOConnection c(QStringLiteral("older"));
            c.ConnectionString = ConnectionText().replace(QStringLiteral("qvcash"), QStringLiteral("postgres"));
            c.Open();
            QSqlQuery q(c.Db());
            EXPECT_TRUE(q.exec(QStringLiteral("create database qvcash")));
        }
        {
            TADOConnection c(QStringLiteral("older2"));
            c.ConnectionString = ConnectionText();
            c.Open();
            QSqlQuery q(c.Db());
            EXPECT_TRUE(q.exec(QStringLiteral("create table kept (id serial primary key, v varchar(10)); "
                                              "insert into kept (v) values ('收银'); create view kept_v as select v from kept")));
        }
        ASSERT_EQ(run({bin + QStringLiteral("pg_ctl"), QStringLiteral("-D"), data, QStringLiteral("-w"), QStringLiteral("-m"),
                       QStringLiteral("fast"), QStringLiteral("stop")}),
                  0);
    }
    // What the launcher wrote on stderr so far.
    QByteArray Err() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        m_err += m_engine->readAllStandardError();
        return m_err;
    }
    // The answer of one statement as sa, or the error.
    QString Ask(TADOConnection *c, const QString &sql) {
        QSqlQuery q(c->Db());
        if (!q.exec(sql)) return QStringLiteral("error: ") + q.lastError().databaseText();
        return q.next() ? q.value(0).toString() : QString();
    }
    qint64 ServerPid() {
        for (qint64 child : Children(m_engine->processId()))
            if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget().endsWith(QLatin1String("/postgres")))
                return child;
        return 0;
    }
    // Asks the launcher to stop and waits for it.
    void Stop() {
        m_engine->terminate();
        ASSERT_TRUE(m_engine->waitForFinished(kPatienceMs));
        m_engine.reset();
        m_err.clear();
    }
    // DBSql/LiteSQL --rotate-password: its exit code.
    int RotatePassword(QByteArray *err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLA_LITESQL_PORT"), QString::number(m_port));
        p.setProcessEnvironment(env);
        p.start(m_program + QStringLiteral("/DBSql/LiteSQL"), {QStringLiteral("--rotate-password")});
        EXPECT_TRUE(p.waitForFinished(kPatienceMs));
        *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // DBSql/LiteSQL --export-cert `file`: its exit code.
    int ExportCert(const QString &file, QByteArray *err = nullptr) {
        QProcess p;
        p.start(m_program + QStringLiteral("/DBSql/LiteSQL"), {QStringLiteral("--export-cert"), file});
        EXPECT_TRUE(p.waitForFinished(kPatienceMs));
        if (err) *err = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // What a till on another computer writes in its c.udl: the shop's
    // password file and the server's certificate.
    QString OtherComputerText(const QString &certificate) const {
        return QStringLiteral(
                   "Provider=SQLOLEDB.1;User ID=sa;Password File=%1/DBSql/LiteSQL.password;Initial Catalog=qvcash;"
                   "Data Source=127.0.0.1,%2;Use Encryption for Data=True;Server Certificate=%3")
            .arg(m_program)
            .arg(m_port)
            .arg(certificate);
    }
    // Runs a tool, failing the test when it fails; its output.
    QByteArray Tool(const QString &program, const QStringList &args) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(kPatienceMs));
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": "
                                   << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }
    // A key and a self-signed certificate for it.
    void MakeCert(const QString &key, const QString &crt) {
        Tool(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-days"), QStringLiteral("2"),
              QStringLiteral("-out"), crt, QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
              QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
              QStringLiteral("/CN=LiteSQL"), QStringLiteral("-keyout"), key});
    }
    // Puts `from` in the data folder as `name`, the server account's, owner-only.
    void PlaceServerFile(const QString &from, const QString &name) {
        const QString to = m_program + QStringLiteral("/DBSql/data/") + name;
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(from, to));
        if (geteuid() == 0) {
            const passwd *pw = getpwnam("postgres");
            ASSERT_EQ(::chown(QFile::encodeName(to).constData(), pw->pw_uid, pw->pw_gid), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(to).constData(), 0600), 0);
    }
    QTemporaryDir m_dir;
    QString m_program, m_fallbackRoot;
    int m_port = 0, m_conns = 0;
    std::unique_ptr<QProcess> m_engine;
    QByteArray m_err;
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
        EXPECT_FALSE(q.value(2).toBool());  // no superuser
        EXPECT_EQ(q.value(3).toString(), QStringLiteral("UTF8"));
        ASSERT_TRUE(q.exec(QStringLiteral("create table kept (v varchar(10)); insert into kept values ('收银')")));
        // sa owns its database and may make others, but reaches neither the
        // operating system nor the superuser
        EXPECT_EQ(Ask(c.get(), QStringLiteral("select pg_get_userbyid(datdba) from pg_database where datname='qvcash'")),
                  QStringLiteral("sa"));
        EXPECT_EQ(Ask(c.get(), QStringLiteral("create database scratch")), QString());
        EXPECT_EQ(Ask(c.get(), QStringLiteral("drop database scratch")), QString());
        EXPECT_TRUE(Ask(c.get(), QStringLiteral("copy (select 1) to program 'id'")).startsWith(QStringLiteral("error")));
        EXPECT_EQ(Ask(c.get(), QStringLiteral("create temp table t (v text)")), QString());
        EXPECT_TRUE(Ask(c.get(), QStringLiteral("copy t from program 'id'")).startsWith(QStringLiteral("error")));
        EXPECT_TRUE(Ask(c.get(), QStringLiteral("create role boss superuser login")).startsWith(QStringLiteral("error")));
        EXPECT_TRUE(Ask(c.get(), QStringLiteral("alter role sa superuser")).startsWith(QStringLiteral("error")));
        // the tills' connections are encrypted
        EXPECT_EQ(Ask(c.get(), QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()")),
                  QStringLiteral("true"));
        EXPECT_EQ(Ask(c.get(), QStringLiteral("show listen_addresses")), QStringLiteral("*"));
    }
    {
        // the new cluster's own password, beside the data, for its owner only
        const QString pw = ShopPassword();
        EXPECT_EQ(pw.size(), 32);
        EXPECT_NE(pw, QStringLiteral("tiw"));
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(m_program + QStringLiteral("/DBSql/LiteSQL.password")).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, geteuid());
        // the old built-in password no longer opens it
        TADOConnection old(QStringLiteral("litesqlold"));
        old.ConnectionString = ConnectionText().replace(pw, QStringLiteral("tiw"));
        EXPECT_THROW(old.Open(), std::exception);
    }
    {
        // the shop login dumps its database (the exit backup)
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), ShopPassword());
        dump.setProcessEnvironment(env);
        dump.start(QStringLiteral("/usr/lib/postgresql/15/bin/pg_dump"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
                    QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("-Fc"), QStringLiteral("-f"),
                    m_dir.path() + QStringLiteral("/dump"), QStringLiteral("qvcash")});
        ASSERT_TRUE(dump.waitForFinished(kPatienceMs));
        EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    }
    {
        // written at every start: only this machine and its networks, the superuser only by peer
        QFile hba(m_program + QStringLiteral("/DBSql/data/pg_hba.conf"));
        ASSERT_TRUE(hba.open(QIODevice::ReadOnly));
        QStringList rules;
        for (const QByteArray &line : hba.readAll().split('\n'))
            if (!line.trimmed().isEmpty() && !line.startsWith('#')) rules << QString::fromUtf8(line.simplified());
        const QString admin = QString::fromLocal8Bit(getpwuid(geteuid() == 0 ? getpwnam("postgres")->pw_uid : geteuid())->pw_name);
        EXPECT_EQ(rules, (QStringList{
                             QStringLiteral("local all \"%1\" peer").arg(admin),
                             QStringLiteral("host all \"%1\" all reject").arg(admin),
                             QStringLiteral("local all all scram-sha-256"),
                             QStringLiteral("host all all 127.0.0.1/32 scram-sha-256"),
                             QStringLiteral("host all all ::1/128 scram-sha-256"),
                             QStringLiteral("hostssl all all samenet scram-sha-256"),
                             QStringLiteral("host all all all reject"),
                         }));
    }
    EXPECT_TRUE(QFile::exists(m_program + QStringLiteral("/DBSql/data/PG_VERSION")));
    EXPECT_TRUE(localengine::ClusterExists(m_program)) << "the till's next start is no first start";
    EXPECT_TRUE(sys::IsProcessRunning(QStringLiteral("LiteSQL"), false));
    const qint64 server = ServerPid();
    ASSERT_TRUE(Alive(server));
    if (geteuid() == 0) {
        EXPECT_EQ(UidOf(server), getpwnam("postgres")->pw_uid);
    } else {
        EXPECT_EQ(UidOf(server), geteuid());
    }

    // A wrong password is refused: the cluster asks for the password.
    {
        TADOConnection bad(QStringLiteral("litesqlbad"));
        bad.ConnectionString = ConnectionText().replace(ShopPassword(), QStringLiteral("nope"));
        EXPECT_THROW(bad.Open(), std::exception);
    }

    // Asked to stop: the server stops with it.
    m_engine->terminate();
    ASSERT_TRUE(m_engine->waitForFinished(kPatienceMs));
    EXPECT_EQ(m_engine->exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return !Alive(server); }, kPatienceMs));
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
    {
        // A second launcher of the same folder (started by hand or by a
        // till while this one runs) finds the folder served: it ends at
        // once, no failure, saying by whom; the first goes on.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLA_LITESQL_PORT"), QString::number(m_port));
        second.setProcessEnvironment(env);
        second.start(m_program + QStringLiteral("/DBSql/LiteSQL"), {});
        ASSERT_TRUE(second.waitForFinished(kPatienceMs));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.readAllStandardError().contains(
            QStringLiteral("is served by LiteSQL (pid %1)").arg(m_engine->processId()).toUtf8()));
        EXPECT_TRUE(Alive(server2));
        auto c = Connect();
        EXPECT_TRUE(c);
    }
    m_engine->kill();
    m_engine->waitForFinished(kPatienceMs);
    const bool stopped = WaitFor([&] { return !Alive(server2); }, kPatienceMs);
    EXPECT_TRUE(stopped) << "the server outlived its launcher";
    if (!stopped) ::kill(pid_t(server2), SIGINT);
    m_engine.reset();
}

// A port another program holds on 127.0.0.1: the server would serve its other
// addresses only and the tills of this computer would reach that program, so
// it is not started, and LiteSQL says why before it makes anything (a new
// folder gets no cluster yet). Once the port is free it serves.
TEST_F(LiteSql, APortAnotherProgramHoldsIsSaidAndNothingServesBesideIt) {
    Install(true);
    QTcpServer stranger;
    ASSERT_TRUE(stranger.listen(QHostAddress::LocalHost, quint16(m_port)));
    Start();
    ASSERT_TRUE(m_engine->waitForFinished(kPatienceMs));
    const QByteArray err = m_engine->readAllStandardError();
    EXPECT_EQ(m_engine->exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("port %1 is in use by another program").arg(m_port).toUtf8()))
        << err.toStdString();
    EXPECT_FALSE(err.contains("ready on port"));
    EXPECT_FALSE(err.contains("creating the database cluster")) << err.toStdString();
    EXPECT_FALSE(localengine::ClusterExists(m_program));
    EXPECT_EQ(localengine::FailureIn(localengine::LockText(m_program)).cause, QStringLiteral("port"));
    EXPECT_EQ(localengine::ServingEngine(m_program).pid, 0);
    stranger.close();
    Start();
    EXPECT_TRUE(Connect());
}

// What a till and a second launcher know of the folder's engine: the
// folder's lock names the serving launcher, also once its program file was
// replaced under it (an update laid over it), and says when it is set up.
// A second launcher ends at once (nothing to do); one started as the
// service stands by and serves once the first ends, also when the first
// was killed and its server is still ending.
TEST_F(LiteSql, OneLauncherServesTheFolderAndTheTillKnowsIt) {
    Install(true);
    EXPECT_EQ(localengine::ServingEngine(m_program).pid, 0);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
    localengine::EngineLock lock = localengine::ServingEngine(m_program);
    EXPECT_EQ(lock.pid, m_engine->processId());
    EXPECT_TRUE(lock.ready);

    // the program file replaced as scripts/install-folder does (a new file renamed over it)
    const QString program = m_program + QStringLiteral("/DBSql/LiteSQL");
    ASSERT_TRUE(QFile::copy(LiteSqlBinary(), program + QStringLiteral(".new")));
    ASSERT_EQ(::rename(QFile::encodeName(program + QStringLiteral(".new")).constData(),
                       QFile::encodeName(program).constData()),
              0);
    EXPECT_TRUE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(m_engine->processId()))
                    .symLinkTarget()
                    .endsWith(QLatin1String(" (deleted)")));
    EXPECT_TRUE(sys::IsProgramRunning(program));
    EXPECT_EQ(localengine::ServingEngine(m_program).pid, m_engine->processId());

    // the service's launcher stands by, the server stays the first one's
    const qint64 server = ServerPid();
    QProcess standby;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLA_LITESQL_PORT"), QString::number(m_port));
    standby.setProcessEnvironment(env);
    standby.setProcessChannelMode(QProcess::SeparateChannels);
    standby.start(program, {QStringLiteral("--service")});
    ASSERT_TRUE(standby.waitForStarted(kPatienceMs));
    // until the standby has said `what`
    QByteArray said;
    auto says = [&](const char *what, int ms) {
        return WaitFor(
            [&] {
                standby.waitForReadyRead(100);
                said += standby.readAllStandardError();
                return said.contains(what);
            },
            ms);
    };
    ASSERT_TRUE(says("standing by", kPatienceMs)) << said.toStdString();
    EXPECT_EQ(standby.state(), QProcess::Running);
    EXPECT_EQ(localengine::ServingEngine(m_program).pid, m_engine->processId());

    // the first killed: its server ends, the standby takes over
    m_engine->kill();
    m_engine->waitForFinished(kPatienceMs);
    ASSERT_TRUE(says("ready on port", kPatienceMs)) << said.toStdString();
    EXPECT_FALSE(Alive(server));
    EXPECT_EQ(localengine::ServingEngine(m_program).pid, standby.processId());
    {
        auto c = Connect();
        EXPECT_TRUE(c);
    }
    standby.terminate();
    EXPECT_TRUE(standby.waitForFinished(kPatienceMs));
    EXPECT_EQ(standby.exitCode(), 0);
    m_engine.reset();
    EXPECT_EQ(localengine::ServingEngine(m_program).pid, 0);
}

// After a power cut postmaster.pid still names the last server's pid, which
// after the restart may be any live process, one of the server account
// included: no server of this cluster holds it, so it is removed and the
// server starts.
TEST_F(LiteSql, AStaleServerLockIsRemovedWhateverProcessHoldsItsPid) {
    Install(true);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
    Stop();
    // a live process of the server account (postgres when run as root)
    QStringList cmd{QStringLiteral("sleep"), QStringLiteral("600")};
    if (geteuid() == 0)
        cmd = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                          QStringLiteral("--")} +
              cmd;
    QProcess other;
    other.start(cmd.takeFirst(), cmd);
    ASSERT_TRUE(other.waitForStarted(kPatienceMs));
    // the sleep: runuser itself once it is the server account's, else its child
    qint64 pid = 0;
    const uid_t account = geteuid() == 0 ? getpwnam("postgres")->pw_uid : geteuid();
    ASSERT_TRUE(WaitFor(
        [&] {
            for (qint64 p : QList<qint64>{other.processId()} + Children(other.processId()))
                if (UidOf(p) == account &&
                    QFileInfo(QStringLiteral("/proc/%1/exe").arg(p)).symLinkTarget().endsWith(QLatin1String("sleep"))) {
                    pid = p;
                    return true;
                }
            return false;
        },
        kPatienceMs));
    const QString data = m_program + QStringLiteral("/DBSql/data");
    {
        QFile f(data + QStringLiteral("/postmaster.pid"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("%1\n%2\n1700000000\n%3\n%4/run\n*\n  5432001     32768\nready   \n")
                    .arg(pid)
                    .arg(data)
                    .arg(m_port)
                    .arg(m_program + QStringLiteral("/DBSql"))
                    .toUtf8());
    }
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("postgres");
        ASSERT_EQ(
            ::chown(QFile::encodeName(data + QStringLiteral("/postmaster.pid")).constData(), pw->pw_uid, pw->pw_gid),
            0);
    }
    Start();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
    EXPECT_TRUE(Err().contains("removing the stale lock file")) << Err().toStdString();
    EXPECT_FALSE(Err().contains("LiteSQL.exe"));
    EXPECT_TRUE(Connect());
    EXPECT_TRUE(Alive(pid));
    other.kill();
    other.waitForFinished(kPatienceMs);
}

// Started as root from a folder the postgres user cannot enter, the cluster
// lives under /var/lib/quilla, named after the program folder.
TEST_F(LiteSql, RootWithAClosedProgramFolderKeepsTheClusterWhereTheServerCanReachIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    Install(false);
    const QByteArray hash =
        QCryptographicHash::hash(m_program.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    m_fallbackRoot = QStringLiteral("/var/lib/quilla/pos-") + QString::fromLatin1(hash);
    EXPECT_EQ(localengine::FallbackDataRoot(m_program), m_fallbackRoot);
    EXPECT_FALSE(localengine::ClusterExists(m_program));
    Start();
    auto c = Connect();
    ASSERT_TRUE(c);
    EXPECT_TRUE(QFile::exists(m_fallbackRoot + QStringLiteral("/data/PG_VERSION")));
    // the till finds it there too (and its password file beside LiteSQL)
    QFile::remove(m_program + QStringLiteral("/DBSql/LiteSQL.password"));
    EXPECT_TRUE(localengine::ClusterExists(m_program));
    EXPECT_FALSE(QFile::exists(m_program + QStringLiteral("/DBSql/data")));
    EXPECT_EQ(UidOf(ServerPid()), getpwnam("postgres")->pw_uid);
}

// A cluster made by the older launcher (sa its bootstrap superuser, every
// address let in, DBSql given to the server account) is converted on start;
// the tills' connection text still reaches the data, and sa can change the
// schema it owns.
TEST_F(LiteSql, OlderClusterIsConvertedOnStartAndTillsStillConnect) {
    Install(true);
    MakeOlderCluster();
    if (HasFatalFailure()) return;
    Start();
    // the till waits for the engine to come up; here: until it has converted
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs));
    {
        auto c = Connect();
        ASSERT_TRUE(c);
        EXPECT_EQ(Ask(c.get(), QStringLiteral("select v from kept_v")), QStringLiteral("收银"));
        EXPECT_EQ(Ask(c.get(), QStringLiteral("select rolsuper from pg_roles where rolname = current_user")),
                  QStringLiteral("false"));
        EXPECT_EQ(Ask(c.get(), QStringLiteral("select string_agg(distinct pg_get_userbyid(relowner), ',') from pg_class "
                                              "where relnamespace = 'public'::regnamespace")),
                  QStringLiteral("sa"));
        // the schema upgrade: sa alters and adds to what it owns
        EXPECT_EQ(Ask(c.get(), QStringLiteral("alter table kept add column w int")), QString());
        EXPECT_EQ(Ask(c.get(), QStringLiteral("insert into kept (v) values ('x') returning id")), QStringLiteral("2"));
        EXPECT_TRUE(Ask(c.get(), QStringLiteral("copy (select 1) to program 'id'")).startsWith(QStringLiteral("error")));
        EXPECT_EQ(Ask(c.get(), QStringLiteral("select count(*) from pg_roles where rolname = 'sa'")), QStringLiteral("1"));
    }
    EXPECT_TRUE(Err().contains("converting the cluster"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(m_program + QStringLiteral("/DBSql")).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());  // DBSql is the launcher's owner's again
    EXPECT_EQ(st.st_mode & 022, 0u);

    // converted once: the next start finds nothing to do
    m_engine->terminate();
    ASSERT_TRUE(m_engine->waitForFinished(kPatienceMs));
    Start();
    m_err.clear();
    // a shop that rotates the password as soon as the server answers: the
    // start's own change of the role may run at the same moment
    {
        auto first = Connect();
        ASSERT_TRUE(first);
    }
    {
        QByteArray err;
        EXPECT_EQ(RotatePassword(&err), 0) << err.toStdString();
        ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs));
        // back to the old password, so that what follows finds the older cluster's
        auto c = Connect();
        ASSERT_TRUE(c);
        EXPECT_EQ(Ask(c.get(), QStringLiteral("alter role sa password 'tiw'")), QString());
        QFile::remove(m_program + QStringLiteral("/DBSql/LiteSQL.password"));
    }
    auto c = Connect();
    ASSERT_TRUE(c);
    EXPECT_EQ(Ask(c.get(), QStringLiteral("select count(*) from kept")), QStringLiteral("2"));
    EXPECT_FALSE(Err().contains("converting the cluster"));
    // an older cluster keeps its password until the shop rotates it
    EXPECT_EQ(ShopPassword(), QString());
    EXPECT_TRUE(ConnectionText().contains(QStringLiteral("Password=tiw;")));
    c.reset();

    QByteArray err;
    EXPECT_EQ(RotatePassword(&err), 0) << err.toStdString();
    const QString pw = ShopPassword();
    EXPECT_EQ(pw.size(), 32);
    EXPECT_EQ(QFile(m_program + QStringLiteral("/DBSql/LiteSQL.password")).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // the tills of this computer read the new one; the old one is refused
    auto rotated = Connect();
    ASSERT_TRUE(rotated);
    TADOConnection old(QStringLiteral("litesqlold"));
    old.ConnectionString = ConnectionText().replace(pw, QStringLiteral("tiw"));
    EXPECT_THROW(old.Open(), std::exception);
    // a till on another computer: its data link names a copy of the file
    TADOConnection named(QStringLiteral("litesqlnamed"));
    named.ConnectionString = ConnectionText().replace(QStringLiteral("Password=") + pw,
                                                      QStringLiteral("Password File=") + m_program +
                                                          QStringLiteral("/DBSql/LiteSQL.password"));
    EXPECT_NO_THROW(named.Open());
}

// Run as root, LiteSQL writes nothing through a link the server account could
// plant, and no variable chooses the programs it runs.
TEST_F(LiteSql, RootFollowsNoPlantedLinkAndNoProgramOverride) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    Install(true);
    const QString victim = m_dir.path() + QStringLiteral("/root-owned");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep\n");
    }
    // a link in place of the data folder: refused, nothing made at its target
    const QString elsewhere = m_dir.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, m_program + QStringLiteral("/DBSql/data")));
    Start();
    ASSERT_TRUE(m_engine->waitForFinished(kPatienceMs));
    EXPECT_NE(m_engine->exitCode(), 0);
    EXPECT_TRUE(m_engine->readAllStandardError().contains("refused"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    QFile::remove(m_program + QStringLiteral("/DBSql/data"));

    // a link at run/.pw to a root-owned file, and a program folder override
    QDir().mkpath(m_program + QStringLiteral("/DBSql/run"));
    ASSERT_TRUE(QFile::link(victim, m_program + QStringLiteral("/DBSql/run/.pw")));
    qputenv("QUILLA_PG_BIN", m_dir.path().toUtf8());
    Start();
    qunsetenv("QUILLA_PG_BIN");
    ASSERT_TRUE(Connect());
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep\n"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_TRUE(Err().contains("QUILLA_PG_BIN is ignored"));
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
    ASSERT_TRUE(m_engine->waitForFinished(kPatienceMs));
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

// A till on another computer is given the server's certificate (LiteSQL
// --export-cert) and takes no server that does not show it: the exported
// certificate is the server's own authority, a connection that names it opens
// over TLS, one that names another certificate is refused before any
// statement, and the next start keeps the certificate.
TEST_F(LiteSql, TillsOnOtherComputersTakeOnlyTheServerWhoseCertificateTheyHold) {
    Install(true);
    const QString exported = m_dir.path() + QStringLiteral("/shop-server.crt");
    QByteArray err;
    EXPECT_NE(ExportCert(exported, &err), 0);  // no cluster yet, nothing to give
    EXPECT_TRUE(err.contains("start LiteSQL once")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(exported));

    Start();
    ASSERT_TRUE(Connect());
    ASSERT_EQ(ExportCert(exported, &err), 0) << err.toStdString();
    QFile out(exported);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray pem = out.readAll();
    EXPECT_EQ(pem.count("-----BEGIN CERTIFICATE-----"), 1);
    EXPECT_FALSE(pem.contains("PRIVATE KEY"));
    EXPECT_EQ(out.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::WriteGroup),
              QFileDevice::ReadOther);
    QFile own(m_program + QStringLiteral("/DBSql/data/server.crt"));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(pem.trimmed(), own.readAll().trimmed());
    // its own authority, and fit to be one
    const QByteArray text = Tool(QStringLiteral("openssl"),
                                 {QStringLiteral("x509"), QStringLiteral("-in"), exported, QStringLiteral("-noout"),
                                  QStringLiteral("-ext"), QStringLiteral("basicConstraints,keyUsage")});
    EXPECT_TRUE(text.contains("CA:TRUE")) << text.toStdString();
    EXPECT_TRUE(text.contains("Certificate Sign")) << text.toStdString();
    EXPECT_TRUE(
        Tool(QStringLiteral("openssl"), {QStringLiteral("verify"), QStringLiteral("-purpose"),
                                         QStringLiteral("sslserver"), QStringLiteral("-CAfile"), exported, exported})
            .contains("OK"));

    // the right certificate: opens, over TLS, checked with it as the only root
    {
        TADOConnection till2(QStringLiteral("litesql.till2"));
        till2.ConnectionString = OtherComputerText(exported);
        ASSERT_NO_THROW(till2.Open());
        EXPECT_EQ(Ask(&till2, QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()")),
                  QStringLiteral("true"));
        EXPECT_EQ(LibpqTlsOf(till2).sslmode, QStringLiteral("verify-ca"));
    }
    // an impostor's certificate: refused, naming the server and the file
    const QString impostor = m_dir.path() + QStringLiteral("/impostor.crt");
    MakeCert(m_dir.path() + QStringLiteral("/impostor.key"), impostor);
    {
        TADOConnection till2(QStringLiteral("litesql.impostor"));
        till2.ConnectionString = OtherComputerText(impostor);
        try {
            till2.Open();
            ADD_FAILURE() << "a server that does not show the certificate was taken";
        } catch (const EServerNotVerified &e) {
            EXPECT_EQ(e.reason, EServerNotVerified::Refused) << e.Message().toStdString();
            EXPECT_EQ(e.server, QStringLiteral("127.0.0.1,%1").arg(m_port));
            EXPECT_EQ(e.certificateFile, impostor);
        }
        EXPECT_FALSE(till2.Connected());
    }

    // the next start keeps it: the tills need not be given it again
    Stop();
    Start();
    ASSERT_TRUE(Connect());
    const QString again = m_dir.path() + QStringLiteral("/again.crt");
    ASSERT_EQ(ExportCert(again), 0);
    QFile a(again);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), pem);
    EXPECT_FALSE(Err().contains("a new one is made"));
}

// A certificate that cannot serve the tills as their only authority is made
// anew on the next start, and the shop's data stays: none at all (a cluster
// made without openssl), a damaged file, one that is not the server key's
// (with which the server would not even start).
TEST_F(LiteSql, AnUnfitCertificateIsMadeAnewOnStartAndTheDataStays) {
    Install(true);
    Start();
    {
        auto c = Connect();
        ASSERT_TRUE(c);
        EXPECT_EQ(Ask(c.get(), QStringLiteral("create table kept (v varchar(10)); insert into kept values ('收银')")),
                  QString());
    }
    Stop();
    const QString d = m_dir.path();
    MakeCert(d + QStringLiteral("/other.key"), d + QStringLiteral("/other.crt"));
    const QString data = m_program + QStringLiteral("/DBSql/data/");
    const struct {
        const char *what;
        std::function<void()> spoil;
        bool told;  // the log says a new one is made
    } cases[] = {
        {"no certificate",
         [&] {
             QFile::remove(data + QStringLiteral("server.crt"));
             QFile::remove(data + QStringLiteral("server.key"));
         },
         false},
        {"a damaged certificate file",
         [&] {
             QFile bad(d + QStringLiteral("/damaged.crt"));
             ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
             bad.write("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
             bad.close();
             PlaceServerFile(bad.fileName(), QStringLiteral("server.crt"));
         },
         true},
        {"not the key's", [&] { PlaceServerFile(d + QStringLiteral("/other.crt"), QStringLiteral("server.crt")); },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        Start();
        ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
        EXPECT_EQ(Err().contains("a new one is made"), c.told) << Err().toStdString();
        const QString exported = d + QStringLiteral("/shop-server.crt");
        ASSERT_EQ(ExportCert(exported), 0);
        TADOConnection till2(QStringLiteral("litesql.mended"));
        till2.ConnectionString = OtherComputerText(exported);
        ASSERT_NO_THROW(till2.Open());
        EXPECT_EQ(Ask(&till2, QStringLiteral("select v from kept")), QStringLiteral("收银"));
        till2.Close();
        Stop();
    }
}

// A server that ends before it answers (a line of postgresql.conf it does not
// accept) or that cannot be started (another program holds the port): LiteSQL
// ends at once, saying why in the server's own words, leaves the reason for
// the tills in the folder's lock file and lets the folder go. Started again
// (by a till, by hand) it tries again and says why again, never that the
// folder is served; once mended, it serves.
TEST_F(LiteSql, AServerThatCannotStartEndsLiteSqlWithTheReasonAndLetsTheFolderGo) {
    Install(true);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
    Stop();
    const QString conf = m_program + QStringLiteral("/DBSql/data/postgresql.conf");
    QByteArray original;
    {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        original = f.readAll();
    }
    auto writeConf = [&](const QByteArray &text) {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));  // keeps the server account's file
        f.write(text);
    };
    QTcpServer stranger;
    const struct {
        const char *what;
        std::function<void()> spoil, mend;
        int exitCode;
        const char *cause;
        const char *said;  // in LiteSQL's words and in the reason left for the tills
    } cases[] = {
        {"a line of postgresql.conf the server does not accept",
         [&] { writeConf(original + "\nshared_bufferz = 128MB\n"); }, [&] { writeConf(original); }, 4, "config",
         "unrecognized configuration parameter \"shared_bufferz\""},
        {"a port another program holds",
         [&] { ASSERT_TRUE(stranger.listen(QHostAddress::LocalHost, quint16(m_port))); }, [&] { stranger.close(); }, 4,
         "port", "is in use by another program"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(attempt);
            QByteArray err;
            EXPECT_EQ(RunToEnd(&err), c.exitCode) << err.toStdString();
            EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
            EXPECT_FALSE(err.contains("ready on port")) << err.toStdString();
            EXPECT_FALSE(err.contains("nothing to do")) << err.toStdString();
            // the folder is free, and its lock file says why
            EXPECT_EQ(localengine::ServingEngine(m_program).pid, 0);
            const localengine::EngineFailure failure = localengine::FailureIn(localengine::LockText(m_program));
            EXPECT_EQ(failure.cause, QLatin1String(c.cause));
            EXPECT_TRUE(failure.lines.join(QLatin1Char(' ')).contains(QLatin1String(c.said)))
                << failure.lines.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(failure.lines.value(0).contains(QLatin1String("start LiteSQL again")))
                << failure.lines.value(0).toStdString();
        }
        c.mend();
        Start();
        ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
        EXPECT_FALSE(localengine::FailureIn(localengine::LockText(m_program)).Failed());
        EXPECT_TRUE(localengine::ServingEngine(m_program).ready);
        EXPECT_TRUE(Connect());
        Stop();
    }
}

// The entries of a folder with their owners and modes, one a line.
QStringList Entries(const QString &folder) {
    QStringList out;
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        struct stat st;
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0)
            out << QStringLiteral("%1 %2:%3 %4").arg(name).arg(st.st_uid).arg(st.st_gid).arg(st.st_mode, 0, 8);
    }
    return out;
}

// A folder of another account, whose engine (its service's User=) runs as
// its owner: LiteSQL run as root changes nothing of it, new, served or with
// its engine stopped, and says whose it is and how to start it; the owner's
// engine serves it before and after.
TEST_F(LiteSql, AnotherAccountsFolderIsLeftAsItIsAndItsEngineServesOn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run LiteSQL as root and as the folder's owner";
    const passwd *pw = getpwnam("nobody");
    if (!pw) GTEST_SKIP() << "no account 'nobody' to own the folder";
    const uid_t owner = pw->pw_uid;
    const gid_t group = pw->pw_gid;
    Install(true);
    const QString dbsql = m_program + QStringLiteral("/DBSql");
    for (const QString &path : {m_program, dbsql})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0);
    const QStringList asOwner{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(owner),
                              QStringLiteral("--regid=%1").arg(group), QStringLiteral("--clear-groups"),
                              QStringLiteral("--")};
    // what root's LiteSQL must leave as it is
    auto folderState = [&] {
        return Entries(dbsql) +
               QStringList{QString::fromUtf8(localengine::LockText(m_program)),
                           QString::number(QFileInfo::exists(localengine::FallbackDataRoot(m_program)))};
    };
    auto rootRuns = [&](const char *when) {
        SCOPED_TRACE(when);
        const QStringList before = folderState();
        QByteArray err;
        EXPECT_EQ(RunToEnd(&err), 9) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("the database of %1 is nobody's").arg(m_program).toUtf8()))
            << err.toStdString();
        EXPECT_TRUE(err.contains("Nothing of the folder was changed. Start it as nobody")) << err.toStdString();
        EXPECT_EQ(folderState(), before);
    };

    rootRuns("a new folder");
    EXPECT_FALSE(QFileInfo::exists(dbsql + QStringLiteral("/data")));

    Start(asOwner);
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
    EXPECT_EQ(UidOf(ServerPid()), owner);
    rootRuns("served by its owner's engine");
    EXPECT_EQ(localengine::ServingEngine(m_program).pid, m_engine->processId());
    EXPECT_TRUE(Connect());

    Stop();
    rootRuns("its engine stopped");
    Start(asOwner);
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
    EXPECT_TRUE(Connect());
    for (const char *folder : {"/data", "/run"}) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(dbsql + QLatin1String(folder)).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, owner) << folder;
    }
}

// The first process of a postgres server among `root` and its descendants; 0: none.
qint64 PostmasterUnder(qint64 root) {
    QList<qint64> todo{root};
    while (!todo.isEmpty()) {
        const qint64 pid = todo.takeFirst();
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QLatin1String("/postgres")))
            return pid;
        todo += Children(pid);
    }
    return 0;
}

// A server of the cluster that no LiteSQL started, seen through a bind mount
// (its data folder under another path, in a mount namespace of its own) or
// from another pid namespace (its postmaster.pid names pid 1, here another
// process): a server of this folder all the same. LiteSQL leaves its
// postmaster.pid alone, waits for it, and serves once it ended.
TEST_F(LiteSql, AServerSeenThroughABindMountOrAnotherPidNamespaceKeepsItsLock) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, for mount and pid namespaces";
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("-p"), QStringLiteral("-f"),
                                                      QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "this machine allows no new mount or pid namespace (unshare -m -p -f true failed)";
    Install(true);
    Start();
    ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
    Stop();
    const QString data = m_program + QStringLiteral("/DBSql/data");
    const QString view = m_dir.path() + QStringLiteral("/view");
    ASSERT_TRUE(QDir().mkpath(view));
    auto server = [&](const QString &program) {
        return QStringList{QStringLiteral("setpriv"),
                           QStringLiteral("--reuid=postgres"),
                           QStringLiteral("--regid=postgres"),
                           QStringLiteral("--clear-groups"),
                           QStringLiteral("--"),
                           QStringLiteral("/usr/lib/postgresql/15/bin/postgres"),
                           QStringLiteral("-D"),
                           program + QStringLiteral("/DBSql/data"),
                           QStringLiteral("-p"),
                           QString::number(m_port),
                           QStringLiteral("-k"),
                           program + QStringLiteral("/DBSql/run"),
                           QStringLiteral("-c"),
                           QStringLiteral("listen_addresses=127.0.0.1")};
    };
    const struct {
        const char *what;
        QStringList unshare;
    } cases[] = {
        {"through a bind mount",
         QStringList{QStringLiteral("-m"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""), QStringLiteral("sh"),
                     m_program, view} +
             server(view)},
        {"from another pid namespace", QStringList{QStringLiteral("-p"), QStringLiteral("-f"),
                                                   QStringLiteral("--kill-child=SIGINT"), QStringLiteral("--")} +
                                           server(m_program)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess foreign;
        foreign.setProcessChannelMode(QProcess::ForwardedChannels);
        foreign.start(QStringLiteral("unshare"), c.unshare);
        ASSERT_TRUE(foreign.waitForStarted(kPatienceMs));
        qint64 postmaster = 0;
        auto stopForeign = qScopeGuard([&] {
            if (postmaster) ::kill(pid_t(postmaster), SIGINT);
            if (!foreign.waitForFinished(kPatienceMs)) foreign.kill();
        });
        // its lock, once it accepts connections
        QByteArray lock;
        ASSERT_TRUE(WaitFor(
            [&] {
                QFile f(data + QStringLiteral("/postmaster.pid"));
                lock = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                return lock.split('\n').value(7).trimmed() == "ready" || foreign.state() != QProcess::Running;
            },
            kPatienceMs));
        ASSERT_EQ(foreign.state(), QProcess::Running);
        postmaster = PostmasterUnder(foreign.processId());
        ASSERT_GT(postmaster, 0);
        if (c.unshare.first() == QLatin1String("-p")) {
            EXPECT_EQ(lock.split('\n').value(0), QByteArray("1"));  // its own pid there, another process here
        }

        Start();
        ASSERT_TRUE(
            WaitFor([&] { return Err().contains("waiting for it to end") || m_engine->state() != QProcess::Running; },
                    kPatienceMs))
            << Err().toStdString();
        EXPECT_TRUE(
            Err().contains(QStringLiteral("a server of this cluster still runs (pid %1)").arg(postmaster).toUtf8()))
            << Err().toStdString();
        EXPECT_FALSE(Err().contains("removing the stale lock file")) << Err().toStdString();
        QFile kept(data + QStringLiteral("/postmaster.pid"));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readLine(), lock.left(lock.indexOf('\n') + 1));
        EXPECT_TRUE(Alive(postmaster));

        // ended, the folder is served by LiteSQL
        ::kill(pid_t(postmaster), SIGINT);
        ASSERT_TRUE(foreign.waitForFinished(kPatienceMs));
        postmaster = 0;
        ASSERT_TRUE(WaitFor([&] { return Err().contains("ready on port"); }, kPatienceMs)) << Err().toStdString();
        EXPECT_TRUE(Connect());
        Stop();
    }
}

}  // namespace
