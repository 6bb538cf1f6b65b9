// Refunds after checkout: the refund amounts, the quantity and money checks,
// the refund records, the shrunk lines and bill, member points and card
// money, stock, the change queue, refusals under the bill's lock, and a
// failure at each write step leaving everything as it was.
#include <QStringList>

#include "checkout/RefundFixture.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/NumFmt.h"
#include "ui/TouchUi.h"

using namespace refund;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
const QString kCard = QStringLiteral("会员卡");
const QString kCash = QStringLiteral("现金");
}  // namespace

// ---------------------------------------------------------------- amounts

TEST_F(RefundTest, RefundAmountOfEachKindOfLine) {
    // Each case is one sold line, the quantity to refund and the amount expected. In the second,
    // one of three at 10 with "8" gives 10 x 0.8 = 8, plus 1 and 0.5 of surcharge for that one
    // unit, 9.5 in all. The weighed cases carry surcharges per unit too, but a part of a weighed
    // line gives none of them back.
    struct Case {
        const char *what;
        double sl, dj, tcsl;
        const char *zk;
        bool weighed;
        double js, jsdj, dbjs, dbjsdj;
        double tcje;
    };
    const Case cases[] = {
        {"whole line: amount and surcharges", 2, 10, 2, "8", false, 2, 1, 1, 0.5, 16 + 2 + 1},
        {"part, discount, surcharges per unit", 3, 10, 1, "8", false, 3, 1, 1.5, 0.5, 8 + 1 + 0.5},
        {"weighed 1.5 refunding 0.5 at 8: no surcharge", 1.5, 20, 0.5, "8", true, 1, 1, 1, 1, 20 * 0.5 * 0.8},
        {"part, no discount", 3, 10, 2, "", false, 3, 1, 0, 0, 20 + 2},
        {"weighed part, no discount", 2.5, 4, 1, "", true, 0, 0, 0.5, 0.5, 4},
    };
    int i = 0;
    for (const Case &c : cases) {
        const QString dh = QStringLiteral("20261212%1").arg(++i, 4, 10, QLatin1Char('0'));
        // The 100 received matches none of the expected amounts, so a refund wrongly taken from
        // the bill instead of the line would show at once.
        SoldBill(dh, {{"ssje", 100.0}});
        // A zk of "8" means eight tenths of the price and an empty one means no discount. The
        // amount has to be passed in, since SoldLine would otherwise store quantity times price
        // with no discount.
        double jg = c.sl * c.dj * (QString::fromLatin1(c.zk).isEmpty() ? 1 : 0.8);
        SoldLine(dh, "01", "100001", c.sl, c.dj,
                 {{"zk", QString::fromLatin1(c.zk)}, {"ggfs", c.weighed ? S("称重") : S("常规规格")}, {"jg", jg},
                  {"js", c.js}, {"jsdj", c.jsdj}, {"dbjs", c.dbjs}, {"dbjsdj", c.dbjsdj}});
        SoldLine(dh, "02", "100002", 1, 5);  // not ticked: never a whole bill
        ChooseBill(dh);
        ToggleTick(dh + "01", dh);
        StoreQuantity(dh + "01", dh, c.tcsl);
        EXPECT_NEAR(CalcRefundAmounts(dm->conn, dh), c.tcje, 1e-6) << c.what;
        // The amount is not only returned but also stored on the line, and both must agree.
        EXPECT_NEAR(Num("select tcje from cp where id=:id", {{"id", dh + "01"}}), c.tcje, 1e-6) << c.what;
    }
}

TEST_F(RefundTest, WholeBillGivesBackWhatWasReceivedAndEqualLinesCountOnce) {
    // two equal lines of 10; the bill received 18 after an amount cut
    SoldBill("202612120001", {{"ssje", 18.0}, {"zdje", 20.0}});
    SoldLine("202612120001", "01", "100001", 1, 10);
    SoldLine("202612120001", "02", "100001", 1, 10);
    ChooseBill("202612120001");
    ToggleTick("20261212000101", "202612120001");
    // No quantity is stored after the tick, so the line counts with all it was sold for, 1 x 10.
    EXPECT_DOUBLE_EQ(CalcRefundAmounts(dm->conn, "202612120001"), 10);
    ToggleTick("20261212000102", "202612120001");
    EXPECT_TRUE(WholeBill(dm->conn, "202612120001"));
    // With both lines ticked their amounts make 20, but the customer paid 18. A whole bill
    // therefore gives back what was received and not the sum of its lines.
    EXPECT_DOUBLE_EQ(CalcRefundAmounts(dm->conn, "202612120001"), 18);
}

TEST_F(RefundTest, SetMealPartsFollowTheirSet) {
    SoldBill("202612120001", {{"ssje", 40.0}});
    // The set itself has an empty taocan, and its parts carry the set's sx, "01", in that column.
    // The parts cost 0, so the money of the whole set sits on this line.
    SoldLine("202612120001", "01", "200001", 2, 20, {{"taocan", QString()}});
    SoldLine("202612120001", "02", "200002", 2, 0, {{"taocan", "01"}});
    SoldLine("202612120001", "03", "200003", 4, 0, {{"taocan", "01"}});  // two per set meal
    SoldLine("202612120001", "04", "100001", 1, 5);
    ChooseBill("202612120001");
    TADOQuery list(dm->conn);
    OpenLineList(list, "202612120001");
    EXPECT_EQ(list.RecordCount(), 2) << "parts are not listed";
    EXPECT_TRUE(ToggleTick("20261212000101", "202612120001"));
    StoreQuantity("20261212000101", "202612120001", 1);
    EXPECT_DOUBLE_EQ(CalcRefundAmounts(dm->conn, "202612120001"), 20);
    EXPECT_EQ(Scalar("select string_agg(sx||':'||tcsel||':'||tcsl, ',' order by sx) from cp"),
              "01:1:1,02:1:1,03:1:2,04:0:1");
    // ToggleTick returns the state it leaves the line in, true when ticked and false when cleared.
    // Clearing the set must clear its parts as well, or they would be refunded without it.
    EXPECT_FALSE(ToggleTick("20261212000101", "202612120001"));
    EXPECT_EQ(Count("select count(*) from cp where tcsel=1"), 0);
}

