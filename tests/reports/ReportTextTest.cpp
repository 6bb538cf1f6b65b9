// Shared pieces of the text reports: capital words of an amount, the date and
// store head lines.
#include <gtest/gtest.h>

#include "reports/ReportText.h"
#include "reports/ReportHolder.h"

using report::AmountToCapitals;

namespace {

struct CapitalsCase {
    double amount;
    const char *words;
};

class Capitals : public ::testing::TestWithParam<CapitalsCase> {};

TEST_P(Capitals, AmountInCapitalWords) {
    EXPECT_EQ(AmountToCapitals(GetParam().amount), QString::fromUtf8(GetParam().words)) << GetParam().amount;
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, Capitals,
    ::testing::Values(CapitalsCase{0, "元"}, CapitalsCase{0.5, "元伍角"}, CapitalsCase{0.05, "元零伍分"},
                      CapitalsCase{10, "壹十元"}, CapitalsCase{20.5, "贰十元伍角"}, CapitalsCase{105, "壹佰零伍元"},
                      CapitalsCase{1050, "壹千零伍十元"}, CapitalsCase{10000, "壹万元"},
                      CapitalsCase{12345.67, "壹万贰千叁佰肆十伍元陆角柒分"}, CapitalsCase{100000, "十万元"},
                      CapitalsCase{150000, "十伍万元"}, CapitalsCase{2100000, "贰佰十万元"},
                      CapitalsCase{100005000, "壹亿零伍千元"}, CapitalsCase{1200000000, "壹十贰亿元"},
                      // the fraction rounds up to one and is dropped; the integer part stays
                      CapitalsCase{12.999, "壹十贰元"},
                      // a refund day: the words of the absolute value after "负"
                      CapitalsCase{-20.5, "负贰十元伍角"}, CapitalsCase{-0.05, "负元零伍分"},
                      CapitalsCase{-12345.67, "负壹万贰千叁佰肆十伍元陆角柒分"}));

TEST(ReportHead, HolderGivesTheSameWords) {
    Tyybbzx holder;
    EXPECT_EQ(holder.AmountToCapitals(105), QStringLiteral("壹佰零伍元"));
    EXPECT_EQ(holder.windowTitle(), QStringLiteral("营业报表生成中心"));
}

TEST(ReportHead, DateLineIsSixSpacesAndTheDateWords) {
    EXPECT_EQ(report::DateLine(QStringLiteral("20170214")), QStringLiteral("      2017年02月14日"));
}

TEST(ReportHead, StoreNameIsCentredOnlyForEvenLengthsUpTo24Bytes) {
    struct Case {
        const char *name;
        int spaces;  // -1: written as is
    };
    const Case cases[] = {
        {"江", 12},            // 2 bytes
        {"江南", 11},          // 4 bytes
        {"江南店ABCD", 8},     // 10 bytes, mixed
        {"一二三四五", 8},     // 10 bytes, Chinese only
        {"一二三四五六七八九十十一", 1},  // 24 bytes
        {"江南店A", -1},       // 7 bytes: odd
        {"一二三四五六七八九十一二三四五", -1},  // 30 bytes
        {"", -1},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString expected = c.spaces < 0 ? name : QString(c.spaces, QLatin1Char(' ')) + name;
        EXPECT_EQ(report::StoreLine(name), expected) << c.name;
    }
}

TEST(ReportHead, Separators) {
    EXPECT_EQ(report::LongSeparator(), QString(27, QLatin1Char('-')));
    EXPECT_EQ(report::ShortSeparator(), QString(13, QLatin1Char('-')));
}

}  // namespace
