// The range ranking from the stored sums of closed days: the same rows and
// report texts as from the lines, whichever days are summed; every change
// to a closed day's settled lines takes the day out of the sums in its own
// transaction; only closed days are summed, and a day whose lines another
// till is changing is left for later.
#include <gtest/gtest.h>

#include "DayFixture.h"
#include "data/RankedRows.h"
#include "reports/SalesRanking.h"
#include "shared/NumFmt.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

const QString kFirst = QStringLiteral("20261208"), kLast = QStringLiteral("20261212");
// Closed days of the fixture; 20261212 is the open business date.
const QStringList kClosed{QStringLiteral("20261208"), QStringLiteral("20261209"), QStringLiteral("20261210"),
                          QStringLiteral("20261211")};
// 40 characters, 80 GBK bytes, in a 75-byte column.
const QString kLongName = QStringLiteral("超级无敌特别好吃的招牌红烧狮子头大份装超级无敌特别好吃的招牌红烧狮子头大份装汤汤");

class RankingSums : public LocaleTest {
protected:
    void SetUp() override {
        LocaleTest::SetUp();
        Exec(QStringLiteral("update copyright set yyrq='20261212' where id='1'"));
    }

    // Five days of lines that exercise the grouping: a name under two
    // codes, units and categories on different days; missing codes, units
    // and categories; quantities of 0, quantities that cancel, fractions
    // that binary numbers cannot hold; open and held lines; a long name.
    void SeedDays() {
        const QString cola = QStringLiteral("可乐");
        for (int day = 8; day <= 12; ++day) {
            const QString d = QStringLiteral("202612%1").arg(day, 2, 10, QLatin1Char('0'));
            AddItem(dm->conn, {.mc = cola, .sl = double(day), .jg = 3.0 * day, .bh = QStringLiteral("000010"),
                               .dw = QStringLiteral("瓶"), .bm = QStringLiteral("饮料"), .rqs = d});
            AddItem(dm->conn, {.mc = QStringLiteral("称重苹果"), .sl = 0.1, .jg = 0.7, .rqs = d});
            AddItem(dm->conn, {.mc = QStringLiteral("称重苹果"), .sl = 10.0 / 3, .jg = 23.33, .rqs = d});
            AddItem(dm->conn, {.mc = QStringLiteral("汤"), .sl = 9, .jg = 90, .qr = QStringLiteral("未落单"), .rqs = d});
            AddItem(dm->conn, {.mc = cola, .sl = 50, .jg = 150, .qr = QStringLiteral("挂起"), .rqs = d});
        }
        // the same name with a lower code and another unit on one day only
        AddItem(dm->conn, {.mc = cola, .sl = 2, .jg = 5, .bh = QStringLiteral("000009"), .dw = QStringLiteral("罐"),
                           .rqs = QStringLiteral("20261210")});
        AddItem(dm->conn, {.mc = QStringLiteral("米饭"), .sl = 0, .jg = 0, .rqs = QStringLiteral("20261209")});
        AddItem(dm->conn, {.mc = QStringLiteral("茶"), .sl = 2, .jg = 4, .rqs = QStringLiteral("20261209")});
        AddItem(dm->conn, {.mc = QStringLiteral("茶"), .sl = -2, .jg = -4, .rqs = QStringLiteral("20261211")});
        AddItem(dm->conn, {.mc = kLongName, .sl = 1.5, .jg = 30, .rqs = QStringLiteral("20261208")});
        // no code, unit or category at all
        Exec(QStringLiteral("insert into cp (id,rqs,mc,sl,jg,qr,pcname) values "
                            "('bare1','20261208','散装糖',0.25,1,'已落单','POS1'),('bare2','20261211','散装糖',0.5,2,'已落单','POS1')"));
    }

