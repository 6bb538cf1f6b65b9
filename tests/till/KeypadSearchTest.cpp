// Keypad searches on a catalogue larger than the part of it a common pattern
// is looked for in first: every pattern, page and mode gives the rows of the
// plain filtered and ordered query, in its order. Products without a page
// position (id NULL) come first, and common, rare and absent patterns, name
// digits and barcode digits, sold-out products hidden or shown are mixed.
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"
#include "till/MainPages.h"

namespace {

class KeypadSearch : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        Exec(QStringLiteral("delete from zcp"));
        // 5,000 products: names' digits from a scramble of the number, barcode
        // digits by the number; the last 300 carry a rare name pattern ("8080")
        // and the last 50 a rare barcode beginning ("777"); every 7th is sold
        // out; every 500th has no page position.
        Exec(QStringLiteral(
            "insert into zcp (id,bh,mc,jg,dw,gq,t9num,tmt9num) "
            "select case when g%500=0 then null else lpad(((g*7919)%10007)::text,6,'0') end,lpad(g::text,6,'0'),"
            "'品'||g,g%50+1,'个',case when g%7=0 then 1 else 0 end,"
            "case when g>4700 then '3'||g::text||'8080' else (1000000+(g::bigint*7919)%9000000)::text end,"
            "case when g>4950 then '777'||g::text else '69'||lpad(g::text,8,'0') end from generate_series(1,5000) g"));
        Exec(QStringLiteral("analyze zcp"));
    }

    // The bh of the page from the plain query.
    QStringList Plain(const pages::ProductFilter &f, int size, int page) {
        QStringList out;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select bh from zcp where bh<>'' and (t9num like :t9 or tmt9num like :tm)") +
                 QString::fromLatin1(f.hideSoldOut ? " and (gq=0 or gq is null)" : "") +
                 QStringLiteral(" order by id asc nulls first, bh asc limit :lim offset :off"));
        q.Param(QStringLiteral("t9"), f.fuzzy ? QStringLiteral("%") + f.digits + QStringLiteral("%") : f.digits + QStringLiteral("%"));
        q.Param(QStringLiteral("tm"), f.digits + QStringLiteral("%"));
        q.Param(QStringLiteral("lim"), size);
        q.Param(QStringLiteral("off"), size * (page - 1));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(QStringLiteral("bh")).AsString().trimmed();
        return out;
    }
};

TEST_F(KeypadSearch, EveryPatternAndPageGivesThePlainQuerysRowsInItsOrder) {
    const char *const patterns[] = {"1", "2", "27", "274", "2748", "8080", "38080", "69", "6900", "690049", "777", "7774999",
                                    "0", "99999999", "123456789012"};
    int nonEmpty = 0;
    for (const char *digits : patterns)
        for (bool fuzzy : {true, false})
            for (bool hide : {false, true})
                for (int page : {1, 2, 7}) {
                    pages::ProductFilter f;
                    f.digits = QString::fromLatin1(digits);
                    f.fuzzy = fuzzy;
                    f.hideSoldOut = hide;
                    QStringList got;
                    for (const pages::ProductRow &r : pages::ProductPage(dm->conn, f, 12, page, false)) got << r.bh;
                    const QStringList want = Plain(f, 12, page);
                    EXPECT_EQ(got, want) << digits << (fuzzy ? " fuzzy" : " exact") << (hide ? " hiding" : "") << " page " << page;
                    if (!want.isEmpty()) ++nonEmpty;
                }
    EXPECT_GT(nonEmpty, 80) << "the fixture exercises pages with rows";
}

TEST_F(KeypadSearch, CountAgreesWithThePlainQuery) {
    for (const char *digits : {"2", "8080", "777", "6900", "5"}) {
        pages::ProductFilter f;
        f.digits = QString::fromLatin1(digits);
        f.fuzzy = true;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select count(*) from zcp where bh<>'' and (t9num like :t9 or tmt9num like :tm)"));
        q.Param(QStringLiteral("t9"), QStringLiteral("%") + f.digits + QStringLiteral("%"));
        q.Param(QStringLiteral("tm"), f.digits + QStringLiteral("%"));
        q.Open();
        EXPECT_EQ(pages::CountProducts(dm->conn, f), q.Value(0, 0).toInt()) << digits;
    }
}

}  // namespace
