/*
 * Runs one connection entirely on its own thread and reports to the owner through atomics: the pid
 * once the session is open, then the done flag.
 */
#include "support/SessionThread.h"

#include <chrono>

#include "platform/ado/Ado.h"
#include "support/Wait.h"

SessionThread::SessionThread(const QString &connectionText, const QStringList &statements, Keep keep) {
    m_thread = std::thread([this, connectionText, statements, keep] {
        static std::atomic<int> n{0};
        TADOConnection c(QStringLiteral("session.thread.%1").arg(++n));
        try {
            c.ConnectionString = connectionText;
            c.Open();
            TADOQuery q(&c);
            q.SetSQL(QStringLiteral("select pg_backend_pid()"));
            q.Open();
            m_pid = q.Value(0, 0).toInt();
            for (const QString &sql : statements) c.Execute(sql);
            m_done = true;
            if (keep == Keep::UntilReleased)
                while (!m_release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } catch (const std::exception &) {
            // ended (or refused)
        }
        // Set after a failure too; a refused connection leaves the pid at 0, and the constructor's
        // wait ends on this flag.
        m_done = true;
        c.Close();
    });
    (void)POLL_UNTIL(m_pid.load() != 0 || m_done.load());
}

SessionThread::~SessionThread() {
    // The release must come before the join, or a thread told to keep its session would never end.
    // A statement still waiting for a lock holds up the join.
    m_release = true;
    m_thread.join();
}
