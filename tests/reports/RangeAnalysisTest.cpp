// The range analyses of the analysis centre: chart data, purchase summary,
// department range.
#include <gtest/gtest.h>

#include "DayFixture.h"
#include "reports/DailyAnalysis.h"
#include "reports/RangeAnalysis.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

// Both ends belong to the range. The text form yyyymmdd sorts like the date, and the tests put
// rows on 20261208 and 20261212 to check the days just outside.
const QString kFirst = QStringLiteral("20261209");
const QString kLast = QStringLiteral("20261211");

// Each test seeds source rows with Purchase, Department or AddBill, runs a builder from report,
// and compares the stored result as text through Rows. The tear-down applies to all of them and
// fails a test whose builder showed a message.
class RangeAnalysis : public DbTest {
protected:
    // Rows are always recorded under POS1 and count as confirmed unless qr says otherwise. The
    // column sj is not filled, so a test that sorts by it has to set it.
    void Purchase(const QString &rqs, const QString &tm, const QString &bh, const QString &mc, double rks, double rke,
                  const QString &qr = QStringLiteral("已确认")) {
        Insert(QStringLiteral("kRh"), {{QStringLiteral("rqs"), rqs}, {QStringLiteral("tm"), tm}, {QStringLiteral("bh"), bh},
                                       {QStringLiteral("mc"), mc}, {QStringLiteral("rks"), rks}, {QStringLiteral("rke"), rke},
                                       {QStringLiteral("qr"), qr}, {QStringLiteral("pcname"), QStringLiteral("POS1")}});
    }
    void Department(const QString &rqs, const QString &bh, const QString &bm, double sl, int fs, double je, double js) {
        Insert(QStringLiteral("fxbm"), {{QStringLiteral("rqs"), rqs}, {QStringLiteral("bh"), bh}, {QStringLiteral("bm"), bm},
                                        {QStringLiteral("sl"), sl}, {QStringLiteral("fs"), fs}, {QStringLiteral("je"), je},
                                        {QStringLiteral("js"), js}});
    }
    // Gives one text per record with the cells joined by a bar, in query order, so a query that
    // can return several rows needs an order by. Cells are trimmed, which hides padding, and a
    // null appears as an empty cell: a row with two nulls at its start begins with two bars.
    QStringList Rows(const QString &sql) {
        TADOQuery q(dm->conn);
        q.SetSQL(sql);
        q.Open();
        QStringList out;
        for (int i = 0; i < q.RecordCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < q.FieldCount(); ++c) cells << TField(q.Value(i, c)).AsString().trimmed();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Differs from Session() in the till name alone; store and user stay the same, so rows kept
    // apart in a test are kept apart by till.
    static TillSession Till2() {
        TillSession s = Session();
        s.TillName = QStringLiteral("POS2");
        return s;
    }
    ModalScript script;  // the builders show nothing
    // The check runs before the base class tears down, and prints the texts that were shown to
    // help find the builder that raised them.
    void TearDown() override {
        EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
        DbTest::TearDown();
    }
};

// Totals are taken per barcode and repeated under each code and name it was bought with. For
// 690001 that is 10 + 5 = 15 pieces and 25 + 12.5 = 37.5, of which 5 and 12.5 are unconfirmed, and
// both of its rows show these same figures. Adding up the rows would therefore count the barcode
// twice.
TEST_F(RangeAnalysis, PurchaseSummaryPerBarcodeUnderEachCodeAndName) {
    Purchase(QStringLiteral("20261209"), QStringLiteral("690001"), QStringLiteral("000001"), QStringLiteral("可乐"), 10, 25);
    // the same barcode recorded later under another code and name, unconfirmed
    Purchase(QStringLiteral("20261211"), QStringLiteral("690001"), QStringLiteral("000009"), QStringLiteral("可口可乐 "), 5, 12.5,
             QStringLiteral("未确认"));
    // Has confirmed purchases only, so its unconfirmed columns are expected empty, not 0. The 100
    // pieces bought on 20261212 would make the total 103 if the last day were not a strict bound.
    Purchase(QStringLiteral("20261210"), QStringLiteral("690002"), QStringLiteral("000002"), QStringLiteral("雪碧"), 3, 6);
    // returned in full by a negative purchase: sums to 0, no row
    Purchase(QStringLiteral("20261210"), QStringLiteral("690003"), QStringLiteral("000003"), QStringLiteral("芬达"), 4, 8);
    Purchase(QStringLiteral("20261211"), QStringLiteral("690003"), QStringLiteral("000003"), QStringLiteral("芬达"), -4, -8);
    // A total below zero gets no row either, so the summary keeps more than zero totals out.
    Purchase(QStringLiteral("20261210"), QStringLiteral("690004"), QStringLiteral("000004"), QStringLiteral("负数"), -1, -2);
    // outside the range
    Purchase(QStringLiteral("20261212"), QStringLiteral("690002"), QStringLiteral("000002"), QStringLiteral("雪碧"), 100, 200);
    // A leftover of an earlier build for the same till; it must be gone after the rebuild.
    Insert(QStringLiteral("kRhlj"), {{QStringLiteral("tm"), QStringLiteral("old")}, {QStringLiteral("pcname"), QStringLiteral("POS1")}});

    // The blanks around both dates are deliberate: the builder has to accept them and still pick
    // 20261209 to 20261211.
    ASSERT_TRUE(report::BuildPurchaseSummary(dm->conn, Session(), QStringLiteral(" 20261209"), QStringLiteral("20261211 ")));
    // the sums count every purchase; the unconfirmed part stands apart
    EXPECT_EQ(Rows(QStringLiteral("select rqs1,rqs2,bh,tm,mc,rks,rke,wrks,wrke,fdid,pcname from kRhlj order by tm,bh")),
              (QStringList{QStringLiteral("20261209|20261211|000001|690001|可乐|15|37.5|5|12.5|%1|POS1").arg(Session().StoreId.trimmed()),
                           QStringLiteral("20261209|20261211|000009|690001|可口可乐|15|37.5|5|12.5|%1|POS1").arg(Session().StoreId.trimmed()),
                           QStringLiteral("20261209|20261211|000002|690002|雪碧|3|6|||%1|POS1").arg(Session().StoreId.trimmed())}));
}

// The purchase list tells each line's state; the stocktake list the book
// stock beside the count and whether the count found more or less, also
// for rows that stored only part of it.
TEST_F(RangeAnalysis, StockListsTellPendingPurchasesAndTheDirectionOfACount) {
    Purchase(QStringLiteral("20261210"), QStringLiteral("690002"), QStringLiteral("000002"), QStringLiteral("雪碧"), 24, 72);
    Purchase(QStringLiteral("20261211"), QStringLiteral("690002"), QStringLiteral("000002"), QStringLiteral("雪碧"), 6, 18,
             QStringLiteral("未确认"));
    // Gives the two purchases distinct times from their business dates, as the list below is
    // sorted by sj.
    Exec(QStringLiteral("update kRh set sj=cast(rqs as timestamp)"));
    // The column list goes into an inner select, so that the names it produces, such as zt, can be
    // selected and sorted by outside.
    EXPECT_EQ(Rows(QStringLiteral("select mc,rks,rke,zt from (select ") + report::PurchaseListColumns() +
                   QStringLiteral(" from kRh) l order by sj")),
              (QStringList{QStringLiteral("雪碧|24|72|已确认"), QStringLiteral("雪碧|6|18|未确认")}));

    // What is missing is worked out from what is stored. A count of 3 that is 2 short gives a book
    // stock of 3 + 2 = 5; a book stock of 4 against a count of 6 gives the direction for more.
    // With both missing, the difference of 2 could go either way, so both cells stay empty.
    const struct {
        const char *mc;
        QVariant kcq, kcy, pypk, cs;
        const char *shown;  // book stock|count|direction|difference
    } counts[] = {
        {"可口可乐", 10, 8, QStringLiteral("盘亏"), 2, "10|8|盘亏|2"},
        {"雪碧", 5, 6, QStringLiteral("盘盈"), 1, "5|6|盘盈|1"},
        {"芬达", QVariant(), 3, QStringLiteral("盘亏"), 2, "5|3|盘亏|2"},      // no book stock stored
        {"美年达", 4, 6, QString(), 2, "4|6|盘盈|2"},                          // no direction stored
        {"七喜", QVariant(), 6, QString(), 2, "|6||2"},  // neither stored: nothing to tell
    };
    // Becomes the seconds of sj, 9:00:01 onwards, so that sorting by sj returns the rows in table
    // order and row i can be compared with entry i.
    int n = 0;
    for (const auto &c : counts)
        Insert(QStringLiteral("kPd"), {{QStringLiteral("rqs"), kLast}, {QStringLiteral("mc"), QString::fromUtf8(c.mc)},
                                       {QStringLiteral("kcq"), c.kcq}, {QStringLiteral("kcy"), c.kcy},
                                       {QStringLiteral("pypk"), c.pypk}, {QStringLiteral("cs"), c.cs},
                                       {QStringLiteral("sj"), QDateTime(QDate(2026, 12, 11), QTime(9, 0, ++n))}});
    const QStringList rows = Rows(QStringLiteral("select kcq,kcy,pypk,cs from (select ") + report::StocktakeListColumns() +
                                  QStringLiteral(" from kPd) l order by sj"));
    // Stops the test on a wrong row count, before the loop uses the row index on the table.
    ASSERT_EQ(rows.size(), int(std::size(counts)));
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], QString::fromUtf8(counts[i].shown)) << counts[i].mc;
}

