// A till killed (SIGKILL) at random moments while it takes card payments,
// books points and recharges cards, started again each time: afterwards every
// card's balance and points are its opening figures plus its bills and
// recharges to the fen, every bill has its points and its queue rows, and no
// card change stands without its bill, with the cards on the bills' database
// and on a second one.
#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <iostream>

#include "checkout/CheckoutFixture.h"
#include "checkout/Confirm.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeStore.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "order/SettleOrder.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/TillRace.h"
#include "support/Wait.h"
#include "till/OrderingScreen.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
constexpr int kCards = 4;
constexpr double kOpening = 100000;
const QString kTill = QStringLiteral("K1");
QString CardNo(int i) { return QStringLiteral("KC%1").arg(i); }

// Kills per run: QUILLA_CARD_KILLS, else a number that runs in seconds.
int Kills() {
    const int n = qEnvironmentVariableIntValue("QUILLA_CARD_KILLS");
    return n > 0 ? n : 12;
}

// The member session of a till: cards on `memberDb` (empty: the bills' own database).
void UseMemberDatabase(const QString &memberDb) {
    Session().BrandId = QStringLiteral("qv01");
    if (memberDb.isEmpty()) {
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        BindMemberDataSets(false, false);
        return;
    }
    dmi->connOS->Close();
    dmi->connOS->ConnectionString = testdb::ConnectionString(memberDb);
    dmi->connOS->Open();
    BindMemberDataSets(true, true);
    Session().MemberDbChoice = QStringLiteral("使用互联网数据库");
}
}  // namespace

// One life of the till: settles what it finds open, then sells and recharges
// until it is killed (or QUILLA_CARD_ROUNDS rounds are done).
TEST(CardKillChild, Sell) {
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as the till of CardKillTest";
    tillrace::ConnectAsTill(db);
    qt.get();
    Session().SyncMode = 0;  // nothing replays, yet the bill is queued with it
    Session().UserNo = QStringLiteral("0000");
    Session().DisplayPort = QStringLiteral("无顾显屏");
    Session().ServiceMode = QStringLiteral("快餐模式");
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
    UseMemberDatabase(qEnvironmentVariable("QUILLA_MEMBER_DB"));
    members::SettleCardJournal();  // as the program's start does

    QRandomGenerator rnd(qEnvironmentVariableIntValue("QUILLA_KILL_SEED"));
    const int rounds = qEnvironmentVariableIntValue("QUILLA_CARD_ROUNDS");
    for (int i = 0; rounds == 0 || i < rounds; ++i) {
        const QString card = CardNo(1 + int(rnd.bounded(kCards)));
        if (rnd.bounded(4) == 0) {
            recharge::Request r;
            r.card = card;
            r.method1 = S("现金");
            r.amount1 = (1 + rnd.bounded(50000)) / 100.0;
            r.total = r.amount1;
            recharge::Book(r);
            continue;
        }
        // an order left open by a killed life is settled now; else a new one
        TADOQuery open(dm->conn);
        open.SetSQL(QStringLiteral("select 1 from cp where qr=:qr and pcname=:p limit 1"));
        open.Param(QStringLiteral("qr"), S("未落单"));
        open.Param(QStringLiteral("p"), kTill);
        open.Open();
        if (open.IsEmpty()) {
            const int lines = 1 + int(rnd.bounded(3));
            for (int l = 0; l < lines; ++l) {
                const double price = (100 + rnd.bounded(9900)) / 100.0;
                InsertInto(dm->conn, QStringLiteral("cp"),
                           {{"id", QStringLiteral("%1-%2").arg(QRandomGenerator::global()->generate64()).arg(l)},
                            {"sx", QStringLiteral("0%1").arg(l + 1)},
                            {"bh", "800001"},
                            {"mc", S("牛肉饭")},
                            {"sl", 1.0},
                            {"fs", 1},
                            {"dj", price},
                            {"dj3", price},
                            {"jg", price},
                            {"js", 0},
                            {"dbjs", 0},
                            {"zke", 0},
                            {"qr", S("未落单")},
                            {"pcname", kTill},
                            {"rqs", "20261212"},
                            {"hyj", S("零售价")},
                            {"zkcz", S("零售价")},
                            {"taocan", QString()},
                            {"ggfs", S("常规规格")},
                            {"xsfs", S("堂食")},
                            {"zcsc", S("未送厨")}});
            }
        }
        TADOQuery total(dm->conn);
        total.SetSQL(QStringLiteral("select round(sum(jg),2) from cp where qr=:qr and pcname=:p"));
        total.Param(QStringLiteral("qr"), S("未落单"));
        total.Param(QStringLiteral("p"), kTill);
        total.Open();
        const QString amount = total.Value(0, 0).toString();
        Session().MemberCardNo = card;
        SaleFacts f;
        // most pay by card; some pay cash and only earn points
        f.method1 = rnd.bounded(5) == 0 ? S("现金") : S("会员卡");
        f.amount1 = f.due = f.orderTotal = amount;
        members::CardBooking booking(card, f);
        f.step = &booking;
        QString dh;
        ASSERT_TRUE(
            SettleOrder(f, dh, [](TADOConnection *conn, const QString &billNo) { confirm::QueueBill(conn, billNo); }));
        ASSERT_EQ(booking.PointsError(), QString());
    }
    dm->conn->Close();
}

