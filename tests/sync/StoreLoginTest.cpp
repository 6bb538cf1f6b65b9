// One internet database, one login per store: each login reaches the rows of
// its own store in every replayed table and the queue, never another's, and
// may create or drop nothing; the brand's member cards only through the card
// functions; the replay runs for each store on its own login.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/TestDb.h"
#include "support/Wait.h"
#include "sync/DataUp.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"
#include "sync/StoreRows.h"

#include "StoreLogins.h"

namespace {

TEST_F(StoreLogins, NoLoginReadsChangesOrDropsAnotherStoresRows) {
    for (const QString &t : SecuredTables()) {
        Seed(owner, t, kStoreA, 1);
        Seed(owner, t, kStoreB, 2);
    }
    TADOConnection *a = As("a");
    const QVariantMap other{{QStringLiteral("f"), kStoreB}};
    for (const QString &t : SecuredTables()) {
        SCOPED_TRACE(t.toStdString());
        // reads its own row only
        EXPECT_EQ(CountOn(a, QStringLiteral("select count(*) from %1").arg(t)), 1);
        EXPECT_EQ(CountOn(a, QStringLiteral("select count(*) from %1 where fdid=:f").arg(t), other), 0);
        // the other store's row is out of reach for update and delete
        const bool cardTable = t == QLatin1String("hyk") || t == QLatin1String("hykdj") ||
                               t == QLatin1String("setall") || t == QLatin1String("hykls");
        EXPECT_EQ(a->Execute(QStringLiteral("update %1 set fdid=fdid where fdid=:f").arg(t), other), 0);
        if (cardTable) {
            EXPECT_TRUE(Fails(a, QStringLiteral("delete from %1 where fdid=:f").arg(t), other));
        } else {
            EXPECT_EQ(a->Execute(QStringLiteral("delete from %1 where fdid=:f").arg(t), other), 0);
        }
        // and cannot be written into it, nor its own rows moved there
        EXPECT_TRUE(Fails(a, QStringLiteral("update %1 set fdid=:f").arg(t), other));
        EXPECT_THROW(Seed(a, t, kStoreB, 3), std::exception);
        // no table may be dropped, emptied or opened up
        for (const char *ddl : {"drop table %1", "truncate %1", "alter table %1 disable row level security",
                                "alter table %1 no force row level security", "create policy x on %1 using (true)"})
            EXPECT_TRUE(Fails(a, QString::fromLatin1(ddl).arg(t))) << ddl;
        // its own rows it may write; those of the card tables it deletes
        // through the database (a right to delete would let it lock them
        // whole), its card journal not at all
        Seed(a, t, kStoreA, 4);
        if (cardTable) {
            EXPECT_TRUE(Fails(a, QStringLiteral("delete from %1").arg(t)));
            if (t != QLatin1String("hykls")) {
                EXPECT_EQ(storerows::Delete(a, t, std::nullopt), 2);
            }
        } else {
            EXPECT_EQ(a->Execute(QStringLiteral("delete from %1").arg(t)), 2);
        }
    }
    // nor deletes another store's rows through it, nor those of another table
    EXPECT_EQ(storerows::Delete(a, QStringLiteral("hyk"), QStringList{QStringLiteral("2")}), 0);
    EXPECT_THROW(storerows::Delete(a, QStringLiteral("yy"), std::nullopt), EDatabaseError);
    EXPECT_TRUE(Fails(a, QStringLiteral("create table mine (x int)")));
    EXPECT_TRUE(Fails(a, QStringLiteral("select * from quilla_store_login")));
    EXPECT_TRUE(Fails(a, QStringLiteral("drop database %1").arg(m_inetName)));
    EXPECT_TRUE(Fails(a, QStringLiteral("update xmsg set y=false")));
    EXPECT_EQ(CountOn(a, QStringLiteral("select count(*) from xmsg")), 1);
    // the other store's rows are all still there
    for (const QString &t : SecuredTables())
        EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from %1 where fdid=:f").arg(t), other), 1) << t.toStdString();
    // a second run of the installer changes nothing and keeps the rules
    EXPECT_EQ(inetdb::CreateTables(owner), QStringList());
    EXPECT_EQ(inetdb::Check(owner), QStringList());
    // a login is one store: giving it to another is refused
    EXPECT_THROW(inetdb::AddStore(owner, LoginName("a"), kStoreB, QStringLiteral("qv02")), EDatabaseError);
}

TEST_F(StoreLogins, CardFunctionsKeepToTheCallersBrand) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',100,10,1,'正常','20991231','qv01',:a),"
                                  "('8002','停',100,0,1,'禁用','20991231','qv01',:a),"
                                  "('8003','旧',100,0,1,'正常','20100101','qv01',:a),"
                                  "('9001','乙',50,0,1,'正常','20991231','qv02',:b)"),
                   {{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}});
    owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('金卡',9,'qv01',:a),('金卡',7,'qv02',:b)"),
                   {{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}});
    TADOConnection *b = As("b"), *c = As("c");
    // store C of brand qv01 reaches qv01's card issued by store A, only through the functions
    EXPECT_EQ(CountOn(c, QStringLiteral("select count(*) from hyk")), 0);
    EXPECT_EQ(CountOn(c, QStringLiteral("select count(*) from quilla_card('qv01','8001')")), 1);
    EXPECT_EQ(CountOn(c, QStringLiteral("select count(*) from quilla_card('qv01','9001')")), 0);
    EXPECT_EQ(CountOn(c, QStringLiteral("select zk from quilla_level('qv01','金卡')")), 9);
    EXPECT_EQ(c->Execute(QStringLiteral("update hyk set je=0")), 0);

    Session().BrandId = QStringLiteral("qv01");
    const memberdb::Purpose bill{QStringLiteral("202612120001"), QString(), 30};
    EXPECT_DOUBLE_EQ(memberdb::PayFromCard(c, QStringLiteral("8001"), 30, true, QStringLiteral("20261212"), bill), 70);
    EXPECT_DOUBLE_EQ(memberdb::EarnPoints(c, QStringLiteral("8001"), 30, true, bill), 40);
    struct Refused {
        const char *what;
        std::function<void()> call;
    } refused[] = {
        {"below zero", [&] { memberdb::PayFromCard(c, QStringLiteral("8001"), 70.01, true, QStringLiteral("20261212"),
                                                   {QStringLiteral("202612120002"), QString(), 80}); }},
        {"disabled card", [&] { memberdb::PayFromCard(c, QStringLiteral("8002"), 1, true, QStringLiteral("20261212"),
                                                      {QStringLiteral("202612120003"), QString(), 1}); }},
        {"expired card", [&] { memberdb::PayFromCard(c, QStringLiteral("8001"), 1, true, QStringLiteral("21000101"),
                                                     {QStringLiteral("202612120004"), QString(), 1}); }},
        // the till cannot move the day back to before the card expired
        {"expired card, stated day long past", [&] { memberdb::PayFromCard(c, QStringLiteral("8003"), 1, true, QStringLiteral("20091231"),
                                                                          {QStringLiteral("202612120006"), QString(), 1}); }},
        {"another brand's card", [&] { memberdb::Recharge(c, QStringLiteral("9001"), 1, true, {QStringLiteral("r-1"), QString(), 0}); }},
        {"no such card", [&] { memberdb::EarnPoints(c, QStringLiteral("7777"), 1, true, {QStringLiteral("202612120005"), QString(), 1}); }},
    };
    RechargeRow(c, kStoreC, QStringLiteral("r-1"), QStringLiteral("9001"), 1);
    for (const Refused &r : refused) EXPECT_THROW(r.call(), memberdb::CardNotChanged) << r.what;
    // a change that names nothing is refused before it reaches the database
    EXPECT_THROW(memberdb::ChangeBalance(c, QStringLiteral("8001"), -10, true), EDatabaseError);
    EXPECT_THROW(memberdb::ChangePoints(c, QStringLiteral("8001"), -10, true), EDatabaseError);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from hyk where kh='8001' and je=70 and jf=40")), 1);

    // store B (brand qv02) naming brand qv01 is refused; under its own brand it finds nothing of qv01
    for (const char *sql : {"select * from quilla_card('qv01','8001')", "select * from quilla_level('qv01','金卡')",
                            "select quilla_card_refund('qv01','','POS9','8001','202612120001','',30)",
                            "select quilla_card_points_back('qv01','','POS9','8001','202612120001','',10)"})
        EXPECT_TRUE(Fails(b, QString::fromUtf8(sql))) << sql;
    Session().BrandId = QStringLiteral("qv02");
    RechargeRow(b, kStoreB, QStringLiteral("r-3"), QStringLiteral("8001"), 50);
    RechargeRow(b, kStoreB, QStringLiteral("r-2"), QStringLiteral("9001"), 5);
    EXPECT_THROW(memberdb::Recharge(b, QStringLiteral("8001"), 50, true, {QStringLiteral("r-3"), QString(), 0}),
                 memberdb::CardNotChanged);
    EXPECT_DOUBLE_EQ(memberdb::Recharge(b, QStringLiteral("9001"), 5, true, {QStringLiteral("r-2"), QString(), 0}), 55);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from hyk where kh='8001' and je=70 and jf=40")), 1);
    // a card movement goes in under the caller's own store only
    EXPECT_EQ(b->Execute(QStringLiteral("insert into hykjl (xz,kh,czkxf,fdid) values ('消费','9001',5,:b)"), {{QStringLiteral("b"), kStoreB}}), 1);
    EXPECT_TRUE(Fails(b, QStringLiteral("insert into hykjl (xz,kh,czkxf,fdid) values ('消费','8001',5,:a)"), {{QStringLiteral("a"), kStoreA}}));
}

