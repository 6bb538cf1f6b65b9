// The card part of a refund, a reverse checkout and a points exchange on the
// brand's database, with the till killed (SIGKILL) at each moment between
// the two databases, the link cut in the middle of a card call, and the
// brand's database refusing connections and taking them again. After the
// till's next start the card holds its opening figures plus its movement
// rows, a refund or reverse that stands has its give-back exactly once, and
// an exchange is recorded at the till exactly when its points are gone. A
// give-back the brand refuses is recorded once and not tried again. And what
// the card operations cost in statements, which must not grow with a bill's
// lines or the journal's keys.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <iostream>

#include "backoffice/MemberAdminStore.h"
#include "checkout/CardJournal.h"
#include "checkout/MemberStore.h"
#include "checkout/RefundStore.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "order/SettleOrder.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "support/CostGuard.h"
#include "support/DishLines.h"
#include "support/RefundRun.h"
#include "support/TestDb.h"
#include "support/TillRace.h"
#include "support/Wait.h"
#include "sync/InternetDb.h"
#include "till/OrderingScreen.h"

namespace {
QString S(const char *u) { return QString::fromUtf8(u); }
const QString kTill = QStringLiteral("K1");
const QString kStore = QStringLiteral("900001");
const QString kCard = QStringLiteral("8001");

QString Value(TADOConnection *conn, const QString &sql) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    q.Open();
    return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
}

void UseBrandDatabase(const QString &connection) {
    dmi->connOS->Close();
    dmi->connOS->ConnectionString = connection;
    dmi->connOS->LoginPrompt = false;
    dmi->connOS->Open();
    BindMemberDataSets(true, true);
    Session().MemberDbChoice = memberdb::kInternetChoice;
    Session().BrandId = QStringLiteral("qv01");
}

void UseTill() {
    Session().TillName = kTill;
    Session().StoreId = kStore;
    Session().SyncMode = 0;
    Session().UserNo = QStringLiteral("0000");
    Session().DisplayPort = QStringLiteral("无顾显屏");
    Session().ServiceMode = QStringLiteral("快餐模式");
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
}

// `lines` lines (the first 18.5, the others 5 each) put on the open order
// for the card; their total.
double PutCardOrder(int lines) {
    return dishlines::Put(lines, kTill, QStringLiteral("20261212"), {{"zkcz", S("会员折扣")}, {"hyk", kCard}});
}

// The open order of `total` paid whole by the card; the bill's number.
QString SettleCardOrder(double total) {
    Session().MemberCardNo = kCard;
    SaleFacts f;
    f.method1 = S("会员卡");
    f.amount1 = f.due = f.orderTotal = FloatToStr(total);
    members::CardBooking booking(kCard, f);
    f.step = &booking;
    QString dh;
    EXPECT_TRUE(SettleOrder(f, dh));
    Session().MemberCardNo.clear();
    return dh;
}

// `lines` lines paid whole by the card; the bill's number.
QString SellByCard(int lines) { return SettleCardOrder(PutCardOrder(lines)); }

// The refund of the first `lines` lines of bill `dh` whole, given back to
// the card, as the refund window makes it, not yet written.
refund::RefundRequest RefundOfLines(const QString &dh, int lines) {
    refundrun::Run run{dh, refundrun::FirstLines(dh, lines)};
    run.wholeOnFirstLeg = true;
    const refund::RefundRequest req = refundrun::Request(run);
    EXPECT_TRUE(req.checked.ok) << req.checked.message.toStdString();
    return req;
}

// The first line (牛肉饭 18.5, its 18 points) of bill `dh` given back to the card.
refund::RefundDone RefundFirstLine(const QString &dh) { return refund::WriteRefund(RefundOfLines(dh, 1)); }
}  // namespace

