/*
 * Decides whether the till may take online payments: it loads a gateway page and looks for a
 * marker word in the body. StartGatewayProbe takes the first of the session's PayUrls, has it
 * checked by GatewayUrlAllowed, sends it through GatewayRequest and hands the text to
 * ApplyGatewayPage, which sets the session's InternetOk. A refused address or failed load goes the
 * same way with empty text, so it closes the gate. The announced flag outlives each probe, until
 * ResetGatewayAnnouncement clears it.
 */
#include "sync/InternetGate.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QWidget>

#include "data/Settings.h"
#include "data/TillSession.h"
#include "platform/Modal.h"
#include "platform/System.h"

namespace {
bool g_closedAnnounced = false;

QString GatewayCaFile() {
    const QString env = qEnvironmentVariable("QUILLA_PAY_CA");
    if (!env.isEmpty()) return env;
    return settings::IniText(QStringLiteral("pay"), QStringLiteral("CAFile")).trimmed();
}
}  // namespace

bool IsInternetOnline() { return sys::IsOnline(); }

QString GatewayMarker() { return QStringLiteral("QuillaPayGateway"); }

// The result has no trailing slash, because GatewayPages appends paths that begin with one. A
// setting of "host:8443//" loses both slashes, then gains the https scheme.
QString GatewayBase() {
    QString host = qEnvironmentVariable("QUILLA_PAY_HOST").trimmed();
    if (host.isEmpty()) host = settings::IniText(QStringLiteral("pay"), QStringLiteral("Gateway")).trimmed();
    if (host.isEmpty()) host = QStringLiteral("pay.quilla-pos.cn");
    while (host.endsWith(QLatin1Char('/'))) host.chop(1);
    if (host.startsWith(QLatin1String("http://")) || host.startsWith(QLatin1String("https://"))) return host;
    return QStringLiteral("https://") + host;
}

QStringList GatewayPages() {
    const QString b = GatewayBase();
    return {b + QStringLiteral("/app/weixin/example/micropay.php"), b + QStringLiteral("/app/ali/f2fpay/barpay_test.php"),
            b + QStringLiteral("/app/weixin/example/orderquery.php"), b + QStringLiteral("/app/ali/f2fpay/query_test.php")};
}

bool GatewayUrlAllowed(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress a(url.host());
    return !a.isNull() && a.isLoopback();
}

QNetworkRequest GatewayRequest(const QUrl &url, int timeoutMs) {
    QNetworkRequest req(url);
    req.setTransferTimeout(timeoutMs);
    // no redirects: a reply comes from the address asked, or from nobody
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // A copy of the defaults, so the extra authorities count for this request and not for the
        // rest of the program.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const QString caFile = GatewayCaFile();
        if (!caFile.isEmpty()) {
            const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
            if (extra.isEmpty()) qWarning("payment gateway: no certificate read from the authority file %s", qPrintable(caFile));
            ssl.addCaCertificates(extra);
        }
        req.setSslConfiguration(ssl);
    }
    return req;
}

void ApplyGatewayPage(QWidget *owner, const QString &pageText) {
    if (pageText.contains(GatewayMarker())) {
        Session().InternetOk = true;
        return;
    }
    Session().InternetOk = false;
    // Member cards stay where the shop put them; only the gateway is closed.
    if (g_closedAnnounced) return;
    // Set before the box opens, so a call that comes while it is up returns above. Opening the
    // gate does not clear it: a later closing stays silent.
    g_closedAnnounced = true;
    MessageBox(owner, QStringLiteral("无法连接支付服务器，暂时不能使用微信支付宝收款。\r\n会员卡仍使用设置中选择的数据库。"),
               QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

void ResetGatewayAnnouncement() { g_closedAnnounced = false; }

// Returns a reference, so a value assigned to it holds for later probes that pass a negative
// timeout.
int &GatewayProbeWaitMs() {
    static int ms = 15000;
    return ms;
}

void StartGatewayProbe(QWidget *owner, int timeoutMs) {
    if (timeoutMs < 0) timeoutMs = GatewayProbeWaitMs();
    static QNetworkAccessManager *nam = nullptr;
    if (!nam) nam = new QNetworkAccessManager(owner);
    // With no pages configured nothing is sent and InternetOk keeps its value.
    if (Session().PayUrls.isEmpty()) return;
    const QUrl url(Session().PayUrls.first());
    QPointer<QWidget> guard(owner);
    if (!GatewayUrlAllowed(url)) {
        qWarning("payment gateway: %s is neither https nor this computer; the gateway stays closed",
                 qPrintable(url.toString(QUrl::RemoveQuery)));
        // Queued, so the refusal is applied after this function has returned, as a network reply
        // would be.
        QMetaObject::invokeMethod(owner, [guard] { if (guard) ApplyGatewayPage(guard, QString()); }, Qt::QueuedConnection);
        return;
    }
    QNetworkReply *reply = nam->get(GatewayRequest(url, timeoutMs));
    QObject::connect(reply, &QNetworkReply::finished, owner, [reply, guard] {
        // Deferred, because the reply is still emitting its signal here; its text is read below.
        reply->deleteLater();
        if (!guard) return;
        // A failed load is an error page without the marker.
        const QString text = reply->error() == QNetworkReply::NoError ? QString::fromUtf8(reply->readAll()) : QString();
        ApplyGatewayPage(guard, text);
    });
}