// A store's login that would drain a card a sibling store of its brand
// issued: every call without a bill, or beyond what its bill allows, is
// refused and changes nothing; a sound payment, its refund, a recharge and an
// exchange each write their movement, under the caller's store and till.
TEST_F(StoreLogins, AStoreCannotDrainASiblingStoresCard) {
    // card 8001 of brand qv01, issued by store C; store A works for the same brand
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',100,50,2,'正常','20991231','qv01',:c)"),
                   {{QStringLiteral("c"), kStoreC}});
    TADOConnection *a = As("a");
    const QString before = QStringLiteral("100/50");
    auto card = [&] {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral("select je::float8||'/'||jf::float8 from hyk where kh='8001'"));
        q.Open();
        return q.Value(0, 0).toString();
    };
    auto moves = [&] { return CountOn(owner, QStringLiteral("select count(*) from quilla_card_move")); };

    RechargeRow(a, kStoreA, QStringLiteral("r8"), QStringLiteral("8001"), 10);
    RechargeRow(As("c"), kStoreC, QStringLiteral("r7"), QStringLiteral("8001"), 100);
    // what a lost or broken-into till could try, each on its own
    const char *const drains[] = {
        // the old unbound functions are gone
        "select quilla_card_balance('qv01','8001',-100,null)",
        "select quilla_card_points('qv01','8001',-50)",
        // a payment without a bill, or beyond the bill it names
        "select quilla_card_pay('qv01','','POS1','8001','','k1',100,100,'20261212')",
        "select quilla_card_pay('qv01','','POS1','8001',null,'k1',100,100,'20261212')",
        "select quilla_card_pay('qv01','','POS1','8001','  ','k1',100,100,'20261212')",
        "select quilla_card_pay('qv01','','POS1','8001','202612120001','k1',100,10,'20261212')",
        "select quilla_card_pay('qv01','','POS1','8001','202612120001','k1',100,null,'20261212')",
        "select quilla_card_pay('qv01','','POS1','8001','202612120001','k1',-100,100,'20261212')",
        "select quilla_card_pay('qv01','','POS1','8001','202612120001','k1',100,100,null)",
        "select quilla_card_pay('qv01','','POS1','8001','202612120001','k1',100000.01,200000,'20261212')",
        // money or points back for a bill that never paid
        "select quilla_card_refund('qv01','','POS1','8001','202612120001','k1',-100)",
        "select quilla_card_refund('qv01','','POS1','8001','202612120009','k1',100)",
        "select quilla_card_points_back('qv01','','POS1','8001','202612120009','k1',50)",
        // points beyond the bill, exchanges and recharges without their number
        "select quilla_card_earn('qv01','','POS1','8001','202612120001','k1',-50,100)",
        "select quilla_card_earn('qv01','','POS1','8001','202612120001','k1',201,100)",
        "select quilla_card_exchange('qv01','','POS1','8001','',50)",
        "select quilla_card_exchange('qv01','','POS1','8001','x1',-50)",
        "select quilla_card_recharge('qv01','','POS1','8001','',-100)",
        "select quilla_card_recharge('qv01','','POS1','8001','r1',-100)",
        "select quilla_card_recharge('qv01','','POS1','8001','r1',10000.01)",
        // a recharge the store's journal does not hold as it is called: none, another
        // amount or card, another store's
        "select quilla_card_recharge('qv01','','POS1','8001','r9',100)",
        "select quilla_card_recharge('qv01','','POS1','8001','r8',100)",
        "select quilla_card_recharge('qv01','','POS1','8009','r8',10)",
        "select quilla_card_recharge('qv01','','POS1','8001','r7',100)",
        "select quilla_card_undo('qv01','','POS1','')",
        // the inner parts and the movements themselves
        "select quilla_card_change('qv01','900001','POS1','消费','账单','8001','b','k',-100,0,0,null)",
        "select * from quilla_card_move",
        "insert into quilla_card_move (kh,xz,lx,dh,fdid,je) values ('8001','退款','账单','202612120009','900001',-100)",
    };
    for (const char *sql : drains) {
        EXPECT_TRUE(Fails(a, QString::fromUtf8(sql))) << sql;
        EXPECT_EQ(card(), before) << sql;
    }
    // what finds nothing to change answers null and changes nothing
    for (const char *sql : {"select quilla_card_undo('qv01','','POS1','k-never')",
                            "select quilla_card_exchange('qv01','','POS1','8001','x1',50.5)",
                            "select quilla_card_pay('qv01','','POS1','8001','202612120001','k1',100.01,200,'20261212')"}) {
        TADOQuery q(a);
        q.SetSQL(QString::fromUtf8(sql));
        q.Open();
        EXPECT_TRUE(q.Value(0, 0).isNull()) << sql;
    }
    EXPECT_EQ(card(), before);
    EXPECT_EQ(moves(), 0);

    // a sound payment of bill 0001 writes its movement with the change
    Session().BrandId = QStringLiteral("qv01");
    const QString dh = QStringLiteral("202612120001");
    const memberdb::Purpose bill{dh, QStringLiteral("k-1"), 40};
    EXPECT_DOUBLE_EQ(memberdb::PayFromCard(a, QStringLiteral("8001"), 40, true, QStringLiteral("20261212"), bill), 60);
    EXPECT_DOUBLE_EQ(memberdb::EarnPoints(a, QStringLiteral("8001"), 80, true, bill), 130);
    EXPECT_EQ(card(), QStringLiteral("60/130"));
    TADOQuery row(owner);
    row.SetSQL(QStringLiteral("select xz,lx,dh,jkey,fdid,pcname,login,je::float8,jf,zdjf,ye::float8,jfye,sj is not null "
                              "from quilla_card_move order by id"));
    row.Open();
    ASSERT_EQ(row.RecordCount(), 2);
    const QStringList expected[] = {
        {S("消费"), S("账单"), dh, QStringLiteral("k-1"), kStoreA, QStringLiteral("POS1"), LoginName("a"), "-40", "0", "0", "60", "50", "true"},
        {S("积分"), S("账单"), dh, QStringLiteral("k-1"), kStoreA, QStringLiteral("POS1"), LoginName("a"), "0", "80", "80", "60", "130", "true"},
    };
    for (int i = 0; i < 2; ++i)
        for (int f = 0; f < expected[i].size(); ++f)
            EXPECT_EQ(row.Value(i, f).toString().trimmed(), expected[i][f]) << "row " << i << " field " << f;

    // the bill is paid once; its refund gives back at most what its payment left
    EXPECT_THROW(memberdb::PayFromCard(a, QStringLiteral("8001"), 1, true, QStringLiteral("20261212"), {dh, QString(), 40}),
                 EDatabaseError);
    EXPECT_THROW(memberdb::EarnPoints(a, QStringLiteral("8001"), 1, true, {dh, QString(), 40}), EDatabaseError);
    EXPECT_DOUBLE_EQ(memberdb::RefundToCard(a, QStringLiteral("8001"), 15, true, {dh, QString(), 0}), 75);
    EXPECT_THROW(memberdb::RefundToCard(a, QStringLiteral("8001"), 25.01, true, {dh, QString(), 0}), EDatabaseError);
    EXPECT_DOUBLE_EQ(memberdb::RefundToCard(a, QStringLiteral("8001"), 25, true, {dh, QString(), 0}), 100);
    EXPECT_THROW(memberdb::TakeBackPoints(a, QStringLiteral("8001"), 80.5, true, {dh, QString(), 0}), EDatabaseError);
    EXPECT_DOUBLE_EQ(memberdb::TakeBackPoints(a, QStringLiteral("8001"), 80, true, {dh, QString(), 0}), 50);
    // another store's bill of the same number is its own
    TADOConnection *c = As("c");
    EXPECT_THROW(memberdb::RefundToCard(c, QStringLiteral("8001"), 1, true, {dh, QString(), 0}), EDatabaseError);
    // given back whole, the number may pay again (a bill that never stood is settled anew under it)
    EXPECT_DOUBLE_EQ(memberdb::PayFromCard(a, QStringLiteral("8001"), 10, true, QStringLiteral("20261212"), {dh, QString(), 10}), 90);

    // a recharge once per number, an exchange of points the card holds once per number
    RechargeRow(a, kStoreA, QStringLiteral("r-1"), QStringLiteral("8001"), 10000);
    EXPECT_DOUBLE_EQ(memberdb::Recharge(a, QStringLiteral("8001"), 10000, true, {QStringLiteral("r-1"), QString(), 0}), 10090);
    EXPECT_THROW(memberdb::Recharge(a, QStringLiteral("8001"), 1, true, {QStringLiteral("r-1"), QString(), 0}), EDatabaseError);
    EXPECT_FALSE(memberdb::SpendPoints(a, QStringLiteral("8001"), 50.5, true, {QStringLiteral("x-1"), QString(), 0}).has_value());
    EXPECT_EQ(memberdb::SpendPoints(a, QStringLiteral("8001"), 50, true, {QStringLiteral("x-2"), QString(), 0}).value_or(-1), 0.0);
    EXPECT_THROW(memberdb::SpendPoints(a, QStringLiteral("8001"), 0, true, {QStringLiteral("x-2"), QString(), 0}), EDatabaseError);
    EXPECT_EQ(card(), QStringLiteral("10090/0"));
    // every change above is written down, each under store A and this till
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from quilla_card_move where fdid=:a and pcname='POS1'"),
                      {{QStringLiteral("a"), kStoreA}}),
              8);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from quilla_card_move")), 8);
    EXPECT_EQ(CountOn(owner, QStringLiteral("select sum(je)::int from quilla_card_move")), 10090 - 100);
}

