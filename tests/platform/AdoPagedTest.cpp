// Data sets read a page at a time: the pages joined in the keys' order,
// the cursor, look-ups and edits reaching rows not read yet, the grid over
// them, and what another till's changes between two pages do.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTableView>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

}  // namespace

class AdoPaged : public DbTest {
protected:
    void SetUp() override {
        emptyDatabase = true;
        DbTest::SetUp();
        // an order number with ties and gaps (NULL for some), the code as the key
        Exec(QStringLiteral("create table p (id varchar(6), bh varchar(6) primary key, mc varchar(20), sj timestamp(3))"));
        Exec(QStringLiteral("create index p_list on p (id, bh)"));
        Exec(QStringLiteral("insert into p select case when g%9=0 then null else lpad((g/3)::text,3,'0') end, lpad((100-g)::text,3,'0'), "
                            "'商品'||g, timestamp '2026-12-12 10:00:00' + (g/4) * interval '1.5 millisecond' from generate_series(1,40) g"));
    }
    // Every code in the order the whole select gives.
    QStringList Expected(const QString &order = QStringLiteral("id, bh")) {
        TADOQuery all(dm->conn);
        all.SetSQL(QStringLiteral("select bh from p order by ") + order);
        all.Open();
        QStringList out;
        for (int i = 0; i < all.RecordCount(); ++i) out << all.Value(i, 0).toString();
        return out;
    }
    static QStringList Walked(TADOQuery &ds) {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) out << ds[QStringLiteral("bh")].AsString();
        return out;
    }
    static QStringList Read(TADOQuery &ds) {
        QStringList out;
        for (int i = 0; i < ds.RowsRead(); ++i) out << ds.Value(i, QStringLiteral("bh")).toString();
        return out;
    }
};

// Any page size gives every row once, in the order of the keys with NULL
// first keys last: across ties of the first key, from the values to the
// NULLs, and for times with milliseconds.
TEST_F(AdoPaged, PagesJoinInTheKeysOrderWithNoRowLostOrDoubled) {
    const struct {
        QStringList keys;
        QString order;
    } orders[] = {
        {{QStringLiteral("id"), QStringLiteral("bh")}, QStringLiteral("id, bh")},
        {{QStringLiteral("sj"), QStringLiteral("bh")}, QStringLiteral("sj, bh")},
        {{QStringLiteral("bh")}, QStringLiteral("bh")},
    };
    Exec(QStringLiteral("update p set sj=null where bh in ('070','071','072')"));
    for (const auto &o : orders) {
        const QStringList want = Expected(o.order);
        ASSERT_EQ(want.size(), 40);
        for (int page : {1, 2, 3, 7, 39, 40, 41, 300}) {
            SCOPED_TRACE(o.order.toStdString() + " in pages of " + std::to_string(page));
            TADOQuery ds(dm->conn);
            ds.SetSQL(QStringLiteral("select id, bh, mc, sj from p where mc<>''"));
            ds.OpenPaged(o.keys, page);
            EXPECT_EQ(ds.RowsRead(), qMin(page, 40)) << "only the first page is read at open";
            EXPECT_EQ(ds.CanFetchMore(), page <= 40);
            EXPECT_EQ(Walked(ds), want) << "Next reads on past the rows read";
            EXPECT_FALSE(ds.CanFetchMore());

            ds.OpenPaged(o.keys, page);
            while (ds.CanFetchMore()) ds.FetchMore();
            EXPECT_EQ(Read(ds), want);
        }
    }
    // a filter of the select's own applies to every page
    TADOQuery ds(dm->conn);
    ds.SetSQL(QStringLiteral("select id, bh from p where bh like :p"));
    ds.Param(QStringLiteral("p"), QStringLiteral("08%"));
    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 3);
    QStringList want;
    for (const QString &bh : Expected())
        if (bh.startsWith(QStringLiteral("08"))) want << bh;
    EXPECT_EQ(Walked(ds), want);
    EXPECT_THROW(ds.OpenPaged({QStringLiteral("mc")}, 3), EDatabaseError) << "a key the select does not read";
    EXPECT_THROW(ds.OpenPaged({QStringLiteral("id desc")}, 3), EDatabaseError);
}

