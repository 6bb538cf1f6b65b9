// Cooking notes of lines, the full reduction, merging equal lines and the
// A+B combination saving of the open order.
#include <gtest/gtest.h>

#include <array>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "order/OrderFigures.h"
#include "order/OrderFixture.h"
#include "order/OpenOrder.h"
#include "support/ModalScript.h"

namespace {
// Tests compare just this start of the error box, so the reason that follows it may vary.
const QString kError = QStringLiteral("发生错误！请重新操作...\r\n错误原因:");
}

// ---------------------------------------------------------------- cooking notes

class NotesTest : public OrderTest {
protected:
    void SetUp() override {
        OrderTest::SetUp();
        Line("01", "100001", QStringLiteral("汉堡"), 10);
        Line("02", "100002", QStringLiteral("可乐"), 5);
    }
    // Reads one column of one note, picked by line number sx and note number zfsx within this
    // till's open order. The column name is spliced in, so it has to be a literal from the test.
    QString NoteCol(const QString &sx, const QString &zfsx, const QString &col) {
        return Scalar(QStringLiteral("select %1 from cpzfsm where sx=:sx and zfsx=:zfsx and qr='未落单' and "
                                     "pcname='POS1' and rqs='20261212'").arg(col),
                      {{"sx", sx}, {"zfsx", zfsx}});
    }
    // Counts by line number alone, whatever the status, till or date, so a note written under a
    // wrong till would still show up in the count.
    int Notes(const QString &sx) {
        return Count(QStringLiteral("select count(*) from cpzfsm where sx=:sx"), {{"sx", sx}});
    }
};

TEST_F(NotesTest, PredefinedAndFreeNotes) {
    ModalScript script;
    AddCpzfsm(QStringLiteral(" 加蛋 "), QStringLiteral("01"), 3, false);  // seeded note, surcharge 2
    // The 5 passed here is not kept: a note that is not predefined is stored under 9000 with
    // quantity 1 and no amount. The predefined one above keeps its quantity, 3 x 2 = 6, and loses
    // the blanks around its text.
    AddCpzfsm(QStringLiteral("不要葱"), QStringLiteral("01"), 5, false);
    EXPECT_TRUE(script.Texts().isEmpty());

    struct Want {
        const char *zfsx, *zfbh, *zf, *zfsl, *zfje, *zfdj;
    } want[] = {{"01", "9100", "加蛋", "3", "6", "6"}, {"02", "9000", "不要葱", "1", "0", "0"}};
    for (const Want &w : want) {
        SCOPED_TRACE(w.zfsx);
        const QString z = QString::fromLatin1(w.zfsx);
        EXPECT_EQ(NoteCol("01", z, "zfbh"), QString::fromLatin1(w.zfbh));
        EXPECT_EQ(NoteCol("01", z, "zf"), QString::fromUtf8(w.zf));
        EXPECT_EQ(NoteCol("01", z, "zfsl"), QString::fromLatin1(w.zfsl));
        // Amounts are compared as numbers, so that 6 and 6.00 count as equal whatever scale the
        // column prints.
        EXPECT_EQ(NoteCol("01", z, "zfje").toDouble(), QString::fromLatin1(w.zfje).toDouble());
        EXPECT_EQ(NoteCol("01", z, "zfdj").toDouble(), QString::fromLatin1(w.zfdj).toDouble());
        EXPECT_EQ(NoteCol("01", z, "bh"), QStringLiteral("100001"));
        EXPECT_EQ(NoteCol("01", z, "mc"), QStringLiteral("汉堡"));
        EXPECT_EQ(NoteCol("01", z, "dh"), QString());
        EXPECT_EQ(NoteCol("01", z, "fdid"), QStringLiteral("900001"));
    }
    // The grid holds the line's notes, on the new one.
    TADODataSet *grid = dm->orderLineNotes;
    EXPECT_EQ(grid->RecordCount(), 2);
    // No record is selected by the test, so this checks where the call itself left the cursor: on
    // note 02, the one added last.
    EXPECT_EQ(grid->FieldByName(QStringLiteral("zfsx")).AsString(), QStringLiteral("02"));

    // In a batch the grid is left alone.
    AddCpzfsm(QStringLiteral("加蛋"), QStringLiteral("02"), 1, true);
    EXPECT_EQ(grid->RecordCount(), 2);
    EXPECT_EQ(NoteCol("02", "01", "zf"), QStringLiteral("加蛋"));
}

