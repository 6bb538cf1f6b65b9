/*
 * Prepares a till with an open order for checkout tests and reads back what a checkout left
 * behind. SetUp points the program at temporary folders through environment variables, writes
 * set.ini and brings the cashier to checkout. Tests then insert products and order lines straight
 * into the database, run the checkout, and inspect bill columns, remaining open lines and printer
 * output.
 */
#include "checkout/CheckoutFixture.h"
#include "data/InsertRow.h"
#include "data/TillSession.h"

#include <QFile>
#include <QStringList>

#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "order/OrderFigures.h"
#include "printing/Printouts.h"
#include "shared/IniFile.h"
#include "support/Cashier.h"

void CheckoutTest::SetUp() {
    DbTest::SetUp();
    qputenv("QUILLA_PROGRAM_DIR", programDir.path().toUtf8());
    qputenv("QUILLA_PRINTER_DIR", printerDir.path().toUtf8());
    qputenv("QUILLA_ONLINE", "0");
    SetIni(QStringLiteral("jz"), QStringLiteral("dkqx"), QStringLiteral("false"));
    SetIni(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
    CashierAtCheckout();
    prn.get();
    prn->ReadCutterMode();
}

void CheckoutTest::TearDown() {
    // Environment variables belong to the process, so left set they would reach later tests after
    // these folders are gone.
    qunsetenv("QUILLA_PROGRAM_DIR");
    qunsetenv("QUILLA_PRINTER_DIR");
    qunsetenv("QUILLA_ONLINE");
    DbTest::TearDown();
}

void CheckoutTest::Product(const QString &bh, const QString &mc, double jg, const QVariantMap &extra) {
    QVariantMap c{{"id", bh}, {"bh", bh}, {"mc", mc}, {"jg", jg}, {"dw", QStringLiteral("份")},
                  {"ggfs", QStringLiteral("常规规格")}, {"zkfa", 0}};
    // Applied after the defaults, so a key in extra replaces the default or adds a column, such as
    // kc for stock.
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    InsertInto(dm->conn, QStringLiteral("zcp"), c);
}

void CheckoutTest::Line(const QString &sx, const QString &bh, const QString &mc, double price, const QVariantMap &extra) {
    // The id is built from sx and bh over a fixed time, so repeating both in one test needs its
    // own id in extra.
    QVariantMap c{{"id", QStringLiteral("20261212120000") + sx + bh + QStringLiteral("POS1")},
                  {"sx", sx}, {"bh", bh}, {"mc", mc}, {"mcr", mc}, {"dw", QStringLiteral("份")}, {"sl", 1.0}, {"fs", 1},
                  {"dj", price}, {"dj3", price}, {"js", 0}, {"dbjs", 0}, {"zk", QString()}, {"zke", 0},
                  {"qr", QStringLiteral("未落单")}, {"pcname", QStringLiteral("POS1")}, {"rqs", QStringLiteral("20261212")},
                  {"hyj", QStringLiteral("零售价")}, {"zkxgdj", QStringLiteral("未改单价")}, {"zkcz", QStringLiteral("零售价")},
                  {"taocan", QString()}, {"ggfs", QStringLiteral("常规规格")}, {"gg", QString()},
                  {"xsfs", QStringLiteral("堂食")}, {"sm", QString()}, {"zcsc", QStringLiteral("未送厨")}};
    for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
    // Computed after extra is merged, so an overridden sl counts: sl 3 at dj 5 gives jg 15, and
    // jg2 copies it unless given.
    if (!extra.contains("jg")) c["jg"] = c["sl"].toDouble() * c["dj"].toDouble();
    if (!extra.contains("jg2")) c["jg2"] = c["jg"];
    InsertInto(dm->conn, QStringLiteral("cp"), c);
}

void CheckoutTest::Option(const QString &column, const QVariant &value) {
    // A column name cannot be a bound parameter, so it is spliced into the text; the value is
    // bound.
    Exec(QStringLiteral("update setall set %1=:v where id='1'").arg(column), {{"v", value}});
}

void CheckoutTest::SetIni(const QString &section, const QString &key, const QString &value) {
    TIniFile(programDir.filePath(QStringLiteral("set.ini"))).WriteString(section, key, value);
}

void CheckoutTest::RefreshScreen() { RefreshOrderSummary(); }

QByteArray CheckoutTest::PrinterBytes(const QString &printer) const {
    QFile f(printerDir.filePath(printer));
    // A file that cannot be opened, as when nothing was printed, reads as empty output.
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

QString CheckoutTest::BillCol(const QString &dh, const QString &column) {
    return Scalar(QStringLiteral("select %1 from yy where dh=:dh").arg(column), {{"dh", dh}});
}

int CheckoutTest::OpenLineCount() {
    // Matches the qr, pcname and rqs defaults of Line; a line overriding one of them is not
    // counted.
    return Count(QStringLiteral("select count(*) from cp where qr='未落单' and pcname='POS1' and rqs='20261212'"));
}
