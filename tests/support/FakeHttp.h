#pragma once
// A tiny HTTP server on 127.0.0.1 for tests: answers every GET with the page
// set for its path (or 404), or stays silent.
#include <QHash>
#include <QStringList>
#include <QTcpServer>

class FakeHttp : public QObject {
public:
    FakeHttp();
    quint16 Port() const { return m_server.serverPort(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    void SetPage(const QString &path, const QByteArray &body) { m_pages.insert(path, body); }
    void SetDefault(const QByteArray &body) { m_default = body; m_haveDefault = true; }
    void SetSilent(bool silent) { m_silent = silent; }
    QStringList Requests() const { return m_requests; }  // "GET /path?query"

private:
    QTcpServer m_server;
    QHash<QString, QByteArray> m_pages;
    QByteArray m_default;
    bool m_haveDefault = false;
    bool m_silent = false;
    QStringList m_requests;
};
