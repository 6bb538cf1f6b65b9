#pragma once
// Entry points of the order core that the screens, the order-line dialogs and
// checkout call across libraries.
#include <QString>

// Runs the order command named by a button caption on the open order of this
// till through the dispatcher (till/OrderDispatch.cpp, reached through
// OrderScreens()). False when the command stopped early.
bool ExecOrderFunction(const QString &caption);

// Puts one portion of the product with catalogue name `name` on the open
// order of this till (order/AddToOrder.cpp). May open modal windows.
void AddCpItem(const QString &name);
