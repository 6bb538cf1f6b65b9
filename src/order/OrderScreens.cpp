/*
 * Keeps the screen hooks in one function-local static, built on first call, so start-up code can
 * fill them in any order.
 */
#include "order/OrderScreens.h"

#include "order/OrderApi.h"

OrderScreenHooks &OrderScreens() {
    static OrderScreenHooks hooks;
    return hooks;
}

QString CurrentLineNo() { return OrderScreens().currentLine ? OrderScreens().currentLine() : QString(); }

bool ExecOrderFunction(const QString &caption) {
    return OrderScreens().execOrderFunction ? OrderScreens().execOrderFunction(caption) : false;
}
