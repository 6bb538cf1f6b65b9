#pragma once
// The one thread that talks to the internet database: replays, remote
// renames and checks run here, one job after the other, on connections of
// its own, so a slow or broken link never holds up the screen.
#include <QString>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TADOConnection;

class SyncThread : public QThread {
public:
    // What a job gets: the thread's local and internet connections (opened on
    // first use with the texts of the post that asked for them; the internet
    // one may be closed when it could not be opened, see internetError).
    struct Links {
        TADOConnection *local = nullptr;
        TADOConnection *internet = nullptr;
        QString internetError;
    };
    using Job = std::function<void(Links &)>;

    SyncThread();
    ~SyncThread() override;

    // Queues a job. A job with a non-empty `key` is dropped while an equal
    // key waits unstarted (a request during a run makes one more run).
    void Post(const QString &localConnection, const QString &internetConnection, Job job, const QString &key = QString());
    // Ends the thread after the running job.
    void Stop();
    // Jobs waiting or running.
    int Pending();

protected:
    void run() override;

private:
    struct Item {
        QString local, internet, key;
        Job job;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Item> m_items;
    bool m_stop = false;
    bool m_busy = false;
};
