// Settling the open order: numbering, the bill row, the all-or-nothing write
// and the stock deduction that follows.
#include <QLabel>

#include "checkout/CheckoutFixture.h"
#include "data/TillSession.h"
#include "checkout/Confirm.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "order/SettleOrder.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"

namespace {
// Builds a sale paid wholly by one cash method: due equals the order total, so nothing is taken
// off, and fields not set here keep their defaults. Amounts are passed as text, and an exact
// payment gives an empty change, as in Cash("20", "20", "").
SaleFacts Cash(const char *total, const char *received, const char *change) {
    SaleFacts f;
    f.orderTotal = QString::fromUtf8(total);
    f.due = f.orderTotal;
    f.method1 = QStringLiteral("现金");
    f.amount1 = QString::fromUtf8(received);
    f.change = QString::fromUtf8(change);
    return f;
}
}  // namespace

// Fixture with two products ready to order. Its helpers reach the bills two ways: SettleOne goes
// through SettleOrder and so draws a number, while OldBill inserts straight into yy and leaves the
// counter table yydhjs untouched. The numbering tests rely on that difference.
class SettleOrderTest : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        // The tjhj figure is what the profit of a line is reckoned against, per unit sold; the
        // takeaway test depends on the 12 and the 2.
        Product(QStringLiteral("800001"), QStringLiteral("牛肉饭"), 20, {{"tjhj", 12}});
        Product(QStringLiteral("800002"), QStringLiteral("可口可乐"), 5, {{"tjhj", 2}});
    }
    // One open line and its settlement; returns the bill number.
    QString SettleOne(const QString &sx = QStringLiteral("01")) {
        // Callers that settle several orders in one test pass a different sx each time.
        Line(sx, QStringLiteral("800001"), QStringLiteral("牛肉饭"), 20);
        // A marker no bill number can equal, so a failed settlement also shows up in the caller's
        // comparison.
        QString dh = QStringLiteral("unchanged");
        EXPECT_TRUE(SettleOrder(Cash("20", "20", ""), dh));
        return dh;
    }
    void OldBill(const QString &dh, const QString &rqs, const QString &scbh) {
        Exec("insert into yy (dh,rqs,scbh,zdzt) values (:dh,:rqs,:scbh,'完成')", {{"dh", dh}, {"rqs", rqs}, {"scbh", scbh}});
    }
};

TEST_F(SettleOrderTest, BillAndServingNumbers) {
    ModalScript script;
    // First bill of the date and of the table.
    EXPECT_EQ(SettleOne(), "202612120001");
    EXPECT_EQ(BillCol("202612120001", "scbh"), "001");
    // Bills of other tills up to 0009 on this date: the next one ends in 0010.
    for (int n = 2; n <= 9; ++n) OldBill(QStringLiteral("2026121200%1").arg(n, 2, 10, QLatin1Char('0')), "20261212", "050");
    // The counter still stands at 1 here because the eight bills were inserted directly. Getting
    // 0010 shows that the draw also looks at the bills already in yy and continues from the higher
    // of the two.
    EXPECT_EQ(SettleOne(QStringLiteral("02")), "202612120010");
    // The serving number follows the bill with the highest number, not the highest serving number.
    EXPECT_EQ(BillCol("202612120010", "scbh"), "051");
    // Only the latest bill is set to 999, so the next serving number wraps to 001 although other
    // bills of the date still carry 050.
    Exec("update yy set scbh='999' where dh='202612120010'");
    EXPECT_EQ(SettleOne(QStringLiteral("03")), "202612120011");
    EXPECT_EQ(BillCol("202612120011", "scbh"), "001");
    EXPECT_TRUE(script.Shown().isEmpty());

    // Serving numbers are three digits, zero padded, and run from 001 to 999. An empty or
    // non-numeric predecessor such as x1 starts again at 001 instead of failing.
    const struct {
        const char *last, *next;
    } serving[] = {{"", "001"}, {"001", "002"}, {"099", "100"}, {"998", "999"}, {"999", "001"}, {"x1", "001"}};
    for (const auto &c : serving) EXPECT_EQ(settle::NextServingNumber(QString::fromUtf8(c.last)), c.next) << c.last;
}