// What needs the whole set gets it: the total, Last, a row by number, a
// Locate of a row not read yet (without reading every row when it is near).
TEST_F(AdoPaged, TotalLastRowNumbersAndLocateReachRowsNotReadYet) {
    const QStringList want = Expected();
    TADOQuery ds(dm->conn);
    ds.SetSQL(QStringLiteral("select id, bh, mc from p"));

    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 5);
    EXPECT_EQ(ds.RecordCount(), 40);
    EXPECT_EQ(ds.RowsRead(), 40);

    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 5);
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 40);
    EXPECT_EQ(ds[QStringLiteral("bh")].AsString(), want.last());

    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 5);
    EXPECT_EQ(ds.Value(22, QStringLiteral("bh")).toString(), want[22]);
    ds.SetRecNo(31);
    EXPECT_EQ(ds[QStringLiteral("bh")].AsString(), want[30]);
    EXPECT_LT(ds.RowsRead(), 40);

    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 5);
    ASSERT_TRUE(ds.Locate(QStringLiteral("bh"), want[7]));
    EXPECT_EQ(ds.RecNo(), 8);
    EXPECT_LT(ds.RowsRead(), 40) << "a row near the first page is found without reading every row";
    ASSERT_TRUE(ds.Locate(QStringLiteral("bh"), want[38]));
    EXPECT_EQ(ds.RecNo(), 39);
    EXPECT_FALSE(ds.Locate(QStringLiteral("bh"), QStringLiteral("999")));
    EXPECT_EQ(ds.RecNo(), 39) << "a failed Locate leaves the cursor";
    EXPECT_EQ(Read(ds), want);

    ds.SetSQL(QStringLiteral("select id, bh from p where bh='none'"));
    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 5);
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Eof());
    EXPECT_FALSE(ds.CanFetchMore());
    EXPECT_EQ(ds.RecordCount(), 0);
}

// An edit in the middle is written by its key and Refresh keeps the row and
// the rows read; a row whose key the edit moved behind the rows read is not
// listed again when its new place is read; a new row goes after every row.
TEST_F(AdoPaged, EditsPostAndRefreshKeepTheRow) {
    TADOQuery ds(dm->conn);
    ds.SetSQL(QStringLiteral("select id, bh, mc from p"));
    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 4);
    ds.SetRecNo(9);
    const QString code = ds[QStringLiteral("bh")].AsString();
    const int read = ds.RowsRead();
    ds.Edit();
    ds.FieldByName(QStringLiteral("mc")).SetAsString(S("改名"));
    ds.Post();
    EXPECT_EQ(Scalar(QStringLiteral("select mc from p where bh=:b"), {{QStringLiteral("b"), code}}), S("改名"));
    ds.Refresh();
    EXPECT_EQ(ds.RecNo(), 9);
    EXPECT_EQ(ds[QStringLiteral("bh")].AsString(), code);
    EXPECT_EQ(ds[QStringLiteral("mc")].AsString(), S("改名"));
    EXPECT_EQ(ds.RowsRead(), read) << "Refresh reads again what was read";
    EXPECT_TRUE(ds.CanFetchMore());

    ds.Edit();
    ds.FieldByName(QStringLiteral("id")).SetAsString(QStringLiteral("zzz"));
    ds.Post();
    ds.FetchAll();
    const QStringList listed = Read(ds);
    EXPECT_EQ(listed.count(code), 1) << "listed once, where it was";
    EXPECT_EQ(listed.size(), 40);
    EXPECT_EQ(listed.indexOf(code), 8);

    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 4);
    ds.Append();
    EXPECT_EQ(ds.RecNo(), 41) << "the new row follows every row";
    ds.FieldByName(QStringLiteral("bh")).SetAsString(QStringLiteral("N1"));
    ds.FieldByName(QStringLiteral("mc")).SetAsString(S("新"));
    ds.Post();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from p")), 41);
    ds.Refresh();
    EXPECT_EQ(Read(ds), Expected());
}

// Another till's changes between two pages: a row added behind the rows read
// shows when its page is read, one added before them or deleted after they
// were read shows so at the next Refresh, one deleted before it was read never
// shows, and one whose key moves behind the rows read is listed once.
TEST_F(AdoPaged, AnotherTillsChangesBetweenPages) {
    TADOConnection *other = SecondConnection();
    TADOQuery ds(dm->conn);
    ds.SetSQL(QStringLiteral("select id, bh, mc from p"));
    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 10);
    const QStringList first = Read(ds);
    ASSERT_EQ(first.size(), 10);
    const QStringList before = Expected();
    other->Execute(QStringLiteral("insert into p (id,bh,mc) values ('000','A00','前'),('900','Z00','后')"));
    other->Execute(QStringLiteral("delete from p where bh in (:read, :unread)"),
                   {{QStringLiteral("read"), first[3]}, {QStringLiteral("unread"), before[25]}});
    other->Execute(QStringLiteral("update p set id='950' where bh=:b"), {{QStringLiteral("b"), first[5]}});

    ds.FetchAll();
    // the four products without an order number come last; Z00 goes before them
    QStringList want = before;
    want.removeAll(before[25]);
    want.insert(want.size() - 4, QStringLiteral("Z00"));
    const QStringList read = Read(ds);
    EXPECT_EQ(read, want);
    EXPECT_EQ(QSet<QString>(read.begin(), read.end()).size(), ds.RowsRead()) << "no row twice";

    ds.Refresh();
    EXPECT_EQ(Read(ds), Expected()) << "Refresh shows the table as it is";
}

