#include "data/SettingsRow.h"

#include <QMutex>
#include <QRegularExpression>

#include "shared/Clock.h"

TField SettingsRow::operator[](const QString &column) const {
    const auto it = m_values.constFind(column.toLower());
    if (it == m_values.constEnd())
        throw EDatabaseError(QStringLiteral("setall: column '%1' was not read").arg(column));
    return TField(it.value());
}

namespace {

// The whole row as last read per connection. It is read again after any
// write to setall through this program, and at the latest a second after it
// was read (on the program's steady clock, which a test holds still), so
// that another till's change shows soon.
struct CachedRow {
    quint64 generation = 0;
    qint64 readAt = 0;  // qclock::SteadyMs()
    bool exists = false;
    QStringList names;
    QHash<QString, QVariant> values;
};
constexpr qint64 kFreshMs = 1000;
QMutex g_cacheMutex;
QHash<QString, CachedRow> &Cache() {
    static QHash<QString, CachedRow> rows;
    return rows;
}

CachedRow ReadWholeRow(TADOConnection *conn) {
    const QString key = conn ? conn->Name() : QString();
    const quint64 generation = TableGeneration(QStringLiteral("setall"));
    {
        QMutexLocker lock(&g_cacheMutex);
        const auto it = Cache().constFind(key);
        if (it != Cache().constEnd() && it->generation == generation && qclock::Within(it->readAt, kFreshMs))
            return *it;
    }
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select * from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    CachedRow row;
    row.generation = generation;
    row.readAt = qclock::SteadyMs();
    row.exists = !q.IsEmpty();
    const QStringList names = q.FieldNames();
    for (int c = 0; c < names.size(); ++c) {
        row.names << names[c].toLower();
        row.values.insert(names[c].toLower(), row.exists ? q.Value(0, c) : QVariant());
    }
    QMutexLocker lock(&g_cacheMutex);
    Cache().insert(key, row);
    return row;
}

}  // namespace

SettingsRow ReadSettingsRow(TADOConnection *conn, const QStringList &columns) {
    // Only plain column names (or "*") are asked for.
    static const QRegularExpression plain(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*|\\*)$"));
    for (const QString &c : columns)
        if (!plain.match(c).hasMatch()) throw EDatabaseError(QStringLiteral("setall: bad column name '%1'").arg(c));
    const CachedRow whole = ReadWholeRow(conn);
    SettingsRow row;
    row.m_exists = whole.exists;
    for (const QString &c : columns) {
        if (c == QLatin1String("*")) {
            row.m_values.insert(whole.values);
            continue;
        }
        const auto it = whole.values.constFind(c.toLower());
        if (it == whole.values.constEnd())
            throw EDatabaseError(QStringLiteral("column \"%1\" does not exist").arg(c.toLower()));
        row.m_values.insert(it.key(), it.value());
    }
    return row;
}
