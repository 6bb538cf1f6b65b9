/*
 * Filters what may be typed into line edits, types into them from on-screen keys, and builds the
 * styled buttons and labels around them. HookEdit puts an EditHook on an edit; a key press is
 * reduced by TypedChar to one character and handed to the caller's callback, for which
 * CodeKeyPasses and AmountKeyPasses supply ready rules. InjectKey sends a real key event, so a
 * tapped key meets that same filter, while Backspace and ClearEdit change the text directly and
 * skip it.
 */
#include "ui/TouchUi.h"
#include "ui/Palette.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>

namespace touch {
namespace {

// The edit is the QObject parent, so the hook dies with it. In the filter, true ends the event
// there and false lets the edit handle it.
class EditHook : public QObject {
public:
    EditHook(QLineEdit *edit, std::function<bool(QChar)> keyPress, std::function<void()> focusIn)
        : QObject(edit), m_keyPress(std::move(keyPress)), m_focusIn(std::move(focusIn)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::FocusIn) {
            if (m_focusIn) m_focusIn();
            return false;
        }
        // the middle button pastes the selection around the filter
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
            static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
            return true;
        if (event->type() != QEvent::KeyPress) return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        // Tested before TypedChar, because Ctrl+V carries a control character as its text and
        // would reach the callback as a typed one.
        if (ke->matches(QKeySequence::Paste)) return true;
        const QChar c = TypedChar(ke);
        if (c.isNull()) return false;
        // The callback says whether the key passes, the filter whether it stops, hence the
        // negation. Without a callback the key goes on to the edit.
        return m_keyPress ? !m_keyPress(c) : false;
    }

private:
    std::function<bool(QChar)> m_keyPress;
    std::function<void()> m_focusIn;
};

}  // namespace

// The key code decides first: Tab and Delete can carry a control character as text and would
// otherwise count as typed.
QChar TypedChar(const QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Backspace: return QLatin1Char('\b');
    case Qt::Key_Return:
    case Qt::Key_Enter: return QLatin1Char('\r');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete: return QChar();
    default: break;
    }
    const QString t = e->text();
    if (t.isEmpty()) return QChar();
    return t.at(0);
}

// Each call adds another filter, and Qt runs the one installed last first, so a second call on the
// same edit does not replace the first rule.
void HookEdit(QLineEdit *edit, std::function<bool(QChar)> keyPress, std::function<void()> focusIn) {
    edit->installEventFilter(new EditHook(edit, std::move(keyPress), std::move(focusIn)));
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAcceptDrops(false);
    edit->setDragEnabled(false);
}

// Takes ASCII digits alone, where QChar::isDigit would accept those of other scripts; the
// subtraction of '0' in InjectKey relies on this.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsLowerLetter(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }

// `confirm` must hold a function, as it is called untested. It runs while the key is still being
// delivered, and the false that follows makes the hook swallow Enter, so the edit never sees it.
bool CodeKeyPasses(QChar key, CodeKind kind, const std::function<void()> &confirm) {
    if (key == QLatin1Char('\r')) {
        confirm();
        return false;
    }
    return IsDigit(key) || (kind == CodeKind::Password && IsLowerLetter(key)) || key == QLatin1Char('\b');
}

void AlphanumericInput(QLineEdit *edit) {
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    // a box marked for digits stays one
    const Qt::InputMethodHints digits = edit->inputMethodHints() & Qt::ImhFormattedNumbersOnly;
    // The call replaces the whole set of hints, so the digit hint has to be added back here.
    edit->setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                              digits);
}

void DigitInput(QLineEdit *edit) {
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
}

void InjectKey(QLineEdit *edit, QChar ch) {
    edit->setFocus();
    // Drops any selection too, so the character is appended and does not replace selected text.
    edit->end(false);
    // '7' gives Key_0 + 7 = Key_7 and 'c' gives Key_A + 2 = Key_C. Others, such as '.', keep
    // Key_unknown and are typed by the event's text.
    int key = Qt::Key_unknown;
    if (IsDigit(ch)) key = Qt::Key_0 + (ch.unicode() - '0');
    else if (IsLowerLetter(ch)) key = Qt::Key_A + (ch.unicode() - 'a');
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(edit, &press);
}

// Cuts the end wherever the caret was: "120" becomes left(2) = "12". On an empty edit left(-1)
// returns the whole, still empty, text.
void Backspace(QLineEdit *edit) {
    const QString t = edit->text();
    edit->setText(t.left(t.size() - 1));
    edit->setFocus();
    edit->end(false);
}

void ClearEdit(QLineEdit *edit) {
    edit->clear();
    edit->setFocus();
}

// ew and eh are full diameters, halved into radii: 4 gives 2. The mask fits the size at the time
// of the call, so a widget resized later needs another call.
void RoundCorners(QWidget *w, int ew, int eh) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w->width(), w->height()), ew / 2.0, eh / 2.0);
    w->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption, const QString &style) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // A tap must not take the focus from the edit being typed into.
    b->setFocusPolicy(Qt::NoFocus);
    // In a QDialog a push button is auto-default from the start, and Enter could then click it.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    return b;
}

