// Product numbering, quick codes, the editor's save checks and the write of a
// product with its cascade, on a real database.
#include <gtest/gtest.h>

#include <thread>

#include "catalogue/DefaultNotes.h"
#include "catalogue/ProductCodes.h"
#include "catalogue/CatalogueFixture.h"
#include "shared/Gbk.h"

namespace {

// py takes the initial of each character but the last, which is spelled out: 牛肉饭 gives N, R, FAN.
// qpy spells out the whole name. The two digit codes put letters on a phone keypad, so NRFAN
// becomes 67326, and the barcode code0001 becomes 26330001 because its digits pass through
// unchanged.
TEST(QuickCodes, DerivedFromNameAndBarcode) {
    struct Row {
        const char *name, *barcode, *py, *qpy, *t9, *tmt9;
    } rows[] = {
        {"牛肉饭", "code0001", "NRFAN", "NIUROUFAN", "67326", "26330001"},
        {"饺子", "6901", "JZI", "JIAOZI", "594", "6901"},
        {"A饭", "", "FAN", "AFAN", "326", ""},  // three bytes: no leading initials
        // Words read as words, also when the name ends in one (keypad search).
        {"番茄", "", "FQIE", "FANQIE", "3743", ""},
        {"咖喱", "", "GLI", "GALI", "454", ""},
        {"海参", "", "HSHEN", "HAISHEN", "47436", ""},
        {"茄汁", "", "QZHI", "QIEZHI", "7944", ""},
        {"长豆角", "", "CDJIAO", "CHANGDOUJIAO", "235426", ""},
    };
    for (const Row &r : rows) {
        // The third argument, a py typed by the user, is left out here, so py comes from the name;
        // the call after the loop covers the other case.
        const auto c = catcodes::DeriveQuickCodes(U(r.name), U(r.barcode));
        EXPECT_EQ(c.py, U(r.py)) << r.name;
        EXPECT_EQ(c.qpy, U(r.qpy)) << r.name;
        EXPECT_EQ(c.t9num, U(r.t9)) << r.name;
        EXPECT_EQ(c.tmt9num, U(r.tmt9)) << r.name;
    }
    // a py the user typed is kept, its digits follow it
    EXPECT_EQ(catcodes::DeriveQuickCodes(U("牛肉饭"), QString(), U("NRF")).t9num, U("673"));
}

// A code longer than its column could not be stored as it is, so the cut has to happen while
// deriving. This name would give 31 initials plus TANG, 35 letters, which is enough to fill py
// exactly to its limit.
TEST(QuickCodes, LongNamesAreCutToTheirColumns) {
    const QString name = U("花旗参竹丝鸡炖汤花旗参竹丝鸡炖汤花旗参竹丝鸡炖汤花旗参竹丝鸡炖汤");  // 32 characters
    const auto c = catcodes::DeriveQuickCodes(name, QString(40, QLatin1Char('9')));
    EXPECT_EQ(c.py.size(), catcodes::kPyBytes);
    EXPECT_LE(c.qpy.size(), catcodes::kQpyBytes);
    // Digits map to themselves, so the 40 nines stay 40 characters until the cut. The expected
    // size is therefore the smaller of 40 and the column width, and the test holds if the width
    // constant changes.
    EXPECT_EQ(c.tmt9num.size(), catcodes::kT9Bytes > 40 ? 40 : catcodes::kT9Bytes);
    // The third letter shows the reading in context: 参 in this word is shen, so S, where the
    // reading can would give C.
    EXPECT_TRUE(c.py.startsWith(U("HQSZSJDT")));  // 花旗参: huaqishen
}

// Adds nothing to the database fixture; it gives the numbering tests a suite name of their own.
class Numbering : public CatalogueDb {};

// Code and position are separate sequences, each one above its highest number and padded to six
// digits. The ten seeded rows reach position 000010 while their codes already reach 004001, so the
// two results differ. An empty table starts both at 000001.
TEST_F(Numbering, NextCodeAndPosition) {
    EXPECT_EQ(catcodes::NextProductCode(dm->conn), U("004002"));  // after the seeded "004001"
    EXPECT_EQ(catcodes::NextProductId(dm->conn), U("000011"));
    Exec("delete from zcp");
    EXPECT_EQ(catcodes::NextProductCode(dm->conn), U("000001"));
    EXPECT_EQ(catcodes::NextProductId(dm->conn), U("000001"));
    // The second row has letters in both columns. Both sequences have to skip it and carry on from
    // 000009; a plain text maximum would pick ABC or XYZ, since letters sort after digits.
    Exec("insert into zcp (id,bh,tm,mc) values ('000009','000009','t9','a'),('ABC','XYZ','t10','b')");
    EXPECT_EQ(catcodes::NextProductCode(dm->conn), U("000010"));  // "XYZ" is no number
    EXPECT_EQ(catcodes::NextProductId(dm->conn), U("000010"));
}

// One above 999999 would need a seventh digit, so the search turns to gaps. Codes are referred to
// from other tables and must stay as they are, while positions only express an order and may be
// rewritten.
TEST_F(Numbering, AtTheTopCodesTakeTheLowestFreeOneAndAreNeverRenumbered) {
    Exec("insert into zcp (id,bh,tm,mc) values ('999999','999999','top','top')");
    // This set-meal row holds the product's code in zbh, the kind of reference that would be left
    // dangling if 999999 were given a new code.
    Exec("insert into taocan (zbh,zmc,cbh,cmc,xh,sl) values ('999999','top','000001',:c,'01',1)", {{"c", U("牛肉饭")}});
    EXPECT_EQ(catcodes::NextProductCode(dm->conn), U("000004"));  // after the seeded 000001 to 000003
    EXPECT_EQ(Count("select count(*) from zcp where bh='999999'"), 1);
    // positions are closed up in their order (codes untouched)
    EXPECT_EQ(catcodes::NextProductId(dm->conn), U("000012"));
    // Asking for the next position has rewritten the stored ones: eleven rows now occupy 000001 to
    // 000011, the former 999999 comes last, and the answer was 000012. A maintainer should
    // therefore treat NextProductId as a call that can write.
    EXPECT_EQ(Scalar("select id from zcp where bh='999999'"), U("000011"));
    EXPECT_EQ(Scalar("select id from zcp where bh='004001'"), U("000010"));
}

// With all 999999 six-digit codes in use there is neither a higher number nor a gap. Product codes
// report this with an exception, unlike category codes, which answer with an empty string.
TEST_F(Numbering, EveryCodeTakenIsRefusedClearly) {
    Exec("delete from zcp");
    Exec("insert into zcp (bh) select lpad(n::text,6,'0') from generate_series(1,999999) n");
    EXPECT_THROW(catcodes::NextProductCode(dm->conn), catcodes::ECodesExhausted);
}

TEST_F(Numbering, CategoryAndNoteCodes) {
    // Category codes have two digits and fill the lowest gap first: 01 to 05 are seeded, so 06 is
    // next, and once 03 is deleted it is handed out again. This differs from product codes, which
    // look for gaps only when the top is reached.
    EXPECT_EQ(catcodes::NextCategoryCode(dm->conn, "bm"), U("06"));
    Exec("delete from bm where bh='03'");
    EXPECT_EQ(catcodes::NextCategoryCode(dm->conn, "bm"), U("03"));
    // The conflict clause leaves the existing categories alone and adds the rest, so 01 to 99 are
    // all taken and the next call has nothing to offer. The empty string is that answer, and a
    // caller has to test for it.
    Exec("insert into bm (bh,bm) select lpad(n::text,2,'0'), 'c'||n from generate_series(1,99) n "
         "on conflict do nothing");
    EXPECT_EQ(catcodes::NextCategoryCode(dm->conn, "bm"), QString());
    EXPECT_EQ(catcodes::NextCategoryCode(dm->conn, "tjbm"), U("05"));

    // Note codes continue from the highest one, here 9100, and the order number is counted
    // separately from the four seeded notes.
    EXPECT_EQ(catcodes::NextNoteCode(dm->conn), U("9101"));
    EXPECT_EQ(catcodes::NextNoteOrder(dm->conn), U("0005"));
    Exec("insert into zfsm (id,bh,zfmc) values ('9999','9999','x')");
    // After 9999 the search restarts at the bottom of the range, 9000, which is free. An empty
    // table starts there too, as checked further down.
    EXPECT_EQ(catcodes::NextNoteCode(dm->conn), U("9000"));
    EXPECT_EQ(catcodes::NextNoteOrder(dm->conn), U("0006"));  // the orders closed up first
    // The note inserted with order 9999 was closed up behind the four seeded ones, so it became
    // 0005 and the next order is 0006.
    EXPECT_EQ(Scalar("select id from zfsm where bh='9999'"), U("0005"));
    Exec("delete from zfsm");
    EXPECT_EQ(catcodes::NextNoteCode(dm->conn), U("9000"));
    EXPECT_EQ(catcodes::NextNoteOrder(dm->conn), U("0001"));
}

// ---------------------------------------------------------------- checks

TEST(ProductChecks, FirstFailingCheckInTheEditorsOrder) {
    using V = productstore::ProductValues;
    // Each row damages a valid product and names the one message and the field that should get the
    // focus. Some rows break two rules to pin the order: 配菜 with an empty price must report the
    // name, since that check comes first. The size rows show that the price demanded is that of
    // the default size: jgd for 大, jg for 中, jgx for 小.
    struct Row {
        std::function<void(V &)> change;
        const char *message, *focus;
    } rows[] = {
        {[](V &v) { v.tm = U("  "); }, "必须填写商品条码。", "tm"},
        {[](V &v) { v.mc.clear(); }, "必须填写商品名称。", "mc"},
        {[](V &v) { v.mc = U("配菜"); v.jg.clear(); }, "商品名称的第一个字不能是配字，请修改。", "mc"},
        {[](V &v) { v.py.clear(); }, "必须填写商品名称拼音以便快速查询，请尽量使用系统自动生成的拼音。", "py"},
        {[](V &v) { v.dw.clear(); }, "必须填写商品单位。", "dw"},
        {[](V &v) { v.bm.clear(); }, "必须选择商品点单分类。", "bm"},
        {[](V &v) { v.tjbm1.clear(); }, "必须选择商品统计分类。", "tjbm1"},
        {[](V &v) { v.jg.clear(); }, "必须填写零售价格。", "jg"},
        {[](V &v) { v.ggfs = U("大中小规格"); v.mrgg = U("大"); v.jgd.clear(); },
         "您选择默认规格是大，必须填写价格大。", "jgd"},
        {[](V &v) { v.ggfs = U("大中小"); v.mrgg = U("小"); }, "您选择默认规格是小，必须填写价格小。", "jgx"},
        {[](V &v) { v.ggfs = U("大中小规格"); v.jg.clear(); v.jgd = U("9"); },
         "您选择默认规格是中，必须填写中价格。", "jg"},
        {[](V &v) { v.ggfs = U("多种规格"); }, "必须至少填写一个规格描述。", "dgg1"},
        {[](V &v) { v.ggfs = U("多种规格"); v.dgg1 = U("大杯"); }, "必须至少填写一个零售价。", "djg1"},
        {[](V &v) { v.ggfs = U("称重"); v.dw = U("份"); },
         "您选择称重规格，商品单位必须是斤、公斤等重量单位，请重新选择商品单位。", "dw"},
        {[](V &v) { v.mc4 = U("四"); }, "请先填写了商品名称3再填写商品名称4。", "mc3"},
        {[](V &v) { v.mc3 = U("三"); }, "请先填写了商品名称2再填写商品名称3。", "mc2"},
        {[](V &v) { v.mc2 = U("二"); v.cpw2 = U("厨房"); }, "您填写了商品多名称2的名称就必须选择其统计分类。", "tjbm2"},
        {[](V &v) { v.mc2 = U("二"); v.tjbm2 = U("厨部"); v.cpw2 = U("厨房"); v.mc3 = U("三"); v.tjbm3 = U("厨部"); },
         "您填写了商品多名称3的名称就必须选择其后台打印位。", "cpw3"},
        {[](V &v) { v.mrzk = U("101"); }, "默认折扣必须在0到100之间。", "mrzk"},
    };
    // The valid product is built afresh for each row and changed last, so a refusal can come only
    // from that row's change and not from an earlier one.
    for (const Row &r : rows) {
        V v;
        v.tm = U("6901");
        v.mc = U("牛肉饭");
        v.py = U("NRFAN");
        v.dw = U("份");
        v.bm = U("饭食");
        v.tjbm1 = U("厨部");
        v.ggfs = U("常规规格");
        v.mrgg = U("中");
        v.jg = U("20");
        r.change(v);
        const auto refusal = productstore::CheckFields(v);
        // Comparing the whole list proves that checking stops at the first failure; a second
        // message, as the 配菜 row could produce, would fail here.
        ASSERT_EQ(refusal.messages, QStringList{U(r.message)}) << r.message;
        EXPECT_EQ(refusal.caption, U("信息"));
        EXPECT_EQ(refusal.focus, QString::fromLatin1(r.focus)) << r.message;
    }
}

TEST(ProductChecks, AcceptedValues) {
    productstore::ProductValues v;
    v.tm = U("6901");
    v.mc = U("卤肉");
    v.py = U("LROU");
    // The upper-case KG has to count as a weight unit, because 称重 is refused with units such as 份.
    v.dw = U("KG");
    v.bm = U("饭食");
    v.tjbm1 = U("厨部");
    v.ggfs = U("称重");
    v.jg = U(" ");  // prices are tested as typed
    EXPECT_FALSE(productstore::CheckFields(v).Refused());
    // CheckFields changes the values it is given: the discount was empty before the call above and
    // is filled in afterwards. Code that saves must use the same object that was checked.
    EXPECT_EQ(v.mrzk, U("100"));  // an empty default discount becomes 100
    v.ggfs = U("大中小规格");
    v.mrgg = U("大");
    // An empty jg is accepted now because the default size is 大, whose price jgd is 30. The unit
    // KG remains valid too: weighing requires a weight unit, but other specifications may use one.
    v.jg.clear();
    v.jgd = U("30");
    EXPECT_FALSE(productstore::CheckFields(v).Refused());
}

// ---------------------------------------------------------------- saving

class ProductSave : public CatalogueDb {
protected:
    // The base class has to run first, since dmsz is used right after it. ds is borrowed from dmsz
    // and must not be deleted here; this step sets its query text and does not open it.
    void SetUp() override {
        CatalogueDb::SetUp();
        ds = dmsz->products;
        ds->SetSQL(QStringLiteral("select * from zcp order by bh"));
    }
    TADOQuery *ds = nullptr;
};

TEST_F(ProductSave, NewProductInAnEmptyTable) {
    Exec("delete from zcp");
    productstore::ProductValues v = Plain(U(" 6901 "), U("牛肉饭"));
    // Set explicitly so that py matches the name; the row check below expects NRFAN beside the
    // derived qpy and digits.
    v.py = catcodes::PinyinCode(v.mc);  // what the editor shows once the name is typed
    v.mrzk.clear();
    const auto r = AddProduct(ds, v);
    ASSERT_TRUE(r.saved) << r.refusal.messages.join(U("|")).toStdString();
    EXPECT_EQ(r.code, U("000001"));
    // In SQL a null operand makes the whole concatenation null, so this one comparison also proves
    // that none of these columns is null. It covers the trimmed barcode, the derived codes, the
    // no-picture flag and the empty discount stored as 100.
    EXPECT_EQ(Scalar("select id||'|'||bh||'|'||tm||'|'||py||'|'||qpy||'|'||t9num||'|'||tmt9num||'|'||photobs||'|'||"
                     "mrzk::int from zcp"),
              U("000001|000001|6901|NRFAN|NIUROUFAN|67326|6901|无图片|100"));
    EXPECT_EQ(Count("select count(*) from zcp where photo is null"), 1);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(QueueRows("zcp", U("添加")), 0);  // sync mode 0
}

TEST_F(ProductSave, DuplicatesAreFoundTrimmedWithoutCase) {
    // An upper-case barcode is stored so that " abc1 " differs from it in both case and blanks,
    // yet must still be found.
    Exec("update zcp set tm='ABC1' where bh='000002'");
    struct Row {
        const char *tm, *mc;
        QStringList messages;
    } rows[] = {
        {" abc1 ", "新品", {U("此商品条码已经存在，请重新输入。")}},
        {"N1", " 牛肉饭", {U("此商品名称已经存在，请重新输入。该存在商品的条码：code0001")}},
    };
    for (const Row &r : rows) {
        const auto res = AddProduct(ds, Plain(U(r.tm), U(r.mc)));
        EXPECT_FALSE(res.saved);
        EXPECT_EQ(res.refusal.messages, r.messages);
        EXPECT_EQ(res.refusal.caption, U("错误"));
        // A refused save does not throw away what the user entered. The test has to cancel the
        // pending row itself before the next round can start with a new one.
        EXPECT_EQ(ds->State(), dsInsert);  // the row stays pending
        ds->Cancel();
    }
    // The ten seeded rows are still the only ones, so neither refused product reached the table.
    EXPECT_EQ(Count("select count(*) from zcp"), 10);
    // a product keeps its own barcode and name without a duplicate message
    EXPECT_TRUE(EditProduct(ds, U("000001"), U("牛肉饭")).saved);
}

TEST_F(ProductSave, PictureIsStoredWithItsFlag) {
    // The row is opened, appended and filled by hand here because the picture travels in
    // SaveInput, beside the values, and has to be set before Save.
    ds->Open();
    ds->Append();
    productstore::ProductValues v = Plain(U("P1"), U("图片饭"));
    Fill(ds, v);
    productstore::SaveInput in;
    in.values = v;
    in.hasPicture = true;
    // The explicit length of 6 is two marker bytes plus the four letters, the same number the
    // database reports for the stored picture below.
    in.jpeg = QByteArray("\xff\xd8jpeg", 6);
    ASSERT_TRUE(productstore::Save(ds, in, Session()).saved);
    EXPECT_EQ(Scalar("select photobs from zcp where tm='P1'"), U("有图片"));
    EXPECT_EQ(Scalar("select length(photo) from zcp where tm='P1'"), U("6"));
}

// The rename is followed by product code or by name, depending on the table. The rows cover the
// product as a component, as a sized component (中牛肉饭), as the set meal itself, in both halves of a
// plan, and in a note link made at another till.
TEST_F(ProductSave, RenameReachesSetMealsPlansAndNotesButNoOrderLine) {
    Insert("taocan", {{"zbh", "000009"}, {"zmc", U("可口可乐")}, {"cbh", "000001"}, {"cmc", U("牛肉饭")}, {"xh", "01"}});
    Insert("taocan", {{"zbh", "000009"}, {"zmc", U("可口可乐")}, {"cbh", "000001"}, {"cmc", U("中牛肉饭")}, {"xh", "02"}});
    Insert("taocan", {{"zbh", "000001"}, {"zmc", U("牛肉饭")}, {"cbh", "000002"}, {"cmc", U("鸡腿饭")}, {"xh", "01"}});
    Insert("taocandp2", {{"fa", "01"}, {"mca", U("大牛肉饭")}, {"mcb", U("牛肉饭")}});
    Insert("taocandp2", {{"fa", "02"}, {"mca", U("鸡腿饭")}, {"mcb", U("小牛肉饭")}});
    // 牛肉饭加蛋 merely begins with the old name and is another product. It must survive, so plan names
    // have to match whole, apart from a size prefix, and not by replacing a substring.
    Insert("taocandp2", {{"fa", "03"}, {"mca", U("牛肉饭加蛋")}, {"mcb", U("雪碧")}});
    Insert("zfsm2", {{"id", "0001"}, {"bh", "000001"}, {"mc", U("牛肉饭")}, {"zfmc", U("加蛋")}, {"pcname", "POS2"},
                     {"qr", U("已确认")}});
    // An order line keeps the name it was entered with, even while it is still 未落单.
    Insert("cp", {{"id", "x1"}, {"sx", "01"}, {"bh", "000001"}, {"mc", U("牛肉饭")}, {"qr", U("未落单")},
                  {"pcname", "POS1"}, {"rqs", "20261212"}});
    Session().SyncMode = 3;

    const auto r = EditProduct(ds, U("000001"), U("牛腩饭"));
    ASSERT_TRUE(r.saved) << r.refusal.messages.join(U("|")).toStdString();
    EXPECT_EQ(Scalar("select string_agg(cmc, ',' order by xh, cmc) from taocan where zbh='000009'"), U("牛腩饭,中牛腩饭"));
    EXPECT_EQ(Scalar("select zmc from taocan where zbh='000001'"), U("牛腩饭"));
    // 大 and 小 are kept in front of the new name, and plan 03 comes out unchanged.
    EXPECT_EQ(Scalar("select string_agg(mca||'+'||mcb, ',' order by fa) from taocandp2"),
              U("大牛腩饭+牛腩饭,鸡腿饭+小牛腩饭,牛肉饭加蛋+雪碧"));
    EXPECT_EQ(Scalar("select mc from zfsm2"), U("牛腩饭"));
    EXPECT_EQ(Scalar("select mc from cp"), U("牛肉饭"));
    // py is stored as given and not derived again from the new name, whose own initials would
    // start with NN.
    EXPECT_EQ(Scalar("select py from zcp where bh='000001'"), U("X"));
    EXPECT_EQ(QueueRows("zcp", U("修改")), 1);
    EXPECT_EQ(QueueRows("zfsm2", U("修改")), 1);
    // Three component rows and two plans changed, yet each of these tables is queued once as a
    // whole-table update, while the product and the note link are queued as single changed rows.
    EXPECT_EQ(QueueRows("taocan", U("全表更新")), 1);
    EXPECT_EQ(QueueRows("taocandp2", U("全表更新")), 1);
}

TEST_F(ProductSave, QueueRowsOnlyInModesOneAndThree) {
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        // Emptying the queue first makes each count belong to the current mode alone. The mode
        // number is also part of the barcode and name, which keeps the four products from being
        // refused as duplicates.
        Exec("delete from DataUpload");
        Session().SyncMode = mode;
        ASSERT_TRUE(AddProduct(ds, Plain(QStringLiteral("Q%1").arg(mode), QStringLiteral("q%1").arg(mode))).saved);
        EXPECT_EQ(QueueRows("zcp", U("添加")), mode == 1 || mode == 3 ? 1 : 0) << mode;
    }
}

