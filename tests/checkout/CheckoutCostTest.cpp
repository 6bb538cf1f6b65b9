// What confirming a checkout of ten lines costs in statements: the stock
// check, the settlement, the stock deduction, the receipt and the refresh
// after it must not loop a statement per line.
#include <QAbstractButton>
#include <QPushButton>
#include <cstdio>
#include <QTest>
#include <QTimer>
#include <memory>

#include "checkout/CheckoutFixture.h"
#include "checkout/CheckoutWindow.h"
#include "shared/Clock.h"
#include "till/OrderingScreen.h"
#include "support/ModalScript.h"

namespace {

class CheckoutCost : public CheckoutTest {};

TEST_F(CheckoutCost, ConfirmingTenLinesStaysWithinItsStatements) {
    for (int k = 1; k <= 10; ++k) {
        const QString bh = QStringLiteral("8000%1").arg(k, 2, 10, QLatin1Char('0'));
        // every second product keeps stock
        Product(bh, QStringLiteral("商品%1").arg(k), 3 + k,
                k % 2 ? QVariantMap{{"jxc", 1}, {"kms", 1}, {"kc", 100}} : QVariantMap{});
        Line(QStringLiteral("%1").arg(k, 2, 10, QLatin1Char('0')), bh, QStringLiteral("商品%1").arg(k), 3 + k);
    }
    qt->CodeBoxTimer->stop();  // a page load typed in an earlier test must not count here
    ASSERT_TRUE(qclock::IsFixed())
        << "the clock holds still: rows the till keeps for a second are not read again mid-count";
    std::unique_ptr<DbStatementCounter> n;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tjz *>(d);
        if (!w) return 0;
        n = std::make_unique<DbStatementCounter>(true);
        QTest::mouseClick(w->bjz[18], Qt::LeftButton);  // "确认" with the amount the window filled in
        return 0;
    });
    ASSERT_TRUE(RunCheckoutCommand(QStringLiteral("结账")));
    ASSERT_TRUE(n);
    std::fprintf(stderr, "checkout of 10 lines: %lld statements, %lld round trips\n",
                 static_cast<long long>(n->Statements()), static_cast<long long>(n->RoundTrips()));
    // the order's figures are read once for the sale and its due check; the
    // bill's queue rows are written with it in every sync mode (one statement)
    EXPECT_LE(n->Statements(), 26) << n->Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy")), 1);
    EXPECT_EQ(OpenLineCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zcp where kc=99")), 5);
}

}  // namespace
