/*
 * Turns the report lines of a caller-ID modem into fixed-size event records, and offers an
 * in-memory box that answers the same calls. Bytes from the serial port go through ReadAvailable,
 * which cuts them into lines, to HandleLine and Emit; Emit queues an encoded record and posts a
 * message to the registered target, which then fetches the record with QNV_Event command 1.
 * Opening the modem closes it first and so forgets the target, which means a window has to
 * register with command 30 after opening, not before.
 */
#include "platform/CallerId.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/PoleDisplay.h"
#include "platform/System.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"

bool DecodePhoneEvent(const QByteArray &record, PhoneEvent *event) {
    if (record.size() < 20) return false;
    const auto *p = reinterpret_cast<const uchar *>(record.constData());
    event->channel = qFromLittleEndian<quint16>(p + 2);
    event->type = qFromLittleEndian<quint32>(p + 4);
    event->result = qFromLittleEndian<quint32>(p + 12);
    // mid stops at the end of the record, so a record of exactly 20 bytes gives an empty text, and
    // bytes past 620 are ignored.
    QByteArray text = record.mid(20, kPhoneEventRecordSize - 20);
    const int nul = text.indexOf('\0');
    if (nul >= 0) text.truncate(nul);
    event->data = gbk::Decode(text);
    return true;
}

QByteArray EncodePhoneEvent(const PhoneEvent &event) {
    QByteArray record(kPhoneEventRecordSize, '\0');
    auto *p = reinterpret_cast<uchar *>(record.data());
    qToLittleEndian<quint16>(quint16(event.channel), p + 2);
    qToLittleEndian<quint32>(event.type, p + 4);
    qToLittleEndian<quint32>(event.result, p + 12);
    // At most 599 encoded bytes (620 - 21) are kept, so the zero-filled record still ends in a NUL
    // for DecodePhoneEvent to stop at. The replace below swaps equal lengths and leaves the record
    // at 620 bytes.
    const QByteArray text = gbk::Encode(event.data).left(kPhoneEventRecordSize - 21);
    record.replace(20, text.size(), text);
    return record;
}

namespace {
// The replacement device belongs to whoever installed it. It has to outlive its use here or be
// taken out with SetPhoneDevice(nullptr) first.
PhoneDevice *&Installed() {
    static PhoneDevice *device = nullptr;
    return device;
}
}  // namespace

PhoneDevice &CurrentPhoneDevice() {
    static ModemPhoneDevice modem;
    return Installed() ? *Installed() : modem;
}

QString CallerIdPortSetting() {
    const QString ini = sys::ProgramFile(QStringLiteral("set.ini"));
    const QString port = TIniFile(ini).ReadString(QStringLiteral("szqt"), QStringLiteral("ldxsck")).trimmed();
    return port.isEmpty() ? kNoCallerIdPort : port;
}

QString CallerIdDevicePath(const QString &setting) {
    const QString s = setting.trimmed();
    bool number = false;
    const int com = s.toInt(&number);
    // "3" is passed on as COM 3, while "0" and "17" are numbers out of range and give an empty
    // path.
    if (number) return com >= 1 && com <= 16 ? PoleDevicePath(com) : QString();
    static const QRegularExpression serial(QStringLiteral("^/dev/tty(S|USB|ACM)[0-9]+$"));
    // The path is cleaned before it is matched, so "/dev/ttyS0/../sda" is seen as "/dev/sda" and
    // refused.
    return serial.match(QDir::cleanPath(s)).hasMatch() ? QDir::cleanPath(s) : QString();
}