QPushButton *TitleBar(QWidget *form, int width, const QString &title, const QString &closeName) {
    auto *bar = new QLabel(title, form);
    bar->setObjectName(QStringLiteral("TitleBar"));
    bar->setGeometry(0, 0, width, 52);
    bar->setIndent(20);
    bar->setStyleSheet(QStringLiteral("QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";font-size:22px;font-weight:700;}"));
    // Created after the bar, its sibling on the form, so it lies above it and receives the taps.
    auto *close = MakeButton(
        form, closeName, QStringLiteral("✕"),
        QStringLiteral("QPushButton{background:transparent;color:" TOUCH_WHITE ";border:none;font-size:26px;font-weight:700;}"
                       "QPushButton:pressed{color:" TOUCH_CLOSE_PRESSED ";}"));
    // With width 800 it spans x 744 to 796, which leaves 4 pixels at the right edge.
    close->setGeometry(width - 56, 1, 52, 50);  // of the touch size, inside the bar
    return close;
}

QLabel *Label(QWidget *parent, const QString &name, const QString &text, const QRect &r, const QString &style) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(r);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

// The TOUCH_ colours must be string literal macros, since they are joined to the text at compile
// time; the kBlue kind of constant would not do.
QString KeyStyle() {
    return QStringLiteral(
        "QPushButton{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:1px solid " TOUCH_BORDER ";border-radius:4px;"
        "font-size:26px;font-weight:600;}"
        "QPushButton:pressed{background:" TOUCH_KEY_PRESSED ";border-color:" TOUCH_PRIMARY ";}");
}
QString PrimaryStyle() {
    return QStringLiteral(
        "QPushButton{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";border:none;border-radius:4px;font-size:24px;font-weight:700;}"
        "QPushButton:pressed{background:" TOUCH_PRIMARY_PRESSED ";}");
}
QString SecondaryStyle() {
    return QStringLiteral(
        "QPushButton{background:" TOUCH_SECONDARY ";color:" TOUCH_WHITE ";border:none;border-radius:4px;font-size:20px;font-weight:600;}"
        "QPushButton:pressed{background:" TOUCH_SECONDARY_PRESSED ";}");
}
QString WarnStyle() {
    return QStringLiteral(
        "QPushButton{background:" TOUCH_WARN ";color:" TOUCH_WHITE ";border:none;border-radius:4px;font-size:20px;font-weight:600;}"
        "QPushButton:pressed{background:" TOUCH_WARN_PRESSED ";}");
}
QString EditStyle() {
    return QStringLiteral(
        "QLineEdit{background:" TOUCH_WHITE ";color:" TOUCH_TEXT ";border:1px solid " TOUCH_BORDER ";border-radius:4px;padding:0 10px;"
        "font-size:24px;}"
        "QLineEdit:focus{border:2px solid " TOUCH_PRIMARY ";}");
}
void MakePasswordEdit(QLineEdit *edit) {
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*". This replaces the edit's own style sheet, and setting
    // another one later loses the mask character.
    edit->setStyleSheet(EditStyle() + QStringLiteral("QLineEdit{lineedit-password-character:42;}"));
    // Under a parent with a style sheet the edit is only repolished, and it
    // reads its mask character on a style change alone.
    edit->ensurePolished();
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(edit, &change);
}
QString LabelPanelStyle() {
    return QStringLiteral(
        "QLabel{background:" TOUCH_PRIMARY ";color:" TOUCH_WHITE ";border-radius:4px;font-size:20px;font-weight:600;}");
}

bool AmountKeyPasses(const QString &text, int selStart, int selLength, int caret, QChar key) {
    if (key == QLatin1Char('\b') || key == QLatin1Char('\r')) return true;
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    if (!digit && key != QLatin1Char('.')) return false;
    QString t = text;
    // The key will replace the selection, so the rules judge what remains: with "34" selected in
    // "12.34" the text is "12." and a digit passes.
    if (selLength > 0) {
        caret = selStart;
        t.remove(selStart, selLength);
    }
    const int dot = t.indexOf(QLatin1Char('.'));
    // "12.34" has 5 - 2 - 1 = 2 characters after the dot, so a further digit is refused wherever
    // the caret stands, even before the dot.
    if (dot >= 0 && t.size() - dot - 1 >= 2) return false;  // two decimals at most
    if (key == QLatin1Char('.')) return caret != 0 && dot < 0;
    // "0" is refused in front of "5" and after "0", but passes in an empty edit and after "0.",
    // where a dot already stands.
    if (key == QLatin1Char('0')) {
        if (caret == 0 && !t.isEmpty()) return false;
        if (t.startsWith(QLatin1Char('0')) && dot < 0) return false;
    }
    return true;
}

bool AmountKeyPasses(const QLineEdit *edit, QChar key) {
    // selectionStart() is -1 without a selection, so the caret stands in for it.
    const bool sel = edit->hasSelectedText();
    return AmountKeyPasses(edit->text(), sel ? edit->selectionStart() : edit->cursorPosition(),
                           sel ? edit->selectedText().size() : 0, edit->cursorPosition(), key);
}

}  // namespace touch