// The product, its cascade and the queue rows form one transaction. If the update of the set meals
// fails, the product name and the note link must keep their old values too.
TEST_F(ProductSave, AFailingCascadeWritesNothing) {
    Insert("taocan", {{"zbh", "000009"}, {"zmc", U("可口可乐")}, {"cbh", "000001"}, {"cmc", U("牛肉饭")}, {"xh", "01"}});
    Insert("zfsm2", {{"id", "0001"}, {"bh", "000001"}, {"mc", U("牛肉饭")}, {"zfmc", U("加蛋")}, {"pcname", "POS1"},
                     {"qr", U("已确认")}});
    Exec("create function boom() returns trigger language plpgsql as $$ begin raise exception 'boom'; end $$");
    // A row trigger fires only when a row is really updated, which is why the matching component
    // row was inserted above. The mode is then set to 1 so that an empty queue proves a rollback
    // and not merely that queueing was off.
    Exec("create trigger boom before update on taocan for each row execute function boom()");
    Session().SyncMode = 1;
    const auto r = EditProduct(ds, U("000001"), U("牛腩饭"));
    EXPECT_FALSE(r.saved);
    // The database error does not escape as an exception and its text is not shown; the caller
    // receives a general refusal.
    EXPECT_EQ(r.refusal.messages, QStringList{U("发生错误，请重新退出操作。")});
    EXPECT_EQ(Scalar("select mc from zcp where bh='000001'"), U("牛肉饭"));
    EXPECT_EQ(Scalar("select mc from zfsm2"), U("牛肉饭"));
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
    EXPECT_EQ(ds->State(), dsEdit);  // still pending: the user may try again or leave
}

