// The shift handover rows, their report and confirmation, and the close-out
// built on the handed-over bills.
#include <gtest/gtest.h>

#include "DayFixture.h"
#include "data/TillSession.h"
#include "reports/Closeout.h"
#include "reports/ReportText.h"
#include "reports/ShiftHandover.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

// Local time the test clock is set to before each test. A build leaves the clock at or past the
// end of the counted second, so a test that expects kEndText from a later build has to set kNow
// again first.
const QDateTime kNow(QDate(2026, 12, 12), QTime(20, 0, 0));
// Start of an interval when no row marked 已打印 exists yet to continue from; both the shift handover
// and the close-out begin here.
const QString kFirst = QStringLiteral("2010-01-01 01:00:00");
// A count taken at kNow ends with the second it was taken in: every row
// stamped in that second was written before it.
const QString kEndText = QStringLiteral("2026-12-12 20:00:01");

// Every test follows the same path: bills go into yy, a build sums them into unprinted rows and
// returns its interval as "start/end", SplitInterval cuts that text in two, and the report or the
// confirmation finds the rows again by those two texts. Clock and session are shared global state,
// so they are set up here for each test.
class Handover : public LocaleTest {
protected:
    void SetUp() override {
        LocaleTest::SetUp();
        // Must come before any build, because the end of the interval is taken from this clock and
        // the expected texts contain it.
        qclock::SetNow(kNow);
        Session().UserName = QStringLiteral("管理员");
        Session().StoreName = QStringLiteral("江南店");
        Session().StoreId = QStringLiteral("001");
    }
    void TearDown() override {
        // A null time replaces the test's own, so that kNow or a later time set by a test does not
        // carry over into the next one.
        qclock::SetNow(QDateTime());
        LocaleTest::TearDown();
    }
    // Returns the interval text, or an empty string when there was nothing to count. Unprinted
    // rows in syqjjl are replaced on each call, so an interval from an earlier build is no longer
    // valid after the next one.
    QString Build(const QString &till = QStringLiteral("all")) { return report::BuildShiftRecords(dm->conn, Session(), till); }
    // Till, date and cashier together pick one row of a build. The column name is pasted into the
    // SQL because an identifier cannot be bound, so pass only literal names; the three keys are
    // bound.
    QString Row(const QString &column, const QString &till, const QString &rqs, const QString &sy) {
        return Scalar(QStringLiteral("select %1 from syqjjl where pcname2=:p and rqs=:r and sy=:k").arg(column),
                      {{QStringLiteral("p"), till}, {QStringLiteral("r"), rqs}, {QStringLiteral("k"), sy}})
            .trimmed();
    }
    // The amount fills both the recharge sum and its first payment leg, while the gift zsm is
    // fixed at 5 whatever the amount. That 5 is what the tests expect as zhyzs and as 会员卡赠送.
    void Recharge(const QString &till, const QString &rqs, const QString &who, double amount, const QString &method,
                  const QDateTime &sj) {
        Exec(QStringLiteral("insert into hykjl (xz,rqs,sj,czkxf,zsm,zfs1,zfm1,czr,pcname) "
                            "values ('充值',:r,:sj,:je,5,:m,:je,:w,:p)"),
             {{QStringLiteral("r"), rqs}, {QStringLiteral("sj"), sj}, {QStringLiteral("je"), amount},
              {QStringLiteral("m"), method}, {QStringLiteral("w"), who}, {QStringLiteral("p"), till}});
    }
    // The book date rqs is fixed at 20261211 and only the time sj varies, so an entry can carry a
    // date that differs from the day it was written.
    void CashBook(const QString &till, const QString &who, const QString &lb, double je, const QDateTime &sj) {
        Exec(QStringLiteral("insert into rcsz (xm,lb,je,rqs,sj,czr,pcname) values ('菜钱',:lb,:je,'20261211',:sj,:w,:p)"),
             {{QStringLiteral("lb"), lb}, {QStringLiteral("je"), je}, {QStringLiteral("sj"), sj},
              {QStringLiteral("w"), who}, {QStringLiteral("p"), till}});
    }
    // Two tills, a date each; two cashiers on POS1; cash, WeChat, a member
    // card leg, a cash recharge, a refund bill and a cash refund.
    void SeedDay() {
        // Fields left out take AddBill's defaults. The expected figures show them: cashier 张三,
        // till POS1, date 20261211, and the whole amount paid in cash.
        AddBill(dm->conn, {.dh = QStringLiteral("A001"), .zdje = 10});
        // The tcce of 2 counts as turnover on top of zdje, so this bill brings 20 + 2 = 22 to 李四's
        // row, while its WeChat leg stays at 20.
        AddBill(dm->conn, {.dh = QStringLiteral("A002"), .zdje = 20, .zfs1 = QStringLiteral("微信"), .skr = QStringLiteral("李四"),
                           .tcce = 2, .zke = 5});
        Exec(QStringLiteral("update yy set zk='9' where dh='A002'"));
        // Pays 50 in cash and 20 by member card, then gives 4 back in cash: the till's cash
        // becomes 50 - 4 = 46 and the card leg is untouched. It is the only bill on POS2 and on
        // the second date, so it forms a row of its own.
        AddBill(dm->conn, {.dh = QStringLiteral("A003"), .rqs = QStringLiteral("20261212"), .zdje = 70, .zfm1 = 50,
                           .zfs2 = QStringLiteral("会员卡"), .zfm2 = 20,
                           .jzsj = QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0)), .xjtk = 4,
                           .pcname = QStringLiteral("POS2")});
        Recharge(QStringLiteral("POS1"), QStringLiteral("20261211"), QStringLiteral("张三"), 100, QStringLiteral("现金"),
                 QDateTime(QDate(2026, 12, 11), QTime(13, 0, 0)));
        // The refund slip says 12 while the bill's tcce is 2; the row is expected to show a tce of
        // 10, which is the difference, and one refunded bill.
        Exec(QStringLiteral("insert into tczd (dh,rqs,tce,tcr,sj,pcname) values ('A002','20261211',12,'李四',:sj,'POS1')"),
             {{QStringLiteral("sj"), QDateTime(QDate(2026, 12, 11), QTime(14, 0, 0))}});
    }
};

