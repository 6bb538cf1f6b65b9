/*
 * Holds a till name by binding a Unix socket to an abstract address derived from it, so that a
 * second bind of the same name fails. Take and Release share the open socket and its name, and
 * hold one name at a time.
 */
#include "platform/TillLock.h"

#include <QCryptographicHash>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tilllock {
namespace {

int g_fd = -1;
QString g_name;

// "\0quilla-till:<name>"; a name too long for the address goes by its hash.
QByteArray AbstractName(const QString &tillName) {
    // At most 64 bytes remain, as a SHA-256 in hex has exactly 64. With the 12-byte prefix and the
    // leading zero that makes 77, within the 108 of sun_path.
    QByteArray name = tillName.toUtf8();
    if (name.size() > 64) name = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex();
    return QByteArray("quilla-till:", 12) + name;
}

}  // namespace

Outcome Take(const QString &tillName, QString *error) {
    if (g_fd >= 0 && g_name == tillName) return Outcome::Held;
    // A different name gives up the old one first, even if the new one then cannot be taken.
    Release();
    const QByteArray name = AbstractName(tillName);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace
    std::memcpy(addr.sun_path + 1, name.constData(), size_t(name.size()));
    // Abstract names are compared over their full length, so trailing zeros must not be counted:
    // "TILL1" gives 2 + 1 + 17 = 20.
    const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return Outcome::Unavailable;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), len) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EADDRINUSE) return Outcome::HeldElsewhere;
        if (error) *error = QString::fromLocal8Bit(std::strerror(err));
        return Outcome::Unavailable;
    }
    g_fd = fd;
    g_name = tillName;
    return Outcome::Held;
}

void Release() {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_name.clear();
}

}  // namespace tilllock
