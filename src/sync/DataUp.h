#pragma once
// The change queue: every change the internet database should also receive
// is one row of DataUpload (table, operation, up to two keys, till, time,
// state "未上传"). The replay later copies the keyed rows and marks the row.
#include <QDateTime>
#include <QString>
#include <QTimer>

#include "ui/TForm.h"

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
bool Insert(TADOConnection *conn, const QString &tillName, const QString &tableName, const QString &cz,
            const QString &bh, const QString &mc, const QDateTime &now);

// Exit purge: handled rows queued 5 days or more before `now`; pending rows stay.
int PurgeHandled(TADOConnection *conn, const QDateTime &now);
// New-day purge: handled rows and rows of "all" queued 5 days or more before
// `now`; other pending rows stay until they are replayed.
int PurgeNewDay(TADOConnection *conn, const QDateTime &now);

}  // namespace dataqueue

class TDataUp : public TForm {
    Q_OBJECT
public:
    explicit TDataUp(QWidget *parent = nullptr);
    QTimer *Timer1;

    // Queues a change in the local DataUpload (keys and names trimmed).
    bool QueueUpload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc);
    // The same row in the internet database's DataUpload (a download request).
    bool QueueDownload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc);
    // Replays the pending queue (mode 0: the queued tables; direction 0: local
    // to internet). Not connected yet: it does nothing.
    void SyncWithInternet(int mode, int direction);
};

extern TDataUp *dataUp;
