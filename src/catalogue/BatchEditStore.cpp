/*
 * Turns the batch form's texts into one parameterised update of zcp, and holds the list, check and
 * delete statements around it. A caller narrows its ticks with TickedInOrder, asks CheckUpdate and
 * then calls Update; before a delete it asks InSetMeals which products need a question. The ticked
 * codes travel as one JSON array parameter, matched against the trimmed bh. Update and Delete each
 * open their own transaction and share the caller's `queued` flag, so repeated changes queue the
 * zcp table once.
 */
#include "catalogue/BatchEditStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

namespace batchedit {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The codes as one bound JSON array, for "trim(bh) in (select ... :codes)".
QString CodesParam(const QSet<QString> &codes) {
    // Codes are trimmed because the SQL compares trim(bh). Two codes 001 and 002 become
    // ["001","002"], so the statement text stays the same for any number of ticks, and JSON
    // escaping takes care of quotes inside a code.
    QJsonArray a;
    for (const QString &c : codes) a.append(c.trimmed());
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}
const QString kInCodes = QStringLiteral("trim(bh) in (select json_array_elements_text(cast(:codes as json)))");

const QString kNull = QString();  // a null text: keep the product's value

// The 0 is just the fallback value; the answer is in ok, so a typed 0 counts as a number.
bool IsNumber(const QString &t) {
    bool ok = false;
    StrToFloatDef(t, 0, &ok);
    return ok;
}

// One "col=coalesce(cast(:col as type), col)" piece per column: a null
// parameter keeps each product's own value, NULL included.
class Sets {
public:
    // Blank text binds NULL, so a batch update can set a text but cannot empty one.
    void Text(const QString &col, const QString &v) { Add(col, QStringLiteral("varchar"), v.trimmed()); }
    // Text that is not a number binds NULL and leaves the product's value alone. "12.50" is bound
    // as typed and cast by the database, so a price takes no detour through a binary double.
    void Number(const QString &col, const QString &v, const QString &type = QStringLiteral("numeric")) {
        const QString t = v.trimmed();
        Add(col, type, IsNumber(t) ? t : kNull);  // the number as typed
    }
    void Raw(const QString &col, const QString &type, const QString &v) { Add(col, type, v); }
    QString Sql() const { return m_pieces.join(QLatin1Char(',')); }
    const QVariantMap &Params() const { return m_params; }

private:
    // The column name goes into the SQL text and also names the parameter: jg with numeric gives
    // jg=coalesce(cast(:jg as numeric),jg). Pass fixed column names only, and each at most once
    // per update, since PostgreSQL refuses two assignments to one column.
    void Add(const QString &col, const QString &type, const QString &v) {
        m_pieces << QStringLiteral("%1=coalesce(cast(:%1 as %2),%1)").arg(col, type);
        m_params.insert(col, v.isEmpty() ? QVariant() : QVariant(v));  // an invalid value binds NULL
    }
    QStringList m_pieces;
    QVariantMap m_params;
};

// A two-way choice stored as a flag and its letter.
void Flag(Sets &s, const QString &col, const QString &letterCol, const QString &choice, const char *on, const char *off) {
    // Any other choice, the empty one included, leaves both texts empty, so flag and letter are
    // kept together. For the discount the "on" word is 不参与折扣: it stores zkfa 1 and Tzkfa Y.
    QString flag, letter;
    if (choice == S(on)) flag = QStringLiteral("1"), letter = QStringLiteral("Y");
    else if (choice == S(off)) flag = QStringLiteral("0"), letter = QStringLiteral("N");
    s.Raw(col, QStringLiteral("smallint"), flag);
    s.Raw(letterCol, QStringLiteral("varchar"), letter);
}

bool QueuesCatalogue(const TillSession &s) { return dataqueue::ModeQueues(s.SyncMode, dataqueue::QueueKind::Settings); }

// Must run inside the caller's transaction. PostgreSQL blocks a transaction after a failed
// statement until it goes back to a savepoint, so the insert gets its own, released only when the
// insert reports success.
void Queue(TADOConnection *conn, const TillSession &s, const QString &table) {
    DbSavepoint sp(conn);
    if (dataqueue::Insert(conn, s.TillName.trimmed(), table, S("全表更新"), QString(), QString(), qclock::Now()))
        sp.Release();
}

// Expects the code in column 0 and the name in column 1. The trimmed code can be compared directly
// with the ticked codes.
QVector<ListRow> Rows(TADOQuery &q) {
    QVector<ListRow> out;
    out.reserve(q.RecordCount());
    for (int i = 0; i < q.RecordCount(); ++i) out.push_back({q.Value(i, 0).toString().trimmed(), q.Value(i, 1).toString().trimmed()});
    return out;
}

}  // namespace

