// A database server on another computer is checked by the certificate the
// connection text names (Server Certificate=): without one nothing is sent
// to it; a certificate file that is no certificate is refused; the TLS mode
// follows what the certificate names; a server that shows no certificate is
// refused. LiteSqlTest checks the real server's certificate both ways.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/ado/Ado.h"
#include "platform/ado/ServerCheck.h"
#include "support/TestDb.h"
#include "support/Wait.h"

namespace {

// A self-signed certificate (with its own key) naming `altNames`
// ("DNS:shop-server,IP:127.0.0.1"), or none.
bool MakeCertificate(const QString &crt, const QString &altNames = QString()) {
    QStringList args{
        QStringLiteral("req"),        QStringLiteral("-x509"),        QStringLiteral("-newkey"),
        QStringLiteral("ec"),         QStringLiteral("-pkeyopt"),     QStringLiteral("ec_paramgen_curve:prime256v1"),
        QStringLiteral("-nodes"),     QStringLiteral("-days"),        QStringLiteral("2"),
        QStringLiteral("-subj"),      QStringLiteral("/CN=impostor"), QStringLiteral("-keyout"),
        crt + QStringLiteral(".key"), QStringLiteral("-out"),         crt};
    if (!altNames.isEmpty()) args << QStringLiteral("-addext") << QStringLiteral("subjectAltName=") + altNames;
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(testwait::kPatienceMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void WriteText(const QString &path, const QByteArray &text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

ServerCheck Parsed(const QString &text) {
    ServerCheck check;
    QString err;
    EXPECT_TRUE(ReadServerCheck(text, &check, &err)) << text.toStdString() << ": " << err.toStdString();
    return check;
}

// How CheckServerVerifiable takes `text`: "ok", or the reason it refuses.
std::string Verdict(const QString &text) {
    try {
        CheckServerVerifiable(Parsed(text));
        return "ok";
    } catch (const EServerNotVerified &e) {
        return e.reason == EServerNotVerified::NoCertificate           ? "no certificate"
               : e.reason == EServerNotVerified::CertificateUnreadable ? "unreadable"
               : e.reason == EServerNotVerified::CertificateDamaged    ? "damaged"
                                                                       : "refused";
    }
}

TEST(ServerCertificate, AnotherComputerIsReachedOnlyWithACertificateToCheckItBy) {
    QTemporaryDir dir;
    const QString crt = dir.filePath(QStringLiteral("shop-server.crt"));
    ASSERT_TRUE(MakeCertificate(crt));
    WriteText(dir.filePath(QStringLiteral("notes.txt")), "not a certificate\n");
    // the certificate with a stretch of its text lost between the markers,
    // and one with a second block that does not read
    QFile good(crt);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray pem = good.readAll();
    const int body = pem.indexOf('\n') + 1;
    WriteText(dir.filePath(QStringLiteral("damaged.crt")), pem.left(body + 40) + pem.mid(body + 52));
    WriteText(dir.filePath(QStringLiteral("half-damaged.crt")),
              pem + "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----\n");
    const QString base = QStringLiteral("User ID=sa;Password=x;Initial Catalog=qvcash;");
    const struct {
        const char *source, *extra, *verdict;
    } cases[] = {
        // this computer: as before, with or without encryption
        {"localhost,2433", "", "ok"},
        {"127.0.0.1,2433", "Use Encryption for Data=True", "ok"},
        {"127.0.0.2,2433", "", "ok"},
        {"[::1],2433", "", "ok"},
        {"(local)", "", "ok"},
        // another computer: its certificate must be named, and be one
        {"shop-server.invalid,2433", "Use Encryption for Data=True", "no certificate"},
        {"shop-server.invalid,2433", "Use Encryption for Data=False", "no certificate"},
        {"shop-server.invalid,2433", "", "no certificate"},
        {"shop-server.invalid,2433", "Server Certificate=shop-server.crt", "ok"},
        {"shop-server.invalid,2433", "Server Certificate=missing.crt", "unreadable"},
        {"shop-server.invalid,2433", "Server Certificate=notes.txt", "unreadable"},
        {"shop-server.invalid,2433", "Server Certificate=damaged.crt", "damaged"},
        {"shop-server.invalid,2433", "Server Certificate=half-damaged.crt", "damaged"},
        {"shop-server.invalid,2433", "SSL CA=chain-ca.crt", "ok"},  // the chain's CA: libpq reads it
        // a certificate named for this computer is checked too
        {"127.0.0.1,2433", "Server Certificate=notes.txt", "unreadable"},
    };
    qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());  // relative names of a plain text: the program folder
    for (const auto &c : cases) {
        const QString text = base + QStringLiteral("Data Source=") + QString::fromLatin1(c.source) + QLatin1Char(';') +
                             QString::fromLatin1(c.extra);
        EXPECT_EQ(Verdict(text), c.verdict) << text.toStdString();
    }

    // Opening refuses before it sends anything: no name lookup, no
    // connection error, the refusal itself, naming the server.
    TADOConnection conn(QStringLiteral("cert.none"));
    conn.ConnectionString = base + QStringLiteral("Data Source=shop-server.invalid,2433;Use Encryption for Data=True");
    try {
        conn.Open();
        ADD_FAILURE() << "opened";
    } catch (const EServerNotVerified &e) {
        EXPECT_EQ(e.reason, EServerNotVerified::NoCertificate);
        EXPECT_EQ(e.server, QStringLiteral("shop-server.invalid,2433"));
    }
    EXPECT_FALSE(conn.Connected());
    qunsetenv("QUILLA_PROGRAM_DIR");
}

TEST(ServerCertificate, FilesOfADataLinkAreReadBesideIt) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("till/certs")));
    const QString crt = dir.filePath(QStringLiteral("till/certs/shop-server.crt"));
    ASSERT_TRUE(MakeCertificate(crt));
    WriteText(dir.filePath(QStringLiteral("till/LiteSQL.password")), "s3cret\n");
    WriteText(
        dir.filePath(QStringLiteral("till/c.udl")),
        "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
        "Provider=SQLOLEDB.1;User ID=sa;Password File=LiteSQL.password;Initial Catalog=qvcash;"
        "Data Source=192.168.1.10,2433;Use Encryption for Data=True;Server Certificate=certs\\shop-server.crt\r\n");
    // the till's own folder is not where it reads them
    qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
    const QString text =
        QStringLiteral("FILE NAME=") + dir.filePath(QStringLiteral("till")) + QStringLiteral("\\c.udl");
    const ServerCheck check = Parsed(text);
    ConnInfo ci;
    QString err;
    ASSERT_TRUE(ParseConnectionString(text, &ci, &err)) << err.toStdString();
    qunsetenv("QUILLA_PROGRAM_DIR");
    EXPECT_EQ(ci.password, QStringLiteral("s3cret"));
    EXPECT_EQ(check.serverCert, crt);
    EXPECT_EQ(check.host, QStringLiteral("192.168.1.10"));
    EXPECT_EQ(check.ServerName(), QStringLiteral("192.168.1.10,2433"));
    EXPECT_NO_THROW(CheckServerVerifiable(check));
    // a name the driver's option list could not carry
    ConnInfo bad;
    EXPECT_FALSE(ParseConnectionString(
        QStringLiteral("Initial Catalog=qvcash;Data Source=pos2,2433;Server Certificate=\"/tmp/a;sslmode=disable\""),
        &bad, &err));
}

