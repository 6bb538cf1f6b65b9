#pragma once
// The manager's authorisation of one operation, for the back-office actions
// that replace whole sets of data: the authorisation window asks for a user
// number and password, and the operation goes on only when that user holds
// the operation's right. The logged-in user stays.
#include <QString>

// False when the window was left without a confirmed user, or when the
// confirming user lacks the right (the rights check then says so).
bool AuthoriseOperation(const QString &operation);

// The right a back-office action asks when no right of its own is named.
inline const QString kBackOfficeRight = QStringLiteral("系统设置");

// May the logged-in user do `operation` here? Their own right first; refused
// (the rights check has said so), the authorisation window lets a user who
// holds the right allow this one action. The logged-in user stays.
bool AllowedOrAuthorised(const QString &operation);
