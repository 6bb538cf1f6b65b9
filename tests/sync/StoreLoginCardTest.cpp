// The brand's cards against a store's own login, as its till's link connects:
// no renumbering, no setting of a session and no odd figure moves their money
// beside the card functions; the points rate stays within the brand's limit;
// no replay of a store makes a brand card its copy; and the owner makes a
// store's copies the brand's cards, those a card of the brand could hold.
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "InstallerSaid.h"
#include "StoreLogins.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "sync/StoreRows.h"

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
    // an empty card the store may still delete, through the database
    EXPECT_TRUE(Fails(a, QStringLiteral("delete from hyk where kh='9313'")));
    EXPECT_EQ(storerows::Delete(a, QStringLiteral("hyk"), QStringList{QStringLiteral("9313")}), 1);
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

// A store whose cards live in its own database sends a card as a delete and
// an insert: an empty brand card under its id stays the brand's, whatever
// figure the store's own table holds; a brand card the store deleted itself
// is not opened again as its copy under the same number (it may be opened
// again as a brand card).
TEST_F(StoreLoginCards, AStoresReplayLeavesItsBrandCardsTheBrands) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',0,0,1,'正常','20991231','qv01',:a),"
                                  "('8002','乙',0,0,1,'正常','20991231','qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    const QString before = Cards();
    // store A's own member table holds 8001 at 50; its settings keep the cards there
    Exec(QStringLiteral("delete from hyk"));
    Exec(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                        "('8001','甲',50,0,1,'正常','20991231','qv01',:a)"),
         {{QStringLiteral("a"), kStoreA}});
    ASSERT_EQ(Count(QStringLiteral("select count(*) from setall where fdid='900001' and hyksjk='使用本地数据库'")), 1);
    TADOConnection *a = As("a"), *c = As("c");
    const ReplayResult r = ReplayCardsOfA(a, {QStringLiteral("8001")});
    EXPECT_EQ(r.failures, 1) << r.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(r.lines.join(QLatin1Char('\n')).contains(S("不能作为本店自己数据库里的副本重新开卡")))
        << r.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='未上传' and bh='8001'")), 1);
    EXPECT_EQ(Cards(), before);
    EXPECT_EQ(CountOn(c, QStringLiteral(
                             "select count(*) from quilla_card('qv01','8001') where not coalesce(quilla_copy, false)")),
              1);

    // the store deletes its empty card 8002 through the database, its settings here then keep its cards its own
    EXPECT_EQ(storerows::Delete(a, QStringLiteral("hyk"), QStringList{QStringLiteral("8002")}), 1);
    a->Execute(QStringLiteral("insert into setall (id,hyksjk,fdid) values ('1','使用本地数据库',:a)"),
               {{QStringLiteral("a"), kStoreA}});
    const QString open = QStringLiteral(
        "insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values ('8002','乙',30,0,1,'正常','20991231','qv01',:a)");
    QString error;
    try {
        a->Execute(open, {{QStringLiteral("a"), kStoreA}});
    } catch (const EDatabaseError &err) {
        error = err.Message();
    }
    EXPECT_TRUE(error.contains(S("不能作为本店自己数据库里的副本重新开卡"))) << error.toStdString();
    // opened again as the brand's card, at 0, it is
    a->Execute(QStringLiteral("update setall set hyksjk='使用互联网数据库'"));
    EXPECT_EQ(a->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                        "('8002','乙',0,0,1,'正常','20991231','qv01',:a)"),
                         {{QStringLiteral("a"), kStoreA}}),
              1);
    EXPECT_EQ(Cards(), before);
    EXPECT_EQ(Moves(), 0);
}

