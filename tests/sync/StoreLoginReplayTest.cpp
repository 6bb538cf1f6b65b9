// A till's replay to its brand's database, over TLS as its own store's
// login, beside what the other stores' logins may take there:
// - the advisory keys of two numbers that the replay took before (any login
//   may take them): a sibling holding them holds no replay, while a till of
//   the version before, of the same store, still has its turn;
// - a whole table the replay writes, locked (a store's right to write its
//   rows allows it): another store's session that holds it, or queues for
//   it, is ended once the replay has waited the brand's limit; the store's
//   own sessions and the owner's are waited for as any lock is;
// - a transaction left open: a store's session whose transaction is older
//   than the brand's bound is ended when a card change or a replay runs.
#include <QCoreApplication>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "BrandLogins.h"
#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "support/SessionThread.h"
#include "support/TestDb.h"
#include "support/Wait.h"
#include "sync/DataUp.h"
#include "sync/ReplayEngine.h"

namespace {

// A replay of store C's queue on a thread of its own, its local and internet
// connections its own; `setUp` runs first on the internet one.
class ReplayRun {
public:
    ReplayRun(const QString &localText, const QString &internetText, const QStringList &setUp = {}) {
        m_thread = std::thread([this, localText, internetText, setUp] {
            static std::atomic<int> n{0};
            const int k = ++n;
            TADOConnection local(QStringLiteral("replayrun.local.%1").arg(k)),
                internet(QStringLiteral("replayrun.internet.%1").arg(k));
            try {
                local.ConnectionString = localText;
                internet.ConnectionString = internetText;
                local.Open();
                internet.Open();
                for (const QString &sql : setUp) internet.Execute(sql);
                TADOQuery q(&internet);
                q.SetSQL(QStringLiteral("select pg_backend_pid()"));
                q.Open();
                m_pid = q.Value(0, 0).toInt();
                ReplayEngine e(&local, &internet);
                ReplayOptions o;
                o.storeId = kStoreC;
                m_result = e.Run(o);
            } catch (const std::exception &e) {
                m_error = QString::fromUtf8(e.what());
            }
            internet.Close();
            local.Close();
            m_done = true;
        });
    }
    ~ReplayRun() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Done() const { return m_done.load(); }
    int Pid() const { return m_pid.load(); }
    // After it has ended.
    ReplayResult Result() {
        if (m_thread.joinable()) m_thread.join();
        return m_result;
    }
    QString Error() const { return m_error; }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_pid{0};
    ReplayResult m_result;
    QString m_error;
};

// Store C's till (this test's local database) and the brand's database:
// C's card 8301 holds 100.00.
class StoreLoginReplay : public BrandLogins<DbTest> {
protected:
    void SetUp() override {
        BrandLogins::SetUp();
        if (HasFatalFailure()) return;
        owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                      "('8301','丙',100,0,1,'正常','20991231','qv01',:c)"),
                       {{QStringLiteral("c"), kStoreC}});
        Exec(QStringLiteral("delete from DataUpload"));
    }
    // A bill of store C closed at its till, queued for the brand's database.
    void Bill(const QString &dh) {
        Exec(QStringLiteral("insert into yy (dh,rqs,fdid,zdje,ssje) values (:d,'20261212',:c,10,10)"),
             {{QStringLiteral("d"), dh}, {QStringLiteral("c"), kStoreC}});
        ASSERT_TRUE(dataqueue::Insert(dm->conn, QStringLiteral("POS1"), QStringLiteral("yy"), QStringLiteral("添加"), dh,
                                      QString(), qclock::Now()));
    }
    bool Arrived(const QString &dh) {
        return CountOn(owner, QStringLiteral("select count(*) from yy where fdid = :c and dh = :d"),
                       {{QStringLiteral("c"), kStoreC}, {QStringLiteral("d"), dh}}) == 1;
    }
    // The replay's session waits for table `table` (its statements run
    // prepared, so their text names no function).
    bool WaitsForTable(int pid, const char *table) {
        return pid != 0 && CountOn(owner,
                                   QStringLiteral("select count(*) from pg_locks where pid = :p and not granted "
                                                  "and locktype = 'relation' and relation = to_regclass(:t)"),
                                   {{QStringLiteral("p"), pid}, {QStringLiteral("t"), QLatin1String(table)}}) > 0;
    }
    // The replay's session waits between its looks at who holds a key of
    // two numbers (the only sleep of the replay's locks).
    bool WaitsForAKey(int pid) {
        return pid != 0 && CountOn(owner,
                                   QStringLiteral("select count(*) from pg_stat_activity where pid = :p "
                                                  "and state = 'active' and wait_event = 'PgSleep'"),
                                   {{QStringLiteral("p"), pid}}) > 0;
    }
    QString LocalText() const { return dm->conn->ConnectionString; }
    void Limit(const QString &hold) {
        owner->Execute(QStringLiteral("update quilla_card_limits set hold = cast(:h as interval)"),
                       {{QStringLiteral("h"), hold}});
    }
};

}  // namespace

