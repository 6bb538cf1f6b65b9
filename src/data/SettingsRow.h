#pragma once
// The store settings row (table setall, id '1'): the one way to read it.
// Callers name the columns they need. The whole row is read in one statement
// and kept per connection until setall is written through this program (or a
// transaction is rolled back), and for a second at most.
#include <QHash>
#include <QStringList>

#include "platform/ado/Ado.h"

class SettingsRow {
public:
    // False when the table has no row '1' (its fields then read as null).
    bool Exists() const { return m_exists; }
    // A column read by ReadSettingsRow (names case-insensitive); a null field
    // when the row is missing. A column not read throws EDatabaseError.
    TField operator[](const QString &column) const;
    // The column as trimmed text ("" when the row is missing).
    QString Text(const QString &column) const { return (*this)[column].AsString().trimmed(); }

private:
    friend SettingsRow ReadSettingsRow(TADOConnection *conn, const QStringList &columns);
    bool m_exists = false;
    QHash<QString, QVariant> m_values;  // lower-case column name -> value
};

// Reads the named columns ({"*"} for all) of row '1'. A failing statement or
// an unknown column throws EDatabaseError; a missing row is not an error (see Exists()).
SettingsRow ReadSettingsRow(TADOConnection *conn, const QStringList &columns);
