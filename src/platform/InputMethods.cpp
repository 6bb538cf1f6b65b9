/*
 * Finds the input-method framework of the desktop session, fcitx5 or IBus, lists its engines under
 * Chinese names and switches between them over D-Bus. Detect asks for fcitx5 first, tries IBus
 * only when that is absent, and stores the result in one shared record; Activate looks names up in
 * that record, so it knows the methods as of the last Detect. UseTouchPanelFont stands apart: it
 * builds a private settings folder for IBus and changes this process's environment, so it has to
 * run before the IBus daemon is started from here.
 */
#include "platform/InputMethods.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. RunToEnd hands it to the child, which so inherits
// the environment.
extern char **environ;

// D-Bus structures carry their fields by position, without names, so the writing and the reading
// operator have to list them in the same order.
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

// The order has to match the structure fcitx5 sends in its AvailableInputMethods reply; a field
// moved or left out here would shift the ones after it.
const QDBusArgument &operator>>(const QDBusArgument &a, ime::FcitxInputMethod &v) {
    a.beginStructure();
    a >> v.uniqueName >> v.name >> v.nativeName >> v.icon >> v.label >> v.languageCode >> v.configurable;
    a.endStructure();
    return a;
}

namespace ime {

// Handed out by reference so that it can be changed at run time. The limit counts per call:
// FcitxMethods makes up to three calls and can take nearly 3 seconds at the default.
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
    // Without a session bus there is no interface object to ask. The question goes to the bus
    // itself and doesn't start fcitx5; a failed reply counts as not running.
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(kFcitxService).value();
}

// The Chinese names of the input methods a till meets, by the framework's
// own name of them: IBus and fcitx5 give their engines English names under
// an English locale ("Intelligent Pinyin", "Bopomofo").
const QHash<QString, QString> &ChineseNames() {
    // Keys have to be lower case, because ChineseName lowers the id before it looks here.
    static const QHash<QString, QString> names = {
        {QStringLiteral("libpinyin"), QStringLiteral("智能拼音")},
        {QStringLiteral("libbopomofo"), QStringLiteral("智能注音")},
        {QStringLiteral("pinyin"), QStringLiteral("拼音")},
        {QStringLiteral("shuangpin"), QStringLiteral("双拼")},
        {QStringLiteral("bopomofo"), QStringLiteral("注音")},
        {QStringLiteral("zhuyin"), QStringLiteral("注音")},
        {QStringLiteral("chewing"), QStringLiteral("新酷音")},
        {QStringLiteral("rime"), QStringLiteral("中州韵")},
        {QStringLiteral("googlepinyin"), QStringLiteral("谷歌拼音")},
        {QStringLiteral("sunpinyin"), QStringLiteral("Sun拼音")},
        {QStringLiteral("wbx"), QStringLiteral("五笔字型")},
        {QStringLiteral("wbpy"), QStringLiteral("五笔拼音")},
        {QStringLiteral("zhengma"), QStringLiteral("郑码")},
        {QStringLiteral("erbi"), QStringLiteral("二笔")},
        {QStringLiteral("cangjie"), QStringLiteral("仓颉")},
        {QStringLiteral("quick"), QStringLiteral("速成")},
    };
    return names;
}

bool HasChinese(const QString &text) {
    // One character from U+4E00 to U+9FFF is enough to take a name as Chinese.
    for (const QChar c : text)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
    return false;
}

}  // namespace

// Tries the exact id, then a shown name that already is Chinese, then a keyword in either, and
// last falls back to the shown name or the id. "libpinyin" thus gives "智能拼音" whatever the
// framework shows, and "table:cangjie5" gets "仓颉" by its keyword.
QString ChineseName(const QString &id, const QString &shown) {
    const QString known = ChineseNames().value(id.trimmed().toLower());
    if (!known.isEmpty()) return known;
    if (HasChinese(shown)) return shown;
    // by the kind of engine its name tells ("table:wubi-jidian86", "Cangjie 5")
    const QString both = (id + QLatin1Char(' ') + shown).toLower();
    // The first match wins, so the order counts: id "my-shuangpin" shown as "Double Pinyin"
    // contains two of the words and has to become "双拼".
    const struct {
        const char *word, *name;
    } kinds[] = {{"shuangpin", "双拼"}, {"pinyin", "拼音"},  {"bopomofo", "注音"}, {"zhuyin", "注音"},
                 {"wubi", "五笔"},      {"cangjie", "仓颉"}, {"chewing", "新酷音"}, {"erbi", "二笔"}};
    for (const auto &k : kinds)
        if (both.contains(QLatin1String(k.word))) return QString::fromUtf8(k.name);
    return shown.isEmpty() ? id : shown;
}

bool IsPinyin(const QString &name) {
    // "五笔拼音" contains the word but is a Wubi method, so it is kept out. "双拼" doesn't contain it
    // and doesn't count as pinyin either.
    return name.contains(QStringLiteral("拼音")) && !name.contains(QStringLiteral("五笔"));
}

