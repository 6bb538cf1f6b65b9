#pragma once
// The way to a window's one instance. The instance lives in the window
// registry; this accessor holds nothing and creates the window the first time
// it is used, so a routine that shows a shared window (a grey layer, a
// message box) works whether or not the start-up has created it yet.
//
//   inline constexpr LazyWindow<Tjz> jz{};   // in the window's header
//   jz->Show();                              // created on first use
//   if (jz) ...                              // exists already? (creates nothing)
#include <QObject>

#include "ui/WindowRegistry.h"

template <class T>
class LazyWindow {
public:
    constexpr LazyWindow() = default;
    T *operator->() const { return get(); }
    operator T *() const { return get(); }
    T &operator*() const { return *get(); }
    // Whether the window exists now.
    explicit operator bool() const { return Existing() != nullptr; }
    // The window when it exists, without creating it.
    T *Existing() const { return static_cast<T *>(FindWindowInstance(Name())); }
    // The window, created through its registered creator (or directly, for a
    // class without one) when it does not exist yet. Inside the window's own
    // constructor it is nullptr, as the instance does not exist yet.
    T *get() const {
        if (T *w = Existing()) return w;
        if (WindowUnderConstruction(Name())) return nullptr;
        if (FindWindowCreator(Name())) return static_cast<T *>(EnsureWindow(Name()));
        ConstructWindow(Name(), [] { return static_cast<QWidget *>(new T); });
        return Existing();
    }

private:
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value, "a window class needs Q_OBJECT: its class name is its key");
    static QString Name() { return QString::fromLatin1(T::staticMetaObject.className()); }
};