// Covers both kinds of column in a row: those that repeat the totals of the whole interval, and
// those that belong to the row's own till, date and cashier.
TEST_F(Handover, FirstIntervalGivesARowPerTillDateAndCashierWithEqualIntervalColumns) {
    SeedDay();
    ModalScript script;
    EXPECT_EQ(Build(), kFirst + QLatin1Char('/') + kEndText);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    // The three rows are POS1 with 张三, POS1 with 李四, both on 20261211, and POS2 with 张三 on
    // 20261212.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from syqjjl where qr='未打印'")), QStringLiteral("3"));
    // interval columns: equal in every row; cash is the cash legs plus cash recharges less cash refunds
    EXPECT_EQ(Scalar(QStringLiteral("select count(distinct (zyye,zssje,zzds,zxj,zhycz,zhyzs,zsy,qjsj1,qjsj2)) from syqjjl")),
              QStringLiteral("1"));
    // Turnover is 10 + 22 + 70 = 102, with the recharge of 100 left out of it; the recharge shows
    // up only in the cash and in its own column.
    const struct {
        const char *column;
        double value;
    } interval[] = {{"zyye", 102}, {"zssje", 102}, {"zzds", 3}, {"zxj", 10 + 50 + 100 - 4}, {"zhycz", 100}, {"zhyzs", 5}};
    // Reading a single row is enough here, since the check above has shown that these columns do
    // not differ between rows.
    for (const auto &c : interval)
        EXPECT_DOUBLE_EQ(Row(QString::fromLatin1(c.column), QStringLiteral("POS2"), QStringLiteral("20261212"),
                             QStringLiteral("张三")).toDouble(), c.value)
            << c.column;
    // Even the row of one cashier lists everyone who took money in the interval, joined by
    // semicolons.
    EXPECT_EQ(Row(QStringLiteral("zsy"), QStringLiteral("POS1"), QStringLiteral("20261211"), QStringLiteral("李四")),
              QStringLiteral("张三;李四"));
    // groups
    const QString p1 = QStringLiteral("POS1"), p2 = QStringLiteral("POS2"), d1 = QStringLiteral("20261211"),
                  d2 = QStringLiteral("20261212"), zs = QStringLiteral("张三"), ls = QStringLiteral("李四");
    // Each payment method has a fixed slot: cash in 1, member card in 2, WeChat in 5. A method the
    // group did not use leaves an empty name and a sum of 0, as in slot 1 of 李四. 张三's cash on POS1
    // is the bill of 10 plus the recharge of 100, so 110.
    const struct {
        QString p, r, k;
        const char *column;
        QString value;
    } groups[] = {
        {p1, d1, zs, "yye", "10"},  {p1, d1, zs, "zds", "1"},     {p1, d1, zs, "hykcz", "100"}, {p1, d1, zs, "zfs1", "现金"},
        {p1, d1, zs, "zfm1", "110"}, {p1, d1, ls, "yye", "22"},    {p1, d1, ls, "tcds", "1"},    {p1, d1, ls, "tce", "10"},
        {p1, d1, ls, "zks", "1"},    {p1, d1, ls, "zke", "5"},     {p1, d1, ls, "zfs1", ""},     {p1, d1, ls, "zfm1", "0"},
        {p1, d1, ls, "zfs5", "微信"}, {p1, d1, ls, "zfm5", "20"},  {p1, d1, ls, "hykcz", "0"},   {p2, d2, zs, "xjtk", "4"},
        {p2, d2, zs, "zfs1", "现金"}, {p2, d2, zs, "zfm1", "46"},  {p2, d2, zs, "zfs2", "会员卡"}, {p2, d2, zs, "zfm2", "20"},
        {p2, d2, zs, "zfs3", ""},    {p2, d2, zs, "qr", "未打印"}, {p2, d2, zs, "qjr", "管理员"},  {p2, d2, zs, "qjrq", "20261212"},
    };
    for (const auto &g : groups) {
        const QString v = Row(QString::fromLatin1(g.column), g.p, g.r, g.k);
        // Values that parse as numbers are compared as numbers, so 10 matches whatever decimals
        // the database prints. Names and the empty string fail to parse and are compared as text.
        bool num = false;
        const double d = g.value.toDouble(&num);
        if (num) {
            EXPECT_DOUBLE_EQ(v.toDouble(), d) << g.column << " " << g.k.toStdString();
        } else {
            EXPECT_EQ(v, g.value) << g.column << " " << g.k.toStdString();
        }
    }
}

