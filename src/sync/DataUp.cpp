#include "sync/DataUp.h"
#include "data/TillSession.h"

#include <QLoggingCategory>

#include "data/DataModules.h"
#include "ui/WindowRegistry.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"

Q_LOGGING_CATEGORY(lcQueue, "quilla.queue")

TDataUp *dataUp = nullptr;
REGISTER_WINDOW(TDataUp, dataUp)

namespace dataqueue {

namespace {
const QString kPending = QStringLiteral("未上传");

QDateTime Seconds(const QDateTime &t) {
    QDateTime s = t;
    s.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return s;
}
}  // namespace

bool ModeQueues(unsigned syncMode, QueueKind kind) {
    switch (kind) {
    case QueueKind::Settings: return syncMode == 1 || syncMode == 3;
    case QueueKind::Business: return syncMode == 1 || syncMode == 2;
    case QueueKind::MemberMoney: return syncMode >= 1 && syncMode <= 3;
    case QueueKind::Always: return true;
    }
    return false;
}

bool Insert(TADOConnection *conn, const QString &tillName, const QString &tableName, const QString &cz,
            const QString &bh, const QString &mc, const QDateTime &now) {
    try {
        if (!conn) throw EDatabaseError(QStringLiteral("no connection"));
        TADOQuery q(conn);
        q.Add(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,sj,jrsj,scsj,qr)"));
        q.Add(QStringLiteral(" values (:TableName,:cz,:dh,:bh,:mc,:rqs,:pcname,:sj,:jrsj,:scsj,:qr)"));
        q.Param(QStringLiteral("TableName"), tableName.trimmed());
        q.Param(QStringLiteral("cz"), cz.trimmed());
        q.Param(QStringLiteral("dh"), QString::fromLatin1(""));
        q.Param(QStringLiteral("bh"), bh.trimmed());
        q.Param(QStringLiteral("mc"), mc.trimmed());
        q.Param(QStringLiteral("rqs"), QString::fromLatin1(""));
        q.Param(QStringLiteral("pcname"), tillName.trimmed());
        q.Param(QStringLiteral("sj"), QVariant());
        q.Param(QStringLiteral("jrsj"), Seconds(now));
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

int PurgeHandled(TADOConnection *conn, const QDateTime &now) {
    return conn->Execute(QStringLiteral("delete from DataUpload where qr<>:qr and jrsj<=:jrsj"),
                         {{QStringLiteral("qr"), kPending}, {QStringLiteral("jrsj"), Seconds(now.addDays(-5))}});
}

int PurgeNewDay(TADOConnection *conn, const QDateTime &now) {
    return conn->Execute(
        QStringLiteral("delete from DataUpload where jrsj<=:jrsj and (qr is null or qr<>:qr or TableName=:all)"),
        {{QStringLiteral("qr"), kPending},
         {QStringLiteral("all"), QStringLiteral("all")},
         {QStringLiteral("jrsj"), Seconds(now.addDays(-5))}});
}

}  // namespace dataqueue

TDataUp::TDataUp(QWidget *parent) : TForm(parent, QStringLiteral("DataUp")) {
    setWindowTitle(QStringLiteral("数据自动与互联网数据库同步备份"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
}

bool TDataUp::QueueUpload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc) {
    return dataqueue::Insert(dm ? dm->conn : nullptr, Session().TillName, tableName, cz, bh, mc, qclock::Now());
}

bool TDataUp::QueueDownload(const QString &tableName, const QString &cz, const QString &bh, const QString &mc) {
    return dataqueue::Insert(dmi ? dmi->connOS : nullptr, Session().TillName, tableName, cz, bh, mc,
                             qclock::Now());
}

void TDataUp::SyncWithInternet(int, int) {}
