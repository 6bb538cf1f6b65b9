// Sales ranking of a seeded day and of a range: the stored rows and the
// rendered lines.
#include <gtest/gtest.h>

#include "DayFixture.h"
#include "reports/SalesRanking.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

// Lines that SeedDay adds without .rqs are expected on this date.
const QString kDay = QStringLiteral("20261211");
// 40 characters, 80 GBK bytes: the 75-byte column ends inside the 38th character.
const QString kLongName = QStringLiteral("超级无敌特别好吃的招牌红烧狮子头大份装超级无敌特别好吃的招牌红烧狮子头大份装汤汤");
// 37 characters take 74 bytes; the 38th would end at byte 76, so it is dropped whole and no half
// character is stored.
const QString kLongNameCut = kLongName.left(37);
// 11 characters, 22 bytes, in a 20-byte column.
const QString kLongCategory = QStringLiteral("特别特别长的分类名称啊");

// SeedDay writes order lines to cp, the builds turn them into ranking rows, and Rows reads those
// back. BuildSalesRanking fills xspx for one day; BuildSalesRankingRange sums the xspx rows of
// built days into xspxlj, while BuildSalesRankingRangeFromLines fills xspxlj from the lines
// without needing a built day. Rows of xspxlj belong to a till through pcname.
class SalesRanking : public LocaleTest {
protected:
    // Leaves four ranked names on kDay (可乐, 红烧肉, the long name and 茶) and one, 可乐, on the day
    // before. The counts 4, 3 and 1 in the tests below follow from this, so a line added here can
    // change many of them.
    void SeedDay() {
        const QString cola = QStringLiteral("可乐"), drinks = QStringLiteral("饮料"), bottle = QStringLiteral("瓶");
        AddItem(dm->conn, {.mc = cola, .sl = 5, .jg = 15, .bh = QStringLiteral("000010"), .dw = bottle, .bm = drinks});
        // Sold on another till, yet part of the daily figures: 5+7 gives the 12 that the tests
        // expect.
        AddItem(dm->conn, {.mc = cola, .sl = 7, .jg = 21, .bh = QStringLiteral("000010"), .dw = bottle, .bm = drinks,
                           .pcname = QStringLiteral("POS2")});
        // one name under two codes, units and categories: summed, described by the lower code
        AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 2, .jg = 40, .bh = QStringLiteral("000002")});
        // Added after the line with code 000002, so taking the description from the first line
        // found would give the wrong unit and category.
        AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 1, .jg = 20, .bh = QStringLiteral("000001"),
                           .dw = QStringLiteral("碗"), .bm = QStringLiteral("肉类")});
        // quantity 0 is never counted; a name whose quantities cancel keeps a row of 0
        AddItem(dm->conn, {.mc = QStringLiteral("米饭"), .sl = 0, .jg = 0});
        // The zero check is on the line, not on the sum: 2 and -2 both pass it and add up to a
        // stored row of 0, while 米饭 above gets no row.
        AddItem(dm->conn, {.mc = QStringLiteral("茶"), .sl = 2, .jg = 4});
        AddItem(dm->conn, {.mc = QStringLiteral("茶"), .sl = -2, .jg = -4});
        // open and held lines are no sales
        AddItem(dm->conn, {.mc = QStringLiteral("汤"), .sl = 9, .jg = 90, .qr = QStringLiteral("未落单")});
        // Shares its name with real sales, so counting it would turn 12 into 62 instead of adding
        // a row that is easy to spot.
        AddItem(dm->conn, {.mc = QStringLiteral("可乐"), .sl = 50, .jg = 150, .qr = QStringLiteral("挂起")});
        // texts wider than their columns
        AddItem(dm->conn, {.mc = kLongName, .sl = 1.5, .jg = 30, .bm = kLongCategory});
        // another day
        AddItem(dm->conn, {.mc = QStringLiteral("可乐"), .sl = 3, .jg = 9, .bh = QStringLiteral("000010"), .dw = bottle,
                           .bm = drinks, .rqs = QStringLiteral("20261210")});
    }
    struct Row {
        QString bh, mc, dw, bm;
        double sl, je;
    };
    // The table and condition become part of the SQL text, while values are bound by name from p.
    // Rows come in the server's order of mc. The texts are trimmed here, so this helper cannot
    // show whether stored texts carry stray blanks; the test of trimming runs its own query.
    QVector<Row> Rows(const QString &table, const QString &where, const QVariantMap &p) {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select bh,mc,dw,bm,sl,je from %1 where %2 order by mc").arg(table, where));
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        QVector<Row> rows;
        for (q.First(); !q.Eof(); q.Next())
            rows << Row{q["bh"].AsString().trimmed(), q["mc"].AsString().trimmed(), q["dw"].AsString().trimmed(),
                        q["bm"].AsString().trimmed(), q["sl"].AsFloat(), q["je"].AsFloat()};
        return rows;
    }
};

