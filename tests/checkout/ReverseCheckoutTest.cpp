// Reverse checkout: its refusals, the card and points given back, stock,
// the lines reopened on this till and date, the bill deleted, the change
// queue by sync mode, a failure at each step, and settling the order again.
#include "checkout/RefundFixture.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "data/InsertRow.h"
#include "order/SettleOrder.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

using namespace refund;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
}  // namespace

class ReverseTest : public RefundTest {
protected:
    void SetUp() override {
        RefundTest::SetUp();
        Card("K1", 100, 100);
        // sold yesterday on another till: card 50 + cash 20, 40 points booked
        SoldBill(kBill, {{"rqs", "20261211"}, {"pcname", "POS2"}, {"zdje", 70.0}, {"ssje", 70.0}, {"zfs1", S("会员卡")},
                         {"zfm1", 50.0}, {"zfs2", S("现金")}, {"zfm2", 20.0}, {"hyk", "K1"}, {"zdjf", 40.0}});
        SoldLine(kBill, "01", "100001", 2, 25, {{"pcname", "POS2"}, {"rqs", "20261211"}});
        SoldLine(kBill, "02", "100002", 1, 20, {{"pcname", "POS2"}, {"rqs", "20261211"}});
        Exec("insert into cpzfsm (dh,sx,zf,qr,pcname,rqs) values ('202612110001','01','少辣','已落单','POS2','20261211')");
        Exec("insert into zcp (id,bh,mc,jxc,kc) values ('100001','100001','鸡腿饭',1,3)");
        Exec("insert into zcp (id,bh,mc,jxc,kc) values ('100002','100002','汤',0,3)");
        SpendRow(kBill, "K1", 50, S("会员卡"), 50, S("现金"), 20);
        Exec("update hykjl set rqs='20261211'");
    }
    const QString kBill = QStringLiteral("202612110001");
};

TEST_F(ReverseTest, ReopensTheBillOnThisTillAndGivesTheCardBack) {
    EXPECT_EQ(ReverseQuestion(kBill), S("您确实要为单号：202612110001的账单进行反结账操作吗？"));
    const ReverseDone d = WriteReverse(kBill);
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_EQ(ReverseSuccessText(d), S("反结账成功！\r\n该单使用了会员卡结账，已经退回50元到该会员卡。"));
    EXPECT_EQ(Scalar("select je||' '||jf from hyk"), "150.0000 60");
    EXPECT_EQ(Count("select count(*) from hykjl"), 0);
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100001'"), 5);
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100002'"), 3) << "no stock keeping";
    EXPECT_EQ(Scalar("select string_agg(sx||qr||pcname||rqs||dh, ',' order by sx) from cp"),
              S("01未落单POS120261212202612110001,02未落单POS120261212202612110001"));
    EXPECT_EQ(Scalar("select qr||pcname||rqs from cpzfsm"), S("未落单POS120261212"));
}

// The card holds fewer points than the bill booked (the rest exchanged): the
// reverse takes the bill's points whole and the card goes below zero, so that
// settling the order again leaves it where its bills and exchanges put it.
TEST_F(ReverseTest, PointsGoBackWholeEvenBelowZero) {
    Exec("update hyk set jf=10");
    const ReverseDone d = WriteReverse(kBill);
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), -30);
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 150);
}

TEST_F(ReverseTest, Refusals) {
    Exec("update setall set fjz='不可反结账'");
    EXPECT_FALSE(ReverseAllowed());
    Exec("update setall set fjz=''");
    EXPECT_TRUE(ReverseAllowed());

    Line("01", "100001", S("鸡腿饭"), 10);  // an open line of this till
    EXPECT_EQ(OpenLinesProblem(), S("现在还有商品未结账，请先结账或删除再进行反结账。"));
    ReverseDone d = WriteReverse(kBill);
    EXPECT_EQ(d.message, OpenLinesProblem()) << "checked again under the bill's lock";
    Exec("delete from cp where qr='未落单'");

    Exec("update yy set qjbs=1");
    EXPECT_EQ(HandedOverProblem(kBill), S("该单已经进行交班操作，不是当班的账单不能反结账。"));
    d = WriteReverse(kBill);
    EXPECT_EQ(d.message, HandedOverProblem(kBill));
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 100);

    Exec("update yy set qjbs=0");
    ASSERT_TRUE(WriteReverse(kBill).ok);
    d = WriteReverse(kBill);
    EXPECT_EQ(d.message, S("该账单已经不存在（可能已被其他收银机反结账），请重新选择账单。"));
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 150) << "the card is credited once";
}

