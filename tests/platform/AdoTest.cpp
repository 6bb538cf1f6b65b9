/*
 * Checks the database layer from the text of a connection up to the controls bound to a data set.
 * The ConnectionText tests only parse and quote text, in strings and in data link files written to
 * a temporary folder, so they need no server. The AdoDb tests work on a small table t that the
 * fixture creates and fills. They give a data set its SQL, then its parameters, then open or
 * execute it. Exec, Count and Scalar see the same connection as the data sets, so a transaction
 * guard on dm->conn also covers what Exec writes.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"

TEST(ConnectionText, BuiltInAndUdl) {
    ConnInfo ci;
    QString err;
    ASSERT_TRUE(ParseConnectionString(BuiltInConnectionString(), &ci, &err)) << err.toStdString();
    EXPECT_EQ(ci.host, QStringLiteral("localhost"));
    EXPECT_EQ(ci.port, 2433);
    EXPECT_EQ(ci.database, QStringLiteral("qvcash"));
    EXPECT_EQ(ci.user, QStringLiteral("sa"));
    EXPECT_EQ(ci.password, QStringLiteral("tiw"));

    QTemporaryDir dir;
    // The values differ from the built-in ones checked above, so nothing left in ci from the first
    // parse can make the later checks pass.
    const QString init = QStringLiteral(
        "Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=kasse;Initial Catalog=shop1;Data Source=192.168.1.20,1500");
    // A data link file as Windows writes it: UTF-16LE with BOM and CRLF lines.
    const QString text = QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + init + QStringLiteral("\r\n");
    // The length is given because the two bytes are raw data, not text to be measured.
    QByteArray utf16("\xFF\xFE", 2);
    // Low byte first: '[' is U+005B and is written as 5B 00. Writing the bytes by hand keeps the
    // file little-endian on any machine.
    for (QChar c : text) {
        utf16.append(static_cast<char>(c.unicode() & 0xFF));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    QFile f(dir.path() + QStringLiteral("/c.udl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(utf16);
    f.close();
    // The file was created with '/' but is asked for with a backslash, as a Windows setting would
    // name it, so the parser has to accept either separator.
    ASSERT_TRUE(ParseConnectionString(QStringLiteral("FILE NAME=") + dir.path() + QStringLiteral("\\c.udl"), &ci, &err));
    EXPECT_EQ(ci.host, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(ci.port, 1500);
    EXPECT_EQ(ci.database, QStringLiteral("shop1"));
    EXPECT_EQ(ci.user, QStringLiteral("kasse"));
    EXPECT_EQ(ci.password, QStringLiteral("secret"));

    // A UTF-8 data link file, and quoted values that hold ";" and quotes.
    const struct {
        // Each row pairs an init string with what must come out of it. Inside single quotes a
        // doubled quote stands for one, so 'it''s' gives it's. Spaces around a name or an unquoted
        // value are dropped, so "User ID = sa ;" gives sa. "(local)" becomes localhost, with port
        // 1433 because none is written, and the "tcp:" prefix is not part of the host.
        const char *init;
        const char *host, *user, *password, *database;
        int port;
    } texts[] = {
        {"Provider=SQLOLEDB.1;Password=\"a;b=c\";User ID=kasse;Initial Catalog=shop1;Data Source=pos2,2433", "pos2", "kasse",
         "a;b=c", "shop1", 2433},
        {"Password='it''s';User ID = sa ;Initial Catalog=qvcash;Data Source=(local)", "localhost", "sa", "it's", "qvcash", 1433},
        {"Data Source=tcp:10.0.0.5,5433;Initial Catalog=qvcash;User ID=sa;Password=;", "10.0.0.5", "sa", "", "qvcash", 5433},
    };
    for (const auto &c : texts) {
        // The same path is used again for each text; truncating keeps the tail of a longer earlier
        // file out of a shorter one.
        QFile u(dir.path() + QStringLiteral("/c.udl"));
        ASSERT_TRUE(u.open(QIODevice::WriteOnly | QIODevice::Truncate));
        u.write(QByteArray("[oledb]\n; Everything after this line is an OLE DB initstring\n") + c.init + "\n");
        u.close();
        // A fresh result for each text, so a value the parser leaves unset cannot be hidden by the
        // previous round.
        ConnInfo got;
        ASSERT_TRUE(ParseConnectionString(QStringLiteral("FILE NAME=") + dir.path() + QStringLiteral("\\c.udl"), &got, &err))
            << c.init << ": " << err.toStdString();
        EXPECT_EQ(got.host, QString::fromUtf8(c.host)) << c.init;
        EXPECT_EQ(got.port, c.port) << c.init;
        EXPECT_EQ(got.user, QString::fromUtf8(c.user)) << c.init;
        EXPECT_EQ(got.password, QString::fromUtf8(c.password)) << c.init;
        EXPECT_EQ(got.database, QString::fromUtf8(c.database)) << c.init;
    }

    // Three refusals: a port that is not a number, a link file that does not exist, and a text
    // with neither a server nor a database.
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("Data Source=pos2,abc;Initial Catalog=qvcash"), &ci, &err));
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("FILE NAME=/nonexistent/c.udl"), &ci, &err));
    EXPECT_FALSE(ParseConnectionString(QStringLiteral("Provider=SQLOLEDB.1;User ID=sa"), &ci, &err));
}

TEST(ConnectionText, EncryptionAndQuotedValues) {
    ConnInfo ci;
    QString err;
    ASSERT_TRUE(ParseConnectionString(BuiltInConnectionString(), &ci, &err));
    EXPECT_FALSE(ci.encrypt);
    // The same ci is parsed into again, so the flag has to change from false to true.
    ASSERT_TRUE(ParseConnectionString(QStringLiteral("Data Source=pos2,2433;Initial Catalog=qvcash;Use Encryption for Data=True"), &ci, &err));
    EXPECT_TRUE(ci.encrypt);
    // quoted values come back whole, whatever they hold
    for (const QString &v : {QStringLiteral("plain"), QStringLiteral("a;b"), QStringLiteral("x=y"), QStringLiteral("q\"uote'"),
                             QStringLiteral(" padded ")}) {
        // The password stands first on purpose: if its ';' or quote were not contained, the rest
        // would spill into the pairs behind it, which the check of the host would notice.
        const QString text = QStringLiteral("Password=") + QuoteConnectionValue(v) +
                             QStringLiteral(";User ID=sa;Initial Catalog=qvcash;Data Source=pos2,2433");
        ASSERT_TRUE(ParseConnectionString(text, &ci, &err)) << text.toStdString();
        EXPECT_EQ(ci.password, v) << text.toStdString();
        EXPECT_EQ(ci.host, QStringLiteral("pos2"));
    }
    // A value with nothing special in it comes back without quotes.
    EXPECT_EQ(QuoteConnectionValue(QStringLiteral("tiw")), QStringLiteral("tiw"));
}

class AdoDb : public DbTest {
protected:
    void SetUp() override {
        // Set before the base SetUp runs, since a later change would come too late for it.
        emptyDatabase = true;
        DbTest::SetUp();
        Exec(QStringLiteral("create table t (id int primary key, mc varchar(20), je numeric(19,4), sl double precision, sj timestamp(0), b smallint)"));
        // The rows are chosen for their edges: only row 1 has a time, row 3 has a quote in its
        // name (doubled here for SQL) and an amount that is not exact in binary.
        Exec(QStringLiteral("insert into t values (1,'可乐',3.5,1,'2026-12-12 10:00:00',1),(2,'雪碧',4,2,null,0),(3,'it''s',0.1,0.5,null,0)"));
    }
};

TEST_F(AdoDb, CursorFieldsAndLocate) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select * from t order by id"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 3);
    EXPECT_TRUE(q.Bof());
    // Asked for in capitals although the column is mc: field names are matched without regard to
    // case.
    EXPECT_EQ(q.FieldByName(QStringLiteral("MC")).AsString(), QStringLiteral("可乐"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("je")).AsFloat(), 3.5);
    EXPECT_TRUE(q.FieldByName(QStringLiteral("b")).AsBoolean());
    EXPECT_EQ(q.FieldByName(QStringLiteral("sj")).AsString(), QStringLiteral("2026-12-12 10:00:00"));
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q[QStringLiteral("mc")].AsString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("可乐"), QStringLiteral("雪碧"), QStringLiteral("it's")}));
    EXPECT_TRUE(q.Eof());
    // The loop has left the cursor past the end; Last brings it back onto a row, number 3, as
    // RecNo counts from 1.
    q.Last();
    EXPECT_EQ(q.RecNo(), 3);
    // The column keeps four decimals, but the text comes without the trailing zeros: 0.1, not
    // 0.1000.
    EXPECT_EQ(q[QStringLiteral("je")].AsString(), QStringLiteral("0.1"));
    ASSERT_TRUE(q.Locate(QStringLiteral("mc"), QStringLiteral("雪碧")));
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_TRUE(q[QStringLiteral("sj")].IsNull());
    // A value that is not found is an ordinary false, while a field name that does not exist
    // throws.
    EXPECT_FALSE(q.Locate(QStringLiteral("mc"), QStringLiteral("芬达")));
    EXPECT_THROW(q.FieldByName(QStringLiteral("nope")), EDatabaseError);
}

TEST_F(AdoDb, NamedParametersListsAndQuotes) {
    TADOQuery q(dm->conn);
    // a value with quotes never becomes SQL; "::" casts and ':' inside literals stay
    q.SetSQL(QStringLiteral("select id, mc, ':x' as lit, id::text as t from t where mc=:mc or id in (:ids) order by id"));
    q.Param(QStringLiteral("mc"), QStringLiteral("it's"));
    // The name may be given with or without its colon. A list fills the brackets with one value
    // per item, so ids 1 and 2 match here and mc matches row 3, which makes the three rows.
    q.Param(QStringLiteral(":ids"), QStringList{QStringLiteral("1"), QStringLiteral("2")});
    q.Open();
    ASSERT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(q[QStringLiteral("lit")].AsString(), QStringLiteral(":x"));
    q.SetSQL(QStringLiteral("select count(*) from t where id in (:ids)"));
    // An empty list has to match no row; "in ()" would be a syntax error on the server.
    q.Param(QStringLiteral("ids"), QStringList{});
    q.Open();
    EXPECT_EQ(q.Value(0, 0).toInt(), 0);
    q.SetSQL(QStringLiteral("update t set mc=:mc, sj=:sj, b=:b where id=:id"));
    // If this were pasted into the statement it would end the literal and drop the table. Bound as
    // a value it is stored character for character, which the read below confirms.
    q.Param(QStringLiteral("mc"), QStringLiteral("'; drop table t; --"));
    q.Param(QStringLiteral("sj"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    // The column is a smallint, so the boolean has to reach the server in a form that column
    // accepts.
    q.Param(QStringLiteral("b"), true);
    q.Param(QStringLiteral("id"), 2);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select mc from t where id=2")), QStringLiteral("'; drop table t; --"));
    EXPECT_EQ(Scalar(QStringLiteral("select sj from t where id=2")), QStringLiteral("2026-01-02 03:04:05"));
    q.SetSQL(QStringLiteral("select * from t where id=:missing"));
    // A parameter without a value throws at Open; it is not quietly taken as NULL.
    EXPECT_THROW(q.Open(), EDatabaseError);
}

TEST_F(AdoDb, TransactionsAndSavepoints) {
    {
        DbTransaction tx(dm->conn);
        Exec(QStringLiteral("insert into t(id,mc) values (10,'a')"));
        // rolled back: no Commit
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where id=10")), 0);
    {
        DbTransaction tx(dm->conn);
        Exec(QStringLiteral("insert into t(id,mc) values (11,'b')"));
        {
            // PostgreSQL refuses further statements in a transaction after one has failed. The
            // savepoint takes back just the failed insert, so row 11 survives and row 12 can still
            // be written.
            DbSavepoint sp(dm->conn);
            EXPECT_THROW(Exec(QStringLiteral("insert into t(id,mc) values (11,'dup')")), EDatabaseError);
        }
        {
            DbTransaction inner(dm->conn);  // joins the outer one
            Exec(QStringLiteral("insert into t(id,mc) values (12,'c')"));
            inner.Commit();
        }
        // The inner Commit above ended nothing; this one writes rows 11 and 12 together.
        tx.Commit();
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where id in (11,12)")), 2);
    try {
        Exec(QStringLiteral("insert into t(id,mc) values (1,'dup')"));
        FAIL();
    } catch (const EDatabaseError &e) {
        // The SQLSTATE of a unique violation: id 1 is already taken by the fixture's first row.
        EXPECT_EQ(e.sqlState, QStringLiteral("23505"));
    }
}

TEST_F(AdoDb, AnInnerFailureMakesTheOuterCommitThrowAndWritesNothing) {
    {
        DbTransaction outer(dm->conn);
        Exec(QStringLiteral("insert into t(id,mc) values (20,'outer')"));
        // The exception leaves while the inner guard is alive, so its destructor runs without a
        // Commit, as it would when a nested step of real work fails.
        const auto innerStep = [&] {
            DbTransaction inner(dm->conn);
            Exec(QStringLiteral("insert into t(id,mc) values (21,'inner')"));
            throw std::runtime_error("inner step fails");  // leaves without Commit()
        };
        EXPECT_THROW(innerStep(), std::runtime_error);
        EXPECT_TRUE(dm->conn->InTransaction());  // the inner guard did not end the outer one
        // Statements are still accepted after the inner failure; it comes to light at the outer
        // Commit, which must refuse so that no half of the work is kept.
        Exec(QStringLiteral("insert into t(id,mc) values (22,'after')"));
        EXPECT_THROW(outer.Commit(), EDatabaseError);
        // The refused Commit has also ended the transaction, so the caller has nothing left to
        // roll back.
        EXPECT_FALSE(dm->conn->InTransaction());
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where id in (20,21,22)")), 0);
    // The connection is usable again and a clean transaction commits.
    {
        DbTransaction tx(dm->conn);
        Exec(QStringLiteral("insert into t(id,mc) values (23,'next')"));
        tx.Commit();
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where id=23")), 1);
    // A savepoint taken before the inner guard undoes its failure with it: the rest commits.
    {
        DbTransaction outer(dm->conn);
        Exec(QStringLiteral("insert into t(id,mc) values (24,'kept')"));
        const auto tolerated = [&] {
            // The order of these two guards matters. Locals are destroyed in reverse, so the inner
            // transaction fails first and the savepoint, going last, undoes the insert and that
            // failure with it. Then the outer Commit goes through with row 24 alone.
            DbSavepoint sp(dm->conn);
            DbTransaction inner(dm->conn);
            Exec(QStringLiteral("insert into t(id,mc) values (25,'undone')"));
            throw std::runtime_error("tolerated step fails");
        };
        EXPECT_THROW(tolerated(), std::runtime_error);
        outer.Commit();
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where id=24")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where id=25")), 0);
}

TEST_F(AdoDb, GridAndLabelFollowTheCurrentRow) {
    TADODataSet ds(dm->conn, QStringLiteral("select id, mc from t order by id"));
    QTableView view;
    QLabel label;
    // The controls are bound while the data set is still closed; Open then has to fill them
    // without another call.
    BindGrid(&view, &ds);
    BindLabel(&label, &ds, QStringLiteral("mc"));
    ds.Open();
    EXPECT_EQ(view.model()->rowCount(), 3);
    EXPECT_EQ(label.text(), QStringLiteral("可乐"));
    ds.Last();
    EXPECT_EQ(label.text(), QStringLiteral("it's"));
    EXPECT_EQ(view.currentIndex().row(), 2);
    // The other direction: choosing a row in the grid moves the data set's cursor, and the label
    // follows. Grid rows count from 0, so index 1 is RecNo 2.
    view.setCurrentIndex(view.model()->index(1, 0));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(label.text(), QStringLiteral("雪碧"));
    ds.Close();
    EXPECT_EQ(label.text(), QString());
}

// A statement with values is prepared once per connection: the second run
// costs one round trip, values stay bound, and a reopened connection, a
// schema change on the same connection or another connection's change of the
// table all prepare it anew instead of failing.
TEST_F(AdoDb, PreparedStatementsAreReusedAndCounted) {
    // Uses a new query object for each call, so any reuse seen below belongs to the connection and
    // not to the query. The field count in the result shows whether "select *" gave the table's
    // present columns: 6 at first, 7 with the added one.
    auto byId = [](TADOConnection *conn, int id) {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select * from t where id=:id"));
        q.Param(QStringLiteral("id"), id);
        q.Open();
        if (q.IsEmpty()) return QString();
        return QString(q[QStringLiteral("mc")].AsString() + QLatin1Char('/') + QString::number(q.FieldCount()));
    };
    // Statements prepared earlier on this connection would upset the counts below, so they are
    // dropped first.
    dm->conn->ClearPrepared();
    {
        DbStatementCounter n(true);
        EXPECT_EQ(byId(dm->conn, 1), QStringLiteral("可乐/6"));
        EXPECT_EQ(n.Statements(), 1);
        EXPECT_EQ(n.RoundTrips(), 2);  // prepare + execute
        n.Restart();
        EXPECT_EQ(byId(dm->conn, 2), QStringLiteral("雪碧/6"));
        EXPECT_EQ(byId(dm->conn, 3), QStringLiteral("it's/6"));
        EXPECT_EQ(n.Statements(), 2);
        EXPECT_EQ(n.RoundTrips(), 2);
        // The named parameter reaches the counter as '?', and both runs show the same text. That
        // sameness is what lets one prepared statement serve different ids.
        EXPECT_EQ(n.Texts(), QStringList(2, QStringLiteral("select * from t where id=?")));
    }
    // Three runs with three ids have left a single prepared statement.
    EXPECT_EQ(dm->conn->PreparedCount(), 1);

    // a unique violation on a prepared insert still raises as a duplicate, and the statement runs again
    TADOQuery ins(dm->conn);
    ins.SetSQL(QStringLiteral("insert into t(id,mc) values (:id,:mc)"));
    ins.Param(QStringLiteral("id"), 1);
    ins.Param(QStringLiteral("mc"), QStringLiteral("x"));
    EXPECT_THROW(ins.ExecSQL(), EDuplicateKey);
    // Only the id is given again; mc keeps its value x from the failed run, and the last lookup of
    // this test finds it in row 4.
    ins.Param(QStringLiteral("id"), 4);
    EXPECT_EQ(ins.ExecSQL(), 1);

    // a column added on this connection: "select *" reads it at once
    Exec(QStringLiteral("alter table t add column extra int"));
    EXPECT_EQ(byId(dm->conn, 1), QStringLiteral("可乐/7"));

    // ... and on another connection: the stale statement is prepared again
    TADOConnection *other = SecondConnection();
    // This connection gets no word of the change. PostgreSQL refuses to run a prepared statement
    // whose result columns have changed, so the lookup that follows succeeds only if the refusal
    // is met by preparing again.
    other->Execute(QStringLiteral("alter table t drop column extra"));
    EXPECT_EQ(byId(dm->conn, 2), QStringLiteral("雪碧/6"));

    // a reopened connection starts without statements
    dm->conn->Close();
    dm->conn->Open();
    EXPECT_EQ(dm->conn->PreparedCount(), 0);
    // Started after the reopening, so the count holds just the lookup: one trip to prepare and one
    // to execute, as on the first run.
    DbStatementCounter n;
    EXPECT_EQ(byId(dm->conn, 4), QStringLiteral("x/6"));
    EXPECT_EQ(n.RoundTrips(), 2);
}