TEST_F(SettleOrderTest, NumberOfADeletedLatestBillIsNotDrawnAgain) {
    EXPECT_EQ(SettleOne(), "202612120001");
    EXPECT_EQ(SettleOne(QStringLiteral("02")), "202612120002");
    // A reverse checkout deletes the latest bill; its refund rows still carry the number.
    Exec("delete from yy where dh='202612120002'");
    // With 0002 deleted, the highest bill left is 0001, so going by the bills alone would give
    // 0002 a second time. The counter remembers 2 and yields 3.
    EXPECT_EQ(SettleOne(QStringLiteral("03")), "202612120003");
    // A new date starts at 0001, seeded from the bills that date already has.
    Session().BusinessDate = QStringLiteral("20261213");
    OldBill("202612130001", "20261213", "004");
    Line("01", "800001", "牛肉饭", 20, {{"rqs", "20261213"}, {"id", "x20261213"}});
    QString dh;
    ASSERT_TRUE(SettleOrder(Cash("20", "20", ""), dh));
    EXPECT_EQ(dh, "202612130002");
}

TEST_F(SettleOrderTest, AFullDateIsRefusedAndTheOrderStays) {
    // The counter is full while yy is empty, so the refusal must come from the counter alone.
    Exec("insert into yydhjs (rqs,dhjs) values ('20261212',9999)");
    Line("01", "800001", "牛肉饭", 20);
    ModalScript script;
    QString dh = QStringLiteral("before");
    EXPECT_FALSE(SettleOrder(Cash("20", "20", ""), dh));
    EXPECT_EQ(dh, "before");
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("9999"))) << script.Texts()[0].toStdString();
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(OpenLineCount(), 1);
    // The refused draw must not push the counter on to 10000.
    EXPECT_EQ(Scalar("select dhjs from yydhjs where rqs='20261212'"), "9999");
}

TEST_F(SettleOrderTest, AFailureWritesNothingAndLeavesTheScreenAlone) {
    Line("01", "800001", "牛肉饭", 20);
    // The failing trigger fires per row, so the settlement needs an unconfirmed row here to
    // update; without one the trigger would never run and the order would settle.
    Exec("insert into cpzfsm (sx,bh,mc,zf,qr,pcname,rqs) values ('01','800001','牛肉饭','少辣','未落单','POS1','20261212')");
    // The last statement of the settlement fails.
    Exec("create function quilla_fail() returns trigger as $$ begin raise exception 'disk full'; end $$ language plpgsql");
    Exec("create trigger quilla_fail before update on cpzfsm for each row execute function quilla_fail()");
    qt->lastBillNumber->setText(QStringLiteral("202612110099"));
    // A successful settlement clears the card number, so it has to survive a failed one for the
    // cashier to try again.
    Session().MemberCardNo = QStringLiteral("K1");
    ModalScript script;
    QString dh = QStringLiteral("before");
    EXPECT_FALSE(SettleOrder(Cash("20", "50", "30"), dh));
    EXPECT_EQ(dh, "before");
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("发生错误！请重新操作...\r\n错误原因:")));
    EXPECT_TRUE(script.Texts()[0].contains(QStringLiteral("disk full")));
    EXPECT_EQ(script.Shown()[0].caption, "信息");
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(OpenLineCount(), 1);
    EXPECT_EQ(Count("select count(*) from cpzfsm where qr='未落单'"), 1);
    // Even the counter row drawn for this attempt is rolled back, which is why the retry below
    // gets 0001 and leaves no gap.
    EXPECT_EQ(Count("select count(*) from yydhjs"), 0);
    EXPECT_EQ(qt->lastBillNumber->text(), "202612110099");
    EXPECT_EQ(Session().MemberCardNo, "K1");
    // Once the fault is gone the same order settles as the first bill.
    Exec("drop trigger quilla_fail on cpzfsm");
    Session().MemberCardNo.clear();
    ASSERT_TRUE(SettleOrder(Cash("20", "50", "30"), dh));
    EXPECT_EQ(dh, "202612120001");
    EXPECT_EQ(Scalar("select qr from cpzfsm"), "已落单");
}

