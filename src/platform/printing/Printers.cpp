/*
 * Brings a printout or raw command bytes to the printer a name stands for, and shows a printout in
 * a preview pane. ResolvePrinter turns the name into a target, and SendRaw then writes to a device
 * or file, opens a TCP connection or runs lp, according to the target's kind. PrintDocument sends
 * ESC/POS bytes that way, but paints the document with QPainter for system printers and PDF files.
 * Failures come back as a PrintStatus with a text for the user, and mayHavePrinted marks those
 * where part of the job may already be on paper. The network time-out and the source of CUPS
 * destinations are shared by the whole process.
 */
#include "platform/printing/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHostAddress>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <QHostInfo>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/System.h"
#include "platform/printing/EscPos.h"
#include "shared/Gbk.h"

namespace printing {
namespace {

// The whole of one network job, connection to the printer's close: a failing
// kitchen printer is known well within five seconds.
int g_netTimeoutMs = 4000;

// "qt: Office " gives "Office"; a name without the prefix is only trimmed.
QString SystemName(const QString &name) {
    const QString n = name.trimmed();
    return n.startsWith(QLatin1String("qt:"), Qt::CaseInsensitive) ? n.mid(3).trimmed() : n;
}

// "LPT1" -> 0, "USB001" -> 0; -1 when the name is not of that form.
int PortNumber(const QString &upper, const QString &prefix) {
    if (!upper.startsWith(prefix)) return -1;
    const QString rest = upper.mid(prefix.size());
    // A bare "LPT" or "USB" means the first port.
    if (rest.isEmpty()) return 0;
    bool ok = false;
    const int n = rest.toInt(&ok);
    // Port names count from 1 and device files from 0, so "LPT3" gives 2 for /dev/lp2. "LPT0" or
    // "USBX" gives -1, and ResolvePrinter goes on to its later tests.
    return ok && n >= 1 ? n - 1 : -1;
}

// "kitchen:9101" gives port 9101 and "kitchen" alone gives 9100. When the text does not match,
// *host and *port keep their values.
bool SplitHostPort(const QString &text, QString *host, quint16 *port) {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9.\\-]+)(?::(\\d{1,5}))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return false;
    *host = m.captured(1);
    *port = m.captured(2).isEmpty() ? 9100 : static_cast<quint16>(m.captured(2).toUInt());
    return true;
}

// Expects a path already resolved by CanonicalDevice, because the pattern looks at the text alone.
// "/dev/usb/lp0" and "/dev/ttyUSB0" pass, "/dev/sda" does not.
bool IsAllowedDevice(const QString &path) {
    static const QRegularExpression ok(QStringLiteral("^/dev/(lp\\d+|usb/lp\\d+|ttyS\\d+|ttyUSB\\d+|ttyACM\\d+)$"));
    return ok.match(path).hasMatch();
}

// "/dev/..": ".." and links resolved, then held to printer devices.
QString CanonicalDevice(const QString &name) {
    const QString clean = QDir::cleanPath(name);
    const QString real = QFileInfo(clean).canonicalFilePath();
    // A device that is not plugged in has no canonical path. Its cleaned path is kept, so the name
    // still resolves and the open in WriteFile reports that the device is missing.
    return real.isEmpty() ? clean : real;
}

// An IPv4 address counts with or without a port, but a host name needs one: "kitchen" alone may
// just as well be a CUPS queue.
bool LooksLikeNetworkPrinter(const QString &name) {
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}(:\\d{1,5})?$"));
    static const QRegularExpression hostPort(QStringLiteral("^[A-Za-z0-9.\\-]+:\\d{1,5}$"));
    return ipv4.match(name).hasMatch() || hostPort.match(name).hasMatch();
}

