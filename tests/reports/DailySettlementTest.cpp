// The daily settlement row of a seeded day, its report text and the bills
// recorded as settled.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

#include "DayFixture.h"
#include "reports/DailyAnalysis.h"
#include "data/TillSession.h"
#include "reports/DailySettlement.h"
#include "reports/ReportSql.h"
#include "reports/ReportHolder.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

// Builds the settlement row in rjs for 11 December 2026 out of bills, refunds, card recharges and
// cash book entries, then checks what is stored, printed and marked. BuildDailySettlement returns
// the turnover, or -1 for a day without bills and 0 for a failed step, and in those two cases the
// earlier row stays. RenderDailyReport works from the stored row, so a build has to come first.
// MarkBillsSettled comes last, and only while the bills still match that row. Messages are caught
// by a ModalScript that each test keeps in scope.
const QString kDay = QStringLiteral("20261211");

class DailySettlement : public LocaleTest {
protected:
    void SetUp() override {
        LocaleTest::SetUp();
        GrantSessionUserEveryRight();  // the holder's buttons check the user's right
    }
    double Build(const QString &date = kDay) { return report::BuildDailySettlement(dm->conn, Session(), date); }
    // The column name is spliced in because it cannot be bound. Text that is not a number, an
    // empty one included, reads as 0, so an expected 0 alone does not prove that the row exists.
    double Rjs(const char *column, const QString &date = kDay) {
        return Scalar(QStringLiteral("select %1 from rjs where rqs=:d").arg(QLatin1String(column)), {{QStringLiteral("d"), date}})
            .toDouble();
    }
    // Trims the value so that a column padded with blanks compares equal to the plain text.
    QString RjsText(const char *column, const QString &date = kDay) {
        return Scalar(QStringLiteral("select %1 from rjs where rqs=:d").arg(QLatin1String(column)), {{QStringLiteral("d"), date}})
            .trimmed();
    }
    // An earlier settlement row of the day that a failed or empty build must keep.
    void OldRow() { Exec(QStringLiteral("insert into rjs (rqs,yye,zds) values (:d,999,9)"), {{QStringLiteral("d"), kDay}}); }

    // Three bills of two cashiers, a refund, a recharge and the cash book.
    void SeedDay() {
        AddBill(dm->conn, {.dh = QStringLiteral("A001"), .zdje = 10, .zfs = 1, .zsl = 1, .lirun = 4});
        AddBill(dm->conn, {.dh = QStringLiteral("A002"), .zdje = 20, .zfs1 = QStringLiteral("微信"), .zfs = 2, .zsl = 2,
                           .skr = QStringLiteral("李四"), .tcce = 2, .zke = 5, .lirun = 8});
        // Paid in two parts, 50 by the first method and 20 by card, which must land in two
        // different payment slots.
        AddBill(dm->conn, {.dh = QStringLiteral("A003"), .zdje = 70, .zfm1 = 50, .zfs2 = QStringLiteral("会员卡"),
                           .zfm2 = 20, .zfs = 3, .zsl = 3.5, .pcname = QStringLiteral("POS2")});
        // Fills in the remaining amounts of A003 directly. With it the refunds on the bills come
        // to 2 + 3 = 5 and the profit to 4 + 8 + 30 = 42.
        Exec(QStringLiteral("update yy set tcce=3,mle=0.5,dbjs=3,xjtk=4,lirun=30 where dh='A003'"));
        // a bill of the day before counts nowhere
        AddBill(dm->conn, {.dh = QStringLiteral("Z001"), .rqs = QStringLiteral("20261210"), .zdje = 500});
        Exec(QStringLiteral("insert into tczd (dh,rqs,tce) values ('A002',:d,12)"), {{QStringLiteral("d"), kDay}});
        AddRecharge(dm->conn, kDay, 100, 10, QStringLiteral("现金"));
        // A card record of the kind 消费, also paid in cash. Its 30 must not enter the recharge
        // figure, which stays 100, nor the cash slot, which stays 156.
        Exec(QStringLiteral("insert into hykjl (xz,rqs,czkxf,zfs1,zfm1) values ('消费',:d,30,'现金',30)"),
             {{QStringLiteral("d"), kDay}});
        Exec(QStringLiteral("insert into rcsz (xm,lb,je,rqs) values ('菜钱','支出',15,:d),('废品','收入',25,:d)"),
             {{QStringLiteral("d"), kDay}});
    }

};