// Ticking a line, as the refund window does it: the tick (with the set's
// parts), the list read again and the refund amount, in a fixed few
// statements whatever the bill holds.
TEST_F(RefundTest, ATickTakesAFixedFewStatements) {
    SoldBill("202612120001", {{"ssje", 40.0}});
    SoldLine("202612120001", "01", "200001", 2, 20, {{"taocan", QString()}});
    SoldLine("202612120001", "02", "200002", 2, 0, {{"taocan", "01"}});
    // Twenty-eight further lines make the bill long enough that one statement per line, in the
    // tick, the list or the amount, would break the limit of four.
    for (int i = 3; i <= 30; ++i)
        SoldLine("202612120001", QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), "100001", 1, 1);
    ChooseBill("202612120001");
    TADOQuery list(dm->conn);
    // Counting starts after the bill is chosen, so only the tick, the list and the amount fall
    // under the limit. The check of the ticks further down comes after the count has been read.
    DbStatementCounter n(true);
    EXPECT_TRUE(ToggleTick("20261212000101", "202612120001"));
    OpenLineList(list, "202612120001");
    EXPECT_DOUBLE_EQ(CalcRefundAmounts(dm->conn, "202612120001"), 40);
    EXPECT_LE(n.Statements(), 4) << n.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Scalar("select string_agg(sx||':'||tcsel, ',' order by sx) from cp where sx<'04'"), "01:1,02:1,03:0");
}

