// What a store's login reads of its brand's member cards through the brand's
// read functions: the lookup by number or phone, the member list a page at a
// time, the levels, a card's movements and exchanges across the stores. A
// card of another brand and a store's copy are never in an answer, and the
// brand is the login's own whatever the caller says.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "support/CostGuard.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"

#include "StoreLogins.h"

namespace {

// Brand qv01: cards of store A (8001, 8003, 13900000007 and the copy 8005)
// and of store C (8002); brand qv02: store B's 1001 and 8001, whose phone and
// number a qv01 card shares.
class BrandReads : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        const QVariantMap s{
            {QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}, {QStringLiteral("c"), kStoreC}};
        owner->Execute(
            QStringLiteral(
                "insert into hyk (kh,name,dh1,dh2,je,jf,zt,drqs,ppid,fdid,password,address,bz,quilla_copy) values "
                "('8001','甲','13900000001','',100,10,'正常','20991231','qv01',:a,'$p1$x$y','南京路1号','老顾客',false),"
                "('8002','乙','13900000005','13900000007',50,0,'禁用','20991231','qv01',:c,'','','',false),"
                "('8003','丙','','13900000005',20,0,'正常','20991231','qv01',:a,'','','',false),"
                "('13900000007','丁','','',0,0,'正常','20991231','qv01',:a,'','','',false),"
                "('8005','戊','13900000008','',80,5,'正常','20991231','qv01',:a,'','','',true),"
                "('1001','己','13900000001','',30,0,'正常','20991231','qv02',:b,'','','',false),"
                "('8001','庚','13900000006','',40,0,'禁用','20991231','qv02',:b,'','','',false)"),
            s);
        // levels: store A's 金卡, store 900009's (no login) 金卡 and 银卡, brand qv02's 铂金卡
        owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('金卡',8,'qv01',:a),"
                                      "('金卡',9,'qv01','900009'),('银卡',9.5,'qv01','900009'),('铂金卡',7,'qv02',:b)"),
                       s);
    }
    static QStringList Rows(TADOConnection *c, const QString &sql, const QVariantMap &p = {}) {
        TADOQuery q(c);
        q.SetSQL(sql);
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        QStringList out;
        for (int r = 0; r < q.RecordCount(); ++r) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i) cells << q.Value(r, i).toString().trimmed();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    static QString Find(TADOConnection *c, const QString &input) {
        return Rows(c, QStringLiteral("select kh,zt from quilla_card_find(:s)"), {{QStringLiteral("s"), input}})
            .join(QLatin1Char(','));
    }
};

}  // namespace

TEST_F(BrandReads, LookupFindsTheBrandsCardByNumberOrPhone) {
    TADOConnection *a = As("a"), *b = As("b"), *c = As("c");
    const struct {
        const char *what;
        TADOConnection *as;
        const char *input;
        const char *found;  // "kh|zt", empty for none
    } cases[] = {
        {"a sibling's card by its number", c, "8001", "8001|正常"},
        {"by its first phone, not the other brand's lower number", c, "13900000001", "8001|正常"},
        {"the other brand's own card by the same phone", b, "13900000001", "1001|正常"},
        {"a number held by both brands: the caller's brand's", b, "8001", "8001|禁用"},
        // of the cards of several stores the caller's own (the till lets the cashier choose)
        {"a phone two stores' cards share", a, "13900000005", "8003|正常"},
        {"a number that is also another store's card's phone", c, "13900000007", "8002|禁用"},
        {"a number that is also another store's card's phone, at that store", a, "13900000007",
         "13900000007|正常"},
        {"padded input", c, " 8003 ", "8003|正常"},
        {"another brand's card", c, "1001", ""},
        {"another brand's card by its phone", c, "13900000006", ""},
        {"a store's copy, even to its own store", a, "8005", ""},
        {"a copy by its phone", c, "13900000008", ""},
        {"nothing typed (cards with no phone exist)", c, "", ""},
        {"blanks", c, "  ", ""},
        {"the owner, who is no store", owner, "8001", ""},
    };
    for (const auto &k : cases) EXPECT_EQ(Find(k.as, QString::fromUtf8(k.input)), QString::fromUtf8(k.found)) << k.what;
    // a store given its login after the functions were made may call them
    Login("d", QStringLiteral("900004"), QStringLiteral("qv01"));
    EXPECT_EQ(Find(As("d"), QStringLiteral("8002")), S("8002|禁用"));
}

