// The stock book without windows: purchase lists and their confirmation,
// single movements, batch stocktakes, the hub's filters and the sold-out flag.
#include <gtest/gtest.h>

#include "catalogue/StockFixture.h"
#include "catalogue/StockStore.h"
#include "shared/Clock.h"

namespace {
QString U(const char *s) { return QString::fromUtf8(s); }

// Starting stocks are 5, 10 and 5, with prices 3, 3 and none. The figures expected below are
// worked out from these, so a change here shifts most of them.
class StockStore : public StockTest {
protected:
    void SetUp() override {
        StockTest::SetUp();
        Product(U("800001"), U("可乐"), 5, 3);
        Product(U("800002"), U("雪碧"), 10, 3);
        Product(U("800003"), U("矿泉水"), 5, QVariant());  // no price
    }
    // Reads chosen columns of a product's log row as one string joined by '|'. concat_ws drops
    // nulls, so a null column shortens the text instead of leaving an empty field. Scalar gives
    // back one value, so the product should have a single row in the table.
    QString Log(const QString &table, const QString &cols, const QString &mc) {
        return Scalar(QStringLiteral("select concat_ws('|',%1) from %2 where mc=:mc").arg(cols, table), {{"mc", mc}});
    }
};

// ---- purchases

TEST_F(StockStore, PurchaseListRefusesASecondLineOfTheSameName) {
    EXPECT_EQ(stock::AddPurchaseLine(U("可乐"), 2, 1.5, U("早班")), QString());
    EXPECT_EQ(stock::AddPurchaseLine(U("可乐"), 1, 1, QString()),
              U("表内已经有[可乐]的进货项目，如果要修改，请先将表内该项目删除。"));
    // another till keeps its own list
    Session().TillName = QStringLiteral("POS2");
    EXPECT_EQ(stock::AddPurchaseLine(U("可乐"), 1, 1, QString()), QString());
    Session().TillName = QStringLiteral("POS1");
    // Amount is 2 × 1.5 = 3, and stock goes from 5 before to 5 + 2 = 7 after. The refused second
    // line has left this row as it was.
    EXPECT_EQ(Scalar("select concat_ws('|',rks,rkdj,rke,kcq,kcy,bz,qr) from kRh where pcname='POS1'"),
              U("2|1.5000|3.0000|5|7|早班|未确认"));
    // The till name is POS1 again by now, so deleting frees the name on that till's list and the
    // next add is accepted.
    stock::DeletePurchaseLine(U("可乐"));
    EXPECT_EQ(stock::AddPurchaseLine(U("可乐"), 1, 1, QString()), QString());
}

// Confirmation adds the line's quantity to the stock at that moment; it does not write back the
// stock-after figure stored in the line.
TEST_F(StockStore, ConfirmationBooksEveryLineFromTheCurrentStock) {
    ASSERT_EQ(stock::AddPurchaseLine(U("可乐"), 0, 0, QString()), QString());  // put on the list, never edited
    ASSERT_EQ(stock::AddPurchaseLine(U("雪碧"), 4, 2.5, QString()), QString());
    // The edit also recalculates the stored figures: 10 + 6 = 16 after, and 6 × 2.25 = 13.5 as the
    // amount.
    stock::UpdatePurchaseLine(U("雪碧"), 6, 2.25);
    Exec("update zcp set kc=1 where bh='800002'");  // sold since the line was put on the list
    EXPECT_EQ(stock::ListSummary(), U("商品种类：2，数量：6，总进货金额：13.5元"));
    // The line with quantity 0 is confirmed and counted too; it leaves its product at 5.
    EXPECT_EQ(stock::ConfirmPurchases(), 2);
    EXPECT_EQ(Stock("800001"), 5);
    // 1 + 6 = 7. Booking the stored 16 would have wiped out the sale made in between.
    EXPECT_EQ(Stock("800002"), 7);
    // the line keeps the figures taken when it was put on the list
    EXPECT_EQ(Scalar("select concat_ws('|',kcq,kcy,rke,qr) from kRh where bh='800002'"), U("10|16|13.5000|已确认"));
    EXPECT_FALSE(stock::HasPendingLines());
    // Confirmed lines are no longer pending, so a repeated confirmation returns 0 and does not add
    // the 6 again.
    EXPECT_EQ(stock::ConfirmPurchases(), 0);
    EXPECT_EQ(Stock("800002"), 7);
}

TEST_F(StockStore, FailedConfirmationChangesNothing) {
    ASSERT_EQ(stock::AddPurchaseLine(U("可乐"), 3, 1, QString()), QString());
    // The trigger fires on updates, so the line already inserted stays and the failure comes when
    // confirmation marks it. Stock and line state must then both be unchanged.
    Break("kRh", "update");
    EXPECT_THROW(stock::ConfirmPurchases(), EDatabaseError);
    EXPECT_EQ(Stock("800001"), 5);
    EXPECT_TRUE(stock::HasPendingLines());
}

TEST_F(StockStore, MovementsQueueOnlyInSyncModesOneAndThree) {
    const struct {
        unsigned mode;
        int rows;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
    // Makes the counts new in each round. A batch count equal to the stock is skipped, which would
    // turn the asserted result of 1 into 0.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Exec("delete from DataUpload");
        Session().SyncMode = c.mode;
        ASSERT_EQ(stock::AddPurchaseLine(U("可乐"), 1, 1, QString()), QString());
        stock::ConfirmPurchases();
        stock::BookMovement(stock::Movement::Return, {U("雪碧"), 1, 1, {}, {}});
        stock::BookMovement(stock::Movement::WriteOff, {U("雪碧"), 1, 1, {}, {}});
        // For a stocktake the quantity is the counted stock, not a difference. The increment has
        // to happen here, before the batch below uses 100 * n: the first round counts 1 and then
        // 100.
        stock::BookMovement(stock::Movement::Stocktake, {U("矿泉水"), double(++n), 0, {}, {}});
        ASSERT_EQ(stock::ApplyStocktake({{U("可乐"), QString::number(100 * n), {}, {}}}), 1);
        EXPECT_EQ(Queued("kRh"), c.rows);
        EXPECT_EQ(Queued("kTh"), c.rows);
        EXPECT_EQ(Queued("kCl"), c.rows);
        // One row comes from the single stocktake and one from the batch.
        EXPECT_EQ(Queued("kPd"), 2 * c.rows);
        // Five stock changes per round: the purchase, the return, the write-off, the single
        // stocktake and the batch. The purchase and the batch are the two that concern 800001.
        EXPECT_EQ(Queued("zcp"), 5 * c.rows);
        EXPECT_EQ(Count("select count(*) from DataUpload where TableName='zcp' and bh='800001'"), 2 * c.rows);
    }
}

// ---- returns, write-offs and stocktakes

TEST_F(StockStore, EveryMovementLogsWhatItDid) {
    // Stocktakes in both directions. The log holds the size of the difference without a sign, and
    // pypk tells loss from gain. The value uses the product's own price, not the 0 passed in: 10
    // counted as 7.5 is a loss of 2.5 × 3 = 7.5, and a product without a price is valued at 0.
    const struct {
        stock::Movement kind;
        const char *name;
        double quantity, price;
        const char *table, *columns, *log;
        double stock;
    } cases[] = {
        {stock::Movement::Stocktake, "可乐", 0, 0, "kPd", "kcq,kcy,pypk,cs,ce,qr", "5|0|盘亏|5|15.0000|已确认", 0},
        {stock::Movement::Stocktake, "雪碧", 7.5, 0, "kPd", "kcq,kcy,pypk,cs,ce", "10|7.5|盘亏|2.5|7.5000", 7.5},
        {stock::Movement::Stocktake, "矿泉水", 7.5, 0, "kPd", "kcq,kcy,pypk,cs,ce", "5|7.5|盘盈|2.5|0.0000", 7.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const stock::MovementResult r = stock::BookMovement(c.kind, {U(c.name), c.quantity, c.price, U("缩水"), U("月底")});
        EXPECT_EQ(Log(QLatin1String(c.table), QLatin1String(c.columns), U(c.name)), U(c.log));
        EXPECT_EQ(Scalar("select kc from zcp where mc=:mc", {{"mc", U(c.name)}}).toDouble(), c.stock);
        EXPECT_EQ(r.after, c.stock);
    }
    EXPECT_EQ(Log("kPd", "yy,bz,czr,pcname,fdid,rqs,sj", U("可乐")), U("缩水|月底|管理员|POS1|900001|20261212|2026-12-12 12:00:00"));
}

TEST_F(StockStore, ReturnsAndWriteOffsLowerTheStockTheyLock) {
    // Sets the product price apart from the 3 passed below, so the log shows which one each column
    // uses: cldj takes the product's 10, while cle is 2 × 3 = 6.
    Exec("update zcp set jg=10 where bh='800001'");
    stock::BookMovement(stock::Movement::WriteOff, {U("可乐"), 2, 3, U("过期"), QString()});
    EXPECT_EQ(Log("kCl", "cls,cldj,cle,kcq,kcy,yy,qr", U("可乐")), U("2|10.0000|6.0000|5|3|过期|已确认"));
    EXPECT_EQ(Stock("800001"), 3);
    stock::BookMovement(stock::Movement::WriteOff, {U("矿泉水"), 1, 2, {}, {}});
    EXPECT_EQ(Log("kCl", "cldj,cle", U("矿泉水")), U("0.0000|2.0000"));
    // a return beyond the stock leaves it negative
    stock::BookMovement(stock::Movement::Return, {U("雪碧"), 12, 2.5, U("变质"), QString()});
    // Unlike a write-off, a return logs the price it was given: 12 × 2.5 = 30, with stock 10 - 12
    // = -2.
    EXPECT_EQ(Log("kTh", "tks,tkdj,tke,kcq,kcy", U("雪碧")), U("12|2.5000|30.0000|10|-2"));
    EXPECT_EQ(Stock("800002"), -2);
    // An unknown name throws here, whereas a batch stocktake skips it.
    EXPECT_THROW(stock::BookMovement(stock::Movement::Return, {U("不存在"), 1, 1, {}, {}}), EDatabaseError);
}

TEST_F(StockStore, FailedLogLeavesTheStockAlone) {
    // Breaks the insert of the return's log row, so the stock change must not survive without its
    // log.
    Break("kTh");
    EXPECT_THROW(stock::BookMovement(stock::Movement::Return, {U("雪碧"), 3, 1, {}, {}}), EDatabaseError);
    EXPECT_EQ(Stock("800002"), 10);
}

// An empty result means the count can be booked. The text is compared as a number, so "5.00"
// equals a stock of 5.
TEST_F(StockStore, StocktakeCountIsCheckedAgainstTheShownStock) {
    EXPECT_EQ(stock::StocktakeProblem(QString(), 5), U("必须填写实盘点数"));
    EXPECT_EQ(stock::StocktakeProblem(U("5"), 5), U("实盘点数和原库存一样，不需盘点。"));
    EXPECT_EQ(stock::StocktakeProblem(U("5.00"), 5), U("实盘点数和原库存一样，不需盘点。"));
    EXPECT_EQ(stock::StocktakeProblem(U("4.99"), 5), QString());
}

// ---- batch stocktake

TEST_F(StockStore, BatchAppliesCountsThatDifferAndSkipsTheRest) {
    // A count of "0" is a real count and is applied; an empty count and an unknown product are
    // passed over without an error.
    const int applied = stock::ApplyStocktake({{U("可乐"), U("5"), U("变质"), {}},          // equal: skipped
                                               {U("雪碧"), U("12.5"), U("过期"), U("箱底")},  // gain
                                               {U("矿泉水"), U("0"), {}, {}},                // loss, no price
                                               {U("不存在"), U("3"), {}, {}},
                                               {U("可乐"), QString(), {}, {}}});
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(Stock("800001"), 5);
    EXPECT_EQ(Stock("800002"), 12.5);
    EXPECT_EQ(Stock("800003"), 0);
    EXPECT_EQ(Count("select count(*) from kPd"), 2);
    // Gain of 12.5 - 10 = 2.5, valued at 2.5 × 3 = 7.5.
    EXPECT_EQ(Log("kPd", "kcq,kcy,pypk,cs,ce,yy,bz,qr", U("雪碧")), U("10|12.5|盘盈|2.5|7.5000|过期|箱底|已确认"));
    EXPECT_EQ(Log("kPd", "pypk,cs,ce", U("矿泉水")), U("盘亏|5|0.0000"));
    EXPECT_EQ(stock::ApplyStocktake({}), 0);
}

TEST_F(StockStore, SecondBatchAppliesOnlyItsOwnCounts) {
    ASSERT_EQ(stock::ApplyStocktake({{U("可乐"), U("20"), {}, {}}}), 1);
    Exec("update zcp set kc=kc-3 where bh='800001'");  // sold after the count
    // a pending row another program left behind is not this batch's
    Exec("insert into kPd (rqs,bh,mc,kcq,kcy,qr,pcname) values ('20261212','000002','雪碧',10,99,'未确认','POS9')");
    ASSERT_EQ(stock::ApplyStocktake({{U("矿泉水"), U("8"), {}, {}}}), 1);
    // 20 - 3 = 17. Applying the first batch's log rows again would put the stock back to 20.
    EXPECT_EQ(Stock("800001"), 17);
    // The foreign pending row says 99, which would show up here if the batch picked up rows other
    // than its own.
    EXPECT_EQ(Stock("800002"), 10);
    EXPECT_EQ(Stock("800003"), 8);
}

TEST_F(StockStore, BatchQueuesItsLogFirstAndTheProductsByCode) {
    Session().SyncMode = 1;
    // In PostgreSQL an update writes a new row version, so an unsorted read may return this
    // product last. The expected order then depends on sorting by code.
    Exec("update zcp set kc=kc where bh='800001'");  // its row now stands last in the table
    Exec("delete from DataUpload");
    ASSERT_EQ(stock::ApplyStocktake({{U("矿泉水"), U("1"), {}, {}}, {U("可乐"), U("2"), {}, {}}, {U("雪碧"), U("3"), {}, {}}}), 3);
    // The batch queues its log as one entry keyed by the day, ahead of one entry per product. The
    // counts were passed in as 3, 1, 2, so the order by code does not come from the input.
    EXPECT_EQ(Scalar("select string_agg(TableName||' '||cz||' '||bh, ',' order by id) from DataUpload"),
              U("kPd 修改 20261212,zcp 修改 800001,zcp 修改 800002,zcp 修改 800003"));
    Session().SyncMode = 0;
}

TEST_F(StockStore, FailedBatchWritesNothing) {
    // The log is intact here and the product update fails, so log rows written in the same batch
    // have to be rolled back with it.
    Break("zcp", "update");
    EXPECT_THROW(stock::ApplyStocktake({{U("可乐"), U("1"), {}, {}}, {U("雪碧"), U("2"), {}, {}}}), EDatabaseError);
    EXPECT_EQ(Count("select count(*) from kPd"), 0);
    EXPECT_EQ(Stock("800001"), 5);
}

// ---- the hub

TEST_F(StockStore, AlarmFilterShowsStockAtOrBelowALevel) {
    Product(U("800004"), U("橙汁"), 5, 3, {{"kbjs", 5}});
    Product(U("800005"), U("奶茶"), 6, 3, {{"kbjs", 5}});
    Product(U("800006"), U("咖啡"), -1, 3, {{"kbjs", 0}});  // level 0: never
    Product(U("800007"), U("红茶"), 1, 3, {{"kbjs", 5}, {"jxc", 0}});
    Product(U("800008"), U("乌龙"), 1, 3, {{"kbjs", 5}, {"bm", U("茶")}});
    TADOQuery q;
    // 800004 sits exactly on its level (5 and 5) and counts, while 800005 is one above. 800007 is
    // left out because its jxc is 0.
    EXPECT_EQ(stock::OpenStockList(q, stock::Filter::Alarm, U("全部")), 2);
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q["mc"].AsString();
    EXPECT_EQ(names, (QStringList{U("橙汁"), U("乌龙")}));
    EXPECT_EQ(stock::OpenStockList(q, stock::Filter::Alarm, U("茶")), 1);
    EXPECT_EQ(stock::FilterMessage(stock::Filter::Alarm, 2), U("超库存下限预警找到2条符合条件的商品，在表格中显示。"));
    // Eight products exist, three from SetUp and five from here; the one with jxc 0 is missing
    // from this filter as well.
    EXPECT_EQ(stock::OpenStockList(q, stock::Filter::All, U("全部")), 7);
    EXPECT_FALSE(q.HasField("photo"));
}

// With 20 days' warning from 2026-12-12 the last day covered is 2027-01-01, so 20261231 is listed
// and 20270102 is not. Dates already past stay listed; a kbzq of 0 and empty or unreadable dates
// are left out.
TEST_F(StockStore, ExpiryFilterWarnsDaysAheadAtAnyHour) {
    Product(U("800004"), U("19天"), 1, 3, {{"kbzq", 30}, {"kgqrq", "20261231"}});
    Product(U("800005"), U("过期"), 1, 3, {{"kbzq", 30}, {"kgqrq", "20261112"}});
    Product(U("800006"), U("无保质期"), 1, 3, {{"kbzq", 0}, {"kgqrq", "20261112"}});
    Product(U("800007"), U("坏日期"), 1, 3, {{"kbzq", 30}, {"kgqrq", "2026-13-"}});
    Product(U("800008"), U("空日期"), 1, 3, {{"kbzq", 30}, {"kgqrq", ""}});
    Product(U("800009"), U("21天"), 1, 3, {{"kbzq", 30}, {"kgqrq", "20270102"}});
    EXPECT_EQ(stock::WarningDays(), 20);
    // The first and last seconds of the day must give the same list, so the time of day may not
    // shift the limit.
    for (const QTime t : {QTime(0, 0, 1), QTime(23, 59, 59)}) {
        SCOPED_TRACE(t.toString().toStdString());
        EXPECT_EQ(stock::ExpiringCodes(20, QDateTime(QDate(2026, 12, 12), t)), (QStringList{U("800004"), U("800005")}));
    }
    // OpenStockList takes no time argument, so the date it compares with is set through the clock.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(8, 0)));
    TADOQuery q;
    EXPECT_EQ(stock::OpenStockList(q, stock::Filter::Expiry, U("全部")), 2);
    Exec("update zcp set kgqrq='21170101'");
    EXPECT_EQ(stock::OpenStockList(q, stock::Filter::Expiry, U("全部")), 0);
    EXPECT_EQ(stock::FilterMessage(stock::Filter::Expiry, 0), U("将过期商品预警没有找到符合条件的商品"));
}

TEST_F(StockStore, ClearingAllStockZeroesEveryProductAndQueuesNothing) {
    Session().SyncMode = 1;
    // With jxc 0 this product is outside the stock list, yet clearing zeroes it too.
    Product(U("800004"), U("米饭"), 9, 3, {{"jxc", 0}});
    stock::ClearAllStock();
    EXPECT_EQ(Count("select count(*) from zcp where kc<>0"), 0);
    // Mode 1 queues ordinary movements, so an empty queue shows that clearing bypasses it; it
    // writes no stocktake log either.
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
    EXPECT_EQ(Count("select count(*) from kPd"), 0);
}

// ---- sold out

TEST_F(StockStore, TwoTogglesLogSoldOutThenLiftedEvenInTheSameSecond) {
    Session().SyncMode = 0;
    EXPECT_EQ(stock::ToggleSoldOut(U("可乐")), U("沽清"));
    EXPECT_EQ(Scalar("select concat_ws('|',gq,gqsj) from zcp where bh='800001'"), U("1|2026-12-12 12:00:00"));
    EXPECT_EQ(stock::ToggleSoldOut(U("可乐")), U("取消沽清"));
    // coalesce makes the cleared time visible, since concat_ws would drop a null.
    EXPECT_EQ(Scalar("select concat_ws('|',gq,coalesce(gqsj::text,'null')) from zcp where bh='800001'"), U("0|null"));
    // Both rows can carry the same second, so the order is read from id and not from the time.
    EXPECT_EQ(Scalar("select string_agg(cz||' '||mc||' '||czr||' '||pcname,',' order by id) from gqjl"),
              U("沽清 可乐 管理员 POS1,取消沽清 可乐 管理员 POS1"));
    // Sold-out log entries are queued even in sync mode 0, unlike the stock movements.
    EXPECT_EQ(Count("select count(*) from DataUpload where TableName='gqjl' and cz='修改' and bh='20261212'"), 2);
    EXPECT_EQ(stock::ToggleSoldOut(U("不存在")), QString());
}

// The flag does not depend on its log: a failed log insert neither throws nor undoes the toggle,
// and nothing is queued for it. Stock movements do the opposite and fail as a whole.
TEST_F(StockStore, SoldOutFlagChangesWhenTheLogFails) {
    Break("gqjl");
    EXPECT_EQ(stock::ToggleSoldOut(U("雪碧")), U("沽清"));
    EXPECT_EQ(Scalar("select gq from zcp where bh='800002'"), U("1"));
    EXPECT_EQ(Queued("gqjl"), 0);
}

TEST_F(StockStore, SearchesMatchTextLiterallyAndIgnoreCase) {
    Product(U("800004"), U("100%果汁"), 1, 3, {{"bm", U("果汁")}, {"tm", "ab-12"}});
    Product(U("800005"), U("1000果汁"), 1, 3);
    TADOQuery q;
    // Taken as a wildcard, "%" would match all five products instead of the one with a percent
    // sign in its name.
    stock::OpenSoldOutSearch(q, U("%"));
    EXPECT_EQ(q.RecordCount(), 1);
    stock::OpenSoldOutSearch(q, U("果汁"));  // every category
    EXPECT_EQ(q.RecordCount(), 2);
    // The list goes by category, and only 800004 has this one; the search above also found 800005
    // by its name.
    stock::OpenSoldOutList(q, U("果汁"));
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(stock::FindByPart(U("AB-")), QStringList{U("100%果汁")});
    // The exact lookup trims the spaces around the text and ignores case, so it still finds
    // barcode ab-12.
    EXPECT_EQ(stock::FindExact(U(" AB-12 ")), U("100%果汁"));
    EXPECT_EQ(stock::NameOfBarcode(U("ab-12")), U("100%果汁"));
    // No product contains an underscore; as a wildcard it would match any character and return
    // products.
    EXPECT_EQ(stock::FindByPart(U("_")), QStringList());
}

}  // namespace
