#include "data/SettingsRow.h"

#include <QRegularExpression>

TField SettingsRow::operator[](const QString &column) const {
    const auto it = m_values.constFind(column.toLower());
    if (it == m_values.constEnd())
        throw EDatabaseError(QStringLiteral("setall: column '%1' was not read").arg(column));
    return TField(it.value());
}

SettingsRow ReadSettingsRow(TADOConnection *conn, const QStringList &columns) {
    // Column names go into the statement's text: only plain names (or "*") pass.
    static const QRegularExpression plain(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*|\\*)$"));
    for (const QString &c : columns)
        if (!plain.match(c).hasMatch()) throw EDatabaseError(QStringLiteral("setall: bad column name '%1'").arg(c));
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select %1 from setall where id=:id").arg(columns.join(QLatin1Char(','))));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    SettingsRow row;
    row.m_exists = !q.IsEmpty();
    const QStringList names = q.FieldNames();
    for (int c = 0; c < names.size(); ++c) row.m_values.insert(names[c].toLower(), row.m_exists ? q.Value(0, c) : QVariant());
    return row;
}
