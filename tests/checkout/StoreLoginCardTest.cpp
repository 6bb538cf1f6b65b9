// A till whose member cards are on the chain's internet database, logged in
// with its store's own login (row rules on the store id of every table): the
// card journal pays from a card that a sibling store of the brand issued,
// gives back a payment whose bill never stood and takes one over for the
// order's next settlement, all through the brand's card functions; a card of
// another brand is refused and never changed.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "checkout/CardJournal.h"
#include "checkout/CheckoutFixture.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeStore.h"
#include "checkout/RefundStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "order/SettleOrder.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/RefundRun.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"

namespace {

QString S(const char *u) { return QString::fromUtf8(u); }
const QString kSibling = QStringLiteral("900009");  // issued card 8001, brand qv01
const QString kOther = QStringLiteral("900008");    // issued card 9001, brand qv02

class StoreLoginCards : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
        Session().SyncMode = 0;
        static int n = 0;
        m_inet = QStringLiteral("inetcard_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        m_login = QStringLiteral("qc_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        testdb::Admin(QStringLiteral("create database %1").arg(m_inet));
        owner = new TADOConnection(QStringLiteral("slc.owner"));
        owner->ConnectionString = testdb::ConnectionString(m_inet);
        owner->Open();
        inetdb::CreateTables(owner);
        {
            TADOConnection admin(QStringLiteral("slc.admin"));
            admin.ConnectionString = testdb::ConnectionString(QStringLiteral("postgres"));
            admin.Open();
            inetdb::CreateStoreLogin(&admin, m_login, QStringLiteral("pw-") + m_login);
        }
        inetdb::AddStore(owner, m_login, Session().StoreId, QStringLiteral("qv01"));
        owner->Execute(QStringLiteral("insert into hyk (kh,name,cw,je,jf,jffa,zt,drqs,hydj,ppid,fdid) values "
                                      "('8001','甲','先生',100,0,1,'正常','20301231','黄金卡','qv01',:sib),"
                                      "('9001','乙','女士',100,0,1,'正常','20301231','黄金卡','qv02',:other)"),
                       {{QStringLiteral("sib"), kSibling}, {QStringLiteral("other"), kOther}});
        // the till's member database: the internet one, as this store's login
        dmi->connOS->ConnectionString = InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()),
                                                                 m_login, QStringLiteral("pw-") + m_login, m_inet);
        dmi->connOS->Open();
        BindMemberDataSets(true, true);
        Session().MemberDbChoice = memberdb::kInternetChoice;
        Session().BrandId = QStringLiteral("qv01");
        Product(QStringLiteral("800001"), S("牛肉饭"), 18.5);
        Product(QStringLiteral("800002"), S("可口可乐"), 5);
        Line(QStringLiteral("01"), QStringLiteral("800001"), S("牛肉饭"), 18.5);
        Line(QStringLiteral("02"), QStringLiteral("800002"), S("可口可乐"), 5);
        Line(QStringLiteral("03"), QStringLiteral("800002"), S("可口可乐"), 5);
        RefreshScreen();  // 28.5
    }
    void TearDown() override {
        if (dmi->connOS->Connected()) dmi->connOS->Close();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        owner->Close();
        delete owner;
        testdb::DropDatabase(m_inet);
        testdb::Admin(QStringLiteral("drop role if exists %1").arg(m_login));
        CheckoutTest::TearDown();
    }
    // A figure of the internet database as its owner sees it.
    QString Inet(const QString &sql) {
        TADOQuery q(owner);
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
    }
    QString Card(const char *kh) {
        return Inet(QStringLiteral("select je::float8||'/'||jf::float8 from hyk where kh='%1'").arg(QLatin1String(kh)));
    }
    // Settles the open order paid by card `kh`; the cashier's messages in `texts`.
    bool PayByCard(const QString &kh, QString &dh, QStringList *texts = nullptr) {
        SaleFacts f;
        f.orderTotal = f.due = f.amount1 = QStringLiteral("28.5");
        f.method1 = S("会员卡");
        members::CardBooking booking(kh, f);
        f.step = &booking;
        ModalScript script;
        const bool ok = SettleOrder(f, dh);
        if (texts) *texts = script.Texts();
        return ok;
    }
    // Refunds lines `sx` of bill `dh` whole as the refund window does, the
    // card leg given back `card`.
    refund::RefundDone RefundLines(const QString &dh, const QStringList &sx, const QString &card) {
        return refundrun::Refund({dh, refundrun::Whole(dh, sx), card});
    }
    memberdb::Movement Twin(const QString &dh, double amount) {
        memberdb::Movement m;
        m.xz = S("消费");
        m.rqs = QStringLiteral("20261212");
        m.sj = qclock::Now();
        m.kh = QStringLiteral("8001");
        m.dh = dh;
        m.pcname = Session().TillName;
        m.fdid = Session().StoreId;
        m.czkxf = amount;
        return m;
    }
    TADOConnection *owner = nullptr;
    QString m_inet, m_login;
};

}  // namespace

