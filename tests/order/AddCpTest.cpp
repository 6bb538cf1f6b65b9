// Adding a product to the open order: the rows written, line numbers, the
// order serial, stacking, the size rule, set meals and the checks before.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "dining/SetMealChoice.h"
#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "order/AddToOrder.h"
#include "order/CatalogueFixture.h"
#include "order/OrderApi.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "dining/QuantityDialog.h"

using namespace addcp;

namespace {

// The message expected once an added row would need a line number past 99, for a plain product as
// well as for a set meal.
const QString kFull = QStringLiteral("超出点菜数量，请重新下单。");

// Starts each test with stacking off, no member card and no order flow. Tests change Session() and
// the option in place, so one that needs another setting makes it itself, before the call that
// adds the product.
class AddCpTest : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        Option(QStringLiteral("xdsldj"), QStringLiteral("不叠加"));
        Session().MemberCardNo.clear();
        Session().OrderFlow.clear();
        qt->cpsx->clear();
    }
    // The burger meal: a fixed burger (10), cola or juice (group 2) and a
    // large cola x2 at 3 (group 3, a variant).
    void BurgerMeal() {
        Product(QStringLiteral("300001"), QStringLiteral("汉堡套餐"), 25);
        Product(QStringLiteral("300002"), QStringLiteral("汉堡"), 12);
        // The tjbm1 given here shows that a component row takes its tjbm from its own product: the
        // cola's row is expected with 酒水, the burger's and the juice's with 厨部.
        Product(QStringLiteral("300003"), QStringLiteral("可乐"), 5, {{"tjbm1", QStringLiteral("酒水")}});
        Product(QStringLiteral("300004"), QStringLiteral("橙汁"), 8);
        // The last figure is the price inside the meal, not the product's own. The burger costs 12
        // alone but its component row is expected at 10, the juice 8 alone and 2 in the meal.
        MealRow(QStringLiteral("300001"), QStringLiteral("汉堡套餐"), QStringLiteral("300002"), QStringLiteral("汉堡"),
                QStringLiteral("1"), 1, 10);
        MealRow(QStringLiteral("300001"), QStringLiteral("汉堡套餐"), QStringLiteral("300003"), QStringLiteral("可乐"),
                QStringLiteral("2"), 1, 0);
        MealRow(QStringLiteral("300001"), QStringLiteral("汉堡套餐"), QStringLiteral("300004"), QStringLiteral("橙汁"),
                QStringLiteral("2"), 1, 2);
        // The same cola again, in a group of its own. A group with a single row is taken without a
        // question, while group 2 with its two rows opens the choice window, so a test scripts one
        // step for each burger meal it adds.
        MealRow(QStringLiteral("300001"), QStringLiteral("汉堡套餐"), QStringLiteral("300003"), QStringLiteral("可乐"),
                QStringLiteral("3"), 2, 3, QStringLiteral("大杯"));
    }
};

// Clicks the choice button showing `name` in the set-meal choice (or gives
// the group up when `name` is empty).
ModalScript::Step Choose(const QString &name) {
    // The name is captured by value, because the step runs later, when AddCpItem opens the window
    // and the argument of Choose is already gone.
    return [name](QDialog *d) {
        auto *w = qobject_cast<Ttaocan *>(d);
        EXPECT_NE(w, nullptr);
        // EXPECT_NE reports but does not leave, and the ASSERT macros cannot be used in a lambda
        // that returns int, so the null pointer needs this return of its own.
        if (!w) return 0;
        if (name.isEmpty()) {
            w->giveUpButton->click();
            return 0;
        }
        // The buttons are numbered from 1. A hidden button is passed over even when its text
        // matches, and the search stops at the first visible match.
        for (int k = 1; k <= 9; ++k)
            if (w->bmc[k]->isVisible() && w->bmc[k]->text() == name) {
                w->bmc[k]->click();
                return 0;
            }
        ADD_FAILURE() << "no choice " << name.toStdString();
        return 0;
    };
}

}  // namespace

