#pragma once
// Races of tills in separate processes: the test program starts itself again
// as each till (one child test, chosen by a gtest filter) on the parent's
// database, and waits for every till to pass.
#include <QPair>
#include <QProcess>
#include <QString>
#include <QVector>

#include "support/Wait.h"

namespace tillrace {

// The child's side: the data modules on database `db`, and the session of a
// logged-in till named by QUILLA_TILL_NAME (business date 20261212, store
// 900001, user 管理员, syncing).
void ConnectAsTill(const QString &db);

// Starts this program as till `tillName`, running only `childTest`, with the
// database, the test server's port, `programDir` as its program folder, the
// till offline and offscreen, plus the variables in `extraEnv`.
QProcess *StartTill(const QString &db, const QString &programDir, const QString &tillName, const QString &childTest,
                    const QVector<QPair<QString, QString>> &extraEnv);

// Waits for every till (each within `timeoutMs`); each must exit 0 having
// passed its one test. Deletes the processes (killed, when one did not end).
void WaitForTills(const QVector<QProcess *> &tills, int timeoutMs = testwait::kRunPatienceMs);

// Starts a till for every (till name, role) pair, the role in the variable
// `roleVar`, and waits for them all.
void RunTills(const QString &db, const QString &programDir, const QString &childTest, const QString &roleVar,
              const QVector<QPair<QString, QString>> &tills, int timeoutMs = testwait::kRunPatienceMs);

}  // namespace tillrace
