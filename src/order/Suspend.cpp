/*
 * Parks this till's open order as a held bill and brings a held bill back. The lines stay in cp
 * and cpzfsm throughout: parking switches their qr from 未落单 to 挂起 and stamps them with a suspend
 * time, while one gd row with the same time and till sums them up. Resuming deletes that gd row
 * and switches the lines back, onto the till that resumes. The suspend time in whole seconds is
 * therefore the key between a summary and its lines. Both directions do their database work in one
 * transaction and touch the session and the screen only after the commit.
 */
#include "order/Suspend.h"

#include <QLoggingCategory>
#include <QStringList>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OpenOrder.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"

Q_LOGGING_CATEGORY(lcSuspend, "quilla.suspend")

namespace suspend {

namespace {

const QString kOpen = QStringLiteral("未落单");
const QString kHeld = QStringLiteral("挂起");
const QString kNotSent = QStringLiteral("未送厨");
constexpr int kNamesBytes = 1000;  // gd.spmc

TADOConnection *Conn() { return dm ? dm->conn : nullptr; }
QString Till() { return Session().TillName.trimmed(); }
QString Day() { return Session().BusinessDate.trimmed(); }

// Drops the milliseconds, so 12:30:05.780 becomes 12:30:05. gqsj is matched by equality on
// resuming and goes into the change queue as text to the second, so a fraction left in would break
// the match.
QDateTime ToSecond(const QDateTime &t) {
    QDateTime s = t;
    s.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return s;
}

// A text column's value: empty text, never NULL.
QString Text(const QString &s) { return s.isNull() ? QString::fromLatin1("") : s; }

QString TimeText(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

int CountOpen(bool unsentOnly) {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select count(*) as n from cp where qr=:qr and pcname=:pcname and rqs=:rqs") +
             (unsentOnly ? QStringLiteral(" and zcsc=:zcsc") : QString()));
    q.Param(QStringLiteral("qr"), kOpen);
    q.Param(QStringLiteral("pcname"), Till());
    q.Param(QStringLiteral("rqs"), Day());
    // Bound under the same condition that put :zcsc into the statement; the two tests have to stay
    // in step.
    if (unsentOnly) q.Param(QStringLiteral("zcsc"), kNotSent);
    q.Open();
    return q[QStringLiteral("n")].AsInteger();
}

// One change-queue row inside the running transaction: a failure is logged
// (by the queue) and rolled back to its savepoint; the rest of the work stays.
void QueueRow(const QString &table, const QString &cz, const QString &mc) {
    // In PostgreSQL a failed statement blocks the whole transaction until a rollback, so without
    // the savepoint a failed queue row would take the parked or resumed bill down with it.
    DbSavepoint sp(Conn());
    if (dataqueue::Insert(Conn(), Till(), table, cz, QString(), mc, qclock::Now())) sp.Release();
}

// Both callers run this after their commit, so the queue rows are already permanent when the sync
// starts. The cheap checks come first; the online test runs only when they pass.
void AfterQueue() {
    if (dataUp && Session().InternetOk && IsInternetOnline()) dataUp->SyncWithInternet(0, 0);
}

}  // namespace

int OpenLineCount() { return CountOpen(false); }
int UnsentLineCount() { return CountOpen(true); }

QStringList UnsentLineIds() {
    TADOQuery q(Conn());
    // The id settles the order of lines that share an sx, so repeated calls list them alike.
    q.SetSQL(QStringLiteral("select trim(id) as id from cp where qr=:qr and pcname=:pcname and rqs=:rqs and zcsc=:zcsc "
                            "order by sx, id"));
    q.Param(QStringLiteral("qr"), kOpen);
    q.Param(QStringLiteral("pcname"), Till());
    q.Param(QStringLiteral("rqs"), Day());
    q.Param(QStringLiteral("zcsc"), kNotSent);
    q.Open();
    QStringList ids;
    for (q.First(); !q.Eof(); q.Next()) ids << q[QStringLiteral("id")].AsString();
    return ids;
}

// Looks at the lines, not at gd, and only at this till's lines of the current business date.
bool HasHeldLines() {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select 1 from cp where qr=:qr and pcname=:pcname and rqs=:rqs limit 1"));
    q.Param(QStringLiteral("qr"), kHeld);
    q.Param(QStringLiteral("pcname"), Till());
    q.Param(QStringLiteral("rqs"), Day());
    q.Open();
    return !q.IsEmpty();
}

// Gives a suspend time later than each one it finds for this till, so two bills parked within one
// second keep separate keys. At 12:30:05 with a latest time of 12:29:50 it returns 12:30:05; with
// a latest time of 12:30:05 it returns 12:30:06. If the clock was set back and the latest is
// 12:40:00, it returns 12:40:01.
QDateTime NextSuspendTime() {
    const QDateTime now = ToSecond(qclock::Now());
    // The latest time this till holds: its gd rows and its parked lines.
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select greatest((select max(gqsj) from gd where pcname=:pcname),"
                            "(select max(gqsj) from cp where pcname=:pcname and rqs=:rqs and qr=:qr)) as t"));
    q.Param(QStringLiteral("pcname"), Till());
    q.Param(QStringLiteral("rqs"), Day());
    q.Param(QStringLiteral("qr"), kHeld);
    q.Open();
    const TField t = q[QStringLiteral("t")];
    // PostgreSQL's greatest skips nulls, so the result is null only when neither gd nor the held
    // lines have a time.
    if (t.IsNull()) return now;
    const QDateTime latest = ToSecond(t.AsDateTime());
    return latest < now ? now : latest.addSecs(1);
}

