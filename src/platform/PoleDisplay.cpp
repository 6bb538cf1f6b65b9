/*
 * Drives a customer display over a serial line. com_init opens and configures the device and keeps
 * its descriptor in one global, which com_send writes to and com_rest closes. The Pole functions
 * build their bytes in namespace pole and send them through Send, which drops the result, so they
 * do nothing while no port is open.
 */
#include "platform/PoleDisplay.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
int g_fd = -1;

// A rate not listed here falls back to 2400.
speed_t SpeedOf(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B2400;
    }
}

void Send(const QByteArray &bytes) { com_send(bytes.constData(), static_cast<int>(bytes.size())); }
}  // namespace

QString PoleDevicePath(int port) {
    // An empty variable counts as unset; port 1 is then /dev/ttyS0.
    const QString over = qEnvironmentVariable(QStringLiteral("QUILLA_COM%1").arg(port).toLatin1().constData());
    if (!over.isEmpty()) return over;
    return QStringLiteral("/dev/ttyS%1").arg(port - 1);
}

int com_init(int port, int baud) {
    // Closing comes first, so a failed com_init leaves no port open, not the former one.
    com_rest();
    if (port < 1) return -1;
    const QByteArray path = PoleDevicePath(port).toLocal8Bit();
    // Non-blocking open: a port without carrier must not hang the till.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios tio{};
    // A device that is not a terminal, such as a plain file named by the override, skips the line
    // settings and is still used.
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);  // bytes go out unchanged (no CR/LF translation)
        tio.c_cflag |= CLOCAL | CREAD;
        // The size bits are cleared before CS8 sets them: 8 data bits, no parity, one stop bit.
        tio.c_cflag &= ~(CSTOPB | PARENB | CSIZE);
        tio.c_cflag |= CS8;
        ::cfsetispeed(&tio, SpeedOf(baud));
        ::cfsetospeed(&tio, SpeedOf(baud));
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Writes block again from here; otherwise a full buffer would give EAGAIN, which com_send
    // takes as a failure.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    g_fd = fd;
    return 0;
}

int com_send(const char *bytes, int count) {
    if (g_fd < 0 || !bytes || count < 0) return -1;
    int done = 0;
    // write may take only part: if 5 of 8 bytes go out, the next round sends the last 3. A signal
    // just repeats the call.
    while (done < count) {
        const ssize_t n = ::write(g_fd, bytes + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<int>(n);
    }
    return done;
}

int com_rest() {
    if (g_fd >= 0) {
        ::close(g_fd);
        g_fd = -1;
    }
    return 0;
}

namespace pole {
QByteArray ClearBytes() { return QByteArray(1, '\x0c'); }
QByteArray ShowAmountBytes(const QString &amount) {
    // "0.00" becomes 8 bytes: ESC, Q, A, the four characters and CR.
    return QByteArray("\x1bQA") + amount.toLatin1() + QByteArray(1, '\r');
}
QByteArray LampBytes(char lamp) { return QByteArray("\x1bs") + QByteArray(1, lamp); }
}  // namespace pole

void PoleClear() { Send(pole::ClearBytes()); }
void PoleShowZero() { Send(pole::ShowAmountBytes(QStringLiteral("0.00"))); }
void PoleShowAmount(const QString &amount) { Send(pole::ShowAmountBytes(amount)); }
void PoleLampTotal() { Send(pole::LampBytes('2')); }
void PoleLampPaid() { Send(pole::LampBytes('3')); }
void PoleLampChange() { Send(pole::LampBytes('4')); }