TEST_F(AddCpTest, PlainProductWritesTheWholeLine) {
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 34, 56, 78)));
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18.5);
    qt->codeBox->setText(QStringLiteral("69100001"));
    // The spaces around the name must be gone before the product is looked up; the row below
    // carries the bare name.
    AddCpItem(QStringLiteral("  叉烧饭 "));

    ASSERT_EQ(Lines(), QStringList{QStringLiteral("01 叉烧饭")});
    // The serial dh2 is the date followed by a count of at least four digits, so the first order
    // gives 20261212 and 0001. A QString() compares equal to an empty text, so those entries do
    // not tell the two apart; where NULL matters a test asks IsNull.
    const QVector<QPair<const char *, QString>> expected = {
        {"id", QStringLiteral("2026121212345607801100001POS1")},
        {"dh", QString()}, {"dh2", QStringLiteral("202612120001")}, {"rqs", QStringLiteral("20261212")},
        {"nf", QStringLiteral("2026")}, {"yf", QStringLiteral("12")}, {"rq", QStringLiteral("12")},
        {"sj", QStringLiteral("2026-12-12 12:34:56")}, {"sksj", QStringLiteral("2026-12-12 12:34:56")},
        {"rqsj", QStringLiteral("20261212123456")}, {"bh", QStringLiteral("100001")},
        {"mc", QStringLiteral("叉烧饭")}, {"mcr", QStringLiteral("叉烧饭")}, {"dw", QStringLiteral("份")},
        {"bm", QStringLiteral("饭食")}, {"cpw", QStringLiteral("厨房")}, {"sl", QStringLiteral("1")},
        {"fs", QStringLiteral("1")}, {"dj", QStringLiteral("18.5")}, {"dj2", QStringLiteral("18.5")},
        {"dj3", QStringLiteral("18.5")}, {"jg", QStringLiteral("18.5")}, {"jg2", QStringLiteral("18.5")},
        {"jsdj", QStringLiteral("0")}, {"js", QStringLiteral("0")}, {"dbjs", QStringLiteral("0")},
        {"zk", QString()}, {"zke", QStringLiteral("0")}, {"fdid", QStringLiteral("900001")},
        {"fd", QStringLiteral("江南店")}, {"sm", QString()}, {"czr", QStringLiteral("管理员")},
        {"skr", QStringLiteral("管理员")}, {"th", QString()}, {"gg", QString()}, {"xsfs", QStringLiteral("堂食")},
        {"ggfs", QStringLiteral("常规规格")}, {"tm", QStringLiteral("69100001")}, {"taocan", QString()},
        {"hyk", QString()}, {"hyj", QStringLiteral("零售价")}, {"zcsc", QStringLiteral("不送厨")},
        {"zkcz", QStringLiteral("零售价")}, {"zkxgdj", QStringLiteral("未改单价")}, {"taocanmx", QString()},
        {"tjbm", QStringLiteral("厨部")}, {"qjbs", QStringLiteral("0")}, {"tcsl", QStringLiteral("0")}};
    for (const auto &[column, value] : expected)
        EXPECT_EQ(Col(QStringLiteral("01"), QLatin1String(column)), value) << column;
    // the figures were refreshed and the code box emptied
    EXPECT_EQ(qt->lineCount->text(), QStringLiteral("1"));
    EXPECT_EQ(qt->orderTotal->text(), QStringLiteral("18.5"));
    EXPECT_TRUE(qt->codeBox->text().isEmpty());
}

TEST_F(AddCpTest, BlankAndUnknownNames) {
    // The text in the code box serves as a marker here: the refresh empties it, so text that is
    // still there shows that no refresh ran.
    qt->codeBox->setText(QStringLiteral("123"));
    AddCpItem(QStringLiteral("   "));
    EXPECT_EQ(qt->codeBox->text(), QStringLiteral("123")) << "a blank name does nothing, not even the refresh";
    AddCpItem(QStringLiteral("没有这个菜"));
    EXPECT_TRUE(Lines().isEmpty());
    EXPECT_TRUE(qt->codeBox->text().isEmpty()) << "an unknown name still refreshes";
}

TEST(AddCpRules, DefaultDiscountText) {
    // The discount is a percentage turned into tenths: 85 becomes 8.5 and 99.5 becomes 9.95. 100
    // and above, a negative value and NULL mean no discount and give an empty text, but 0 is a
    // real value and stays "0".
    const QVector<QPair<QVariant, QString>> cases = {
        {100, QString()}, {120, QString()},          {QVariant(), QString()}, {-5, QString()},
        {85, QStringLiteral("8.5")}, {90, QStringLiteral("9")}, {0, QStringLiteral("0")}, {99.5, QStringLiteral("9.95")}};
    for (const auto &[mrzk, text] : cases) EXPECT_EQ(DefaultDiscountText(mrzk), text) << mrzk.toString().toStdString();
}

TEST_F(AddCpTest, DiscountSourceOfTheNewLine) {
    // mrzk, member card -> zk, zkcz (the rows as written, before the discount engine runs)
    struct Case {
        QVariant mrzk;
        QString card, zk, zkcz;
    };
    // The two columns are decided separately. A member card sets zkcz to 会员折扣 whether or not the
    // product has a discount, and the product's 8.5 still goes into zk; without a card, zkcz
    // depends on whether there is a discount.
    const QVector<Case> cases = {{100, {}, {}, QStringLiteral("零售价")},
                                 {QVariant(), {}, {}, QStringLiteral("零售价")},
                                 {85, {}, QStringLiteral("8.5"), QStringLiteral("收银折扣")},
                                 {100, QStringLiteral("M001"), {}, QStringLiteral("会员折扣")},
                                 {85, QStringLiteral("M001"), QStringLiteral("8.5"), QStringLiteral("会员折扣")}};
    int n = 0;
    for (const Case &c : cases) {
        // The counter is padded to two digits, giving 110001 to 110005. The number is also part of
        // the name, so that ReadProduct, which searches by name, finds the product of this round.
        const QString bh = QStringLiteral("1100%1").arg(++n, 2, 10, QLatin1Char('0'));
        Product(bh, QStringLiteral("菜") + bh, 10, {{"mrzk", c.mrzk}});
        Session().MemberCardNo = c.card;
        LinePlan plan;
        // The result is dereferenced at once, so the product must already be in the catalogue
        // under exactly this name.
        plan.product = *ReadProduct(dm->conn, QStringLiteral("菜") + bh);
        plan.zk = DefaultDiscountText(c.mrzk);
        const WriteResult r = WriteProductLines(dm->conn, Session(), plan);
        ASSERT_EQ(r.kind, WriteResult::Written);
        // The rounds add to the same open order, so the row is found through the line number the
        // writer returns, not through an assumed one.
        EXPECT_EQ(Col(r.sx, QStringLiteral("zk")), c.zk) << n;
        EXPECT_EQ(Col(r.sx, QStringLiteral("zkcz")), c.zkcz) << n;
        EXPECT_EQ(Col(r.sx, QStringLiteral("hyk")), c.card) << n;
    }
}