// Cards are shared by the brand, so a store's login writes none of their
// money: each direct write of a balance or of points, of a card opened with
// money, of a sibling's card or under a sibling's number (or another brand's)
// is refused and leaves the cards and their movements as they were; what is
// not money it may change, and the card functions still move the money, each
// with its movement row.
TEST_F(StoreLogins, AStoreWritesNoMoneyOfTheBrandsCards) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,xfrq) values "
                                  "('8001','甲',500,100,1,'正常','20991231','qv01',:a,'2026-01-05 10:00:00'),"
                                  "('9111','丙',200,0,1,'正常','20991231','qv01',:c,'2026-02-05 10:00:00')"),
                   {{QStringLiteral("a"), kStoreA}, {QStringLiteral("c"), kStoreC}});
    TADOConnection *a = As("a"), *c = As("c");
    auto cards = [&] {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral(
            "select string_agg(kh||':'||fdid||':'||je::float8||'/'||jf::float8||':'||coalesce(quilla_copy,false), "
            "',' order by kh, fdid) from hyk"));
        q.Open();
        return q.Value(0, 0).toString();
    };
    auto moves = [&] { return CountOn(owner, QStringLiteral("select count(*) from quilla_card_move")); };
    const QString before = cards();
    ASSERT_EQ(before, QStringLiteral("8001:900001:500/100:false,9111:900003:200/0:false"));
    const QVariantMap mine{{QStringLiteral("f"), kStoreA}};
    struct Write {
        const char *what;
        const char *sql;
        const char *says;  // what the refusal names; nullptr: it reaches no row
    } writes[] = {
        {"a balance raised", "update hyk set je=je+1000 where kh='8001'", "余额和积分只能通过"},
        {"points raised", "update hyk set jf=jf+1000 where kh='8001'", "余额和积分只能通过"},
        {"a balance raised with the name", "update hyk set name='乙', je=1500 where kh='8001'", "余额和积分只能通过"},
        {"a card opened with money",
         "insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid) values ('8002','丁',1000,0,'正常','20991231','qv01',:f)",
         "余额和积分必须为0"},
        {"a card opened with points",
         "insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid) values ('8002','丁',0,1000,'正常','20991231','qv01',:f)",
         "余额和积分必须为0"},
        {"a sibling's card emptied", "update hyk set je=0 where kh='9111'", nullptr},
        {"a sibling's card deleted", "delete from hyk where kh='9111'", "permission denied"},
        {"a card under a sibling's number",
         "insert into hyk (kh,name,je,jf,zt,ppid,fdid) values ('9111','丁',0,0,'禁用','qv01',:f)", "门店900003"},
        {"a card renumbered to a sibling's number", "update hyk set kh='9111' where kh='8001'", "卡号不能修改"},
        {"a card renumbered to a free number", "update hyk set kh='9397' where kh='8001'", "卡号不能修改"},
        {"a card with money deleted", "delete from hyk where kh='8001'", "permission denied"},
        {"a card under another brand",
         "insert into hyk (kh,name,je,jf,zt,ppid,fdid) values ('7001','丁',0,0,'正常','qv02',:f)",
         "row-level security"},
        {"a card moved to another brand", "update hyk set ppid='qv02' where kh='8001'", "row-level security"},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.what);
        QString error;
        int rows = -1;
        try {
            rows = a->Execute(QString::fromUtf8(w.sql),
                              QString::fromUtf8(w.sql).contains(QLatin1String(":f")) ? mine : QVariantMap());
        } catch (const EDatabaseError &e) {
            error = e.Message();
        }
        if (w.says) EXPECT_TRUE(error.contains(QString::fromUtf8(w.says))) << error.toStdString() << " rows " << rows;
        else EXPECT_EQ(rows, 0) << error.toStdString();
        EXPECT_EQ(cards(), before);
        EXPECT_EQ(moves(), 0);
    }
    // deleted through the database: a sibling's card is out of reach, a card with money stays
    EXPECT_EQ(storerows::Delete(a, QStringLiteral("hyk"), QStringList{QStringLiteral("9111")}), 0);
    try {
        storerows::Delete(a, QStringLiteral("hyk"), QStringList{QStringLiteral("8001")});
        ADD_FAILURE() << "a card with money was deleted";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.Message().contains(S("不能删除"))) << e.Message().toStdString();
    }
    EXPECT_EQ(cards(), before);
    EXPECT_EQ(moves(), 0);
    // the number twice is the till's duplicate (the card editor says "此卡号已经存在")
    EXPECT_THROW(a->Execute(QStringLiteral("insert into hyk (kh,je,jf,ppid,fdid) values ('9111',0,0,'qv01',:f)"), mine),
                 EDuplicateKey);

    // what is not money the store changes; a card it opens starts at 0
    EXPECT_EQ(a->Execute(QStringLiteral(
                  "update hyk set name='乙',dh1='13800000000',hydj='金卡',zt='禁用',jffa=2 where kh='8001'")),
              1);
    EXPECT_EQ(a->Execute(QStringLiteral("update hyk set zt='正常' where kh='8001'")), 1);
    EXPECT_EQ(a->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid) values "
                                        "('8002','丁',0,0,'正常','20991231','qv01',:f)"),
                         mine),
              1);
    EXPECT_EQ(cards(), QStringLiteral("8001:900001:500/100:false,8002:900001:0/0:false,9111:900003:200/0:false"));

    // the money moves through the card functions, each change with its row: a
    // recharge at store A, a payment of a bill at store C and its refund
    Session().BrandId = QStringLiteral("qv01");
    RechargeRow(a, kStoreA, QStringLiteral("r-1"), QStringLiteral("8002"), 50);
    EXPECT_DOUBLE_EQ(memberdb::Recharge(a, QStringLiteral("8002"), 50, true, {QStringLiteral("r-1"), QString(), 0}),
                     50);
    const QString dh = QStringLiteral("202612120001");
    EXPECT_DOUBLE_EQ(
        memberdb::PayFromCard(c, QStringLiteral("8001"), 30, true, QStringLiteral("20261212"), {dh, QString(), 30}),
        470);
    EXPECT_DOUBLE_EQ(memberdb::RefundToCard(c, QStringLiteral("8001"), 12.5, true, {dh, QString(), 0}), 482.5);
    TADOQuery row(owner);
    row.SetSQL(QStringLiteral(
        "select kh||'|'||xz||'|'||lx||'|'||dh||'|'||fdid||'|'||login||'|'||je::float8||'|'||jf||'|'||ye::float8 "
        "from quilla_card_move order by id"));
    row.Open();
    QStringList got;
    for (int i = 0; i < row.RecordCount(); ++i) got << row.Value(i, 0).toString();
    EXPECT_EQ(got, (QStringList{S("8002|充值|充值|r-1|900001|") + LoginName("a") + S("|50|0|50"),
                                S("8001|消费|账单|") + dh + S("|900003|") + LoginName("c") + S("|-30|0|470"),
                                S("8001|退款|账单|") + dh + S("|900003|") + LoginName("c") + S("|12.5|0|482.5")}));
    EXPECT_EQ(cards(), QStringLiteral("8001:900001:482.5/100:false,8002:900001:50/0:false,9111:900003:200/0:false"));
}

