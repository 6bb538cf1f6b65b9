/*
 * Writes the settings rows, the store identity and the single mode switches to the database, and
 * picks the texts for missing fields and backup runs. Both save functions work alike: one
 * transaction takes the sync queue rows and then the posted data sets, and a failure reopens those
 * data sets and comes back as text instead of an exception. The console save adds the rewrite
 * steps planned from the old and new identity. OpenRowForEdit, QueueSettingsRows and WriteSwitch
 * let database errors through to their caller.
 */
#include "backoffice/SettingsStore.h"

#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"
#include "sync/ReplayEngine.h"

namespace settingsave {
namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Each data set has its own try, so one that cannot be reopened is logged and the rest still get
// their turn. The callers can then still return the error that made the save fail.
void ReopenQuietly(const QVector<TADODataSet *> &dataSets) {
    for (TADODataSet *ds : dataSets) {
        try {
            ds->Cancel();
            ds->Close();
            ds->Open();
            if (ds->CanModify() && !ds->IsEmpty()) ds->Edit();
        } catch (const std::exception &e) {
            qWarning("settings: %s could not be reopened (%s)", qPrintable(ds->objectName()), e.what());
        }
    }
}
}  // namespace

void OpenRowForEdit(TADODataSet *ds, const QString &table) {
    ds->Cancel();
    ds->Close();
    // The table name becomes part of the SQL text, so it must come from the code and not from
    // input.
    ds->SetCommandText(QStringLiteral("select * from %1 where id='1'").arg(table));
    ds->Open();
    if (ds->CanModify() && !ds->IsEmpty()) ds->Edit();
}

void QueueSettingsRows(TADOConnection *conn, unsigned syncMode, const QString &tillName) {
    if (!settings::SettingsSynced(syncMode)) return;
    // A refused insert throws, so the caller's Commit is skipped and no settings are stored
    // without their queue rows.
    for (const char *t : {"setall", "copyright"})
        if (!dataqueue::Insert(conn, tillName, QString::fromLatin1(t), S("全表更新"), QString(), QString(), qclock::Now()))
            throw EDatabaseError(S("同步队列写入失败"));
}

QString SaveRows(TADOConnection *conn, unsigned syncMode, const QString &tillName,
                 const QVector<TADODataSet *> &dataSets) {
    try {
        DbTransaction tx(conn);
        QueueSettingsRows(conn, syncMode, tillName);
        for (TADODataSet *ds : dataSets) ds->Post();
        tx.Commit();
    } catch (const std::exception &e) {
        ReopenQuietly(dataSets);
        return QString::fromUtf8(e.what());
    }
    for (TADODataSet *ds : dataSets)
        if (ds->CanModify() && !ds->IsEmpty()) ds->Edit();
    return QString();
}

void WriteSwitch(TADOConnection *conn, const QString &column, const QString &value) {
    static const QStringList allowed = {QStringLiteral("yyms"), QStringLiteral("zcms"), QStringLiteral("zcpxs"),
                                        QStringLiteral("htdy")};
    // A column name cannot be a bound parameter and goes into the SQL as text, so only these four
    // names pass; "mlgz", for one, throws before anything is executed.
    if (!allowed.contains(column)) throw EDatabaseError(QStringLiteral("setall: not a switch column '%1'").arg(column));
    conn->Execute(QStringLiteral("update setall set %1=:v where id=:id").arg(column),
                  {{QStringLiteral("v"), value}, {QStringLiteral("id"), QStringLiteral("1")}});
}

QString StoreInfoMissing(const QString &pdm, const QString &pdz, const QString &pdh) {
    if (pdm.trimmed().isEmpty()) return S("必须填写店名。");
    if (pdz.trimmed().isEmpty()) return S("必须填写本店地址，该地址打印到小票上。");
    if (pdh.trimmed().isEmpty()) return S("必须填写本店电话，该电话打印到小票上。");
    return QString();
}

