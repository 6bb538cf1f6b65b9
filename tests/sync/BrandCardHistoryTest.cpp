// A card's history as the brand's database keeps it (quilla_card_history):
// every change of the card's balance and points at every store of the brand,
// refunds and reverse checkouts included, each with its store, one row adding
// up to the next and the last to the card's figures; read through the index
// on the card and the time, whatever the number of movements.
#include "StoreLogins.h"
#include "support/CostGuard.h"

namespace {

class BrandCardHistory : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                      "('8001','甲',0,0,1,'正常','20991231','qv01',:a)"),
                       {{QStringLiteral("a"), kStoreA}});
        // store A has sent its settings (its name) up; store C has not
        owner->Execute(QStringLiteral("insert into copyright (id,fdid,fd,ppid) values ('1',:a,'江南店','qv01')"),
                       {{QStringLiteral("a"), kStoreA}});
    }
    static QVariant Call(TADOConnection *as, const QString &sql, const QVariantMap &p) {
        TADOQuery q(as);
        q.SetSQL(sql);
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        return q.Value(0, 0);
    }
    // What a till of `store` does on the brand's database, under its login `as`.
    struct Till {
        TADOConnection *as;
        QString store;
        QVariantMap Args(const QString &dh, const QString &key) const {
            return {{QStringLiteral("f"), store}, {QStringLiteral("dh"), dh}, {QStringLiteral("k"), key}};
        }
        void Recharge(const QString &no, double amount) const {
            RechargeRow(as, store, no, QStringLiteral("8001"), amount);
            QVariantMap p = Args(no, no);
            p.insert(QStringLiteral("je"), amount);
            Call(as, QStringLiteral("select quilla_card_recharge('qv01',:f,'POS1','8001',:dh,cast(:je as numeric))"),
                 p);
        }
        void Pay(const QString &dh, const QString &key, double amount) const {
            QVariantMap p = Args(dh, key);
            p.insert(QStringLiteral("je"), amount);
            Call(as,
                 QStringLiteral("select quilla_card_pay('qv01',:f,'POS1','8001',:dh,:k,cast(:je as numeric),"
                                "cast(:je as numeric),'20991230')"),
                 p);
            Call(as,
                 QStringLiteral("select quilla_card_earn('qv01',:f,'POS1','8001',:dh,:k,cast(:je as double precision),"
                                "cast(:je as numeric))"),
                 p);
        }
        // A refund ("退款") or reverse checkout ("反结账") of bill `dh`: its
        // journal row, its points, then its money, as the till gives them back.
        void GiveBack(const QString &kind, const QString &dh, const QString &key, double amount) const {
            as->Execute(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                       "(:k,:xz,'8001',:je,-cast(:je as numeric),:dh,'完成','POS1',:f,now())"),
                        {{QStringLiteral("k"), key},
                         {QStringLiteral("xz"), kind},
                         {QStringLiteral("je"), amount},
                         {QStringLiteral("dh"), dh},
                         {QStringLiteral("f"), store}});
            QVariantMap p = Args(dh, key);
            p.insert(QStringLiteral("je"), amount);
            p.insert(QStringLiteral("floor"), kind == S("退款") ? QStringLiteral("true") : QStringLiteral("false"));
            Call(as,
                 QStringLiteral("select o_jf from quilla_card_points_back('qv01',:f,'POS1','8001',:dh,:k,"
                                "cast(:je as double precision),cast(:floor as boolean))"),
                 p);
            Call(as, QStringLiteral("select quilla_card_refund('qv01',:f,'POS1','8001',:dh,:k,cast(:je as numeric))"),
                 p);
        }
    };
    // The card's history as `as` reads it: store, kind, the balance before,
    // its change and after, the points before, their change and after.
    static QStringList History(TADOConnection *as, const QDate &from, const QDate &to) {
        TADOQuery q(as);
        q.SetSQL(QStringLiteral(
            "select fd||'|'||xz||'|'||qe::float8||'|'||je::float8||'|'||ye::float8||'|'||qjf||'|'||jf||'|'||jfye "
            "from quilla_card_history('8001',:f,:t)"));
        q.Param(QStringLiteral("f"), from.toString(QStringLiteral("yyyyMMdd")));
        q.Param(QStringLiteral("t"), to.toString(QStringLiteral("yyyyMMdd")));
        q.Open();
        QStringList rows;
        for (int i = 0; i < q.RecordCount(); ++i) rows << q.Value(i, 0).toString();
        return rows;
    }
};

}  // namespace