TEST_F(NotesTest, NumberingCountsOnPastNineAndStopsAtNinetyNine) {
    // Fills 01 to 09, so that the next call has to step to 10, the first number without a leading
    // zero.
    for (int i = 1; i <= 9; ++i) AddCpzfsm(QStringLiteral("备注%1").arg(i), QStringLiteral("01"), 1, true);
    AddCpzfsm(QStringLiteral("第十个"), QStringLiteral("01"), 1, true);
    EXPECT_EQ(NoteCol("01", "10", "zf"), QStringLiteral("第十个"));
    // Another line starts at 01 again.
    AddCpzfsm(QStringLiteral("少冰"), QStringLiteral("02"), 1, true);
    EXPECT_EQ(NoteCol("02", "01", "zf"), QStringLiteral("少冰"));

    // Takes the line from 10 notes to 99 directly in the table instead of through 89 further
    // calls. The numbers are cast to text because lpad pads strings.
    Exec(QStringLiteral("insert into cpzfsm (sx,zfsx,zf,qr,pcname,rqs) "
                        "select '01', lpad(n::text,2,'0'), 'x', '未落单', 'POS1', '20261212' "
                        "from generate_series(11,99) n"));
    ModalScript script;
    AddCpzfsm(QStringLiteral("第一百个"), QStringLiteral("01"), 1, false);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("超出点菜数量，请重新下单。")});
    // The refused note leaves no row behind: 10 added by calls plus 89 inserted above make 99, the
    // last number that fits two digits.
    EXPECT_EQ(Notes("01"), 99);
}

TEST_F(NotesTest, NothingForEmptyArgumentsAndAnErrorBoxForTooLongText) {
    ModalScript script;
    // A blank note and a blank line number are both dropped silently, with neither a message nor a
    // row. Both arguments hold spaces instead of nothing, which shows that they are trimmed before
    // the check.
    AddCpzfsm(QStringLiteral("  "), QStringLiteral("01"), 1, false);
    AddCpzfsm(QStringLiteral("加蛋"), QStringLiteral(" "), 1, false);
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_EQ(Notes("01"), 0);

    // 22 bytes: more than the note text holds
    AddCpzfsm(QStringLiteral("不要葱不要香菜不要辣椒"), QStringLiteral("01"), 1, false);
    // An ASSERT, not an EXPECT, since first() on an empty list would be undefined when no box came
    // up.
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts().first().startsWith(kError)) << script.Texts().first().toStdString();
    EXPECT_EQ(Notes("01"), 0);
}

// ---------------------------------------------------------------- full reduction

class FullReductionTest : public OrderTest {
protected:
    // Writes one reduction tier: each full mje takes mjje off. The amounts are QVariant so that a
    // case can store SQL null by passing an invalid one. An existing tier of the same id is
    // replaced.
    void Tier(const char *id, int active, const QVariant &mje, const QVariant &mjje) {
        Exec(QStringLiteral("delete from yxsz where id=:id"), {{"id", QString::fromLatin1(id)}});
        Exec(QStringLiteral("insert into yxsz (id,mj,mje,mjje) values (:id,:mj,:mje,:mjje)"),
             {{"id", QString::fromLatin1(id)}, {"mj", active}, {"mje", mje}, {"mjje", mjje}});
    }
};