TEST_F(BrandReads, TheListPagesTheBrandsCardsWithoutTheirSecrets) {
    TADOConnection *c = As("c");
    auto list = [&](const char *scope, const char *kh, const char *name, const char *phone, const QVariant &after,
                    int limit) {
        return Rows(c,
                    QStringLiteral("select kh,fdid,coalesce(password,'~'),coalesce(address,'~'),coalesce(bz,'~') "
                                   "from quilla_card_list(:s,:kh,:n,:p,cast(:after as text),:lim)"),
                    {{QStringLiteral("s"), QLatin1String(scope)},
                     {QStringLiteral("kh"), QString::fromUtf8(kh)},
                     {QStringLiteral("n"), QString::fromUtf8(name)},
                     {QStringLiteral("p"), QString::fromUtf8(phone)},
                     {QStringLiteral("after"), after},
                     {QStringLiteral("lim"), limit}});
    };
    const QString a = kStoreA, cc = kStoreC;
    // every card of the brand but the copy, by number; a password shows only as being there
    EXPECT_EQ(list("", "", "", "", QVariant(), 100),
              (QStringList{QStringLiteral("13900000007|") + a + QStringLiteral("||~|~"),
                           QStringLiteral("8001|") + a + QStringLiteral("|*|~|~"),
                           QStringLiteral("8002|") + cc + QStringLiteral("||~|~"),
                           QStringLiteral("8003|") + a + QStringLiteral("||~|~")}));
    auto numbers = [](const QStringList &rows) {
        QStringList kh;
        for (const QString &r : rows) kh << r.section(QLatin1Char('|'), 0, 0);
        return kh.join(QLatin1Char(','));
    };
    const struct {
        const char *what, *scope, *kh, *name, *phone;
        QVariant after;
        int limit;
        const char *found;
    } cases[] = {
        {"this store's own cards", "own", "", "", "", QVariant(), 100, "8002"},
        {"the other stores' cards", "others", "", "", "", QVariant(), 100, "13900000007,8001,8003"},
        {"a page", "", "", "", "", QVariant(), 2, "13900000007,8001"},
        {"the page after it", "", "", "", "", QStringLiteral("8001"), 2, "8002,8003"},
        {"past the last", "", "", "", "", QStringLiteral("8003"), 2, ""},
        {"3 characters of a number, anywhere in it", "", "003", "", "", QVariant(), 100, "8003"},
        {"3 characters found in one number only", "", "000", "", "", QVariant(), 100, "13900000007"},
        {"2 characters: the number's start", "", "80", "", "", QVariant(), 100, "8001,8002,8003"},
        {"2 characters inside a number", "", "03", "", "", QVariant(), 100, "8003"},
        {"1 character inside a number", "", "7", "", "", QVariant(), 100, "13900000007"},
        {"a name's first character", "", "", "丙", "", QVariant(), 100, "8003"},
        {"either phone holds 4 characters", "", "", "", "0005", QVariant(), 100, "8002,8003"},
        {"either phone's start", "", "", "", "13", QVariant(), 100, "8001,8002,8003"},
        {"2 characters inside either phone", "", "", "", "07", QVariant(), 100, "8002"},
        {"all three at once", "others", "8", "", "0005", QVariant(), 100, "8003"},
        {"all three at once, paged", "", "8", "", "000", QStringLiteral("8002"), 100, "8003"},
        {"the other brand's name", "", "", "己", "", QVariant(), 100, ""},
        {"the copy's phone", "", "", "", "13900000008", QVariant(), 100, ""},
        {"a pattern is text", "", "%", "", "", QVariant(), 100, ""},
    };
    for (const auto &k : cases)
        EXPECT_EQ(numbers(list(k.scope, k.kh, k.name, k.phone, k.after, k.limit)), QString::fromUtf8(k.found))
            << k.what;
    // no more than a thousand rows a call, however many are asked for
    owner->Execute(QStringLiteral("insert into hyk (kh,name,zt,drqs,ppid,fdid) select 'x'||lpad(g::text,4,'0'),'批',"
                                  "'正常','20991231','qv01',:a from generate_series(1,1200) g"),
                   {{QStringLiteral("a"), kStoreA}});
    EXPECT_EQ(list("", "", "", "", QVariant(), 5000).size(), 1000);

    // the store that opened each card: its own record of it, else the store
    // whose card it is, by the card's name for it or the store's settings
    owner->Execute(QStringLiteral("update hyk set kkfdid=:a, kkfd='南京路店', fd='A店' where kh='8001'; "
                                  "update hyk set fd='江北店' where kh='8002'; "
                                  "update hyk set kkfdid='900009' where kh='13900000007'"),
                   {{QStringLiteral("a"), kStoreA}});
    owner->Execute(QStringLiteral("insert into setall (id,fd,fdid) values ('1','江南店',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    EXPECT_EQ(Rows(c, QStringLiteral("select kh, kkfdid, kkfd from quilla_card_list('','','','',null,4)")),
              (QStringList{S("13900000007|900009|900009"), S("8001|900001|南京路店"), S("8002|900003|江北店"),
                           S("8003|900001|江南店")}));

    // the balances summed over the same cards
    auto total = [&](const char *scope) {
        return Rows(c, QStringLiteral("select coalesce(quilla_card_total(:s),0)::float8"),
                    {{QStringLiteral("s"), QLatin1String(scope)}})
            .value(0);
    };
    EXPECT_EQ(total(""), QStringLiteral("170"));
    EXPECT_EQ(total("own"), QStringLiteral("50"));
    EXPECT_EQ(total("others"), QStringLiteral("120"));
}

// A new store of the brand (no level of its own) offers the brand's levels,
// each as quilla_level gives it: a store's own level of a name, else the
// brand's that gives the least discount.
TEST_F(BrandReads, LevelsAreTheBrandsAsTheDiscountTakesThem) {
    TADOConnection *a = As("a"), *b = As("b"), *c = As("c");
    EXPECT_EQ(Rows(c, QStringLiteral("select hykdj, zk from quilla_card_levels()")),
              (QStringList{S("银卡|9.5"), S("金卡|9")}));
    EXPECT_EQ(Rows(a, QStringLiteral("select hykdj, zk from quilla_card_levels()")),
              (QStringList{S("银卡|9.5"), S("金卡|8")}));
    EXPECT_EQ(Rows(b, QStringLiteral("select hykdj, zk from quilla_card_levels()")), QStringList{S("铂金卡|7")});
    for (TADOConnection *as : {a, c})
        for (const QString &row : Rows(as, QStringLiteral("select hykdj, zk from quilla_card_levels()")))
            EXPECT_EQ(Rows(as, QStringLiteral("select hykdj, zk from quilla_level('qv01', :l)"),
                           {{QStringLiteral("l"), row.section(QLatin1Char('|'), 0, 0)}}),
                      QStringList{row});
}

TEST_F(BrandReads, ACardsMovementsAndExchangesAcrossTheBrandsStores) {
    const QVariantMap s{{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}, {QStringLiteral("c"), kStoreC}};
    owner->Execute(QStringLiteral("insert into hykjl (xz,rqs,sj,kh,czkxf,dh,fdid) values "
                                  "('充值','20261210','2026-12-10 09:00:00','8001',100,'',:a),"
                                  "('消费','20261211','2026-12-11 12:00:00','8001',20,'202612110001',:c),"
                                  "('消费','20261212','2026-12-12 08:00:00','8001',5,'202612120001',:a),"
                                  "('消费','20261211','2026-12-11 13:00:00','8001',9,'202612110001',:b),"
                                  "('消费','20261211','2026-12-11 14:00:00','8005',9,'202612110002',:a)"),
                   s);
    owner->Execute(QStringLiteral("insert into jfdhjl (xz,rqs,sj,kh,djf,fdid) values "
                                  "('自由兑换','20261211','2026-12-11 15:00:00','8001',3,:a),"
                                  "('自由兑换','20261211','2026-12-11 15:00:00','8001',4,:b)"),
                   s);
    TADOConnection *b = As("b"), *c = As("c");
    auto moves = [&](TADOConnection *as, const char *kh, const char *from, const char *to) {
        return Rows(as, QStringLiteral("select xz, czkxf::float8, fdid from quilla_card_moves(:kh,:f,:t)"),
                    {{QStringLiteral("kh"), QLatin1String(kh)},
                     {QStringLiteral("f"), QLatin1String(from)},
                     {QStringLiteral("t"), QLatin1String(to)}});
    };
    // both of brand qv01's stores, in time order; not brand qv02's rows of its own card 8001
    EXPECT_EQ(moves(c, "8001", "20261201", "20261231"),
              (QStringList{S("充值|100|") + kStoreA, S("消费|20|") + kStoreC, S("消费|5|") + kStoreA}));
    // both dates included
    EXPECT_EQ(moves(c, "8001", "20261211", "20261212").size(), 2);
    EXPECT_EQ(moves(c, "8001", "20261211", "20261211"), QStringList{S("消费|20|") + kStoreC});
    EXPECT_EQ(moves(b, "8001", "20261201", "20261231"), QStringList{S("消费|9|") + kStoreB});
    // a copy's rows are the store's own business
    EXPECT_EQ(moves(c, "8005", "20261201", "20261231"), QStringList());
    EXPECT_EQ(
        Rows(c, QStringLiteral("select djf::float8, fdid from quilla_card_exchanges('8001','20261211','20261211')")),
        QStringList{QStringLiteral("3|") + kStoreA});
}

// The reads of a brand of many cards, as the server ran them: a lookup by
// phone, a page of the list deep into it and a card's month of movements
// each read about the rows they give, not the brand's cards or movements.
TEST_F(BrandReads, EachReadTakesItsRowsNotTheBrands) {
    const QVariantMap s{{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}, {QStringLiteral("c"), kStoreC}};
    owner->Execute(
        QStringLiteral("insert into hyk (kh,name,dh1,je,jf,zt,drqs,ppid,fdid) select 'k'||lpad(g::text,5,'0'),"
                       "'会员', '138'||lpad(g::text,8,'0'), 10, 0, '正常', '20991231', "
                       "case when g%2=0 then 'qv01' else 'qv02' end, case when g%2=0 then :a else :b end "
                       "from generate_series(1,12000) g"),
        s);
    owner->Execute(
        QStringLiteral(
            "insert into hykjl (xz,rqs,sj,kh,czkxf,fdid) select '消费', "
            "to_char(date '2026-11-01' + (g%60), 'YYYYMMDD'), timestamp '2026-11-01' + g * interval '1 minute', "
            "'k'||lpad((g%12000+1)::text,5,'0'), 1, case when g%2=0 then :b else :a end "
            "from generate_series(1,60000) g"),
        s);
    owner->Execute(QStringLiteral("analyze hyk"));
    owner->Execute(QStringLiteral("analyze hykjl"));
    // the owner measures as a store of the brand would read (the plans of the
    // functions' own statements, which a store's login may not ask for)
    owner->Execute(QStringLiteral("insert into quilla_store_login (rolname,fdid,ppid) values (current_user,:c,'qv01')"),
                   s);
    costguard::CostMeter meter(owner);
    const struct {
        const char *what, *sql;
        int rows;     // what it gives
        qint64 most;  // the rows it may read
    } reads[] = {
        {"a lookup by phone", "select * from quilla_card_find('13800004322')", 1, 20},
        {"a page deep into the list", "select * from quilla_card_list('','','','','k09000',300)", 300, 1500},
        {"a card's month of movements", "select * from quilla_card_moves('k04000','20261201','20261231')", 5, 50},
    };
    for (const auto &r : reads) {
        int got = -1;
        const costguard::Cost c = meter.Measure([&] {
            TADOQuery q(owner);
            q.SetSQL(QLatin1String(r.sql));
            q.Open();
            got = q.RecordCount();
        });
        EXPECT_EQ(c.statements, 1) << r.what;
        EXPECT_EQ(got, r.rows) << r.what;
        EXPECT_LE(c.RowsRead(), r.most) << r.what << "\n" << c.Describe().toStdString();
    }
}

// The list's total is kept with the cards: after every kind of change of the
// brand's cards it is what summing the cards gives, for the whole brand, the
// store's own cards and its siblings', and a store's kept rows stay few.
TEST_F(BrandReads, TheTotalIsTheCardsSumAfterEveryChange) {
    TADOConnection *a = As("a"), *c = As("c");
    const QVariantMap s{{QStringLiteral("a"), kStoreA}, {QStringLiteral("c"), kStoreC}};
    auto summed = [&](const char *scope) {
        const QString where = QLatin1String(scope) == QLatin1String("own")      ? QStringLiteral(" and fdid=:c")
                              : QLatin1String(scope) == QLatin1String("others") ? QStringLiteral(" and fdid<>:c")
                                                                                : QString();
        return Rows(owner,
                    QStringLiteral("select coalesce(sum(je),0)::float8 from hyk where ppid='qv01' "
                                   "and not coalesce(quilla_copy,false)") +
                        where,
                    s)
            .value(0);
    };
    auto total = [&](const char *scope) {
        return Rows(c, QStringLiteral("select coalesce(quilla_card_total(:s),0)::float8"),
                    {{QStringLiteral("s"), QLatin1String(scope)}})
            .value(0);
    };
    int n = 0;
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"C pays with A's card",
         [&] {
             c->Execute(QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-1','k1',30,30,'20261212')"));
         }},
        {"C recharges its own card",
         [&] {
             RechargeRow(c, kStoreC, QStringLiteral("r-1"), QStringLiteral("8002"), 70);
             c->Execute(QStringLiteral("select quilla_card_recharge('qv01','','POS1','8002','r-1',70)"));
         }},
        {"A opens a card",
         [&] {
             a->Execute(
                 QStringLiteral(
                     "insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid) values ('8010','辛',0,0,'正常','20991231','qv01',:a)"),
                 s);
         }},
        {"A deletes its empty card",
         [&] { a->Execute(QStringLiteral("select quilla_store_delete('hyk', array['13900000007'])")); }},
        {"A's copy becomes the brand's", [&] { inetdb::TakeCards(owner, kStoreA); }},
        {"the owner sets a balance",
         [&] { owner->Execute(QStringLiteral("update hyk set je=12.5 where kh='8003' and ppid='qv01'")); }},
        {"the owner moves a card to store C",
         [&] { owner->Execute(QStringLiteral("update hyk set fdid=:c where kh='8003' and ppid='qv01'"), s); }},
        {"forty payments and refunds in a row",
         [&] {
             for (int i = 0; i < 20; ++i) {
                 const QString dh = QStringLiteral("C-r%1").arg(i);
                 c->Execute(QStringLiteral("select quilla_card_pay('qv01','','POS1','8001',:d,:k,1,1,'20261212')"),
                            {{QStringLiteral("d"), dh}, {QStringLiteral("k"), dh + QStringLiteral("p")}});
                 c->Execute(QStringLiteral("select quilla_card_refund('qv01','','POS1','8001',:d,:k,0.5)"),
                            {{QStringLiteral("d"), dh}, {QStringLiteral("k"), dh + QStringLiteral("r")}});
             }
         }},
        {"the owner empties the table", [&] { owner->Execute(QStringLiteral("truncate hyk")); }},
    };
    for (const auto &k : changes) {
        SCOPED_TRACE(k.what);
        ++n;
        k.change();
        for (const char *scope : {"", "own", "others"}) EXPECT_EQ(total(scope), summed(scope)) << scope;
        EXPECT_LE(
            CountOn(owner, QStringLiteral("select coalesce(max(n),0) from (select count(*) n from quilla_card_sum "
                                          "group by ppid, fdid) x")),
            8);
    }
    EXPECT_EQ(n, 9);
}

