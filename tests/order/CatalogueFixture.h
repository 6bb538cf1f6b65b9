#pragma once
// A small catalogue for adding products: products by name and price mode,
// set meals and default cooking notes, and reading back this till's lines.
// Header only, so the order and the dining tests share it.
#include <QStringList>
#include <QVariantMap>

#include "data/DataModules.h"
#include "support/TestDb.h"

class CatalogueTest : public DbTest {
protected:
    // A product; `extra` sets further columns (ggfs, jgd, gq, dgg1, ...).
    void Product(const QString &bh, const QString &mc, const QVariant &jg, const QVariantMap &extra = {}) {
        QVariantMap c{{"id", bh}, {"bh", bh}, {"mc", mc}, {"jg", jg}, {"ggfs", QStringLiteral("常规规格")},
                      {"dw", QStringLiteral("份")}, {"bm", QStringLiteral("饭食")}, {"cpw", QStringLiteral("厨房")},
                      {"tm", QStringLiteral("69") + bh}, {"gg", QString()}, {"mrgg", QStringLiteral("中")},
                      {"tjbm1", QStringLiteral("厨部")}, {"mrzk", 100}, {"gq", 0}, {"jxc", 0}, {"kms", 0},
                      {"kc", 0}, {"zkfa", 0}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        Insert(QStringLiteral("zcp"), c);
    }
    // One component row of a set meal.
    void MealRow(const QString &zbh, const QString &zmc, const QString &cbh, const QString &cmc, const QString &xh,
                 const QVariant &sl = 1, const QVariant &dj = 0, const QString &cgg = QString()) {
        QVariantMap c{{"zbh", zbh}, {"zmc", zmc}, {"cbh", cbh}, {"cmc", cmc}, {"xh", xh},
                      {"sl", sl},   {"dj", dj},   {"cgg", cgg}};
        Insert(QStringLiteral("taocan"), c);
    }
    void Option(const QString &column, const QString &value) {
        Exec(QStringLiteral("update setall set %1=:v where id='1'").arg(column), {{"v", value}});
    }
    // A line of this till's open order, as far as a test needs it.
    void OpenLine(const QString &sx, const QString &mc, const QVariantMap &extra = {}) {
        QVariantMap c{{"id", QStringLiteral("fixture") + sx}, {"sx", sx}, {"bh", QStringLiteral("000001")},
                      {"mc", mc}, {"sl", 1.0}, {"fs", 1}, {"dj", 20}, {"dj3", 20}, {"jg", 20}, {"js", 0},
                      {"jsdj", 0}, {"dbjs", 0}, {"zk", QString()}, {"zke", 0}, {"qr", QStringLiteral("未落单")},
                      {"pcname", QStringLiteral("POS1")}, {"rqs", QStringLiteral("20261212")},
                      {"hyj", QStringLiteral("零售价")}, {"zkcz", QStringLiteral("零售价")}, {"taocan", QString()},
                      {"ggfs", QStringLiteral("常规规格")}, {"gg", QString()}, {"xsfs", QStringLiteral("堂食")},
                      {"sm", QString()}, {"zcsc", QStringLiteral("不送厨")}, {"dh2", QStringLiteral("202612120001")}};
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        Insert(QStringLiteral("cp"), c);
    }
    // A column of an open line of POS1, as text.
    QString Col(const QString &sx, const QString &column) {
        return Scalar(QStringLiteral("select %1 from cp where sx=:sx and qr='未落单' and pcname='POS1' and "
                                     "rqs='20261212'").arg(column),
                      {{"sx", sx}});
    }
    double Num(const QString &sx, const QString &column) { return Col(sx, column).toDouble(); }
    bool IsNull(const QString &sx, const QString &column) {
        return Count(QStringLiteral("select count(*) from cp where sx=:sx and qr='未落单' and pcname='POS1' and "
                                    "rqs='20261212' and %1 is null").arg(column),
                     {{"sx", sx}}) == 1;
    }
    // The open lines of POS1: "sx mc" in line order.
    QStringList Lines() {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select sx,mc from cp where qr='未落单' and pcname='POS1' and rqs='20261212' "
                                "order by sx"));
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next())
            out << q["sx"].AsString().trimmed() + QLatin1Char(' ') + q["mc"].AsString().trimmed();
        return out;
    }
};
