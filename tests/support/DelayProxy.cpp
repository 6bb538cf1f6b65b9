/*
 * Joins each accepted loopback connection to a new one to the server port and gives each direction
 * its own thread. Client bytes are passed on as they are read; server bytes are stamped with a due
 * time and queued in a Lane, which a further writer thread empties. The acceptor adds sockets and
 * threads to State under its mutex. Teardown depends on order: stop the acceptor, shut the sockets
 * down, join the threads, then close the descriptors.
 */
#include "support/DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Small writes would otherwise wait for earlier ones to be acknowledged, adding time on top of the
// chosen delay.
void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a write to a closed
// peer into a false result; a SIGPIPE would end the whole test process.
bool WriteAll(int fd, const char *p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Bytes read from one socket, each chunk written to the other at its time.
struct Lane {
    std::mutex mu;
    std::condition_variable cv;
    // The delay is the same for each chunk, so arrival order is also due order and the front is
    // the next to send.
    std::deque<std::pair<Clock::time_point, std::vector<char>>> chunks;
    bool closed = false;
};

}  // namespace

struct DelayProxy::State {
    quint16 serverPort = 0;
    std::chrono::milliseconds delay{0};
    int listenFd = -1;
    quint16 port = 0;
    std::mutex mu;
    // Both sockets of each joined pair. They are closed only after the threads end, so a number
    // cannot be reused under a running thread.
    std::vector<int> fds;
    std::vector<std::thread> threads;
    bool stopping = false;
    std::thread acceptor;

    // Client to server: straight through.
    static void Pump(int from, int to) {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0 || !WriteAll(to, buf, size_t(n))) break;
        }
        ::shutdown(to, SHUT_WR);
    }

    // Server to client: held for the delay.
    void Delayed(int from, int to) {
        auto lane = std::make_shared<Lane>();
        std::thread writer([lane, to] {
            for (;;) {
                std::unique_lock<std::mutex> lock(lane->mu);
                lane->cv.wait(lock, [&] { return lane->closed || !lane->chunks.empty(); });
                // An empty queue after the wait means the lane is closed, so replies already
                // queued still go out before the half-close.
                if (lane->chunks.empty()) break;
                auto chunk = std::move(lane->chunks.front());
                lane->chunks.pop_front();
                // Released before sleeping so that the reader can stamp later chunks as they
                // arrive. With a delay of 50 ms, chunks read at 0 and 10 ms leave at 50 and 60,
                // not at 50 and 100.
                lock.unlock();
                std::this_thread::sleep_until(chunk.first);
                if (!WriteAll(to, chunk.second.data(), chunk.second.size())) break;
            }
            ::shutdown(to, SHUT_WR);
        });
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(from, buf, sizeof buf, 0);
            if (n <= 0) break;
            std::lock_guard<std::mutex> lock(lane->mu);
            lane->chunks.emplace_back(Clock::now() + delay, std::vector<char>(buf, buf + n));
            lane->cv.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(lane->mu);
            lane->closed = true;
            lane->cv.notify_one();
        }
        // Whoever joins this thread thereby waits for the writer too, which still uses the client
        // socket.
        writer.join();
    }

    void Accept() {
        for (;;) {
            const int client = ::accept(listenFd, nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(serverPort);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                if (server >= 0) ::close(server);
                ::close(client);
                continue;
            }
            NoDelay(client);
            NoDelay(server);
            std::lock_guard<std::mutex> lock(mu);
            if (stopping) {
                ::close(client);
                ::close(server);
                return;
            }
            fds.push_back(client);
            fds.push_back(server);
            threads.emplace_back([client, server] { Pump(client, server); });
            threads.emplace_back([this, client, server] { Delayed(server, client); });
        }
    }
};

DelayProxy::DelayProxy(quint16 serverPort, int delayMs) : m(std::make_unique<State>()) {
    m->serverPort = serverPort;
    m->delay = std::chrono::milliseconds(delayMs);
    m->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m->listenFd < 0 || ::bind(m->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m->listenFd, 64) != 0 || ::getsockname(m->listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        throw std::runtime_error("the delaying proxy cannot listen");
    m->port = ntohs(a.sin_port);
    // Started last, because Accept reads the listening socket, the server port and the delay
    // without a lock.
    m->acceptor = std::thread([this] { m->Accept(); });
}

DelayProxy::~DelayProxy() {
    ::shutdown(m->listenFd, SHUT_RDWR);
    ::close(m->listenFd);
    // With the acceptor gone no pair can be added, so the loops below can walk the lists.
    m->acceptor.join();
    {
        std::lock_guard<std::mutex> lock(m->mu);
        m->stopping = true;
        // Wakes threads blocked in recv or send while their descriptors stay valid. A writer
        // asleep on a chunk still sleeps until it is due, so teardown can last about one delay.
        for (int fd : m->fds) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &t : m->threads) t.join();
    for (int fd : m->fds) ::close(fd);
}

quint16 DelayProxy::Port() const { return m->port; }
