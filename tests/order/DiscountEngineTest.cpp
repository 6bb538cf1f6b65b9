/*
 * Checks how an order line gets its discount rate and how that rate becomes amounts, first on
 * plain values and then on order rows in the database. The plain tests build an Options value and
 * a LineState, give them to DecideRate with the card flag and level rate, and check ComputeAmounts
 * on a table of its own. The database tests insert products, cards and lines, set settings and the
 * session's card number, call RefreshOrderTotal and read back the columns it wrote. That call does
 * the pricing, so products, settings and card number have to be in place before it.
 */
#include <gtest/gtest.h>

#include "till/OrderingScreen.h"
#include "data/TillSession.h"
#include "order/DiscountEngine.h"
#include "order/OrderFigures.h"
#include "order/OrderFixture.h"
#include "shared/NumFmt.h"

using namespace disc;

namespace {

// Texts as they stand in the line's columns: hyj says which price the line carries, zkcz which
// discount operation came last. The retail text serves in both columns.
const QString kRetail = QStringLiteral("零售价");
const QString kMember = QStringLiteral("会员价");
const QString kCashier = QStringLiteral("收银折扣");
const QString kMemberOp = QStringLiteral("会员折扣");
const QString kHand = QStringLiteral("修改单价");

// The smart rows lean on the defaults of Options: the lower rate wins, and the four switches that
// keep rates away from set meals, member prices and hand prices are on.
Options Smart() { return Options{}; }
Options LastOp() {
    Options o;
    o.scheme = Scheme::LastOperation;
    return o;
}
// Works on a copy and returns it, so calls can be nested to change two switches in one table row,
// as in With(With(Smart(), memberFirst), memberPriceTakesRates). The overload for LineState is
// picked by the type of the first argument.
template <typename F>
Options With(Options o, F f) {
    f(o);
    return o;
}

// A plain retail line with the given rate text. zkxgdj starts as not changed by hand; otherwise
// the hand-price rule would decide rows that are meant for other rules.
LineState L(const char *zk, const QString &hyj = kRetail, const QString &zkcz = kRetail) {
    LineState s;
    s.zk = QString::fromLatin1(zk);
    s.hyj = hyj;
    s.zkcz = zkcz;
    s.zkxgdj = QStringLiteral("未改单价");
    return s;
}
template <typename F>
LineState With(LineState s, F f) {
    f(s);
    return s;
}

// Turns a missing rate into its own word, so that no rate and a rate of 0 cannot be mistaken for
// each other in a comparison.
QString Rate(std::optional<double> r) { return r ? FloatToStr(*r) : QStringLiteral("none"); }

}  // namespace

