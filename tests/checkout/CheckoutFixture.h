#pragma once
// An open order on till POS1 (business date 20261212) ready for checkout: a
// program folder with set.ini, printers writing into a folder, products and
// open lines written with SQL.
#include <QTemporaryDir>
#include <QVariantMap>

#include "support/TestDb.h"

class CheckoutTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void Product(const QString &bh, const QString &mc, double jg, const QVariantMap &extra = {});
    void Line(const QString &sx, const QString &bh, const QString &mc, double price, const QVariantMap &extra = {});
    void Option(const QString &column, const QVariant &value);
    void SetIni(const QString &section, const QString &key, const QString &value);
    // The figures of the ordering screen refreshed, as the ordering screen shows them.
    void RefreshScreen();
    // Bytes written to the receipt printer so far.
    QByteArray PrinterBytes(const QString &printer = QStringLiteral("POS58")) const;
    QString BillCol(const QString &dh, const QString &column);
    int OpenLineCount();
    QTemporaryDir programDir, printerDir;
};

// Inserts a row with named columns.
