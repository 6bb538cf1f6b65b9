// Edit state of the data sets: Append / Edit / Post / Cancel / Delete and
// field writes. A posted row is written with one bound statement and read
// back from the database (defaults, identity columns, concurrent changes).
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/ado/Ado.h"

namespace {

// Guards both key maps below. KeyFields takes it for each lookup and insert but not while the
// catalogue query runs, so no thread waits on the server for it. Two threads may then read the
// same key, and the later insert simply replaces the earlier one.
QMutex g_keysMutex;
// Lower-case table name to lower-case key fields. Use the returned reference only while holding
// g_keysMutex.
QHash<QString, QStringList> &RegisteredKeys() {
    static QHash<QString, QStringList> keys;
    return keys;
}
// Primary keys read from the catalogue, per connection and table.
QHash<QString, QStringList> &PrimaryKeys() {
    // The map key is the connection name, "/" and the table, since two connections may open
    // databases that have different tables of the same name.
    static QHash<QString, QStringList> keys;
    return keys;
}

// Doubles inner quotes, so a"b becomes "a""b". PostgreSQL matches a quoted name case-sensitively,
// so the name must arrive in the case the catalogue holds.
QString Quoted(const QString &ident) {
    QString s = ident;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// An unknown type counts as text, so StoredValue leaves an empty string in such a column alone.
bool IsTextType(int typeId) {
    return typeId == QMetaType::QString || typeId == QMetaType::QByteArray || typeId == QMetaType::UnknownType;
}

// Value as bound: the same rules as query parameters.
QVariant BindValue(const QVariant &v) {
    // A typed null becomes an invalid QVariant, so every kind of null is bound the same way.
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default: return v;
    }
}

// The query belongs to the connection and holds its result until the next statement of the same
// text, so read the rows before running that text again.
QSqlQuery &RunBound(TADOConnection *conn, const QString &sql, const QVariantList &values) {
    QVariantList bound;
    bound.reserve(values.size());
    for (const QVariant &v : values) bound << BindValue(v);
    return conn->RunStatement(sql, bound);
}

}  // namespace

// Registering a table again replaces its earlier key. KeyFields looks here before it asks the
// catalogue, so a registered key wins over a primary key.
void RegisterTableKey(const QString &table, const QStringList &keyFields) {
    QMutexLocker lock(&g_keysMutex);
    QStringList keys;
    for (const QString &k : keyFields) keys << k.toLower();
    RegisteredKeys().insert(table.toLower(), keys);
}

void TField::SetValue(const QVariant &v) {
    // Only the constructor that takes a data set gives a field an owner; a field built from a bare
    // value ends here.
    if (!m_owner) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(m_name));
    // The data set goes first because it throws outside insert and edit state; this copy then
    // keeps its old value.
    m_owner->SetFieldValue(m_name, v);
    m_v = v;
}

// Without keyFields the key is still looked up by KeyFields. An empty table name makes UpdateTable
// derive the table from the SQL again.
void TADOQuery::SetUpdateTable(const QString &table, const QStringList &keyFields) {
    m_updateTable = table.toLower();
    m_keyFields.clear();
    for (const QString &k : keyFields) m_keyFields << k.toLower();
}

QString TADOQuery::UpdateTable() const {
    if (!m_updateTable.isEmpty()) return m_updateTable;
    // "select ... from t [where|order ...]": a single table, no joins, no list of tables.
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(,)?"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression join(QStringLiteral("\\bjoin\\b|\\bunion\\b"), QRegularExpression::CaseInsensitiveOption);
    const QString sql = SQL();
    if (!sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive)) return QString();
    // "select * from Setall order by x" captures "Setall" and gives "setall". In "from a, b" the
    // second group catches the comma, so the result is empty and CanModify answers false.
    const QRegularExpressionMatch m = from.match(sql);
    if (!m.hasMatch() || !m.captured(2).isEmpty() || join.match(sql).hasMatch()) return QString();
    return m.captured(1).toLower();
}