// One life of the till: QUILLA_OP ("refund", "reverse", "exchange" or
// "settle") on bill QUILLA_BILL, stopped at moment QUILLA_STOP_AT: killed
// there, or with QUILLA_HOLD_FILE held there until that file's ".go" exists.
TEST(CardOwedChild, Act) {
    const QString db = qEnvironmentVariable("QUILLA_TILL_DB");
    if (db.isEmpty()) GTEST_SKIP() << "runs as the till of CardOwedKillTest";
    tillrace::ConnectAsTill(db);
    qt.get();
    UseTill();
    try {
        UseBrandDatabase(qEnvironmentVariable("QUILLA_MEMBER_CONN"));
    } catch (const std::exception &e) {
        // the program's start works without the brand's cards then; nothing is settled
        std::cout << "BRAND DATABASE OUT OF REACH: " << e.what() << "\n";
        return;
    }
    const int stopAt =
        qEnvironmentVariableIsSet("QUILLA_STOP_AT") ? qEnvironmentVariableIntValue("QUILLA_STOP_AT") : -1;
    const QString hold = qEnvironmentVariable("QUILLA_HOLD_FILE");
    cardjournal::OnMoment() = [&](cardjournal::Moment m) {
        if (int(m) != stopAt) return;
        if (hold.isEmpty()) raise(SIGKILL);
        QFile(hold).open(QIODevice::WriteOnly);
        while (!QFile::exists(hold + QStringLiteral(".go"))) QThread::msleep(20);
    };
    members::SettleCardJournal();  // as the program's start does
    const QString op = qEnvironmentVariable("QUILLA_OP"), dh = qEnvironmentVariable("QUILLA_BILL");
    QStringList warnings;
    if (op == QLatin1String("refund")) {
        const refund::RefundDone d = RefundFirstLine(dh);
        ASSERT_TRUE(d.ok) << d.message.toStdString();
        warnings = d.warnings;
    } else if (op == QLatin1String("reverse")) {
        const refund::ReverseDone d = refund::WriteReverse(dh);
        ASSERT_TRUE(d.ok) << d.message.toStdString();
        warnings = d.warnings;
    } else if (op == QLatin1String("exchange")) {
        try {
            memberadmin::ExchangePoints({kCard, S("雨伞"), 10});
        } catch (const std::exception &e) {
            warnings << memberadmin::ExchangeErrorText(QString::fromUtf8(e.what()));
        }
    }
    for (const QString &w : warnings) std::cout << "WARNING: " << w.toStdString() << "\n";
}

