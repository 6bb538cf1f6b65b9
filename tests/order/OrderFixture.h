#pragma once
// An open order on till POS1, business date 20261212, built line by line.
#include <QVariantMap>

#include "support/TestDb.h"

class OrderTest : public DbTest {
protected:
    // Clears the order-related session state a previous test may have left.
    void SetUp() override;
    // A product; `extra` sets or overrides columns (jgv, ggfs, zkfa, dgg3...).
    void Product(const QString &bh, const QString &mc, double jg, const QVariantMap &extra = {});
    // An open line of this till; `extra` overrides the defaults (sl 1, fs 1,
    // dj = dj3 = jg, zk '', hyj 零售价, zkcz 零售价, ...). `price` is dj and dj3.
    void Line(const QString &sx, const QString &bh, const QString &mc, double price, const QVariantMap &extra = {});
    void Option(const QString &column, const QString &value);
    // A member card of the given level (created with that rate when missing).
    void Card(const QString &kh, const QString &level, double rate);
    // One column of an open line, as text / number.
    QString Col(const QString &sx, const QString &column);
    double Num(const QString &sx, const QString &column);
    int OpenLineCount();
};