TEST_F(ReverseTest, GatewayLegIsNamedInTheQuestion) {
    Exec("update yy set zfs2='微信',zfdh2='4200001234'");
    EXPECT_EQ(ReverseQuestion(kBill),
              S("您确实要为单号：202612110001的账单进行反结账操作吗？\r\n注意：该单的微信支付20元（交易号4200001234）"
                "不会退回给顾客，重新结账时请勿再次收取这笔款项。"));
}

TEST_F(ReverseTest, PartlyRefundedBillReopensWhatIsLeft) {
    Run run;
    run.dh = kBill;
    run.lines = {{"01", 1}};
    run.r1 = "25";
    ASSERT_TRUE(Refund(run).ok) << lastCheckMessage.toStdString();
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 125);
    const ReverseDone d = WriteReverse(kBill);
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_DOUBLE_EQ(d.cardMoney, 25) << "only the card money the bill still holds";
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 150);
    EXPECT_EQ(Scalar("select string_agg(sx||':'||sl, ',' order by sx) from cp where qr='未落单'"), "01:1,02:1");
    EXPECT_EQ(Count("select count(*) from tc"), 1);
    EXPECT_EQ(Count("select count(*) from tczd"), 1);
}

// A dish refunded whole stays with the refund rows that keep it, its notes
// with it: the reverse brings back only what still stands, no "0 0" line for
// the cashier to delete. A reverse of the bill as it was chosen before the
// refund is refused in the refund's own words, and changes nothing.
TEST_F(ReverseTest, APartlyRefundedBillBringsBackOnlyWhatStillStands) {
    Exec("insert into cpzfsm (dh,sx,zf,qr,pcname,rqs) values ('202612110001','02','加蛋','已落单','POS2','20261211')");
    const BillStamp chosenBefore = StampOf(kBill);
    Run run;
    run.dh = kBill;
    run.lines = {{"02", 1}};
    run.r1 = "20";
    ASSERT_TRUE(Refund(run).ok) << lastCheckMessage.toStdString();
    ASSERT_DOUBLE_EQ(Num("select je from hyk"), 120);

    ReverseDone d = WriteReverse(chosenBefore);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.message, S("该账单在您选择之后已经被退单，请重新选择账单再操作。"));
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_EQ(Count("select count(*) from cp where qr='未落单'"), 0);

    d = WriteReverse(StampOf(kBill));
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_DOUBLE_EQ(d.cardMoney, 30);
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 150);
    EXPECT_EQ(Scalar("select string_agg(sx||':'||sl||':'||qr, ',' order by sx) from cp"), S("01:2:未落单"));
    EXPECT_EQ(Scalar("select string_agg(sx||':'||zf||':'||qr, ',' order by sx) from cpzfsm"), S("01:少辣:未落单"));
    EXPECT_EQ(Scalar("select string_agg(sx||':'||tcsl, ',') from tc"), "02:1") << "the refund rows stay";
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100001'"), 5);
}