// The limit counts bytes, not characters, so a long order loses its last names in the summary; the
// lines themselves keep them.
QString JoinNames(const QStringList &names) {
    return gbk::Cut(names.join(QStringLiteral("；")), kNamesBytes);
}

// Has to run while the lines are still 未落单, because it finds them by that state. It opens no
// transaction of its own and lets database errors through to ParkOpenOrder. With no open line it
// would still write a row, with empty names and zero totals.
void SaveGdRecord(const QDateTime &gqsj) {
    TADOQuery q(Conn());
    q.SetSQL(QStringLiteral("select mc,fs,jg,sl,dh2 from cp where qr=:qr and pcname=:pcname and rqs=:rqs order by sx"));
    q.Param(QStringLiteral("qr"), kOpen);
    q.Param(QStringLiteral("pcname"), Till());
    q.Param(QStringLiteral("rqs"), Day());
    q.Open();
    QStringList names;
    qint64 portions = 0;
    double amount = 0;
    QString dh2;
    for (q.First(); !q.Eof(); q.Next()) {
        names << q[QStringLiteral("mc")].AsString().trimmed();
        portions += q[QStringLiteral("fs")].AsInteger();
        amount += q[QStringLiteral("jg")].AsFloat();
        // Overwritten on each pass: the summary gets the dh2 of the last line in sx order.
        dh2 = q[QStringLiteral("dh2")].AsString().trimmed();
    }
    const bool chinese = Session().ServiceMode.trimmed() == QStringLiteral("中餐模式");
    TADOQuery ins(Conn());
    ins.SetSQL(QStringLiteral("insert into gd (th,gqsj,spmc,zdxms,zdje,xz,hyk,rqs,dh2,pcname,czr,fdid)"
                              " values (:th,:gqsj,:spmc,:zdxms,:zdje,:xz,:hyk,:rqs,:dh2,:pcname,:czr,:fdid)"));
    ins.Param(QStringLiteral("th"), Text(Session().CurrentTable.trimmed()));
    ins.Param(QStringLiteral("gqsj"), gqsj);
    ins.Param(QStringLiteral("spmc"), JoinNames(names));
    ins.Param(QStringLiteral("zdxms"), portions);
    ins.Param(QStringLiteral("zdje"), amount);
    ins.Param(QStringLiteral("xz"), chinese ? QStringLiteral("中餐挂单") : QStringLiteral("快餐挂单"));
    ins.Param(QStringLiteral("hyk"), Text(Session().MemberCardNo.trimmed()));
    ins.Param(QStringLiteral("rqs"), Day());
    ins.Param(QStringLiteral("dh2"), Text(dh2));
    ins.Param(QStringLiteral("pcname"), Till());
    ins.Param(QStringLiteral("czr"), Text(Session().UserName));
    ins.Param(QStringLiteral("fdid"), Text(Session().StoreId));
    ins.ExecSQL();
}

