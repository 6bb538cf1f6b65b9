/*
 * Runs the SQL behind the table map, the table locks and the return and move of held bills. No
 * result is cached here: the state lives in the rows of th (tables), gd (held bills), cp (order
 * lines) and tc (returns). A held bill is matched to its lines by gqsj, pcname and rqs together,
 * so ReadBill has to supply that key before OpenBillLines can use it. ReturnDishes and MoveBill
 * each group their writes in one transaction, while ReleaseLock, TakeOrderedTable and SetGuests
 * log a database error and let the caller go on.
 */
#include "dining/TableStore.h"
#include "data/OpenOrderFilter.h"

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OrderCommands.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"

namespace tables {

namespace {

// These texts are values stored in the tables and compared in the SQL below, not mere labels.
// Rewording one would stop the queries from matching rows already written.
const QString kOpen = QStringLiteral("未落单");
const QString kHeld = QStringLiteral("挂起");
const QString kBeforeCheckout = QStringLiteral("结账前退单");
const QString kWeighed = QStringLiteral("称重");
const QString kNotSent = QStringLiteral("未送厨");

// A caller inside a transaction passes its own connection so that the statements join it; null
// falls back to the shared one.
TADOConnection *Db(TADOConnection *conn) { return conn ? conn : dm->conn; }
// Trimming lets a padded column compare equal to constants such as kFree.
QString Text(const TADOQuery &q, const QString &field) { return q.FieldByName(field).AsString().trimmed(); }

// TableFilter and BindZone both rely on this test, so :qu is bound exactly when the SQL text
// contains it.
bool AllZones(const QString &zone) { return zone.trimmed().isEmpty() || zone.trimmed() == kAllZones; }

// The named tables of a zone (all zones: no filter).
QString TableFilter(const QString &zone) {
    return QStringLiteral("th<>''") + (AllZones(zone) ? QString() : QStringLiteral(" and qu=:qu"));
}
void BindZone(TADOQuery &q, const QString &zone) {
    if (!AllZones(zone)) q.Param(QStringLiteral("qu"), zone.trimmed());
}

// The table named by the expression `th` holds an order of :rqs: a held bill,
// or open lines of any till ordered for it.
QString HoldsOrderOn(const QString &th) {
    // `th` is pasted into the SQL as an expression, such as ":th" or "trim(t.th)", so pass a
    // placeholder or column here and never a table's name. The caller binds :rqs. The cp part has
    // no pcname condition, which is what makes open lines of other tills count.
    return QStringLiteral("(exists (select 1 from gd where trim(gd.th)=%1 and gd.rqs=:rqs) or "
                          "exists (select 1 from cp where cp.qr=%2 and cp.rqs=:rqs and trim(cp.th)=%1))")
        .arg(th, QLatin1String(openorder::kOpenState));
}

}  // namespace

// ---------------------------------------------------------------- pages

int PageCount(int rows, int perPage) { return rows <= 0 ? 0 : (rows + perPage - 1) / perPage; }

// The ends are recognised by equality alone, so `current` has to lie within 1..pageCount already.
// With three pages, mode 4 runs 1, 2, 3, 1, while mode 2 stays on 3.
int NextPage(int mode, int current, int pageCount) {
    switch (mode) {
    case 0: return 1;
    case 1: return current == 1 ? current : current - 1;
    case 2: return current == pageCount ? current : current + 1;
    case 4: return current != pageCount ? current + 1 : 1;
    default: return current;
    }
}

int ZoneCount() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from thqu"));
    q.Open();
    return q.FieldByName(QStringLiteral("n")).AsInteger();
}

QStringList ZonePage(int page) {
    QStringList out;
    // Page 0 stands for "no pages", as PageCount returns for no rows; without this exit the offset
    // below would be negative.
    if (page < 1) return out;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select qu from thqu order by id ASC limit :n offset :skip"));
    q.Param(QStringLiteral("n"), kZonesPerPage);
    q.Param(QStringLiteral("skip"), (page - 1) * kZonesPerPage);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) out << Text(q, QStringLiteral("qu"));
    return out;
}