namespace {

enum class Fault { None, Kill, CutLink, DatabaseDown };
struct Case {
    const char *name;
    const char *op;
    int stopAt;  // a cardjournal::Moment, -1 none
    Fault fault;
};
constexpr int kBefore = int(cardjournal::Moment::BeforeCardCalls);
constexpr int kBetween = int(cardjournal::Moment::BetweenCardCalls);
constexpr int kCommitted = int(cardjournal::Moment::RemoteCommitted);

class CardOwed : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        UseTill();
        static int n = 0;
        m_inet = QStringLiteral("inetowed_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        m_login = QStringLiteral("qo_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        testdb::Admin(QStringLiteral("create database %1").arg(m_inet));
        owner = new TADOConnection(QStringLiteral("owed.owner"));
        owner->ConnectionString = testdb::ConnectionString(m_inet);
        owner->Open();
        inetdb::CreateTables(owner);
        {
            TADOConnection admin(QStringLiteral("owed.admin"));
            admin.ConnectionString = testdb::ConnectionString(QStringLiteral("postgres"));
            admin.Open();
            inetdb::CreateStoreLogin(&admin, m_login, QStringLiteral("pw-") + m_login);
        }
        inetdb::AddStore(owner, m_login, kStore, QStringLiteral("qv01"));
        // a card a sibling store issued: 100 on it, a point a yuan
        owner->Execute(QStringLiteral("insert into hyk (kh,name,cw,je,jf,jffa,zt,drqs,hydj,ppid,fdid) values "
                                      "(:kh,'甲','先生',100,0,1,'正常','20301231','黄金卡','qv01','900009')"),
                       {{QStringLiteral("kh"), kCard}});
        for (const char *bh : {"800001", "800002"})
            InsertInto(dm->conn, QStringLiteral("zcp"),
                       {{"bh", bh}, {"mc", S("菜")}, {"jg", 5}, {"jffa", 0}, {"jxc", 0}});
        connection = InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), m_login,
                                              QStringLiteral("pw-") + m_login, m_inet);
        UseBrandDatabase(connection);
    }
    void TearDown() override {
        cardjournal::OnMoment() = nullptr;
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        owner->Close();
        delete owner;
        testdb::Admin(QStringLiteral("alter database %1 allow_connections true").arg(m_inet));
        testdb::DropDatabase(m_inet);
        testdb::Admin(QStringLiteral("drop role if exists %1").arg(m_login));
        DbTest::TearDown();
    }
    QString Inet(const QString &sql) { return Value(owner, sql); }
    // balance/points of the card, and the same from its opening figures plus its movement rows
    QString Card() { return Inet(QStringLiteral("select je::float8||'/'||jf from hyk where kh='8001'")); }
    QString OpeningPlusMoves() {
        return Inet(
            QStringLiteral("select (100+coalesce(sum(je),0))::float8||'/'||coalesce(sum(jf),0) "
                           "from quilla_card_move where kh='8001'"));
    }
    // The brand's database refuses connections (as a stopped server) or takes them again.
    void BrandDatabase(bool up) {
        testdb::Admin(QStringLiteral("alter database %1 allow_connections %2").arg(m_inet, up ? "true" : "false"));
        if (up) {
            // this test's own connection was cut with the others
            owner->Close();
            owner->Open();
        } else
            testdb::Admin(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname='%1' "
                                         "and pid<>pg_backend_pid()")
                              .arg(m_inet));
    }
    // Runs one life of the till; its output.
    QString Life(const QString &op, const QString &dh, int stopAt = -1, const QString &hold = QString(),
                 const std::function<void()> &whileHeld = {}) {
        QVector<QPair<QString, QString>> env{{QStringLiteral("QUILLA_MEMBER_CONN"), connection},
                                             {QStringLiteral("QUILLA_OP"), op},
                                             {QStringLiteral("QUILLA_BILL"), dh}};
        if (stopAt >= 0) env.append({QStringLiteral("QUILLA_STOP_AT"), QString::number(stopAt)});
        if (!hold.isEmpty()) env.append({QStringLiteral("QUILLA_HOLD_FILE"), hold});
        QProcess *till = tillrace::StartTill(dbName, dir.path(), kTill, QStringLiteral("CardOwedChild.Act"), env);
        if (!hold.isEmpty()) {
            while (!QFile::exists(hold) && till->state() != QProcess::NotRunning) till->waitForFinished(50);
            whileHeld();
            QFile(hold + QStringLiteral(".go")).open(QIODevice::WriteOnly);
        }
        EXPECT_TRUE(WAIT_FINISHED(*till, "the till"));
        const QString out = QString::fromUtf8(till->readAll());
        EXPECT_FALSE(out.contains(QStringLiteral("Failure"))) << out.right(3000).toStdString();
        delete till;
        return out;
    }
    QTemporaryDir dir;
    TADOConnection *owner = nullptr;
    QString m_inet, m_login, connection;
};

class CardOwedKill : public CardOwed, public ::testing::WithParamInterface<Case> {};

}  // namespace

