// What one store's login can hold on the brand's database, and what its
// siblings and the other brands see of it. Whatever store A (or store B of
// another brand) does with its own login, store C's journal row, recharge,
// payment and refund on A's card go through once the brand's limit has
// passed, store B's payment on its own card at once, and the card functions
// cut off only a session of the brand that holds what they wait for: never a
// reader, the owner, the installer or another brand's store.
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "StoreLogins.h"
#include "support/SessionThread.h"
#include "support/Wait.h"

namespace {

// The owner's limits for these tests: a card change waits 200 ms for a lock
// and cuts off what has held it for longer than 1 second.
constexpr int kHoldMs = 1000;
// The most a sibling may wait (the limits above, a cut-off, a slow machine).
constexpr qint64 kServedWithinMs = 20000;

// A session of a store's login kept busy on a thread of its own: it runs its
// statements, then short statements (or one long one) again and again until
// told to stop or cut off.
class BusySession {
public:
    enum class Mode { ShortStatements, OneLongStatement };
    BusySession(const QString &connText, const QStringList &statements, Mode mode) {
        m_thread = std::thread([this, connText, statements, mode] { Run(connText, statements, mode); });
        QElapsedTimer t;
        t.start();
        while (m_pid.load() == 0 && !m_failed.load() && t.elapsed() < testwait::kPatienceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~BusySession() {
        m_stop = true;
        m_thread.join();
    }
    int Pid() const { return m_pid.load(); }
    bool Failed() const { return m_failed.load(); }

private:
    void Run(const QString &connText, const QStringList &statements, Mode mode) {
        static std::atomic<int> n{0};
        TADOConnection c(QStringLiteral("hold.busy.%1").arg(++n));
        try {
            c.ConnectionString = connText;
            c.Open();
            for (const QString &sql : statements) c.Execute(sql);
            TADOQuery q(&c);
            q.SetSQL(QStringLiteral("select pg_backend_pid()"));
            q.Open();
            m_pid = q.Value(0, 0).toInt();
            while (!m_stop.load())
                c.Execute(mode == Mode::ShortStatements ? QStringLiteral("select pg_sleep(0.1)")
                                                        : QStringLiteral("select pg_sleep(60)"));
        } catch (const std::exception &) {
            // cut off (or refused): the session is gone
            if (m_pid.load() == 0) m_failed = true;
        }
        c.Close();
    }
    std::thread m_thread;
    std::atomic<int> m_pid{0};
    std::atomic<bool> m_stop{false}, m_failed{false};
};

class StoreLoginHolds : public StoreLogins {
protected:
    void SetUp() override {
        StoreLogins::SetUp();
        owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                      "('8001','甲',1000,0,1,'正常','20991231','qv01',:a),"
                                      "('9001','乙',1000,0,1,'正常','20991231','qv02',:b)"),
                       {{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}});
        owner->Execute(
            QStringLiteral("update quilla_card_limits set lock_wait='200 milliseconds', hold='%1 milliseconds'")
                .arg(kHoldMs));
    }
    QString ConnText(const char *which) const {
        const QString login = LoginName(which);
        return InternetConnectionString(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), login,
                                        QStringLiteral("pw-") + login, m_inetName);
    }
    // A session of its own (As() names its connection after the login).
    TADOConnection *Session(const char *which) {
        static int n = 0;
        return Open(
            QStringLiteral("hold.%1.%2").arg(QLatin1String(which)).arg(++n),
            QLatin1String(which) == QLatin1String("owner") ? testdb::ConnectionString(m_inetName) : ConnText(which));
    }
    static int Pid(TADOConnection *c) {
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select pg_backend_pid()"));
        q.Open();
        return q.Value(0, 0).toInt();
    }
    bool Alive(int pid) {
        return CountOn(owner, QStringLiteral("select count(*) from pg_stat_activity where pid=:p"),
                       {{QStringLiteral("p"), pid}}) > 0;
    }
    // Runs `sql` on `c`: empty when it went through, else the error (its state
    // in *state).
    static QString Try(TADOConnection *c, const QString &sql, QString *state = nullptr) {
        try {
            c->Execute(sql);
            return QString();
        } catch (const EDatabaseError &e) {
            if (state) *state = e.sqlState;
            return e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
        }
    }
    // Runs `sql` on `c` until it goes through: each refusal is the plain one
    // of a card that another till holds; how many in *refusals.
    void UntilThrough(TADOConnection *c, const QString &sql, int *refusals) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < testwait::kPatienceMs) {
            QString state;
            const QString error = Try(c, sql, &state);
            if (error.isEmpty()) return;
            ++*refusals;
            ASSERT_EQ(state, QStringLiteral("55P03")) << sql.toStdString() << ": " << error.toStdString();
            ASSERT_TRUE(error.contains(S("正在被其他收银机使用，请稍后再试"))) << error.toStdString();
        }
        FAIL() << sql.toStdString() << " never went through";
    }
    int Moves() { return CountOn(owner, QStringLiteral("select count(*) from quilla_card_move")); }
    // Waits until the server says `condition` (a select of one boolean) holds.
    bool Until(const QString &condition, const QVariantMap &p = {}) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (CountOn(owner, QStringLiteral("select case when (") + condition + QStringLiteral(") then 1 else 0 end"),
                        p) == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    QString Balance(const char *kh) {
        TADOQuery q(owner);
        q.SetSQL(QStringLiteral("select je::float8::text from hyk where kh=:kh"));
        q.Param(QStringLiteral("kh"), QLatin1String(kh));
        q.Open();
        return q.Value(0, 0).toString();
    }
};

