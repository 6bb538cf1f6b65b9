// What confirming a checkout costs at the end of a busy day (3,000 bills and
// 24,000 lines on the business date, 30,000 products): the statements it
// sends and the rows each of them reads. The sale reads its own lines, the
// products it sold and one row of the bill counter; a plan that walks the
// day's bills or lines, or the catalogue, fails here.
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>

#include "checkout/CheckoutWindow.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "printing/Printouts.h"
#include "support/Cashier.h"
#include "support/CostGuard.h"
#include "support/ModalScript.h"
#include "till/OrderingScreen.h"

namespace {

using costguard::BusyDayTest;
using costguard::Cost;
using costguard::CostMeter;

class BusyDayCheckout : public BusyDayTest {
protected:
    void SetUp() override {
        BusyDayTest::SetUp();
        TillFolders(programDir.path(), printerDir.path());
        Session().UserNo = QStringLiteral("0000");
        Session().ReceiptPrinter = QStringLiteral("POS58");
        Session().ReceiptPort = QStringLiteral("USB");
        prn.get();
        prn->ReadCutterMode();
        qt->CodeBoxTimer->stop();
    }
    void TearDown() override {
        qunsetenv("QUILLA_PROGRAM_DIR");
        qunsetenv("QUILLA_PRINTER_DIR");
        qunsetenv("QUILLA_ONLINE");
        BusyDayTest::TearDown();
    }

    // "结账" and "确认" on the amount the window fills in; the cost of the
    // confirmation.
    Cost ConfirmCheckout(CostMeter &meter) {
        Cost cost;
        bool confirmed = false;
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = qobject_cast<Tjz *>(d);
            if (!w) return 0;
            cost = meter.Measure([&] { QTest::mouseClick(w->bjz[18], Qt::LeftButton); });
            confirmed = true;
            return 0;
        });
        EXPECT_TRUE(RunCheckoutCommand(QStringLiteral("结账")));
        EXPECT_TRUE(confirmed);
        return cost;
    }

    QTemporaryDir programDir, printerDir;
};

TEST_F(BusyDayCheckout, ConfirmingReadsTheSaleNotTheDay) {
    CostMeter meter(dm->conn);
    // Two sales: the second runs on the statements the first prepared.
    for (int sale = 1; sale <= 2; ++sale) {
        SCOPED_TRACE(sale);
        OpenOrder(10, sale);
        const Cost cost = ConfirmCheckout(meter);
        const QString dh = QStringLiteral("20261212%1").arg(3000 + sale);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from cp where dh=:dh and qr='已落单'"), {{"dh", dh}}), 10);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from cp where qr='未落单'")), 0);

        std::fprintf(stderr, "busy-day checkout %d: %lld statements, %lld round trips, %lld rows read, at most %lld by one\n",
                     sale, static_cast<long long>(cost.statements), static_cast<long long>(cost.roundTrips),
                     static_cast<long long>(cost.RowsRead()), static_cast<long long>(cost.MostRowsOfOnePlan()));
        EXPECT_LE(cost.statements, 26) << cost.Describe().toStdString();
        if (sale == 2) {
            EXPECT_EQ(cost.roundTrips, cost.statements) << cost.Describe().toStdString();
        }
        // No plan reads more than a sale's lines and products several times over.
        EXPECT_LE(cost.MostRowsOfOnePlan(), 40) << cost.Describe().toStdString();
        EXPECT_LE(cost.RowsRead(QStringLiteral("yy")), 5) << cost.Describe().toStdString();
        EXPECT_LE(cost.RowsRead(QStringLiteral("cp")), 120) << cost.Describe().toStdString();
        EXPECT_LE(cost.RowsRead(QStringLiteral("zcp")), 60) << cost.Describe().toStdString();
    }
}

}  // namespace