QStringList UsbSerialPorts() {
    QStringList ports;
    // QDir::System is what lets device nodes into the list; QDir::Files alone covers regular
    // files.
    const QFileInfoList found = QDir(QStringLiteral("/dev")).entryInfoList(
        {QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo &f : found) ports << f.absoluteFilePath();
    return ports;
}

// ------------------------------------------------------------ the modem

ModemPhoneDevice::ModemPhoneDevice() = default;

ModemPhoneDevice::~ModemPhoneDevice() { QNV_CloseDevice(255, 0); }

int ModemPhoneDevice::QNV_OpenDevice(int, int, int) {
    // Reopening starts from nothing: the old port, queued records, partial line and target are
    // dropped even when this opening then fails.
    QNV_CloseDevice(255, 0);
    m_failure.clear();
    const QString setting = CallerIdPortSetting();
    const QString path = portPath.isEmpty() ? CallerIdDevicePath(setting) : portPath;
    if (path.isEmpty()) {
        m_failure = setting == kNoCallerIdPort ? QStringLiteral("设备设置中没有选择来电显示的串口")
                                               : QStringLiteral("来电显示串口设置无效：") + setting;
        return 0;
    }
    // Non-blocking: a port without carrier must not hang the till.
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_failure = QStringLiteral("无法打开串口 %1（%2）").arg(path, QString::fromLocal8Bit(::strerror(errno)));
        return 0;
    }
    termios tio{};
    // Raw mode at 9600 baud with 8 data bits, no parity and one stop bit. CLOCAL ignores the modem
    // control lines and CREAD enables receiving. When the attributes can't be read, the port is
    // used as it is set.
    if (::tcgetattr(fd, &tio) == 0) {
        ::cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~(CSTOPB | PARENB | CSIZE);
        tio.c_cflag |= CS8;
        ::cfsetispeed(&tio, B9600);
        ::cfsetospeed(&tio, B9600);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    ::tcflush(fd, TCIOFLUSH);
    // Command writes to and reads from m_fd, so the member has to be set before the modem is asked
    // anything.
    m_fd = fd;
    // The second command goes out when the first is refused or not answered in time. A silent
    // modem therefore holds the caller for two waits, 3 seconds with answerMs at 1500.
    if (!Command("AT+VCID=1") && !Command("AT#CID=1")) {
        m_failure = QStringLiteral("串口 %1 上的调制解调器不接受来电显示命令（AT+VCID=1、AT#CID=1）").arg(path);
        QNV_CloseDevice(255, 0);
        return 0;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
    // The notifier is also the context object of the connection, so deleting it in QNV_CloseDevice
    // ends the callbacks into this device.
    QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { ReadAvailable(); });
    return 1;
}

// Sends one command and blocks until a line reads exactly OK or ERROR. answerMs limits the whole
// exchange, not the single read, and what is read here does not reach HandleLine.
bool ModemPhoneDevice::Command(const QByteArray &command) {
    const QByteArray out = command + '\r';
    if (::write(m_fd, out.constData(), size_t(out.size())) != out.size()) return false;
    QByteArray buffer;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = answerMs - int(clock.elapsed());
        if (left <= 0) return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) return false;
        char chunk[256];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        buffer.append(chunk, int(n));
        // The whole buffer is split again after each read, so an answer that arrives as "O" and
        // then "K" is recognised once complete. The echo of the command and other lines are passed
        // over.
        for (const QByteArray &raw : buffer.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line == "OK") return true;
            if (line == "ERROR") return false;
        }
    }
}

int ModemPhoneDevice::QNV_CloseDevice(int, int) {
    // The notifier goes before the descriptor is closed, so it can't watch a number the system has
    // already given to another file. Closing twice, or without having opened, does nothing
    // harmful: the notifier is then null and m_fd is -1.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_target.clear();
    m_pending.clear();
    m_partial.clear();
    m_date.clear();
    return 1;
}

int ModemPhoneDevice::QNV_DevInfo(int, int item) {
    if (item == 7) return m_fd >= 0 ? 1 : 0;  // one telephone line
    if (item == 4) return 0x2;                // 有来电显示
    return 0;
}

int ModemPhoneDevice::QNV_Event(int channel, int cmd, QObject *target, QByteArray *buffer) {
    if (channel != 0) return 0;
    if (cmd == 30) {
        m_target = target;
        return 1;
    }
    // An empty queue still returns 1 and hands over 620 zero bytes, which decode to type 0 with an
    // empty text.
    if (cmd == 1 && buffer) {
        *buffer = m_pending.isEmpty() ? QByteArray(kPhoneEventRecordSize, '\0') : m_pending.dequeue();
        return 1;
    }
    return 0;
}

void ModemPhoneDevice::ReadAvailable() {
    char chunk[512];
    // Reads until the port is drained. This relies on the non-blocking descriptor, where EAGAIN is
    // the normal end of the loop.
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n > 0) {
            m_partial.append(chunk, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A dead port would stay readable and repeat the event without end, so the notifier is
        // switched off. The descriptor stays open until QNV_CloseDevice.
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            // The port went away (USB modem pulled out): the box's error 3.
            if (m_notifier) m_notifier->setEnabled(false);
            PhoneEvent e;
            e.type = 199;
            e.result = 3;
            m_pending.enqueue(EncodePhoneEvent(e));
            if (m_target) QCoreApplication::postEvent(m_target, new PhoneEventMessage(0));
        }
        break;
    }
    // CR and LF each end a line: "RING\r\n" gives "RING" and an empty line, which HandleLine
    // drops. Text without an end stays in m_partial for the next read.
    for (;;) {
        int cut = -1;
        for (int i = 0; i < m_partial.size() && cut < 0; ++i)
            if (m_partial.at(i) == '\r' || m_partial.at(i) == '\n') cut = i;
        if (cut < 0) break;
        const QByteArray line = m_partial.left(cut);
        m_partial.remove(0, cut + 1);
        HandleLine(line);
    }
    // A line never ends: keep the buffer small.
    if (m_partial.size() > 4096) m_partial.clear();
}

// The record is queued before the message is posted, so it is there when the target asks for it.
// m_target is null before registration and after the target's destruction; then no message goes
// out.
void ModemPhoneDevice::Emit(quint32 type, const QString &data) {
    PhoneEvent e;
    e.type = type;
    e.data = data;
    m_pending.enqueue(EncodePhoneEvent(e));
    if (m_target) QCoreApplication::postEvent(m_target, new PhoneEventMessage(0));
}