// Two tills changing cards of one store do not wait for each other's open
// transaction on the store's kept total, whoever of them folds its rows.
TEST_F(BrandReads, AnOpenCardChangeHoldsUpNoOtherCardOfItsStore) {
    owner->Execute(QStringLiteral("update quilla_card_limits set lock_wait='200 milliseconds'"));
    TADOConnection *a = As("a"), *c = As("c");
    // store A's kept rows more than a fold leaves: A's own change below folds them
    owner->Execute(QStringLiteral("insert into quilla_card_sum (ppid, fdid, je, n) "
                                  "select 'qv01', :a, 0, 0 from generate_series(1, 9)"),
                   {{QStringLiteral("a"), kStoreA}});
    a->BeginTrans();
    a->Execute(QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','A-1','k-a1',10,10,'20261212')"));
    ASSERT_EQ(CountOn(owner, QStringLiteral("select count(*) from quilla_card_sum where fdid=:a"),
                      {{QStringLiteral("a"), kStoreA}}),
              10);
    // A's open transaction holds A's rows it folded; C's change of another of A's cards goes through at once
    c->Execute(QStringLiteral("set lock_timeout = '100ms'"));
    QString error;
    try {
        c->Execute(QStringLiteral("select quilla_card_pay('qv01','','POS1','8003','C-1','k-c1',5,5,'20261212')"));
    } catch (const EDatabaseError &e) {
        error = e.Message();
    }
    EXPECT_EQ(error, QString());
    a->CommitTrans();
    EXPECT_EQ(Rows(c, QStringLiteral("select quilla_card_total('')::float8")),
              Rows(owner, QStringLiteral("select sum(je)::float8 from hyk where ppid='qv01' and not quilla_copy")));
}

// The member list's reads on a brand of 200 stores, as the server ran them:
// each page, search and total reads about the rows it gives, through the
// index made for it, never the brand's cards.
TEST_F(BrandReads, TheListsReadsUseTheirIndexes) {
    // 12,000 cards: 60 a store; names of ten surnames; a few rare names and a rare phone
    owner->Execute(QStringLiteral(
        "insert into hyk (kh,name,dh1,dh2,je,jf,zt,drqs,ppid,fdid,quilla_copy) "
        "select lpad(g::text,8,'0'), (array['王','李','张','刘','陈','杨','赵','黄','周','吴'])[1+g%10] "
        "  || (array['伟','芳','娜','敏','静','丽','强','磊','军','洋'])[1+(g/10)%10], "
        "  '13'||lpad(((g::bigint*7919)%1000000000)::text,9,'0'), '', 10, 0, '正常', '20991231', 'qv01', "
        "  (900100+g%200)::text, false from generate_series(1,12000) g"));
    owner->Execute(QStringLiteral(
        "update hyk set name='欧阳娜娜', dh2='13712345678' where kh in ('00000100','00005100','00011100')"));
    owner->Execute(QStringLiteral("analyze hyk"));
    owner->Execute(QStringLiteral("analyze quilla_card_sum"));
    // the owner reads as store 900100 would (the plans of the functions' own
    // statements, which a store's login may not ask for)
    owner->Execute(
        QStringLiteral("insert into quilla_store_login (rolname,fdid,ppid) values (current_user,'900100','qv01')"));
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    costguard::CostMeter meter(owner);
    const struct {
        const char *what, *sql;
        int rows;           // what it gives
        qint64 most;        // the rows it may read of hyk
        const char *index;  // the index its plan reads by (nullptr: hyk not read)
    } reads[] = {
        {"the first page", "select * from quilla_card_list('','','','',null,300)", 300, 700, nullptr},
        {"a page deep into the list", "select * from quilla_card_list('','','','','00009000',300)", 300, 700, nullptr},
        {"the store's own cards", "select * from quilla_card_list('own','','','',null,300)", 60, 200, "hyk_pkey"},
        {"the store's own cards after one", "select * from quilla_card_list('own','','','','00006000',300)", 30, 120,
         "hyk_pkey"},
        {"the siblings' cards", "select * from quilla_card_list('others','','','','00003000',300)", 300, 800, nullptr},
        {"a rare name", "select * from quilla_card_list('','','欧阳娜','',null,300)", 3, 20, "hyk_search"},
        {"2 rare characters inside a name", "select * from quilla_card_list('','','阳娜','',null,300)", 3, 20,
         "hyk_search"},
        {"a rare part of a phone", "select * from quilla_card_list('','','','1234567',null,300)", 3, 20, "hyk_search"},
        {"a rare part of a number", "select * from quilla_card_list('','11100','','',null,300)", 1, 20, "hyk_search"},
        {"a surname, one card in ten", "select * from quilla_card_list('','','王','',null,300)", 300, 4000, nullptr},
        {"the total", "select quilla_card_total('')", 1, 0, nullptr},
        {"the store's own total", "select quilla_card_total('own')", 1, 0, nullptr},
    };
    for (const auto &r : reads) {
        int got = -1;
        const costguard::Cost c = meter.Measure([&] {
            TADOQuery q(owner);
            q.SetSQL(QString::fromUtf8(r.sql));
            q.Open();
            got = q.RecordCount();
        });
        EXPECT_EQ(c.statements, 1) << r.what;
        EXPECT_EQ(got, r.rows) << r.what;
        EXPECT_LE(c.RowsRead(QStringLiteral("hyk")), r.most) << r.what << "\n" << c.Describe().toStdString();
        EXPECT_TRUE(c.RowsByTable().value(QStringLiteral("quilla_card_sum"), 0) <= 200 * 8) << r.what;
        if (r.index) {
            bool used = false;
            for (const costguard::PlanCost &p : c.PlansReading(QStringLiteral("hyk")))
                used |= p.json.contains(QStringLiteral("\"Index Name\": \"%1\"").arg(QLatin1String(r.index)));
            EXPECT_TRUE(used) << r.what << " reads by " << r.index << "\n" << c.Describe().toStdString();
        }
    }
}