// Draws the time, writes the summary, then marks the lines as held. Database errors come back in
// the result instead of being thrown, and the session keeps its table and card. r.gqsj is set
// before the writes, so a filled time is no sign of success; r.kind tells the outcome.
ParkResult ParkOpenOrder() {
    ParkResult r;
    try {
        DbTransaction tx(Conn());
        r.gqsj = NextSuspendTime();
        try {
            SaveGdRecord(r.gqsj);
        } catch (const EDatabaseError &e) {
            r.kind = ParkResult::SummaryFailed;
            r.error = e.Message().trimmed();
            return r;  // rolled back: the order stays open
        }
        TADOQuery u(Conn());
        // :held is the new state and :qr the state searched for; they need separate names because
        // one statement uses both.
        u.SetSQL(QStringLiteral("update cp set qr=:held,gqsj=:gqsj where qr=:qr and pcname=:pcname and rqs=:rqs"));
        u.Param(QStringLiteral("held"), kHeld);
        u.Param(QStringLiteral("gqsj"), r.gqsj);
        openorder::Bind(u);
        u.ExecSQL();
        u.SetSQL(QStringLiteral("update cpzfsm set qr=:held,gqsj=:gqsj where qr=:qr and pcname=:pcname and rqs=:rqs"));
        u.Param(QStringLiteral("held"), kHeld);
        u.Param(QStringLiteral("gqsj"), r.gqsj);
        openorder::Bind(u);
        u.ExecSQL();
        // Queued inside the transaction, so a parking that is rolled back queues nothing. One row
        // per table is enough, since the suspend time names all lines of the bill.
        if (Session().SyncMode == 1 || Session().SyncMode == 3) {
            for (const char *table : {"cp", "cpzfsm", "gd"})
                QueueRow(QLatin1String(table), QStringLiteral("添加"), TimeText(r.gqsj));
        }
        tx.Commit();
    } catch (const EDatabaseError &e) {
        r.kind = ParkResult::Failed;
        r.error = e.Message().trimmed();
        return r;
    } catch (const std::exception &e) {
        r.kind = ParkResult::Failed;
        r.error = QString::fromUtf8(e.what()).trimmed();
        return r;
    }
    // Cleared only now because SaveGdRecord reads both values, and before ClearMemberDisplay
    // because that copies CurrentTable into the table label.
    Session().MemberCardNo.clear();
    Session().CurrentTable.clear();
    ClearMemberDisplay();
    AfterQueue();
    return r;
}

void ClearMemberDisplay() {
    if (screen::SupermarketMode()) {
        screen::SetShopLabel("memberCard", QString());
        screen::SetShopLabel("memberSummary", QString());
        screen::SetShopVisible("memberBar", false);
    } else {
        for (const char *label : {"memberCard", "memberSummary", "memberName", "memberAddress"}) screen::SetMainLabel(label, QString());
        screen::SetMainVisible("memberPanel", false);
    }
    screen::SetMainLabel("tableNumber", Session().CurrentTable);
}

// A failure is logged and not reported to the caller. The savepoint limits the rollback to this
// update, so the caller's transaction can go on.
void ReleaseTable(const QString &th) {
    try {
        DbSavepoint sp(Conn());
        TADOQuery u(Conn());
        u.SetSQL(QStringLiteral("update th set ddzt=:ddzt where th=:th"));
        u.Param(QStringLiteral("ddzt"), QStringLiteral("空闲"));
        u.Param(QStringLiteral("th"), th);
        u.ExecSQL();
        sp.Release();
    } catch (const EDatabaseError &e) {
        qCWarning(lcSuspend, "freeing table %s failed: %s", qPrintable(th), qPrintable(e.Message()));
    }
}

