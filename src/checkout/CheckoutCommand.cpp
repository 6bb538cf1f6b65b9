// The checkout command of the order dispatcher ("结账", "买单", "埋单").
#include "checkout/CheckoutWindow.h"
#include "data/OpenOrderFilter.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "platform/ado/Ado.h"

bool RunCheckoutCommand(const QString &) {
    if (!openorder::HasOpenLines()) return true;
    if (!CheckUserRight(Session().UserNo, QStringLiteral("结账"))) return false;
    MergeSameCpLines();
    jz->ShowModal();
    return true;
}
