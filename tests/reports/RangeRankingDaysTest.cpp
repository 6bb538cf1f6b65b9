// The range ranking from settled lines reads past days from their daily
// sums: it must store exactly the rows the lines themselves give, also after
// a past day's lines change and for today's open lines.
#include <gtest/gtest.h>

#include <functional>

#include "DayFixture.h"
#include "reports/SalesRanking.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"

using namespace dayfx;

namespace {

const QDateTime kNoon = QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0));  // today is 20261212

class RangeRankingDays : public LocaleTest {
protected:
    // Five days, today's open one last: names under several codes, units and
    // categories (some missing) across days and tills, lines that are not
    // counted, and a name whose lines cancel out.
    void SeedDays() {
        const QString cola = QStringLiteral("可乐"), pork = QStringLiteral("红烧肉");
        AddItem(dm->conn, {.mc = cola, .sl = 5, .jg = 15, .bh = QStringLiteral("000010"), .dw = QStringLiteral("瓶"),
                           .bm = QStringLiteral("饮料"), .rqs = QStringLiteral("20261208")});
        AddItem(dm->conn, {.mc = cola, .sl = 2, .jg = 6.5, .bh = QStringLiteral("000011"), .rqs = QStringLiteral("20261209"),
                           .pcname = QStringLiteral("POS2")});
        AddItem(dm->conn, {.mc = cola, .sl = 1, .jg = 3, .bh = QStringLiteral("000010"), .dw = QStringLiteral("罐"),
                           .rqs = QStringLiteral("20261212")});
        AddItem(dm->conn, {.mc = pork, .sl = 2, .jg = 40, .bh = QStringLiteral("000002"), .rqs = QStringLiteral("20261209")});
        AddItem(dm->conn, {.mc = pork, .sl = 1.5, .jg = 30, .bh = QStringLiteral("000002"), .bm = QStringLiteral("肉类"),
                           .rqs = QStringLiteral("20261210")});
        AddItem(dm->conn, {.mc = QStringLiteral("茶"), .sl = 2, .jg = 4, .rqs = QStringLiteral("20261210")});
        AddItem(dm->conn, {.mc = QStringLiteral("茶"), .sl = -2, .jg = -4, .rqs = QStringLiteral("20261211")});
        AddItem(dm->conn, {.mc = QStringLiteral("汤"), .sl = 3, .jg = 9, .bh = QStringLiteral("000020"), .rqs = QStringLiteral("20261211")});
        AddItem(dm->conn, {.mc = QStringLiteral("汤"), .sl = 1, .jg = 3, .bh = QStringLiteral("000019"), .rqs = QStringLiteral("20261212")});
        AddItem(dm->conn, {.mc = QStringLiteral("面"), .sl = 4, .jg = 20, .rqs = QStringLiteral("20261211")});
        // not counted: open, held, no quantity
        AddItem(dm->conn, {.mc = QStringLiteral("饺子"), .sl = 9, .jg = 90, .qr = QStringLiteral("未落单"), .rqs = QStringLiteral("20261210")});
        AddItem(dm->conn, {.mc = cola, .sl = 50, .jg = 150, .qr = QStringLiteral("挂起"), .rqs = QStringLiteral("20261209")});
        AddItem(dm->conn, {.mc = QStringLiteral("米饭"), .sl = 0, .jg = 0, .rqs = QStringLiteral("20261208")});
        // missing code, unit and category on one group of a name, present on another
        AddItem(dm->conn, {.mc = QStringLiteral("无码"), .sl = 1, .jg = 1, .rqs = QStringLiteral("20261208")});
        AddItem(dm->conn, {.mc = QStringLiteral("无码"), .sl = 2, .jg = 2, .bh = QStringLiteral("000005"), .rqs = QStringLiteral("20261210")});
        Exec(QStringLiteral("update cp set bh=null,dw=null,bm=null where mc='无码' and rqs='20261208'"));
    }

