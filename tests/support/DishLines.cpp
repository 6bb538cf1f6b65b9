/*
 * Fills the cp table with ready-made order lines through the shared connection dm->conn, which
 * must be open before the call. Each line is built as a map of column values and inserted by
 * itself, while its fixed price goes into the returned sum.
 */
#include "support/DishLines.h"

#include <QUuid>

#include "data/DataModules.h"
#include "data/InsertRow.h"

namespace dishlines {

// Three lines give 18.5 + 5 + 5 = 28.5; a count of zero or less inserts nothing and returns 0.
double Put(int lines, const QString &till, const QString &date, const QVariantMap &extra) {
    double total = 0;
    for (int l = 0; l < lines; ++l) {
        const double price = l == 0 ? 18.5 : 5;
        const QString mc = l == 0 ? QStringLiteral("牛肉饭") : QStringLiteral("可口可乐");
        total += price;
        QVariantMap c{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                      {"sx", QStringLiteral("%1").arg(l + 1, 2, 10, QLatin1Char('0'))},
                      {"bh", l == 0 ? QStringLiteral("800001") : QStringLiteral("800002")},
                      {"mc", mc},
                      {"sl", 1.0},
                      {"fs", 1},
                      {"dj", price},
                      {"dj2", price},
                      {"dj3", price},
                      {"jg", price},
                      {"jg2", price},
                      {"js", 0},
                      {"dbjs", 0},
                      {"zke", 0},
                      {"qr", QStringLiteral("未落单")},
                      {"pcname", till},
                      {"rqs", date},
                      {"hyj", QStringLiteral("零售价")},
                      {"zkxgdj", QStringLiteral("未改单价")},
                      {"zkcz", QStringLiteral("零售价")},
                      {"taocan", QString()},
                      {"ggfs", QStringLiteral("常规规格")},
                      {"xsfs", QStringLiteral("堂食")},
                      {"zcsc", QStringLiteral("未送厨")}};
        // Inserting an existing key replaces its value, so the caller's columns win over the
        // defaults. The total has already been added up from the fixed prices, so a price
        // overridden here does not change it.
        for (auto it = extra.begin(); it != extra.end(); ++it) c.insert(it.key(), it.value());
        InsertInto(dm->conn, QStringLiteral("cp"), c);
    }
    return total;
}

}  // namespace dishlines