TEST_F(RefundTest, QuantityMessages) {
    struct Case {
        const char *ggfs;
        double sl;
        const char *typed;
        const char *message;
    };
    // An empty message means the quantity is accepted. The 1.5 of 2 is below what was sold, so
    // only the rule on fractions can refuse it, and that rule spares weighed goods. The upper
    // limit is inclusive: 2 of 2 passes, while 1.6 of 1.5 does not.
    const Case cases[] = {
        {"常规规格", 2, "1.5", "可乐不是称重销售商品，退单数量不能有小数。"},
        {"常规规格", 2, "3", "可乐退单数量不能大于原数量，请修改！"},
        {"常规规格", 2, "", "可乐的退单数量必须是数字，请修改！"},
        {"常规规格", 2, "2", ""},
        {"称重", 1.5, "0.5", ""},
        {"称重", 1.5, "1.6", "可乐退单数量不能大于原数量，请修改！"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuantityProblem(S("可乐"), S(c.ggfs), c.sl, S(c.typed)), S(c.message)) << c.typed;
}

TEST_F(RefundTest, AmountAndQuantityKeys) {
    struct Case {
        const char *text;
        int caret;
        char key;
        bool passes;
    };
    // Each row gives the text in the box, the caret and the key pressed. The rows around "12.50"
    // fix the limit of two decimals: a zero may still complete "12.5", a further digit is refused,
    // and backspace and return pass even when the text is full.
    const Case cases[] = {
        {"0", 1, '0', false},   // no second leading zero
        {"0", 1, '5', true},    // gives "05"
        {"5", 0, '0', false},   // no zero in front of other digits
        {"", 0, '.', false},    // no point first
        {"12.5", 4, '0', true}, // "12.50"
        {"12.50", 5, '1', false},
        {"12.50", 5, '\b', true},
        {"12.50", 5, '\r', true},
        {"1.5", 3, '.', false},
        {"3", 1, 'a', false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(touch::AmountKeyPasses(QString::fromLatin1(c.text), c.caret, 0, c.caret, QLatin1Char(c.key)), c.passes)
            << c.text << " + " << c.key;
}

// ---------------------------------------------------------------- money checks

TEST_F(RefundTest, MoneyChecks) {
    struct Case {
        const char *what;
        bool two;
        const char *m1, *m2;
        double p1, p2;
        const char *r1, *r2;
        bool box, yes;
        double t;
        bool ok;
        double x, d;
        const char *message;  // refusal, or the question asked
    };
    // The row of 15 + 10 against 20 breaks only the rule on the sum, as each leg stays below the
    // 30 and 20 paid. The row of 10 against 5 breaks only the rule on the card leg. In doubles 0.1
    // + 0.2 comes out slightly above 0.3, so a check that did not count in fen would refuse that
    // row. The one-leg rows have 0 as the amount paid, and 25 still passes: there the refund total
    // is the limit.
    const Case cases[] = {
        {"card 30 + cash 20, 10 + 10 of 20", true, "会员卡", "现金", 30, 20, "10", "10", false, true, 20, true, 0, 0, ""},
        {"two non-cash legs at 0, the rest in cash", true, "会员卡", "微信", 30, 20, "0", "0", true, true, 40, true, 40, 0,
         "确认使用【现金】退款：40元吗？"},
        {"cash question answered no", true, "会员卡", "微信", 30, 20, "0", "0", true, false, 40, false, 0, 0,
         "确认使用【现金】退款：40元吗？"},
        {"two legs at 0 without the box", true, "会员卡", "微信", 30, 20, "0", "", false, true, 40, false, 0, 0,
         "本账单使用组合支付，请分别输入会员卡和微信的各自的退单额。"},
        {"legs above the total", true, "会员卡", "现金", 30, 20, "15", "10", false, true, 20, false, 0, 0,
         "会员卡加现金的退单金额不能大于商品退单总额，请核对。"},
        {"card leg above what it paid", true, "会员卡", "现金", 5, 20, "10", "0", false, true, 20, false, 0, 0,
         "会员卡的退单金额不能大于顾客支付的金额，请核对。"},
        {"fen, not floats: 0.1 + 0.2 of 0.3", true, "会员卡", "微信", 1, 1, "0.1", "0.2", false, true, 0.3, true, 0, 0, ""},
        {"one leg WeChat 25 of 30 keeps 5", false, "微信", "", 0, 0, "25", "", false, true, 30, true, 0, 5, ""},
        {"one leg above the total", false, "微信", "", 0, 0, "31", "", false, true, 30, false, 0, 0,
         "微信的退单金额不能大于退单总额，请核对。"},
        {"one leg in cash instead", false, "微信", "", 0, 0, "0", "", true, true, 30, true, 0, 30, "确认使用【现金】退款：0元吗？"},
    };
    for (const Case &c : cases) {
        MoneyInput in;
        in.twoLegs = c.two;
        in.m1 = S(c.m1);
        in.m2 = S(c.m2);
        in.p1 = c.p1;
        in.p2 = c.p2;
        in.r1 = S(c.r1);
        in.r2 = S(c.r2);
        in.cashBox = c.box;
        QString asked;
        // The callback stands in for the cashier: it keeps the question it was asked and gives the
        // answer of the case, so no window opens.
        const MoneyOutcome o = CheckMoney(in, c.t, [&](const QString &q) {
            asked = q;
            return c.yes;
        });
        EXPECT_EQ(o.ok, c.ok) << c.what;
        // The condition reads as passed or asked. A case that passed or put a question is compared
        // by the question, which is empty if none was put; the others are compared by the refusal
        // text. The row answered no therefore expects the question here.
        EXPECT_EQ(o.ok || !asked.isEmpty() ? asked : o.message, S(c.message)) << c.what;
        // The two amounts are compared only after a pass. For 25 given back of 30, the expected d
        // is 30 - 25 = 5.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(o.x, c.x) << c.what;
            EXPECT_DOUBLE_EQ(o.d, c.d) << c.what;
        }
    }
}

// ---------------------------------------------------------------- the refund

class RefundWrites : public RefundTest {
protected:
    void SetUp() override {
        RefundTest::SetUp();
        Card("K1", 100, 50);
        // 3 x 10 at "8" (24, discount 6), 2.5 kg at 4 (10), 2 x 5 (10): 44, card 30 + cash 14;
        // 44 points booked at the card's rate 1, each line the whole yuan of its amount
        SoldBill(kBill, {{"zdje", 44.0}, {"ssje", 44.0}, {"zfs1", kCard}, {"zfm1", 30.0}, {"zfs2", kCash}, {"zfm2", 14.0},
                         {"hyk", "K1"}, {"zsl", 7.5}, {"zfs", 6}, {"zke", 6.0}, {"zdjf", 44.0}});
        SoldLine(kBill, "01", "100001", 3, 10, {{"zk", "8"}, {"jg", 24.0}, {"jg2", 30.0}, {"zke", 6.0}, {"zdjf", 24.0}});
        // SoldLine would give 2.5 kg an fs of 2. A weighed line counts as one portion, and the
        // bill's zfs of 6 is 3 + 1 + 2.
        SoldLine(kBill, "02", "100002", 2.5, 4, {{"ggfs", S("称重")}, {"fs", 1}, {"zdjf", 10.0}});
        SoldLine(kBill, "03", "100003", 2, 5, {{"zdjf", 10.0}});
        // The card movement has to match the bill's legs, 30 by card and 14 in cash, since a
        // refund to the card also cuts this row.
        SpendRow(kBill, "K1", 30, kCard, 30, kCash, 14);
    }
    const QString kBill = QStringLiteral("202612120001");
};

TEST_F(RefundWrites, PartialRefundShrinksLinesBillAndCardMovement) {
    Run run;
    run.dh = kBill;
    run.lines = {{"01", 1}, {"02", 1}};  // 8 + 4
    run.r1 = "8";
    run.r2 = "4";
    double t = 0;
    const RefundDone d = Refund(run, &t);
    ASSERT_TRUE(d.ok) << d.message.toStdString() << lastCheckMessage.toStdString();
    EXPECT_DOUBLE_EQ(t, 12);
    EXPECT_EQ(d.count, 1);
    // "8" on 3 x 10 by 1: jg 16, the discount of the whole quantity sold stays 6
    EXPECT_EQ(Scalar("select sl||'/'||fs||'/'||jg||'/'||zke from cp where sx='01'"), "2/2/16.0000/6.0000");
    // weighed 2.5 by 1: 1.5 left, one portion
    EXPECT_EQ(Scalar("select sl||'/'||fs||'/'||jg from cp where sx='02'"), "1.5/1/6.0000");
    // A refund record's id is the line's id, a slash and the number of that refund on the bill.
    // Each refunded line gets its own row, with 8 and 4 as the amounts.
    EXPECT_EQ(Scalar("select string_agg(id||' '||tcsl||' '||tcfs||' '||tce||' '||xz, ',' order by sx) from tc"),
              S("20261212000101/1 1 1 8.0000 结账后退单,20261212000102/1 1 1 4.0000 结账后退单"));
    // The summary has one row for the whole refund: both lines together give 2 units and 12 yuan,
    // and the two legs show what went back to each.
    EXPECT_EQ(Scalar("select cs||' '||tcsl||' '||tcfs||' '||tce||' '||zfs1||zfm1||' '||zfs2||zfm2||' '||xjtk||' '||tcce||' '||tkfs "
                     "from tczd"),
              S("1 2 2 12.0000 会员卡8.0000 现金4.0000 0.0000 0.0000 会员卡"));
    // Each leg loses its own share: 30 - 8 = 22 and 14 - 4 = 10. The quantity falls by 2 to 5.5,
    // but zfs falls only from 6 to 5, because the weighed line with 1.5 left is still one portion.
    EXPECT_EQ(Scalar("select zdje||' '||ssje||' '||zfm1||' '||zfm2||' '||zsl||' '||zfs||' '||zke from yy"),
              "32.0000 32.0000 22.0000 10.0000 5.5 5 6.0000");
    EXPECT_DOUBLE_EQ(Num("select je from hyk where kh='K1'"), 108);
    // Only the card's part of the movement shrinks, 30 - 8 = 22. The cash leg keeps its 14 here,
    // although the bill's own cash leg was cut to 10.
    EXPECT_EQ(Scalar("select czkxf||' '||zfm1||' '||zfm2 from hykjl"), "22.0000 22.0000 14.0000");
    EXPECT_EQ(RefundSuccessText(d), S("退单成功！\r\n已经为卡号：K1的会员卡返还：8元。从会员卡退回14积分。"));
    // 14 points (10 + 4 yuan at rate 1) leave the lines, the bill and the card alike
    EXPECT_EQ(Scalar("select string_agg(zdjf::text, ',' order by sx) from cp"), "14,6,10");
    EXPECT_DOUBLE_EQ(Num("select zdjf from yy"), 30);
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 36);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0) << "sync mode 0 queues nothing";
}