// Rows are grouped by code and name together. Code 01 under its first name adds up to 3 + 1 = 4
// and 60 + 20 = 80, while the renamed part keeps its own row with 2 and 40.
TEST_F(RangeAnalysis, DepartmentRangePerNameWithRenamedCategory) {
    Department(QStringLiteral("20261209"), QStringLiteral("01"), QStringLiteral("厨部"), 3, 3, 60, 1);
    Department(QStringLiteral("20261211"), QStringLiteral("01"), QStringLiteral("厨房部"), 2, 2, 40, 0.5);  // renamed
    Department(QStringLiteral("20261210"), QStringLiteral("01"), QStringLiteral("厨部"), 1, 1, 20, 0);
    Department(QStringLiteral("20261210"), QStringLiteral("00"), QStringLiteral("酒水"), 5, 5, 50, 0);
    Department(QStringLiteral("20261210"), QStringLiteral("02"), QStringLiteral("退光"), 1, 1, 10, 0);
    // Cancels the row before it, 1 - 1 = 0 and 10 - 10 = 0, so code 02 is expected to have no row.
    Department(QStringLiteral("20261211"), QStringLiteral("02"), QStringLiteral("退光"), -1, -1, -10, 0);
    // One day before the range; counted in, it would raise code 00 from 5 to 104.
    Department(QStringLiteral("20261208"), QStringLiteral("00"), QStringLiteral("酒水"), 99, 99, 999, 0);

    ASSERT_TRUE(report::BuildDepartmentRange(dm->conn, Session(), kFirst, kLast));
    EXPECT_EQ(Rows(QStringLiteral("select rqs1,rqs2,bh,bm,sl,fs,je,js,pcname from fxbmlj order by bh,je desc")),
              (QStringList{QStringLiteral("20261209|20261211|00|酒水|5|5|50|0|POS1"),
                           QStringLiteral("20261209|20261211|01|厨部|4|4|80|1|POS1"),
                           QStringLiteral("20261209|20261211|01|厨房部|2|2|40|0.5|POS1")}));
}

