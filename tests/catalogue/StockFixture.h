#pragma once
// Products with stock for the stock tests, and what the tests read back.
#include <QVariantMap>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/TestDb.h"

class StockTest : public DbTest {
protected:
    // Only the products a test makes.
    void SetUp() override {
        DbTest::SetUp();
        Exec(QStringLiteral("delete from zcp"));
        Session().UserNo = QStringLiteral("0000");  // the administrator the schema makes
    }
    // A stock-managed product; `extra` sets further columns (kbjs, kbzq, kgqrq, jxc...).
    void Product(const QString &bh, const QString &mc, double kc, const QVariant &jg = 10, const QVariantMap &extra = {}) {
        QVariantMap c{{"id", bh}, {"bh", bh}, {"mc", mc}, {"jg", jg}, {"ggfs", QStringLiteral("常规规格")},
                      {"dw", QStringLiteral("瓶")}, {"bm", QStringLiteral("饮料")}, {"tm", QStringLiteral("69") + bh},
                      {"gg", QString()}, {"gq", 0}, {"jxc", 1}, {"kms", 1}, {"kc", kc}, {"kbjs", 0}, {"kbzq", 0},
                      {"kgqrq", QStringLiteral("21170101")}, {"mrzk", 100}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        Insert(QStringLiteral("zcp"), c);
    }
    double Stock(const QString &bh) { return Scalar(QStringLiteral("select kc from zcp where bh=:bh"), {{"bh", bh}}).toDouble(); }
    int Queued(const QString &table) {
        return Count(QStringLiteral("select count(*) from DataUpload where TableName=:t"), {{"t", table}});
    }
    // A trigger that makes every `event` on `table` fail.
    void Break(const QString &table, const QString &event = QStringLiteral("insert")) {
        Exec(QStringLiteral("create or replace function quilla_fail() returns trigger language plpgsql as "
                            "$$ begin raise exception 'broken on purpose'; end $$"));
        Exec(QStringLiteral("create trigger quilla_fail before %1 on %2 for each row execute function quilla_fail()")
                 .arg(event, table));
    }
};
