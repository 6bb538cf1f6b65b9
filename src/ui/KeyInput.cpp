#include "ui/KeyInput.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QRegularExpressionValidator>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstring>
#include <sys/uio.h>
#include <iterator>
#include <QVector>

#include <cstdlib>

namespace keyinput {
namespace {

constexpr Qt::InputMethodHints kDigits =
    Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly | Qt::ImhDate | Qt::ImhTime;
constexpr Qt::InputMethodHints kNoChinese =
    kDigits | Qt::ImhLatinOnly | Qt::ImhUppercaseOnly | Qt::ImhLowercaseOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData;

bool NumericValidator(const QValidator *v) {
    if (!v) return false;
    if (qobject_cast<const QIntValidator *>(v) || qobject_cast<const QDoubleValidator *>(v)) return true;
    const auto *re = qobject_cast<const QRegularExpressionValidator *>(v);
    return re && PatternOfDigits(re->regularExpression().pattern());
}

// Answers the input method's question "does the focused box take you?" for
// the boxes that take no Chinese: no. Qt's input method contexts (IBus's
// among them) then hand such a box its keys directly.
class InputMethodGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::InputMethodQuery || !watched->isWidgetType()) return false;
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        if (!(query->queries() & Qt::ImEnabled) || !TakesNoChinese(static_cast<QWidget *>(watched))) return false;
        query->setValue(Qt::ImEnabled, false);
        query->accept();
        return true;
    }
};

// X keysyms of the keys that may repeat while held.
bool MayRepeat(quint32 keysym) {
    switch (keysym) {
    case 0xff08:  // BackSpace
    case 0xffff:  // Delete
    case 0xff51:  // Left
    case 0xff52:  // Up
    case 0xff53:  // Right
    case 0xff54:  // Down
        return true;
    default: return false;
    }
}

// Asks the X server to send a held key's repeats as presses alone, with no
// release in between (XKB's detectable auto-repeat for this connection), so
// that a repeat is told from a new press by the key still being down. Qt
// has the XKB extension in use on its connection already. False when the
// server does not grant it.
bool AskDetectableRepeat(xcb_connection_t *c) {
    static const char name[] = "XKEYBOARD";
    xcb_query_extension_reply_t *ext =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    if (!ext) return false;
    const bool present = ext->present;
    const quint8 major = ext->major_opcode;
    free(ext);
    if (!present) return false;
    // XkbPerClientFlags: device UseCoreKbd, change and value DetectableAutoRepeat
    quint8 request[28] = {};
    request[0] = major;
    request[1] = 21;
    const quint16 words = 7, coreKeyboard = 0x100;
    const quint32 detectable = 1;
    std::memcpy(request + 2, &words, 2);
    std::memcpy(request + 4, &coreKeyboard, 2);
    std::memcpy(request + 8, &detectable, 4);
    std::memcpy(request + 12, &detectable, 4);
    iovec parts[3] = {};
    parts[2].iov_base = request;
    parts[2].iov_len = sizeof request;
    xcb_protocol_request_t how{1, nullptr, major, 0};
    const unsigned sequence = xcb_send_request(c, XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, parts + 2, &how);
    xcb_generic_error_t *error = nullptr;
    void *reply = xcb_wait_for_reply(c, sequence, &error);
    free(error);
    if (!reply) return false;
    quint32 value = 0;  // after type, device, sequence, length and the supported flags
    std::memcpy(&value, static_cast<const quint8 *>(reply) + 12, 4);
    free(reply);
    return value & detectable;
}