TEST_F(RefundWrites, SecondRefundCountsOnAndAddsTheCashGivenBack) {
    // The bill becomes a single WeChat leg with no member card, so neither points nor card money
    // take part and only the cash columns are under test.
    Exec("update yy set zfs1='微信',zfm1=44,zfs2='',zfm2=0,hyk='' where dh='202612120001'");
    Run first;
    first.dh = kBill;
    first.lines = {{"03", 1}};
    first.r1 = "5";
    first.cashBox = true;
    ASSERT_TRUE(Refund(first).ok) << lastCheckMessage.toStdString();
    Run second;
    second.dh = kBill;
    second.lines = {{"03", 1}};
    // The goods are worth 5 but only 3 are handed back, which leaves 2 kept by the shop.
    second.r1 = "3";
    second.cashBox = true;
    const RefundDone d = Refund(second);
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_EQ(d.count, 2);
    EXPECT_EQ(Scalar("select string_agg(id, ',' order by id) from tc"), "20261212000103/1,20261212000103/2");
    // In the second row the quantity has counted on to 2, while the amount is that refund's own 5.
    // A reader of these rows must not add up the quantities.
    EXPECT_EQ(Scalar("select string_agg(cs||':'||tcsl||':'||tce, ',' order by cs) from tczd"), "1:1:5.0000,2:2:5.0000");
    // The cash adds up over both refunds: 5 + 3 = 8.
    EXPECT_DOUBLE_EQ(Num("select xjtk from yy"), 8);
    EXPECT_DOUBLE_EQ(Num("select tcce from yy"), 2) << "5 kept of the second refund's 5, less the 3 in cash";
    EXPECT_DOUBLE_EQ(Num("select zfm1 from yy"), 44) << "money given back in cash leaves the leg alone";
    EXPECT_EQ(Scalar("select sl from cp where sx='03'"), "0");
}

TEST_F(RefundWrites, BothCardLegsAreCutByTheirOwnAmount) {
    // Both legs now draw on the member card, under two method names. The movement in the next
    // statement is raised to 30 + 14 = 44 to agree with them.
    Exec("update yy set zfs1='会员卡',zfm1=30,zfs2='储值卡',zfm2=14 where dh='202612120001'");
    Exec("update hykjl set czkxf=44,zfs2='储值卡'");
    Run run;
    run.dh = kBill;
    run.lines = {{"03", 2}, {"02", 1}};  // 10 + 4
    run.r1 = "10";
    run.r2 = "4";
    const RefundDone d = Refund(run);
    ASSERT_TRUE(d.ok) << d.message.toStdString() << lastCheckMessage.toStdString();
    EXPECT_DOUBLE_EQ(d.cardMoney, 14);
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 114);
    // With two card legs both columns of the movement are cut, 30 - 10 = 20 and 14 - 4 = 10, and
    // the total falls by their sum, 44 - 14 = 30. Compare the card and cash bill above, where the
    // second column stayed as it was.
    EXPECT_EQ(Scalar("select czkxf||' '||zfm1||' '||zfm2 from hykjl"), "30.0000 20.0000 10.0000");
}

TEST_F(RefundWrites, WholeBillRefundEmptiesTheBill) {
    Run run;
    run.dh = kBill;
    run.lines = {{"01", 3}, {"02", 2.5}, {"03", 2}};
    run.r1 = "30";
    run.r2 = "14";
    const RefundDone d = Refund(run);
    ASSERT_TRUE(d.ok) << d.message.toStdString() << lastCheckMessage.toStdString();
    EXPECT_EQ(Scalar("select zdje||' '||ssje||' '||zfm1||' '||zfm2||' '||zsl||' '||zfs from yy"),
              "0.0000 0.0000 0.0000 0.0000 0 0");
    // The lines stay in the table with zero quantity and amount; a full refund deletes none of
    // them.
    EXPECT_EQ(Scalar("select sum(sl)||' '||sum(jg) from cp"), "0 0.0000");
    TADOQuery list(dm->conn);
    // The bill's row still exists, as the query on yy above shows, so it is the list that has to
    // leave out a bill with nothing left on it.
    OpenBillList(list, false, S("管理员"));
    EXPECT_TRUE(list.IsEmpty()) << "a bill refunded to nothing leaves the list";
}

