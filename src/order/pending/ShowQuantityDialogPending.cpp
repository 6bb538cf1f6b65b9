// Placeholder until the quantity window is built; delete this file then.
#include "order/OrderApi.h"
void ShowQuantityDialog(const QString &, const QString &) {}
