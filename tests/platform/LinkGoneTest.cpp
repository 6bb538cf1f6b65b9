// A connection whose server ended the session: the connection sees it
// without sending anything, and one that carries a text for a link that is
// gone says that text instead of the driver's words (any other says in
// plain words that its session ended); what each connection sent is counted
// on its own.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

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
            // without: that the session ended, in plain words; the driver's kept aside
            EXPECT_TRUE(c.unreachable.isEmpty()) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), SessionEndedText());
            EXPECT_FALSE(e.detail.isEmpty());
            EXPECT_FALSE(e.sqlState.isEmpty());
        }
        EXPECT_TRUE(PeerClosed(conn));
        // a connection whose session ended: every statement and transaction says the same at once
        const QString said = c.unreachable.isEmpty() ? SessionEndedText() : c.unreachable;
        for (const auto &act : std::initializer_list<std::function<void()>>{
                 [&] { conn.Execute(QStringLiteral("select 1")); }, [&] { DbTransaction tx(&conn); }}) {
            try {
                act();
                ADD_FAILURE() << "a statement on an ended session ran";
            } catch (const EDatabaseError &e) {
                EXPECT_EQ(e.Message(), said);
                EXPECT_EQ(dynamic_cast<const EUnreachable *>(&e) != nullptr, !c.unreachable.isEmpty());
            }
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

// A server named by a host name: the name is looked up within the connect
// time-out, since a silent network holds the system's resolver far longer
// than that, and libpq then connects to the address it gave.
TEST(LinkGone, AHostNameIsLookedUpWithinTheConnectTimeOut) {
    const auto restore = HostLookup();
    // a resolver that stays silent until the test ends (it outlives the wait for it)
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    OneShotListener silent;
    // the resolver: silent for "silent.example", 127.0.0.1 for "brand.example"
    HostLookup() = [gate](const QString &host, QString *) {
        if (host == QLatin1String("brand.example")) return QStringLiteral("127.0.0.1");
        std::unique_lock<std::mutex> l(gate->m);
        gate->cv.wait(l, [&] { return gate->open; });
        return QString();
    };
    auto open = [&](const char *host) {
        TADOConnection c(QStringLiteral("link.named"));
        c.ConnectionString = QStringLiteral(
                                 "User ID=sa;Password=x;Initial Catalog=qvcash;Data Source=%1,%2;"
                                 "SSL CA=/nonexistent/ca.crt;Connect Timeout=1")
                                 .arg(QLatin1String(host))
                                 .arg(silent.Port());
        try {
            c.Open();
            return QStringLiteral("opened");
        } catch (const EDatabaseError &e) {
            return e.Message();
        }
    };
    EXPECT_TRUE(open("silent.example").contains(QStringLiteral("no answer within 1 seconds")));
    // the name that answers: libpq asked the address it gave (and the server there never answered)
    EXPECT_NE(open("brand.example"), QStringLiteral("opened"));
    EXPECT_FALSE(silent.Received().isEmpty());
    {
        std::lock_guard<std::mutex> l(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    HostLookup() = restore;
}

// A connection that reopens by itself (the till's own database, which may be
// the shop's server on another computer): its session ended, the next
// statement opens it again and runs. Not inside a transaction, which ended
// with the session, and not once its owner has closed it.
TEST(LinkGone, AConnectionThatReopensByItselfDoesSoOutsideATransaction) {
    const QString db = testdb::CreateDatabase(true);
    TADOConnection conn(QStringLiteral("link.reopens"));
    conn.ConnectionString = testdb::ConnectionString(db);
    SetReopensWhenGone(conn, true);
    conn.Open();
    auto one = [&] {
        TADOQuery q(&conn);
        q.SetSQL(QStringLiteral("select 1"));
        q.Open();
        return q.Value(0, 0).toInt();
    };
    EndSessions(db);
    ASSERT_TRUE(SeesTheEnd(conn));
    EXPECT_EQ(one(), 1);
    EXPECT_FALSE(PeerClosed(conn));

    conn.BeginTrans();
    conn.Execute(QStringLiteral("select 1"));
    EndSessions(db);
    ASSERT_TRUE(SeesTheEnd(conn));
    EXPECT_THROW(conn.Execute(QStringLiteral("select 1")), EDatabaseError);
    conn.RollbackTrans();
    EXPECT_EQ(one(), 1);  // the transaction over, the next statement opens it again

    conn.Close();
    EXPECT_THROW(one(), EDatabaseError);
    testdb::DropDatabase(db);
}
