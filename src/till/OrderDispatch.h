#pragma once
// The order command dispatcher of the ordering screen, and the wiring that
// gives the order core (order/OrderScreens.h) and the units below the
// ordering screen the main window, its dialogs and the dispatcher.
#include <QString>

class Tqt;

// Runs the order command named by a button caption on the open order of this
// till; opens the command's dialog where it has one. False when the command
// stopped early. ExecOrderFunction (order/OrderApi.h) reaches it.
bool RunOrderFunction(const QString &caption);

// Fills the hooks of the floors below with the main window `main` and the
// dialogs: OrderScreens(), the take-away window's sale kind, the printer's
// full reduction. The main window calls it when it is built.
void ConnectOrderScreens(Tqt *main);