// The build returns the number of rows it stored, one for each name with a settled line whose
// quantity is not 0.
TEST_F(SalesRanking, DailyRowsSumEveryGroupOfAName) {
    SeedDay();
    ModalScript script;
    EXPECT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 4);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    const auto rows = Rows(QStringLiteral("xspx"), QStringLiteral("rqs=:d"), {{QStringLiteral("d"), kDay}});
    ASSERT_EQ(rows.size(), 4);
    struct Expect {
        const char *bh, *mc, *dw, *bm;
        double sl, je;
    };
    // 可乐 is 5+7 and 15+21, without the held 50 and the 3 of the day before. The empty name stands
    // for kLongNameCut. The long category keeps 10 of its 11 characters, exactly the 20 bytes of
    // its column.
    const Expect expected[] = {
        {"000010", "可乐", "瓶", "饮料", 12, 36},
        {"000001", "红烧肉", "碗", "肉类", 3, 60},
        {"000001", "", "份", "特别特别长的分类名称", 1.5, 30},
        {"000001", "茶", "份", "热菜", 0, 0},
    };
    for (const Expect &e : expected) {
        const QString mc = *e.mc ? QString::fromUtf8(e.mc) : kLongNameCut;
        // Found by name, so the test does not depend on how the server sorts Chinese text.
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.mc == mc; });
        ASSERT_NE(it, rows.end()) << e.mc;
        EXPECT_EQ(it->bh, QString::fromUtf8(e.bh)) << e.mc;
        EXPECT_EQ(it->dw, QString::fromUtf8(e.dw)) << e.mc;
        EXPECT_EQ(it->bm, QString::fromUtf8(e.bm)) << e.mc;
        EXPECT_DOUBLE_EQ(it->sl, e.sl) << e.mc;
        EXPECT_DOUBLE_EQ(it->je, e.je) << e.mc;
    }
    EXPECT_EQ(Scalar(QStringLiteral("select distinct tjr from xspx")).trimmed(), QStringLiteral("管理员"));
    EXPECT_EQ(Scalar(QStringLiteral("select distinct fd from xspx")).trimmed(), QStringLiteral("江南店"));
    // The time of the build by the test's fixed clock, a day later than the ranked date.
    EXPECT_EQ(Scalar(QStringLiteral("select distinct tjrq from xspx")), QStringLiteral("2026-12-12 12:00:00"));
}

// -1 means that the day has no settled sales. That has to be known before old rows are removed, or
// asking for such a day would wipe a ranking stored earlier.
TEST_F(SalesRanking, RebuildReplacesAndADayWithoutSalesKeepsItsRows) {
    SeedDay();
    ModalScript script;
    ASSERT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 4);
    Exec(QStringLiteral("delete from cp where mc=:mc"), {{QStringLiteral("mc"), kLongName}});
    EXPECT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 3);
    // Three rows and not 4+3: the second build took the first one's rows away, including that of
    // the deleted product.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspx where rqs=:d"), {{QStringLiteral("d"), kDay}}), 3);

    // only open lines on a day: no sales, the message, the old rows stay
    Exec(QStringLiteral("insert into xspx (rqs,mc,sl,je) values ('20261209','旧行',1,1)"));
    // The date does have a line in cp, so the -1 comes from its open state and not from an empty
    // day.
    AddItem(dm->conn, {.mc = QStringLiteral("汤"), .sl = 1, .qr = QStringLiteral("未落单"), .rqs = QStringLiteral("20261209")});
    EXPECT_EQ(report::BuildSalesRanking(dm->conn, Session(), QStringLiteral("20261209")), -1);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("2026年12月09日没有营业数据。")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspx where rqs='20261209'")), 1);
}

