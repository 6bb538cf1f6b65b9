// The four analyses of a seeded day: departments, hours, zones, overview.
#include <gtest/gtest.h>

#include "DayFixture.h"
#include "reports/DailyAnalysis.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

// Seeds bills and order lines around 11 December 2026, runs the report builders and reads back
// what they stored in fxbm, fxsd, fxqu and fxgl for that date. A builder returns true after
// replacing the rows of the date, and false, leaving them alone, when there is nothing to count.
// The seeds mix in records that must not count, and the expected figures show which ones were
// taken. The fixture also requires that no builder opens a message box, which it checks after each
// test.
const QString kDay = QStringLiteral("20261211");

// Only the day varies: 11 is the day under test and 12 serves for checkouts after midnight.
QDateTime At(int day, int h, int m, int s) { return QDateTime(QDate(2026, 12, day), QTime(h, m, s)); }

class DailyAnalysis : public DbTest {
protected:
    // Table and column names cannot be bound as parameters, so they are spliced into the text,
    // while date and kind are bound. When no row is found the result is filled with -1, which
    // keeps its length and makes the caller's comparison fail instead of reading past the end.
    QVector<double> Row(const QString &table, const QString &kind, const QStringList &columns) {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select %1 from %2 where rqs=:d and xz=:xz").arg(columns.join(QLatin1Char(',')), table));
        q.Param(QStringLiteral("d"), kDay);
        q.Param(QStringLiteral("xz"), kind);
        q.Open();
        EXPECT_EQ(q.RecordCount(), 1) << table.toStdString() << " " << kind.toStdString();
        QVector<double> out;
        for (int c = 0; c < columns.size(); ++c) out << (q.IsEmpty() ? -1 : TField(q.Value(0, c)).AsFloat());
        return out;
    }
    // The order matters: position h in the list is hour h, which lets Row's result be compared
    // with an array indexed by hour.
    static QStringList Hours() {
        QStringList h;
        for (int i = 0; i < 24; ++i) h << QStringLiteral("t%1").arg(i);
        return h;
    }
    // Fourteen columns, so index 0 is zone A and index 13 is zone N.
    static QStringList Zones() {
        QStringList z;
        for (char c = 'A'; c <= 'N'; ++c) z << QString(QLatin1Char(c));
        return z;
    }
    ModalScript script;  // the builders show nothing
    // Checking here covers each test of the fixture without a line in the test itself.
    void TearDown() override {
        EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
        DbTest::TearDown();
    }
};

TEST_F(DailyAnalysis, DepartmentsOfSettledLinesInCategoryOrder) {
    // A category without any lines, coded to sort before the others. It must not produce a row.
    Exec(QStringLiteral("insert into tjbm (bh,tjbm) values ('00','饮品')"));
    AddItem(dm->conn, {.mc = QStringLiteral("啤酒"), .sl = 5, .jg = 40, .tjbm = QStringLiteral("酒水"), .fs = 5});
    AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 2, .jg = 40, .fs = 2, .js = 2});
    // The second till's line joins the first: 2 + 1 portions, 40 + 20 in amount and 2 + 1.5 in js
    // give the 3, 60 and 3.5 expected for 厨部.
    AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 1, .jg = 20, .fs = 1, .js = 1.5, .pcname = QStringLiteral("POS2")});
    // open and held lines are not sales, in any category
    AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 100, .jg = 2000, .qr = QStringLiteral("未落单")});
    // 粉面 has nothing but this held line, so the whole category must stay out of the result.
    AddItem(dm->conn, {.mc = QStringLiteral("面"), .sl = 4, .jg = 40, .tjbm = QStringLiteral("粉面"), .qr = QStringLiteral("挂起")});
    // a category no longer in the list counts nowhere
    AddItem(dm->conn, {.mc = QStringLiteral("旧菜"), .sl = 1, .jg = 9, .tjbm = QStringLiteral("旧部")});
    // A leftover row of the date, which the build has to clear; otherwise three rows would be
    // found below.
    Exec(QStringLiteral("insert into fxbm (rqs,bh,bm,sl) values (:d,'99','旧行',1)"), {{QStringLiteral("d"), kDay}});

    // The blanks around the date must be stripped, since the rows are looked up under the bare
    // 20261211.
    ASSERT_TRUE(report::BuildDepartmentAnalysis(dm->conn, Session(), QStringLiteral(" 20261211 ")));
    TADOQuery q(dm->conn);
    // With no order by, the rows are expected in the order they were stored, so the loop below
    // also checks that code 01 was written before 04.
    q.SetSQL(QStringLiteral("select bh,bm,sl,fs,je,js,fdid from fxbm where rqs=:d"));  // as written
    q.Param(QStringLiteral("d"), kDay);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    const struct {
        const char *bh, *bm;
        double sl;
        int fs;
        double je, js;
    } expected[] = {{"01", "厨部", 3, 3, 60, 3.5}, {"04", "酒水", 5, 5, 40, 0}};
    for (int i = 0; i < 2; ++i) {
        // Record numbers start at 1, the expected array at 0.
        q.SetRecNo(i + 1);
        EXPECT_EQ(q["bh"].AsString().trimmed(), QString::fromUtf8(expected[i].bh)) << i;
        EXPECT_EQ(q["bm"].AsString().trimmed(), QString::fromUtf8(expected[i].bm)) << i;
        EXPECT_DOUBLE_EQ(q["sl"].AsFloat(), expected[i].sl) << i;
        EXPECT_EQ(q["fs"].AsInteger(), expected[i].fs) << i;
        EXPECT_DOUBLE_EQ(q["je"].AsFloat(), expected[i].je) << i;
        EXPECT_DOUBLE_EQ(q["js"].AsFloat(), expected[i].js) << i;
        EXPECT_EQ(q["fdid"].AsString().trimmed(), QStringLiteral("900001"));
    }
}