// Tries the sources from cheapest to dearest: the key given to SetUpdateTable, the registered key,
// the cached primary key, then the catalogue. Throws rather than return an empty list, because
// Post and Delete build their where clause from it.
QStringList TADOQuery::KeyFields() const {
    if (!m_keyFields.isEmpty()) return m_keyFields;
    const QString table = UpdateTable();
    if (table.isEmpty()) throw EDatabaseError(QStringLiteral("The data set names no table to update"));
    {
        QMutexLocker lock(&g_keysMutex);
        auto it = RegisteredKeys().constFind(table);
        if (it != RegisteredKeys().constEnd()) return it.value();
    }
    if (!m_conn) throw EDatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    const QString cacheKey = m_conn->Name() + QLatin1Char('/') + table;
    {
        QMutexLocker lock(&g_keysMutex);
        auto it = PrimaryKeys().constFind(cacheKey);
        if (it != PrimaryKeys().constEnd()) return it.value();
    }
    // to_regclass gives NULL for a name it cannot find, so an unknown table yields no rows and
    // ends in the same error as a table without a key. The array_position order keeps a key of
    // several columns in index order.
    QSqlQuery &q = RunBound(m_conn,
                           QStringLiteral("select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid "
                                          "and a.attnum = any(i.indkey) where i.indisprimary and i.indrelid = to_regclass(?) "
                                          "order by array_position(i.indkey::int2[], a.attnum)"),
                           {table});
    QStringList keys;
    while (q.next()) keys << q.value(0).toString().toLower();
    // Checked before the insert, so only a key that was found is cached; a table without one is
    // asked about again next time.
    if (keys.isEmpty()) throw EDatabaseError(QStringLiteral("Table '%1' has no key to update rows by").arg(table));
    QMutexLocker lock(&g_keysMutex);
    PrimaryKeys().insert(cacheKey, keys);
    return keys;
}

// Does not look for a key: an INSERT needs none, so Append works on a table without one, while
// Edit and Delete call KeyFields themselves.
bool TADOQuery::CanModify() const { return m_active && !ReadOnly && m_conn && !UpdateTable().isEmpty(); }

// Signals only a real change. The signal carries State(), which is dsInactive while the data set
// is closed, whatever m_state holds.
void TADOQuery::SetState(TDataSetState s) {
    if (m_state == s) return;
    m_state = s;
    emit StateChanged(State());
}

// Forgets a pending insert or edit without restoring the row; Cancel is the one that puts the old
// values back.
void TADOQuery::ResetEditState() {
    m_orig.clear();
    m_written.clear();
    if (m_state != dsBrowse) {
        m_state = dsBrowse;
        emit StateChanged(State());
    }
}

void TADOQuery::CheckBrowseMode() {
    // A failing Post throws through here, so the caller's move or append does not happen and the
    // pending row stays current.
    if (m_active && (m_state == dsInsert || m_state == dsEdit)) Post();
}

void TADOQuery::Append() {
    if (!m_active) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!CanModify()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    // Must come before the new row is set up: m_written and m_orig hold one pending row only, and
    // a failure here leaves that row untouched.
    CheckBrowseMode();
    FetchAll();  // the new row goes after every row of a paged data set
    // Cancel returns to this row. With 3 rows and the cursor at 1, the new row gets index 3, and
    // Cancel removes it and goes back to 1.
    m_prevCur = m_cur;
    m_rows.push_back(QVector<QVariant>(m_fields.size()));
    m_written = QVector<bool>(m_fields.size(), false);
    m_orig = m_rows.last();
    m_cur = m_rows.size() - 1;
    m_bof = false;
    m_state = dsInsert;
    // Signals go out after the rows, cursor and state all agree, so a handler that reads the data
    // set sees the new row.
    emit Reloaded();
    emit CurrentChanged(m_cur);
    emit StateChanged(State());
}

void TADOQuery::Edit() {
    // A second Edit must not copy the row again, or half-edited values would replace the original
    // ones in m_orig.
    if (m_state == dsEdit || m_state == dsInsert) return;
    if (!m_active) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!CanModify()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_cur < 0 || m_cur >= m_rows.size()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    KeyFields();  // a table without a key cannot be edited: say so now, not at Post
    // This copy serves three purposes: ChangedFields compares against it, Post and Delete take the
    // key from it, and Cancel restores it.
    m_orig = m_rows[m_cur];
    m_written = QVector<bool>(m_fields.size(), false);
    SetState(dsEdit);
}

