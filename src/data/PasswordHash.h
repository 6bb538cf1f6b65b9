#pragma once
// How the users' passwords (kcuser.password) and the member cards' passwords
// are stored: salted and stretched (PBKDF2-SHA256) as "$p1$<salt>$<key>"
// (base64, 49 characters). Rows written before hashing hold the password as
// typed and still verify.
//
// Also which passwords a user may not keep: the default password that the
// administrator is seeded with and that new and reset users are given, and
// a password the user never set (kcuser.xgmm = 1). Such a password opens
// nothing but the window that sets a new one.
#include <QString>

class TADOConnection;

namespace password {

// The stored form of a new password, with a fresh random salt.
QString Hash(const QString &plain);
// Is `stored` one of our hashes (not a plain-text row)?
bool IsHashed(const QString &stored);
// Does `plain` match the stored value, hashed or plain?
bool Verify(const QString &stored, const QString &plain);

// Is `plain` the default password of new and reset users?
bool IsDefault(const QString &plain);
// Does the stored value (hashed or plain) hold the default password?
bool StoresDefault(const QString &stored);

// Sets the mark "must change" on every user whose stored password is the
// default one, in one statement for the plain rows and one per hashed row
// that holds it; the number of users marked.
int MarkUsersOnTheDefault(TADOConnection *conn);

}  // namespace password
