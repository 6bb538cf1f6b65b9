#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: answers every GET or POST with
// the page set for its path (or 404), or stays silent. Given a certificate
// and its key it speaks HTTPS instead (see TestCa below).
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <functional>

class FakeHttp : public QObject {
public:
    explicit FakeHttp(quint16 port = 0);
    // HTTPS with the PEM certificate (chain) and key in these files.
    FakeHttp(const QString &certFile, const QString &keyFile, quint16 port = 0);
    ~FakeHttp() override;
    quint16 Port() const { return m_server->serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    // "http://127.0.0.1:<port>" or "https://..." for a TLS server.
    QString Base() const { return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://")) + Host(); }
    void SetPage(const QString &path, const QByteArray &body) { m_pages.insert(path, body); }
    QByteArray Page(const QString &path) const { return m_pages.value(path); }
    void SetDefault(const QByteArray &body) { m_default = body; m_haveDefault = true; }
    void SetSilent(bool silent) { m_silent = silent; }
    // Pages and replies have "{out_trade_no}" replaced by the request's value.
    // Replies served one by one for `path` before its page (QueueSilence: the
    // request gets no answer at all; QueueDrop: the connection is closed
    // without an answer, a reply lost on the way).
    void Queue(const QString &path, const QByteArray &body) { m_queues[path].append(body); }
    void QueueSilence(const QString &path) { m_queues[path].append(QByteArray("\x01silent")); }
    void QueueDrop(const QString &path) { m_queues[path].append(QByteArray("\x01drop")); }
    // The next request for `path` gets its answer (whatever it would be) `ms` late.
    void QueueLate(const QString &path, int ms) { m_late[path].append(ms); }
    // Answers a request before queues and pages; a null result passes it on.
    // The target is "/path?query" (a POST's form body stands as its query).
    void SetResponder(std::function<QByteArray(const QString &target)> f) { m_responder = std::move(f); }
    // "GET /path?query" or "POST /path" as sent; the bodies of POSTs in Bodies().
    QStringList Requests() const { return m_requests; }
    QList<QByteArray> Bodies() const { return m_bodies; }
    // Requests whose path is `path`.
    int Count(const QString &path) const;
    void ClearRequests() {
        m_requests.clear();
        m_bodies.clear();
    }

private:
    void Serve();
    QTcpServer *m_server;
    bool m_tls = false;
    QHash<QString, QByteArray> m_pages;
    QHash<QString, QList<QByteArray>> m_queues;
    QHash<QString, QList<int>> m_late;
    std::function<QByteArray(const QString &)> m_responder;
    QByteArray m_default;
    bool m_haveDefault = false;
    bool m_silent = false;
    QStringList m_requests;
    QList<QByteArray> m_bodies;
};

// Gateway replies as the payment gateway writes them. `totalFee` is the
// WeChat amount paid in fen (left out when empty).
QByteArray WeChatReply(const QString &state, const QString &outTradeNo, const QString &totalFee = QString(),
                       const QString &transactionId = QStringLiteral("4200000001"));
QByteArray AlipayReply(const QString &msg, const QString &outTradeNo, const QString &totalAmount,
                       const QString &tradeNo = QStringLiteral("2026121222001"));

// A certificate authority made for one test with the openssl program, in a
// temporary folder: CaFile() to trust, and server certificates it signs.
class TestCa {
public:
    explicit TestCa(const QString &name = QStringLiteral("Quilla Test CA"));
    ~TestCa();
    bool Ok() const { return m_ok; }
    QString CaFile() const;
    // A server certificate for `hosts` (IP addresses or DNS names) signed by
    // this authority: the paths of the certificate and of its key.
    QPair<QString, QString> Server(const QStringList &hosts);

private:
    QString Run(const QStringList &args);
    QString m_dir;
    bool m_ok = false;
    int m_count = 0;
};
