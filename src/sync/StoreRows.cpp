/*
 * Asks the server whether a login must delete through quilla_store_delete, and calls that function
 * with the keys packed into one array literal.
 */
#include "sync/StoreRows.h"

#include "platform/ado/Ado.h"

namespace storerows {

bool DeletesThrough(TADOConnection *conn, const QString &table) {
    TADOQuery q(conn);
    // to_regprocedure gives null for a function that does not exist, so a database without it
    // answers false here instead of raising an error.
    q.SetSQL(
        QStringLiteral("select not has_table_privilege(cast(:t as text), 'DELETE') "
                       "and to_regprocedure('quilla_store_delete(text,text[])') is not null"));
    q.Param(QStringLiteral("t"), table.toLower());
    q.Open();
    return q.Value(0, 0).toBool();
}

int Delete(TADOConnection *conn, const QString &table, const std::optional<QStringList> &keys) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select quilla_store_delete(cast(:t as text), cast(:k as text[]))"));
    q.Param(QStringLiteral("t"), table.toLower());
    if (keys) {
        // every element quoted, so that any text survives
        QStringList quoted;
        for (QString k : *keys) {
            // Backslashes are doubled first; in the other order those put before quotes would be
            // doubled too. The key a"b goes out as "a\"b".
            k.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
            quoted << QLatin1Char('"') + k + QLatin1Char('"');
        }
        q.Param(QStringLiteral("k"), QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}'));
    } else {
        q.Param(QStringLiteral("k"), QVariant());
    }
    q.Open();
    return q.Value(0, 0).toInt();
}

}  // namespace storerows
