#pragma once
// Online state, the payment gateway pages and the gateway probe that opens
// the internet gate, and the main window's mode switch.
#include <QString>
#include <QStringList>
#include <functional>

class QTimer;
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

// Screens of the shop modes, set by the units that build them.
struct ModeScreens {
    std::function<bool()> supermarketShowing;
    std::function<void()> runSupermarket;  // modal
    std::function<bool()> tableMapShowing;
    std::function<void()> runTableMap;     // modal
};
ModeScreens &ShopModeScreens();
// The main window's Timer2 (`switchTimer`): switches from the main window
// `owner` to the screen of the shop mode.
void RunModeSwitch(QWidget *owner, QTimer *switchTimer);