// Both averages divide the plain bill total of 100: by 3 bills for 33.33 and by 6 portions for
// 16.67. The 2 + 3 refunded in the second case lifts turnover and receipts to 105 and leaves the
// averages as they were.
TEST_F(DailySettlement, TurnoverAndAveragesOfTheTenTwentySeventyDay) {
    struct Case {
        double tcce[3];
        double yye, ssje, pjxf;
        const char *words;
    };
    const Case cases[] = {
        {{0, 0, 0}, 100, 100, 33.33, "壹佰元"},
        // refunds recorded on the bills raise turnover and receipts, not the average
        {{2, 0, 3}, 105, 105, 33.33, "壹佰零伍元"},
    };
    for (const Case &c : cases) {
        // Only the bills are cleared between the cases. The settlement row of the first case
        // stays, so the second build has to replace it.
        Exec(QStringLiteral("delete from yy"));
        const double zdje[3] = {10, 20, 70};
        for (int i = 0; i < 3; ++i)
            AddBill(dm->conn, {.dh = QStringLiteral("B%1").arg(i), .zdje = zdje[i], .zfs = 2, .tcce = c.tcce[i]});
        ModalScript script;
        EXPECT_DOUBLE_EQ(Build(), c.yye);
        EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Rjs("zds"), 3);
        EXPECT_DOUBLE_EQ(Rjs("yye"), c.yye);
        EXPECT_DOUBLE_EQ(Rjs("ssje"), c.ssje);
        EXPECT_DOUBLE_EQ(Rjs("pjxf"), c.pjxf);
        EXPECT_DOUBLE_EQ(Rjs("pjjg"), 16.67);  // 100 over 6 portions
        EXPECT_EQ(RjsText("yyedx"), QString::fromUtf8(c.words));
        // Still one row after the second case, which shows that the build replaced the earlier row
        // and did not add to it.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs")), 1);
    }
}

TEST_F(DailySettlement, EveryFigureOfASeededDay) {
    SeedDay();
    ModalScript script;
    EXPECT_DOUBLE_EQ(Build(), 105);
    EXPECT_TRUE(script.Texts().isEmpty());
    // The sums behind the main figures: yye is 10 + 20 + 70 plus the 5 refunded on the bills, zsl
    // is 1 + 2 + 3.5, zfs is 1 + 2 + 3, and pjjg is 100 / 6. The discount of 5 sits on a single
    // bill, so zkds is 1. The 500 of the day before would show at once in yye.
    const struct {
        const char *column;
        double value;
    } figures[] = {{"yye", 105},  {"ssje", 105},  {"zds", 3},    {"pjxf", 33.33}, {"zsl", 6.5},  {"zfs", 6},
                   {"pjjg", 16.67}, {"mle", 0.5},  {"tuican", 7}, {"qde", 0},      {"zkds", 1},   {"zke", 5},
                   {"hykcz", 100}, {"hykzs", 10}, {"zlr", 42},   {"dbjs", 3},     {"zensong", 0}, {"rczc", 15},
                   {"rcsr", 25},  {"xjtk", 4},    {"tce", 0},    {"wmds", 0},     {"yxs", 0}};
    for (const auto &f : figures) EXPECT_DOUBLE_EQ(Rjs(f.column), f.value) << f.column;
    EXPECT_EQ(RjsText("rqs"), kDay);
    // The weekday belongs to the settled date, a Friday, and not to the Saturday on which the
    // settlement is made.
    EXPECT_EQ(RjsText("xq"), QStringLiteral("星期五"));
    // Each cashier is named once, although 张三 took two of the three bills.
    EXPECT_EQ(RjsText("skr"), QStringLiteral("张三;李四"));
    EXPECT_EQ(RjsText("jsr"), QStringLiteral("管理员"));
    EXPECT_EQ(RjsText("fdid"), QStringLiteral("900001"));
    EXPECT_EQ(RjsText("fd"), QStringLiteral("江南店"));
    // This is the moment of the build as given by the test clock, not a time of the settled day.
    EXPECT_EQ(RjsText("jsrq"), QStringLiteral("2026-12-12 12:00:00"));
    // Slots follow the payment methods in id order; cash takes the cash
    // recharge and gives back the cash refunds; idle methods stay empty.
    const struct {
        // An idle method keeps its slot number, so 微信 stays in slot 5 with 3 and 4 empty and does
        // not move up.
        int slot;
        const char *name;
        double amount;
    } paySlots[] = {{1, "现金", 10 + 50 + 100 - 4}, {2, "会员卡", 20}, {3, "", 0}, {4, "", 0}, {5, "微信", 20}, {6, "", 0}, {20, "", 0}};
    for (const auto &s : paySlots) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // passed on is valid for the whole call.
        EXPECT_EQ(RjsText(QStringLiteral("zfs%1").arg(s.slot).toLatin1().constData()), QString::fromUtf8(s.name)) << s.slot;
        EXPECT_DOUBLE_EQ(Rjs(QStringLiteral("zfm%1").arg(s.slot).toLatin1().constData()), s.amount) << s.slot;
    }
}

