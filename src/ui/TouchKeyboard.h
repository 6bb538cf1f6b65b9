#pragma once
// The on-screen keyboard at the till (platform/TouchKeyboard.h decides
// whether it is wanted and starts its programs): onboard, embedded in a
// window of the till that stays above the till's windows, shows while a box
// that takes text has the focus and hides when the focus leaves it or the
// user taps elsewhere. It stands at the bottom of the screen, or at the top
// when the box would be under it. Boxes served by a keypad of the window
// (the code and number boxes of the touch windows) keep that keypad.
#include <QPointer>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

class QWindow;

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

// What shows the keyboard (the embedded onboard; a fake in tests).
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

// The till's window holding onboard: a frameless tool window that takes no
// focus, raised over the till's windows each time it shows.
class KeyboardPanel : public QWidget, public View {
    Q_OBJECT
public:
    KeyboardPanel();
    ~KeyboardPanel() override;
    // Starts onboard; false when it cannot be started (not installed).
    bool Start();
    void ShowAt(const QRect &where) override;
    void Hide() override;
    bool Covers(const QPoint &global) const override;
    // onboard's window is in place.
    bool Embedded() const { return m_container != nullptr; }

private:
    void Embed(quintptr id);
    QProcess m_onboard;
    QTemporaryDir m_settings;
    QByteArray m_output;
    QWidget *m_container = nullptr;
    QWindow *m_client = nullptr;
};

// At start (after the application object): when the keyboard is wanted,
// makes the panel and its follower, which live as long as the program.
// Says in the log what it did.
void StartIfWanted(bool wanted);
// The panel, when one was made.
KeyboardPanel *Panel();

}  // namespace touchkb