class RepeatGuard : public QAbstractNativeEventFilter {
public:
    RepeatGuard(xcb_connection_t *c, bool detectable) : m_x(c), m_repeats(detectable) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto *e = static_cast<const xcb_generic_event_t *>(message);
        switch (e->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto *k = reinterpret_cast<const xcb_key_press_event_t *>(e);
            return m_repeats.Press(k->detail, k->time) && !MayRepeat(Keysym(k->detail));
        }
        case XCB_KEY_RELEASE: {
            const auto *k = reinterpret_cast<const xcb_key_release_event_t *>(e);
            m_repeats.Release(k->detail, k->time);
            return false;
        }
        case XCB_FOCUS_OUT: {
            const auto *f = reinterpret_cast<const xcb_focus_out_event_t *>(e);
            // the keyboard went elsewhere: releases made there never come here
            if (f->detail != XCB_NOTIFY_DETAIL_INFERIOR && f->mode != XCB_NOTIFY_MODE_GRAB &&
                f->mode != XCB_NOTIFY_MODE_UNGRAB)
                m_repeats.Reset();
            return false;
        }
        case XCB_MAPPING_NOTIFY: m_keysyms.clear(); return false;
        default: return false;
        }
    }

private:
    // The first keysym of a keycode (its plain meaning).
    quint32 Keysym(quint8 keycode) {
        if (m_keysyms.isEmpty()) {
            const xcb_setup_t *setup = xcb_get_setup(m_x);
            const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
            m_keysyms.fill(0, 256);
            xcb_get_keyboard_mapping_reply_t *r = xcb_get_keyboard_mapping_reply(
                m_x, xcb_get_keyboard_mapping(m_x, xcb_keycode_t(first), quint8(count)), nullptr);
            if (r) {
                const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(r);
                for (int i = 0; i < count && r->keysyms_per_keycode > 0; ++i)
                    m_keysyms[first + i] = syms[i * r->keysyms_per_keycode];
                free(r);
            }
        }
        return m_keysyms.value(keycode);
    }

    xcb_connection_t *m_x;
    Repeats m_repeats;
    QVector<quint32> m_keysyms;
};

}  // namespace

bool PatternOfDigits(const QString &pattern) {
    // a class that names what it leaves out ([^...]) takes everything else
    if (pattern.isEmpty() || pattern.contains(QLatin1String("[^"))) return false;
    QString rest = pattern;
    for (const char *digits : {"\\d", "\\.", "\\-", "0-9"}) rest.remove(QLatin1String(digits));
    // what is left may only be digits, the literal "-" and the regular
    // expression's own signs for groups, choices, counts and anchors
    static const QString allowed = QStringLiteral("0123456789-[](){}?*+^$|,");
    return std::all_of(rest.cbegin(), rest.cend(), [](QChar c) { return allowed.contains(c); });
}

bool TakesDigitsOnly(const QWidget *w) {
    if (!w) return false;
    if (qobject_cast<const QAbstractSpinBox *>(w)) return true;
    if (auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->lineEdit()) w = combo->lineEdit();
    if ((w->inputMethodHints() & kDigits) != 0) return true;
    const auto *e = qobject_cast<const QLineEdit *>(w);
    return e && NumericValidator(e->validator());
}

bool TakesNoChinese(const QWidget *w) {
    if (!w) return false;
    if (TakesDigitsOnly(w)) return true;
    if (auto *e = qobject_cast<const QLineEdit *>(w); e && e->echoMode() != QLineEdit::Normal) return true;
    return (w->inputMethodHints() & kNoChinese) != 0;
}

bool Repeats::Press(quint8 keycode, quint32 time) {
    const bool repeat = m_detectable ? m_down[keycode] : (m_released[keycode] && m_releasedAt[keycode] == time);
    m_down[keycode] = true;
    m_released[keycode] = false;
    return repeat;
}

void Repeats::Release(quint8 keycode, quint32 time) {
    m_down[keycode] = false;
    m_released[keycode] = true;
    m_releasedAt[keycode] = time;
}

void Repeats::Reset() {
    std::fill(std::begin(m_down), std::end(m_down), false);
    std::fill(std::begin(m_released), std::end(m_released), false);
}

void Install() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new InputMethodGuard(qApp));
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    const bool detectable = AskDetectableRepeat(x11->connection());
    if (!detectable) qWarning("the X server does not tell key repeats apart: a repeat is known by its time");
    qApp->installNativeEventFilter(new RepeatGuard(x11->connection(), detectable));
}

}  // namespace keyinput