TEST_F(DailySettlement, RenderedReportLineByLine) {
    SeedDay();
    // These order lines feed only the department part. The turnover comes from the bills and
    // remains 105.
    AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 3, .jg = 60, .js = 2});
    AddItem(dm->conn, {.mc = QStringLiteral("啤酒"), .sl = 5, .jg = 40, .tjbm = QStringLiteral("酒水")});
    ModalScript script;
    ASSERT_DOUBLE_EQ(Build(), 105);
    // The report prints departments from the stored analysis, so this must run before the
    // rendering. The printed order is not that of the table: 酒水 with quantity 5 comes ahead of 厨部
    // with 3, although their codes are 04 and 01.
    ASSERT_TRUE(report::BuildDepartmentAnalysis(dm->conn, Session(), kDay));
    report::Lines lines;
    ASSERT_TRUE(report::RenderDailyReport(dm->conn, Session(), kDay, &lines));
    const QString sep(27, QLatin1Char('-'));
    const QStringList expected{
        QStringLiteral("  日结算报表"),
        QStringLiteral("      2026年12月11日"),
        QStringLiteral("          星期五"),
        QStringLiteral("          江南店"),
        sep,
        QStringLiteral("营业额：105元"),
        QStringLiteral("壹佰零伍元"),
        QStringLiteral("营业实收金额：105元"),
        QStringLiteral("抹零额：0.5元"),
        QStringLiteral("账单数：3张"),
        QStringLiteral("会员卡充值：100元"),
        QStringLiteral("会员卡赠送：10元"),
        QStringLiteral("账单平均消费：33.33元"),
        QStringLiteral("销售数量：6.5份"),
        QStringLiteral("销售份数：6份"),
        QStringLiteral("每份平均价格：16.67元"),
        QStringLiteral("退餐：7元"),
        QStringLiteral("签单：0元"),
        QStringLiteral("折扣账单数：1张"),
        QStringLiteral("总折扣额：5元"),
        QStringLiteral("总利润：42元"),
        QStringLiteral("免单赠送：0元"),
        sep,
        QStringLiteral("收款来源："),
        QStringLiteral("现金：156元"),
        QStringLiteral("会员卡：20元"),
        QStringLiteral("微信：20元"),
        sep,
        QStringLiteral("日常收支："),
        QStringLiteral("日常支出：15元"),
        QStringLiteral("日常收入：25元"),
        QStringLiteral("其他："),
        QStringLiteral("特别现金退款：4元"),
        sep,
        QStringLiteral("收款人：张三;李四"),
        QStringLiteral("时间：2026-12-12 12:00:00"),
        QStringLiteral("结算人：管理员"),
        sep,
        QStringLiteral("   部门分析"),
        QStringLiteral("1.酒水："),
        QStringLiteral("  总数量：5"),
        QStringLiteral("  总金额：40元"),
        QStringLiteral("  总加收：0元"),
        QStringLiteral("2.厨部："),
        QStringLiteral("  总数量：3"),
        QStringLiteral("  总金额：60元"),
        QStringLiteral("  总加收：2元"),
        sep,
    };
    const QStringList got = report::Texts(lines);
    // Runs to the end of the longer list. value() yields an empty string past the end, so a
    // missing or surplus line is reported by number instead of reading out of bounds.
    for (int i = 0; i < std::max(got.size(), expected.size()); ++i)
        EXPECT_EQ(got.value(i), expected.value(i)) << "line " << i + 1;
    // titles at 18, every other line at 10, nothing bold
    for (int i = 0; i < lines.size(); ++i) {
        // The leading blanks are part of the text, so the comparison must include them.
        const bool title = lines[i].text == expected.first() || lines[i].text == QStringLiteral("   部门分析");
        EXPECT_EQ(lines[i].size, title ? 18 : 10) << "line " << i + 1;
        EXPECT_FALSE(lines[i].bold);
    }
}

