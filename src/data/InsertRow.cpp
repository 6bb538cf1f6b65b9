/*
 * Builds and runs single-row inserts: table and column names, which cannot be bound, must pass a
 * plain-name check before they enter the text, while values travel as parameters.
 */
#include "data/InsertRow.h"

#include <QRegularExpression>

#include "platform/ado/Ado.h"

namespace {
void CheckName(const QString &name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(name).hasMatch()) throw EDatabaseError(QStringLiteral("insert: bad name '%1'").arg(name));
}
}  // namespace

QString InsertStatement(const QString &table, const QStringList &columns) {
    CheckName(table);
    QStringList marks;
    for (const QString &c : columns) {
        CheckName(c);
        marks << QLatin1Char(':') + c;
    }
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

int InsertInto(TADOConnection *conn, const QString &table, const QVariantMap &values) {
    // keys() is sorted, so values {b: 1, a: 2} give "(a,b) values (:a,:b)".
    return conn->Execute(InsertStatement(table, values.keys()), values);
}