TEST_F(StoreLoginCards, ASiblingStoresCardPaysTheBill) {
    // the login sees no card row of another store directly
    TADOQuery direct(dmi->connOS);
    direct.SetSQL(QStringLiteral("select count(*) from hyk"));
    direct.Open();
    ASSERT_EQ(direct.Value(0, 0).toInt(), 0);

    QString dh;
    QStringList texts;
    ASSERT_TRUE(PayByCard(QStringLiteral("8001"), dh, &texts)) << texts.join('|').toStdString();
    EXPECT_EQ(Card("8001"), QStringLiteral("71.5/28"));
    EXPECT_EQ(Inet(QStringLiteral(
                       "select count(*)||'/'||min(fdid)||'/'||min(czkye)::float8 from hykjl where kh='8001' and dh='") +
                   dh + QStringLiteral("'")),
              QStringLiteral("1/") + Session().StoreId + QStringLiteral("/71.5"));
    EXPECT_EQ(Inet(QStringLiteral("select zt||'|'||je::float8||'|'||jf::float8||'|'||dh from hykls")),
              S("完成|-28.5|28|") + dh);
    EXPECT_EQ(Scalar("select zt||'|'||dh from hykls"), S("完成|") + dh);
    EXPECT_EQ(Count("select count(*) from yy"), 1);
}

// A till killed between the debit and its bill: at the next start the debit
// goes back with its movement row; one whose give-back failed is taken over
// by the order's next settlement instead of debiting the card again.
TEST_F(StoreLoginCards, APaymentWithoutItsBillIsGivenBackOrTakenOver) {
    cardjournal::Entry lost{cardjournal::NewKey(),          S("消费"), QStringLiteral("8001"),
                            QStringLiteral("202612120007"), -20,       20, 20};
    const memberdb::Movement twin = Twin(lost.dh, 20);
    EXPECT_DOUBLE_EQ(cardjournal::Apply(dmi->connOS, lost, QStringLiteral("20261212"), &twin), 80);
    EXPECT_EQ(Card("8001"), QStringLiteral("80/20"));
    EXPECT_EQ(members::SettleCardJournal(), 1);
    EXPECT_EQ(members::SettleCardJournal(), 0);
    EXPECT_EQ(Card("8001"), QStringLiteral("100/0"));
    EXPECT_EQ(Inet(QStringLiteral("select count(*) from hykjl")), QStringLiteral("0"));
    EXPECT_EQ(Inet(QStringLiteral("select zt from hykls")), S("已退回"));

    // the same order's earlier attempt, left pending (its give-back never ran)
    cardjournal::Entry stuck{cardjournal::NewKey(),          S("消费"), QStringLiteral("8001"),
                             QStringLiteral("202612120009"), -28.5,     5, 28.5};
    const memberdb::Movement stuckTwin = Twin(stuck.dh, 28.5);
    cardjournal::Apply(dmi->connOS, stuck, QStringLiteral("20261212"), &stuckTwin);
    EXPECT_EQ(Card("8001"), QStringLiteral("71.5/5"));
    QString dh;
    QStringList texts;
    ASSERT_TRUE(PayByCard(QStringLiteral("8001"), dh, &texts)) << texts.join('|').toStdString();
    EXPECT_EQ(Card("8001"), QStringLiteral("71.5/28"));
    EXPECT_EQ(Inet(QStringLiteral("select string_agg(dh, ',') from hykjl where kh='8001'")), dh);
    EXPECT_EQ(Inet(QStringLiteral("select count(*) from hykls where zt='完成' and dh='") + dh + QStringLiteral("'")),
              QStringLiteral("1"));
}

