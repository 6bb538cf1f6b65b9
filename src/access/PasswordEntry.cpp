/*
 * Turns the contents of a number box and a password box into one outcome, stopping at the first
 * step that settles it. Only a check against kcuser changes the till's failure count.
 */
#include "access/PasswordEntry.h"

#include <QLineEdit>

#include "access/Password.h"
#include "access/SuperUser.h"
#include "data/DataModules.h"
#include "platform/Modal.h"

namespace password {

Entry CheckEntry(QWidget *window, QLineEdit *numberEdit, QLineEdit *passwordEdit) {
    const QString no = numberEdit->text().trimmed();
    const QString plain = passwordEdit->text().trimmed();
    if (no.isEmpty()) {
        InfoBox(QStringLiteral("请输入工号。"), window);
        numberEdit->setFocus();
        return Entry::Missing;
    }
    if (plain.isEmpty()) {
        InfoBox(QStringLiteral("请输入密码。"), window);
        passwordEdit->setFocus();
        return Entry::Missing;
    }
    // Tried before kcuser, so a super-user needs no row there.
    if (superuser::Matches(no, plain)) return Entry::SuperUser;
    const Result checked = CheckUser(dm->conn, no, plain);
    // MustChange also resets the count, because the password itself was right.
    if (checked == Result::Ok || checked == Result::MustChange) {
        NoteSuccess();
        return checked == Result::Ok ? Entry::Ok : Entry::MustChange;
    }
    // Counting comes first because the pause is worked out from the count: the fourth failure in a
    // row waits one second.
    NoteFailure();
    PauseAfterFailure(window);
    return checked == Result::NoSuchUser ? Entry::NoSuchUser : Entry::WrongPassword;
}

}  // namespace password
