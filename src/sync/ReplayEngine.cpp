#include "sync/ReplayEngine.h"

#include <QHash>
#include <QSet>
#include <QLoggingCategory>
#include <QVector>

#include "platform/ado/Ado.h"
#include "shared/Clock.h"

Q_LOGGING_CATEGORY(lcReplay, "quilla.replay")

namespace {

const QString kPending = QStringLiteral("未上传");
const QString kDone = QStringLiteral("已上传");
const QString kWhole = QStringLiteral("全表更新");
// Source rows per insert statement.
constexpr int kChunk = 4000;
// Queue rows of one table per block.
constexpr int kGroup = 500;

enum class Key {
    Whole,     // every row of the store
    One,       // k1 = bh, also when bh is empty
    Two,       // k1 = bh and k2 = mc, both always
    Optional,  // k1 = bh when bh is given, k2 = mc when mc is given
    Range,     // k1 >= bh and k2 <= mc; an empty slot selects nothing
    Number,    // k1 = bh read as a number
};

struct Rule {
    const char *table;
    Key key;
    const char *k1;
    const char *k2;
};

// The blocks in the order they run.
const Rule kRules[] = {
    {"zcp", Key::Optional, "bh", "mc"},
    {"bm", Key::One, "bh", nullptr},
    {"zfsm", Key::One, "bh", nullptr},
    {"zfsm2", Key::One, "bh", nullptr},
    {"taocan", Key::Whole, nullptr, nullptr},
    {"taocandp2", Key::Whole, nullptr, nullptr},
    {"hyk", Key::One, "kh", nullptr},
    {"hykdj", Key::One, "hykdj", nullptr},
    {"hykjl", Key::Two, "kh", "rqs"},
    {"jfdhjl", Key::Two, "kh", "rqs"},
    {"kcuser", Key::One, "bh", nullptr},
    {"zffs", Key::One, "id", nullptr},
    {"setall", Key::Whole, nullptr, nullptr},
    {"th", Key::One, "bh", nullptr},
    {"thqu", Key::One, "id", nullptr},
    {"yxsz", Key::Whole, nullptr, nullptr},
    {"kRh", Key::One, "rqs", nullptr},
    {"kTh", Key::One, "rqs", nullptr},
    {"kCl", Key::One, "rqs", nullptr},
    {"kPd", Key::One, "rqs", nullptr},
    {"copyright", Key::Whole, nullptr, nullptr},
    {"rcsz", Key::Optional, "rqs", "id"},
    {"syqjjl", Key::Range, "qjsj1", "qjsj2"},
    {"rjs", Key::One, "rqs", nullptr},
    {"xspx", Key::One, "rqs", nullptr},
    {"yy", Key::One, "dh", nullptr},
    {"cp", Key::Optional, "dh", "gqsj"},
    {"cpzfsm", Key::Optional, "dh", "gqsj"},
    {"tc", Key::One, "dh", nullptr},
    {"tczd", Key::One, "dh", nullptr},
    {"gd", Key::Optional, "th", "gqsj"},
    {"paylist", Key::One, "paydh", nullptr},
    {"hykczgz", Key::Number, "czje", nullptr},
    {"myzk", Key::One, "id", nullptr},
    {"jsgz", Key::Range, "gzsj1", "gzsj2"},
    {"tjbm", Key::One, "bh", nullptr},
    {"cpw", Key::One, "bh", nullptr},
    {"gqjl", Key::One, "rqs", nullptr},
    {"pcname", Key::One, "pcname", nullptr},
    {"fxbm", Key::One, "rqs", nullptr},
    {"fxsd", Key::One, "rqs", nullptr},
    {"fxqu", Key::One, "rqs", nullptr},
    {"fxgl", Key::One, "rqs", nullptr},
    {"dhxx", Key::One, "dh", nullptr},
};

const Rule *FindRule(const QString &table) {
    for (const Rule &r : kRules)
        if (table.compare(QLatin1String(r.table), Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

bool IsMemberTable(const QString &t) { return t == QLatin1String("hyk") || t == QLatin1String("hykdj"); }

// What an inserted column receives, as an expression over the JSON record r;
// an empty text copies r.<column>. Pictures stay on their own side; the
// target numbers identity columns itself (the column is left out: "-").
QString ColumnExpression(const QString &table, const QString &col, bool download) {
    static const QHash<QString, QString> common = {
        {QStringLiteral("zcp.photo"), QStringLiteral("null")},
        {QStringLiteral("zcp.photobs"), QStringLiteral("'无图片'")},
        {QStringLiteral("zcp.mrzk"), QStringLiteral("coalesce(r.mrzk,100)")},
        {QStringLiteral("yy.zfm1"), QStringLiteral("coalesce(r.zfm1,0)")},
        {QStringLiteral("yy.zfm2"), QStringLiteral("coalesce(r.zfm2,0)")},
        {QStringLiteral("yy.zdjf"), QStringLiteral("coalesce(r.zdjf,0)")},
        {QStringLiteral("yy.rs"), QStringLiteral("coalesce(r.rs,0)")},
        {QStringLiteral("hykjl.zsm"), QStringLiteral("coalesce(r.zsm,0)")},
        {QStringLiteral("rcsz.id"), QStringLiteral("-")},
        {QStringLiteral("pcname.id"), QStringLiteral("-")},
    };
    const QString k = table.toLower() + QLatin1Char('.') + col;
    // The internet copy of a bill carries no state of its own; the local one keeps it.
    if (k == QLatin1String("yy.zdzt")) return download ? QString() : QStringLiteral("null");
    return common.value(k);
}

// Columns a download keeps from the local rows it replaces, matched by key.
struct Keep {
    const char *table;
    const char *key;  // nullptr: the store's row
    const char *cols;
};
const Keep kKeeps[] = {
    {"zcp", "bh", "photo,photobs"},
    {"copyright", nullptr, "sjkbb,yyrq,xq"},
};

QString Line(bool ok, int n, const QString &cz, const QString &table, const QString &why = QString()) {
    QString s = (ok ? QStringLiteral("成功！") : QStringLiteral("失败！")) + QString::number(n) + QStringLiteral("：更新（") +
                cz + QStringLiteral("）") + table + QStringLiteral("表...");
    if (!ok) s += QStringLiteral("失败原因：") + why;
    return s;
}

struct QueueRow {
    qint64 id = 0;
    QString table, cz, bh, mc;
};

class Run {
public:
    Run(TADOConnection *local, TADOConnection *internet, const ReplayOptions &o,
        const std::function<void(const QString &)> &onLine, ReplayResult *res)
        : m_local(local), m_internet(internet), m_o(o), m_onLine(onLine), m_res(res) {
        m_download = o.direction != 0;
        m_queue = m_download ? internet : local;
    }

    void Go() {
        const QVector<QueueRow> rows = Scan();
        m_res->ran = true;
        if (m_o.mode == 1) WholeStore(rows);
        else
            Rows(rows);
    }

private:
    QVector<QueueRow> Scan() {
        TADOQuery q(m_queue);
        QString sql = QStringLiteral("select id,TableName,cz,bh,mc from DataUpload where qr=:qr");
        q.Param(QStringLiteral("qr"), kPending);
        if (m_download) {
            // The internet queue is shared by every store.
            sql += QStringLiteral(" and fdid=:fdid");
            q.Param(QStringLiteral("fdid"), m_o.storeId);
        }
        q.Add(sql + QStringLiteral(" order by jrsj ASC, id ASC"));
        q.Open();
        QVector<QueueRow> rows;
        rows.reserve(q.RecordCount());
        for (int i = 0; i < q.RecordCount(); ++i) {
            QueueRow r;
            r.id = q.Value(i, 0).toLongLong();
            r.table = TField(q.Value(i, 1)).AsString().trimmed();
            r.cz = TField(q.Value(i, 2)).AsString().trimmed();
            r.bh = TField(q.Value(i, 3)).AsString().trimmed();
            r.mc = TField(q.Value(i, 4)).AsString().trimmed();
            rows << r;
        }
        return rows;
    }

    void Report(bool ok, const QueueRow &row, const QString &why = QString()) {
        const int n = ok ? ++m_res->successes : ++m_res->failures;
        if (!ok && m_o.mode != 1) m_res->failedRows.append({row.id, why});
        const QString line = Line(ok, n, row.cz, row.table, why);
        m_res->lines << line;
        if (m_onLine) m_onLine(line);
    }

    void Mark(const QVector<qint64> &ids) {
        if (ids.isEmpty()) return;
        QStringList list;
        for (qint64 id : ids) list << QString::number(id);
        try {
            TADOQuery q(m_queue);
            q.SetSQL(QStringLiteral("update DataUpload set scsj=:scsj,qr=:qr1 where qr=:qr2 and id in (:ids)"));
            QDateTime now = qclock::Now();
            now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
            q.Param(QStringLiteral("scsj"), now);
            q.Param(QStringLiteral("qr1"), kDone);
            q.Param(QStringLiteral("qr2"), kPending);
            q.Param(QStringLiteral("ids"), list);
            q.ExecSQL();
        } catch (const std::exception &e) {
            // The row stays pending and is replayed again by the next run.
            qCWarning(lcReplay, "marking queue rows done failed: %s", e.what());
        }
    }

    static bool Copies(const QString &cz) {
        return cz == QStringLiteral("添加") || cz == QStringLiteral("修改") || cz == kWhole;
    }

    // A row that deletes without naming its rows: every key slot of its
    // table is empty. Its key condition would address no row or, for the
    // tables that leave an empty slot out, the whole store.
    static bool DeletesWithoutKey(const Rule &rule, const QueueRow &row) {
        if (Copies(row.cz) || rule.key == Key::Whole) return false;
        const bool oneSlot = rule.key == Key::One || rule.key == Key::Number;
        return row.bh.isEmpty() && (oneSlot || row.mc.isEmpty());
    }

    // The rows in queue order. Neighbouring rows of one single-key table
    // with the same kind of operation run as one block ("k in (...)"); when
    // such a block fails, its rows are tried one by one, so each row gets
    // its own line.
    void Rows(const QVector<QueueRow> &rows) {
        for (int i = 0; i < rows.size();) {
            const Rule *rule = FindRule(rows[i].table);
            if (!rule) {  // "all" or an unknown table: stays pending
                ++i;
                continue;
            }
            if (DeletesWithoutKey(*rule, rows[i])) {
                // Refused, never widened to the whole table; the row stays
                // pending for the sync window to show.
                qCWarning(lcReplay, "queue row %lld: %s of table %s without a key refused", rows[i].id,
                          qPrintable(rows[i].cz), qPrintable(rows[i].table));
                Report(false, rows[i], QStringLiteral("删除没有指定键值，已拒绝执行，以免删除本店整张表的数据"));
                ++i;
                continue;
            }
            // A whole-store table has no key to delete by: any change to it,
            // a deleted row too, replaces the store's rows by the source's.
            const bool copy = Copies(rows[i].cz) || rule->key == Key::Whole;
            int j = i + 1;
            if (rule->key == Key::One && rows[i].cz != kWhole)
                while (j < rows.size() && j - i < kGroup && FindRule(rows[j].table) == rule && rows[j].cz != kWhole &&
                       Copies(rows[j].cz) == copy && !DeletesWithoutKey(*rule, rows[j]))
                    ++j;
            const QVector<QueueRow> group = rows.mid(i, j - i);
            QVector<QueueRow> applied;
            QString why;
            if (Block(*rule, group, copy, true, &applied, &why)) {
                for (const QueueRow &r : applied) Report(true, r);
            } else if (group.size() == 1) {
                Report(false, group[0], why);
            } else {
                for (const QueueRow &r : group) {
                    applied.clear();
                    if (Block(*rule, {r}, copy, true, &applied, &why)) {
                        for (const QueueRow &a : applied) Report(true, a);
                    } else {
                        Report(false, r, why);
                    }
                }
            }
            i = j;
        }
    }

    void WholeStore(const QVector<QueueRow> &rows) {
        if (rows.isEmpty()) return;
        const QueueRow &named = rows.last();
        if (m_download) {
            QString why;
            if (!StoreOnInternet(&why)) {
                Report(false, named, why);
                return;
            }
        }
        bool allOk = true;
        for (const Rule &rule : kRules) {
            if (m_download && m_o.keepLocal.contains(QLatin1String(rule.table), Qt::CaseInsensitive)) continue;
            QString why;
            QueueRow whole = named;
            whole.cz = kWhole;
            QVector<QueueRow> applied;
            if (Block(rule, {whole}, true, false, &applied, &why)) {
                Report(true, named);
            } else {
                allOk = false;
                Report(false, named, why);
            }
        }
        if (allOk) {
            QVector<qint64> ids;
            for (const QueueRow &r : rows) ids << r.id;
            Mark(ids);
        }
    }

    // A download replaces the local store by the internet one: refuse it when
    // the internet database does not hold this store at all.
    bool StoreOnInternet(QString *why) {
        try {
            for (const char *t : {"copyright", "kcuser"}) {
                TADOQuery q(m_internet);
                q.SetSQL(QStringLiteral("select count(*) from %1 where fdid=:fdid").arg(QLatin1String(t)));
                q.Param(QStringLiteral("fdid"), m_o.storeId);
                q.Open();
                if (q.Value(0, 0).toLongLong() == 0) {
                    *why = QStringLiteral("互联网数据库没有本店（%1）的%2数据，不能下载").arg(m_o.storeId, QLatin1String(t));
                    return false;
                }
            }
            return true;
        } catch (const std::exception &e) {
            *why = QString::fromUtf8(e.what());
            return false;
        }
    }

    const QStringList &Columns(TADOConnection *conn, const QString &table) {
        const QString key = conn->Name() + QLatin1Char('.') + table.toLower();
        auto it = m_columns.find(key);
        if (it != m_columns.end()) return *it;
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select column_name from information_schema.columns where table_schema=current_schema() "
                                "and table_name=:t order by ordinal_position"));
        q.Param(QStringLiteral("t"), table.toLower());
        q.Open();
        QStringList cols;
        for (int i = 0; i < q.RecordCount(); ++i) cols << q.Value(i, 0).toString();
        if (cols.isEmpty()) throw EDatabaseError(QStringLiteral("表 %1 不存在").arg(table));
        return *m_columns.insert(key, cols);
    }

    QString InsertStatement(TADOConnection *target, const QString &table) {
        QStringList names, exprs;
        for (const QString &c : Columns(target, table)) {
            const QString e = ColumnExpression(table, c, m_download);
            if (e == QLatin1String("-")) continue;
            names << QLatin1Char('"') + c + QLatin1Char('"');
            exprs << (e.isEmpty() ? QStringLiteral("r.\"") + c + QLatin1Char('"') : e);
        }
        return QStringLiteral("insert into %1 (%2) select %3 from json_populate_recordset(null::%1, cast(:rows as json)) r")
            .arg(table, names.join(QLatin1Char(',')), exprs.join(QLatin1Char(',')));
    }

    // Holds the target's lock of (store, table) for a block and its mark.
    class BlockLock {
    public:
        BlockLock(TADOConnection *c, const QString &store, const QString &table) : m_c(c), m_p{{QStringLiteral("s"), store}, {QStringLiteral("t"), table}} {
            m_c->Execute(QStringLiteral("select pg_advisory_lock(hashtext(:s), hashtext(:t))"), m_p);
        }
        ~BlockLock() {
            try {
                m_c->Execute(QStringLiteral("select pg_advisory_unlock(hashtext(:s), hashtext(:t))"), m_p);
            } catch (const std::exception &e) {
                qCWarning(lcReplay, "releasing a replay lock failed: %s", e.what());
            }
        }

    private:
        TADOConnection *m_c;
        QVariantMap m_p;
    };

    // One table block in one target transaction for the queue rows of
    // `group` (one row, or single-key rows of one table): the rows still
    // pending go to *applied and are marked after the commit, still under the
    // lock. False with *why on failure.
    bool Block(const Rule &rule, const QVector<QueueRow> &group, bool copy, bool recheck, QVector<QueueRow> *applied,
               QString *why) {
        const QString table = QLatin1String(rule.table);
        TADOConnection *source = m_download ? m_internet : m_local;
        TADOConnection *target = m_download ? m_local : m_internet;
        bool memberDown = m_download;
        if (IsMemberTable(table)) {
            memberDown = m_o.memberDbChoice != QStringLiteral("使用本地数据库");
            source = memberDown ? m_internet : m_local;
            target = memberDown ? m_local : m_internet;
        }
        try {
            QVariantMap params;
            QString cond;
            if (group.size() == 1) cond = replay::KeyCondition(table, group[0].cz, group[0].bh, group[0].mc, m_o.mode, &params);

            // Tills of one store share one queue, and stores share the
            // internet tables: one block per store and table at a time, its
            // queue rows marked before the next till looks at them.
            BlockLock lock(target, m_o.storeId, table.toLower());
            DbTransaction tx(target);
            QVector<QueueRow> rows = group;
            if (recheck) {
                QStringList ids;
                for (const QueueRow &r : group) ids << QString::number(r.id);
                TADOQuery q(m_queue);
                q.SetSQL(QStringLiteral("select id from DataUpload where id in (:ids) and qr=:qr"));
                q.Param(QStringLiteral("ids"), ids);
                q.Param(QStringLiteral("qr"), kPending);
                q.Open();
                QSet<qint64> pending;
                for (int i = 0; i < q.RecordCount(); ++i) pending.insert(q.Value(i, 0).toLongLong());
                rows.clear();
                for (const QueueRow &r : group)
                    if (pending.contains(r.id)) rows << r;
                if (rows.isEmpty()) return true;  // another till replayed them meanwhile
            }
            if (group.size() > 1) {
                QStringList keys;
                for (const QueueRow &r : rows)
                    if (!keys.contains(r.bh)) keys << r.bh;
                params.insert(QStringLiteral("keys"), keys);
                cond = QStringLiteral(" and %1 in (:keys)").arg(QLatin1String(rule.k1));
            }
            params.insert(QStringLiteral("fdid"), m_o.storeId);
            const Keep *keep = nullptr;
            if (memberDown)
                for (const Keep &k : kKeeps)
                    if (table == QLatin1String(k.table)) keep = &k;
            if (keep) {
                const QString cols = (keep->key ? QLatin1String(keep->key) + QLatin1Char(',') : QString()) + QLatin1String(keep->cols);
                target->Execute(QStringLiteral("drop table if exists qkeep"));
                target->Execute(QStringLiteral("create temp table qkeep on commit drop as select %1 from %2 where false").arg(cols, table));
                target->Execute(QStringLiteral("insert into qkeep select %1 from %2 where fdid=:fdid%3").arg(cols, table, cond), params);
            }
            target->Execute(QStringLiteral("delete from %1 where fdid=:fdid%2").arg(table, cond), params);
            if (copy) Copy(source, target, table, cond, params);
            if (keep) {
                QStringList sets;
                for (const QString &c : QString::fromLatin1(keep->cols).split(QLatin1Char(',')))
                    sets << c + QStringLiteral("=k.") + c;
                QString sql = QStringLiteral("update %1 t set %2 from qkeep k where t.fdid=:fdid").arg(table, sets.join(QLatin1Char(',')));
                if (keep->key) sql += QStringLiteral(" and t.%1=k.%1").arg(QLatin1String(keep->key));
                target->Execute(sql, {{QStringLiteral("fdid"), m_o.storeId}});
            }
            tx.Commit();
            if (recheck) {
                QVector<qint64> ids;
                for (const QueueRow &r : rows) ids << r.id;
                Mark(ids);
            }
            *applied = rows;
            return true;
        } catch (const EDatabaseError &e) {
            *why = e.Message();
        } catch (const std::exception &e) {
            *why = QString::fromUtf8(e.what());
        }
        return false;
    }

    // Reads the source rows in one snapshot, a chunk at a time in physical
    // order, and inserts each chunk with one statement.
    void Copy(TADOConnection *source, TADOConnection *target, const QString &table, const QString &cond,
              const QVariantMap &params) {
        const QString insert = InsertStatement(target, table);
        DbTransaction stx(source);
        source->Execute(QStringLiteral("set transaction isolation level repeatable read, read only"));
        QString after = QStringLiteral("(0,0)");
        for (;;) {
            TADOQuery q(source);
            q.SetSQL(QStringLiteral("select t.qctid::text, row_to_json(t)::text from (select ctid as qctid, * from %1 "
                                    "where fdid=:fdid%2 and ctid > cast(:after as tid) order by ctid limit %3) t")
                         .arg(table, cond)
                         .arg(kChunk));
            for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
            q.Param(QStringLiteral("after"), after);
            q.Open();
            const int n = q.RecordCount();
            if (n == 0) break;
            QString json;
            json.reserve(n * 256);
            json += QLatin1Char('[');
            for (int i = 0; i < n; ++i) {
                if (i) json += QLatin1Char(',');
                json += q.Value(i, 1).toString();
            }
            json += QLatin1Char(']');
            after = q.Value(n - 1, 0).toString();
            TADOQuery ins(target);
            ins.SetSQL(insert);
            ins.Param(QStringLiteral("rows"), json);
            ins.ExecSQL();
            if (n < kChunk) break;
        }
        stx.Commit();
    }

    TADOConnection *m_local;
    TADOConnection *m_internet;
    TADOConnection *m_queue;
    ReplayOptions m_o;
    const std::function<void(const QString &)> &m_onLine;
    ReplayResult *m_res;
    bool m_download = false;
    QHash<QString, QStringList> m_columns;
};

}  // namespace

namespace replay {

QString KeyCondition(const QString &table, const QString &cz, const QString &bh, const QString &mc, int mode,
                     QVariantMap *params) {
    const Rule *rule = FindRule(table);
    if (!rule || mode == 1 || cz.trimmed() == kWhole) return QString();
    const QString k1 = QString::fromLatin1(rule->k1 ? rule->k1 : "");
    const QString k2 = QString::fromLatin1(rule->k2 ? rule->k2 : "");
    const QString b = bh.trimmed(), m = mc.trimmed();
    switch (rule->key) {
    case Key::Whole: return QString();
    case Key::One:
        params->insert(QStringLiteral("k1"), b);
        return QStringLiteral(" and %1=:k1").arg(k1);
    case Key::Two:
        params->insert(QStringLiteral("k1"), b);
        params->insert(QStringLiteral("k2"), m);
        return QStringLiteral(" and %1=:k1 and %2=:k2").arg(k1, k2);
    case Key::Optional: {
        QString c;
        if (!b.isEmpty()) {
            params->insert(QStringLiteral("k1"), b);
            c += QStringLiteral(" and %1=:k1").arg(k1);
        }
        if (!m.isEmpty()) {
            params->insert(QStringLiteral("k2"), m);
            c += QStringLiteral(" and %1=:k2").arg(k2);
        }
        return c;
    }
    case Key::Range:
        // An empty end of the period selects nothing.
        if (b.isEmpty() || m.isEmpty()) return QStringLiteral(" and false");
        params->insert(QStringLiteral("k1"), b);
        params->insert(QStringLiteral("k2"), m);
        return QStringLiteral(" and %1>=:k1 and %2<=:k2").arg(k1, k2);
    case Key::Number: {
        bool ok = false;
        const double v = b.toDouble(&ok);
        if (!ok) throw EDatabaseError(QStringLiteral("'%1' 不是有效的金额").arg(b));
        params->insert(QStringLiteral("k1"), v);
        return QStringLiteral(" and %1=:k1").arg(k1);
    }
    }
    return QString();
}

}  // namespace replay

ReplayEngine::ReplayEngine(TADOConnection *local, TADOConnection *internet) : m_local(local), m_internet(internet) {}

QStringList ReplayEngine::Tables() {
    QStringList t;
    for (const Rule &r : kRules) t << QLatin1String(r.table);
    return t;
}

ReplayResult ReplayEngine::Run(const ReplayOptions &options) {
    ReplayResult res;
    ::Run run(m_local, m_internet, options, onLine, &res);
    run.Go();
    return res;
}

namespace replay {
QStringList KeyColumns(const QString &table) {
    const Rule *r = FindRule(table);
    QStringList cols;
    if (!r) return cols;
    if (r->k1) cols << QLatin1String(r->k1);
    if (r->k2) cols << QLatin1String(r->k2);
    return cols;
}
}  // namespace replay