// Closes the descriptor when it goes out of scope.
struct FdCloser {
    // Below zero means there is nothing to close; WriteFile sets it so once it closes the
    // descriptor itself.
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// A printer named in the settings that this computer does not have.
QString NotInstalledText() { return QStringLiteral("这台电脑上没有安装这台打印机"); }

// "“LPT1”（/dev/lp0）": the name as it was set up, and where it leads.
QString Shown(const PrinterTarget &t) {
    if (t.name.isEmpty() || t.name == t.path) return Named(t.path);
    return Named(t.name) + QStringLiteral("（") + t.path + QStringLiteral("）");
}

// Opens the target anew for each job. O_APPEND puts a job behind those already in a file, and
// O_NOCTTY keeps a serial port from becoming the program's controlling terminal.
PrintStatus WriteFile(const PrinterTarget &t, const QByteArray &bytes, bool device) {
    // A device that is not there must fail, not become a new file.
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY;
    if (!device) flags |= O_CREAT;
    const int fd = ::open(QFile::encodeName(t.path).constData(), flags, 0644);
    if (fd < 0) return PrintStatus::Fail(QStringLiteral("打印机%1无法打开：%2").arg(Shown(t), ErrnoText(errno)));
    FdCloser closer{fd};
    qint64 written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than offered; the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing and reports no error is treated as EIO, so the loop ends
        // instead of spinning.
        PrintStatus st = PrintStatus::Fail(
            QStringLiteral("打印机%1写入失败：%2").arg(Shown(t), ErrnoText(n < 0 ? errno : EIO)));
        // A plain file is untouched when the first write fails; for a device even then the answer
        // is "perhaps".
        st.mayHavePrinted = written > 0 || device;
        return st;
    }
    // The closer is disarmed first, or the descriptor would be closed twice and the second close
    // could hit one opened meanwhile by another thread. The explicit close is there for its
    // result, since a write error may show up only then. On Linux the descriptor is gone even
    // after EINTR, so that is no failure.
    closer.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        PrintStatus st = PrintStatus::Fail(QStringLiteral("打印机%1写入失败：%2").arg(Shown(t), ErrnoText(errno)));
        st.mayHavePrinted = true;
        return st;
    }
    return PrintStatus::Ok();
}

QString NotInShopText(const QString &where) {
    return QStringLiteral("网络打印机%1无法连接：不是本店网络的地址").arg(Named(where));
}

// Waits until `fd` is ready for `events` or the deadline passes: >0 ready, 0
// deadline passed, <0 error (errno set).
int WaitFd(int fd, short events, const QDeadlineTimer &deadline) {
    for (;;) {
        // Read again on each round, so signals do not stretch the wait. A deadline set to last
        // forever gives -1, which poll takes as no limit.
        const qint64 left = deadline.remainingTime();
        if (left == 0) return 0;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, left < 0 ? -1 : static_cast<int>(qMin<qint64>(left, 60000)));
        if (r < 0 && errno == EINTR) continue;
        // A single poll waits at most a minute. With 90 seconds left it waits 60, comes round and
        // waits the remaining 30.
        if (r == 0 && left > 60000) continue;
        return r;
    }
}

