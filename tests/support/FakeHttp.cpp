#include "support/FakeHttp.h"

#include <QTcpSocket>
#include <QUrl>

FakeHttp::FakeHttp() {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            auto *buf = new QByteArray;
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QObject::destroyed, [buf] { delete buf; });
            connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                buf->append(s->readAll());
                const int end = buf->indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray line = buf->left(buf->indexOf("\r\n"));
                const QList<QByteArray> parts = line.split(' ');
                const QString target = parts.size() > 1 ? QString::fromLatin1(parts[1]) : QString();
                m_requests << QStringLiteral("GET ") + target;
                if (m_silent) return;
                const QString path = QUrl(target).path();
                QByteArray body;
                QByteArray status = "200 OK";
                if (m_pages.contains(path)) body = m_pages.value(path);
                else if (m_haveDefault) body = m_default;
                else status = "404 Not Found";
                s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        }
    });
}
