// The console's statistics pages on a seeded range: every list, the payment
// filter with its total, the card filter, the chart, a bill's lines, the
// refusal of a reversed range and the purchase summary of this till only.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <QSet>
#include <QTest>

#include "BackOfficeFixture.h"
#include "backoffice/ConsoleStatisticsPage.h"
#include "backoffice/BackOfficeConsole.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "reports/DayFixture.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/GridExport.h"
#include "ui/WindowRegistry.h"

using namespace dayfx;

namespace {
// Decodes a literal as UTF-8, so the Chinese text in this file survives whatever the local 8-bit
// encoding is. Plain ASCII names go through fromLatin1 instead.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The evening after the last seeded day, so the seeded bills of the 9th to the 11th all lie in the
// past.
const QDateTime kNow(QDate(2026, 12, 12), QTime(20, 0, 0));

// Each test fills the tables, sets the dates with Range, runs a count on the board and then reads
// the result by data set number, through Keys, or from the grids and the label. A count reads the
// database as it is at that moment, so rows have to be inserted before it.
class ConsoleStatisticsPages : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        // The clock is fixed before the window is created, so the pages see this time from the
        // start.
        qclock::SetNow(kNow);
        // Purchase summary and chart rows carry a till name. Rows the tests store for POS2 must
        // stay out of what POS1 shows.
        Session().TillName = QStringLiteral("POS1");
        Session().StoreId = QStringLiteral("001");
        Session().MemberDbChoice = S("使用本地数据库");
        // The cast gives null when the window is of another type; the assertion then ends SetUp
        // before console is used, and the test body does not run.
        console = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
        ASSERT_NE(console, nullptr);
        board = ConsoleStatistics::Of(console);
        console->Page(QStringLiteral("TSxsmx"))->ShellShown();
        // Replaces the payment methods by a known three, which fixes the entries of the payment
        // filter and the bars the chart can have.
        Exec(QStringLiteral("delete from zffs"));
        int id = 0;
        // The ids are padded to two digits: 01, 02, 03.
        for (const char *m : {"现金", "微信", "支付宝"})
            Exec(QStringLiteral("insert into zffs (id,zffs) values (:id,:m)"),
                 {{QStringLiteral("id"), QStringLiteral("%1").arg(++id, 2, 10, QLatin1Char('0'))}, {QStringLiteral("m"), S(m)}});
        // Has to follow the inserts above, since it is Reset that refills the payment filter from
        // the new methods.
        board->Reset();
    }
    void TearDown() override {
        // A null time takes the place of kNow, so the fixed time does not outlast the test.
        qclock::SetNow(QDateTime());
        BackOfficeTest::TearDown();
    }
    // Moves the two date edits and nothing more: the lists keep their rows until a count is run.
    void Range(const QDate &a, const QDate &b) {
        board->statisticsFromDate->setDate(a);
        board->statisticsToDate->setDate(b);
    }
    // Gives one column of a data set, row by row, as trimmed text, so padding in a column cannot
    // upset a comparison. A set that was never read and a set without rows both give an empty
    // list; where the difference matters, ask Active() as the lazy test does.
    QStringList Keys(int set, const char *field) {
        QStringList out;
        TADODataSet *ds = board->Sets->Set(set);
        if (!ds->Active()) return out;
        for (int i = 0; i < ds->RecordCount(); ++i) out << ds->Value(i, QString::fromLatin1(field)).toString().trimmed();
        return out;
    }
    // Two days in range (10th, 11th) with a day before it; one bill with a
    // WeChat first leg, one with a WeChat second leg, one with a WeChat leg
    // of 0; lines of one bill; stock movements; member movements of two
    // cards; a shift record; a payment of each gateway.
    void Seed() {
        const QDateTime d10(QDate(2026, 12, 10), QTime(10, 0)), d11(QDate(2026, 12, 11), QTime(10, 0)),
            d09(QDate(2026, 12, 9), QTime(10, 0));
        // S1 is the one bill of the 10th, which lets a range of that single day be checked with
        // its total of 30.
        AddBill(dm->conn, {.dh = QStringLiteral("S1"), .rqs = QStringLiteral("20261210"), .zdje = 30, .jzsj = d10, .lirun = 9});
        // The bills of the 11th close a minute apart, at 10:01, 10:02 and 10:03, so their order in
        // the list is settled and a test can address them by row.
        AddBill(dm->conn, {.dh = QStringLiteral("S2"), .rqs = QStringLiteral("20261211"), .zdje = 20, .zfs1 = S("微信"),
                           .jzsj = d11.addSecs(60)});
        AddBill(dm->conn, {.dh = QStringLiteral("S3"), .rqs = QStringLiteral("20261211"), .zdje = 15, .zfs2 = S("微信"),
                           .zfm2 = 5, .jzsj = d11.addSecs(120)});
        // Names WeChat as its second method but pays nothing with it, so the WeChat filter must
        // pass it over.
        AddBill(dm->conn, {.dh = QStringLiteral("S4"), .rqs = QStringLiteral("20261211"), .zdje = 7, .zfs2 = S("微信"),
                           .zfm2 = 0, .jzsj = d11.addSecs(180)});
        // Lies a day before the range. Were it counted, the total would be 171 instead of 72.
        AddBill(dm->conn, {.dh = QStringLiteral("S0"), .rqs = QStringLiteral("20261209"), .zdje = 99, .jzsj = d09});
        // The sx values run against the order of insertion: 可乐 goes in first with 2, 薯条 second
        // with 1. A bill's lines shown in sx order therefore start with 薯条.
        for (const auto &[mc, sx] : {std::pair{"可乐", 2}, std::pair{"薯条", 1}})
            Exec(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,sl,jg,qr,pcname,sx) values (:id,'S2','20261211','000001',:mc,1,10,'已落单','POS1',:sx)"),
                 {{QStringLiteral("id"), QStringLiteral("L%1").arg(sx)}, {QStringLiteral("mc"), S(mc)}, {QStringLiteral("sx"), sx}});
        // One statement serves four tables. For kRh the second and third place holders add the
        // quantity 2 and the amount 12, which the purchase summary adds up; for the others they
        // vanish. Every row gets the same sj on the 10th, also those with rqs 20261209, so leaving
        // 690002 and 690004 out shows that rqs decides the range.
        for (const auto &[table, rqs, tm] : {std::tuple{"kRh", "20261210", "690001"}, std::tuple{"kRh", "20261211", "690001"},
                                             std::tuple{"kRh", "20261209", "690002"}, std::tuple{"kTh", "20261211", "690003"},
                                             std::tuple{"kTh", "20261209", "690004"}, std::tuple{"kPd", "20261210", "690005"},
                                             std::tuple{"kCl", "20261211", "690006"}})
            Exec(QStringLiteral("insert into %1 (rqs,bh,tm,mc,sj%2) values (:r,'000001',:tm,'货',:sj%3)")
                     .arg(QString::fromLatin1(table),
                          QString::fromLatin1(table) == QLatin1String("kRh") ? QStringLiteral(",rks,rke") : QString(),
                          QString::fromLatin1(table) == QLatin1String("kRh") ? QStringLiteral(",2,12") : QString()),
                 {{QStringLiteral("r"), QString::fromLatin1(rqs)}, {QStringLiteral("tm"), QString::fromLatin1(tm)},
                  {QStringLiteral("sj"), d10}});
        // another till's summary of the same range
        Exec(QStringLiteral("insert into kRhlj (rqs1,rqs2,tm,mc,rks,rke,pcname) values ('20261210','20261211','777','别的',1,1,'POS2')"));
        // The points exchange rows below store a card number without a name, so 会员K1 and 会员K2 in
        // that list have to come from this table.
        for (const char *kh : {"K1", "K2"})
            Exec(QStringLiteral("insert into hyk (kh,name) values (:k,:n)"), {{QStringLiteral("k"), QString::fromLatin1(kh)},
                                                                              {QStringLiteral("n"), S("会员") + QString::fromLatin1(kh)}});
        // Purchases and recharges share one table and differ in xz. With a row of each kind per
        // card, a list that ignored xz would show four rows instead of two.
        for (const auto &[xz, kh] : {std::pair{"消费", "K1"}, std::pair{"消费", "K2"}, std::pair{"充值", "K1"}, std::pair{"充值", "K2"}})
            Exec(QStringLiteral("insert into hykjl (xz,kh,rqs,sj,czkxf) values (:x,:k,'20261211',:sj,5)"),
                 {{QStringLiteral("x"), S(xz)}, {QStringLiteral("k"), QString::fromLatin1(kh)}, {QStringLiteral("sj"), d11}});
        for (const char *kh : {"K1", "K2"})
            Exec(QStringLiteral("insert into jfdhjl (rqs,sj,kh,djf,dhsp) values ('20261210',:sj,:k,10,'杯子')"),
                 {{QStringLiteral("k"), QString::fromLatin1(kh)}, {QStringLiteral("sj"), d10}});
        Exec(QStringLiteral("insert into syqjjl (rqs,qjsj1,qjsj2,sy,qr) values ('20261211',:a,:b,'张三','已打印')"),
             {{QStringLiteral("a"), d10}, {QStringLiteral("b"), d11}});
        // Both gateways share one table as well; the two payment lists must each pick their own
        // row by payxz.
        for (const auto &[xz, dh] : {std::pair{"微信", "W1"}, std::pair{"支付宝", "Z1"}})
            Exec(QStringLiteral("insert into paylist (payxz,rqs,paydh,pay_amount) values (:x,'20261211',:d,5)"),
                 {{QStringLiteral("x"), S(xz)}, {QStringLiteral("d"), QString::fromLatin1(dh)}});
    }
    // Both are set anew by SetUp for each test; the fixture does not delete them.
    Tszzx *console = nullptr;
    ConsoleStatistics *board = nullptr;
};