    struct Result {
        QStringList rows;   // this till's range rows, one text each, in name order
        QStringList report; // the rendered report
    };
    Result Range() {
        Result r;
        ModalScript script;
        EXPECT_GT(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), kFirst, kLast), 0);
        EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select bh,mc,sl,je,dw,bm from xspxlj where pcname='POS1' order by mc,bh"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            r.rows << QStringList{q["bh"].AsString(), q["mc"].AsString(), FloatToStr(q["sl"].AsFloat()),
                                  FloatToStr(q["je"].AsFloat()), q["dw"].AsString(), q["bm"].AsString()}
                          .join(QLatin1Char('|'));
        report::Lines lines;
        EXPECT_TRUE(report::RenderSalesRankingRange(dm->conn, Session(), kFirst, kLast, &lines));
        for (const report::Line &l : lines) r.report << l.text;
        return r;
    }
    void Unsum() { Exec(QStringLiteral("delete from xspxrq")); }
    QStringList Summed() {
        QStringList days;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select rqs from xspxrq order by rqs"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) days << q["rqs"].AsString();
        return days;
    }
    void SumClosedDays() {
        for (const QString &d : report::DatesWithoutSums(dm->conn, kFirst, kLast)) EXPECT_TRUE(report::StoreDaySums(dm->conn, d));
        ASSERT_EQ(Summed(), kClosed);
    }
};

TEST_F(RankingSums, SummedDaysGiveTheRowsAndTextsOfTheLines) {
    SeedDays();
    const Result fromLines = Range();
    ASSERT_EQ(fromLines.rows.size(), 5);
    // the figures of the whole range, as the lines give them
    EXPECT_TRUE(fromLines.rows.contains(QStringLiteral("000009|可乐|52|155|罐|热菜"))) << fromLines.rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(fromLines.rows.contains(QStringLiteral("000001|称重苹果|17.1666666666667|120.15|份|热菜")));
    EXPECT_TRUE(fromLines.rows.contains(QStringLiteral("000001|茶|0|0|份|热菜")));
    EXPECT_TRUE(fromLines.rows.contains(QStringLiteral("|散装糖|0.75|3||")));

    // every closed day summed, then some of them, then the sums of one day
    // changed behind the ranking's back: only then do the figures move
    SumClosedDays();
    EXPECT_EQ(Range().rows, fromLines.rows);
    const Result summed = Range();
    EXPECT_EQ(summed.report, fromLines.report);
    Exec(QStringLiteral("delete from xspxrq where rqs in ('20261209','20261211')"));
    EXPECT_EQ(Range().rows, fromLines.rows);

    Exec(QStringLiteral("update xspxrz set sl=sl+100 where rqs='20261208' and zid in (select zid from xspxzb where mc='可乐')"));
    EXPECT_NE(Range().rows, fromLines.rows) << "the stored sums are what is read";
    Unsum();
    EXPECT_EQ(Range().rows, fromLines.rows) << "a day no longer listed is read from its lines";
}

