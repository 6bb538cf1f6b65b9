#pragma once
// Entry points of the order core that the screens, the order-line dialogs and
// checkout call across libraries.
#include <QString>

// Runs the order command named by a button caption on the open order of this
// till (order/OrderCommands.cpp). False when the command stopped early.
bool ExecOrderFunction(const QString &caption);

// Puts one portion of the product with catalogue name `name` on the open
// order of this till (order/AddCp.cpp). May open modal windows.
void AddCpItem(const QString &name);

// The checkout command of the dispatcher ("结账", "买单", "埋单"): merges equal
// lines and opens the checkout window. False when the right is refused
// (checkout/).
bool RunCheckoutCommand(const QString &caption);

// The quantity window on line `sx` of the open order; `entryMode` "称重" asks
// the weight of a newly added weighed line, empty changes the quantity
// (dining/Usl.cpp). Writes the line and refreshes the figures itself.
void ShowQuantityDialog(const QString &sx, const QString &entryMode);