// The one line of the day is not settled, so each builder must notice that there is nothing to
// count before it deletes anything. Every result table starts with one old row to prove it.
TEST_F(DailyAnalysis, DayWithoutSettledLinesOrBillsKeepsItsRows) {
    AddItem(dm->conn, {.mc = QStringLiteral("汤"), .sl = 1, .jg = 5, .qr = QStringLiteral("未落单")});
    const QVariantMap d{{QStringLiteral("d"), kDay}};
    Exec(QStringLiteral("insert into fxbm (rqs,bh,bm,sl) values (:d,'01','厨部',7)"), d);
    Exec(QStringLiteral("insert into fxsd (rqs,xz,t1) values (:d,'营业额',7)"), d);
    Exec(QStringLiteral("insert into fxqu (rqs,xz,A) values (:d,'营业额',7)"), d);
    Exec(QStringLiteral("insert into fxgl (id,rqs,mc,je) values (1,:d,'销售金额',7)"), d);
    EXPECT_FALSE(report::BuildDepartmentAnalysis(dm->conn, Session(), kDay));
    EXPECT_FALSE(report::BuildHourlyAnalysis(dm->conn, Session(), kDay));
    EXPECT_FALSE(report::BuildAreaAnalysis(dm->conn, Session(), kDay));
    EXPECT_FALSE(report::BuildOverview(dm->conn, Session(), kDay));
    // A count of 1 shows both that the old row survived and that no empty row was added beside it.
    for (const char *t : {"fxbm", "fxsd", "fxqu", "fxgl"})
        EXPECT_EQ(Count(QStringLiteral("select count(*) from %1 where rqs=:d").arg(QLatin1String(t)), d), 1) << t;
}

