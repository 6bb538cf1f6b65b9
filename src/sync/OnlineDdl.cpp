#include "sync/OnlineDdl.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ado/Ado.h"

namespace onlineddl {

namespace {

QString Setting(TADOConnection *conn, const QString &name) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select current_setting(cast(:n as text))"));
    q.Param(QStringLiteral("n"), name);
    q.Open();
    return q.Value(0, 0).toString();
}

void Set(TADOConnection *conn, const QString &name, const QString &value) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select set_config(cast(:n as text), cast(:v as text), false)"));
    q.Param(QStringLiteral("n"), name);
    q.Param(QStringLiteral("v"), value);
    q.Open();
}

// The session's lock_timeout set to `value` while it lives.
class LockTimeout {
public:
    LockTimeout(TADOConnection *conn, const QString &value)
        : m_conn(conn), m_was(Setting(conn, QStringLiteral("lock_timeout"))) {
        Set(conn, QStringLiteral("lock_timeout"), value);
    }
    ~LockTimeout() {
        try {
            if (m_conn->Connected() && !m_conn->InTransaction()) Set(m_conn, QStringLiteral("lock_timeout"), m_was);
        } catch (...) {}
    }
    LockTimeout(const LockTimeout &) = delete;
    LockTimeout &operator=(const LockTimeout &) = delete;

private:
    TADOConnection *m_conn;
    QString m_was;
};

int BackendPid(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select pg_backend_pid()"));
    q.Open();
    return q.Value(0, 0).toInt();
}

// A session that holds what the installer's session waits for.
struct Holder {
    int pid = 0;
    QString who;    // "store login L", "login L" or the server's own process
    QString login;  // the login, empty for the server's own
    bool store = false;
    bool autovacuum = false;
    QString since;  // when the transaction it holds by began (empty: none)
    QString doing;  // "idle in transaction for 3s: <its statement>"
};

// What a lock the installer's session waits on is, in words.
QString LockWords(const QString &type, const QString &relation) {
    if (type == QLatin1String("relation")) return QStringLiteral("table ") + relation;
    if (type == QLatin1String("tuple")) return QStringLiteral("a row of table ") + relation;
    if (type == QLatin1String("transactionid")) return QStringLiteral("a row it wrote or locked");
    if (type == QLatin1String("virtualxid")) return QStringLiteral("a transaction open since before the index build");
    if (type == QLatin1String("advisory")) return QStringLiteral("an advisory lock");
    return QStringLiteral("a lock (%1)").arg(type);
}

// A second session of the installer that watches its first one (`pid`): who
// holds what it waits for, when to withdraw its request, which store's
// session to end. It runs on a thread of its own; the installer's thread
// arms it for each try of its step and, after a withdrawn request, waits
// here for the holders to let go.
class Watch {
    // Looks in a row that may fail while the installer waits outside the queue.
    static constexpr int kWatchFailures = 200;

public:
    Watch(const QString &connText, int pid, const QString &what, const Say &say)
        : m_text(connText), m_pid(pid), m_what(what), m_say(say) {
        if (!m_text.isEmpty()) m_thread = std::thread([this] { Run(); });
    }
    ~Watch() {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_state = State::Stop;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;

    // A try of the step begins.
    void Arm() {
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_state == State::Stop) return;
        m_state = State::Armed;
        m_withdrawn = false;
    }
    // The try ended; whether the watch withdrew its request (its statement
    // was cancelled), with the holders it waits for.
    bool Disarm() {
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_state == State::Armed) m_state = State::Idle;
        return m_withdrawn;
    }
    // After a withdrawn request: until the holders it met have let go (a
    // store's session past the limit ended). Throws when a holder it may
    // not end held on past kGiveUpMs.
    void AwaitHolders() {
        std::unique_lock<std::mutex> l(m_mutex);
        m_changed.wait(l, [this] { return m_state != State::Withdrawn; });
        if (!m_error.isEmpty()) {
            EDatabaseError e(m_error);
            e.sqlState = QStringLiteral("55P03");
            throw e;
        }
    }