// Text columns keep an empty string, so there it stays distinct from NULL. A column beyond m_types
// is also left as written.
QVariant TADOQuery::StoredValue(int col, const QVariant &v) const {
    // A text written into a number or date column: empty is NULL; other
    // text is kept and converted by the database at Post.
    if (v.typeId() == QMetaType::QString && col < m_types.size() && !IsTextType(m_types[col]) &&
        v.toString().trimmed().isEmpty())
        return QVariant();
    return v;
}

void TADOQuery::SetFieldValue(const QString &field, const QVariant &v) {
    if (m_state != dsInsert && m_state != dsEdit)
        throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    const int c = FieldIndex(field);
    if (c < 0) throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(field));
    m_rows[m_cur][c] = StoredValue(c, v);
    // Marks the field even when the value is the same as before; ChangedFields decides whether it
    // counts.
    m_written[c] = true;
    emit RowChanged(m_cur);
}

QStringList TADOQuery::ChangedFields() const {
    QStringList out;
    if (m_state != dsInsert && m_state != dsEdit) return out;
    for (int c = 0; c < m_fields.size(); ++c) {
        if (!m_written.value(c)) continue;
        const QVariant &now = m_rows[m_cur][c];
        const QVariant &was = m_orig.value(c);
        // On insert every written field counts, even one set to NULL, so that an explicit NULL is
        // sent instead of the column's default.
        if (m_state == dsInsert) {
            out << m_fields[c];
            continue;
        }
        // Values are compared by their text, so a field rewritten with another type but equal text
        // is no change. NULL against a value is a change.
        const bool same = (now.isNull() && was.isNull()) ||
                          (!now.isNull() && !was.isNull() && TField(now).AsString() == TField(was).AsString());
        if (!same) out << m_fields[c];
    }
    return out;
}

// Copies by name, not position: "returning *" brings the table's columns, which may differ in
// order and number from the select's. Columns the data set lacks are skipped, and its fields the
// table lacks keep their values. False means the statement returned no row.
bool TADOQuery::TakeReturnedRow(QSqlQuery &q, int row) {
    if (!q.next()) return false;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const int c = FieldIndex(rec.fieldName(i));
        if (c >= 0) m_rows[row][c] = q.value(i);
    }
    return true;
}

