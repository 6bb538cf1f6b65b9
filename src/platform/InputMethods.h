#pragma once
// The desktop's input methods, listed and switched over D-Bus: fcitx5 (its
// controller on the session bus) or IBus (its own bus, found through
// $IBUS_ADDRESS or the address file under ~/.config/ibus/bus). Plain
// keyboard layouts are not input methods here. Every call waits at most a
// second for the framework, so a hung framework cannot freeze the till.
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace ime {

enum class Framework { None, Fcitx5, IBus };

struct Method {
    QString name;  // as the chooser shows it
    QString id;    // the framework's own name of it
};

struct Desktop {
    Framework framework = Framework::None;
    QList<Method> methods;
};

// The running framework and its input methods (fcitx5 first), each named in
// Chinese, pinyin first and the others in the framework's order.
Desktop Detect();
// The Chinese name of an input method: a known one by its id (libpinyin
// 智能拼音, libbopomofo 智能注音, pinyin 拼音, wbx 五笔字型...), else the
// name it shows when that is Chinese, else by the kind its name tells
// ("Cangjie 5" 仓颉), else that name.
QString ChineseName(const QString &id, const QString &shown);
// Pinyin input methods (by their Chinese name) first, the others after them
// in the order given.
bool IsPinyin(const QString &name);
QList<Method> PinyinFirst(QList<Method> methods);
// Switches to the input method shown as `name` (or with that id).
bool Activate(const QString &name);
// "fcitx5", "IBus" or empty.
QString FrameworkName(Framework f);
// How long a call to the framework waits for its answer: a second, so that a
// framework that hangs never holds the till (tests set it).
int &CallTimeoutMs();

// The IBus bus address: $IBUS_ADDRESS, else the IBUS_ADDRESS line of the
// address file of this machine and display (empty when there is none).
QString IBusAddress();
// The address file IBus writes for this display and user (empty without a
// display), and whether the daemon it names runs.
QString IBusAddressFile();
bool IBusServes();

// The candidate window of an IBus the till starts for itself: its words in
// a font of the touch size (a candidate row at least as high as the touch
// size), through IBus's own panel settings. The panel's schema is given
// this font as its default in a folder of the till's, and the settings
// schemas are looked for there first (GSETTINGS_SCHEMA_DIR) by the programs
// the till starts from then on. A desktop's own IBus, started before, reads
// none of it; nothing is written to a user's settings. Before the daemon
// starts; returns why not (empty when done).
QString UseTouchPanelFont();
// The font it gives ("Noto Sans CJK SC 26"), as IBus names fonts.
QString TouchPanelFont();

// fcitx5's D-Bus records: an entry of an input-method group (a(ss)) and an
// available input method (a(ssssssb)).
struct FcitxGroupItem {
    QString name, layout;
};
struct FcitxInputMethod {
    QString uniqueName, name, nativeName, icon, label, languageCode;
    bool configurable = false;
};
// Registers the records with Qt D-Bus (done by Detect; tests call it too).
void RegisterDBusTypes();

}  // namespace ime

Q_DECLARE_METATYPE(ime::FcitxGroupItem)
Q_DECLARE_METATYPE(ime::FcitxInputMethod)

QDBusArgument &operator<<(QDBusArgument &a, const ime::FcitxGroupItem &v);
const QDBusArgument &operator>>(const QDBusArgument &a, ime::FcitxGroupItem &v);
QDBusArgument &operator<<(QDBusArgument &a, const ime::FcitxInputMethod &v);
const QDBusArgument &operator>>(const QDBusArgument &a, ime::FcitxInputMethod &v);
