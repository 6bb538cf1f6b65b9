// The brand's cards against a store's own login, as its till's link connects:
// no renumbering, no setting of a session and no odd figure moves their money
// beside the card functions; a store's session cannot hold a sibling's card
// beyond the brand's limit; the points rate stays within the brand's limit;
// and the owner makes a store's copies the brand's cards.
#include <QElapsedTimer>

#include "StoreLogins.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"

namespace {

class StoreLoginCards : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        Session().BrandId = QStringLiteral("qv01");
    }
    // Every card of the database: number, store, money, copy mark, rate.
    QString Cards() {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral(
            "select string_agg(kh||':'||fdid||':'||je::float8||'/'||jf::float8||':'||coalesce(quilla_copy,false)||':'||"
            "coalesce(jffa,0), ',' order by kh, fdid) from hyk"));
        q.Open();
        return q.Value(0, 0).toString();
    }
    int Moves() { return CountOn(owner, QStringLiteral("select count(*) from quilla_card_move")); }
    // Runs `statements` on `c` in one transaction; the first error's text,
    // empty when all went through (and were committed).
    static QString InOneTransaction(TADOConnection *c, const QStringList &statements) {
        try {
            DbTransaction tx(c);
            for (const QString &sql : statements) c->Execute(sql);
            tx.Commit();
            return QString();
        } catch (const EDatabaseError &e) {
            return e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
        }
    }
};

// Renumbering a card would take its money along, so a store's login changes
// no card's number: not at once, not in a swap through a spare number inside
// one transaction, not by deleting a card that holds money.
TEST_F(StoreLoginCards, RenumberingIsRefusedAndMovesNoMoney) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('9312','甲',500,100,1,'正常','20991231','qv01',:a),"
                                  "('9313','乙',0,0,1,'正常','20991231','qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    TADOConnection *a = As("a"), *c = As("c");
    const QString before = Cards();
    const struct {
        const char *what;
        QStringList statements;
    } attacks[] = {
        {"one card renumbered", {QStringLiteral("update hyk set kh='9397' where kh='9312'")}},
        {"two cards swapped through a spare number",
         {QStringLiteral("update hyk set kh='9398' where kh='9312'"),
          QStringLiteral("update hyk set kh='9312' where kh='9313'"),
          QStringLiteral("update hyk set kh='9313' where kh='9398'")}},
        {"both renumbered in one statement",
         {QStringLiteral("update hyk set kh=case kh when '9312' then '9313' else '9312' end")}},
        {"the card with money deleted and opened again under the other number",
         {QStringLiteral("delete from hyk where kh='9312'"),
          QStringLiteral("update hyk set name='甲' where kh='9313'")}},
    };
    for (const auto &at : attacks) {
        const QString error = InOneTransaction(a, at.statements);
        EXPECT_FALSE(error.isEmpty()) << at.what;
        EXPECT_EQ(Cards(), before) << at.what;
        EXPECT_EQ(Moves(), 0) << at.what;
    }
    EXPECT_TRUE(
        InOneTransaction(a, {QStringLiteral("update hyk set kh='9397' where kh='9312'")}).contains(S("卡号不能修改")));
    // a sibling's till finds 9313 as it was opened
    EXPECT_THROW(memberdb::PayFromCard(c, QStringLiteral("9313"), 100, true, QStringLiteral("20261212"),
                                       {QStringLiteral("202612120001"), QString(), 100}),
                 memberdb::CardNotChanged);
    // an empty card the store may still delete
    EXPECT_EQ(a->Execute(QStringLiteral("delete from hyk where kh='9313'")), 1);
}

