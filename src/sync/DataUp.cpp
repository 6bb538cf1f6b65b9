/*
 * Keeps the queue of changed rows (DataUpload) and the errors kept for them (sccw), and gives a
 * till the window that sends that queue to the internet database. The functions of dataqueue work
 * on whatever connection they are handed and hold no state. The window takes what it needs from
 * Session() on the user-interface thread and posts jobs to one SyncThread, which runs them in
 * order on its own links; results come back as queued calls. A replay upward writes its failures
 * back into the queue tables, from which the grid and the counts are then read again. Whoever
 * waits for a job keeps the event loop running, so other handlers can run meanwhile.
 */
#include "sync/DataUp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include "data/TillSession.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMutex>
#include <QPushButton>
#include <QTableView>
#include <atomic>
#include <memory>

#include "access/Rights.h"
#include "data/DataModules.h"
#include "ui/WindowRegistry.h"
#include "platform/Application.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/InternetGate.h"
#include "ui/WindowRegistry.h"

Q_LOGGING_CATEGORY(lcQueue, "quilla.queue")

REGISTER_WINDOW(TDataUp)

namespace dataqueue {

namespace {
// The first entry of stateChoice is this same text, and ReloadGrid compares the chosen entry with
// qr as it stands, so the two must change together.
const QString kPending = QStringLiteral("未上传");

// Cuts the milliseconds: 12:30:45.678 becomes 12:30:45. Rows queued within one second therefore
// share their jrsj, which is why orderings by jrsj also need the id to tell earlier from later.
QDateTime Seconds(const QDateTime &t) {
    QDateTime s = t;
    s.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return s;
}
}  // namespace

// Mode 1 queues all kinds, mode 2 leaves out Settings and mode 3 leaves out Business; in mode 0
// just Always is queued. Example: in mode 2 a Business change gives true, a Settings change false,
// and MemberMoney true because 2 lies within 1 to 3.
bool ModeQueues(unsigned syncMode, QueueKind kind) {
    switch (kind) {
    case QueueKind::Settings: return syncMode == 1 || syncMode == 3;
    case QueueKind::Business: return syncMode == 1 || syncMode == 2;
    case QueueKind::MemberMoney: return syncMode >= 1 && syncMode <= 3;
    case QueueKind::Always: return true;
    }
    // Reached for a value outside the cases above: nothing is queued for it.
    return false;
}

// Tells a failure that may pass by itself from a refusal of the row. The first two characters of
// an SQLSTATE are its class, so "40P01" (deadlock) passes by "40", while "23505" (duplicate key)
// matches nothing and counts as a refusal. So does an empty state, as of an error that did not
// come from the server.
bool PassingFailure(const QString &sqlState) {
    // connection, transaction rollback (deadlock, serialization), resources,
    // object in use (lock not available), operator intervention (cancelled,
    // statement timeout, shutting down), system errors; a read-only server
    // (a standby taking over)
    static const char *const classes[] = {"08", "40", "53", "55", "57", "58"};
    for (const char *c : classes)
        if (sqlState.startsWith(QLatin1String(c))) return true;
    // Compared in full, since the other codes of class 25 are not about a read-only server and
    // must not count as passing.
    return sqlState == QLatin1String("25006");
}

// The pause grows with the refusals, the one just met included: 1 gives 1 minute, 2 gives 5, 3
// gives 30, and from the 4th on it stays at 60. The check for 0 and below keeps the index within
// the array.
int RetryPauseMinutes(int refusals) {
    static const int steps[] = {1, 5, 30};
    if (refusals <= 0) return 0;
    return refusals <= 3 ? steps[refusals - 1] : 60;
}

namespace {
// Asks the server for a row instead of relying on Connected() alone, because a link can break
// without the client having noticed. A null, closed or failing connection gives false; nothing is
// thrown.
bool Answers(TADOConnection *c) {
    try {
        if (!c || !c->Connected()) return false;
        TADOQuery probe(c);
        probe.SetSQL(QStringLiteral("select 1"));
        probe.Open();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// The server's message as the sync window shows it: without the "ERROR:"
// label and the lines that only say where in a trigger it was raised.
QString ErrorText(const QString &why) {
    QStringList kept;
    for (QString line : why.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("CONTEXT:"))) continue;
        // Six characters are the length of "ERROR:"; the second trim takes away the blanks that
        // follow the label.
        if (line.startsWith(QLatin1String("ERROR:"))) line = line.mid(6).trimmed();
        kept << line;
    }
    // The lines become one, cut at 400 characters, so a long message cannot swell the grid's cell
    // or the row in sccw.
    return kept.join(QLatin1Char(' ')).left(400);
}

// Writes the ids as a PostgreSQL array literal: 3 and 7 give "{3,7}", none gives "{}". The
// statements bind it as one parameter and cast it, so their text stays the same for one id or
// thousands.
QString IdArray(const QVector<qint64> &ids) {
    QStringList list;
    list.reserve(ids.size());
    for (qint64 id : ids) list << QString::number(id);
    return QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}');
}
}  // namespace

