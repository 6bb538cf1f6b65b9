// The batch product editor's rules without the window: the update's checks,
// what an update writes and keeps, the delete with its set-meal rows, and
// the queue rows; the ticks are the caller's, never zcp.sel.
#include <gtest/gtest.h>

#include "catalogue/BatchEditStore.h"
#include "catalogue/CatalogueFixture.h"

using namespace batchedit;

namespace {

// Exercises the batch editor's store functions directly on the seeded catalogue: check the fields,
// update the ticked products, delete them, list them. The check is separate from the write, so
// callers run it first, and an empty field in an update means that the product keeps its value.
// Most results are read back as text, which lets one comparison cover many columns. Update and
// Delete share a flag passed by reference that limits the queue rows, and failures are provoked
// with database triggers.
class BatchEdit : public CatalogueDb {
protected:
    // Every column of a product as text, but those named.
    QString Row(const QString &bh, const QStringList &except = {}) {
        // Builds for instance to_jsonb(z) - 'mrzk'. The names are lowered because PostgreSQL folds
        // unquoted column names to lower case and jsonb keys are case-sensitive.
        QString cols = QStringLiteral("to_jsonb(z)");
        for (const QString &c : except) cols += QStringLiteral(" - '%1'").arg(c.toLower());
        return Scalar(QStringLiteral("select (%1)::text from zcp z where bh=:bh").arg(cols), {{"bh", bh}});
    }
    // The column goes into the SQL as text, so an expression such as ggfs||mrgg works too. A NULL
    // in such a chain makes the whole result NULL, and the comparison fails.
    QString Col(const QString &col, const QString &bh) {
        return Scalar(QStringLiteral("select %1 from zcp where bh=:bh").arg(col), {{"bh", bh}});
    }
    bool IsNull(const QString &col, const QString &bh) {
        // Counting tells NULL from an empty string, which the text from Col can't. A product that
        // doesn't exist gives false.
        return Count(QStringLiteral("select count(*) from zcp where bh=:bh and %1 is null").arg(col), {{"bh", bh}}) == 1;
    }
    // Set by Update and Delete once they have queued. The test framework builds a new fixture for
    // each test, so it starts false again.
    bool queued = false;
};

const QSet<QString> kTwo{"000001", "000002"};

}  // namespace

