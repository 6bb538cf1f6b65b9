/*
 * Supplies tests with databases of their own on a PostgreSQL server that is started on first
 * demand or named by the environment. Port brings the server up, a single admin connection creates
 * and drops databases, and the template is built once per server, so that a new database is only a
 * copy. The DbTest fixture ties this together: SetUp creates a database and opens the data modules
 * on it as a logged-in till, and TearDown closes the connections and then drops it. The server
 * state lives in file-level variables, and Shutdown stops only a server that was started here.
 */
#include "support/TestDb.h"
#include "data/InsertRow.h"
#include "data/TillSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include "access/Rights.h"
#include "platform/Application.h"
#include "data/DataModules.h"
#include "data/Schema.h"
#include "till/OrderingScreen.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "support/ReservedPort.h"
#include "support/Wait.h"

namespace testdb {
namespace {
int g_port = 0;
QString g_dataDir;
bool g_own = false;
int g_counter = 0;
const char *kPgBin = "/usr/lib/postgresql/15/bin/";

QString Bin(const char *tool) { return QString::fromLatin1(kPgBin) + QString::fromLatin1(tool); }

// initdb and pg_ctl refuse to run as root, so under root the command goes through runuser as the
// postgres account. Otherwise the first item of `cmd` is the program itself. True only when the
// command ended normally with exit code 0; `out` gets its output and errors mixed.
bool RunAs(const QStringList &cmd, QString *out = nullptr) {
    QProcess p;
    QStringList args = cmd;
    QString prog;
    if (geteuid() == 0) {
        prog = QStringLiteral("runuser");
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + cmd;
    } else {
        prog = args.takeFirst();
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, args);
    p.waitForFinished(testwait::kRunPatienceMs);
    if (out) *out = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void StartServer() {
    const QString env = qEnvironmentVariable("QUILLA_TEST_PGPORT");
    if (!env.isEmpty()) {
        g_port = env.toInt();
        // g_own stays false on this path, so Shutdown leaves the running server alone.
        return;
    }
    g_dataDir = QStringLiteral("/tmp/quilla-test-pg-%1").arg(getpid());
    // A folder left by an earlier process with the same pid would make initdb refuse to create the
    // cluster.
    QDir(g_dataDir).removeRecursively();
    QDir().mkpath(g_dataDir);
    if (geteuid() == 0) QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres"), g_dataDir});
    const QString pwfile = g_dataDir + QStringLiteral("/../quilla-pw-%1").arg(getpid());
    {
        QFile f(pwfile);
        f.open(QIODevice::WriteOnly);
        f.write("tiw\n");
        f.close();
        // Under root the file belongs to root while initdb reads it as postgres, hence the read
        // permission for others.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    }
    QString out;
    if (!RunAs({Bin("initdb"), QStringLiteral("-D"), g_dataDir + QStringLiteral("/data"), QStringLiteral("-U"),
                QStringLiteral("sa"), QStringLiteral("--pwfile=") + pwfile, QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--locale=C"), QStringLiteral("--auth=scram-sha-256")},
               &out)) {
        qFatal("initdb failed: %s", qPrintable(out));
    }
    QFile::remove(pwfile);
    g_port = ReservedPort();
    // The -w makes pg_ctl return only when the server is ready for connections. The settings that
    // switch off syncing give up crash protection for speed, which costs nothing for a cluster
    // that is deleted after the run. The socket goes into the run's own folder.
    if (!RunAs({Bin("pg_ctl"), QStringLiteral("-D"), g_dataDir + QStringLiteral("/data"), QStringLiteral("-l"),
                g_dataDir + QStringLiteral("/log"), QStringLiteral("-w"), QStringLiteral("-o"),
                QStringLiteral("-p %1 -k %2 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c listen_addresses=127.0.0.1 -c max_connections=200")
                    .arg(g_port)
                    .arg(g_dataDir),
                QStringLiteral("start")},
               &out)) {
        qFatal("pg_ctl start failed: %s", qPrintable(out));
    }
    g_own = true;
}

// One connection for the whole process, on the "postgres" database, because PostgreSQL cannot drop
// the database a session is connected to.
TADOConnection *AdminConn() {
    static TADOConnection *c = nullptr;
    if (!c) {
        c = new TADOConnection(QStringLiteral("testdb.admin"));
        c->ConnectionString = ConnectionString(QStringLiteral("postgres"));
        c->Open();
    }
    return c;
}

void EnsureTemplate() {
    static bool done = false;
    if (done) return;
    TADOConnection *a = AdminConn();
    // Several test programs may start together: one builds the template.
    a->Execute(QStringLiteral("select pg_advisory_lock(4242)"));
    TADOQuery q(a);
    // Asked while the lock is held: a program that had to wait finds the finished template here
    // and skips the build.
    q.SetSQL(QStringLiteral("select 1 from pg_database where datname='quilla_template'"));
    q.Open();
    if (q.IsEmpty()) {
        // Building under another name means that quilla_template exists only with its schema
        // complete. The connection to it is closed before the rename, which PostgreSQL refuses
        // while other sessions are on the database.
        a->Execute(QStringLiteral("create database quilla_template_build"));
        {
            TADOConnection c(QStringLiteral("testdb.tpl"));
            c.ConnectionString = ConnectionString(QStringLiteral("quilla_template_build"));
            c.Open();
            if (!BuildSchema(&c)) qFatal("building the schema failed");
            c.Close();
        }
        a->Execute(QStringLiteral("alter database quilla_template_build rename to quilla_template"));
    }
    a->Execute(QStringLiteral("select pg_advisory_unlock(4242)"));
    done = true;
}
}  // namespace

int Port() {
    if (!g_port) StartServer();
    return g_port;
}

QString ConnectionString(const QString &database) {
    return QStringLiteral("Provider=SQLOLEDB.1;Password=tiw;Persist Security Info=True;User ID=sa;Initial Catalog=%1;Data Source=127.0.0.1,%2")
        .arg(database)
        .arg(Port());
}

QString CreateDatabase(bool empty) {
    Port();
    // The pid keeps programs sharing a server apart and the counter keeps the databases of one
    // program apart: process 4711 makes t_4711_1, then t_4711_2.
    const QString name = QStringLiteral("t_%1_%2").arg(getpid()).arg(++g_counter);
    if (empty) {
        AdminConn()->Execute(QStringLiteral("create database ") + name);
    } else {
        EnsureTemplate();
        AdminConn()->Execute(QStringLiteral("create database ") + name + QStringLiteral(" template quilla_template"));
    }
    return name;
}

void DropDatabase(const QString &name) {
    try {
        // The force option ends sessions still on the database, which would otherwise block the
        // drop. An exception from the drop goes no further than this function.
        AdminConn()->Execute(QStringLiteral("drop database if exists ") + name + QStringLiteral(" with (force)"));
    } catch (...) {
    }
}

void Admin(const QString &sql) { AdminConn()->Execute(sql); }

void Shutdown() {
    if (!g_own) return;
    // An immediate stop skips the orderly shutdown work; the data folder is removed right after.
    RunAs({Bin("pg_ctl"), QStringLiteral("-D"), g_dataDir + QStringLiteral("/data"), QStringLiteral("-m"),
           QStringLiteral("immediate"), QStringLiteral("stop")});
    QDir(g_dataDir).removeRecursively();
    g_own = false;
}
}  // namespace testdb

// emptyDatabase is read here, so a derived fixture has to set it before calling this, for instance
// in its constructor.
void DbTest::SetUp() {
    app::ResetTerminate();
    modal::ClearLog();
    dbName = testdb::CreateDatabase(emptyDatabase);
    testdb::OpenAsTill(dbName);
}

void testdb::OpenAsTill(const QString &database) {
    CreateDataModules();
    // A connection still open on an earlier database is closed, so that the Open below goes to the
    // new one.
    if (dm->conn->Connected()) dm->conn->Close();
    dm->conn->ConnectionString = testdb::ConnectionString(database);
    dm->conn->Open();
    qt.get();
    // Starting from a fresh session keeps values that an earlier test left in fields not set below
    // from leaking in.
    Session() = TillSession{};
    Session().TillName = QStringLiteral("POS1");
    Session().BusinessDate = QStringLiteral("20261212");
    Session().TodayYear = QStringLiteral("2026");
    Session().TodayMonth = QStringLiteral("12");
    Session().TodayDay = QStringLiteral("12");
    Session().StoreId = QStringLiteral("900001");
    Session().StoreName = QStringLiteral("江南店");
    Session().BrandId = QStringLiteral("qv01");
    Session().BrandName = QStringLiteral("Quilla收银");
    Session().UserNo = QStringLiteral("0001");
    Session().UserName = QStringLiteral("管理员");
    Session().UserRole = QStringLiteral("总经理");
    Session().ShopMode = QStringLiteral("餐饮模式");
    Session().ServiceMode = QStringLiteral("快餐模式");
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    Session().DisplayPort = QStringLiteral("无顾显屏");
    Session().ReceiptCopies = 1;
    Session().ProductTitle = QStringLiteral("Quilla收银系统");
    // Pins the program's clock to noon on the business date set above; TearDown hands it a null
    // time again.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
}

// Closes the fixture's connections before dropping the database they are on. m_lockWatch is one of
// the entries of m_extra, so the loop has already deleted it and only the pointer is cleared.
void DbTest::TearDown() {
    modal::SetHandler(nullptr);
    for (TADOConnection *c : m_extra) {
        c->Close();
        delete c;
    }
    m_extra.clear();
    m_lockWatch = nullptr;
    if (dm) dm->conn->Close();
    if (dmi) dmi->connOS->Close();
    testdb::DropDatabase(dbName);
    qclock::SetNow(QDateTime());
}

void DbTest::GrantSessionUserEveryRight() {
    const QVariantMap u{{QStringLiteral("u"), Session().UserNo.trimmed()}};
    // The update below changes nothing without a row for the user, so one is added when missing.
    if (Count(QStringLiteral("select count(*) from kcuser where bh=:u"), u) == 0)
        Exec(QStringLiteral("insert into kcuser (bh) values (:u)"), u);
    QStringList sets;
    // A prohibition takes something away when set, so it gets 0 where an ordinary right gets 1.
    for (const RightDef &r : RightsTable())
        sets << r.column + QStringLiteral("=") + (r.prohibition ? QStringLiteral("0") : QStringLiteral("1"));
    Exec(QStringLiteral("update kcuser set %1 where bh=:u").arg(sets.join(QLatin1Char(','))), u);
}

// The fixture owns the connection and deletes it in TearDown; callers must not. The number added
// to the name is the count so far, so two calls with the default give "till20" and "till21".
TADOConnection *DbTest::SecondConnection(const QString &name) {
    auto *c = new TADOConnection(name + QString::number(m_extra.size()));
    c->ConnectionString = testdb::ConnectionString(dbName);
    c->Open();
    m_extra << c;
    return c;
}

bool DbTest::WaitForLockWaits(int sessions, int ms) {
    // Its own connection: a session in a transaction sees pg_stat_activity
    // as it was when it first looked.
    if (!m_lockWatch) m_lockWatch = SecondConnection(QStringLiteral("lockwatch"));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        TADOQuery q(m_lockWatch);
        q.SetSQL(QStringLiteral(
            "select count(*) from pg_stat_activity where datname=current_database() and wait_event_type='Lock'"));
        q.Open();
        // Checked before the time limit, so the sessions are counted at least once even when `ms`
        // is 0.
        if (q.Value(0, 0).toInt() >= sessions) return true;
        if (waited.elapsed() > ms) return false;
        QThread::msleep(10);
    }
}

void DbTest::Exec(const QString &sql, const QVariantMap &params) { dm->conn->Execute(sql, params); }

void DbTest::Insert(const QString &table, const QVariantMap &cols) { InsertInto(dm->conn, table, cols); }

QString DbTest::Scalar(const QString &sql, const QVariantMap &params) {
    TADOQuery q(dm->conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    // No row gives an empty text, which Count turns into 0.
    if (q.IsEmpty()) return QString();
    return TField(q.Value(0, 0)).AsString();
}

int DbTest::Count(const QString &sql, const QVariantMap &params) { return Scalar(sql, params).toInt(); }