// A build that finds nothing returns false, but what happens to the till's old rows differs: the
// purchase and department tables are emptied, while the chart keeps its last result. All three are
// filled first so that either outcome can be seen.
TEST_F(RangeAnalysis, EmptyRangeClearsPurchaseAndDepartmentButNotChart) {
    AddBill(dm->conn, {.dh = QStringLiteral("B1"), .zdje = 30, .lirun = 5});
    Purchase(QStringLiteral("20261211"), QStringLiteral("690001"), QStringLiteral("000001"), QStringLiteral("可乐"), 10, 25);
    Department(QStringLiteral("20261211"), QStringLiteral("01"), QStringLiteral("厨部"), 3, 3, 60, 1);
    ASSERT_TRUE(report::BuildChartData(dm->conn, Session(), kFirst, kLast));
    ASSERT_TRUE(report::BuildPurchaseSummary(dm->conn, Session(), kFirst, kLast));
    ASSERT_TRUE(report::BuildDepartmentRange(dm->conn, Session(), kFirst, kLast));
    const int chart = Count(QStringLiteral("select count(*) from tchart1"));
    // Without any chart rows to begin with, the comparison at the end would hold even if the chart
    // had been cleared.
    ASSERT_GT(chart, 0);

    const QString a = QStringLiteral("20261101"), b = QStringLiteral("20261102");
    EXPECT_FALSE(report::BuildChartData(dm->conn, Session(), a, b));
    EXPECT_FALSE(report::BuildPurchaseSummary(dm->conn, Session(), a, b));
    EXPECT_FALSE(report::BuildDepartmentRange(dm->conn, Session(), a, b));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kRhlj")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxbmlj")), 0);
    // Filtering by the first day of the old range shows that the rows kept are the earlier ones,
    // not new ones for the empty range.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tchart1 where rqs1=:f"), {{QStringLiteral("f"), kFirst}}), chart);
}