    // This till's stored range rows, one text per row, in order.
    QStringList Stored() {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select rqs1||'-'||rqs2||' '||mc||'|'||coalesce(bh,'null')||'|'||coalesce(dw,'null')||'|'||"
                                "coalesce(bm,'null')||'|'||sl||'|'||je from xspxlj where pcname='POS1' order by mc,bh"));
        q.Open();
        QStringList rows;
        for (int i = 0; i < q.RecordCount(); ++i) rows << q.Value(i, 0).toString();
        return rows;
    }

    // The range as the lines alone give it: the daily sums set aside and no
    // day counted as past, then put back as they were.
    QStringList FromLinesOnly(const QString &first, const QString &last) {
        Exec(QStringLiteral("create temp table kept_days as select * from xsrhzrq"));
        Exec(QStringLiteral("create temp table kept_sums as select * from xsrhz"));
        Exec(QStringLiteral("delete from xsrhzrq"));
        Exec(QStringLiteral("delete from xsrhz"));
        qclock::SetNow(QDateTime(QDate(2000, 1, 1), QTime(12, 0, 0)));
        const int n = report::BuildSalesRankingRangeFromLines(dm->conn, Session(), first, last);
        qclock::SetNow(kNoon);
        const QStringList rows = n > 0 ? Stored() : QStringList{QString::number(n)};
        EXPECT_EQ(Count(QStringLiteral("select count(*) from xsrhzrq")), 0);
        Exec(QStringLiteral("insert into xsrhzrq select * from kept_days"));
        Exec(QStringLiteral("insert into xsrhz select * from kept_sums"));
        Exec(QStringLiteral("drop table kept_days, kept_sums"));
        return rows;
    }

    QStringList Built(const QString &first, const QString &last) {
        const int n = report::BuildSalesRankingRangeFromLines(dm->conn, Session(), first, last);
        return n > 0 ? Stored() : QStringList{QString::number(n)};
    }

    QString SummedDays() { return Scalar(QStringLiteral("select coalesce(string_agg(rqs,',' order by rqs),'') from xsrhzrq")); }
};