// Sorts each failure three ways. An unsendable row is set aside, a passing failure keeps its
// refusal count and goes with the next run, and a refusal raises the count and sets the next try.
// Example: a row with cs 1 refused again at 10:00:00 gets cs 2 and xcsj 10:05:00. Nothing is
// thrown to the caller; when the writing fails, the rows stay pending.
FailureCounts RecordFailures(TADOConnection *local, TADOConnection *internet, const QVector<ReplayFailure> &failed,
                             const QDateTime &now) {
    FailureCounts counts;
    if (failed.isEmpty()) return counts;
    // Both the errors and the move aside are written to the local database, so without it there is
    // nothing to do here; the counts come back as they were made, with no row counted.
    if (!Answers(local)) {
        qCWarning(lcQueue, "%lld failed queue rows stay pending: the local database does not answer", qlonglong(failed.size()));
        return counts;
    }
    // A lost link fails sound rows: they go with the next run, and what they
    // say is only that the link is lost (no row written for each of them,
    // however long the queue of a store offline for days).
    const bool linkUp = Answers(internet);
    // Unsendable rows are kept even when the link is down, because their failure does not depend
    // on it. The others are then counted as passing, with no row written.
    QVector<ReplayFailure> kept;
    for (const ReplayFailure &f : failed) {
        if (linkUp || f.unsendable) kept << f;
        else
            ++counts.passing;
    }
    if (kept.isEmpty()) return counts;
    QVector<qint64> ids;
    for (const ReplayFailure &f : kept) ids << f.id;
    try {
        // The errors and the change of qr belong together, so the commit comes after both: a row
        // must not be set aside without the reason the grid shows for it.
        DbTransaction tx(local);
        QHash<qint64, int> refusals;
        {
            TADOQuery q(local);
            // Reads the earlier counts of all kept rows at once. A row failing for the first time
            // has no entry in sccw and so none in the hash, which makes its count start at 0
            // below.
            q.SetSQL(QStringLiteral("select id,coalesce(cs,0) from sccw where id = any(cast(:ids as bigint[]))"));
            q.Param(QStringLiteral("ids"), IdArray(ids));
            q.Open();
            for (int i = 0; i < q.RecordCount(); ++i) refusals.insert(q.Value(i, 0).toLongLong(), q.Value(i, 1).toInt());
        }
        const QDateTime at = Seconds(now);
        QJsonArray rows;
        QVector<qint64> aside;
        for (const ReplayFailure &f : kept) {
            int cs = refusals.value(f.id);
            QJsonValue next;  // null: with the next run
            if (f.unsendable) {
                aside << f.id;
                ++counts.setAside;
            } else if (PassingFailure(f.sqlState)) {
                ++counts.passing;
            } else {
                ++cs;
                // Uses the count already raised, so the first refusal waits 1 minute. The text
                // form is what the statement below casts to a timestamp.
                next = at.addSecs(60 * RetryPauseMinutes(cs)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                ++counts.refused;
            }
            // The positions matter: the statement below picks id, error, count and next try as
            // elements 0 to 3.
            rows.append(QJsonArray{f.id, ErrorText(f.why), cs, next});
        }
        TADOQuery err(local);
        // Writes all rows in one statement, replacing the error a row had before. A JSON null read
        // with ->> becomes an SQL null, so xcsj is empty for rows without a pause. An id may stand
        // in the list once: PostgreSQL does not let one such statement update the same row twice,
        // and the whole record would fail.
        err.SetSQL(QStringLiteral("insert into sccw (id,cw,sj,cs,xcsj) select cast(r->>0 as integer),r->>1,:sj,"
                                  "cast(r->>2 as integer),cast(r->>3 as timestamp) from json_array_elements(cast(:rows as json)) r "
                                  "on conflict (id) do update set cw=excluded.cw,sj=excluded.sj,cs=excluded.cs,xcsj=excluded.xcsj"));
        err.Param(QStringLiteral("sj"), at);
        err.Param(QStringLiteral("rows"), QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
        err.ExecSQL();
        if (!aside.isEmpty()) {
            TADOQuery q(local);
            // The condition on the pending state leaves a row alone whose state was changed in the
            // meantime.
            q.SetSQL(QStringLiteral("update DataUpload set qr=:aside where qr=:pending and id = any(cast(:ids as bigint[]))"));
            q.Param(QStringLiteral("aside"), kSetAside);
            q.Param(QStringLiteral("pending"), kPending);
            q.Param(QStringLiteral("ids"), IdArray(aside));
            q.ExecSQL();
        }
        tx.Commit();
    } catch (const std::exception &e) {
        qCWarning(lcQueue, "the errors of %lld failed queue rows were not kept (%s); they stay pending", qlonglong(failed.size()),
                  e.what());
        // The counts gathered above describe writes that did not go through, so they are dropped
        // and all failed rows are given under a single count.
        return FailureCounts{0, 0, int(failed.size())};
    }
    return counts;
}

// A failure here is logged and not passed on, as the rows themselves are already sent. An entry
// left behind goes in PurgeNewDay once its queue row is gone.
void ClearFailures(TADOConnection *local, const QVector<qint64> &ids) {
    if (ids.isEmpty()) return;
    try {
        local->Execute(QStringLiteral("delete from sccw where id = any(cast(:ids as bigint[]))"),
                       {{QStringLiteral("ids"), IdArray(ids)}});
    } catch (const std::exception &e) {
        qCWarning(lcQueue, "errors of sent queue rows not cleared: %s", e.what());
    }
}

// Brings the rows set aside back into the queue and answers how many there were. A row whose data
// a later sent row has already carried is marked sent instead of pending, so that old work is not
// repeated.
int Requeue(TADOConnection *conn, const QDateTime &now) {
    QStringList whole;  // tables the replay always copies whole
    // A table without key columns cannot be replayed row by row, so a later sent row of it covers
    // the earlier ones whatever their bh and mc. The names are lower-cased because the statement
    // compares them with lower(TableName).
    for (const QString &t : ReplayEngine::Tables())
        if (replay::KeyColumns(t).isEmpty()) whole << t.toLower();
    TADOQuery q(conn);
    // A later row carries this one if it is for 'all', or for the same table and either whole or
    // with the same bh and mc (null equals null here). Later means the larger pair (jrsj,id): with
    // the same second, id 9 comes after id 5. All parts are one statement, so states and error
    // entries change together. The refusal count restarts at 0 and the pause is lifted, so the
    // next replay may take the rows at once.
    q.SetSQL(QStringLiteral(
        "with aside as (select a.id, exists (select 1 from DataUpload l where l.qr=:sent and (l.jrsj,l.id) > (a.jrsj,a.id) "
        "and (lower(l.TableName)='all' or (lower(l.TableName)=lower(a.TableName) and (l.cz=:whole "
        "or lower(l.TableName) = any(cast(:wholeTables as text[])) "
        "or (l.bh is not distinct from a.bh and l.mc is not distinct from a.mc))))) as carried "
        "from DataUpload a where a.qr=:aside), "
        "back as (update DataUpload d set qr=case when aside.carried then :sent else :pending end, "
        "scsj=case when aside.carried then cast(:now as timestamp) end from aside where d.id=aside.id returning d.id), "
        "fresh as (update sccw set cs=0, xcsj=null where id in (select id from back)) "
        "select count(*) from back"));
    q.Param(QStringLiteral("sent"), kSent);
    q.Param(QStringLiteral("aside"), kSetAside);
    q.Param(QStringLiteral("pending"), kPending);
    q.Param(QStringLiteral("whole"), QStringLiteral("全表更新"));
    q.Param(QStringLiteral("wholeTables"), QLatin1Char('{') + whole.join(QLatin1Char(',')) + QLatin1Char('}'));
    q.Param(QStringLiteral("now"), Seconds(now));
    q.Open();
    return q.Value(0, 0).toInt();
}

// Reads all four numbers in one pass over the pending and set-aside rows.
QueueCounts Counts(TADOConnection *conn, const QDateTime &now) {
    TADOQuery q(conn);
    // count(e.id) skips the nulls of the left join, so the second number is the pending rows with
    // an error kept. The fourth has no condition on the state: a row set aside counts as late too.
    q.SetSQL(QStringLiteral("select count(*) filter (where d.qr=:pending), count(e.id) filter (where d.qr=:pending), "
                            "count(*) filter (where d.qr=:aside), count(*) filter (where d.jrsj<=:dayAgo) "
                            "from DataUpload d left join sccw e on e.id=d.id where d.qr<>'已上传' and d.qr in (:pending,:aside)"));
    q.Param(QStringLiteral("pending"), kPending);
    q.Param(QStringLiteral("aside"), kSetAside);
    // A row counts from exactly 24 hours on: at 09:00:00 those queued up to 09:00:00 yesterday are
    // late.
    q.Param(QStringLiteral("dayAgo"), Seconds(now.addDays(-1)));
    q.Open();
    QueueCounts c;
    c.waiting = q.Value(0, 0).toInt();
    c.refused = q.Value(0, 1).toInt();
    c.setAside = q.Value(0, 2).toInt();
    c.late = q.Value(0, 3).toInt();
    return c;
}

QString LateText(int rows) {
    return QStringLiteral("有%1条数据超过一天未上传到互联网数据库，请检查网络，或在“数据上传”中查看。").arg(rows);
}
// Puts one pending row into the queue of the given connection. It answers false and logs instead
// of throwing, so a failed queueing does not break off the caller's work; a caller that must know
// has to look at the result.
bool Insert(TADOConnection *conn, const QString &tillName, const QString &tableName, const QString &cz,
            const QString &bh, const QString &mc, const QDateTime &now, const QString &storeId) {
    try {
        // Thrown inside the try so that a null connection ends in the same log line and the same
        // false as a failing insert.
        if (!conn) throw EDatabaseError(QStringLiteral("no connection"));
        TADOQuery q(conn);
        // The fdid column is named just when a store id is given. Uploads into the local queue
        // give none, and their statement then does not mention the column at all.
        const bool store = !storeId.trimmed().isEmpty();
        q.Add(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,sj,jrsj,scsj,qr") +
              (store ? QStringLiteral(",fdid)") : QStringLiteral(")")));
        q.Add(QStringLiteral(" values (:TableName,:cz,:dh,:bh,:mc,:rqs,:pcname,:sj,:jrsj,:scsj,:qr") +
              (store ? QStringLiteral(",:fdid)") : QStringLiteral(")")));
        if (store) q.Param(QStringLiteral("fdid"), storeId.trimmed());
        q.Param(QStringLiteral("TableName"), tableName.trimmed());
        q.Param(QStringLiteral("cz"), cz.trimmed());
        q.Param(QStringLiteral("dh"), QString::fromLatin1(""));
        q.Param(QStringLiteral("bh"), bh.trimmed());
        q.Param(QStringLiteral("mc"), mc.trimmed());
        q.Param(QStringLiteral("rqs"), QString::fromLatin1(""));
        q.Param(QStringLiteral("pcname"), tillName.trimmed());
        q.Param(QStringLiteral("sj"), QVariant());
        q.Param(QStringLiteral("jrsj"), Seconds(now));
        // The time of sending stays null until the row is dealt with.
        q.Param(QStringLiteral("scsj"), QVariant());
        q.Param(QStringLiteral("qr"), kPending);
        q.ExecSQL();
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcQueue, "queueing %s %s (%s, %s) failed: %s", qPrintable(tableName.trimmed()), qPrintable(cz.trimmed()),
                  qPrintable(bh.trimmed()), qPrintable(mc.trimmed()), e.what());
        return false;
    }
}

// Queues the same change for several tables with one insert, so either all of them are queued or
// none. An empty list has nothing to queue and counts as success, even without a connection.
bool InsertForTables(TADOConnection *conn, const QString &tillName, const QStringList &tableNames, const QString &cz,
                     const QString &bh, const QString &mc, const QDateTime &now) {
    if (tableNames.isEmpty()) return true;
    try {
        if (!conn) throw EDatabaseError(QStringLiteral("no connection"));
        TADOQuery q(conn);
        QStringList rows;
        // Only the table name differs between the rows; the other parameters are shared. Two
        // tables give values starting with :t0 and :t1, bound in the loop below under the same
        // numbers.
        for (int i = 0; i < tableNames.size(); ++i)
            rows << QStringLiteral("(:t%1,:cz,'',:bh,:mc,'',:pcname,null,:jrsj,null,:qr)").arg(i);
        q.SetSQL(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,sj,jrsj,scsj,qr) values ") +
                 rows.join(QLatin1Char(',')));
        for (int i = 0; i < tableNames.size(); ++i) q.Param(QStringLiteral("t%1").arg(i), tableNames[i].trimmed());
        q.Param(QStringLiteral("cz"), cz.trimmed());
        q.Param(QStringLiteral("bh"), bh.trimmed());
        q.Param(QStringLiteral("mc"), mc.trimmed());
        q.Param(QStringLiteral("pcname"), tillName.trimmed());
        q.Param(QStringLiteral("jrsj"), Seconds(now));
        q.Param(QStringLiteral("qr"), kPending);
        q.ExecSQL();
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcQueue, "queueing %s %s (%s, %s) failed: %s", qPrintable(tableNames.join(QLatin1Char(','))),
                  qPrintable(cz.trimmed()), qPrintable(bh.trimmed()), qPrintable(mc.trimmed()), e.what());
        return false;
    }
}

