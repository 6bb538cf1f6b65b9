#pragma once
// One program per till on a computer. A till is known by its name (the
// computer's name), and the open order, suspended orders and table locks of a
// shared database are keyed by it: two programs under one name on one
// computer would be one till twice, whichever program folder each was started
// from. The lock is a name in the kernel's abstract socket namespace, bound
// for as long as the program runs: the kernel frees it when the process ends
// however it ends (kill -9, a crash, a power cut leaves nothing at all), no
// file is left behind to go stale, and every account of the computer sees
// the same name. The socket is closed on exec, so a program the till starts
// (its database engine) never keeps it.
#include <QString>

namespace tilllock {

enum class Outcome {
    Held,           // this process holds the till's name now (until it ends)
    HeldElsewhere,  // another process of this computer holds it: the till runs already
    Unavailable,    // the lock could not be tried at all (why in *error)
};

// Takes the lock of till `tillName` on this computer. Taking it again in a
// process that holds it answers Held.
Outcome Take(const QString &tillName, QString *error = nullptr);

// Tests: gives the name free again (the process's end does the same).
void Release();

}  // namespace tilllock
