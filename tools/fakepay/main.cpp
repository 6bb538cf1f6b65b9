// A stand-alone fake payment gateway on 127.0.0.1 for trying the till by hand:
//   fakepay [port]                  plain HTTP (QUILLA_PAY_HOST=http://127.0.0.1:<port>)
//   fakepay [port] cert.pem key.pem HTTPS with that certificate
//                                   (QUILLA_PAY_HOST=https://127.0.0.1:<port>, QUILLA_PAY_CA=<its authority>)
// Pay requests are POSTs whose form body carries the payment code. The last
// digit of the payment code chooses the customer:
//   0 pays at once;
//   1 is asked for the password: the first two queries answer USERPAYING, then SUCCESS;
//   2 never finishes (USERPAYING until the cashier declares the failure);
//   anything else is refused (NOTPAY / "Business Failed").
// Paid replies carry the amount asked and a transaction id of their own.
#include <QCoreApplication>
#include <QHash>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "support/FakeHttp.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUShort() : 8888;
    std::unique_ptr<FakeHttp> server(argc > 3 ? new FakeHttp(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), port)
                                              : new FakeHttp(port));
    FakeHttp &http = *server;
    struct Payment {
        QChar customer;
        QString amount;  // WeChat: fen; Alipay: yuan
    };
    QHash<QString, Payment> payments;  // by trade number
    QHash<QString, int> queries;
    int transactions = 0;
    http.SetResponder([&](const QString &target) -> QByteArray {
        const QUrl url(target);
        const QUrlQuery q(url);
        const QString path = url.path(), trade = q.queryItemValue(QStringLiteral("out_trade_no"));
        const bool wx = path.contains(QStringLiteral("weixin"));
        // the payment code is not printed
        QTextStream(stdout) << path << " out_trade_no=" << trade << Qt::endl;
        if (!url.hasQuery()) return "QuillaPayGateway";
        auto reply = [&](const QString &state) {
            const Payment p = payments.value(trade);
            const QString id = QStringLiteral("42000%1").arg(++transactions, 8, 10, QLatin1Char('0'));
            return wx ? WeChatReply(state, trade, p.amount, id)
                      : AlipayReply(state == QStringLiteral("SUCCESS") ? QStringLiteral("Success") : state, trade, p.amount, id);
        };
        if (path.contains(QStringLiteral("query"))) {
            const QChar c = payments.value(trade).customer;
            const int n = ++queries[trade];
            if (c == QLatin1Char('1')) return reply(n <= 2 ? QStringLiteral("USERPAYING") : QStringLiteral("SUCCESS"));
            if (c == QLatin1Char('2')) return reply(QStringLiteral("USERPAYING"));
            return reply(QStringLiteral("NOTPAY"));
        }
        const QString code = q.queryItemValue(QStringLiteral("auth_code"));
        const QChar c = code.isEmpty() ? QChar() : code.back();
        payments.insert(trade, {c, q.queryItemValue(wx ? QStringLiteral("amount") : QStringLiteral("total_amount"))});
        if (c == QLatin1Char('0')) return reply(QStringLiteral("SUCCESS"));
        return reply(wx ? QStringLiteral("NOTPAY") : QStringLiteral("Business Failed"));
    });
    QTextStream(stdout) << "fake payment gateway on " << http.Base() << Qt::endl;
    return app.exec();
}
