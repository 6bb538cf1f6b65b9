#pragma once
// Every window unit registers how its one instance is created; the program
// entry creates them in the order of the window list. The instances live
// here, reached through each window's accessor (ui/LazyWindow.h).
#include <QStringList>

using WindowCreator = void (*)();
using WindowDestroyer = void (*)();

// Registers a creator (done by REGISTER_WINDOW in the window's unit) and the
// routine that closes and frees the instance.
bool RegisterWindow(const char *className, WindowCreator create, WindowDestroyer destroy = nullptr);
// The creator of a class, or nullptr when the window does not exist.
WindowCreator FindWindowCreator(const QString &className);
// The window classes in their creation order.
const QStringList &WindowOrder();
// Every class with a creator: those of the creation order first, in that
// order, then the others by name.
QStringList RegisteredWindows();
// Creates every registered window not yet created, in order, stopping when the
// program is asked to terminate. Windows named in `skip` are left out.
void CreateRegisteredWindows(const QStringList &skip = {});
// Creates the next window of the creation order from position *next on that
// is not yet created and not in `skip`, and moves *next past it; false when
// none is left.
bool CreateNextRegisteredWindow(const QStringList &skip, qsizetype *next);

class QWidget;
// The created instance of a window class (nullptr when it does not exist yet).
void RegisterInstance(const char *className, QWidget *instance);
QWidget *FindWindowInstance(const QString &className);
// Creates the window of that class when it has a creator and returns it.
QWidget *EnsureWindow(const QString &className);
// Closes and frees the instance of a class (nothing when none exists). A
// window registered without a destroyer is only closed.
void FreeWindow(const QString &className);
// Frees the instance and creates a new one (nullptr when the class has no
// creator): the back office docks a fresh instance each time it is shown.
QWidget *RecreateWindow(const QString &className);

// Whether a window of that class is being constructed now.
bool WindowUnderConstruction(const QString &className);
// Constructs a window with `make` and registers it as the instance of its
// class; while it is being constructed the class has no instance.
QWidget *ConstructWindow(const QString &className, QWidget *(*make)());

// In the window's .cpp:  REGISTER_WINDOW(Tsl)
// creates the one instance of Tsl when it is first asked for.
#define REGISTER_WINDOW(Class)                                                                  \
    static const bool quilla_registered_##Class = RegisterWindow(                               \
        #Class,                                                                                 \
        [] {                                                                                    \
            if (!FindWindowInstance(QStringLiteral(#Class)))                                    \
                ConstructWindow(QStringLiteral(#Class), [] { return static_cast<QWidget *>(new Class); }); \
        },                                                                                      \
        [] {                                                                                    \
            QWidget *old = FindWindowInstance(QStringLiteral(#Class));                          \
            RegisterInstance(#Class, nullptr);                                                  \
            if (old) {                                                                          \
                old->close();                                                                   \
                delete old;                                                                     \
            }                                                                                   \
        });