TEST_F(RefundWrites, FullReductionBillIsRefundedWholeOnly) {
    // A yxmj of 1 marks a bill with a full-reduction offer. The second argument tells whether the
    // whole bill is being refunded, and an empty answer means the refund may go ahead.
    Exec("update yy set yxmj=1");
    EXPECT_EQ(FullReductionProblem(kBill, false), S("因为本账单含有满减优惠，若部分退单会破坏原来的优惠幅度，须全单退款。"));
    EXPECT_EQ(FullReductionProblem(kBill, true), "");
    Exec("update yy set yxmj=0");
    EXPECT_EQ(FullReductionProblem(kBill, false), "");
}

TEST_F(RefundWrites, PointsComeBackByTheCardRateDownToZero) {
    Exec("update hyk set jffa=2,jf=500");
    // The price that points are reckoned on, 35.5, is set well away from the 8 yuan the portion is
    // refunded at, so the test can tell which of the two is used.
    Exec("update cp set dj2=35.5,zdjf=71 where sx='01'");
    Exec("update yy set zdjf=100");
    Exec("insert into zcp (id,bh,mc,jffa) values ('100002','100002','称重菜',1)");  // earns no points
    Run run;
    run.dh = kBill;
    run.lines = {{"01", 1}, {"02", 1}};
    run.r1 = "0";
    // All 12 yuan (8 + 4) come from the cash leg. The points must go back even though no money
    // returns to the card.
    run.r2 = "12";
    const RefundDone d = Refund(run);
    ASSERT_TRUE(d.ok) << d.message.toStdString() << lastCheckMessage.toStdString();
    EXPECT_DOUBLE_EQ(d.pointsBasis, 35.5);
    EXPECT_DOUBLE_EQ(d.pointsTaken, 70) << "35 whole yuan at 2 points";
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 430);
    EXPECT_DOUBLE_EQ(Num("select zdjf from yy"), 30) << "the bill loses what the card loses";
    EXPECT_EQ(Scalar("select string_agg(zdjf::text, ',' order by sx) from cp"), "1,10,10") << "the rate applied once";
    EXPECT_EQ(RefundSuccessText(d), S("退单成功！")) << "no card money given back";

    // another 70 asked of a bill holding 30, the card holding 10 (the rest
    // exchanged): the bill and its line give their 30, the card its 10 and
    // stops at 0, and the message names the 10 it lost
    Exec("update hyk set jf=10");
    Run again;
    again.dh = kBill;
    again.lines = {{"01", 1}};
    // This time the 8 yuan go back to the card, so the success text names the card with both its
    // money and its points, unlike the first refund.
    again.r1 = "8";
    const RefundDone d2 = Refund(again);
    ASSERT_TRUE(d2.ok) << lastCheckMessage.toStdString();
    EXPECT_DOUBLE_EQ(d2.pointsTaken, 10);
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 0);
    EXPECT_DOUBLE_EQ(Num("select zdjf from yy"), 0);
    EXPECT_DOUBLE_EQ(Num("select zdjf from cp where sx='01'"), 0);
    EXPECT_EQ(RefundSuccessText(d2), S("退单成功！\r\n已经为卡号：K1的会员卡返还：8元。从会员卡退回10积分。"));
}

// A card already below zero (a reverse checkout took points it had spent)
// loses nothing more to a refund, and gains nothing either.
TEST_F(RefundWrites, ARefundLeavesACardBelowZeroAsItIs) {
    Exec("update hyk set jf=-5");
    Run run;
    run.dh = kBill;
    run.lines = {{"03", 1}};
    run.r1 = "5";
    const RefundDone d = Refund(run);
    ASSERT_TRUE(d.ok) << d.message.toStdString() << lastCheckMessage.toStdString();
    // Capping the 5 points at a balance of -5 without a floor of zero would take -5, which means
    // giving the card points. The result has to be exactly 0.
    EXPECT_DOUBLE_EQ(d.pointsTaken, 0);
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), -5);
    EXPECT_DOUBLE_EQ(Num("select zdjf from yy"), 39) << "the bill gives up the line's 5 all the same";
    EXPECT_EQ(RefundSuccessText(d), S("退单成功！\r\n已经为卡号：K1的会员卡返还：5元。从会员卡退回0积分。"));
}