private:
    enum class State { Idle, Armed, Withdrawn, Stop };

    void Run() {
        static std::atomic<int> n{0};
        TADOConnection c(QStringLiteral("onlineddl.watch.%1").arg(++n));
        try {
            c.ConnectionString = m_text;
            c.Open();
        } catch (const std::exception &) {
            // no watching session: the lock requests' own limit is left
            std::lock_guard<std::mutex> l(m_mutex);
            m_state = State::Stop;
            m_changed.notify_all();
            return;
        }
        std::unique_lock<std::mutex> l(m_mutex);
        int failed = 0;
        while (m_state != State::Stop) {
            const State s = m_state;
            l.unlock();
            QString why;
            try {
                if (s == State::Armed) Look(&c);
                else if (s == State::Withdrawn) Check(&c);
                failed = 0;
            } catch (const std::exception &e) {
                // a look that failed is made again at the next turn
                why = QString::fromUtf8(e.what());
                ++failed;
            }
            l.lock();
            // the installer's session waits for holders that can no longer be watched: it stops
            if (failed >= kWatchFailures && m_state == State::Withdrawn) {
                m_error = QStringLiteral("%1: the session that watched what it waits for failed: %2").arg(m_what, why);
                m_state = State::Idle;
                m_changed.notify_all();
            }
            m_changed.wait_for(l, std::chrono::milliseconds(25), [this, s] { return m_state != s; });
        }
        l.unlock();
        c.Close();
    }

    // How long a store's session may hold what the installer needs: the
    // brand's limit of a card's hold.
    qint64 BoundMs(TADOConnection *c) {
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select to_regclass('quilla_card_limits') is not null"));
        q.Open();
        if (!q.Value(0, 0).toBool()) return kDefaultHoldMs;
        TADOQuery h(c);
        h.SetSQL(QStringLiteral("select (extract(epoch from hold) * 1000)::bigint from quilla_card_limits"));
        h.Open();
        return h.IsEmpty() ? kDefaultHoldMs : h.Value(0, 0).toLongLong();
    }

    // The sessions that hold what the installer's session waits for, and
    // that lock; none when it waits for nothing.
    QVector<Holder> Holders(TADOConnection *c, QString *type, QString *mode) {
        TADOQuery w(c);
        w.SetSQL(QStringLiteral("select coalesce(wait_event_type, '') from pg_stat_get_activity(:p)"));
        w.Param(QStringLiteral("p"), m_pid);
        w.Open();
        if (w.IsEmpty() || w.Value(0, 0).toString() != QLatin1String("Lock")) return {};
        TADOQuery k(c);
        k.SetSQL(QStringLiteral("select l.locktype, coalesce(l.relation::regclass::text, ''), l.mode from pg_locks l "
                                "where l.pid = :p and not l.granted limit 1"));
        k.Param(QStringLiteral("p"), m_pid);
        k.Open();
        if (k.IsEmpty()) return {};
        *type = k.Value(0, 0).toString();
        *mode = k.Value(0, 2).toString();
        m_lock = LockWords(*type, k.Value(0, 1).toString());
        TADOQuery s(c);
        s.SetSQL(QStringLiteral("select to_regclass('quilla_store_login') is not null"));
        s.Open();
        const bool stores = s.Value(0, 0).toBool();
        TADOQuery q(c);
        q.SetSQL(QStringLiteral(
                     "select a.pid, coalesce(a.usename::text, ''), a.backend_type, coalesce(a.state, ''), "
                     "coalesce(a.xact_start::text, ''), "
                     "coalesce(extract(epoch from clock_timestamp() - coalesce(a.state_change, a.backend_start))::bigint, 0), "
                     "left(regexp_replace(coalesce(a.query, ''), '\\s+', ' ', 'g'), 100), ") +
                 (stores ? QStringLiteral("a.usename in (select rolname from quilla_store_login) ")
                         : QStringLiteral("false ")) +
                 QStringLiteral("from pg_stat_activity a where a.pid = any(pg_blocking_pids(:p)) order by a.pid"));
        q.Param(QStringLiteral("p"), m_pid);
        q.Open();
        QVector<Holder> out;
        for (int i = 0; i < q.RecordCount(); ++i) {
            Holder h;
            h.pid = q.Value(i, 0).toInt();
            h.login = q.Value(i, 1).toString();
            h.store = q.Value(i, 7).toBool();
            h.autovacuum = q.Value(i, 2).toString() == QLatin1String("autovacuum worker");
            h.who = h.login.isEmpty() ? q.Value(i, 2).toString()
                                      : (h.store ? QStringLiteral("store login ") : QStringLiteral("login ")) + h.login;
            h.since = q.Value(i, 4).toString();
            const QString state = q.Value(i, 3).toString(), query = q.Value(i, 6).toString();
            h.doing = QStringLiteral("%1 for %2s").arg(state.isEmpty() ? QStringLiteral("running") : state)
                          .arg(q.Value(i, 5).toLongLong());
            if (!query.isEmpty()) h.doing += QStringLiteral(": ") + query;
            out << h;
        }
        return out;
    }

    static QString Key(const Holder &h) { return QString::number(h.pid) + QLatin1Char('|') + h.since; }

    // Names each holder once, and starts the clocks of the holds.
    void Tell(TADOConnection *c, const QVector<Holder> &holders) {
        for (const Holder &h : holders) {
            if (h.store && !m_storeClock.isValid()) {
                m_storeClock.start();
                m_boundMs = BoundMs(c);
            }
            if (m_told.contains(Key(h))) continue;
            m_told.insert(Key(h));
            QString line = QStringLiteral("%1: waiting for %2 (session %3, %4), which holds %5")
                               .arg(m_what, h.who)
                               .arg(h.pid)
                               .arg(h.doing, m_lock);
            if (h.store)
                line += QStringLiteral("; a store's session that still holds it after %1s is ended")
                            .arg(QString::number(m_boundMs / 1000.0, 'g', 4));
            if (m_say) m_say(line);
        }
    }

    // Ends the stores' sessions among `holders` once the stores have held
    // the installer for the limit; true when a holder it may not end has
    // held it past kGiveUpMs (the reason in m_error).
    bool EndOrGiveUp(TADOConnection *c, const QVector<Holder> &holders) {
        bool others = false;
        for (const Holder &h : holders) {
            if (!h.store) {
                others = true;
                continue;
            }
            if (m_storeClock.elapsed() < (m_boundMs = BoundMs(c))) continue;
            TADOQuery t(c);
            t.SetSQL(QStringLiteral("select pg_terminate_backend(:p, 5000)"));
            t.Param(QStringLiteral("p"), h.pid);
            t.Open();
            if (t.Value(0, 0).toBool() && !m_ended.contains(h.pid)) {
                m_ended.insert(h.pid);
                if (m_say) m_say(QStringLiteral("%1: ended session %2 of %3, which held %4").arg(m_what).arg(h.pid).arg(h.who, m_lock));
            }
        }
        // the holders it may not end: the time they held it, in all
        if (others && !m_othersSince.isValid()) m_othersSince.start();
        if (!others && m_othersSince.isValid()) {
            m_othersMs += m_othersSince.elapsed();
            m_othersSince.invalidate();
        }
        if (!others || m_othersMs + m_othersSince.elapsed() < kGiveUpMs) return false;
        for (const Holder &h : holders)
            if (!h.store) {
                m_error = QStringLiteral("%1: %2 (session %3) still holds %4 after %5s; gave up")
                              .arg(m_what, h.who)
                              .arg(h.pid)
                              .arg(m_lock)
                              .arg(kGiveUpMs / 1000);
                break;
            }
        return true;
    }

    // The statement of the installer's session withdrawn, while it still waits.
    bool Cancel(TADOConnection *c) {
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select coalesce(bool_or(pg_cancel_backend(a.pid)), false) from pg_stat_get_activity(:p) a "
                                "where a.wait_event_type = 'Lock'"));
        q.Param(QStringLiteral("p"), m_pid);
        q.Open();
        return q.Value(0, 0).toBool();
    }

    // While the step runs: who it waits for, and whether to withdraw. A
    // holder counts once it has kept the installer's session waiting for
    // kGraceMs (a till's statement that passes in a moment is none).
    void Look(TADOConnection *c) {
        QString type, mode;
        const QVector<Holder> holders = Holders(c, &type, &mode);
        QHash<QString, QElapsedTimer> seen;
        QVector<Holder> held;
        for (const Holder &h : holders) {
            const QString key = Key(h);
            QElapsedTimer since = m_seen.value(key);
            if (!since.isValid()) since.start();
            else if (since.elapsed() >= kGraceMs) held << h;
            seen.insert(key, since);
        }
        m_seen = seen;
        if (held.isEmpty()) return;
        Tell(c, held);
        // An index built beside the writes waits for the transactions open
        // before it, and no store's statement queues behind it: it goes on
        // waiting while the holders are seen to.
        const bool queued =
            type != QLatin1String("virtualxid") &&
            !(type == QLatin1String("relation") && mode == QLatin1String("ShareUpdateExclusiveLock"));
        if (!queued) {
            if (EndOrGiveUp(c, held)) {
                std::lock_guard<std::mutex> l(m_mutex);
                if (m_state == State::Armed && Cancel(c)) m_withdrawn = true;
            }
            return;
        }
        // The server's autovacuum gives way by itself to a request that waits a second.
        for (const Holder &h : held)
            if (h.autovacuum) return;
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_state != State::Armed || !Cancel(c)) return;
        m_withdrawn = true;
        m_pending = held;
        m_state = State::Withdrawn;
    }

    // After a withdrawn request: whether the holders have let go.
    void Check(TADOConnection *c) {
        QStringList pids;
        for (const Holder &h : m_pending) pids << QString::number(h.pid);
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select pid, coalesce(xact_start::text, '') from pg_stat_activity "
                                "where pid = any(cast(:p as integer[]))"));
        q.Param(QStringLiteral("p"), QLatin1Char('{') + pids.join(QLatin1Char(',')) + QLatin1Char('}'));
        q.Open();
        QMap<int, QString> alive;
        for (int i = 0; i < q.RecordCount(); ++i) alive.insert(q.Value(i, 0).toInt(), q.Value(i, 1).toString());
        QVector<Holder> still;
        for (const Holder &h : m_pending)
            if (alive.contains(h.pid) && alive.value(h.pid) == h.since) still << h;
        const bool givenUp = !still.isEmpty() && EndOrGiveUp(c, still);
        std::lock_guard<std::mutex> l(m_mutex);
        m_pending = still;
        if ((still.isEmpty() || givenUp) && m_state == State::Withdrawn) {
            m_state = State::Idle;
            m_changed.notify_all();
        }
    }

    const QString m_text;
    const int m_pid;
    const QString m_what;
    const Say m_say;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state = State::Idle;
    bool m_withdrawn = false;
    QVector<Holder> m_pending;
    QString m_error;
    // the watching thread's own
    QString m_lock;
    QHash<QString, QElapsedTimer> m_seen;  // since when each holder was seen holding
    QElapsedTimer m_storeClock, m_othersSince;
    qint64 m_othersMs = 0, m_boundMs = kDefaultHoldMs;
    QSet<QString> m_told;
    QSet<int> m_ended;
};

}  // namespace

