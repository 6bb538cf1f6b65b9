#pragma once
// The on-screen keyboard at the till (platform/TouchKeyboard.h decides
// whether it is wanted and prepares the input method): onboard's window,
// kept above the till's windows, shows while a box that takes text has the
// focus and hides when the focus leaves it or the user taps elsewhere. It
// stands at the bottom of the screen, or at the top when the box would be
// under it. Boxes served by a keypad of the window (the code and number
// boxes of the touch windows) keep that keypad.
#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QWidget>

namespace touchkb {

// An editable text box: a line edit, text edit, spin box or editable combo
// box that is enabled and not read-only.
bool TakesText(const QWidget *w);
// Marks `keypadParent` as holding a keypad of the program's own (the
// keypads and password keyboards of the touch windows mark theirs).
void MarkOwnKeypad(QWidget *keypadParent);
// A box that its window's own keypad serves: the window holds a keypad and
// the box takes no input method (a code, number or password box).
bool ServedByOwnKeypad(const QWidget *box);
// The on-screen keyboard is for this widget.
bool AsksForKeyboard(const QWidget *w);

// Where a keyboard `height` high and as wide as `screen` stands: at the
// bottom, or at the top when the box reaches into the bottom place.
QRect Placement(const QRect &screen, const QRect &box, int height);
// The keyboard's height on a screen of `screen`: two fifths of it, between
// 260 and 420 pixels.
int KeyboardHeight(const QRect &screen);

// What shows the keyboard (onboard's window; a fake in tests).
class View {
public:
    virtual ~View() = default;
    virtual void ShowAt(const QRect &where) = 0;
    virtual void Hide() = 0;
    // The keyboard's own area (taps there do not hide it).
    virtual bool Covers(const QPoint &global) const = 0;
};

// Follows the focus: shows the view for a box that asks for the keyboard,
// hides it otherwise; a tap outside the box and the keyboard hides it until
// the focus moves. Decisions wait for the events of one tap to settle, so
// moving from box to box does not flicker.
class Follower : public QObject {
public:
    explicit Follower(View *view, QObject *parent = nullptr);
    ~Follower() override;
    bool Shown() const { return m_shown; }
    QRect ShownAt() const { return m_where; }
    // Decides now (tests; the follower itself waits for the event loop).
    void Update();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Schedule();
    View *m_view;
    bool m_shown = false;
    bool m_dismissed = false;
    bool m_scheduled = false;
    QRect m_where;
    QPointer<QWidget> m_box;
};

// onboard's own keyboard window: shown and hidden through onboard's D-Bus
// service, placed and raised by the till. onboard keeps it out of a window
// manager's hands (force-to-top: an override-redirect window), so the till
// places it the same with or without one; the till finds it among the X
// windows by onboard's process id and puts it back where it belongs when
// onboard moves it (as it does when it shows it).
class OnboardWindow : public QObject, public View, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    OnboardWindow();
    ~OnboardWindow() override;
    // Starts onboard; false when it cannot be started (not installed, no X).
    bool Start();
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
    int m_tries = 0;
};

// At start (after the application object): when the keyboard is wanted,
// starts onboard and the follower, which live as long as the program.
// Says in the log what it did.
void StartIfWanted(bool wanted);

}  // namespace touchkb