// A raw network printer (port 9100): connect, send the job, end our side of
// the connection and wait for the printer to close its side, all within one
// deadline. The printer has taken the job only when it closes after reading
// our end of data; a reset (a printer that hangs up with bytes unread), a
// refused connection or silence until the deadline is a failure.
PrintStatus SendTcp(const PrinterTarget &t, const QByteArray &bytes, const QDeadlineTimer &deadline) {
    const QString where = QStringLiteral("%1:%2").arg(t.host).arg(t.port);
    // A host name must lead into the shop's networks too; the address checked
    // is the address connected to.
    QHostAddress address(t.host);
    // Null when the host is a name and not a literal address; then the first address the lookup
    // returns is used and the others are not tried.
    if (address.isNull()) {
        const QHostInfo info = QHostInfo::fromName(t.host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return PrintStatus::Fail(QStringLiteral("网络打印机%1无法连接：%2").arg(Named(where), info.errorString()));
        address = info.addresses().first();
    }
    // ResolvePrinter can judge literal addresses only; where a host name leads is not known before
    // this point.
    if (!IsShopNetworkAddress(address.toString())) return PrintStatus::Fail(NotInShopText(where));
    // Used until the connection stands. No byte of the job has been sent by then, so
    // mayHavePrinted is not set.
    auto noConnection = [&](const QString &why) {
        return PrintStatus::Fail(QStringLiteral("网络打印机%1无法连接：%2").arg(Named(where), why));
    };
    // Once connected, bytes may have reached the printer.
    auto broken = [&](const QString &why) {
        PrintStatus st = PrintStatus::Fail(QStringLiteral("网络打印机%1写入失败：%2").arg(Named(where), why));
        st.mayHavePrinted = true;
        return st;
    };
    auto brokenBy = [&](int err) {
        // These three mean that the printer ended the connection. They get their own wording
        // because ErrnoText has none for them.
        const bool hungUp = err == ECONNRESET || err == EPIPE || err == ENOTCONN;
        return broken(hungUp ? QStringLiteral("打印机中途断开了连接") : ErrnoText(err));
    };

    sockaddr_storage sa{};
    socklen_t saLen = 0;
    bool v4 = false;
    // Also succeeds for an IPv4 address in IPv6 form, which then goes out over an IPv4 socket.
    const quint32 ip4 = address.toIPv4Address(&v4);
    if (v4) {
        auto *a = reinterpret_cast<sockaddr_in *>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(t.port);
        // Qt gives the IPv4 address as a number in host order, so it is swapped here; the IPv6
        // bytes below are already in network order and are copied as they are.
        a->sin_addr.s_addr = htonl(ip4);
        saLen = sizeof(sockaddr_in);
    } else {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(t.port);
        const Q_IPV6ADDR ip6 = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip6, sizeof ip6);
        a->sin6_scope_id = address.scopeId().toUInt();
        saLen = sizeof(sockaddr_in6);
    }
    // Non-blocking, so every wait on the socket happens in WaitFd under the deadline and not
    // inside the kernel for as long as it likes.
    FdCloser sock{::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (sock.fd < 0) return noConnection(ErrnoText(errno));
    if (::connect(sock.fd, reinterpret_cast<const sockaddr *>(&sa), saLen) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect: the attempt is under way.
        if (errno != EINPROGRESS) return noConnection(ErrnoText(errno));
        const int r = WaitFd(sock.fd, POLLOUT, deadline);
        if (r == 0) return noConnection(QStringLiteral("连接超时"));
        if (r < 0) return noConnection(ErrnoText(errno));
        // Ready for writing means only that the attempt is over. SO_ERROR tells how it ended, for
        // example with ECONNREFUSED.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) return noConnection(ErrnoText(err));
    }

    qint64 written = 0;
    while (written < bytes.size()) {
        // Without MSG_NOSIGNAL a printer that hangs up would raise SIGPIPE, which by default ends
        // the program; with it the call fails with EPIPE.
        const ssize_t n =
            ::send(sock.fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written), MSG_NOSIGNAL);
        if (n > 0) {
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return brokenBy(errno);
        // The send buffer is full. Once the printer has taken some bytes there is room again and
        // the loop sends from `written` on.
        const int r = WaitFd(sock.fd, POLLOUT, deadline);
        if (r == 0) return broken(QStringLiteral("打印机没有接收（超时）"));
        if (r < 0) return broken(ErrnoText(errno));
    }
    // End of the job; the printer closes when it has read it all. What it
    // sends back meanwhile (status bytes) is read and dropped.
    if (::shutdown(sock.fd, SHUT_WR) != 0) return brokenBy(errno);
    char buf[512];
    for (;;) {
        const ssize_t n = ::recv(sock.fd, buf, sizeof buf, 0);
        // The one place where the job counts as done: the printer has closed its side. Bytes
        // handed to the kernel are no proof that it read them.
        if (n == 0) return PrintStatus::Ok();
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return brokenBy(errno);
        const int r = WaitFd(sock.fd, POLLIN, deadline);
        if (r == 0) return broken(QStringLiteral("打印机没有接收完（超时）"));
        if (r < 0) return broken(ErrnoText(errno));
    }
}

// `name` is the printer as it was set up (empty: none chosen), `queue` the
// CUPS queue it resolved to (empty: the default destination).
PrintStatus SendCups(const QString &name, const QString &queue, const QByteArray &bytes) {
    if (queue.isEmpty() && CupsDestinationsSource()().defaultName.isEmpty()) {
        // Nowhere to send it: lp would only say that it found no destination.
        if (name.isEmpty()) return PrintStatus::NoPrinter();
        return PrintStatus::Fail(QStringLiteral("打印机%1无法打印：%2").arg(Named(name), NotInstalledText()));
    }
    QStringList args;
    if (!queue.isEmpty()) args << QStringLiteral("-d") << queue;
    // "raw" makes CUPS pass the bytes on unfiltered; as text the ESC/POS commands would be laid
    // out and printed.
    args << QStringLiteral("-o") << QStringLiteral("raw");
    QProcess p;
    p.start(QStringLiteral("lp"), args);
    // Only for the messages: the name as set up, else the queue, else the words for the default
    // printer.
    const QString who = !name.isEmpty() ? name : !queue.isEmpty() ? queue : QStringLiteral("默认打印机");
    if (!p.waitForStarted(10000))
        return PrintStatus::Fail(QStringLiteral("打印机%1无法打印：这台电脑没有安装打印服务（CUPS）").arg(Named(who)));
    p.write(bytes);
    // lp reads the job from its standard input until the end of it, so without this it would wait
    // until the time-out below.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        PrintStatus st = PrintStatus::Fail(QStringLiteral("打印机%1无法打印：电脑的打印服务（CUPS）没有回应").arg(Named(who)));
        st.mayHavePrinted = true;  // the queue may have taken the job
        return st;
    }
    // A job lp turned down was not queued; its own words on the error stream give the reason.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return PrintStatus::Fail(QStringLiteral("打印机%1无法打印：%2").arg(Named(who), CupsErrorText(err)));
    }
    return PrintStatus::Ok();
}

