#pragma once
// The internet database: the replay tables of every store (the local
// schema's columns and types, the store id `fdid` in front of each primary
// key), the shared queue DataUpload (with `id` and `fdid`) and Xmsg. The till
// never creates them; the installer tool quilla-inetdb does, with this code.
#include <QString>
#include <QStringList>

class TADOConnection;

namespace inetdb {

// Creates on the server of `admin` (a superuser connection) the login role
// and its database "db_" + login, when missing. Returns what it did.
QStringList CreateRoleAndDatabase(TADOConnection *admin, const QString &login, const QString &password);

// Creates what is missing on `conn` (the internet database): tables, columns,
// keys, indexes, the one Xmsg row. A second run changes nothing. Returns what
// it did. Throws EDatabaseError.
QStringList CreateTables(TADOConnection *conn);

// The differences between `conn`'s tables and the local schema; empty when
// they match.
QStringList Check(TADOConnection *conn);

}  // namespace inetdb
