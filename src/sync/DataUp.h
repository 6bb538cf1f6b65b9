#pragma once
// The change queue: every change the internet database should also receive
// is one row of DataUpload (table, operation, up to two keys, till, time,
// state "未上传"). The replay later copies the keyed rows and marks the row.
#include <QDateTime>
#include <QString>
#include <QTimer>

#include "sync/ReplayEngine.h"
#include "sync/SyncThread.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableView;
class QWidget;
class TADOConnection;

namespace dataqueue {

// Which changes a sync mode queues.
enum class QueueKind {
    Settings,  // catalogue, stock, reports, cash book, settings: modes 1 and 3
    Business,  // bills, refunds: modes 1 and 2
    MemberMoney,  // card balances and points, their movement rows: modes 1, 2 and 3
    Always,    // queued whatever the mode
};
bool ModeQueues(unsigned syncMode, QueueKind kind);

// Inserts one pending row on `conn`; false (and a log line) when it fails.
// With a `storeId` the row carries it in `fdid` (the internet queue).
bool Insert(TADOConnection *conn, const QString &tillName, const QString &tableName, const QString &cz,
            const QString &bh, const QString &mc, const QDateTime &now, const QString &storeId = QString());

// Inserts one pending row per table of `tableNames` (same operation and key)
// by one statement: all or none. False (and a log line) when it fails.
bool InsertForTables(TADOConnection *conn, const QString &tillName, const QStringList &tableNames, const QString &cz,
                     const QString &bh, const QString &mc, const QDateTime &now);

// The state of a queue row set aside: it can never be sent as it stands (a
// table the replay does not carry, a key that is no number, a delete that
// names no rows), so it waits with its error (`sccw`) for a manager.
inline const QString kSetAside = QStringLiteral("上传失败");
inline const QString kSent = QStringLiteral("已上传");

// A failure that passes by itself (the server busy, restarting, a lock or a
// statement timed out, a deadlock, a lost connection): the row goes again
// with the next run. Any other refusal is the row's own and is tried again
// after a pause.
bool PassingFailure(const QString &sqlState);
// Minutes a row waits after the internet database refused it `refusals`
// times in a row: 1, 5, 30, then hourly.
int RetryPauseMinutes(int refusals);

// What became of the failed rows of one upload run.
struct FailureCounts {
    int setAside = 0;  // can never be sent as it stands
    int refused = 0;   // refused for their data: tried again after a pause
    int passing = 0;   // go again with the next run
};
// Keeps the error of each failed row of an upload run (sccw) and decides
// when it goes again: a row that cannot be sent is set aside; a row the
// internet database refused for its data waits a growing pause; a passing
// failure, or any failure while a link does not answer, leaves the row for
// the next run. Nothing is written when the local database does not answer.
FailureCounts RecordFailures(TADOConnection *local, TADOConnection *internet, const QVector<ReplayFailure> &failed,
                             const QDateTime &now);
// Forgets the errors of rows that have arrived.
void ClearFailures(TADOConnection *local, const QVector<qint64> &ids);

// Puts the rows set aside back into the queue, their pauses cleared, and
// returns how many. A row whose rows a later row of its table has since
// carried across (the same keys, the whole table, or the whole store) has
// nothing left to send: it is marked sent instead.
int Requeue(TADOConnection *conn, const QDateTime &now);

// The rows that have not arrived, for the sync window and the start-up.
struct QueueCounts {
    int waiting = 0;  // pending ("未上传")
    int refused = 0;  // of them, refused by the internet database before
    int setAside = 0; // "上传失败"
    int late = 0;     // pending or set aside, queued a day or more ago
};
QueueCounts Counts(TADOConnection *conn, const QDateTime &now);
// The warning for rows that have waited a day or more.
QString LateText(int rows);

// Exit purge: rows sent 5 days or more before `now`.
int PurgeHandled(TADOConnection *conn, const QDateTime &now);
// New-day purge: the same. In sync mode 0, where nothing replays the queue,
// every row queued 5 days or more ago goes, except the rows set aside.
int PurgeNewDay(TADOConnection *conn, const QDateTime &now, unsigned syncMode = 1);

}  // namespace dataqueue