// Deletes sent rows queued five days ago or earlier. The age is counted from jrsj, the time of
// queueing, not from the sending; pending rows and rows set aside stay however old they are.
int PurgeHandled(TADOConnection *conn, const QDateTime &now) {
    return conn->Execute(QStringLiteral("delete from DataUpload where qr=:qr and jrsj<=:jrsj"),
                         {{QStringLiteral("qr"), kSent}, {QStringLiteral("jrsj"), Seconds(now.addDays(-5))}});
}

int PurgeNewDay(TADOConnection *conn, const QDateTime &now, unsigned syncMode) {
    // In sync mode 0 nothing replays the queue: old rows would only pile up.
    const int n = syncMode == 0 ? conn->Execute(QStringLiteral("delete from DataUpload where jrsj<=:jrsj and qr is distinct from :aside"),
                                                {{QStringLiteral("aside"), kSetAside},
                                                 {QStringLiteral("jrsj"), Seconds(now.addDays(-5))}})
                                : PurgeHandled(conn, now);
    // the errors of rows no longer in the queue
    conn->Execute(QStringLiteral("delete from sccw s where not exists (select 1 from DataUpload d where d.id=s.id)"));
    // Counts the queue rows deleted, without the error entries removed after them.
    return n;
}

}  // namespace dataqueue


