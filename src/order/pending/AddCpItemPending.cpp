// Placeholder until adding products is built; delete this file then.
#include "order/OrderApi.h"
void AddCpItem(const QString &) {}