// Store A (C's sibling) holds, and store B (another brand) shares, outside
// any transaction and for as long as their sessions live, the advisory key
// of two numbers that C's (store, table) replay took before (the two modes
// one after the other: they exclude each other), A having also taken the
// replay's lock through the owner's function naming C's store: C's till
// replays its bill at once. The key the replay takes now is of the owner's
// form, which no store's login may take itself.
TEST_F(StoreLoginReplay, ASiblingHoldingTheReplaysOldKeysHoldsNoReplay) {
    const QString oldKey = QStringLiteral("hashtext('%1'), hashtext('yy')").arg(kStoreC);
    const struct {
        const char *who;
        const char *take;
    } cases[] = {{"a", "pg_advisory_lock"}, {"b", "pg_advisory_lock_shared"}};
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.take);
        TADOConnection *holder = Unbounded(k.who);
        EXPECT_EQ(Try(holder, QStringLiteral("select %1(%2)").arg(QLatin1String(k.take), oldKey)), QString());
        if (QLatin1String(k.who) == QLatin1String("a")) {
            // the owner's function takes the caller's own store's key, whatever store it names
            EXPECT_EQ(Try(holder, QStringLiteral("select quilla_replay_lock('%1', array['yy'])").arg(kStoreC)),
                      QString());
            // the owner's form no store takes itself
            EXPECT_TRUE(
                Try(holder, QStringLiteral("select pg_advisory_lock(hashtextextended('quilla_replay|%1|yy', 0))").arg(kStoreC))
                    .contains(QLatin1String("permission denied")));
        }
        const QString dh = QStringLiteral("C-%1").arg(++n);
        Exec(QStringLiteral("delete from DataUpload"));
        Bill(dh);
        ReplayRun run(LocalText(), Text("c"));
        const ReplayResult r = run.Result();
        EXPECT_EQ(run.Error(), QString());
        EXPECT_EQ(r.successes, 1) << r.lines.join('\n').toStdString();
        EXPECT_EQ(r.failures, 0) << r.lines.join('\n').toStdString();
        EXPECT_TRUE(Arrived(dh));
        EXPECT_TRUE(Alive(Pid(holder)));
        holder->Close();
    }
}

// A till of the version before takes the key of two numbers for its
// replay: a session of C's own login holding it (as such a till does from its
// lock until its mark) keeps C's new replay of that table waiting until it
// lets go, so that two tills of a store never replay the same rows at once.
TEST_F(StoreLoginReplay, AnOldTillOfTheStoreStillHasItsTurn) {
    TADOConnection *old = Unbounded("c");
    const QString oldKey = QStringLiteral("hashtext('%1'), hashtext('yy')").arg(kStoreC);
    ASSERT_EQ(Try(old, QStringLiteral("select pg_advisory_lock(%1)").arg(oldKey)), QString());
    Bill(QStringLiteral("C-2"));
    ReplayRun run(LocalText(), Text("c"), {QStringLiteral("set lock_timeout = 0")});
    ASSERT_TRUE(POLL_UNTIL(WaitsForAKey(run.Pid())));
    EXPECT_FALSE(run.Done());
    EXPECT_FALSE(Arrived(QStringLiteral("C-2")));
    ASSERT_EQ(Try(old, QStringLiteral("select pg_advisory_unlock(%1)").arg(oldKey)), QString());
    const ReplayResult r = run.Result();
    EXPECT_EQ(run.Error(), QString());
    EXPECT_EQ(r.successes, 1) << r.lines.join('\n').toStdString();
    EXPECT_TRUE(Arrived(QStringLiteral("C-2")));
}

