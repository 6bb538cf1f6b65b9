#include "sync/ReplayEngine.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QLoggingCategory>
#include <QVector>
#include <algorithm>
#include <climits>
#include <memory>

#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "sync/StoreRows.h"

Q_LOGGING_CATEGORY(lcReplay, "quilla.replay")

namespace {

const QString kPending = QStringLiteral("未上传");
const QString kDone = QStringLiteral("已上传");
const QString kWhole = QStringLiteral("全表更新");
// Source rows per insert statement.
constexpr int kChunk = 4000;
// Queue rows per batch (one target transaction).
constexpr int kBatch = 1000;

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

// A text array literal: every element quoted, so that any text survives.
QString TextArray(const QStringList &values) {
    qsizetype size = 2;
    for (const QString &v : values) size += v.size() + 3;
    QString s;
    s.reserve(size + size / 16);
    s += QLatin1Char('{');
    for (int i = 0; i < values.size(); ++i) {
        if (i) s += QLatin1Char(',');
        s += QLatin1Char('"');
        for (const QChar c : values[i]) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('"')) s += QLatin1Char('\\');
            s += c;
        }
        s += QLatin1Char('"');
    }
    return s + QLatin1Char('}');
}

bool IsMemberTable(const QString &t) { return t == QLatin1String("hyk") || t == QLatin1String("hykdj"); }

// What an inserted column receives, as an expression over the source row r;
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

// Custom plans on the run's connections for as long as it lasts.
class CustomPlans {
public:
    explicit CustomPlans(QVector<TADOConnection *> conns) {
        for (TADOConnection *c : conns) {
            try {
                c->Execute(QStringLiteral("set plan_cache_mode to force_custom_plan"));
                m_set << c;
            } catch (const std::exception &e) {
                qCWarning(lcReplay, "custom plans not set: %s", e.what());
            }
        }
    }
    ~CustomPlans() {
        for (TADOConnection *c : m_set) {
            try {
                c->Execute(QStringLiteral("reset plan_cache_mode"));
            } catch (const std::exception &e) {
                qCWarning(lcReplay, "plan mode not reset: %s", e.what());
            }
        }
    }
    CustomPlans(const CustomPlans &) = delete;
    CustomPlans &operator=(const CustomPlans &) = delete;

private:
    QVector<TADOConnection *> m_set;
};

// The rows of its table that a queue row names: the key columns and values
// of its shape, or the whole table (a period is taken as the whole table
// when rows are compared).
struct Address {
    QStringList cols, vals;
    bool range = false;
    bool Whole() const { return cols.isEmpty() || range; }
};

struct QueueRow {
    qint64 id = 0;
    QString table, cz, bh, mc;
    int pos = 0;                 // place in the scan
    bool failedBefore = false;   // an earlier run failed it (it has an sccw row)
    bool paused = false;         // refused before; its retry time lies ahead
    const Rule *rule = nullptr;  // set once the row is found sendable
    Address addr;
};

// The rows of one table that queue rows still waiting address, each with the
// scan position of the first row that waits on it. A row waits when an
// earlier row that names some of the same rows waits, so that no change
// overtakes an earlier one of the same rows.
class Waiting {
public:
    bool IsEmpty() const { return m_tables.isEmpty(); }

    void Add(const Rule *rule, const Address &a, int pos) {
        Table &t = m_tables[rule];
        t.first = std::min(t.first, pos);
        if (a.Whole()) {
            t.whole = std::min(t.whole, pos);
            return;
        }
        const QString k = Key(a);
        auto e = t.exact.find(k);
        if (e == t.exact.end()) t.exact.insert(k, pos);
        else
            *e = std::min(*e, pos);
        Shape &s = t.shapes[a.cols.join(QChar(0x1f))];
        s.cols = a.cols;
        s.keys.append({a.vals, pos});
    }

