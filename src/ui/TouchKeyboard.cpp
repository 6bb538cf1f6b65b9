#include "ui/TouchKeyboard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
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
#include "ui/KeyInput.h"
#include "ui/Keypad.h"
#include "ui/TouchUi.h"

namespace touchkb {
namespace {

const char kOwnKeypad[] = "quillaOwnKeypad";
const char kScanner[] = "quillaScannerBox";
const char kFinishing[] = "quillaFinishing";
// the digit pad's keys: of the touch size, a little apart
constexpr int kPadKeyW = 76, kPadKeyH = 64, kPadGap = 6, kPadMargin = 8;

OnboardWindow *g_keyboard = nullptr;
DigitPad *g_digits = nullptr;

// The form a widget belongs to: its window, or the window docked into a
// page of another one (a back office docks whole windows into its pages).
const QWidget *FormOf(const QWidget *w) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<const QDialog *>(p)) return p;
    return nullptr;
}

// The form of `box` shows a keypad of its own. A form docked inside it, or a
// window of its own among its children (a tool window), holds its own keys;
// a keypad hidden serves no one.
bool HoldsOwnKeypad(const QWidget *box) {
    const QWidget *form = FormOf(box);
    if (!form) return false;
    if (form->property(kOwnKeypad).toBool()) return true;
    const QList<QWidget *> children = form->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(), [form](const QWidget *c) {
        return c->property(kOwnKeypad).toBool() && FormOf(c) == form && c->isVisibleTo(form);
    });
}

QRect GlobalRect(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

bool HoldsItsOwnEdit(const QWidget *w) { return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w); }

}  // namespace

// The box a press on `w` lands in (a spin box or combo box for the line edit
// inside it, a text edit for its page), or null.
static QWidget *BoxAt(QWidget *w) {
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        if (HoldsItsOwnEdit(p)) return TakesText(p) ? p : nullptr;
        if (!TakesText(p)) continue;
        QWidget *up = p->parentWidget();
        if (up && HoldsItsOwnEdit(up)) return TakesText(up) ? up : nullptr;
        return p;
    }
    return nullptr;
}

namespace {

// The part of `w` in sight inside its window (its parents clip it).
QRect InSight(const QWidget *w) {
    QRect r = GlobalRect(w);
    for (const QWidget *p = w->parentWidget(); p && !w->isWindow(); p = p->isWindow() ? nullptr : p->parentWidget())
        r &= GlobalRect(p);
    return r;
}

QString Caption(const QWidget *w) {
    QString t;
    if (auto *b = qobject_cast<const QAbstractButton *>(w)) t = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w)) t = l->text();
    return t.remove(QLatin1Char('&')).simplified();
}

// The page that scrolls `box` (a scroll area whose page holds it), if any.
QScrollArea *PageOf(const QWidget *box) {
    for (QWidget *p = box->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->widget() && area->widget()->isAncestorOf(box))
            return area;
    return nullptr;
}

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

bool WantsDigits(const QWidget *w) { return keyinput::TakesDigitsOnly(w); }

bool ServedByOwnKeypad(const QWidget *box) {
    return box && !box->testAttribute(Qt::WA_InputMethodEnabled) && HoldsOwnKeypad(box);
}

void MarkScannerBox(QWidget *box) {
    if (box) box->setProperty(kScanner, true);
}

bool IsScannerBox(const QWidget *box) { return box && box->property(kScanner).toBool(); }

bool AsksForKeyboard(const QWidget *w) { return TakesText(w) && !ServedByOwnKeypad(w) && !IsScannerBox(w); }

void MarkFinishing(QWidget *button) {
    if (button) button->setProperty(kFinishing, true);
}

bool Finishes(const QWidget *w) {
    if (!w) return false;
    if (w->property(kFinishing).toBool()) return true;
    if (!qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QLabel *>(w)) return false;
    static const QSet<QString> names{
        QStringLiteral("saveButton"),  QStringLiteral("closeButton"),  QStringLiteral("closeIcon"),
        QStringLiteral("closeImage"),  QStringLiteral("closePicture"), QStringLiteral("titleCloseButton"),
        QStringLiteral("exitButton"),  QStringLiteral("cancelButton"), QStringLiteral("okButton"),
        QStringLiteral("confirmButton"),
    };
    if (names.contains(w->objectName())) return true;
    if (qobject_cast<const QLabel *>(w)) return false;  // a caption that reads 保存 is none
    static const QSet<QString> captions{
        QStringLiteral("保存"), QStringLiteral("确认"), QStringLiteral("确定"), QStringLiteral("退出"),
        QStringLiteral("关闭"), QStringLiteral("取消"), QStringLiteral("返回"), QStringLiteral("✕"),
        QStringLiteral("×"),    QStringLiteral("确认退单"), QStringLiteral("反结账"),
    };
    return captions.contains(Caption(w));
}