// The number at the head of a label groups the rows that exercise one rule; rows without a number
// cover unusable rates. The card flag and the level rate are separate inputs because a card can be
// present with a rate that must not be used.
TEST(DiscountRate, EveryRowOfTheDecision) {
    const auto setMeal = [](LineState &s) { s.setMeal = true; };
    const auto excluded = [](LineState &s) { s.excluded = true; };
    const auto handPriced = [](LineState &s) { s.zkxgdj = QStringLiteral("已改单价"); };
    // Each of the next four turns off one default switch, so a row can be read against its
    // neighbour with the switch still on.
    const auto setMealsDiscount = [](Options &o) { o.setMealTakesNoRate = false; };
    const auto memberPriceTakesRates = [](Options &o) { o.memberPriceTakesNoRate = false; };
    const auto memberRateOnMemberPrice = [](Options &o) { o.memberPriceNoMemberRate = false; };
    const auto handPriceTakesRates = [](Options &o) { o.handPriceTakesNoRate = false; };
    const auto memberFirst = [](Options &o) { o.priority = Priority::Member; };
    const auto cashierFirst = [](Options &o) { o.priority = Priority::Cashier; };
    struct Case {
        const char *what;
        Options o;
        LineState line;
        bool card;
        // The card's level rate, as a number; the cashier's rate is the text in the line's zk.
        double m;
        const char *want;
    };
    // Rates are tenths of the price. In the smart scheme a cashier's 8.5 against a level rate of 9
    // gives 8.5, and 9.5 against 9 gives 9. Under the last-operation scheme zkcz picks the source,
    // so a leftover 8 in zk counts for nothing after a hand price, and a leftover 9 goes once the
    // card is gone. A level rate is usable above 0 and up to 10: the rows with 0, -2 and 11 fall
    // back to the cashier's rate or to none.
    const Case cases[] = {
        // set meals, both schemes
        {"1 smart set meal", Smart(), With(L("8", kRetail, kCashier), setMeal), true, 9, "none"},
        {"1 last-op set meal", LastOp(), With(L("8", kRetail, kCashier), setMeal), true, 9, "none"},
        {"1 set meals may discount", With(Smart(), setMealsDiscount), With(L("8"), setMeal), false, 0, "8"},
        // last operation
        {"2 excluded", LastOp(), With(L("8", kRetail, kCashier), excluded), false, 0, "none"},
        {"3 cashier rate", LastOp(), L("8", kRetail, kCashier), true, 9, "8"},
        {"3 cashier without rate", LastOp(), L("", kRetail, kCashier), true, 9, "none"},
        {"4 member price kept", LastOp(), L("", kMember, kMemberOp), true, 9, "none"},
        {"5 member discount", LastOp(), L("", kRetail, kMemberOp), true, 9, "9"},
        {"5 member price may take it", With(LastOp(), memberRateOnMemberPrice), L("", kMember, kMemberOp), true, 8, "8"},
        {"5 card gone, rate 0", LastOp(), L("9", kRetail, kMemberOp), false, 0, "none"},
        {"5 level rate above 10", LastOp(), L("", kRetail, kMemberOp), true, 11, "none"},
        {"6 hand price", LastOp(), L("8", kRetail, kHand), true, 9, "none"},
        {"6 retail", LastOp(), L("8", kRetail, kRetail), true, 9, "none"},
        // smart
        {"7 excluded", Smart(), With(L("8"), excluded), true, 9, "none"},
        {"8 hand priced", Smart(), With(L("8"), handPriced), true, 9, "none"},
        {"8 hand priced may discount", With(Smart(), handPriceTakesRates), With(L("8"), handPriced), true, 9, "8"},
        {"9 member price takes no rate", Smart(), L("8.5", kMember), true, 9, "none"},
        {"10 no card", Smart(), L("8.5"), false, 0, "8.5"},
        {"11 member first", With(Smart(), memberFirst), L("8.5"), true, 9, "9"},
        {"11 member first, kept member price", With(With(Smart(), memberFirst), memberPriceTakesRates), L("8.5", kMember),
         true, 9, "8.5"},
        {"12 cashier first", With(Smart(), cashierFirst), L("9.5"), true, 9, "9.5"},
        {"13 lower rate is the cashier's", Smart(), L("8.5"), true, 9, "8.5"},
        {"13 equal rates", Smart(), L("9"), true, 9, "9"},
        {"14 lower rate is the member's", Smart(), L("9.5"), true, 9, "9"},
        {"14 kept member price keeps cashier", With(Smart(), memberPriceTakesRates), L("9.5", kMember), true, 9, "9.5"},
        {"15 nothing", Smart(), L(""), false, 0, "none"},
        {"16 member rate", Smart(), L(""), true, 9, "9"},
        {"16 kept member price", With(Smart(), memberPriceTakesRates), L("", kMember), true, 9, "none"},
        {"16 member price may take member rate", With(With(Smart(), memberPriceTakesRates), memberRateOnMemberPrice),
         L("", kMember), true, 9, "9"},
        // a card whose level rate is unusable prices as without a card
        {"card, rate 0, no cashier rate", Smart(), L(""), true, 0, "none"},
        {"card, rate 0, cashier rate", Smart(), L("9.5"), true, 0, "9.5"},
        {"card, negative rate", Smart(), L(""), true, -2, "none"},
        {"card, rate 10 is usable", Smart(), L(""), true, 10, "10"},
        {"not a number is no rate", Smart(), L("abc"), false, 0, "none"},
    };
    // A failed row does not stop the loop, and the label tells which rule broke.
    for (const Case &c : cases)
        EXPECT_EQ(Rate(DecideRate(c.o, c.line, c.card, c.m)), QString::fromLatin1(c.want)) << c.what;
}