namespace {

// The sync thread is given the text of a connection and not the connection object, which belongs
// to the user-interface thread. An absent module or connection gives an empty text.
QString LocalText() { return dm && dm->conn ? dm->conn->ConnectionString : QString(); }
QString InternetText() { return dmi && dmi->connOS ? dmi->connOS->ConnectionString : QString(); }

// Waits for `done` with the screen painting and input handled.
void WaitFor(const std::shared_ptr<std::atomic<bool>> &done) {
    while (!done->load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Marks `done` and wakes the user-interface thread's event loop.
void Finish(const std::shared_ptr<std::atomic<bool>> &done) {
    // Set before the wake-up below: the waiting loop looks at the flag as soon as an event returns
    // it, and the other way round it could go back to sleep with nothing left to wake it.
    done->store(true);
    // The call does nothing by itself. It puts an event into the queue so that processEvents in
    // WaitFor returns from its waiting.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

// One-row existence check on the internet database; false on any failure.
bool RemoteHas(TADOConnection *internet, const QString &sql, const QString &key, const QString &store) {
    // False thus also means "could not ask". AfterSale and AfterPayment queue the row again on
    // false, so in doubt it is sent once more rather than left out.
    try {
        if (!internet || !internet->Connected()) return false;
        TADOQuery q(internet);
        q.SetSQL(sql);
        q.Param(QStringLiteral("k"), key);
        q.Param(QStringLiteral("fdid"), store);
        q.Open();
        return !q.IsEmpty();
    } catch (const std::exception &e) {
        qCWarning(lcQueue, "remote check failed: %s", e.what());
        return false;
    }
}

// Sync threads still running when the application object goes: stopped
// then, before the database connections are torn down.
QList<SyncThread *> &LiveThreads() {
    static QList<SyncThread *> live;
    return live;
}
// Runs as a post routine, while the application object is being destroyed, and reaches the threads
// of windows that still exist then.
void StopLiveThreads() {
    for (SyncThread *t : LiveThreads()) t->Stop();
}

// Both statements must use the parameter names k and fdid, which RemoteHas binds.
const QString kBillSql = QStringLiteral("select 1 from yy where dh=:k and fdid=:fdid limit 1");
const QString kPaymentSql = QStringLiteral("select 1 from paylist where paydh=:k and fdid=:fdid limit 1");

}  // namespace

// The order counts: connectParts captures and lists the thread, and the other parts are children
// of the page, so the thread and the page must be made first.
TDataUp::TDataUp(QWidget *parent) : TForm(parent, QStringLiteral("DataUp")) {
    setWindowTitle(QStringLiteral("数据自动与互联网数据库同步备份"));
    SetDesignSize(792, 589);
    m_thread = new SyncThread;

    buildPage();
    buildQueueGrid();
    buildLogAndButtons();
    connectParts();
}

// The page and the choice of queue rows shown.
void TDataUp::buildPage() {
    page = new QWidget(this);
    page->setObjectName(QStringLiteral("page"));
    page->setGeometry(0, 0, 792, 589);
    page->setStyleSheet(QStringLiteral("#page{background:white;}"));

    stateChoice = new QComboBox(page);
    stateChoice->setObjectName(QStringLiteral("stateChoice"));
    stateChoice->setGeometry(19, 8, 145, 22);
    stateChoice->addItems({QStringLiteral("未上传"), QStringLiteral("已上传"), QStringLiteral("上传失败")});
    // Set before connectParts connects the signal, so building the window does not load the grid.
    stateChoice->setCurrentIndex(0);

    queueCounts = new QLabel(page);
    queueCounts->setObjectName(QStringLiteral("queueCounts"));
    queueCounts->setGeometry(180, 8, 589, 22);
}

// The rows of the change queue.
void TDataUp::buildQueueGrid() {
    queueGrid = new QTableView(page);
    queueGrid->setObjectName(QStringLiteral("queueGrid"));
    queueGrid->setGeometry(18, 32, 751, 225);
    queueGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    queueGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    queueGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    queueGrid->verticalHeader()->hide();
    // Without the internet data module the grid stays unbound and empty; ReloadGrid makes the same
    // check.
    if (dmi) {
        TDataSetModel *model = BindGrid(queueGrid, dmi->uploadQueue);
        // The last two columns, cw and xcsj, are not in DataUpload; they come from the join with
        // sccw in ReloadGrid.
        model->SetColumns({{QStringLiteral("tablename"), QStringLiteral("表名")},
                           {QStringLiteral("cz"), QStringLiteral("操作")},
                           {QStringLiteral("dh"), QStringLiteral("单号")},
                           {QStringLiteral("bh"), QStringLiteral("编号")},
                           {QStringLiteral("rqs"), QStringLiteral("日期")},
                           {QStringLiteral("pcname"), QStringLiteral("电脑名")},
                           {QStringLiteral("sj"), QStringLiteral("时间")},
                           {QStringLiteral("jrsj"), QStringLiteral("加入时间")},
                           {QStringLiteral("scsj"), QStringLiteral("上传时间")},
                           {QStringLiteral("qr"), QStringLiteral("确认")},
                           {QStringLiteral("cw"), QStringLiteral("失败原因")},
                           {QStringLiteral("xcsj"), QStringLiteral("下次重试")}});
    }
}

// The log of the last replay and the buttons.
void TDataUp::buildLogAndButtons() {
    replayLog = new QListWidget(page);
    replayLog->setObjectName(QStringLiteral("replayLog"));
    replayLog->setGeometry(16, 272, 377, 297);

    auto button = [this](const char *name, const QString &caption, const QRect &r) {
        auto *b = new QPushButton(caption, page);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        return b;
    };
    uploadButton = button("uploadButton", QStringLiteral("上传同步数据"), QRect(448, 296, 289, 57));
    lateWarning = new QLabel(page);
    lateWarning->setObjectName(QStringLiteral("lateWarning"));
    lateWarning->setGeometry(448, 357, 289, 42);
    lateWarning->setWordWrap(true);
    lateWarning->setStyleSheet(QStringLiteral("color:#c00000;"));
    requeueButton = button("requeueButton", QStringLiteral("重新上传搁置的数据"), QRect(448, 402, 289, 48));
    closeButton = button("closeButton", QStringLiteral("关闭"), QRect(448, 512, 289, 57));
    queueDepartmentsButton = button("queueDepartmentsButton", QStringLiteral("Button1"), QRect(512, 456, 75, 25));
    storeFlagButton = button("storeFlagButton", QStringLiteral("Button2"), QRect(432, 456, 75, 25));
}

// The keep-alive timer, the handlers, and the stop of the sync thread when the program ends.
void TDataUp::connectParts() {
    keepAliveTimer = new QTimer(this);
    keepAliveTimer->setObjectName(QStringLiteral("keepAliveTimer"));
    // Five minutes in milliseconds. The timer is left stopped, so no keep-alive goes out until it
    // is started.
    keepAliveTimer->setInterval(300000);
    keepAliveTimer->stop();

    connect(stateChoice, &QComboBox::currentIndexChanged, this, [this] { Guard([this] { stateChosen(); }, this); });
    connect(uploadButton, &QPushButton::clicked, this, [this] { Guard([this] { uploadClicked(); }, this); });
    connect(requeueButton, &QPushButton::clicked, this, [this] { Guard([this] { requeueClicked(); }, this); });
    connect(closeButton, &QPushButton::clicked, this, [this] { Guard([this] { closeClicked(); }, this); });
    connect(queueDepartmentsButton, &QPushButton::clicked, this, [this] { Guard([this] { queueDepartmentsClicked(); }, this); });
    connect(storeFlagButton, &QPushButton::clicked, this, [this] { Guard([this] { storeFlagClicked(); }, this); });
    connect(keepAliveTimer, &QTimer::timeout, this, [this] { keepAliveTimerFired(); });
    // Stops the thread while the window and the connections still exist. The list below covers a
    // program that ends without this signal.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_thread->Stop(); });
    static bool routine = false;
    // Post routines belong to the whole program, while several windows may be built in turn; the
    // flag registers the routine once.
    if (!routine) {
        routine = true;
        qAddPostRoutine(StopLiveThreads);
    }
    LiveThreads() << m_thread;
}

// The thread leaves the list first, so that the post routine cannot meet a deleted one. It is
// stopped before anything of the window goes, because running jobs hold a plain pointer to the
// window. Calls they had already queued to it are dropped by Qt with the object.
TDataUp::~TDataUp() {
    LiveThreads().removeAll(m_thread);
    m_thread->Stop();
    delete m_thread;
}

// Writes to the local queue whatever the gates say, so changes made offline wait there for a later
// replay. False when there is no data module or the insert fails.
bool TDataUp::QueueUpload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc) {
    return dataqueue::Insert(dm ? dm->conn : nullptr, Session().TillName, tableName, cz, bh, mc, qclock::Now());
}

// Writes to the queue in the internet database, marked with this store's id. This goes over the
// module's own connection in the calling thread, not through the sync thread.
bool TDataUp::QueueDownload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc) {
    return dataqueue::Insert(dmi ? dmi->connOS : nullptr, Session().TillName, tableName, cz, bh, mc, qclock::Now(),
                             Session().StoreId);
}

bool TDataUp::SyncGateOpen() const { return Session().SyncMode != 0 && IsInternetOnline() && Session().InternetOk; }

// Asks for a PayId instead of a sync mode, so a store in mode 0 can have this gate open while
// SyncGateOpen is false.
bool TDataUp::PaymentGateOpen() const {
    return !Session().PayId.trimmed().isEmpty() && IsInternetOnline() && Session().InternetOk;
}

// The connection texts are read now, on the calling thread, so the job does not touch the data
// modules.
void TDataUp::Post(SyncThread::Job job, const QString &key) { m_thread->Post(LocalText(), InternetText(), std::move(job), key); }

// Copies the session's values into the options before posting, so the job does not read the
// session from another thread. The job clears the log, runs the engine, books the failures and
// hands the result back to the window's thread. It does not check a gate: callers do that first.
void TDataUp::PostReplay(int mode, int direction, const std::function<void(const ReplayResult &)> &done,
                         const QStringList &keepLocal, bool byHand) {
    ReplayOptions o;
    o.keepLocal = keepLocal;
    // A request by hand also gets its own key below, "replay 0 0!" beside "replay 0 0", so that a
    // waiting request which heeds the pauses does not stand in for it.
    o.ignorePauses = byHand;
    o.mode = mode;
    // 0 stays 0 and anything else becomes 1, so the test further down and the key know just two
    // directions.
    o.direction = direction == 0 ? 0 : 1;
    o.storeId = Session().StoreId.trimmed();
    o.memberDbChoice = Session().MemberDbChoice.trimmed();
    TDataUp *self = this;  // lives until the thread has stopped
    auto job = [self, o, done](SyncThread::Links &links) {
        // Queued before any line is, and Qt delivers queued calls to one object in order, so the
        // new lines are not cleared with the old ones.
        QMetaObject::invokeMethod(self, [self] { if (self) self->replayLog->clear(); }, Qt::QueuedConnection);
        ReplayEngine engine(links.local, links.internet);
        // The lines reach the list in bunches: one queued call while the
        // screen has not yet taken the lines before, not one per queue row.
        struct Lines {
            QMutex mutex;
            QStringList waiting;
        };
        auto lines = std::make_shared<Lines>();
        // The line that finds the list empty queues the delivery. If three lines come before the
        // screen gets its turn, the first queues the call, the other two are just added, and the
        // call takes all three; the next line finds the list empty and queues again.
        engine.onLine = [self, lines](const QString &line) {
            QMutexLocker lock(&lines->mutex);
            lines->waiting << line;
            if (lines->waiting.size() > 1) return;
            QMetaObject::invokeMethod(self, [self, lines] {
                // The lines are swapped out under the lock and added to the list after it is
                // released, so a slow screen does not hold up the replay.
                QStringList taken;
                {
                    QMutexLocker l(&lines->mutex);
                    taken.swap(lines->waiting);
                }
                if (self) self->replayLog->addItems(taken);
            }, Qt::QueuedConnection);
        };
        // If the run throws, the result stays as made here, but the steps below still run. They
        // must: ReplayAndWait would otherwise wait for a callback that never comes.
        ReplayResult res;
        try {
            res = engine.Run(o);
        } catch (const std::exception &e) {
            qCWarning(lcQueue, "the replay stopped: %s", e.what());
        }
        // what failed waits for its next try, or aside when it cannot be sent
        if (o.direction == 0) {
            dataqueue::RecordFailures(links.local, links.internet, res.failedRows, qclock::Now());
            dataqueue::ClearFailures(links.local, res.clearedRows);
        }
        // The callback runs on the window's thread, after the grid shows the new state. The counts
        // are read just for a visible window, as FormShow reads them anyway when it opens.
        QMetaObject::invokeMethod(self, [self, res, done] {
            if (self) {
                Guard([&] {
                    self->ReloadGrid(false);
                    if (self->isVisible()) self->ShowCounts();
                }, self);
                emit self->ReplayFinished(res);
            }
            if (done) done(res);
        }, Qt::QueuedConnection);
    };
    // Nobody waits on a plain request: one waiting to start already covers it.
    Post(job, done ? QString() : QStringLiteral("replay %1 %2%3").arg(o.mode).arg(o.direction).arg(byHand ? QStringLiteral("!") : QString()));
}

// Passes no callback, so the request carries a key and can merge with one still waiting to start.
void TDataUp::SyncWithInternet(int mode, int direction) {
    if (!SyncGateOpen()) return;
    PostReplay(mode, direction, {});
}

ReplayResult TDataUp::SyncWithInternetAndWait(int mode, int direction) { return ReplayAndWait(mode, direction, {}); }

ReplayResult TDataUp::DownloadStoreAndWait(const QStringList &keepLocal) { return ReplayAndWait(1, 1, keepLocal); }

// Must be called on the user-interface thread: the result is delivered by a queued call to the
// window, which the waiting loop has to process. With the gate closed the answer is an empty
// result at once, which looks the same as a run that stopped early.
ReplayResult TDataUp::ReplayAndWait(int mode, int direction, const QStringList &keepLocal) {
    if (!SyncGateOpen()) return ReplayResult();
    // Shared, because the callback holds them as well as this function. The result is written
    // before the flag is set, so it is complete once the wait ends.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<ReplayResult>();
    PostReplay(
        mode, direction,
        [done, result](const ReplayResult &r) {
            *result = r;
            done->store(true);
        },
        keepLocal);
    WaitFor(done);
    return *result;
}

// The statement must name :a for the new name, :b for the old one, and a parameter called like
// scopeColumn: with "fdid" it has to contain :fdid. The rename is posted and not waited for, and
// with the gate closed it is left out.
void TDataUp::PostRename(const QString &sql, const QString &scopeColumn, const QString &scope, const QString &newName,
                         const QString &oldName) {
    if (!SyncGateOpen()) return;
    const QString a = newName.trimmed(), b = oldName.trimmed();
    Post([sql, scopeColumn, scope, a, b](SyncThread::Links &links) {
        try {
            if (!links.internet->Connected()) return;
            links.internet->Execute(sql, {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}, {scopeColumn, scope}});
        } catch (const std::exception &e) {
            // The rows follow the new name with the next replay of them.
            qCWarning(lcQueue, "remote rename failed: %s", e.what());
        }
    });
}

