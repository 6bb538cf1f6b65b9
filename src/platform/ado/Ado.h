#pragma once
// Our ADO layer: OLE DB style connection texts opened as PostgreSQL (QPSQL)
// connections, queries with named parameters (":bh"), and data sets held in
// memory with a static cursor.
#include <QAbstractTableModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>

class QLabel;
class QSqlQuery;
class QTableView;

// Every database failure is thrown as this; handlers turn it into the error box.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString &msg, const QString &detail = QString())
        : std::runtime_error(msg.toStdString()), detail(detail), m_msg(msg) {}
    QString Message() const { return m_msg; }
    // PostgreSQL SQLSTATE ("23505" unique violation, "40001" serialization...)
    QString sqlState;
    // The driver's own words when the message says what happened in the
    // system's words (a session that ended): for the log, never for a box.
    QString detail;

private:
    QString m_msg;
};

// A write refused because it would duplicate a unique key (SQLSTATE 23505).
// Callers turn it into their own duplicate messages.
class EDuplicateKey : public EDatabaseError {
public:
    explicit EDuplicateKey(const QString &msg) : EDatabaseError(msg) { sqlState = QStringLiteral("23505"); }
};

// What the statements of this thread cost: statements sent (selects, writes,
// transaction control) and round trips to the server (a statement prepared
// for the first time on its connection costs one more).
#define QUILLA_DB_COUNTS 1
struct DbCounts {
    qint64 statements = 0;
    qint64 roundTrips = 0;
};
DbCounts DbCountsNow();

// Counts the statements this thread runs while it lives; with keepTexts it
// also keeps their SQL texts (for the message of a failed check).
class DbStatementCounter {
public:
    explicit DbStatementCounter(bool keepTexts = false);
    ~DbStatementCounter();
    DbStatementCounter(const DbStatementCounter &) = delete;
    DbStatementCounter &operator=(const DbStatementCounter &) = delete;
    qint64 Statements() const { return DbCountsNow().statements - m_start.statements; }
    qint64 RoundTrips() const { return DbCountsNow().roundTrips - m_start.roundTrips; }
    QStringList Texts() const { return m_texts; }
    void Restart();

private:
    DbCounts m_start;
    bool m_keep;
    QStringList m_texts;
    friend void NoteStatement(const QString &, int);
};
// Adds one statement and its round trips to this thread's counts (the ADO layer calls it).
void NoteStatement(const QString &sql, int roundTrips);

// Moves whenever a statement of this process may have changed `table`: a
// write naming it, a schema change, a rolled back transaction. A reader that
// keeps rows of a small table compares it to know when to read them again.
// The first call starts watching the table.
quint64 TableGeneration(const QString &table);

struct ConnInfo {
    QString host = QStringLiteral("localhost");
    int port = 5432;
    QString database;
    QString user;
    QString password;
    bool encrypt = false;  // "Use Encryption for Data=True": TLS required (sslmode=require)
    // "SSL CA=<file>": TLS required and the server's certificate checked
    // against this CA and the host name (sslmode=verify-full).
    QString caFile;
};

// A value as it may stand in a connection text: quoted with " when it holds
// ";", "=", a quote or spaces at either end, so that it stays one item.
QString QuoteConnectionValue(const QString &value);

// Parses "Provider=...;Password=...;User ID=sa;Initial Catalog=qvcash;Data Source=host,port"
// or "FILE NAME=<path of a .udl file>". False with *error on a bad text or file.
bool ParseConnectionString(const QString &text, ConnInfo *info, QString *error);
// Reads the init string of a data link file (UTF-16LE with BOM or UTF-8): its last non-empty line.
bool ReadUdlFile(const QString &path, QString *initString, QString *error);

class TADOConnection : public QObject {
    Q_OBJECT
public:
    explicit TADOConnection(const QString &name, QObject *parent = nullptr);
    ~TADOConnection() override;

    QString ConnectionString;
    bool LoginPrompt = false;
    QString Provider = QStringLiteral("SQLOLEDB.1");

    void Open();  // throws EDatabaseError
    void Close();
    bool Connected() const;
    QSqlDatabase Db() const;
    QString Name() const { return m_name; }
    ConnInfo Info() const { return m_info; }