int TableCount(const QString &zone) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select count(*) as n from th where ") + TableFilter(zone));
    BindZone(q, zone);
    q.Open();
    return q.FieldByName(QStringLiteral("n")).AsInteger();
}

QVector<TableButton> TablePage(const QString &zone, int page, const QString &rqs) {
    QVector<TableButton> out;
    if (page < 1) return out;
    TADOQuery q(dm->conn);
    // Both flags are computed per table by subqueries, so a table with several held bills still
    // gives one button. The second one goes from gd to its cp lines through pcname, rqs and gqsj
    // and is true as soon as one line of any of those bills is not sent. The filter's bare th and
    // qu refer to t, the only table of the outer select.
    q.SetSQL(QStringLiteral("select t.th, exists (select 1 from gd where gd.th=t.th and gd.rqs=:rqs) as occupied, "
                            "exists (select 1 from gd join cp on cp.pcname=gd.pcname and cp.rqs=gd.rqs and cp.qr=:held "
                            "and cp.gqsj=gd.gqsj and cp.zcsc=:notsent where gd.th=t.th and gd.rqs=:rqs) as unsent "
                            "from th t where ") +
             TableFilter(zone) + QStringLiteral(" order by t.bh ASC limit :n offset :skip"));
    BindZone(q, zone);
    q.Param(QStringLiteral("rqs"), rqs.trimmed());
    q.Param(QStringLiteral("held"), kHeld);
    q.Param(QStringLiteral("notsent"), kNotSent);
    q.Param(QStringLiteral("n"), kTablesPerPage);
    // Page 1 skips 0 rows, page 2 skips 45. The order by bh keeps the pages from overlapping as
    // long as bh is distinct.
    q.Param(QStringLiteral("skip"), (page - 1) * kTablesPerPage);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        TableButton b;
        b.name = Text(q, QStringLiteral("th"));
        b.occupied = q.FieldByName(QStringLiteral("occupied")).AsBoolean();
        b.unsent = q.FieldByName(QStringLiteral("unsent")).AsBoolean();
        out.append(b);
    }
    return out;
}

// ---------------------------------------------------------------- lock

LockResult TakeLock(const QString &th, const QString &user, TADOConnection *conn) {
    LockResult r;
    // Each round tries the conditional update first and reads the holder only if no row changed.
    // Reading first and writing afterwards would let two tills both see a free table. After three
    // rounds that each found the table free again, taken stays false and holder is empty or kFree.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TADOQuery u(Db(conn));
        u.SetSQL(QStringLiteral("update th set ddzt=:user where th=:th and "
                                "(ddzt is null or trim(ddzt)='' or trim(ddzt)=:free)"));
        u.Param(QStringLiteral("user"), user);
        u.Param(QStringLiteral("th"), th.trimmed());
        u.Param(QStringLiteral("free"), kFree);
        // The number of changed rows is the answer: the where clause matches only a free lock, so
        // one changed row means this user has it.
        if (u.ExecSQL() > 0) {
            r.taken = true;
            return r;
        }
        TADOQuery q(Db(conn));
        q.SetSQL(QStringLiteral("select ddzt from th where th=:th"));
        q.Param(QStringLiteral("th"), th.trimmed());
        q.Open();
        // The update also changes nothing when the table has no row, so this case is told apart
        // from a lock held by someone else.
        if (q.IsEmpty()) {  // no such table row: nothing to lock
            r.taken = true;
            return r;
        }
        r.holder = Text(q, QStringLiteral("ddzt"));
        // freed between the two statements: try again
        if (!r.holder.isEmpty() && r.holder != kFree) return r;
    }
    return r;
}

// Compares no holder and ignores the row count, so an unknown table passes silently. Database
// errors do reach the caller; MoveBill needs that to abandon its transaction.
void ForceLock(const QString &th, const QString &user, TADOConnection *conn) {
    TADOQuery u(Db(conn));
    u.SetSQL(QStringLiteral("update th set ddzt=:ddzt where th=:th"));
    u.Param(QStringLiteral("ddzt"), user);
    u.Param(QStringLiteral("th"), th.trimmed());
    u.ExecSQL();
}

