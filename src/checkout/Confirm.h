#pragma once
// The checks and bookings of the checkout confirmation that need no window:
// the amount checks, the stock check, the stock deduction after the sale and
// the change queue of the bill.
#include <QString>
#include <QStringList>

class TADOConnection;

namespace confirm {

// The payment as the checkout window holds it.
struct PayEntry {
    QString due;                // amount due (text)
    bool single = true;         // one method
    QString method1, amount1;   // single: the method; two: the left slot
    QString method2, amount2;   // two: the right slot
    QString change;             // change text, empty when none
    QString payMethod1, payMethod2;  // the chosen methods (Tjz.PayMethod1/2)
};

// Methods that may receive more than the amount due.
bool IsExemptMethod(const QString &method);
// The first refusal of the amount checks, or empty when the amounts pass.
// Money is compared in whole fen.
QString AmountProblem(const PayEntry &p);
// Whether the stock check applies to this till's service mode.
bool StockCheckApplies();
// The stock refusal of the first open line that wants more than a tracked,
// stock-limited product holds, or empty.
QString StockProblem(TADOConnection *conn);

struct StockResult {
    QStringList soldOut;  // names of products whose stock reached 0 and should be turned over
};
// Lowers the stock of every tracked product sold on bill `dh` by the quantity
// sold, relative to the stock as it is now, in one statement. Runs inside the
// settlement's transaction; a failure throws EDatabaseError.
StockResult DeductStock(TADOConnection *conn, const QString &dh);
// "沽清提示：<name>已经沽清，请翻牌停止销售。"
QString SoldOutText(const QString &name);

// Queues the bill's yy, cp and cpzfsm rows for the internet database on
// `conn` (inside the settlement's transaction); throws EDatabaseError when a
// row cannot be queued.
void QueueBill(TADOConnection *conn, const QString &dh);
// The same after the settlement, each row on its own. Returns the error texts
// of rows that could not be queued.
QStringList QueueBill(const QString &dh);

}  // namespace confirm
