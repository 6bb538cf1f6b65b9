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

// The state of a queue row set aside: it failed on its own while the links
// held, so it waits with its error (`sccw`) for a manager instead of being
// tried again with every run.
inline const QString kSetAside = QStringLiteral("上传失败");
// Sets the rows of `failed` (queue ids and errors of one upload run) aside
// on `local`, unless `internet` or `local` no longer answers (a lost link
// fails rows that are sound: they stay pending). Returns how many went aside.
int SetAside(TADOConnection *local, TADOConnection *internet, const QVector<QPair<qint64, QString>> &failed);

// Exit purge: handled rows queued 5 days or more before `now`; pending rows stay.
int PurgeHandled(TADOConnection *conn, const QDateTime &now);
// New-day purge: handled rows and rows of "all" queued 5 days or more before
// `now`; other pending rows stay until they are replayed, except in sync mode
// 0, where nothing replays them and every row older than 5 days goes.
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
    QPushButton *uploadButton, *closeButton, *queueDepartmentsButton, *storeFlagButton;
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
    void closeClicked();
    void queueDepartmentsClicked();
    void storeFlagClicked();

signals:
    // A replay run finished (on the user-interface thread).
    void ReplayFinished(const ReplayResult &result);

private:
    void ReloadGrid(bool newestFirst);
    void PostReplay(int mode, int direction, const std::function<void(const ReplayResult &)> &done,
                    const QStringList &keepLocal = {});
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