TEST_F(BrandCardHistory, EveryChangeAtEveryStoreWithItsStoreAddingUpToTheCard) {
    const Till a{As("a"), kStoreA}, c{As("c"), kStoreC};
    // the same bill number at both stores: each store's bill is its own
    const QString bill = QStringLiteral("202612120001");
    c.Recharge(QStringLiteral("R-C-1"), 100);
    a.Pay(bill, QStringLiteral("K-A-1"), 30);
    c.Pay(bill, QStringLiteral("K-C-1"), 20);
    a.GiveBack(S("退款"), bill, QStringLiteral("K-A-2"), 10);
    c.GiveBack(S("反结账"), bill, QStringLiteral("K-C-2"), 20);
    // a row taken over from before the movements were written changed nothing then
    owner->Execute(QStringLiteral("insert into quilla_card_move (ppid,kh,xz,lx,dh,fdid,je) values "
                                  "('qv01','8001','结转','账单','202611300001',:a,-50)"),
                   {{QStringLiteral("a"), kStoreA}});

    // the server stamps the movements with its own clock
    const QDate today = QDate::currentDate();
    const QStringList want{
        S("900003|充值|0|100|100|0|0|0"),    S("江南店|消费|100|-30|70|0|0|0"),
        S("江南店|积分|70|0|70|0|30|30"),    S("900003|消费|70|-20|50|30|0|30"),
        S("900003|积分|50|0|50|30|20|50"),   S("江南店|退积分|50|0|50|50|-10|40"),
        S("江南店|退款|50|10|60|40|0|40"),   S("900003|反结账退积分|60|0|60|40|-20|20"),
        S("900003|反结账|60|20|80|20|0|20"),
    };
    for (const char *who : {"a", "c"}) EXPECT_EQ(History(As(who), today.addDays(-1), today), want) << who;
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from hyk where kh='8001' and je=80 and jf=20")), 1);
    // the days asked for, both included
    EXPECT_EQ(History(As("c"), today, today).size(), want.size());
    EXPECT_EQ(History(As("c"), today.addDays(-3), today.addDays(-1)), QStringList());
    // another brand's store, the owner (no store), a store's copy: nothing
    EXPECT_EQ(History(As("b"), today, today), QStringList());
    EXPECT_EQ(History(owner, today, today), QStringList());
    owner->Execute(QStringLiteral("update hyk set quilla_copy=true where kh='8001'"));
    EXPECT_EQ(History(As("c"), today, today), QStringList());
}

// A brand of many cards and movements, as the server ran the read: a card's
// history of a month reads about the rows it gives, through the index on
// the card and the time, not the brand's movements.
TEST_F(BrandCardHistory, AMonthOfOneCardReadsItsRowsNotTheBrands) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid) select 'k'||lpad(g::text,4,'0'),"
                                  "'会员',0,0,'正常','20991231','qv01',:a from generate_series(1,2000) g"),
                   {{QStringLiteral("a"), kStoreA}});
    // 200,000 movements of 2000 cards over 100 days, 100 a card
    owner->Execute(
        QStringLiteral("insert into quilla_card_move (ppid,kh,xz,lx,dh,fdid,je,ye,jf,jfye,sj) "
                       "select 'qv01','k'||lpad((g%2000+1)::text,4,'0'),'充值','充值','R'||g,:c,1,g,0,0,"
                       "timestamp '2026-09-01' + (g/2000) * interval '1 day' from generate_series(0,199999) g"),
        {{QStringLiteral("c"), kStoreC}});
    owner->Execute(QStringLiteral("analyze quilla_card_move"));
    owner->Execute(QStringLiteral("analyze hyk"));
    // the owner reads as a store of the brand would (the plan of the
    // function's own statement, which a store's login may not ask for)
    owner->Execute(QStringLiteral("insert into quilla_store_login (rolname,fdid,ppid) values (current_user,:c,'qv01')"),
                   {{QStringLiteral("c"), kStoreC}});
    costguard::CostMeter meter(owner);
    int got = -1;
    const costguard::Cost cost = meter.Measure([&] {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral("select * from quilla_card_history('k0042','20261101','20261130')"));
        q.Open();
        got = q.RecordCount();
    });
    EXPECT_EQ(cost.statements, 1);
    EXPECT_EQ(got, 30);
    EXPECT_LE(cost.RowsRead(QStringLiteral("quilla_card_move")), 60) << cost.Describe().toStdString();
    EXPECT_LE(cost.RowsRead(), 120) << cost.Describe().toStdString();
}
