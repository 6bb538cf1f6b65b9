#pragma once
// The order entry points the ordering screen's handlers call. They default to
// the order core (order/OrderApi.h); a test may record the calls instead.
#include <QString>
#include <functional>

#include "order/OrderApi.h"

struct QtOrderCalls {
    std::function<bool(const QString &caption)> execOrderFunction = &ExecOrderFunction;
    std::function<void(const QString &name)> addCpItem = &AddCpItem;
};
QtOrderCalls &OrderCalls();

// The name of the product whose barcode (zcp.tm) is `code`; empty when none.
QString ProductNameByBarcode(const QString &code);

// Detaches the member from this till's open order: the card off every line,
// member-discount lines back to the retail price (failures swallowed).
void DetachMemberFromOpenOrder(const QString &till, const QString &date);