// Each tier takes as many whole steps as fit, and the lower tiers work on what is left. For 1250,
// the 1000 tier gives 100 and leaves 250, the 500 tier does not fit, and the 100 tier gives 2 x
// 10, in total 120. Where the 1000 tier has an empty reduction it takes nothing from the base, so
// the 100 tier sees all 1250 and gives 12 x 10.
TEST_F(FullReductionTest, TiersStackFromTheHighestThreshold) {
    const QVariant none;
    struct Case {
        const char *what;
        double base;
        QVector<std::tuple<const char *, int, QVariant, QVariant>> tiers;
        double want;
    } cases[] = {
        {"1250 over three tiers", 1250, {{"01", 1, 100, 10}, {"02", 1, 500, 50}, {"03", 1, 1000, 100}}, 120},
        {"exactly one step", 100, {{"01", 1, 100, 10}}, 10},
        {"a fen short", 99.99, {{"01", 1, 100, 10}}, 0},
        {"three steps of the only tier", 350, {{"01", 1, 100, 10}}, 30},
        {"inactive tier", 1250, {{"01", 1, 100, 10}, {"03", 0, 1000, 100}}, 120},
        {"empty threshold or reduction", 1250, {{"01", 1, 100, 10}, {"02", 1, none, 50}, {"03", 1, 1000, none}}, 120},
        {"threshold 0 is no tier", 250, {{"01", 1, 100, 10}, {"02", 1, 0, 5}}, 20},
        {"negative threshold is no tier", 250, {{"01", 1, 100, 10}, {"02", 1, -50, 5}}, 20},
        {"reductions keep their fen", 300, {{"01", 1, 100, 2.55}}, 7.65},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Tiers add up, so a row left from the case before, or seeded with the database, would
        // change the sum. The order is emptied as well because every case inserts its line under
        // the same number and id.
        Exec(QStringLiteral("delete from yxsz"));
        Exec(QStringLiteral("delete from cp"));
        for (const auto &[id, on, mje, mjje] : c.tiers) Tier(id, on, mje, mjje);
        Line("01", "100001", QStringLiteral("整单"), c.base);
        // Compared with a tolerance because 3 x 2.55 has no exact binary form.
        EXPECT_NEAR(CalcFullReduction(), c.want, 1e-9);
    }
}

TEST_F(FullReductionTest, DiscountedLinesAndTheComboSaving) {
    Tier("01", 1, 100, 10);
    Line("01", "100001", QStringLiteral("汉堡"), 150);
    Line("02", "100002", QStringLiteral("可乐"), 100, {{"zkcz", QStringLiteral("会员折扣")}, {"js", 5}, {"dbjs", 2}});
    // default: only lines without a discount operation count
    EXPECT_EQ(CalcFullReduction(), 10);
    // Lets the discounted line in as well. Its surcharges count too: 150 + 100 + 5 + 2 = 257,
    // which holds two steps of 100 instead of the one in 150.
    Option(QStringLiteral("zkmj"), QStringLiteral("全部商品参与满减"));
    EXPECT_EQ(CalcFullReduction(), 20);  // 257
    // The combination saving comes off the base: 257 - 60 = 197.
    Exec(QStringLiteral("insert into taocandp2 (fa,mca,mcb,tcje) values ('01','汉堡','可乐',190)"));
    // The saving of 60 comes from the unit prices alone, 150 + 100 - 190; the surcharges of 7 are
    // in the base but not in the saving.
    EXPECT_EQ(CalcFullReduction(), 10);
    // A saving larger than the counted lines (150 - 200) gives nothing.
    Exec(QStringLiteral("update taocandp2 set tcje=50"));
    // The cola leaves the base again, but it still pairs with the burger, so the saving is 150 +
    // 100 - 50 = 200 against a base of 150.
    Option(QStringLiteral("zkmj"), QStringLiteral("折扣商品不参与满减"));
    EXPECT_EQ(CalcFullReduction(), 0);
}

// ---------------------------------------------------------------- merging

class MergeTest : public OrderTest {
protected:
    // Inserts a note row directly, with a fixed amount of 1, and leaves the line itself alone; a
    // test that wants a surcharge on the line sets js there.
    void Note(const QString &sx, const QString &zfsx, const QString &zf) {
        Exec(QStringLiteral("insert into cpzfsm (sx,zfsx,zf,zfje,qr,pcname,rqs) values (:sx,:zfsx,:zf,1,'未落单','POS1','20261212')"),
             {{"sx", sx}, {"zfsx", zfsx}, {"zf", zf}});
    }
    // Sums up the open order as sx:gg:sl in line order, so one comparison covers which lines
    // survived and their quantities. An empty gg shows as two colons, as in 01::2. Without
    // coalesce a null gg would make the whole piece null, and string_agg would skip that line
    // unnoticed.
    QString Lines() {
        return Scalar(QStringLiteral("select string_agg(sx||':'||coalesce(gg,'')||':'||sl::text, ' ' order by sx) from cp "
                                     "where qr='未落单' and pcname='POS1' and rqs='20261212'"));
    }
};

