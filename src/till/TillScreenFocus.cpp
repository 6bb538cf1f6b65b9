#include "till/TillScreenFocus.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "till/SupermarketScreen.h"

namespace tillfocus {
namespace {

// A window of the program closing (a dialog or a window; not a tooltip, a
// popup list or the till screens themselves).
bool IsClosingWindow(QObject *o, QEvent *e) {
    if (e->type() != QEvent::Hide || !o->isWidgetType()) return false;
    auto *w = static_cast<QWidget *>(o);
    if (!w->isWindow()) return false;
    switch (w->windowType()) {
    case Qt::Dialog:
    case Qt::Window:
    case Qt::Sheet:
    case Qt::Tool:
        break;
    default:
        return false;  // tooltips, popups, the splash
    }
    return w != qt.Existing() && w != cs.Existing();
}

class ClosingWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override {
        if (IsClosingWindow(o, e) && !m_pending) {
            // after the closing has run its course (its grey layer, the
            // window behind it); several windows closing at once count once
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                ShowLoggedInUser();
                ReturnFocus();
            });
        }
        return false;
    }

private:
    bool m_pending = false;
};

QPointer<ClosingWatcher> &Watcher() {
    static QPointer<ClosingWatcher> w;
    return w;
}

bool Showing(const QWidget *w) { return w && w->isVisible() && !w->isMinimized(); }

}  // namespace

void Watch() {
    if (Watcher() || !qApp) return;
    Watcher() = new ClosingWatcher(qApp);
    qApp->installEventFilter(Watcher());
}

void ShowLoggedInUser() {
    const QString user = Session().UserName;
    if (Tqt *main = qt.Existing()) main->cashier->setText(user);
    if (Tcs *shop = cs.Existing()) shop->cashier->setText(user);
}

QWidget *ScreenToFocus() {
    QWidget *screen = nullptr;
    if (Tcs *shop = cs.Existing(); Showing(shop)) screen = shop;
    else if (Tqt *main = qt.Existing(); Showing(main)) screen = main;
    if (!screen) return nullptr;
    if (QApplication::activePopupWidget()) return nullptr;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != screen) return nullptr;
    return screen;
}

bool ReturnFocus() {
    QWidget *screen = ScreenToFocus();
    if (!screen) return false;
    QLineEdit *box = nullptr;
    if (screen == cs.Existing()) box = cs->codeBox;
    else if (screen == qt.Existing()) box = qt->codeBox;
    screen->activateWindow();
    if (box && box->isVisible()) {
        box->setFocus(Qt::OtherFocusReason);
        box->end(false);
    }
    return true;
}

}  // namespace tillfocus
