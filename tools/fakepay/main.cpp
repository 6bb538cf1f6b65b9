// A stand-alone fake payment gateway on 127.0.0.1 for trying the till by hand
// (QUILLA_PAY_HOST=127.0.0.1:<port>). The last digit of the payment code
// chooses the customer:
//   0 pays at once;
//   1 is asked for the password: the first two queries answer USERPAYING, then SUCCESS;
//   2 never finishes (USERPAYING until the cashier declares the failure);
//   anything else is refused (NOTPAY / "Business Failed").
#include <QCoreApplication>
#include <QHash>
#include <QTextStream>
#include <QUrl>
#include <QUrlQuery>

#include "support/FakeHttp.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUShort() : 8888;
    FakeHttp http(port);
    QHash<QString, QChar> customerOf;  // trade number -> last code digit
    QHash<QString, int> queries;
    http.SetResponder([&](const QString &target) -> QByteArray {
        const QUrl url(target);
        const QUrlQuery q(url);
        const QString path = url.path(), trade = q.queryItemValue(QStringLiteral("out_trade_no"));
        const bool wx = path.contains(QStringLiteral("weixin"));
        QTextStream(stdout) << "GET " << target << Qt::endl;
        if (!url.hasQuery()) return "QuillaPayGateway";
        auto reply = [&](const QString &state) {
            return wx ? WeChatReply(state, trade)
                      : AlipayReply(state == QStringLiteral("SUCCESS") ? QStringLiteral("Success") : state, trade,
                                    q.queryItemValue(QStringLiteral("total_amount")));
        };
        if (path.contains(QStringLiteral("query"))) {
            const QChar c = customerOf.value(trade);
            const int n = ++queries[trade];
            if (c == QLatin1Char('1')) return reply(n <= 2 ? QStringLiteral("USERPAYING") : QStringLiteral("SUCCESS"));
            if (c == QLatin1Char('2')) return reply(QStringLiteral("USERPAYING"));
            return reply(QStringLiteral("NOTPAY"));
        }
        const QString code = q.queryItemValue(QStringLiteral("auth_code"));
        const QChar c = code.isEmpty() ? QChar() : code.back();
        customerOf.insert(trade, c);
        if (c == QLatin1Char('0')) return reply(QStringLiteral("SUCCESS"));
        return reply(wx ? QStringLiteral("NOTPAY") : QStringLiteral("Business Failed"));
    });
    QTextStream(stdout) << "fake payment gateway on 127.0.0.1:" << http.Port() << Qt::endl;
    return app.exec();
}