// With no cash taken the first slot is empty, and then the separator and the heading before the
// payment lines are both left out. The 微信 line follows the summary directly.
TEST_F(DailySettlement, FirstMethodIdleLeavesOutTheSourceHeading) {
    AddBill(dm->conn, {.dh = QStringLiteral("W1"), .zdje = 30, .zfs1 = QStringLiteral("微信")});
    ModalScript script;
    ASSERT_DOUBLE_EQ(Build(), 30);
    report::Lines lines;
    ASSERT_TRUE(report::RenderDailyReport(dm->conn, Session(), kDay, &lines));
    const QStringList got = report::Texts(lines);
    EXPECT_FALSE(got.contains(QStringLiteral("收款来源：")));
    const int at = got.indexOf(QStringLiteral("免单赠送：0元"));
    // Has to stop the test: with -1 the offsets below would point at the top of the report.
    ASSERT_GE(at, 0);
    EXPECT_EQ(got.value(at + 1), QStringLiteral("微信：30元"));
    EXPECT_EQ(got.value(at + 2), QString(27, QLatin1Char('-')));
    EXPECT_EQ(got.value(at + 3), QStringLiteral("日常收支："));
}

TEST_F(DailySettlement, DayWithoutBillsKeepsItsOldRow) {
    OldRow();
    // A bill does exist, but on the day before, so the build must look at the date and not merely
    // at whether there are bills.
    AddBill(dm->conn, {.dh = QStringLiteral("X1"), .rqs = QStringLiteral("20261210"), .zdje = 10});
    ModalScript script;
    // -1 sets an empty day apart from a failed step, which returns 0.
    EXPECT_EQ(Build(), -1);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("2026年12月11日没有营业数据。")});
    EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
    EXPECT_DOUBLE_EQ(Rjs("yye"), 999);
}

// The portion count is the divisor of the average price, so 0 needs its own answer: the price
// becomes 0 and no message appears. The average per bill divides by 1 bill and is still 40.
TEST_F(DailySettlement, NoPortionsGiveAZeroAveragePrice) {
    AddBill(dm->conn, {.dh = QStringLiteral("P1"), .zdje = 40, .zfs = 0});
    ModalScript script;
    EXPECT_DOUBLE_EQ(Build(), 40);
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_DOUBLE_EQ(Rjs("pjjg"), 0);
    EXPECT_DOUBLE_EQ(Rjs("pjxf"), 40);
}

