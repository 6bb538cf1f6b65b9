#pragma once
// The on-screen keyboard at the till (platform/TouchKeyboard.h decides
// whether it is wanted and prepares the input method): onboard's window for
// boxes that take text, and the till's own digit pad for boxes that take
// numbers, money, dates and codes of digits. Either comes when a person taps
// such a box (never because a window gives a box its first focus), follows
// the focus from box to box within that window, and goes when the focus
// leaves the boxes or the person taps elsewhere. It never covers the box
// being typed into nor the buttons that finish the window's step (保存,
// 确认, 退出, ✕ ...): it stands where it leaves them in view, or the window
// is moved into the space it leaves, or the box's page is scrolled.
// Boxes served by a keypad of the window (the code and number boxes of the
// touch windows) keep that keypad; a box fed by a scanner never brings it.
#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QVector>
#include <QWidget>

class QScrollArea;

namespace touchkb {

// An editable text box: a line edit, text edit, spin box or editable combo
// box that is enabled and not read-only.
bool TakesText(const QWidget *w);
// Marks `keypadParent` as holding a keypad of the program's own (the
// keypads and password keyboards of the touch windows mark theirs).
void MarkOwnKeypad(QWidget *keypadParent);
// A box that its window's own keypad serves: the window (or the window
// docked into a back-office page that holds the box) shows a keypad, and
// the box takes no Chinese (a code, number or password box).
bool ServedByOwnKeypad(const QWidget *box);
// Marks a box that a barcode scanner fills (the supermarket's code box): it
// keeps the focus for a whole sale and never brings a keyboard.
void MarkScannerBox(QWidget *box);
bool IsScannerBox(const QWidget *box);
// The on-screen keyboard (or the digit pad) is for this widget.
bool AsksForKeyboard(const QWidget *w);
// The box takes digits only (numbers, money, dates, codes of digits; see
// keyinput::TakesDigitsOnly): the digit pad serves it, never the letter
// keyboard.
bool WantsDigits(const QWidget *w);

// Marks a button as one that finishes its window's step, beside the
// program's standard ones (保存, 确认, 确定, 退出, 关闭, 取消, ✕ ... by
// caption, or saveButton, closeButton ... by name), which count unmarked.
void MarkFinishing(QWidget *button);
// The button finishes its window's step.
bool Finishes(const QWidget *w);
// The finishing buttons of `window` on the screen now, each as the part of
// it in sight (global coordinates).
QVector<QRect> FinishingRects(const QWidget *window);

// The keyboard's size on a screen of `screen`: three quarters of its width
// (at least 700 and at most 1000 pixels, never more than the screen), and
// two fifths of its height, between 260 and 420 pixels.
QSize KeyboardSize(const QRect &screen);
int KeyboardHeight(const QRect &screen);

// Where a keyboard of `size` stands, and how far the window and the box's
// page move, so that the box and every rect of `keep` (the finishing
// buttons) stay on the screen and out from under it. `keep` moves with the
// window (by `shift`), the box with the window and its page (`shift` +
// `scroll`); the page lets the box move by any amount in [scrollUp,
// scrollDown] (0, 0 when the box is on no scrolling page). The keyboard
// stands at the bottom or the top, in the middle, at the right or the left;
// what moves least wins, a place that moves nothing first in that order.
// Where no edge will do without moving much (a window as tall as the
// screen, 保存 at its foot and ✕ at its head), it stands between the box
// and the buttons. When nothing keeps them all in view, the box alone is
// kept (`all` false).
struct Arrangement {
    QRect keyboard;
    int shift = 0;   // the window moves down by this (up when negative)
    int scroll = 0;  // the box moves down on its page by this
    bool all = true;
};
Arrangement Arrange(const QRect &screen, const QSize &size, const QRect &box, const QVector<QRect> &keep,
                    int scrollUp = 0, int scrollDown = 0);

// What shows a keyboard (onboard's window, the digit pad; a fake in tests).
class View {
public:
    virtual ~View() = default;
    virtual QSize SizeOn(const QRect &screen) const = 0;
    virtual void ShowAt(const QRect &where) = 0;
    virtual void Hide() = 0;
    // The keyboard's own area (taps there do not hide it).
    virtual bool Covers(const QPoint &global) const = 0;
};

// Follows the taps and the focus: shows the letter view for a tapped box
// that asks for the keyboard (the digit view for a box that wants digits),
// keeps it while the focus goes from box to box of that window (and brings
// it back when the focus comes back there from a box shown over it), hides
// it otherwise; a tap elsewhere in that window hides it until a box is
// tapped again. Decisions wait
// for the events of one tap to settle, so moving from box to box does not
// flicker. The window moved to make room goes back when the keyboard goes.
class Follower : public QObject {
public:
    explicit Follower(View *letters, View *digits = nullptr, QObject *parent = nullptr);
    ~Follower() override;
    bool Shown() const { return m_shown != nullptr; }
    QRect ShownAt() const { return m_where; }
    // Decides now (tests; the follower itself waits for the event loop).
    void Update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Schedule();
    void Show(QWidget *box, View *view);
    void HideViews();
    void MoveBack();
    View *m_letters;
    View *m_digits;
    View *m_shown = nullptr;
    bool m_asked = false;         // a person tapped a box of m_askedIn
    QPointer<QWidget> m_askedIn;  // that box's window
    bool m_tapped = false;        // a tap waits for the next decision
    QPointer<QWidget> m_tapBox;   // the box tapped, if any
    QPointer<QWidget> m_tapIn;    // the window tapped
    bool m_scheduled = false;
    QRect m_where;
    QPointer<QWidget> m_box;
    QPointer<QWidget> m_moved;  // the window moved out of the keyboard's way
    QPoint m_home;              // where it stood
};

// The till's own digit pad: 7 8 9 / 4 5 6 / 1 2 3 / 0 . - with 退格, 清除
// and 确定 beside them, keys of the touch size, in a window of its own that
// never takes the focus; a key goes to the focused box through its own key
// filter, as a typed key does.
class DigitPad : public QWidget, public View {
    Q_OBJECT
public:
    DigitPad();
    QSize SizeOn(const QRect &screen) const override;
    void ShowAt(const QRect &where) override;
    void Hide() override;
    bool Covers(const QPoint &global) const override;
};

// onboard's own keyboard window: shown and hidden through onboard's D-Bus
// service, placed and raised by the till. onboard keeps it out of a window
// manager's hands (force-to-top: an override-redirect window), so the till
// places it the same with or without one; the till finds it among the X
// windows by onboard's process id and puts it back where it belongs when
// onboard moves it (as it does when it shows it). onboard lays its keys out
// once, for the size it starts with: the till moves it, never resizes it.
class OnboardWindow : public QObject, public View, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    OnboardWindow();
    ~OnboardWindow() override;
    // Starts onboard; false when it cannot be started (not installed, no X).
    bool Start();
    QSize SizeOn(const QRect &screen) const override;
    void ShowAt(const QRect &where) override;
    void Hide() override;
    bool Covers(const QPoint &global) const override;
    // onboard's window has been found.
    bool Found() const { return m_window != 0; }
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void Find();
    void Place();
    void Call(const char *method);
    QProcess m_onboard;
    QTemporaryDir m_settings;
    quint32 m_window = 0;
    bool m_shown = false;   // wanted on the screen
    bool m_mapped = false;  // on the screen
    QRect m_where;
    QSize m_size;
    int m_tries = 0;
};

// At start (after the application object): when the keyboard is wanted,
// starts onboard, the digit pad and the follower, which live as long as the
// program. Says in the log what it did.
void StartIfWanted(bool wanted);

}  // namespace touchkb
