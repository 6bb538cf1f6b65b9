#pragma once
// The replay: carries the pending rows of a change queue (DataUpload) from one
// database to the other, table block by table block, for one store.
//
// Direction 0 copies the local database to the internet database and scans
// the local queue; direction 1 copies the internet database down and scans
// the internet queue (this store's rows). The member tables hyk and hykdj go
// the way the member database choice says, whatever the direction.
//
// The pending rows go in batches (up to a thousand queue rows), each in one
// transaction on its target, under advisory locks of (store, table) for the
// tables it touches (on a brand's database taken through its functions, in
// a form no store's login takes itself, and the tables taken for the writes
// there: see inetdb's quilla_replay_lock). Per table and batch the target gets one delete of every
// key the rows name and one insert (the rows as the text of the target's row
// type, values typed, Null kept) of the source rows the copying keys select,
// read by one statement over key arrays; for a key queued twice the last row decides,
// as if the rows had run one by one. The pending rows are re-checked before
// and marked done by one statement after the commit, so a run cut off in
// between only replays them again, which leaves the same result. A batch
// that fails is tried again in halves down to single rows: a bad row fails
// alone and holds up nothing but the later rows that name the same rows of
// its table, which wait behind it so that no later change overtakes an
// earlier one. So do the rows of the local queue whose retry time (sccw.xcsj,
// set after the internet database refused them) lies ahead.
#include <QString>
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
    int batch = 0;           // queue rows per transaction; 0: the engine's own size
    bool ignorePauses = false;  // rows refused before go now, whatever their retry time
};

// A queue row of a keyed run that failed.
struct ReplayFailure {
    qint64 id = 0;
    QString why;       // the error the progress line gives
    QString sqlState;  // the server's SQLSTATE; empty when none came
    // The row can never be sent as it stands: a table the replay does not
    // carry, a key that is no number, a delete that names no rows.
    bool unsendable = false;
};

struct ReplayResult {
    bool ran = false;  // the queue was scanned
    int successes = 0;
    int failures = 0;
    QStringList lines;  // the progress lines, in order
    // Queue rows of a keyed run that failed.
    QVector<ReplayFailure> failedRows;
    // Rows left pending without a try: their retry time lies ahead, or an
    // earlier row of the same rows of their table waits.
    int held = 0;
    // Rows sent that had failed before (their sccw row is spent).
    QVector<qint64> clearedRows;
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
