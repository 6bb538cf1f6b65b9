/*
 * Answers HTTP or HTTPS requests on loopback from the Qt event loop, and makes the certificates
 * for it by running openssl. Both FakeHttp constructors end in Serve, which gathers each
 * connection's bytes until a request is whole, records it and picks the reply: responder first,
 * then the path's queue, its page, the default, and last a 404. An answered connection is closed,
 * so each request needs a new one. TestCa keeps its keys and certificates in files whose paths fit
 * the TLS constructor.
 */
#include "support/FakeHttp.h"
#include "support/Wait.h"

#include <QDir>
#include <QHostAddress>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

FakeHttp::FakeHttp(quint16 port) : m_server(new QTcpServer(this)) {
    m_server->listen(QHostAddress::LocalHost, port);
    Serve();
}

FakeHttp::FakeHttp(const QString &certFile, const QString &keyFile, quint16 port) : m_tls(true) {
    auto *server = new QSslServer(this);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificateChain(QSslCertificate::fromPath(certFile, QSsl::Pem));
    QFile kf(keyFile);
    // Read as an RSA key in PEM form, the kind TestCa makes.
    if (kf.open(QIODevice::ReadOnly)) ssl.setPrivateKey(QSslKey(kf.readAll(), QSsl::Rsa, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(ssl);
    m_server = server;
    m_server->listen(QHostAddress::LocalHost, port);
    Serve();
}

FakeHttp::~FakeHttp() = default;

void FakeHttp::Serve() {
    // a TLS server has its connections after the handshake
    auto take = [this] {
        // Takes every connection waiting, as one signal may stand for several; a further signal
        // then finds none and does nothing.
        while (QTcpSocket *s = m_server->nextPendingConnection()) {
            // Lives as long as its socket: the destroyed handler deletes it, and onData is tied to
            // the same socket, so it cannot run afterwards.
            auto *buf = new QByteArray;
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QObject::destroyed, [buf] { delete buf; });
            auto onData = [this, s, buf] {
                buf->append(s->readAll());
                // A request may come in pieces. Until the blank line is there, the bytes stay in
                // the buffer for the next readyRead.
                const int end = buf->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray head = buf->left(end);
                qint64 length = 0;
                for (const QByteArray &h : head.split('\n'))
                    if (h.trimmed().toLower().startsWith("content-length:")) length = h.mid(h.indexOf(':') + 1).trimmed().toLongLong();
                // The 4 is the blank line's "\r\n\r\n". A head of 80 bytes with a content length
                // of 20 is whole at 104 bytes; without the header the length is 0.
                if (buf->size() < end + 4 + length) return;
                const QByteArray body = buf->mid(end + 4, length);
                // Emptied so that a later readyRead does not answer the same request again.
                buf->clear();
                const QByteArray line = head.left(head.indexOf("\r\n"));
                const QList<QByteArray> parts = line.split(' ');
                const QString method = QString::fromLatin1(parts.value(0));
                QString target = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
                // Recorded before any silence or drop, so Count includes requests that never got
                // an answer, and before a POST body is added to the target.
                m_requests << method + QLatin1Char(' ') + target;
                if (method == QLatin1String("POST")) {
                    m_bodies << body;
                    // Lets the responder and the trade number replacement below treat GET and POST
                    // alike: "/pay" with the body "a=1" becomes "/pay?a=1".
                    target += QLatin1Char('?') + QString::fromLatin1(body);
                }
                if (m_silent) return;
                const QString path = QUrl(target).path();
                QByteArray reply;
                QByteArray status = "200 OK";
                // Null and empty differ here: an empty but non-null result is sent as a 200
                // without a body. The queues are looked at after the responder has run, so it may
                // queue a fault for the very request it passes on.
                if (m_responder && !(reply = m_responder(target)).isNull()) {
                } else if (!m_queues.value(path).isEmpty()) {
                    reply = m_queues[path].takeFirst();
                    // The socket is left open without a word, so the client has to run into its
                    // own timeout.
                    if (reply == "\x01silent") return;
                    if (reply == "\x01drop") {
                        s->abort();
                        s->deleteLater();
                        return;
                    }
                } else if (m_pages.contains(path)) reply = m_pages.value(path);
                else if (m_haveDefault) reply = m_default;
                else status = "404 Not Found";
                reply.replace("{out_trade_no}", QUrlQuery(QUrl(target)).queryItemValue(QStringLiteral("out_trade_no")).toUtf8());
                // Built after the replacement above, since the length sent must be that of the
                // final text.
                const QByteArray answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                          QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply;
                // Also read after the responder, which can thus delay its own answer. Silent and
                // dropped requests returned earlier and use up no delay.
                const int late = m_late.value(path).isEmpty() ? 0 : m_late[path].takeFirst();
                if (late > 0) {
                    // a client that gave up meanwhile took the socket with it
                    QTimer::singleShot(late, s, [s, answer] {
                        s->write(answer);
                        s->disconnectFromHost();
                    });
                    return;
                }
                s->write(answer);
                s->disconnectFromHost();
            };
            connect(s, &QTcpSocket::readyRead, s, onData);
            // Bytes that came before readyRead was connected raise no new signal, so they are read
            // by a queued call. If a signal comes first, that call finds nothing new and returns.
            if (s->bytesAvailable() > 0) QMetaObject::invokeMethod(s, onData, Qt::QueuedConnection);
        }
    };
    connect(m_server, &QTcpServer::newConnection, this, take);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, take);
}