// Frees the table whoever holds it, because ForceLock does not look at the old value. The
// savepoint confines a failed statement, so a transaction already running on this connection can
// continue.
void ReleaseLock(const QString &th, TADOConnection *conn) {
    try {
        DbSavepoint sp(Db(conn));
        ForceLock(th, kFree, conn);
        sp.Release();
    } catch (const EDatabaseError &e) {
        qWarning("table lock of %s not freed (%s); the lock is advisory", qPrintable(th), e.what());
    }
}

// Empty is returned for a missing row as well as for a blank lock; a freed table gives kFree, so
// callers have two forms of "free" to test.
QString LockHolder(const QString &th) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select ddzt from th where th=:th"));
    q.Param(QStringLiteral("th"), th.trimmed());
    q.Open();
    return q.IsEmpty() ? QString() : Text(q, QStringLiteral("ddzt"));
}

QString LockQuestion(const QString &table, const QString &holder) {
    return QStringLiteral("台号") + table + QStringLiteral("由") + holder + QStringLiteral("正在操作!") + QStringLiteral("\r\n") +
           QStringLiteral("为避免操作冲突，请勿同时操作同一台号！") + QStringLiteral("\r\n") +
           QStringLiteral("但如果您确认现在无人正在操作台号") + table + QStringLiteral("\r\n") +
           QStringLiteral("请点击<继续操作该台>按钮继续操作，否则点击放弃按钮。");
}

// Picks the earliest bill by gqsj, as ReadBill does. A bill may have a blank dh2, so only *found
// tells that from no bill; `found` may be null.
QString HeldBillNo(const QString &th, const QString &rqs, bool *found) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select dh2 from gd where th=:th and rqs=:rqs order by gqsj limit 1"));
    q.Param(QStringLiteral("th"), th.trimmed());
    q.Param(QStringLiteral("rqs"), rqs.trimmed());
    q.Open();
    if (found) *found = !q.IsEmpty();
    return q.IsEmpty() ? QString() : Text(q, QStringLiteral("dh2"));
}

QString OrderedTable() {
    TADOQuery q(dm->conn);
    // The join drops lines whose table is not on the map, and the lowest sx among the rest
    // decides. The name comes from th, so it is spelled as the other queries expect it.
    q.SetSQL(QStringLiteral("select t.th from cp c join th t on trim(t.th)=trim(c.th) where c.qr=:qr and c.pcname=:pcname "
                            "and c.rqs=:rqs and trim(coalesce(c.th,''))<>'' order by c.sx limit 1"));
    // Supplies :qr, :pcname and :rqs, which limit the search to the open order of this till.
    openorder::Bind(q);
    q.Open();
    return q.IsEmpty() ? QString() : Text(q, QStringLiteral("th"));
}