TEST_F(ReverseTest, QueueRowsFollowTheSyncMode) {
    struct Case {
        unsigned mode;
        const char *rows;
    };
    const Case cases[] = {
        {0, ""},
        // the card after its points and after its money, then the bill, its
        // lines and their notes; the movement's internet copy stays
        {1, "hyk 修改 K1 ,hyk 修改 K1 ,yy 删除 202612110001 ,cp 删除 202612110001 ,cpzfsm 删除 202612110001 "},
        {3, "hyk 修改 K1 ,hyk 修改 K1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Session().SyncMode = c.mode;
        Exec("delete from DataUpload");
        ASSERT_TRUE(WriteReverse(kBill).ok);
        EXPECT_EQ(Scalar("select coalesce(string_agg(TableName||' '||cz||' '||bh||' '||coalesce(mc,''), ',' "
                         "order by id),'') from DataUpload"),
                  S(c.rows));
        // sold again as before for the next mode
        Exec("update cp set qr='已落单',pcname='POS2',rqs='20261211'");
        SoldBill(kBill, {{"rqs", "20261211"}, {"zfs1", S("会员卡")}, {"zfm1", 50.0}, {"hyk", "K1"}, {"zdjf", 40.0}});
        SpendRow(kBill, "K1", 50, S("会员卡"), 50);
        Exec("update hykjl set rqs='20261211'");
    }
    Session().SyncMode = 0;
}

// Replayed into a second database as the internet database: the bill and
// its lines go, the card movement that the checkout copied there stays.
TEST_F(ReverseTest, ReplayedTheInternetCopyOfTheCardMovementStays) {
    const QString inetName = testdb::CreateDatabase(true);
    {
        TADOConnection inet(QStringLiteral("test.reverse.internet"));
        inet.ConnectionString = testdb::ConnectionString(inetName);
        inet.Open();
        inetdb::CreateTables(&inet);
        const QString store = Session().StoreId;
        InsertInto(&inet, QStringLiteral("yy"), {{"dh", kBill}, {"rqs", "20261211"}, {"fdid", store}, {"ssje", 70.0}});
        InsertInto(&inet, QStringLiteral("cp"), {{"id", kBill + "01"}, {"dh", kBill}, {"sx", "01"}, {"qr", S("已落单")}, {"fdid", store}});
        InsertInto(&inet, QStringLiteral("hykjl"), {{"xz", S("消费")}, {"rqs", "20261211"}, {"kh", "K1"}, {"dh", kBill},
                                                    {"czkxf", 50.0}, {"fdid", store}});
        Exec("update hykjl set fdid=:f", {{"f", store}});
        Session().SyncMode = 1;
        ASSERT_TRUE(WriteReverse(kBill).ok);
        ReplayEngine engine(dm->conn, &inet);
        ReplayOptions o;
        o.storeId = store;
        o.memberDbChoice = Session().MemberDbChoice;
        const ReplayResult r = engine.Run(o);
        EXPECT_EQ(r.failures, 0) << r.lines.join('|').toStdString();
        auto count = [&](const char *sql) {
            TADOQuery q(&inet);
            q.SetSQL(QString::fromUtf8(sql));
            q.Open();
            return q.Value(0, 0).toInt();
        };
        EXPECT_EQ(count("select count(*) from yy"), 0);
        EXPECT_EQ(count("select count(*) from cp"), 0);
        EXPECT_EQ(count("select count(*) from hykjl"), 1) << "the internet copy of the card payment stays";
        Session().SyncMode = 0;
        inet.Close();
    }
    testdb::DropDatabase(inetName);
}

TEST_F(ReverseTest, AFailureAtAnyStepChangesNothing) {
    Session().SyncMode = 1;
    Exec("create function quilla_fail() returns trigger as $$ begin raise exception 'disk full'; end $$ language plpgsql");
    auto snapshot = [this] {
        return Scalar("select (select string_agg(sx||qr||pcname||rqs, ',' order by sx) from cp)"
                      "||(select qr from cpzfsm)||(select count(*) from yy)||(select je||' '||jf from hyk)"
                      "||(select count(*) from hykjl)||(select string_agg(bh||kc, ',' order by bh) from zcp)"
                      "||(select count(*) from DataUpload)");
    };
    struct Case {
        const char *trigger;
        const char *table;
        const char *message;
    };
    const Case cases[] = {
        {"before update of jf on hyk", "hyk", "退回积分发生错误！"},
        {"before update of je on hyk", "hyk", "退回会员卡额发生错误！"},
        {"before delete on hykjl", "hykjl", "退回会员卡额发生错误！"},
        {"before update on zcp", "zcp", "退回库存时发生错误！"},
        {"before update on cpzfsm", "cpzfsm", "发生错误！"},
        {"before delete on yy", "yy", "反结账时发生错误！"},
        {"before insert on DataUpload", "DataUpload", "写入上传队列时发生错误！"},
    };
    const QString before = snapshot();
    for (const Case &c : cases) {
        Exec(QStringLiteral("create trigger quilla_fail %1 for each row execute function quilla_fail()").arg(QLatin1String(c.trigger)));
        const ReverseDone d = WriteReverse(kBill);
        Exec(QStringLiteral("drop trigger quilla_fail on %1").arg(QLatin1String(c.table)));
        EXPECT_FALSE(d.ok) << c.trigger;
        EXPECT_TRUE(d.message.startsWith(S(c.message))) << c.trigger << ": " << d.message.toStdString();
        EXPECT_EQ(snapshot(), before) << c.trigger;
    }
    EXPECT_TRUE(WriteReverse(kBill).ok);
    Session().SyncMode = 0;
}

TEST_F(ReverseTest, SettledAgainTheOrderGetsANewBillNumber) {
    // the bill of today on this till, reversed and settled again
    Exec("update yy set rqs='20261212',dh='202612120001'");
    Exec("update cp set dh='202612120001'");
    Exec("update hykjl set dh='202612120001'");
    Exec("insert into yydhjs (rqs,dhjs) values ('20261212',1)");
    ASSERT_TRUE(WriteReverse("202612120001").ok);
    SaleFacts f;
    f.orderTotal = "70";
    f.due = "70";
    f.method1 = S("现金");
    f.amount1 = "70";
    const SettledBill b = settle::WriteBill(dm->conn, f);
    EXPECT_EQ(b.dh, "202612120002");
    EXPECT_EQ(Count("select count(*) from cp where qr='已落单' and dh='202612120002'"), 2);
}

TEST_F(ReverseTest, WithoutACounterRowTheReversedBillsNumberIsNotDrawnAgain) {
    // two bills of today written before the per-date counter had a row (an
    // older program, an upgrade); the later one is reversed
    Exec("update yy set rqs='20261212',dh='202612120002'");
    Exec("update cp set dh='202612120002'");
    Exec("update cpzfsm set dh='202612120002'");
    Exec("update hykjl set dh='202612120002'");
    SoldBill("202612120001", {{"rqs", "20261212"}, {"zdje", 10.0}, {"ssje", 10.0}, {"zfs1", S("现金")}, {"zfm1", 10.0}});
    ASSERT_EQ(Count("select count(*) from yydhjs"), 0);
    ASSERT_TRUE(WriteReverse("202612120002").ok);

    // settled again, the reopened order takes a number never drawn before
    SaleFacts f;
    f.orderTotal = "70";
    f.due = "70";
    f.method1 = S("现金");
    f.amount1 = "70";
    EXPECT_EQ(settle::WriteBill(dm->conn, f).dh, "202612120003");
    EXPECT_EQ(Count("select count(*) from cp where qr='已落单' and dh='202612120003'"), 2);
    EXPECT_EQ(Scalar("select dhjs from yydhjs where rqs='20261212'"), "3");
}

TEST_F(ReverseTest, WithoutACounterRowTheNumberStaysDrawnWhenTheReopenedLinesAreGone) {
    // as above, but the cashier clears the reopened lines and rings up a new
    // order: no bill and no line carries the reversed number any more
    Exec("update yy set rqs='20261212',dh='202612120002'");
    Exec("update cp set dh='202612120002'");
    Exec("update cpzfsm set dh='202612120002'");
    Exec("update hykjl set dh='202612120002'");
    SoldBill("202612120001", {{"rqs", "20261212"}, {"zdje", 10.0}, {"ssje", 10.0}, {"zfs1", S("现金")}, {"zfm1", 10.0}});
    ASSERT_TRUE(WriteReverse("202612120002").ok);
    Exec("update cp set dh='' where qr='未落单'");
    Exec("update cpzfsm set dh='' where qr='未落单'");

    SaleFacts f;
    f.orderTotal = "70";
    f.due = "70";
    f.method1 = S("现金");
    f.amount1 = "70";
    EXPECT_EQ(settle::WriteBill(dm->conn, f).dh, "202612120003");
}
