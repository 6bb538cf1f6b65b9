#pragma once
// The user number and password check that the login and the authorisation
// confirmation share: both ask for a missing entry, let the installer's
// super-user pass, check the rest against kcuser, and count and pause after a
// failure. What each does with the outcome (who is logged in, which message a
// failure shows) stays with the window.
class QLineEdit;
class QWidget;

namespace password {

enum class Entry {
    Missing,        // an edit was empty: asked for, its edit has the focus
    SuperUser,      // the installer's super-user
    Ok,             // a kcuser row whose password matches
    MustChange,     // it matches, but it is the default or one the user never set
    NoSuchUser,     // no kcuser row of that number (failure counted and paused)
    WrongPassword,  // the password does not match (failure counted and paused)
};

// Checks the trimmed texts of `numberEdit` and `passwordEdit`; the messages
// show over `window`, which is also held disabled during the failure pause.
Entry CheckEntry(QWidget *window, QLineEdit *numberEdit, QLineEdit *passwordEdit);

}  // namespace password
