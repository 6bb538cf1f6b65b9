#pragma once
// Online state, the payment gateway pages, the verified channel to the
// gateway, and the gateway probe that opens the internet gate.
#include <QString>
#include <QStringList>

class QWidget;
class QNetworkRequest;
class QUrl;

// The computer is online.
bool IsInternetOnline();

// The word the payment gateway's own pages carry.
QString GatewayMarker();
// The gateway's address: $QUILLA_PAY_HOST, else set.ini [pay] Gateway, else
// the built-in host. A value without a scheme is "https://<value>"; the port
// is the scheme's unless the value names one.
QString GatewayBase();
// WeChat payment, Alipay payment, WeChat order query, Alipay order query.
QStringList GatewayPages();

// The gateway may be reached at `url`: https, or plain http to a loopback
// address (a gateway on this computer, the test gateway). Anything else is
// refused before a byte is sent: replies over a channel nobody verified
// could say "paid" for anyone.
bool GatewayUrlAllowed(const QUrl &url);
// A request to the gateway: certificate and host name verified against the
// system's authorities and the extra authority file of set.ini [pay] CAFile
// (or $QUILLA_PAY_CA), when one is given.
QNetworkRequest GatewayRequest(const QUrl &url, int timeoutMs);

// Applies a loaded probe page: the marker opens the gate, anything else closes
// it. Member cards stay on the database the shop chose; the first closing of
// a run is announced to the cashier (owner's message box), later ones are not.
void ApplyGatewayPage(QWidget *owner, const QString &pageText);
// Starts loading the WeChat payment page (asynchronous); a page that does not
// arrive within `timeoutMs` (GatewayProbeWaitMs() when none is given) leaves
// the gate closed.
void StartGatewayProbe(QWidget *owner, int timeoutMs = -1);
// How long the probe waits for the page: 15 s unless set (tests).
int &GatewayProbeWaitMs();
// Forgets that the closed gate was announced (tests, a new run).
void ResetGatewayAnnouncement();