    // Whether a row waiting before `pos` names some of the rows `a` names.
    bool Blocks(const Rule *rule, const Address &a, int pos) const {
        auto it = m_tables.find(rule);
        if (it == m_tables.end() || it->first >= pos) return false;
        const Table &t = *it;
        if (t.whole < pos || a.Whole()) return true;
        auto e = t.exact.find(Key(a));
        if (e != t.exact.end() && *e < pos) return true;
        // Another shape of key: the rows differ only where a column of both
        // shapes holds different values.
        for (const Shape &s : t.shapes) {
            if (s.cols == a.cols) continue;
            for (const auto &[vals, at] : s.keys) {
                if (at >= pos) continue;
                bool differ = false;
                for (int c = 0; c < s.cols.size() && !differ; ++c) {
                    const qsizetype i = a.cols.indexOf(s.cols[c]);
                    differ = i >= 0 && a.vals[i] != vals[c];
                }
                if (!differ) return true;
            }
        }
        return false;
    }

private:
    static QString Key(const Address &a) { return a.cols.join(QChar(0x1f)) + QChar(0x1e) + a.vals.join(QChar(0x1f)); }
    struct Shape {
        QStringList cols;
        QVector<QPair<QStringList, int>> keys;
    };
    struct Table {
        int first = INT_MAX, whole = INT_MAX;
        QHash<QString, int> exact;
        QHash<QString, Shape> shapes;
    };
    QHash<const Rule *, Table> m_tables;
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
        // Every statement is planned for its own key arrays. A prepared
        // statement's generic plan checks "= any" of a parameter against
        // every row of the store, element by element, and reads a chunk of
        // a table from its start; with the values in hand the planner walks
        // the key index or hashes the array.
        const CustomPlans plans({m_local, m_internet});
        QVector<QueueRow> rows = Scan();
        m_res->ran = true;
        if (m_o.mode == 1) WholeStore(rows);
        else
            Rows(rows);
    }

