#pragma once
// Changes the installer makes on a brand's database while its stores work on
// it. A change of a table's definition waits for the stores' open writes of
// that table, and every later write of every store queues behind the change
// while it waits: so the installer asks for such a lock for a moment only
// (kLockWait), says so, lets the queue pass and asks again. An index is built
// beside the stores' writes, never holding them.
#include <QString>
#include <functional>

class TADOConnection;

namespace onlineddl {

// Where the installer tells what it waits for (a line of its output).
using Say = std::function<void(const QString &line)>;

// How long one request for a lock that stores' writes conflict with may wait.
inline constexpr const char *kLockWait = "1s";
// How many times such a request is made before the installer gives up.
inline constexpr int kTries = 150;

// Whether `e`'s statement was refused for a lock not granted in time (or a
// deadlock): worth a new try once the stores' open writes have passed.
bool LockRefusal(const std::exception &e);

// Runs `step` with every lock request of `conn`'s session waiting at most
// kLockWait (the session's own wait restored after). When a request is not
// granted in time, `step` is left (what it did in a transaction rolled
// back), `say` gets "<what>: <why>; trying again (attempt N)" and `step`
// runs anew after a pause, at most kTries times; then the refusal is thrown.
// `step` must be safe to run again from its start.
void WithShortLockWaits(TADOConnection *conn, const QString &what, const Say &say, const std::function<void()> &step);

// Builds index `name` of `table` (`definition`: what follows "on <table>",
// e.g. "(kh)" or "using gin (...)") when it is missing, concurrently with
// the stores' writes: the build waits for the transactions open on the
// table to end and holds none of them. An unfinished build of an earlier
// run is dropped first. The index of an empty table, and one made inside a
// transaction (where a build beside the writes cannot be), is made the
// ordinary way. True when it built it.
bool EnsureIndex(TADOConnection *conn, const QString &name, const QString &table, const QString &definition,
                 const Say &say = {});

}  // namespace onlineddl
