/*
 * Reduces each ordinary table of the public schema to a short text, so that two states of a
 * database can be compared by comparing two maps. Digests takes the state, and Differences names
 * the tables that do not match.
 */
#include "support/TableDigest.h"

#include "platform/ado/Ado.h"

namespace tabledigest {

QMap<QString, QString> Digests(TADOConnection *conn, const QStringList &except, const QMap<QString, QStringList> &columns) {
    TADOQuery tables(conn);
    tables.SetSQL(QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid=c.relnamespace "
                                 "where n.nspname='public' and c.relkind='r' order by c.relname"));
    tables.Open();
    QMap<QString, QString> out;
    for (int r = 0; r < tables.RecordCount(); ++r) {
        const QString table = tables.Value(r, 0).toString();
        if (except.contains(table, Qt::CaseInsensitive)) continue;
        QString row = QStringLiteral("t::text");
        // The keys here must match the table name exactly, while `except` ignores case.
        const auto cols = columns.constFind(table);
        if (cols != columns.constEnd()) {
            QStringList quoted;
            for (const QString &c : *cols) quoted << QLatin1Char('"') + c.toLower() + QLatin1Char('"');
            row = QStringLiteral("row(%1)::text").arg(quoted.join(QLatin1Char(',')));
        }
        TADOQuery q(conn);
        // Sorting by the row text makes the digest independent of the order in which the server
        // returns rows. The count stands in front, and coalesce turns the null of an empty table
        // into "0:" instead of a null result.
        q.SetSQL(QStringLiteral("select count(*)||':'||coalesce(md5(string_agg(x, E'\\n' order by x)),'') from "
                                "(select %1 as x from \"%2\" t) s")
                     .arg(row, table));
        q.Open();
        out.insert(table, q.Value(0, 0).toString());
    }
    return out;
}

QStringList Differences(const QMap<QString, QString> &a, const QMap<QString, QString> &b) {
    QStringList diff;
    QStringList names = a.keys() + b.keys();
    names.removeDuplicates();
    names.sort();
    for (const QString &n : names)
        if (a.value(n, QStringLiteral("(none)")) != b.value(n, QStringLiteral("(none)"))) diff << n;
    return diff;
}

}  // namespace tabledigest