// The order is by quantity, largest first: 12, 3, 1.5. By amount 红烧肉 with 60 would lead. The row
// of 0 for 茶 is in the table but is not printed, so four stored rows give three numbered lines.
TEST_F(SalesRanking, DailyReportLines) {
    SeedDay();
    ModalScript script;
    ASSERT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 4);
    report::Lines lines;
    ASSERT_TRUE(report::RenderSalesRanking(dm->conn, Session(), kDay, &lines));
    const QStringList expected{
        QStringLiteral("   销售排行"),
        QStringLiteral("      2026年12月11日"),
        QStringLiteral("          江南店"),
        QString(27, QLatin1Char('-')),
        QStringLiteral("1.可乐 12瓶 36元"),
        QStringLiteral("2.红烧肉 3碗 60元"),
        QStringLiteral("3.") + kLongNameCut + QStringLiteral(" 1.5份 30元"),
        QString(27, QLatin1Char('-')),
        QStringLiteral("时间：2026-12-12 12:00:00"),
        QStringLiteral("统计人：管理员"),
    };
    EXPECT_EQ(report::Texts(lines), expected);
    EXPECT_EQ(lines[0].size, 18);
    EXPECT_EQ(lines[1].size, 10);

    // Without stored rows the rendering returns false and names the date as it was passed, not in
    // date words. Being the single text in the script, it also shows that the successful calls
    // before it said nothing.
    EXPECT_FALSE(report::RenderSalesRanking(dm->conn, Session(), QStringLiteral("20261201"), &lines));
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("销售排行表内没有日期20261201的销售排行数据可打印。")});
}

// Follows a range from unbuilt days to the printed report. Here the order of calls matters: the
// daily builds must run before the range build, which sees their rows and not the lines in cp.
TEST_F(SalesRanking, RangeSumsTheBuiltDaysOfThisTillOnly) {
    SeedDay();
    // SeedDay has already put settled lines on two of these dates, so the -1 shows that lines
    // alone are not enough for this build.
    ModalScript script;
    // no day of the range built yet
    EXPECT_EQ(report::BuildSalesRankingRange(dm->conn, Session(), QStringLiteral("20261209"), QStringLiteral("20261211")), -1);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("该日期区间没有数据可统计。")});

    ASSERT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 4);
    ASSERT_EQ(report::BuildSalesRanking(dm->conn, Session(), QStringLiteral("20261210")), 1);
    // Two old rows of another month, one for each till. The build for POS1 must drop its own
    // although the dates differ, since a till keeps one range at a time, and must leave that of
    // POS2.
    Exec(QStringLiteral("insert into xspxlj (rqs1,rqs2,mc,sl,pcname) values ('20261101','20261130','别的',1,'POS2'),"
                        "('20261101','20261130','旧的',1,'POS1')"));
    // the daily row of 0 (茶) is no sale of the range
    EXPECT_EQ(report::BuildSalesRankingRange(dm->conn, Session(), QStringLiteral("20261209"), QStringLiteral("20261211")), 3);
    const auto rows = Rows(QStringLiteral("xspxlj"), QStringLiteral("pcname='POS1'"), {});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].mc, QStringLiteral("可乐"));
    // 12 from kDay and 3 from the day before; the amounts are 36 and 9.
    EXPECT_DOUBLE_EQ(rows[0].sl, 15);
    EXPECT_DOUBLE_EQ(rows[0].je, 45);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspxlj where pcname='POS2'")), 1);

    report::Lines lines;
    ASSERT_TRUE(report::RenderSalesRankingRange(dm->conn, Session(), QStringLiteral("20261209"), QStringLiteral("20261211"), &lines));
    // Same layout as the daily report, but with two date lines. The quantities are those of the
    // range, so 可乐 shows 15 and the other two keep their daily figures.
    const QStringList expected{
        QStringLiteral("多日销售总排行"),
        QStringLiteral("    从:2026年12月09日"),
        QStringLiteral("    到:2026年12月11日"),
        QStringLiteral("          江南店"),
        QString(27, QLatin1Char('-')),
        QStringLiteral("1.可乐 15瓶 45元"),
        QStringLiteral("2.红烧肉 3碗 60元"),
        QStringLiteral("3.") + kLongNameCut + QStringLiteral(" 1.5份 30元"),
        QString(27, QLatin1Char('-')),
        QStringLiteral("时间：2026-12-12 12:00:00"),
        QStringLiteral("统计人：管理员"),
    };
    EXPECT_EQ(report::Texts(lines), expected);

    // dates with blanks around them are the same range
    EXPECT_EQ(report::BuildSalesRankingRange(dm->conn, Session(), QStringLiteral(" 20261209"), QStringLiteral("20261211 ")), 3);
    // The dates are stored without their blanks. The rendering has to strip them as well, or it
    // would not find these rows.
    EXPECT_EQ(Scalar(QStringLiteral("select distinct rqs1||'-'||rqs2 from xspxlj where pcname='POS1'")),
              QStringLiteral("20261209-20261211"));
    ASSERT_TRUE(report::RenderSalesRankingRange(dm->conn, Session(), QStringLiteral(" 20261209"), QStringLiteral("20261211 "), &lines));
    EXPECT_EQ(report::Texts(lines), expected);
}

