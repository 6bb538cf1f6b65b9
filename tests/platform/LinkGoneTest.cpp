// A connection whose server ended the session: the connection sees it
// without sending anything, and one that carries a text for a link that is
// gone says that text instead of the driver's words; what each connection
// sent is counted on its own.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"
#include "platform/ado/ServerCheck.h"
#include "support/OneShotListener.h"
#include "support/TestDb.h"
#include "support/Wait.h"

namespace {

// Ends every session of database `db` but the admin's, as a server that restarts does.
void EndSessions(const QString &db) {
    testdb::Admin(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname='%1' "
                                 "and pid<>pg_backend_pid()")
                      .arg(db));
}

// Waits until `c` sees its server's end.
bool SeesTheEnd(const TADOConnection &c) { return POLL_UNTIL(PeerClosed(c)); }

}  // namespace

TEST(LinkGone, TheServerEndingTheSessionIsSeenAndSaidPlainly) {
    const QString db = testdb::CreateDatabase(true);
    struct Case {
        const char *what;
        QString unreachable;  // the connection's text for a link that is gone
    } cases[] = {
        {"a member link", QStringLiteral("连接不上会员数据库")},
        {"a connection without such a text", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TADOConnection conn(QStringLiteral("link.gone"));
        conn.ConnectionString = testdb::ConnectionString(db);
        SetUnreachableText(conn, c.unreachable);
        conn.Open();
        EXPECT_FALSE(PeerClosed(conn));
        const DbCounts before = DbCountsByConnection().value(conn.Name());
        EndSessions(db);
        ASSERT_TRUE(SeesTheEnd(conn));
        // seen without asking the server
        EXPECT_EQ(DbCountsByConnection().value(conn.Name()).statements, before.statements);
        // the next statement fails; with the text it is the text alone, the driver's words kept aside
        try {
            conn.Execute(QStringLiteral("select 1"));
            ADD_FAILURE() << "a statement on an ended session ran";
        } catch (const EUnreachable &e) {
            EXPECT_FALSE(c.unreachable.isEmpty());
            EXPECT_EQ(e.Message(), c.unreachable);
            EXPECT_FALSE(e.detail.isEmpty());
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(c.unreachable.isEmpty()) << e.Message().toStdString();
        }
        EXPECT_TRUE(PeerClosed(conn));
        // a connection whose session ended: every statement and transaction says the same at once
        if (!c.unreachable.isEmpty()) {
            EXPECT_THROW(conn.Execute(QStringLiteral("select 1")), EUnreachable);
            EXPECT_THROW(DbTransaction tx(&conn), EUnreachable);
            EXPECT_FALSE(conn.InTransaction());
        }
        // opened again, it works
        conn.Open();
        EXPECT_FALSE(PeerClosed(conn));
        TADOQuery q(&conn);
        q.SetSQL(QStringLiteral("select 1"));
        q.Open();
        EXPECT_EQ(q.Value(0, 0).toInt(), 1);
        SetUnreachableText(conn, QString());
    }
    testdb::DropDatabase(db);
}

TEST(LinkGone, StatementsAreCountedByConnectionAndOpeningWaitsAsLongAsTheTextSays) {
    const QString db = testdb::CreateDatabase(true);
    TADOConnection a(QStringLiteral("count.a")), b(QStringLiteral("count.b"));
    for (TADOConnection *c : {&a, &b}) {
        c->ConnectionString = testdb::ConnectionString(db);
        c->Open();
    }
    const QHash<QString, DbCounts> before = DbCountsByConnection();
    DbStatementCounter sent;
    a.Execute(QStringLiteral("select 1"));
    {
        DbTransaction tx(&b);
        b.Execute(QStringLiteral("select :x"), {{QStringLiteral("x"), 1}});
        tx.Commit();
    }
    const QHash<QString, DbCounts> after = DbCountsByConnection();
    auto sentOn = [&](const char *name) {
        const QString n = QLatin1String(name);
        return DbCounts{after.value(n).statements - before.value(n).statements,
                        after.value(n).roundTrips - before.value(n).roundTrips};
    };
    EXPECT_EQ(sentOn("count.a").statements, 1);
    EXPECT_EQ(sentOn("count.b").statements, 3);  // begin, the statement, commit
    EXPECT_EQ(sentOn("count.b").roundTrips, 4);  // prepared the first time
    EXPECT_EQ(sent.Statements(), 4);

    // "Connect Timeout" bounds how long opening waits: a server that takes
    // the connection and never answers is given up (without it, opening waited for good)
    ServerCheck check;
    check.host = QStringLiteral("127.0.0.1");
    EXPECT_TRUE(ConnectOptionsOf(check, 3).startsWith(QStringLiteral("connect_timeout=3")));
    EXPECT_TRUE(ConnectOptionsOf(check).startsWith(QStringLiteral("connect_timeout=10")));
    OneShotListener silent;
    TADOConnection mute(QStringLiteral("link.mute"));
    mute.ConnectionString =
        QStringLiteral("User ID=sa;Password=x;Initial Catalog=qvcash;Data Source=127.0.0.1,%1;Connect Timeout=2")
            .arg(silent.Port());
    EXPECT_THROW(mute.Open(), EDatabaseError);
    EXPECT_FALSE(mute.Connected());
    EXPECT_FALSE(silent.Received().isEmpty());  // it was asked, and left
    for (TADOConnection *c : {&a, &b}) c->Close();
    testdb::DropDatabase(db);
}