// ---------------------------------------------------------------- default notes

TEST_F(ProductSave, StagedNotesFollowTheSaveOrAreDiscarded) {
    TADOConnection *c = dm->conn;
    // An empty mc stands for a product that has not been saved yet, so no code is passed and the
    // link is staged. Link answers with an empty string on success and with a message when it
    // refuses.
    auto link = [&](const QString &till, const QString &mc, const QString &note) {
        return defaultnotes::Link(c, till, mc, mc.isEmpty() ? QString() : U("000001"), note, U("900001"), U("江南店"));
    };
    EXPECT_EQ(link("POS1", QString(), U("加蛋")), QString());
    EXPECT_EQ(link("POS1", QString(), U("加蛋")), U("加蛋 已存在，请查核。"));
    EXPECT_EQ(link("POS1", QString(), U("免冰")), QString());
    // Each entry reads as order, note code, state: 0001, 9100, 未确定. The refused second 加蛋 left no
    // row and used no number.
    EXPECT_EQ(Scalar("select string_agg(id||zfbh||qr, ',' order by id) from zfsm2"), U("00019100未确定,00029001未确定"));

    // closing without saving drops them (another till's staged links stay)
    EXPECT_EQ(link("POS2", QString(), U("加蛋")), QString());
    defaultnotes::Discard(c, "POS1");
    EXPECT_EQ(Count("select count(*) from zfsm2"), 1);

    EXPECT_EQ(link("POS1", QString(), U("少冰")), QString());
    ASSERT_TRUE(AddProduct(ds, Plain(U("N1"), U("新饭"))).saved);
    // Saving the new product gives this till's staged link the drawn code 004002 and the name 新饭,
    // and marks it 已确认.
    EXPECT_EQ(Scalar("select bh||mc||qr from zfsm2 where pcname='POS1'"), U("004002新饭已确认"));
    // The other till's link must stay staged and unnamed. Without coalesce a null name would turn
    // the whole result into null.
    EXPECT_EQ(Scalar("select coalesce(mc,'')||qr from zfsm2 where pcname='POS2'"), U("未确定"));
}