// The grid shows the rows read and reads the next page at its end; the
// current row stays where it was while rows are added.
TEST_F(AdoPaged, GridReadsOnAtItsEnd) {
    TADOQuery ds(dm->conn);
    ds.SetSQL(QStringLiteral("select id, bh, mc from p"));
    QTableView view;
    view.resize(400, 300);
    view.show();
    TDataSetModel *model = BindGrid(&view, &ds);
    ds.OpenPaged({QStringLiteral("id"), QStringLiteral("bh")}, 15);
    EXPECT_EQ(model->rowCount(), 15);
    ASSERT_TRUE(model->canFetchMore(QModelIndex()));
    view.setCurrentIndex(model->index(4, 0));
    EXPECT_EQ(ds.RecNo(), 5);
    model->fetchMore(QModelIndex());
    EXPECT_EQ(model->rowCount(), 30);
    EXPECT_EQ(view.currentIndex().row(), 4);
    EXPECT_EQ(ds.RecNo(), 5);
    for (int guard = 0; model->canFetchMore(QModelIndex()) && guard < 20; ++guard) {
        view.scrollToBottom();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(model->canFetchMore(QModelIndex())) << "scrolling to the end reads the rest";
    EXPECT_EQ(model->rowCount(), 40);
    QStringList shown;
    for (int r = 0; r < model->rowCount(); ++r) shown << model->data(model->index(r, 1), Qt::DisplayRole).toString();
    EXPECT_EQ(shown, Expected());
    ds.Last();
    EXPECT_EQ(view.currentIndex().row(), 39);
}

// A select that takes its pages itself (a function of the server that
// pages): one statement a page, each after the key of the last row read,
// every row once in the key's order; Refresh reads again what was read, and
// a row of it is edited in the table the data set names.
TEST_F(AdoPaged, ASelectThatPagesItselfIsRunOnceAPage) {
    Exec(
        QStringLiteral("create function p_page(after text, lim integer) returns setof p language sql stable as "
                       "$$ select * from p where after is null or bh > after order by bh limit lim $$"));
    TADOQuery ds(dm->conn);
    ds.SetSQL(QStringLiteral("select bh, mc from p_page(cast(:paged_after as text), cast(:paged_limit as integer))"));
    ds.SetUpdateTable(QStringLiteral("p"));
    DbStatementCounter opened;
    ds.OpenPagedCall(QStringLiteral("bh"), 7);
    EXPECT_EQ(opened.Statements(), 1);
    EXPECT_EQ(ds.RowsRead(), 7);
    EXPECT_TRUE(ds.CanFetchMore());
    DbStatementCounter page;
    ds.FetchMore();
    EXPECT_EQ(page.Statements(), 1);
    EXPECT_EQ(ds.RowsRead(), 14);
    ds.SetRecNo(12);  // read already: nothing is asked
    EXPECT_EQ(page.Statements(), 1);
    DbStatementCounter rest;
    EXPECT_EQ(ds.RecordCount(), 40);
    EXPECT_EQ(rest.Statements(), 4) << "pages of 7 up to 40 rows: three full, one short";
    EXPECT_FALSE(ds.CanFetchMore());
    EXPECT_EQ(Read(ds), Expected(QStringLiteral("bh")));

    ds.OpenPagedCall(QStringLiteral("bh"), 7);
    ds.SetRecNo(10);
    const QString code = ds[QStringLiteral("bh")].AsString();
    ds.Edit();
    ds.FieldByName(QStringLiteral("mc")).SetAsString(S("改名"));
    ds.Post();
    EXPECT_EQ(Scalar(QStringLiteral("select mc from p where bh=:b"), {{QStringLiteral("b"), code}}), S("改名"));
    DbStatementCounter again;
    ds.Refresh();
    EXPECT_EQ(again.Statements(), 2) << "the 14 rows read, a page at a time";
    EXPECT_EQ(ds.RowsRead(), 14);
    EXPECT_EQ(ds.RecNo(), 10);
    EXPECT_EQ(ds[QStringLiteral("mc")].AsString(), S("改名"));
    EXPECT_TRUE(ds.CanFetchMore());
}
