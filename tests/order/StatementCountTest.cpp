// What one scan costs in statements on a fixed order: a query that slips back
// into a loop over the order's lines or names shows here first.
#include <gtest/gtest.h>

#include <cstdio>

#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "data/TillSession.h"
#include "order/CatalogueFixture.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "till/OrderingScreen.h"

namespace {

class ScanCost : public CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        Session().MemberCardNo.clear();
        Session().OrderFlow.clear();
        qt->cpsx->clear();
        qt->CodeBoxTimer->stop();  // a page load typed in an earlier test must not count here
        for (int k = 1; k <= 12; ++k)
            Product(QStringLiteral("1000%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(k), 2 + k);
        // eight lines of eight names already on the order
        for (int k = 1; k <= 8; ++k)
            OpenLine(QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("商品%1").arg(k),
                     {{"bh", QStringLiteral("1000%1").arg(k, 2, 10, QLatin1Char('0'))}, {"dj", 2 + k}, {"dj3", 2 + k},
                      {"jg", 2 + k}});
        RefreshOrderSummary();  // the lines as the till leaves them: priced
    }
    static QString Texts(const DbStatementCounter &n) { return n.Texts().join(QLatin1Char('\n')); }
};

TEST_F(ScanCost, ANewLineAndAStackedLineStayWithinTheirStatements) {
    const struct {
        const char *stacking;
        const char *name;
        int maxStatements;
        const char *lines;
    } cases[] = {
        {"不叠加", "商品10", 10, "09 商品10"},
        {"叠加数量", "商品3", 14, "03 商品3"},
    };
    ASSERT_TRUE(qclock::IsFixed())
        << "the clock holds still: rows the till keeps for a second are not read again mid-count";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stacking);
        Option(QStringLiteral("xdsldj"), QString::fromUtf8(c.stacking));
        ModalScript script;
        DbStatementCounter n(true);
        AddCpItem(QString::fromUtf8(c.name));
        EXPECT_LE(n.Statements(), c.maxStatements) << Texts(n).toStdString();
        std::fprintf(stderr, "%s: %lld statements, %lld round trips\n", c.stacking,
                     static_cast<long long>(n.Statements()), static_cast<long long>(n.RoundTrips()));
        EXPECT_TRUE(Lines().contains(QString::fromUtf8(c.lines)));
        EXPECT_TRUE(script.Texts().isEmpty());
    }
    EXPECT_EQ(Num(QStringLiteral("03"), QStringLiteral("sl")), 2);
}

}  // namespace