TEST_F(DailySettlement, FailingStepReportsAndKeepsTheOldRow) {
    OldRow();
    AddBill(dm->conn, {.dh = QStringLiteral("F1"), .zdje = 10});
    // Makes the cash book step fail while the bills can still be read, so the build stops partway
    // through.
    Exec(QStringLiteral("drop table rcsz"));
    ModalScript script;
    EXPECT_EQ(Build(), 0);
    ASSERT_EQ(script.Texts().size(), 1);
    // Only the beginning and the closing bracket are compared, because the text between them is
    // the database's own error message.
    EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("生成日结算数据统计日常收支时发生错误！请重新操作...\r\n错误原因:<")))
        << script.Texts()[0].toStdString();
    EXPECT_TRUE(script.Texts()[0].endsWith(QLatin1Char('>')));
    // The old figures are intact, so a failed build takes nothing away from the row that was there
    // before.
    EXPECT_DOUBLE_EQ(Rjs("yye"), 999);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs")), 1);
}

TEST_F(DailySettlement, LongTextsAreCutToTheirColumnsAndANegativeDayHasWords) {
    // 170 cashiers "000收" ... "169收" of 5 bytes each: 1,019 bytes joined. The
    // 1,000-byte column ends inside the "收" of the 167th name: only its digits stay.
    QStringList cashiers;
    for (int i = 0; i < 170; ++i) {
        cashiers << QStringLiteral("%1收").arg(i, 3, 10, QLatin1Char('0'));
        // The first bill outweighs all the others: 169 bills of 10 make 1690, and 1690 - 1700
        // leaves the day at -10.
        AddBill(dm->conn, {.dh = QStringLiteral("L%1").arg(i), .zdje = i == 0 ? -1700.0 : 10.0, .skr = cashiers.last()});
    }
    // Fifteen characters are 30 bytes in GBK. The first ten, 20 bytes, are what the column keeps.
    Session().StoreName = QStringLiteral("一二三四五六七八九十一二三四五");
    ModalScript script;
    EXPECT_DOUBLE_EQ(Build(), -10);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RjsText("skr"), QStringList(cashiers.mid(0, 166)).join(QLatin1Char(';')) + QStringLiteral(";166"));
    // 166 names of 5 bytes with 165 separators are 995 bytes, and ";166" brings them to 999. The 2
    // bytes of the next 收 would end at 1001, so the last byte of the column stays unused rather
    // than holding half a character.
    EXPECT_EQ(gbk::Length(RjsText("skr")), 999);
    EXPECT_EQ(RjsText("fd"), QStringLiteral("一二三四五六七八九十"));
    EXPECT_EQ(RjsText("yyedx"), QStringLiteral("负壹十元"));
}

TEST_F(DailySettlement, RebuildReplacesTheRow) {
    AddBill(dm->conn, {.dh = QStringLiteral("R1"), .zdje = 10});
    ModalScript script;
    ASSERT_DOUBLE_EQ(Build(), 10);
    AddBill(dm->conn, {.dh = QStringLiteral("R2"), .zdje = 15});
    // A later time tells the second build from the first, so jsrq shows which of the two wrote the
    // row.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(13, 30, 5)));
    ASSERT_DOUBLE_EQ(Build(), 25);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs")), 1);
    EXPECT_EQ(RjsText("jsrq"), QStringLiteral("2026-12-12 13:30:05"));
}

