// Placeholder until the checkout window is built; delete this file then.
#include "order/OrderApi.h"
bool RunCheckoutCommand(const QString &) { return false; }