// The arguments are, in order, the texts for the scheme, rates on member prices, rates after a
// hand price, the priority, the member rate on member prices, and set meals.
TEST(DiscountRate, OptionTexts) {
    const Options d = ParseOptions(QStringLiteral("智能折扣方案"), QStringLiteral("会员价不参与其他折扣"),
                                   QStringLiteral("修改单价后不参与其他折扣"), QStringLiteral("按折扣率低的优先"),
                                   QStringLiteral("会员价后不再使用会员折扣"), QStringLiteral("套餐不参与折扣"));
    EXPECT_EQ(d.scheme, Scheme::Smart);
    EXPECT_TRUE(d.memberPriceTakesNoRate && d.handPriceTakesNoRate && d.memberPriceNoMemberRate && d.setMealTakesNoRate);
    EXPECT_EQ(d.priority, Priority::LowerRate);
    // Any other text behaves like the second value; the third hyjzk text included.
    const Options o = ParseOptions(QStringLiteral("按最后一次折扣操作方案"), QStringLiteral("会员价并参与其他折扣"),
                                   QString(), QStringLiteral("收银折扣优先"), QString(), QString());
    EXPECT_EQ(o.scheme, Scheme::LastOperation);
    // A switch needs its exact text to be on, so an unset or unknown text lets rates through. The
    // scheme works the other way round: an unknown text there falls back to the smart default.
    EXPECT_FALSE(o.memberPriceTakesNoRate || o.handPriceTakesNoRate || o.memberPriceNoMemberRate || o.setMealTakesNoRate);
    EXPECT_EQ(o.priority, Priority::Cashier);
    // The priority text is passed in the scheme's place too, where it names no scheme; the
    // priority is read from the fourth argument alone.
    EXPECT_EQ(ParseOptions(QStringLiteral("会员折扣优先"), {}, {}, QStringLiteral("会员折扣优先"), {}, {}).priority,
              Priority::Member);
    // A scheme that is neither value is the smart scheme.
    EXPECT_EQ(ParseOptions(QString(), {}, {}, {}, {}, {}).scheme, Scheme::Smart);
    EXPECT_EQ(ParseOptions(QStringLiteral("别的方案"), {}, {}, {}, {}, {}).scheme, Scheme::Smart);
}

// Covers which unit price the rate is applied to. The last-operation scheme goes back to the
// ordering price dj3 except for a hand price or a kept member price; the smart scheme works from
// the current dj.
TEST(DiscountAmounts, EveryAmountRow) {
    const Options memberRateOnMemberPrice = With(LastOp(), [](Options &o) { o.memberPriceNoMemberRate = false; });
    struct Case {
        const char *what;
        Options o;
        QString zkcz, hyj;
        std::optional<double> rate;
        double sl, dj, dj3;
        // Expected results: the line amount, the discount amount, the unit price after the rate,
        // and the unit price to be stored in dj.
        double jg, zke, dj2, newDj;
    };
    // First row: 2 at dj 9 and dj3 10 with rate 8 gives 10 x 0.8 = 8 each, so 16, a discount of 20
    // - 16 = 4, and dj goes back to 10. Smart rate on a member price: 8 x 0.9 = 7.2, times 3 is
    // 21.6, with 24 - 21.6 = 2.4 off.
    const Case cases[] = {
        {"last-op cashier rate", LastOp(), kCashier, kMember, 8, 2, 9, 10, 16, 4, 8, 10},
        {"last-op cashier, no rate", LastOp(), kCashier, kRetail, std::nullopt, 2, 9, 10, 20, 0, 10, 10},
        {"last-op member, kept member price", LastOp(), kMemberOp, kMember, std::nullopt, 1, 18, 20, 18, 0, 18, 18},
        {"last-op member rate on ordering price", memberRateOnMemberPrice, kMemberOp, kMember, 8, 1, 18, 20, 16, 4, 16,
         20},
        {"last-op member, no rate", LastOp(), kMemberOp, kRetail, std::nullopt, 1, 18, 20, 20, 0, 20, 20},
        {"last-op hand price", LastOp(), kHand, kRetail, std::nullopt, 2, 15, 20, 30, 0, 15, 15},
        {"last-op retail drops member price", LastOp(), kRetail, kMember, 8, 1, 18, 20, 20, 0, 20, 20},
        {"smart rate", Smart(), kCashier, kRetail, 8.5, 2, 10, 10, 17, 3, 8.5, 10},
        {"smart rate on member price", Smart(), kMemberOp, kMember, 9, 3, 8, 10, 21.6, 2.4, 7.2, 8},
        {"smart no rate", Smart(), kRetail, kMember, std::nullopt, 2, 8, 10, 16, 0, 8, 8},
        {"fractional quantity", Smart(), kCashier, kRetail, 8.8, 0.35, 38, 38, 11.704, 1.596, 33.44, 38},
    };
    // The tolerance of 1e-9 covers binary fractions such as 0.35 x 33.44; an amount rounded to
    // cents, 11.70 for 11.704, would fail.
    for (const Case &c : cases) {
        const Amounts a = ComputeAmounts(c.o, c.zkcz, c.hyj, c.rate, c.sl, c.dj, c.dj3);
        // Nothing is rounded: the amounts are the exact products.
        EXPECT_NEAR(a.jg, c.jg, 1e-9) << c.what;
        EXPECT_NEAR(a.zke, c.zke, 1e-9) << c.what;
        EXPECT_NEAR(a.dj2, c.dj2, 1e-9) << c.what;
        EXPECT_NEAR(a.dj, c.newDj, 1e-9) << c.what;
    }
}