QVector<QRect> FinishingRects(const QWidget *window) {
    QVector<QRect> out;
    if (!window) return out;
    const QList<QWidget *> children = window->findChildren<QWidget *>();
    for (const QWidget *c : children) {
        if (c->window() != window || !c->isVisible() || !c->isEnabled() || !Finishes(c)) continue;
        const QRect r = InSight(c);
        if (!r.isEmpty()) out << r;
    }
    return out;
}

int KeyboardHeight(const QRect &screen) { return std::clamp(screen.height() * 2 / 5, 260, 420); }

QSize KeyboardSize(const QRect &screen) {
    return QSize(std::min(screen.width(), std::clamp(screen.width() * 3 / 4, 700, 1000)), KeyboardHeight(screen));
}

Arrangement Arrange(const QRect &screen, const QSize &size, const QRect &box, const QVector<QRect> &keep,
                    int scrollUp, int scrollDown) {
    const int w = std::min(size.width(), screen.width()), h = std::min(size.height(), screen.height());
    const int xs[] = {screen.left() + (screen.width() - w) / 2, screen.right() - w + 1, screen.left()};
    const auto across = [](const QRect &a, const QRect &k) { return a.left() <= k.right() && k.left() <= a.right(); };
    // a keyboard between the box and the buttons, where neither edge leaves them in sight,
    // counts as this much moving
    constexpr long kBetween = 200;

    for (const bool all : {true, false}) {
        const QVector<QRect> kept = all ? keep : QVector<QRect>();
        Arrangement best;
        long bestCost = -1;
        const auto consider = [&](const QRect &k, int d, int s, long extra) {
            const long cost = 2L * std::abs(d) + std::abs(s) + extra;
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                best = Arrangement{k, d, s, all};
            }
        };
        // at an edge: the window may move, the box's page may scroll
        for (const bool atBottom : {true, false}) {
            for (int x : xs) {
                const QRect k(x, atBottom ? screen.bottom() - h + 1 : screen.top(), w, h);
                // how far the window may move: every kept rect on the screen and out from under the keyboard
                int lo = -screen.height(), hi = screen.height();
                for (const QRect &r : kept) {
                    lo = std::max(lo, screen.top() - r.top());
                    hi = std::min(hi, screen.bottom() - r.bottom());
                    if (!across(r, k)) continue;
                    if (atBottom) hi = std::min(hi, k.top() - 1 - r.bottom());
                    else lo = std::max(lo, k.bottom() + 1 - r.top());
                }
                for (int d = lo; d <= hi; ++d) {
                    const QRect b = box.translated(0, d);
                    int slo = std::max(scrollUp, screen.top() - b.top());
                    int shi = std::min(scrollDown, screen.bottom() - b.bottom());
                    if (across(b, k)) {
                        if (atBottom) shi = std::min(shi, k.top() - 1 - b.bottom());
                        else slo = std::max(slo, k.bottom() + 1 - b.top());
                    }
                    if (slo <= shi) consider(k, d, std::clamp(0, slo, shi), 0);
                }
            }
        }
        // between them, as low as it goes: nothing moves but the box's page
        for (int y = screen.bottom() - h; y > screen.top(); --y) {
            for (int x : xs) {
                const QRect k(x, y, w, h);
                if (std::any_of(kept.cbegin(), kept.cend(), [&](const QRect &r) { return r.intersects(k); })) continue;
                const int slo = std::max(scrollUp, screen.top() - box.top());
                const int shi = std::min(scrollDown, screen.bottom() - box.bottom());
                if (!across(box, k)) {
                    if (slo <= shi) consider(k, 0, std::clamp(0, slo, shi), kBetween);
                    continue;
                }
                // above the keyboard or below it
                const int above = std::min(shi, k.top() - 1 - box.bottom()), below = std::max(slo, k.bottom() + 1 - box.top());
                if (slo <= above) consider(k, 0, std::clamp(0, slo, above), kBetween);
                if (below <= shi) consider(k, 0, std::clamp(0, below, shi), kBetween);
            }
        }
        if (bestCost >= 0) return best;
    }
    // not even the box fits beside it (a screen smaller than the keyboard)
    return Arrangement{QRect(screen.left(), screen.bottom() - h + 1, w, h), 0, 0, false};
}

