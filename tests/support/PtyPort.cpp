#include "support/PtyPort.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PtyPort::PtyPort(int port) : m_port(port) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    m_keep = ::open(m_slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (m_keep >= 0) {
        termios tio{};
        ::tcgetattr(m_keep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_keep, TCSANOW, &tio);
    }
    qputenv(QStringLiteral("QUILLA_COM%1").arg(port).toLatin1().constData(), m_slave.toLocal8Bit());
}

PtyPort::~PtyPort() {
    qunsetenv(QStringLiteral("QUILLA_COM%1").arg(m_port).toLatin1().constData());
    if (m_keep >= 0) ::close(m_keep);
    if (m_master >= 0) ::close(m_master);
}

QByteArray PtyPort::ReadAll(int waitMs) {
    QByteArray out;
    if (m_master < 0) return out;
    for (int wait = waitMs;; wait = 30) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN)) break;
        char buf[256];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<int>(n));
    }
    return out;
}

bool PtyPort::Write(const QByteArray &bytes) {
    if (m_master < 0) return false;
    return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
}