// The synchronisation service and its window: the change queue, the replay
// (on the sync thread), the remote renames and checks, and the keep-alive.
// "数据自动与互联网数据库同步备份": the synchronisation window.
class TDataUp : public TForm {
    Q_OBJECT
public:
    explicit TDataUp(QWidget *parent = nullptr);
    ~TDataUp() override;

    QWidget *page;
    QTableView *queueGrid;
    QListWidget *replayLog;
    QComboBox *stateChoice;
    QLabel *queueCounts;  // rows waiting and set aside
    QLabel *lateWarning;  // rows that have waited a day or more
    QPushButton *uploadButton, *requeueButton, *closeButton, *queueDepartmentsButton, *storeFlagButton;
    QTimer *keepAliveTimer;

    // Queues a change in the local DataUpload (keys and names trimmed).
    bool QueueUpload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc);
    // The same row, with this store's id, in the internet database's
    // DataUpload (a download request).
    bool QueueDownload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc);

    // The sync gate: a sync mode, the computer online, the link ready.
    bool SyncGateOpen() const;
    // The payment gate: a merchant id, the computer online, the link ready.
    bool PaymentGateOpen() const;

    // Replays the pending queue on the sync thread (mode 1: the whole store;
    // direction 0: local to internet, 1: internet to local) and returns at
    // once. Nothing happens when the sync gate is closed. A request made
    // while a run waits to start is that run.
    void SyncWithInternet(int mode, int direction);
    // The same, waiting for the run while the screen keeps painting. The
    // result's `ran` is false when the gate was closed.
    ReplayResult SyncWithInternetAndWait(int mode, int direction);
    // A whole-store download that leaves the tables `keepLocal` as they are here.
    ReplayResult DownloadStoreAndWait(const QStringList &keepLocal);

    // Remote renames of the internet rows of this store (of this brand for
    // member levels); sync gate, on the sync thread, failures swallowed.
    void RenameRemoteDepartment(const QString &newName, const QString &oldName);
    void RenameRemoteStatCategory(const QString &newName, const QString &oldName);
    void RenameRemoteCookingNote(const QString &newName, const QString &oldName);
    void RenameRemoteMemberLevel(const QString &newName, const QString &oldName);
    // Whether the internet database holds this store's bill / payment record
    // (false when the gate is closed or the link fails). They wait for the
    // answer with the screen painting.
    bool RemoteBillExists(const QString &dh);
    bool RemotePaymentExists(const QString &paydh);

    // After a sale (the settlement queued the bill's rows with it): with the
    // sync gate open, on the sync thread, replay, check the bill and, when
    // the internet database lacks it, queue yy, cp and cpzfsm again. Returns
    // at once; nothing happens with the gate closed.
    void AfterSale(const QString &dh);
    // After a mobile payment window closed: the same for the payment record
    // (queued first here when a merchant id is set).
    void AfterPayment(const QString &paydh);

    // The keep-alive of keepAliveTimer.
    void keepAliveTimerFired();

    // Tests and exit: waits until every job posted so far has finished.
    void WaitIdle();

    void FormShow() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void stateChosen();
    void uploadClicked();
    // Puts the rows set aside back into the queue (right "系统设置") and replays.
    void requeueClicked();
    void closeClicked();
    void queueDepartmentsClicked();
    void storeFlagClicked();

signals:
    // A replay run finished (on the user-interface thread).
    void ReplayFinished(const ReplayResult &result);

private:
    void ReloadGrid(bool newestFirst);
    void ShowCounts();
    void PostReplay(int mode, int direction, const std::function<void(const ReplayResult &)> &done,
                    const QStringList &keepLocal = {}, bool byHand = false);
    ReplayResult ReplayAndWait(int mode, int direction, const QStringList &keepLocal);
    void PostRename(const QString &sql, const QString &scopeColumn, const QString &scope, const QString &newName,
                    const QString &oldName);
    bool Exists(const QString &sql, const QString &key, bool gate);
    void Post(SyncThread::Job job, const QString &key = QString());
    SyncThread *m_thread = nullptr;
private:
    // The parts of the constructor, in the order the widgets are made.
    void buildPage();
    void buildQueueGrid();
    void buildLogAndButtons();
    void connectParts();
};

inline constexpr LazyWindow<TDataUp> dataUp{};