// The console is not shown here, so one count reads all the lists at once and no page has to be
// opened first.
TEST_F(ConsoleStatisticsPages, EveryListOfASeededRange) {
    Seed();
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    // Created before the count so that it collects the text of any message box the count raises;
    // the check after it expects none.
    ModalScript script;
    board->statisticsCountClicked();
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    // Each case names a data set, a column that tells its rows apart and the values expected in
    // order. Set 33 lists both purchases of 690001 singly, while set 34 merges them into one row.
    const struct {
        int set;
        const char *field;
        QStringList keys;
    } cases[] = {
        {29, "dh", {"S1", "S2", "S3", "S4"}},
        {31, "mc", {S("可乐"), S("薯条")}},
        {33, "tm", {"690001", "690001"}},
        {34, "tm", {"690001"}},  // this till's summary only
        {35, "tm", {"690003"}},
        {46, "tm", {"690005"}},
        {44, "tm", {"690006"}},
        {37, "kh", {"K1", "K2"}},
        {38, "kh", {"K1", "K2"}},
        {39, "name", {S("会员K1"), S("会员K2")}},
        {40, "sy", {S("张三")}},
        {41, "paydh", {"W1"}},
        {42, "paydh", {"Z1"}},
    };
    for (const auto &c : cases) EXPECT_EQ(Keys(c.set, c.field), c.keys) << c.set;
    // The two purchases of 2 within the range add up to 4; the one of the 9th stays out.
    EXPECT_EQ(board->Sets->Set(34)->Value(0, QStringLiteral("rks")).toDouble(), 4);
    // 30 + 20 + 15 + 7, without the 99 of S0.
    EXPECT_EQ(board->salesTotalLabel->text(), S("销售总金额：72元"));
    // one day alone runs too
    Range(QDate(2026, 12, 10), QDate(2026, 12, 10));
    board->statisticsCountClicked();
    // With both dates on the 10th the day itself still belongs to the range: both ends are
    // inclusive.
    EXPECT_EQ(Keys(29, "dh"), QStringList{QStringLiteral("S1")});
    EXPECT_EQ(board->salesTotalLabel->text(), S("销售总金额：30元"));
    // an empty range has no total
    Range(QDate(2026, 11, 1), QDate(2026, 11, 2));
    board->statisticsCountClicked();
    // Without bills the label is blank; it does not read 0元.
    EXPECT_TRUE(board->salesTotalLabel->text().isEmpty());
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

// 进货明细 marks a purchase still on the pending list, 进货汇总 keeps its
// sums and shows the pending part apart, 盘点明细 shows a shortfall and a
// surplus with the book stock beside each count.
TEST_F(ConsoleStatisticsPages, StockPagesTellPendingPurchasesAndShortfallFromSurplus) {
    const QDateTime d11(QDate(2026, 12, 11), QTime(10, 0));
    // Runs on through both loops, so the four rows lie one second apart and the order of each list
    // is settled.
    int n = 0;
    // One confirmed and one pending purchase of the same article: the detail list must keep them
    // apart, the summary must join them.
    for (const auto &[rks, rke, qr] : {std::tuple{24, 72, "已确认"}, std::tuple{6, 18, "未确认"}})
        Exec(QStringLiteral("insert into kRh (rqs,bh,tm,mc,rks,rkdj,rke,sj,pcname,qr) "
                            "values ('20261211','000010','690010','雪碧',:q,3,:a,:sj,'POS1',:qr)"),
             {{QStringLiteral("q"), rks}, {QStringLiteral("a"), rke}, {QStringLiteral("sj"), d11.addSecs(++n)},
              {QStringLiteral("qr"), S(qr)}});
    // The shortfall has a count below the book stock, 10 against 12, and the surplus one above it,
    // 25 against 24. cs stores the difference without a sign, so the direction can be read from
    // pypk alone.
    for (const auto &[mc, kcq, kcy, pypk] : {std::tuple{"可口可乐", 12, 10, "盘亏"}, std::tuple{"雪碧", 24, 25, "盘盈"}})
        Exec(QStringLiteral("insert into kPd (rqs,bh,tm,mc,kcq,kcy,pypk,cs,sj,qr) values ('20261211','000009','690009',:mc,:q,:y,:p,:cs,:sj,'已确认')"),
             {{QStringLiteral("mc"), S(mc)}, {QStringLiteral("q"), kcq}, {QStringLiteral("y"), kcy}, {QStringLiteral("p"), S(pypk)},
              {QStringLiteral("cs"), std::abs(kcy - kcq)}, {QStringLiteral("sj"), d11.addSecs(++n)}});
    Range(QDate(2026, 12, 11), QDate(2026, 12, 11));
    ModalScript script;
    board->statisticsCountClicked();
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    // Flattens the chosen columns row by row: two rows with three fields give six numbers, the
    // first three from the first row. It does not ask whether the set is open, so it belongs after
    // a count.
    auto numbers = [&](int set, std::initializer_list<const char *> fields) {
        QList<double> out;
        TADODataSet *ds = board->Sets->Set(set);
        for (int i = 0; i < ds->RecordCount(); ++i)
            for (const char *f : fields) out << ds->Value(i, QString::fromLatin1(f)).toDouble();
        return out;
    };
    // The rows store their state in qr; the list offers it under the name zt.
    EXPECT_EQ(Keys(33, "zt"), (QStringList{S("已确认"), S("未确认")}));
    // The sums include the pending purchase, 24 + 6 = 30 and 72 + 18 = 90, and the pending part of
    // 6 and 18 is given again in columns of its own.
    EXPECT_EQ(numbers(34, {"rks", "rke", "wrks", "wrke"}), (QList<double>{30, 90, 6, 18}));
    EXPECT_EQ(Keys(46, "mc"), (QStringList{S("可口可乐"), S("雪碧")}));
    EXPECT_EQ(Keys(46, "pypk"), (QStringList{S("盘亏"), S("盘盈")}));
    EXPECT_EQ(numbers(46, {"kcq", "kcy", "cs"}), (QList<double>{12, 10, 2, 24, 25, 1}));
}

TEST_F(ConsoleStatisticsPages, PaymentFilterListsAndSumsOnlyNonzeroLegsOfThatMethod) {
    Seed();
    // The dates must stand before the filter is touched, because changing the filter already runs
    // a count.
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    ModalScript script;
    board->paymentFilter->setCurrentText(S("微信"));  // a change runs "统计"
    // S2 pays with WeChat in its first leg and S3 in its second; S1 has no WeChat leg and that of
    // S4 is 0.
    EXPECT_EQ(Keys(29, "dh"), (QStringList{QStringLiteral("S2"), QStringLiteral("S3")}));
    // The total takes whole bills, 20 + 15 = 35, not the WeChat legs, which would give 20 + 5 =
    // 25.
    EXPECT_EQ(board->salesTotalLabel->text(), S("销售总金额：35元"));
    board->paymentFilter->setCurrentText(S("全部"));
    EXPECT_EQ(Keys(29, "dh").size(), 4);
    // refilling the filter runs nothing and starts at "全部"
    board->salesTotalLabel->setText(QStringLiteral("x"));
    // The label was given a mark just before, so finding it empty afterwards proves that Reset
    // cleared it.
    board->Reset();
    EXPECT_EQ(board->paymentFilter->currentText(), S("全部"));
    // 全部 and the three methods from SetUp. Reset has run twice by now, so a refill that appended
    // to the old entries would show here.
    EXPECT_EQ(board->paymentFilter->count(), 4);
    EXPECT_TRUE(board->salesTotalLabel->text().isEmpty());
}

TEST_F(ConsoleStatisticsPages, CardNarrowsTheMemberListsAndAnEmptyCardShowsAll) {
    Seed();
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    ModalScript script;
    QLineEdit *edit = board->cardNumberEdit;
    ASSERT_NE(edit, nullptr);
    // Sent as single key strokes because the edit drops unwanted characters as they are typed;
    // setting the text directly would not press any keys.
    QTest::keyClicks(edit, QStringLiteral("K2-#"));
    EXPECT_EQ(edit->text(), QStringLiteral("K2"));  // other keys dropped
    // No count has been run yet in this test: Return in the card edit fills the lists by itself.
    QTest::keyClick(edit, Qt::Key_Return);
    for (int set : {37, 38, 39}) EXPECT_EQ(Keys(set, "kh"), QStringList{QStringLiteral("K2")}) << set;
    edit->clear();
    board->statisticsCountClicked();
    // An empty card is no error for the count button: both cards come back and no message appears.
    // Only Return insists on a number, as the next steps show.
    for (int set : {37, 38, 39}) EXPECT_EQ(Keys(set, "kh").size(), 2) << set;
    EXPECT_TRUE(script.Texts().isEmpty());
    // Enter on an empty edit, then on an unknown card
    QTest::keyClick(edit, Qt::Key_Return);
    // The Return before this met an empty edit. K9 is typed in the permitted form but has no row
    // in hyk, which leads to the second message.
    QTest::keyClicks(edit, QStringLiteral("K9"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The script keeps the texts in the order they came up. None had been recorded before the two
    // Returns, so these are exactly theirs.
    EXPECT_EQ(script.Texts(), (QStringList{S("请输入会员卡号查询。"), S("没有找到相关会员卡信息。")}));
    // After the unknown card the edit is emptied, ready for the next number.
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(ConsoleStatisticsPages, ChartHasOneBarPerRowNumberedFromOne) {
    Seed();
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    // another till's rows keep their own numbers
    Exec(QStringLiteral("insert into tchart1 (id,rqs1,rqs2,mc,mc2,sl,je,pcname) values (1,'20261210','20261211','x','x',0,1,'POS2')"));
    board->statisticsCountClicked();
    // The other till's row has id 1 as well. Numbers of 1, 2, 3, 4 without a gap or a double show
    // that it neither appears nor shifts this till's numbering.
    const QStringList ids = Keys(32, "id");
    QStringList expected;
    for (int i = 1; i <= ids.size(); ++i) expected << QString::number(i);
    EXPECT_EQ(ids, expected);
    // sales, cash, WeChat (支付宝 took nothing: no bar), profit
    EXPECT_EQ(Keys(32, "mc"), (QStringList{S("销售金额"), S("现金结账"), S("微信结账"), S("利润金额")}));
    const auto bars = board->ChartBars();
    // Has to stop the test on a mismatch, since the loop below uses one index for the bars, the
    // labels and the rows of the set.
    ASSERT_EQ(bars.size(), ids.size());
    const QStringList labels = Keys(32, "mc2");
    for (int i = 0; i < bars.size(); ++i) {
        EXPECT_EQ(bars[i].first, labels[i]);
        EXPECT_DOUBLE_EQ(bars[i].second, board->Sets->Set(32)->Value(i, QStringLiteral("je")).toDouble());
    }
    EXPECT_EQ(bars[0].second, 72);
}

TEST_F(ConsoleStatisticsPages, ABillsLinesOnClickAndAReversedRangeRefused) {
    Seed();
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    ModalScript script;
    board->statisticsCountClicked();
    // Rows count from 0 in closing order, so row 1 is S2, the bill that has lines.
    board->billGridClicked(1);  // S2
    // 薯条 has sx 1 and comes first although it was inserted last.
    EXPECT_EQ(Keys(30, "mc"), (QStringList{S("薯条"), S("可乐")}));
    // Clicking a bill without lines must clear those of the bill clicked before, or they would
    // seem to belong to S1.
    board->billGridClicked(0);  // S1 has no line
    EXPECT_TRUE(Keys(30, "mc").isEmpty());

    Range(QDate(2026, 12, 11), QDate(2026, 12, 10));
    board->statisticsCountClicked();
    EXPECT_EQ(script.Texts(), QStringList{S("统计开始日期不能迟于结束日期。")});
    // The range is refused before anything is read again, so the four bills of the last good count
    // remain.
    EXPECT_EQ(Keys(29, "dh").size(), 4);  // the lists stay as they were
}

TEST_F(ConsoleStatisticsPages, EveryListHasItsExportButton) {
    // The same thirteen lists that the first test checks by number. value() gives null for an
    // unknown name, so a renamed grid fails here by name.
    for (const char *g : {"billGrid", "rankingGrid", "purchaseGrid", "purchaseSummaryGrid", "supplierReturnGrid", "stocktakeGrid", "writeOffGrid",
                          "memberPurchaseGrid", "memberRechargeGrid", "pointsExchangeGrid", "shiftGrid", "wechatPaymentGrid", "alipayPaymentGrid"}) {
        EXPECT_NE(board->Grids.value(QString::fromLatin1(g)), nullptr) << g;
        EXPECT_NE(board->ExportButtons.value(QString::fromLatin1(g)), nullptr) << g;
    }
    // Rules out further buttons: the chart and the lines of a bill have none in this table.
    EXPECT_EQ(board->ExportButtons.size(), 13);
}

TEST_F(ConsoleStatisticsPages, PicturesOfThePagesWithData) {
    Seed();
    // Fills the bill list for the picture. Every third bill, from T00 on, is paid with 支付宝. The
    // remainder keeps the minute valid: i = 9 gives 63 % 60 = 3, so T09 closes at 15:03.
    for (int i = 0; i < 12; ++i)
        AddBill(dm->conn, {.dh = QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0')), .rqs = QStringLiteral("20261211"),
                           .zdje = 12.5 + i * 3, .zfs1 = i % 3 ? S("现金") : S("支付宝"),
                           .jzsj = QDateTime(QDate(2026, 12, 11), QTime(11 + i / 2, (i * 7) % 60)), .lirun = 4});
    Session().UserName = S("张店长");
    Session().StoreName = S("江南店");
    ModalScript script;
    script.SetDefault(0);
    console->show();
    auto save = [this](const char *name) {
        SavePicture(console->DesignSurface(), QStringLiteral("backoffice-console-statistics-") + QString::fromLatin1(name));
    };
    // The page has to be open before the count, because on a visible console a count reads the
    // lists of the page shown.
    console->ClickButton(QStringLiteral("bt6"));
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    board->statisticsCountClicked();
    board->billGridClicked(1);
    // The click above loads the lines of S2; this marks the same row in the grid, so the picture
    // shows which bill they belong to.
    board->Grids.value(QStringLiteral("billGrid"))->selectRow(1);
    save("bills");
    // No further count is needed for the other pages: each reads its lists for the counted range
    // when its button brings it up.
    console->ClickButton(QStringLiteral("bta26"));
    save("ranking");
    console->ClickButton(QStringLiteral("bta27"));
    save("chart");
    console->ClickButton(QStringLiteral("bta28"));
    save("stock");
    console->ClickButton(QStringLiteral("bta29"));
    save("members");
    console->ClickButton(QStringLiteral("bta30"));
    save("shifts");
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    console->close();
}

// What every list, the chart and the total show for a range: names sold
// under two codes or categories, unsettled and zero lines, two-leg bills,
// member bills and bills outside the range.
TEST_F(ConsoleStatisticsPages, ShownFiguresOfARange) {
    Seed();
    const QDateTime d10(QDate(2026, 12, 10), QTime(18, 30, 5));
    // zdje and ssje differ on purpose, 12.35 against 12.3, so the figures below tell which of the
    // two is used. The two legs, 8.3 + 4, add up to ssje.
    AddBill(dm->conn, {.dh = QStringLiteral("S5"), .rqs = QStringLiteral("20261210"), .zdje = 12.35, .ssje = 12.3, .zfs1 = S("支付宝"),
                       .zfm1 = 8.3, .zfs2 = S("现金"), .zfm2 = 4, .skr = S("李四"), .jzsj = d10, .lirun = 2.5});
    // Fills the card and payment text columns of the bill grid, which stay blank for the other
    // bills.
    Exec(QStringLiteral("update yy set hyk='K1', zfxs='支付宝+现金' where dh='S5'"));
    struct Line {
        const char *id, *dh, *rqs, *bh, *mc, *dw, *bm;
        double sl, jg;
        const char *qr;
    };
    // M1 to M3 must be merged by name with the seeded lines, M4 to M6 must be left out, each for a
    // different reason.
    const Line lines[] = {
        {"M1", "S5", "20261210", "000009", "可乐", "罐", "冷饮", 2, 7, "已落单"},   // 可乐 under a second code
        {"M2", "S5", "20261210", "000003", "汉堡", "个", "主食", 1.5, 18.75, "已落单"},
        {"M3", "S5", "20261210", "000004", "汉堡", "份", "套餐", 1, 20, "已落单"},   // same name, later code
        {"M4", "S1", "20261210", "000005", "鸡翅", "对", "小食", 3, 30, "未落单"},  // not settled
        {"M5", "S1", "20261210", "000006", "蛋挞", "个", "小食", 0, 6, "已落单"},   // nothing sold
        {"M6", "S0", "20261209", "000007", "奶茶", "杯", "饮品", 4, 40, "已落单"},  // before the range
    };
    for (const Line &l : lines)
        Exec(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,dw,bm,sl,jg,qr,pcname,sx) values (:id,:dh,:rqs,:bh,:mc,:dw,:bm,:sl,:jg,:qr,'POS1',1)"),
             {{QStringLiteral("id"), QString::fromLatin1(l.id)}, {QStringLiteral("dh"), QString::fromLatin1(l.dh)},
              {QStringLiteral("rqs"), QString::fromLatin1(l.rqs)}, {QStringLiteral("bh"), QString::fromLatin1(l.bh)},
              {QStringLiteral("mc"), S(l.mc)}, {QStringLiteral("dw"), S(l.dw)}, {QStringLiteral("bm"), S(l.bm)},
              {QStringLiteral("sl"), l.sl}, {QStringLiteral("jg"), l.jg}, {QStringLiteral("qr"), S(l.qr)}});
    // Gives 可乐 of code 000001 the category 饮品, while M1 sells it as 冷饮 under 000009. The ranking
    // must settle on one of them.
    Exec(QStringLiteral("update cp set dw='瓶', bm='饮品' where dh='S2'"));
    // A second article for the purchase summary, with an amount that is not whole.
    Exec(QStringLiteral("insert into kRh (rqs,bh,tm,mc,rks,rke,sj) values ('20261211','000002','690009','薯片',3,7.5,:sj)"),
         {{QStringLiteral("sj"), d10}});
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    ModalScript script;
    board->statisticsCountClicked();
    // the cells each grid shows, row by row
    auto shown = [this](const char *grid) {
        // Reads what the user sees: display texts of the visible columns, joined by bars. An
        // unknown grid gives no rows, so the comparison fails without a null pointer being used.
        // Covers just the rows the model has loaded, which suffices for lists this short.
        QStringList rows;
        QTableView *g = board->Grids.value(QString::fromLatin1(grid));
        if (!g) return rows;
        const QAbstractItemModel *m = g->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                if (!g->isColumnHidden(c)) cells << m->data(m->index(r, c), Qt::DisplayRole).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    // S5 closes on the evening of the 10th and so stands between S1 and S2. Its amount is ssje,
    // 12.3.
    EXPECT_EQ(shown("billGrid"), (QStringList{S("S1|2026-12-10 10:00:00|30|||张三"), S("S5|2026-12-10 18:30:05|12.3|K1|支付宝+现金|李四"),
                                               S("S2|2026-12-11 10:01:00|20|||张三"), S("S3|2026-12-11 10:02:00|15|||张三"),
                                               S("S4|2026-12-11 10:03:00|7|||张三")}));
    // 可乐 is 1 + 2 sold for 10 + 7, 汉堡 1.5 + 1 for 18.75 + 20. The category comes from the lowest
    // code: 000001 for 可乐, 000003 for 汉堡. The order follows the quantity, since by amount 汉堡 with
    // 38.75 would lead.
    EXPECT_EQ(shown("rankingGrid"), (QStringList{S("可乐|3|17|饮品"), S("汉堡|2.5|38.75|主食"), S("薯条|1|10|饮品")}));
    // nothing of them pending: the two pending columns stay empty
    EXPECT_EQ(shown("purchaseSummaryGrid"), (QStringList{S("690001|货|4|24||"), S("690009|薯片|3|7.5||")}));
    // The 72 of the seeded bills plus ssje of S5, 12.3. The sales bar of the chart takes zdje
    // instead and reaches 84.35.
    EXPECT_EQ(board->salesTotalLabel->text(), S("销售总金额：84.3元"));
    QStringList bars;
    for (const auto &[label, value] : board->ChartBars()) bars << label + QLatin1Char('=') + QString::number(value);
    // Cash is 30 from S1, 15 - 5 from S3, 7 from S4 and 4 from S5, together 51. WeChat is 20 + 5,
    // profit 9 + 2.5. Bills paid in two ways are thus split between the bars.
    EXPECT_EQ(bars, (QStringList{S("销售金额[84.35]=84.35"), S("现金结账[51]=51"), S("微信结账[25]=25"), S("支付宝结账[8.3]=8.3"),
                                 S("利润金额[11.5]=11.5")}));
    // one method: its bills and their total
    board->paymentFilter->setCurrentText(S("支付宝"));
    EXPECT_EQ(shown("billGrid"), QStringList{S("S5|2026-12-10 18:30:05|12.3|K1|支付宝+现金|李四")});
    // Again the whole bill, not just its 支付宝 leg of 8.3.
    EXPECT_EQ(board->salesTotalLabel->text(), S("销售总金额：12.3元"));
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

// The total under the bill list adds up exactly what the list shows: amounts
// to the ten-thousandth, bills without an amount left out, no total when no
// listed bill has one.
TEST_F(ConsoleStatisticsPages, TotalOfTheListedBills) {
    // The first case adds up to exactly 20 and must lose its trailing zeros; the second must keep
    // the fourth decimal. A missing amount is skipped, a negative one is subtracted: 5.5 - 1.25 =
    // 4.25.
    const struct {
        QList<QVariant> ssje;
        const char *label;
    } cases[] = {
        {{12.3456, 0.0001, 7.6543}, "销售总金额：20元"},
        {{0.1, 0.2, 0.3, 0.0004}, "销售总金额：0.6004元"},
        {{QVariant(), 5.5, -1.25}, "销售总金额：4.25元"},
        {{QVariant(), QVariant()}, ""},
        {{}, ""},
    };
    Range(QDate(2026, 12, 10), QDate(2026, 12, 10));
    ModalScript script;
    for (const auto &c : cases) {
        // Clears the bills of the case before, which would otherwise be added to this one.
        Exec(QStringLiteral("delete from yy"));
        int n = 0;
        // The amount travels as text with four decimals and is cast to numeric, so no binary
        // rounding reaches the column; a null stays null. zdje is 1 on each bill, so a total taken
        // from the wrong column would give 3 in the first case.
        for (const QVariant &v : c.ssje)
            Exec(QStringLiteral("insert into yy (dh,rqs,jzsj,zdje,ssje) values (:dh,'20261210',:sj,1,cast(:v as numeric))"),
                 {{QStringLiteral("dh"), QStringLiteral("T%1").arg(++n)},
                  {QStringLiteral("sj"), QDateTime(QDate(2026, 12, 10), QTime(9, n))},
                  {QStringLiteral("v"), v.isNull() ? QVariant() : QVariant(QString::number(v.toDouble(), 'f', 4))}});
        board->statisticsCountClicked();
        EXPECT_EQ(board->salesTotalLabel->text(), S(c.label)) << c.ssje.size();
    }
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

// A range of more bills than the grid reads at once: the grid shows the
// first page and reads on as it scrolls, in closing order (bills closed in
// the same second by number, bills without a closing time last); a click on
// a row read later opens its lines; the export and the total take every bill.
TEST_F(ConsoleStatisticsPages, ALongBillListIsReadAsItScrolls) {
    // Two full pages and a part of a third, so reading on happens more than once and ends on a
    // short page.
    const int bills = 2 * TADOQuery::kPageRows + 50;
    // Times fall as numbers rise, and the whole division by 3 puts up to three bills in one
    // second: 648, 649 and 650 all close at 09:00:00 and must come in that order. Every hundredth
    // bill has no closing time.
    Exec(QStringLiteral("insert into yy (dh,rqs,jzsj,zdje,ssje,skr) select 'B'||lpad(g::text,5,'0'), '20261210', "
                        "case when g%100=0 then null else timestamp '2026-12-10 09:00:00' + ((:n-g)/3) * interval '1 second' end, "
                        "1, 0.0001*g, 'x' from generate_series(1,:n) g"),
         {{QStringLiteral("n"), bills}});
    // The bill with a line closes 215 seconds after nine, near the end of the list, at row 641.
    // Its row is far beyond the first page.
    Exec(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,sl,jg,qr,pcname,sx) values ('L1','B00005','20261210','000001',:mc,1,10,'已落单','POS1',1)"),
         {{QStringLiteral("mc"), S("可乐")}});
    Range(QDate(2026, 12, 10), QDate(2026, 12, 10));
    ModalScript script;
    board->statisticsCountClicked();
    // Ties the test to a page of 300 rows: the total in the next check is written out for 650
    // bills and would be wrong for another page size.
    ASSERT_EQ(bills, 650);
    EXPECT_EQ(board->salesTotalLabel->text(), S("销售总金额：21.1575元"));  // 0.0001 * (1 + ... + 650)

    QTableView *grid = board->Grids.value(QStringLiteral("billGrid"));
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel *m = grid->model();
    // The total already covers all 650 bills while the grid has loaded no more than its first 300.
    EXPECT_EQ(m->rowCount(), TADOQuery::kPageRows);
    while (m->canFetchMore(QModelIndex())) m->fetchMore(QModelIndex());
    // A separate query gives the reference order. An ascending sort in PostgreSQL puts nulls last,
    // which is where the bills without a closing time belong.
    TADOQuery all(dm->conn);
    all.SetSQL(QStringLiteral("select dh from yy order by jzsj, dh"));
    all.Open();
    QStringList want, shown;
    for (int i = 0; i < all.RecordCount(); ++i) want << all.Value(i, 0).toString();
    for (int r = 0; r < m->rowCount(); ++r) shown << m->data(m->index(r, 0), Qt::DisplayRole).toString();
    EXPECT_EQ(shown, want);
    // The bills without a time are 100, 200 and so on to 600, sorted by number, so B00600 closes
    // the list.
    EXPECT_EQ(shown.last(), QStringLiteral("B") + QString::number(bills / 100 * 100).rightJustified(5, QLatin1Char('0')));

    // Takes the row from the reference list, so the click lands on a row that was loaded by
    // scrolling.
    board->billGridClicked(want.indexOf(QStringLiteral("B00005")));
    EXPECT_EQ(Keys(30, "mc"), QStringList{S("可乐")});

    board->statisticsCountClicked();
    EXPECT_EQ(m->rowCount(), TADOQuery::kPageRows) << "a new count starts at the first page";
    // Measured while the grid is back at 300 loaded rows, so the export cannot be relying on what
    // was scrolled.
    EXPECT_EQ(GridExportSource(grid).rows, bills) << "the export takes every bill";
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace

namespace {

using ConsoleStatisticsLazy = ConsoleStatisticsPages;

// With the console on screen a count reads the lists of the page shown; each
// other page reads its own when it comes on screen, once per count.
TEST_F(ConsoleStatisticsLazy, APageReadsItsListsWhenItIsShown) {
    Seed();
    ModalScript script;
    script.SetDefault(0);
    // Being visible is what makes the console read page by page; the tests that leave it hidden
    // get all lists from one count.
    console->show();
    console->ClickButton(QStringLiteral("bt6"));  // 销售明细
    Range(QDate(2026, 12, 10), QDate(2026, 12, 11));
    board->statisticsCountClicked();
    EXPECT_EQ(Keys(29, "dh").size(), 4);
    EXPECT_EQ(board->salesTotalLabel->text(), S("销售总金额：72元"));
    // Asks for Active() because Keys would give the same empty list for a set that was read and
    // had no rows.
    for (int set : {31, 32, 33, 37, 40, 41}) EXPECT_FALSE(board->Sets->Set(set)->Active()) << set;

    console->ClickButton(QStringLiteral("bta26"));  // 销售汇总
    EXPECT_EQ(Keys(31, "mc"), (QStringList{S("可乐"), S("薯条")}));
    console->ClickButton(QStringLiteral("bta29"));  // 会员明细
    EXPECT_EQ(Keys(37, "kh"), (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));

    // a later sale shows on the ranking page after the next count only, and
    // the page is read once per count
    Exec(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,sl,jg,qr,pcname,sx) values ('L9','S3','20261211','000002',:mc,5,50,'已落单','POS1',1)"),
         {{QStringLiteral("mc"), S("汉堡")}});
    console->ClickButton(QStringLiteral("bta26"));
    // Coming back to a page already read for this count shows its old rows; the new sale of 汉堡 is
    // not there yet.
    EXPECT_EQ(Keys(31, "mc"), (QStringList{S("可乐"), S("薯条")}));
    // Leaves the ranking page before counting, so that its list is read on the next visit and not
    // by the count itself.
    console->ClickButton(QStringLiteral("bta29"));
    board->statisticsCountClicked();
    console->ClickButton(QStringLiteral("bta26"));
    // Five pieces of 汉堡 put it ahead of the other two with one each.
    EXPECT_EQ(Keys(31, "mc"), (QStringList{S("汉堡"), S("可乐"), S("薯条")}));

    // the pages follow the range of the last count, not the dates as edited
    Range(QDate(2026, 12, 10), QDate(2026, 12, 10));
    console->ClickButton(QStringLiteral("bt6"));
    // The dates now name the 10th alone, which would leave one bill. Four show that the page still
    // uses the range of the last count.
    EXPECT_EQ(Keys(29, "dh").size(), 4);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    console->close();
}

// Lists longer than a page, of tables without a key and with equal times or
// amounts, come whole and once each as they scroll, in their order.
TEST_F(ConsoleStatisticsLazy, ListsLongerThanAPageComeWholeAndInOrder) {
    // One full page and 75 rows more, 375 in all, so a second read is needed.
    const int n = TADOQuery::kPageRows + 75;
    // member purchases all in one second; ranking amounts in steps of ten names
    Exec(QStringLiteral("insert into hykjl (xz,kh,rqs,sj,czkxf) select '消费', 'K'||g, '20261210', timestamp '2026-12-10 09:00:00', g "
                        "from generate_series(1,:n) g"),
         {{QStringLiteral("n"), n}});
    // The whole division makes groups of equal quantity: 1 to 9 sell 1, 10 to 19 sell 2, and so on
    // up to 370 to 375 with 38. The page border falls among such ties, where unstable ordering
    // would lose or repeat rows.
    Exec(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,sl,jg,qr,pcname,sx) select 'L'||g, 'S1', '20261210', lpad(g::text,6,'0'), "
                        "'P'||lpad(g::text,4,'0'), 1+g/10, 1, '已落单', 'POS1', 1 from generate_series(1,:n) g"),
         {{QStringLiteral("n"), n}});
    Range(QDate(2026, 12, 10), QDate(2026, 12, 10));
    ModalScript script;
    board->statisticsCountClicked();
    // Checks that a single page is loaded at first, then fetches the rest and returns one column.
    // It uses EXPECT because ASSERT would need a function without a return value.
    auto shownKeys = [this](const char *grid, int column) {
        QAbstractItemModel *m = board->Grids.value(QString::fromLatin1(grid))->model();
        EXPECT_EQ(m->rowCount(), TADOQuery::kPageRows) << grid;
        while (m->canFetchMore(QModelIndex())) m->fetchMore(QModelIndex());
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) out << m->data(m->index(r, column), Qt::DisplayRole).toString();
        return out;
    };
    const QStringList cards = shownKeys("memberPurchaseGrid", 1);
    EXPECT_EQ(cards.size(), n);
    // As many different cards as rows: together with the size check this means none is missing and
    // none comes twice.
    EXPECT_EQ(QSet<QString>(cards.begin(), cards.end()).size(), n);
    // most sold first, names in order within an amount
    QStringList want;
    // Builds the expected order independently of the database: quantities from 38 down to 1, and
    // within each the names by rising number, so P0370 comes first and P0009 last.
    for (int sold = 1 + n / 10; sold >= 1; --sold)
        for (int g = 1; g <= n; ++g)
            if (1 + g / 10 == sold) want << QStringLiteral("P%1").arg(g, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(shownKeys("rankingGrid", 0), want);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

}  // namespace
