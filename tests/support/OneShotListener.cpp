/*
 * Listens from the constructor on, while a thread takes one connection and gathers its bytes until
 * the peer closes.
 */
#include "support/OneShotListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

OneShotListener::OneShotListener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    a.sin_port = 0;
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0) return;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            m_got.append(buf, static_cast<qsizetype>(n));
        }
        ::close(c);
    });
}

// Shutting the listening socket down wakes a thread still blocked in accept, so the join can end.
OneShotListener::~OneShotListener() {
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    if (m_thread.joinable()) m_thread.join();
}

QByteArray OneShotListener::Received() {
    // The join makes m_got readable without a lock; a later call returns the same bytes.
    if (m_thread.joinable()) m_thread.join();
    return m_got;
}
