// The look-ups of a scan, the product page and list, the day roll, the order
// serial and the bill-number draw use an index on a supermarket's amount of data, never a scan of the table.
#include <gtest/gtest.h>

#include "data/BillNumber.h"
#include "data/DataModules.h"
#include "support/TestDb.h"

namespace {

// Fixture that fills the three tables far enough for the planner to have a real choice between an
// index and a scan; on a handful of rows a scan is the cheaper plan even with a fitting index.
class SupermarketIndexes : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // 30,000 products with barcodes; 30 days of 2,000 lines of 500 bills.
        Exec(QStringLiteral(
            "insert into zcp (id,bh,mc,tm,jg,t9num) select lpad(g::text,6,'0'),lpad((g+100000)::text,6,'0'),"
            "'商品'||g,'69'||lpad(g::text,11,'0'),g%50+1,(g%99999)::text from generate_series(1,30000) g"));
        // Day d=14 is 20261115, the date the cases ask for. Four neighbouring values of n share a
        // bill number: n 4 to 7 give serial 0002.
        Exec(QStringLiteral(
            "insert into cp (id,sx,rqs,mc,sl,jg,qr,pcname,dh2,dh) select 'L'||d||'-'||n,lpad((n%99+1)::text,2,'0'),"
            "to_char(date '2026-11-01'+d,'YYYYMMDD'),'商品'||(n*7%30000),1,5,'已落单','POS'||(n%4+1),"
            "to_char(date '2026-11-01'+d,'YYYYMMDD')||lpad((n/10+1)::text,4,'0'),"
            "to_char(date '2026-11-01'+d,'YYYYMMDD')||lpad((n/4+1)::text,4,'0') "
            "from generate_series(0,29) d cross join generate_series(1,2000) n"));
        Exec(QStringLiteral(
            "insert into yy (dh,rqs,jzsj) select to_char(date '2026-11-01'+d,'YYYYMMDD')||lpad(n::text,4,'0'),"
            "to_char(date '2026-11-01'+d,'YYYYMMDD'),date '2026-11-01'+d+make_interval(secs=>n*60) "
            "from generate_series(0,29) d cross join generate_series(1,500) n"));
        // The planner estimates from collected statistics; without them its choice after a bulk
        // insert would rest on defaults or on the timing of autovacuum.
        Exec(QStringLiteral("analyze zcp; analyze cp; analyze yy"));
    }

    // Returns the plan as text, one line per result row. Plain explain only plans a statement, so
    // the delete among the cases removes nothing.
    QString Plan(const QString &sql) {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("explain ") + sql);
        q.Open();
        QStringList lines;
        // RecNo counts from 1 while Value counts rows from 0, hence the subtraction.
        for (q.First(); !q.Eof(); q.Next()) lines << q.Value(q.RecNo() - 1, 0).toString();
        return lines.join(QLatin1Char('\n'));
    }
};

TEST_F(SupermarketIndexes, EveryHotLookupUsesItsIndex) {
    const struct {
        const char *what, *sql, *index;
    } cases[] = {
        {"barcode of a scan", "select mc from zcp where tm='6900000012345'", "zcp_barcode"},
        {"product by name", "select bh,mc,jg from zcp where mc='商品17' order by bh asc limit 1", "zcp_name"},
        {"sold-out mark by name", "select gq,gqsj from zcp where mc='商品17'", "zcp_name"},
        {"product page", "select mc,jg,bh from zcp order by id asc nulls first, bh asc limit 18 offset 36", "zcp_page_digits"},
        {"settled lines of a day",
         "select mc,sum(sl),sum(jg) from cp where rqs='20261115' and sl<>0 and qr='已落单' and mc is not null group by mc",
         "cp_day_"},
        {"order serial of a day",
         "select dh2 from cp where rqs='20261115' and dh2 is not null and dh2<>'' "
         "order by length(trim(dh2)) DESC, dh2 DESC limit 1",
         "cp_day_serial"},
        {"bills closed in an hour",
         "select count(*),sum(ssje) from yy where jzsj>='2026-11-15 10:00:00' and jzsj<'2026-11-15 11:00:00'",
         "yy_closed_at"},
        {"back-office product list", "select id,bh,mc,jg from zcp where mc<>'' order by id asc", "zcp_list"},
        {"highest bill number of a day", "select max(%1) from yy where rqs='20261115'", "yy_day_number"},
        {"highest bill number on the lines of a day",
         "select max(%1) from cp where substr(trim(dh),1,8)='20261115' and dh>='202611150000' and dh<='202611159999'",
         "cp_day_number"},
        {"a till's open lines on a new day", "delete from cp where qr='未落单' and pcname='POS1'", "cp_open_lines"},
    };
    for (const auto &c : cases) {
        QString sql = QString::fromUtf8(c.sql);
        // The serial expression comes from the constant in BillNumber.h and not from a copy,
        // because PostgreSQL matches an expression index only to the same expression.
        sql.replace(QStringLiteral("%1"), QLatin1String(kBillNumberSerial));
        const QString plan = Plan(sql);
        // This is a search for part of a name: "cp_day_" accepts whichever index starts that way.
        EXPECT_TRUE(plan.contains(QString::fromLatin1(c.index))) << c.what << ":\n" << plan.toStdString();
        // Needed besides the index name, since a plan can use the index in one node and still read
        // a table through in another.
        EXPECT_FALSE(plan.contains(QStringLiteral("Seq Scan"))) << c.what << ":\n" << plan.toStdString();
    }
}

}  // namespace