// `pcname` is the till that parked the bill, which may differ from this one. Without a matching gd
// row it returns early and changes nothing. Unlike ParkOpenOrder it lets database errors through.
// It does not check for lines already open here, so resumed lines of the same business date would
// join them.
ResumeResult ResumeHeldBill(const QDateTime &gqsj, const QString &pcname) {
    ResumeResult r;
    const QDateTime at = ToSecond(gqsj);
    DbTransaction tx(Conn());
    // Claiming the gd row first: of two tills resuming one bill, the second
    // deletes nothing (it waits for the first and then finds no row).
    TADOQuery d(Conn());
    d.SetSQL(QStringLiteral("delete from gd where gqsj=:gqsj and pcname=:pcname returning th,rqs"));
    d.Param(QStringLiteral("gqsj"), at);
    d.Param(QStringLiteral("pcname"), pcname.trimmed());
    d.Open();
    if (d.IsEmpty()) return r;
    r.th = d[QStringLiteral("th")].AsString().trimmed();
    // The lines are searched by the date stored with the bill, not by the current business date.
    const QString rqs = d[QStringLiteral("rqs")].AsString().trimmed();

    // A bill parked on till A and resumed on till B has :from = A here, while the update below
    // sets :pcname = B.
    auto bindLines = [&](TADOQuery &q) {
        q.Param(QStringLiteral("gqsj"), at);
        q.Param(QStringLiteral("from"), pcname.trimmed());
        q.Param(QStringLiteral("rqs"), rqs);
        q.Param(QStringLiteral("held"), kHeld);
    };
    TADOQuery q(Conn());
    // Read before the update, which takes the lines out of the held state this filter relies on.
    // The card comes from the first line, not from the gd row.
    q.SetSQL(QStringLiteral("select hyk from cp where gqsj=:gqsj and pcname=:from and rqs=:rqs and qr=:held order by sx limit 1"));
    bindLines(q);
    q.Open();
    r.hyk = q.IsEmpty() ? QString() : q[QStringLiteral("hyk")].AsString().trimmed();
    for (const char *table : {"cp", "cpzfsm"}) {
        TADOQuery u(Conn());
        // gqsj stays on the lines; NextSuspendTime ignores it once they are no longer held, and a
        // new parking overwrites it.
        u.SetSQL(QStringLiteral("update %1 set qr=:qr,pcname=:pcname where gqsj=:gqsj and pcname=:from and rqs=:rqs and qr=:held")
                     .arg(QLatin1String(table)));
        u.Param(QStringLiteral("qr"), kOpen);
        u.Param(QStringLiteral("pcname"), Till());
        bindLines(u);
        u.ExecSQL();
    }
    if (Session().SyncMode == 1 || Session().SyncMode == 3) {
        QueueRow(QStringLiteral("cp"), QStringLiteral("删除"), TimeText(at));
        QueueRow(QStringLiteral("cpzfsm"), QStringLiteral("删除"), TimeText(at));
        // keyed by the held bill's suspend time like its lines: an empty key
        // would name every held bill of the store
        QueueRow(QStringLiteral("gd"), QStringLiteral("删除"), TimeText(at));
    }
    tx.Commit();
    r.resumed = true;
    // Set after the commit, so a failed resume leaves the session as it was. Only the table label
    // is redrawn here, not the member panel.
    Session().CurrentTable = r.th;
    Session().MemberCardNo = r.hyk;
    screen::SetMainLabel("tableNumber", Session().CurrentTable);
    AfterQueue();
    return r;
}

QString ParkErrorText(const QString &error) {
    return QStringLiteral("挂单时发生错误！请重新操作...\r\n错误原因:") + error.trimmed();
}

QString SummaryErrorText(const QString &error) {
    return QStringLiteral("挂单发生错误！请重新操作...\r\n错误原因:") + error.trimmed();
}

QString TakenByOtherText() { return QStringLiteral("该账单已被其他收银机解挂。"); }

}  // namespace suspend
