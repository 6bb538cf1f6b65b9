#pragma once
// A second start of the till on a computer where it runs already (a double
// tap on the desktop icon) ends at once, before it asks anything, touches the
// database or shows a window of its own: two programs of one till would share
// its open order.
#include <QString>

namespace startup {

// The box of a start refused because till `tillName` runs already.
QString AlreadyRunningText(const QString &tillName);

// Takes this computer's till (its name, sys::ComputerName) for as long as
// the program runs. When another program holds it, shows the box, asks the
// program to end (a planned end, exit status 0) and returns false. A lock
// that cannot be tried at all does not stop the shop: the start goes on and
// says so on stderr.
bool TakeTheTill();

}  // namespace startup
