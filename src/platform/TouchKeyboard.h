#pragma once
// The on-screen keyboard of a till without a keyboard: Debian's onboard,
// typing through the X server like a real keyboard, with IBus
// (ibus-libpinyin) composing Chinese from its keys and showing the
// candidates to tap. This part decides whether the keyboard is wanted and
// prepares what must run before the application object (a session bus, the
// input method); onboard's window and what it follows are in
// ui/TouchKeyboard.h.
#include <QRect>
#include <QString>
#include <QStringList>

namespace touchkb {

// The set.ini choice ([szqt] pmjp): "总是" shows the keyboard on every till,
// "从不" on none; anything else, empty included, decides by the keyboards
// attached.
enum class Mode { Auto, Always, Never };
Mode ModeOf(const QString &pmjp);

// What the kernel says of this computer's input devices.
enum class Keyboards {
    NoInputDevices,  // none at all: a virtual or remote screen, whose viewer types
    None,            // input devices, none of them a keyboard (a touch screen)
    Present,
};
// The devices under `inputClass` (/sys/class/input): a device is a keyboard
// when it has the keys Esc, 1 to 0, and Q to S (the rule udev gives
// ID_INPUT_KEYBOARD by); power buttons and touch screens with a few keys
// are none. A barcode scanner is a keyboard too.
Keyboards KernelKeyboards(const QString &inputClass = QStringLiteral("/sys/class/input"));
// A device's capabilities/key text (hex words, the last one of keys 0 to 63).
bool IsFullKeyboard(const QString &keyCapabilities);

bool Wanted(Mode mode, Keyboards keyboards);

// The input method behind the keyboard, prepared before the application
// object exists (Qt picks its input method once, when it starts):
//   - QT_IM_MODULE already set (the desktop's own input method, fcitx5 or
//     IBus): left as it is;
//   - otherwise IBus: the one serving this display, or ibus-daemon started
//     as this process's child (it ends with the till), waited for until its
//     address file names it (at most `waitMs`); then QT_IM_MODULE=ibus.
// Returns what was done, for the log; `error` says why there is none.
struct InputMethodStart {
    QString module;  // what Qt uses; empty: none
    bool started = false;
    QString error;
};
InputMethodStart PrepareInputMethod(int waitMs = 15000);
// onboard and IBus talk over the session bus: a till started without one
// (no desktop session) starts its own (dbus-daemon, a child of the till)
// and uses it from then on. Before the application object; returns why
// there is none, empty when there is one.
QString PrepareSessionBus(int waitMs = 15000);
// Tests: the program started as the IBus daemon (default "ibus-daemon").
void SetIBusDaemonForTest(const QString &program, const QStringList &args = {});

// onboard as the till starts it: its program, its
// arguments, and the settings it reads from a folder of the till's (the
// layout and look of the till's keyboard), on the memory backend of
// GSettings so the user's own onboard settings are neither read nor
// changed.
QString OnboardProgram();
QStringList OnboardArguments();
// The environment additions for onboard ("NAME=value").
QStringList OnboardEnvironment(const QString &settingsFolder);
// The text of the settings file onboard reads at start; `where` is the
// window's own place and size (onboard lays its keys out for it when it
// shows, before the till places it).
QString OnboardDefaults(const QRect &where);

}  // namespace touchkb