// A store that keeps its cards in its own database sends them here as copies,
// money and all, for head office to see, as far as its settings here (which
// its replay sends with them) say so. No card function pays, earns, recharges
// or exchanges on a copy, and a copy stays one: a store's own write never
// turns it, or its money, into the brand's card. A brand card the store holds
// here stays the brand's: the replay can neither turn it into a copy nor
// write its own figures on it.
TEST_F(StoreLogins, AStoresOwnCardsArriveAsCopiesThatNoFunctionChanges) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',500,100,1,'正常','20991231','qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    // store A's own member table: its card 8001 at 1500 (name changed), its card 8005
    Exec(QStringLiteral("delete from hyk"));
    Exec(
        QStringLiteral(
            "insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
            "('8001','甲改',1500,1100,1,'正常','20991231','qv01',:a),('8005','戊',80,5,1,'正常','20991231','qv01',:a)"),
        {{QStringLiteral("a"), kStoreA}});
    ASSERT_EQ(Count(QStringLiteral("select count(*) from setall where fdid='900001' and hyksjk='使用本地数据库'")), 1);
    TADOConnection *a = As("a"), *c = As("c");
    const ReplayResult r = ReplayCardsOfA(a, {QStringLiteral("8001"), QStringLiteral("8005")});
    // the brand's card 8001 is not the store's to replace: its row waits
    EXPECT_EQ(r.failures, 1) << r.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='未上传' and bh='8001'")), 1);
    auto card = [&](const char *kh) {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral(
            "select name||':'||je::float8||'/'||jf::float8||':'||coalesce(quilla_copy,false) from hyk where kh=:kh"));
        q.Param(QStringLiteral("kh"), QLatin1String(kh));
        q.Open();
        return q.IsEmpty() ? QString() : q.Value(0, 0).toString();
    };
    EXPECT_EQ(card("8001"), S("甲:500/100:false"));
    EXPECT_EQ(card("8005"), S("戊:80/5:true"));

    // store C (and A itself) can move nothing of a copy
    Session().BrandId = QStringLiteral("qv01");
    RechargeRow(c, kStoreC, QStringLiteral("r-1"), QStringLiteral("8005"), 10);
    const memberdb::Purpose bill{QStringLiteral("202612120001"), QString(), 100};
    struct Call {
        const char *what;
        std::function<void()> call;
    } calls[] = {
        {"pay", [&] { memberdb::PayFromCard(c, QStringLiteral("8005"), 10, true, QStringLiteral("20261212"), bill); }},
        {"earn", [&] { memberdb::EarnPoints(c, QStringLiteral("8005"), 100, true, bill); }},
        {"recharge",
         [&] {
             memberdb::Recharge(c, QStringLiteral("8005"), 10, true, {QStringLiteral("r-1"), QString(), 0});
         }},
        {"exchange",
         [&] {
             memberdb::SpendPoints(c, QStringLiteral("8005"), 5, true, {QStringLiteral("x-1"), QString(), 0});
         }},
        {"pay at its own store",
         [&] { memberdb::PayFromCard(a, QStringLiteral("8005"), 10, true, QStringLiteral("20261212"), bill); }},
    };
    for (const Call &k : calls) {
        try {
            k.call();
            ADD_FAILURE() << k.what << " went through";
        } catch (const EDatabaseError &err) {
            EXPECT_TRUE(err.Message().contains(S("只是副本"))) << k.what << ": " << err.Message().toStdString();
            EXPECT_EQ(err.sqlState, QStringLiteral("QC001")) << k.what;
            // the cashier reads it in the system's own words
            EXPECT_EQ(
                memberdb::RefusalText(err, QStringLiteral("8005")),
                S("会员卡8005保存在开卡门店自己的数据库里，品牌的会员数据库里只是副本，不能在这里付款、充值、积分或兑换。"
                  "请到开卡门店办理，或请总部把该店的会员卡并入品牌。"));
        }
    }
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from quilla_card_move")), 0);
    // no window of a till shows the copy: the card read passes it by
    EXPECT_EQ(CountOn(c, QStringLiteral("select count(*) from quilla_card('qv01','8005')")), 0);

    // a store's own write keeps a copy a copy, and writes no money on it
    EXPECT_EQ(a->Execute(QStringLiteral("update hyk set quilla_copy=false, name='戊改' where kh='8005'")), 1);
    EXPECT_TRUE(Fails(a, QStringLiteral("update hyk set je=0 where kh='8005'")));
    EXPECT_EQ(card("8005"), S("戊改:80/5:true"));
    // a card sent with money is a copy while its store's settings here keep the cards its own
    const QString send = QStringLiteral(
        "insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid) values (:kh,'己',60,0,'正常','20991231','qv01',:f)");
    EXPECT_EQ(a->Execute(send, {{QStringLiteral("kh"), QStringLiteral("8006")}, {QStringLiteral("f"), kStoreA}}), 1);
    EXPECT_EQ(card("8006"), S("己:60/0:true"));
    // and once the store's settings say otherwise, it is refused, and the copies stay copies
    a->Execute(QStringLiteral("update setall set hyksjk='使用互联网数据库'"));
    EXPECT_TRUE(Fails(a, send, {{QStringLiteral("kh"), QStringLiteral("8007")}, {QStringLiteral("f"), kStoreA}}));
    EXPECT_EQ(a->Execute(QStringLiteral("update hyk set name='己改' where kh='8006'")), 1);
    EXPECT_EQ(card("8006"), S("己改:60/0:true"));
    EXPECT_THROW(memberdb::PayFromCard(a, QStringLiteral("8006"), 10, true, QStringLiteral("20261212"), bill),
                 EDatabaseError);
}