// No daily ranking is built here, so the figures can come from cp alone.
TEST_F(SalesRanking, RangeFromSettledLines) {
    SeedDay();
    ModalScript script;
    // An empty range is -1 here too, but without the message that BuildSalesRankingRange shows;
    // saying something is left to the caller.
    EXPECT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), QStringLiteral("20261201"), QStringLiteral("20261205")), -1);
    EXPECT_TRUE(script.Texts().isEmpty());
    // Four rows where the range from daily rows gives three: the 茶 lines of 2 and -2 are read one
    // by one and leave a row of 0.
    EXPECT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), QStringLiteral("20261210"), QStringLiteral("20261211")), 4);
    const auto rows = Rows(QStringLiteral("xspxlj"), QStringLiteral("pcname='POS1' and mc=:mc"), {{QStringLiteral("mc"), QStringLiteral("可乐")}});
    ASSERT_EQ(rows.size(), 1);
    // 5+7 on kDay and 3 on the day before.
    EXPECT_DOUBLE_EQ(rows[0].sl, 15);
    EXPECT_EQ(Scalar(QStringLiteral("select distinct rqs1 from xspxlj")), QStringLiteral("20261210"));
}

// The range from the lines is grouped by the server's function: a range of
// one day gives the daily ranking's rows, whether the server reads the lines
// in one process or, with parallel plans made cheap for this session, with
// parallel workers.
TEST_F(SalesRanking, RangeFromLinesRanksAsTheDailyRankingDoes) {
    SeedDay();
    ModalScript script;
    ASSERT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 4);
    // Read once and used as the measure for both passes, because the range builds write to xspxlj
    // and leave xspx as it is.
    const auto daily = Rows(QStringLiteral("xspx"), QStringLiteral("rqs=:d"), {{QStringLiteral("d"), kDay}});
    // The one-process pass comes first, since the settings made for the parallel pass stay on the
    // connection and nothing in this test takes them back.
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel" : "one process");
        if (parallel) {
            // The first two make workers cheap even for a table this small; the other two rule out
            // index and bitmap scans, which leaves a scan of the whole table that workers can
            // share. Lines may then arrive in another order, and neither the sums nor the choice
            // of the lower code may depend on it.
            for (const char *set : {"set parallel_setup_cost=0", "set min_parallel_table_scan_size=0",
                                    "set enable_indexscan=off", "set enable_bitmapscan=off"})
                Exec(QString::fromLatin1(set));
        }
        ASSERT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), kDay, kDay), 4);
        const auto range = Rows(QStringLiteral("xspxlj"), QStringLiteral("pcname='POS1'"), {});
        // Both lists are sorted by mc, so equal sizes let the loop compare them by position.
        ASSERT_EQ(range.size(), daily.size());
        for (int i = 0; i < range.size(); ++i) {
            EXPECT_EQ(range[i].mc, daily[i].mc);
            EXPECT_EQ(range[i].bh, daily[i].bh) << daily[i].mc.toStdString();
            EXPECT_EQ(range[i].dw, daily[i].dw) << daily[i].mc.toStdString();
            EXPECT_EQ(range[i].bm, daily[i].bm) << daily[i].mc.toStdString();
            EXPECT_DOUBLE_EQ(range[i].sl, daily[i].sl) << daily[i].mc.toStdString();
            EXPECT_DOUBLE_EQ(range[i].je, daily[i].je) << daily[i].mc.toStdString();
        }
    }
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