// One way a store may try to hold what others need.
struct Hold {
    QString what;
    const char *login;              // "a" (C's sibling), "b" (another brand)
    QVector<QStringList> sessions;  // each session's statements ("{n}": the attempt's number)
    const char *refused = nullptr;  // the last statement of each session is refused, naming this
    bool busy = false;              // the first session then stays busy on a thread
    BusySession::Mode mode = BusySession::Mode::ShortStatements;
    bool cut = false;  // the card functions end its sessions
};

QVector<Hold> Holds() {
    const QString card = QStringLiteral("select 1 from hyk where kh='8001' ");
    const QString call =
        QStringLiteral("select quilla_card_pay('qv01','','POS9','8001','A-{n}','k-a{n}',1,1,'20261212')");
    const QString write = QStringLiteral("update hyk set name='甲{n}' where kh='8001'");
    // store A holds what C's card changes wait for: the session is cut off
    auto cut = [](const QString &what, QVector<QStringList> sessions) {
        return Hold{what, "a", sessions, nullptr, false, {}, true};
    };
    auto busy = [](const QString &what, QStringList statements, BusySession::Mode mode) {
        return Hold{what, "a", {statements}, nullptr, true, mode, true};
    };
    // what nothing waits for, or is refused (naming `refused`): nobody is cut off
    auto harmless = [](const QString &what, const char *login, QStringList statements, const char *refused = nullptr) {
        return Hold{what, login, {statements}, refused, false, {}, false};
    };
    QVector<Hold> h{
        cut("a card call left open, idle in its transaction", {{"begin", call}}),
        cut("a card call under a released savepoint", {{"begin", "savepoint s", call, "release savepoint s"}}),
        cut("its card row written and left idle", {{"begin", write}}),
        cut("its card row written under a released savepoint",
            {{"begin", "savepoint s", write, "release savepoint s"}}),
        cut("its card row locked for update", {{"begin", card + "for update"}}),
        cut("its card row locked for key share", {{"begin", card + "for key share"}}),
        cut("its card row shared by two sessions", {{"begin", card + "for share"}, {"begin", card + "for share"}}),
        busy("its card row written, then short statements kept busy", {"begin", write},
             BusySession::Mode::ShortStatements),
        busy("its card row written, then one long statement", {"begin", write, "select pg_sleep(1.2)"},
             BusySession::Mode::OneLongStatement),
        cut("its role's own timeouts lifted, a card call left open",
            {{"alter role current_user set idle_in_transaction_session_timeout = 0",
              "alter role current_user set statement_timeout = 0", "alter role current_user set lock_timeout = 0",
              "begin", call}}),
        harmless("its settings, level and journal rows written and left idle", "a",
                 {"begin", "update setall set fd=fd", "update hykdj set zk=zk", "update hykls set zt=zt",
                  "select 1 from setall for update"}),
        harmless("the old lock of C's bill taken in a transaction", "a",
                 {"begin", "select pg_advisory_xact_lock(hashtext('quilla_card_move'), hashtext('900003|C-{n}'))"}),
        harmless("the old lock of C's bill taken outside a transaction", "a",
                 {"select pg_advisory_lock(hashtext('quilla_card_move'), hashtext('900003|C-{n}'))"}),
        harmless("the card functions' lock of the card taken in a transaction", "a",
                 {"begin", "select pg_advisory_xact_lock(hashtextextended('quilla_card|qv01|8001', 0))"},
                 "permission denied"),
        harmless("the card functions' lock of the card taken outside a transaction", "a",
                 {"select pg_try_advisory_lock(hashtextextended('quilla_card|qv01|8001', 0))"}, "permission denied"),
        harmless("another brand takes the old lock of C's bill", "b",
                 {"select pg_advisory_lock(hashtext('quilla_card_move'), hashtext('900003|C-{n}'))"}),
        harmless("another brand locks A's card row for update", "b", {"begin", card + "for update"}),
    };
    const char *modes[] = {"access share", "row share",           "row exclusive", "share update exclusive",
                           "share",        "share row exclusive", "exclusive",     "access exclusive"};
    for (const char *login : {"a", "b"})
        for (const char *t : {"hyk", "hykls", "setall", "hykdj"})
            for (const char *m : modes) {
                // another brand's table locks: the strongest mode is enough to show
                const bool b = QLatin1String(login) == QLatin1String("b");
                if (b && QLatin1String(m) != QLatin1String("access exclusive")) continue;
                const QString lock = QStringLiteral("lock table %1 in %2 mode").arg(QLatin1String(t), QLatin1String(m));
                h << harmless((b ? S("another brand: ") : QString()) + lock, login, {QStringLiteral("begin"), lock},
                              QLatin1String(m) == QLatin1String("access share") ? nullptr : "permission denied");
            }
    return h;
}