// Everything that can throw comes before the edit state is cleared, so after a failure the user
// can correct the row and post again, or cancel. An edit without changes sends nothing and just
// returns to browse.
void TADOQuery::Post() {
    if (m_state != dsInsert && m_state != dsEdit) return;
    if (!m_conn) throw EDatabaseError(QStringLiteral("Missing Connection or ConnectionString"));
    const QString table = UpdateTable();
    if (table.isEmpty()) throw EDatabaseError(QStringLiteral("The data set names no table to update"));
    const QStringList changed = ChangedFields();
    QVariantList values;
    if (m_state == dsInsert) {
        QString sql = QStringLiteral("insert into ") + Quoted(table);
        // PostgreSQL takes no empty column list, so a row with no field set needs this form.
        if (changed.isEmpty()) {
            sql += QStringLiteral(" default values");
        } else {
            QStringList cols, marks;
            for (const QString &f : changed) {
                cols << Quoted(f);
                marks << QStringLiteral("?");
                // Values are bound by position, so each must be added in the same pass as its
                // column and mark.
                values << m_rows[m_cur][FieldIndex(f)];
            }
            sql += QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                   marks.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        sql += QStringLiteral(" returning *");
        QSqlQuery &q = RunBound(m_conn, sql, values);
        TakeReturnedRow(q, m_cur);
    } else if (!changed.isEmpty()) {
        const QStringList keys = KeyFields();
        QStringList sets, where;
        for (const QString &f : changed) {
            sets << Quoted(f) + QStringLiteral("=?");
            values << m_rows[m_cur][FieldIndex(f)];
        }
        // The key comes from m_orig because the edit may change it. Changing key kh from 5 to 7
        // gives set "kh"=? where "kh"=? with the values 7, 5, the set values always first.
        for (const QString &k : keys) {
            const int c = FieldIndex(k);
            if (c < 0) throw EDatabaseError(QStringLiteral("Key field '%1' is not in the data set").arg(k));
            // In SQL "= NULL" matches no row, so a null key part needs its own test and binds no
            // value.
            if (m_orig[c].isNull()) {
                where << Quoted(k) + QStringLiteral(" is null");
            } else {
                where << Quoted(k) + QStringLiteral("=?");
                values << m_orig[c];
            }
        }
        const QString sql = QStringLiteral("update ") + Quoted(table) + QStringLiteral(" set ") + sets.join(QLatin1Char(',')) +
                            QStringLiteral(" where ") + where.join(QStringLiteral(" and ")) + QStringLiteral(" returning *");
        QSqlQuery &q = RunBound(m_conn, sql, values);
        // No returned row means that no stored row has the original key any more. The throw leaves
        // the data set in edit state with m_orig intact.
        if (!TakeReturnedRow(q, m_cur)) throw EDatabaseError(QStringLiteral("找不到要修改的记录，它可能已被其他用户删除。"));
    }
    m_orig.clear();
    m_written.clear();
    m_state = dsBrowse;
    emit RowChanged(m_cur);
    emit StateChanged(State());
}

void TADOQuery::Cancel() {
    if (m_state == dsInsert) {
        // The new row is always the last one, because Append reads all pages before adding it.
        m_rows.removeLast();
        // When the new row was the only one, the cursor goes to 0; the bound's upper limit would
        // otherwise be -1.
        m_cur = m_rows.isEmpty() ? 0 : qBound(0, m_prevCur, static_cast<int>(m_rows.size()) - 1);
        m_bof = m_cur == 0;
        m_orig.clear();
        m_written.clear();
        m_state = dsBrowse;
        emit Reloaded();
        emit CurrentChanged(m_cur);
        emit StateChanged(State());
    } else if (m_state == dsEdit) {
        m_rows[m_cur] = m_orig;
        m_orig.clear();
        m_written.clear();
        m_state = dsBrowse;
        emit RowChanged(m_cur);
        emit StateChanged(State());
    }
}

void TADOQuery::Delete() {
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (!m_active) throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!CanModify()) throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_cur < 0 || m_cur >= m_rows.size()) throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // During an edit the current row may hold a changed key, so the row is found by the values it
    // was read with.
    const QVector<QVariant> row = m_state == dsEdit ? m_orig : m_rows[m_cur];
    const QStringList keys = KeyFields();
    QStringList where;
    QVariantList values;
    for (const QString &k : keys) {
        const int c = FieldIndex(k);
        if (c < 0) throw EDatabaseError(QStringLiteral("Key field '%1' is not in the data set").arg(k));
        if (row[c].isNull()) {
            where << Quoted(k) + QStringLiteral(" is null");
        } else {
            where << Quoted(k) + QStringLiteral("=?");
            values << row[c];
        }
    }
    // The database goes first: if this throws, the row, cursor and state in memory stay as they
    // were.
    RunBound(m_conn, QStringLiteral("delete from ") + Quoted(UpdateTable()) + QStringLiteral(" where ") +
                               where.join(QStringLiteral(" and ")),
             values);
    // A row another till deleted first is gone all the same.
    m_rows.removeAt(m_cur);
    // The cursor keeps its index and so lands on the following row. Deleting the last of 3 rows
    // moves it from 2 to 1, and deleting the only row leaves it at 0.
    if (m_cur >= m_rows.size()) m_cur = qMax(0, static_cast<int>(m_rows.size()) - 1);
    m_bof = m_cur == 0;
    m_orig.clear();
    m_written.clear();
    m_state = dsBrowse;
    emit Reloaded();
    emit CurrentChanged(m_cur);
    emit StateChanged(State());
}
