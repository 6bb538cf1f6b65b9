#include "ui/TouchKeyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>

#include "platform/TouchKeyboard.h"

namespace touchkb {
namespace {

const char kOwnKeypad[] = "quillaOwnKeypad";

OnboardWindow *g_keyboard = nullptr;

bool HoldsOwnKeypad(const QWidget *window) {
    if (window->property(kOwnKeypad).toBool()) return true;
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(),
                       [](const QWidget *c) { return c->property(kOwnKeypad).toBool(); });
}

QRect GlobalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

}  // namespace

bool TakesText(const QWidget *w) {
    if (!w || !w->isEnabled()) return false;
    if (auto *e = qobject_cast<const QLineEdit *>(w)) return !e->isReadOnly();
    if (auto *e = qobject_cast<const QTextEdit *>(w)) return !e->isReadOnly();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w)) return !e->isReadOnly();
    if (auto *e = qobject_cast<const QAbstractSpinBox *>(w)) return !e->isReadOnly();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->isEditable() && c->lineEdit() && !c->lineEdit()->isReadOnly();
    return false;
}

void MarkOwnKeypad(QWidget *keypadParent) {
    if (keypadParent) keypadParent->setProperty(kOwnKeypad, true);
}

bool ServedByOwnKeypad(const QWidget *box) {
    return box && !box->testAttribute(Qt::WA_InputMethodEnabled) && HoldsOwnKeypad(box->window());
}

bool AsksForKeyboard(const QWidget *w) { return TakesText(w) && !ServedByOwnKeypad(w); }

int KeyboardHeight(const QRect &screen) { return std::clamp(screen.height() * 2 / 5, 260, 420); }

QRect Placement(const QRect &screen, const QRect &box, int height) {
    const QRect bottom(screen.left(), screen.bottom() - height + 1, screen.width(), height);
    if (!box.intersects(bottom)) return bottom;
    return QRect(screen.left(), screen.top(), screen.width(), height);
}

// ---------------------------------------------------------------- Follower

Follower::Follower(View *view, QObject *parent) : QObject(parent), m_view(view) {
    connect(qApp, &QApplication::focusChanged, this, [this] { Schedule(); });
    qApp->installEventFilter(this);
}

Follower::~Follower() {
    if (qApp) qApp->removeEventFilter(this);
}

void Follower::Schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        Update();
    });
}

bool Follower::eventFilter(QObject *watched, QEvent *event) {
    if (!watched->isWidgetType()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (m_view->Covers(at)) return false;
        QWidget *box = QApplication::focusWidget();
        // a tap in the box brings the keyboard back, a tap elsewhere puts it away
        m_dismissed = !(box && GlobalRect(box).contains(at));
        Schedule();
    } else if (event->type() == QEvent::Show && static_cast<QWidget *>(watched)->isWindow()) {
        Schedule();  // a window shown over the keyboard: raise it again
    }
    return false;
}

void Follower::Update() {
    QWidget *box = QApplication::focusWidget();
    if (box != m_box) {
        m_box = box;
        m_dismissed = false;
    }
    if (box && box->isVisible() && !m_dismissed && AsksForKeyboard(box)) {
        const QScreen *screen = box->screen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
        m_where = Placement(area, GlobalRect(box), KeyboardHeight(area));
        m_view->ShowAt(m_where);
        m_shown = true;
    } else if (m_shown) {
        m_view->Hide();
        m_shown = false;
    }
}

// ---------------------------------------------------------------- OnboardWindow

namespace {

xcb_connection_t *X() {
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// A property of a window as bytes (empty when it has none).
QByteArray Property(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 256), nullptr);
    QByteArray out;
    if (r) out = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
    return out;
}

}  // namespace

OnboardWindow::OnboardWindow() {
    // onboard's own warnings go to the till's log
    m_onboard.setProcessChannelMode(QProcess::ForwardedChannels);
    m_onboard.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&m_onboard, &QProcess::finished, this, [this](int code) {
        qWarning("the on-screen keyboard (onboard) ended (exit status %d)", code);
        m_window = 0;
    });
}

OnboardWindow::~OnboardWindow() {
    if (qApp) qApp->removeNativeEventFilter(this);
    m_onboard.disconnect(this);
    if (m_onboard.state() != QProcess::NotRunning) {
        m_onboard.terminate();
        if (!m_onboard.waitForFinished(3000)) m_onboard.kill();
    }
}

