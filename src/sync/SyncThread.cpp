/*
 * Runs posted jobs one after the other on a worker thread that owns both database connections.
 * Post appends to m_items and wakes or starts the thread; run takes the front item, has Ensure
 * open or reuse the connections it names, and calls the job with them. m_mutex guards the queue
 * and the two flags and is not held while a job runs, so a job or the screen can post meanwhile.
 */
#include "sync/SyncThread.h"

#include <QLoggingCategory>
#include <atomic>

#include "platform/ado/Ado.h"

Q_LOGGING_CATEGORY(lcSyncThread, "quilla.sync")

namespace {
// Raised at each start of run(), so a restarted thread gets fresh connection names.
std::atomic<int> g_serial{0};

// Opens `conn` on `text` unless it is open on it and still answers.
bool Ensure(TADOConnection *conn, const QString &text, QString *error, bool internet) {
    if (text.isEmpty()) {
        if (error) *error = QStringLiteral("没有设置互联网数据库");
        conn->Close();
        return false;
    }
    // An open link is reused only for the same text and after a probe answers; a failed probe
    // falls through to the reopening below.
    if (conn->Connected() && conn->ConnectionString == text) {
        try {
            conn->Execute(QStringLiteral("select 1"));
            return true;
        } catch (const std::exception &e) {
            // a broken link: open it again below
            qCDebug(lcSyncThread, "the %s does not answer (%s); opening it again", internet ? "internet database" : "local database",
                    e.what());
        }
    }
    conn->Close();
    conn->ConnectionString = text;
    try {
        conn->Open();
        // A statement never waits on the link for ever.
        if (internet) conn->Execute(QStringLiteral("set statement_timeout = '120s'"));
        return true;
    } catch (const EDatabaseError &e) {
        if (error) *error = e.Message();
        qCWarning(lcSyncThread, "opening %s failed: %s", internet ? "the internet database" : "the local database",
                  qPrintable(e.Message()));
        return false;
    }
}
}  // namespace

SyncThread::SyncThread() { setObjectName(QStringLiteral("sync")); }

SyncThread::~SyncThread() { Stop(); }

void SyncThread::Post(const QString &localConnection, const QString &internetConnection, Job job, const QString &key) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!key.isEmpty())
            for (const Item &i : m_items)
                if (i.key == key) return;
        m_items.push_back(Item{localConnection, internetConnection, key, std::move(job)});
    }
    m_cv.notify_one();
    // After Stop the thread can be started again, but m_stop must be cleared first, or run would
    // leave its loop before taking the new item.
    if (!isRunning()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = false;
        }
        start();
    }
}

void SyncThread::Stop() {
    {
        // Jobs not started are dropped: what they would send waits in the
        // change queue for the next replay.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the worker cannot miss it between testing its wait condition and
        // going to sleep.
        m_stop = true;
        m_items.clear();
    }
    m_cv.notify_all();
    // Blocks until the running job has returned; a job is not interrupted.
    wait();
}

int SyncThread::Pending() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_items.size()) + (m_busy ? 1 : 0);
}

void SyncThread::run() {
    const int serial = ++g_serial;
    TADOConnection local(QStringLiteral("sync%1.local").arg(serial));
    TADOConnection internet(QStringLiteral("sync%1.internet").arg(serial));
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Cleared under the lock that also covers taking the next item, so Pending counts a
            // job as either waiting or running and does not miss it in between.
            m_busy = false;
            m_cv.wait(lock, [this] { return m_stop || !m_items.empty(); });
            if (m_stop) break;
            item = std::move(m_items.front());
            m_items.pop_front();
            m_busy = true;
        }
        Links links;
        links.local = &local;
        links.internet = &internet;
        // An empty text skips Ensure: the connection stays as an earlier job left it.
        if (!item.local.isEmpty()) Ensure(&local, item.local, nullptr, false);
        if (!item.internet.isEmpty()) Ensure(&internet, item.internet, &links.internetError, true);
        try {
            item.job(links);
        } catch (const std::exception &e) {
            qCWarning(lcSyncThread, "a sync job failed: %s", e.what());
        }
    }
    local.Close();
    internet.Close();
}