private:
    QVector<QueueRow> Scan() {
        TADOQuery q(m_queue);
        if (m_download) {
            // The internet queue is shared by every store.
            q.SetSQL(QStringLiteral("select id,TableName,cz,bh,mc,false,false from DataUpload where qr=:qr and fdid=:fdid "
                                    "order by jrsj ASC, id ASC"));
            q.Param(QStringLiteral("fdid"), m_o.storeId);
        } else {
            // The local queue keeps the last failure of a row and, when the
            // internet database refused it, the time it is tried again.
            q.SetSQL(QStringLiteral("select d.id,d.TableName,d.cz,d.bh,d.mc,e.id is not null,coalesce(e.xcsj>:now,false) "
                                    "from DataUpload d left join sccw e on e.id=d.id where d.qr=:qr "
                                    "order by d.jrsj ASC, d.id ASC"));
            q.Param(QStringLiteral("now"), qclock::Now());
        }
        q.Param(QStringLiteral("qr"), kPending);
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
            r.failedBefore = q.Value(i, 5).toBool();
            r.paused = q.Value(i, 6).toBool();
            r.pos = i;
            rows << r;
        }
        return rows;
    }

    void Report(const QueueRow &row) {
        const int n = ++m_res->successes;
        const QString line = Line(true, n, row.cz, row.table);
        m_res->lines << line;
        if (m_onLine) m_onLine(line);
    }
    void Report(const QueueRow &row, const ReplayFailure &f) {
        const int n = ++m_res->failures;
        if (m_o.mode != 1) m_res->failedRows.append(f);
        const QString line = Line(false, n, row.cz, row.table, f.why);
        m_res->lines << line;
        if (m_onLine) m_onLine(line);
    }

    static QString IdArray(const QVector<qint64> &ids) {
        QStringList list;
        list.reserve(ids.size());
        for (qint64 id : ids) list << QString::number(id);
        return QLatin1Char('{') + list.join(QLatin1Char(',')) + QLatin1Char('}');
    }

    // One statement for the queue rows of a batch, whatever their number.
    void Mark(const QVector<qint64> &ids) {
        if (ids.isEmpty()) return;
        try {
            TADOQuery q(m_queue);
            q.SetSQL(QStringLiteral("update DataUpload set scsj=:scsj,qr=:qr1 where qr=:qr2 and id = any(cast(:ids as bigint[]))"));
            QDateTime now = qclock::Now();
            now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
            q.Param(QStringLiteral("scsj"), now);
            q.Param(QStringLiteral("qr1"), kDone);
            q.Param(QStringLiteral("qr2"), kPending);
            q.Param(QStringLiteral("ids"), IdArray(ids));
            q.ExecSQL();
        } catch (const std::exception &e) {
            // The rows stay pending and are replayed again by the next run.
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

    // Where a table's block reads and writes: the run's direction, or for
    // the member tables the member database choice.
    struct Route {
        TADOConnection *source = nullptr;
        TADOConnection *target = nullptr;
        bool down = false;  // the target is the local database
    };
    Route RouteOf(const QString &table) const {
        Route r;
        r.down = IsMemberTable(table) ? m_o.memberDbChoice != QStringLiteral("使用本地数据库") : m_download;
        r.source = r.down ? m_internet : m_local;
        r.target = r.down ? m_local : m_internet;
        return r;
    }

    // A store that keeps its cards on the brand's database keeps none of
    // them in the till's own member table: a card's figures there would be
    // true only until the card's next payment at another store. Its card
    // rows of the queue carry nothing down and are done as they stand.
    bool CardsStayOnBrand(const Rule &rule) const {
        return QLatin1String(rule.table) == QLatin1String("hyk") && RouteOf(QLatin1String(rule.table)).down;
    }

    // The rows of one table that one pair of statements handles: a delete of
    // every key it names, then a copy of the keys whose last queue row
    // copies. Keys of one shape never overlap unless they are equal, so the
    // last row of a key decides what the target holds for it, as if the rows
    // ran one by one. A change of shape starts a new segment.
    struct Segment {
        const Rule *rule = nullptr;
        QStringList cols;  // key columns of the shape; empty: the whole store
        bool range = false;
        QVector<QStringList> keys;  // distinct, in order of first appearance
        QVector<bool> copy;         // per key
        QHash<QString, int> index;
        bool AnyCopy() const { return copy.contains(true); }
    };

    // The key columns and values a queue row names. False for a number key
    // that is no number (*why says so).
    static bool Shape(const Rule &rule, const QueueRow &row, QStringList *cols, QStringList *vals, bool *range, QString *why) {
        *range = false;
        const QString k1 = QLatin1String(rule.k1 ? rule.k1 : ""), k2 = QLatin1String(rule.k2 ? rule.k2 : "");
        if (row.cz == kWhole || rule.key == Key::Whole) return true;
        switch (rule.key) {
        case Key::Whole: return true;
        case Key::One: *cols << k1; *vals << row.bh; return true;
        case Key::Two: *cols << k1 << k2; *vals << row.bh << row.mc; return true;
        case Key::Optional:
            if (!row.bh.isEmpty()) { *cols << k1; *vals << row.bh; }
            if (!row.mc.isEmpty()) { *cols << k2; *vals << row.mc; }
            return true;
        case Key::Range:
            *range = true;
            *cols << k1 << k2;
            *vals << row.bh << row.mc;
            return true;
        case Key::Number: {
            bool ok = false;
            const double v = row.bh.toDouble(&ok);
            if (!ok) {
                *why = QStringLiteral("'%1' 不是有效的金额").arg(row.bh);
                return false;
            }
            *cols << k1;
            *vals << QString::number(v, 'g', QLocale::FloatingPointShortest);
            return true;
        }
        }
        return true;
    }

    static QVector<Segment> Segments(const QVector<const QueueRow *> &rows) {
        QVector<Segment> segs;
        QHash<const Rule *, int> last;  // a table's open segment
        QVector<const Rule *> order;
        QHash<const Rule *, QVector<int>> byTable;
        for (const QueueRow *row : rows) {
            const Rule *rule = row->rule;
            const QStringList &cols = row->addr.cols, &vals = row->addr.vals;
            const bool range = row->addr.range;
            const bool copy = Copies(row->cz) || rule->key == Key::Whole;
            int at = last.value(rule, -1);
            if (at < 0 || range || segs[at].range || segs[at].cols != cols) {
                Segment s;
                s.rule = rule;
                s.cols = cols;
                s.range = range;
                segs << s;
                at = segs.size() - 1;
                last[rule] = at;
                if (!byTable.contains(rule)) order << rule;
                byTable[rule] << at;
            }
            Segment &s = segs[at];
            const QString joined = vals.join(QChar(0x1f));
            auto it = s.index.find(joined);
            if (it == s.index.end()) {
                s.index.insert(joined, s.keys.size());
                s.keys << vals;
                s.copy << copy;
            } else {
                s.copy[*it] = copy;
            }
        }
        // Each table's segments in queue order; tables are independent.
        QVector<Segment> out;
        for (const Rule *r : order)
            for (int i : byTable[r]) out << segs[i];
        return out;
    }

    // Session locks of (store, table) on the target for the tables of a
    // batch, taken in name order by one statement, so that two tills of a
    // store never wait on each other in a circle. Held until the queue rows
    // are marked, so another till of the store finds them done.
    // Cards going up take the store's settings with them (Apply): their
    // block holds the settings' lock too.
    QStringList WithSettings(const Route &route, QStringList tables) const {
        if (!route.down && !m_download && tables.contains(QStringLiteral("hyk"), Qt::CaseInsensitive))
            tables << QStringLiteral("setall");
        return tables;
    }

    // Whether `target` is a brand's database that keeps the replay's locks
    // to its functions (quilla_replay_lock): every store's login may take
    // the advisory keys of two numbers, so there the replay takes keys of
    // the owner's form through them. A database made before them, and the
    // till's own, take the two numbers themselves. Asked once a run.
    bool BrandLocks(TADOConnection *target) {
        if (target != m_internet) return false;
        if (m_brandLocks < 0) {
            TADOQuery q(target);
            q.SetSQL(QStringLiteral(
                "select coalesce(has_function_privilege(to_regprocedure('quilla_replay_lock(text,text[])'), 'execute') "
                "and has_function_privilege(to_regprocedure('quilla_replay_tables(text,text[])'), 'execute'), false)"));
            q.Open();
            m_brandLocks = q.Value(0, 0).toBool() ? 1 : 0;
        }
        return m_brandLocks == 1;
    }

    class BlockLock {
    public:
        BlockLock(TADOConnection *c, bool brand, const QString &store, QStringList tables) : m_c(c), m_brand(brand) {
            for (QString &t : tables) t = t.toLower();
            tables.removeDuplicates();
            tables.sort();
            m_p = {{QStringLiteral("s"), store}, {QStringLiteral("t"), TextArray(tables)}};
            try {
                m_c->Execute(m_brand ? QStringLiteral("select quilla_replay_lock(:s, cast(:t as text[]))")
                                     : QStringLiteral("select count(pg_advisory_lock(hashtext(:s), hashtext(t))) from "
                                                      "unnest(cast(:t as text[])) t"),
                             m_p);
            } catch (...) {
                Release();
                throw;
            }
        }
        ~BlockLock() { Release(); }

        // Inside the block's transaction: the tables it writes, taken for
        // the writes before they ask (on a brand's database, where another
        // store's whole-table lock is ended after the brand's limit).
        void TakeTables() {
            if (m_brand) m_c->Execute(QStringLiteral("select quilla_replay_tables(:s, cast(:t as text[]))"), m_p);
        }

    private:
        void Release() {
            try {
                m_c->Execute(m_brand ? QStringLiteral("select quilla_replay_unlock(:s, cast(:t as text[]))")
                                     : QStringLiteral("select count(pg_advisory_unlock(hashtext(:s), hashtext(t))) "
                                                      "from unnest(cast(:t as text[])) t"),
                             m_p);
            } catch (const std::exception &e) {
                qCWarning(lcReplay, "releasing a replay lock failed: %s", e.what());
            }
        }
        TADOConnection *m_c;
        bool m_brand;
        QVariantMap m_p;
    };

    // A batch of queue rows (in queue order, one route) in one target
    // transaction: the rows still pending are applied, marked after the
    // commit and go to *applied. False with *failure when anything fails;
    // the target is then as it was.
    bool Batch(const QVector<const QueueRow *> &batch, QSet<qint64> *applied, ReplayFailure *failure) {
        const Route route = RouteOf(batch.first()->table);
        QStringList tables;
        QVector<qint64> ids;
        for (const QueueRow *r : batch) {
            tables << r->rule->table;
            ids << r->id;
        }
        try {
            BlockLock lock(route.target, BrandLocks(route.target), m_o.storeId, WithSettings(route, tables));
            DbTransaction tx(route.target);
            TADOQuery q(m_queue);
            q.SetSQL(QStringLiteral("select id from DataUpload where id = any(cast(:ids as bigint[])) and qr=:qr"));
            q.Param(QStringLiteral("ids"), IdArray(ids));
            q.Param(QStringLiteral("qr"), kPending);
            q.Open();
            QSet<qint64> pending;
            for (int i = 0; i < q.RecordCount(); ++i) pending.insert(q.Value(i, 0).toLongLong());
            QVector<const QueueRow *> rows;
            QVector<qint64> todo;
            for (const QueueRow *r : batch)
                if (pending.contains(r->id)) {
                    rows << r;
                    todo << r->id;
                }
            if (rows.isEmpty()) return true;  // another till replayed them meanwhile
            lock.TakeTables();
            Apply(route, Segments(rows));
            tx.Commit();
            Mark(todo);
            for (const QueueRow *r : rows) {
                applied->insert(r->id);
                if (r->failedBefore) m_res->clearedRows << r->id;
            }
            return true;
        } catch (const EDatabaseError &e) {
            failure->why = e.Message();
            failure->sqlState = e.sqlState;
        } catch (const std::exception &e) {
            failure->why = QString::fromUtf8(e.what());
        }
        return false;
    }

    // The rows that no waiting row holds up; the others wait too.
    QVector<const QueueRow *> NotHeld(const QVector<const QueueRow *> &rows) {
        if (m_waiting.IsEmpty()) return rows;
        QVector<const QueueRow *> out;
        out.reserve(rows.size());
        for (const QueueRow *r : rows) {
            if (m_waiting.Blocks(r->rule, r->addr, r->pos)) {
                m_waiting.Add(r->rule, r->addr, r->pos);
                ++m_res->held;
            } else {
                out << r;
            }
        }
        return out;
    }

    // A failed batch is tried again in halves, down to single rows: a row
    // that fails on its own is the bad one, and the rest go through, except
    // the later rows that name the same rows of its table.
    void ApplyRows(const QVector<const QueueRow *> &given, QSet<qint64> *applied, QHash<qint64, ReplayFailure> *failed) {
        const QVector<const QueueRow *> rows = NotHeld(given);
        if (rows.isEmpty()) return;
        ReplayFailure f;
        if (Batch(rows, applied, &f)) return;
        if (rows.size() == 1) {
            const QueueRow *r = rows.first();
            f.id = r->id;
            failed->insert(r->id, f);
            m_waiting.Add(r->rule, r->addr, r->pos);
            return;
        }
        const int half = rows.size() / 2;
        ApplyRows(rows.mid(0, half), applied, failed);
        ApplyRows(rows.mid(half), applied, failed);
    }

    static ReplayFailure Unsendable(const QueueRow &r, const QString &why) {
        ReplayFailure f;
        f.id = r.id;
        f.why = why;
        f.unsendable = true;
        return f;
    }

    // The rows in queue order, a batch at a time; the lines come in queue
    // order after each batch.
    void Rows(QVector<QueueRow> &rows) {
        const int size = m_o.batch > 0 ? m_o.batch : kBatch;
        for (int i = 0; i < rows.size();) {
            QHash<qint64, ReplayFailure> failed;
            QVector<const QueueRow *> mine, other;  // the run's route; member tables going the other way
            QVector<qint64> nothing;                // rows with nothing to carry
            int j = i;
            for (; j < rows.size() && mine.size() + other.size() < size; ++j) {
                QueueRow &r = rows[j];
                // a request for a whole-store run: no keyed run carries it
                if (r.table.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0) continue;
                const Rule *rule = FindRule(r.table);
                if (!rule) {
                    failed.insert(r.id, Unsendable(r, QStringLiteral("互联网同步不包含此表")));
                    continue;
                }
                if (DeletesWithoutKey(*rule, r)) {
                    // Refused, never widened to the whole table.
                    qCWarning(lcReplay, "queue row %lld: %s of table %s without a key refused", r.id, qPrintable(r.cz),
                              qPrintable(r.table));
                    failed.insert(r.id, Unsendable(r, QStringLiteral("删除没有指定键值，已拒绝执行，以免删除本店整张表的数据")));
                    continue;
                }
                QString why;
                if (!Shape(*rule, r, &r.addr.cols, &r.addr.vals, &r.addr.range, &why)) {
                    failed.insert(r.id, Unsendable(r, why));
                    continue;
                }
                r.rule = rule;
                if (CardsStayOnBrand(*rule)) {
                    nothing << r.id;
                    if (r.failedBefore) m_res->clearedRows << r.id;
                    continue;
                }
                if (r.paused && !m_o.ignorePauses) {
                    // refused before: it waits for its time, and the later rows of the same rows with it
                    m_waiting.Add(rule, r.addr, r.pos);
                    ++m_res->held;
                    continue;
                }
                (RouteOf(QLatin1String(rule->table)).down == m_download ? mine : other) << &r;
            }
            QSet<qint64> applied;
            Mark(nothing);
            for (qint64 id : nothing) applied.insert(id);
            ApplyRows(mine, &applied, &failed);
            ApplyRows(other, &applied, &failed);
            for (int k = i; k < j; ++k) {
                auto f = failed.find(rows[k].id);
                if (f != failed.end()) Report(rows[k], *f);
                else if (applied.contains(rows[k].id))
                    Report(rows[k]);
            }
            i = j;
        }
    }

    void WholeStore(const QVector<QueueRow> &rows) {
        if (rows.isEmpty()) return;
        const QueueRow &named = rows.last();
        auto fail = [&](const QString &why) {
            ReplayFailure f;
            f.id = named.id;
            f.why = why;
            Report(named, f);
        };
        if (m_download) {
            QString why;
            if (!StoreOnInternet(&why)) {
                fail(why);
                return;
            }
        }
        bool allOk = true;
        for (const Rule &rule : kRules) {
            if (m_download && m_o.keepLocal.contains(QLatin1String(rule.table), Qt::CaseInsensitive)) continue;
            if (CardsStayOnBrand(rule)) {
                Report(named);
                continue;
            }
            QString why;
            if (WholeTable(rule, &why)) {
                Report(named);
            } else {
                allOk = false;
                fail(why);
            }
        }
        if (allOk) {
            QVector<qint64> ids;
            for (const QueueRow &r : rows) {
                ids << r.id;
                if (r.failedBefore) m_res->clearedRows << r.id;
            }
            Mark(ids);
        }
    }

    // One table of a whole-store run in one target transaction.
    bool WholeTable(const Rule &rule, QString *why) {
        const Route route = RouteOf(QLatin1String(rule.table));
        Segment whole;
        whole.rule = &rule;
        whole.keys << QStringList();
        whole.copy << true;
        try {
            BlockLock lock(route.target, BrandLocks(route.target), m_o.storeId,
                           WithSettings(route, {QLatin1String(rule.table)}));
            DbTransaction tx(route.target);
            lock.TakeTables();
            Apply(route, {whole});
            tx.Commit();
            return true;
        } catch (const EDatabaseError &e) {
            *why = e.Message();
        } catch (const std::exception &e) {
            *why = QString::fromUtf8(e.what());
        }
        return false;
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

    struct TableInfo {
        QStringList cols;
        QHash<QString, QString> types;  // column: its type's name
    };
    const TableInfo &Info(TADOConnection *conn, const QString &table) {
        const QString key = conn->Name() + QLatin1Char('.') + table.toLower();
        auto it = m_tables.find(key);
        if (it != m_tables.end()) return *it;
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select a.attname::text, t.typname::text from pg_attribute a join pg_type t on t.oid=a.atttypid "
                                "where a.attrelid=to_regclass(:t) and a.attnum>0 and not a.attisdropped order by a.attnum"));
        q.Param(QStringLiteral("t"), table.toLower());
        q.Open();
        TableInfo info;
        for (int i = 0; i < q.RecordCount(); ++i) {
            info.cols << q.Value(i, 0).toString();
            info.types.insert(q.Value(i, 0).toString(), q.Value(i, 1).toString());
        }
        if (info.cols.isEmpty()) throw EDatabaseError(QStringLiteral("表 %1 不存在").arg(table));
        return *m_tables.insert(key, info);
    }

    // The rows travel as the text of the target table's row type (the
    // source reads its columns in the target's order, null where the source
    // has no such column or the target does not take it from the source),
    // each parsed once on the target by a cast to that type: several times
    // cheaper on both sides than a JSON object per row.
    QString InsertStatement(TADOConnection *target, const QString &table) {
        QStringList names, exprs;
        for (const QString &c : Info(target, table).cols) {
            const QString e = ColumnExpression(table, c, m_download);
            if (e == QLatin1String("-")) continue;
            names << QLatin1Char('"') + c + QLatin1Char('"');
            exprs << (e.isEmpty() ? QStringLiteral("r.\"") + c + QLatin1Char('"') : e);
        }
        // "offset 0" keeps the cast to one per row rather than one per column.
        return QStringLiteral("insert into %1 (%2) select %3 from (select (x).* from (select cast(t as %1) x "
                              "from unnest(cast(:rows as text[])) t offset 0) y) r")
            .arg(table, names.join(QLatin1Char(',')), exprs.join(QLatin1Char(',')));
    }

    // The source's select list: one row of the target's type, as text.
    QString RowText(TADOConnection *source, TADOConnection *target, const QString &table) {
        const QStringList cols = Info(target, table).cols;  // copies: a second Info() may rehash the cache
        const QHash<QString, QString> from = Info(source, table).types;
        QStringList fields;
        for (const QString &c : cols) {
            const QString e = ColumnExpression(table, c, m_download);
            const bool read = e.isEmpty() || (e != QLatin1String("-") && e.contains(QLatin1String("r.")));
            fields << (read && from.contains(c) ? QStringLiteral("s.\"") + c + QLatin1Char('"') : QStringLiteral("null"));
        }
        return QStringLiteral("row(%1)::text").arg(fields.join(QLatin1Char(',')));
    }

    // The condition of a segment's keys (all of them, or only those that
    // copy) on `conn`'s table, the values bound as arrays of the key
    // columns' own types: one statement text for any number of keys.
    QString Condition(const Segment &s, TADOConnection *conn, bool copying, QVariantMap *params) {
        if (s.cols.isEmpty()) return QString();
        QVector<QStringList> values(s.cols.size());
        for (int i = 0; i < s.keys.size(); ++i) {
            if (copying && !s.copy[i]) continue;
            for (int c = 0; c < s.cols.size(); ++c) values[c] << s.keys[i][c];
        }
        if (s.range) {
            // An empty end of the period selects nothing.
            const QString from = values[0].value(0), to = values[1].value(0);
            if (from.isEmpty() || to.isEmpty()) return QStringLiteral(" and false");
            params->insert(QStringLiteral("k1"), from);
            params->insert(QStringLiteral("k2"), to);
            return QStringLiteral(" and %1>=:k1 and %2<=:k2").arg(s.cols[0], s.cols[1]);
        }
        const TableInfo &info = Info(conn, QLatin1String(s.rule->table));
        QStringList arrays;
        for (int c = 0; c < s.cols.size(); ++c) {
            const QString type = info.types.value(s.cols[c]);
            if (type.isEmpty()) throw EDatabaseError(QStringLiteral("表 %1 没有列 %2").arg(QLatin1String(s.rule->table), s.cols[c]));
            const QString name = QStringLiteral("k%1").arg(c + 1);
            params->insert(name, TextArray(values[c]));
            arrays << QStringLiteral("cast(:%1 as %2[])").arg(name, type);
        }
        QString cond = QStringLiteral(" and %1 = any(%2)").arg(s.cols[0], arrays[0]);
        if (s.cols.size() == 2)
            cond += QStringLiteral(" and (%1,%2) in (select * from unnest(%3,%4))").arg(s.cols[0], s.cols[1], arrays[0], arrays[1]);
        return cond;
    }

    // The segments of one route on its target, inside the caller's
    // transaction; the source is read in one snapshot.
    void Apply(const Route &route, const QVector<Segment> &segs) {
        bool anyCopy = false;
        for (const Segment &s : segs) anyCopy |= s.AnyCopy();
        std::unique_ptr<DbTransaction> stx;
        if (anyCopy) {
            stx = std::make_unique<DbTransaction>(route.source);
            route.source->Execute(QStringLiteral("set transaction isolation level repeatable read, read only"));
        }
        // Cards that go up live in this store's own database (the member
        // database choice sends them): the internet database keeps them as
        // copies, which the brand's card functions never change, as far as
        // the store's settings there say its cards are its own. So the
        // settings go first, as this database holds them, in the same
        // transaction (a download brings them down instead).
        bool settingsSent = false;
        for (const Segment &s : segs) {
            const QString table = QLatin1String(s.rule->table);
            if (!route.down && !m_download && table == QLatin1String("hyk") && !settingsSent) {
                const QVariantMap store{{QStringLiteral("fdid"), m_o.storeId}};
                if (DeletesThroughStore(route.target, QStringLiteral("setall")))
                    DeleteThroughStore(route.target, QStringLiteral("setall"), nullptr);
                else route.target->Execute(QStringLiteral("delete from setall where fdid=:fdid"), store);
                Copy(route.source, route.target, QStringLiteral("setall"), QString(), store, false);
                settingsSent = true;
            }
            QVariantMap params;
            const QString cond = Condition(s, route.target, false, &params);
            params.insert(QStringLiteral("fdid"), m_o.storeId);
            const Keep *keep = nullptr;
            if (route.down)
                for (const Keep &k : kKeeps)
                    if (table == QLatin1String(k.table)) keep = &k;
            if (keep) {
                const QString cols = (keep->key ? QLatin1String(keep->key) + QLatin1Char(',') : QString()) + QLatin1String(keep->cols);
                route.target->Execute(QStringLiteral("drop table if exists qkeep"));
                route.target->Execute(QStringLiteral("create temp table qkeep on commit drop as select %1 from %2 where false").arg(cols, table));
                route.target->Execute(QStringLiteral("insert into qkeep select %1 from %2 where fdid=:fdid%3").arg(cols, table, cond), params);
            }
            if (DeletesThroughStore(route.target, table)) DeleteThroughStore(route.target, table, &s);
            else route.target->Execute(QStringLiteral("delete from %1 where fdid=:fdid%2").arg(table, cond), params);
            if (s.AnyCopy()) {
                QVariantMap cp;
                const QString ccond = Condition(s, route.source, true, &cp);
                cp.insert(QStringLiteral("fdid"), m_o.storeId);
                Copy(route.source, route.target, table, ccond, cp, !s.cols.isEmpty() && !s.range);
            }
            if (keep) {
                QStringList sets;
                for (const QString &c : QString::fromLatin1(keep->cols).split(QLatin1Char(',')))
                    sets << c + QStringLiteral("=k.") + c;
                QString sql = QStringLiteral("update %1 t set %2 from qkeep k where t.fdid=:fdid").arg(table, sets.join(QLatin1Char(',')));
                if (keep->key) sql += QStringLiteral(" and t.%1=k.%1").arg(QLatin1String(keep->key));
                route.target->Execute(sql, {{QStringLiteral("fdid"), m_o.storeId}});
            }
        }
        if (stx) stx->Commit();
    }

    // A store's login holds no right to delete on the brand's card tables
    // (which would let it lock them whole): it deletes its rows there through
    // the database's own function, which keeps a brand card that holds money.
    bool DeletesThroughStore(TADOConnection *target, const QString &table) {
        if (table != QLatin1String("hyk") && table != QLatin1String("hykdj") && table != QLatin1String("setall"))
            return false;
        const QString key = target->Name() + QLatin1Char('.') + table;
        auto it = m_storeDeletes.constFind(key);
        if (it != m_storeDeletes.constEnd()) return *it;
        return *m_storeDeletes.insert(key, storerows::DeletesThrough(target, table));
    }
    // The rows of `s`'s keys (one key column), or every row of the store.
    static void DeleteThroughStore(TADOConnection *target, const QString &table, const Segment *s) {
        std::optional<QStringList> keys;
        if (s && !s->cols.isEmpty()) {
            if (s->cols.size() != 1 || s->range)
                throw EDatabaseError(QStringLiteral("表 %1 的行只能按一个键删除").arg(table));
            keys.emplace();
            for (const QStringList &k : s->keys) keys->append(k.value(0));
        }
        storerows::Delete(target, table, keys);
    }

    // Reads the source rows and inserts them with one statement per chunk.
    // Rows named by keys come in one read (the keys bound how many there
    // are); a whole store or a period a chunk at a time in physical order.
    void Copy(TADOConnection *source, TADOConnection *target, const QString &table, const QString &cond,
              const QVariantMap &params, bool keyed) {
        const QString insert = InsertStatement(target, table);
        const QString row = RowText(source, target, table);
        QString after = QStringLiteral("(0,0)");
        for (;;) {
            TADOQuery q(source);
            if (keyed)
                q.SetSQL(QStringLiteral("select '', %1 from %2 s where fdid=:fdid%3").arg(row, table, cond));
            else
                q.SetSQL(QStringLiteral("select s.ctid::text, %1 from %2 s where fdid=:fdid%3 and s.ctid > cast(:after as tid) "
                                        "order by s.ctid limit %4")
                             .arg(row, table, cond)
                             .arg(kChunk));
            for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
            if (!keyed) q.Param(QStringLiteral("after"), after);
            q.Open();
            const int n = q.RecordCount();
            if (n == 0) break;
            QStringList rows;
            rows.reserve(n);
            for (int i = 0; i < n; ++i) rows << q.Value(i, 1).toString();
            after = q.Value(n - 1, 0).toString();
            TADOQuery ins(target);
            ins.SetSQL(insert);
            ins.Param(QStringLiteral("rows"), TextArray(rows));
            ins.ExecSQL();
            if (keyed || n < kChunk) break;
        }
    }

    TADOConnection *m_local;
    TADOConnection *m_internet;
    TADOConnection *m_queue;
    ReplayOptions m_o;
    const std::function<void(const QString &)> &m_onLine;
    ReplayResult *m_res;
    bool m_download = false;
    int m_brandLocks = -1;  // BrandLocks: not asked yet
    QHash<QString, TableInfo> m_tables;
    QHash<QString, bool> m_storeDeletes;  // connection.table: deletes through quilla_store_delete
    Waiting m_waiting;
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