    // Transactions; nested begins join the outer one. A nested rollback leaves
    // the outer transaction open but marked: its commit then rolls back and throws.
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return m_depth > 0; }

    // Executes one statement without a result (convenience).
    int Execute(const QString &sql, const QVariantMap &params = {});

    // Runs one statement with positional values ("?"). A statement with values
    // is prepared once per connection and SQL text and executed from then on
    // in one round trip; the cache is emptied when the connection is opened
    // or closed and when a statement changes the schema. The returned query
    // holds the result until the next statement of the same text. Throws
    // EDatabaseError (EDuplicateKey for a unique key).
    QSqlQuery &RunStatement(const QString &sql, const QVariantList &values);
    // Statements held prepared on this connection.
    int PreparedCount() const;
    void ClearPrepared();

private:
    struct StatementCache;
    std::unique_ptr<StatementCache> m_cache;
    friend class DbSavepoint;  // a rollback to a savepoint also undoes inner failures after it
    QString m_name;
    ConnInfo m_info;
    int m_depth = 0;
    bool m_failed = false;
    bool m_schemaChanged = false;  // a schema change inside the open transaction
    void ForgetRolledBackSchema();
};

// Commits on Commit(); rolls back in the destructor unless committed. A guard
// opened inside another joins it: left without Commit() it never rolls the outer
// one back by itself, but the outer Commit() then undoes everything and throws.
class DbTransaction {
public:
    explicit DbTransaction(TADOConnection *conn);
    ~DbTransaction();
    void Commit();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

private:
    TADOConnection *m_conn;
    bool m_done = false;
};

// A savepoint inside a running transaction: a failing statement rolls back to
// it without aborting the transaction. Outside a transaction it does nothing.
class DbSavepoint {
public:
    explicit DbSavepoint(TADOConnection *conn);
    ~DbSavepoint();  // rolls back to the savepoint unless released
    void Release();

private:
    TADOConnection *m_conn;
    QString m_name;
    bool m_active = false;
    bool m_failedBefore = false;  // the connection's inner-failure mark when the savepoint was set
    int m_depthBefore = 0;
};

class TADOQuery;

class TField {
public:
    TField() = default;
    explicit TField(const QVariant &v, bool exists = true) : m_v(v), m_exists(exists) {}
    TField(const QVariant &v, TADOQuery *owner, const QString &name) : m_v(v), m_exists(true), m_owner(owner), m_name(name) {}
    QString AsString() const;
    double AsFloat() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    bool IsNull() const { return m_v.isNull(); }
    bool Exists() const { return m_exists; }
    QVariant Value() const { return m_v; }

    // Writes into the current row of the owning data set, which must be in
    // insert or edit state (FieldByName("kh").SetAsString(...)).
    void SetValue(const QVariant &v);
    void SetAsString(const QString &s) { SetValue(s); }
    void SetAsFloat(double d) { SetValue(d); }
    void SetAsInteger(int i) { SetValue(i); }
    void Clear() { SetValue(QVariant()); }

private:
    QVariant m_v;
    bool m_exists = false;
    TADOQuery *m_owner = nullptr;
    QString m_name;
};

// State of a data set: closed, browsing, a new row being filled, the current
// row being edited.
enum TDataSetState { dsInactive, dsBrowse, dsInsert, dsEdit };

// The key of a table that has no primary key in the schema (setall,
// copyright): data sets on that table update and delete rows by these fields.
void RegisterTableKey(const QString &table, const QStringList &keyFields);

// Query and data set in one: SQL text built in pieces, named parameters,
// Open (rows kept in memory with a cursor) or ExecSQL.
class TADOQuery : public QObject {
    Q_OBJECT
public:
    explicit TADOQuery(TADOConnection *conn = nullptr, QObject *parent = nullptr, const QString &name = QString());

    void SetConnection(TADOConnection *conn) { m_conn = conn; }
    TADOConnection *Connection() const { return m_conn; }

    // SQL text
    void Clear();                       // closes, clears the text and the parameters
    void Add(const QString &piece);     // appends a line
    void SetSQL(const QString &text);   // Clear + Add
    QString SQL() const { return m_sql.join(QLatin1Char('\n')); }
    // Named parameter; a QStringList/QVariantList value expands to a list (":sx" in "sx in (:sx)").
    void Param(const QString &name, const QVariant &value);
    TADOQuery &P(const QString &name, const QVariant &value) { Param(name, value); return *this; }
    void ClearParams() { m_params.clear(); }