void TDataUp::RenameRemoteDepartment(const QString &newName, const QString &oldName) {
    PostRename(QStringLiteral("update zcp set bm=:a where bm=:b and fdid=:fdid"), QStringLiteral("fdid"),
               Session().StoreId.trimmed(), newName, oldName);
}

void TDataUp::RenameRemoteStatCategory(const QString &newName, const QString &oldName) {
    PostRename(QStringLiteral("update zcp set tjbm1=:a where tjbm1=:b and fdid=:fdid"), QStringLiteral("fdid"),
               Session().StoreId.trimmed(), newName, oldName);
}

void TDataUp::RenameRemoteCookingNote(const QString &newName, const QString &oldName) {
    PostRename(QStringLiteral("update zfsm2 set zfmc=:a where zfmc=:b and fdid=:fdid"), QStringLiteral("fdid"),
               Session().StoreId.trimmed(), newName, oldName);
}

void TDataUp::RenameRemoteMemberLevel(const QString &newName, const QString &oldName) {
    // Member cards and levels belong to the brand.
    PostRename(QStringLiteral("update hyk set hydj=:a where hydj=:b and ppid=:ppid"), QStringLiteral("ppid"),
               Session().BrandId.trimmed(), newName, oldName);
}

// False stands for three things: the gate is closed, the row is not there, or the question failed.
// Callers must not take it as proof that the row is missing.
bool TDataUp::Exists(const QString &sql, const QString &key, bool gate) {
    if (!gate) return false;
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto found = std::make_shared<std::atomic<bool>>(false);
    const QString store = Session().StoreId.trimmed();
    // The flag and the answer are captured as shared pointers, and the answer is stored before
    // Finish releases the waiting thread.
    Post([sql, key, store, done, found](SyncThread::Links &links) {
        found->store(RemoteHas(links.internet, sql, key, store));
        Finish(done);
    });
    WaitFor(done);
    return found->load();
}

