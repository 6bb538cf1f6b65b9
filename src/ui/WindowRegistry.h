#pragma once
// Every window unit registers how its one global instance is created; the
// program entry creates them in the order of the window list.
#include <QStringList>

using WindowCreator = void (*)();

// Registers a creator (done by REGISTER_WINDOW in the window's unit).
bool RegisterWindow(const char *className, WindowCreator create);
// The creator of a class, or nullptr when the window does not exist.
WindowCreator FindWindowCreator(const QString &className);
// The window classes in their creation order.
const QStringList &WindowOrder();
// Creates every registered window not yet created, in order, stopping when the
// program is asked to terminate. `after` runs after each creation (splash).
void CreateRegisteredWindows(const QStringList &skip = {});

class QWidget;
// The created instance of a window class (nullptr when it does not exist yet).
void RegisterInstance(const char *className, QWidget *instance);
QWidget *FindWindowInstance(const QString &className);
// Creates the window of that class when it has a creator and returns it.
QWidget *EnsureWindow(const QString &className);

// In the window's .cpp:  REGISTER_WINDOW(Tsl, sl)
// creates `sl = new Tsl;` once.
#define REGISTER_WINDOW(Class, instance)                                              \
    static const bool quilla_registered_##Class = RegisterWindow(#Class, [] {         \
        if (!instance) instance = new Class;                                         \
        RegisterInstance(#Class, instance);                                          \
    });