// take-cards takes only what a card of the brand could hold: numbers, a
// balance from 0 to 100000.00, points from 0 to 10000000 (the most one
// payment, earning or exchange moves), a rate within the brand's limit. Each
// other copy stays a copy, named with why, and gets no movement.
TEST_F(StoreLoginCards, TakeCardsLeavesEveryCopyNoCardOfTheBrandCouldHold) {
    const struct {
        const char *kh, *je, *jf, *jffa;
        const char *left;  // why it stays a copy; nullptr: taken
    } copies[] = {
        {"8101", "-50", "0", "1", "its balance -50.00 is outside 0 to 100000.00"},
        {"8102", "999999999999999", "0", "1", "its balance 999999999999999.00 is outside 0 to 100000.00"},
        {"8103", "100000.01", "0", "1", "its balance 100000.01 is outside 0 to 100000.00"},
        {"8104", "NaN", "0", "1", "its balance or points are not numbers"},
        {"8105", "10", "NaN", "1", "its balance or points are not numbers"},
        {"8106", "10", "Infinity", "1", "its balance or points are not numbers"},
        {"8107", "10", "1e300", "1", "its points 1e+300 are outside 0 to 10000000"},
        {"8108", "10", "-1", "1", "its points -1 are outside 0 to 10000000"},
        {"8109", "10", "0", "500", "its points rate 500 is outside brand qv01's limit 0 to 100"},
        {"8110", "10", "0", "-1", "its points rate -1 is outside brand qv01's limit 0 to 100"},
        {"8111", "100000", "10000000", "100", nullptr},
    };
    for (const auto &k : copies)
        owner->Execute(
            QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,quilla_copy) values "
                           "(:kh,'甲',cast(:je as numeric),cast(:jf as double precision),cast(:r as integer),"
                           "'正常','20991231','qv01',:a,true)"),
            {{QStringLiteral("kh"), QLatin1String(k.kh)},
             {QStringLiteral("je"), QLatin1String(k.je)},
             {QStringLiteral("jf"), QLatin1String(k.jf)},
             {QStringLiteral("r"), QLatin1String(k.jffa)},
             {QStringLiteral("a"), kStoreA}});
    QStringList want;
    for (const auto &k : copies)
        if (k.left)
            want << QStringLiteral("card %1 of store 900001 left a copy: %2")
                        .arg(QLatin1String(k.kh), QLatin1String(k.left));
    want << QStringLiteral("card 8111 of store 900001 is brand qv01's: balance 100000.00, points 10000000")
         << QStringLiteral("1 cards of store 900001 taken into brand qv01, 10 left as copies");
    EXPECT_EQ(inetdb::TakeCards(owner, kStoreA), want);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from hyk where quilla_copy")), 10);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from hyk where kh='8111' and not quilla_copy")), 1);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from quilla_card_move where kh='8111' and xz='并入'")), 1);
    EXPECT_EQ(Moves(), 1);
}

