// Placeholder until the order command dispatcher is built; delete this file then.
#include "order/OrderApi.h"
bool ExecOrderFunction(const QString &) { return false; }
