#include "support/ReservedPort.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The first port of the kernel's ephemeral range.
int EphemeralLow() {
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (f.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int low = QString::fromLatin1(f.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (ok && low > 2000) return low;
    }
    return 32768;
}

// True when nothing is bound to `port`, on any address of either family.
bool Unbound(int port) {
    const int v4 = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool free4 = v4 >= 0 && ::bind(v4, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    if (v4 >= 0) ::close(v4);
    if (!free4) return false;
    const int v6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (v6 < 0) return true;  // no IPv6 on this machine
    const int only = 1;
    ::setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    b.sin6_addr = in6addr_any;
    b.sin6_port = htons(static_cast<uint16_t>(port));
    const bool free6 = ::bind(v6, reinterpret_cast<sockaddr *>(&b), sizeof b) == 0 || errno == EADDRNOTAVAIL;
    ::close(v6);
    return free6;
}

}  // namespace

int ReservedPort() {
    const int high = EphemeralLow() - 1;
    const int span = qMin(8000, high - 1024);
    const int first = high - span + 1;
    const int start = static_cast<int>(::getpid()) % span;
    for (int i = 0; i < span; ++i) {
        const int port = first + (start + i) % span;
        const QByteArray lock = QStringLiteral("/tmp/quilla-test-port-%1.lock").arg(port).toLocal8Bit();
        const int fd = ::open(lock.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        // the lock goes with the process: the file descriptor stays open
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && Unbound(port)) return port;
        ::close(fd);
    }
    return 0;
}