TEST_F(AddCpTest, LineNumbersTakeTheHighestPlusOne) {
    struct Case {
        QStringList existing;
        QString next;  // empty: the order is full
    };
    // Gaps are not filled: 01, 02 and 05 lead to 06. For the same reason 02 and 99 make a full
    // order, though 03 to 98 are unused. The step from 09 to 10 shows that the number is counted
    // on as a figure and padded to two digits.
    const QVector<Case> cases = {{{}, QStringLiteral("01")},
                                 {{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("05")}, QStringLiteral("06")},
                                 {{QStringLiteral("03")}, QStringLiteral("04")},
                                 {{QStringLiteral("09")}, QStringLiteral("10")},
                                 {{QStringLiteral("98")}, QStringLiteral("99")},
                                 {{QStringLiteral("99")}, QString()},
                                 {{QStringLiteral("02"), QStringLiteral("99")}, QString()}};
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    for (const Case &c : cases) {
        // Clears the rows of other tills, dates and states too, as they are written again below
        // with the same fixed ids in every round.
        Exec(QStringLiteral("delete from cp"));
        // lines of other tills, dates and states do not count
        OpenLine(QStringLiteral("97"), QStringLiteral("别的"), {{"pcname", QStringLiteral("POS2")}, {"id", "a"}});
        // These rows differ from the open order in one point each. If one of them were counted,
        // the case without existing lines would get 98 instead of 01.
        OpenLine(QStringLiteral("97"), QStringLiteral("别的"), {{"rqs", QStringLiteral("20261211")}, {"id", "b"}});
        OpenLine(QStringLiteral("97"), QStringLiteral("别的"), {{"qr", QStringLiteral("已落单")}, {"id", "c"}});
        for (const QString &sx : c.existing) OpenLine(sx, QStringLiteral("旧菜"));
        // Declared inside the loop, so the texts it collects belong to this case alone. It has no
        // steps, as a message is the one thing that may come up.
        ModalScript script;
        AddCpItem(QStringLiteral("叉烧饭"));
        const std::string label = c.existing.join(',').toStdString();
        if (c.next.isEmpty()) {
            EXPECT_EQ(script.Texts(), QStringList{kFull}) << label;
            // Lines() shows the open order without the three foreign rows, so an unchanged count
            // means that nothing was added.
            EXPECT_EQ(Lines().size(), c.existing.size()) << label;
        } else {
            EXPECT_TRUE(script.Texts().isEmpty()) << label;
            EXPECT_EQ(Col(c.next, QStringLiteral("mc")), QStringLiteral("叉烧饭")) << label;
        }
    }
}

TEST_F(AddCpTest, OrderSerialOfTheDay) {
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    // first order of the day
    AddCpItem(QStringLiteral("叉烧饭"));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("dh2")), QStringLiteral("202612120001"));
    // further lines keep the order's serial
    AddCpItem(QStringLiteral("叉烧饭"));
    EXPECT_EQ(Col(QStringLiteral("02"), QStringLiteral("dh2")), QStringLiteral("202612120001"));

    // the next order counts on from the highest serial of the date, any till
    // and state; rows without a serial (NULL sorts first descending) and
    // rows of other dates are passed over
    Exec(QStringLiteral("update cp set qr='已落单'"));
    // The serial 0041 of POS2 is the highest for 20261212, so the next order gets 0042. The serial
    // 202612130077 is larger but stands in a row whose rqs is another day, and must not be picked
    // up.
    OpenLine(QStringLiteral("01"), QStringLiteral("x"), {{"id", "a"}, {"pcname", QStringLiteral("POS2")},
                                                         {"dh2", QStringLiteral("202612120041")}});
    OpenLine(QStringLiteral("02"), QStringLiteral("x"), {{"id", "b"}, {"pcname", QStringLiteral("POS3")}, {"dh2", QVariant()}});
    OpenLine(QStringLiteral("03"), QStringLiteral("x"), {{"id", "c"}, {"pcname", QStringLiteral("POS3")}, {"dh2", QString()}});
    OpenLine(QStringLiteral("04"), QStringLiteral("x"), {{"id", "d"}, {"rqs", QStringLiteral("20261213")},
                                                         {"dh2", QStringLiteral("202612130077")}});
    qclock::Advance(1);  // a new key for the new order's line "01"
    AddCpItem(QStringLiteral("叉烧饭"));
    // Two rows of this till are now numbered 01. Col reads the one of the open order, not the
    // settled one with serial 0001.
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("dh2")), QStringLiteral("202612120042"));
}

// Past the 9999th order of a day the serials go on with five digits and are
// never drawn twice.
TEST_F(AddCpTest, SerialPastTheFourDigits) {
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    OpenLine(QStringLiteral("01"), QStringLiteral("x"),
             {{"id", "a"}, {"pcname", QStringLiteral("POS2")}, {"dh2", QStringLiteral("202612129999")}});
    LinePlan plan;
    plan.product = *ReadProduct(dm->conn, QStringLiteral("叉烧饭"));
    const TillSession till = Session();
    // Two rounds are needed. As text 2026121210000 sorts below 202612129999, so a search for the
    // highest serial by text would find 9999 again in the second round and give 10000 twice.
    // Compared by its number, 10000 is the highest and 10001 follows.
    for (const char *want : {"2026121210000", "2026121210001"}) {
        ASSERT_EQ(WriteProductLines(dm->conn, till, plan).kind, WriteResult::Written);
        EXPECT_EQ(Scalar(QStringLiteral("select dh2 from cp where pcname=:p"), {{"p", till.TillName}}),
                  QString::fromLatin1(want));
        // Settles the order so that the next write starts a new one. The clock does not move and
        // product, line number and till are the same, so the next key would be equal to this one;
        // adding the serial to the old key keeps them apart.
        Exec(QStringLiteral("update cp set qr='已落单', id=id||dh2 where pcname=:p"), {{"p", till.TillName}});
        // Moves the settled row to another till, so that the select by pcname in the next round
        // meets just the new row.
        Exec(QStringLiteral("update cp set pcname='POS9' where pcname=:p"), {{"p", till.TillName}});
    }
}

