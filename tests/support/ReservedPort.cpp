/*
 * Walks once through a band of ports just below the ephemeral range and returns the first whose
 * lock file it can lock and that nobody is using, or 0 when there is none.
 */
#include "support/ReservedPort.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "shared/LocalEngine.h"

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

}  // namespace

int ReservedPort() {
    const int high = EphemeralLow() - 1;
    // With a low end of 32768, high is 32767, span 8000 and first 24768. Process 12345 then starts
    // at offset 4345, port 29113, so that processes running together tend to begin their search at
    // different ports.
    const int span = qMin(8000, high - 1024);
    const int first = high - span + 1;
    const int start = static_cast<int>(::getpid()) % span;
    for (int i = 0; i < span; ++i) {
        const int port = first + (start + i) % span;
        const QByteArray lock = QStringLiteral("/tmp/quilla-test-port-%1.lock").arg(port).toLocal8Bit();
        const int fd = ::open(lock.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        // the lock goes with the process: the file descriptor stays open
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && !localengine::PortInUse(port)) return port;
        ::close(fd);
    }
    return 0;
}