bool LockRefusal(const std::exception &e) {
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    return db && (db->sqlState == QLatin1String("55P03") || db->sqlState == QLatin1String("40P01"));
}

Say Serialized(const Say &say) {
    if (!say) return {};
    auto mutex = std::make_shared<std::mutex>();
    return [mutex, say](const QString &line) {
        std::lock_guard<std::mutex> l(*mutex);
        say(line);
    };
}

void WithShortLockWaits(TADOConnection *conn, const QString &what, const Say &say, const std::function<void()> &step) {
    const LockTimeout wait(conn, QString::fromLatin1(kLockWait));
    const Say told = Serialized(say);
    Watch watch(conn->ConnectionString, BackendPid(conn), what, told);
    for (int attempt = 1, unknown = 0;; ++attempt) {
        watch.Arm();
        try {
            step();
            watch.Disarm();
            return;
        } catch (const std::exception &e) {
            const bool withdrawn = watch.Disarm();
            const auto *db = dynamic_cast<const EDatabaseError *>(&e);
            const bool cancelled = db && db->sqlState == QLatin1String("57014");
            if (!(LockRefusal(e) || (withdrawn && cancelled)) || conn->InTransaction()) throw;
            if (withdrawn) {
                // outside the queue until the holders let go
                watch.AwaitHolders();
                continue;
            }
            if (++unknown >= kTries) throw;
            if (told)
                told(QStringLiteral("%1: a lock was not granted within %2; trying again (attempt %3)")
                         .arg(what, QString::fromLatin1(kLockWait))
                         .arg(attempt + 1));
            // the stores' statements that queued behind the request go through meanwhile
            QThread::msleep(1000);
        }
    }
}