// Two builders must agree on a single day. B1 is paid in two legs, 20 and 10, and the method of
// its second leg is the first of B2, so both have to combine the legs alike; B3 lies on the day
// before and must stay out.
TEST_F(RangeAnalysis, OneDayChartEqualsDailyOverview) {
    AddBill(dm->conn, {.dh = QStringLiteral("B1"), .zdje = 30, .zfs2 = QStringLiteral("微信"), .zfm2 = 10, .lirun = 5});
    AddBill(dm->conn, {.dh = QStringLiteral("B2"), .zdje = 12.5, .zfs1 = QStringLiteral("微信"), .lirun = 2});
    AddBill(dm->conn, {.dh = QStringLiteral("B3"), .rqs = QStringLiteral("20261210"), .zdje = 99});
    Exec(QStringLiteral("insert into tc (id,dh,rqs,mc,tce) values ('1/1','B1','20261211','可乐',3)"));
    ASSERT_TRUE(report::BuildOverview(dm->conn, Session(), QStringLiteral("20261211")));
    ASSERT_TRUE(report::BuildChartData(dm->conn, Session(), QStringLiteral("20261211"), QStringLiteral("20261211")));
    const QStringList daily = Rows(QStringLiteral("select id,mc,mc2,sl,je from fxgl where rqs='20261211' order by id"));
    EXPECT_EQ(Rows(QStringLiteral("select id,mc,mc2,sl,je from tchart1 order by id")), daily);
    // Two empty lists would be equal as well, so a minimum number of rows is required.
    EXPECT_GE(daily.size(), 4) << daily.join(QLatin1Char(' ')).toStdString();
}