// The table of what a store may hold: each followed by a sibling's card
// changes served within the stated time, another brand's payment at once,
// and only the holder's sessions ended where its hold kept them waiting.
TEST_F(StoreLoginHolds, NoHoldOfAStoreKeepsItsSiblingsOrAnotherBrandWaiting) {
    // every session of a store's login starts with the stated timeouts
    TADOConnection *c = As("c"), *b = As("b");
    for (const auto &[name, value] :
         {std::pair{"lock_timeout", inetdb::kLockTimeout}, std::pair{"statement_timeout", inetdb::kStatementTimeout},
          std::pair{"idle_in_transaction_session_timeout", inetdb::kIdleTimeout}}) {
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select current_setting(:n)"));
        q.Param(QStringLiteral("n"), QLatin1String(name));
        q.Open();
        EXPECT_EQ(q.Value(0, 0).toString(), QLatin1String(value)) << name;
    }
    owner->Execute(QStringLiteral("insert into setall (id,hyksjk,fd,fdid) values ('1','使用互联网数据库','A店',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    owner->Execute(QStringLiteral("insert into hykdj (hykdj,zk,ppid,fdid) values ('金卡',9,'qv01',:a)"),
                   {{QStringLiteral("a"), kStoreA}});
    RechargeRow(owner, kStoreA, QStringLiteral("a-journal"), QStringLiteral("8001"), 1);

    // readers that read the card table for longer than the hold: store C (one
    // idle in its transaction, one busy), store B, the owner, the installer
    const QString read = QStringLiteral("select count(*) from hyk");
    QVector<int> readers;
    for (const char *who : {"c", "b", "owner", "owner"}) {
        TADOConnection *r = Session(who);
        r->Execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
        r->Execute(QStringLiteral("set statement_timeout = 0"));
        r->BeginTrans();
        r->Execute(read);
        readers << Pid(r);
    }
    BusySession busyReader(
        ConnText("c"),
        {QStringLiteral("set statement_timeout = 0"), QStringLiteral("set idle_in_transaction_session_timeout = 0"),
         QStringLiteral("begin"), read},
        BusySession::Mode::ShortStatements);
    ASSERT_NE(busyReader.Pid(), 0);
    readers << busyReader.Pid();

    const QVector<Hold> holds = Holds();
    int n = 0;
    for (const Hold &h : holds) {
        ++n;
        SCOPED_TRACE(h.what.toStdString());
        auto numbered = [&](QString sql) { return sql.replace(QStringLiteral("{n}"), QString::number(n)); };
        // the hold, its own timeouts off
        const QStringList off{QStringLiteral("set idle_in_transaction_session_timeout = 0"),
                              QStringLiteral("set statement_timeout = 0"), QStringLiteral("set lock_timeout = 0")};
        QVector<int> holders;
        QVector<TADOConnection *> sessions;
        std::unique_ptr<BusySession> busy;
        for (int i = 0; i < h.sessions.size(); ++i) {
            QStringList statements = off;
            for (const QString &s : h.sessions[i]) statements << numbered(s);
            if (h.busy && i == 0) {
                busy = std::make_unique<BusySession>(ConnText(h.login), statements, h.mode);
                ASSERT_FALSE(busy->Failed());
                ASSERT_NE(busy->Pid(), 0);
                holders << busy->Pid();
                continue;
            }
            TADOConnection *s = Session(h.login);
            sessions << s;
            holders << Pid(s);
            for (int k = 0; k < statements.size(); ++k) {
                const QString error = Try(s, statements[k]);
                if (h.refused && k == statements.size() - 1)
                    EXPECT_TRUE(error.contains(QLatin1String(h.refused)))
                        << statements[k].toStdString() << ": " << error.toStdString();
                else ASSERT_TRUE(error.isEmpty()) << statements[k].toStdString() << ": " << error.toStdString();
            }
        }
        QElapsedTimer t;
        t.start();
        // another brand's payment goes through at once
        const QString other = Try(
            b, numbered(
                   QStringLiteral("select quilla_card_pay('qv02','','POS1','9001','B-{n}','k-b{n}',1,1,'20261212')")));
        EXPECT_TRUE(other.isEmpty()) << other.toStdString();
        const qint64 otherMs = t.elapsed();
        // the sibling's journal row, recharge, payment and refund on A's card
        int refusals = 0;
        UntilThrough(c,
                     numbered(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                             "('r-{n}','充值','8001',10,0,'','待定','POS1','900003',now())")),
                     &refusals);
        UntilThrough(c, numbered(QStringLiteral("select quilla_card_recharge('qv01','','POS1','8001','r-{n}',10)")),
                     &refusals);
        UntilThrough(c,
                     numbered(QStringLiteral(
                         "select quilla_card_pay('qv01','','POS1','8001','C-{n}','k-c{n}',20,20,'20261212')")),
                     &refusals);
        UntilThrough(c,
                     numbered(QStringLiteral("select quilla_card_refund('qv01','','POS1','8001','C-{n}','k-r{n}',5)")),
                     &refusals);
        const qint64 siblingMs = t.elapsed();
        EXPECT_LT(siblingMs, kServedWithinMs);
        for (int pid : holders) EXPECT_EQ(Alive(pid), !h.cut) << "holder " << pid;
        std::printf("[ hold ] %-70s sibling served after %5lld ms (%d refusals), other brand %lld ms%s\n",
                    h.what.toUtf8().constData(), static_cast<long long>(siblingMs), refusals,
                    static_cast<long long>(otherMs), h.cut ? ", holder cut off" : "");
        busy.reset();
        for (TADOConnection *s : sessions) s->Close();
    }
    // no refused or ended call moved any money: C's changes and B's payments only
    EXPECT_EQ(Balance("8001"), QString::number(1000 - 5 * n));
    EXPECT_EQ(Balance("9001"), QString::number(1000 - n));
    EXPECT_EQ(Moves(), 4 * n);
    // no reader was ended, however long it read
    for (int pid : readers) EXPECT_TRUE(Alive(pid)) << "reader " << pid;
}