QString TableOfBill(const QString &dh, TADOConnection *conn) {
    TADOQuery q(Db(conn));
    // The inner select settles on one line first, the lowest sx with a table name; the join then
    // gives the name as th spells it, or no row when th lacks it.
    q.SetSQL(QStringLiteral("select t.th from (select trim(c.th) as th from cp c where c.qr=:settled and c.dh=:dh "
                            "and trim(coalesce(c.th,''))<>'' order by c.sx limit 1) o join th t on trim(t.th)=o.th limit 1"));
    q.Param(QStringLiteral("settled"), QStringLiteral("已落单"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Open();
    return q.IsEmpty() ? QString() : Text(q, QStringLiteral("th"));
}

bool HoldsOrder(const QString &th, const QString &rqs, TADOConnection *conn) {
    TADOQuery q(Db(conn));
    q.SetSQL(QStringLiteral("select ") + HoldsOrderOn(QStringLiteral(":th")) + QStringLiteral(" as holds"));
    q.Param(QStringLiteral("th"), th.trimmed());
    q.Param(QStringLiteral("rqs"), rqs.trimmed());
    q.Open();
    // A select without a from clause yields exactly one row, so no empty check is needed.
    return q.FieldByName(QStringLiteral("holds")).AsBoolean();
}

QString TakeOrderedTable(const QString &user, TADOConnection *conn, int guests) {
    try {
        DbSavepoint sp(Db(conn));
        TADOQuery u(Db(conn));
        // Finding the table, locking it and setting the guests happen in one statement. The old
        // holder is not checked, so this overwrites a lock as ForceLock does. A guests value of -1
        // keeps rs, 0 writes 0 and 4 writes 4.
        u.SetSQL(QStringLiteral("update th t set ddzt=:user, rs=case when :guests<0 then t.rs else :guests end "
                                "from (select trim(c.th) as th from cp c where c.qr=:qr "
                                "and c.pcname=:pcname and c.rqs=:rqs and trim(coalesce(c.th,''))<>'' order by c.sx limit 1) o "
                                "where trim(t.th)=o.th returning trim(t.th) as th"));
        u.Param(QStringLiteral("user"), user);
        u.Param(QStringLiteral("guests"), guests);
        openorder::Bind(u);
        // The returning clause makes the update deliver rows, hence Open() rather than ExecSQL().
        u.Open();
        const QString table = u.IsEmpty() ? QString() : Text(u, QStringLiteral("th"));
        sp.Release();
        return table;
    } catch (const EDatabaseError &e) {
        qWarning("table of the open order not taken (%s); the lock is advisory", e.what());
    }
    // Reached only after a database error, so an empty result can mean a failed write as well as
    // an order without a table.
    return QString();
}

void SetGuests(const QString &th, const QString &guests) {
    try {
        DbSavepoint sp(dm->conn);
        TADOQuery u(dm->conn);
        u.SetSQL(QStringLiteral("update th set rs=:rs where th=:th"));
        // toInt() gives 0 for empty or non-numeric text, so such input stores zero guests.
        u.Param(QStringLiteral("rs"), guests.trimmed().toInt());
        u.Param(QStringLiteral("th"), th.trimmed());
        u.ExecSQL();
        sp.Release();
    } catch (const EDatabaseError &e) {
        qWarning("guests of table %s not stored (%s)", qPrintable(th), e.what());
    }
}

QString GuestsText(const QString &th) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select rs from th where th=:th"));
    q.Param(QStringLiteral("th"), th.trimmed());
    q.Open();
    return q.IsEmpty() ? QString() : Text(q, QStringLiteral("rs"));
}

// ---------------------------------------------------------------- bill

TableBill ReadBill(const QString &th, const QString &rqs) {
    TableBill b;
    TADOQuery q(dm->conn);
    // The window count is taken before limit cuts the result to one row: with three held bills the
    // row carries n = 3 and others becomes 2.
    q.SetSQL(QStringLiteral("select gqsj,pcname,zdxms,zdje,hyk,count(*) over () as n from gd where th=:th and rqs=:rqs "
                            "order by gqsj limit 1"));
    q.Param(QStringLiteral("th"), th.trimmed());
    q.Param(QStringLiteral("rqs"), rqs.trimmed());
    q.Open();
    if (q.IsEmpty()) return b;
    b.found = true;
    b.gqsj = q.FieldByName(QStringLiteral("gqsj")).AsDateTime();
    b.pcname = Text(q, QStringLiteral("pcname"));
    b.zdxms = q.FieldByName(QStringLiteral("zdxms")).AsInteger();
    b.zdje = q.FieldByName(QStringLiteral("zdje")).AsFloat();
    // An empty text keeps a null amount apart from a real 0, which zdje alone cannot do.
    b.zdjeText = q.FieldByName(QStringLiteral("zdje")).IsNull() ? QString() : FloatToStr(b.zdje);
    b.hyk = Text(q, QStringLiteral("hyk"));
    b.others = q.FieldByName(QStringLiteral("n")).AsInteger() - 1;

    TADOQuery s(dm->conn);
    // Lines are found by the bill's key and not by table name, so a second bill on the same table
    // does not enter the sums.
    s.SetSQL(QStringLiteral("select sum(sl) as sl, sum(fs) as fs, count(*) filter (where zcsc=:notsent) as unsent "
                            "from cp where qr=:qr and gqsj=:gqsj and pcname=:pcname and rqs=:rqs"));
    s.Param(QStringLiteral("notsent"), kNotSent);
    s.Param(QStringLiteral("qr"), kHeld);
    s.Param(QStringLiteral("gqsj"), b.gqsj);
    s.Param(QStringLiteral("pcname"), b.pcname);
    s.Param(QStringLiteral("rqs"), rqs.trimmed());
    s.Open();
    const TField sl = s.FieldByName(QStringLiteral("sl")), fs = s.FieldByName(QStringLiteral("fs"));
    // sum() over no rows is null and becomes empty text, whereas count(*) still gives 0 for
    // unsent.
    b.sumSl = sl.IsNull() ? QString() : FloatToStr(sl.AsFloat());
    b.sumFs = fs.IsNull() ? QString() : FloatToStr(fs.AsFloat());
    b.unsent = s.FieldByName(QStringLiteral("unsent")).AsInteger();
    return b;
}

// `ds` must already have its connection, since none is set here, and it stays open for the caller.
// Only gqsj and pcname are read from `bill`, so pass one that ReadBill reported as found.
void OpenBillLines(TADOQuery &ds, const TableBill &bill, const QString &rqs) {
    ds.Close();
    ds.SetSQL(QStringLiteral("select * from cp where qr=:qr and gqsj=:gqsj and pcname=:pcname and rqs=:rqs order by sx asc"));
    ds.Param(QStringLiteral("qr"), kHeld);
    ds.Param(QStringLiteral("gqsj"), bill.gqsj);
    ds.Param(QStringLiteral("pcname"), bill.pcname);
    ds.Param(QStringLiteral("rqs"), rqs.trimmed());
    ds.Open();
}

QString QuantityText(const QString &sumSl, const QString &sumFs) {
    // Comparing as text works because ReadBill formats both sums with FloatToStr. Sums "3" and "3"
    // give "点餐数量：3份"; "1.5" and "1" give "点餐数量：1.5 (1份)".
    if (sumSl.trimmed() != sumFs.trimmed())
        return QStringLiteral("点餐数量：") + sumSl + QStringLiteral(" (") + sumFs + QStringLiteral("份)");
    return QStringLiteral("点餐数量：") + sumSl + QStringLiteral("份");
}

QString OtherBillsText(int others) {
    return others > 0 ? QStringLiteral("（该台另有") + QString::number(others) + QStringLiteral("张账单，转台后可见）") : QString();
}

QString UnsentText(int unsent) {
    return unsent > 0 ? QString::number(unsent) + QStringLiteral("项出品未送厨") : QString();
}

QString WaitingDishesText(const QString &table, int count) {
    return table + QStringLiteral("有") + QString::number(count) +
           QStringLiteral("项出品厨房打印机没有打印出来，还未送厨。\r\n返回选择房台后，这些出品留在该台（餐台上标着“未送厨”），"
                          "打印机恢复后请选该台，点“加菜”再送厨。");
}

// ---------------------------------------------------------------- returns

int NextReturnNumber(const QString &dh2) {
    TADOQuery q(dm->conn);
    // Only before-checkout rows count, so returns of another kind under the same dh2 do not move
    // the number. A highest cs of 2 gives 3; without rows coalesce turns null into 0 and the
    // result is 1.
    q.SetSQL(QStringLiteral("select coalesce(max(cs),0)+1 as cs from tc where dh2=:dh2 and xz=:xz"));
    q.Param(QStringLiteral("dh2"), dh2.trimmed());
    q.Param(QStringLiteral("xz"), kBeforeCheckout);
    q.Open();
    return q.FieldByName(QStringLiteral("cs")).AsInteger();
}

// The return row is copied from the cp line before that line is changed, because returning the
// last portion deletes it. cs is filled in even when the return fails, so look at ok first.
ReturnResult ReturnDishes(const ReturnRequest &r) {
    ReturnResult out;
    const TillSession &s = Session();
    try {
        DbTransaction tx(dm->conn);
        out.cs = NextReturnNumber(r.dh2);
        TADOQuery ins(dm->conn);
        // One row per returned line; a weighed line goes whole, so its count
        // and amount are the line's own weight and amount.
        ins.SetSQL(QStringLiteral(
            "insert into tc (xz,id,cs,rqs,sx,dh,bh,mc,mcr,dw,bm,cpw,sl,fs,tcsl,tcfs,tce,sj,tcr,pcname,th,yy,dh2,fdid,fd) "
            "select cast(:xz as varchar), trim(id)||'/'||cast(:csText as varchar), cast(:cs as integer), trim(rqs), trim(sx), '', "
            "trim(bh), trim(mc), trim(mcr), trim(dw), trim(bm), trim(cpw), sl, fs, "
            "case when trim(ggfs)=:weighed then sl else cast(:n as double precision) end, "
            "case when trim(ggfs)=:weighed then 1 else cast(:n as integer) end, "
            "round(cast((case when trim(ggfs)=:weighed then sl else cast(:n as double precision) end) * dj as numeric), 4), "
            "cast(:sj as timestamp), cast(:tcr as varchar), trim(pcname), cast(:th as varchar), cast(:yy as varchar), "
            "trim(dh2), trim(fdid), trim(fd) "
            "from cp where sx=:sx and qr=:qr and pcname=:pcname and rqs=:rqs"));
        ins.Param(QStringLiteral("xz"), kBeforeCheckout);
        ins.Param(QStringLiteral("csText"), QString::number(out.cs));
        ins.Param(QStringLiteral("cs"), out.cs);
        ins.Param(QStringLiteral("weighed"), kWeighed);
        ins.Param(QStringLiteral("n"), r.count);
        ins.Param(QStringLiteral("sj"), qclock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        ins.Param(QStringLiteral("tcr"), s.UserName);
        ins.Param(QStringLiteral("th"), r.table.trimmed());
        ins.Param(QStringLiteral("yy"), r.reason.trimmed());
        ins.Param(QStringLiteral("sx"), r.sx.trimmed());
        // The line has to be an open one of this till and business day. A line still stored as
        // held matches nothing and ends in the error below.
        ins.Param(QStringLiteral("qr"), kOpen);
        ins.Param(QStringLiteral("pcname"), s.TillName.trimmed());
        ins.Param(QStringLiteral("rqs"), s.BusinessDate.trimmed());
        if (ins.ExecSQL() == 0) {
            out.error = QStringLiteral("没有找到要退的商品。");
            // Leaving without Commit() makes the transaction roll back.
            return out;
        }

        // The line change joins this transaction.
        ordercmd::CurrentLine line = ordercmd::ReadLine(r.sx.trimmed());
        // A return of all portions, or of a weighed line, deletes the line at once; otherwise
        // portions come off one by one. With fs 3 and count 2 the loop runs twice and leaves one
        // portion.
        if (r.count != line.fs && !line.Weighed()) {
            for (int i = 0; i < r.count; ++i) {
                QString caption = QStringLiteral("减一");
                if (!ordercmd::RemoveOnePortion(line, r.sx.trimmed(), &caption)) break;
                if (caption != QStringLiteral("减一")) break;  // the last portion deleted the line
                // The removal changed the stored line, so the next pass must start from fresh
                // values.
                line = ordercmd::ReadLine(r.sx.trimmed());
            }
        } else {
            ordercmd::DeleteLine(line, r.sx.trimmed());
        }
        tx.Commit();
        // Set only after the commit went through, so a failing commit is reported through the
        // handler below.
        out.ok = true;
    } catch (const EDatabaseError &e) {
        out.ok = false;
        out.error = e.Message().trimmed();
    }
    return out;
}

QString ReturnErrorText(const QString &error) {
    return QStringLiteral("写入退单表时发生错误！请重新操作...\r\n错误原因:<") + error.trimmed() + QStringLiteral(">");
}

// ---------------------------------------------------------------- move

QStringList FreeTables(const QString &current, const QString &rqs) {
    TADOQuery q(dm->conn);
    // Tables where another till is only just ordering are left out as well. The list is a snapshot
    // and reserves nothing; MoveBill applies the same HoldsOrderOn test again when it writes.
    q.SetSQL(QStringLiteral("select t.th from th t where t.th<>'' and t.th<>:current and not ") +
             HoldsOrderOn(QStringLiteral("trim(t.th)")) + QStringLiteral(" order by t.bh"));
    q.Param(QStringLiteral("current"), current.trimmed());
    q.Param(QStringLiteral("rqs"), rqs.trimmed());
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << Text(q, QStringLiteral("th"));
    return out;
}

MoveResult MoveBill(const QString &from, const QString &to, const QString &user, const QString &rqs, TADOConnection *conn,
                    const HeldBillKey &bill) {
    MoveResult r;
    try {
        DbTransaction tx(Db(conn));
        // Taking the target's lock first holds its row, so a second move to
        // the same table waits here and then finds the bill already there.
        ForceLock(to, user, conn);
        // the bill and its lines together: the lines name the table the
        // guests sit at, whatever reads the table from them later
        const bool one = bill.gqsj.isValid();
        TADOQuery u(Db(conn));
        // One statement moves the gd row and hands its key to the update of cp, so bill and lines
        // cannot part. The lines update runs although the final select reads only `moved`. Both
        // parts see the data as it was before the statement, so the test on :to is not disturbed
        // by the move itself. Naming the same table as source and target therefore moves nothing.
        u.SetSQL(QStringLiteral("with moved as (update gd set th=:to where th=:from and rqs=:rqs") +
                 (one ? QStringLiteral(" and gqsj=:gqsj and pcname=:pcname") : QString()) + QStringLiteral(" and not ") +
                 HoldsOrderOn(QStringLiteral(":to")) +
                 QStringLiteral(" returning gqsj,pcname,rqs), "
                                "lines as (update cp set th=:to from moved m where cp.qr=:held and cp.gqsj=m.gqsj "
                                "and cp.pcname=m.pcname and cp.rqs=m.rqs returning 1) "
                                "select count(*) as n from moved"));
        u.Param(QStringLiteral("to"), to.trimmed());
        u.Param(QStringLiteral("from"), from.trimmed());
        u.Param(QStringLiteral("rqs"), rqs.trimmed());
        u.Param(QStringLiteral("held"), kHeld);
        // These placeholders exist in the SQL only when a single bill was named.
        if (one) {
            u.Param(QStringLiteral("gqsj"), bill.gqsj);
            u.Param(QStringLiteral("pcname"), bill.pcname.trimmed());
        }
        u.Open();
        if (u.FieldByName(QStringLiteral("n")).AsInteger() == 0) {
            r.kind = MoveResult::Occupied;
            return r;  // rolled back: the target's lock stays as it was
        }
        // The guests go with their bill; the table they left is empty, unless
        // it still holds another bill.
        TADOQuery g(Db(conn));
        // The update reads old values throughout, so the target gets the source's guests although
        // the same statement may zero them: 4 guests at the source become 4 at the target and 0 at
        // the source. It has to run after the bill was moved; before that, the exists test would
        // still find the moved bill and keep the old number.
        g.SetSQL(QStringLiteral("update th set rs=case when th=:to then (select f.rs from th f where f.th=:from limit 1) "
                                "when exists (select 1 from gd where trim(gd.th)=:from and gd.rqs=:rqs) then rs else 0 end "
                                "where th in (:to,:from)"));
        g.Param(QStringLiteral("to"), to.trimmed());
        g.Param(QStringLiteral("from"), from.trimmed());
        g.Param(QStringLiteral("rqs"), rqs.trimmed());
        g.ExecSQL();
        // Freed inside the transaction, so if the commit fails the source table keeps its lock
        // along with its bill.
        ForceLock(from, kFree, conn);
        tx.Commit();
        r.kind = MoveResult::Moved;
    } catch (const EDatabaseError &e) {
        // The exception skipped the commit, so the lock taken on the target is undone together
        // with the move.
        r.kind = MoveResult::Failed;
        r.error = e.Message().trimmed();
    }
    return r;
}

QString OccupiedText(const QString &target) {
    return QStringLiteral("发生错误！您要转入的台号") + target + QStringLiteral("不是空闲状态，不能转入。请重新选择需要转入的台号。");
}

}  // namespace tables
