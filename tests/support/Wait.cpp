/*
 * Waits for a condition or a child process up to a limit, and on running out records a test
 * failure at the caller's file and line and returns false.
 */
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace testwait {

bool Until(const std::function<bool()> &done, const char *what, const char *file, int line, int ms) {
    if (QTest::qWaitFor(done, ms)) return true;
    ADD_FAILURE_AT(file, line) << "waited " << ms / 1000.0 << " s in vain for: " << what;
    return false;
}

bool Poll(const std::function<bool()> &done, const char *what, const char *file, int line, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is asked before the clock, so one that already holds passes even with a limit
    // of 0.
    while (!done()) {
        if (t.elapsed() > ms) {
            ADD_FAILURE_AT(file, line) << "waited " << ms / 1000.0 << " s in vain for: " << what;
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

bool Ended(QProcess &p) { return p.state() == QProcess::NotRunning || p.waitForFinished(0); }

bool Finished(QProcess &p, const char *what, const char *file, int line, int ms) {
    // waitForFinished returns false for a process that has already ended, so the state is asked
    // first.
    if (p.state() == QProcess::NotRunning || p.waitForFinished(ms)) return true;
    const QByteArray out = p.readAll();
    ADD_FAILURE_AT(file, line) << what << " did not end within " << ms / 1000.0 << " s; its last output:\n"
                               << out.right(3000).toStdString();
    return false;
}

}  // namespace testwait
