#include "platform/CallerId.h"

#include <QCoreApplication>
#include <QtEndian>

#include "shared/Gbk.h"

bool DecodePhoneEvent(const QByteArray &record, PhoneEvent *event) {
    if (record.size() < 20) return false;
    const auto *p = reinterpret_cast<const uchar *>(record.constData());
    event->channel = qFromLittleEndian<quint16>(p + 2);
    event->type = qFromLittleEndian<quint32>(p + 4);
    event->result = qFromLittleEndian<quint32>(p + 12);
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
    const QByteArray text = gbk::Encode(event.data).left(kPhoneEventRecordSize - 21);
    record.replace(20, text.size(), text);
    return record;
}

namespace {
PhoneDevice *&Installed() {
    static PhoneDevice *device = nullptr;
    return device;
}
}  // namespace

PhoneDevice &CurrentPhoneDevice() {
    static NoPhoneDevice none;
    return Installed() ? *Installed() : none;
}

void SetPhoneDevice(PhoneDevice *device) { Installed() = device; }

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
    m_targets.clear();
    return 1;
}

int FakePhoneBox::QNV_DevInfo(int channel, int item) {
    if (item == 7) return m_open ? channels : 0;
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
