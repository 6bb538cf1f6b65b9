#pragma once
// Holder of a window's one global instance that creates the window the first
// time it is used, so a routine that shows a shared window (a grey layer, a
// message box) works whether or not the start-up has created it yet.
// REGISTER_WINDOW(Class, instance) works on it as on a plain pointer.
template <class T>
class LazyWindow {
public:
    T *operator->() { return get(); }
    operator T *() { return get(); }
    T &operator*() { return *get(); }
    LazyWindow &operator=(T *w) {
        m_window = w;
        return *this;
    }
    // The window when it exists, without creating it.
    T *Existing() const { return m_window; }
    T *get() {
        if (!m_window) m_window = new T;
        return m_window;
    }

private:
    T *m_window = nullptr;
};