// Two tills settling the same day at once: the second waits until the
// first has replaced the row, then replaces it in turn; one row stays.
TEST_F(DailySettlement, TwoTillsSettlingOneDayLeaveOneRow) {
    OldRow();
    AddBill(dm->conn, {.dh = QStringLiteral("T1"), .zdje = 10});
    const QString connText = testdb::ConnectionString(dbName);
    TADOConnection *first = SecondConnection();
    DbTransaction replacing(first);  // the first till, between its delete and its commit
    // Takes the lock on the day's row that the other till's build has to wait for. The delete and
    // insert that follow stay invisible to it until the commit.
    report::LockRows(first, QStringLiteral("rjs"), kDay);
    first->Execute(QStringLiteral("delete from rjs where rqs=:d"), {{QStringLiteral("d"), kDay}});
    // Leaves jsr unset. That is what later tells this row from the one the second till writes.
    first->Execute(QStringLiteral("insert into rjs (rqs,yye,zds) values (:d,10,1)"), {{QStringLiteral("d"), kDay}});

    // No build in this file returns -2, so the value would show that the thread never got its
    // result.
    double built = -2;
    std::thread second([&] {
        // Database connections belong to the thread that opens them.
        TADOConnection conn(QStringLiteral("till2-thread"));
        conn.ConnectionString = connText;
        conn.Open();
        built = report::BuildDailySettlement(&conn, Session(), kDay);
        conn.Close();
    });
    // Let the second till reach the point where it has to wait.
    const bool waited = WaitForLockWaits();
    // Must come before the join: the second till waits for this transaction, and joining first
    // would leave both waiting for good.
    replacing.Commit();
    second.join();
    EXPECT_TRUE(waited) << "the second till did not wait for the first";
    // Reading the variable is free of a race because join() has returned. The 10 is the second
    // till's own count of bill T1.
    EXPECT_DOUBLE_EQ(built, 10);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs=:d"), {{QStringLiteral("d"), kDay}}), 1);
    // Only the second till's build fills in the user, so the remaining row is its row and not the
    // one inserted by hand above.
    EXPECT_EQ(RjsText("jsr"), QStringLiteral("管理员"));
}

TEST_F(DailySettlement, MissingRowRendersNothingButTheMessage) {
    ModalScript script;
    report::Lines lines;
    EXPECT_FALSE(report::RenderDailyReport(dm->conn, Session(), QStringLiteral("20261210"), &lines));
    // The message writes the date out in words. The 20261210 passed in is turned into 2026年12月10日.
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("结算表内没有日期2026年12月10日的结算数据可打印。")});
}

// The bills of every till of the date become settled with the queue row, but
// only the bills the stored row counted: a bill of the date written after the
// build refuses it, changing nothing, until the date is counted again.
TEST_F(DailySettlement, PrintedDayMarksTheBillsItCountedOfEveryTill) {
    AddBill(dm->conn, {.dh = QStringLiteral("M1"), .zdje = 10});
    AddBill(dm->conn, {.dh = QStringLiteral("M2"), .zdje = 10, .pcname = QStringLiteral("POS2")});
    AddBill(dm->conn, {.dh = QStringLiteral("M3"), .rqs = QStringLiteral("20261210"), .zdje = 10});
    ModalScript script;
    ASSERT_DOUBLE_EQ(Build(), 20);
    // Arrives after the row was stored with a turnover of 20, so the row no longer covers all
    // bills of its date.
    AddBill(dm->conn, {.dh = QStringLiteral("M4"), .zdje = 7});
    EXPECT_FALSE(report::BillsAsCounted(dm->conn, kDay));
    EXPECT_FALSE(report::MarkBillsSettled(dm->conn, Session(), QStringLiteral(" 20261211 "), true));
    EXPECT_EQ(script.Texts(), QStringList{report::kDayChangedText});
    // The refusal is complete: not even M1 and M2, which had been counted, are marked, and nothing
    // is queued.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where jsbs=1")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload")), 0);
    // counted again, the date's three bills are settled and the row queued
    ASSERT_DOUBLE_EQ(Build(), 27);
    EXPECT_TRUE(report::BillsAsCounted(dm->conn, kDay));
    EXPECT_TRUE(report::MarkBillsSettled(dm->conn, Session(), QStringLiteral(" 20261211 "), true));
    // M2 of the second till is included. M3 belongs to the day before and stays open.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(dh,',' order by dh) from yy where jsbs=1")), QStringLiteral("M1,M2,M4"));
    EXPECT_EQ(Scalar(QStringLiteral("select TableName||'|'||cz||'|'||bh from DataUpload")), QStringLiteral("rjs|修改|20261211"));
    // a date without a stored row settles nothing
    EXPECT_FALSE(report::MarkBillsSettled(dm->conn, Session(), QStringLiteral("20261210"), false));
    EXPECT_EQ(Scalar(QStringLiteral("select jsbs from yy where dh='M3'")), QStringLiteral("0"));
}