TEST_F(AddCpTest, SetMealFirstGivesLaterLinesItsSerial) {
    BurgerMeal();
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    ModalScript script;
    script.Then(Choose(QStringLiteral("可乐")));
    AddCpItem(QStringLiteral("汉堡套餐"));
    AddCpItem(QStringLiteral("叉烧饭"));
    // The meal itself, burger, cola, large cola and the rice make five lines, which puts the rice
    // on 05.
    ASSERT_EQ(Lines().size(), 5);
    EXPECT_EQ(Col(QStringLiteral("05"), QStringLiteral("dh2")), QStringLiteral("202612120001"));
    // component rows carry no serial
    EXPECT_TRUE(IsNull(QStringLiteral("02"), QStringLiteral("dh2")));
}

TEST_F(AddCpTest, StackingOnAndOff) {
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    // The weighed product exists for the last part of the test, where stacking is on and it must
    // still get a line for each portion.
    Product(QStringLiteral("100002"), QStringLiteral("称重虾"), 60, {{"ggfs", QStringLiteral("称重")}});
    BurgerMeal();

    // off: every portion is a line of its own
    AddCpItem(QStringLiteral("叉烧饭"));
    AddCpItem(QStringLiteral("叉烧饭"));
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("01 叉烧饭"), QStringLiteral("02 叉烧饭")}));

    // on: the portion goes onto the first equal line through "加"; the grid
    // stands on that product and the code box keeps its text
    Exec(QStringLiteral("delete from cp"));
    Option(QStringLiteral("xdsldj"), QStringLiteral("叠加数量"));
    AddCpItem(QStringLiteral("叉烧饭"));
    // Both texts are markers set after the first portion. The second portion must change cpsx to
    // 01 and leave the code box alone, whereas a newly written line empties that box.
    qt->cpsx->setText(QStringLiteral("xx"));
    qt->codeBox->setText(QStringLiteral("123"));
    AddCpItem(QStringLiteral("叉烧饭"));
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("01 叉烧饭")});
    EXPECT_EQ(qt->cpsx->text(), QStringLiteral("01"));
    EXPECT_EQ(qt->codeBox->text(), QStringLiteral("123"));

    // a line with a discount or notes is no line to stack onto
    Exec(QStringLiteral("update cp set sm='免葱'"));
    AddCpItem(QStringLiteral("叉烧饭"));
    EXPECT_EQ(Lines().size(), 2);

    // weighed products and set meals never stack
    Exec(QStringLiteral("delete from cp"));
    {
        ModalScript weights;  // each weighed line asks its weight; closed unchanged
        AddCpItem(QStringLiteral("称重虾"));
        AddCpItem(QStringLiteral("称重虾"));
    }
    // Counted by name, since the rice lines were deleted but the meals below join the same order.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from cp where mc='称重虾'")), 2);
    ModalScript script;
    // One step for each of the two meals, as group 2 is asked again every time.
    script.Then(Choose(QStringLiteral("可乐"))).Then(Choose(QStringLiteral("可乐")));
    AddCpItem(QStringLiteral("汉堡套餐"));
    AddCpItem(QStringLiteral("汉堡套餐"));
    // The component rows are not in this count: their names begin with 配, so just the meals' own
    // lines match.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from cp where mc='汉堡套餐'")), 2);
}

TEST_F(AddCpTest, QuickCheckoutFlowIsFoldedByTheMerge) {
    // In table service with the pay-at-once flow the new line is "不送厨",
    // which the stacking lookup ("未送厨") misses; the merge folds it.
    Session().ServiceMode = QStringLiteral("中餐模式");
    Session().OrderFlow = QStringLiteral("即点即结账");
    Option(QStringLiteral("xdsldj"), QStringLiteral("叠加数量"));
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    AddCpItem(QStringLiteral("叉烧饭"));
    AddCpItem(QStringLiteral("叉烧饭"));
    ASSERT_EQ(Lines(), QStringList{QStringLiteral("01 叉烧饭")});
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("sl")), QStringLiteral("2"));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("zcsc")), QStringLiteral("不送厨"));

    // an empty flow in table service sends the line to the kitchen later
    Session().OrderFlow.clear();
    Option(QStringLiteral("xdsldj"), QStringLiteral("不叠加"));
    AddCpItem(QStringLiteral("叉烧饭"));
    EXPECT_EQ(Col(QStringLiteral("02"), QStringLiteral("zcsc")), QStringLiteral("未送厨"));
}

