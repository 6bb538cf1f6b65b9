// Saves of the category, statistics-category and cooking-note dialogs.
#include <gtest/gtest.h>

#include <thread>

#include "catalogue/CategoryStore.h"
#include "catalogue/CatalogueFixture.h"

namespace {

using categorystore::Kind;
using categorystore::Outcome;

// Fixture for the three dialogs' saves. It opens one dataset per table, and its helpers put that
// dataset into insert or edit state before calling Save, because Save finishes a pending row and
// does not start one. A refused save leaves the row pending, so a test that goes on with the same
// dataset has to call Cancel first.
class CategorySave : public CatalogueDb {
protected:
    void SetUp() override {
        CatalogueDb::SetUp();
        bm = dmsz->orderCategories;
        tjbm = dmsz->statisticsCategories;
        zfsm = dmsz->cookingNotes;
        bm->SetSQL(QStringLiteral("select * from bm order by bh"));
        tjbm->SetSQL(QStringLiteral("select * from tjbm order by bh"));
        zfsm->SetSQL(QStringLiteral("select * from zfsm order by id"));
        bm->Open();
        tjbm->Open();
        zfsm->Open();
    }
    // The two empty strings stand where Rename passes the existing code and old name, so empty
    // values mean a new row whose code Save has to find itself.
    Outcome AddCategory(TADOQuery *ds, Kind kind, const QString &name) {
        ds->Append();
        ds->SetFieldValue(QStringLiteral("sl"), 0);
        ds->SetFieldValue(QStringLiteral("fdid"), Session().StoreId);
        return categorystore::Save(ds, kind, QString(), QString(), name, Session());
    }
    // The old name is read from the located row before Edit and trimmed, so Save can compare it
    // with the new one. The name column differs by kind, while the code column is bh in both
    // tables.
    Outcome Rename(TADOQuery *ds, Kind kind, const QString &code, const QString &newName) {
        EXPECT_TRUE(ds->Locate(QStringLiteral("bh"), code));
        const QString old = ds->FieldByName(kind == Kind::Category ? "bm" : "tjbm").AsString().trimmed();
        ds->Edit();
        return categorystore::Save(ds, kind, code, old, newName, Session());
    }
    // Only the prefix 9 is set on the new row; Save completes the note's code from it. The
    // surcharge goes in as text, so the tests can pass malformed numbers.
    Outcome AddNote(const QString &name, const QString &js) {
        zfsm->Append();
        zfsm->SetFieldValue(QStringLiteral("bh"), QStringLiteral("9"));
        return notestore::Save(zfsm, QString(), QString(), name, U("一般做法"), js, Session());
    }
    TADOQuery *bm = nullptr, *tjbm = nullptr, *zfsm = nullptr;
};

TEST_F(CategorySave, NewCategoriesTakeTheLowestFreeCode) {
    // The blanks around the name are trimmed before it is stored, as the next check shows.
    EXPECT_EQ(AddCategory(bm, Kind::Category, U(" 面包 ")).state, Outcome::Saved);
    EXPECT_EQ(Scalar("select bm from bm where bh='06'"), U("面包"));
    // This opens a gap below the highest code. The next category must take 03 and not 07, and
    // since the test does not refresh the open dataset, a list of codes read earlier would miss
    // the gap.
    Exec("delete from bm where bh='03'");
    EXPECT_EQ(AddCategory(bm, Kind::Category, U("凉菜")).state, Outcome::Saved);
    EXPECT_EQ(Scalar("select bm from bm where bh='03'"), U("凉菜"));
    // Statistics categories are numbered on their own: 05 is the lowest free code here although
    // order categories already reach 06.
    EXPECT_EQ(AddCategory(tjbm, Kind::StatCategory, U("水果")).state, Outcome::Saved);
    EXPECT_EQ(Scalar("select tjbm from tjbm where bh='05'"), U("水果"));
}

// A missing name is reported under 信息 and a duplicate under 错误, with wording that depends on the
// kind. The leading blank in " 饭食" shows that the duplicate check works on the trimmed name.
TEST_F(CategorySave, Refusals) {
    struct Row {
        Kind kind;
        const char *name, *message, *caption;
    } rows[] = {
        {Kind::Category, "  ", "必须填写商品部门。", "信息"},
        {Kind::StatCategory, "", "必须填写商品统计部门。", "信息"},
        {Kind::Category, " 饭食", "此商品部门分类已经存在", "错误"},
        {Kind::StatCategory, "粉面", "此商品统计部门分类已经存在", "错误"},
    };
    for (const Row &r : rows) {
        TADOQuery *ds = r.kind == Kind::Category ? bm : tjbm;
        const Outcome o = AddCategory(ds, r.kind, U(r.name));
        EXPECT_EQ(o.state, Outcome::Refused);
        EXPECT_EQ(o.message, U(r.message));
        EXPECT_EQ(o.caption, U(r.caption));
        EXPECT_EQ(ds->State(), dsInsert);
        ds->Cancel();
    }
    // Fills the codes 01 to 99, leaving those already present alone, so that no two-digit code is
    // free. The save is then refused with the missing-code message, and the 100 rows counted are
    // these 99 plus one whose code lies outside that range.
    Exec("insert into bm (bh,bm) select lpad(n::text,2,'0'), 'c'||n from generate_series(1,99) n on conflict do nothing");
    bm->Refresh();
    const Outcome full = AddCategory(bm, Kind::Category, U("满了"));
    EXPECT_EQ(full.message, U("必须填写编号。"));
    EXPECT_EQ(Count("select count(*) from bm"), 100);
}

// Products and order lines hold the category name as text, so a rename must rewrite products,
// while a line already in cp keeps the name it was ordered under.
TEST_F(CategorySave, RenameReachesProductsOnly) {
    Insert("cp", {{"id", "x1"}, {"sx", "01"}, {"mc", U("饺子")}, {"bm", U("小食")}, {"qr", U("未落单")}});
    // Together with the next update this puts the old name into all four statistics columns across
    // two products. Product 000001 keeps 厨部 in the first, which shows that only matching columns
    // are rewritten.
    Exec("update zcp set tjbm2=:t, tjbm3=:t, tjbm4=:t where bh='000001'", {{"t", U("粉面")}});
    Exec("update zcp set tjbm1=:t where bh='002000'", {{"t", U("粉面")}});
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        Exec("delete from DataUpload");
        Session().SyncMode = mode;
        // A different name per pass keeps it a real rename; repeating the same name would return
        // Unchanged and queue nothing.
        const QString name = QStringLiteral("点心%1").arg(mode);
        const Outcome o = Rename(bm, Kind::Category, "04", name);
        EXPECT_EQ(o.state, Outcome::Saved);
        EXPECT_TRUE(o.renamed);
        EXPECT_EQ(Scalar("select bm from zcp where bh='003000'"), name);
        // Modes 1 and 3 queue uploads, 0 and 2 do not. The category row is queued under its own
        // code, the product changes as a single whole-table entry.
        const int queued = mode == 1 || mode == 3 ? 1 : 0;
        EXPECT_EQ(QueueRows("bm", U("修改")), queued);
        EXPECT_EQ(Scalar("select count(*) from DataUpload where TableName='bm' and bh='04'"), QString::number(queued));
        EXPECT_EQ(QueueRows("zcp", U("全表更新")), queued);
    }
    EXPECT_EQ(Scalar("select bm from cp"), U("小食"));

