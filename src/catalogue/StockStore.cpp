/*
 * Keeps the stock in the product table zcp and the logs of its movements, and serves the lists of
 * the stock windows. Purchases wait in kRh as pending lines of one till until ConfirmPurchases
 * adds them to the stock, while returns, write-offs and stocktakes are booked at once. Those
 * bookings share one pattern: WithRetry runs a lambda that opens a transaction, locks the
 * products, writes log, stock and upload queue rows, and commits last. The list functions open a
 * query that the caller owns.
 */
#include "catalogue/StockStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

Q_LOGGING_CATEGORY(lcStock, "quilla.stock")

StockHookSet &StockHooks() {
    // One set for the whole program. Its entries may be unset, so callers test each one before the
    // call.
    static StockHookSet h;
    return h;
}

namespace stock {
namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Values of the qr column. A purchase line is entered with the first and turned to the second by
// ConfirmPurchases; the other movements are written with the second at once. They are compared as
// stored text, so another spelling would no longer find the rows already saved.
const QString kPendingLine = QStringLiteral("未确认");
const QString kBooked = QStringLiteral("已确认");
const QString kEdit = QStringLiteral("修改");

QString Till() { return Session().TillName.trimmed(); }

// Cuts the milliseconds off, so the times stored here are whole seconds. Lines entered within one
// second tie on sj, which is why lists sorted by it need a second key.
QDateTime NowSeconds() {
    const QDateTime now = qclock::Now();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

bool QueuesStock() { return dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::Settings); }

// One change-queue row, inside the caller's transaction.
void QueueOne(TADOConnection *c, const QString &table, const QString &key) {
    // A failed insert is turned into an exception so that the caller doesn't reach its commit: a
    // stock change must not be saved without the queue row that announces it.
    if (!dataqueue::Insert(c, Session().TillName, table, kEdit, key, QString(), qclock::Now()))
        throw EDatabaseError(QStringLiteral("上传队列") + table);
}

// The insert of change-queue rows "zcp 修改 <code>" for every code that
// `codes` (a select of one column) returns, as one statement.
QString QueueProductsSql(const QString &codes) {
    // The text of codes becomes part of the statement, so it must be SQL built in this code and
    // not input. The q_ prefix keeps these parameters apart from those inside codes: the purchase
    // lines use :qr for their own state, the queue :q_qr.
    return QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,sj,jrsj,scsj,qr) "
                          "select 'zcp',:q_cz,'',trim(c.code),'','',:q_till,null,:q_jrsj,null,:q_qr from (") +
           codes + QStringLiteral(") c(code)");
}
// Fills the four q_ parameters of QueueProductsSql; the parameters inside its codes select are
// left to the caller.
void BindQueue(TADOQuery &q) {
    q.Param(QStringLiteral("q_cz"), kEdit);
    q.Param(QStringLiteral("q_till"), Till());
    q.Param(QStringLiteral("q_jrsj"), NowSeconds());
    q.Param(QStringLiteral("q_qr"), QStringLiteral("未上传"));
}

// PostgreSQL reports 40001 for a serialization failure and 40P01 for a deadlock. Both undo the
// whole transaction, and both can succeed when it is run again.
bool Retryable(const EDatabaseError &e) {
    return e.sqlState == QLatin1String("40001") || e.sqlState == QLatin1String("40P01");
}

// Runs a unit of work again when the database chose it as a deadlock victim.
template <class F>
auto WithRetry(F f) -> decltype(f()) {
    // At most five runs; the fifth failure, or an error of another kind, goes to the caller. Since
    // f starts again from the top, it has to open its own transaction and read its data inside,
    // and must not leave effects outside the database.
    for (int attempt = 1;; ++attempt) {
        try {
            return f();
        } catch (const EDatabaseError &e) {
            if (!Retryable(e) || attempt >= 5) throw;
            qCInfo(lcStock, "retrying after %s", qPrintable(e.sqlState));
        }
    }
}

// Returns the condition and binds its parameter on q in one step, so the text must go into that
// same query. A blank category or "全部" gives no condition and binds nothing.
QString CategoryFilter(const QString &category, TADOQuery &q) {
    const QString c = category.trimmed();
    if (c.isEmpty() || c == S("全部")) return QString();
    q.Param(QStringLiteral("bm"), c);
    return QStringLiteral(" and bm=:bm");
}

}  // namespace