// The rows keep the texts the ranking has always stored: trimmed of blanks
// (ideographic ones too), a missing code, unit or category as empty text,
// and cut to the column's GBK bytes with ASCII one byte and Chinese two.
TEST_F(SalesRanking, StoredTextsAreTrimmedEmptiedAndCutByBytes) {
    // 70 bytes and two characters make 74; the third would reach 76, over the 75 of the column. So
    // 72 characters are kept.
    const QString ascii70 = QString(70, QLatin1Char('a')) + QString(3, QChar(0x957F));  // 70 + 6 bytes
    // Here the limit is met exactly: 1 byte and 37 characters of two bytes make 75, which is 38
    // characters kept.
    const QString mixed = QStringLiteral("a") + QString(40, QChar(0x957F));  // 1 + 80 bytes
    // Names are grouped as they stand in the lines and trimmed afterwards. This one and the plain
    // 可乐 below therefore stay two rows, with quantities 2 and 1, though both are stored under the
    // same text.
    AddItem(dm->conn, {.mc = QStringLiteral("  可乐\u3000"), .sl = 2, .jg = 6, .bh = QStringLiteral("000010")});
    AddItem(dm->conn, {.mc = QStringLiteral("可乐"), .sl = 1, .jg = 3, .bh = QStringLiteral("000011")});
    AddItem(dm->conn, {.mc = QStringLiteral("无码"), .sl = 1, .jg = 1});
    AddItem(dm->conn, {.mc = ascii70, .sl = 1, .jg = 1});
    AddItem(dm->conn, {.mc = mixed, .sl = 1, .jg = 1});
    // The fields are nulled afterwards because a line added without them gets 000001, 份 and 热菜, as
    // the other expected rows show.
    Exec(QStringLiteral("update cp set bh=null,dw=null,bm=null where mc='无码'"));
    ModalScript script;
    for (int daily : {1, 0}) {
        SCOPED_TRACE(daily ? "daily" : "range from lines");
        const QString table = daily ? QStringLiteral("xspx") : QStringLiteral("xspxlj");
        if (daily) {
            ASSERT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 5);
        } else {
            ASSERT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), kDay, kDay), 5);
        }
        QStringList got;
        TADOQuery q(dm->conn);
        // The brackets make blanks around a name visible, and coalesce would write the word null,
        // so a stored null cannot pass for empty text. Sorting by bh as well settles the order of
        // the two rows named 可乐.
        q.SetSQL(QStringLiteral("select '['||mc||']'||coalesce(bh,'null')||'|'||coalesce(dw,'null')||'|'||coalesce(bm,'null')||'|'||sl "
                                "from %1 order by mc,bh").arg(table));
        q.Open();
        // RecNo counts rows from 1 and Value from 0.
        for (q.First(); !q.Eof(); q.Next()) got << q.Value(q.RecNo() - 1, 0).toString();
        EXPECT_EQ(got, (QStringList{QStringLiteral("[") + ascii70.left(72) + QStringLiteral("]000001|份|热菜|1"),
                                    QStringLiteral("[") + mixed.left(38) + QStringLiteral("]000001|份|热菜|1"),
                                    QStringLiteral("[可乐]000010|份|热菜|2"), QStringLiteral("[可乐]000011|份|热菜|1"),
                                    QStringLiteral("[无码]|||1")}));
    }
    EXPECT_TRUE(script.Texts().isEmpty());
}

// A range build that fails keeps the till's earlier rows and says why; the
// builds after it (both kinds, on the same connection) run as usual.
TEST_F(SalesRanking, AFailedRangeBuildKeepsTheOldRowsAndTheNextOneWorks) {
    SeedDay();
    ModalScript script;
    ASSERT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), QStringLiteral("20261210"), QStringLiteral("20261211")), 4);
    // The trigger makes the server refuse the insert into xspxlj itself, so the build fails while
    // writing and not for lack of data. Removing the old rows must not take effect without the new
    // ones.
    Exec(QStringLiteral("create function refuse_rank() returns trigger language plpgsql as $$ begin raise exception 'no ranking'; end $$"));
    Exec(QStringLiteral("create trigger refuse_rank before insert on xspxlj for each statement execute function refuse_rank()"));
    // 0 stands for a failed build, unlike the -1 for a range without sales.
    EXPECT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), QStringLiteral("20261211"), QStringLiteral("20261211")), 0);
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts().front().contains(QStringLiteral("no ranking"))) << script.Texts().front().toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(distinct rqs1||'-'||rqs2, ',') from xspxlj where pcname='POS1'")),
              QStringLiteral("20261210-20261211"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspxlj where pcname='POS1'")), 4);

    Exec(QStringLiteral("drop trigger refuse_rank on xspxlj"));
    // PostgreSQL rejects further statements in a failed transaction until it is rolled back, so
    // this succeeds on the same connection only if the failed build ended its own.
    EXPECT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), QStringLiteral("20261211"), QStringLiteral("20261211")), 4);
    ASSERT_EQ(report::BuildSalesRanking(dm->conn, Session(), kDay), 4);
    // One row fewer than from the lines, because the daily row of 0 for 茶 is left out.
    EXPECT_EQ(report::BuildSalesRankingRange(dm->conn, Session(), kDay, kDay), 3);
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(distinct rqs1||'-'||rqs2, ',') from xspxlj where pcname='POS1'")),
              QStringLiteral("20261211-20261211"));
    // Still the one text of the failure: the later builds reported nothing.
    EXPECT_EQ(script.Texts().size(), 1);
}

}  // namespace
