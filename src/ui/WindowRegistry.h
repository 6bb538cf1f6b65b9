#pragma once
// Every window unit registers how its one global instance is created; the
// program entry creates them in the order of the window list.
#include <QStringList>

using WindowCreator = void (*)();
using WindowDestroyer = void (*)();

// Registers a creator (done by REGISTER_WINDOW in the window's unit) and the
// routine that closes and frees the instance and clears its global.
bool RegisterWindow(const char *className, WindowCreator create, WindowDestroyer destroy = nullptr);
// The creator of a class, or nullptr when the window does not exist.
WindowCreator FindWindowCreator(const QString &className);
// The window classes in their creation order.
const QStringList &WindowOrder();
// Every class with a creator: those of the creation order first, in that
// order, then the others by name.
QStringList RegisteredWindows();
// Creates every registered window not yet created, in order, stopping when the
// program is asked to terminate. `after` runs after each creation (splash).
void CreateRegisteredWindows(const QStringList &skip = {});

class QWidget;
// The created instance of a window class (nullptr when it does not exist yet).
void RegisterInstance(const char *className, QWidget *instance);
QWidget *FindWindowInstance(const QString &className);
// Creates the window of that class when it has a creator and returns it.
QWidget *EnsureWindow(const QString &className);
// Closes and frees the instance of a class and clears its global (nothing
// when none exists). A window registered without a destroyer is only closed.
void FreeWindow(const QString &className);
// Frees the instance and creates a new one (nullptr when the class has no
// creator): the back office docks a fresh instance each time it is shown.
QWidget *RecreateWindow(const QString &className);

// Takes the instance out of its global (a plain pointer or a LazyWindow)
// without creating it.
template <class T>
T *TakeWindowInstance(T *&p) {
    T *old = p;
    p = nullptr;
    return old;
}
template <class L>
auto TakeWindowInstance(L &lazy) -> decltype(lazy.Existing()) {
    auto *old = lazy.Existing();
    lazy = nullptr;
    return old;
}

// In the window's .cpp:  REGISTER_WINDOW(Tsl, sl)
// creates `sl = new Tsl;` once.
#define REGISTER_WINDOW(Class, instance)                                              \
    static const bool quilla_registered_##Class = RegisterWindow(                     \
        #Class,                                                                       \
        [] {                                                                          \
            if (!instance) instance = new Class;                                     \
            RegisterInstance(#Class, instance);                                      \
        },                                                                            \
        [] {                                                                          \
            Class *old = TakeWindowInstance(instance);                               \
            RegisterInstance(#Class, nullptr);                                       \
            if (old) {                                                               \
                old->close();                                                        \
                delete old;                                                          \
            }                                                                        \
        });