QVector<RewriteStep> IdentityRewritePlan(const settings::StoreIdentity &o, const settings::StoreIdentity &n) {
    QVector<RewriteStep> plan;
    auto part = [&plan](const QString &oldV, const QString &newV, const QString &column,
                        const std::initializer_list<const char *> &tables) {
        if (oldV.trimmed() == newV.trimmed()) return;
        for (const char *t : tables) {
            QString table = QString::fromLatin1(t), col = column;
            // A plain entry keeps the part's own column, so hyk, listed twice, is updated once in
            // fdid and once in kkfdid.
            const int colon = table.indexOf(QLatin1Char(':'));
            if (colon >= 0) {  // "hyk:kkfdid": another column of the table
                col = table.mid(colon + 1);
                table = table.left(colon);
            }
            plan.push_back({table, col, oldV.trimmed(), newV.trimmed()});
        }
    };
    part(o.storeId, n.storeId, QStringLiteral("fdid"),
         {"bm", "cp", "cpw", "cpzfsm", "gd", "hyk", "hyk:kkfdid", "hykczgz", "hykdj", "jfdhjl", "jsgz", "kCl",
          "kclog", "kcuser", "kPd", "kRh", "kRhlj", "kTh", "myzk", "paylist", "rcsz", "rjs", "setall", "setmy",
          "syqjjl", "taocan", "taocandp2", "tc", "tchart1", "tczd", "th", "thqu", "uddata", "xspx", "xspxlj", "yxsz",
          "yy", "zcp", "zffs", "zfsm", "zfsm2", "zfsmbm"});
    part(o.storeName, n.storeName, QStringLiteral("fd"),
         {"bm", "cp", "cpw", "hyk", "hyk:kkfd", "jsgz", "kcuser", "paylist", "rjs", "setall", "setmy", "syqjjl",
          "taocan", "taocandp2", "tc", "tczd", "xspx", "yy", "zcp", "zffs", "zfsm", "zfsm2", "zfsmbm"});
    part(o.brandId, n.brandId, QStringLiteral("ppid"), {"hyk", "hykdj", "paylist"});
    part(o.brandName, n.brandName, QStringLiteral("ppmc"), {"paylist"});
    return plan;
}

bool IdentityNeedsRestart(const settings::StoreIdentity &o, const settings::StoreIdentity &n) {
    // A new brand name alone does not ask for a restart, though it does add a rewrite step.
    return o.storeId.trimmed() != n.storeId.trimmed() || o.storeName.trimmed() != n.storeName.trimmed() ||
           o.brandId.trimmed() != n.brandId.trimmed();
}

ConsoleSaveResult SaveConsoleSettings(TADOConnection *conn, unsigned syncMode, const QString &tillName,
                                      TADODataSet *setall, TADODataSet *copyright, const QString &zcms,
                                      const QString &zcpxs, const settings::StoreIdentity &oldId,
                                      const settings::StoreIdentity &newId) {
    ConsoleSaveResult r;
    const QVector<RewriteStep> plan = IdentityRewritePlan(oldId, newId);
    try {
        DbTransaction tx(conn);
        QueueSettingsRows(conn, syncMode, tillName);
        setall->Post();
        copyright->Post();
        {
            // the two mode columns: a failure leaves them as they were
            DbSavepoint sp(conn);
            // This catch keeps the failure from reaching the outer one, which would give up the
            // whole save; it is logged, and r.error stays empty.
            try {
                conn->Execute(QStringLiteral("update setall set zcms=:zcms,zcpxs=:zcpxs where id=:id"),
                              {{QStringLiteral("zcms"), zcms},
                               {QStringLiteral("zcpxs"), zcpxs},
                               {QStringLiteral("id"), QStringLiteral("1")}});
                sp.Release();
            } catch (const std::exception &e) {
                qWarning("settings: mode columns not written (%s)", e.what());
            }
        }
        // Only rows still holding the old value are changed, so ones already carrying the new
        // value are left alone. The counter goes up per statement, even when an update matches no
        // row.
        for (const RewriteStep &s : plan) {
            conn->Execute(QStringLiteral("update %1 set %2=:nv where %2=:ov").arg(s.table, s.column),
                          {{QStringLiteral("nv"), s.newValue}, {QStringLiteral("ov"), s.oldValue}});
            ++r.statements;
        }
        tx.Commit();
    } catch (const std::exception &e) {
        ReopenQuietly({setall, copyright});
        r.error = QString::fromUtf8(e.what());
        r.statements = 0;
        return r;
    }
    for (TADODataSet *ds : {setall, copyright})
        if (ds->CanModify() && !ds->IsEmpty()) ds->Edit();
    r.restart = IdentityNeedsRestart(oldId, newId);
    return r;
}

QString BackupOutcomeText(int direction, const ReplayResult &r) {
    if (!r.ran) return S("数据同步未开启或互联网数据库未就绪，未能完成。");
    // Looked for before the failure count, so a download for a store without data gets this
    // explanation rather than a number. The phrase must match the wording of the lines in the
    // result.
    if (direction != 0)
        for (const QString &line : r.lines)
            if (line.contains(S("互联网数据库没有本店"))) return S("互联网数据库中没有本店的数据，未下载。");
    if (r.failures > 0) return S("有") + QString::number(r.failures) + S("项数据同步失败，请稍后重试。");
    return direction == 0 ? S("已成功将本地数据库所有数据上传至互联网服务器备份")
                          : S("已成功将互联网备份的数据下载到本地电脑。");
}

}  // namespace settingsave