    void Open();       // runs the select and keeps every row; throws EDatabaseError
    // Opens the select a page at a time: the first pageSize rows now, the
    // rest as they are asked for (FetchMore, Next past the rows read, Locate,
    // Last, SetRecNo, Value of a later row, RecordCount). The rows come in the
    // order of keyFields, ascending with NULL last; the select has no order
    // by of its own. The key fields are output columns whose values together
    // tell every row apart; only the first may be NULL, and the last alone
    // names a row. Each page is one statement that starts after the keys of
    // the last row read (an index on the keys serves it); nothing stays open
    // on the server between pages. A row another connection adds behind the
    // rows read shows when its page is read, one added before them or
    // deleted after they were read shows at the next Open or Refresh, and a
    // row whose keys changed between two pages is shown once, where it was
    // first read.
    void OpenPaged(const QStringList &keyFields, int pageSize = kPageRows);
    // Opens a select that takes its pages itself (a function of the server
    // that pages, which no outer condition could reach into): it runs once a
    // page, with :paged_after bound to the `keyField` of the last row read
    // (NULL for the first page) and :paged_limit to at most pageSize, and
    // gives its rows in the ascending order of `keyField`, which is never
    // NULL and tells every row apart. Reading on, Refresh and the edits work
    // as they do after OpenPaged.
    void OpenPagedCall(const QString &keyField, int pageSize = kPageRows);
    static constexpr int kPageRows = 300;
    bool CanFetchMore() const { return m_page.more; }
    void FetchMore();  // the next page; throws EDatabaseError
    void FetchAll();   // every row not read yet; throws EDatabaseError
    int RowsRead() const { return m_rows.size(); }
    int ExecSQL();     // runs a statement; returns rows affected; throws EDatabaseError
    void Close();
    bool Active() const { return m_active; }
    // Re-runs the last Open keeping the current row number (a paged data set
    // reads again as many rows as it had read).
    void Refresh();
    // Stays open on the same query with no rows, as re-running it would show
    // when the caller knows its rows are gone (nothing is read).
    void DropRows();

    // cursor
    int RecordCount() const;  // every row: a paged data set reads the rest first
    bool IsEmpty() const { return m_rows.isEmpty(); }
    bool Eof() const { return m_rows.isEmpty() || m_cur >= m_rows.size(); }
    bool Bof() const { return m_rows.isEmpty() || m_bof; }
    void First();
    void Next();
    void Prior();
    void Last();
    int RecNo() const { return m_cur + 1; }  // 1-based
    void SetRecNo(int recNo);
    bool Locate(const QString &field, const QVariant &value);
    // The first row (0-based) whose `field` matches, reading further pages
    // of a paged data set as needed; -1 when none does. The cursor stays.
    int FindRow(const QString &field, const std::function<bool(const QVariant &)> &match);

    // fields of the current row (names case-insensitive)
    TField FieldByName(const QString &name) const;
    TField operator[](const QString &name) const { return FieldByName(name); }
    bool HasField(const QString &name) const;
    QStringList FieldNames() const { return m_fields; }
    int FieldCount() const { return m_fields.size(); }
    QVariant Value(int row, int col) const;
    QVariant Value(int row, const QString &field) const;
    int FieldIndex(const QString &name) const;

    // in-memory edits of the current row (display only; not written back)
    void SetValue(int row, const QString &field, const QVariant &v);

