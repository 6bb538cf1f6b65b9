#pragma once
// Every key typed, tapped on the on-screen keyboard or scanned reaches its
// box once and in order:
//  - a box that takes no Chinese (a code, number, amount, date, user number
//    or password) never passes its keys through the input method: the input
//    method is told it takes none, whatever the box's own state says later
//    (a line edit turns its input method back on when it is made editable
//    or its echo mode changes);
//  - a key held down longer than the X server's repeat delay (a scanner or a
//    keyboard tapped on a machine so busy that the key's release comes late)
//    types once: the server's repeats of a character key are dropped before
//    the program or the input method sees them. Backspace, Delete and the
//    arrows still repeat while held.
#include <QtGlobal>

class QString;
class QWidget;

namespace keyinput {

// The box takes digits only (numbers, money, dates, codes of digits): its
// input method hints say so (touch::DigitInput), it is a spin box or date
// box, or its validator takes numbers alone (an int or double validator, or
// a pattern of digits: \d, [0-9], a literal "." or "-", groups, counts). A
// line edit with such a validator needs no other mark.
bool TakesDigitsOnly(const QWidget *w);
// The pattern matches digits only (and the literal "." and "-").
bool PatternOfDigits(const QString &pattern);

// The box takes no Chinese: it takes digits only, its input method hints
// name codes or Latin letters only, it hides what is typed, or it is a spin
// box or date box.
bool TakesNoChinese(const QWidget *w);

// Installs both guards on the application (the repeat guard only where the
// program runs on X).
void Install();

// The server's key repeats, told from presses by what came before them.
// Where the server sends a repeat as a press alone (`detectable`, which the
// program asks for): a press of a key that is down already. Elsewhere it
// sends a release and a press, both at the same time: a press at the very
// time of that key's release.
class Repeats {
public:
    explicit Repeats(bool detectable) : m_detectable(detectable) {}
    // True when this press is the server's repeat of a held key.
    bool Press(quint8 keycode, quint32 time);
    void Release(quint8 keycode, quint32 time);
    // The program lost the keyboard: what it held counts as released.
    void Reset();

private:
    bool m_detectable;
    bool m_down[256] = {};
    quint32 m_releasedAt[256] = {};
    bool m_released[256] = {};
};

}  // namespace keyinput
