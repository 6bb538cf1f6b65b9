#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: answers every GET with the page
// set for its path (or 404), or stays silent.
#include <QHash>
#include <QStringList>
#include <QTcpServer>
#include <functional>

class FakeHttp : public QObject {
public:
    explicit FakeHttp(quint16 port = 0);
    quint16 Port() const { return m_server.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    void SetPage(const QString &path, const QByteArray &body) { m_pages.insert(path, body); }
    QByteArray Page(const QString &path) const { return m_pages.value(path); }
    void SetDefault(const QByteArray &body) { m_default = body; m_haveDefault = true; }
    void SetSilent(bool silent) { m_silent = silent; }
    // Replies served one by one for `path` before its page (empty body with
    // `silent`: the request gets no answer at all).
    void Queue(const QString &path, const QByteArray &body) { m_queues[path].append(body); }
    void QueueSilence(const QString &path) { m_queues[path].append(QByteArray("\x01silent")); }
    // Answers a request ("/path?query") before queues and pages; a null result passes it on.
    void SetResponder(std::function<QByteArray(const QString &target)> f) { m_responder = std::move(f); }
    QStringList Requests() const { return m_requests; }  // "GET /path?query", the query as sent
    // Requests whose path is `path`.
    int Count(const QString &path) const;
    void ClearRequests() { m_requests.clear(); }

private:
    QTcpServer m_server;
    QHash<QString, QByteArray> m_pages;
    QHash<QString, QList<QByteArray>> m_queues;
    std::function<QByteArray(const QString &)> m_responder;
    QByteArray m_default;
    bool m_haveDefault = false;
    bool m_silent = false;
    QStringList m_requests;
};

// Gateway replies as the payment gateway writes them.
QByteArray WeChatReply(const QString &state, const QString &outTradeNo, const QString &transactionId = QStringLiteral("4200000001"));
QByteArray AlipayReply(const QString &msg, const QString &outTradeNo, const QString &totalAmount);