bool EnsureIndex(TADOConnection *conn, const QString &name, const QString &table, const QString &definition,
                 const Say &say) {
    TADOQuery q(conn);
    q.SetSQL(
        QStringLiteral("select i.indisvalid from pg_index i join pg_class c on c.oid = i.indexrelid "
                       "where c.relname = :n and c.relnamespace = cast(current_schema() as regnamespace)"));
    q.Param(QStringLiteral("n"), name);
    q.Open();
    if (!q.IsEmpty() && q.Value(0, 0).toBool()) return false;
    TADOQuery rows(conn);
    rows.SetSQL(QStringLiteral("select exists (select 1 from %1)").arg(table));
    rows.Open();
    // an empty table's index is made at once
    if (conn->InTransaction() || (q.IsEmpty() && !rows.Value(0, 0).toBool())) {
        conn->Execute(QStringLiteral("create index if not exists %1 on %2 %3").arg(name, table, definition));
        return true;
    }
    if (say) say(QStringLiteral("building index %1 of table %2 beside the stores' writes").arg(name, table));
    // The build waits for the transactions open on the table; the stores'
    // writes do not wait for it (the watching session sees to those it waits for).
    const LockTimeout none(conn, QStringLiteral("0"));
    if (!q.IsEmpty()) conn->Execute(QStringLiteral("drop index concurrently if exists %1").arg(name));
    conn->Execute(QStringLiteral("create index concurrently %1 on %2 %3").arg(name, table, definition));
    return true;
}

}  // namespace onlineddl
