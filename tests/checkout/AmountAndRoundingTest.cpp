// The amount checks of the confirmation and the rounding of the amount due,
// as tables of cases.
#include <gtest/gtest.h>

#include "checkout/Confirm.h"
#include "checkout/Rounding.h"

namespace {

// One row of the table; the name is printed when the row fails, as the entry itself would say
// little.
struct AmountCase {
    const char *name;
    confirm::PayEntry entry;
    const char *message;  // nullptr: accepted
};

// Amounts stay texts, as AmountProblem takes them, so an empty change can be told from a typed
// one. The fields of the second method keep their defaults.
confirm::PayEntry One(const char *method, const char *amount, const char *due, const char *change) {
    confirm::PayEntry p;
    p.single = true;
    p.method1 = QString::fromUtf8(method);
    p.amount1 = QString::fromUtf8(amount);
    p.due = QString::fromUtf8(due);
    p.change = QString::fromUtf8(change);
    p.payMethod1 = p.method1;
    return p;
}

// Left and right are kept apart because both places have to be checked: the table puts an
// overpaying card on either side.
confirm::PayEntry Two(const char *left, const char *a1, const char *right, const char *a2, const char *due,
                      const char *change) {
    confirm::PayEntry p;
    p.single = false;
    p.method1 = QString::fromUtf8(left);
    p.amount1 = QString::fromUtf8(a1);
    p.method2 = QString::fromUtf8(right);
    p.amount2 = QString::fromUtf8(a2);
    p.due = QString::fromUtf8(due);
    p.change = QString::fromUtf8(change);
    p.payMethod1 = p.method1;
    p.payMethod2 = p.method2;
    return p;
}

}  // namespace

TEST(AmountChecks, MessagesWordForWord) {
    // Several rows fix which check comes first. A voucher of 30 for 25 with change 5 is refused
    // for the change, yet accepted when the change is empty. The row of 10.1 and 20.2 needs sums
    // in whole fen: added as doubles they fall just below 30.3 and would count as short.
    const AmountCase cases[] = {
        {"cash with change", One("现金", "100", "23.5", "76.5"), nullptr},
        {"negative due", One("现金", "0", "-1", ""), "账单总额必须大于零，请查实！"},
        {"one method short", One("现金", "20", "23.5", ""), "现金收到的金额不够，请查实！"},
        {"one method short by a fen", One("银联卡", "23.49", "23.5", ""), "银联卡收到的金额不够，请查实！"},
        {"bank card with change", One("银联卡", "30", "25", "5"), "没有收到现金，所以不能有找零的金额！"},
        {"voucher with change: change test first", One("优惠卷", "30", "25", "5"), "没有收到现金，所以不能有找零的金额！"},
        {"bank card over the due without change", One("银联卡", "30", "25", ""), "银联卡收到的金额不能大于总金额！"},
        {"voucher over the due without change", One("优惠卷", "30", "25", ""), nullptr},
        {"two methods short", Two("现金", "10", "微信", "10", "25", ""), "组合支付收到的总金额：20元不够支付，请修改！"},
        {"two methods short, decimals", Two("现金", "10.1", "微信", "10.2", "25", ""), "组合支付收到的总金额：20.3元不够支付，请修改！"},
        {"two methods, sum exact in fen", Two("微信", "10.1", "银联卡", "20.2", "30.3", ""), nullptr},
        {"two cards with change", Two("微信", "10", "银联卡", "20", "25", "5"), "没有收到现金，所以不能有找零的金额！"},
        {"right card over the due", Two("现金", "0", "银联卡", "30", "25", "5"), "银联卡收到的金额不能大于总金额！"},
        {"left voucher over, right cash", Two("优惠卷", "30", "现金", "0", "25", "5"), nullptr},
        {"left card over, right cash", Two("银联卡", "30", "现金", "0", "25", "5"), "银联卡收到的金额不能大于总金额！"},
    };
    for (const AmountCase &c : cases) {
        const QString got = confirm::AmountProblem(c.entry);
        // An accepted entry gives an empty text, which QString treats as equal to the null one
        // built here.
        EXPECT_EQ(got, c.message ? QString::fromUtf8(c.message) : QString()) << c.name;
    }
}

TEST(Rounding, TableOfRulesAndPrecisions) {
    // 逢五取整 goes down to the nearest half step: 23.7 to 23.5 by 元, 23.47 to 23.45 by 角. 零头舍去 and 取整
    // cut off what is below the unit. For 0.3, dividing by 0.1 in doubles gives slightly under 3,
    // so a bare floor would lose a whole 角.
    struct Case {
        double x;
        const char *rule, *precision;
        double expected;
    } cases[] = {
        {23.47, "零头舍去", "元", 23},   {23.47, "零头舍去", "角", 23.4}, {23.47, "取整", "元", 23},
        {23.47, "取整", "角", 23.4},     {23.47, "四舍五入", "元", 23},   {23.47, "四舍五入", "角", 23.5},
        {23.47, "逢五取整", "元", 23},   {23.47, "逢五取整", "角", 23.45},
        {23.7, "四舍五入", "元", 24},    {23.7, "逢五取整", "元", 23.5},
        {12.96, "四舍五入", "角", 13},   {12.96, "逢五取整", "角", 12.95},
        {105.5 - 20, "零头舍去", "元", 85},
        // values that sit on a boundary in binary
        {0.3, "零头舍去", "角", 0.3},    {2.5, "四舍五入", "元", 3},
        // unknown texts leave the amount alone
        {23.47, "随便", "元", 23.47},   {23.47, "四舍五入", "两", 23.47},
    };
    for (const Case &c : cases) {
        const double got = rounding::RoundDue(c.x, QString::fromUtf8(c.rule), QString::fromUtf8(c.precision));
        // Compares within a few units in the last place, since results such as 23.4 have no exact
        // binary form.
        EXPECT_DOUBLE_EQ(got, c.expected) << c.x << " " << c.rule << " " << c.precision;
    }
    // Either setting alone can rule rounding out, the rule or the precision, and each has its own
    // message; an empty text means rounding may go ahead.
    EXPECT_EQ(rounding::RefusalFor(QStringLiteral("不抹零"), QStringLiteral("元")), "您在系统设置里面设置了不抹零！");
    EXPECT_EQ(rounding::RefusalFor(QStringLiteral("四舍五入"), QStringLiteral("分")), "您在系统设置里面设置了精确到分，即是不抹零！");
    EXPECT_EQ(rounding::RefusalFor(QStringLiteral("四舍五入"), QStringLiteral("角")), "");
}