TEST_P(CardOwedKill, TheCardPartHappensExactlyOnceAfterTheNextStart) {
    const Case c = GetParam();
    const QString op = QLatin1String(c.op);
    const QString dh = SellByCard(2);  // 23.5 by card, 23 points
    ASSERT_EQ(Card(), QStringLiteral("76.5/23"));
    if (c.fault == Fault::CutLink)
        owner->Execute(QStringLiteral(
            "create function cut_link() returns trigger language plpgsql as "
            "'begin perform pg_terminate_backend(pg_backend_pid()); return new; end';"
            "create trigger cut_link before insert on quilla_card_move for each row execute function cut_link()"));

    QString out;
    if (c.fault == Fault::DatabaseDown) {
        out = Life(op, dh, c.stopAt, dir.filePath(QStringLiteral("held")), [&] { BrandDatabase(false); });
        // started again while the brand's database is still down: nothing to settle with
        EXPECT_TRUE(Life(QStringLiteral("settle"), QString()).contains(QStringLiteral("OUT OF REACH")));
        EXPECT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 1);
        BrandDatabase(true);
    } else {
        out = Life(op, dh, c.fault == Fault::Kill ? c.stopAt : -1);
    }
    if (c.fault == Fault::CutLink || c.fault == Fault::DatabaseDown) {
        // the cashier is told the card part waits and will be settled (an exchange: that it failed)
        if (op == QLatin1String("exchange")) EXPECT_TRUE(out.contains(S("积分兑换时发生错误！"))) << out.toStdString();
        else EXPECT_TRUE(out.contains(S("会员数据库恢复连接后会自动补上"))) << out.toStdString();
        owner->Execute(QStringLiteral("drop trigger if exists cut_link on quilla_card_move"));
    }
    // the next start, and one more: nothing happens twice
    Life(QStringLiteral("settle"), QString());
    Life(QStringLiteral("settle"), QString());

    EXPECT_EQ(Card(), OpeningPlusMoves());
    EXPECT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 0);
    EXPECT_EQ(Inet(S("select count(*) from hykls where zt='待定'")), QStringLiteral("0"));
    const QString moves =
        Inet(S("select coalesce(string_agg(xz||':'||je::float8||':'||jf, ',' order by id),'') "
               "from quilla_card_move where kh='8001' and xz not in ('消费','积分')"));
    if (op == QLatin1String("refund")) {
        ASSERT_EQ(Count(S("select count(*) from tczd")), 1);  // the refund stands
        EXPECT_EQ(moves, S("退积分:0:-18,退款:18.5:0"));
        EXPECT_EQ(Card(), QStringLiteral("95/5"));
    } else if (op == QLatin1String("reverse")) {
        ASSERT_EQ(Count(S("select count(*) from yy")), 0);  // the reverse stands
        EXPECT_EQ(moves, S("退积分:0:-23,退款:23.5:0"));
        EXPECT_EQ(Card(), QStringLiteral("100/0"));
    } else {
        // recorded at the till exactly when its points are gone
        const bool stands = c.fault == Fault::None;
        EXPECT_EQ(Count(S("select count(*) from jfdhjl")), stands ? 1 : 0);
        EXPECT_EQ(Card(), stands ? QStringLiteral("76.5/13") : QStringLiteral("76.5/23"));
        if (c.fault == Fault::Kill) {
            EXPECT_EQ(moves, S("兑换:0:-10,撤销:0:10"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, CardOwedKill,
    ::testing::Values(Case{"RefundKilledBeforeTheCardCalls", "refund", kBefore, Fault::Kill},
                      Case{"RefundKilledBetweenTheCardCalls", "refund", kBetween, Fault::Kill},
                      Case{"RefundKilledAfterTheBrandCommitted", "refund", kCommitted, Fault::Kill},
                      Case{"RefundWithTheLinkCutMidCall", "refund", -1, Fault::CutLink},
                      Case{"RefundWithTheBrandDatabaseDown", "refund", kBefore, Fault::DatabaseDown},
                      Case{"ReverseKilledBeforeTheCardCalls", "reverse", kBefore, Fault::Kill},
                      Case{"ReverseKilledBetweenTheCardCalls", "reverse", kBetween, Fault::Kill},
                      Case{"ReverseKilledAfterTheBrandCommitted", "reverse", kCommitted, Fault::Kill},
                      Case{"ReverseWithTheLinkCutMidCall", "reverse", -1, Fault::CutLink},
                      Case{"ExchangeKilledAfterTheBrandCommitted", "exchange", kCommitted, Fault::Kill},
                      Case{"ExchangeWithTheLinkCutMidCall", "exchange", -1, Fault::CutLink},
                      Case{"ExchangeStands", "exchange", -1, Fault::None}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// A card part the brand's database refuses (the card was deleted) is not
// tried again: a disagreement row names the bill and the amount, and the
// cashier is told so. A "结果不明" row whose debit the settling finds
// nowhere is closed.
TEST_F(CardOwed, ARefusedCardPartIsRecordedAndAResolvedUnknownClosed) {
    const QString dh = SellByCard(2);
    // the card deleted on the brand's database while the refund commits here
    cardjournal::OnMoment() = [&](cardjournal::Moment m) {
        if (m == cardjournal::Moment::BeforeCardCalls)
            owner->Execute(QStringLiteral("delete from hyk where kh='8001'"));
    };
    const refund::RefundDone d = RefundFirstLine(dh);
    cardjournal::OnMoment() = nullptr;
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    ASSERT_EQ(d.warnings.size(), 1);
    EXPECT_TRUE(d.warnings[0].startsWith(S("更新会员表时发生错误！"))) << d.warnings[0].toStdString();
    EXPECT_TRUE(d.warnings[0].contains(S("差异已记录"))) << d.warnings[0].toStdString();
    EXPECT_EQ(Scalar(S("select lx||'|'||dh||'|'||je::float8||'|'||zt from hykcy")),
              S("未退回|") + dh + S("|18.5|未处理"));
    EXPECT_EQ(Scalar(S("select zt from hykls where xz='退款'")), cardjournal::kRefused);
    members::SettleCardJournal();
    EXPECT_EQ(Count(S("select count(*) from hykcy")), 1);  // not tried again

    members::RecordDisagreement(
        {kCard, members::kDebitUnknown, S("会员数据库扣款时出错"), QStringLiteral("202612120099"), 9});
    members::SettleCardJournal();
    EXPECT_EQ(Scalar(S("select zt||'|'||clsm from hykcy where lx='结果不明'")),
              S("已处理|会员数据库已核对，没有重复扣款"));
}

// What the journal adds to a refund on the brand's database: the settling of
// earlier changes before it, the owed row in the refund's transaction (one
// insert), and the card part applied under its key after the commit (its
// key, points and money there in one transaction, the key marked here), the
// same for one line given back as for fifty.
TEST_F(CardOwed, WhatTheJournalAddsToARefundOfFiftyLines) {
    owner->Execute(QStringLiteral("update hyk set je=1000 where kh='8001'"));
    const QString one = SellByCard(51), fifty = SellByCard(51);  // 268.5 each, 268 points
    members::SettleCardJournal();  // the journal table known on this connection
    struct Measured {
        qint64 all = 0, allTrips = 0, settle = 0, settleTrips = 0, card = 0, cardTrips = 0;
    };
    auto measure = [&](const QString &dh, int lines) {
        Measured m;
        const refund::RefundRequest req = RefundOfLines(dh, lines);
        {
            DbStatementCounter settling;
            members::SettleCardJournal();
            m.settle = settling.Statements();
            m.settleTrips = settling.RoundTrips();
        }
        DbCounts before{};
        cardjournal::OnMoment() = [&](cardjournal::Moment at) {
            if (at == cardjournal::Moment::BeforeCardCalls) before = DbCountsNow();
        };
        DbStatementCounter all;
        const refund::RefundDone d = refund::WriteRefund(req);
        m.all = all.Statements();
        m.allTrips = all.RoundTrips();
        m.card = DbCountsNow().statements - before.statements;
        m.cardTrips = DbCountsNow().roundTrips - before.roundTrips;
        cardjournal::OnMoment() = nullptr;
        EXPECT_TRUE(d.ok) << d.message.toStdString();
        EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('|').toStdString();
        return m;
    };
    const Measured m1 = measure(one, 1), m50 = measure(fifty, 50);
    for (const auto &[lines, m] : {std::pair{1, m1}, std::pair{50, m50}})
        std::cout << "[ measured ] refund of " << lines << " of 51 lines, cards on the brand's database: " << m.all
                  << " statements, " << m.allTrips << " round trips in all; settling before it alone " << m.settle
                  << " / " << m.settleTrips << ", the card part under its key " << m.card << " / " << m.cardTrips
                  << "\n";
    EXPECT_EQ(m50.all, m1.all) << "the refund of fifty lines costs what the refund of one costs";
    EXPECT_EQ(m1.card, 6) << "begin, the key, the points, the money and commit there; the key marked here";
    EXPECT_EQ(m50.card, m1.card);
    // 1000 - 2 x 268.5 + 18.5 + (18.5 + 49 x 5); 2 x 268 - 18 - (18 + 49 x 5)
    EXPECT_EQ(Card(), QStringLiteral("745/255"));
}

namespace {

// What `op` costs the databases, counted on this thread.
costguard::Cost Measure(const std::function<void()> &op) {
    costguard::CostMeter meter(dm->conn);
    return meter.Measure(op);
}

// Two measures' statements side by side, for the message of a failed guard.
std::string BothTexts(const costguard::Cost &one, const costguard::Cost &many) {
    return ("--- one:\n" + one.texts.join(QLatin1Char('\n')) + "\n--- many:\n" + many.texts.join(QLatin1Char('\n')))
        .toStdString();
}

// The cards on the brand's database (true) or in the till's own (false).
class CardCost : public CardOwed, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        CardOwed::SetUp();
        if (GetParam()) {
            owner->Execute(QStringLiteral("update hyk set je=5000 where kh='8001'"));
            return;
        }
        dmi->connOS->Close();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = S("使用本地数据库");
        InsertInto(dm->conn, QStringLiteral("hyk"),
                   {{"kh", kCard}, {"name", S("甲")}, {"cw", S("先生")}, {"je", 5000}, {"jf", 0}, {"jffa", 1},
                    {"zt", S("正常")}, {"drqs", "20301231"}, {"hydj", S("黄金卡")}, {"ppid", "qv01"}, {"fdid", kStore}});
    }
    QString Where() const { return GetParam() ? QStringLiteral("the brand's database") : QStringLiteral("the till's own"); }
    void Print(const char *what, const costguard::Cost &one, const costguard::Cost &many, int n) const {
        std::cout << "[ measured ] " << what << ", cards on " << Where().toStdString() << ": one " << one.statements
                  << " statements / " << one.roundTrips << " round trips, " << n << " " << many.statements << " / "
                  << many.roundTrips << "\n";
    }
};

}  // namespace

// The card checkout (the card's payment, the points of each line and of the
// bill, the settlement) of fifty lines costs what that of one line costs.
TEST_P(CardCost, ACardCheckoutOfFiftyLinesCostsWhatOneLineCosts) {
    SellByCard(2);  // the statements prepared, the journal known
    const double small = PutCardOrder(1);
    const costguard::Cost one = Measure([&] { SettleCardOrder(small); });
    const double big = PutCardOrder(50);
    const costguard::Cost fifty = Measure([&] { SettleCardOrder(big); });
    Print("card checkout", one, fifty, 50);
    EXPECT_EQ(fifty.statements, one.statements) << BothTexts(one, fifty);
    EXPECT_EQ(Count(S("select count(*) from yy")), 3);
    EXPECT_EQ(Scalar(S("select sum(zdjf) from yy")), QStringLiteral("304"));  // 23 + 18 + 263
}

// A refund giving back fifty lines costs what a refund of one line costs.
TEST_P(CardCost, ARefundOfFiftyLinesCostsWhatOneLineCosts) {
    const QString warm = SellByCard(51), a = SellByCard(51), b = SellByCard(51);
    ASSERT_TRUE(refund::WriteRefund(RefundOfLines(warm, 1)).ok);
    const refund::RefundRequest reqOne = RefundOfLines(a, 1);
    refund::RefundDone done;
    const costguard::Cost one = Measure([&] { done = refund::WriteRefund(reqOne); });
    ASSERT_TRUE(done.ok) << done.message.toStdString();
    const refund::RefundRequest reqFifty = RefundOfLines(b, 50);
    const costguard::Cost fifty = Measure([&] { done = refund::WriteRefund(reqFifty); });
    ASSERT_TRUE(done.ok) << done.message.toStdString();
    Print("refund write", one, fifty, 50);
    EXPECT_EQ(fifty.statements, one.statements) << BothTexts(one, fifty);
    EXPECT_EQ(Count(S("select count(*) from tc")), 52);
    EXPECT_DOUBLE_EQ(done.cardMoney, 263.5);
}

// The reverse checkout of a bill of fifty lines costs what that of one line costs.
TEST_P(CardCost, AReverseOfFiftyLinesCostsWhatOneLineCosts) {
    const QString warm = SellByCard(1), a = SellByCard(1), b = SellByCard(50);
    auto reverse = [&](const QString &dh) {
        const refund::BillStamp chosen = refund::StampOf(dh);
        refund::ReverseDone d;
        const costguard::Cost c = Measure([&] { d = refund::WriteReverse(chosen); });
        EXPECT_TRUE(d.ok) << d.message.toStdString();
        Exec(S("delete from cp where qr='未落单'"));  // the cashier clears the reopened order
        return c;
    };
    reverse(warm);
    const costguard::Cost one = reverse(a), fifty = reverse(b);
    Print("reverse checkout", one, fifty, 50);
    EXPECT_EQ(fifty.statements, one.statements) << BothTexts(one, fifty);
    EXPECT_EQ(Count(S("select count(*) from yy")), 0);
}

// A points exchange costs the same after twenty exchanges of the card as after one.
TEST_P(CardCost, AnExchangeCostsTheSameAfterManyExchanges) {
    if (GetParam()) owner->Execute(QStringLiteral("update hyk set jf=1000 where kh='8001'"));
    else Exec(S("update hyk set jf=1000"));
    const memberadmin::Exchange x{kCard, S("雨伞"), 10};
    memberadmin::ExchangePoints(x);
    const costguard::Cost one = Measure([&] { memberadmin::ExchangePoints(x); });
    for (int i = 0; i < 20; ++i) memberadmin::ExchangePoints(x);
    const costguard::Cost many = Measure([&] { memberadmin::ExchangePoints(x); });
    Print("points exchange after 1 and after 21 exchanges", one, many, 21);
    EXPECT_EQ(many.statements, one.statements) << BothTexts(one, many);
    EXPECT_EQ(Count(S("select count(*) from jfdhjl")), 23);
}

INSTANTIATE_TEST_SUITE_P(CardHomes, CardCost, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "BrandDatabase" : "TillsOwn");
                         });

// Settling the journal gives every owed card part in the same statements,
// whether one refund's part waits or eight, and marks the keys left pending
// there whose bills stand here in the same statements for one key as for eight.
TEST_F(CardOwed, SettlingCostsTheSameForEightKeysAsForOne) {
    owner->Execute(QStringLiteral("update hyk set je=1000 where kh='8001'"));
    QStringList bills;
    for (int i = 0; i < 9; ++i) bills << SellByCard(2);  // 23.5 by card, 23 points each
    members::SettleCardJournal();
    // the brand's database answers no card call: the refunds stand, their card parts owed
    auto refundWhileDown = [&](const QStringList &dhs) {
        cardjournal::OnMoment() = [](cardjournal::Moment m) {
            if (m == cardjournal::Moment::BeforeCardCalls) throw std::runtime_error("the member link is down");
        };
        for (const QString &dh : dhs) {
            const refund::RefundDone d = RefundFirstLine(dh);
            EXPECT_TRUE(d.ok && !d.cardPartOwed.isEmpty()) << d.message.toStdString();
        }
        cardjournal::OnMoment() = nullptr;
    };
    refundWhileDown(bills.mid(0, 1));
    ASSERT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 1);
    const costguard::Cost one = Measure([] { members::SettleCardJournal(); });
    refundWhileDown(bills.mid(1));
    ASSERT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 8);
    const costguard::Cost eight = Measure([] { members::SettleCardJournal(); });
    std::cout << "[ measured ] settling owed card parts: one " << one.statements << " statements / "
              << one.roundTrips << " round trips, eight " << eight.statements << " / " << eight.roundTrips << "\n";
    EXPECT_EQ(eight.statements, one.statements) << BothTexts(one, eight);
    EXPECT_EQ(Count(S("select count(*) from hykls where zt='待定'")), 0);
    EXPECT_EQ(Inet(S("select count(*) from quilla_card_move where xz='退款'")), QStringLiteral("9"));
    // 1000 - 9 x 23.5 + 9 x 18.5; 9 x 23 - 9 x 18
    EXPECT_EQ(Card(), QStringLiteral("955/45"));

    // payments whose key was left pending there (the till died before marking it) while their bills stand
    // here; the next start asks there
    auto leavePending = [&](int n) {
        owner->Execute(QStringLiteral("update hykls set zt='待定' where jkey in (select jkey from hykls "
                                      "where xz='消费' order by sj desc, jkey limit %1)")
                           .arg(n));
        cardjournal::AskAgain();
        return Inet(S("select count(*) from hykls where zt='待定'")).toInt();
    };
    ASSERT_EQ(leavePending(1), 1);
    const costguard::Cost oneKey = Measure([] { members::SettleCardJournal(); });
    ASSERT_EQ(leavePending(8), 8);
    const costguard::Cost eightKeys = Measure([] { members::SettleCardJournal(); });
    std::cout << "[ measured ] settling keys left pending whose bills stand: one " << oneKey.statements
              << " statements, eight " << eightKeys.statements << "\n";
    EXPECT_EQ(eightKeys.statements, oneKey.statements) << BothTexts(oneKey, eightKeys);
    EXPECT_EQ(Inet(S("select count(*) from hykls where zt='待定'")), QStringLiteral("0"));
    EXPECT_EQ(Card(), QStringLiteral("955/45")) << "a bill that stands keeps its payment";
}

