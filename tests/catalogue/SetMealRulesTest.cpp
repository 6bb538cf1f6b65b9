// The set-meal components and the combination plans, on a real database.
#include <gtest/gtest.h>

#include <thread>

#include "catalogue/CatalogueFixture.h"
#include "catalogue/SetMealStore.h"

namespace {

class SetMeals : public CatalogueDb {
protected:
    void SetUp() override {
        CatalogueDb::SetUp();
        // a set meal, a sized drink (中 and 大 prices, default 中) and a drink with variants
        Exec("insert into zcp (id,bh,tm,mc,ggfs,jg,taocan) values ('000011','005000','t5000',:m,:g,30,:tc)",
             {{"m", U("工作餐")}, {"g", U("常规规格")}, {"tc", U("套餐")}});
        Exec("insert into zcp (id,bh,tm,mc,ggfs,jg,jgd,mrgg,taocan) values ('000012','005001','t5001',:m,:g,5,7,:s,:tc)",
             {{"m", U("可乐")}, {"g", U("大中小规格")}, {"s", U("中")}, {"tc", U("单品")}});
        Exec("insert into zcp (id,bh,tm,mc,ggfs,dgg1,djg1,dgg3,djg3,taocan) values "
             "('000013','005002','t5002',:m,:g,:a,8,:b,9,:tc)",
             {{"m", U("奶茶")}, {"g", U("多种规格")}, {"a", U("热")}, {"b", U("冰")}, {"tc", U("单品")}});
    }
    // Describe supplies the name under which the component is stored, which may carry the default
    // size: 可乐 comes back as 中可乐. It reads the database, so the product has to exist first.
    setmeal::Component Comp(const QString &product, const QString &group, const QString &qty = "1",
                            const QString &dj = "0") {
        const setmeal::Choice c = setmeal::Describe(dm->conn, product);
        return {U("工作餐"), product, c.display, QString(), group, qty, dj};
    }
};

TEST_F(SetMeals, AddRefusalsInOrder) {
    // Each row passes the checks before its own, so the rows together fix their order: quantity,
    // price, chosen product, and last the meal containing itself. A price of 0 is accepted, a
    // quantity of 0 is not.
    struct Row {
        setmeal::Component c;
        const char *message, *caption;
    } rows[] = {
        {Comp(U("雪碧"), "01", ""), "必须填写数量。", "错误"},
        {Comp(U("雪碧"), "01", "x"), "数量必须为数字。", "错误"},
        {Comp(U("雪碧"), "01", "0"), "数量不能少于或等于零。", "错误"},
        {Comp(U("雪碧"), "01", "1", ""), "必须填写单价。", "错误"},
        {Comp(U("雪碧"), "01", "1", "-1"), "单价不能少于零。", "错误"},
        {{U("工作餐"), QString(), QString(), QString(), "01", "1", "0"}, "请选择套餐搭配商品名称。", "信息"},
        {Comp(U("工作餐"), "01"), "套餐配套商品不能和主商品一样。", "信息"},
    };
    for (const Row &r : rows) {
        const auto refusal = setmeal::Add(dm->conn, Session(), r.c);
        EXPECT_EQ(refusal.message, U(r.message));
        EXPECT_EQ(refusal.caption, U(r.caption)) << r.message;
    }
    EXPECT_EQ(Count("select count(*) from taocan"), 0);
}

TEST_F(SetMeals, OncePerGroupSizesAndVariants) {
    EXPECT_FALSE(setmeal::Add(dm->conn, Session(), Comp(U("雪碧"), "01")).Refused());
    EXPECT_EQ(setmeal::Add(dm->conn, Session(), Comp(U("雪碧"), "01")).message,
              U("此套餐此序号已经包含此配套商品，不能重复，请重新选择。"));
    // The same product may appear again under another group number; the duplicate rule covers one
    // group of one meal.
    EXPECT_FALSE(setmeal::Add(dm->conn, Session(), Comp(U("雪碧"), "02", "2", "1.5")).Refused());

    setmeal::Component cola = Comp(U("可乐"), "01");
    EXPECT_EQ(cola.display, U("中可乐"));
    EXPECT_FALSE(setmeal::Add(dm->conn, Session(), cola).Refused());
    EXPECT_TRUE(setmeal::Add(dm->conn, Session(), cola).Refused());  // "中可乐" once per group
    // NextSize steps through the sizes that have a price and wraps round: 中 (5) to 大 (7), then
    // past 小 back to 中. The result goes into display, which is what tells two sizes with one
    // product code apart.
    cola.display = setmeal::NextSize(dm->conn, U("可乐"), cola.display);
    EXPECT_EQ(cola.display, U("大可乐"));
    EXPECT_EQ(setmeal::NextSize(dm->conn, U("可乐"), cola.display), U("中可乐"));  // no 小 price
    EXPECT_FALSE(setmeal::Add(dm->conn, Session(), cola).Refused());  // another size in the same group

    EXPECT_TRUE(setmeal::Describe(dm->conn, U("奶茶")).needsVariant);
    // The second variant slot is empty, so slots 1 and 3 are returned in their order without a
    // gap.
    EXPECT_EQ(setmeal::Variants(dm->conn, U("奶茶")), (QStringList{U("热"), U("冰")}));
    // Each entry joins meal code, product code, name, group, quantity and price, so the tail
    // 0221.5 reads 02, 2, 1.5. The C collation sorts by bytes, which keeps the order the same
    // under any locale.
    EXPECT_EQ(Scalar("select string_agg(zbh||cbh||cmc||xh||sl||dj::numeric(6,1), ',' order by xh, cmc collate \"C\") from taocan"),
              U("005000005001中可乐0110.0,005000005001大可乐0110.0,005000004001雪碧0110.0,005000004001雪碧0221.5"));
}

TEST_F(SetMeals, DeletingAListRowRemovesExactlyThatRow) {
    for (int i = 0; i < 2; ++i)  // twins: the keyless table holds the same row twice
        Insert("taocan", {{"zbh", "005000"}, {"zmc", U("工作餐")}, {"cbh", "004001"}, {"cmc", U("雪碧")}, {"xh", "01"},
                          {"sl", 1}, {"dj", 0}});
    Insert("taocan", {{"zbh", "005000"}, {"zmc", U("工作餐")}, {"cbh", "004001"}, {"cmc", U("雪碧")}, {"xh", "02"},
                      {"sl", 1}, {"dj", 0}});
    // The table has no key, so the row to delete is described by its values, which fit both twins.
    // DeleteRow must take one of them per call: three rows become two, then one, and the third
    // call finds nothing and returns false.
    setmeal::Row r{QString(), QString(), "005000", U("工作餐"), "004001", U("雪碧"), QString(), "01", 1, 0};
    EXPECT_TRUE(setmeal::DeleteRow(dm->conn, r));
    EXPECT_EQ(Count("select count(*) from taocan"), 2);
    EXPECT_TRUE(setmeal::DeleteRow(dm->conn, r));
    EXPECT_FALSE(setmeal::DeleteRow(dm->conn, r));
    EXPECT_EQ(Scalar("select xh from taocan"), U("02"));
    // DeleteMeal returns the number of rows removed, here the one left in group 02.
    EXPECT_EQ(setmeal::DeleteMeal(dm->conn, "005000"), 1);
}

// ---------------------------------------------------------------- plans

TEST_F(SetMeals, PlanNumbersChecksAndPrice) {
    using comboplan::Plan;
    Insert("taocandp2", {{"fa", "01"}, {"mca", U("雪碧")}, {"mcb", U("牛肉饭")}, {"tcje", 20}});
    Insert("taocandp2", {{"fa", "03"}, {"mca", U("鸡腿饭")}, {"mcb", U("中可乐")}, {"tcje", 25}});
    // Gaps are offered before higher numbers: with 01 and 03 in use, 02 comes first and then 04.
    EXPECT_EQ(comboplan::FreePlanNumbers(dm->conn).mid(0, 2), (QStringList{"02", "04"}));

    struct Row {
        Plan plan;
        const char *message;
        bool taken;
    } rows[] = {
        {{"02", "", "", U("雪碧"), "", "9"}, "必须选择套餐搭配菜品A！", false},
        {{"02", U("雪碧"), "", "", "", "9"}, "必须选择套餐搭配菜品B！", false},
        {{"02", U("雪碧"), "", U("雪碧"), "", "9"}, "菜品A和菜品B名称不能相同！", false},
        {{"03", U("雪碧"), "", U("饺子"), "", "9"}, "方案 03 已经存在，请重新选择！", true},
        {{"02", U("雪碧"), "", U("饺子"), "", ""}, "必须填写套餐价格！", false},
    };
    for (const Row &r : rows) {
        // The flag is reset for each plan so that a value left from the row before cannot pass for
        // an answer. It separates a used plan number from the other refusals.
        bool taken = false;
        EXPECT_EQ(comboplan::Save(dm->conn, Session(), r.plan, &taken), U(r.message));
        EXPECT_EQ(taken, r.taken) << r.message;
    }
    // Two sizes of one drink count as different dishes, and so do two variants under the same name
    // in the next save; only a full match of A and B is refused.
    EXPECT_EQ(comboplan::Save(dm->conn, Session(), {"02", U("大可乐"), "", U("中可乐"), "", "12.35"}), QString());
    EXPECT_EQ(comboplan::Save(dm->conn, Session(), {"04", U("奶茶"), U("热"), U("奶茶"), U("冰"), "10.125"}), QString());
    EXPECT_EQ(Scalar("select tcje::text from taocandp2 where fa='02'"), U("12.3500"));
    EXPECT_EQ(Scalar("select tcje::text||mcagg||mcbgg from taocandp2 where fa='04'"), U("10.1200热冰"));
    // Exact halves go to the even cent: 0.125 becomes 0.12 and 0.135 becomes 0.14, which is also
    // why 10.125 was stored as 10.12.
    EXPECT_EQ(comboplan::ToCents(0.125), 0.12);
    EXPECT_EQ(comboplan::ToCents(0.135), 0.14);

    TADOQuery q(dm->conn);
    q.SetSQL(comboplan::SearchSql());
    q.Param("p", comboplan::SearchPattern(U("可乐")));
    q.Open();
    // Plan 02 matches in both halves but must be listed once.
    EXPECT_EQ(q.RecordCount(), 2);  // plan 03 by its B, plan 02 by its A
}

TEST_F(SetMeals, TwoTillsSavingOnePlanNumber) {
    const QString connText = testdb::ConnectionString(dbName);
    QStringList answers;
    std::mutex m;
    auto till = [&](const QString &name, const QString &a) {
        TADOConnection c(QStringLiteral("plan") + name);
        c.ConnectionString = connText;
        c.Open();
        TillSession s;
        s.TillName = name;
        // The save runs before the lock is taken, so the two tills can overlap in the database;
        // the mutex guards just the shared list of answers.
        const QString r = comboplan::Save(&c, s, {"02", a, "", U("牛肉饭"), "", "20"});
        std::lock_guard<std::mutex> lock(m);
        answers << r;
    };
    std::thread t1([&] { till("A", U("雪碧")); });
    std::thread t2([&] { till("B", U("饺子")); });
    t1.join();
    t2.join();
    // Either till may win, so the answers are sorted. The empty string of the successful save
    // comes first, followed by the refusal, and one row in the table confirms that the loser wrote
    // nothing.
    answers.sort();
    EXPECT_EQ(answers, (QStringList{QString(), U("方案 02 已经存在，请重新选择！")}));
    EXPECT_EQ(Count("select count(*) from taocandp2 where fa='02'"), 1);
}

}  // namespace