// CUPS queue for a name: empty = the first installed printer; a name that is
// not installed = the default destination (empty queue).
QString QueueFor(const QString &name) {
    const QStringList installed = CupsDestinationsSource()().names;
    if (name.isEmpty()) return installed.isEmpty() ? QString() : installed.first();
    // The empty result hides that the name was unknown, which is why SendCups is given the name as
    // well as the queue.
    return installed.contains(name) ? name : QString();
}

QFont PrintFont(int points, bool bold, double pxPerPt) {
    // Searched once and kept for the life of the program, so a font installed later is not seen
    // until a restart.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *f : {"SimSun", "宋体", "Noto Serif CJK SC", "Noto Sans CJK SC"}) {
            if (families.contains(QString::fromUtf8(f))) return QString::fromUtf8(f);
        }
        return QStringLiteral("Noto Sans CJK SC");
    }();
    QFont font(family);
    // Sized in pixels by the same factor as the column grid in PaintLine, so glyphs and cells grow
    // together. At 600 dpi the factor is 8.33, and 10 points become 83 pixels.
    font.setPixelSize(qMax(1, qRound(points * pxPerPt)));
    font.setBold(bold);
    return font;
}

// Family of the preview pane: a Chinese character must take exactly two
// ASCII columns there, or the padded columns of a receipt do not line up.
QString PaneFamily() {
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char *f : {"NSimSun", "新宋体", "Noto Sans Mono CJK SC", "SimSun", "宋体"}) {
            if (families.contains(QString::fromUtf8(f))) return QString::fromUtf8(f);
        }
        return QStringLiteral("monospace");
    }();
    return family;
}

// Geometry of one line: a GBK byte is half the font size wide, a line is 1.3 times the size high.
double ColumnPt(int points) { return points * 0.5; }
double LinePt(int points) { return points * 1.3; }

// A 58 mm roll less two margins leaves 50 mm. The 27 columns of a receipt take 27 x 5 = 135 points
// at size 10, about 47.6 mm, so they fit.
constexpr double kRollWidthMm = 58.0;
constexpr double kMarginMm = 4.0;

// Must add up the same line heights by which PaintOnPrinter moves down, or a roll page would come
// out too short for its lines.
double DocumentHeightPt(const PrintDoc &doc) {
    double h = 0;
    for (const PrintLine &l : doc.Lines()) h += LinePt(l.size);
    return h;
}

void PaintLine(QPainter &p, const PrintLine &line, double x0, double y, double widthPx, double pxPerPt) {
    const double col = ColumnPt(line.size) * pxPerPt;
    const double lineH = LinePt(line.size) * pxPerPt;
    // Width is counted in GBK bytes, two for a Chinese character: "茶A" at size 10 is 3 bytes, so
    // 15 points.
    const double textW = gbk::Length(line.text) * col;
    double x = x0;
    // A line wider than the paper starts at the left edge instead of before it, and runs over on
    // the right.
    if (line.align == Align::Center) x += qMax(0.0, (widthPx - textW) / 2);
    else if (line.align == Align::Right) x += qMax(0.0, widthPx - textW);
    p.setFont(PrintFont(line.size, line.bold, pxPerPt));
    // Characters on a grid of byte columns, as a fixed-pitch receipt font
    // would set them, so that padded columns line up.
    for (int i = 0; i < line.text.size(); ++i) {
        QString ch = line.text.at(i);
        // A character outside the basic plane is two UTF-16 units; they are drawn together, as
        // half a pair has no glyph.
        if (line.text.at(i).isHighSurrogate() && i + 1 < line.text.size()) ch += line.text.at(++i);
        const int w = gbk::Length(ch);
        if (ch != QLatin1String(" ")) {
            // Each glyph is centred in its cell, and one wider than the cell is not cut off.
            p.drawText(QRectF(x, y, w * col, lineH), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, ch);
        }
        x += w * col;
    }
}

}  // namespace

void PrintStatus::Merge(const PrintStatus &other) {
    // A success adds nothing, so merging it into a failure leaves the failure standing.
    if (other.ok) return;
    // Stays true only while every failure merged so far was for want of a printer. It must be
    // worked out before ok is cleared, because ok tells that this is the first failure. Success
    // merged with NoPrinter gives true; a time-out merged after that gives false for good.
    noPrinter = (ok || noPrinter) && other.noPrinter;
    ok = false;
    mayHavePrinted = mayHavePrinted || other.mayHavePrinted;
    if (other.error.isEmpty()) return;
    // Each further failure gets a line of its own below the earlier ones.
    error = error.isEmpty() ? other.error : error + QStringLiteral("\r\n") + other.error;
}