// The tills share the result tables, so each build may replace its own till's rows only. They run
// on separate connections and alternate, with the department builds in reverse order, so that a
// build which cleared the whole table would lose the other till's rows.
TEST_F(RangeAnalysis, TwoTillsKeepTheirRowsApart) {
    AddBill(dm->conn, {.dh = QStringLiteral("B1"), .zdje = 30});
    AddBill(dm->conn, {.dh = QStringLiteral("B2"), .rqs = QStringLiteral("20261201"), .zdje = 7});
    Purchase(QStringLiteral("20261211"), QStringLiteral("690001"), QStringLiteral("000001"), QStringLiteral("可乐"), 10, 25);
    Department(QStringLiteral("20261211"), QStringLiteral("01"), QStringLiteral("厨部"), 3, 3, 60, 1);
    TADOConnection *other = SecondConnection();
    ASSERT_TRUE(report::BuildChartData(dm->conn, Session(), kFirst, kLast));
    // A different range for the second till gives the charts different sales, 7 from B2 against 30
    // from B1, so mixed-up rows would show.
    ASSERT_TRUE(report::BuildChartData(other, Till2(), QStringLiteral("20261201"), QStringLiteral("20261201")));
    ASSERT_TRUE(report::BuildPurchaseSummary(dm->conn, Session(), kFirst, kLast));
    ASSERT_TRUE(report::BuildPurchaseSummary(other, Till2(), kFirst, kLast));
    ASSERT_TRUE(report::BuildDepartmentRange(other, Till2(), kFirst, kLast));
    ASSERT_TRUE(report::BuildDepartmentRange(dm->conn, Session(), kFirst, kLast));
    // both tills number their chart from 1
    EXPECT_EQ(Rows(QStringLiteral("select pcname,id,je from tchart1 where mc='销售金额' order by pcname")),
              (QStringList{QStringLiteral("POS1|1|30"), QStringLiteral("POS2|1|7")}));
    // The single purchase was recorded under POS1, yet both tills get a row: the till name marks
    // who built the summary and does not limit which purchases are read.
    EXPECT_EQ(Rows(QStringLiteral("select pcname,count(*) from kRhlj group by pcname order by 1")),
              (QStringList{QStringLiteral("POS1|1"), QStringLiteral("POS2|1")}));
    EXPECT_EQ(Rows(QStringLiteral("select pcname,count(*) from fxbmlj group by pcname order by 1")),
              (QStringList{QStringLiteral("POS1|1"), QStringLiteral("POS2|1")}));
    // an empty build of one till leaves the other's rows
    EXPECT_FALSE(report::BuildPurchaseSummary(other, Till2(), QStringLiteral("20260101"), QStringLiteral("20260101")));
    EXPECT_EQ(Rows(QStringLiteral("select pcname from kRhlj")), QStringList{QStringLiteral("POS1")});
}

// Removing the old rows and storing the new ones must succeed or fail together. The second
// purchase cannot be stored, so the build throws, and the row for 690001 from the first build has
// to be there still.
TEST_F(RangeAnalysis, FailingBuildKeepsTheOldRowsAndThrows) {
    Purchase(QStringLiteral("20261211"), QStringLiteral("690001"), QStringLiteral("000001"), QStringLiteral("可乐"), 10, 25);
    ASSERT_TRUE(report::BuildPurchaseSummary(dm->conn, Session(), kFirst, kLast));
    // a name too long for the summary makes the whole rebuild fail
    Purchase(QStringLiteral("20261211"), QStringLiteral("690002"), QStringLiteral("000002"), QString(60, QLatin1Char('x')), 1, 1);
    // Done after the first build, whose short name fits into 10 characters; the 60 characters of
    // the new one do not.
    Exec(QStringLiteral("alter table kRhlj alter column mc type varchar(10)"));
    EXPECT_THROW(report::BuildPurchaseSummary(dm->conn, Session(), kFirst, kLast), EDatabaseError);
    EXPECT_EQ(Rows(QStringLiteral("select tm from kRhlj")), QStringList{QStringLiteral("690001")});
}

}  // namespace