TADOConnection *Conn() { return dm->conn; }

QString PurchaseDuplicateText(const QString &name) {
    return S("表内已经有[") + name + S("]的进货项目，如果要修改，请先将表内该项目删除。");
}

QString ListSummaryText(double count, double quantity, double amount) {
    return S("商品种类：") + FloatToStr(count) + S("，数量：") + FloatToStr(quantity) + S("，总进货金额：") +
           FloatToStr(amount) + S("元");
}

// Puts a backslash before the LIKE wildcards and before the backslash itself, so they are matched
// as plain characters: 5%_a becomes 5\%\_a. The statement that uses it has to name the backslash
// in its escape clause.
QString LikeEscaped(const QString &text) {
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// The barcode is compared without regard to case or outer blanks, the name exactly. Lowest id wins
// across both: if the text is the barcode of product 9 and the name of product 4, product 4 is
// returned.
QString FindExact(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QString();
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select mc from zcp where upper(trim(tm))=:tm or mc=:mc order by id asc limit 1"));
    q.Param(QStringLiteral("tm"), t.toUpper());
    q.Param(QStringLiteral("mc"), t);
    q.Open();
    return q.IsEmpty() ? QString() : q["mc"].AsString().trimmed();
}

// Blank text makes the pattern %%, which matches every product that has a barcode or a name.
QStringList FindByPart(const QString &text) {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select mc from zcp where tm ilike :p escape '\\' or mc ilike :p escape '\\' order by id asc"));
    q.Param(QStringLiteral("p"), QLatin1Char('%') + LikeEscaped(text.trimmed()) + QLatin1Char('%'));
    q.Open();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q["mc"].AsString().trimmed();
    return names;
}

QStringList ProductNames() {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select mc from zcp order by id asc"));
    q.Open();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q["mc"].AsString().trimmed();
    return names;
}

// Unlike FindExact this doesn't look at names, so a product whose name happens to equal the
// scanned text isn't found.
QString NameOfBarcode(const QString &barcode) {
    const QString t = barcode.trimmed().toUpper();
    if (t.isEmpty()) return QString();
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select mc from zcp where upper(trim(tm))=:tm order by id asc limit 1"));
    q.Param(QStringLiteral("tm"), t);
    q.Open();
    return q.IsEmpty() ? QString() : q["mc"].AsString().trimmed();
}

// ---- purchases

void OpenPendingList(TADOQuery &q) {
    // Only this till's pending lines are listed. The name is the second sort key for lines entered
    // within the same second.
    q.SetConnection(Conn());
    q.SetSQL(QStringLiteral("select rqs,bh,tm,mc,kcq,rks,rkdj,rke,kcy,bz,sj,czr from kRh "
                            "where qr=:qr and pcname=:pc order by sj asc, mc asc"));
    q.Param(QStringLiteral("qr"), kPendingLine);
    q.Param(QStringLiteral("pc"), Till());
    q.Open();
}

bool HasPendingLines() {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select 1 from kRh where qr=:qr and pcname=:pc limit 1"));
    q.Param(QStringLiteral("qr"), kPendingLine);
    q.Param(QStringLiteral("pc"), Till());
    q.Open();
    return !q.IsEmpty();
}

// Returns an empty text when the line was added and the message for the user when this till
// already has a pending line of that name. An unknown product is an exception. The stock itself
// isn't touched here.
QString AddPurchaseLine(const QString &name, double quantity, double price, const QString &note) {
    const QString mc = name.trimmed();
    TADOQuery d(Conn());
    d.SetSQL(QStringLiteral("select 1 from kRh where mc=:mc and qr=:qr and pcname=:pc limit 1"));
    d.Param(QStringLiteral("mc"), mc);
    d.Param(QStringLiteral("qr"), kPendingLine);
    d.Param(QStringLiteral("pc"), Till());
    d.Open();
    if (!d.IsEmpty()) return PurchaseDuplicateText(mc);
    TADOQuery p(Conn());
    p.SetSQL(QStringLiteral("select bh,mc,tm,kc from zcp where mc=:mc order by id asc limit 1"));
    p.Param(QStringLiteral("mc"), mc);
    p.Open();
    if (p.IsEmpty()) throw EDatabaseError(S("没有找到商品：") + mc);
    const double kc = p["kc"].AsFloat();
    TADOQuery w(Conn());
    w.SetSQL(QStringLiteral("insert into kRh (rqs,bh,tm,mc,rks,rkdj,rke,kcq,kcy,bz,sj,czr,pcname,fdid,qr) "
                            "values (:rqs,:bh,:tm,:mc,:rks,:rkdj,:rke,:kcq,:kcy,:bz,:sj,:czr,:pcname,:fdid,:qr)"));
    w.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    w.Param(QStringLiteral("bh"), p["bh"].AsString().trimmed());
    w.Param(QStringLiteral("tm"), p["tm"].AsString().trimmed());
    w.Param(QStringLiteral("mc"), mc);
    w.Param(QStringLiteral("rks"), quantity);
    w.Param(QStringLiteral("rkdj"), price);
    // With a stock of 8, a quantity of 5 and a price of 2.5 the line holds an amount of 12.5, a
    // stock before of 8 and a stock after of 13. Both stock figures are as of entry;
    // ConfirmPurchases adds the quantity to whatever the stock is by then.
    w.Param(QStringLiteral("rke"), quantity * price);
    w.Param(QStringLiteral("kcq"), kc);
    w.Param(QStringLiteral("kcy"), kc + quantity);
    w.Param(QStringLiteral("bz"), gbk::Cut(note.trimmed(), 50));
    w.Param(QStringLiteral("sj"), NowSeconds());
    w.Param(QStringLiteral("czr"), Session().UserName.trimmed());
    w.Param(QStringLiteral("pcname"), Till());
    w.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
    w.Param(QStringLiteral("qr"), kPendingLine);
    w.ExecSQL();
    return QString();
}

void UpdatePurchaseLine(const QString &name, double quantity, double price) {
    TADOQuery w(Conn());
    // The stock after is worked out from the stock before kept in the line, not from the product:
    // a kcq of 8 with a new quantity of 6 gives 14. Amount and stock after must change together
    // with the quantity.
    w.SetSQL(QStringLiteral("update kRh set rks=:rks,rkdj=:rkdj,rke=:rke,kcy=coalesce(kcq,0)+:rks "
                            "where mc=:mc and qr=:qr and pcname=:pc"));
    w.Param(QStringLiteral("rks"), quantity);
    w.Param(QStringLiteral("rkdj"), price);
    w.Param(QStringLiteral("rke"), quantity * price);
    w.Param(QStringLiteral("mc"), name.trimmed());
    w.Param(QStringLiteral("qr"), kPendingLine);
    w.Param(QStringLiteral("pc"), Till());
    w.ExecSQL();
}

void DeletePurchaseLine(const QString &name) {
    TADOQuery w(Conn());
    w.SetSQL(QStringLiteral("delete from kRh where mc=:mc and qr=:qr and pcname=:pc"));
    w.Param(QStringLiteral("mc"), name.trimmed());
    w.Param(QStringLiteral("qr"), kPendingLine);
    w.Param(QStringLiteral("pc"), Till());
    w.ExecSQL();
}

// The summary is only for display, so a database error is logged and gives an empty text instead
// of stopping the purchase window.
QString ListSummary() {
    try {
        TADOQuery q(Conn());
        q.SetSQL(QStringLiteral("select count(*) n,coalesce(sum(rks),0) q,coalesce(sum(rke),0) a from kRh "
                                "where qr=:qr and pcname=:pc"));
        q.Param(QStringLiteral("qr"), kPendingLine);
        q.Param(QStringLiteral("pc"), Till());
        q.Open();
        return ListSummaryText(q["n"].AsFloat(), q["q"].AsFloat(), q["a"].AsFloat());
    } catch (const EDatabaseError &e) {
        qCWarning(lcStock, "purchase summary not shown: %s", e.what());
        return QString();
    }
}

// Adds this till's pending lines to the stock and returns how many were marked as booked. Without
// pending lines it changes nothing and returns 0.
int ConfirmPurchases() {
    return WithRetry([] {
        TADOConnection *c = Conn();
        DbTransaction tx(c);
        // The same select feeds the lock, the stock update and the queue rows, so all three work
        // on the lines still marked pending.
        const QString lines = QStringLiteral("select trim(bh) bh,coalesce(rks,0) rks from kRh where qr=:qr and pcname=:pc");
        auto bind = [](TADOQuery &q) {
            q.Param(QStringLiteral("qr"), kPendingLine);
            q.Param(QStringLiteral("pc"), Till());
        };
        // the products in one order, so two tills lock them alike
        TADOQuery lock(c);
        lock.SetSQL(QStringLiteral("select z.bh from zcp z where z.bh in (select l.bh from (") + lines +
                    QStringLiteral(") l) order by z.bh for update of z"));
        bind(lock);
        lock.Open();
        TADOQuery up(c);
        // The lines are summed by code first, because an update that joins several rows to one
        // product applies only one of them. Two lines of 3 and 4 with the same code thus add 7.
        up.SetSQL(QStringLiteral("update zcp z set kc=coalesce(z.kc,0)+l.rks from (select bh,sum(rks) rks from (") + lines +
                  QStringLiteral(") x group by bh) l where z.bh=l.bh"));
        bind(up);
        up.ExecSQL();
        if (QueuesStock()) {
            TADOQuery qu(c);
            qu.SetSQL(QueueProductsSql(QStringLiteral("select distinct bh from (") + lines + QStringLiteral(") l")));
            bind(qu);
            BindQueue(qu);
            qu.ExecSQL();
        }
        // This must come after the statements above: they find their lines by the pending mark,
        // which is gone once this has run.
        TADOQuery mark(c);
        mark.SetSQL(QStringLiteral("update kRh set qr=:booked where qr=:qr and pcname=:pc"));
        mark.Param(QStringLiteral("booked"), kBooked);
        bind(mark);
        const int n = mark.ExecSQL();
        // One queue row stands for all lines of the business date, and none is written when no
        // line was marked.
        if (QueuesStock() && n > 0) QueueOne(c, QStringLiteral("kRh"), Session().BusinessDate.trimmed());
        tx.Commit();
        return n;
    });
}

// ---- single movements

QString StocktakeProblem(const QString &count, double stock) {
    if (count.trimmed().isEmpty()) return S("必须填写实盘点数");
    if (fen::Of(StrToFloatDef(count.trimmed(), 0)) == fen::Of(stock)) return S("实盘点数和原库存一样，不需盘点。");
    return QString();
}

// Books one movement on the product with the lowest id of that name and returns the stock before
// and after. An unknown name throws before anything is written.
MovementResult BookMovement(Movement kind, const MovementInput &in) {
    return WithRetry([&] {
        TADOConnection *c = Conn();
        DbTransaction tx(c);
        TADOQuery p(c);
        // The row stays locked until the transaction ends, so no other till can change the stock
        // between this reading, the log row and the update below.
        p.SetSQL(QStringLiteral("select bh,mc,tm,kc,jg from zcp where mc=:mc order by id asc limit 1 for update"));
        p.Param(QStringLiteral("mc"), in.name.trimmed());
        p.Open();
        if (p.IsEmpty()) throw EDatabaseError(S("没有找到商品：") + in.name.trimmed());
        const QString bh = p["bh"].AsString().trimmed();
        const double kc = p["kc"].AsFloat();
        const double jg = p["jg"].IsNull() ? 0 : p["jg"].AsFloat();
        MovementResult r;
        r.before = kc;
        // A stocktake sets the stock and the other kinds take from it: with 10 in stock, a count
        // of 3 leaves 3, a return of 3 leaves 7.
        r.after = kind == Movement::Stocktake ? in.quantity : kc - in.quantity;
        TADOQuery w(c);
        QString table;
        // Each case names its table and binds only the parameters peculiar to it; those common to
        // all three logs are bound after the switch. A new kind needs the same common placeholders
        // in its statement.
        switch (kind) {
        case Movement::Return:
            table = QStringLiteral("kTh");
            w.SetSQL(QStringLiteral("insert into kTh (rqs,bh,tm,mc,tks,tkdj,tke,kcq,kcy,bz,yy,sj,czr,pcname,fdid,qr) "
                                    "values (:rqs,:bh,:tm,:mc,:n,:dj,:e,:kcq,:kcy,:bz,:yy,:sj,:czr,:pcname,:fdid,:qr)"));
            w.Param(QStringLiteral("n"), in.quantity);
            w.Param(QStringLiteral("dj"), in.price);
            w.Param(QStringLiteral("e"), in.quantity * in.price);
            break;
        case Movement::WriteOff:
            table = QStringLiteral("kCl");
            w.SetSQL(QStringLiteral("insert into kCl (rqs,bh,tm,mc,cls,cldj,cle,kcq,kcy,bz,yy,sj,czr,pcname,fdid,qr) "
                                    "values (:rqs,:bh,:tm,:mc,:n,:dj,:e,:kcq,:kcy,:bz,:yy,:sj,:czr,:pcname,:fdid,:qr)"));
            w.Param(QStringLiteral("n"), in.quantity);
            w.Param(QStringLiteral("dj"), jg);  // the product's price, as the log has always kept it
            w.Param(QStringLiteral("e"), in.quantity * in.price);
            break;
        case Movement::Stocktake: {
            table = QStringLiteral("kPd");
            w.SetSQL(QStringLiteral("insert into kPd (rqs,bh,tm,mc,kcq,kcy,pypk,cs,ce,bz,yy,sj,czr,pcname,fdid,qr) "
                                    "values (:rqs,:bh,:tm,:mc,:kcq,:kcy,:pypk,:cs,:ce,:bz,:yy,:sj,:czr,:pcname,:fdid,:qr)"));
            const bool gain = in.quantity > kc;
            // The difference is stored without a sign and pypk tells its direction. Stock 10 and
            // count 12 give "盘盈" with 2; count 7 gives "盘亏" with 3, and at a product price of 4 an
            // amount of 12.
            const double cs = gain ? in.quantity - kc : kc - in.quantity;
            w.Param(QStringLiteral("pypk"), gain ? S("盘盈") : S("盘亏"));
            w.Param(QStringLiteral("cs"), cs);
            w.Param(QStringLiteral("ce"), cs * jg);
            break;
        }
        }
        w.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
        w.Param(QStringLiteral("bh"), bh);
        w.Param(QStringLiteral("tm"), p["tm"].AsString().trimmed());
        w.Param(QStringLiteral("mc"), p["mc"].AsString().trimmed());
        w.Param(QStringLiteral("kcq"), r.before);
        w.Param(QStringLiteral("kcy"), r.after);
        w.Param(QStringLiteral("bz"), gbk::Cut(in.note.trimmed(), 50));
        w.Param(QStringLiteral("yy"), gbk::Cut(in.reason.trimmed(), 30));
        w.Param(QStringLiteral("sj"), NowSeconds());
        w.Param(QStringLiteral("czr"), Session().UserName.trimmed());
        w.Param(QStringLiteral("pcname"), Till());
        w.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
        w.Param(QStringLiteral("qr"), kBooked);
        w.ExecSQL();
        TADOQuery s(c);
        if (kind == Movement::Stocktake) {
            s.SetSQL(QStringLiteral("update zcp set kc=:kc where bh=:bh"));
            s.Param(QStringLiteral("kc"), in.quantity);
        } else {
            // A stock that was never set counts as 0 here, so the subtraction doesn't end in null.
            s.SetSQL(QStringLiteral("update zcp set kc=coalesce(kc,0)-:q where bh=:bh"));
            s.Param(QStringLiteral("q"), in.quantity);
        }
        s.Param(QStringLiteral("bh"), bh);
        s.ExecSQL();
        if (QueuesStock()) {
            // Two rows are queued: the log table under the business date, then the product under
            // its code.
            QueueOne(c, table, Session().BusinessDate.trimmed());
            QueueOne(c, QStringLiteral("zcp"), bh);
        }
        tx.Commit();
        return r;
    });
}

// ---- batch stocktake

int ApplyStocktake(const QVector<Count> &counts) {
    // Blank, unreadable and negative counts are left out, so products that weren't counted keep
    // their stock. A count of 0 is valid: of "", "abc", "-1", "0" and "12" only the last two are
    // taken.
    QJsonArray rows;
    for (const Count &k : counts) {
        if (k.count.trimmed().isEmpty()) continue;
        bool ok = false;
        const double n = StrToFloatDef(k.count.trimmed(), 0, &ok);
        if (!ok || n < 0) continue;
        rows.append(QJsonObject{{QStringLiteral("mc"), k.name.trimmed()},
                                {QStringLiteral("n"), n},
                                {QStringLiteral("yy"), gbk::Cut(k.reason.trimmed(), 30)},
                                {QStringLiteral("bz"), gbk::Cut(k.note.trimmed(), 50)}});
    }
    // With nothing to book the database isn't touched.
    if (rows.isEmpty()) return 0;
    const QString json = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    // the counts as a table, and the products that they change
    const QString counted = QStringLiteral(
        "json_to_recordset(cast(:j as json)) as c(mc text,n double precision,yy text,bz text)");
    // Rounding to four places keeps the noise of floating point from passing as a change: 0.1 +
    // 0.2 equals a count of 0.3. A null stock counts as 0, so counting 0 there changes nothing.
    const QString differs = QStringLiteral("round(cast(c.n as numeric),4)<>round(cast(coalesce(z.kc,0) as numeric),4)");
    return WithRetry([&] {
        TADOConnection *c = Conn();
        DbTransaction tx(c);
        TADOQuery lock(c);
        // All counted products are locked, also those whose stock won't change, in the same code
        // order as in ConfirmPurchases, so two tills don't wait for each other crosswise.
        lock.SetSQL(QStringLiteral("select z.bh from zcp z join ") + counted +
                    QStringLiteral(" on z.mc=c.mc order by z.bh for update of z"));
        lock.Param(QStringLiteral("j"), json);
        lock.Open();
        TADOQuery log(c);
        // The log is written before the update below because it reads the old stock from zcp;
        // afterwards the counts would no longer differ and no row would be logged.
        log.SetSQL(QStringLiteral("insert into kPd (rqs,bh,tm,mc,kcq,kcy,pypk,cs,ce,bz,yy,sj,czr,pcname,fdid,qr) "
                                  "select :rqs,z.bh,z.tm,z.mc,coalesce(z.kc,0),c.n,"
                                  "case when c.n>coalesce(z.kc,0) then :gain else :loss end,abs(c.n-coalesce(z.kc,0)),"
                                  "cast(abs(c.n-coalesce(z.kc,0)) as numeric)*coalesce(z.jg,0),c.bz,c.yy,:sj,:czr,:pc,:fdid,:qr "
                                  "from zcp z join ") +
                   counted + QStringLiteral(" on z.mc=c.mc where ") + differs + QStringLiteral(" order by z.id"));
        log.Param(QStringLiteral("j"), json);
        log.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
        log.Param(QStringLiteral("gain"), S("盘盈"));
        log.Param(QStringLiteral("loss"), S("盘亏"));
        log.Param(QStringLiteral("sj"), NowSeconds());
        log.Param(QStringLiteral("czr"), Session().UserName.trimmed());
        log.Param(QStringLiteral("pc"), Till());
        log.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
        log.Param(QStringLiteral("qr"), kBooked);
        const int logged = log.ExecSQL();
        // the stocktake log first, then its products in code order
        if (QueuesStock() && logged > 0) QueueOne(c, QStringLiteral("kPd"), Session().BusinessDate.trimmed());
        TADOQuery up(c);
        // The changed codes come straight from the update through returning, so exactly the
        // products it changed are queued.
        const QString update = QStringLiteral("update zcp z set kc=c.n from ") + counted + QStringLiteral(" where z.mc=c.mc and ") +
                               differs + QStringLiteral(" returning z.bh");
        if (QueuesStock()) {
            up.SetSQL(QStringLiteral("with u as (") + update + QStringLiteral(") ") +
                      QueueProductsSql(QStringLiteral("select bh from u")) + QStringLiteral(" order by trim(c.code)"));
            BindQueue(up);
        } else {
            // Without the queue the update still sits in a with clause, and that needs a main
            // statement. The count serves as one; it returns a row, hence Open below instead of
            // ExecSQL.
            up.SetSQL(QStringLiteral("with u as (") + update + QStringLiteral(") select count(*) from u"));
        }
        up.Param(QStringLiteral("j"), json);
        if (QueuesStock()) up.ExecSQL();
        else up.Open();
        tx.Commit();
        return logged;
    });
}

// ---- the stock hub

Filter FilterOf(const QString &caption) {
    if (caption == S("超库存下限预警")) return Filter::Alarm;
    if (caption == S("将过期商品预警")) return Filter::Expiry;
    return Filter::All;
}

QString FilterCaption(Filter f) {
    switch (f) {
    case Filter::Alarm: return S("超库存下限预警");
    case Filter::Expiry: return S("将过期商品预警");
    case Filter::All: break;
    }
    return S("全部带库存商品");
}

int WarningDays() {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select kbzqyj from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    // Without the settings row the lead time is 0 days, and the expiry filter then lists only what
    // expires today or has expired.
    return q.IsEmpty() ? 0 : q["kbzqyj"].AsInteger();
}

// Only products with jxc = 1 and a kbzq that is neither null nor 0 are looked at. Their dates are
// stored as text, so they are parsed here and not compared in the query.
QStringList ExpiringCodes(int days, const QDateTime &now) {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select bh,kgqrq from zcp where jxc=:jxc and coalesce(kbzq,0)<>0 order by bh"));
    q.Param(QStringLiteral("jxc"), 1);
    q.Open();
    const QDateTime limit = now.addDays(days);
    QStringList codes;
    for (q.First(); !q.Eof(); q.Next()) {
        const QDate d = QDate::fromString(q["kgqrq"].AsString().trimmed(), QStringLiteral("yyyyMMdd"));
        if (!d.isValid()) continue;  // no usable expiry date: nothing to warn about
        // An expiry date counts from its midnight. With 3 days' notice on the 10th at 09:00 the
        // limit is the 13th at 09:00, so a product that expires on the 13th is listed and one of
        // the 14th isn't.
        if (limit > QDateTime(d, QTime(0, 0))) codes << q["bh"].AsString().trimmed();
    }
    return codes;
}

int OpenStockList(TADOQuery &q, Filter f, const QString &category) {
    q.SetConnection(Conn());
    // The filter parts bind their parameters while the text is still being put together, so the
    // query is cleared before them and the full select is added after them.
    q.Clear();
    QString filter;
    if (f == Filter::Alarm) {
        // A product is listed once its stock is down to its level: with a level of 5, a stock of 5
        // is shown and 6 isn't. A level of 0 or null means that no alarm is set.
        filter = QStringLiteral(" and kc<=kbjs and kbjs<>:nolevel");
        q.Param(QStringLiteral("nolevel"), 0);
    } else if (f == Filter::Expiry) {
        const QStringList codes = ExpiringCodes(WarningDays(), qclock::Now());
        // The codes travel as one JSON parameter, so the statement is the same for any number of
        // them. An empty array matches nothing, and the list is then empty, not unfiltered.
        filter = QStringLiteral(" and bh in (select json_array_elements_text(cast(:codes as json)))");
        q.Param(QStringLiteral("codes"),
                QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(codes)).toJson(QJsonDocument::Compact)));
    }
    filter += CategoryFilter(category, q);
    q.Add(QStringLiteral("select tm,mc,kc,kms,kbjs,kbzq,kscrq,jg,Tjhj,bm,gg,bh,dw from zcp where jxc=:jxc and mc<>''") +
          filter + QStringLiteral(" order by id asc"));
    q.Param(QStringLiteral("jxc"), 1);
    q.Open();
    return q.RecordCount();
}