// The interval includes its start and excludes its end. With a start of 08:00:00 and an end of
// 20:00:01, the bill of 07:59:59 is too early, that of 08:00:00 counts, and that of 20:00:01 is
// left for the next shift, which gives a turnover of 2.
TEST_F(Handover, BillsAtTheStartSecondCountAndAtTheEndSecondWait) {
    const QDateTime last(QDate(2026, 12, 12), QTime(8, 0, 0));
    // A printed row is what moves the start: its qjsj2 becomes the start of the next interval.
    Exec(QStringLiteral("insert into syqjjl (qjsj1,qjsj2,pcname2,qr) values (:a,:b,'POS1','已打印')"),
         {{QStringLiteral("a"), last.addDays(-1)}, {QStringLiteral("b"), last}});
    AddBill(dm->conn, {.dh = QStringLiteral("B001"), .zdje = 1, .jzsj = last.addSecs(-1)});
    AddBill(dm->conn, {.dh = QStringLiteral("B002"), .zdje = 2, .jzsj = last});
    AddBill(dm->conn, {.dh = QStringLiteral("B003"), .zdje = 4, .jzsj = kNow.addSecs(1)});  // a till's clock ahead
    ModalScript script;
    const QString iv = Build();
    EXPECT_EQ(iv, QStringLiteral("2026-12-12 08:00:00/") + kEndText);
    EXPECT_EQ(Scalar(QStringLiteral("select zyye from syqjjl where qr='未打印'")).toDouble(), 2);
    QString s, e;
    report::SplitInterval(iv, &s, &e);
    // The confirmation has to use the same bounds as the count, or it would mark bills that no row
    // contains.
    EXPECT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false));
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(dh,',' order by dh) from yy where qjbs=1")), QStringLiteral("B002"));
}