TEST(AddCpRules, SizeRule) {
    struct Case {
        // mrgg is the default size; jg, jgd and jgx are the prices of the medium, large and small
        // size. The prices are QVariant because a size without a price is NULL, which is not the
        // same as 0.
        const char *mrgg;
        QVariant jg, jgd, jgx;
        const char *name, *gg;
        QVariant price;
    };
    const QVariant none;
    // A size gives its prefix and price when another size is priced too: 大 with 10 and 12 becomes
    // 大奶茶 at 12. With 12 as the sole price, 大 falls back to the plain name, 中 and the missing
    // medium price, but 中 keeps its prefix there, also without a price. An empty or unknown size
    // gives the plain name at the medium price.
    const QVector<Case> cases = {
        {"大", 10, 12, 8, "大奶茶", "大", 12},    {"小", 10, 12, 8, "小奶茶", "小", 8},
        {"中", 10, 12, 8, "中奶茶", "中", 10},    {"中", 10, none, none, "奶茶", "中", 10},
        {"大", 10, 12, none, "大奶茶", "大", 12}, {"大", none, 12, none, "奶茶", "中", none},
        {"小", none, 12, 8, "小奶茶", "小", 8},   {"", 10, 12, 8, "奶茶", "中", 10},
        {"特", 10, 12, 8, "奶茶", "中", 10},      {"中", none, 12, none, "中奶茶", "中", none},
    };
    for (const Case &c : cases) {
        const SizedLine s = ApplySizeRule(QStringLiteral("奶茶"), QString::fromUtf8(c.mrgg), c.jg, c.jgd, c.jgx);
        const std::string label = std::string(c.mrgg) + " " + c.jg.toString().toStdString() + "/" +
                                  c.jgd.toString().toStdString() + "/" + c.jgx.toString().toStdString();
        EXPECT_EQ(s.name, QString::fromUtf8(c.name)) << label;
        EXPECT_EQ(s.gg, QString::fromUtf8(c.gg)) << label;
        EXPECT_EQ(s.price.isNull(), c.price.isNull()) << label;
        if (!c.price.isNull()) {
            EXPECT_EQ(s.price.toDouble(), c.price.toDouble()) << label;
        }
    }
}

TEST_F(AddCpTest, SizedProductsAndAPriceThatIsNotSet) {
    Product(QStringLiteral("100003"), QStringLiteral("奶茶"), 10,
            {{"ggfs", QStringLiteral("大中小规格")}, {"mrgg", QStringLiteral("大")}, {"jgd", 12}, {"jgx", 8}});
    AddCpItem(QStringLiteral("奶茶"));
    // The size goes into mc, the name shown on the line, while mcr keeps the catalogue name. The
    // price is that of the large size, 12, not the 10 of the medium one.
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("mc")), QStringLiteral("大奶茶"));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("mcr")), QStringLiteral("奶茶"));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("gg")), QStringLiteral("大"));
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("dj3")), 12);

    // sized lines stack by their sized name
    Option(QStringLiteral("xdsldj"), QStringLiteral("叠加数量"));
    // The call still names 奶茶 while the line stands as 大奶茶, so the size has to be settled before
    // an equal line is looked for.
    AddCpItem(QStringLiteral("奶茶"));
    EXPECT_EQ(Lines().size(), 1);
    EXPECT_EQ(qt->cpsx->text(), QStringLiteral("01"));

    // a single size without a price: the insert fails and says so
    Product(QStringLiteral("100004"), QStringLiteral("豆浆"), QVariant(),
            {{"ggfs", QStringLiteral("大中小规格")}, {"mrgg", QStringLiteral("大")}, {"jgd", 6}});
    ModalScript script;
    // Large is the default and the sole priced size, so the size rule falls back to the medium
    // price, which is NULL, and the row cannot be written. The one line left at the end is the
    // milk tea from before.
    AddCpItem(QStringLiteral("豆浆"));
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("发生错误！请重新操作...\r\n错误原因:")));
    EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
    EXPECT_EQ(Lines().size(), 1);
}

TEST_F(AddCpTest, WeighedAndMultiSpecLines) {
    Product(QStringLiteral("100002"), QStringLiteral("称重虾"), 60, {{"ggfs", QStringLiteral("称重")}});
    {
        // the new weighed line is handed to the quantity window for its weight
        ModalScript weight;
        QString askedSx, askedMode;
        weight.Then([&](QDialog *d) {
            // If some other window came up, the cast would give null, both texts would stay empty
            // and the checks below would fail.
            if (auto *w = qobject_cast<Tsl *>(d)) askedSx = w->LineSx, askedMode = w->EntryMode;
            return 0;
        });
        AddCpItem(QStringLiteral("称重虾"));
        EXPECT_EQ(askedSx, QStringLiteral("01"));
        EXPECT_EQ(askedMode, QStringLiteral("称重"));
    }
    // The step closes the window without entering a weight, so the line keeps its starting values:
    // quantity 1 at 60 makes 60.
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("sl")), QStringLiteral("1"));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("fs")), QStringLiteral("1"));
    EXPECT_EQ(Num(QStringLiteral("01"), QStringLiteral("jg")), 60);
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("gg")), QString());
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("ggfs")), QStringLiteral("称重"));

    // a multi-variant line starts at 0 with "无" and opens the variant window on it
    Product(QStringLiteral("100005"), QStringLiteral("咖啡"), 15,
            {{"ggfs", QStringLiteral("多种规格")}, {"dgg1", QStringLiteral("小杯")}, {"djg1", 8}});
    ModalScript script;
    QString shownFor, lineName;
    // The line is read while the window is open, which shows that it was written before the window
    // came up and with which values. Name, variant and price are joined, so 咖啡, 无 and 0 give 咖啡无0.
    script.Then([&](QDialog *d) {
        shownFor = d->metaObject()->className();
        lineName = Col(QStringLiteral("02"), QStringLiteral("mc")) + Col(QStringLiteral("02"), QStringLiteral("gg")) +
                   Col(QStringLiteral("02"), QStringLiteral("dj"));
        return 0;
    });
    AddCpItem(QStringLiteral("咖啡"));
    EXPECT_EQ(shownFor, QStringLiteral("Tggzf"));
    EXPECT_EQ(lineName, QStringLiteral("咖啡无0"));
}