// ---------------------------------------------------------------- Follower

Follower::Follower(View *letters, View *digits, QObject *parent)
    : QObject(parent), m_letters(letters), m_digits(digits) {
    connect(qApp, &QApplication::focusChanged, this, [this] { Schedule(); });
    qApp->installEventFilter(this);
}

Follower::~Follower() {
    if (qApp) qApp->removeEventFilter(this);
    MoveBack();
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
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (m_letters->Covers(at) || (m_digits && m_digits->Covers(at))) return false;
        if (g_digits && widget->window() == g_digits) return false;
        m_tapped = true;
        m_tapBox = BoxAt(widget);
        m_tapIn = widget->window();
        Schedule();
    } else if (event->type() == QEvent::Show && widget->isWindow()) {
        Schedule();  // a window shown over the keyboard: raise it again
    } else if (event->type() == QEvent::Hide && widget == m_moved) {
        MoveBack();  // shows again where it stood
    }
    return false;
}

void Follower::Update() {
    QWidget *box = QApplication::focusWidget();
    if (m_tapped) {
        // a tap on a box that takes text asks for the keyboard; a tap elsewhere in its window
        // puts it away (a tap in a box over it, such as the input method chooser, does not)
        m_tapped = false;
        if (m_tapBox && AsksForKeyboard(m_tapBox)) {
            m_asked = true;
            m_askedIn = m_tapBox->window();
        } else if (!m_askedIn || m_tapIn == m_askedIn) {
            m_asked = false;
            m_askedIn = nullptr;
        }
    }
    m_box = box;
    // another window that gives a box the focus gets no keyboard: no one tapped that box
    if (m_asked && box && box->isVisible() && box->window() == m_askedIn && AsksForKeyboard(box))
        Show(box, WantsDigits(box) && m_digits ? m_digits : m_letters);
    else HideViews();
}

void Follower::Show(QWidget *box, View *view) {
    if (m_shown && m_shown != view) m_shown->Hide();
    QWidget *window = box->window();
    if (m_moved && m_moved != window) MoveBack();
    // the rects as they stand with the window at home
    const QPoint offset = m_moved == window ? window->pos() - m_home : QPoint();
    const QRect b = GlobalRect(box).translated(-offset);
    QVector<QRect> keep = FinishingRects(window);
    for (QRect &r : keep) r.translate(-offset);
    int up = 0, down = 0, value = 0;
    QScrollArea *page = PageOf(box);
    if (page) {
        QWidget *vp = page->viewport();
        const QRect r(box->mapTo(vp, QPoint(0, 0)), box->size());
        value = page->verticalScrollBar()->value();
        up = std::max(-(page->verticalScrollBar()->maximum() - value), -r.top());
        down = std::min(value, vp->height() - 1 - r.bottom());
        if (up > down) up = down = 0;  // a box taller than its page stays where it is
    }
    const QScreen *screen = box->screen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const Arrangement a = Arrange(area, view->SizeOn(area), b, keep, up, down);
    if (a.shift != 0) {
        if (!m_moved) {
            m_moved = window;
            m_home = window->pos();
        }
        window->move(m_home + QPoint(0, a.shift));
    } else {
        MoveBack();
    }
    if (page && a.scroll != 0) page->verticalScrollBar()->setValue(value - a.scroll);
    m_where = a.keyboard;
    view->ShowAt(a.keyboard);
    m_shown = view;
}

void Follower::HideViews() {
    if (m_shown) m_shown->Hide();
    m_shown = nullptr;
    MoveBack();
}

void Follower::MoveBack() {
    if (m_moved) m_moved->move(m_home);
    m_moved = nullptr;
}

// ---------------------------------------------------------------- DigitPad