// The replay's old setting is a word any login can say: said in any form, it
// neither writes money on the brand's cards nor opens one with money, and no
// brand card becomes a copy. Nor does a store's own settings row claiming its
// cards are its own.
TEST_F(StoreLoginCards, NoSettingLetsAStoreWriteMoney) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8101','甲',300,30,1,'正常','20991231','qv01',:a),"
                                  "('8102','乙',300,30,1,'正常','20991231','qv01',:a),"
                                  "('8103','丙',300,30,1,'正常','20991231','qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    owner->Execute(QStringLiteral("insert into setall (id,hyksjk,fdid) values ('1','使用互联网数据库',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    TADOConnection *a = As("a");
    const QString before = Cards();
    const QStringList says[] = {
        {QStringLiteral("set quilla.card_copy = on")},
        {QStringLiteral("select set_config('quilla.card_copy', 'on', false)")},
        {QStringLiteral("set local quilla.card_copy = on")},
        {QStringLiteral("update setall set hyksjk='使用本地数据库'")},
    };
    const QString writes[] = {
        QStringLiteral("update hyk set je=je+1000, jf=jf+1000"),
        QStringLiteral("update hyk set je=je+1000, jf=jf+1000, quilla_copy=true where kh='8101'"),
        QStringLiteral("delete from hyk where kh='8102'"),
    };
    for (const QStringList &say : says)
        for (const QString &w : writes) {
            SCOPED_TRACE(say.join(QLatin1Char(';')).toStdString() + " / " + w.toStdString());
            EXPECT_FALSE(InOneTransaction(a, say + QStringList{w}).isEmpty());
            EXPECT_EQ(Cards(), before);
            EXPECT_EQ(Moves(), 0);
        }
    // a card opened with money: refused while the store's settings keep its cards here
    const QString open = QStringLiteral(
        "insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid) values ('8109','丁',5000,500,'正常','20991231','qv01','900001')");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(InOneTransaction(a, says[i] + QStringList{open}).isEmpty()) << i;
    EXPECT_EQ(Cards(), before);
    // the settings said once and for all leave the brand's cards as they are; what the
    // store then opens with money is its own copy, which no card function pays from
    a->Execute(QStringLiteral("update setall set hyksjk='使用本地数据库'"));
    EXPECT_TRUE(Fails(a, QStringLiteral("update hyk set je=je+1000 where kh='8101'")));
    EXPECT_EQ(Cards(), before);
    EXPECT_EQ(a->Execute(open), 1);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from hyk where kh='8109' and quilla_copy")), 1);
    EXPECT_THROW(memberdb::PayFromCard(As("c"), QStringLiteral("8109"), 10, true, QStringLiteral("20261212"),
                                       {QStringLiteral("202612120001"), QString(), 10}),
                 EDatabaseError);
    EXPECT_EQ(Moves(), 0);
}

// NaN compares above every number and an infinite bill covers any payment:
// every card function refuses them, in each of its amounts, points and bill
// figures, and writes nothing.
TEST_F(StoreLoginCards, FiguresThatAreNoNumbersAreRefused) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',100,50,1,'正常','20991231','qv01',:c)"),
                   {{QStringLiteral("c"), kStoreC}});
    TADOConnection *a = As("a");
    // bill 0001 paid 10 and earned 10 points, so that its refunds had something to give back
    const memberdb::Purpose bill{QStringLiteral("202612120001"), QString(), 10};
    memberdb::PayFromCard(a, QStringLiteral("8001"), 10, true, QStringLiteral("20261212"), bill);
    memberdb::EarnPoints(a, QStringLiteral("8001"), 10, true, bill);
    RechargeRow(a, kStoreA, QStringLiteral("r-1"), QStringLiteral("8001"), 10);
    const QString before = Cards();
    const int moves = Moves();
    const char *const calls[] = {
        "select quilla_card_pay('qv01','','POS1','8001','202612120002','k',10,%1::numeric,'20261212')",
        "select quilla_card_pay('qv01','','POS1','8001','202612120002','k',%1::numeric,100,'20261212')",
        "select quilla_card_earn('qv01','','POS1','8001','202612120002','k',10,%1::numeric)",
        "select quilla_card_earn('qv01','','POS1','8001','202612120002','k',%1::float8,100)",
        "select quilla_card_refund('qv01','','POS1','8001','202612120001','k',%1::numeric)",
        "select quilla_card_points_back('qv01','','POS1','8001','202612120001','k',%1::float8)",
        "select * from quilla_card_points_back('qv01','','POS1','8001','202612120001','k',%1::float8,true)",
        "select quilla_card_recharge('qv01','','POS1','8001','r-1',%1::numeric)",
        "select quilla_card_exchange('qv01','','POS1','8001','x-1',%1::float8)",
    };
    for (const char *call : calls)
        for (const char *odd : {"'NaN'", "'Infinity'", "'-Infinity'"}) {
            const QString sql = QString::fromLatin1(call).arg(QLatin1String(odd));
            QString error;
            try {
                a->Execute(sql);
            } catch (const EDatabaseError &e) {
                error = e.Message();
            }
            EXPECT_TRUE(error.contains(S("必须是有效的数字"))) << sql.toStdString() << ": " << error.toStdString();
            EXPECT_EQ(Cards(), before) << sql.toStdString();
            EXPECT_EQ(Moves(), moves) << sql.toStdString();
        }
}

