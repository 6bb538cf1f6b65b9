#pragma once
// Online state, the payment gateway pages and the gateway probe that opens
// the internet gate.
#include <QString>
#include <QStringList>

class QWidget;

// The computer is online.
bool IsInternetOnline();

// The word the payment gateway's own pages carry.
QString GatewayMarker();
// "http://host:888" ($QUILLA_PAY_HOST may name "host" or "host:port").
QString GatewayBase();
// WeChat payment, Alipay payment, WeChat order query, Alipay order query.
QStringList GatewayPages();

// Applies a loaded probe page: the marker opens the gate, anything else closes
// it and moves member work to the local database.
void ApplyGatewayPage(QWidget *owner, const QString &pageText);
// Starts loading the WeChat payment page (asynchronous, time-out 15 s); a page
// that does not arrive leaves the gate closed.
void StartGatewayProbe(QWidget *owner, int timeoutMs = 15000);