PrintStatus PrintStatus::NoPrinter() {
    PrintStatus st = Fail(NoPrinterText());
    st.noPrinter = true;
    return st;
}

QString Named(const QString &name) { return QStringLiteral("“") + name + QStringLiteral("”"); }

QString NoPrinterText() { return QStringLiteral("这台电脑上没有安装打印机"); }

// Groups the system's errors by what the user can do about them. ENODEV and ENXIO share the text
// of a missing file because a device file can exist with no printer behind it.
QString ErrnoText(int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return QStringLiteral("电脑上找不到这个打印机接口，请检查打印机的电源和连接线，并打开打印机");
    case EACCES:
    case EPERM: return QStringLiteral("收银系统没有使用这个打印机接口的权限（请电脑管理员把运行收银系统的用户加入 lp 组）");
    case EBUSY: return QStringLiteral("打印机接口正被别的程序使用");
    case EAGAIN: return QStringLiteral("打印机正忙，请稍后再试");
    case EIO: return QStringLiteral("打印机没有回应，请检查打印机是否开着、有没有纸、盖子是否盖好");
    case ENOSPC: return QStringLiteral("磁盘已满");
    case ECONNREFUSED: return QStringLiteral("打印机拒绝连接");
    case ETIMEDOUT: return QStringLiteral("连接超时");
    case EHOSTUNREACH:
    case ENETUNREACH: return QStringLiteral("网络上找不到打印机");
    default:
        return QStringLiteral("打印机出错（系统提示：%1）").arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

// Recognises lp's English wording in any case of letters, the first match deciding. Other wording
// is shown as lp gave it, behind a short lead-in.
QString CupsErrorText(const QString &lpError) {
    const QString e = lpError.toLower();
    if (e.contains(QLatin1String("does not exist")) || e.contains(QLatin1String("not found")))
        return NotInstalledText();
    if (e.contains(QLatin1String("not accepting jobs")) || e.contains(QLatin1String("paused")) ||
        e.contains(QLatin1String("stopped")))
        return QStringLiteral("打印机暂停接收打印任务，请在电脑的打印机设置里恢复");
    if (e.contains(QLatin1String("no default destination"))) return QStringLiteral("电脑没有设置默认打印机");
    if (e.contains(QLatin1String("scheduler not responding")) || e.contains(QLatin1String("unable to connect")) ||
        e.contains(QLatin1String("connection refused")))
        return QStringLiteral("电脑的打印服务（CUPS）没有运行");
    // lp failed without saying why, so there are no words to pass on.
    if (e.trimmed().isEmpty()) return QStringLiteral("电脑的打印服务没有接收打印任务");
    return QStringLiteral("电脑的打印服务提示：") + lpError.trimmed();
}

// Hands out a reference to the one stored function, so assigning to it changes what SendCups,
// QueueFor, InstalledPrinters and PrintDocument see. It is asked afresh each time and no list is
// kept here.
std::function<CupsDestinations()> &CupsDestinationsSource() {
    static std::function<CupsDestinations()> source = [] {
        return CupsDestinations{QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()};
    };
    return source;
}

// Takes effect for jobs started afterwards; a running job keeps the deadline it began with.
void SetNetworkTimeoutMs(int ms) { g_netTimeoutMs = ms; }
int NetworkTimeoutMs() { return g_netTimeoutMs; }

QStringList InstalledPrinters() {
    // When set, this list replaces what the computer reports, even if it is empty. "LPT1; Kitchen
    // ;" gives "LPT1" and "Kitchen".
    if (qEnvironmentVariableIsSet("QUILLA_PRINTERS")) {
        QStringList out;
        for (const QString &n : qEnvironmentVariable("QUILLA_PRINTERS").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!n.trimmed().isEmpty()) out << n.trimmed();
        }
        return out;
    }
    QStringList out = CupsDestinationsSource()().names;
    // Offered whether or not the port exists; a missing one shows up when a job is sent.
    out << QStringLiteral("LPT1");
    // QDir lists device files only when asked for System entries.
    const QStringList usb = QDir(QStringLiteral("/dev/usb")).entryList({QStringLiteral("lp*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString &dev : usb) {
        bool ok = false;
        const int n = dev.mid(2).toInt(&ok);
        // lp0 becomes "USB001", which PortNumber turns back into 0, so the name offered here leads
        // to the same device again.
        if (ok) out << QStringLiteral("USB%1").arg(n + 1, 3, 10, QLatin1Char('0'));
    }
    return out;
}

QString PrinterDir() { return qEnvironmentVariable("QUILLA_PRINTER_DIR"); }

QString PdfFolder() { return sys::ProgramFile(QStringLiteral("PDF")); }

// Accepts loopback, link-local and private addresses. The text must be a literal address: a host
// name gives false, since nothing is looked up here, and SendTcp therefore resolves the name
// first.
bool IsShopNetworkAddress(const QString &text) {
    QHostAddress a(text);
    if (a.isNull()) return false;
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);  // also for ::ffff:a.b.c.d
    // Turned into plain IPv4, because the IPv4 networks below would not match the IPv6 form.
    if (v4) a = QHostAddress(ip4);
    if (a.isLoopback() || a.isLinkLocal()) return true;
    for (const char *net : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "fc00::/7"})
        if (a.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(net)))) return true;
    return false;
}

