#include "support/FakePrinter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/Wait.h"

namespace {

// Reads up to `limit` bytes (all until the end when limit < 0); blocking,
// with a receive timeout so a till that never ends its job cannot hang us.
QByteArray ReadFrom(int fd, int limit) {
    QByteArray got;
    char buf[4096];
    while (limit < 0 || got.size() < limit) {
        const size_t want = limit < 0 ? sizeof buf : std::min(sizeof buf, static_cast<size_t>(limit - got.size()));
        const ssize_t n = ::recv(fd, buf, want, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got.append(buf, static_cast<qsizetype>(n));
    }
    return got;
}

// Closes with a reset rather than an orderly end.
void Abort(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

}  // namespace

FakePrinter::FakePrinter() {
    Listen();
    m_thread = std::thread([this] { Run(); });
}

FakePrinter::~FakePrinter() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (const Stalled &s : m_stalled) ::close(s.fd);
    if (m_listen >= 0) ::close(m_listen);
}

QString FakePrinter::Name() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

void FakePrinter::Listen() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(m_port);
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_listen, 16);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
}

void FakePrinter::Script(const QList<Action> &steps) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script += steps;
}

void FakePrinter::ClearScript() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.clear();
}

void FakePrinter::SetRefusing(bool refusing) {
    int ticket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wantRefusing = refusing;
        ticket = ++m_requests;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done >= ticket) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void FakePrinter::WakeUp() {
    int ticket;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wakeUp = true;
        ticket = ++m_requests;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done >= ticket) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QList<FakePrinter::Job> FakePrinter::Jobs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs;
}

void FakePrinter::Reset() {
    WakeUp();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.clear();
    m_script.clear();
    m_accepted = 0;
}

void FakePrinter::Serve(int fd, int connection, const Action &a) {
    // a till that stops sending mid-job is given up on, never one that is slow
    timeval tv{testwait::kPatienceMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Job job;
    job.connection = connection;
    if (a.step == Step::Stall) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stalled.push_back({fd, connection});
        return;
    }
    const bool whole = a.step == Step::Print;
    job.kind = whole ? JobKind::Taken : JobKind::Partial;
    if (a.step == Step::CloseAfter && a.bytes == 0) {
        // a printer that takes none of the job hangs up once the job is
        // there: a reset straight after the accept could beat the till's
        // own view of the connection and read as no connection at all
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, testwait::kPatienceMs);
    }
    job.bytes = ReadFrom(fd, whole ? -1 : a.bytes);
    {
        // kept before the close, so a till told of the close finds it here
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.append(job);
    }
    if (whole) ::close(fd);
    else Abort(fd);
}

bool FakePrinter::AcceptOne(int waitMs) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    const int connection = ++m_accepted;
    Action a;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_script.isEmpty()) a = m_script.takeFirst();
    }
    Serve(fd, connection, a);
    return true;
}

void FakePrinter::Run() {
    while (!m_stop) {
        bool asked;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            asked = m_requests > m_done;
        }
        // Before a test's request is done, every connection a till has made
        // is taken: its connect returned before the test asked, however late
        // this thread comes to run on a busy machine.
        if (asked && m_listen >= 0)
            while (AcceptOne(0)) {}
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_wantRefusing != m_refusing) {
                if (m_wantRefusing) {
                    ::close(m_listen);
                    m_listen = -1;
                } else {
                    Listen();
                }
                m_refusing = m_wantRefusing;
            }
            if (m_wakeUp) {
                for (const Stalled &s : m_stalled) {
                    const int flags = ::fcntl(s.fd, F_GETFL);
                    ::fcntl(s.fd, F_SETFL, flags | O_NONBLOCK);
                    Job job;
                    job.connection = s.connection;
                    job.kind = JobKind::Late;
                    job.bytes = ReadFrom(s.fd, -1);
                    ::close(s.fd);
                    // kept in accept order among the others
                    int at = static_cast<int>(m_jobs.size());
                    while (at > 0 && m_jobs[at - 1].connection > job.connection) --at;
                    m_jobs.insert(at, job);
                }
                m_stalled.clear();
                m_wakeUp = false;
            }
            m_done = m_requests;
        }
        if (m_listen < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        AcceptOne(2);
    }
}
