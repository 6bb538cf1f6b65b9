/*
 * Stands in for a serial device with a pseudo-terminal: the program opens the slave by the path in
 * an environment variable, and the test reads and writes the master.
 */
#include "support/PtyPort.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cerrno>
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
        // With -1 here, Drain gives nothing and Write returns false.
        m_master = -1;
        return;
    }
    // reads never block: Drain() takes what is there
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    // Held open so that the master does not report a hang-up whenever the program closes its own
    // end.
    m_keep = ::open(m_slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (m_keep >= 0) {
        // Raw mode stops the terminal from echoing or translating bytes, such as a line feed into
        // CR LF.
        termios tio{};
        ::tcgetattr(m_keep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(m_keep, TCSANOW, &tio);
    }
    // Port 3 is announced as QUILLA_COM3.
    qputenv(QStringLiteral("QUILLA_COM%1").arg(port).toLatin1().constData(), m_slave.toLocal8Bit());
}

PtyPort::~PtyPort() {
    qunsetenv(QStringLiteral("QUILLA_COM%1").arg(m_port).toLatin1().constData());
    if (m_keep >= 0) ::close(m_keep);
    if (m_master >= 0) ::close(m_master);
}

QByteArray PtyPort::Drain() {
    QByteArray out;
    if (m_master < 0) return out;
    for (;;) {
        char buf[256];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return out;  // EAGAIN: nothing more was written
    }
}

QByteArray PtyPort::ReadUntil(const std::function<bool(const QByteArray &)> &done, int ms) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    for (;;) {
        out += Drain();
        // Checked before the time left, so bytes that arrive at the last moment still count, and
        // even 0 ms gets one read.
        if (done(out)) return out;
        const qint64 left = ms - t.elapsed();
        if (left <= 0) {
            ADD_FAILURE() << "the device was not sent what was awaited within " << ms / 1000.0
                          << " s; it was sent: " << out.toHex().constData();
            return out;
        }
        // Sleeps until bytes arrive, for at most a second a turn; the loop then drains and checks
        // again.
        pollfd p{m_master, POLLIN, 0};
        ::poll(&p, 1, int(qMin<qint64>(left, 1000)));
    }
}

bool PtyPort::Write(const QByteArray &bytes) {
    if (m_master < 0) return false;
    return ::write(m_master, bytes.constData(), size_t(bytes.size())) == bytes.size();
}
