#pragma once
// Dishes put on a till's open order with SQL, for the tests of card sales:
// 牛肉饭 (800001) at 18.5 first, then 可口可乐 (800002) at 5 each, at the
// retail price.
#include <QString>
#include <QVariantMap>

namespace dishlines {

// Puts `lines` lines (sx "01", "02", ...) on the open order of till `till`
// dated `date`, `extra` overriding columns of each; their total.
double Put(int lines, const QString &till, const QString &date, const QVariantMap &extra = {});

}  // namespace dishlines