TEST_F(StoreLoginCards, AnotherBrandsCardIsRefusedEveryWay) {
    cardjournal::Entry pay{cardjournal::NewKey(),          S("消费"), QStringLiteral("9001"),
                           QStringLiteral("202612120007"), -20,       20, 20};
    EXPECT_THROW(cardjournal::Apply(dmi->connOS, pay, QStringLiteral("20261212")), memberdb::CardNotChanged);
    cardjournal::Entry credit{cardjournal::NewKey(), S("充值"), QStringLiteral("9001"), QString(), 50, 0};
    EXPECT_THROW(cardjournal::Apply(dmi->connOS, credit, QString()), memberdb::CardNotChanged);
    EXPECT_EQ(Inet(QStringLiteral("select count(*) from hykls")), QStringLiteral("0"));
    QString dh;
    EXPECT_FALSE(PayByCard(QStringLiteral("9001"), dh));
    // a pending change naming that card (written beside the till's own) is never given back onto it:
    // refused, recorded once and not tried again
    owner->Execute(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                  "('k-9001',:xz,'9001',-10,0,'202612120001',:pending,:till,:store,now())"),
                   {{QStringLiteral("xz"), S("消费")},
                    {QStringLiteral("pending"), cardjournal::kPending},
                    {QStringLiteral("till"), Session().TillName},
                    {QStringLiteral("store"), Session().StoreId}});
    EXPECT_EQ(members::SettleCardJournal(), 0);
    cardjournal::AskAgain();  // the next start asks there again
    EXPECT_EQ(members::SettleCardJournal(), 0);
    EXPECT_EQ(Inet(QStringLiteral("select zt from hykls where jkey='k-9001'")), cardjournal::kRefused);
    EXPECT_EQ(Scalar(S("select string_agg(lx||'|'||dh||'|'||je::float8, ',') from hykcy")), S("多扣|202612120001|10"));
    EXPECT_EQ(Card("9001"), QStringLiteral("100/0"));
    EXPECT_EQ(Count("select count(*) from yy"), 0);
}

// Reverse checkout and a recharge through the brand's card functions, each
// under the number the till already has (the bill's, the recharge's journal
// key): the card gets back what the bill paid and gives up its points, and
// every change stands written down there under this store and this till.
TEST_F(StoreLoginCards, ReverseCheckoutAndRechargeNameTheirNumbers) {
    Session().MemberCardNo = QStringLiteral("8001");  // the bill carries its card
    QString dh;
    ASSERT_TRUE(PayByCard(QStringLiteral("8001"), dh));
    Session().MemberCardNo.clear();
    EXPECT_EQ(Card("8001"), QStringLiteral("71.5/28"));
    const refund::ReverseDone r = refund::WriteReverse(dh);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join('|').toStdString();
    EXPECT_EQ(Card("8001"), QStringLiteral("100/0"));
    const QString mine = QStringLiteral(" and fdid='") + Session().StoreId + QStringLiteral("' and pcname='") +
                         Session().TillName + QStringLiteral("'");
    EXPECT_EQ(Inet(QStringLiteral("select string_agg(xz||':'||je::float8||':'||jf, ',' order by id) from quilla_card_move "
                                  "where dh='") + dh + QStringLiteral("'") + mine),
              S("消费:-28.5:0,积分:0:28,退积分:0:-28,退款:28.5:0"));
    // given back whole: a second reverse of the same bill would find nothing more to give
    EXPECT_THROW(memberdb::RefundToCard(dmi->connOS, QStringLiteral("8001"), 0.01, true, {dh, QString(), 0}),
                 EDatabaseError);

    recharge::Request top;
    top.card = QStringLiteral("8001");
    top.method1 = S("现金");
    top.amount1 = top.total = 50;
    const recharge::Booked b = recharge::Book(top);
    EXPECT_DOUBLE_EQ(b.after, 150);
    EXPECT_EQ(Inet(QStringLiteral("select xz||':'||je::float8||':'||dh from quilla_card_move where lx='充值'") + mine),
              S("充值:50:") + Scalar("select jkey from hykls where xz='充值'"));
}