// An internet database from before the brand's key may hold a card number
// twice in a brand (a row planted under a sibling's number): a second run of
// the installer says so, keeps the older card and moves the other row aside,
// and the card works again.
TEST_F(StoreLogins, ASecondRunFindsACardHeldTwiceAndKeepsTheOlder) {
    // the database as it was: no key, no checks
    owner->Execute(QStringLiteral("alter table hyk drop constraint hyk_brand_card"));
    owner->Execute(QStringLiteral("drop trigger quilla_hyk_clash_insert on hyk"));
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid,xfrq,kkrq) values "
                                  "('9111','丙',200,0,1,'正常','20991231','qv01',:c,'2026-02-05 10:00:00','20260205'),"
                                  "('9111','',0,0,1,'禁用','20991231','qv01',:a,null,'20260101'),"
                                  "('9111','乙',50,0,1,'正常','20991231','qv02',:b,'2026-03-01 10:00:00','20260301')"),
                   {{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}, {QStringLiteral("c"), kStoreC}});
    QStringList notes;
    EXPECT_EQ(inetdb::CreateTables(owner, &notes), QStringList());
    EXPECT_EQ(
        notes,
        QStringList{QStringLiteral(
            "card 9111 of brand qv01 was held twice: kept store 900003's card, moved store 900001's row to quilla_card_dup")});
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from hyk where kh='9111'")), 2);  // qv01's and qv02's
    EXPECT_EQ(
        CountOn(owner,
                QStringLiteral("select count(*) from quilla_card_dup where kh='9111' and fdid=:a and kept_fdid=:c "
                               "and card->>'zt'='禁用'"),
                {{QStringLiteral("a"), kStoreA}, {QStringLiteral("c"), kStoreC}}),
        1);
    // store C's card pays again
    Session().BrandId = QStringLiteral("qv01");
    EXPECT_DOUBLE_EQ(memberdb::PayFromCard(As("c"), QStringLiteral("9111"), 20, true, QStringLiteral("20261212"),
                                           {QStringLiteral("202612120001"), QString(), 20}),
                     180);
    // the key and the checks are back; a third run finds nothing
    notes.clear();
    EXPECT_EQ(inetdb::CreateTables(owner, &notes), QStringList());
    EXPECT_EQ(notes, QStringList());
    EXPECT_TRUE(Fails(As("a"), QStringLiteral("insert into hyk (kh,je,jf,ppid,fdid) values ('9111',0,0,'qv01',:f)"),
                      {{QStringLiteral("f"), kStoreA}}));
}

