#include "platform/InputMethods.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QHash>
#include <signal.h>

QDBusArgument &operator<<(QDBusArgument &a, const ime::FcitxGroupItem &v) {
    a.beginStructure();
    a << v.name << v.layout;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, ime::FcitxGroupItem &v) {
    a.beginStructure();
    a >> v.name >> v.layout;
    a.endStructure();
    return a;
}

QDBusArgument &operator<<(QDBusArgument &a, const ime::FcitxInputMethod &v) {
    a.beginStructure();
    a << v.uniqueName << v.name << v.nativeName << v.icon << v.label << v.languageCode << v.configurable;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, ime::FcitxInputMethod &v) {
    a.beginStructure();
    a >> v.uniqueName >> v.name >> v.nativeName >> v.icon >> v.label >> v.languageCode >> v.configurable;
    a.endStructure();
    return a;
}

namespace ime {

int &CallTimeoutMs() {
    static int ms = 1000;
    return ms;
}

namespace {

const QString kFcitxService = QStringLiteral("org.fcitx.Fcitx5");
const QString kFcitxPath = QStringLiteral("/controller");
const QString kFcitxInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
const QString kIBusService = QStringLiteral("org.freedesktop.IBus");
const QString kIBusPath = QStringLiteral("/org/freedesktop/IBus");

// The last list, to switch by the shown name.
Desktop &Last() {
    static Desktop d;
    return d;
}

bool FcitxRunning() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(kFcitxService).value();
}

QList<Method> FcitxMethods() {
    QDBusInterface ctl(kFcitxService, kFcitxPath, kFcitxInterface, QDBusConnection::sessionBus());
    ctl.setTimeout(CallTimeoutMs());
    QHash<QString, QString> names;
    const QDBusReply<QList<FcitxInputMethod>> available = ctl.call(QStringLiteral("AvailableInputMethods"));
    if (available.isValid())
        for (const FcitxInputMethod &m : available.value()) names.insert(m.uniqueName, m.name.isEmpty() ? m.uniqueName : m.name);
    const QDBusReply<QString> group = ctl.call(QStringLiteral("CurrentInputMethodGroup"));
    QList<Method> out;
    if (!group.isValid()) return out;
    const QDBusMessage info = ctl.call(QStringLiteral("InputMethodGroupInfo"), group.value());
    if (info.type() != QDBusMessage::ReplyMessage || info.arguments().size() < 2) return out;
    QList<FcitxGroupItem> items;
    info.arguments().at(1).value<QDBusArgument>() >> items;
    for (const FcitxGroupItem &item : items) {
        if (item.name.startsWith(QLatin1String("keyboard-"))) continue;  // a plain layout
        out << Method{names.value(item.name, item.name), item.name};
    }
    return out;
}

QList<Method> IBusMethods(QDBusConnection bus) {
    QList<Method> out;
    QDBusInterface ibus(kIBusService, kIBusPath, kIBusService, bus);
    ibus.setTimeout(CallTimeoutMs());
    const QDBusMessage reply = ibus.call(QStringLiteral("ListEngines"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    // av of IBusEngineDesc: (s a{sv} name longname description language ...)
    const QDBusArgument engines = reply.arguments().at(0).value<QDBusArgument>();
    engines.beginArray();
    while (!engines.atEnd()) {
        QDBusVariant v;
        engines >> v;
        const QDBusArgument desc = v.variant().value<QDBusArgument>();
        if (desc.currentType() != QDBusArgument::StructureType) continue;
        QString type, name, longName, description, language;
        QVariantMap attachments;
        desc.beginStructure();
        desc >> type >> attachments >> name >> longName >> description >> language;
        while (!desc.atEnd()) desc.asVariant();
        desc.endStructure();
        if (name.startsWith(QLatin1String("xkb:")) || !language.startsWith(QLatin1String("zh"))) continue;
        out << Method{longName.isEmpty() ? name : longName, name};
    }
    engines.endArray();
    return out;
}

QDBusConnection IBusBus() {
    const QString address = IBusAddress();
    if (address.isEmpty()) return QDBusConnection(QString());
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("quilla-ibus"));
    if (!bus.isConnected()) {
        // A stale connection (IBus restarted): try once more.
        QDBusConnection::disconnectFromBus(QStringLiteral("quilla-ibus"));
        bus = QDBusConnection::connectToBus(address, QStringLiteral("quilla-ibus"));
    }
    return bus;
}

QString MachineId() {
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) return QString::fromLatin1(f.readAll()).trimmed();
    }
    return QString();
}

}  // namespace

