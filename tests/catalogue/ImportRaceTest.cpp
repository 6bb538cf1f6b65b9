// Two tills in two processes on one database: a purchase-sheet import while
// the other till settles sales of the same products, and two product-sheet
// imports at once. The test program runs itself as the tills
// (ImportTillChild.Run with the database, the till name and the role in the
// environment).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "catalogue/SheetImportStore.h"
#include "catalogue/StockFixture.h"
#include "checkout/Confirm.h"
#include "data/InsertRow.h"
#include "shared/Clock.h"
#include "support/TillRace.h"

namespace {
// Parent and child processes run the same program, so these sizes agree on both sides of the race
// and the expected totals can be computed from them.
constexpr int kProducts = 120;
constexpr int kImports = 4;
constexpr int kNewProducts = 60;
// Pads to five digits after a leading 7: index 0 gives 700001 and index 119 gives 700120.
QString Code(int i) { return QStringLiteral("7%1").arg(i + 1, 5, 10, QLatin1Char('0')); }
QString Name(int i) { return QStringLiteral("商品%1").arg(i + 1); }
}  // namespace

// One till doing its part of a race.
TEST(ImportTillChild, Run) {
    // In a normal run the variable is unset and the test skips itself; RunTills starts it again
    // with the variable set.
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as a till of ImportRace";
    const QString role = qEnvironmentVariable("QUILLA_IMPORT_ROLE");
    // This has to come first, since the code below works through dm->conn and takes the till's
    // name from Session().
    tillrace::ConnectAsTill(db);
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
    const QDate today(2026, 12, 12);

    if (role == QLatin1String("purchase")) {
        // the whole delivery sheet, several times: 1 + i % 3 of every product
        sheetimport::Cells sheet{sheetimport::StockInHeaders()};
        // Quantities run 1, 2, 3 and repeat, so four imports add 4, 8 or 12 to a product's stock.
        for (int i = 0; i < kProducts; ++i)
            sheet << QStringList{QString::number(i + 1), QStringLiteral("69") + Code(i), Name(i), QString(), QString(),
                                 QStringLiteral("10"), QStringLiteral("2"), QString::number(1 + i % 3)};
        for (int r = 0; r < kImports; ++r) {
            const sheetimport::ImportResult res = sheetimport::ImportStockIn(dm->conn, sheet, Session(), today);
            ASSERT_TRUE(res.Done()) << res.error.toStdString() << res.problem.text.toStdString();
            // Each sheet row must match an existing product. One added as new would leave the
            // seeded product's stock without its delivery.
            ASSERT_EQ(res.updated, kProducts);
        }
    } else if (role == QLatin1String("sell")) {
        for (int r = 0; r < 30; ++r) {
            const QString dh = Session().TillName + QString::number(r);
            for (int l = 0; l < 10; ++l) {
                // The index walks through the products ten at a time and wraps, so order 12 starts
                // again at product 0. Over 300 lines the first 60 products are sold three times
                // and the other 60 twice.
                const int i = (r * 10 + l) % kProducts;
                InsertInto(dm->conn, QStringLiteral("cp"),
                           {{"id", dh + QString::number(l)}, {"sx", QString::number(l)}, {"bh", Code(i)}, {"mc", Name(i)},
                            {"sl", 1.0}, {"dh", dh}, {"qr", QStringLiteral("已落单")}, {"pcname", Session().TillName},
                            {"rqs", QStringLiteral("20261212")}});
            }
            // The lines are inserted before this transaction starts; it covers only the deduction,
            // which changes the stock of ten products at once while the import is updating the
            // same ones.
            DbTransaction tx(dm->conn);
            confirm::DeductStock(dm->conn, dh);
            tx.Commit();
        }
    } else if (role == QLatin1String("products")) {
        // a sheet of new products of its own, imported in three parts
        const QString till = Session().TillName;
        for (int part = 0; part < 3; ++part) {
            sheetimport::Cells sheet{sheetimport::ProductHeaders()};
            for (int i = 0; i < kNewProducts / 3; ++i) {
                // The till name in the key, as in POS1-0-5, keeps the two sheets from sharing a
                // barcode or name. What the tills can still collide on is the codes the import
                // generates.
                const QString key = till + QStringLiteral("-%1-%2").arg(part).arg(i);
                sheet << QStringList{QString::number(i + 1), key, QStringLiteral("新品") + key, QStringLiteral("饮品"), QString(),
                                     QStringLiteral("5"), QString(), QString(), QString(), QString(), QString(), QString(),
                                     QString(), QString()};
            }
            const sheetimport::ImportResult res = sheetimport::ImportProducts(dm->conn, sheet, Session(), today);
            ASSERT_TRUE(res.Done()) << res.error.toStdString() << res.problem.text.toStdString();
            ASSERT_EQ(res.added, kNewProducts / 3);
        }
    }
    dm->conn->Close();
}

namespace {

// The parent side of the race. It seeds the products, lets the child tills run against the same
// database, and then judges the result purely from the tables.
class ImportRace : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        for (int i = 0; i < kProducts; ++i) Product(Code(i), Name(i), 1000);
    }
    void RunTills(const QVector<QPair<QString, QString>> &tills) {
        tillrace::RunTills(dbName, m_dir.path(), QStringLiteral("ImportTillChild.Run"),
                           QStringLiteral("QUILLA_IMPORT_ROLE"), tills);
    }
    QTemporaryDir m_dir;
};

TEST_F(ImportRace, APurchaseImportKeepsTheSalesOfAnotherTill) {
    RunTills({{QStringLiteral("POS1"), QStringLiteral("purchase")}, {QStringLiteral("POS2"), QStringLiteral("sell")}});
    EXPECT_EQ(Count("select count(*) from kRh where qr='已确认'"), kImports * kProducts);
    // Final stock must equal the opening 1000 plus deliveries minus sales. Product 0 ends at 1000
    // + 4 - 3 = 1001. If one till overwrote the other's change, the sum would be off. The coalesce
    // calls count a product without rows as zero.
    const int wrong = Count("select count(*) from zcp z where kc <> 1000 "
                            "+ (select coalesce(sum(rks),0) from kRh k where k.bh=z.bh) "
                            "- (select coalesce(sum(sl),0) from cp c where c.bh=z.bh)");
    EXPECT_EQ(wrong, 0);
    // every purchase row's stock after is its stock before plus its quantity
    EXPECT_EQ(Count("select count(*) from kRh where kcy <> kcq + rks"), 0);
    // 30 orders of 10 lines: this shows that the selling till really did its part, so the balance
    // above was tested under sales.
    EXPECT_EQ(Count("select count(*) from cp"), 300);
}

TEST_F(ImportRace, TwoProductImportsAtOnceGetDistinctCodes) {
    RunTills({{QStringLiteral("POS1"), QStringLiteral("products")}, {QStringLiteral("POS2"), QStringLiteral("products")}});
    EXPECT_EQ(Count("select count(*) from zcp where mc like '新品%'"), 2 * kNewProducts);
    // Distinct counts skip nulls, so this fails on a missing code as well as on a repeated one.
    EXPECT_EQ(Count("select count(distinct bh) from zcp"), Count("select count(*) from zcp"));
    EXPECT_EQ(Count("select count(distinct id) from zcp"), Count("select count(*) from zcp"));
}

}  // namespace