// Every store of a brand may keep a level of a name: a till reads its own
// store's, else the brand's that gives the least discount, so that no
// sibling's level raises the discount it gives; no store writes a level
// under another brand.
TEST_F(StoreLogins, ALevelIsTheStoresOwnOrTheBrandsLeastDiscount) {
    Login("d", QStringLiteral("900004"), QStringLiteral("qv01"));
    owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('金卡',9,'qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    TADOConnection *a = As("a"), *c = As("c"), *d = As("d");
    const QString rate = QStringLiteral("select zk from quilla_level('qv01','金卡')");
    EXPECT_EQ(CountOn(c, rate), 9);
    EXPECT_EQ(d->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('金卡',1,'qv01','900004')")),
              1);
    EXPECT_EQ(CountOn(d, rate), 1);  // its own
    EXPECT_EQ(CountOn(c, rate), 9);  // not the sibling's bigger discount
    EXPECT_EQ(CountOn(a, rate), 9);
    EXPECT_TRUE(Fails(a, QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('银卡',1,'qv02',:a)"),
                      {{QStringLiteral("a"), kStoreA}}));
    EXPECT_TRUE(Fails(a, QStringLiteral("update hykdj set ppid='qv02'")));
}

// The installer itself, run again over its database (its owner no superuser)
// after a number came to be held twice in a brand, says which and what it
// kept.
TEST_F(StoreLogins, TheInstallerSaysWhichCardItFoundTwice) {
    const QString tool = QDir(qEnvironmentVariable("QUILLA_TEST_BIN", QCoreApplication::applicationDirPath()))
                             .filePath(QStringLiteral("quilla-inetdb"));
    const QString chain = LoginName("o"), database = QStringLiteral("db_") + chain;
    struct Cleanup {
        QString db, role;
        ~Cleanup() {
            testdb::DropDatabase(db);
            testdb::Admin(QStringLiteral("drop role if exists %1").arg(role));
        }
    } cleanup{database, chain};
    auto create = [&] {
        QProcess p;
        p.start(tool, {QStringLiteral("create"), QStringLiteral("--server"),
                       QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), QStringLiteral("--admin"),
                       QStringLiteral("sa"), QStringLiteral("--login"), chain});
        p.write(QStringLiteral("admin=tiw\npassword=pw-%1\n").arg(chain).toUtf8());
        p.closeWriteChannel();
        EXPECT_TRUE(WAIT_FINISHED(p, "quilla-inetdb create"));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    ASSERT_TRUE(create().contains(QStringLiteral("created table hyk")));
    TADOConnection *o =
        Open(QStringLiteral("sl.chain"), InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()),
                                                                  chain, QStringLiteral("pw-") + chain, database));
    // as an internet database from before the key held it
    o->Execute(QStringLiteral("alter table hyk drop constraint hyk_brand_card"));
    o->Execute(QStringLiteral("drop trigger quilla_hyk_clash_insert on hyk"));
    o->Execute(
        QStringLiteral(
            "insert into hyk (kh,je,jf,zt,ppid,fdid,xfrq) values ('9111',200,0,'正常','qv01',:c,'2026-02-05 10:00:00'),"
            "('9111',0,0,'禁用','qv01',:a,'2026-03-05 10:00:00')"),
        {{QStringLiteral("a"), kStoreA}, {QStringLiteral("c"), kStoreC}});
    o->Close();
    const QString out = create();
    EXPECT_TRUE(out.contains(QStringLiteral(
        "card 9111 of brand qv01 was held twice: kept store 900003's card, moved store 900001's row to quilla_card_dup")))
        << out.toStdString();
    EXPECT_TRUE(create().contains(QStringLiteral("nothing to create")));
}

// A journal key is given back once, by its own store only, and never gives
// back what a refund of its bill already gave; a recharge that cannot be
// covered any more is not given back. Another till may pay the bill number
// that a payment whose bill never stood still holds.
TEST_F(StoreLogins, AChangeIsUndoneOnceByItsOwnStore) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',100,0,1,'正常','20991231','qv01',:c)"),
                   {{QStringLiteral("c"), kStoreC}});
    Session().BrandId = QStringLiteral("qv01");
    TADOConnection *a = As("a"), *c = As("c");
    auto card = [&] {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral("select je::float8||'/'||jf::float8 from hyk where kh='8001'"));
        q.Open();
        return q.Value(0, 0).toString();
    };
    const QString dh = QStringLiteral("202612120001");
    // POS1 pays bill 0001 with its points; its bill never stands
    const memberdb::Purpose bill{dh, QStringLiteral("k-pay"), 30};
    memberdb::PayFromCard(a, QStringLiteral("8001"), 30, true, QStringLiteral("20261212"), bill);
    memberdb::EarnPoints(a, QStringLiteral("8001"), 30, true, bill);
    EXPECT_THROW(memberdb::UndoChange(c, QStringLiteral("k-pay")), memberdb::CardNotChanged);  // not C's
    EXPECT_EQ(card(), QStringLiteral("70/30"));
    EXPECT_DOUBLE_EQ(memberdb::UndoChange(a, QStringLiteral("k-pay")), 100);
    EXPECT_THROW(memberdb::UndoChange(a, QStringLiteral("k-pay")), memberdb::CardNotChanged);
    EXPECT_EQ(card(), QStringLiteral("100/0"));
    // nothing of the bill is left to refund
    EXPECT_THROW(memberdb::RefundToCard(a, QStringLiteral("8001"), 1, true, {dh, QString(), 0}), EDatabaseError);

    // POS1 pays bill 0002 and its bill never stands; POS2 draws 0002 and pays 20 of it
    const QString dh2 = QStringLiteral("202612120002");
    memberdb::PayFromCard(a, QStringLiteral("8001"), 30, true, QStringLiteral("20261212"), {dh2, QStringLiteral("k-lost"), 30});
    Session().TillName = QStringLiteral("POS2");
    EXPECT_DOUBLE_EQ(memberdb::PayFromCard(a, QStringLiteral("8001"), 20, true, QStringLiteral("20261212"), {dh2, QString(), 20}), 50);
    EXPECT_THROW(memberdb::PayFromCard(a, QStringLiteral("8001"), 20, true, QStringLiteral("20261212"), {dh2, QString(), 20}),
                 EDatabaseError);
    // a refund of 0002 claiming both (50) is bound by the two payments; POS1's give-back then finds nothing left
    EXPECT_DOUBLE_EQ(memberdb::RefundToCard(a, QStringLiteral("8001"), 50, true, {dh2, QString(), 0}), 100);
    Session().TillName = QStringLiteral("POS1");
    EXPECT_DOUBLE_EQ(memberdb::UndoChange(a, QStringLiteral("k-lost")), 100);
    EXPECT_EQ(card(), QStringLiteral("100/0"));

    RechargeRow(a, kStoreA, QStringLiteral("r-1"), QStringLiteral("8001"), 50);
    memberdb::Recharge(a, QStringLiteral("8001"), 50, true, {QStringLiteral("r-1"), QString(), 0});
    memberdb::PayFromCard(a, QStringLiteral("8001"), 120, true, QStringLiteral("20261212"),
                          {QStringLiteral("202612120003"), QString(), 120});
    EXPECT_THROW(memberdb::UndoChange(a, QStringLiteral("r-1")), EDatabaseError);  // 30 left: not covered
    EXPECT_EQ(card(), QStringLiteral("30/0"));
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from quilla_card_move where xz='撤销'")), 2);
}

