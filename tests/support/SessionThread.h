#pragma once
// A database session whose statements run on a thread of its own, the last
// of them typically waiting for a lock until it is granted or the session
// is ended. The constructor returns once the session is open (its server
// process known) or the thread has ended.
#include <QString>
#include <QStringList>
#include <atomic>
#include <thread>

class SessionThread {
public:
    enum class Keep {
        No,            // the session closes once its statements have run
        UntilReleased  // granted, it keeps what it took until Release() or the end
    };
    SessionThread(const QString &connectionText, const QStringList &statements, Keep keep = Keep::No);
    ~SessionThread();
    SessionThread(const SessionThread &) = delete;
    SessionThread &operator=(const SessionThread &) = delete;
    // the session's server process, 0 before it is open
    int Pid() const { return m_pid.load(); }
    // its statements have run, or failed (the session ended, or refused)
    bool Done() const { return m_done.load(); }
    void Release() { m_release = true; }

private:
    std::thread m_thread;
    std::atomic<int> m_pid{0};
    std::atomic<bool> m_done{false}, m_release{false};
};