void RegisterDBusTypes() {
    static const bool done = [] {
        qDBusRegisterMetaType<FcitxGroupItem>();
        qDBusRegisterMetaType<QList<FcitxGroupItem>>();
        qDBusRegisterMetaType<FcitxInputMethod>();
        qDBusRegisterMetaType<QList<FcitxInputMethod>>();
        return true;
    }();
    Q_UNUSED(done);
}

QString IBusAddressFile() {
    // ~/.config/ibus/bus/<machine id>-<host>-<display number>
    QString display = qEnvironmentVariable("DISPLAY");
    QString host = QStringLiteral("unix"), number = QStringLiteral("0");
    if (display.isEmpty()) {
        const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
        if (wayland.isEmpty()) return QString();
        number = QStringLiteral("unix-") + wayland;
    } else {
        const int colon = display.lastIndexOf(QLatin1Char(':'));
        if (colon > 0) host = display.left(colon);
        number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    return QStringLiteral("%1/ibus/bus/%2-%3-%4").arg(config, MachineId(), host, number);
}

namespace {

// A key of the address file ("IBUS_ADDRESS", "IBUS_DAEMON_PID").
QString AddressFileValue(const QString &key) {
    const QString path = IBusAddressFile();
    if (path.isEmpty()) return QString();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    const QByteArray prefix = key.toLatin1() + '=';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return QString::fromLocal8Bit(line.mid(prefix.size())).trimmed();
    return QString();
}

}  // namespace

QString IBusAddress() {
    const QString env = qEnvironmentVariable("IBUS_ADDRESS");
    if (!env.isEmpty()) return env;
    return AddressFileValue(QStringLiteral("IBUS_ADDRESS"));
}

bool IBusServes() {
    if (AddressFileValue(QStringLiteral("IBUS_ADDRESS")).isEmpty()) return false;
    bool ok = false;
    const qint64 pid = AddressFileValue(QStringLiteral("IBUS_DAEMON_PID")).toLongLong(&ok);
    return ok && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

Desktop Detect() {
    RegisterDBusTypes();
    Desktop d;
    if (FcitxRunning()) {
        d.framework = Framework::Fcitx5;
        d.methods = FcitxMethods();
    } else {
        QDBusConnection bus = IBusBus();
        if (bus.isConnected()) {
            d.framework = Framework::IBus;
            d.methods = IBusMethods(bus);
        }
    }
    Last() = d;
    return d;
}

bool Activate(const QString &name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return false;
    if (Last().framework == Framework::None) Detect();
    const Desktop &d = Last();
    QString id;
    for (const Method &m : d.methods)
        if (m.name == wanted || m.id == wanted) id = m.id;
    if (id.isEmpty()) return false;
    if (d.framework == Framework::Fcitx5) {
        QDBusInterface ctl(kFcitxService, kFcitxPath, kFcitxInterface, QDBusConnection::sessionBus());
        ctl.setTimeout(CallTimeoutMs());
        return ctl.call(QStringLiteral("SetCurrentIM"), id).type() == QDBusMessage::ReplyMessage;
    }
    if (d.framework == Framework::IBus) {
        QDBusInterface ibus(kIBusService, kIBusPath, kIBusService, IBusBus());
        ibus.setTimeout(CallTimeoutMs());
        return ibus.call(QStringLiteral("SetGlobalEngine"), id).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

QString FrameworkName(Framework f) {
    switch (f) {
    case Framework::Fcitx5: return QStringLiteral("fcitx5");
    case Framework::IBus: return QStringLiteral("IBus");
    default: return QString();
    }
}

}  // namespace ime