TEST_F(DailyAnalysis, HoursByCheckoutTimeUpToMidnight) {
    struct Case {
        QDateTime jzsj;
        double ssje;
        QString rqs;
        QString zdzt;
    };
    const QString done = QStringLiteral("完成");
    // The amounts are powers of two, so a sum reveals which bills went into it: hour 10 must be 2
    // + 4 = 6, and a total of 111 lacks exactly 16 and 128, the bill after midnight and the open
    // one.
    const Case bills[] = {
        {At(11, 0, 0, 0), 32, kDay, done},                      // t0
        {At(11, 9, 59, 59), 1, kDay, done},                     // t9
        {At(11, 10, 0, 0), 2, kDay, done},                      // t10, not t9
        {At(11, 10, 59, 59), 4, kDay, done},                    // t10
        {At(11, 14, 0, 0), 64, QStringLiteral("20261210"), done},  // the checkout time selects, not the business date
        {At(11, 23, 59, 59), 8, kDay, done},                    // the last second of hour 23
        {At(12, 0, 0, 0), 16, kDay, done},                      // after midnight: no hour of this day
        {At(11, 15, 0, 0), 128, kDay, QStringLiteral("未结")},  // not completed
    };
    int n = 0;
    for (const Case &c : bills)
        AddBill(dm->conn, {.dh = QStringLiteral("H%1").arg(++n), .rqs = c.rqs, .zdje = c.ssje, .jzsj = c.jzsj, .zdzt = c.zdzt});
    ASSERT_TRUE(report::BuildHourlyAnalysis(dm->conn, Session(), kDay));

    QVector<double> amount(24, 0), count(24, 0);
    amount[0] = 32, amount[9] = 1, amount[10] = 6, amount[14] = 64, amount[23] = 8;
    count[0] = 1, count[9] = 1, count[10] = 2, count[14] = 1, count[23] = 1;
    QVector<double> running(24, 0);
    double total = 0;
    // Hours without bills repeat the total so far: 32 up to hour 8, 33 at 9, 39 from 10 to 13, 103
    // from 14 to 22 and 111 at 23.
    for (int h = 0; h < 24; ++h) running[h] = (total += amount[h]);
    // Comparing doubles exactly is fine here, because sums of small whole numbers carry no
    // rounding.
    EXPECT_EQ(Row(QStringLiteral("fxsd"), QStringLiteral("营业额"), Hours()), amount);
    EXPECT_EQ(Row(QStringLiteral("fxsd"), QStringLiteral("营业额累计"), Hours()), running);
    EXPECT_EQ(Row(QStringLiteral("fxsd"), QStringLiteral("帐单数"), Hours()), count);
    EXPECT_DOUBLE_EQ(running[23], 111);
    // The three rows are the amounts, the running total and the bill counts, each stamped with the
    // store number.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxsd where rqs=:d and fdid='900001'"), {{QStringLiteral("d"), kDay}}), 3);

    // a rebuild replaces the three rows
    ASSERT_TRUE(report::BuildHourlyAnalysis(dm->conn, Session(), kDay));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxsd where rqs=:d"), {{QStringLiteral("d"), kDay}}), 3);
}

TEST_F(DailyAnalysis, ZonesAToNOfTheBillsTables) {
    // The two extra tables bring in N, the last zone with a column, and Z, which has none.
    Exec(QStringLiteral("insert into th (bh,th,qu) values ('009','9号台','Z'),('010','10号台','N')"));
    struct Case {
        const char *th;
        double ssje;
        QString zdzt;
        QDateTime jzsj;
    };
    const QString done = QStringLiteral("完成");
    const Case bills[] = {
        {"1号台", 10, done, At(11, 12, 0, 0)},  {"2号台", 20, done, At(12, 0, 30, 0)},  // after midnight, same business date
        {"4号台", 5, done, At(11, 12, 0, 0)},   {"10号台", 7, done, At(11, 12, 0, 0)},
        {"9号台", 100, done, At(11, 12, 0, 0)},  // zone Z is none of A to N
        {"", 50, done, At(11, 12, 0, 0)},        // no table
        {"1号台", 40, QStringLiteral("未结"), At(11, 12, 0, 0)},
    };
    int n = 0;
    for (const Case &c : bills)
        AddBill(dm->conn, {.dh = QStringLiteral("Q%1").arg(++n), .zdje = c.ssje, .jzsj = c.jzsj, .th = QString::fromUtf8(c.th),
                           .zdzt = c.zdzt});
    ASSERT_TRUE(report::BuildAreaAnalysis(dm->conn, Session(), kDay));
    QVector<double> amount(14, 0), count(14, 0);
    // Tables 1 and 2 share zone A: 10 + 20 = 30 from two bills. The bill paid at half past
    // midnight is included, because zones go by business date where the hours go by checkout time.
    // The 100, 50 and 40 appear nowhere.
    amount[0] = 30, amount[1] = 5, amount[13] = 7;
    count[0] = 2, count[1] = 1, count[13] = 1;
    EXPECT_EQ(Row(QStringLiteral("fxqu"), QStringLiteral("营业额"), Zones()), amount);
    // The kind is spelled 账单数 here but 帐单数 in fxsd. The first characters differ, and a query with
    // the other spelling finds no row.
    EXPECT_EQ(Row(QStringLiteral("fxqu"), QStringLiteral("账单数"), Zones()), count);
}

