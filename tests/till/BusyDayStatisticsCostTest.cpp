// What a keypad keystroke and the new business day cost at the end of a busy
// day (30,000 products; 3,000 bills and 24,000 lines on each of four days):
// the statements they send and the rows each statement reads. A keystroke
// walks at most the head of the product page index and reads the rows of
// the page it shows; the new business day reads the rolled day's lines and
// bills, each statement at most once, and no line of another day. A plan
// that sorts every match of a common pattern, walks the catalogue, or
// groups more than the rolled day fails here.
#include <QLineEdit>
#include <cstdio>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "reports/SalesRanking.h"
#include "shared/Clock.h"
#include "support/CostGuard.h"
#include "support/ModalScript.h"
#include "till/BusinessDay.h"
#include "till/OrderingScreen.h"

namespace {

using costguard::BusyDay;
using costguard::BusyDayTest;
using costguard::Cost;
using costguard::CostMeter;

constexpr int kDayLines = BusyDay::kBillsPerDay * BusyDay::kLinesPerBill;

class BusyDayStatistics : public BusyDayTest {
protected:
    // One keystroke on the keypad page: the digits typed so far, then the page.
    Cost Keystroke(CostMeter &meter, const QString &digits) {
        qt->codeBox->blockSignals(true);
        qt->codeBox->setText(digits);
        qt->codeBox->blockSignals(false);
        Session().ProductPageMode = QStringLiteral("九宫格");
        return meter.Measure([&] { qt->LoadProductPage(0); });
    }
    // The names on the tiles shown (plain or picture tiles).
    QStringList ShownNames() {
        const bool pictures = !qt->pictureTiles->isHidden();
        QStringList names;
        for (int k = 1; k <= (pictures ? 12 : 18); ++k) {
            const QString name = (pictures ? qt->tlcpmc[k] : qt->lcpmc[k])->text();
            if (!name.isEmpty()) names << name;
        }
        return names;
    }
};

TEST_F(BusyDayStatistics, AKeystrokeReadsAScreenNotTheCatalogue) {
    const struct {
        const char *digits;
        const char *mode;
        qint64 mostRows;  // of the product table, over the keystroke's statements
    } cases[] = {
        // a common pattern: the first screen of matches lies in the first
        // few hundred products of the page order
        {"2", "模糊查询", 300},
        {"27", "模糊查询", 1000},
        // about one product in two hundred: still found walking the page index
        {"539", "模糊查询", 6000},
        {"53", "", 3000},
        // rare: the walk gives up at its end and the digit indexes give the
        // few matches, of which the page's rows are read
        {"5399", "模糊查询", 10000 + 200},
        {"539912", "", 10000 + 200},
        {"000000", "模糊查询", 10000 + 200},
    };
    CostMeter meter(dm->conn);
    Keystroke(meter, QStringLiteral("9"));  // the settings read once
    for (const auto &c : cases) {
        SCOPED_TRACE(c.digits);
        Exec(QStringLiteral("update setall set t9cx=:m"), {{QStringLiteral("m"), QString::fromUtf8(c.mode)}});
        const Cost cost = Keystroke(meter, QString::fromLatin1(c.digits));
        EXPECT_LE(cost.statements, 2) << cost.Describe().toStdString();
        // the products and the settings row the case changed, no other table
        EXPECT_EQ(cost.OverBudget({{QStringLiteral("zcp"), c.mostRows}, {QStringLiteral("setall"), 1}}), QStringList())
            << cost.Describe().toStdString();
        // the page shows what the plain query gives
        TADOQuery plain(dm->conn);
        plain.SetSQL(QStringLiteral("select mc from zcp where bh<>'' and (t9num like :t9 or tmt9num like :tm) "
                                    "order by id asc nulls first, bh asc limit :n"));
        plain.Param(QStringLiteral("n"), qt->pictureTiles->isHidden() ? 18 : 12);
        const bool fuzzy = QString::fromUtf8(c.mode) == QStringLiteral("模糊查询");
        plain.Param(QStringLiteral("t9"), (fuzzy ? QStringLiteral("%") : QString()) + QLatin1String(c.digits) + QStringLiteral("%"));
        plain.Param(QStringLiteral("tm"), QLatin1String(c.digits) + QStringLiteral("%"));
        plain.Open();
        QStringList want;
        for (plain.First(); !plain.Eof(); plain.Next()) want << plain.FieldByName(QStringLiteral("mc")).AsString();
        EXPECT_EQ(ShownNames(), want);
    }
}

TEST_F(BusyDayStatistics, TheNewBusinessDayReadsTheRolledDayOnce) {
    // The days before the busy day were rolled before: their statistics
    // stand.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0)));
    ModalScript quiet;
    businessday::CatchUpStatistics(dm->conn, Session(), BusyDay::Date(), qclock::Now());
    // As in a shop, whose statistics tables were written day by day, the
    // server knows what they held before the roll (each table sampled
    // whole, so the same statistics every run).
    Exec(QStringLiteral("set default_statistics_target to 1000"));
    Exec(QStringLiteral("analyze rjs, xspx, fxbm, fxsd, fxqu, fxgl"));
    Exec(QStringLiteral("reset default_statistics_target"));

    // The first start on the next day rolls the busy day.
    CostMeter meter(dm->conn);
    qclock::SetNow(QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0)));
    ModalScript script;
    businessday::RollResult r;
    const Cost cost = meter.Measure([&] { r = businessday::CheckNewBusinessDay(dm->conn, Session(), 0); });
    ASSERT_TRUE(r.rolled);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspx where rqs='20261212'")), BusyDay::kProducts - Count(QStringLiteral(
        "select count(*) from zcp where not exists (select 1 from cp where cp.rqs='20261212' and cp.bh=zcp.bh)")));

    // about 130: the roll, six builders of a few statements each (the
    // analyses write their few rows one by one), the checks of dates that
    // lack statistics, the purge; a builder that goes row by row
    // over the day's products or lines would send thousands
    EXPECT_LE(cost.statements, 135) << cost.Describe().toStdString();
    // Every statement reads at most the rolled day's lines once (the
    // builders each read them, the ranking among them in one pass) and no
    // line of another day.
    for (const auto &p : cost.plans) {
        EXPECT_LE(p.rowsByTable.value(QStringLiteral("cp")), kDayLines) << p.text.left(300).toStdString();
        EXPECT_LE(p.rowsByTable.value(QStringLiteral("yy")), BusyDay::kBillsPerDay) << p.text.left(300).toStdString();
        EXPECT_FALSE(p.seqScans.contains(QStringLiteral("cp"))) << p.text.left(300).toStdString();
    }
    const auto ranking = cost.PlansOf(QStringLiteral("insert into xspx "));
    ASSERT_EQ(ranking.size(), 1) << cost.Describe().toStdString();
    EXPECT_EQ(ranking.front().rowsByTable.value(QStringLiteral("cp")), kDayLines) << ranking.front().json.toStdString();
    std::fprintf(stderr, "new business day: %lld statements, %lld rows read, at most %lld by one\n",
                 static_cast<long long>(cost.statements), static_cast<long long>(cost.RowsRead()),
                 static_cast<long long>(cost.MostRowsOfOnePlan()));
    // What every plan reads, not only the tables above: no statement reads
    // more than the rolled day's lines and as many rows again, and over the
    // whole roll each table is read within its budget. The day's bills are
    // summed by fifteen statements; the ranking written for the rolled day
    // is read back by its date, and the ranking of the days before, which
    // the purge and the replacing of a day's rows find by date, not at all.
    // Any other table (settings, departments, the days' analyses) holds a
    // few rows here, which a few statements read whole: four times its rows
    // at most.
    EXPECT_LE(cost.MostRowsOfOnePlan(), kDayLines + BusyDay::kBillsPerDay) << cost.Describe().toStdString();
    QMap<QString, qint64> budgets{
        {QStringLiteral("cp"), 6 * kDayLines},
        {QStringLiteral("yy"), 16 * BusyDay::kBillsPerDay},
        {QStringLiteral("zcp"), BusyDay::kProducts},
        {QStringLiteral("xspx"), Count(QStringLiteral("select count(*) from xspx where rqs='20261212'"))},
    };
    const QMap<QString, qint64> byTable = cost.RowsByTable();
    for (auto it = byTable.begin(); it != byTable.end(); ++it)
        if (!budgets.contains(it.key()))
            budgets[it.key()] = 4 * Count(QStringLiteral("select count(*) from %1").arg(it.key()));
    EXPECT_EQ(cost.OverBudget(budgets), QStringList()) << cost.Describe().toStdString();
}

}  // namespace