// verify-full where the certificate names the host as the text writes it,
// verify-ca (the certificate the only root) elsewhere; a chain's CA always
// with the host name; this computer as before.
TEST(ServerCertificate, TlsModeFollowsWhatTheCertificateNames) {
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("named.crt")), bare = dir.filePath(QStringLiteral("bare.crt"));
    ASSERT_TRUE(MakeCertificate(named, QStringLiteral("DNS:Shop-Server,IP:192.168.1.10")));
    ASSERT_TRUE(MakeCertificate(bare));
    const struct {
        const char *host;
        QString cert, ca;
        bool encrypt;
        const char *sslmode;
        QString root;
    } cases[] = {
        {"shop-server", named, {}, true, "verify-full", named},
        {"192.168.1.10", named, {}, false, "verify-full", named},
        {"192.168.1.11", named, {}, true, "verify-ca", named},
        {"shop", named, {}, true, "verify-ca", named},
        {"shop-server", bare, {}, true, "verify-ca", bare},
        {"db.example.cn",
         {},
         QStringLiteral("/etc/chain-ca.crt"),
         false,
         "verify-full",
         QStringLiteral("/etc/chain-ca.crt")},
        {"localhost", {}, {}, true, "require", {}},
        {"localhost", {}, {}, false, "", {}},
    };
    for (const auto &c : cases) {
        ServerCheck ci;
        ci.host = QString::fromLatin1(c.host);
        ci.serverCert = c.cert;
        ci.caFile = c.ca;
        ci.encrypt = c.encrypt;
        const LibpqTls tls = LibpqTlsOf(ci);
        EXPECT_EQ(tls.sslmode, QString::fromLatin1(c.sslmode)) << c.host << " " << c.cert.toStdString();
        EXPECT_EQ(tls.rootCert, c.root) << c.host;
        EXPECT_EQ(ConnectOptionsOf(ci).contains(QStringLiteral("sslrootcert='") + c.root + QLatin1Char('\'')),
                  !c.root.isEmpty());
    }
}

// The test server speaks no TLS: a text that names a certificate is
// refused by it as a server that cannot show the certificate, and the plain
// text still opens.
TEST(ServerCertificate, AServerWithoutTlsIsRefused) {
    QTemporaryDir dir;
    const QString crt = dir.filePath(QStringLiteral("shop-server.crt"));
    ASSERT_TRUE(MakeCertificate(crt));
    const QString plain = testdb::ConnectionString(QStringLiteral("postgres"));
    TADOConnection conn(QStringLiteral("cert.notls"));
    conn.ConnectionString = plain + QStringLiteral(";Server Certificate=") + crt;
    try {
        conn.Open();
        ADD_FAILURE() << "opened without TLS";
    } catch (const EServerNotVerified &e) {
        EXPECT_EQ(e.reason, EServerNotVerified::Refused) << e.Message().toStdString();
        EXPECT_EQ(e.server, QStringLiteral("127.0.0.1,%1").arg(testdb::Port()));
        EXPECT_EQ(e.certificateFile, crt);
    }
    EXPECT_FALSE(conn.Connected());
    conn.ConnectionString = plain;
    EXPECT_NO_THROW(conn.Open());
    // a wrong password is no certificate matter
    conn.ConnectionString = QString(plain).replace(QStringLiteral("Password=tiw"), QStringLiteral("Password=nope"));
    try {
        conn.Open();
        ADD_FAILURE() << "opened with a wrong password";
    } catch (const EServerNotVerified &) {
        ADD_FAILURE() << "a wrong password taken for a certificate refusal";
    } catch (const EDatabaseError &) {}
}

}  // namespace