// The count takes every bill written before it, also one of its own second
// (times are kept to the second), hands over exactly those, and the next
// shift starts after them: the bill is counted once; the day's close-out
// right after finds it handed over.
TEST_F(Handover, ABillOfTheCountsOwnSecondIsCountedAndHandedOverOnce) {
    const QDateTime midSecond = kNow.addMSecs(400);
    qclock::SetNow(midSecond);
    AddBill(dm->conn, {.dh = QStringLiteral("K001"), .zdje = 6, .zfm1 = 6, .jzsj = qclock::Now()});  // 20:00:00.4
    // The count is taken at 20:00:00.7, after the bill of 20:00:00.4. Rounding the end up to
    // 20:00:01 brings the bill inside; an end of 20:00:00 would have left it out.
    qclock::SetNow(midSecond.addMSecs(300));
    ModalScript script;
    const QString iv = Build();
    EXPECT_EQ(iv, kFirst + QLatin1Char('/') + kEndText);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    // The build must not return while the counted second still runs. Otherwise a sale made right
    // afterwards could get a time before the end, and so lie inside the interval without being in
    // its rows.
    EXPECT_GE(qclock::Now(), QDateTime(QDate(2026, 12, 12), QTime(20, 0, 1))) << "the count's second is over";
    // The casts fix the number of decimals, so that the joined text can be compared exactly.
    EXPECT_EQ(Scalar(QStringLiteral("select zzds||'|'||zyye::numeric(10,2)||'|'||zxj::numeric(10,2) from syqjjl")),
              QStringLiteral("1|6.00|6.00"));
    QString s, e;
    report::SplitInterval(iv, &s, &e);
    ASSERT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false));
    EXPECT_EQ(Scalar(QStringLiteral("select qjbs from yy where dh='K001'")), QStringLiteral("1"));

    // a sale right after the hand-over belongs to the next shift, which
    // counts it alone
    AddBill(dm->conn, {.dh = QStringLiteral("K002"), .zdje = 5, .zfm1 = 5, .jzsj = qclock::Now()});
    qclock::SetNow(kNow.addSecs(30));
    const QString next = Build();
    EXPECT_TRUE(next.startsWith(kEndText + QLatin1Char('/'))) << next.toStdString();
    // The first shift's row stays in the table as printed, so the filter is needed to see the new
    // count alone.
    EXPECT_EQ(Scalar(QStringLiteral("select zzds||'|'||zyye::numeric(10,2) from syqjjl where qr='未打印'")), QStringLiteral("1|5.00"));
    report::SplitInterval(next, &s, &e);
    ASSERT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false));
    // One bill from each shift: a sum of 3 would mean K001 was counted twice, a sum of 1 that K002
    // was lost.
    EXPECT_EQ(Scalar(QStringLiteral("select sum(zzds) from syqjjl where qr='已打印'")), QStringLiteral("2"));

    // the close-out of the day at once: both bills, both handed over
    const QString day = report::BuildCloseout(dm->conn, Session(), QStringLiteral("all"));
    ASSERT_FALSE(day.isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select zds||'|'||yye::numeric(10,2) from jsgz")), QStringLiteral("2|11.00"));
    report::SplitInterval(day, &s, &e);
    EXPECT_TRUE(report::MarkCloseoutPrinted(dm->conn, Session(), s, e, false));
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

// Cash book entries are matched to a row by cashier and till, not by date. Both date rows
// therefore show the full 15 and 7, and adding the column up over the rows would count the entries
// twice.
TEST_F(Handover, ExpensesOfAnotherDateCountForEveryDateGroupOfTheCashierOnThatTill) {
    AddBill(dm->conn, {.dh = QStringLiteral("C001"), .zdje = 10});
    AddBill(dm->conn, {.dh = QStringLiteral("C002"), .rqs = QStringLiteral("20261212"), .zdje = 10,
                       .jzsj = QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0))});
    CashBook(QStringLiteral("POS1"), QStringLiteral("张三"), QStringLiteral("支出"), 15, QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    CashBook(QStringLiteral("POS1"), QStringLiteral("张三"), QStringLiteral("收入"), 7, QDateTime(QDate(2026, 12, 11), QTime(10, 0, 0)));
    // Same cashier but another till: if the till were ignored, the expense would come out as 114
    // instead of 15.
    CashBook(QStringLiteral("POS2"), QStringLiteral("张三"), QStringLiteral("支出"), 99, QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
    ModalScript script;
    ASSERT_FALSE(Build().isEmpty());
    for (const QString &d : {QStringLiteral("20261211"), QStringLiteral("20261212")}) {
        EXPECT_EQ(Row(QStringLiteral("rczc"), QStringLiteral("POS1"), d, QStringLiteral("张三")).toDouble(), 15) << d.toStdString();
        EXPECT_EQ(Row(QStringLiteral("rcsr"), QStringLiteral("POS1"), d, QStringLiteral("张三")).toDouble(), 7) << d.toStdString();
    }
}

TEST_F(Handover, NoBusinessMessagesAndASingleTillsBuild) {
    AddBill(dm->conn, {.dh = QStringLiteral("D001"), .zdje = 10, .pcname = QStringLiteral("POS2")});
    // A leftover unprinted row of a till that takes no part in this test. It must disappear with
    // the next build, and it must not serve as a start: the message below still begins at kFirst.
    Exec(QStringLiteral("insert into syqjjl (qjsj1,qjsj2,pcname2,qr) values (:a,:a,'POS9','未打印')"),
         {{QStringLiteral("a"), kNow.addDays(-1)}});
    {
        ModalScript script;
        // The till name is passed with blanks around it and appears without them in the message,
        // so it is trimmed first.
        EXPECT_TRUE(Build(QStringLiteral(" POS1 ")).isEmpty());
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("交接班时间区间从：") + kFirst + QStringLiteral("\r\n到") + kEndText +
                                              QStringLiteral("\r\n之间的收银机【POS1】没有发生任何营业信息。")});
    }
    // every till's unprinted rows went all the same
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from syqjjl")), QStringLiteral("0"));
    {
        // A new script in each block starts with an empty list, so Texts() holds only the messages
        // of the build next to it.
        ModalScript script;
        EXPECT_FALSE(Build(QStringLiteral("POS2")).isEmpty());
        EXPECT_EQ(Scalar(QStringLiteral("select string_agg(distinct pcname2,',') from syqjjl")), QStringLiteral("POS2"));
    }
    // Without bills the build for all tills gives the message that names no till. The builds above
    // moved the clock on, hence the reset to kNow.
    Exec(QStringLiteral("delete from yy"));
    qclock::SetNow(kNow);
    ModalScript script;
    EXPECT_TRUE(Build().isEmpty());
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("交接班时间区间从：") + kFirst + QStringLiteral("\r\n到") + kEndText +
                                          QStringLiteral("\r\n之间没有发生任何营业信息。")});
}