TEST_F(AddCpTest, SetMealWithFixedAndChoiceGroups) {
    // Hour, minute, second and milliseconds have one digit each, so a part that is not padded
    // would shorten the component keys checked below.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7, 3)));
    BurgerMeal();
    ModalScript script;
    QString shownGroup, shownTitle;
    // The group and the title are read before the click, as the click ends the choice. Choose
    // returns a step, which is then run at once on the same window.
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttaocan *>(d);
        shownGroup = w->GroupNo;
        shownTitle = w->setMealName->text();
        return Choose(QStringLiteral("橙汁"))(d);
    });
    AddCpItem(QStringLiteral("汉堡套餐"));
    EXPECT_EQ(shownGroup, QStringLiteral("2"));
    EXPECT_EQ(shownTitle, QStringLiteral("汉堡套餐"));

    // Components follow their meal in group order. Their mc is 配 and the name, with the variant
    // after a backslash; mcr below has the name alone.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("01 汉堡套餐"), QStringLiteral("02 配汉堡"),
                                    QStringLiteral("03 配橙汁"), QStringLiteral("04 配可乐\\大杯")}));
    // The summary joins name and quantity with semicolons. The large cola appears as 可乐2, without
    // its variant.
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("taocanmx")), QStringLiteral("汉堡1;橙汁1;可乐2"));
    // component rows: keys with milliseconds and their own number, parent's sx in taocan
    struct Row {
        const char *sx, *id, *bh, *mcr, *gg, *sl, *fs, *dj, *jg, *tjbm;
    };
    const Row rows[] = {
        {"02", "2026121209050700302300002POS1", "300002", "汉堡", "", "1", "1", "10", "10", "厨部"},
        {"03", "2026121209050700303300004POS1", "300004", "橙汁", "", "1", "1", "2", "2", "厨部"},
        {"04", "2026121209050700304300003POS1", "300003", "可乐", "大杯", "2", "2", "3", "6", "酒水"},
    };
    for (const Row &r : rows) {
        const QString sx = QLatin1String(r.sx);
        EXPECT_EQ(Col(sx, QStringLiteral("id")), QLatin1String(r.id)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("bh")), QLatin1String(r.bh)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("mcr")), QString::fromUtf8(r.mcr)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("gg")), QString::fromUtf8(r.gg)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("sl")), QLatin1String(r.sl)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("fs")), QLatin1String(r.fs)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("dj3")), QLatin1String(r.dj)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("jg2")), QLatin1String(r.jg)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("tjbm")), QString::fromUtf8(r.tjbm)) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("taocan")), QStringLiteral("01")) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("taocanmx")), QString()) << r.sx;
        EXPECT_EQ(Col(sx, QStringLiteral("zcsc")), QStringLiteral("不送厨")) << r.sx;
    }
}

// The summary column holds 100 characters (Chinese ones too); a longer
// summary is left out and the set meal is still written.
TEST_F(AddCpTest, SetMealSummaryUpToTheColumnsHundredCharacters) {
    struct Case {
        int components;
        bool kept;
    };
    // Each entry is a name of ten characters and the digit 1, so eleven. Five entries with four
    // semicolons make 59, nine with eight semicolons make 107, one on each side of the limit of
    // 100.
    const Case cases[] = {{5, true}, {9, false}};  // 59 and 107 characters
    for (const Case &c : cases) {
        SCOPED_TRACE(c.components);
        Exec(QStringLiteral("delete from cp"));
        Exec(QStringLiteral("delete from taocan"));
        // The products must go as well, because both cases create them under the same numbers and
        // names.
        Exec(QStringLiteral("delete from zcp"));
        const QString meal = QStringLiteral("全家欢乐桶");
        Product(QStringLiteral("400000"), meal, 99);
        QStringList entries;
        for (int i = 1; i <= c.components; ++i) {
            const QString bh = QStringLiteral("4000%1").arg(i, 2, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("秘制香辣脆皮炸鸡腿%1").arg(QChar(0x7532 + i));  // ten characters
            Product(bh, name, 1);
            // Every component gets a group number of its own, so no group offers a choice and the
            // script needs no step.
            MealRow(QStringLiteral("400000"), meal, bh, name, QString::number(i));
            entries << name + QStringLiteral("1");
        }
        ModalScript script;
        AddCpItem(meal);
        EXPECT_TRUE(script.Texts().isEmpty());
        EXPECT_EQ(Lines().size(), c.components + 1);
        EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("taocanmx")),
                  c.kept ? entries.join(QLatin1Char(';')) : QString());
    }
}

TEST_F(AddCpTest, SetMealGivingUpAChoiceGroup) {
    BurgerMeal();
    ModalScript script;
    // An empty name makes the step click the give-up button.
    script.Then(Choose(QString()));
    AddCpItem(QStringLiteral("汉堡套餐"));
    // Giving up drops just the asked group: the large cola of group 3 is still added and moves up
    // to 03, so the numbers have no gap. The summary leaves the group out too.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("01 汉堡套餐"), QStringLiteral("02 配汉堡"),
                                    QStringLiteral("03 配可乐\\大杯")}));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("taocanmx")), QStringLiteral("汉堡1;可乐2"));
}

