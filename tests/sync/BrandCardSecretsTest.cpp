// What a store's login learns of its brand's cards that another store
// opened: never the stored password, the address or the note, and nothing of
// a store's copy. The password is checked by the brand's database
// (quilla_card_password_try / _answer), hashed as the till hashes it, a plain row
// stored hashed at its first right answer. A new brand gets its first
// levels when its store is added.
#include "StoreLogins.h"
#include "data/MemberDb.h"
#include "data/PasswordHash.h"

namespace {

class BrandCardSecrets : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        // store A's cards: a hashed password, a plain one from before hashing,
        // none, and a copy of its own member table with one
        owner->Execute(
            QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid,password,address,bz,quilla_copy) values "
                           "('8001','甲',0,0,'正常','20991231','qv01',:a,:hash,'南京路1号','老顾客',false),"
                           "('8003','丙',0,0,'正常','20991231','qv01',:a,'abc123','','',false),"
                           "('8004','丁',0,0,'正常','20991231','qv01',:a,'','','',false),"
                           "('8005','戊',0,0,'正常','20991231','qv01',:a,:hash,'北京路2号','副本',true)"),
            {{QStringLiteral("a"), kStoreA}, {QStringLiteral("hash"), password::Hash(QStringLiteral("2468"))}});
    }
    // The try, committed, then its answer, as the till asks.
    static QString Answer(TADOConnection *as, const char *brand, const char *kh, const QString &plain) {
        TADOQuery t(as);
        t.SetSQL(QStringLiteral("select o_try from quilla_card_password_try(:b,'','POS1',:kh,:pw)"));
        t.Param(QStringLiteral("b"), QLatin1String(brand));
        t.Param(QStringLiteral("kh"), QLatin1String(kh));
        t.Param(QStringLiteral("pw"), plain);
        t.Open();
        TADOQuery q(as);
        q.SetSQL(QStringLiteral("select coalesce(quilla_card_password_answer(cast(:t as bigint))::text,'none')"));
        q.Param(QStringLiteral("t"), t.Value(0, 0).toString());
        q.Open();
        return q.Value(0, 0).toString();
    }
    QString Stored(const char *kh) {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral("select password from hyk where kh=:kh"));
        q.Param(QStringLiteral("kh"), QLatin1String(kh));
        q.Open();
        return q.Value(0, 0).toString();
    }
};

}  // namespace

TEST_F(BrandCardSecrets, NoStoreReadsAnotherStoresPasswordAddressOrNote) {
    TADOConnection *c = As("c");
    const struct {
        const char *what, *sql;
        const char *want;  // password|address|note of each row, "~" for none
    } reads[] = {
        {"the card read", "select * from quilla_card('qv01','8001')", "*|~|~"},
        {"a card without a password", "select * from quilla_card('qv01','8004')", "|~|~"},
        {"a store's copy", "select * from quilla_card('qv01','8005')", ""},
        {"the member list", "select * from quilla_card_list('','','','',null,100)", "*|~|~,*|~|~,|~|~"},
        {"the table itself", "select * from hyk", ""},
    };
    for (const auto &r : reads) {
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select coalesce(password,'~')||'|'||coalesce(address,'~')||'|'||coalesce(bz,'~') "
                                "from (%1) x order by kh")
                     .arg(QLatin1String(r.sql)));
        q.Open();
        QStringList rows;
        for (int i = 0; i < q.RecordCount(); ++i) rows << q.Value(i, 0).toString();
        EXPECT_EQ(rows.join(QLatin1Char(',')), QString::fromUtf8(r.want)) << r.what;
    }
    // nor through the hashing the check uses
    EXPECT_TRUE(Fails(c, QStringLiteral("select quilla_card_pbkdf2('2468','x'::bytea,1)")));
    // the store that holds the card reads and sets its own card's password (its card editor)
    TADOConnection *a = As("a");
    EXPECT_TRUE(password::Verify(
        [&] {
            TADOQuery q(a);
            q.SetSQL(QStringLiteral("select password from hyk where kh='8001'"));
            q.Open();
            return q.Value(0, 0).toString();
        }(),
        QStringLiteral("2468")));
    a->Execute(QStringLiteral("update hyk set password=:p where kh='8001'"),
               {{QStringLiteral("p"), password::Hash(QStringLiteral("1357"))}});
    EXPECT_EQ(Answer(c, "qv01", "8001", QStringLiteral("1357")), QStringLiteral("true"));
}