    ASSERT_EQ(Rename(tjbm, Kind::StatCategory, "03", U("面食")).state, Outcome::Saved);
    EXPECT_EQ(Scalar("select tjbm1||tjbm2||tjbm3||tjbm4 from zcp where bh='000001'"), U("厨部面食面食面食"));
    EXPECT_EQ(Scalar("select tjbm1 from zcp where bh='002000'"), U("面食"));
    // Order category 03 has the same name as the renamed statistics category and must not follow
    // it.
    EXPECT_EQ(Scalar("select bm from bm where bh='03'"), U("粉面"));
}

// Mode 1 would queue a real change, so the empty queue proves that Save stopped early. It also
// takes the dataset out of edit state, so no Cancel is needed.
TEST_F(CategorySave, UnchangedEditWritesNothing) {
    Session().SyncMode = 1;
    const Outcome o = Rename(bm, Kind::Category, "04", U("小食"));
    EXPECT_EQ(o.state, Outcome::Unchanged);
    EXPECT_EQ(bm->State(), dsBrowse);
    EXPECT_EQ(Count("select count(*) from DataUpload"), 0);
}

TEST_F(CategorySave, NoteCodesOrdersAndChecks) {
    const Outcome o = AddNote(U("加辣"), U("0"));
    ASSERT_EQ(o.state, Outcome::Saved) << o.message.toStdString();
    EXPECT_EQ(Scalar("select id||bh||zfbm||js::int from zfsm where zfmc=:m", {{"m", U("加辣")}}), U("00059101一般做法0"));
    struct Row {
        const char *name, *js, *message;
        bool surcharge;
    } rows[] = {
        {"", "0", "必须填写做法备注。", false},
        {"走葱", "", "必须填写加收价格。如不用加收请填0。", true},
        {"走葱", "-1", "加收价格必须大于零。", true},
        {"走葱", "1.2.3", "加收价格必须为数字。", true},
        {"免冰", "0", "此做法备注名称已经存在，请重新输入。", false},
    };
    // Zero is a valid surcharge, as the save above shows. The flag is set just for the three
    // surcharge errors, so the dialog can tell which field to return to.
    for (const Row &r : rows) {
        const Outcome x = AddNote(U(r.name), U(r.js));
        EXPECT_EQ(x.message, U(r.message));
        EXPECT_EQ(x.focusSurcharge, r.surcharge) << r.message;
        zfsm->Cancel();
    }
    // an unchanged edit is written and queued again
    Session().SyncMode = 3;
    ASSERT_TRUE(zfsm->Locate("bh", "9003"));
    zfsm->Edit();
    EXPECT_EQ(notestore::Save(zfsm, "9003", U("加冰"), U("加冰"), U("一般做法"), "0", Session()).state, Outcome::Saved);
    EXPECT_EQ(QueueRows("zfsm", U("修改")), 1);
}