TEST_F(AddCpTest, SetMealInTableServiceWithDiscountAndMember) {
    // components follow the service mode only, and the parent's discount
    Session().ServiceMode = QStringLiteral("中餐模式");
    Session().OrderFlow = QStringLiteral("即点即结账");
    Session().MemberCardNo = QStringLiteral("M001");
    Product(QStringLiteral("300101"), QStringLiteral("早餐"), 12, {{"mrzk", 90}});
    Product(QStringLiteral("300102"), QStringLiteral("油条"), 3);
    MealRow(QStringLiteral("300101"), QStringLiteral("早餐"), QStringLiteral("300102"), QStringLiteral("油条"),
            QStringLiteral("1"));
    LinePlan plan;
    plan.product = *ReadProduct(dm->conn, QStringLiteral("早餐"));
    // What DefaultDiscountText makes of the 90 above; it is set by hand because the plan is not
    // built by AddCpItem here.
    plan.zk = QStringLiteral("9");
    plan.setMeal = true;
    // The meal has one group with one row, so the rows of the first group are already the complete
    // list of components.
    plan.components = SetMealGroups(dm->conn, QStringLiteral("早餐")).first().rows;
    ASSERT_EQ(WriteProductLines(dm->conn, Session(), plan).kind, WriteResult::Written);
    // The parent takes the pay-at-once flow into account and is 不送厨, while its component in the
    // same order is 未送厨.
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("zcsc")), QStringLiteral("不送厨"));
    EXPECT_EQ(Col(QStringLiteral("02"), QStringLiteral("zcsc")), QStringLiteral("未送厨"));
    // The component's own product was created without a discount, so this 9 can only come from the
    // meal.
    EXPECT_EQ(Col(QStringLiteral("02"), QStringLiteral("zk")), QStringLiteral("9"));
    EXPECT_EQ(Col(QStringLiteral("02"), QStringLiteral("zkcz")), QStringLiteral("会员折扣"));
    EXPECT_EQ(Col(QStringLiteral("02"), QStringLiteral("hyk")), QStringLiteral("M001"));
}

TEST_F(AddCpTest, SetMealStandsOrFallsWhole) {
    BurgerMeal();
    // past 99 lines: the message, and nothing of the set meal stays
    OpenLine(QStringLiteral("97"), QStringLiteral("旧菜"));
    qt->lineCount->setText(QStringLiteral("1"));
    {
        ModalScript script;
        // The choice comes before any row is written. The meal then needs four numbers after 97,
        // but just 98 and 99 are free, so the rows already written have to be taken back.
        script.Then(Choose(QStringLiteral("可乐")));
        AddCpItem(QStringLiteral("汉堡套餐"));
        EXPECT_EQ(script.Texts().last(), kFull);
    }
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("97 旧菜")});
    EXPECT_EQ(qt->lineCount->text(), QStringLiteral("1")) << "no refresh";

    // a component row that cannot be written: its message, and no half set meal
    Exec(QStringLiteral("delete from cp"));
    // Without a price the burger's row cannot be written. It is the first component, so the meal's
    // own line is already there and must be undone with it.
    Exec(QStringLiteral("update taocan set dj=null where cmc='汉堡'"));
    {
        ModalScript script;
        script.Then(Choose(QStringLiteral("可乐")));
        AddCpItem(QStringLiteral("汉堡套餐"));
        // The first text belongs to the choice window, the second is the error message. That is
        // also why the check for the full order above looks at the last text.
        ASSERT_EQ(script.Texts().size(), 2);
        EXPECT_TRUE(script.Texts()[1].startsWith(QStringLiteral("添加套餐搭配时发生错误！请重新操作...\r\n错误原因:")));
    }
    EXPECT_TRUE(Lines().isEmpty());

    // a component no longer in the catalogue is left out; its summary entry stays
    Exec(QStringLiteral("update taocan set dj=10 where cmc='汉堡'"));
    Exec(QStringLiteral("delete from zcp where bh='300002'"));
    ModalScript script;
    script.Then(Choose(QStringLiteral("可乐")));
    AddCpItem(QStringLiteral("汉堡套餐"));
    // The missing burger leaves no gap in the line numbers. The summary still names it, so the
    // entries come from the meal's rows in taocan and not from the product records.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("01 汉堡套餐"), QStringLiteral("02 配可乐"),
                                    QStringLiteral("03 配可乐\\大杯")}));
    EXPECT_EQ(Col(QStringLiteral("01"), QStringLiteral("taocanmx")), QStringLiteral("汉堡1;可乐1;可乐2"));
}

