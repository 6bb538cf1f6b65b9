// The internet link checks the server: a second PostgreSQL with TLS and a
// certificate from a CA made here; the link opens only against that CA and
// the name in the certificate, and never to a server without TLS.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/BrandServer.h"
#include "support/TestDb.h"

namespace {

// A private server with ssl=on and the certificates of a CA of its own, and
// a second CA that vouches for nothing of it.
class TlsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new BrandServer;
        other = QDir::temp().filePath(QStringLiteral("quilla-other-ca-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(other);
        QProcess::execute(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                           QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                           QStringLiteral("-keyout"), other + QStringLiteral("/ca.key"), QStringLiteral("-out"),
                           OtherCa(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=other chain CA")});
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
        QDir(other).removeRecursively();
    }
    static QString OtherCa() { return other + QStringLiteral("/ca.crt"); }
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
    static inline BrandServer *server = nullptr;
    static inline QString other;
};

TEST_F(TlsServer, TheLinkOpensOnlyToAServerTheChainsCaVouchesFor) {
    ASSERT_TRUE(server->Ok()) << server->Error().toStdString();
    ASSERT_TRUE(QFile::exists(OtherCa()));
    const int port = server->Port();
    EXPECT_EQ(Link(QStringLiteral("127.0.0.1"), port, server->CaFile()), QString());
    struct Case {
        const char *what;
        QString host;
        int port;
        QString ca;
    } refused[] = {
        {"a certificate of another CA", QStringLiteral("127.0.0.1"), port, OtherCa()},
        {"a host name the certificate does not name", QStringLiteral("localhost"), port, server->CaFile()},
        {"a server without TLS", QStringLiteral("127.0.0.1"), testdb::Port(), server->CaFile()},
        {"a CA file that is not there", QStringLiteral("127.0.0.1"), port, other + QStringLiteral("/missing.crt")},
    };
    for (const Case &c : refused) EXPECT_NE(Link(c.host, c.port, c.ca), QString()) << c.what;
}

}  // namespace
