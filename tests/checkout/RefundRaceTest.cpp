// Two tills refunding or reopening one bill at the same moment. The test
// program runs itself twice as the tills (RefundRaceChild.Run); each chooses
// the bill, then both are held at the bill's row lock until they wait there
// together, then let go.
#include <QCoreApplication>
#include <QProcess>
#include <iostream>

#include "checkout/RefundFixture.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/Wait.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
const QString kBill = QStringLiteral("202612120001");
}  // namespace

// One till: a refund of the lines ticked on the bill, or its reverse checkout.
TEST(RefundRaceChild, Run) {
    const QString db = qEnvironmentVariable("QUILLA_RACE_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as a till of RefundRaceTest";
    CreateDataModules();
    dm->conn->ConnectionString = testdb::ConnectionString(db);
    dm->conn->Open();
    Session().TillName = qEnvironmentVariable("QUILLA_RACE_TILL");
    Session().BusinessDate = QStringLiteral("20261212");
    Session().UserName = S("管理员");
    Session().StoreId = QStringLiteral("900001");
    Session().BrandId = QStringLiteral("qv01");
    Session().MemberDbChoice = S("使用本地数据库");
    Session().ShopMode = S("餐饮模式");
    Session().SyncMode = 0;
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(15, 0, 0)));
    QString result;
    if (qEnvironmentVariable("QUILLA_RACE_OP") == QLatin1String("reverse")) {
        // the bill as the cashier chose it, before the lock is let go
        const refund::BillStamp chosen = refund::StampOf(kBill);
        const refund::ReverseDone d = refund::WriteReverse(chosen);
        result = d.ok ? QStringLiteral("OK") : d.message;
    } else {
        refund::RefundRequest r;
        r.stamp = {kBill, 0};
        r.t = qEnvironmentVariable("QUILLA_RACE_T").toDouble();
        r.money.m1 = S("会员卡");
        r.money.r1 = qEnvironmentVariable("QUILLA_RACE_T");
        r.checked = refund::CheckMoney(r.money, r.t, [](const QString &) { return true; });
        r.tkfs = S("会员卡");
        r.picked = refund::PickedLines(kBill);
        const refund::RefundDone d = refund::WriteRefund(r);
        result = d.ok ? QStringLiteral("OK") : d.message;
    }
    std::cout << "RESULT:" << result.toStdString() << "\n";
    dm->conn->Close();
}

class RefundRaceTest : public RefundTest {
protected:
    void SetUp() override {
        RefundTest::SetUp();
        Card("K1", 0, 0);
        SoldBill(kBill, {{"zdje", 50.0}, {"ssje", 50.0}, {"zfs1", S("会员卡")}, {"zfm1", 50.0}, {"hyk", "K1"}});
        SoldLine(kBill, "01", "100001", 3, 10);
        SoldLine(kBill, "02", "100002", 1, 20);
        SpendRow(kBill, "K1", 50, S("会员卡"), 50);
        Exec("insert into zcp (id,bh,mc,jxc,kc) values ('100001','100001','饭',1,0)");
        // line 01 ticked for 1 portion: 10 yuan
        refund::ChooseBill(kBill);
        refund::ToggleTick(kBill + "01", kBill);
        refund::StoreQuantity(kBill + "01", kBill, 1);
        total = refund::CalcRefundAmounts(dm->conn, kBill);
    }
    // Runs the two tills together and returns their results. The first
    // starts waiting at the bill's lock before the second: the lock goes to
    // them in that order.
    QStringList Race(const QString &op1, const QString &op2) {
        TADOConnection *holder = SecondConnection(QStringLiteral("holder"));
        holder->BeginTrans();
        holder->Execute(QStringLiteral("select 1 from yy where dh=:dh for update"), {{QStringLiteral("dh"), kBill}});
        QVector<QProcess *> tills;
        int n = 0;
        for (const QString &op : {op1, op2}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QUILLA_RACE_DB"), dbName);
            env.insert(QStringLiteral("QUILLA_RACE_OP"), op);
            env.insert(QStringLiteral("QUILLA_RACE_T"), QString::number(total));
            env.insert(QStringLiteral("QUILLA_RACE_TILL"), QStringLiteral("POS%1").arg(++n + 1));
            env.insert(QStringLiteral("QUILLA_TEST_PGPORT"), QString::number(testdb::Port()));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            auto *p = new QProcess;
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RefundRaceChild.Run")});
            tills << p;
            WaitersAtLeast(n, p);
        }
        // both wait on the bill's lock, then it is let go
        holder->RollbackTrans();
        QStringList results;
        for (QProcess *p : tills) {
            EXPECT_TRUE(WAIT_FINISHED(*p, "a till of the race"));
            const QString out = QString::fromUtf8(p->readAll());
            const int at = out.indexOf(QStringLiteral("RESULT:"));
            EXPECT_GE(at, 0) << out.right(2000).toStdString();
            results << out.mid(at + 7).section(QLatin1Char('\n'), 0, 0).trimmed();
            delete p;
        }
        return results;
    }
    // Waits until `n` tills wait at a lock (or `till` ended).
    void WaitersAtLeast(int n, QProcess *till) {
        auto waiting = [&] {
            return Count("select count(*) from pg_stat_activity where datname=current_database() and "
                         "wait_event_type='Lock'");
        };
        (void)POLL_UNTIL(waiting() >= n || testwait::Ended(*till));
        ASSERT_EQ(waiting(), n) << QString::fromUtf8(till->readAll()).right(2000).toStdString();
    }
    double total = 0;
};