TEST_F(MergeTest, EqualLinesFoldIntoTheFirstWithTheirSurcharges) {
    Product("100001", QStringLiteral("汉堡"), 10);
    const QVariantMap noted{{"sm", QStringLiteral("加辣")}, {"js", 1}, {"dbjs", 0.5}, {"xsfs", QStringLiteral("打包")}};
    Line("01", "100001", QStringLiteral("汉堡"), 10, noted);
    QVariantMap two = noted;
    two["sl"] = 2.0;
    two["fs"] = 2;
    Line("02", "100001", QStringLiteral("汉堡"), 10, two);
    Line("03", "100001", QStringLiteral("汉堡"), 10, noted);
    Note("01", "01", QStringLiteral("加辣"));
    Note("02", "01", QStringLiteral("加辣"));
    Note("03", "01", QStringLiteral("加辣"));
    // another till's line of the same product is not touched
    Line("02", "100001", QStringLiteral("汉堡"), 10, {{"id", "POS2-02"}, {"pcname", "POS2"}, {"sm", QStringLiteral("加辣")}});

    MergeSameCpLines();

    EXPECT_EQ(OpenLineCount(), 1);
    EXPECT_EQ(Num("01", "sl"), 4);
    EXPECT_EQ(Num("01", "fs"), 4);
    EXPECT_EQ(Num("01", "js"), 3);
    EXPECT_EQ(Num("01", "dbjs"), 1.5);
    EXPECT_EQ(Num("01", "jg"), 40);  // the refresh reprices the keeper
    // the removed lines' notes go with them
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(sx,',') from cpzfsm")), QStringLiteral("01"));
    // The other till's line shares number 02 with a line that was folded away, so removing by line
    // number without the till would have taken it too.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from cp where pcname='POS2'")), 1);
    EXPECT_EQ(screen::MainLabel("lineCount"), QStringLiteral("1"));
    // 40 for the goods plus the summed surcharges of 3 and 1.5.
    EXPECT_EQ(screen::MainLabel("orderTotal"), QStringLiteral("44.5"));
}

TEST_F(MergeTest, OnlyLinesEqualToTheProductsFirstLineMerge) {
    Product("100001", QStringLiteral("奶茶"), 10, {{"ggfs", QStringLiteral("大中小")}, {"jgd", 12}});
    const QString mid = QStringLiteral("中"), big = QStringLiteral("大");
    Line("01", "100001", QStringLiteral("奶茶"), 10, {{"gg", mid}, {"ggfs", QStringLiteral("大中小")}});
    Line("02", "100001", QStringLiteral("奶茶"), 12, {{"gg", big}, {"ggfs", QStringLiteral("大中小")}});
    Line("03", "100001", QStringLiteral("奶茶"), 10, {{"gg", mid}, {"ggfs", QStringLiteral("大中小")}});
    Line("04", "100001", QStringLiteral("奶茶"), 12, {{"gg", big}, {"ggfs", QStringLiteral("大中小")}});
    MergeSameCpLines();
    EXPECT_EQ(Lines(), QStringLiteral("01:中:2 02:大:1 04:大:1"));
}

