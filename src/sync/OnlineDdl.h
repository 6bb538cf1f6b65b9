#pragma once
// Changes the installer makes on a brand's database while its stores work on
// it. A change of a table's definition waits for the stores' open writes and
// reads of that table, and every later statement of every store on the table
// queues behind the change while it waits. So the installer never stays in
// that queue: a second session of its own watches what its session waits
// for, names who holds it, withdraws the request after a moment (kGraceMs)
// and waits for the holders outside the queue, asking again once they have
// let go. A store's session that still holds what the installer needs after
// the brand's limit (quilla_card_limits.hold) is ended, as the card
// functions end one that holds a card; the owner's and the server's own
// sessions are waited for (kGiveUpMs at most). An index is built beside the
// stores' writes, never holding them.
#include <QString>
#include <functional>

class TADOConnection;

namespace onlineddl {

// Where the installer tells what it waits for (a line of its output).
using Say = std::function<void(const QString &line)>;

// The most one lock request waits when nothing withdrew it sooner (the
// server's autovacuum gives way to a request after a second of waiting).
inline constexpr const char *kLockWait = "2s";
// How long a request that stores' statements queue behind may wait for
// another session before it is withdrawn.
inline constexpr int kGraceMs = 100;
// How long the installer waits in all for holders it may not end (the
// owner's sessions, another installer, the server's own) before it gives up.
inline constexpr int kGiveUpMs = 300000;
// How many times a request that was refused without a known holder is made
// before the installer gives up.
inline constexpr int kTries = 150;
// The limit a store's hold gets where the brand's database keeps none yet.
inline constexpr int kDefaultHoldMs = 30000;

// Whether `e`'s statement was refused for a lock not granted in time (or a
// deadlock): worth a new try once the holders have let go.
bool LockRefusal(const std::exception &e);

// `say`, safe to call from several threads at once (the watching session
// tells from a thread of its own).
Say Serialized(const Say &say);

// Runs `step` on `conn`, every lock request of its session waiting at most
// kLockWait (the session's own wait restored after), watched from a second
// session. When the step waits on other sessions, `say` is told who holds
// what it waits for ("<what>: waiting for store login L (session P, idle in
// transaction for 3s: <its statement>), which holds table hyk; ..."). A wait
// that stores queue behind is withdrawn after kGraceMs: `step` is left (what
// it did in a transaction rolled back) and runs anew from its start once
// those holders have let go. A store's session still holding after the
// brand's limit (counted from the first store's hold this run met) is ended
// ("<what>: ended session P of store login L, which held ..."). A wait no
// store's statement queues behind (an index built beside the writes) is left
// to run while the holders are waited for the same way. Throws the refusal
// when holders it may not end still hold after kGiveUpMs, or after kTries
// refusals of unknown cause. `step` must be safe to run again from its start.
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