TEST_F(RankingSums, AChangeToAClosedDaysLinesStrikesOnlyThatDay) {
    const struct {
        const char *what;
        const char *sql;
        QStringList struck;
    } cases[] = {
        {"a late till settles a sale on the closed day",
         "insert into cp (id,rqs,mc,sl,jg,qr,pcname) values ('late','20261210','可乐',1,3,'已落单','POS3')", {"20261210"}},
        {"an open line dated the closed day", "insert into cp (id,rqs,mc,sl,jg,qr,pcname) values ('open','20261210','可乐',1,3,'未落单','POS3')", {}},
        {"a refund of part of a line", "update cp set sl=sl-1,jg=jg-3 where rqs='20261209' and mc='可乐' and qr='已落单'", {"20261209"}},
        {"a reverse checkout reopens an older bill today",
         "update cp set qr='未落单',rqs='20261212' where rqs='20261211' and mc='称重苹果'", {"20261211"}},
        {"a cleanup by date", "delete from cp where rqs>='20261208' and rqs<='20261209' and qr='已落单'", {"20261208", "20261209"}},
        {"a product renamed on its old lines", "update cp set mc='百事可乐' where mc='可乐' and rqs='20261208'", {"20261208"}},
        {"the store id rewritten", "update cp set fdid='900002'", {}},
        {"a kitchen state written", "update cp set zcsc='已送厨' where rqs='20261210'", {}},
        {"a quantity written unchanged", "update cp set sl=sl where rqs='20261210'", {}},
        {"a download writing a day's lines anew",
         "with gone as (delete from cp where rqs='20261211' returning *) insert into cp select * from gone", {"20261211"}},
        {"the lines emptied", "truncate cp", {"20261208", "20261209", "20261210", "20261211"}},
    };
    for (const auto &c : cases) {
        Exec(QStringLiteral("truncate cp"));
        Exec(QStringLiteral("delete from xspxrz"));
        SeedDays();
        SumClosedDays();
        Exec(QString::fromUtf8(c.sql));
        QStringList standing = kClosed;
        for (const QString &d : c.struck) standing.removeAll(d);
        EXPECT_EQ(Summed(), standing) << c.what;
        if (!c.struck.isEmpty() && c.struck.size() < kClosed.size()) {
            const QStringList fromSums = Range().rows;
            Unsum();
            EXPECT_EQ(fromSums, Range().rows) << c.what;
        }
    }
}

TEST_F(RankingSums, OnlyClosedDaysAreSummedAndTheDailyRankingSumsThem) {
    SeedDays();
    ModalScript script;
    // the open business date: ranked, never summed
    EXPECT_FALSE(report::StoreDaySums(dm->conn, QStringLiteral("20261212")));
    EXPECT_EQ(report::BuildSalesRanking(dm->conn, Session(), QStringLiteral("20261212")), 2);
    EXPECT_TRUE(Summed().isEmpty());
    // a closed date's daily ranking stores its sums in the same pass
    EXPECT_EQ(report::BuildSalesRanking(dm->conn, Session(), QStringLiteral("20261210")), 2);
    EXPECT_EQ(Summed(), QStringList{QStringLiteral("20261210")});
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(mc||':'||bh||':'||sl||':'||je, ',' order by mc,bh) from xspxrz join xspxzb using (zid)")),
              QStringLiteral("可乐:000009:2:5.0000,可乐:000010:10:30.0000,称重苹果:000001:3.4333333333333335:24.0300"));
    EXPECT_EQ(report::DatesWithoutSums(dm->conn, kFirst, QStringLiteral("20261213")),
              (QStringList{QStringLiteral("20261208"), QStringLiteral("20261209"), QStringLiteral("20261211")}));
    // summed again: the day's old groups give way
    EXPECT_TRUE(report::StoreDaySums(dm->conn, QStringLiteral("20261210")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspxrz")), 3);
    EXPECT_TRUE(script.Texts().isEmpty());
}

TEST_F(RankingSums, ADayAnotherTillIsSellingOnIsLeftForLater) {
    SeedDays();
    TADOConnection *till2 = SecondConnection();
    till2->BeginTrans();
    till2->Execute(QStringLiteral("insert into cp (id,rqs,mc,sl,jg,qr,pcname) values ('late','20261211','可乐',4,12,'已落单','POS2')"));
    EXPECT_FALSE(report::StoreDaySums(dm->conn, QStringLiteral("20261211"))) << "the sale is not committed yet";
    EXPECT_TRUE(report::StoreDaySums(dm->conn, QStringLiteral("20261210"))) << "other days are free";
    till2->CommitTrans();
    EXPECT_TRUE(report::StoreDaySums(dm->conn, QStringLiteral("20261211")));
    EXPECT_EQ(Scalar(QStringLiteral("select sum(sl) from xspxrz join xspxzb using (zid) where rqs='20261211' and mc='可乐'")),
              QStringLiteral("15"));
}

}  // namespace
