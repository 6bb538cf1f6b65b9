#pragma once
// The style rules every window of the program shares, set once on the
// application (the program's start and the tests' start install them).
// A window's own style sheet keeps what it sets; these fill in what none sets.
#include <QString>

namespace touch {

// The shared rules: the open list of a drop-down box shows its current
// entry in the touch blue with white text. (A box whose own style sheet
// gives it a background paints the current entry of its open list in that
// background with the white highlighted text, white on white, unless the
// selection colours are named.)
QString ApplicationStyle();
// Sets ApplicationStyle() on the running QApplication.
void InstallApplicationStyle();

}  // namespace touch