// The holder's own button: rebuild, render, print once and mark the bills;
// with "预览报表，不打印" ticked nothing is printed or marked.
TEST_F(DailySettlement, HolderButtonPrintsAndMarksTheDay) {
    QTemporaryDir printers;
    // Printer output is redirected into a temporary directory, where a job for the printer named
    // Receipt appears as a file of that name. Whether something was printed is then a question of
    // whether the file exists.
    qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
    Session().ReceiptPrinter = QStringLiteral("Receipt");
    Session().ReceiptPort = QStringLiteral("USB");
    yybbzx.get();
    yybbzx->CutterSetting = QStringLiteral("不带切刀");
    AddBill(dm->conn, {.dh = QStringLiteral("H1"), .zdje = 10});
    const QString file = QDir(printers.path()).filePath(QStringLiteral("Receipt"));
    ModalScript script;
    // The preview round has to come first. After a real print the file would exist and the bill
    // would be marked, and the preview could no longer be shown to leave both alone.
    for (bool previewOnly : {true, false}) {
        yybbzx->previewOnlyCheck->setChecked(previewOnly);
        yybbzx->dailyDate->setDateTime(QDateTime(QDate(2026, 12, 11), QTime(20, 0)));
        yybbzx->printDailyClicked();
        EXPECT_EQ(QFile::exists(file), !previewOnly);
        EXPECT_EQ(Scalar(QStringLiteral("select jsbs from yy where dh='H1'")), previewOnly ? QStringLiteral("0") : QStringLiteral("1"));
        // The preview is filled in both rounds, so ticking the box holds back the printing and
        // marking but not the rendering.
        EXPECT_EQ(report::Texts(yybbzx->Preview).value(0), QStringLiteral("  日结算报表"));
    }
    // a day in the future is refused
    yybbzx->dailyDate->setDateTime(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
    yybbzx->printDailyClicked();
    // A single message in all: the two rounds above went through without one.
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("统计日期不能迟于今天。")});
    // six whole days back a day is not rebuilt: without a stored row there is nothing to print
    AddBill(dm->conn, {.dh = QStringLiteral("H2"), .rqs = QStringLiteral("20261206"), .zdje = 10});
    // Removes the output of the earlier print, so that the file check below speaks only for the
    // day tried next.
    QFile::remove(file);
    // The time of day counts. With the clock at noon on 12 December, 11:00 on the 6th lies 6 days
    // and 1 hour back, which is six whole days, while the 13:00 used further down is 5 days and 23
    // hours, which is five.
    yybbzx->dailyDate->setDateTime(QDateTime(QDate(2026, 12, 6), QTime(11, 0)));
    yybbzx->printDailyClicked();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs='20261206'")), 0);
    EXPECT_EQ(script.Texts().value(1), QStringLiteral("结算表内没有日期2026年12月06日的结算数据可打印。"));
    EXPECT_FALSE(QFile::exists(file));
    // Without a stored row the bill stays open, even though it exists and preview is off.
    EXPECT_EQ(Scalar(QStringLiteral("select jsbs from yy where dh='H2'")), QStringLiteral("0"));
    // five days and some hours back it is
    yybbzx->dailyDate->setDateTime(QDateTime(QDate(2026, 12, 6), QTime(13, 0)));
    yybbzx->printDailyClicked();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs='20261206'")), 1);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(Scalar(QStringLiteral("select jsbs from yy where dh='H2'")), QStringLiteral("1"));
    // The holder, the environment variable and the session all outlive this test, so what it
    // changed in them is put back for the tests that follow.
    yybbzx->previewOnlyCheck->setChecked(false);
    qunsetenv("QUILLA_PRINTER_DIR");
    Session().ReceiptPrinter.clear();
    Session().ReceiptPort.clear();
}

}  // namespace