bool TDataUp::RemoteBillExists(const QString &dh) { return Exists(kBillSql, dh, SyncGateOpen()); }

bool TDataUp::RemotePaymentExists(const QString &paydh) { return Exists(kPaymentSql, paydh, PaymentGateOpen()); }

void TDataUp::AfterSale(const QString &dh) {
    // The settlement queued the bill with it; without the gate nothing more is to do.
    const bool gate = SyncGateOpen();
    if (!gate) return;
    PostReplay(0, 0, {});
    const QString store = Session().StoreId.trimmed(), till = Session().TillName;
    // Runs after the replay above: the thread takes jobs in order. A bill the
    // internet database still lacks is queued again.
    Post([dh, store, till](SyncThread::Links &links) {
        // The yy row speaks for the whole bill: if it is there, nothing is done. If not, the rows
        // of all three tables are queued again together and go with the next replay, as none is
        // posted here.
        if (RemoteHas(links.internet, kBillSql, dh, store)) return;
        for (const char *t : {"yy", "cp", "cpzfsm"})
            dataqueue::Insert(links.local, till, QLatin1String(t), QStringLiteral("添加"), dh, QString(), qclock::Now());
    });
}

void TDataUp::AfterPayment(const QString &paydh) {
    // Queued before the replay is posted, so that this replay can already take the payment along.
    if (!Session().PayId.trimmed().isEmpty()) QueueUpload(QStringLiteral("paylist"), QStringLiteral("添加"), paydh, QString());
    if (SyncGateOpen()) PostReplay(0, 0, {});
    // Read here and handed to the job as a value. With no PayId the line above queued nothing and
    // this gate is closed, so the job puts the row into the queue without asking the internet
    // database.
    const bool gate = PaymentGateOpen();
    const QString store = Session().StoreId.trimmed(), till = Session().TillName;
    Post([gate, paydh, store, till](SyncThread::Links &links) {
        if (gate && RemoteHas(links.internet, kPaymentSql, paydh, store)) return;
        dataqueue::Insert(links.local, till, QStringLiteral("paylist"), QStringLiteral("添加"), paydh, QString(), qclock::Now());
    });
}