// A card bill of 9.9 + 9.9 booked 19 points (9 + 9 on the lines): the refund
// message names the points taken, and a reverse checkout after a partial
// refund takes only what the bill still holds.
TEST_F(RefundTest, RefundAndReverseTakeEachPointOnce) {
    const QString dh = QStringLiteral("202612120001");
    Card("K1", 100, 19, 1);
    // The bill booked 19 points on 19.8 yuan, but its lines hold only 9 + 9 = 18. The odd point
    // belongs to no line, so a full refund that added up the lines would leave it on the card.
    SoldBill(dh, {{"zdje", 19.8}, {"ssje", 19.8}, {"zfs1", S("会员卡")}, {"zfm1", 19.8}, {"hyk", "K1"}, {"zdjf", 19.0}});
    SoldLine(dh, "01", "100001", 1, 9.9, {{"zdjf", 9.0}});
    SoldLine(dh, "02", "100002", 1, 9.9, {{"zdjf", 9.0}});
    SpendRow(dh, "K1", 19.8, S("会员卡"), 19.8);
    Run whole;
    whole.dh = dh;
    whole.lines = {{"01", 1}, {"02", 1}};
    whole.r1 = "19.8";
    const RefundDone d = Refund(whole);
    ASSERT_TRUE(d.ok) << d.message.toStdString() << lastCheckMessage.toStdString();
    EXPECT_EQ(RefundSuccessText(d), S("退单成功！\r\n已经为卡号：K1的会员卡返还：19.8元。从会员卡退回19积分。"));
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 0);
    EXPECT_EQ(Scalar("select yy.zdjf||' '||string_agg(cp.zdjf::text, ',' order by cp.sx) from yy join cp using (dh) group by yy.zdjf"), "0 0,0");

    // rate 2: 10 + 5 booked 30; refund the 10 (20 points), then reverse the rest
    const QString dh2 = QStringLiteral("202612120002");
    Exec("update hyk set jffa=2,jf=30");
    // Paid in cash with a member card named, so only points move on the card in this half of the
    // test.
    SoldBill(dh2, {{"zdje", 15.0}, {"ssje", 15.0}, {"zfs1", S("现金")}, {"zfm1", 15.0}, {"hyk", "K1"}, {"zdjf", 30.0}});
    SoldLine(dh2, "01", "100003", 1, 10, {{"zdjf", 20.0}});
    SoldLine(dh2, "02", "100004", 1, 5, {{"zdjf", 10.0}});
    Run part;
    part.dh = dh2;
    part.lines = {{"01", 1}};
    part.r1 = "10";
    ASSERT_TRUE(Refund(part).ok) << lastCheckMessage.toStdString();
    // The refunded 10 yuan at rate 2 are 20 points, which leaves 30 - 20 = 10 on the card, on the
    // bill and over its lines.
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 10);
    EXPECT_DOUBLE_EQ(Num("select zdjf from yy where dh='202612120002'"), 10);
    EXPECT_DOUBLE_EQ(Num("select sum(zdjf) from cp where dh='202612120002'"), 10);
    // The reverse checkout must take the 10 points that the bill still holds. Taking the 30 first
    // booked would leave the card at 10 - 30 = -20.
    ASSERT_TRUE(WriteReverse(dh2).ok);
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 0) << "nothing taken twice";
}

