/*
 * Checks and replaces the passwords in kcuser, and makes repeated wrong guesses slower. CheckUser
 * and SetUserPassword work on the database only and count nothing; the caller reports the outcome
 * with NoteFailure or NoteSuccess and then asks for the pause. The counts live in memory, one for
 * the whole till and one per key, and start from zero when the program starts.
 */
#include "access/Password.h"

#include <QHash>

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "platform/ado/Ado.h"
#include "shared/Clock.h"

namespace password {
namespace {

constexpr int kFreeFailures = 3;
constexpr qint64 kLongestPauseMs = 16000;

int g_failures = 0;

}  // namespace

Result CheckUser(TADOConnection *conn, const QString &userNo, const QString &plain) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select password, coalesce(xgmm,0) as xgmm from kcuser where bh=:bh"));
    q.Param(QStringLiteral("bh"), userNo);
    q.Open();
    if (q.IsEmpty()) return Result::NoSuchUser;
    const QString stored = q.FieldByName(QStringLiteral("password")).AsString();
    if (!Verify(stored, plain)) return Result::WrongPassword;
    // Either reason is enough: a default password gives MustChange even where xgmm is 0. A null
    // xgmm was read as 0 by the query and so does not force a change.
    const bool mustChange = IsDefault(plain) || q.FieldByName(QStringLiteral("xgmm")).AsInteger() == 1;
    if (!IsHashed(stored)) {
        // Only the row as it was read: a password changed meanwhile stays.
        TADOQuery u(conn);
        u.SetSQL(QStringLiteral("update kcuser set password=:hash where bh=:bh and password=:was"));
        u.Param(QStringLiteral("hash"), Hash(plain));
        u.Param(QStringLiteral("bh"), userNo);
        u.Param(QStringLiteral("was"), stored);
        u.ExecSQL();
    }
    return mustChange ? Result::MustChange : Result::Ok;
}

bool SetUserPassword(TADOConnection *conn, const QString &userNo, const QString &plain) {
    TADOQuery u(conn);
    // Hash and mark change in one statement, so a new password is never stored with the old mark
    // still set.
    u.SetSQL(QStringLiteral("update kcuser set password=:hash, xgmm=0 where bh=:bh"));
    u.Param(QStringLiteral("hash"), Hash(plain));
    u.Param(QStringLiteral("bh"), userNo);
    return u.ExecSQL() > 0;
}

void NoteFailure() { ++g_failures; }
void NoteSuccess() { g_failures = 0; }
int FailuresInARow() { return g_failures; }

namespace {
QHash<QString, int> &KeyedFailures() {
    static QHash<QString, int> failures;
    return failures;
}

// Failures 1 to 3 give 0; the 4th gives 1000 << 0 = 1000 ms, the 5th 2000 and the 8th 16000. The
// 9th would give 32000 and is cut to 16000. Limiting the step to 8 keeps the shift in range
// however high the count climbs.
qint64 PauseFor(int failures) {
    if (failures <= kFreeFailures) return 0;
    const int step = qMin(failures - kFreeFailures - 1, 8);
    return qMin<qint64>(qint64(1000) << step, kLongestPauseMs);
}

void Pause(QWidget *window, qint64 ms) {
    if (ms <= 0) return;
    if (qclock::IsFixed() || !window) {
        qclock::Sleep(ms);
        return;
    }
    window->setEnabled(false);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The local loop keeps painting and timers running but holds back keys and clicks. The window
    // must outlive the wait, as it is enabled again afterwards.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->setEnabled(true);
}
}  // namespace

qint64 PauseMs() { return PauseFor(g_failures); }

void PauseAfterFailure(QWidget *window) { Pause(window, PauseMs()); }

// operator[] starts a new key at 0 before adding one, while FailuresInARow uses value(), which
// reads 0 without adding an entry.
void NoteFailure(const QString &key) { ++KeyedFailures()[key]; }
void NoteSuccess(const QString &key) { KeyedFailures().remove(key); }
int FailuresInARow(const QString &key) { return KeyedFailures().value(key); }
qint64 PauseMs(const QString &key) { return PauseFor(FailuresInARow(key)); }
void PauseAfterFailure(QWidget *window, const QString &key) { Pause(window, PauseMs(key)); }
void ForgetFailures() {
    g_failures = 0;
    KeyedFailures().clear();
}

}  // namespace password