QList<Method> PinyinFirst(QList<Method> methods) {
    // The stable sort keeps the framework's order within both groups: 五笔, 拼音, 仓颉, 智能拼音 becomes 拼音,
    // 智能拼音, 五笔, 仓颉.
    std::stable_sort(methods.begin(), methods.end(),
                     [](const Method &a, const Method &b) { return IsPinyin(a.name) && !IsPinyin(b.name); });
    return methods;
}

namespace {

// Lists the methods of the user's current group, not all that are installed. The first call only
// supplies readable names: if it fails, the ids take their place, while a failure of one of the
// other two calls gives an empty list.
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
    // The items are the second argument of the reply, so a shorter reply has to be turned away
    // before at(1).
    if (info.type() != QDBusMessage::ReplyMessage || info.arguments().size() < 2) return out;
    QList<FcitxGroupItem> items;
    info.arguments().at(1).value<QDBusArgument>() >> items;
    for (const FcitxGroupItem &item : items) {
        if (item.name.startsWith(QLatin1String("keyboard-"))) continue;  // a plain layout
        out << Method{ChineseName(item.name, names.value(item.name, item.name)), item.name};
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
        // The element is already taken off the array here, so skipping it can't stall the loop.
        if (desc.currentType() != QDBusArgument::StructureType) continue;
        QString type, name, longName, description, language;
        QVariantMap attachments;
        desc.beginStructure();
        // The fields come by position and only the first six are wanted. The loop below consumes
        // the rest, so that the structure is left at its end however many fields this IBus sends.
        desc >> type >> attachments >> name >> longName >> description >> language;
        while (!desc.atEnd()) desc.asVariant();
        desc.endStructure();
        // Leaves out plain keyboard layouts and engines for other languages; "zh", "zh_CN" and
        // "zh_TW" all pass the prefix test.
        if (name.startsWith(QLatin1String("xkb:")) || !language.startsWith(QLatin1String("zh"))) continue;
        out << Method{ChineseName(name, longName.isEmpty() ? name : longName), name};
    }
    engines.endArray();
    return out;
}

// IBus runs a bus of its own beside the session bus, so its address has to be found first. With no
// address the returned connection is unconnected, which Detect checks for.
QDBusConnection IBusBus() {
    const QString address = IBusAddress();
    if (address.isEmpty()) return QDBusConnection(QString());
    // Qt keeps connections by name: asking again under the same name returns the existing one
    // without looking at the address. That is why a dead one has to be dropped by name before the
    // second attempt.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("quilla-ibus"));
    if (!bus.isConnected()) {
        // A stale connection (IBus restarted): try once more.
        QDBusConnection::disconnectFromBus(QStringLiteral("quilla-ibus"));
        bus = QDBusConnection::connectToBus(address, QStringLiteral("quilla-ibus"));
    }
    return bus;
}

QString MachineId() {
    // The first file that can be opened decides; the second serves systems where only D-Bus has
    // written an id.
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) return QString::fromLatin1(f.readAll()).trimmed();
    }
    return QString();
}

}  // namespace

void RegisterDBusTypes() {
    // The static initialiser makes the registration run once, however often Detect is called. It
    // has to come before FcitxMethods, whose replies are unpacked into these types.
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
        // ":0.0" has its colon at position 0, so the host stays "unix" and the number is "0";
        // "till:10.0" gives host "till" and number "10". The screen after the dot is not part of
        // the file name.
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
    // With the equals sign in the prefix, a longer key that begins the same way doesn't match. The
    // value may hold further equals signs, as in "unix:path=/x,guid=1", since only the prefix is
    // cut off.
    const QByteArray prefix = key.toLatin1() + '=';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return QString::fromLocal8Bit(line.mid(prefix.size())).trimmed();
    return QString();
}

}  // namespace

QString IBusAddress() {
    // An address in the environment goes before the one in the file, which is then not read.
    const QString env = qEnvironmentVariable("IBUS_ADDRESS");
    if (!env.isEmpty()) return env;
    return AddressFileValue(QStringLiteral("IBUS_ADDRESS"));
}