// The last-bill panel's figures of a bill after refunds: its legs as they
// now stand, due and received with the change the sale gave.
TEST_F(RefundTest, FiguresOfABillAfterItsRefund) {
    struct Case {
        const char *what;
        QVariantMap bill;
        const char *summary, *due, *received, *change, *method1, *amount1, *method2, *amount2;
    };
    // What was received is the amount due plus the change, 35 + 9 = 44, and the change is added to
    // the cash leg only: 7.5 + 2.5 = 10 beside an untouched 12.5 on the card. The summary shows
    // the legs without the change. Once everything is given back, the stored change of 9 is no
    // longer shown.
    const Case cases[] = {
        {"card 37.8, 19.8 given back",
         {{"ssje", 18.0}, {"zfs1", S("会员卡")}, {"zfm1", 18.0}},
         "会员卡:18元", "18", "18", "0", "会员卡：", "18", "", ""},
        {"cash 50 for 41 (change 9), 6 given back",
         {{"ssje", 35.0}, {"zfs1", S("现金")}, {"zfm1", 35.0}, {"zsje", 9.0}},
         "现金:35元", "35", "44", "9", "现金：", "44", "", ""},
        {"card and cash, both cut",
         {{"ssje", 20.0}, {"zfs1", S("会员卡")}, {"zfm1", 12.5}, {"zfs2", S("现金")}, {"zfm2", 7.5}, {"zsje", 2.5}},
         "会员卡:12.5元;现金:7.5元", "20", "22.5", "2.5", "会员卡：", "12.5", "现金：", "10"},
        {"given back whole: nothing received, no change",
         {{"ssje", 0.0}, {"zfs1", S("现金")}, {"zfm1", 0.0}, {"zsje", 9.0}},
         "", "0", "0", "0", "现金：", "0", "", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString dh = QStringLiteral("2026121200%1").arg(++n, 2, 10, QLatin1Char('0'));
        SoldBill(dh, c.bill);
        const LastBillFigures f = FiguresOfBill(dh);
        EXPECT_TRUE(f.found) << c.what;
        EXPECT_EQ(f.summary, S(c.summary)) << c.what;
        EXPECT_EQ(QStringList({f.due, f.received, f.change}), QStringList({S(c.due), S(c.received), S(c.change)})) << c.what;
        EXPECT_EQ(QStringList({f.method1, f.amount1, f.method2, f.amount2}),
                  QStringList({S(c.method1), S(c.amount1), S(c.method2), S(c.amount2)}))
            << c.what;
    }
    EXPECT_FALSE(FiguresOfBill(QStringLiteral("202612129999")).found) << "a reversed bill is gone";
}

TEST_F(RefundWrites, StockGoesBackOrIsWrittenOff) {
    // Two products keep stock (jxc 1) and the third does not (jxc 0). Each starts from a different
    // kc, so a change to the wrong product would show.
    Exec("insert into zcp (id,bh,mc,tm,jg,jxc,kc) values ('100001','100001','鸡腿饭','6901',10,1,5)");
    Exec("insert into zcp (id,bh,mc,tm,jg,jxc,kc) values ('100003','100003','可乐','6903',5,1,7)");
    Exec("insert into zcp (id,bh,mc,jg,jxc,kc) values ('100002','100002','称重菜',4,0,9)");
    ChooseBill(kBill);
    for (const char *sx : {"01", "02", "03"}) ToggleTick(kBill + QLatin1String(sx), kBill);
    StoreQuantity(kBill + "01", kBill, 1);
    const QVector<StockQuestion> qs = StockQuestions(kBill);
    ASSERT_EQ(qs.size(), 2) << "products without stock keeping are not asked";
    EXPECT_EQ(StockQuestionText(qs[0]), S("退单的商品<商品100001 1份>是否可以退回仓库并在下一次继续销售？"));

    Run run;
    run.dh = kBill;
    run.lines = {{"01", 1}, {"02", 1}, {"03", 2}};
    run.r1 = "0";
    run.r2 = "22";
    run.stockBack = {{"01", true}, {"03", false}};
    ASSERT_TRUE(Refund(run).ok) << lastCheckMessage.toStdString();
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100001'"), 6);
    // Written-off goods do not return to stock, so the count stays at 7. They leave a loss record
    // instead: 2 units at 5, 10 in all, with 7 as the stock both before and after.
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100003'"), 7);
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100002'"), 9);
    EXPECT_EQ(Scalar("select bh||' '||tm||' '||cls||' '||cldj||' '||cle||' '||kcq||' '||kcy||' '||yy||' '||bz||' '||qr from kCl"),
              S("100003 6903 2 5.0000 10.0000 7 7 退单报废 顾客退单报废处理 已确认"));
}

TEST_F(RefundWrites, QueueRowsFollowTheSyncMode) {
    struct Case {
        unsigned mode;
        const char *rows;
    };
    // Modes 1 and 2 queue the same rows in the same order, mode 3 queues only the card's, and mode
    // 0 none. The card appears twice because its points and its money are written in separate
    // steps.
    const Case cases[] = {
        {0, ""},
        // the card after its points and after its money, then the bill, its
        // lines, their notes and the refund rows; the movement's internet copy stays
        {1, "hyk 修改 K1 ,hyk 修改 K1 ,yy 修改 202612120001 ,cp 修改 202612120001 ,cpzfsm 修改 202612120001 ,"
            "tc 添加 202612120001 ,tczd 添加 202612120001 "},
        {2, "hyk 修改 K1 ,hyk 修改 K1 ,yy 修改 202612120001 ,cp 修改 202612120001 ,cpzfsm 修改 202612120001 ,"
            "tc 添加 202612120001 ,tczd 添加 202612120001 "},
        {3, "hyk 修改 K1 ,hyk 修改 K1 "},
    };
    for (const Case &c : cases) {
        Exec("delete from tc");
        Exec("delete from tczd");
        Exec("delete from DataUpload");
        Exec("update cp set sl=3 where sx='03'");
        Session().SyncMode = c.mode;
        Run run;
        run.dh = kBill;
        run.lines = {{"03", 1}};
        run.r1 = "5";
        run.r2 = "0";
        ASSERT_TRUE(Refund(run).ok) << c.mode << lastCheckMessage.toStdString();
        // Both coalesce calls are needed: string_agg over no rows gives null, and a null mc would
        // make its whole entry null and drop it from the list unseen.
        EXPECT_EQ(Scalar("select coalesce(string_agg(TableName||' '||cz||' '||bh||' '||coalesce(mc,''), ',' "
                         "order by id),'') from DataUpload"),
                  S(c.rows))
            << "mode " << c.mode;
    }
    Session().SyncMode = 0;
}

TEST_F(RefundWrites, AFailureAtAnyStepChangesNothing) {
    Exec("insert into zcp (id,bh,mc,jg,jxc,kc) values ('100003','100003','可乐',5,1,7)");
    // Mode 0 queues nothing, so the case that fails on the upload queue needs a mode that writes
    // to it.
    Session().SyncMode = 1;
    // One function serves the triggers of all the cases. Raising an exception makes PostgreSQL
    // fail the statement that fired the trigger, at the step the case names.
    Exec("create function quilla_fail() returns trigger as $$ begin raise exception 'disk full'; end $$ language plpgsql");
    // everything a refund writes
    auto snapshot = [this] {
        // All the parts are joined into one string, and in SQL a single null makes the whole
        // string null. Two such snapshots would compare equal whatever had changed, so a column
        // that can be null has to be wrapped in coalesce, as zdjf is.
        return Scalar("select (select string_agg(id||sl||jg||coalesce(zdjf,0), ',' order by id) from cp)"
                      "||(select zdje||' '||ssje||' '||zfm1||' '||zfm2||' '||xjtk from yy)"
                      "||(select je||' '||jf from hyk)||(select czkxf||' '||zfm1 from hykjl)"
                      "||(select kc from zcp where bh='100003')||(select count(*) from tc)||(select count(*) from tczd)"
                      "||(select count(*) from kCl)||(select count(*) from DataUpload)");
    };
    struct Case {
        const char *trigger;
        const char *table;
        const char *message;
        bool writeOff;
    };
    // The lines are written in two steps, points and then quantity, so cp has two cases, told
    // apart by the column that the trigger watches. A failure on hyk is reported as a points
    // error, because the card's points are written before its money. Only the last field separates
    // returning stock from writing it off, as one refund of this line does one or the other.
    const Case cases[] = {
        {"before insert on tc", "tc", "写入退单表时发生错误！", false},
        {"before insert on tczd", "tczd", "写入退单总表时发生错误！", false},
        {"before update of zdjf on cp", "cp", "退还积分时发生错误！", false},
        {"before update of sl on cp", "cp", "更新菜谱表时发生错误！", false},
        {"before update on yy", "yy", "更新营业表时发生错误！", false},
        {"before update on hyk", "hyk", "退还积分时发生错误！", false},
        {"before update on hykjl", "hykjl", "更新会员表时发生错误！", false},
        {"before update on zcp", "zcp", "退回库存时发生错误！", false},
        {"before insert on kCl", "kCl", "退回库存时发生错误！", true},
        {"before insert on DataUpload", "DataUpload", "写入上传队列时发生错误！", false},
    };
    Exec("update cp set zdjf=10,dj2=5 where sx='03'");
    for (const Case &c : cases) {
        Run run;
        run.dh = kBill;
        run.lines = {{"03", 2}};  // points, card money, stock and queue rows
        run.r1 = "10";
        run.stockBack = {{"03", !c.writeOff}};
        QString before;
        // the selection is the window's; the trigger stands from the confirmation on
        run.beforeWrite = [&] {
            before = snapshot();
            Exec(QStringLiteral("create trigger quilla_fail %1 for each row execute function quilla_fail()")
                     .arg(QLatin1String(c.trigger)));
        };
        const RefundDone d = Refund(run);
        EXPECT_FALSE(d.ok) << c.trigger;
        // Only the start of the message is compared, which leaves room for further detail after
        // the name of the step.
        EXPECT_TRUE(d.message.startsWith(S(c.message))) << c.trigger << ": " << d.message.toStdString();
        // The trigger has to go before the next case: its name is the same each time, and two of
        // the cases use cp, where a second trigger of that name could not be created.
        Exec(QStringLiteral("drop trigger quilla_fail on %1").arg(QLatin1String(c.table)));
        EXPECT_EQ(snapshot(), before) << c.trigger;
    }
    // and the same refund then stands
    Run run;
    run.dh = kBill;
    run.lines = {{"03", 2}};
    run.r1 = "10";
    ASSERT_TRUE(Refund(run).ok);
    EXPECT_EQ(Count("select count(*) from tc"), 1);
    // The card gets its 10 yuan once, 100 + 10, after ten failed attempts at the same refund.
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 110);
    Session().SyncMode = 0;
}

