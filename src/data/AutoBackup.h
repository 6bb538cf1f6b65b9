#pragma once
// The automatic backup at exit: a dump of the connected database to
// DATA/kvo.bak and to DATA/exDATA/kvo<yyyymmdd>.bak under the data root (the
// drive "D:" of the program's paths), and the removal of dated backups 31 to
// 50 days old. Failures are logged; the exit goes on.
#include <QDate>
#include <QString>

#include "platform/ado/Ado.h"

namespace backup {

// Writes a custom-format dump of the database to `file`: first to a temporary
// name beside it, which replaces `file` only when the dump is complete. On
// failure `file` is untouched and *error says why.
bool DumpDatabase(const ConnInfo &db, const QString &file, QString *error = nullptr);
// Removes exDATA/kvo<date>.bak for the dates 31 to 50 days before `today`.
void RemoveOldDatedBackups(const QString &exDataDir, const QDate &today);
// The dump and restore programs of the installed PostgreSQL
// ($QUILLA_PG_BIN, else PATH, else the newest /usr/lib/postgresql/*/bin).
QString PgTool(const QString &name);

}  // namespace backup

// The exit backup of the connected database (dm->conn).
void AutoBackupDatabase();
// The same for the database `db` (both files, then the clean-up).
void AutoBackupDatabase(const ConnInfo &db);
