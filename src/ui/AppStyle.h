#pragma once
// The style rules every window of the program shares, set once on the
// application (the program's start and the tests' start install them).
// A window's own style sheet keeps what it sets; these fill in what none sets.
#include <QString>

class QWidget;

namespace touch {

// The shared rules: the open list of a drop-down box shows its current
// entry in the touch blue with white text. (A box whose own style sheet
// gives it a background paints the current entry of its open list in that
// background with the white highlighted text, white on white, unless the
// selection colours are named.) The rows a finger chooses in a list, a
// tree or a drop-down list are of the touch size, and so are the buttons,
// boxes and lists of Qt's file dialogs.
QString ApplicationStyle();
// Sets the touch style (scroll bars of the touch size, a drop-down box's
// list opened under it, the rows of grids a finger chooses in) and
// ApplicationStyle() on the running QApplication.
void InstallApplicationStyle();
// What the touch style does to a widget as it is polished: a grid or list
// whose rows are chosen by a finger gets rows of the touch size (one that
// takes no choice, a log or a report shown whole, keeps its rows); a
// drop-down box draws its open list as a list, whose rows the shared rules
// size.
void PolishForTouch(QWidget *w);

}  // namespace touch
