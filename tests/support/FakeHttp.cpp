#include "support/FakeHttp.h"

#include <QTcpSocket>
#include <QUrl>

FakeHttp::FakeHttp(quint16 port) {
    m_server.listen(QHostAddress::LocalHost, port);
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
                if (m_responder && !(body = m_responder(target)).isNull()) {
                } else if (!m_queues.value(path).isEmpty()) {
                    body = m_queues[path].takeFirst();
                    if (body == "\x01silent") return;
                } else if (m_pages.contains(path)) body = m_pages.value(path);
                else if (m_haveDefault) body = m_default;
                else status = "404 Not Found";
                s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                s->disconnectFromHost();
            });
        }
    });
}

int FakeHttp::Count(const QString &path) const {
    int n = 0;
    for (const QString &r : m_requests)
        if (QUrl(r.mid(4)).path() == path) ++n;
    return n;
}

QByteArray WeChatReply(const QString &state, const QString &outTradeNo, const QString &transactionId) {
    return (QStringLiteral("return_code=SUCCESS&result_code=SUCCESS&trade_state=") + state +
            QStringLiteral("&out_trade_no=") + outTradeNo + QStringLiteral("&time_end=20261212120000&transaction_id=") +
            transactionId + QStringLiteral("&bank_type=CFT&fee_type=CNY"))
        .toUtf8();
}

QByteArray AlipayReply(const QString &msg, const QString &outTradeNo, const QString &totalAmount) {
    return (QStringLiteral("code=10000&msg=") + msg + QStringLiteral("&out_trade_no=") + outTradeNo +
            QStringLiteral("&trade_no=2026121222001&gmt_payment=2026-12-12 12:00:00&total_amount=") + totalAmount +
            QStringLiteral("&buyer_user_id=2088102"))
        .toUtf8();
}