DigitPad::DigitPad()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::X11BypassWindowManagerHint) {
    setObjectName(QStringLiteral("digitPad"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#digitPad{background:#2b2f36;}"));
    // 7 8 9 退格 / 4 5 6 清除 / 1 2 3 确定 / 0 . - (确定 two keys high; "-" for phone numbers)
    struct K {
        const char *name, *caption;
        int col, row, colSpan, rowSpan;
    } const keys[] = {
        {"pad7", "7", 0, 0, 1, 1}, {"pad8", "8", 1, 0, 1, 1}, {"pad9", "9", 2, 0, 1, 1},
        {"padBackspace", "退格", 3, 0, 1, 1}, {"pad4", "4", 0, 1, 1, 1}, {"pad5", "5", 1, 1, 1, 1},
        {"pad6", "6", 2, 1, 1, 1}, {"padClear", "清除", 3, 1, 1, 1}, {"pad1", "1", 0, 2, 1, 1},
        {"pad2", "2", 1, 2, 1, 1}, {"pad3", "3", 2, 2, 1, 1}, {"padEnter", "确定", 3, 2, 1, 2},
        {"pad0", "0", 0, 3, 1, 1}, {"padPoint", ".", 1, 3, 1, 1}, {"padMinus", "-", 2, 3, 1, 1},
    };
    const touch::KeyGrid grid{kPadMargin, kPadMargin, kPadKeyW, kPadKeyH, kPadGap, kPadGap};
    for (const K &k : keys) {
        const QString caption = QString::fromUtf8(k.caption);
        QString style = touch::KeyStyle();
        if (caption == QStringLiteral("确定")) style = touch::PrimaryStyle();
        else if (caption == QStringLiteral("退格") || caption == QStringLiteral("清除")) style = touch::WarnStyle();
        QPushButton *b = touch::MakeButton(this, QString::fromLatin1(k.name), caption, style);
        b->setGeometry(grid.Cell(k.col, k.row, k.colSpan, k.rowSpan));
        connect(b, &QPushButton::clicked, this, [caption] {
            QWidget *box = QApplication::focusWidget();
            if (!box) return;
            if (caption == QStringLiteral("清除")) {
                if (auto *e = qobject_cast<QLineEdit *>(box)) e->clear();
                else if (auto *s = qobject_cast<QAbstractSpinBox *>(box)) s->clear();
                return;
            }
            PressKeypadKey(caption);
        });
    }
    resize(SizeOn(QRect()));
}

QSize DigitPad::SizeOn(const QRect &) const {
    return QSize(2 * kPadMargin + 4 * kPadKeyW + 3 * kPadGap, 2 * kPadMargin + 4 * kPadKeyH + 3 * kPadGap);
}

void DigitPad::ShowAt(const QRect &where) {
    setGeometry(where);
    // the window that holds the box may run modally: the pad belongs to it, so that its keys
    // take taps (Qt decides what a modal window blocks when a window shows)
    QWidget *box = QApplication::focusWidget();
    QWindow *owner = box ? box->window()->windowHandle() : nullptr;
    if (!windowHandle()) winId();
    if (windowHandle() && windowHandle()->transientParent() != owner) {
        hide();
        windowHandle()->setTransientParent(owner);
    }
    show();
    raise();
}

void DigitPad::Hide() { hide(); }

bool DigitPad::Covers(const QPoint &global) const { return isVisible() && geometry().contains(global); }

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
    m_size = KeyboardSize(area);
    defaults.write(OnboardDefaults(Arrange(area, m_size, QRect(), {}).keyboard).toUtf8());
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

QSize OnboardWindow::SizeOn(const QRect &screen) const { return m_size.isValid() ? m_size : KeyboardSize(screen); }

void StartIfWanted(bool wanted) {
    if (!wanted || g_keyboard) return;
    g_keyboard = new OnboardWindow;
    if (!g_keyboard->Start()) {
        qWarning("the on-screen keyboard (%s) could not be started", qUtf8Printable(OnboardProgram()));
        delete g_keyboard;
        g_keyboard = nullptr;
        return;
    }
    g_digits = new DigitPad;
    new Follower(g_keyboard, g_digits, g_keyboard);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
        delete g_keyboard;
        g_keyboard = nullptr;
        delete g_digits;
        g_digits = nullptr;
    });
    qInfo("the on-screen keyboard (onboard) and the digit pad follow the text boxes");
}

}  // namespace touchkb
