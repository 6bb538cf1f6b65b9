/*
 * Keeps, by class name, how a window is created, how it is freed and its one instance, and hands
 * windows out on request or in a fixed start order. RegisterWindow fills the creator and destroyer
 * maps during static initialisation. The creators run later and, through ConstructWindow, store
 * their result with RegisterInstance. Look-ups, creation and freeing all go by that instance map,
 * and nothing here takes a lock.
 */
#include "ui/WindowRegistry.h"

#include <QHash>
#include <QSet>

#include <QWidget>

#include "platform/Application.h"

namespace {
// Made at the first call, so other units can register from their static initialisers in whatever
// order these run.
QHash<QString, WindowCreator> &Registry() {
    static QHash<QString, WindowCreator> r;
    return r;
}
QHash<QString, WindowDestroyer> &Destroyers() {
    static QHash<QString, WindowDestroyer> r;
    return r;
}
QHash<QString, QWidget *> &Instances() {
    static QHash<QString, QWidget *> r;
    return r;
}
QSet<QString> &UnderConstruction() {
    static QSet<QString> r;
    return r;
}
}  // namespace

bool WindowUnderConstruction(const QString &className) { return UnderConstruction().contains(className); }

// The name stays in the set for the whole of make(), so a request for the same class from inside
// its constructor gets nullptr instead of a second construction. An exception takes it out too,
// otherwise the class could not be constructed again.
QWidget *ConstructWindow(const QString &className, QWidget *(*make)()) {
    if (WindowUnderConstruction(className)) return nullptr;
    UnderConstruction().insert(className);
    QWidget *w = nullptr;
    try {
        w = make();
    } catch (...) {
        UnderConstruction().remove(className);
        throw;
    }
    UnderConstruction().remove(className);
    RegisterInstance(className.toLatin1().constData(), w);
    return w;
}

void RegisterInstance(const char *className, QWidget *instance) {
    if (instance) Instances().insert(QString::fromLatin1(className), instance);
    else Instances().remove(QString::fromLatin1(className));
}

QWidget *FindWindowInstance(const QString &className) { return Instances().value(className, nullptr); }

QWidget *EnsureWindow(const QString &className) {
    if (QWidget *w = FindWindowInstance(className)) return w;
    if (WindowCreator c = FindWindowCreator(className)) c();
    return FindWindowInstance(className);
}

bool RegisterWindow(const char *className, WindowCreator create, WindowDestroyer destroy) {
    Registry().insert(QString::fromLatin1(className), create);
    if (destroy) Destroyers().insert(QString::fromLatin1(className), destroy);
    else Destroyers().remove(QString::fromLatin1(className));
    return true;
}

void FreeWindow(const QString &className) {
    if (WindowDestroyer d = Destroyers().value(className, nullptr)) {
        d();
        return;
    }
    if (QWidget *w = FindWindowInstance(className)) w->close();
}

QWidget *RecreateWindow(const QString &className) {
    // Freed first, because a creator made by REGISTER_WINDOW does nothing while an instance is
    // registered.
    FreeWindow(className);
    WindowCreator c = FindWindowCreator(className);
    if (!c) return nullptr;
    c();
    return FindWindowInstance(className);
}

WindowCreator FindWindowCreator(const QString &className) { return Registry().value(className, nullptr); }

const QStringList &WindowOrder() {
    static const QStringList order = QStringLiteral(
        "Tqt Tcs Tyyfx Tyyfx2 Tths Tszdhyh Tzkts Tzktzd Tzctc Tzczt THelpCenter Tsplash Tuddata Tszindex Timechoose "
        "Tszcp Tszcpbm Tszcpw Tszzfsm Tsztcdp Tjgzd Tzk Tsl Tszcpjt Tszxt Tgdj Tzf Tszzx Tszzcp Tszbm Tszzf Tgg Tgg2 "
        "Tggzf Tszuser Tszpassword Tjz Tszzffs Tdl2 Twmxx Tprn Tszqt Tsztc Ttaocan Tzdcx Ttc Tyybbzx TMsgBox1 TMsgBox2 "
        "Thyks Tszhyk Tszhykdj Tszhykcz TInputBox Tszjfdh Thyk Tczsp TLockM Trcsz TrcszAdd Tszjxc Tkrk TksTh TksCl "
        "TksPd Tgq TGnIndex Tyybb2 Tdl TfpggN Tszth Tszthqu Tjgzd2 Tzkt TDataClear Tyxsz TPhoneCall TDataUp TWPay "
        "Tyybbt Tszzcp2 Tlead TWPayCd Thykczgz TksPds Tzksz Tbackground Tszz Tbackground2 Tsztjbm Tszdy2 Tgqts Thyks2 "
        "Tszmj Tszxt2 Tbackground3 Tsjgl Tszpcn")
                                           .split(QLatin1Char(' '));
    return order;
}

QStringList RegisteredWindows() {
    QStringList out;
    for (const QString &name : WindowOrder())
        if (Registry().contains(name)) out << name;
    QStringList rest;
    for (auto it = Registry().cbegin(); it != Registry().cend(); ++it)
        if (!out.contains(it.key())) rest << it.key();
    // A hash has no stable order, so names outside the start list are sorted to give a repeatable
    // result.
    rest.sort();
    return out + rest;
}

bool CreateNextRegisteredWindow(const QStringList &skip, qsizetype *next) {
    const QStringList &order = WindowOrder();
    while (*next < order.size()) {
        // The position moves on before the name is tested, so a skipped, existing or creatorless
        // window is not looked at again by the next call.
        const QString &name = order[(*next)++];
        if (skip.contains(name) || FindWindowInstance(name)) continue;
        if (WindowCreator c = FindWindowCreator(name)) {
            c();
            return true;
        }
    }
    return false;
}

void CreateRegisteredWindows(const QStringList &skip) {
    qsizetype next = 0;
    while (CreateNextRegisteredWindow(skip, &next))
        if (app::Terminated()) return;
}
