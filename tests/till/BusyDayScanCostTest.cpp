// What a scan costs at the end of a busy day (30,000 products, 24,000 lines
// on the business date): the statements it sends, the rows each reads, and
// plans the server keeps instead of planning the statements again for each
// scan. A plan that walks the catalogue or the day's lines fails here.
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/CostGuard.h"
#include "support/ModalScript.h"
#include "till/OrderingScreen.h"

namespace {

using costguard::BusyDay;
using costguard::BusyDayTest;
using costguard::Cost;
using costguard::CostMeter;

class BusyDayScan : public BusyDayTest {
protected:
    void SetUp() override {
        BusyDayTest::SetUp();
        qt->CodeBoxTimer->stop();
    }
    // Code box Enter on product g's barcode.
    void Scan(int g) {
        qt->codeBox->blockSignals(true);
        qt->codeBox->setText(BusyDay::Barcode(g));
        qt->codeBox->blockSignals(false);
        qt->codeBoxKeyPress(QChar(13));
    }
    // Products spread over the catalogue, none of them on OpenOrder's lines.
    static int Product(int i) { return 1 + ((i + 50) * 7919 + 13) % BusyDay::kProducts; }
    int OpenLines() { return Count(QStringLiteral("select count(*) from cp where qr='未落单' and pcname='POS1'")); }
};

// A new product and the same product again (one more portion on its line,
// the store's default): each reads its product and the order's few lines.
TEST_F(BusyDayScan, AScanReadsItsProductAndTheOrderNotTheCatalogueOrTheDay) {
    ModalScript script;
    OpenOrder(8);
    for (int i = 0; i < 3; ++i) Scan(Product(i));  // the statements prepared
    Scan(Product(2));
    const struct {
        const char *what;
        int product;
        int lines;  // open lines afterwards
        int statements;
    } cases[] = {
        {"a new product", Product(3), 12, 13},
        {"the same product again", Product(3), 12, 15},
    };
    CostMeter meter(dm->conn);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Cost cost = meter.Measure([&] { Scan(c.product); });
        EXPECT_EQ(OpenLines(), c.lines);
        EXPECT_TRUE(script.Texts().isEmpty());
        std::fprintf(stderr, "busy-day scan, %s: %lld statements, %lld round trips, %lld rows read, at most %lld by one\n",
                     c.what, static_cast<long long>(cost.statements), static_cast<long long>(cost.roundTrips),
                     static_cast<long long>(cost.RowsRead()), static_cast<long long>(cost.MostRowsOfOnePlan()));
        EXPECT_LE(cost.statements, c.statements) << cost.Describe().toStdString();
        EXPECT_EQ(cost.roundTrips, cost.statements) << cost.Describe().toStdString();
        // Each statement reads the product, the order's twelve lines or a
        // page of products: nothing near the catalogue's or the day's size.
        EXPECT_LE(cost.MostRowsOfOnePlan(), 30) << cost.Describe().toStdString();
        EXPECT_LE(cost.RowsRead(QStringLiteral("zcp")), 60) << cost.Describe().toStdString();
        EXPECT_LE(cost.RowsRead(QStringLiteral("cp")), 300) << cost.Describe().toStdString();
    }
    EXPECT_EQ(Scalar(QStringLiteral("select sl from cp where qr='未落单' and mc=:mc"), {{"mc", BusyDay::Name(Product(3))}}), "2");
}

// The server plans the scan's statements once and runs every later scan on
// those plans: after the first scans, none of them is planned again.
TEST_F(BusyDayScan, TheScansStatementsAreNotPlannedAgain) {
    ModalScript script;
    for (int i = 0; i < 8; ++i) Scan(Product(i));
    QHash<QString, costguard::PreparedPlans> before;
    for (const costguard::PreparedPlans &p : costguard::PreparedPlanCounts(dm->conn)) before[p.statement] = p;
    for (int i = 8; i < 14; ++i) Scan(Product(i));
    EXPECT_EQ(OpenLines(), 14);
    EXPECT_TRUE(script.Texts().isEmpty());
    // The server plans a statement for its values on its first five runs;
    // from then on a statement planned again costs that on every scan.
    int used = 0;
    for (const costguard::PreparedPlans &p : costguard::PreparedPlanCounts(dm->conn)) {
        const auto it = before.constFind(p.statement);
        EXPECT_TRUE(it != before.constEnd()) << "prepared anew by a later scan: " << p.statement.toStdString();
        if (it == before.constEnd() || it->generic + it->custom < 5 || p.generic + p.custom == it->generic + it->custom)
            continue;
        ++used;
        EXPECT_EQ(p.custom, it->custom) << "planned again for its values: " << p.statement.toStdString();
    }
    EXPECT_GT(used, 3);
}

}  // namespace
