// What the bill-number draw reads at the end of a busy day (3,000 bills and
// 24,000 lines on the business date): the number comes from the date's
// counter row, and the day's highest number is read, from the end of its
// indexes, only to put a missing or lagging counter right. A plan that walks
// the day's bills or lines fails here.
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/SettleOrder.h"
#include "support/CostGuard.h"

namespace {

using costguard::BusyDayTest;
using costguard::Cost;
using costguard::CostMeter;

class BillNumberCost : public BusyDayTest {
protected:
    static SaleFacts Cash() {
        SaleFacts f;
        f.orderTotal = f.due = f.amount1 = QStringLiteral("100");
        f.method1 = QStringLiteral("现金");
        return f;
    }
};

TEST_F(BillNumberCost, TheDrawReadsTheCounterRowNotTheDay) {
    const struct {
        const char *what;
        const char *before;  // what the day looks like before the sale
        const char *dh;
    } cases[] = {
        {"counter in step with the bills", "", "202612123001"},
        {"no counter row for the date (bills of an older program)", "delete from yydhjs where rqs='20261212'",
         "202612123002"},
        {"counter behind the bills (a bill written past it)", "update yydhjs set dhjs=2990 where rqs='20261212'",
         "202612123003"},
        {"the next number on the lines of a bill reversed past the counter",
         "insert into cp (id,sx,dh,rqs,bh,mc,sl,jg,qr,pcname) "
         "values ('reopened','01','202612123004','20261212','000001','超市商品1',1,2,'未落单','POS2')",
         "202612123005"},
    };
    CostMeter meter(dm->conn);
    int seed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (*c.before) Exec(QString::fromUtf8(c.before));
        OpenOrder(10, ++seed);
        SettledBill bill;
        const Cost cost = meter.Measure([&] { bill = settle::WriteBill(dm->conn, Cash()); });
        EXPECT_EQ(bill.dh, QLatin1String(c.dh));
        EXPECT_EQ(Scalar(QStringLiteral("select dhjs from yydhjs where rqs='20261212'")).toInt(),
                  QString::fromLatin1(c.dh).mid(8).toInt());
        // The draw: the counter row and a probe of the number on the
        // lines, or the highest numbers read from the end of their indexes.
        const QVector<costguard::PlanCost> draw = cost.PlansOf(QStringLiteral("yydhjs"));
        ASSERT_FALSE(draw.isEmpty()) << cost.Describe().toStdString();
        for (const costguard::PlanCost &p : draw) EXPECT_LE(p.rowsRead, 2) << cost.Describe().toStdString();
        // The rest of the sale reads its own ten lines and the last bill.
        EXPECT_LE(cost.MostRowsOfOnePlan(), 20) << cost.Describe().toStdString();
    }
}

// In step with the bills, the whole draw is one statement.
TEST_F(BillNumberCost, DrawingFromTheCounterIsOneStatement) {
    CostMeter meter(dm->conn);
    int serial = 0;
    const Cost cost = meter.Measure([&] {
        DbTransaction tx(dm->conn);
        serial = settle::DrawSerial(dm->conn, QStringLiteral("20261212"));
    });
    EXPECT_EQ(serial, 3001);
    EXPECT_EQ(cost.statements, 3) << cost.Describe().toStdString();  // begin, the draw, rollback
    ASSERT_EQ(cost.plans.size(), 1) << cost.Describe().toStdString();
    EXPECT_EQ(cost.plans[0].rowsByTable.value(QStringLiteral("yydhjs")), 1) << cost.Describe().toStdString();
    EXPECT_EQ(cost.plans[0].rowsByTable.value(QStringLiteral("cp")), 0) << cost.Describe().toStdString();
    // The day's highest number is only read for a date without a counter row.
    EXPECT_EQ(cost.plans[0].rowsByTable.value(QStringLiteral("yy")), 0) << cost.Describe().toStdString();
    EXPECT_EQ(cost.RowsRead(), 1) << cost.Describe().toStdString();
}

}  // namespace