// Sends a small query over the sync thread's own link so that it does not fall idle. The key
// "keep-alive" lets a request still waiting stand for the next one, so they do not pile up behind
// a long replay.
void TDataUp::keepAliveTimerFired() {
    if (!SyncGateOpen()) return;
    keepAliveTimer->setInterval(300000);
    Post([](SyncThread::Links &links) {
        try {
            if (!links.internet->Connected()) return;
            TADOQuery q(links.internet);
            // The value is not looked at; the round trip to the server is all that counts.
            q.SetSQL(QStringLiteral("select y from Xmsg"));
            q.Open();
        } catch (const std::exception &e) {
            // The next sync job finds the link broken and opens it again.
            qCDebug(lcQueue, "keep-alive of the internet database failed: %s", e.what());
        }
    }, QStringLiteral("keep-alive"));
}

// Posts an empty job and waits for it. As the thread takes jobs in order, all jobs posted earlier
// are finished when it runs; it has no key, so it does not merge with another.
void TDataUp::WaitIdle() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_thread->Post(QString(), QString(), [done](SyncThread::Links &) { Finish(done); });
    WaitFor(done);
    // deliver what the jobs handed to this thread
    QCoreApplication::processEvents();
}

// Shows the rows in the chosen state. The data set is closed first because its command changes.
// The left join keeps rows without an error, and the id settles the order of rows queued in the
// same second.
void TDataUp::ReloadGrid(bool newestFirst) {
    if (!dmi) return;
    TADODataSet *ds = dmi->uploadQueue;
    ds->Close();
    // rows that failed show their error, and when they are tried again
    const QString order = newestFirst ? QStringLiteral("DESC") : QStringLiteral("ASC");
    ds->SetCommandText(QStringLiteral("select d.*, e.cw, e.xcsj from DataUpload d left join sccw e on e.id=d.id where d.qr=:qr "
                                      "order by d.jrsj %1, d.id %1").arg(order));
    ds->Param(QStringLiteral("qr"), stateChoice->currentText());
    ds->Open();
}

