#pragma once
// Waiting in tests: for the event a step needs, never for a stretch of time.
// The bounds here only end a test whose event never comes; a crowded machine
// (ten times slower than an idle one) does not come near them. A wait that
// runs out fails the test, saying what it waited for and where, and returns
// false so that the caller stops instead of going on as if the event had come.
#include <QString>
#include <functional>

class QProcess;

namespace testwait {

// One event in this process: a window opening, an answer over the loopback,
// a timer firing, a row another session writes, a process told to end.
constexpr int kPatienceMs = 120000;
// A child program's whole run (a till of a race selling its rounds).
constexpr int kRunPatienceMs = 600000;

// Runs the event loop (as QTest::qWaitFor does) until `done` holds.
bool Until(const std::function<bool()> &done, const char *what, const char *file, int line, int ms = kPatienceMs);
// Asks `done` again every few milliseconds without running the event loop:
// for what other threads and processes make true (a row, a file).
bool Poll(const std::function<bool()> &done, const char *what, const char *file, int line, int ms = kPatienceMs);
// Whether `p` has ended, looked at now (a poll that runs no event loop
// learns of the end only by asking).
bool Ended(QProcess &p);
// Until `p` has ended; fails, naming `what` and the tail of its output, when
// it has not within `ms`.
bool Finished(QProcess &p, const char *what, const char *file, int line, int ms = kRunPatienceMs);

}  // namespace testwait

// WAIT_UNTIL(cond): the event loop runs until `cond` holds (false and a
// failure naming `cond` when the patience ran out).
#define WAIT_UNTIL(cond) ::testwait::Until([&] { return bool(cond); }, #cond, __FILE__, __LINE__)
#define WAIT_UNTIL_WITHIN(cond, ms) ::testwait::Until([&] { return bool(cond); }, #cond, __FILE__, __LINE__, (ms))
// POLL_UNTIL(cond): `cond` asked again and again, no event loop.
#define POLL_UNTIL(cond) ::testwait::Poll([&] { return bool(cond); }, #cond, __FILE__, __LINE__)
#define POLL_UNTIL_WITHIN(cond, ms) ::testwait::Poll([&] { return bool(cond); }, #cond, __FILE__, __LINE__, (ms))
// WAIT_FINISHED(process, what): the process has ended.
#define WAIT_FINISHED(p, what) ::testwait::Finished((p), (what), __FILE__, __LINE__)
