#pragma once
// The replay: carries the pending rows of a change queue (DataUpload) from one
// database to the other, table block by table block, for one store.
//
// Direction 0 copies the local database to the internet database and scans
// the local queue; direction 1 copies the internet database down and scans
// the internet queue (this store's rows). The member tables hyk and hykdj go
// the way the member database choice says, whatever the direction.
//
// Each block runs in one transaction on its target: it takes an advisory lock
// for (store, table), re-checks that its queue row is still pending, reads the
// source rows, deletes the keyed rows and inserts the copies (one statement
// per few thousand rows, values typed, Null kept). The queue row is marked
// done by its id after the commit, so a run cut off in between only replays
// the row again, which leaves the same result.
#include <QString>
#include <QPair>
#include <QStringList>
#include <QVector>
#include <functional>

class TADOConnection;

struct ReplayOptions {
    int mode = 0;       // 1: whole store, every table once; otherwise each row into its own table
    int direction = 0;  // 0: local to internet; anything else: internet to local
    QString storeId;
    QString memberDbChoice;  // "使用本地数据库": member tables go local to internet
    QStringList keepLocal;   // tables a whole-store download leaves as they are here
};

struct ReplayResult {
    bool ran = false;  // the queue was scanned
    int successes = 0;
    int failures = 0;
    QStringList lines;  // the progress lines, in order
    // Queue rows of a keyed run that failed: their ids and why.
    QVector<QPair<qint64, QString>> failedRows;
};

class ReplayEngine {
public:
    ReplayEngine(TADOConnection *local, TADOConnection *internet);

    // Called with every progress line as it is written.
    std::function<void(const QString &)> onLine;

    // Runs the queue once. Errors outside a block (the scan) are thrown.
    ReplayResult Run(const ReplayOptions &options);

    // The 44 tables, in the order the blocks run.
    static QStringList Tables();

private:
    TADOConnection *m_local;
    TADOConnection *m_internet;
};

namespace replay {
// The key condition of `table` for a queue row's slots, with its parameters
// (":k1", ":k2"); empty for a whole-store block. Throws EDatabaseError for a
// key the table cannot take (a non-number hykczgz amount).
QString KeyCondition(const QString &table, const QString &cz, const QString &bh, const QString &mc, int mode,
                     QVariantMap *params);
}  // namespace replay

namespace replay {
// The key columns of a replay table (empty for a whole-store table).
QStringList KeyColumns(const QString &table);
}  // namespace replay