// A bill paid with a sibling store's card and reversed: the balance and the
// points go back through the brand's card functions, the points whole even
// when the card holds fewer (the rest exchanged meanwhile).
TEST_F(StoreLoginCards, AReverseGivesTheSiblingsCardItsMoneyAndPointsBack) {
    Session().MemberCardNo = QStringLiteral("8001");  // the card on the order
    QString dh;
    QStringList texts;
    ASSERT_TRUE(PayByCard(QStringLiteral("8001"), dh, &texts)) << texts.join('|').toStdString();
    ASSERT_EQ(Card("8001"), QStringLiteral("71.5/28"));
    owner->Execute(QStringLiteral("update hyk set jf=8 where kh='8001'"));
    const refund::ReverseDone d = refund::WriteReverse(dh);
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('|').toStdString();
    EXPECT_EQ(Card("8001"), QStringLiteral("100/-20"));
    EXPECT_EQ(Card("9001"), QStringLiteral("100/0"));
    EXPECT_EQ(Count("select count(*) from yy"), 0);
}

// A refund of a line whose points the card has mostly spent: the card gives
// up what it holds and stops at 0, the message names what it lost, and the
// bill gives up the line's points all the same; the reverse of the rest then
// takes the bill's other points whole, below zero.
TEST_F(StoreLoginCards, ARefundStopsTheSiblingsCardsPointsAtZeroAReverseDoesNot) {
    Exec(QStringLiteral("update cp set dj2=dj where dj2 is null"));  // the price each line was sold at
    Session().MemberCardNo = QStringLiteral("8001");                 // the card on the order
    QString dh;
    QStringList texts;
    ASSERT_TRUE(PayByCard(QStringLiteral("8001"), dh, &texts)) << texts.join('|').toStdString();
    Session().MemberCardNo.clear();
    ASSERT_EQ(Card("8001"), QStringLiteral("71.5/28"));
    owner->Execute(QStringLiteral("update hyk set jf=10 where kh='8001'"));  // 18 of them exchanged since

    // 牛肉饭 (18.5, 18 points) back to the card
    const refund::RefundDone d = RefundLines(dh, {QStringLiteral("01")}, QStringLiteral("18.5"));
    ASSERT_TRUE(d.ok) << d.message.toStdString();
    EXPECT_TRUE(d.warnings.isEmpty()) << d.warnings.join('|').toStdString();
    EXPECT_EQ(Card("8001"), QStringLiteral("90/0"));
    EXPECT_EQ(refund::RefundSuccessText(d),
              S("退单成功！\r\n已经为卡号：8001的会员卡返还：18.5元。从会员卡退回10积分。"));
    EXPECT_EQ(Scalar("select zdjf from yy"), QStringLiteral("10"));
    // the card lost 10, the bill 18
    EXPECT_EQ(Inet(QStringLiteral(
                  "select je::float8||':'||jf||':'||zdjf||':'||jfye from quilla_card_move where xz='退积分'")),
              QStringLiteral("0:-10:-18:0"));

    const refund::ReverseDone r = refund::WriteReverse(dh);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join('|').toStdString();
    EXPECT_EQ(Card("8001"), QStringLiteral("100/-10"));
}
