#include "ui/TimedBoxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/Modal.h"
#include "shared/Clock.h"

namespace {

QTimer *g_timer = nullptr;
int g_timeout = 0;
qint64 g_start = 0;
bool g_countdown = false;
bool g_looked = false;            // the first tick has looked for the window
QPointer<QWidget> g_watched;
bool g_watching = false;          // a window is watched (g_watched may have died)
QString g_savedTitle;
int g_lastSeconds = 0;
// Top-level windows on screen when the timeout was armed. Qt keeps hidden
// windows (the shared boxes) alive between uses, so a window counts as new
// when it was not showing at the arming.
QList<QWidget *> g_before;

// Milliseconds of the program's clock (the test clock when it is fixed).
qint64 TickCount() {
    if (qclock::IsFixed()) return qclock::Now().toMSecsSinceEpoch();
    static QElapsedTimer t;
    if (!t.isValid()) t.start();
    return t.elapsed();
}

// A window under another modal window cannot take input: it counts as disabled.
bool UsableWindow(QWidget *w) {
    if (!w || !w->isVisible() || !w->isEnabled()) return false;
    QWidget *modalTop = QApplication::activeModalWidget();
    return !modalTop || modalTop == w;
}

// A dialog or window shown since the arming that has not become active yet.
bool NewWindowComing() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if ((type == Qt::Dialog || type == Qt::Window) && w->isVisible() && !g_before.contains(w) &&
            w != QApplication::activeWindow())
            return true;
    }
    return false;
}

}  // namespace

void CancelDialogTimeout() {
    if (g_watching && g_watched) g_watched->setWindowTitle(g_savedTitle);
    if (g_timer) {
        g_timer->stop();
        g_timer->deleteLater();  // may be running its own tick
        g_timer = nullptr;
    }
    g_before.clear();
    g_watched = nullptr;
    g_watching = false;
    g_looked = false;
    g_timeout = 0;
}

void ArmDialogTimeout(int milliseconds, bool countdown) {
    CancelDialogTimeout();
    g_before.clear();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible()) g_before << w;
    if (!g_timer) {
        g_timer = new QTimer(qApp);
        g_timer->setInterval(100);
        QObject::connect(g_timer, &QTimer::timeout, [] { DialogTimeoutTick(); });
        g_timer->start();
    }
    g_start = TickCount();
    g_countdown = countdown;
    g_timeout = milliseconds;
}

void DialogTimeoutTick() {
    if (!g_timer) return;
    if (!g_watching && !g_looked) {
        g_looked = true;
        QWidget *active = QApplication::activeWindow();
        QWidget *found = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == active && UsableWindow(w) && !g_before.contains(w)) found = w;
        }
        if (!found) {
            // A box already on screen may not be active yet (the window
            // manager activates it a moment after it shows): look again at
            // the next tick, for as long as the box's own time.
            if (NewWindowComing() && TickCount() - g_start < g_timeout) {
                g_looked = false;
                return;
            }
            CancelDialogTimeout();
            return;
        }
        g_watched = found;
        g_watching = true;
        g_start = TickCount();
        g_savedTitle = found->windowTitle().left(500);
        g_lastSeconds = 0;
    }
    if (!g_watching) return;
    if (!UsableWindow(g_watched)) {
        CancelDialogTimeout();
        return;
    }
    const qint64 remaining = g_timeout - (TickCount() - g_start) - 1;
    if (remaining <= 0) {
        QMetaObject::invokeMethod(g_watched.data(), "close", Qt::QueuedConnection);
        CancelDialogTimeout();
        return;
    }
    if (g_countdown) {
        const int seconds = static_cast<int>((remaining + 1000) / 1000);
        if (seconds != g_lastSeconds) {
            g_watched->setWindowTitle(QStringLiteral("(%1)  %2").arg(seconds).arg(g_savedTitle));
            g_lastSeconds = seconds;
        }
    }
}

bool DialogTimeoutArmed() { return g_timer != nullptr; }
QWidget *DialogTimeoutWindow() { return g_watching ? g_watched.data() : nullptr; }

void TimedInfoBox(const QString &text, int milliseconds, QWidget *owner) {
    ArmDialogTimeout(milliseconds, true);
    InfoBox(text, owner);
}