// "Bar/Left 1" becomes "Bar_Left_1". With the slashes replaced, the name cannot bring further
// folders into the path.
QString PrinterFileName(const QString &name) {
    QString n = name.trimmed();
    if (n.isEmpty()) return QStringLiteral("default");
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\s]"));
    n.replace(bad, QStringLiteral("_"));
    return n;
}

// True for the names whose documents PrintDocument paints instead of sending as printer commands.
bool IsSystemPrinterName(const QString &name) {
    const QString n = name.trimmed();
    return n.startsWith(QLatin1String("qt:"), Qt::CaseInsensitive) || n.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// Tests the forms of a name in a fixed order, the first match deciding, and opens nothing. A name
// that is not allowed still gives a target, of kind Refused with the text in error, so callers
// must look at the kind before using path or queue. The order matters: a name that fits no earlier
// form is taken as a CUPS queue.
PrinterTarget ResolvePrinter(const QString &rawName, const QString &port) {
    PrinterTarget t;
    t.name = rawName.trimmed();
    const QString dir = PrinterDir();
    if (!dir.isEmpty() && !t.name.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        const QString upper = t.name.toUpper();
        // The spellings of the first parallel port share one file, "LPT1"; "LPT2" gets its own.
        const bool lpt = upper == QLatin1String("PRN") || t.name == QString::fromUtf8(kPortParallel) || PortNumber(upper, QStringLiteral("LPT")) == 0;
        t.kind = TargetKind::File;
        t.path = QDir(dir).filePath(lpt ? QStringLiteral("LPT1") : PrinterFileName(t.name));
        return t;
    }
    const QString n = t.name;
    const QString upper = n.toUpper();
    if (n.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // A bare file name goes into the PDF folder; a path elsewhere is refused.
        const QString folder = QDir::cleanPath(PdfFolder());
        // An absolute name stays as it is and ".." is worked out, so "../x.pdf" ends up with a
        // parent other than the folder and is refused below.
        const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(n));
        // Parent and folder are compared with links resolved, so the same place reached by two
        // paths counts as one. A folder not made yet has no canonical path, and its plain path is
        // used.
        const QFileInfo parent(QFileInfo(path).absolutePath());
        const QString realParent = parent.exists() ? parent.canonicalFilePath() : parent.absoluteFilePath();
        const QString realFolder = QFileInfo::exists(folder) ? QFileInfo(folder).canonicalFilePath() : folder;
        // The parent must be the folder itself, so subfolders are refused too. A link in the
        // file's own place is refused because writing through it would land elsewhere.
        if (realParent != realFolder || QFileInfo(path).isSymLink()) {
            t.kind = TargetKind::Refused;
            t.error = QStringLiteral("PDF文件%1只能存放在文件夹%2中").arg(Named(n), Named(folder));
            return t;
        }
        t.kind = TargetKind::Pdf;
        t.path = path;
        return t;
    }
    if (n.startsWith(QLatin1String("qt:"), Qt::CaseInsensitive)) {
        t.kind = TargetKind::System;
        // May be empty after "qt:" alone, which PrintDocument takes as the default printer.
        // Whether the queue is installed is not checked here.
        t.queue = SystemName(n);
        return t;
    }
    int num = PortNumber(upper, QStringLiteral("LPT"));
    // Names without a number that mean the first port, /dev/lp0.
    if (upper == QLatin1String("PRN") || n == QString::fromUtf8(kPortParallel)) num = 0;
    if (num >= 0) {
        t.kind = TargetKind::Device;
        t.path = QStringLiteral("/dev/lp%1").arg(num);
        return t;
    }
    num = PortNumber(upper, QStringLiteral("USB"));
    if (num >= 0) {
        t.kind = TargetKind::Device;
        // "USB002" gives 1 and so /dev/usb/lp1.
        t.path = QStringLiteral("/dev/usb/lp%1").arg(num);
        return t;
    }
    if (n.startsWith(QLatin1String("/dev/"))) {
        const QString device = CanonicalDevice(n);
        // Judged by where the path really leads: a link under /dev to a printer device works, a
        // link to anything else is refused. The resolved path is the one stored.
        if (!IsAllowedDevice(device)) {
            t.kind = TargetKind::Refused;
            t.error = QStringLiteral("打印机%1无法打开：不是打印机设备").arg(Named(n));
            return t;
        }
        t.kind = TargetKind::Device;
        t.path = device;
        return t;
    }
    QString hp = n;
    if (hp.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) hp = hp.mid(6);
    if ((n != hp || LooksLikeNetworkPrinter(n) || (port == QString::fromUtf8(kPortNetwork) && !n.isEmpty())) &&
        SplitHostPort(hp, &t.host, &t.port)) {
        t.kind = TargetKind::Tcp;
        // A host name passes here unchecked, as its address is looked up only when the job is
        // sent.
        if (!QHostAddress(t.host).isNull() && !IsShopNetworkAddress(t.host)) {
            t.kind = TargetKind::Refused;
            t.error = NotInShopText(QStringLiteral("%1:%2").arg(t.host).arg(t.port));
        }
        return t;
    }
    t.kind = TargetKind::CupsRaw;
    // An empty queue is no error yet; SendCups decides between the default destination and a
    // failure.
    t.queue = QueueFor(n);
    return t;
}