// One bill paid in two ways gives one row, so the report has a single section below its heading.
// Only the two methods used are printed under 收款来源; the empty slots produce no line.
TEST_F(Handover, ReportLineByLine) {
    AddBill(dm->conn, {.dh = QStringLiteral("E001"), .zdje = 30, .zfs1 = QStringLiteral("现金"), .zfm1 = 20,
                       .zfs2 = QStringLiteral("微信"), .zfm2 = 10, .mle = 0.5});
    ModalScript script;
    const QString iv = Build();
    QString s, e;
    report::SplitInterval(iv, &s, &e);
    report::Lines lines;
    // The report is drawn from the rows saved by the build and found by its interval, so it works
    // only after a build with the same bounds.
    ASSERT_TRUE(report::RenderShiftReport(dm->conn, Session(), s, e, &lines));
    const report::Lines want = {
        {QStringLiteral("   交班报表"), 18, false},
        {report::StoreLine(QStringLiteral("江南店")), 10, false},
        {QStringLiteral("统计时段："), 10, false},
        {QStringLiteral("从：") + kFirst, 10, true},
        {QStringLiteral("到：") + kEndText, 10, true},
        {QStringLiteral("总营业额：30"), 10, false},
        {QStringLiteral("总账单数：1"), 10, false},
        {QStringLiteral("打印：管理员"), 10, false},
        {QStringLiteral("时间：") + kEndText, 10, false},
        {report::LongSeparator(), 10, false},
        {report::DateLine(QStringLiteral("20261211")), 10, false},
        {QStringLiteral("收银员：张三"), 10, true},
        {QStringLiteral("收银机：POS1"), 10, false},
        {QStringLiteral("营业额：30元"), 10, false},
        {QStringLiteral("账单数：1张"), 10, false},
        {QStringLiteral("营业实收金额：30元"), 10, false},
        {QStringLiteral("抹零额：0.5元"), 10, false},
        {QStringLiteral("会员卡充值：0元"), 10, false},
        {QStringLiteral("会员卡赠送：0元"), 10, false},
        {QStringLiteral("退餐单数：0张"), 10, false},
        {QStringLiteral("退餐额：0元"), 10, true},
        {QStringLiteral("折扣单数：0张"), 10, false},
        {QStringLiteral("折扣额：0元"), 10, false},
        {QStringLiteral("签单数：0张"), 10, false},
        {QStringLiteral("签单额：0元"), 10, false},
        {report::ShortSeparator(), 10, false},
        {QStringLiteral("收款来源："), 10, false},
        {QStringLiteral("现金：20元"), 10, true},
        {QStringLiteral("微信：10元"), 10, false},
        {report::ShortSeparator(), 10, false},
        {QStringLiteral("日常收支："), 10, false},
        {QStringLiteral("日常支出：0元"), 10, false},
        {QStringLiteral("日常收入：0元"), 10, false},
        {report::ShortSeparator(), 10, false},
        {QStringLiteral("其他："), 10, false},
        {QStringLiteral("特别现金退款：0元"), 10, false},
        {report::LongSeparator(), 10, false},
    };
    // The texts are compared first so that a wrong wording gives a readable failure; the second
    // check adds the size and the flag of each line.
    EXPECT_EQ(report::Texts(lines), report::Texts(want));
    EXPECT_EQ(lines, want);
    // nothing inside another interval: the message and false
    ModalScript none;
    EXPECT_FALSE(report::RenderShiftReport(dm->conn, Session(), QStringLiteral("2030-01-01 00:00:00"),
                                           QStringLiteral("2030-01-02 00:00:00"), &lines));
    EXPECT_EQ(none.Texts(), QStringList{QStringLiteral("交班的时间区间：2030-01-01 00:00:00至2030-01-02 00:00:00"
                                                       "里面没有找到可以打印的数据，请重新操作！")});
}