// A confirmation that finds the order already settled (a second Enter, a
// second click) or emptied writes no bill, draws no number and writes
// nothing that rides with the bill.
TEST_F(SettleOrderTest, AnOrderWithoutOpenLinesWritesNothing) {
    int alsoWritten = 0;
    const settle::BillWrites also = [&](TADOConnection *, const QString &) { ++alsoWritten; };
    // Called directly, WriteBill reports an empty order by exception; SettleOrder, further down,
    // turns the same case into a message and a false result.
    EXPECT_THROW(settle::WriteBill(dm->conn, Cash("28.5", "28.5", ""), also), NothingToSettle);
    const QString first = SettleOne();
    EXPECT_EQ(first, "202612120001");
    // The same sale confirmed again: the lines are settled.
    ModalScript script;
    QString dh = QStringLiteral("before");
    EXPECT_FALSE(SettleOrder(Cash("20", "20", ""), dh, also));
    EXPECT_EQ(dh, "before");
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("没有未结账的商品，不能结账。")});
    // Covers both refused attempts, since SettleOne does not pass the callback.
    EXPECT_EQ(alsoWritten, 0);
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_EQ(Scalar("select dhjs from yydhjs where rqs='20261212'"), "1");
    EXPECT_EQ(SettleOne(QStringLiteral("02")), "202612120002");
}

TEST_F(SettleOrderTest, BillRowOfATakeawayWithTwoMethodsAndAMember) {
    Line("01", "800001", "牛肉饭", 20, {{"sl", 2.0}, {"fs", 2}, {"jg", 36.0}});
    Line("02", "800002", "可口可乐", 5);
    Exec("insert into hyk (kh,name,hydj,ppid) values ('K8','王五','金卡','qv01')");
    Session().MemberCardNo = QStringLiteral("K8");
    SaleFacts f;
    f.orderTotal = QStringLiteral("41");
    // The 41 of the two lines (36 + 5) less the reduction of 10.
    f.due = QStringLiteral("31");
    f.reduction = 10;
    f.single = false;
    f.method1 = QStringLiteral("微信");
    f.amount1 = QStringLiteral("11");
    f.method2 = QStringLiteral("现金");
    f.amount2 = QStringLiteral("50");
    // Received is 11 + 50 = 61, so 30 goes back and 31 is kept, matching due.
    f.change = QStringLiteral("30");
    f.wxTradeNo = QStringLiteral(" WX123 ");
    f.discount = QStringLiteral("4");
    f.saleKind = QStringLiteral("外卖");
    f.address = QStringLiteral("江南大道中188号3楼");
    f.phone = QStringLiteral("13800001111");
    f.contact = QStringLiteral("欧阳小明明小姐");  // longer than the column: cut on a character boundary
    QString dh;
    ASSERT_TRUE(SettleOrder(f, dh));
    EXPECT_EQ(BillCol(dh, "zffs"), "组合支付");
    EXPECT_EQ(BillCol(dh, "zfdh1"), "WX123");
    EXPECT_EQ(BillCol(dh, "zfdh2"), "");
    EXPECT_EQ(BillCol(dh, "zfm1").toDouble(), 11);
    // Cash is stored net of change, 50 - 30 = 20, so the two methods add up to the 31 due, while
    // sdje keeps the gross 61.
    EXPECT_EQ(BillCol(dh, "zfm2").toDouble(), 20);
    EXPECT_EQ(BillCol(dh, "sdje").toDouble(), 61);
    EXPECT_EQ(BillCol(dh, "zfxs"), "微信:11元;现金:20元");
    EXPECT_EQ(BillCol(dh, "mle").toDouble(), 10);
    EXPECT_EQ(BillCol(dh, "yxmj"), "1");
    EXPECT_EQ(BillCol(dh, "zke").toDouble(), 4);
    EXPECT_EQ(BillCol(dh, "hyk"), "K8");
    EXPECT_EQ(BillCol(dh, "hykdj"), "金卡");
    EXPECT_EQ(BillCol(dh, "xsfs"), "外卖");
    EXPECT_EQ(BillCol(dh, "wmdz"), "江南大道中188号3楼");
    EXPECT_EQ(BillCol(dh, "wmdh"), "13800001111");
    EXPECT_EQ(BillCol(dh, "wmlxr"), "欧阳小明明");
    EXPECT_EQ(BillCol(dh, "zsl").toDouble(), 3);
    // Line amounts less quantity times tjhj: 36 - 24 + 5 - 2 = 15. The reduction of 10 is not
    // taken off here.
    EXPECT_EQ(BillCol(dh, "lirun").toDouble(), 36 - 2 * 12 + 5 - 2);
    EXPECT_EQ(Session().MemberCardNo, "");
    EXPECT_EQ(qt->lastBillReceived->text(), "61");
    EXPECT_EQ(qt->lastBillMethods->text(), "上单收款：微信:11元;现金:20元");
}

