#pragma once
// The passwords of kcuser: how they are stored, checked and changed. Every
// place that checks or writes a user's password goes through here.
//
// A password is stored salted and stretched (PBKDF2-SHA256) in the existing
// kcuser.password column as "$p1$<salt>$<key>" (base64, 49 characters). Rows
// written before hashing hold the password as typed; such a row still logs in
// and is rewritten hashed at that login.
#include <QString>

class QWidget;
class TADOConnection;

namespace password {

// The stored form of a new password, with a fresh random salt.
QString Hash(const QString &plain);
// Is `stored` one of our hashes (not a plain-text row)?
bool IsHashed(const QString &stored);
// Does `plain` match the stored value, hashed or plain?
bool Verify(const QString &stored, const QString &plain);

enum class Result { Ok, NoSuchUser, WrongPassword };

// Checks the password of user number `userNo` in kcuser on `conn`; a plain
// row that matches is rewritten hashed.
Result CheckUser(TADOConnection *conn, const QString &userNo, const QString &plain);
// Stores a new password for user number `userNo`; false when there is no such user.
bool SetUserPassword(TADOConnection *conn, const QString &userNo, const QString &plain);

// Failed attempts in a row at this till (any user number): the first three
// cost nothing, then each answer waits 1, 2, 4 ... up to 16 seconds, so
// guessing takes long. A success starts the count again.
void NoteFailure();
void NoteSuccess();
int FailuresInARow();
qint64 PauseMs();
// Waits PauseMs() with `window` disabled (it still paints); under a fixed
// test clock the clock advances instead.
void PauseAfterFailure(QWidget *window);

// The same count and pause kept apart per secret: "card:<number>" for a
// member card's password, "service" for the service-code cover, "own:<user>"
// for one's own password change. A success clears that key's count only.
void NoteFailure(const QString &key);
void NoteSuccess(const QString &key);
int FailuresInARow(const QString &key);
qint64 PauseMs(const QString &key);
void PauseAfterFailure(QWidget *window, const QString &key);
// Every count back to zero (tests).
void ForgetFailures();

}  // namespace password