// The bm condition and its parameter are added together or not at all. The test mc<>'' also drops
// products whose name is NULL, and bh settles the order where ids are equal.
QVector<ListRow> LoadList(TADOConnection *conn, const QString &category) {
    TADOQuery q(conn);
    const QString c = category.trimmed();
    const bool all = c.isEmpty() || c == S("全部");
    q.SetSQL(QStringLiteral("select bh,mc from zcp where mc<>''") + (all ? QString() : QStringLiteral(" and bm=:bm")) +
             QStringLiteral(" order by id asc, bh asc"));
    if (!all) q.Param(QStringLiteral("bm"), c);
    q.Open();
    return Rows(q);
}

// Takes no category and no name condition, so the set can hold more codes than LoadList shows.
QSet<QString> AllCodes(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select trim(bh) from zcp"));
    q.Open();
    QSet<QString> out;
    out.reserve(q.RecordCount());
    for (int i = 0; i < q.RecordCount(); ++i) out.insert(q.Value(i, 0).toString());
    return out;
}

// Ticks live in the window's memory and can outlast their products. With three codes ticked and
// one deleted meanwhile, two come back.
QStringList TickedInOrder(TADOConnection *conn, const QSet<QString> &ticked) {
    if (ticked.isEmpty()) return {};
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select trim(bh) from zcp where ") + kInCodes + QStringLiteral(" order by id asc, bh asc"));
    q.Param(QStringLiteral("codes"), CodesParam(ticked));
    q.Open();
    QStringList out;
    for (int i = 0; i < q.RecordCount(); ++i) out << q.Value(i, 0).toString();
    return out;
}

// The first rule broken wins, so one message and one field come back at a time. With no price mode
// chosen the price checks are skipped. In 大中小规格 only the default size needs its price: with 大
// chosen, jgd must be filled while jgx may stay blank.
Refusal CheckUpdate(const Fields &f, int tickedProducts) {
    if (tickedProducts <= 0) return {S("未选择任何需要修改的商品，请先选择！"), QString()};
    const QString mode = f.ggfs.trimmed();
    if (mode == S("大中小规格")) {
        const QString size = f.mrgg.trimmed();
        if (size.isEmpty()) return {S("请选择默认规格。"), QStringLiteral("mrgg")};
        if (size == S("中") && f.jgMid.trimmed().isEmpty())
            return {S("您选择默认规格是中，必须填写中价格。"), QStringLiteral("jgMid")};
        if (size == S("大") && f.jgd.trimmed().isEmpty())
            return {S("您选择默认规格是大，必须填写价格大。"), QStringLiteral("jgd")};
        if (size == S("小") && f.jgx.trimmed().isEmpty())
            return {S("您选择默认规格是小，必须填写价格小。"), QStringLiteral("jgx")};
    } else if (mode == S("多种规格")) {
        if (f.dgg[0].trimmed().isEmpty()) return {S("必须至少填写一个规格描述。"), QStringLiteral("dgg1")};
        if (f.djg[0].trimmed().isEmpty()) return {S("必须至少填写一个零售价。"), QStringLiteral("djg1")};
    } else if (mode == S("常规规格") || mode == S("称重")) {
        if (f.jg.trimmed().isEmpty()) return {S("必须填写零售价格。"), QStringLiteral("jg")};
    }
    // Blank means keep the discount and passes. Both ends are allowed: 0 and 100 pass, 101 and
    // "abc" are refused.
    const QString zk = f.mrzk.trimmed();
    if (!zk.isEmpty()) {
        bool ok = false;
        const double v = StrToFloatDef(zk, 0, &ok);
        if (!ok || v < 0 || v > 100) return {S("默认折扣必须0到100之间。"), QStringLiteral("mrzk")};
    }
    return {};
}

