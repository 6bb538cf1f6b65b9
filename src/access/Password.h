#pragma once
// The passwords of kcuser: how they are checked and changed. Every place
// that checks or writes a user's password goes through here.
//
// A password is stored salted and stretched (data/PasswordHash.h). Rows
// written before hashing hold the password as typed; such a row still logs in
// and is rewritten hashed at that login.
#include <QString>

#include "data/PasswordHash.h"

class QWidget;
class TADOConnection;

namespace password {

// MustChange: the password is right, but it is the default password or one
// the user never set (kcuser.xgmm): it opens nothing but the window that
// sets a new one.
enum class Result { Ok, NoSuchUser, WrongPassword, MustChange };

// Checks the password of user number `userNo` in kcuser on `conn`; a plain
// row that matches is rewritten hashed.
Result CheckUser(TADOConnection *conn, const QString &userNo, const QString &plain);
// Stores a new password for user number `userNo` and clears the mark "must
// change"; false when there is no such user.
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