// ---------------------------------------------------------------- on the database

class DiscountDb : public OrderTest {};

// One order with a line for each way a card can act: member price, level rate, excluded product
// (zkfa 1), set meal and set-meal component.
TEST_F(DiscountDb, DefaultsWithCardGiveMemberPriceOrLevelRate) {
    Product("100001", QStringLiteral("红烧肉"), 20, {{"jgv", 18}});
    Product("100002", QStringLiteral("米饭"), 2);
    Product("100003", QStringLiteral("烟"), 30, {{"zkfa", 1}});
    Product("100004", QStringLiteral("双人餐"), 50);
    Product("100005", QStringLiteral("可乐"), 5);
    Exec(QStringLiteral("insert into taocan (zbh,zmc,cbh,cmc,xh,sl,dj) values ('100004','双人餐','100005','可乐','01',1,0)"));
    Card("8001", QStringLiteral("黄金卡"), 9);
    Line("01", "100001", QStringLiteral("红烧肉"), 20, {{"sl", 2.0}});
    Line("02", "100002", QStringLiteral("米饭"), 2, {{"sl", 3.0}});
    Line("03", "100003", QStringLiteral("烟"), 30);
    Line("04", "100004", QStringLiteral("双人餐"), 50);
    // The component names its meal by line number, taocan 04. At price 0 its rate of 9 is written
    // but adds nothing to the total.
    Line("05", "100005", QStringLiteral("配可乐"), 0, {{"taocan", "04"}});
    Session().MemberCardNo = QStringLiteral("8001");

    const double total = RefreshOrderTotal();

    EXPECT_EQ(Col("01", "hyj"), QStringLiteral("会员价"));
    EXPECT_EQ(Col("01", "zk"), QString());  // member price, no further rate
    EXPECT_EQ(Num("01", "jg"), 36);
    EXPECT_EQ(Col("02", "zk"), QStringLiteral("9"));
    EXPECT_TRUE(fen::Equal(Num("02", "jg"), 5.4));
    EXPECT_TRUE(fen::Equal(Num("02", "zke"), 0.6));
    EXPECT_EQ(Col("03", "zk"), QString());  // takes no discount
    EXPECT_EQ(Col("04", "zk"), QString());  // set meal
    EXPECT_EQ(Col("05", "zk"), QStringLiteral("9"));  // its component decides for itself
    EXPECT_TRUE(fen::Equal(total, 36 + 5.4 + 30 + 50));
    // member price saving 2 x 2, rate 0.6
    EXPECT_TRUE(fen::Equal(GetDiscountTotal(), 4.6));

    // Detaching: the member price goes, the written level rate stays like a cashier rate.
    Session().MemberCardNo.clear();
    RefreshOrderTotal();
    EXPECT_EQ(Col("01", "hyj"), QStringLiteral("零售价"));
    // Back to 2 x 20, as the line has returned to its retail price.
    EXPECT_EQ(Num("01", "jg"), 40);
    EXPECT_EQ(Col("02", "zk"), QStringLiteral("9"));
}