void TDataUp::ShowCounts() {
    const dataqueue::QueueCounts c = dataqueue::Counts(dm->conn, qclock::Now());
    QString text = QStringLiteral("待上传：%1条").arg(c.waiting);
    if (c.refused > 0) text += QStringLiteral("（其中%1条被拒绝，稍后重试）").arg(c.refused);
    text += QStringLiteral("　已搁置：%1条").arg(c.setAside);
    queueCounts->setText(text);
    // a store that does not synchronise expects nothing to arrive
    lateWarning->setText(Session().SyncMode != 0 && c.late > 0 ? dataqueue::LateText(c.late) : QString());
}

void TDataUp::FormShow() {
    replayLog->clear();
    ReloadGrid(true);
    ShowCounts();
}

bool TDataUp::FormKeyDown(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void TDataUp::stateChosen() { ReloadGrid(true); }

void TDataUp::uploadClicked() {
    // Only being offline is told to the user. SyncGateOpen below also asks for a sync mode, so in
    // mode 0 an online till gets neither a message nor a replay.
    if (!IsInternetOnline() || !Session().InternetOk) {
        MessageBox(this, QStringLiteral("电脑不能上网"), app::Title(), MB_OK);
        return;
    }
    // asked for by hand: rows refused before go now, not after their pause
    if (SyncGateOpen()) PostReplay(0, 0, {}, {}, true);
}

// The rows must be pending again before the replay is posted, or it would pass them by. A plain
// replay is enough, since Requeue has lifted the pauses of these rows; other refused rows still
// wait for theirs.
void TDataUp::requeueClicked() {
    if (!CheckUserRight(Session().UserNo, QStringLiteral("系统设置"))) return;
    dataqueue::Requeue(dm->conn, qclock::Now());
    ReloadGrid(true);
    ShowCounts();
    SyncWithInternet(0, 0);
}

void TDataUp::closeClicked() { close(); }

// Uses the operation text that Requeue knows as a whole-table row, with no key, so one row stands
// for the entire table. It is queued here and not sent at once.
void TDataUp::queueDepartmentsClicked() { QueueUpload(QStringLiteral("bm"), QStringLiteral("全表更新"), QString(), QString()); }

void TDataUp::storeFlagClicked() {
    if (!SyncGateOpen()) return;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select ssyjz from kcuser where fdid=:fdid"));
    q.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
    q.Open();
    // A store without a row in kcuser shows 0, the same as one whose flag is off.
    const bool set = !q.IsEmpty() && q.FieldByName(QStringLiteral("ssyjz")).AsBoolean();
    MessageBox(this, QString::number(set ? 1 : 0), app::Title(), MB_OK);
}
