#include "sync/OnlineDdl.h"

#include <QThread>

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

}  // namespace

bool LockRefusal(const std::exception &e) {
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    return db && (db->sqlState == QLatin1String("55P03") || db->sqlState == QLatin1String("40P01"));
}

void WithShortLockWaits(TADOConnection *conn, const QString &what, const Say &say, const std::function<void()> &step) {
    const LockTimeout wait(conn, QString::fromLatin1(kLockWait));
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            return;
        } catch (const std::exception &e) {
            if (!LockRefusal(e) || attempt >= kTries || conn->InTransaction()) throw;
            if (say)
                say(QStringLiteral("%1: a lock was not granted within %2 (a store's open change holds it); trying "
                                   "again (attempt %3)")
                        .arg(what, QString::fromLatin1(kLockWait))
                        .arg(attempt + 1));
            // the stores' writes that queued behind the request go through meanwhile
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
    // writes do not wait for it.
    const LockTimeout none(conn, QStringLiteral("0"));
    if (!q.IsEmpty()) conn->Execute(QStringLiteral("drop index concurrently if exists %1").arg(name));
    conn->Execute(QStringLiteral("create index concurrently %1 on %2 %3").arg(name, table, definition));
    return true;
}

}  // namespace onlineddl
