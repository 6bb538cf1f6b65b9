// Two tills in two processes on one database: a purchase confirmation against
// sales, two batch stocktakes at once, and sold-out toggles in the same second.
// The test program runs itself as the tills (StockTillChild.Run with the
// database, the till name and the role in the environment).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "catalogue/StockFixture.h"
#include "catalogue/StockStore.h"
#include "checkout/Confirm.h"
#include "data/InsertRow.h"
#include "shared/Clock.h"
#include "support/TillRace.h"

namespace {
constexpr int kProducts = 200;
constexpr int kRounds = 5;
QString Code(int i) { return QStringLiteral("7%1").arg(i + 1, 5, 10, QLatin1Char('0')); }
QString Name(int i) { return QStringLiteral("商品%1").arg(i + 1); }
}  // namespace

// One till doing its part of a race.
TEST(StockTillChild, Run) {
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as a till of StockRace";
    const QString role = qEnvironmentVariable("QUILLA_STOCK_ROLE");
    tillrace::ConnectAsTill(db);
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));  // every write in the same second

    if (role == QLatin1String("purchase")) {
        // kRounds lists of kProducts lines, each of 1 + i % 3
        for (int r = 0; r < kRounds; ++r) {
            for (int i = 0; i < kProducts; ++i) ASSERT_EQ(stock::AddPurchaseLine(Name(i), 1 + i % 3, 2, QString()), QString());
            ASSERT_EQ(stock::ConfirmPurchases(), kProducts);
        }
    } else if (role == QLatin1String("sell")) {
        // sales of one of every product, settled as the checkout does
        for (int r = 0; r < 40; ++r) {
            const QString dh = Session().TillName + QString::number(r);
            for (int l = 0; l < 10; ++l) {
                const int i = (r * 10 + l) % kProducts;
                InsertInto(dm->conn, QStringLiteral("cp"),
                           {{"id", dh + QString::number(l)}, {"sx", QString::number(l)}, {"bh", Code(i)}, {"mc", Name(i)},
                            {"sl", 1.0}, {"dh", dh}, {"qr", QStringLiteral("已落单")}, {"pcname", Session().TillName},
                            {"rqs", QStringLiteral("20261212")}});
            }
            DbTransaction tx(dm->conn);
            confirm::DeductStock(dm->conn, dh);
            tx.Commit();
        }
    } else if (role.startsWith(QLatin1String("count"))) {
        // this till counts its own half of the products, again and again
        const int half = role == QLatin1String("count0") ? 0 : 1;
        for (int r = 0; r < kRounds; ++r) {
            QVector<stock::Count> counts;
            for (int i = half; i < kProducts; i += 2) counts.append({Name(i), QString::number(1000 * (half + 1) + 1 + r), {}, {}});
            ASSERT_EQ(stock::ApplyStocktake(counts), kProducts / 2);
        }
    } else if (role == QLatin1String("toggle")) {
        for (int r = 0; r < 30; ++r) ASSERT_FALSE(stock::ToggleSoldOut(Name(r % 3)).isEmpty());
    }
    dm->conn->Close();
}

namespace {

class StockRace : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        for (int i = 0; i < kProducts; ++i) Product(Code(i), Name(i), 1000);
    }
    void RunTills(const QVector<QPair<QString, QString>> &tills) {
        tillrace::RunTills(dbName, m_dir.path(), QStringLiteral("StockTillChild.Run"),
                           QStringLiteral("QUILLA_STOCK_ROLE"), tills);
    }
    QTemporaryDir m_dir;
};

TEST_F(StockRace, PurchaseConfirmationKeepsTheSalesOfAnotherTill) {
    RunTills({{QStringLiteral("POS1"), QStringLiteral("purchase")}, {QStringLiteral("POS2"), QStringLiteral("sell")}});
    EXPECT_EQ(Count("select count(*) from kRh where qr='已确认'"), kRounds * kProducts);
    const int wrong = Count("select count(*) from zcp z where kc <> 1000 "
                            "+ (select coalesce(sum(rks),0) from kRh k where k.bh=z.bh) "
                            "- (select coalesce(sum(sl),0) from cp c where c.bh=z.bh)");
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Count("select count(*) from cp"), 400);
}

TEST_F(StockRace, TwoBatchStocktakesApplyOnlyTheirOwnCounts) {
    RunTills({{QStringLiteral("POS1"), QStringLiteral("count0")}, {QStringLiteral("POS2"), QStringLiteral("count1")}});
    const int last = kRounds - 1;
    EXPECT_EQ(Count("select count(*) from zcp where (cast(bh as int) % 2 = 1 and kc=:a) or (cast(bh as int) % 2 = 0 and kc=:b)",
                    {{"a", 1001 + last}, {"b", 2001 + last}}),
              kProducts);
    EXPECT_EQ(Count("select count(*) from kPd where pcname='POS1' and cast(bh as int) % 2 = 0"), 0);
    EXPECT_EQ(Count("select count(*) from kPd where pcname='POS2' and cast(bh as int) % 2 = 1"), 0);
    EXPECT_EQ(Count("select count(*) from kPd"), kRounds * kProducts);
}

TEST_F(StockRace, TogglesInTheSameSecondAreAllLogged) {
    RunTills({{QStringLiteral("POS1"), QStringLiteral("toggle")}, {QStringLiteral("POS2"), QStringLiteral("toggle")}});
    EXPECT_EQ(Count("select count(*) from gqjl"), 60);
    EXPECT_EQ(Count("select count(distinct sj) from gqjl"), 1);
    // 20 toggles of each product: flags as they started, log alternating per product
    EXPECT_EQ(Count("select count(*) from zcp where gq=1"), 0);
    EXPECT_EQ(Count("select count(*) from gqjl where cz='沽清'"), 30);
}

}  // namespace