int Update(TADOConnection *conn, const QSet<QString> &ticked, const Fields &f, const TillSession &s, bool &queued) {
    if (ticked.isEmpty()) return 0;
    Sets sets;
    sets.Text(QStringLiteral("dw"), f.dw);
    sets.Text(QStringLiteral("bm"), f.bm);
    sets.Text(QStringLiteral("tjbm1"), f.tjbm1);
    sets.Text(QStringLiteral("cpw"), f.cpw);
    sets.Text(QStringLiteral("bqdy"), f.bqdy);
    Flag(sets, QStringLiteral("zkfa"), QStringLiteral("Tzkfa"), f.zk.trimmed(), "不参与折扣", "参与折扣");
    Flag(sets, QStringLiteral("jffa"), QStringLiteral("Tjffa"), f.jf.trimmed(), "不参与积分", "参与积分");
    sets.Text(QStringLiteral("dbjs"), f.dbjs);
    sets.Text(QStringLiteral("taocan"), f.taocan);
    Flag(sets, QStringLiteral("kms"), QStringLiteral("Tkms"), f.kms.trimmed(), "不允许超库存销售", "允许超库存销售");
    sets.Number(QStringLiteral("mrzk"), f.mrzk, QStringLiteral("double precision"));
    const QString jxc = f.jxc.trimmed();
    sets.Raw(QStringLiteral("jxc"), QStringLiteral("smallint"),
             jxc == S("商品使用库存模式销售") ? QStringLiteral("1") : jxc == S("商品不使用库存模式销售") ? QStringLiteral("0") : kNull);
    // Only the columns of the chosen mode enter the statement, so texts left in another mode's
    // panel are not written. With no mode, ggfs and the prices are not touched.
    const QString mode = f.ggfs.trimmed();
    if (mode == S("常规规格") || mode == S("称重")) {
        sets.Text(QStringLiteral("ggfs"), mode);
        sets.Text(QStringLiteral("gg"), f.gg);
        sets.Number(QStringLiteral("jg"), f.jg);
        sets.Number(QStringLiteral("jgv"), f.jgv);
    } else if (mode == S("大中小规格")) {
        sets.Text(QStringLiteral("ggfs"), mode);
        sets.Text(QStringLiteral("mrgg"), f.mrgg);
        // The middle size shares jg and jgv with the single-price modes; the large and small sizes
        // have columns of their own.
        sets.Number(QStringLiteral("jg"), f.jgMid);
        sets.Number(QStringLiteral("jgv"), f.jgvMid);
        sets.Number(QStringLiteral("jgd"), f.jgd);
        sets.Number(QStringLiteral("jgdv"), f.jgdv);
        sets.Number(QStringLiteral("jgx"), f.jgx);
        sets.Number(QStringLiteral("jgxv"), f.jgxv);
    } else if (mode == S("多种规格")) {
        sets.Text(QStringLiteral("ggfs"), mode);
        // Array index 0 belongs to the columns dgg1, djg1 and djgv1, index 7 to those ending in 8.
        for (int i = 0; i < 8; ++i) {
            const QString n = QString::number(i + 1);
            sets.Text(QStringLiteral("dgg") + n, f.dgg[i]);
            sets.Number(QStringLiteral("djg") + n, f.djg[i]);
            sets.Number(QStringLiteral("djgv") + n, f.djgv[i]);
        }
    }
    sets.Number(QStringLiteral("kbjs"), f.kbjs, QStringLiteral("double precision"));
    sets.Number(QStringLiteral("kbzq"), f.kbzq, QStringLiteral("integer"));
    sets.Text(QStringLiteral("kscrq"), f.kscrq);
    sets.Text(QStringLiteral("kgqrq"), f.kgqrq);

    DbTransaction tx(conn);
    QVariantMap params = sets.Params();
    params.insert(QStringLiteral("codes"), CodesParam(ticked));
    // The set list cannot be empty, because columns such as dw are added whatever the form holds.
    const int n = conn->Execute(QStringLiteral("update zcp set ") + sets.Sql() + QStringLiteral(" where ") + kInCodes, params);
    const bool queue = n > 0 && !queued && QueuesCatalogue(s);
    if (queue) Queue(conn, s, QStringLiteral("zcp"));
    tx.Commit();
    // Set only after the commit: if an exception ends the update earlier, the flag stays false and
    // the next change queues the table again.
    if (queue) queued = true;
    return n;
}

// Looks for the code in both zbh and cbh, so a product is reported whether it is the meal itself
// or a part of one.
QVector<ListRow> InSetMeals(TADOConnection *conn, const QSet<QString> &ticked) {
    if (ticked.isEmpty()) return {};
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select bh,mc from zcp z where ") + kInCodes +
             QStringLiteral(" and exists (select 1 from taocan t where trim(t.zbh)=trim(z.bh) or trim(t.cbh)=trim(z.bh))"
                            " order by id asc, bh asc"));
    q.Param(QStringLiteral("codes"), CodesParam(ticked));
    q.Open();
    return Rows(q);
}

int Delete(TADOConnection *conn, const QSet<QString> &codes, const TillSession &s, bool &queued) {
    if (codes.isEmpty()) return 0;
    const QVariantMap params{{QStringLiteral("codes"), CodesParam(codes)}};
    DbTransaction tx(conn);
    int mealRows = 0;
    {
        // Keeps a failed set-meal delete from blocking the product delete in the same transaction.
        // The block ends the savepoint's life before that next statement runs.
        DbSavepoint sp(conn);
        try {
            mealRows = conn->Execute(
                QStringLiteral("delete from taocan where trim(zbh) in (select json_array_elements_text(cast(:codes as json))) "
                               "or trim(cbh) in (select json_array_elements_text(cast(:codes as json)))"),
                params);
            sp.Release();
        } catch (const EDatabaseError &) {
            // No meal rows counted means that no taocan entry is queued below.
            mealRows = 0;
        }
    }
    const int n = conn->Execute(QStringLiteral("delete from zcp where ") + kInCodes, params);
    const bool queue = n > 0 && !queued && QueuesCatalogue(s);
    if (queue) Queue(conn, s, QStringLiteral("zcp"));
    // Not tied to `queued`, which stands for zcp alone: each delete that removes meal rows queues
    // taocan again.
    if (mealRows > 0 && QueuesCatalogue(s)) Queue(conn, s, QStringLiteral("taocan"));
    tx.Commit();
    if (queue) queued = true;
    return n;
}

}  // namespace batchedit