void ModemPhoneDevice::HandleLine(const QByteArray &raw) {
    const QString line = QString::fromLatin1(raw).trimmed();
    if (line.isEmpty()) return;
    if (line.compare(QLatin1String("RING"), Qt::CaseInsensitive) == 0) {
        Emit(3, QStringLiteral("0"));
        return;
    }
    // "NMBR = 0755123", "NMBR=0755123" or "NMBR: 0755123"
    static const QRegularExpression field(QStringLiteral("^(DATE|TIME|NMBR|NAME|DDN_NMBR)\\s*[=:]\\s*(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = field.match(line);
    if (!m.hasMatch()) return;  // OK, echoes, MESG and the like
    const QString key = m.captured(1).toUpper(), value = m.captured(2).trimmed();
    if (key == QLatin1String("DATE")) {
        m_date = value;
    } else if (key == QLatin1String("TIME")) {
        // DATE is only remembered and goes out with TIME: "0412" followed by "1830" gives "04-12
        // 18:30". A time of another length is passed on as it is, a date of another length is left
        // out.
        QString when = value.size() == 4 ? value.left(2) + QLatin1Char(':') + value.mid(2) : value;
        if (m_date.size() == 4) when = m_date.left(2) + QLatin1Char('-') + m_date.mid(2) + QLatin1Char(' ') + when;
        Emit(kCallerDetailEvent, QStringLiteral("来电时间：") + when);
        // Forgotten after use, so that a later call reporting only its time doesn't get this date.
        m_date.clear();
    } else if (key == QLatin1String("NAME")) {
        Emit(kCallerDetailEvent, QStringLiteral("来电姓名：") + value);
    } else if (value == QLatin1String("P") || value == QLatin1String("O")) {
        // P and O come in place of a number, so they go out as a text to log and not as event 4,
        // whose data is the number itself.
        Emit(kCallerDetailEvent, value == QLatin1String("P") ? QStringLiteral("来电号码：对方隐藏号码")
                                                              : QStringLiteral("来电号码：无法获取"));
    } else {
        // NMBR and DDN_NMBR both end here. An empty value, one over 40 characters or one with
        // other characters raises no event.
        static const QRegularExpression digits(QStringLiteral("^[0-9*#+-]{1,40}$"));
        if (digits.match(value).hasMatch()) Emit(4, value);
    }
}

void SetPhoneDevice(PhoneDevice *device) { Installed() = device; }

// Goes through the same encoding as the modem's events, so tests see the same cut and byte layout.
// Without a registered target the record just waits in its channel's queue.
void FakePhoneBox::Deliver(const PhoneEvent &event) {
    m_pending[event.channel].enqueue(EncodePhoneEvent(event));
    if (QObject *target = m_targets.value(event.channel)) QCoreApplication::postEvent(target, new PhoneEventMessage(event.channel));
}

int FakePhoneBox::QNV_OpenDevice(int, int, int) {
    calls << QStringLiteral("OpenDevice");
    m_open = opens;
    return opens ? 1 : 0;
}

int FakePhoneBox::QNV_CloseDevice(int channel, int value) {
    calls << QStringLiteral("CloseDevice %1 %2").arg(channel).arg(value);
    m_open = false;
    // Records not yet fetched stay queued over a close; only the registrations go.
    m_targets.clear();
    return 1;
}

int FakePhoneBox::QNV_DevInfo(int channel, int item) {
    if (item == 7) return m_open ? channels : 0;
    // Without a prepared answer the result tells the question: channel 1, item 4 gives 104, so a
    // test can see which channel was asked.
    return info.value(item, channel * 100 + item);
}

int FakePhoneBox::QNV_SetDevCtrl(int channel, int ctrl, int value) {
    calls << QStringLiteral("SetDevCtrl %1 %2 %3").arg(channel).arg(ctrl).arg(value);
    return 1;
}

int FakePhoneBox::QNV_GetDevCtrl(int, int ctrl) { return ctrl == 30 ? offHook : 0; }

int FakePhoneBox::QNV_Event(int channel, int cmd, QObject *target, QByteArray *buffer) {
    if (cmd == 30) {
        m_targets.insert(channel, target);
        return 1;
    }
    if (cmd == 1 && buffer) {
        QQueue<QByteArray> &q = m_pending[channel];
        *buffer = q.isEmpty() ? QByteArray(kPhoneEventRecordSize, '\0') : q.dequeue();
        return 1;
    }
    return 0;
}

int FakePhoneBox::QNV_General(int, int cmd, int, int) { return cmd == 5 ? general5 : 0; }

int FakePhoneBox::QNV_Speech(int channel, int cmd, int, int) {
    calls << QStringLiteral("Speech %1 %2").arg(channel).arg(cmd);
    return 1;
}

int FakePhoneBox::QNV_RecordFile(int channel, int cmd, int handle, int, int) {
    calls << QStringLiteral("RecordFile %1 %2 %3").arg(channel).arg(cmd).arg(handle);
    return 1;
}
