#include "sync/InternetGate.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QWidget>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/System.h"

bool IsInternetOnline() { return sys::IsOnline(); }

QString GatewayMarker() { return QStringLiteral("QuillaPayGateway"); }

QString GatewayBase() {
    QString host = qEnvironmentVariable("QUILLA_PAY_HOST");
    if (host.isEmpty()) host = QStringLiteral("pay.quilla-pos.cn");
    if (host.startsWith(QLatin1String("http://")) || host.startsWith(QLatin1String("https://"))) return host;
    if (!host.contains(QLatin1Char(':'))) host += QStringLiteral(":888");
    return QStringLiteral("http://") + host;
}

QStringList GatewayPages() {
    const QString b = GatewayBase();
    return {b + QStringLiteral("/app/weixin/example/micropay.php"), b + QStringLiteral("/app/ali/f2fpay/barpay_test.php"),
            b + QStringLiteral("/app/weixin/example/orderquery.php"), b + QStringLiteral("/app/ali/f2fpay/query_test.php")};
}

void ApplyGatewayPage(QWidget * /*owner*/, const QString &pageText) {
    if (pageText.contains(GatewayMarker())) {
        Session().InternetOk = true;
        return;
    }
    Session().InternetOk = false;
    BindMemberDataSets(false, false);
}

void StartGatewayProbe(QWidget *owner, int timeoutMs) {
    static QNetworkAccessManager *nam = nullptr;
    if (!nam) nam = new QNetworkAccessManager(owner);
    if (Session().PayUrls.isEmpty()) return;
    QNetworkRequest req{QUrl(Session().PayUrls.first())};
    req.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam->get(req);
    QPointer<QWidget> guard(owner);
    QObject::connect(reply, &QNetworkReply::finished, owner, [reply, guard] {
        reply->deleteLater();
        if (!guard) return;
        // A failed load is an error page without the marker.
        const QString text = reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString();
        ApplyGatewayPage(guard, text);
    });
}