// The installer's verbs that need the card table beside a store's open
// write of its own cards (its name edit, a replay writing its cards in one
// long transaction, its own timeouts lifted): they say which store's session
// holds what and wait for it outside the lock queue, so meanwhile no card
// change of any store waits for them (each asks for its locks with a wait
// too short to outlast a queued request): store C pays with A's card,
// another brand pays with its own, store A writes its other card. They go on
// once the write ends, having ended nothing within the brand's limit.
TEST_F(StoreLoginCards, TheInstallersVerbsWaitBesideAStoresOpenWriteAndHoldNoCardChange) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,quilla_copy) values "
                                  "('8001','甲',1000,0,1,'正常','20991231','qv01',:a,false),"
                                  "('8002','乙',0,0,1,'正常','20991231','qv01',:a,false),"
                                  "('8101','丙',10,0,1,'正常','20991231','qv01',:a,true),"
                                  "('9001','丁',1000,0,1,'正常','20991231','qv02',:b,false)"),
                   {{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}});
    // the installer waits for the write as long as this test holds it
    owner->Execute(QStringLiteral("update quilla_card_limits set hold = '1 hour'"));
    TADOConnection *a = As("a"), *c = As("c"), *b = As("b");
    for (TADOConnection *s : {a, b, c}) s->Execute(QStringLiteral("set lock_timeout = '50ms'"));
    TADOConnection *writer =
        Open(QStringLiteral("sl.a.writer"),
             InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), LoginName("a"),
                                      QStringLiteral("pw-") + LoginName("a"), m_inetName));
    writer->Execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
    const QString writerPid = QString::number(CountOn(writer, QStringLiteral("select pg_backend_pid()")));
    const QString text = testdb::ConnectionString(m_inetName);
    const struct {
        const char *what;
        QString upgrade;  // what the run finds missing
        std::function<QStringList(TADOConnection *, const onlineddl::Say &)> run;
        QString holds;     // what it says the write holds
        QStringList said;  // what it says at the end
    } verbs[] = {
        {"take-cards", QString(),
         [](TADOConnection *o, const onlineddl::Say &say) { return inetdb::TakeCards(o, kStoreA, say); },
         QStringLiteral("which holds a row it wrote or locked"),
         {QStringLiteral("card 8101 of store 900001 is brand qv01's: balance 10.00, points 0"),
          QStringLiteral("1 cards of store 900001 taken into brand qv01, 0 left as copies")}},
        {"create run again after an update that brings a trigger of the card table",
         QStringLiteral("drop trigger quilla_hyk_clash_update on hyk"),
         [](TADOConnection *o, const onlineddl::Say &say) { return inetdb::CreateTables(o, nullptr, say); },
         QStringLiteral("which holds table hyk"), {}},
    };
    int n = 0;
    for (const auto &v : verbs) {
        SCOPED_TRACE(v.what);
        ++n;
        if (!v.upgrade.isEmpty()) owner->Execute(v.upgrade);
        // store A's replay keeps its copy written, in a transaction of its own
        writer->BeginTrans();
        writer->Execute(QStringLiteral("update hyk set name='丙%1' where kh='8101'").arg(n));
        Said said;
        QStringList result;
        QString failed;
        std::atomic<int> installer{0};
        std::atomic<bool> done{false};
        std::thread run([&] {
            TADOConnection o(QStringLiteral("sl.installer"));
            try {
                o.ConnectionString = text;
                o.Open();
                installer = CountOn(&o, QStringLiteral("select pg_backend_pid()"));
                result = v.run(&o, said.Sink());
            } catch (const std::exception &e) {
                failed = QString::fromUtf8(e.what());
            }
            o.Close();
            done = true;
        });
        const QString waiting =
            said.Await({QStringLiteral("waiting for store login ") + LoginName("a"),
                        QStringLiteral("(session ") + writerPid + QLatin1Char(','), v.holds});
        EXPECT_FALSE(waiting.isEmpty()) << said.Lines().join('\n').toStdString();
        // it waits outside the lock queue
        (void)POLL_UNTIL(CountOn(owner, QStringLiteral("select count(*) from pg_locks where pid = :p and not granted"),
                                       {{QStringLiteral("p"), installer.load()}}) == 0);
        // meanwhile every card change goes through at its first try, no lock waited for
        const QStringList changes{
            QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-%1','k-c%1',20,20,'20261212')").arg(n),
            QStringLiteral("select quilla_card_pay('qv02','','POS1','9001','B-%1','k-b%1',20,20,'20261212')").arg(n),
            QStringLiteral("update hyk set name='乙%1' where kh='8002'").arg(n)};
        TADOConnection *by[] = {c, b, a};
        for (int i = 0; i < changes.size(); ++i) {
            QString error;
            try {
                by[i]->Execute(changes[i]);
            } catch (const EDatabaseError &e) {
                error = e.Message();
            }
            EXPECT_EQ(error, QString()) << changes[i].toStdString();
        }
        EXPECT_FALSE(done.load());
        writer->CommitTrans();
        run.join();
        EXPECT_EQ(failed, QString());
        EXPECT_EQ(result, v.said);
        EXPECT_EQ(said.Line({QStringLiteral("ended session")}), QString());
    }
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from pg_trigger where tgname = 'quilla_hyk_clash_update'")),
              1);
    EXPECT_EQ(Cards(), QStringLiteral("8001:900001:960/0:false:1,8002:900001:0/0:false:1,8101:900001:10/0:false:1,"
                                      "9001:900002:960/0:false:1"));
}

}  // namespace