// Goes through ResolvePrinter, so with a printer folder set it leads to the file "LPT1" there.
PrinterTarget ParallelPort() { return ResolvePrinter(QStringLiteral("LPT1")); }

PrintStatus SendRaw(const PrinterTarget &t, const QByteArray &bytes) {
    // The time starts to run at this call. Jobs that must share one limit pass their own deadline
    // to the other overload.
    return SendRaw(t, bytes, QDeadlineTimer(g_netTimeoutMs));
}

// The deadline bounds the TCP case only; lp has its own waits in SendCups, and writes to files and
// devices are not timed here.
PrintStatus SendRaw(const PrinterTarget &t, const QByteArray &bytes, const QDeadlineTimer &deadline) {
    switch (t.kind) {
    case TargetKind::File:
        return WriteFile(t, bytes, false);
    case TargetKind::Device:
        return WriteFile(t, bytes, true);
    case TargetKind::Tcp: return SendTcp(t, bytes, deadline);
    case TargetKind::CupsRaw:
        return SendCups(t.name, t.queue, bytes);
    case TargetKind::System:
        // The target holds the queue as it was named, so it is looked up now; one that is not
        // installed falls back to the default destination.
        return SendCups(t.queue, QueueFor(t.queue), bytes);
    case TargetKind::Pdf:
        return PrintStatus::Fail(QStringLiteral("PDF文件%1不能接收打印机命令").arg(Named(t.path)));
    case TargetKind::Refused:
        return PrintStatus::Fail(t.error);
    }
    return PrintStatus::Fail(QStringLiteral("未知的打印机%1").arg(Named(t.name)));
}

PrintStatus PaintOnPrinter(QPrinter &printer, const PrintDoc &doc, bool fitRoll) {
    if (fitRoll) {
        // Makes the page as long as the document, at least 40 mm, so it prints in one piece.
        // Twenty lines at size 10 are 260 points or 91.7 mm, and with both margins 99.7 mm. It is
        // set before the painter begins, since the first page takes its size then.
        const double heightMm = qMax(40.0, DocumentHeightPt(doc) / 72.0 * 25.4 + 2 * kMarginMm);
        printer.setPageSize(QPageSize(QSizeF(kRollWidthMm, heightMm), QPageSize::Millimeter, QStringLiteral("Roll"), QPageSize::ExactMatch));
        printer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    }
    QPainter p;
    if (!p.begin(&printer)) return PrintStatus::Fail(QStringLiteral("打印机%1无法打印").arg(Named(printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName())));
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Line geometry is in points, 72 to the inch, and the painter works in device pixels.
    const double pxPerPt = printer.resolution() / 72.0;
    // The receipt width (27 bytes at size 10), or the page when narrower.
    const double width = qMin(page.width(), PrintDoc::kPaperBytes * ColumnPt(PrintDoc::kDefaultSize) * pxPerPt);
    double y = 0;
    for (const PrintLine &line : doc.Lines()) {
        const double h = LinePt(line.size) * pxPerPt;
        // A line higher than the whole page is painted at the top of one anyway; without the test
        // on y it would first push out an empty page.
        if (y + h > page.height() && y > 0) {
            printer.newPage();
            y = 0;
        }
        PaintLine(p, line, 0, y, width, pxPerPt);
        y += h;
    }
    // Ending the painter finishes the output, so a failure may show only here.
    if (!p.end()) return PrintStatus::Fail(QStringLiteral("打印失败"));
    return PrintStatus::Ok();
}