// The owner's own session is never cut off, nor a store's session whose
// transaction is younger than the brand's limit: until they let go, a card
// change fails after its wait with the plain message, having written nothing.
TEST_F(StoreLoginHolds, TheOwnersSessionAndAYoungTransactionAreNotCutOff) {
    TADOConnection *c = As("c");
    const QString pay = QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-1','k-c1',20,20,'20261212')");
    struct Case {
        const char *what;
        const char *who;
        const char *hold;  // the interval the owner allows for this case
    } cases[] = {
        {"the owner holds the card row", "owner", "1 second"},
        {"a store's transaction younger than the limit", "a", "1 hour"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        owner->Execute(QStringLiteral("update quilla_card_limits set hold=cast(:h as interval)"),
                       {{QStringLiteral("h"), QLatin1String(k.hold)}});
        TADOConnection *holder = Session(k.who);
        holder->Execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
        const int pid = Pid(holder);
        holder->BeginTrans();
        holder->Execute(QStringLiteral("update hyk set name='丙' where kh='8001'"));
        // past the 1 second limit for the owner's case; within the hour for the store's
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kHoldMs + 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QString state;
        const QString error = Try(c, pay, &state);
        EXPECT_EQ(state, QStringLiteral("55P03")) << error.toStdString();
        EXPECT_TRUE(Alive(pid));
        EXPECT_EQ(Moves(), 0);
        holder->RollbackTrans();
        EXPECT_TRUE(Try(c, pay).isEmpty());
        owner->Execute(QStringLiteral("delete from quilla_card_move"));
        owner->Execute(QStringLiteral("update hyk set je=1000 where kh='8001'"));
        holder->Close();
    }
}

// A store's sessions that share its card's row (for share, for key share),
// however young, however many and however they renew, keep no sibling
// waiting: no card function nor write of a store shares a row, so the card
// change that waited for them ends them at its first wait, even with a limit
// that no transaction here reaches.
TEST_F(StoreLoginHolds, SharedHoldsOfAStoreAreEndedHoweverYoungAndRenewed) {
    owner->Execute(QStringLiteral("update quilla_card_limits set hold='1 hour'"));
    TADOConnection *c = As("c");
    const QString key = QStringLiteral("select 1 from hyk where kh='8001' for key share");
    const QString share = QStringLiteral("select 1 from hyk where kh='8001' for share");
    // another brand's store sharing its own card's row, and a reader of C: untouched
    TADOConnection *other = Session("b");
    other->BeginTrans();
    other->Execute(QStringLiteral("select 1 from hyk where kh='9001' for key share"));
    TADOConnection *reader = Session("c");
    reader->BeginTrans();
    reader->Execute(QStringLiteral("select count(*) from hyk"));
    const struct {
        const char *what;
        QVector<QStringList> sessions;  // store A's, in the order they take the row
    } relays[] = {
        {"one session sharing the row", {{"begin", key}}},
        {"sessions sharing it in turn, one renewed, one under the role's own limits",
         {{"begin", key}, {"begin", share}, {"begin", key, "commit", "begin", key}, {"begin", key}}},
    };
    int n = 0;
    for (const auto &r : relays) {
        SCOPED_TRACE(r.what);
        ++n;
        QVector<int> holders;
        for (const QStringList &statements : r.sessions) {
            TADOConnection *a = Session("a");
            holders << Pid(a);
            for (const QString &sql : statements) ASSERT_EQ(Try(a, sql), QString()) << sql.toStdString();
        }
        // served at its first try
        const QString pay =
            QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-%1','k-c%1',20,20,'20261212')").arg(n);
        EXPECT_EQ(Try(c, pay), QString());
        for (int pid : holders) EXPECT_FALSE(Alive(pid)) << "holder " << pid;
    }
    EXPECT_EQ(Balance("8001"), QString::number(1000 - 20 * n));
    EXPECT_TRUE(Alive(Pid(other)));
    EXPECT_TRUE(Alive(Pid(reader)));
}

// A hold is the store's across its sessions: when the holder of a card's row
// has held it beyond the limit, the sessions of its store queued behind it
// for the same row go with it, so the sibling's change takes the row next
// rather than the store's next session.
TEST_F(StoreLoginHolds, AStoresQueuedSessionsGoWithItsHolder) {
    TADOConnection *c = As("c");
    TADOConnection *holder = Session("a");
    const int first = Pid(holder);
    holder->Execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
    holder->BeginTrans();
    holder->Execute(QStringLiteral("update hyk set name='甲1' where kh='8001'"));
    const QStringList queue{QStringLiteral("set lock_timeout = 0"), QStringLiteral("set statement_timeout = '60s'"),
                            QStringLiteral("begin"), QStringLiteral("update hyk set name='甲2' where kh='8001'")};
    SessionThread second(ConnText("a"), queue), third(ConnText("a"), queue);
    ASSERT_NE(second.Pid(), 0);
    ASSERT_NE(third.Pid(), 0);
    const QVariantMap pids{{QStringLiteral("p"), second.Pid()}, {QStringLiteral("q"), third.Pid()}};
    ASSERT_TRUE(Until(QStringLiteral("select count(*) = 2 from pg_stat_activity where pid in (:p, :q) "
                                     "and wait_event_type = 'Lock'"),
                      pids));
    // the first session's transaction is past the limit
    ASSERT_TRUE(Until(QStringLiteral("select xact_start < clock_timestamp() - (select hold from quilla_card_limits) "
                                     "from pg_stat_activity where pid = :p"),
                      {{QStringLiteral("p"), first}}));
    EXPECT_EQ(Try(c, QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-1','k-c1',20,20,'20261212')")),
              QString());
    for (int pid : {first, second.Pid(), third.Pid()}) EXPECT_FALSE(Alive(pid)) << "session " << pid;
    EXPECT_EQ(Balance("8001"), QStringLiteral("980"));
}

}  // namespace
