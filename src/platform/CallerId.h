#pragma once
// The caller-ID telephone box. A box plugged into the computer reports the
// events of its telephone channels (handset lifted, ringing, the caller's
// number...) through nine calls named after its vendor library. Our layer:
// `PhoneDevice` is those calls; `CurrentPhoneDevice()` is the box of this
// computer: a caller-ID modem on the serial or USB-serial port chosen in the
// device settings (`ModemPhoneDevice`), unless a test installs a
// `FakePhoneBox`. A registered window receives `PhoneEventMessage` (posted,
// so on the user-interface thread) and fetches the event record with
// QNV_Event(channel, 1, ..., buffer).
#include <QByteArray>
#include <QEvent>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QStringList>

class QObject;

// The window message of a box event (user message base + 2000).
inline constexpr int kPhoneEventMessage = 0x0BD0;

class PhoneEventMessage : public QEvent {
public:
    explicit PhoneEventMessage(int channel) : QEvent(static_cast<QEvent::Type>(kPhoneEventMessage)), channel(channel) {}
    int channel;
};

// One event record as the box hands it over: channel (u16) at byte 2, type
// (u32) at 4, result (u32) at 12, from 20 a 600-byte GBK text ending at its
// first NUL.
struct PhoneEvent {
    int channel = 0;
    quint32 type = 0;
    quint32 result = 0;
    QString data;
};
inline constexpr int kPhoneEventRecordSize = 620;
// False when the record is shorter than its fixed head (20 bytes); a text
// cut short ends where the bytes end.
bool DecodePhoneEvent(const QByteArray &record, PhoneEvent *event);
QByteArray EncodePhoneEvent(const PhoneEvent &event);

// Event type of a caller-ID detail the modem reports besides the number (the
// call's date and time, the caller's name); its data is the text to log.
inline constexpr quint32 kCallerDetailEvent = 40;

class PhoneDevice {
public:
    virtual ~PhoneDevice() = default;
    // Why the last QNV_OpenDevice failed, in the shop's words (empty: unknown).
    virtual QString FailureReason() const { return QString(); }
    virtual int QNV_OpenDevice(int type, int value, int flags) = 0;  // below 1: failure
    virtual int QNV_CloseDevice(int channel, int value) = 0;         // 255: every channel
    virtual int QNV_DevInfo(int channel, int item) = 0;
    virtual int QNV_SetDevCtrl(int channel, int ctrl, int value) = 0;
    virtual int QNV_GetDevCtrl(int channel, int ctrl) = 0;
    // cmd 30: post the channel's events to `target` as PhoneEventMessage;
    // cmd 1: copy the channel's oldest pending record into `buffer`.
    virtual int QNV_Event(int channel, int cmd, QObject *target, QByteArray *buffer) = 0;
    virtual int QNV_General(int channel, int cmd, int a, int b) = 0;
    virtual int QNV_Speech(int channel, int cmd, int a, int b) = 0;
    virtual int QNV_RecordFile(int channel, int cmd, int handle, int a, int b) = 0;
};

// The caller-ID port of this computer: [szqt] ldxsck of set.ini, "无来电显示"
// (none, also when missing), a COM number "1" to "16" (/dev/ttyS<n-1>, or
// $QUILLA_COMn) or a USB-serial device ("/dev/ttyUSB0", "/dev/ttyACM0").
inline const QString kNoCallerIdPort = QStringLiteral("无来电显示");
QString CallerIdPortSetting();
// The device path of a port setting; empty for none or a path that is not a
// serial device (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*).
QString CallerIdDevicePath(const QString &setting);
// The USB-serial devices present (/dev/ttyUSB*, /dev/ttyACM*), sorted.
QStringList UsbSerialPorts();

// A caller-ID modem on a serial port: one telephone line (channel 0).
// Opening sends AT+VCID=1 (AT#CID=1 when the modem refuses it); its report
// lines become events: RING the ringing (3, data "0"), NMBR the caller's
// number (4), DATE and TIME the call's time and NAME the caller's name
// (kCallerDetailEvent). Lines arrive through the event loop.
class ModemPhoneDevice : public PhoneDevice {
public:
    ModemPhoneDevice();
    ~ModemPhoneDevice() override;
    // The port to open; empty: the setting of set.ini at each opening.
    QString portPath;
    // How long opening waits for each answer of the modem.
    int answerMs = 1500;

    QString FailureReason() const override { return m_failure; }
    int QNV_OpenDevice(int type, int value, int flags) override;
    int QNV_CloseDevice(int channel, int value) override;
    int QNV_DevInfo(int channel, int item) override;
    int QNV_SetDevCtrl(int, int, int) override { return 1; }
    int QNV_GetDevCtrl(int, int) override { return 0; }
    int QNV_Event(int channel, int cmd, QObject *target, QByteArray *buffer) override;
    // No soft hang-up on a modem: the handset on the line is the shop's own.
    int QNV_General(int, int cmd, int, int) override { return cmd == 5 ? 1 : 0; }
    int QNV_Speech(int, int, int, int) override { return 0; }
    int QNV_RecordFile(int, int, int, int, int) override { return 0; }

    // Turns one report line of the modem into events (tests feed lines here).
    void HandleLine(const QByteArray &line);

private:
    bool Command(const QByteArray &command);
    void ReadAvailable();
    void Emit(quint32 type, const QString &data);
    int m_fd = -1;
    class QSocketNotifier *m_notifier = nullptr;
    QPointer<QObject> m_target;
    QQueue<QByteArray> m_pending;
    QByteArray m_partial;
    QString m_date, m_failure;
};

// The device the windows use; `device` replaces it (nullptr: back to the modem).
PhoneDevice &CurrentPhoneDevice();
void SetPhoneDevice(PhoneDevice *device);

// A box for tests: `channels` channels, answers set per item, events fed by
// Deliver and posted to the registered window like the real box would.
class FakePhoneBox : public PhoneDevice {
public:
    explicit FakePhoneBox(int channels = 2) : channels(channels) {}
    int channels;
    bool opens = true;
    QMap<int, int> info;          // QNV_DevInfo item -> answer (item 7: channels)
    int general5 = 1;             // QNV_General(ch, 5, ...)
    int offHook = 0;              // QNV_GetDevCtrl(ch, 30)
    QStringList calls;            // "SetDevCtrl 0 2 0", "Speech 0 2", "RecordFile 0 9 3"...

    // Queues a record for `event.channel` and posts its message.
    void Deliver(const PhoneEvent &event);

    int QNV_OpenDevice(int, int, int) override;
    int QNV_CloseDevice(int channel, int value) override;
    int QNV_DevInfo(int channel, int item) override;
    int QNV_SetDevCtrl(int channel, int ctrl, int value) override;
    int QNV_GetDevCtrl(int channel, int ctrl) override;
    int QNV_Event(int channel, int cmd, QObject *target, QByteArray *buffer) override;
    int QNV_General(int channel, int cmd, int a, int b) override;
    int QNV_Speech(int channel, int cmd, int a, int b) override;
    int QNV_RecordFile(int channel, int cmd, int handle, int a, int b) override;

private:
    bool m_open = false;
    QHash<int, QPointer<QObject>> m_targets;
    QHash<int, QQueue<QByteArray>> m_pending;
};