TEST_F(AddCpTest, StockAtZeroAsksFirst) {
    const QString question = QStringLiteral("豆腐花的库存已经为零，是否马上进货？");
    struct Case {
        int jxc, kms;
        double kc;
        int answer;  // the question's answer (IDYES first button, IDNO second)
        bool asked, added;
    };
    // The question comes up when jxc and kms are both 1 and the stock is 0 or below; 0.5 is enough
    // to sell. Once it is asked, neither answer adds the product, so going on to the purchase does
    // not resume the sale.
    const QVector<Case> cases = {
        {1, 1, 0, IDNO, true, false},  {1, 1, 0, IDYES, true, false}, {1, 1, -2, IDNO, true, false},
        {1, 1, 0.5, 0, false, true},   {1, 0, 0, 0, false, true},     {0, 1, 0, 0, false, true},
    };
    Product(QStringLiteral("100006"), QStringLiteral("豆腐花"), 6);
    for (const Case &c : cases) {
        Exec(QStringLiteral("delete from cp"));
        Exec(QStringLiteral("update zcp set jxc=:j,kms=:m,kc=:k where bh='100006'"),
             {{"j", c.jxc}, {"m", c.kms}, {"k", c.kc}});
        ModalScript script;
        QString first, second;
        // A step is added just where the question is expected. In the other cases an unexpected
        // message would show up in the collected texts.
        if (c.asked)
            script.Then([&](QDialog *d) {
                first = d->findChild<QPushButton *>(QStringLiteral("firstButton"))->text();
                second = d->findChild<QPushButton *>(QStringLiteral("secondButton"))->text();
                return c.answer;
            });
        AddCpItem(QStringLiteral("豆腐花"));
        const std::string label = QStringLiteral("%1/%2/%3/%4").arg(c.jxc).arg(c.kms).arg(c.kc).arg(c.answer).toStdString();
        QStringList texts = script.Texts();
        texts.removeAll(QString());  // "马上进货" opens the purchase window, which shows no text
        EXPECT_EQ(texts, c.asked ? QStringList{question} : QStringList{}) << label;
        if (c.asked) {
            EXPECT_EQ(first, QStringLiteral("马上进货")) << label;
            EXPECT_EQ(second, QStringLiteral("暂不销售")) << label;
        }
        EXPECT_EQ(Lines().size(), c.added ? 1 : 0) << label;
    }
}

// Two tills start orders at the same moment, many times over: no serial is
// ever shared by two orders.
TEST_F(AddCpTest, TwoTillsNeverShareAnOrderSerial) {
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    const int orders = 40;
    const QString connText = testdb::ConnectionString(dbName);
    const addcp::Product product = *ReadProduct(dm->conn, QStringLiteral("叉烧饭"));

    const TillSession session = Session();
    LinePlan plan;
    plan.product = product;

    // One till's day: start an order (its first line draws the serial), then
    // settle it. The clock stands still here, so settling renames the key.
    auto till = [&](TADOConnection *conn, const QString &name, std::atomic<int> *failures) {
        // Each till works on its own copy, so that changing TillName does not touch the session
        // the other thread starts from.
        TillSession ctx = session;
        ctx.TillName = name;
        for (int i = 0; i < orders; ++i) {
            // Both threads get here, so failures are counted in an atomic and checked once, after
            // the join.
            if (WriteProductLines(conn, ctx, plan).kind != WriteResult::Written) ++*failures;
            TADOQuery q(conn);
            // The condition on qr keeps orders settled earlier from being renamed again. The round
            // number keeps the keys of one till apart, and the till name inside the key separates
            // the two tills.
            q.SetSQL(QStringLiteral("update cp set qr='已落单',id=id||'-'||:i where pcname=:p and qr='未落单'"));
            q.Param(QStringLiteral("i"), QString::number(i));
            q.Param(QStringLiteral("p"), name);
            q.ExecSQL();
        }
    };
    std::atomic<int> failures{0};
    // Database connections belong to the thread that opens them.
    std::thread other([&] {
        TADOConnection conn(QStringLiteral("till2-thread"));
        conn.ConnectionString = connText;
        conn.Open();
        till(&conn, QStringLiteral("POS2"), &failures);
        conn.Close();
    });
    till(dm->conn, QStringLiteral("POS1"), &failures);
    // The join must come before the checks: until then the second till may still be writing, and
    // it uses the locals of this test by reference.
    other.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from cp")), 2 * orders);
    // Each order is one row, so as many different serials as rows means that none was shared.
    EXPECT_EQ(Count(QStringLiteral("select count(distinct dh2) from cp")), 2 * orders);
    // With 80 orders the highest serial must be 202612120080. As 80 different serials were drawn,
    // this also shows that no number was skipped.
    EXPECT_EQ(Scalar(QStringLiteral("select max(dh2) from cp")), QStringLiteral("20261212%1").arg(2 * orders, 4, 10, QLatin1Char('0')));
}

// While one till's first line is not committed, a second till cannot draw a
// serial of that date; once it is, the second till gets the next one.
TEST_F(AddCpTest, SerialWaitsForTheOtherTillsFirstLine) {
    Product(QStringLiteral("100001"), QStringLiteral("叉烧饭"), 18);
    LinePlan plan;
    plan.product = *ReadProduct(dm->conn, QStringLiteral("叉烧饭"));
    const TillSession first = Session();
    TillSession second = first;
    TADOConnection *secondConn = SecondConnection();
    second.TillName = QStringLiteral("POS2");
    // Both tills run in this one thread and the commit comes after the second write. Without a
    // limit on the wait, that write would wait for a commit that can never be reached.
    secondConn->Execute(QStringLiteral("set lock_timeout = '300ms'"));
    {
        DbTransaction open(dm->conn);  // the first till's write, not yet committed
        ASSERT_EQ(WriteProductLines(dm->conn, first, plan).kind, WriteResult::Written);
        const WriteResult blocked = WriteProductLines(secondConn, second, plan);
        // The write that runs into the timeout comes back as LineFailed, so the caller gets a
        // result and can try again.
        EXPECT_EQ(blocked.kind, WriteResult::LineFailed);
        open.Commit();
    }
    // The same plan goes through once the first till has committed. It gets 0002, so the failed
    // attempt has used up no serial.
    ASSERT_EQ(WriteProductLines(secondConn, second, plan).kind, WriteResult::Written);
    EXPECT_EQ(Scalar(QStringLiteral("select dh2 from cp where pcname='POS1'")), QStringLiteral("202612120001"));
    EXPECT_EQ(Scalar(QStringLiteral("select dh2 from cp where pcname='POS2'")), QStringLiteral("202612120002"));
}