TEST_F(MergeTest, LinesThatDifferOrMustStayApartAreLeftAlone) {
    Product("100001", QStringLiteral("汉堡"), 10);
    Product("100002", QStringLiteral("大虾"), 50, {{"ggfs", QStringLiteral("称重")}});
    Product("100003", QStringLiteral("双人餐"), 30);
    Exec(QStringLiteral("insert into taocan (zbh,zmc,cbh,cmc,xh,sl,dj) values ('100003','双人餐','100001','汉堡','01',1,0)"));
    Line("01", "100001", QStringLiteral("汉堡"), 10, {{"zcsc", QStringLiteral("已送厨")}});
    Line("02", "100001", QStringLiteral("汉堡"), 10);
    Line("03", "100001", QStringLiteral("汉堡"), 10, {{"xsfs", QStringLiteral("打包")}});
    Line("04", "100001", QStringLiteral("汉堡"), 10, {{"zk", "8"}});
    // Weighed goods: each line is a weighing of its own, so 0.5 and 0.7 must not become one line
    // of 1.2.
    Line("05", "100002", QStringLiteral("大虾"), 50, {{"ggfs", QStringLiteral("称重")}, {"sl", 0.5}});
    Line("06", "100002", QStringLiteral("大虾"), 50, {{"ggfs", QStringLiteral("称重")}, {"sl", 0.7}});
    Line("07", "100003", QStringLiteral("双人餐"), 30);
    Line("08", "100003", QStringLiteral("双人餐"), 30);
    const QString before = Lines();
    // Blanked so that the 8 expected below can come from this merge call alone and not from an
    // earlier refresh.
    screen::SetMainLabel("lineCount", QString());
    MergeSameCpLines();
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(screen::MainLabel("lineCount"), QStringLiteral("8"));  // the figures are refreshed all the same
}

