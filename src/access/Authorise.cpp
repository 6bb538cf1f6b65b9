/*
 * Lets a second person stand in for the logged-in user: the window confirms who they are, then the
 * same rights check runs on their number.
 */
#include "access/Authorise.h"

#include "access/Rights.h"
#include "access/ConfirmAuthority.h"
#include "data/TillSession.h"
#include "ui/WindowRegistry.h"

bool AuthoriseOperation(const QString &operation) {
    if (!dl2) EnsureWindow(QStringLiteral("Tdl2"));
    if (!dl2) return false;
    if (!dl2->Ask(operation) || dl2->ConfirmedUserNo.isEmpty()) return false;
    return CheckUserRight(dl2->ConfirmedUserNo, operation);
}

bool AllowedOrAuthorised(const QString &operation) {
    if (CheckUserRight(Session().UserNo, operation)) return true;
    return AuthoriseOperation(operation);
}