    // ---- editing (AdoEdit.cpp)
    // A data set writes to one table: by default the first table after "from"
    // of a select without joins, keyed by the table's primary key (or the key
    // registered with RegisterTableKey). SetUpdateTable names both outright.
    void SetUpdateTable(const QString &table, const QStringList &keyFields = {});
    QString UpdateTable() const;
    QStringList KeyFields() const;  // throws when the table has no key
    bool ReadOnly = false;
    TDataSetState State() const { return m_active ? m_state : dsInactive; }
    // Open, not read-only, and writing to a known table.
    bool CanModify() const;
    // Appends an empty row at the end, makes it current: state insert.
    void Append();
    // Puts the current row into edit state (no statement yet).
    void Edit();
    // Insert: one INSERT of the fields set. Edit: one UPDATE of the fields
    // that changed, by the row's key as it was read. Both run on the data
    // set's connection, inside its transaction when one is open, and read
    // the stored row back. A failure raises (EDuplicateKey for a unique
    // key) and leaves the row and the state as they were.
    void Post();
    // Drops the new row, or restores the edited one; state browse.
    void Cancel();
    // Deletes the current row by its key (a new row is just dropped).
    void Delete();
    // Posts a pending insert or edit (before moving or appending).
    void CheckBrowseMode();
    // Field write of the current row; raises outside insert and edit state.
    void SetFieldValue(const QString &field, const QVariant &v);
    // Fields written since Append / Edit whose value differs from the row read.
    QStringList ChangedFields() const;

signals:
    void Reloaded();                 // rows replaced (open, close, refresh)
    void CurrentChanged(int row);    // cursor moved
    void RowChanged(int row);        // values of one row changed (field write, post, cancel)
    // Rows first..last are about to be added after the rows read (a page), and have been.
    void RowsAboutToBeAppended(int first, int last);
    void RowsAppended();
    void StateChanged(TDataSetState state);

private:
    void Exec(bool select, int *affected);
    void TakeFields(const class QSqlRecord &rec);
    // Reads up to limit more rows of a paged data set (0: all the rest),
    // from the first row when fromStart (the rows read are replaced).
    void ReadPage(int limit, bool fromStart);
    void ReadCallPages(int limit, bool fromStart);  // ReadPage of OpenPagedCall
    void OpenPages(const QStringList &keyFields, int pageSize, bool inCall);  // OpenPaged, OpenPagedCall
    void EnsureRead(int row) const;  // reads pages until `row` is read or none is left
    struct Paging {
        QStringList keys;
        QVector<int> keyCols;
        int pageSize = 0;         // 0: every row is read at Open
        bool inCall = false;      // the select takes its pages itself (OpenPagedCall)
        bool more = false;        // rows remain to be read
        bool nullTail = false;    // reading the rows whose first key is NULL
        bool afterNull = false;   // the last row read is one of them
        QVector<QVariant> last;   // the keys of the last row read
        QSet<QString> seen;       // the last key of every row read
    } m_page;
    void MoveTo(int row, bool bof = false);
    void ResetEditState();
    void SetState(TDataSetState s);
    QVariant StoredValue(int col, const QVariant &v) const;
    bool TakeReturnedRow(class QSqlQuery &q, int row);
    QPointer<TADOConnection> m_conn;
    QStringList m_sql;
    QVariantMap m_params;
    QStringList m_fields;
    QVector<int> m_types;                 // meta type id per field
    TDataSetState m_state = dsBrowse;
    QVector<QVariant> m_orig;            // the row as read (edit)
    QVector<bool> m_written;             // fields set since Append / Edit
    int m_prevCur = 0;                   // current row before Append
    QString m_updateTable;
    QStringList m_keyFields;
    QVector<QVector<QVariant>> m_rows;
    int m_cur = 0;
    bool m_bof = true;
    bool m_active = false;
};

// Data sets are queries with a design-time command text.
class TADODataSet : public TADOQuery {
    Q_OBJECT
public:
    TADODataSet(TADOConnection *conn, const QString &commandText, QObject *parent = nullptr, const QString &name = QString());
    QString CommandText() const { return SQL(); }
    void SetCommandText(const QString &text) { SetSQL(text); }
    QString DesignCommandText;
};

// Qt model over a data set, for grids.
class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(TADOQuery *ds, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // A paged data set shows the rows it has read and reads the next page
    // when the grid scrolls to its end.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Optional visible columns (field name, caption); empty shows every field.
    void SetColumns(const QVector<QPair<QString, QString>> &cols);
    // What the grid and its exports show of `field` instead of the stored
    // value (a secret shown only as whether it is set, for example).
    void SetShown(const QString &field, std::function<QVariant(const QVariant &stored)> shown);
    TADOQuery *DataSet() const { return m_ds; }

private:
    QPointer<TADOQuery> m_ds;
    QVector<QPair<QString, QString>> m_cols;
    QHash<QString, std::function<QVariant(const QVariant &)>> m_shown;
};

// Grid bound to a data set: the current row follows the selection and back.
TDataSetModel *BindGrid(QTableView *view, TADOQuery *ds);
// Label showing a field of the current row (like a data-aware label).
void BindLabel(QLabel *label, TADOQuery *ds, const QString &field);
