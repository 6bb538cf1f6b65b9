#pragma once
// What every table of a database holds, one digest a table, for tests that
// check that an operation left a whole database as it found it.
#include <QMap>
#include <QString>
#include <QStringList>

class TADOConnection;

namespace tabledigest {

// Table name (lower case) -> digest of its rows (each row as text, in text
// order) over `columns` when given for that table, else over all columns.
// Tables named in `except` are left out.
QMap<QString, QString> Digests(TADOConnection *conn, const QStringList &except = {},
                               const QMap<QString, QStringList> &columns = {});

// The tables whose digests differ or that only one side has, for a message.
QStringList Differences(const QMap<QString, QString> &a, const QMap<QString, QString> &b);

}  // namespace tabledigest