TEST_F(BatchEdit, CheckRefusesWhatTheModeNeeds) {
    // An empty message means the update is accepted. Some cases fill a neighbouring field on
    // purpose: default 中 with just jgd 9 is still refused for jgMid, and 称重 with just jgv 3 is
    // still refused for jg. For the discount, 0 and 100 pass while 101 is refused.
    const struct {
        const char *what;
        std::function<void(Fields &)> fill;
        int ticked;
        const char *message, *focus;
    } cases[] = {
        {"nothing ticked", [](Fields &) {}, 0, "未选择任何需要修改的商品，请先选择！", ""},
        {"no mode: no price needed", [](Fields &) {}, 1, "", ""},
        {"sizes without default", [](Fields &f) { f.ggfs = U("大中小规格"); }, 1, "请选择默认规格。", "mrgg"},
        {"default 中 without its price", [](Fields &f) { f.ggfs = U("大中小规格"); f.mrgg = U("中"); f.jgd = "9"; }, 1,
         "您选择默认规格是中，必须填写中价格。", "jgMid"},
        {"default 大 without its price", [](Fields &f) { f.ggfs = U("大中小规格"); f.mrgg = U("大"); f.jgMid = "9"; }, 1,
         "您选择默认规格是大，必须填写价格大。", "jgd"},
        {"default 小 without its price", [](Fields &f) { f.ggfs = U("大中小规格"); f.mrgg = U("小"); }, 1,
         "您选择默认规格是小，必须填写价格小。", "jgx"},
        {"default 中 with its price", [](Fields &f) { f.ggfs = U("大中小规格"); f.mrgg = U("中"); f.jgMid = "9"; }, 1, "", ""},
        {"variants without a description", [](Fields &f) { f.ggfs = U("多种规格"); f.djg[0] = "5"; }, 1,
         "必须至少填写一个规格描述。", "dgg1"},
        {"variants without a price", [](Fields &f) { f.ggfs = U("多种规格"); f.dgg[0] = U("大杯"); }, 1,
         "必须至少填写一个零售价。", "djg1"},
        {"plain without a price", [](Fields &f) { f.ggfs = U("常规规格"); }, 1, "必须填写零售价格。", "jg"},
        {"weighed without a price", [](Fields &f) { f.ggfs = U("称重"); f.jgv = "3"; }, 1, "必须填写零售价格。", "jg"},
        {"discount 100", [](Fields &f) { f.mrzk = "100"; }, 1, "", ""},
        {"discount 0", [](Fields &f) { f.mrzk = "0"; }, 1, "", ""},
        {"discount 101", [](Fields &f) { f.mrzk = "101"; }, 1, "默认折扣必须0到100之间。", "mrzk"},
        {"discount not a number", [](Fields &f) { f.mrzk = "8x"; }, 1, "默认折扣必须0到100之间。", "mrzk"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh fields for each case, so that nothing filled by an earlier one remains.
        Fields f;
        c.fill(f);
        const Refusal r = CheckUpdate(f, c.ticked);
        EXPECT_EQ(r.text, U(c.message));
        EXPECT_EQ(r.focus, QString::fromLatin1(c.focus));
    }
}

TEST_F(BatchEdit, OnlyTheDefaultDiscountChangesOnlyMrzk) {
    // One product starts with NULLs and the other with values, since an update could spoil either
    // kind: by turning NULL into 0 or by clearing a value.
    Exec("update zcp set mrzk=null, jgv=null where bh='000001'");
    Exec("update zcp set mrzk=95, jgv=18 where bh='000002'");
    Exec("update zcp set sel=1");  // another window's ticks
    // The snapshots must come after the preparing updates and before the one under test.
    const QString untouched = Row("000003");
    const QString one = Row("000001", {"mrzk"}), two = Row("000002", {"mrzk"});
    Fields f;
    f.mrzk = "80";
    EXPECT_EQ(Update(dm->conn, kTwo, f, Session(), queued), 2);
    EXPECT_EQ(Col("mrzk", "000001"), "80");
    EXPECT_EQ(Col("mrzk", "000002"), "80");
    EXPECT_EQ(Row("000001", {"mrzk"}), one);  // jgv NULL stays NULL, sel and gq as they were
    EXPECT_EQ(Row("000002", {"mrzk"}), two);
    EXPECT_TRUE(IsNull("jgv", "000001"));
    // 000003 has sel 1 as well but isn't in the set passed in, so it must not change.
    EXPECT_EQ(Row("000003"), untouched);
    EXPECT_EQ(Count("select count(*) from zcp where sel=1"), Count("select count(*) from zcp"));
}

TEST_F(BatchEdit, SizePricesSetTheMiddleAndKeepLargeAndSmall) {
    // The starting mode and default size differ from those set below, so both must really be
    // written.
    Exec("update zcp set jgd=30, jgdv=28, jgx=10, jgxv=null, jgv=null, ggfs='常规规格', mrgg='大' where bh in ('000001','000002')");
    Fields f;
    f.ggfs = U("大中小规格");
    f.mrgg = U("中");
    // The middle size has no columns of its own: jgMid lands in jg and jgvMid in jgv.
    f.jgMid = "21.5";
    f.jgvMid = "19.99";
    ASSERT_FALSE(CheckUpdate(f, 2).Refused());
    Update(dm->conn, kTwo, f, Session(), queued);
    for (const QString bh : {"000001", "000002"}) {
        SCOPED_TRACE(bh.toStdString());
        EXPECT_EQ(Col("ggfs||mrgg", bh), U("大中小规格中"));
        EXPECT_EQ(Col("jg", bh).toDouble(), 21.5);
        EXPECT_EQ(Col("jgv", bh).toDouble(), 19.99);
        // The large and small prices were left empty in the fields, so the stored 30, 28 and 10
        // stay.
        EXPECT_EQ(Col("jgd", bh).toDouble(), 30);
        EXPECT_EQ(Col("jgdv", bh).toDouble(), 28);
        EXPECT_EQ(Col("jgx", bh).toDouble(), 10);
        // An empty field must not turn NULL into 0.
        EXPECT_TRUE(IsNull("jgxv", bh));
    }
}

TEST_F(BatchEdit, ChoicesAreStoredAsTheirValues) {
    // Leftovers of another price mode, which the updates below must not clear.
    Exec("update zcp set dgg1='小杯', djg1=5, gg='旧' where bh='000001'");
    Fields f;
    f.dw = U("杯");
    f.bm = U("饮品");
    f.tjbm1 = U("水吧");
    f.cpw = U("不打印");
    f.bqdy = U("打印贴纸");
    f.zk = U("不参与折扣");
    f.jf = U("参与积分");
    f.kms = U("不允许超库存销售");
    f.jxc = U("商品使用库存模式销售");
    f.dbjs = U("打包加收");
    f.taocan = U("套餐");
    f.kbjs = "7";
    f.kgqrq = "20271231";
    f.ggfs = U("常规规格");
    f.jg = "12.345";  // as typed, not rounded
    Update(dm->conn, {"000001"}, f, Session(), queued);
    EXPECT_EQ(Col("dw||bm||tjbm1||cpw||bqdy||dbjs||taocan||ggfs", "000001"), U("杯饮品水吧不打印打印贴纸打包加收套餐常规规格"));
    // The leading '' makes the chain text. It reads zkfa 1, Tzkfa Y, jffa 0, Tjffa N, kms 1, Tkms
    // Y, jxc 1, kbjs 7, kgqrq 20271231. So 1 with Y stands for 不参与折扣 and for 不允许超库存销售, and 0 with
    // N for 参与积分.
    EXPECT_EQ(Col("''||zkfa||Tzkfa||jffa||Tjffa||kms||Tkms||jxc||kbjs||kgqrq", "000001"), U("1Y0N1Y1720271231"));
    EXPECT_EQ(Col("jg", "000001").toDouble(), 12.345);
    EXPECT_EQ(Col("gg", "000001"), U("旧"));  // an empty variant description keeps the product's
    // Starts from empty fields, so the second update writes the three opposite choices and leaves
    // the rest alone.
    f = Fields{};
    f.zk = U("参与折扣");
    f.kms = U("允许超库存销售");
    f.jxc = U("商品不使用库存模式销售");
    Update(dm->conn, {"000001"}, f, Session(), queued);
    EXPECT_EQ(Col("''||zkfa||Tzkfa||kms||Tkms||jxc", "000001"), "0N0N0");
    EXPECT_EQ(Col("dgg1||djg1", "000001"), U("小杯5.0000"));  // the variant prices of another mode stay
}

TEST_F(BatchEdit, OneQueueRowPerShowingInModesOneAndThree) {
    Fields f;
    f.mrzk = "90";
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        // Cleared for each mode, so the count below belongs to this pass.
        Exec("delete from DataUpload");
        Session().SyncMode = mode;
        bool shown = false;  // a new showing
        Update(dm->conn, kTwo, f, Session(), shown);
        Update(dm->conn, kTwo, f, Session(), shown);
        // Takes a different product in each pass, 000003 for mode 0 up to 000006 for mode 3,
        // because the one from the pass before is gone.
        Delete(dm->conn, {QStringLiteral("00000%1").arg(mode + 3)}, Session(), shown);
        EXPECT_EQ(QueueRows("zcp", U("全表更新")), mode == 1 || mode == 3 ? 1 : 0);
        // In modes 0 and 2 the flag stays false, as nothing was queued.
        EXPECT_EQ(shown, mode == 1 || mode == 3);
    }
}