// Looks only at the address file, not at the environment. The file can outlive its daemon, so an
// address in it is not enough and the process is checked too.
bool IBusServes() {
    if (AddressFileValue(QStringLiteral("IBUS_ADDRESS")).isEmpty()) return false;
    bool ok = false;
    const qint64 pid = AddressFileValue(QStringLiteral("IBUS_DAEMON_PID")).toLongLong(&ok);
    // Signal 0 delivers nothing; it only asks whether the process exists and may be signalled by
    // this user. A missing or unreadable number leaves ok false.
    return ok && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

Desktop Detect() {
    RegisterDBusTypes();
    Desktop d;
    if (FcitxRunning()) {
        d.framework = Framework::Fcitx5;
        d.methods = PinyinFirst(FcitxMethods());
    } else {
        QDBusConnection bus = IBusBus();
        if (bus.isConnected()) {
            // Set as soon as the bus answers, so a framework can be reported with an empty method
            // list.
            d.framework = Framework::IBus;
            d.methods = PinyinFirst(IBusMethods(bus));
        }
    }
    // Stored even when nothing was found, so that Activate doesn't go on using the methods of a
    // framework that has gone.
    Last() = d;
    return d;
}

bool Activate(const QString &name) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty()) return false;
    // As long as no framework is known, each call looks again, so an input method started after
    // the till is still picked up.
    if (Last().framework == Framework::None) Detect();
    const Desktop &d = Last();
    QString id;
    // The shown name and the framework's own id are both accepted: "智能拼音" and "libpinyin" lead to
    // the same engine.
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

QString TouchPanelFont() { return QStringLiteral("Noto Sans CJK SC 26"); }

namespace {

// Runs `program` with `args` and waits for its end (at most `waitMs`): true
// when it ended with status 0. No Qt event loop runs yet.
bool RunToEnd(const QString &program, const QStringList &args, int waitMs, QString *error) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *error = program + QStringLiteral(" is not installed");
        return false;
    }
    QList<QByteArray> argv8{QFile::encodeName(path)};
    for (const QString &a : args) argv8 << QFile::encodeName(a);
    // The pointers lead into the buffers of argv8, which must stay unchanged until the child is
    // started. The list has to end with a null pointer, and its first entry is the full path found
    // above.
    std::vector<char *> argv;
    for (QByteArray &a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        *error = program + QStringLiteral(" could not be started");
        return false;
    }
    int status = 0;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // Asking without blocking and sleeping 10 ms in between gives a wait with a time limit;
        // the calling thread is held meanwhile.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // A child that overruns the limit is killed and then waited for, so it leaves no zombie
        // and no longer writes when the caller goes on.
        if (done < 0 || deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            *error = program + QStringLiteral(" did not finish");
            return false;
        }
        QThread::msleep(10);
    }
    // The exit status means something only after a normal exit, so a child ended by a signal has
    // to be sorted out first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = program + QStringLiteral(" failed");
        return false;
    }
    return true;
}

// IBus's settings schema as installed (XDG data folders).
QString IBusSchemaFile() {
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
    // The folders are searched in their given order and the first schema found is taken.
    for (const QString &d : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString f = d + QStringLiteral("/glib-2.0/schemas/org.freedesktop.ibus.gschema.xml");
        if (QFile::exists(f)) return f;
    }
    return QString();
}

}  // namespace

QString UseTouchPanelFont() {
    // lives as long as the till, and the IBus it starts with it
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/quilla-ibus-XXXXXX"));
    if (!folder.isValid()) return QStringLiteral("no folder for the input method's settings");
    const QString schema = IBusSchemaFile();
    if (schema.isEmpty()) return QStringLiteral("IBus's settings schema is not installed");
    const QString copy = folder.filePath(QFileInfo(schema).fileName());
    // QFile::copy doesn't overwrite, so the copy made by an earlier call has to go first.
    QFile::remove(copy);
    if (!QFile::copy(schema, copy)) return QStringLiteral("IBus's settings schema could not be copied");
    QFile override(folder.filePath(QStringLiteral("quilla-till.gschema.override")));
    if (!override.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("the input method's settings could not be written");
    // An override file replaces the defaults of a schema compiled with it, which is why the schema
    // was copied beside it. A font the user has set for himself is not a default and still wins.
    override.write(QStringLiteral("[org.freedesktop.ibus.panel]\nuse-custom-font=true\ncustom-font='%1'\n")
                       .arg(TouchPanelFont())
                       .toUtf8());
    // Closing writes the buffered text out; glib-compile-schemas is another process and would
    // otherwise find the file empty.
    override.close();
    QString error;
    if (!RunToEnd(QStringLiteral("glib-compile-schemas"), {folder.path()}, 10000, &error)) return error;
    const QString before = qEnvironmentVariable("GSETTINGS_SCHEMA_DIR");
    const QString dirs = before.isEmpty() ? folder.path() : folder.path() + QLatin1Char(':') + before;
    // The folder goes in front because earlier ones take precedence: "/a" becomes "<folder>:/a". A
    // second call finds it already listed and leaves the variable alone. Processes started from
    // now on inherit the value; running ones don't see it.
    if (!before.split(QLatin1Char(':')).contains(folder.path())) qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(dirs));
    return QString();
}

QString FrameworkName(Framework f) {
    switch (f) {
    case Framework::Fcitx5: return QStringLiteral("fcitx5");
    case Framework::IBus: return QStringLiteral("IBus");
    // Framework::None ends here and gives an empty name.
    default: return QString();
    }
}

}  // namespace ime
