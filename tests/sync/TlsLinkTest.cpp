// The internet link checks the server: a second PostgreSQL with TLS and a
// certificate from a CA made here; the link opens only against that CA and
// the name in the certificate, and never to a server without TLS.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/ReservedPort.h"
#include "support/TestDb.h"

namespace {

const char *kPgBin = "/usr/lib/postgresql/15/bin/";

bool RunCommand(const QString &program, const QStringList &args, bool asPostgres, QString *out = nullptr) {
    QProcess p;
    QString prog = program;
    QStringList a = args;
    if (asPostgres && geteuid() == 0) {
        a = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args;
        prog = QStringLiteral("runuser");
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(prog, a);
    p.waitForFinished(120000);
    const QString text = QString::fromLocal8Bit(p.readAll());
    if (out) *out = text;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A private server with ssl=on and the certificates of a CA of its own.
class TlsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = QStringLiteral("/tmp/quilla-tls-%1").arg(getpid());
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        const auto ssl = [](const QStringList &args) {
            QString out;
            if (!RunCommand(QStringLiteral("openssl"), args, false, &out)) ADD_FAILURE() << out.toStdString();
        };
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        for (const char *name : {"ca", "other"})
            ssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                QStringList{QStringLiteral("-keyout"), F(name, ".key"), QStringLiteral("-out"), F(name, ".crt"),
                            QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                            QStringLiteral("/CN=%1 chain CA").arg(QLatin1String(name))});
        ssl(QStringList{QStringLiteral("req")} + ec +
            QStringList{QStringLiteral("-keyout"), F("server", ".key"), QStringLiteral("-out"), F("server", ".csr"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
        {
            QFile ext(F("server", ".ext"));
            ext.open(QIODevice::WriteOnly);
            ext.write("subjectAltName=IP:127.0.0.1\n");
        }
        ssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), F("server", ".csr"), QStringLiteral("-CA"),
             F("ca", ".crt"), QStringLiteral("-CAkey"), F("ca", ".key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
             F("server", ".crt"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), F("server", ".ext")});
        QFile::setPermissions(F("server", ".key"), QFile::ReadOwner | QFile::WriteOwner);
        {
            QFile pw(F("pw", ""));
            pw.open(QIODevice::WriteOnly);
            pw.write("tiw\n");
        }
        if (geteuid() == 0) RunCommand(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres"), dir}, false);
        QString out;
        if (!RunCommand(QString::fromLatin1(kPgBin) + QStringLiteral("initdb"),
                 {QStringLiteral("-D"), F("data", ""), QStringLiteral("-U"), QStringLiteral("sa"), QStringLiteral("--pwfile=") + F("pw", ""),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--auth=scram-sha-256")},
                 true, &out))
            FAIL() << out.toStdString();
        port = ReservedPort();
        if (!RunCommand(QString::fromLatin1(kPgBin) + QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), F("data", ""), QStringLiteral("-l"), F("log", ""), QStringLiteral("-w"), QStringLiteral("-o"),
                  QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off -c ssl=on -c ssl_cert_file=%2/server.crt "
                                 "-c ssl_key_file=%2/server.key")
                      .arg(port)
                      .arg(dir),
                  QStringLiteral("start")},
                 true, &out))
            FAIL() << out.toStdString();
        started = true;
    }
    static void TearDownTestSuite() {
        if (started)
            RunCommand(QString::fromLatin1(kPgBin) + QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), F("data", ""), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")}, true);
        started = false;
        QDir(dir).removeRecursively();
    }
    static QString F(const char *name, const char *ext) { return dir + QLatin1Char('/') + QLatin1String(name) + QLatin1String(ext); }
    // Opens a link to host,port with the CA file `ca`; the error text, empty when it opened over TLS.
    static QString Link(const QString &host, int p, const QString &ca) {
        TADOConnection c(QStringLiteral("tls.link"));
        c.ConnectionString = InternetConnectionString(QStringLiteral("%1,%2").arg(host).arg(p), QStringLiteral("sa"),
                                                      QStringLiteral("tiw"), QStringLiteral("postgres"), ca);
        try {
            c.Open();
            TADOQuery q(&c);
            q.SetSQL(QStringLiteral("select ssl from pg_stat_ssl where pid=pg_backend_pid()"));
            q.Open();
            const bool tls = q.Value(0, 0).toBool();
            c.Close();
            return tls ? QString() : QStringLiteral("opened without TLS");
        } catch (const EDatabaseError &e) {
            return e.Message();
        }
    }
    static inline QString dir;
    static inline int port = 0;
    static inline bool started = false;
};

TEST_F(TlsServer, TheLinkOpensOnlyToAServerTheChainsCaVouchesFor) {
    ASSERT_TRUE(started);
    EXPECT_EQ(Link(QStringLiteral("127.0.0.1"), port, F("ca", ".crt")), QString());
    struct Case {
        const char *what;
        QString host;
        int port;
        QString ca;
    } refused[] = {
        {"a certificate of another CA", QStringLiteral("127.0.0.1"), port, F("other", ".crt")},
        {"a host name the certificate does not name", QStringLiteral("localhost"), port, F("ca", ".crt")},
        {"a server without TLS", QStringLiteral("127.0.0.1"), testdb::Port(), F("ca", ".crt")},
        {"a CA file that is not there", QStringLiteral("127.0.0.1"), port, F("missing", ".crt")},
    };
    for (const Case &c : refused) EXPECT_NE(Link(c.host, c.port, c.ca), QString()) << c.what;
}

}  // namespace