// Folding keeps every line's amount: a line of the product at another unit
// price, or priced another way, stays a line of its own and the total stays.
TEST_F(MergeTest, LinesPricedOtherwiseAreNeverFolded) {
    Product("100001", QStringLiteral("汉堡"), 15.5);
    // Marks a price as set by hand. With these two columns changed, a line stays apart even when
    // its dj is the same 15.5 as its neighbours'.
    const QVariantMap hand{{"zkxgdj", QStringLiteral("已改单价")}, {"zkcz", QStringLiteral("修改单价")}};
    struct Case {
        const char *name;
        double dj;
        QVariantMap second;  // the second line besides its price
        QString after;
    } cases[] = {
        {"repriced by hand", 10, hand, "01::2 02::1"},
        {"the same price set by hand", 15.5, hand, "01::2 02::1"},
        {"ordered at another price", 15.5, {{"dj3", 12.0}}, "01::2 02::1"},
        {"alike", 15.5, {}, "01::3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("delete from cp"));
        Line("01", "100001", QStringLiteral("汉堡"), 15.5);
        Line("02", "100001", QStringLiteral("汉堡"), c.dj, c.second);
        Line("03", "100001", QStringLiteral("汉堡"), 15.5);
        // Computes the total of the unmerged lines first. The merge refreshes the same label, so
        // the text has to be copied before it runs; in the first case it stands for 15.5 + 10 +
        // 15.5 = 41 both times.
        RefreshOrderSummary();
        const QString total = screen::MainLabel("orderTotal");
        MergeSameCpLines();
        EXPECT_EQ(Lines(), c.after);
        EXPECT_EQ(screen::MainLabel("orderTotal"), total);
    }
}

TEST_F(MergeTest, SetMealComponentsAreNotFoldedIntoALineOfTheirName) {
    Product("100001", QStringLiteral("可乐"), 5);
    Line("01", "100001", QStringLiteral("可乐"), 5);
    Line("02", "100009", QStringLiteral("套餐A"), 20);
    Line("03", "100001", QStringLiteral("可乐"), 0, {{"taocan", "02"}});
    Line("04", "100001", QStringLiteral("可乐"), 5);
    MergeSameCpLines();
    EXPECT_EQ(Lines(), QStringLiteral("01::2 02::1 03::1"));
}

// ---------------------------------------------------------------- combination saving

class ComboTest : public OrderTest {
protected:
    // One order line of a case. The rate zk is text, as in the table, where empty means no
    // discount; rqs defaults to the order's own date, so a case gives it just to place a line on
    // another day.
    struct L {
        const char *mc;
        double dj;
        int fs;
        const char *zk;
        const char *rqs = "20261212";
    };
    // One combination: item A and item B, each with a spec that may be empty, sold together for
    // tcje. The saving of a pair is the price of A plus that of B less tcje.
    struct Plan {
        const char *fa, *mca, *mcagg, *mcb, *mcbgg;
        double tcje;
    };
    // Replaces the whole order and all plans, so cases don't build on each other. Every line gets
    // the same product number 100001, whatever its name, which means plans can find their items by
    // mc alone.
    void Fill(const QVector<L> &lines, const QVector<Plan> &plans) {
        Exec(QStringLiteral("delete from cp"));
        Exec(QStringLiteral("delete from taocandp2"));
        int n = 0;
        for (const L &l : lines)
            Line(QStringLiteral("%1").arg(++n, 2, 10, QLatin1Char('0')), "100001", QString::fromUtf8(l.mc), l.dj,
                 {{"fs", l.fs}, {"sl", double(l.fs)}, {"zk", QString::fromLatin1(l.zk)}, {"rqs", QString::fromLatin1(l.rqs)}});
        for (const Plan &p : plans)
            Exec(QStringLiteral("insert into taocandp2 (fa,mca,mcagg,mcb,mcbgg,tcje,jsje) values (:fa,:mca,:ag,:mcb,:bg,:tcje,0)"),
                 {{"fa", QString::fromLatin1(p.fa)}, {"mca", QString::fromUtf8(p.mca)}, {"ag", QString::fromUtf8(p.mcagg)},
                  {"mcb", QString::fromUtf8(p.mcb)}, {"bg", QString::fromUtf8(p.mcbgg)}, {"tcje", p.tcje}});
    }
};

// Plans are served by descending price. With one burger, the 25 plan takes it and saves 15 + 12 -
// 25 = 2, leaving the 20 plan without a partner; with two burgers the 20 plan adds 15 + 8 - 20 =
// 3, so the list reads 02,01. A plan dearer than its items is still applied and gives 15 + 8 - 30
// = -7.
TEST_F(ComboTest, SavingInEveryMode) {
    // The plan most cases use: a burger at 15 and a cola at 8 for 20 save 3.
    const Plan burgerCola{"01", "汉堡", "", "可乐", "", 20};
    struct Want {
        double saving;
        const char *list;  // the match list; empty when nothing pairs
    };
    using W3 = std::array<Want, 3>;  // by setall.tcdp2fa: any other value, "折扣优先", "套餐优先"
    // For cases whose outcome does not depend on the mode. Where a rate of 8 makes it differ, the
    // saving is 3 with the rate ignored, nothing with the line left out, and 12 + 8 - 20 = 0 with
    // the rate applied.
    const auto all = [](double saving, const char *list) { return W3{Want{saving, list}, Want{saving, list}, Want{saving, list}}; };
    struct Case {
        const char *what;
        QVector<L> lines;
        QVector<Plan> plans;
        W3 want;
    } cases[] = {
        {"one pair", {{"汉堡", 15, 1, ""}, {"可乐", 8, 1, ""}}, {burgerCola}, all(3, "01")},
        {"second burger stays unpaired", {{"汉堡", 15, 2, ""}, {"可乐", 8, 1, ""}}, {burgerCola}, all(3, "01")},
        {"two pairs", {{"汉堡", 15, 2, ""}, {"可乐", 8, 2, ""}}, {burgerCola}, all(6, "01,01")},
        {"dearer plan first",
         {{"汉堡", 15, 1, ""}, {"可乐", 8, 1, ""}, {"薯条", 12, 1, ""}},
         {burgerCola, {"02", "汉堡", "", "薯条", "", 25}}, all(2, "02")},
        {"cheaper plan gets what the dearer left",
         {{"汉堡", 15, 2, ""}, {"可乐", 8, 1, ""}, {"薯条", 12, 1, ""}},
         {burgerCola, {"02", "汉堡", "", "薯条", "", 25}}, all(5, "02,01")},
        {"plan dearer than its items", {{"汉堡", 15, 1, ""}, {"可乐", 8, 1, ""}}, {{"01", "汉堡", "", "可乐", "", 30}},
         all(-7, "01")},
        {"rate 10 counts as undiscounted", {{"汉堡", 15, 1, "10"}, {"可乐", 8, 1, ""}}, {burgerCola}, all(3, "01")},
        // discount-first leaves the discounted burger out; combo-first prices it at its rate
        {"discounted line", {{"汉堡", 15, 1, "8"}, {"可乐", 8, 1, ""}}, {burgerCola},
         W3{Want{3, "01"}, Want{0, ""}, Want{0, "01"}}},
        // combo-first takes the line with the lowest rate text first: the undiscounted one
        {"discounted and plain line of one name",
         {{"汉堡", 15, 1, "8"}, {"汉堡", 15, 1, ""}, {"可乐", 8, 1, ""}}, {burgerCola}, all(3, "01")},
        {"rate 0 never takes part", {{"汉堡", 15, 1, "0"}, {"可乐", 8, 1, ""}}, {burgerCola}, all(0, "")},
        {"spec names the line", {{"奶茶\\大", 12, 1, ""}, {"奶茶", 10, 1, ""}, {"可乐", 8, 1, ""}},
         {{"01", "奶茶", "大", "可乐", "", 15}}, all(5, "01")},
        {"spec not on the order", {{"奶茶", 10, 1, ""}, {"可乐", 8, 1, ""}}, {{"01", "奶茶", "大", "可乐", "", 15}},
         all(0, "")},
        // an open line of an earlier day sets neither the price nor the portions
        {"stale line of an earlier day",
         {{"汉堡", 99, 1, "", "20261201"}, {"汉堡", 15, 1, ""}, {"可乐", 8, 1, ""}}, {burgerCola}, all(3, "01")},
        {"stale line alone", {{"汉堡", 15, 1, "", "20261201"}, {"可乐", 8, 1, ""}}, {burgerCola}, all(0, "")},
    };
    // The order must match that of W3, since one index picks both the mode and the expected
    // result.
    const char *modes[] = {"", "折扣优先", "套餐优先"};
    for (const Case &c : cases) {
        for (int m = 0; m < 3; ++m) {
            SCOPED_TRACE(std::string(c.what) + " / mode " + modes[m]);
            // Rebuilt for each mode as well, so that every run starts from the same rows.
            Fill(c.lines, c.plans);
            Option(QStringLiteral("tcdp2fa"), QString::fromUtf8(modes[m]));
            // A marker text that no match could produce; it tells a call that left the text alone
            // from one that wrote or cleared it.
            Session().ComboMatchText = QStringLiteral("earlier");
            EXPECT_NEAR(CalcComboSetDiscount(), c.want[m].saving, 1e-9);
            const QString list = QString::fromLatin1(c.want[m].list);
            // The list decides here and not the saving, because a saving of 0 is ambiguous: the
            // discounted pair in combo-first mode saves 0 but does match plan 01 and must be
            // reported.
            if (list.isEmpty()) {
                EXPECT_EQ(Session().ComboMatchText, QStringLiteral("earlier"));  // untouched
            } else {
                // The count is that of pairs, not of different plans: 01,01 is reported as 2.
                EXPECT_EQ(Session().ComboMatchText, QStringLiteral("可组合套餐总数：(%1)个；分别是：[%2]套餐。")
                                                   .arg(list.split(QLatin1Char(',')).size())
                                                   .arg(list));
            }
        }
    }
}

TEST_F(ComboTest, NoPlansAtAll) {
    Fill({{"汉堡", 15, 1, ""}, {"可乐", 8, 1, ""}}, {});
    Session().ComboMatchText = QStringLiteral("earlier");
    EXPECT_EQ(CalcComboSetDiscount(), 0);
    // Having no plans behaves like having no match: the saving is 0 and the earlier text stays.
    EXPECT_EQ(Session().ComboMatchText, QStringLiteral("earlier"));
}

TEST_F(ComboTest, ComboFirstPricesEachLineAtItsRate) {
    // 12 (15 at rate 8) + 8 - 16
    Fill({{"汉堡", 15, 1, "8"}, {"可乐", 8, 1, ""}}, {{"01", "汉堡", "", "可乐", "", 16}});
    Option(QStringLiteral("tcdp2fa"), QStringLiteral("套餐优先"));
    // 4 can come just from applying the rate to the burger: ignoring it would give 15 + 8 - 16 =
    // 7, and leaving the line out would give 0. The plan price of 16 is chosen so that the three
    // outcomes differ.
    EXPECT_EQ(CalcComboSetDiscount(), 4);
}