TEST_F(RefundWrites, ChangesSinceTheBillWasShownAreRefused) {
    // refunded by another till after this one chose the bill
    Run run;
    run.dh = kBill;
    run.lines = {{"03", 1}};
    run.r1 = "5";
    // The hook runs between the checks and the write, the moment in which another till can change
    // the bill. Each part of this test swaps in a different change and runs the same refund again.
    run.beforeWrite = [&] {
        // Only a refund record is added, while the bill and its lines stay as they were. The
        // refusal must therefore come from the bill having more refunds than when it was chosen.
        Exec("insert into tc (id,dh,cs,xz) values ('x/1','202612120001',1,'结账后退单')");
    };
    RefundDone d = Refund(run);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.message, S("该账单在您选择之后已经被退单，请重新选择账单再操作。"));
    // Without this the next two runs would start from a bill with a leftover refund record, and
    // the closing count of zero would fail.
    Exec("delete from tc");

    // another till chose the bill again (its selection cleared)
    run.beforeWrite = [&] { ChooseBill(kBill); };
    d = Refund(run);
    EXPECT_EQ(d.message, S("该账单的退单商品或数量已经被改变（可能其他收银机正在操作该账单），请重新选择账单再操作。"));

    // reopened by a reverse checkout
    run.beforeWrite = [&] { Exec("delete from yy"); };
    // With the bill's row gone the refund has to stop before it writes anything. The checks that
    // follow find no refund records and the card still at 100.
    d = Refund(run);
    EXPECT_EQ(d.message, S("该账单已经不存在（可能已被其他收银机反结账），请重新选择账单。"));
    EXPECT_EQ(Count("select count(*) from tc"), 0);
    EXPECT_EQ(Count("select count(*) from tczd"), 0);
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 100);
}

TEST_F(RefundWrites, ListsByShopMode) {
    // Handed over (qjbs 1) and four days old, this bill belongs in the supermarket list but not in
    // the cashier's list of today.
    SoldBill("202612080001", {{"rqs", "20261208"}, {"ssje", 5.0}, {"qjbs", 1}});
    SoldBill("202612040001", {{"rqs", "20261204"}, {"ssje", 5.0}});  // eight days back
    SoldBill("202612120002", {{"ssje", 5.0}, {"skr", S("李四")}});
    SoldBill("202612120003", {{"ssje", 5.0}, {"jsbs", 1}});
    TADOQuery q(dm->conn);
    OpenBillList(q, true, QString());
    // Five bills exist, counting the one from SetUp. Only that of the 4th falls outside the seven
    // days, and neither the cashier, the handover nor the close-out mark removes one.
    EXPECT_EQ(q.RecordCount(), 4) << "supermarket: seven business days, handed over too";
    OpenBillList(q, false, S("管理员"));
    EXPECT_EQ(q.RecordCount(), 1) << "today's bills of the cashier, neither handed over nor closed out";
    OpenBillList(q, false, S("李四"));
    EXPECT_EQ(q.RecordCount(), 1);
    // Each name comes once, although one of the two cashiers has four of the five bills.
    EXPECT_EQ(Cashiers(), QStringList({S("李四"), S("管理员")}));
    EXPECT_EQ(OtherCashierWarning(S("管理员"), S("管理员")), "");
    EXPECT_TRUE(OtherCashierWarning(S("李四"), S("管理员")).startsWith(S("提示：下面表格显示的账单不是现在操作收银机的收银员 管理员 操作入账的")));
    // the cashier's name is bound, not pasted
    OpenBillList(q, false, S("x' or '1'='1"));
    // Pasted into the statement, this text would make the condition true and list bills. As a
    // bound value it is merely a name that no bill carries.
    EXPECT_TRUE(q.IsEmpty());
}

TEST_F(RefundWrites, LayoutOfThePaymentLegs) {
    Layout l = ReadLayout(kBill);
    EXPECT_TRUE(l.twoLegs);
    EXPECT_FALSE(l.cashBox) << "one leg is cash";
    EXPECT_EQ(l.methods, QStringList({kCard, kCash}));
    // Leaves the first leg empty and the second filled. The layout must then treat the bill as
    // paid by one method and take its name from the second leg.
    Exec("update yy set zfs1='',zfs2='微信'");
    l = ReadLayout(kBill);
    EXPECT_FALSE(l.twoLegs);
    EXPECT_EQ(l.method, S("微信"));
    EXPECT_TRUE(l.cashBox);
    // As no leg is cash, the cash box is offered, and cash joins the methods after the bill's own.
    // On the card and cash bill above it was already there as a leg.
    EXPECT_EQ(l.methods, QStringList({S("微信"), kCash}));
}