TEST_F(ProductSave, TenNotesPerProductAndTill) {
    // Eleven notes are created, one more than the limit, with codes 9200 to 9210, so that the last
    // attempt fails on the limit and not on a missing note.
    for (int i = 0; i < 11; ++i)
        Insert("zfsm", {{"id", QStringLiteral("%1").arg(10 + i, 4, 10, QLatin1Char('0'))},
                        {"bh", QString::number(9200 + i)}, {"zfmc", QStringLiteral("n%1").arg(i)}, {"js", 0}});
    // Both tills fill up to ten for the same product, twenty links in all, which works only if the
    // limit is counted per till.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(defaultnotes::Link(dm->conn, "POS1", U("牛肉饭"), U("000001"), QStringLiteral("n%1").arg(i), "", ""),
                  QString());
        ASSERT_EQ(defaultnotes::Link(dm->conn, "POS2", U("牛肉饭"), U("000001"), QStringLiteral("n%1").arg(i), "", ""),
                  QString());
    }
    EXPECT_EQ(defaultnotes::Link(dm->conn, "POS1", U("牛肉饭"), U("000001"), U("n10"), "", ""),
              U("单个商品关联的做法备注上限是10个，不能再添加了。"));
    // Link numbers also run per till: after twenty links POS1 has reached 0010. The zero padding
    // lets a text maximum find the highest number.
    EXPECT_EQ(Scalar("select max(id) from zfsm2 where pcname='POS1'"), U("0010"));
    // the delete cell removes exactly one link, kept gone
    defaultnotes::Remove(dm->conn, "POS1", U("牛肉饭"), U("0003"), U("9202"));
    // Order 0003 with code 9202 is the link made for n2. The other till holds the same pair for
    // the same product, so its count of ten proves that the till is part of the match.
    EXPECT_EQ(Count("select count(*) from zfsm2 where pcname='POS1'"), 9);
    EXPECT_EQ(Count("select count(*) from zfsm2 where pcname='POS2'"), 10);
}

