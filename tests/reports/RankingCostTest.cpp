// The ranking rows of a supermarket day are written by one statement, not
// one per product, and keep the figures of every product.
#include <gtest/gtest.h>

#include "DayFixture.h"
#include "reports/SalesRanking.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

class RankingCost : public LocaleTest {};

TEST_F(RankingCost, ThousandsOfProductsTakeAFixedFewStatements) {
    // 3,000 products sold twice each on one day
    Exec(QStringLiteral(
        "insert into cp (id,rqs,bh,mc,dw,bm,sl,jg,qr,pcname) select 'R'||g||'-'||k,'20261211',lpad(g::text,6,'0'),"
        "'商品'||g,'个','食品',k,k*1.25,'已落单','POS1' from generate_series(1,3000) g cross join generate_series(1,2) k"));
    ModalScript script;
    ASSERT_TRUE(qclock::IsFixed())
        << "the clock holds still: rows the till keeps for a second are not read again mid-count";
    DbStatementCounter n(true);
    EXPECT_EQ(report::BuildSalesRanking(dm->conn, Session(), QStringLiteral("20261211")), 3000);
    EXPECT_LE(n.Statements(), 8) << n.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select sl||'|'||je||'|'||bh||'|'||dw from xspx where mc='商品2999'")),
              QStringLiteral("3|3.7500|002999|个"));

    n.Restart();
    EXPECT_EQ(report::BuildSalesRankingRange(dm->conn, Session(), QStringLiteral("20261201"), QStringLiteral("20261211")),
              3000);
    EXPECT_LE(n.Statements(), 7) << n.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspxlj where pcname='POS1' and je=3.75")), 3000);
    EXPECT_TRUE(script.Texts().isEmpty());
}

}  // namespace