TEST_F(RefundRaceTest, TwoRefundsOfOneSelection) {
    const QStringList r = Race("refund", "refund");
    EXPECT_EQ(r.count("OK"), 1) << r.join(" | ").toStdString();
    EXPECT_TRUE(r.contains(S("该账单在您选择之后已经被退单，请重新选择账单再操作。"))) << r.join(" | ").toStdString();
    EXPECT_EQ(Scalar("select sl from cp where sx='01'"), "2");
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 10);
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100001'"), 1);
    EXPECT_EQ(Count("select count(*) from tczd"), 1);
}

TEST_F(RefundRaceTest, TwoReverses) {
    const QStringList r = Race("reverse", "reverse");
    EXPECT_EQ(r.count("OK"), 1) << r.join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 50) << "the card is credited once";
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100001'"), 3);
    EXPECT_EQ(Count("select count(*) from cp where qr='未落单'"), 2);
    EXPECT_EQ(Count("select count(distinct pcname) from cp"), 1);
}

// A refund and a reverse checkout of a bill both tills chose: whichever
// takes the bill's lock first stands, the other is refused in its own words,
// for a refund of a part as of the whole bill. A reverse never reopens a bill
// refunded since it was chosen, so the card never keeps the points or money
// of a bill that no longer stands.
TEST_F(RefundRaceTest, ARefundAndAReverseOfOneChoiceEndAsIfOneCameAlone) {
    Exec("update yy set zdjf=7");
    Exec("update hyk set jf=7");
    struct Case {
        const char *name;
        bool whole;
        bool refundFirst;        // the refund takes the bill's lock first
        double cardAfterRefund;  // the card's balance when the refund stands
        const char *leftAfterRefund;
    };
    const Case cases[] = {{"one portion refunded first", false, true, 10, "2"},
                          {"the whole bill refunded first", true, true, 50, "0"},
                          {"reversed before one portion is refunded", false, false, 0, ""},
                          {"reversed before the whole bill is refunded", true, false, 0, ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.whole) {
            refund::ToggleTick(kBill + "02", kBill);
            refund::StoreQuantity(kBill + "01", kBill, 3);
            total = refund::CalcRefundAmounts(dm->conn, kBill);
            ASSERT_DOUBLE_EQ(total, 50);
        }
        const QString snapshot = Scalar("select (select string_agg(sx||':'||sl||':'||qr, ',' order by sx) from cp)");
        const QStringList r = c.refundFirst ? Race("refund", "reverse") : Race("reverse", "refund");
        ASSERT_EQ(r.size(), 2);
        ASSERT_EQ(r[0], "OK") << r.join(" | ").toStdString();
        if (c.refundFirst) {
            // the reverse chose a bill that is no longer as it was
            EXPECT_EQ(r[1], S("该账单在您选择之后已经被退单，请重新选择账单再操作。"));
            EXPECT_EQ(Count("select count(*) from yy"), 1);
            EXPECT_EQ(Count("select count(*) from cp where qr='未落单'"), 0) << "the refunded bill is not reopened";
            EXPECT_DOUBLE_EQ(Num("select je from hyk"), c.cardAfterRefund);
            EXPECT_EQ(Scalar("select sl from cp where sx='01'"), c.leftAfterRefund);
            EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 0) << "the bill's 7 points went with what was refunded";
        } else {
            EXPECT_EQ(r[1], S("该账单已经不存在（可能已被其他收银机反结账），请重新选择账单。"));
            EXPECT_EQ(Count("select count(*) from yy"), 0);
            EXPECT_DOUBLE_EQ(Num("select je from hyk"), 50);
            EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 0);
            EXPECT_EQ(Count("select count(*) from tczd"), 0);
        }
        EXPECT_EQ(Count("select count(*) from cp where sl<0"), 0);
        // the bill as it was sold, for the next case
        Exec("delete from tc");
        Exec("delete from tczd");
        Exec("delete from yy");
        Exec("update cp set qr='已落单',pcname='POS1',rqs='20261212',sl=case when sx='01' then 3 else 1 end,"
             "jg=case when sx='01' then 30 else 20 end,zdjf=0,fs=sl");
        ASSERT_EQ(Scalar("select (select string_agg(sx||':'||sl||':'||qr, ',' order by sx) from cp)"), snapshot);
        SoldBill(kBill, {{"zdje", 50.0}, {"ssje", 50.0}, {"zfs1", S("会员卡")}, {"zfm1", 50.0}, {"hyk", "K1"}, {"zdjf", 7.0}});
        Exec("delete from hykjl");
        SpendRow(kBill, "K1", 50, S("会员卡"), 50);
        Exec("update hyk set je=0,jf=7");
        Exec("update zcp set kc=0");
        refund::ChooseBill(kBill);
        refund::ToggleTick(kBill + "01", kBill);
        refund::StoreQuantity(kBill + "01", kBill, 1);
        total = refund::CalcRefundAmounts(dm->conn, kBill);
    }
}