// The default note holds a copy of the note's name, found through its code 9003. It is rewritten
// although its pcname is another till, and the table is queued as one whole-table entry.
TEST_F(CategorySave, NoteRenameReachesDefaultNotesNotOrderLines) {
    Insert("zfsm2", {{"id", "0001"}, {"mc", U("牛肉饭")}, {"zfbh", "9003"}, {"zfmc", U("加冰")}, {"pcname", "POS2"}});
    Session().SyncMode = 1;
    ASSERT_TRUE(zfsm->Locate("bh", "9003"));
    zfsm->Edit();
    const Outcome o = notestore::Save(zfsm, "9003", U("加冰"), U("多冰"), U("一般做法"), "0.5", Session());
    ASSERT_EQ(o.state, Outcome::Saved);
    EXPECT_TRUE(o.renamed);
    EXPECT_EQ(Scalar("select zfmc from zfsm2"), U("多冰"));
    EXPECT_EQ(QueueRows("zfsm2", U("全表更新")), 1);
}

// Two threads add 20 categories apiece over separate connections. Neither refreshes its dataset,
// so a code chosen from rows already loaded would clash with the other till's. The total of 47 is
// the 7 rows present at the start plus 40.
TEST_F(CategorySave, TwoTillsAddingCategoriesAtOnce) {
    const QString connText = testdb::ConnectionString(dbName);
    std::atomic<int> refused{0};
    auto till = [&](const QString &name) {
        TADOConnection c(QStringLiteral("cat") + name);
        c.ConnectionString = connText;
        c.Open();
        TillSession s;
        s.TillName = name;
        TADOQuery q(&c);
        q.SetSQL(QStringLiteral("select * from bm"));
        q.Open();
        for (int i = 0; i < 20; ++i) {
            q.Append();
            if (categorystore::Save(&q, Kind::Category, QString(), QString(), name + QString::number(i), s).state !=
                Outcome::Saved) {
                // Counted and not asserted here, so the loop runs on; the counter is atomic
                // because both threads raise it. Cancel clears the pending row for the next
                // Append.
                ++refused;
                q.Cancel();
            }
        }
    };
    std::thread a([&] { till(QStringLiteral("A")); });
    std::thread b([&] { till(QStringLiteral("B")); });
    a.join();
    b.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(Count("select count(*) from bm"), 47);
}

}  // namespace
