/*
 * Runs a throwaway PostgreSQL server with TLS on the loopback address, for tests that need a brand
 * database. The constructor makes a certificate authority, a server certificate and a cluster in a
 * folder of its own, then starts the server; the destructor stops it and deletes the folder. The
 * command line tools go through Run, which keeps the text of the last failure, and the constructor
 * turns that into the lasting error. CreateBrandDatabase comes before AddStore, which needs the
 * connection it returns.
 */
#include "support/BrandServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>

#include <unistd.h>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/ReservedPort.h"
#include "support/Wait.h"
#include "sync/InternetDb.h"

namespace {
const char *kPgBin = "/usr/lib/postgresql/15/bin/";
const QString kAdmin = QStringLiteral("sa"), kAdminPassword = QStringLiteral("tiw");
QString Pg(const char *tool) { return QString::fromLatin1(kPgBin) + QLatin1String(tool); }
}  // namespace

// Runs a tool to its end and returns false on a crash or a nonzero exit code. PostgreSQL refuses
// to run as root, so with asPostgres a root caller goes through runuser, and any other user runs
// the tool directly.
bool BrandServer::Run(const QString &program, const QStringList &args, bool asPostgres, QString *out) {
    QProcess p;
    QString prog = program;
    QStringList a = args;
    if (asPostgres && geteuid() == 0) {
        // The -- ends runuser's own options, so that a following -D reaches pg_ctl or initdb.
        a = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args;
        prog = QStringLiteral("runuser");
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, a);
    p.waitForFinished(testwait::kRunPatienceMs);
    const QString text = QString::fromLocal8Bit(p.readAll());
    if (out) *out = text;
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok) m_last = program + QStringLiteral(": ") + text;
    return ok;
}

QString BrandServer::File(const char *name) const { return m_dir + QLatin1Char('/') + QLatin1String(name); }

