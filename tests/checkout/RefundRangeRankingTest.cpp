// A refund of a past day's bill after that day's lines were summed for the
// range ranking: the ranking built next follows the refunded lines.
#include "checkout/RefundFixture.h"
#include "data/DataModules.h"
#include "reports/SalesRanking.h"

TEST_F(RefundTest, APastDaysRefundReachesTheRangeRanking) {
    const QString dh = QStringLiteral("202612090001"), day = QStringLiteral("20261209");
    SoldBill(dh, {{"rqs", day}, {"zdje", 20.0}, {"ssje", 20.0}, {"zfm1", 20.0}, {"zfs", 3}, {"zsl", 3.0}});
    SoldLine(dh, "01", "100001", 2, 5, {{"rqs", day}});
    SoldLine(dh, "02", "100002", 1, 10, {{"rqs", day}});
    const QString ranked = QStringLiteral("select string_agg(mc||':'||sl||':'||round(je::numeric,2), ',' order by mc) from xspxlj where pcname='POS1'");
    // The expected ranking is worked out from the settled lines themselves, grouped by product
    // name, so the same comparison serves before and after the refund. Lines refunded down to zero
    // are left out.
    const QString lines = QStringLiteral("select string_agg(mc||':'||sl||':'||round(je::numeric,2), ',' order by mc) from "
                                         "(select mc,sum(sl) sl,sum(jg) je from cp where qr='已落单' and sl<>0 group by mc) x");
    ASSERT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), day, QStringLiteral("20261212")), 2);
    // The range ends on the 12th, which is today, yet only the 9th to the 11th are recorded as
    // summed. The bill's day is among them, so the refund below changes a day that already has its
    // sums.
    ASSERT_EQ(Scalar(QStringLiteral("select string_agg(rqs, ',' order by rqs) from xsrhzrq")), QStringLiteral("20261209,20261210,20261211"));
    EXPECT_EQ(Scalar(ranked), Scalar(lines));

    Run run;
    run.dh = dh;
    run.lines = {{"01", 1}};
    run.r1 = "5";
    run.cashBox = true;
    const refund::RefundDone d = Refund(run);
    ASSERT_TRUE(d.ok) << d.message.toStdString() << lastCheckMessage.toStdString();
    // The second build covers the same range as the first. One of the two portions at 5 is gone,
    // so product 100001 must now show 1 and not the 2 summed earlier.
    ASSERT_EQ(report::BuildSalesRankingRangeFromLines(dm->conn, Session(), day, QStringLiteral("20261212")), 2);
    EXPECT_EQ(Scalar(ranked), Scalar(lines));
    EXPECT_EQ(Scalar(QStringLiteral("select sl from xspxlj where mc='商品100001'")), QStringLiteral("1"));
}