// The full list needs no message, so it gives an empty text; the two warnings report their number
// of rows or that nothing was found.
QString FilterMessage(Filter f, int rows) {
    if (f == Filter::All) return QString();
    const QString caption = FilterCaption(f);
    if (rows > 0) return caption + S("找到") + QString::number(rows) + S("条符合条件的商品，在表格中显示。");
    return caption + S("没有找到符合条件的商品");
}

void ClearAllStock() {
    TADOQuery q(Conn());
    // There is no condition, so products without jxc = 1 are set to 0 as well. No movement is
    // logged, and the former figures can't be read back from here.
    q.SetSQL(QStringLiteral("update zcp set kc=:kc"));
    q.Param(QStringLiteral("kc"), 0);
    q.ExecSQL();
}

int ClearStocktakeMarks() {
    // The condition skips rows that are already reset, so they aren't rewritten. "is distinct
    // from" also catches null, which a plain <> would pass over.
    return Conn()->Execute(QStringLiteral("update zcp set sel=0,pdsl='',pdyy='',pdbz='' "
                                          "where sel is distinct from 0 or pdsl is distinct from '' "
                                          "or pdyy is distinct from '' or pdbz is distinct from ''"));
}

QStringList Categories() {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select bm from bm order by bh asc"));
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q["bm"].AsString().trimmed();
    return out;
}