TEST_F(DailyAnalysis, OverviewRowsNumberedWithoutGaps) {
    AddBill(dm->conn, {.dh = QStringLiteral("O1"), .zdje = 60, .lirun = 20});
    // The first payment is 0 and the second carries the whole amount, so 微信 can get its 40 only if
    // second payments are counted too.
    AddBill(dm->conn, {.dh = QStringLiteral("O2"), .zdje = 40, .zfm1 = 0, .zfs2 = QStringLiteral("微信"), .zfm2 = 40});
    // a method whose legs cancel out gets no row
    AddBill(dm->conn, {.dh = QStringLiteral("O3"), .zdje = 0, .zfs1 = QStringLiteral("银联卡"), .zfm1 = 5});
    // Together with O3 this brings 银联卡 to 5 - 5 = 0. Both bills total 0, so the sales figure stays
    // at 60 + 40 = 100.
    AddBill(dm->conn, {.dh = QStringLiteral("O4"), .zdje = 0, .zfs1 = QStringLiteral("银联卡"), .zfm1 = -5});
    Exec(QStringLiteral("insert into tc (id,rqs,tce) values ('r1',:d,12)"), {{QStringLiteral("d"), kDay}});
    // Holds id 1 and belongs to another till. The rebuild must remove it as well, since the five
    // new rows start again at 1.
    Exec(QStringLiteral("insert into fxgl (id,rqs,mc,je,pcname) values (1,:d,'旧行',1,'POS2')"), {{QStringLiteral("d"), kDay}});
    ASSERT_TRUE(report::BuildOverview(dm->conn, Session(), kDay));

    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select id,mc,mc2,sl,je,pcname from fxgl where rqs=:d order by id"));
    q.Param(QStringLiteral("d"), kDay);
    q.Open();
    // The label in mc2 is the name followed by the amount in brackets, with whole amounts shown
    // without decimals.
    const struct {
        const char *mc, *mc2;
        double je;
    } expected[] = {{"销售金额", "销售金额[100]", 100},
                    {"现金结账", "现金结账[60]", 60},
                    {"微信结账", "微信结账[40]", 40},
                    {"退单金额", "退单金额[12]", 12},
                    {"利润金额", "利润金额[20]", 20}};
    ASSERT_EQ(q.RecordCount(), 5);
    for (int i = 0; i < 5; ++i) {
        q.SetRecNo(i + 1);
        EXPECT_EQ(q["id"].AsInteger(), i + 1);
        EXPECT_EQ(q["mc"].AsString().trimmed(), QString::fromUtf8(expected[i].mc));
        EXPECT_EQ(q["mc2"].AsString().trimmed(), QString::fromUtf8(expected[i].mc2));
        EXPECT_DOUBLE_EQ(q["je"].AsFloat(), expected[i].je);
        EXPECT_DOUBLE_EQ(q["sl"].AsFloat(), 0);
        EXPECT_EQ(q["pcname"].AsString().trimmed(), QStringLiteral("POS1"));
    }
}

TEST_F(DailyAnalysis, OverviewWithoutSalesStartsAtOneAndKeepsTheKindOfALongName) {
    // a method name of 20 bytes: with "结账" it is wider than the 20 bytes of fxgl.mc
    const QString method = QStringLiteral("超长的支付方式名称甲");
    Exec(QStringLiteral("insert into zffs (id,zffs,xz) values ('00',:m,'支付平台')"), {{QStringLiteral("m"), method}});
    AddBill(dm->conn, {.dh = QStringLiteral("N1"), .zdje = 0, .zfs1 = method, .zfm1 = 1234.5});
    ASSERT_TRUE(report::BuildOverview(dm->conn, Session(), kDay));
    // Sales, refunds and profit are all zero and get no row, so the payment method is the only one
    // and takes number 1.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxgl")), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select id from fxgl")), QStringLiteral("1"));
    // the name gives way, "结账" stays; the label has room for all of it
    EXPECT_EQ(Scalar(QStringLiteral("select mc from fxgl")).trimmed(), QStringLiteral("超长的支付方式名结账"));
    EXPECT_EQ(Scalar(QStringLiteral("select mc2 from fxgl")).trimmed(), method + QStringLiteral("结账[1234.5]"));
}

}  // namespace
