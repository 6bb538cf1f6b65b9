#include "ui/TouchKeyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <sys/prctl.h>

#include "platform/TouchKeyboard.h"

namespace touchkb {
namespace {

const char kOwnKeypad[] = "quillaOwnKeypad";

KeyboardPanel *g_panel = nullptr;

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
    if (auto *c = qobject_cast<const QComboBox *>(w)) return c->isEditable() && c->lineEdit() && !c->lineEdit()->isReadOnly();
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
    } else if (event->type() == QEvent::Show && static_cast<QWidget *>(watched)->isWindow() &&
               watched != dynamic_cast<QObject *>(m_view)) {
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

// ---------------------------------------------------------------- KeyboardPanel

KeyboardPanel::KeyboardPanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint) {
    setObjectName(QStringLiteral("touchKeyboard"));
    setWindowTitle(QStringLiteral("屏幕键盘"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("#touchKeyboard{background:#2b2f36;}"));
    // onboard's own warnings go to the till's log
    m_onboard.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_onboard.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(&m_onboard, &QProcess::readyReadStandardOutput, this, [this] {
        m_output += m_onboard.readAllStandardOutput();
        const int nl = m_output.indexOf('\n');
        if (nl < 0 || m_container) return;
        bool ok = false;
        const quintptr id = m_output.left(nl).trimmed().toULongLong(&ok);
        if (ok && id) Embed(id);
        else qWarning("onboard did not name its window: %s", m_output.left(nl).constData());
    });
    connect(&m_onboard, &QProcess::finished, this, [this](int code) {
        qWarning("the on-screen keyboard (onboard) ended (exit status %d)", code);
        delete m_container;
        m_container = nullptr;
        m_client = nullptr;
    });
}

KeyboardPanel::~KeyboardPanel() {
    m_onboard.disconnect(this);
    if (m_onboard.state() != QProcess::NotRunning) {
        m_onboard.terminate();
        if (!m_onboard.waitForFinished(3000)) m_onboard.kill();
    }
}

bool KeyboardPanel::Start() {
    if (!m_settings.isValid()) return false;
    const QString folder = m_settings.path() + QStringLiteral("/onboard");
    QDir().mkpath(folder);
    QFile defaults(folder + QStringLiteral("/onboard-defaults.conf"));
    if (!defaults.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    defaults.write(OnboardDefaults().toUtf8());
    defaults.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &kv : OnboardEnvironment(m_settings.path()))
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    m_onboard.setProcessEnvironment(env);
    m_onboard.start(OnboardProgram(), OnboardArguments());
    return m_onboard.waitForStarted(10000);
}

void KeyboardPanel::Embed(quintptr id) {
    m_client = QWindow::fromWinId(id);
    m_container = QWidget::createWindowContainer(m_client, this);
    m_container->setObjectName(QStringLiteral("onboardWindow"));
    m_container->setFocusPolicy(Qt::NoFocus);
    // The embedded window takes the container's size only on a change of it.
    m_client->resize(1, 1);
    m_container->setGeometry(rect());
    m_container->show();
}

void KeyboardPanel::ShowAt(const QRect &where) {
    setGeometry(where);
    if (m_container) m_container->setGeometry(rect());
    show();
    raise();
}

void KeyboardPanel::Hide() { hide(); }

bool KeyboardPanel::Covers(const QPoint &global) const { return isVisible() && geometry().contains(global); }

void StartIfWanted(bool wanted) {
    if (!wanted || g_panel) return;
    g_panel = new KeyboardPanel;
    if (!g_panel->Start()) {
        qWarning("the on-screen keyboard (%s) could not be started", qUtf8Printable(OnboardProgram()));
        delete g_panel;
        g_panel = nullptr;
        return;
    }
    new Follower(g_panel, g_panel);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        delete g_panel;
        g_panel = nullptr;
    });
    qInfo("the on-screen keyboard (onboard) follows the text boxes");
}

KeyboardPanel *Panel() { return g_panel; }

}  // namespace touchkb