bool OnboardWindow::Start() {
    if (!X() || !m_settings.isValid()) return false;
    const QString folder = m_settings.path() + QStringLiteral("/onboard");
    QDir().mkpath(folder);
    QFile defaults(folder + QStringLiteral("/onboard-defaults.conf"));
    if (!defaults.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // onboard shows at its own size before the till places it: the size the
    // till gives it at the bottom of the screen, so its keys are laid out for it
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    defaults.write(OnboardDefaults(Placement(area, QRect(), KeyboardHeight(area))).toUtf8());
    defaults.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : OnboardEnvironment(m_settings.path()))
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    m_onboard.setProcessEnvironment(env);
    m_onboard.start(OnboardProgram(), OnboardArguments());
    if (!m_onboard.waitForStarted(10000)) return false;
    Find();
    return true;
}

// onboard's keyboard window: a window of the root named "Onboard" whose
// process is ours. Looked for until onboard has made it.
void OnboardWindow::Find() {
    xcb_connection_t *c = X();
    if (!c || m_onboard.state() != QProcess::Running) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
    const quint32 pid = quint32(m_onboard.processId());
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && !m_window; ++i) {
            const QByteArray p = Property(c, children[i], pidAtom, XCB_ATOM_CARDINAL);
            if (p.size() != 4 || *reinterpret_cast<const quint32 *>(p.constData()) != pid) continue;
            if (Property(c, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) != "Onboard") continue;
            m_window = children[i];
        }
        free(tree);
    }
    if (m_window) {
        // onboard's moves and maps of its window come to the till too
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_window, XCB_CW_EVENT_MASK, &mask);
        if (xcb_get_window_attributes_reply_t *a =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, m_window), nullptr)) {
            m_mapped = a->map_state != XCB_MAP_STATE_UNMAPPED;
            free(a);
        }
        qApp->installNativeEventFilter(this);
        Call(m_shown ? "Show" : "Hide");
        Place();
    } else if (++m_tries < 300) {
        QTimer::singleShot(100, this, [this] { Find(); });
    } else {
        qWarning("the on-screen keyboard (onboard) showed no window");
    }
}

void OnboardWindow::Call(const char *method) {
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.onboard.Onboard"), QStringLiteral("/org/onboard/Onboard/Keyboard"),
        QStringLiteral("org.onboard.Onboard.Keyboard"), QString::fromLatin1(method));
    QDBusConnection::sessionBus().call(m, QDBus::NoBlock);
}

// Where the till wants it, above every other window.
void OnboardWindow::Place() {
    xcb_connection_t *c = X();
    if (!c || !m_window || !m_shown) return;
    const uint32_t values[] = {uint32_t(m_where.x()), uint32_t(m_where.y()), uint32_t(m_where.width()),
                               uint32_t(m_where.height()), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, m_window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_flush(c);
}

bool OnboardWindow::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (!m_window || eventType != "xcb_generic_event_t") return false;
    const auto *e = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t type = e->response_type & 0x7f;
    if (type == XCB_MAP_NOTIFY && reinterpret_cast<const xcb_map_notify_event_t *>(e)->window == m_window) {
        m_mapped = true;
        if (m_shown) QTimer::singleShot(0, this, [this] { Place(); });
    } else if (type == XCB_UNMAP_NOTIFY && reinterpret_cast<const xcb_unmap_notify_event_t *>(e)->window == m_window) {
        m_mapped = false;  // hidden, by the till or by onboard's own key
    } else if (type == XCB_CONFIGURE_NOTIFY) {
        const auto *ce = reinterpret_cast<const xcb_configure_notify_event_t *>(e);
        if (ce->window == m_window && m_shown && QRect(ce->x, ce->y, ce->width, ce->height) != m_where)
            QTimer::singleShot(0, this, [this] { Place(); });
    }
    return false;
}

void OnboardWindow::ShowAt(const QRect &where) {
    m_shown = true;
    m_where = where;
    if (!m_window) return;
    Call("Show");  // also after onboard's own key has hidden it
    Place();
}

void OnboardWindow::Hide() {
    m_shown = false;
    if (m_window) Call("Hide");
}

bool OnboardWindow::Covers(const QPoint &global) const { return m_shown && m_mapped && m_where.contains(global); }

void StartIfWanted(bool wanted) {
    if (!wanted || g_keyboard) return;
    g_keyboard = new OnboardWindow;
    if (!g_keyboard->Start()) {
        qWarning("the on-screen keyboard (%s) could not be started", qUtf8Printable(OnboardProgram()));
        delete g_keyboard;
        g_keyboard = nullptr;
        return;
    }
    new Follower(g_keyboard, g_keyboard);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        delete g_keyboard;
        g_keyboard = nullptr;
    });
    qInfo("the on-screen keyboard (onboard) follows the text boxes");
}

}  // namespace touchkb