// An internet database made before the card functions wrote their movements:
// a second run of the installer drops the unbound functions and takes over
// the tills' pending card changes and the card payments and points of the
// last month's bills, so that a pending change can still be given back and a
// refund of such a bill still gives back what it paid, and no more.
TEST_F(StoreLogins, ASecondRunTakesOverTheCardPaymentsBeforeIt) {
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0)));
    owner->Execute(QStringLiteral("drop table quilla_card_move"));
    owner->Execute(QStringLiteral("create function quilla_card_balance(p_ppid text, p_kh text, p_delta numeric, p_today text) "
                                  "returns numeric language sql as $$ select 0::numeric $$"));
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('8001','甲',60,40,1,'正常','20991231','qv01',:c)"),
                   {{QStringLiteral("c"), kStoreC}});
    // store A's bill of yesterday paid 40 by the card and earned 40 points; one of two months ago
    for (const char *d : {"20261211", "20261011"}) {
        const QString dh = QLatin1String(d) + QStringLiteral("0001");
        owner->Execute(QStringLiteral("insert into hykjl (xz,rqs,kh,dh,czkxf,pcname,fdid) values ('消费',:d,'8001',:dh,40,'POS1',:a)"),
                       {{QStringLiteral("d"), QLatin1String(d)}, {QStringLiteral("dh"), dh}, {QStringLiteral("a"), kStoreA}});
        owner->Execute(QStringLiteral("insert into yy (dh,rqs,hyk,zdjf,pcname,fdid) values (:dh,:d,'8001',40,'POS1',:a)"),
                       {{QStringLiteral("d"), QLatin1String(d)}, {QStringLiteral("dh"), dh}, {QStringLiteral("a"), kStoreA}});
    }
    // and a till's payment of today still pending in its journal (with its copy in hykjl)
    owner->Execute(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                  "('k-old','消费','8001',-20,20,'202612120002','待定','POS1',:a,now())"),
                   {{QStringLiteral("a"), kStoreA}});
    owner->Execute(QStringLiteral("insert into hykjl (xz,rqs,kh,dh,czkxf,pcname,fdid) values "
                                  "('消费','20261212','8001','202612120002',20,'POS1',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    EXPECT_EQ(inetdb::CreateTables(owner), QStringList{QStringLiteral("table quilla_card_move")});
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from pg_proc where proname in ('quilla_card_balance','quilla_card_points')")), 0);
    EXPECT_EQ(inetdb::CreateTables(owner), QStringList());

    Session().BrandId = QStringLiteral("qv01");
    TADOConnection *a = As("a");
    const memberdb::Purpose recent{QStringLiteral("202612110001"), QString(), 0}, old{QStringLiteral("202610110001"), QString(), 0};
    // the pending payment can still be given back by its key, once
    EXPECT_DOUBLE_EQ(memberdb::UndoChange(a, QStringLiteral("k-old")), 80);
    EXPECT_THROW(memberdb::RefundToCard(a, QStringLiteral("8001"), 1, true, {QStringLiteral("202612120002"), QString(), 0}),
                 EDatabaseError);
    // the paid bill cannot be paid a second time
    EXPECT_THROW(memberdb::PayFromCard(a, QStringLiteral("8001"), 1, true, QStringLiteral("20261212"),
                                       {QStringLiteral("202612110001"), QString(), 1}),
                 EDatabaseError);
    EXPECT_THROW(memberdb::RefundToCard(a, QStringLiteral("8001"), 40.01, true, recent), EDatabaseError);
    EXPECT_DOUBLE_EQ(memberdb::RefundToCard(a, QStringLiteral("8001"), 40, true, recent), 120);
    // the bill's points go back whole, below zero when the card holds fewer
    EXPECT_DOUBLE_EQ(memberdb::TakeBackPoints(a, QStringLiteral("8001"), 40, true, recent), -20);
    EXPECT_THROW(memberdb::RefundToCard(a, QStringLiteral("8001"), 1, true, old), EDatabaseError);
}

// The till reads its cards through the functions when its member database is
// the internet one.
TEST_F(StoreLogins, TheTillReadsItsBrandsCardsThroughTheFunctions) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,ppid,fdid) values ('8001','甲',100,'qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('金卡',9,'qv01',:a)"), {{QStringLiteral("a"), kStoreA}});
    const QString login = LoginName("c");
    dmi->connOS->ConnectionString = InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), login,
                                                             QStringLiteral("pw-") + login, m_inetName);
    dmi->connOS->Open();
    BindMemberDataSets(true, true);
    Session().MemberDbChoice = memberdb::kInternetChoice;
    Session().BrandId = QStringLiteral("qv01");
    EXPECT_TRUE(memberdb::CardFunctions(memberdb::Connection()));
    EXPECT_FALSE(memberdb::CardFunctions(dm->conn));
    const memberdb::Card card = memberdb::ReadCard(QStringLiteral("8001"));
    EXPECT_TRUE(card.found);
    EXPECT_EQ(card.name, QStringLiteral("甲"));
    EXPECT_DOUBLE_EQ(card.je, 100);
    EXPECT_EQ(memberdb::LevelRate(QStringLiteral("金卡")), QStringLiteral("9"));
    dmi->connOS->Close();
    BindMemberDataSets(false, false);
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
}

