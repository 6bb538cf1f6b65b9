#pragma once
// What the till screen does when another window of the program has closed:
// the cashier labels follow the logged-in user (a login may have changed
// it), and the screen of the shop mode takes the keyboard back, its code box
// focused, so that a scan right after the close reaches it. On a till with no
// window manager the keyboard focus otherwise falls to the desktop.

class QWidget;

namespace tillfocus {

// Watches the program's windows from now on (once; later calls do nothing).
void Watch();

// The logged-in user on every screen that shows it: the ordering screen's
// "收银:" and the supermarket screen's "收银员:".
void ShowLoggedInUser();

// The screen that takes the keyboard back now (the supermarket screen while
// it shows, else the ordering screen), or null while another modal window,
// a popup or a minimised screen stands in the way.
QWidget *ScreenToFocus();

// Activates that screen and focuses its code box; false when none may take it.
bool ReturnFocus();

}  // namespace tillfocus