// A rebuild replaces the unprinted rows of all tills, so an interval held by another till goes
// stale: the first ends at 20:00:01, the second at 20:00:31, and only the second can still be
// confirmed.
TEST_F(Handover, ARebuildByAnotherTillRefusesTheOlderConfirmation) {
    AddBill(dm->conn, {.dh = QStringLiteral("F001"), .zdje = 10});
    ModalScript script;
    QString s1, e1, s2, e2;
    report::SplitInterval(Build(), &s1, &e1);
    qclock::SetNow(kNow.addSecs(30));
    AddBill(dm->conn, {.dh = QStringLiteral("F002"), .zdje = 5, .jzsj = kNow.addSecs(10)});
    // A copy of the session that differs only in its till name, standing for a second till that
    // counts the same set of bills.
    TillSession other = Session();
    other.TillName = QStringLiteral("POS2");
    report::SplitInterval(report::BuildShiftRecords(dm->conn, other, QStringLiteral("all")), &s2, &e2);
    EXPECT_FALSE(report::ConfirmShift(dm->conn, Session(), s1, e1, QStringLiteral("all"), true));
    EXPECT_EQ(script.Texts().last(), QStringLiteral("交接班数据已被其他收银机重新统计，请重新统计后再交接班。"));
    // A refusal has to leave everything as it was: no bill marked and nothing queued for upload.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from yy where qjbs=1")), QStringLiteral("0"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from DataUpload")), QStringLiteral("0"));
    // the newer one goes through, marks both bills and queues its interval
    EXPECT_TRUE(report::ConfirmShift(dm->conn, other, s2, e2, QStringLiteral("all"), true));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from yy where qjbs=1")), QStringLiteral("2"));
    // The queued entry carries the interval in bh and mc, and the till that confirmed, not the one
    // that counted first.
    EXPECT_EQ(Scalar(QStringLiteral("select TableName||'|'||cz||'|'||bh||'|'||mc||'|'||pcname from DataUpload")),
              QStringLiteral("syqjjl|修改|") + s2 + QLatin1Char('|') + e2 + QStringLiteral("|POS2"));
    // Both bills share till, date and cashier, so they are one row.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from syqjjl where qr='已打印'")), QStringLiteral("1"));
    // the next handover starts where this one ended
    qclock::SetNow(kNow.addSecs(60));
    // A bill is needed here, since a build that finds nothing returns an empty string and would
    // show no start.
    AddBill(dm->conn, {.dh = QStringLiteral("F003"), .zdje = 1, .jzsj = kNow.addSecs(45)});
    EXPECT_TRUE(Build().startsWith(e2 + QLatin1Char('/')));
}

// A bill stamped inside the interval but written after the build read the
// bills is in none of the rows: the confirmation refuses rather than mark it.
TEST_F(Handover, ABillWrittenAfterTheBuildRefusesTheConfirmation) {
    AddBill(dm->conn, {.dh = QStringLiteral("G001"), .zdje = 10});
    ModalScript script;
    QString s, e;
    report::SplitInterval(Build(), &s, &e);
    // Stamped at 19:59:59, well inside the interval, so its time alone cannot tell that the count
    // missed it.
    AddBill(dm->conn, {.dh = QStringLiteral("G002"), .zdje = 5, .jzsj = kNow.addSecs(-1)});
    EXPECT_FALSE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), true));
    EXPECT_EQ(script.Texts().last(), QStringLiteral("交接班期间有新的账单入账，请重新统计后再交接班。"));
    EXPECT_EQ(Count("select count(*) from yy where qjbs=1"), 0);
    EXPECT_EQ(Count("select count(*) from syqjjl where qr='已打印'"), 0);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
    // built again, both bills are counted and handed over
    report::SplitInterval(Build(), &s, &e);
    EXPECT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), true));
    EXPECT_EQ(Count("select count(*) from yy where qjbs=1"), 2);
}

// ---- close-out

class Closeout : public Handover {
protected:
    QString BuildC(const QString &till = QStringLiteral("all")) { return report::BuildCloseout(dm->conn, Session(), till); }
};