TEST_F(BrandCardSecrets, TheBrandsDatabaseChecksThePassword) {
    TADOConnection *c = As("c");
    const struct {
        const char *what, *kh, *plain, *want;
    } cases[] = {
        {"the right password of a hashed row", "8001", "2468", "true"},
        {"a wrong one", "8001", "2469", "false"},
        {"nothing typed", "8001", "", "false"},
        {"too long to be one", "8001", "24682468246824682468246824682468246824682468246824682468246824682", "false"},
        {"a card without a password", "8004", "", "true"},
        {"a plain row, wrong", "8003", "abc124", "false"},
        {"a store's copy", "8005", "2468", "none"},
        {"no such card", "8999", "2468", "none"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(Answer(c, "qv01", k.kh, QString::fromUtf8(k.plain)), QString::fromUtf8(k.want)) << k.what;
    // another brand's store: refused, and its own brand has no such card
    EXPECT_TRUE(Fails(As("b"), QStringLiteral("select quilla_card_password_try('qv01','','POS1','8001','2468')")));
    EXPECT_EQ(Answer(As("b"), "qv02", "8001", QStringLiteral("2468")), QStringLiteral("none"));

    // a plain row opens with its password and is stored hashed, as the till hashes
    EXPECT_EQ(Stored("8003"), QStringLiteral("abc123"));
    EXPECT_EQ(Answer(c, "qv01", "8003", QStringLiteral("abc123")), QStringLiteral("true"));
    const QString hashed = Stored("8003");
    EXPECT_TRUE(password::IsHashed(hashed)) << hashed.toStdString();
    EXPECT_TRUE(password::Verify(hashed, QStringLiteral("abc123")));
    EXPECT_FALSE(password::Verify(hashed, QStringLiteral("abc124")));
    EXPECT_EQ(Answer(c, "qv01", "8003", QStringLiteral("abc123")), QStringLiteral("true"));
    EXPECT_EQ(Stored("8003"), hashed);
}

// The set-up gives a brand that holds no level the levels a new store
// database holds, as its first store's; a brand with a level keeps its own.
TEST_F(BrandCardSecrets, ANewBrandGetsItsFirstLevels) {
    owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('铂金卡',7,'qv02',:b)"),
                   {{QStringLiteral("b"), kStoreB}});
    EXPECT_EQ(inetdb::GiveBrandLevels(owner, kStoreA, QStringLiteral("qv01")),
              QStringList{S("levels 钻石卡 (8), 黄金卡 (9) for brand qv01, as store 900001's")});
    EXPECT_EQ(inetdb::GiveBrandLevels(owner, kStoreC, QStringLiteral("qv01")), QStringList());
    EXPECT_EQ(inetdb::GiveBrandLevels(owner, kStoreB, QStringLiteral("qv02")), QStringList());
    auto levels = [&](const char *who) {
        TADOQuery q(As(who));
        q.SetSQL(QStringLiteral("select string_agg(hykdj||':'||zk, ',' order by zk desc) from quilla_card_levels()"));
        q.Open();
        return q.Value(0, 0).toString();
    };
    EXPECT_EQ(levels("c"), S("黄金卡:9,钻石卡:8"));
    EXPECT_EQ(levels("b"), S("铂金卡:7"));
    // they are store A's, which may edit them
    EXPECT_EQ(As("a")->Execute(QStringLiteral("update hykdj set zk=9.5 where hykdj='黄金卡'")), 1);
}

// What the brand's database refuses reaches the cashier in plain words: the
// card functions' own reason alone, or what kind of failure it was; never
// the server's text with its labels, codes and places.
TEST_F(BrandCardSecrets, ARefusalIsSaidInPlainWords) {
    TADOConnection *c = As("c");
    const struct {
        const char *what, *first, *sql, *kh, *said;
    } cases[] = {
        {"a card function's own reason", nullptr, "select quilla_card_recharge('qv01','900003','POS1','8001','R1',0)",
         "8001", "充值金额必须大于0"},
        {"a refusal of its own code, raised where another function calls it", nullptr,
         "select quilla_card_pay('qv01','900003','POS1','8005','202612120001','',5,5,'20991230')", "8005",
         "会员卡8005保存在开卡门店自己的数据库里，品牌的会员数据库里只是副本，不能在这里付款、充值、积分或兑换。"
         "请到开卡门店办理，或请总部把该店的会员卡并入品牌。"},
        {"another brand's cards", nullptr, "select * from quilla_card('qv02','8001')", "8001",
         "本店没有权限对会员卡8001做这项操作。"},
        {"the server's own words", nullptr, "select quilla_card_pbkdf2('1','x'::bytea,1)", "8001",
         "本店没有权限对会员卡8001做这项操作。"},
        {"a statement cut off", "set statement_timeout to '10ms'", "select pg_sleep(5)", "8001",
         "会员数据库没有及时答复，请稍后再试。"},
    };
    for (const auto &k : cases) {
        if (k.first) c->Execute(QLatin1String(k.first));
        try {
            c->Execute(QLatin1String(k.sql));
            ADD_FAILURE() << k.what << " went through";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(memberdb::RefusalText(e, QLatin1String(k.kh)), QString::fromUtf8(k.said))
                << k.what << ": " << e.Message().toStdString();
        }
    }
    c->Execute(QStringLiteral("set statement_timeout to default"));
    // the labels the server's text comes with, on one line or several
    EXPECT_EQ(
        memberdb::ServerWords(QStringLiteral("ERROR:  会员卡8001正在被其他收银机使用\nCONTEXT:  PL/pgSQL function "
                                             "quilla_card_lock(text,text,text,text) line 12 at RAISE\n")),
        S("会员卡8001正在被其他收银机使用"));
    EXPECT_EQ(
        memberdb::ServerWords(QStringLiteral("ERROR: 单号太长 CONTEXT: PL/pgSQL function quilla_card_number(text) "
                                             "line 3 at RAISE (22001)")),
        S("单号太长"));
}