// ---------------------------------------------------------------- two tills

TEST_F(ProductSave, TwoTillsSavingAtOnceDrawDistinctCodes) {
    const QString conn = testdb::ConnectionString(dbName);
    std::atomic<int> refused{0};
    auto till = [&](const QString &name) {
        // Each thread has its own named connection, session and query, so the saves really meet in
        // the database and share no state in the program except the counter.
        TADOConnection c(QStringLiteral("race") + name);
        c.ConnectionString = conn;
        c.Open();
        TillSession s;
        s.TillName = name;
        s.SyncMode = 1;
        TADOQuery q(&c);
        // A query that returns no rows still supplies the columns needed to append, without
        // loading the products.
        q.SetSQL(QStringLiteral("select * from zcp where false"));
        q.Open();
        for (int i = 0; i < 100; ++i) {
            q.Append();
            // The till's name is part of each barcode and product name, so no save can be refused
            // as a duplicate; a refusal would point to a clash over the numbering.
            productstore::ProductValues v = Plain(name + QString::number(i), name + U("饭") + QString::number(i));
            Fill(&q, v);
            productstore::SaveInput in;
            in.values = v;
            if (!productstore::Save(&q, in, s).saved) {
                ++refused;
                // The failed row is still pending and has to be dropped before the next Append.
                q.Cancel();
            }
        }
    };
    std::thread a([&] { till(QStringLiteral("A")); });
    std::thread b([&] { till(QStringLiteral("B")); });
    a.join();
    b.join();
    EXPECT_EQ(refused.load(), 0);
    // Ten seeded products plus two tills with 100 each. An equal number of distinct positions
    // shows that no position was drawn twice, and the queue holds one row for each of the 200
    // saves.
    EXPECT_EQ(Count("select count(*) from zcp"), 210);
    EXPECT_EQ(Count("select count(distinct id) from zcp"), 210);
    EXPECT_EQ(Count("select count(*) from DataUpload where TableName='zcp'"), 200);
}

}  // namespace
