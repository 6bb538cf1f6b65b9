#pragma once
// Orders still open when a shift is handed over or a day is closed: the
// dining tables that hold one (dishes being ordered on a till, or a held
// bill) and the held orders without a table. The hand-over and the day's
// close name them and ask before they go on, so that no table's dishes are
// left behind without a word.
#include <QString>
#include <QStringList>

class QWidget;
class TADOConnection;

namespace report {

struct OpenOrders {
    QStringList tables;         // dining tables holding an order, in table order
    int heldWithoutTable = 0;   // held orders of no dining table (plate numbers included)
    bool Any() const { return !tables.isEmpty() || heldWithoutTable > 0; }
};

// The orders of business date `rqs` still open on every till: open lines
// ordered at a dining table, held bills (gd rows) of a dining table, and the
// held orders of no table. One statement.
OpenOrders OrdersStillOpen(TADOConnection *conn, const QString &rqs);

// "以下餐台还有未结账的单：1号台、2号台" (and the held orders without a
// table), then "确定继续" + step + "吗？".
QString OpenOrdersQuestion(const OpenOrders &open, const QString &step);

// Asks (是/否, 否 first) when orders of `rqs` are still open; true to go on,
// also when none is open or they cannot be read (the reason is logged).
bool GoOnDespiteOpenOrders(QWidget *owner, TADOConnection *conn, const QString &rqs, const QString &step);

}  // namespace report