PrintStatus PrintDocumentToPdf(const PrintDoc &doc, const QString &pdfPath) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfPath);
    // Puts the painter's origin inside the margins, where PaintLine's x of 0 is meant to be.
    printer.setFullPage(false);
    return PaintOnPrinter(printer, doc, true);
}

// Takes one of two ways: names for which IsSystemPrinterName is true are painted, the rest get the
// ESC/POS bytes of Render.
PrintStatus PrintDocument(const QString &name, const PrintDoc &doc, const QString &port) {
    if (IsSystemPrinterName(name)) {
        const QString dir = PrinterDir();
        // With a printer folder set, the result is a PDF file there: "qt:Office" becomes
        // "qt_Office.pdf", and a name already ending in ".pdf" gets no second ending.
        if (!dir.isEmpty()) return PrintDocumentToPdf(doc, QDir(dir).filePath(PrinterFileName(name) + (name.trimmed().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? QString() : QStringLiteral(".pdf"))));
        const PrinterTarget t = ResolvePrinter(name, port);
        if (t.kind == TargetKind::Refused) return PrintStatus::Fail(t.error);
        if (t.kind == TargetKind::Pdf) {
            // ResolvePrinter accepts a folder that does not exist yet, so it is made here before
            // the file is written.
            QDir().mkpath(QFileInfo(t.path).absolutePath());
            return PrintDocumentToPdf(doc, t.path);
        }
        // the printer named when it is installed, else the default one
        const CupsDestinations installed = CupsDestinationsSource()();
        const QString queue = installed.names.contains(t.queue) ? t.queue : installed.defaultName;
        // No name and no default printer is reported as having no printer; a name that leads
        // nowhere goes on, so that the message below can show it.
        if (queue.isEmpty() && t.queue.isEmpty()) return PrintStatus::NoPrinter();
        const QPrinterInfo info = queue.isEmpty() ? QPrinterInfo() : QPrinterInfo::printerInfo(queue);
        if (info.isNull()) {
            const QString who = t.queue.isEmpty() ? queue : t.queue;
            return PrintStatus::Fail(QStringLiteral("打印机%1无法打印：%2").arg(Named(who), NotInstalledText()));
        }
        QPrinter printer(info, QPrinter::HighResolution);
        // A system printer keeps its own page size, so a long document runs over several pages.
        return PaintOnPrinter(printer, doc, false);
    }
    // A refused name needs no test here, as SendRaw answers it with the target's error text.
    return SendRaw(ResolvePrinter(name, port), escpos::Render(doc));
}

double PaneScale(const QTextEdit *pane, double maxScale) {
    if (!pane) return 1.0;
    QFont base(PaneFamily());
    base.setPointSizeF(PrintDoc::kDefaultSize);
    // One column more than the paper holds, as a little room to spare at the right edge.
    const double paperWidth = QFontMetricsF(base).horizontalAdvance(QString(PrintDoc::kPaperBytes + 1, QLatin1Char('0')));
    // The pane's own width: its viewport may not be laid out before it is first shown.
    const double room = pane->contentsRect().width() - 2 * pane->document()->documentMargin() - 16;
    // At least 1, so a narrow pane scrolls instead of shrinking the text. Room for twice the paper
    // width gives 2, unless maxScale, which must not be below 1, is smaller.
    return paperWidth > 0 ? qBound(1.0, room / paperWidth, maxScale) : 1.0;
}

void ShowDocument(const PrintDoc &doc, QTextEdit *pane, double scale) {
    if (!pane) return;
    pane->setReadOnly(true);
    // Wrapping would break the padded columns of a line that is too wide.
    pane->setLineWrapMode(QTextEdit::NoWrap);
    pane->clear();
    QTextCursor c(pane->document());
    bool first = true;
    for (const PrintLine &line : doc.Lines()) {
        QTextCharFormat f;
        f.setFontFamilies({PaneFamily()});
        f.setFontFixedPitch(true);
        // The same factor for all lines keeps their sizes in proportion, so columns line up as on
        // paper.
        f.setFontPointSize(line.size * scale);
        f.setFontWeight(line.bold ? QFont::Bold : QFont::Normal);
        QTextBlockFormat b;
        b.setAlignment(line.align == Align::Center ? Qt::AlignHCenter : line.align == Align::Right ? Qt::AlignRight : Qt::AlignLeft);
        // A cleared document still holds one empty block. The first line takes that block over;
        // inserting a new one would leave a blank line at the top.
        if (first) {
            c.setBlockFormat(b);
            c.setCharFormat(f);
            first = false;
        } else {
            c.insertBlock(b, f);
        }
        c.insertText(line.text, f);
    }
}

}  // namespace printing