// Taken literally, a rate of 0 would price 3 x 2 at nothing. The same line is refreshed with a
// rateless card under both schemes, with an unknown card and with no card, and has to stay at 6.
TEST_F(DiscountDb, UnusableLevelRateNeverMakesGoodsFree) {
    Product("100002", QStringLiteral("米饭"), 2);
    Card("8002", QStringLiteral("空白卡"), 0);
    // The member operation in zkcz sends the line to the level rate under the last-operation
    // scheme too; with another text that half would not reach the rate of 0.
    Line("01", "100002", QStringLiteral("米饭"), 2, {{"sl", 3.0}, {"zkcz", QStringLiteral("会员折扣")}});
    Session().MemberCardNo = QStringLiteral("8002");
    EXPECT_TRUE(fen::Equal(RefreshOrderTotal(), 6));
    EXPECT_EQ(Col("01", "zk"), QString());

    Option(QStringLiteral("zkfacz"), QStringLiteral("按最后一次折扣操作方案"));
    EXPECT_TRUE(fen::Equal(RefreshOrderTotal(), 6));
    // A card number that names no card reads as rate 0 as well.
    Session().MemberCardNo = QStringLiteral("no-such-card");
    EXPECT_TRUE(fen::Equal(RefreshOrderTotal(), 6));
    Session().MemberCardNo.clear();
    EXPECT_TRUE(fen::Equal(RefreshOrderTotal(), 6));
}

TEST_F(DiscountDb, LastOperationSchemeExample) {
    Option(QStringLiteral("zkfacz"), QStringLiteral("按最后一次折扣操作方案"));
    Option(QStringLiteral("zkfahyjz"), QStringLiteral("会员价后可再使用会员折扣"));
    Product("100001", QStringLiteral("红烧肉"), 20, {{"jgv", 18}});
    Product("100002", QStringLiteral("米饭"), 20);
    Card("8001", QStringLiteral("钻石卡"), 8);
    Line("01", "100001", QStringLiteral("红烧肉"), 20, {{"zkcz", QStringLiteral("会员折扣")}});
    // ordered at 20, changed by hand to 15
    Line("02", "100002", QStringLiteral("米饭"), 20,
         {{"dj", 15}, {"sl", 2.0}, {"zkcz", QStringLiteral("修改单价")}, {"zkxgdj", QStringLiteral("已改单价")}});
    Session().MemberCardNo = QStringLiteral("8001");
    for (int run = 0; run < 2; ++run) {  // a second refresh changes nothing
        RefreshOrderTotal();
        EXPECT_EQ(Col("01", "zk"), QStringLiteral("8"));
        // The rate is taken from the ordering price, 20 x 0.8. Starting from the 16 that the first
        // run left in dj2, the second run would give 12.8.
        EXPECT_EQ(Num("01", "jg"), 16);
        EXPECT_EQ(Num("01", "zke"), 4);
        EXPECT_EQ(Num("01", "dj2"), 16);
        EXPECT_EQ(Num("01", "dj"), 20);
        EXPECT_EQ(Col("02", "zk"), QString());
        // The hand price stands, 2 x 15, and the card's rate of 8 does not touch it.
        EXPECT_EQ(Num("02", "jg"), 30);
        EXPECT_EQ(Num("02", "zke"), 0);
    }
}

// With no known scheme in the settings the cashier's rate still counts: 10 x 0.85 = 8.5 each, 17
// for two, 3 off, and dj keeps the price before the rate.
TEST_F(DiscountDb, UnknownSchemeBehavesAsSmart) {
    Option(QStringLiteral("zkfacz"), QString());
    Product("100002", QStringLiteral("米饭"), 10);
    Line("01", "100002", QStringLiteral("米饭"), 10, {{"sl", 2.0}, {"zk", "8.5"}, {"zkcz", QStringLiteral("收银折扣")}});
    EXPECT_TRUE(fen::Equal(RefreshOrderTotal(), 17));
    EXPECT_EQ(Num("01", "zke"), 3);
    EXPECT_EQ(Num("01", "dj2"), 8.5);
    EXPECT_EQ(Num("01", "dj"), 10);
}