// Whole range, part of it, one day, today only, a range past today: the
// past days are summed once and each range equals the one from the lines.
TEST_F(RangeRankingDays, EveryRangeEqualsTheOneFromTheLines) {
    SeedDays();
    ModalScript script;
    struct Case {
        const char *first, *last;
    };
    const Case cases[] = {{"20261208", "20261212"}, {"20261209", "20261210"}, {"20261210", "20261213"},
                          {"20261211", "20261211"}, {"20261212", "20261212"}, {"20261201", "20261209"}};
    for (const Case &c : cases) {
        const QString first = QString::fromLatin1(c.first), last = QString::fromLatin1(c.last);
        SCOPED_TRACE((first + QLatin1Char('-') + last).toStdString());
        const QStringList expected = FromLinesOnly(first, last);
        ASSERT_GT(expected.size(), 1);
        EXPECT_EQ(Built(first, last), expected);
    }
    EXPECT_EQ(SummedDays(), QStringLiteral("20261201,20261202,20261203,20261204,20261205,20261206,20261207,20261208,"
                                           "20261209,20261210,20261211"));
    // the first range already summed every past day it holds
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xsrhz where rqs='20261210'")), 3);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

// Every kind of change to a past day's lines after its sums were made: the
// changed day is summed again and the ranking follows the lines; a change
// that leaves what is summed alone keeps the sums.
TEST_F(RangeRankingDays, ChangesToPastLinesAreFollowed) {
    struct Case {
        const char *what;
        std::function<void()> change;
        const char *summedAfter;  // summed days right after the change
    };
    const char *all = "20261208,20261209,20261210,20261211";
    const Case cases[] = {
        {"refunded quantity", [this] { Exec(QStringLiteral("update cp set sl=sl-1,jg=jg-20 where mc='红烧肉' and rqs='20261209'")); },
         "20261208,20261210,20261211"},
        {"line added (internet database import)",
         [] {
             AddItem(dm->conn, {.mc = QStringLiteral("可乐"), .sl = 4, .jg = 12, .bh = QStringLiteral("000009"), .rqs = QStringLiteral("20261210")});
         },
         "20261208,20261209,20261211"},
        {"line deleted", [this] { Exec(QStringLiteral("delete from cp where mc='汤' and rqs='20261211'")); },
         "20261208,20261209,20261210"},
        {"bill reopened", [this] { Exec(QStringLiteral("update cp set qr='未落单' where mc='可乐' and rqs='20261208'")); },
         "20261209,20261210,20261211"},
        {"open line settled", [this] { Exec(QStringLiteral("update cp set qr='已落单' where mc='饺子'")); },
         "20261208,20261209,20261211"},
        {"line moved to another day", [this] { Exec(QStringLiteral("update cp set rqs='20261210' where mc='面'")); },
         "20261208,20261209"},
        {"renamed and recoded",
         [this] { Exec(QStringLiteral("update cp set mc='红烧肉',bh=null,dw='碗',bm=null where mc='茶' and rqs='20261210'")); },
         "20261208,20261209,20261211"},
        {"refund marks only", [this] { Exec(QStringLiteral("update cp set tcsl=sl, hyk='K1' where rqs='20261209'")); }, all},
        {"every line gone", [this] { Exec(QStringLiteral("truncate cp")); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Exec(QStringLiteral("delete from cp"));
        Exec(QStringLiteral("delete from xsrhz"));
        Exec(QStringLiteral("delete from xsrhzrq"));
        SeedDays();
        const QString first = QStringLiteral("20261208"), last = QStringLiteral("20261212");
        ASSERT_EQ(Built(first, last), FromLinesOnly(first, last));
        ASSERT_EQ(SummedDays(), QString::fromLatin1(all));
        c.change();
        EXPECT_EQ(SummedDays(), QString::fromLatin1(c.summedAfter));
        const QStringList expected = FromLinesOnly(first, last);
        EXPECT_EQ(Built(first, last), expected);
        // and again from the sums made just now
        EXPECT_EQ(Built(first, last), expected);
    }
}

// A change rolled back leaves the sums as they were; a day whose lines
// another transaction is changing is read from its lines, not summed under it.
TEST_F(RangeRankingDays, UncommittedChangesNeitherLeakNorBlock) {
    SeedDays();
    const QString first = QStringLiteral("20261208"), last = QStringLiteral("20261212");
    ASSERT_EQ(Built(first, last), FromLinesOnly(first, last));
    Exec(QStringLiteral("delete from xsrhz where rqs='20261209'"));
    Exec(QStringLiteral("delete from xsrhzrq where rqs='20261209'"));

    TADOConnection &other = *SecondConnection();
    other.BeginTrans();
    other.Execute(QStringLiteral("update cp set sl=sl+10 where mc='红烧肉' and rqs='20261209'"));
    const QStringList before = FromLinesOnly(first, last);
    EXPECT_EQ(Built(first, last), before);
    EXPECT_EQ(SummedDays(), QStringLiteral("20261208,20261210,20261211"));
    other.CommitTrans();
    EXPECT_NE(FromLinesOnly(first, last), before);
    EXPECT_EQ(Built(first, last), FromLinesOnly(first, last));
    EXPECT_EQ(SummedDays(), QStringLiteral("20261208,20261209,20261210,20261211"));

    other.BeginTrans();
    other.Execute(QStringLiteral("delete from cp where rqs='20261210'"));
    other.RollbackTrans();
    EXPECT_EQ(SummedDays(), QStringLiteral("20261208,20261209,20261210,20261211"));
    EXPECT_EQ(Built(first, last), FromLinesOnly(first, last));
}

}  // namespace
