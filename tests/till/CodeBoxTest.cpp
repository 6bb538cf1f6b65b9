// The code box under a keyboard-wedge scanner and the cost of a keypad
// search: typed digits reload the product page once the typing pauses, and
// one reload runs a fixed few statements without counting the catalogue.
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include "OrderingScreenFixture.h"
#include "data/DataModules.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/Wait.h"
#include "till/QtCommands.h"

namespace {

class CodeBox : public OrderingScreenTest {
protected:
    void SetUp() override {
        OrderingScreenTest::SetUp();
        AddCategory(QStringLiteral("01"), QStringLiteral("饮品"));
        for (int k = 1; k <= 40; ++k)
            AddProduct(QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0')), QStringLiteral("%1").arg(k + 100000),
                       QStringLiteral("商品%1").arg(k), QStringLiteral("饮品"), k,
                       {{QStringLiteral("t9num"), QStringLiteral("7%1").arg(k)},
                        {QStringLiteral("tm"), QStringLiteral("69000000000%1").arg(k, 2, 10, QLatin1Char('0'))}});
        qt->codeBox->clear();
        ASSERT_TRUE(WAIT_UNTIL(!qt->CodeBoxTimer->isActive()));
    }
};

TEST_F(CodeBox, ScannerDigitsCostNoPageUntilThePause) {
    DbStatementCounter n(true);
    QTest::keyClicks(qt->codeBox, QStringLiteral("712"));
    EXPECT_EQ(n.Statements(), 0) << n.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(qt->CodeBoxTimer->isActive());
    EXPECT_EQ(Session().ProductPageMode, QStringLiteral("九宫格"));
    // the pause: one page of the digits
    EXPECT_TRUE(WAIT_UNTIL(!qt->CodeBoxTimer->isActive()));
    EXPECT_EQ(TileNames(), QStringList{QStringLiteral("商品12")});
}

TEST_F(CodeBox, ABarcodeWithEnterAddsTheProductWithoutAPageOfItsDigits) {
    QStringList added;
    const QtOrderCalls kept = OrderCalls();
    const auto restore = qScopeGuard([&] { OrderCalls() = kept; });
    OrderCalls().addCpItem = [&](const QString &name) { added << name; };
    OrderCalls().execOrderFunction = [](const QString &) { return true; };
    ModalScript script;
    QTest::keyClicks(qt->codeBox, QStringLiteral("6900000000007"));
    QTest::keyClick(qt->codeBox, Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("商品7")});
    EXPECT_FALSE(qt->CodeBoxTimer->isActive());
    // the emptied box shows the first page of every product at once
    EXPECT_EQ(TileNames().size(), 18);
    EXPECT_TRUE(script.Texts().isEmpty());
}

// One keypad search reads the page and, the first time, the page settings
// (kept afterwards); only "next" counts the matches.
TEST_F(CodeBox, AKeypadPageRunsAFixedFewStatements) {
    qt->codeBox->blockSignals(true);
    qt->codeBox->setText(QStringLiteral("7"));
    qt->codeBox->blockSignals(false);
    Session().ProductPageMode = QStringLiteral("九宫格");
    const struct {
        int mode;
        int maxStatements;
        const char *page;
    } cases[] = {{0, 2, "1"}, {2, 2, "2"}, {3, 1, "2"}, {1, 1, "1"}};
    ASSERT_TRUE(qclock::IsFixed())
        << "the clock holds still: rows the till keeps for a second are not read again mid-count";
    for (const auto &c : cases) {
        DbStatementCounter n(true);
        qt->LoadProductPage(c.mode);
        EXPECT_LE(n.Statements(), c.maxStatements) << c.mode << "\n" << n.Texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(qt->lzcpym->text(), QString::fromLatin1(c.page)) << c.mode;
        EXPECT_FALSE(n.Texts().join(QLatin1Char('\n')).contains(QStringLiteral("count(*)")) && c.mode != 2) << c.mode;
    }
}

}  // namespace
