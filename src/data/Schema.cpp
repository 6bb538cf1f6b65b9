#include "data/Schema.h"
#include <QPlainTextEdit>
#include "data/TillSession.h"

#include "platform/Application.h"
#include "data/DataModules.h"
#include "data/SchemaSteps.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"

namespace {

// Key of the advisory lock that serialises upgrades of one database.
constexpr qint64 kUpgradeLockKey = 0x5175696c6c6155LL;  // "QuillaU"

// Compared with UpgradeOptions::mode in RunRecorded. It lifts the uddata check alone: steps at or
// below the stored version are still passed over by RunSteps.
const QString kUpgradeAll = QStringLiteral("全部更新");

QString ErrorText(const std::exception &e) {
    if (auto *d = dynamic_cast<const EDatabaseError *>(&e)) return d->Message().trimmed();
    return QString::fromUtf8(e.what()).trimmed();
}

// Holds the upgrade lock of the database for the life of the object.
class UpgradeLock {
public:
    // The lock belongs to the server session, not to a transaction, so the commits and rollbacks
    // of the steps do not drop it. The call waits while another session holds the same key.
    explicit UpgradeLock(TADOConnection *conn) : m_conn(conn) {
        m_conn->Execute(QStringLiteral("select pg_advisory_lock(:k)"), {{QStringLiteral("k"), kUpgradeLockKey}});
        m_held = true;
    }
    ~UpgradeLock() { Release(); }
    void Release() {
        if (!m_held) return;
        // Cleared before the query, so that the destructor does not try again after an explicit
        // Release, whether that one worked or failed.
        m_held = false;
        // Release also runs from the destructor, where an exception that escaped would end the
        // program.
        try {
            m_conn->Execute(QStringLiteral("select pg_advisory_unlock(:k)"), {{QStringLiteral("k"), kUpgradeLockKey}});
        } catch (const std::exception &e) {
            qWarning("schema: upgrade lock not released (%s); the server releases it with the connection", e.what());
        }
    }

private:
    TADOConnection *m_conn;
    bool m_held = false;
};

QString ReadVersion(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select sjkbb from copyright where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    QString version;
    for (q.First(); !q.Eof(); q.Next()) version = TField(q.Value(q.RecNo() - 1, 0)).AsString().trimmed();
    return version;
}

// The version table of a new database with its one row.
void CreateVersionTable(TADOConnection *conn, const TillSession &id) {
    // Table and row are committed together. A table left without its row would read as an empty
    // version, not as a new database.
    DbTransaction t(conn);
    conn->Execute(QStringLiteral("CREATE TABLE copyright (id varchar(10),sjkbb varchar(10),ppmc varchar(20),"
                                 "fdid varchar(20),fd varchar(20),ppid varchar(20)") +
                  QStringLiteral(")"));
    // The starting version 20161117 sorts just below the first step, 20161118, so the whole list
    // is still to run.
    conn->Execute(QStringLiteral("insert into copyright (id,sjkbb,ppmc,fdid,fd,ppid)") +
                      QStringLiteral(" values (:id,:sjkbb,:ppmc,:fdid,:fd,:ppid)"),
                  {{QStringLiteral("id"), QStringLiteral("1")},
                   {QStringLiteral("sjkbb"), QStringLiteral("20161117")},
                   {QStringLiteral("ppmc"), id.BrandName},
                   {QStringLiteral("fdid"), id.StoreId},
                   {QStringLiteral("fd"), id.StoreName},
                   {QStringLiteral("ppid"), id.BrandId}});
    t.Commit();
}

void Info(const UpgradeOptions &o, const QString &text) {
    MessageBox(o.owner, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

// State of one upgrade pass. The options are held by reference and must outlive the object.
class Run {
public:
    Run(TADOConnection *conn, const UpgradeOptions &o) : m_conn(conn), m_o(o) {}

    UpgradeResult Go() {
        UpgradeLock lock(m_conn);
        bool haveVersion = false;
        try {
            m_r.versionRead = ReadVersion(m_conn);
            haveVersion = true;
        } catch (const std::exception &e) {
            qInfo("schema: no version read (%s); the database is treated as new", e.what());
        }
        if (!haveVersion) {
            bool created = false;
            try {
                CreateVersionTable(m_conn, m_o.identity);
                created = true;
            } catch (const std::exception &e) {
                qWarning("schema: version table not created (%s); the upgrade runs on the database as found", e.what());
            }
            m_r.newDatabase = created;
            if (m_o.interactive) {
                // If the table could not be created the steps still follow in this call, so the
                // lock is kept in that case.
                if (created) lock.Release();  // no lock held across the message
                Info(m_o, QStringLiteral("感谢使用") + m_o.identity.ProductTitle +
                              QStringLiteral("，系统未发现数据库，现在将自动建立数据库并初始化。") +
                              QStringLiteral("\r\n") + QStringLiteral("完成后请重新启动收银系统使用。谢谢！"));
                if (created) {
                    // No step has run yet. The row just committed holds 20161117, so the next
                    // start reads a version and goes straight to the steps.
                    m_r.versionRead = QStringLiteral("20161117");
                    app::Terminate(app::kExitPlanned);  // done as announced: not a failure
                    return m_r;
                }
            } else if (created) {
                m_r.versionRead = QStringLiteral("20161117");
            }
        }
        RunSteps();
        Finish();
        // Given up before the notice, so that tills waiting for the lock do not wait for somebody
        // to close a message box.
        lock.Release();
        if (m_r.failed > 0 && m_o.interactive) {
            try {
                Info(m_o, QStringLiteral("注意！更新新版数据库过程中有") + QString::number(m_r.failed) +
                              QStringLiteral("项失败！可能是电脑已经打开了其他该收银系统相关软件导致更新失败。") +
                              QStringLiteral("\r\n") +
                              QStringLiteral("您可以继续使用收银系统，但可能会有部分新功能无法使用。") +
                              QStringLiteral("\r\n") +
                              QStringLiteral("建议关闭所有收银系统相关软件，再重启该收银系统重试更新数据库。"));
            } catch (const std::exception &e) {
                qWarning("schema: failed-step notice not shown (%s); the failures are counted in the result", e.what());
            }
        }
        return m_r;
    }

private:
    void Log(const QString &line) {
        if (m_o.sink) m_o.sink->Log(line.trimmed());
    }

    // Names and version are eight-digit strings, so comparing them as text gives the order of the
    // dates: with version 20170105 that step is passed over and 20170106 is the first to run.
    void RunSteps() {
        if (m_o.sink) m_o.sink->ClearLists();
        m_r.succeeded = 0;
        m_r.failed = 0;
        const QString version = m_r.versionRead.trimmed();
        for (const schema::Step &s : schema::Steps()) {
            const QString name = QString::fromLatin1(s.name);
            // Leaving the loop here is right only because Steps() is in ascending order.
            if (!m_o.lastStep.isEmpty() && name > m_o.lastStep) break;
            // Set before the version check, so it moves on over steps that are not due too, and
            // ends at the last recorded step looked at. Finish writes this name as the new
            // version.
            if (!s.early) m_r.currentStep = name;
            Log(QStringLiteral("【") + name + QStringLiteral("】版本更新："));
            if (!(name > version)) continue;
            if (s.early) RunEarly(s);
            else RunRecorded(s, name);
        }
    }

    // Runs a step that cannot be looked up in uddata. The step has a savepoint inside the
    // transaction and its seed another one through Tolerate, so failing seed rows do not take the
    // new table with them.
    void RunEarly(const schema::Step &s) {
        const QString table = QString::fromUtf8(s.table);
        schema::StepContext ctx(m_conn, m_o.identity);
        bool ok = false;
        try {
            DbTransaction t(m_conn);
            try {
                // After a failed statement PostgreSQL refuses further work in the transaction
                // until it is rolled back to a savepoint. Leaving this block by an exception does
                // that before the handler runs.
                DbSavepoint sp(m_conn);
                s.run(ctx);
                sp.Release();
                ok = true;
            } catch (const std::exception &e) {
                qWarning("schema: step of table %s failed (%s); counted as failed and retried at a later start",
                         s.table, e.what());
            }
            // Seed rows go with the table the step made: a step run again
            // fails on its table, and the rows a shop deleted stay deleted.
            if (ok && s.seed) ctx.Tolerate([&] { s.seed(ctx); });
            t.Commit();
        } catch (const std::exception &) {
            // A commit that fails keeps nothing, so a step that had run well is counted as failed
            // after all.
            ok = false;
        }
        if (ok) {
            // Runs extraSuccesses + 1 times: a value of 1 gives two successes and two log lines
            // for one step.
            for (int i = 0; i <= ctx.extraSuccesses; ++i) {
                ++m_r.succeeded;
                Log(QStringLiteral("成功更新") + table + QStringLiteral("表..."));
            }
        } else {
            ++m_r.failed;
            // Kept apart from the failure count because Finish must not raise the version past an
            // early step that did not run.
            m_earlyFailed = true;
            Log(QStringLiteral("更新") + table + QStringLiteral("表失败！"));
        }
    }

    // Runs a step that has its record in uddata. A missing uddata makes the lookup throw, which
    // lands in the handler and counts as a failure of this step.
    void RunRecorded(const schema::Step &s, const QString &name) {
        try {
            if (!(m_o.mode == kUpgradeAll || IsUpgradeStepNew(name, m_conn))) {
                Log(QStringLiteral("跳过【") + name + QStringLiteral("】版本的更新，因该版本已更新过了。"));
                if (m_o.sink) m_o.sink->Skipped(name);
                return;
            }
            schema::StepContext ctx(m_conn, m_o.identity);
            DbTransaction t(m_conn);
            // Can be true only under 全部更新, since recorded steps have returned above otherwise. It
            // is set before the step runs because some steps read it to leave existing data alone.
            ctx.again = !IsUpgradeStepNew(name, m_conn);
            s.run(ctx);
            // The record stands or falls with what the step did: a step
            // applied but not recorded would run as new at the next start.
            if (!ctx.again && !RecordUpgradeStep(name, m_conn, m_o.identity.StoreId))
                throw EDatabaseError(QStringLiteral("更新记录未能写入uddata"));
            t.Commit();
        } catch (const std::exception &e) {
            ++m_r.failed;
            Log(QStringLiteral("更新【") + name + QStringLiteral("】版本失败！错误原因:<") + ErrorText(e) +
                QStringLiteral(">"));
            if (m_o.sink) m_o.sink->Failed(name);
            return;
        }
        ++m_r.succeeded;
        Log(QStringLiteral("成功更新【") + name + QStringLiteral("】版本"));
        if (m_o.sink) m_o.sink->Applied(name);
    }

    // Chooses the version to store. With no success and no failure nothing is written, and the
    // same holds once an early step has failed.
    void Finish() {
        try {
            QString version;
            if (m_r.succeeded > 0 && m_r.failed == 0) {
                version = m_r.currentStep;
            } else if (m_r.failed > 0 && !m_earlyFailed) {
                // Early steps are told apart by the version alone: once all of
                // them stand, the version must pass them, or a failed later step
                // would make every early step fail on its own tables at every
                // start from now on. The failed later steps are retried from uddata.
                const QString lastEarly = EarlyUpgradeStepNames().constLast();
                // Raises the version and does not lower it: from 20161117 it goes to 20161228,
                // while a version of 20170403 stays.
                if (lastEarly > m_r.versionRead.trimmed()) version = lastEarly;
            }
            if (!version.isEmpty())
                m_conn->Execute(QStringLiteral("update copyright set sjkbb=:sjkbb where id=:id"),
                                {{QStringLiteral("sjkbb"), version}, {QStringLiteral("id"), QStringLiteral("1")}});
        } catch (const std::exception &e) {
            qWarning("schema: version not written (%s); the steps run again at the next start", e.what());
        }
    }

    TADOConnection *m_conn;
    const UpgradeOptions &m_o;
    UpgradeResult m_r;
    bool m_earlyFailed = false;
};

TADOConnection *DefaultConnection(TADOConnection *conn) {
    if (conn) return conn;
    if (!dm) throw EDatabaseError(QStringLiteral("连接未打开"));
    return dm->conn;
}

}  // namespace

// Works on its own copy, so the caller's session is unchanged. ProductTitle is not trimmed and
// counts as set when it holds blanks; TillName is trimmed but has no default and may stay empty.
TillSession WithStoreDefaults(TillSession id) {
    id.StoreId = id.StoreId.trimmed();
    id.StoreName = id.StoreName.trimmed();
    id.BrandId = id.BrandId.trimmed();
    id.BrandName = id.BrandName.trimmed();
    id.TillName = id.TillName.trimmed();
    auto def = [](QString &v, const char *d) {
        if (v.isEmpty()) v = QString::fromUtf8(d);
    };
    def(id.ProductTitle, "Quilla收银系统");
    def(id.StoreId, "900001");
    def(id.StoreName, "江南店");
    def(id.BrandId, "qv01");
    def(id.BrandName, "Quilla收银");
    return id;
}

QStringList UpgradeStepNames() {
    QStringList names;
    for (const schema::Step &s : schema::Steps()) names << QString::fromLatin1(s.name);
    return names;
}

// Finish takes the last name of this list without a check, so at least one early step must remain.
QStringList EarlyUpgradeStepNames() {
    QStringList names;
    for (const schema::Step &s : schema::Steps())
        if (s.early) names << QString::fromLatin1(s.name);
    return names;
}

UpgradeResult RunUpgrade(TADOConnection *conn, const UpgradeOptions &options) { return Run(conn, options).Go(); }

// Asks for the step name alone, not for the store, so a record written under another fdid counts
// too.
bool IsUpgradeStepNew(const QString &step, TADOConnection *conn) {
    TADOQuery q(DefaultConnection(conn));
    q.SetSQL(QStringLiteral("select * from uddata where okrqs=:okrqs"));
    q.Param(QStringLiteral("okrqs"), step.trimmed());
    q.Open();
    return q.IsEmpty();
}

bool RecordUpgradeStep(const QString &step, TADOConnection *conn, const QString &storeId) {
    try {
        TADOConnection *c = DefaultConnection(conn);
        QString fdid = storeId;
        if (fdid.isEmpty()) fdid = Session().StoreId;
        DbSavepoint sp(c);
        c->Execute(QStringLiteral("insert into uddata (okrqs,sj,fdid) values (:okrqs,:sj,:fdid)"),
                   {{QStringLiteral("okrqs"), step.trimmed()},
                    {QStringLiteral("sj"), qclock::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                    {QStringLiteral("fdid"), fdid}});
        sp.Release();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool BuildSchema(TADOConnection *conn, const char *tillName) {
    UpgradeOptions o;
    o.identity = WithStoreDefaults(Session());
    if (tillName && *tillName) o.identity.TillName = QString::fromUtf8(tillName);
    o.interactive = false;
    try {
        const UpgradeResult r = RunUpgrade(conn, o);
        if (r.failed > 0) return false;
        // A version that could not be written is merely logged by Finish and does not raise the
        // failure count; reading it back catches that case.
        return ReadVersion(conn) == QString::fromLatin1(schema::Steps().constLast().name);
    } catch (const std::exception &) {
        return false;
    }
}