// Zero and null both mean not handed over. Null needs its own pass because in SQL a comparison
// with null is never true, so a plain test for 0 or for not 1 would overlook such a bill.
TEST_F(Closeout, RefusedWhileABillIsNotHandedOverWhetherItsMarkIsZeroOrNull) {
    for (const char *mark : {"0", "null"}) {
        Exec(QStringLiteral("delete from yy"));
        // An old unprinted row, to show that the build removes it even when it then refuses.
        Exec(QStringLiteral("insert into jsgz (gzsj1,gzsj2,qr) values (:a,:a,'未打印')"), {{QStringLiteral("a"), kNow.addDays(-3)}});
        AddBill(dm->conn, {.dh = QStringLiteral("G001"), .zdje = 10});
        AddBill(dm->conn, {.dh = QStringLiteral("G002"), .zdje = 10});
        Exec(QStringLiteral("update yy set qjbs=1"));
        // The mark is pasted in as SQL text, so that null arrives as the keyword and not as a
        // string.
        Exec(QStringLiteral("update yy set qjbs=%1 where dh='G002'").arg(QLatin1String(mark)));
        ModalScript script;
        EXPECT_TRUE(BuildC().isEmpty()) << mark;
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("还有账单未进行交班结算，请先全部交班再进行日结处理。")}) << mark;
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from jsgz")), QStringLiteral("0")) << mark;
    }
}

// The cash refund of 2 belongs to a bill paid by WeChat, yet it comes off the cash: 10 + 50 - 2 =
// 58, while WeChat stays at 20. Profit is 3 + 5 = 8.
TEST_F(Closeout, FiguresReportAndOneUnprintedRowAfterTwoBuilds) {
    AddBill(dm->conn, {.dh = QStringLiteral("H001"), .zdje = 10, .lirun = 3});
    AddBill(dm->conn, {.dh = QStringLiteral("H002"), .zdje = 20, .zfs1 = QStringLiteral("微信"), .skr = QStringLiteral("李四"),
                       .xjtk = 2, .lirun = 5});
    Recharge(QStringLiteral("POS1"), QStringLiteral("20261211"), QStringLiteral("张三"), 50, QStringLiteral("现金"),
             QDateTime(QDate(2026, 12, 11), QTime(13, 0, 0)));
    CashBook(QStringLiteral("POS1"), QStringLiteral("张三"), QStringLiteral("支出"), 15, QDateTime(QDate(2026, 12, 11), QTime(13, 0, 0)));
    Exec(QStringLiteral("update yy set qjbs=1"));
    ModalScript script;
    ASSERT_FALSE(BuildC().isEmpty());
    // The second build ends one second after its own time, at 20:00:06, and its row takes the
    // place of the first.
    qclock::SetNow(kNow.addSecs(5));
    const QString iv = BuildC();
    EXPECT_EQ(iv, kFirst + QStringLiteral("/2026-12-12 20:00:06"));
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from jsgz where qr='未打印'")), QStringLiteral("1"));
    // zensong stays 0 although the recharge carried a gift of 5: that gift is printed under 会员卡赠送,
    // whereas zensong is not affected by it.
    const struct {
        const char *column;
        double value;
    } figures[] = {{"yye", 30}, {"zds", 2}, {"xj", 10 + 50 - 2}, {"hycz", 50}, {"zlr", 8}, {"rczc", 15}, {"xjtk", 2},
                   {"zfm1", 58}, {"zfm5", 20}, {"zfm2", 0}, {"zensong", 0}};
    for (const auto &f : figures)
        EXPECT_DOUBLE_EQ(Scalar(QStringLiteral("select %1 from jsgz").arg(QLatin1String(f.column))).toDouble(), f.value) << f.column;
    // The date is the day of the count, not the bills' 20261211. Joining with null would make the
    // whole text null, so the match also shows that the unused slot 2 holds an empty string.
    EXPECT_EQ(Scalar(QStringLiteral("select sy||'|'||pcname||'|'||rqs||'|'||zfs1||'|'||zfs2||'|'||zfs5 from jsgz")),
              QStringLiteral("张三;李四|all|20261212|现金||微信"));
    QString s, e;
    report::SplitInterval(iv, &s, &e);
    report::Lines lines;
    ASSERT_TRUE(report::RenderCloseoutReport(dm->conn, Session(), s, e, &lines));
    const QStringList want = {
        QStringLiteral("   日结报表"), QStringLiteral("分店：江南店"), QStringLiteral("统计时段："), QStringLiteral("从：") + s,
        QStringLiteral("到：") + e, QStringLiteral("收银员：张三;李四"), QStringLiteral("营业额：30元"), QStringLiteral("账单数：2张"),
        QStringLiteral("抹零额：0元"), QStringLiteral("会员卡充值：50元"), QStringLiteral("会员卡赠送：5元"), QStringLiteral("退餐额：0元"),
        QStringLiteral("总利润：8元"), QStringLiteral("免单赠送：0元"), report::LongSeparator(), QStringLiteral("收款来源："),
        QStringLiteral("现金：58元"), QStringLiteral("微信：20元"), report::LongSeparator(), QStringLiteral("日常收支："),
        QStringLiteral("日常支出：15元"), QStringLiteral("日常收入：0元"), report::LongSeparator(), QStringLiteral("打印：管理员"),
        QStringLiteral("时间：2026-12-12 20:00:06"), report::LongSeparator()};
    EXPECT_EQ(report::Texts(lines), want);
    EXPECT_TRUE(report::MarkCloseoutPrinted(dm->conn, Session(), s, e, false));
    // The first call used up the unprinted row, so a repeat finds none for this interval and is
    // refused with the same message as after a rebuild.
    EXPECT_FALSE(report::MarkCloseoutPrinted(dm->conn, Session(), s, e, false));
    EXPECT_EQ(script.Texts().last(), QStringLiteral("日结数据已被其他收银机重新统计，请重新统计后再日结。"));
}