// The query is ignored: "GET /a?x=1" counts for "/a".
int FakeHttp::Count(const QString &path) const {
    int n = 0;
    for (const QString &r : m_requests)
        if (QUrl(r.mid(r.indexOf(QLatin1Char(' ')) + 1)).path() == path) ++n;
    return n;
}

QByteArray WeChatReply(const QString &state, const QString &outTradeNo, const QString &totalFee, const QString &transactionId) {
    return (QStringLiteral("return_code=SUCCESS&result_code=SUCCESS&trade_state=") + state +
            QStringLiteral("&out_trade_no=") + outTradeNo +
            (totalFee.isEmpty() ? QString() : QStringLiteral("&total_fee=") + totalFee) +
            QStringLiteral("&time_end=20261212120000&transaction_id=") + transactionId +
            QStringLiteral("&bank_type=CFT&fee_type=CNY"))
        .toUtf8();
}

// The amount goes in as given and is present even when empty, unlike the fee in WeChatReply.
QByteArray AlipayReply(const QString &msg, const QString &outTradeNo, const QString &totalAmount, const QString &tradeNo) {
    return (QStringLiteral("code=10000&msg=") + msg + QStringLiteral("&out_trade_no=") + outTradeNo +
            QStringLiteral("&trade_no=") + tradeNo + QStringLiteral("&gmt_payment=2026-12-12 12:00:00&total_amount=") +
            totalAmount + QStringLiteral("&buyer_user_id=2088102"))
        .toUtf8();
}

// ---------------------------------------------------------------- TestCa

namespace {
// One folder for the whole process, removed with its contents when the static object is destroyed
// at exit.
QString TempRoot() {
    static QTemporaryDir dir;
    return dir.path();
}
}  // namespace

TestCa::TestCa(const QString &name) {
    // Numbers the folders ca1, ca2 and so on, so two authorities in one process do not overwrite
    // each other's files.
    static int serial = 0;
    m_dir = TempRoot() + QStringLiteral("/ca%1").arg(++serial);
    QDir().mkpath(m_dir);
    // With -nodes the key is written without a passphrase, so openssl does not stop to ask for
    // one.
    const QString err = Run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
                             QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
                             m_dir + QStringLiteral("/ca.key"), QStringLiteral("-out"), m_dir + QStringLiteral("/ca.crt")});
    m_ok = err.isEmpty();
    if (!m_ok) qWarning("test CA not made: %s", qPrintable(err));
}

TestCa::~TestCa() { QDir(m_dir).removeRecursively(); }

QString TestCa::CaFile() const { return m_dir + QStringLiteral("/ca.crt"); }

QPair<QString, QString> TestCa::Server(const QStringList &hosts) {
    const QString base = m_dir + QStringLiteral("/server%1").arg(++m_count);
    QStringList san;
    for (const QString &h : hosts)
        san << (QHostAddress(h).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + h;
    QFile ext(base + QStringLiteral(".ext"));
    if (ext.open(QIODevice::WriteOnly))
        ext.write(("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
                   "subjectAltName=" + san.join(QLatin1Char(',')) + "\n").toUtf8());
    // Closing writes out the buffered text before openssl reads the file.
    ext.close();
    QString err = Run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=") + hosts.value(0), QStringLiteral("-keyout"),
                       base + QStringLiteral(".key"), QStringLiteral("-out"), base + QStringLiteral(".csr")});
    // Signing needs the request file, so it is skipped after a failure and the first error is the
    // one reported.
    if (err.isEmpty())
        err = Run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), base + QStringLiteral(".csr"),
                   QStringLiteral("-CA"), CaFile(), QStringLiteral("-CAkey"), m_dir + QStringLiteral("/ca.key"),
                   QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                   base + QStringLiteral(".ext"), QStringLiteral("-out"), base + QStringLiteral(".crt")});
    if (!err.isEmpty()) qWarning("test server certificate not made: %s", qPrintable(err));
    // The paths come back after a failure too; only the warning tells that the files may be
    // missing.
    return {base + QStringLiteral(".crt"), base + QStringLiteral(".key")};
}

QString TestCa::Run(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    // This is false as well when the program could not be started, so a machine without openssl
    // gets the same message.
    if (!p.waitForFinished(testwait::kPatienceMs)) return QStringLiteral("openssl did not finish");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString::fromLocal8Bit(p.readAllStandardError());
    return QString();
}
