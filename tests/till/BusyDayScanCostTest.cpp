// What a scan costs at the end of a busy day (30,000 products, 24,000 lines
// on the business date): the statements it sends, the rows each reads, and
// plans the server keeps instead of planning the statements again for each
// scan. A plan that walks the catalogue or the day's lines fails here. The
// scan runs on the screen each shop mode scans on: the ordering screen's
// code box, and the supermarket screen's (超市模式), whose line list is read
// again after every scan.
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/CostGuard.h"
#include "support/ModalScript.h"
#include "till/OrderingScreen.h"
#include "till/SupermarketScreen.h"

namespace {

using costguard::BusyDay;
using costguard::BusyDayTest;
using costguard::Cost;
using costguard::CostMeter;

// The parameter: the supermarket screen (超市模式) or the ordering screen.
class BusyDayScan : public BusyDayTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        BusyDayTest::SetUp();
        qt->CodeBoxTimer->stop();
        if (Supermarket()) {
            qputenv("QUILLA_PROGRAM_DIR", programDir.path().toUtf8());
            Session().ShopMode = QStringLiteral("超市模式");
            ConnectSupermarketScreen();
            cs->show();  // its line list bound to the open lines, as the cashier sees it
        }
    }
    void TearDown() override {
        if (Supermarket() && cs) {
            cs->ClockTimer->stop();
            cs->hide();
        }
        qunsetenv("QUILLA_PROGRAM_DIR");
        BusyDayTest::TearDown();
    }
    static bool Supermarket() { return GetParam(); }
    // Code box Enter on product g's barcode, on the screen of the shop mode.
    void Scan(int g) {
        QLineEdit *box = Supermarket() ? cs->codeBox : qt->codeBox;
        box->blockSignals(true);
        box->setText(BusyDay::Barcode(g));
        box->blockSignals(false);
        if (Supermarket()) cs->codeBoxKeyPress(QChar(13));
        else qt->codeBoxKeyPress(QChar(13));
    }
    // Products spread over the catalogue, none of them on OpenOrder's lines.
    static int Product(int i) { return 1 + ((i + 50) * 7919 + 13) % BusyDay::kProducts; }
    int OpenLines() { return Count(QStringLiteral("select count(*) from cp where qr='未落单' and pcname='POS1'")); }

    QTemporaryDir programDir;
};

// A new product and the same product again (one more portion on its line,
// the store's default): each reads its product and the order's few lines.
TEST_P(BusyDayScan, AScanReadsItsProductAndTheOrderNotTheCatalogueOrTheDay) {
    ModalScript script;
    OpenOrder(8);
    for (int i = 0; i < 3; ++i) Scan(Product(i));  // the statements prepared
    Scan(Product(2));
    // The supermarket screen reads its line list again where the ordering
    // screen reads its lines, their summary and its page of products.
    const bool shop = Supermarket();
    const struct {
        const char *what;
        int product;
        int lines;  // open lines afterwards
        int statements;
    } cases[] = {
        {"a new product", Product(3), 12, shop ? 11 : 13},
        {"the same product again", Product(3), 12, shop ? 13 : 15},
    };
    // Every table a scan reads, with the rows it may read of it over the
    // whole scan: the product and a page of products, and the order's
    // twelve lines a few times over (the settings row and the set-meal
    // plans are kept from the scans before). A table missing here that a
    // scan starts reading fails as well.
    const QMap<QString, qint64> budgets{{QStringLiteral("zcp"), 60}, {QStringLiteral("cp"), 300}};
    CostMeter meter(dm->conn);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Cost cost = meter.Measure([&] { Scan(c.product); });
        EXPECT_EQ(OpenLines(), c.lines);
        EXPECT_TRUE(script.Texts().isEmpty());
        std::fprintf(stderr,
                     "busy-day scan (%s), %s: %lld statements, %lld round trips, %lld rows read, at most %lld by one\n",
                     Supermarket() ? "supermarket screen" : "ordering screen", c.what,
                     static_cast<long long>(cost.statements), static_cast<long long>(cost.roundTrips),
                     static_cast<long long>(cost.RowsRead()), static_cast<long long>(cost.MostRowsOfOnePlan()));
        EXPECT_LE(cost.statements, c.statements) << cost.Describe().toStdString();
        EXPECT_EQ(cost.roundTrips, cost.statements) << cost.Describe().toStdString();
        // Each statement reads the product, the order's twelve lines or a
        // page of products: nothing near the catalogue's or the day's size.
        EXPECT_LE(cost.MostRowsOfOnePlan(), 30) << cost.Describe().toStdString();
        EXPECT_EQ(cost.OverBudget(budgets), QStringList()) << cost.Describe().toStdString();
    }
    EXPECT_EQ(Scalar(QStringLiteral("select sl from cp where qr='未落单' and mc=:mc"), {{"mc", BusyDay::Name(Product(3))}}), "2");
}

// The server plans the scan's statements once and runs every later scan on
// those plans: after the first scans, none of them is planned again.
TEST_P(BusyDayScan, TheScansStatementsAreNotPlannedAgain) {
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

INSTANTIATE_TEST_SUITE_P(ShopModes, BusyDayScan, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Supermarket" : "FastFood"; });

}  // namespace