// A card's points rate that sibling stores honour stays within the brand's
// limit, which the owner sets: a store cannot give a card a rate beyond it,
// and a card the owner gave one earns no more than the limit.
TEST_F(StoreLoginCards, ThePointsRateStaysWithinTheBrandsLimit) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',0,0,1,'正常','20991231','qv01',:a),"
                                  "('8002','乙',0,0,20,'正常','20991231','qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    TADOConnection *a = As("a"), *c = As("c");
    EXPECT_EQ(CountOn(a, QStringLiteral("select quilla_card_rate_max()")), 100);
    const QString before = Cards();
    for (const char *sql :
         {"update hyk set jffa=1000 where kh='8001'", "update hyk set jffa=-1 where kh='8001'",
          "insert into hyk (kh,name,je,jf,jffa,ppid,fdid) values ('8003','丙',0,0,101,'qv01','900001')"}) {
        QString error;
        try {
            a->Execute(QString::fromLatin1(sql));
        } catch (const EDatabaseError &e) {
            error = e.Message();
        }
        EXPECT_TRUE(error.contains(S("超出了品牌的上限"))) << sql << ": " << error.toStdString();
        EXPECT_EQ(Cards(), before) << sql;
    }
    EXPECT_EQ(a->Execute(QStringLiteral("update hyk set jffa=100 where kh='8001'")), 1);
    // the owner lowers the limit: a card above it earns at the limit
    owner->Execute(QStringLiteral("update quilla_card_limits set points_rate=5"));
    EXPECT_THROW(
        memberdb::EarnPoints(c, QStringLiteral("8002"), 200, true, {QStringLiteral("202612120001"), QString(), 10}),
        EDatabaseError);
    EXPECT_DOUBLE_EQ(
        memberdb::EarnPoints(c, QStringLiteral("8002"), 50, true, {QStringLiteral("202612120001"), QString(), 10}), 50);
    EXPECT_TRUE(Fails(a, QStringLiteral("update hyk set jffa=6 where kh='8001'")));

    // the till's card editor asks the brand's limit
    const QString login = LoginName("a");
    dmi->connOS->ConnectionString = InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), login,
                                                             QStringLiteral("pw-") + login, m_inetName);
    dmi->connOS->Open();
    BindMemberDataSets(true, true);
    Session().MemberDbChoice = memberdb::kInternetChoice;
    EXPECT_EQ(memberdb::PointsRateMax(), 5);
    dmi->connOS->Close();
    BindMemberDataSets(false, false);
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    EXPECT_EQ(memberdb::PointsRateMax(), memberdb::kLocalRateMax);
}

// A store's login that keeps a sibling's card (or the lock of a sibling's
// bill) in an open transaction, its own timeouts switched off, is cut off
// once it held it longer than the brand's limit; until then the sibling's
// payment fails with a plain message and writes nothing, and then goes
// through.
TEST_F(StoreLoginCards, AStoreHoldingASiblingsCardIsCutOff) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',100,0,1,'正常','20991231','qv01',:c)"),
                   {{QStringLiteral("c"), kStoreC}});
    // every session of a store's login starts with the stated timeouts
    TADOConnection *a = As("a"), *c = As("c");
    for (const auto &[name, value] :
         {std::pair{"lock_timeout", inetdb::kLockTimeout}, std::pair{"statement_timeout", inetdb::kStatementTimeout},
          std::pair{"idle_in_transaction_session_timeout", inetdb::kIdleTimeout}}) {
        TADOQuery q(a);
        q.SetSQL(QStringLiteral("select current_setting(:n)"));
        q.Param(QStringLiteral("n"), QLatin1String(name));
        q.Open();
        EXPECT_EQ(q.Value(0, 0).toString(), QLatin1String(value)) << name;
    }
    // the owner's limits, short for the test
    owner->Execute(QStringLiteral("update quilla_card_limits set lock_wait='200 milliseconds', hold='1 second'"));
    auto pid = [](TADOConnection *conn) {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select pg_backend_pid()"));
        q.Open();
        return q.Value(0, 0).toInt();
    };
    auto alive = [&](int p) {
        return CountOn(owner, QStringLiteral("select count(*) from pg_stat_activity where pid=:p"),
                       {{QStringLiteral("p"), p}}) > 0;
    };
    // store C's till pays until it goes through; each refusal says so plainly and writes nothing
    auto payUntilThrough = [&](const QString &dh, double amount, int *refusals) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000) {
            try {
                return memberdb::PayFromCard(c, QStringLiteral("8001"), amount, true, QStringLiteral("20261212"),
                                             {dh, QString(), amount});
            } catch (const EDatabaseError &e) {
                ++*refusals;
                EXPECT_EQ(e.sqlState, QStringLiteral("55P03")) << e.Message().toStdString();
                EXPECT_EQ(memberdb::RefusalText(e, QStringLiteral("8001")),
                          S("会员卡8001正在被其他收银机使用，请稍后再试。"));
                EXPECT_EQ(Moves(), 0);
            }
        }
        ADD_FAILURE() << "the payment never went through";
        return -1.0;
    };

    // A holds the card in an open transaction, its own timeouts off
    a->Execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
    a->Execute(QStringLiteral("set statement_timeout = 0"));
    const int holder = pid(a);
    a->BeginTrans();
    a->Execute(QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','202612120001','k-a',10,10,'20261212')"));
    int refusals = 0;
    EXPECT_DOUBLE_EQ(payUntilThrough(QStringLiteral("202612120002"), 20, &refusals), 80);
    EXPECT_FALSE(alive(holder));
    EXPECT_TRUE(Fails(a, QStringLiteral("select 1")));
    EXPECT_EQ(Moves(), 1);  // C's payment; A's never stood

    // the lock of C's next bill held by a session of A outside any transaction
    TADOConnection *a2 =
        Open(QStringLiteral("sl.a2"),
             InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), LoginName("a"),
                                      QStringLiteral("pw-") + LoginName("a"), m_inetName));
    const int holder2 = pid(a2);
    a2->Execute(
        QStringLiteral("select pg_advisory_lock(hashtext('quilla_card_move'), hashtext('900003|202612120003'))"));
    refusals = 0;
    EXPECT_DOUBLE_EQ(payUntilThrough(QStringLiteral("202612120003"), 30, &refusals), 50);
    EXPECT_FALSE(alive(holder2));
    EXPECT_EQ(Moves(), 2);
}