TEST_F(BatchEdit, TickedCodesThatAreGoneAreNotCounted) {
    // The unknown 999999 drops out, and the rest come back in order whatever order they were given
    // in.
    EXPECT_EQ(TickedInOrder(dm->conn, {"002000", "000002", "999999"}), (QStringList{"000002", "002000"}));
    EXPECT_TRUE(TickedInOrder(dm->conn, {}).isEmpty());
}

TEST_F(BatchEdit, DeleteTakesTheSetMealRowsAndQueuesThem) {
    Session().SyncMode = 1;
    // In a set-meal row zbh is the meal and cbh the product in it. Of the three rows, two contain
    // a product deleted below.
    Insert("taocan", {{"zbh", "000001"}, {"zmc", U("牛肉饭")}, {"cbh", "004000"}, {"cmc", U("可口可乐")}});
    Insert("taocan", {{"zbh", "000003"}, {"zmc", U("培根炒饭")}, {"cbh", "000002"}, {"cmc", U("鸡腿饭")}});
    Insert("taocan", {{"zbh", "000003"}, {"zmc", U("培根炒饭")}, {"cbh", "004001"}, {"cmc", U("雪碧")}});
    // 002000 is in no set meal, so three codes give two rows.
    const QVector<ListRow> meals = InSetMeals(dm->conn, {"000002", "004000", "002000"});
    ASSERT_EQ(meals.size(), 2);
    EXPECT_EQ(meals[0].mc, U("鸡腿饭"));
    EXPECT_EQ(meals[1].mc, U("可口可乐"));
    // Counts products and leaves out the set-meal rows removed with them.
    EXPECT_EQ(Delete(dm->conn, {"000002", "004000", "002000"}, Session(), queued), 3);
    EXPECT_EQ(Count("select count(*) from zcp where bh in ('000002','004000','002000')"), 0);
    EXPECT_EQ(Count("select count(*) from taocan"), 1);  // only the row naming none of them
    EXPECT_EQ(QueueRows("taocan", U("全表更新")), 1);
    EXPECT_EQ(QueueRows("zcp", U("全表更新")), 1);
    // a delete that removes no set-meal row queues none for them
    Delete(dm->conn, {"000008"}, Session(), queued);
    EXPECT_EQ(QueueRows("taocan", U("全表更新")), 1);
}