// Lists the products with jxc = 1 that have a name, in the order of entry or by barcode. The id as
// last key keeps products with equal barcodes in a fixed order.
void OpenMovementProducts(TADOQuery &q, const QString &category, bool byBarcode) {
    q.SetConnection(Conn());
    q.Clear();
    const QString filter = CategoryFilter(category, q);
    q.Add(QStringLiteral("select mc,bm,jg,kc,dw,tm,bh from zcp where jxc=:jxc and mc<>''") + filter +
          (byBarcode ? QStringLiteral(" order by tm asc, id asc") : QStringLiteral(" order by id asc")));
    q.Param(QStringLiteral("jxc"), 1);
    q.Open();
}

void OpenStocktakeProducts(TADOQuery &q, const QString &category) {
    q.SetConnection(Conn());
    q.Clear();
    const QString filter = CategoryFilter(category, q);
    // The mark, count, reason and note are constants under the names of the stored columns, so
    // each stocktake opens with blank entries whatever zcp holds in them.
    q.Add(QStringLiteral("select 0 as sel,tm,mc,kc,'' as pdsl,'' as pdyy,'' as pdbz,dw,bh from zcp "
                         "where jxc=:jxc and mc<>''") +
          filter + QStringLiteral(" order by tm asc, id asc"));
    q.Param(QStringLiteral("jxc"), 1);
    q.Open();
}

