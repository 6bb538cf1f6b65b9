#pragma once
// A local socket that lists what is on the screen, for the end-to-end
// scenarios that drive the real program with X input. Off unless the
// environment variable QUILLA_UI_PROBE names the socket to listen on.
//
// A client writes one line and reads one JSON document back:
//   "list"  every visible top-level window with its visible controls (class,
//           objectName, accessibleName, text, enabled, focus, global
//           rectangle and the part of it on the screen; item views also
//           their visible cells), the active modal window, the focus
//           widget, and how many times each window class has been shown
//           since the start ("shows").
class QString;

namespace uiprobe {

// Starts the probe when QUILLA_UI_PROBE is set; returns whether it listens.
bool StartIfAsked();
// The JSON listing the probe answers with (also for tests).
QString ScreenListing();

}  // namespace uiprobe