// A give-back the brand's database refuses (the card deleted there, or made a
// store's copy), of every kind a till's journal gives back: the payment of a
// bill that never stood, a recharge that was not saved, an exchange that was
// not recorded. Its disagreement is recorded once, the key is marked there
// and not tried again.
TEST_F(CardOwed, ARefusedGiveBackOfAnyKindIsRecordedOnceAndNotTriedAgain) {
    struct Kind {
        const char *name;
        const char *xz;
        double je, jf;
        const char *lx;  // the disagreement
        double amount;
    };
    const Kind kinds[] = {
        {"a payment whose bill never stood", "消费", -23.5, 23, "多扣", 23.5},
        {"a recharge that was not saved", "充值", 50, 0, "多充", 50},
        {"an exchange that was not recorded", "兑换", 0, -10, "未退回", 0},
    };
    struct Break {
        const char *name;
        const char *sql;
    };
    const Break breaks[] = {{"the card deleted", "delete from hyk where kh='8001'"},
                            {"the card made a store's copy", "update hyk set quilla_copy=true where kh='8001'"}};
    int n = 0;
    for (const Break &brk : breaks) {
        for (const Kind &k : kinds) {
            SCOPED_TRACE(std::string(brk.name) + ", " + k.name);
            owner->Execute(QStringLiteral("delete from hyk where kh='8001'"));
            owner->Execute(QStringLiteral("insert into hyk (kh,name,cw,je,jf,jffa,zt,drqs,hydj,ppid,fdid) values "
                                          "('8001','甲','先生',100,100,1,'正常','20301231','黄金卡','qv01','900009')"));
            // the brand took the change, and the till died before its own row was written
            const QString dh = S(k.xz) == S("消费") ? QStringLiteral("2026121299%1").arg(++n, 2, 10, QLatin1Char('0'))
                                                                    : QString();
            const cardjournal::Entry e{cardjournal::NewKey(), S(k.xz), kCard, dh, k.je, k.jf, dh.isEmpty() ? 0 : 23.5};
            cardjournal::Apply(dmi->connOS, e, QStringLiteral("20261212"));
            const QString figures = Card();
            owner->Execute(QString::fromUtf8(brk.sql));

            members::SettleCardJournal();
            cardjournal::AskAgain();  // the next start asks there again
            members::SettleCardJournal();
            EXPECT_EQ(Inet(QStringLiteral("select zt from hykls where jkey='%1'").arg(e.key)), cardjournal::kRefused);
            EXPECT_EQ(Scalar(S("select string_agg(lx||'|'||coalesce(dh,'')||'|'||je::float8||'|'||zt, ',') from hykcy")),
                      S(k.lx) + "|" + dh + "|" + FloatToStr(k.amount) + S("|未处理"))
                << "recorded once";
            if (QString::fromUtf8(brk.sql).startsWith(QLatin1String("update"))) {
                EXPECT_EQ(Card(), figures) << "the copy keeps what the brand took";
            }
            Exec(S("delete from hykcy"));
        }
    }
}
