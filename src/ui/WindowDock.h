#pragma once
// Windows of the registry that another window docks into one of its pages.
// A docked window lives in its page as a child widget, so it cannot show as
// a window of its own while it is there. Every other way to such a window
// shows it modally; the modal run (TForm::ShowModal) takes it out of its
// dock for the run, as the window it was built as, and gives it back
// afterwards. So a window shown over a grey layer is always a window on the
// screen, wherever it was docked before.
#include <QPointer>
#include <QStringList>
#include <functional>

class QWidget;

namespace windock {

// Docks `w` into `panel`: a scroll area fills the panel and holds the
// window, never smaller than its design size (a larger one scrolls). The
// window is shown there and remembers the panel as its dock.
void Dock(QWidget *w, QWidget *panel);
// The panel `w` is docked into now (nullptr when it stands on its own,
// also while it is out of its dock for a modal run).
QWidget *DockOf(const QWidget *w);
// The window classes docked somewhere now, for the log and tests.
QStringList DockedClasses();

// A docked window that closes itself in its page (its own ✕ or 退出) gives
// the page back: the window holding the dock is told (`leave`, set by that
// window; the back offices go back to their first page), and the window is
// shown in its page again, so the page is never left blank: at once when the
// page still stands, else the next time the page is chosen. A window closed
// with the window holding it is left closed.
void SetLeaveHandler(QWidget *host, std::function<void(QWidget *closed)> leave);
// Called by a window as it is hidden; it closed itself when it is hidden in
// its dock while the window holding it stays up.
void NoteHidden(QWidget *w);

// While it lives, a docked window stands on its own: a window again with the
// flags and size it was built with, centred on the screen, hidden until it
// is shown. When it ends the window goes back into its dock (when that still
// exists) and shows there again if it was shown there before. A window that
// is not docked is left as it is.
class Undocked {
public:
    explicit Undocked(QWidget *w);
    ~Undocked();
    Undocked(const Undocked &) = delete;
    Undocked &operator=(const Undocked &) = delete;
    bool Active() const { return m_active; }

private:
    QPointer<QWidget> m_w;
    QPointer<QWidget> m_panel;
    bool m_active = false;
    bool m_wasShown = false;
};

}  // namespace windock