// For all tills the start is the latest end of any printed close-out, here 12:00 from POS2, and
// the bill of 11:00 falls before it. For POS1 alone its own end of 10:00 counts, and the same bill
// is inside.
TEST_F(Closeout, NoBillsAndTheStartOfAllAgainstOneTill) {
    const QDateTime pos1Last(QDate(2026, 12, 12), QTime(10, 0, 0)), pos2Last(QDate(2026, 12, 12), QTime(12, 0, 0));
    Exec(QStringLiteral("insert into jsgz (gzsj1,gzsj2,pcname,qr) values (:a,:a,'POS1','已打印'),(:b,:b,'POS2','已打印')"),
         {{QStringLiteral("a"), pos1Last}, {QStringLiteral("b"), pos2Last}});
    AddBill(dm->conn, {.dh = QStringLiteral("J001"), .zdje = 10, .jzsj = QDateTime(QDate(2026, 12, 12), QTime(11, 0, 0))});
    Exec(QStringLiteral("update yy set qjbs=1"));
    {
        ModalScript script;
        EXPECT_TRUE(BuildC().isEmpty());
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("归账时间区间从：2026-12-12 12:00:00\r\n到") + kEndText +
                                              QStringLiteral("\r\n之间没有发生任何营业信息。")});
    }
    qclock::SetNow(kNow);
    ModalScript script;
    EXPECT_EQ(BuildC(QStringLiteral("POS1")), QStringLiteral("2026-12-12 10:00:00/") + kEndText);
    // Seven characters are exactly "POS1|10"; cutting there ignores the decimals that may follow
    // the amount.
    EXPECT_EQ(Scalar(QStringLiteral("select pcname||'|'||yye from jsgz where qr='未打印'")).left(7), QStringLiteral("POS1|10"));
}

// A bill stamped inside the close-out's interval but written after its build
// is in no figure of the row: marking it printed is refused until rebuilt.
TEST_F(Closeout, ABillWrittenAfterTheBuildRefusesThePrintedMark) {
    AddBill(dm->conn, {.dh = QStringLiteral("L001"), .zdje = 10});
    Exec(QStringLiteral("update yy set qjbs=1"));
    ModalScript script;
    QString s, e;
    report::SplitInterval(BuildC(), &s, &e);
    AddBill(dm->conn, {.dh = QStringLiteral("L002"), .zdje = 5, .jzsj = kNow});
    // The late bill is marked as handed over too, so the refusal can only be due to its missing
    // from the count. The rebuild below needs the mark as well, or it would refuse in turn.
    Exec(QStringLiteral("update yy set qjbs=1"));
    EXPECT_FALSE(report::MarkCloseoutPrinted(dm->conn, Session(), s, e, true));
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("日结期间有新的账单入账，请重新统计后再日结。")});
    EXPECT_EQ(Count("select count(*) from jsgz where qr='已打印'"), 0);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
    report::SplitInterval(BuildC(), &s, &e);
    EXPECT_TRUE(report::MarkCloseoutPrinted(dm->conn, Session(), s, e, true));
    // The rebuilt row replaced the first, so the table holds one row, with both bills in it.
    EXPECT_EQ(Scalar(QStringLiteral("select zds||'|'||qr from jsgz")), QStringLiteral("2|已打印"));
}

}  // namespace