BrandServer::BrandServer() {
    static int n = 0;
    // Process id and counter keep servers apart, within one test program and between parallel
    // ones: the first in process 4711 gets /tmp/quilla-brand-4711-1. Leftovers under a reused id
    // are removed, because initdb refuses a data folder that is not empty.
    m_dir = QStringLiteral("/tmp/quilla-brand-%1-%2").arg(getpid()).arg(++n);
    QDir(m_dir).removeRecursively();
    QDir().mkpath(m_dir);
    // -nodes leaves the keys unencrypted, so neither openssl nor the server stops to ask for a
    // passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const QString ssl = QStringLiteral("openssl");
    // what fails while it is made is the server's error for good
    const auto made = qScopeGuard([this] {
        // Runs on the early returns too. The port is set after initdb has succeeded, so 0 means
        // that an earlier step failed and there is no server to ask about.
        if (m_port == 0 || !Running()) m_error = m_last.isEmpty() ? QStringLiteral("not started") : m_last;
    });
    if (!Run(ssl,
             QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                 QStringList{QStringLiteral("-keyout"), File("ca.key"), QStringLiteral("-out"), File("ca.crt"),
                             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=brand chain CA")},
             false) ||
        !Run(ssl,
             QStringList{QStringLiteral("req")} + ec +
                 QStringList{QStringLiteral("-keyout"), File("server.key"), QStringLiteral("-out"), File("server.csr"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
             false))
        return;
    {
        // openssl x509 -req does not copy extensions from a request by default, so the address
        // comes from this file. The block closes both files, and so flushes them, before openssl
        // and initdb read them.
        QFile ext(File("server.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\n");
        QFile pw(File("pw"));
        pw.open(QIODevice::WriteOnly);
        pw.write(kAdminPassword.toUtf8() + '\n');
    }
    if (!Run(ssl,
             {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), File("server.csr"),
              QStringLiteral("-CA"), File("ca.crt"), QStringLiteral("-CAkey"), File("ca.key"),
              QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), File("server.crt"), QStringLiteral("-days"),
              QStringLiteral("2"), QStringLiteral("-extfile"), File("server.ext")},
             false))
        return;
    // PostgreSQL rejects a private key that others can read. The change of owner follows once the
    // files are written and before initdb, which as postgres has to create data in this folder.
    QFile::setPermissions(File("server.key"), QFile::ReadOwner | QFile::WriteOwner);
    if (geteuid() == 0 && !Run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres"), m_dir}, false))
        return;
    if (!Run(Pg("initdb"),
             {QStringLiteral("-D"), File("data"), QStringLiteral("-U"), kAdmin, QStringLiteral("--pwfile=") + File("pw"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("--auth=scram-sha-256")},
             true))
        return;
    // Chosen once and kept, so Host() and link files already written stay valid after Stop and
    // Start.
    m_port = ReservedPort();
    Start();
}

BrandServer::~BrandServer() {
    // Immediate mode skips the final checkpoint, as the data is deleted next. The result is
    // ignored, which also covers a server that never started.
    Run(Pg("pg_ctl"), {QStringLiteral("-D"), File("data"), QStringLiteral("-m"), QStringLiteral("immediate"),
                       QStringLiteral("stop")},
        true);
    QDir(m_dir).removeRecursively();
}

QString BrandServer::Host() const { return QStringLiteral("127.0.0.1,%1").arg(m_port); }
QString BrandServer::CaFile() const { return File("ca.crt"); }

bool BrandServer::Running() {
    // pg_ctl status exits with 0 when the server runs, so a plain "no" is a failed Run and also
    // replaces m_last.
    return Run(Pg("pg_ctl"), {QStringLiteral("-D"), File("data"), QStringLiteral("status")}, true);
}

bool BrandServer::Stop() {
    // Fast mode disconnects clients instead of waiting for them, so connections a test still holds
    // do not block it. -t takes seconds: 60000 ms would become 60.
    return Run(Pg("pg_ctl"),
               {QStringLiteral("-D"), File("data"), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                QStringLiteral("-t"), QString::number(testwait::kPatienceMs / 1000), QStringLiteral("stop")},
               true);
}

bool BrandServer::Start() {
    if (Running()) return true;
    // The socket goes into the server's own folder, where its account may write. fsync=off gives
    // up crash safety for speed, and -w returns once connections are accepted.
    return Run(Pg("pg_ctl"),
               {QStringLiteral("-D"), File("data"), QStringLiteral("-l"), File("log"), QStringLiteral("-w"),
                QStringLiteral("-t"), QString::number(testwait::kPatienceMs / 1000), QStringLiteral("-o"),
                QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c ssl=on "
                               "-c ssl_cert_file=%2/server.crt -c ssl_key_file=%2/server.key")
                    .arg(m_port)
                    .arg(m_dir),
                QStringLiteral("start")},
               true);
}

QString BrandServer::Text(const QString &login, const QString &password, const QString &name) const {
    return InternetConnectionString(Host(), login, password, name, CaFile());
}

QString BrandServer::SocketText(const QString &name) const {
    // A socket folder in place of a host avoids TCP and TLS. The port is still needed, because it
    // is part of the socket file's name.
    return QStringLiteral("User ID=%1;Password=%2;Initial Catalog=%3;Data Source=%4,%5")
        .arg(kAdmin, kAdminPassword, name, m_dir)
        .arg(m_port);
}

// Connects to the postgres database first, since the new one does not exist yet. The name goes
// into the statement unquoted, so it has to be a plain lower-case identifier. The returned
// connection is open and belongs to the caller.
TADOConnection *BrandServer::CreateBrandDatabase(const QString &name) {
    {
        TADOConnection admin(QStringLiteral("brand.admin"));
        admin.ConnectionString = Text(kAdmin, kAdminPassword, QStringLiteral("postgres"));
        admin.Open();
        admin.Execute(QStringLiteral("create database ") + name);
    }
    auto *owner = new TADOConnection(QStringLiteral("brand.owner"));
    owner->ConnectionString = Text(kAdmin, kAdminPassword, name);
    owner->Open();
    inetdb::CreateTables(owner);
    return owner;
}

// Logins belong to the whole server, so the administrator makes them from the postgres database;
// the store itself is added through owner, inside the brand database.
void BrandServer::AddStore(TADOConnection *owner, const QString &login, const QString &password, const QString &store,
                           const QString &brand) {
    {
        TADOConnection admin(QStringLiteral("brand.admin"));
        admin.ConnectionString = Text(kAdmin, kAdminPassword, QStringLiteral("postgres"));
        admin.Open();
        inetdb::CreateStoreLogin(&admin, login, password);
    }
    inetdb::AddStore(owner, login, store, brand);
}

void BrandServer::WriteLink(const QString &dir, const QString &login, const QString &password,
                            const QString &name) const {
    QFile f(QDir(dir).filePath(QStringLiteral("internet-link.ini")));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Filling the five places in one call keeps a % in the password from being taken for a
    // placeholder.
    f.write(QStringLiteral("host=%1\nlogin=%2\npassword=%3\ndatabase=%4\nca=%5\n")
                .arg(Host(), login, password, name, CaFile())
                .toUtf8());
}
