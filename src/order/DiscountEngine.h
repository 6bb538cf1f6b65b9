#pragma once
// Prices and discount rates of the open order.
//
// RepriceOrderLines moves lines between the retail and the member price of
// their size or variant; ApplyOrderDiscounts decides every line's rate and
// rewrites its amount, discount amount and unit prices. Both run at the start
// of every figure refresh (RefreshOrderTotal), repricing first.
#include <QString>
#include <optional>

class TADOQuery;

namespace disc {

enum class Scheme { Smart, LastOperation };
enum class Priority { LowerRate, Member, Cashier };

// The discount options of the store (setall row '1').
struct Options {
    Scheme scheme = Scheme::Smart;          // zkfacz
    bool memberPriceTakesNoRate = true;     // hyjzk = "会员价不参与其他折扣"
    bool handPriceTakesNoRate = true;       // zkfagdj = "修改单价后不参与其他折扣"
    Priority priority = Priority::LowerRate;  // zkfayx
    bool memberPriceNoMemberRate = true;    // zkfahyjz = "会员价后不再使用会员折扣"
    bool setMealTakesNoRate = true;         // zktc = "套餐不参与折扣"
};

// Options from the stored texts. A scheme text that is neither of the two
// schemes counts as the smart scheme.
Options ParseOptions(const QString &zkfacz, const QString &hyjzk, const QString &zkfagdj, const QString &zkfayx,
                     const QString &zkfahyjz, const QString &zktc);
// Reads the setall row '1'; throws EDatabaseError when it cannot be read.
Options ReadOptions();

// A rate text of a line ("8.5"); empty or not a number is no rate.
std::optional<double> ParseRate(const QString &text);
// The text stored for a rate (shortest form; empty for none).
QString RateText(std::optional<double> rate);

// A member level rate is usable when 0 < rate <= 10; anything else (a failed
// read gives 0) counts as no member rate, never as "free".
bool IsUsableMemberRate(double rate);
// The level rate of the card in Session().MemberCardNo; 0 without a card or when
// the card or its level cannot be read.
double ReadMemberRate();

// What the rate decision knows about one line.
struct LineState {
    bool excluded = false;  // zcp.zkfa: the product takes no discount
    bool setMeal = false;   // the product has set-meal components
    QString zk;             // the line's rate text at the start of the run
    QString hyj;            // "零售价" / "会员价"
    QString zkxgdj;         // "未改单价" / "已改单价"
    QString zkcz;           // last discount operation
};

// The rate of a line. `card`: a member card is attached; `memberRate`: the
// card level's rate (ignored unless usable).
std::optional<double> DecideRate(const Options &o, const LineState &line, bool card, double memberRate);

struct Amounts {
    double jg = 0;   // line amount
    double zke = 0;  // discount amount
    double dj2 = 0;  // unit price after the rate
    double dj = 0;   // unit price
};
// The amounts of a line from its (decided) rate.
Amounts ComputeAmounts(const Options &o, const QString &zkcz, const QString &hyj, std::optional<double> rate, double sl,
                       double dj, double dj3);

}  // namespace disc

// Decides the rates of the open order's lines, then rewrites jg, zke, dj2, dj.
// Failures end the pass they happen in; nothing is reported to the user.
void ApplyOrderDiscounts();

// Moves the open order's lines between the retail and the member price of
// their size or variant (member price while Session().MemberCardNo is set); lines at
// any other price (changed by hand) and set-meal components are left alone.
// Shows or hides the member panel. Never throws.
void RepriceOrderLines();

// The open order priced in one pass: member prices, rates and amounts written
// where they change, then the figures of the lines as stored.
struct OrderPricing {
    bool read = false;       // the open order was read
    bool hasAmount = false;  // some line has an amount
    double lineTotal = 0;    // sum of jg + js + dbjs over the lines
    double discount = 0;     // explicit discounts (zke) and price reductions ((dj3 - dj) x sl)
    int lines = 0;           // open lines
    int portions = 0;        // sum of fs
};
OrderPricing PriceOpenOrder();