class CardKillTest : public CheckoutTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        if (dmi && dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        if (!memberDb.isEmpty()) testdb::DropDatabase(memberDb);
        CheckoutTest::TearDown();
    }
    TADOConnection *Members() { return memberDb.isEmpty() ? dm->conn : dmi->connOS; }
    QString MemberScalar(const QString &sql) {
        TADOQuery q(Members());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
    }
    QString memberDb;
};

TEST_P(CardKillTest, KilledTillsLeaveEveryCardEqualToItsBillsAndRecharges) {
    if (GetParam()) memberDb = testdb::CreateDatabase();
    UseMemberDatabase(memberDb);
    for (int i = 1; i <= kCards; ++i)
        InsertInto(Members(), QStringLiteral("hyk"),
                   {{"kh", CardNo(i)},
                    {"xz", S("普通会员")},
                    {"zt", S("正常")},
                    {"name", S("张三")},
                    {"cw", S("先生")},
                    {"jf", 0.0},
                    {"jffa", 1},
                    {"je", kOpening},
                    {"hydj", S("黄金卡")},
                    {"drqs", "20301231"},
                    {"ppid", QStringLiteral("qv01")},
                    {"password", QString()}});

    QTemporaryDir dir;
    TIniFile(dir.filePath(QStringLiteral("set.ini")))
        .WriteString(QStringLiteral("jz"), QStringLiteral("dkqx"), QStringLiteral("false"));
    const int kills = Kills();
    int done = 0;
    for (int run = 0; run < kills; ++run) {
        QProcess *till = tillrace::StartTill(dbName, dir.path(), kTill, QStringLiteral("CardKillChild.Sell"),
                                             {{QStringLiteral("QUILLA_MEMBER_DB"), memberDb},
                                              {QStringLiteral("QUILLA_KILL_SEED"), QString::number(run + 1)}});
        // let it finish a few sales or recharges, then kill it somewhere in what it does next
        const int want = done + 1 + run % 3;
        ASSERT_TRUE(POLL_UNTIL(
            (done = Count("select count(*) from yy") + Count("select count(*) from hykjl where xz='充值'")) >= want ||
            testwait::Ended(*till)))
            << till->readAll().right(3000).toStdString();
        QThread::usleep(QRandomGenerator::global()->bounded(30000));
        till->kill();
        ASSERT_TRUE(WAIT_FINISHED(*till, "the killed till"));
        const QString out = QString::fromUtf8(till->readAll());
        EXPECT_FALSE(out.contains(QStringLiteral("Failure"))) << out.right(3000).toStdString();
        delete till;
    }
    // the till starts once more and sells a few rounds to the end
    tillrace::WaitForTills({tillrace::StartTill(dbName, dir.path(), kTill, QStringLiteral("CardKillChild.Sell"),
                                                {{QStringLiteral("QUILLA_MEMBER_DB"), memberDb},
                                                 {QStringLiteral("QUILLA_KILL_SEED"), QStringLiteral("999")},
                                                 {QStringLiteral("QUILLA_CARD_ROUNDS"), QStringLiteral("3")}})});

    const int bills = Count("select count(*) from yy");
    const int recharges = Count("select count(*) from hykjl where xz='充值'");
    ASSERT_GT(bills, 0);
    // every bill: its lines, its three queue rows, its points (whole yuan of its lines)
    EXPECT_EQ(Count("select count(*) from yy y where not exists (select 1 from cp c where c.dh=y.dh)"), 0);
    EXPECT_EQ(Count("select count(*) from yy y where (select count(distinct trim(tablename)) from dataupload d "
                    "where d.bh=y.dh and trim(tablename) in ('yy','cp','cpzfsm'))<>3"),
              0);
    EXPECT_EQ(Count("select count(*) from yy y where zdjf<>(select trunc(sum(round(jg,2))) from cp where cp.dh=y.dh)"),
              0);
    // every card payment has its bill and every card bill paid by card its movement row
    EXPECT_EQ(Count("select count(*) from hykjl j where xz='消费' and not exists (select 1 from yy where yy.dh=j.dh)"),
              0);
    EXPECT_EQ(
        Count("select count(*) from yy where zfs1='会员卡' and not exists (select 1 from hykjl j where j.dh=yy.dh)"),
        0);
    for (int i = 1; i <= kCards; ++i) {
        const QVariantMap k{{"kh", CardNo(i)}};
        const double paid = Scalar("select coalesce(sum(czkxf),0) from hykjl where kh=:kh and xz='消费'", k).toDouble();
        const double credited =
            Scalar("select coalesce(sum(czkxf),0) from hykjl where kh=:kh and xz='充值'", k).toDouble();
        const double points = Scalar("select coalesce(sum(zdjf),0) from yy where hyk=:kh", k).toDouble();
        const double je = MemberScalar(QStringLiteral("select je from hyk where kh='%1'").arg(CardNo(i))).toDouble();
        const double jf = MemberScalar(QStringLiteral("select jf from hyk where kh='%1'").arg(CardNo(i))).toDouble();
        EXPECT_EQ(qRound64(je * 100), qRound64((kOpening - paid + credited) * 100)) << CardNo(i).toStdString();
        EXPECT_EQ(qRound64(jf), qRound64(points)) << CardNo(i).toStdString();
    }
    int givenBack = 0;
    if (!memberDb.isEmpty()) {
        // the member database: nothing pending, its payment rows exactly the bills'
        EXPECT_EQ(MemberScalar(QStringLiteral("select count(*) from hykls where zt='待定'")), "0");
        givenBack = MemberScalar(QStringLiteral("select count(*) from hykls where zt='已退回'")).toInt();
        QStringList remote, local;
        TADOQuery r(dmi->connOS);
        r.SetSQL(QStringLiteral("select dh from hykjl where xz='消费' order by dh"));
        r.Open();
        for (r.First(); !r.Eof(); r.Next()) remote << r["dh"].AsString().trimmed();
        TADOQuery l(dm->conn);
        l.SetSQL(QStringLiteral("select dh from hykjl where xz='消费' order by dh"));
        l.Open();
        for (l.First(); !l.Eof(); l.Next()) local << l["dh"].AsString().trimmed();
        EXPECT_EQ(remote, local);
        EXPECT_EQ(MemberScalar(QStringLiteral("select count(*) from hykls where zt='完成'")).toInt(),
                  Count("select count(*) from hykls"));
    }
    std::cout << "[ killed  ] " << kills << " lives, " << bills << " bills, " << recharges << " recharges stand, "
              << givenBack << " changes on the member database given back\n";
}

INSTANTIATE_TEST_SUITE_P(Cards, CardKillTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? "OnASecondDatabase" : "OnTheBillsDatabase";
                         });