TEST_F(BatchEdit, AFailingSetMealDeleteIsIgnored) {
    Insert("taocan", {{"zbh", "000001"}, {"zmc", U("牛肉饭")}, {"cbh", "004000"}, {"cmc", U("可口可乐")}});
    Exec("create or replace function quilla_fail() returns trigger language plpgsql as "
         "$$ begin raise exception 'broken on purpose'; end $$");
    Exec("create trigger quilla_fail before delete on taocan for each row execute function quilla_fail()");
    // After an error PostgreSQL refuses further statements in a transaction until a rollback, so
    // the failed set-meal delete must be kept apart from the product's delete for this to return
    // 1.
    EXPECT_EQ(Delete(dm->conn, {"000001"}, Session(), queued), 1);
    EXPECT_EQ(Count("select count(*) from zcp where bh='000001'"), 0);
    // The row the trigger protected is still there, although its meal is gone.
    EXPECT_EQ(Count("select count(*) from taocan"), 1);
}

TEST_F(BatchEdit, AFailingUpdateChangesNoProduct) {
    // Every product in one string, ordered by code so that the two readings can be compared.
    const QString before = Scalar("select string_agg(z::text, '|' order by bh) from zcp z");
    // Lets 000001 through and fails on 000002, so a product that was already changed has to be
    // rolled back.
    Exec("create or replace function quilla_fail() returns trigger language plpgsql as "
         "$$ begin if new.bh = '000002' then raise exception 'broken on purpose'; end if; return new; end $$");
    Exec("create trigger quilla_fail before update on zcp for each row execute function quilla_fail()");
    Session().SyncMode = 1;
    Fields f;
    f.mrzk = "50";
    EXPECT_THROW(Update(dm->conn, kTwo, f, Session(), queued), EDatabaseError);
    EXPECT_EQ(Scalar("select string_agg(z::text, '|' order by bh) from zcp z"), before);
    // The flag must stay false after a failure, or the next successful update would queue nothing.
    EXPECT_FALSE(queued);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
}

TEST_F(BatchEdit, ListFiltersByCategoryInDisplayOrder) {
    // 全部 is not a category to match; it stands for the whole list.
    const QVector<ListRow> all = LoadList(dm->conn, U("全部"));
    EXPECT_EQ(all.size(), 10);
    EXPECT_EQ(all.first().mc, U("牛肉饭"));
    const QVector<ListRow> soups = LoadList(dm->conn, U("汤类"));
    ASSERT_EQ(soups.size(), 2);
    EXPECT_EQ(soups[0].bh, "001000");
    EXPECT_EQ(AllCodes(dm->conn).size(), 10);
}