// The owner's step when a store that kept its cards in its own database moves
// them to the brand: its copies become the brand's cards, each with the
// movement that brings its money; a copy whose number the brand already holds
// stays a copy, and the report says so.
TEST_F(StoreLoginCards, TheOwnerTakesAStoresCopiesIntoTheBrand) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('9111','丙',200,0,1,'正常','20991231','qv01',:c)"),
                   {{QStringLiteral("c"), kStoreC}});
    TADOConnection *a = As("a"), *c = As("c");
    // store A keeps its cards itself: its replay sent two copies; a till of long ago one under no brand
    a->Execute(QStringLiteral("insert into setall (id,hyksjk,fdid) values ('1','使用本地数据库',:a)"),
               {{QStringLiteral("a"), kStoreA}});
    a->Execute(
        QStringLiteral(
            "insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
            "('8005','戊',80,5,1,'正常','20991231','qv01',:a),('8006','己',60.5,0,1,'正常','20991231','qv01',:a)"),
        {{QStringLiteral("a"), kStoreA}});
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,quilla_copy) values "
                                  "('9111','旧',30,0,1,'正常','20991231','',:a,true)"),
                   {{QStringLiteral("a"), kStoreA}});
    ASSERT_EQ(Cards(), QStringLiteral("8005:900001:80/5:true:1,8006:900001:60.5/0:true:1,9111:900001:30/0:true:1,"
                                      "9111:900003:200/0:false:1"));
    EXPECT_THROW(inetdb::TakeCards(owner, QStringLiteral("900009")), EDatabaseError);
    EXPECT_EQ(
        inetdb::TakeCards(owner, kStoreA),
        (QStringList{
            QStringLiteral(
                "card 9111 of store 900001 left a copy: brand qv01 already holds number 9111 (store 900003's card)"),
            QStringLiteral("card 8005 of store 900001 is brand qv01's: balance 80.00, points 5"),
            QStringLiteral("card 8006 of store 900001 is brand qv01's: balance 60.50, points 0"),
            QStringLiteral("2 cards of store 900001 taken into brand qv01, 1 left as copies"),
            QStringLiteral("store 900001's settings here still keep its cards in its own database: set its member "
                           "database to the internet one before its tills send cards again"),
        }));
    EXPECT_EQ(Cards(), QStringLiteral("8005:900001:80/5:false:1,8006:900001:60.5/0:false:1,9111:900001:30/0:true:1,"
                                      "9111:900003:200/0:false:1"));
    TADOQuery m(owner);
    m.SetSQL(QStringLiteral(
        "select string_agg(kh||'|'||xz||'|'||lx||'|'||dh||'|'||fdid||'|'||je::float8||'|'||jf||'|'||ye::float8, "
        "',' order by kh) from quilla_card_move"));
    m.Open();
    EXPECT_EQ(m.Value(0, 0).toString(),
              S("8005|并入|门店|900001|900001|80|5|80,8006|并入|门店|900001|900001|60.5|0|60.5"));
    // the cards are the brand's now: a sibling pays with one, the store writes no money on it
    EXPECT_DOUBLE_EQ(memberdb::PayFromCard(c, QStringLiteral("8005"), 30, true, QStringLiteral("20261212"),
                                           {QStringLiteral("202612120001"), QString(), 30}),
                     50);
    EXPECT_TRUE(Fails(a, QStringLiteral("update hyk set je=500 where kh='8006'")));
    // a second run finds nothing more to take
    EXPECT_EQ(inetdb::TakeCards(owner, kStoreA).value(1),
              QStringLiteral("0 cards of store 900001 taken into brand qv01, 1 left as copies"));
}

}  // namespace