// Each store uploads its whole store on its own login and downloads it again;
// a store's queue replayed on another store's login changes nothing.
TEST_F(StoreLogins, TheReplayRunsForEachStoreOnItsOwnLogin) {
    // store B: a copy of the shop database with its rows under its own id
    const QString dbB = testdb::CreateDatabase();
    m_dbs << dbB;
    TADOConnection *localB = Open(QStringLiteral("sl.localB"), testdb::ConnectionString(dbB));
    for (const QString &t : ReplayEngine::Tables())
        localB->Execute(QStringLiteral("update %1 set fdid=:b").arg(t), {{QStringLiteral("b"), kStoreB}});
    // its cards and levels are its brand's
    for (const char *t : {"hyk", "hykdj"})
        localB->Execute(QStringLiteral("update %1 set ppid='qv02'").arg(QLatin1String(t)));
    localB->Execute(QStringLiteral("delete from DataUpload"));
    TADOConnection *a = As("a"), *b = As("b");
    auto run = [](TADOConnection *local, TADOConnection *inet, const QString &store, int mode, int direction) {
        ReplayEngine e(local, inet);
        ReplayOptions o;
        o.mode = mode;
        o.direction = direction;
        o.storeId = store;
        o.memberDbChoice = QStringLiteral("使用本地数据库");
        return e.Run(o);
    };
    ASSERT_TRUE(dataqueue::Insert(dm->conn, QStringLiteral("POS1"), QStringLiteral("all"), QStringLiteral("全表更新"), QString(),
                                  QString(), qclock::Now()));
    ASSERT_TRUE(dataqueue::Insert(localB, QStringLiteral("POS1"), QStringLiteral("all"), QStringLiteral("全表更新"), QString(),
                                  QString(), qclock::Now()));
    // B's queue on A's login: every table with rows of B refused, nothing written, the row waits
    ReplayResult r = run(localB, a, kStoreB, 1, 0);
    EXPECT_GT(r.failures, 0);
    for (const QString &t : ReplayEngine::Tables())
        EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from %1").arg(t)), 0) << t.toStdString();
    EXPECT_EQ(CountOn(localB, QStringLiteral("select count(*) from DataUpload where qr='未上传'")), 1);

    r = run(dm->conn, a, kStoreA, 1, 0);
    EXPECT_EQ(r.failures, 0) << r.lines.filter(QStringLiteral("失败")).join(QLatin1Char('\n')).toStdString();
    r = run(localB, b, kStoreB, 1, 0);
    EXPECT_EQ(r.failures, 0) << r.lines.filter(QStringLiteral("失败")).join(QLatin1Char('\n')).toStdString();
    for (const QString &t : ReplayEngine::Tables()) {
        const QString sql = QStringLiteral("select count(*) from %1 where fdid=:f").arg(t);
        EXPECT_EQ(CountOn(owner, sql, {{QStringLiteral("f"), kStoreA}}), CountOn(dm->conn, sql, {{QStringLiteral("f"), kStoreA}}))
            << t.toStdString();
        EXPECT_EQ(CountOn(owner, sql, {{QStringLiteral("f"), kStoreB}}), CountOn(localB, sql, {{QStringLiteral("f"), kStoreB}}))
            << t.toStdString();
    }
    EXPECT_GT(CountOn(owner, QStringLiteral("select count(*) from zcp where fdid=:f"), {{QStringLiteral("f"), kStoreB}}), 0);

    // a download on A's login brings A's rows back, with A's names
    owner->Execute(QStringLiteral("update bm set bm='网上' where fdid=:a"), {{QStringLiteral("a"), kStoreA}});
    owner->Execute(QStringLiteral("update bm set bm='别店' where fdid=:b"), {{QStringLiteral("b"), kStoreB}});
    owner->Execute(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr,fdid) values "
                                  "('all','全表更新','','','','','POS9','2026-12-12 11:00:00','未上传',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    r = run(dm->conn, a, kStoreA, 1, 1);
    EXPECT_EQ(r.failures, 0) << r.lines.filter(QStringLiteral("失败")).join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(Count(QStringLiteral("select count(*) from bm where bm='网上'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from bm where bm='别店'")), 0);
}

// A link that cannot check the server's certificate is never made.
TEST(InternetLinkFile, NamesTheCaAndIsWrittenWithoutFollowingALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    qputenv("QUILLA_PROGRAM_DIR", dir.path().toLocal8Bit());
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    {
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("keep me\n");
    }
    ASSERT_TRUE(QFile::link(victim, InternetLinkFile()));
    QString error;
    ASSERT_TRUE(WriteInternetLink({QStringLiteral("db.example.cn,5432"), QStringLiteral("s01"), QStringLiteral("pw;x"),
                                   QStringLiteral("db_chain"), dir.filePath(QStringLiteral("ca.crt"))},
                                  &error))
        << error.toStdString();
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep me\n"));
    const QFileInfo link(InternetLinkFile());
    EXPECT_FALSE(link.isSymLink());
    EXPECT_EQ(link.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther | QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);  // no temporary file left
    // a line break cannot add a key
    EXPECT_FALSE(WriteInternetLink({QStringLiteral("h"), QStringLiteral("s01\nca="), QStringLiteral("p"), QString(), QString()}, &error));

    // the CA must be there to read
    EXPECT_TRUE(InternetLinkConnectionString(&error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("CA"))) << error.toStdString();
    {
        QFile ca(dir.filePath(QStringLiteral("ca.crt")));
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
        ca.write("x");
    }
    const QString text = InternetLinkConnectionString(&error);
    ConnInfo ci;
    ASSERT_TRUE(ParseConnectionString(text, &ci, &error)) << error.toStdString();
    EXPECT_EQ(ci.host, QStringLiteral("db.example.cn"));
    EXPECT_EQ(ci.user, QStringLiteral("s01"));
    EXPECT_EQ(ci.password, QStringLiteral("pw;x"));
    EXPECT_EQ(ci.database, QStringLiteral("db_chain"));
    EXPECT_EQ(ci.caFile, dir.filePath(QStringLiteral("ca.crt")));

    // a link file without a CA line is refused
    ASSERT_TRUE(WriteInternetLink({QStringLiteral("db.example.cn,5432"), QStringLiteral("s01"), QStringLiteral("pw"), QString(), QString()},
                                  &error));
    EXPECT_TRUE(InternetLinkConnectionString(&error).isEmpty());
    qunsetenv("QUILLA_PROGRAM_DIR");
}

}  // namespace
