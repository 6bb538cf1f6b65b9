#pragma once
// The automatic backup at exit: a dump of the connected database to
// DATA/kvo.bak and to DATA/exDATA/kvo<yyyymmdd>.bak under the data root (the
// drive "D:" of the program's paths), and, after a good dump only, the
// removal of dated backups 31 to 50 days old. A failed backup keeps every
// older file, is logged and shown in one box; the exit goes on.
#include <QDate>
#include <QString>

#include "platform/ado/Ado.h"
#include "platform/ado/ServerCheck.h"

namespace backup {

// Writes a custom-format dump of the database to `file`: first to a temporary
// name beside it, which replaces `file` only when the dump is complete and on
// disk. On failure `file` is untouched and *error says why. `tls` checks the
// server as the till's connection checks it (LibpqTlsOf(conn)).
bool DumpDatabase(const ConnInfo &db, const QString &file, QString *error = nullptr, const LibpqTls &tls = {});
// Removes exDATA/kvo<date>.bak for the dates 31 to 50 days before `today`.
void RemoveOldDatedBackups(const QString &exDataDir, const QDate &today);
// Copies `source` to `target` through a temporary file that is flushed to
// disk and then renamed over `target`; false (target untouched) on failure.
bool CopyDurably(const QString &source, const QString &target, QString *error = nullptr);
// Flushes `part` to disk and renames it over `target`, then flushes the folder.
bool CommitFile(const QString &part, const QString &target, QString *error = nullptr);

// The major version of the server `db` (15 for 15.4), 0 when it cannot be asked.
int ServerMajorVersion(const ConnInfo &db, const LibpqTls &tls = {});
// The major version a PostgreSQL program reports with --version, 0 when unknown.
int ToolMajorVersion(const QString &program);
// The dump or restore program for a server of `serverMajor`: $QUILLA_PG_BIN
// when set; else the one of that version under `libRoot` (<libRoot>/<n>/bin),
// else the one on the PATH when it has that version. Empty with *error when
// none matches (a dump of another version fails or cannot be restored).
QString PgToolFor(const QString &name, int serverMajor, QString *error = nullptr,
                  const QString &libRoot = QStringLiteral("/usr/lib/postgresql"));
// The dump and restore programs of the installed PostgreSQL
// ($QUILLA_PG_BIN, else PATH, else the newest /usr/lib/postgresql/*/bin).
QString PgTool(const QString &name);

// "退出时自动备份数据库没有成功：…"
QString FailureText(const QString &why);

}  // namespace backup

// The exit backup of the connected database (dm->conn); a failure is shown
// in one box.
void AutoBackupDatabase();
// The same for the database `db` (both files, then the clean-up). False with
// *error when no good dump was written; the older files then all stay.
bool AutoBackupDatabase(const ConnInfo &db, QString *error = nullptr, const LibpqTls &tls = {});