// Whole-table locks of the table C's replay writes, held in transactions left
// idle (their own timeouts lifted) or queued: those of another store (a
// sibling, another brand's store) are ended once C's replay has waited the
// brand's limit, and the bill arrives; those of C's own store and of the owner
// are not ended, and the replay is refused after its own lock wait, its bill
// left for the next replay, which takes it once they let go.
TEST_F(StoreLoginReplay, ATableLockOfAnotherStoreIsEndedOnceTheReplayHasWaitedTheLimit) {
    const struct {
        const char *what;
        const char *who;
        QStringList held;    // a session's statements, held idle
        QStringList queued;  // then another session's, left waiting for its lock
        bool ended;
    } cases[] = {
        {"a sibling locks the table whole", "a",
         {QStringLiteral("begin"), QStringLiteral("lock table yy in access exclusive mode")}, {}, true},
        {"another brand's store locks it in share mode", "b",
         {QStringLiteral("begin"), QStringLiteral("lock table yy in share mode")}, {}, true},
        {"a sibling's lock request queued behind its own read", "a",
         {QStringLiteral("begin"), QStringLiteral("select count(*) from yy")},
         {QStringLiteral("begin"), QStringLiteral("lock table yy in access exclusive mode")}, true},
        {"the store's own other session locks it", "c",
         {QStringLiteral("begin"), QStringLiteral("lock table yy in exclusive mode")}, {}, false},
        {"the owner locks it", "owner",
         {QStringLiteral("begin"), QStringLiteral("lock table yy in exclusive mode")}, {}, false},
    };
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const QString dh = QStringLiteral("C-%1").arg(++n);
        Exec(QStringLiteral("delete from DataUpload"));
        Bill(dh);
        // the limit at first longer than the test: the test decides when it passes
        Limit(k.ended ? QStringLiteral("1 hour") : QStringLiteral("1 second"));
        TADOConnection *holder = Unbounded(k.who);
        const int holderPid = Pid(holder);
        for (const QString &sql : k.held) ASSERT_EQ(Try(holder, sql), QString()) << sql.toStdString();
        std::unique_ptr<SessionThread> queued;
        if (!k.queued.isEmpty()) {
            QStringList statements{QStringLiteral("set lock_timeout = 0"),
                                   QStringLiteral("set idle_in_transaction_session_timeout = 0")};
            queued = std::make_unique<SessionThread>(Text(k.who), statements + k.queued, SessionThread::Keep::UntilReleased);
            ASSERT_TRUE(POLL_UNTIL(CountOn(owner, QStringLiteral("select count(*) from pg_locks where pid = :p "
                                                                 "and not granted"),
                                           {{QStringLiteral("p"), queued->Pid()}}) == 1));
        }
        // the replay's own wait for a lock no store's session holds: 1 second
        ReplayRun run(LocalText(), Text("c"), {QStringLiteral("set lock_timeout = '1s'")});
        if (k.ended) {
            ASSERT_TRUE(POLL_UNTIL(WaitsForTable(run.Pid(), "yy")));
            EXPECT_FALSE(run.Done());
            EXPECT_TRUE(Alive(holderPid));
            Limit(QStringLiteral("1 second"));
        }
        const ReplayResult r = run.Result();
        EXPECT_EQ(run.Error(), QString());
        if (k.ended) {
            EXPECT_EQ(r.successes, 1) << r.lines.join('\n').toStdString();
            EXPECT_TRUE(Arrived(dh));
            EXPECT_FALSE(Alive(holderPid));
            if (queued) {
                EXPECT_FALSE(Alive(queued->Pid()));
            }
            continue;
        }
        EXPECT_EQ(r.failures, 1) << r.lines.join('\n').toStdString();
        ASSERT_EQ(r.failedRows.size(), 1);
        EXPECT_EQ(r.failedRows[0].sqlState, QStringLiteral("55P03")) << r.failedRows[0].why.toStdString();
        EXPECT_FALSE(Arrived(dh));
        EXPECT_TRUE(Alive(holderPid));
        holder->Execute(QStringLiteral("rollback"));
        ReplayRun again(LocalText(), Text("c"));
        EXPECT_EQ(again.Result().successes, 1);
        EXPECT_TRUE(Arrived(dh));
    }
}

// A store's session keeps a transaction open (its timeouts lifted): it is
// ended once its transaction is older than the brand's bound, by the next
// card change or replay of any store, and not before; the owner's
// transaction of that age, and the store's session that calls, are not.
TEST_F(StoreLoginReplay, ATransactionLeftOpenIsEndedPastTheBrandsBound) {
    const struct {
        const char *what;
        std::function<void()> call;
    } callers[] = {
        {"a card payment of store C",
         [this] {
             TADOConnection *c = As("c");
             static int n = 0;
             EXPECT_EQ(Try(c, QStringLiteral("select quilla_card_pay('qv01','','POS1','8301','C-%1','k-c%1',1,1,"
                                             "'20261212')")
                                  .arg(++n)),
                       QString());
         }},
        {"a replay of store C",
         [this] {
             Exec(QStringLiteral("delete from DataUpload"));
             static int n = 0;
             const QString dh = QStringLiteral("R-%1").arg(++n);
             Bill(dh);
             ReplayRun run(LocalText(), Text("c"));
             EXPECT_EQ(run.Result().successes, 1);
             EXPECT_TRUE(Arrived(dh));
         }},
    };
    for (const auto &k : callers) {
        SCOPED_TRACE(k.what);
        owner->Execute(QStringLiteral("update quilla_card_limits set store_xact_max = '1 hour'"));
        QVector<int> open;
        for (const char *who : {"a", "b", "owner"}) {
            TADOConnection *s = Unbounded(who);
            s->Execute(QStringLiteral("begin"));
            s->Execute(QStringLiteral("select pg_current_xact_id()"));
            open << Pid(s);
        }
        // younger than the bound: nothing is ended
        k.call();
        for (int pid : open) EXPECT_TRUE(Alive(pid)) << pid;
        // older: the stores' sessions are ended, the owner's is not
        owner->Execute(QStringLiteral("update quilla_card_limits set store_xact_max = '1 second'"));
        ASSERT_TRUE(POLL_UNTIL(CountOn(owner,
                                       QStringLiteral("select count(*) from pg_stat_activity where pid = any(cast(:p as "
                                                      "integer[])) and xact_start < clock_timestamp() - interval '1 second'"),
                                       {{QStringLiteral("p"), QStringLiteral("{%1,%2,%3}").arg(open[0]).arg(open[1]).arg(open[2])}}) == 3));
        k.call();
        EXPECT_FALSE(Alive(open[0]));
        EXPECT_FALSE(Alive(open[1]));
        EXPECT_TRUE(Alive(open[2]));
    }
}
