#pragma once
// Message boxes that close by themselves: arm the timeout just before opening
// the box; a 100 ms timer finds the window that opened (the new active
// top-level window), counts the seconds down in its title ("(2)  信息") and
// closes it when the time is up. One armed timeout at a time.
#include <QString>

class QWidget;

void ArmDialogTimeout(int milliseconds, bool countdown);
// Ends an arming and gives the watched window its title back.
void CancelDialogTimeout();
// One timer tick (the timer calls it every 100 ms).
void DialogTimeoutTick();
bool DialogTimeoutArmed();
// The window being watched, or nullptr.
QWidget *DialogTimeoutWindow();

// The usual success note: an information box captioned "信息" that closes by
// itself after `milliseconds`, counting down in its title.
void TimedInfoBox(const QString &text, int milliseconds = 2000, QWidget *owner = nullptr);