TEST_F(SettleOrderTest, TableServiceGuestsAndLongProductList) {
    Session().ServiceMode = QStringLiteral("中餐模式");
    Session().CurrentTable = QStringLiteral("A8");
    // The table has no guest count; the bill then records one guest.
    Exec("insert into th (bh,th,rs) values ('901','A8',null)");
    for (int i = 1; i <= 40; ++i)
        Line(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), "800001", "花旗参竹丝鸡炖汤加长名称", 1,
             {{"mc", QStringLiteral("花旗参竹丝鸡炖汤配秘制酱料特大份装%1").arg(i)}});
    QString dh;
    ASSERT_TRUE(SettleOrder(Cash("40", "40", ""), dh));
    EXPECT_EQ(BillCol(dh, "rs"), "1");
    EXPECT_EQ(BillCol(dh, "th"), "A8");
    const QString spmc = BillCol(dh, "spmc");
    // The limit is in GBK bytes, two per Chinese character. The 40 names with separators come to
    // 1471 bytes but only 791 characters, so the list has to be cut.
    EXPECT_LE(gbk::Length(spmc), 1000);
    // One entry takes at most 37 bytes, so a cut that drops no more than the entry that does not
    // fit stays above 960.
    EXPECT_GT(gbk::Length(spmc), 960);
    EXPECT_TRUE(spmc.startsWith(QStringLiteral("花旗参竹丝鸡炖汤配秘制酱料特大份装1;花旗参竹丝鸡炖汤配秘制酱料特大份装2;")));
    Session().ServiceMode = QStringLiteral("快餐模式");
}

TEST_F(SettleOrderTest, StockCheckAndDeduction) {
    Option("kcts", 1);
    Product("800010", "鸡翅", 8, {{"jxc", 1}, {"kms", 1}, {"kc", 3.0}, {"dw", "只"}});
    Product("800011", "薯条", 6, {{"jxc", 1}, {"kms", 1}, {"kc", 2.0}});
    Product("800012", "汽水", 3, {{"jxc", 1}, {"kms", 0}, {"kc", 1.0}});
    Line("01", "800010", "鸡翅", 8, {{"sl", 5.0}, {"dw", "只"}});
    EXPECT_EQ(confirm::StockProblem(dm->conn), "鸡翅的现在库存只有3只;不够销售5只\r\n请修改后重新结账。");
    // Exactly the stock on hand: selling 3 of 3 passes the check, as does 2 of 2 on the next line.
    Exec("update cp set sl=3 where sx='01'");
    Line("02", "800011", "薯条", 6, {{"sl", 2.0}});
    Line("03", "800012", "汽水", 3, {{"sl", 3.0}});  // not limited: may go below zero
    EXPECT_EQ(confirm::StockProblem(dm->conn), "");
    QString dh;
    ASSERT_TRUE(SettleOrder(Cash("48", "48", ""), dh));
    // Another till sells a wing between the check and the deduction: both sales count.
    Exec("update zcp set kc=kc-1 where bh='800010'");
    // Settling leaves the stock alone; this separate step deducts the bill's quantities from the
    // current figure. The wings go 3 - 1 - 3 = -1, where writing back the figure seen at the check
    // would give 0 and lose the other till's sale.
    const confirm::StockResult r = confirm::DeductStock(dm->conn, dh);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800010'").toDouble(), -1);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800011'").toDouble(), 0);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800012'").toDouble(), -2);
    // Limited products at zero or below are reported. The drink stands at -2 but has kms 0, so it
    // is left out.
    EXPECT_EQ(r.soldOut, (QStringList{"鸡翅", "薯条"}));
    EXPECT_EQ(confirm::SoldOutText("薯条"), "沽清提示：<薯条>已经沽清，请翻牌停止销售。");
}