// ---- sold out

void OpenSoldOutList(TADOQuery &q, const QString &category) {
    q.SetConnection(Conn());
    q.Clear();
    const QString filter = CategoryFilter(category, q);
    q.Add(QStringLiteral("select gq,mc,bm,jg,gqsj,kc,bh from zcp where mc<>''") + filter + QStringLiteral(" order by id asc"));
    q.Open();
}

void OpenSoldOutSearch(TADOQuery &q, const QString &keyword) {
    q.SetConnection(Conn());
    q.SetSQL(QStringLiteral("select gq,mc,bm,jg,gqsj,kc,bh from zcp where mc ilike :p escape '\\' order by bh asc"));
    q.Param(QStringLiteral("p"), QLatin1Char('%') + LikeEscaped(keyword.trimmed()) + QLatin1Char('%'));
    q.Open();
}

// Returns the action done, "沽清" or "取消沽清", or an empty text when the name is blank or unknown and
// nothing was changed.
QString ToggleSoldOut(const QString &name) {
    const QString mc = name.trimmed();
    if (mc.isEmpty()) return QString();
    return WithRetry([&] {
        TADOConnection *c = Conn();
        DbTransaction tx(c);
        TADOQuery r(c);
        // Every product of that name is locked. The flag of the one with the lowest id decides the
        // direction, and the update below then gives all of them the same state.
        r.SetSQL(QStringLiteral("select gq from zcp where mc=:mc order by id asc for update"));
        r.Param(QStringLiteral("mc"), mc);
        r.Open();
        if (r.IsEmpty()) return QString();
        const bool wasSet = r["gq"].AsBoolean();
        const QString cz = wasSet ? S("取消沽清") : S("沽清");
        // Read once, so that the log row and the product carry the same time.
        const QDateTime now = NowSeconds();
        {
            // the log may fail without keeping the flag from changing
            DbSavepoint sp(c);
            try {
                TADOQuery w(c);
                w.SetSQL(QStringLiteral("insert into gqjl (cz,rqs,mc,sj,czr,pcname,fdid) "
                                        "values (:cz,:rqs,:mc,:sj,:czr,:pcname,:fdid)"));
                w.Param(QStringLiteral("cz"), cz);
                w.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
                w.Param(QStringLiteral("mc"), mc);
                w.Param(QStringLiteral("sj"), now);
                w.Param(QStringLiteral("czr"), Session().UserName.trimmed());
                w.Param(QStringLiteral("pcname"), Till());
                w.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
                w.ExecSQL();
                QueueOne(c, QStringLiteral("gqjl"), Session().BusinessDate.trimmed());
                sp.Release();
            } catch (const EDatabaseError &e) {
                // A deadlock or serialization failure can't be passed over like other log errors:
                // the whole unit has to run again, so it goes on to WithRetry.
                if (Retryable(e)) throw;
                qCWarning(lcStock, "sold-out log of %s not written: %s", qPrintable(mc), e.what());
            }
        }
        TADOQuery u(c);
        u.SetSQL(QStringLiteral("update zcp set gq=:gq,gqsj=:gqsj where mc=:mc"));
        u.Param(QStringLiteral("gq"), wasSet ? 0 : 1);
        // Taking the flag off also clears its time; the null carries the date-time type so that
        // the parameter is still bound as one.
        u.Param(QStringLiteral("gqsj"), wasSet ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(now));
        u.Param(QStringLiteral("mc"), mc);
        u.ExecSQL();
        tx.Commit();
        return cz;
    });
}

}  // namespace stock
