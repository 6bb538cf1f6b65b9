#include "checkout/CardJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QUuid>
#include <optional>

#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"

namespace cardjournal {
namespace {

const QString kPayment = QStringLiteral("消费");

QString Stamp() { return qclock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// The change of one card's balance and points for entry `e`, by the
// statements every member change uses (on a brand's database, its card
// functions: a store's login reaches the cards of its sibling stores only
// through them, and never another brand's; each change names its bill or
// recharge and the database writes it down). A payment (`today` given) needs
// the card to cover it and to be enabled and valid that day. Inside the
// caller's transaction; the new balance. Throws memberdb::CardNotChanged when
// no card changed.
double ChangeCard(TADOConnection *remote, const Entry &e, const QString &today) {
    const bool brand = memberdb::InternetForm();
    const QString kh = e.kh.trimmed();
    if (e.xz == kExchange) {
        // the exchange's number is its key, by which the brand's database can give it back
        const std::optional<double> points = memberdb::SpendPoints(remote, kh, -e.jf, true, {e.key, e.key, 0});
        if (!points) throw memberdb::CardNotChanged(QStringLiteral("会员卡") + kh + QStringLiteral("的积分不够兑换"));
        return *points;
    }
    if (!memberdb::CardFunctions(remote)) {
        const double after = today.isNull() ? memberdb::ChangeBalance(remote, kh, fen::Round(e.je), brand)
                                            : memberdb::PayFromCard(remote, kh, -fen::Round(e.je), brand, today, {});
        if (!fen::IsZero(e.jf)) memberdb::ChangePoints(remote, kh, e.jf, brand);
        return after;
    }
    const memberdb::Purpose p{e.xz == kPayment ? e.dh : e.key, e.key, e.bill};
    if (e.xz != kPayment) return memberdb::Recharge(remote, kh, fen::Round(e.je), brand, p);
    std::optional<double> after;
    if (e.je < 0) after = memberdb::PayFromCard(remote, kh, -fen::Round(e.je), brand, today, p);
    // a bill earns points; lines summing below zero earn none
    if (e.jf > 0) memberdb::EarnPoints(remote, kh, e.jf, brand, p);
    return after ? *after : memberdb::ReadCard(kh, true).je;
}

// The reversal of `e`'s own figures on a database without the card functions.
void ReverseCard(TADOConnection *remote, const QString &kh, double je, double jf) {
    const bool brand = memberdb::InternetForm();
    memberdb::ChangeBalance(remote, kh, fen::Round(-je), brand);
    if (!fen::IsZero(jf)) memberdb::ChangePoints(remote, kh, -jf, brand);
}

// Takes the payment row of bill `dh` off (or over, with `newDh`) on the member database.
void MoveTwin(TADOConnection *remote, const QString &kh, const QString &dh, const QString &till, const QString *newDh) {
    TADOQuery q(remote);
    const QString row = QStringLiteral(
        "(select ctid from hykjl where dh=:dh and kh=:kh and xz=:xz and pcname=:pcname order by sj desc limit 1)");
    q.SetSQL(newDh ? QStringLiteral("update hykjl set dh=:newdh where ctid=") + row
                   : QStringLiteral("delete from hykjl where ctid=") + row);
    q.Param(QStringLiteral("dh"), dh);
    q.Param(QStringLiteral("kh"), kh);
    q.Param(QStringLiteral("xz"), kPayment);
    q.Param(QStringLiteral("pcname"), till);
    if (newDh) q.Param(QStringLiteral("newdh"), *newDh);
    q.ExecSQL();
}

}  // namespace

QString NewKey() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

namespace {
// The keys of this run that may stand pending on the member database, and
// whether an earlier run may have left some there (all on the user-interface thread).
QSet<QString> &Unsettled() {
    static QSet<QString> keys;
    return keys;
}
bool g_earlierRun = true;  // until a settling pass ran to its end
void Track(const QString &key) { Unsettled().insert(key); }
void Untrack(const QString &key) { Unsettled().remove(key); }
}  // namespace

bool MayHoldPending() { return g_earlierRun || !Unsettled().isEmpty(); }

void Settled(const QStringList &stillPending) {
    Unsettled() = QSet<QString>(stillPending.begin(), stillPending.end());
    g_earlierRun = false;
}

void AskAgain() { g_earlierRun = true; }

void Ensure(TADOConnection *conn) {
    static QMutex lock;
    static QSet<QString> ready;
    const QString name = conn->Name() + QLatin1Char('|') + conn->ConnectionString;
    {
        QMutexLocker l(&lock);
        if (ready.contains(name)) return;
    }
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select to_regclass('hykls') is not null as there"));
    q.Open();
    if (!q["there"].AsBoolean()) {
        try {
            conn->Execute(QString::fromLatin1(memberdb::kJournalTable));
            conn->Execute(QString::fromLatin1(memberdb::kJournalIndex));
        } catch (const EDatabaseError &) {
            // another till created it at the same moment
            TADOQuery again(conn);
            again.SetSQL(QStringLiteral("select to_regclass('hykls') is not null as there"));
            again.Open();
            if (!again["there"].AsBoolean()) throw;
        }
    }
    QMutexLocker l(&lock);
    ready.insert(name);
}

// One journal row: the change's key, kind, card, figures and bill, in state `zt`.
// The keys of the journal rows in `pending` whose bill or recharge stands in
// the local database (its own journal row is there), in one read.
static QSet<QString> StandingHere(TADOConnection *local, TADOQuery &pending) {
    QStringList keys;
    for (pending.First(); !pending.Eof(); pending.Next()) keys << pending["jkey"].AsString().trimmed();
    TADOQuery here(local);
    here.SetSQL(QStringLiteral("select jkey from hykls where jkey in (:keys)"));
    here.Param(QStringLiteral("keys"), keys);
    here.Open();
    QSet<QString> standing;
    for (here.First(); !here.Eof(); here.Next()) standing.insert(here["jkey"].AsString().trimmed());
    return standing;
}

// With `once`, a key already there is left as it is: false then.
static bool WriteEntry(TADOConnection *conn, const Entry &e, const QString &zt, const QString &till,
                       const QString &store, bool once = false) {
    TADOQuery q(conn);
    q.SetSQL(
        QStringLiteral(
            "insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
            "(:jkey,:xz,:kh,round(cast(:je as numeric),2),round(cast(:jf as numeric),2),:dh,:zt,:pcname,:fdid,:sj)") +
        (once ? QStringLiteral(" on conflict (jkey) do nothing") : QString()));
    q.Param(QStringLiteral("jkey"), e.key);
    q.Param(QStringLiteral("xz"), e.xz);
    q.Param(QStringLiteral("kh"), e.kh.trimmed());
    q.Param(QStringLiteral("je"), fen::Round(e.je));
    q.Param(QStringLiteral("jf"), e.jf);
    q.Param(QStringLiteral("dh"), e.dh.trimmed());
    q.Param(QStringLiteral("zt"), zt);
    q.Param(QStringLiteral("pcname"), till.trimmed());
    q.Param(QStringLiteral("fdid"), store.trimmed());
    q.Param(QStringLiteral("sj"), Stamp());
    return q.ExecSQL() > 0;
}

double Apply(TADOConnection *remote, const Entry &e, const QString &today, const memberdb::Movement *twin) {
    // pending there from its first statement until marked done or given back
    Track(e.key);
    double after = 0;
    std::optional<DbTransaction> tx;
    try {
        try {
            Ensure(remote);
            tx.emplace(remote);
            WriteEntry(remote, e, kPending, Session().TillName, Session().StoreId);
            after = ChangeCard(remote, e, e.je < 0 ? today.trimmed() : QString());
            if (twin) {
                memberdb::Movement m = *twin;
                m.czkye = after;
                m.czkqe = fen::Round(after - e.je);
                memberdb::InsertMovement(remote, m);
            }
        } catch (const EUnreachable &gone) {
            // no commit was sent: the transaction ended with its session
            Untrack(e.key);
            throw NotMade(gone);
        }
        tx->Commit();
    } catch (const memberdb::CardNotChanged &) {
        Untrack(e.key);  // rolled back: nothing stands there
        throw memberdb::CardNotChanged(QStringLiteral("会员卡") + e.kh.trimmed() + QStringLiteral("没有变动"));
    }
    return after;
}

bool Taken(TADOConnection *remote, const QString &key) {
    TADOQuery q(remote);
    q.SetSQL(QStringLiteral("select 1 from hykls where jkey=:k"));
    q.Param(QStringLiteral("k"), key);
    q.Open();
    return !q.IsEmpty();
}

void Keep(TADOConnection *local, const Entry &e, const QString &till, const QString &store) {
    WriteEntry(local, e, kDone, till, store);
}

bool GiveBack(TADOConnection *remote, const QString &key) {
    Ensure(remote);
    DbTransaction tx(remote);
    TADOQuery mark(remote);
    mark.SetSQL(QStringLiteral(
        "update hykls set zt=:returned,clsj=:now where jkey=:k and zt=:pending returning xz,kh,dh,pcname,je,jf"));
    mark.Param(QStringLiteral("returned"), kReturned);
    mark.Param(QStringLiteral("now"), Stamp());
    mark.Param(QStringLiteral("k"), key);
    mark.Param(QStringLiteral("pending"), kPending);
    mark.Open();
    if (mark.IsEmpty()) {
        Untrack(key);
        return false;
    }
    const QString xz = mark["xz"].AsString().trimmed(), kh = mark["kh"].AsString().trimmed();
    const QString dh = mark["dh"].AsString().trimmed(), till = mark["pcname"].AsString().trimmed();
    const double je = mark["je"].AsFloat(), jf = mark["jf"].AsFloat();
    const bool payment = je < 0;
    // the reversal of the change made under the key (on a brand's database, as
    // that database wrote it down); a recharge goes back only while the balance covers it
    try {
        if (memberdb::CardFunctions(remote)) memberdb::UndoChange(remote, key);
        else ReverseCard(remote, kh, je, jf);
    } catch (const memberdb::CardNotChanged &) {
        throw memberdb::CardNotChanged(QStringLiteral("会员卡") + kh +
                                       QStringLiteral("的变动没有退回（余额不够或卡已不在）"));
    }
    if (xz == kPayment && payment && !dh.isEmpty()) MoveTwin(remote, kh, dh, till, nullptr);
    tx.Commit();
    Untrack(key);
    return true;
}

// Settles pending keys `keys` on `conn` (either database) as `zt`; the rows marked.
static int MarkOwed(TADOConnection *conn, const QStringList &keys, const QString &zt) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("update hykls set zt=:zt,clsj=:now where jkey in (:keys) and zt=:pending"));
    q.Param(QStringLiteral("zt"), zt);
    q.Param(QStringLiteral("now"), Stamp());
    q.Param(QStringLiteral("keys"), keys);
    q.Param(QStringLiteral("pending"), kPending);
    return q.ExecSQL();
}

void MarkDone(TADOConnection *remote, const QString &key) {
    MarkOwed(remote, {key}, kDone);
    Untrack(key);
}

void Owe(TADOConnection *local, const Entry &e, const QString &till, const QString &store) {
    WriteEntry(local, e, kPending, till, store);
}

QVector<Entry> Owed(TADOConnection *local, const QString &till, const QString &store) {
    TADOQuery q(local);
    q.SetSQL(
        QStringLiteral("select jkey,xz,kh,dh,je,jf from hykls where zt=:pending and pcname=:pcname and fdid=:fdid "
                       "and xz in (:refund,:reverse) order by sj,jkey"));
    q.Param(QStringLiteral("pending"), kPending);
    q.Param(QStringLiteral("pcname"), till.trimmed());
    q.Param(QStringLiteral("fdid"), store.trimmed());
    q.Param(QStringLiteral("refund"), kRefund);
    q.Param(QStringLiteral("reverse"), kReverse);
    q.Open();
    QVector<Entry> out;
    for (q.First(); !q.Eof(); q.Next())
        out.append({q["jkey"].AsString().trimmed(), q["xz"].AsString().trimmed(), q["kh"].AsString().trimmed(),
                    q["dh"].AsString().trimmed(), q["je"].AsFloat(), q["jf"].AsFloat(), 0});
    return out;
}

std::function<void(Moment)> &OnMoment() {
    static std::function<void(Moment)> hook;
    return hook;
}

void Reached(Moment m) {
    if (OnMoment()) OnMoment()(m);
}

double PayOwed(TADOConnection *local, TADOConnection *remote, const Entry &e) {
    Reached(Moment::BeforeCardCalls);
    Ensure(remote);
    const bool brand = memberdb::InternetForm();
    const QString kh = e.kh.trimmed();
    const memberdb::Purpose bill{e.dh.trimmed(), e.key, 0};
    double taken = -1;
    {
        DbTransaction tx(remote);
        // the key there once: a try after one that committed finds it and changes nothing
        if (WriteEntry(remote, e, kDone, Session().TillName, Session().StoreId, true)) {
            taken = 0;
            const double points = -e.jf;
            if (points > 0 && e.xz == kRefund) {
                // a refund's points stop at zero
                taken = memberdb::TakeBackRefundPoints(remote, kh, points, brand, bill);
            } else if (points > 0) {
                // a reverse checkout's go below it
                memberdb::TakeBackPoints(remote, kh, points, brand, bill);
                taken = points;
            }
            Reached(Moment::BetweenCardCalls);
            if (fen::Greater(e.je, 0)) memberdb::RefundToCard(remote, kh, fen::Round(e.je), brand, bill);
        }
        tx.Commit();
    }
    Reached(Moment::RemoteCommitted);
    MarkOwed(local, {e.key}, kDone);
    return taken;
}

void PayOwedAll(TADOConnection *local, TADOConnection *remote, const QVector<Entry> &owed) {
    if (owed.isEmpty()) return;
    if (!memberdb::CardFunctions(remote)) {
        for (const Entry &e : owed) PayOwed(local, remote, e);
        return;
    }
    Reached(Moment::BeforeCardCalls);
    Ensure(remote);
    QJsonArray rows;
    QStringList keys;
    for (int i = 0; i < owed.size(); ++i) {
        const Entry &e = owed[i];
        rows.append(QJsonObject{{QStringLiteral("i"), i},
                                {QStringLiteral("jkey"), e.key},
                                {QStringLiteral("xz"), e.xz},
                                {QStringLiteral("kh"), e.kh.trimmed()},
                                {QStringLiteral("dh"), e.dh.trimmed()},
                                {QStringLiteral("je"), fen::Round(e.je)},
                                {QStringLiteral("jf"), e.jf}});
        keys << e.key;
    }
    const QString json = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    const QString recordset = QStringLiteral(
        "json_to_recordset(cast(%1 as json)) as v(i integer,jkey text,xz text,kh text,dh text,je numeric,jf numeric)");
    {
        DbTransaction tx(remote);
        // the keys there once: those a try before this one committed change nothing
        TADOQuery ins(remote);
        ins.SetSQL(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) "
                                  "select v.jkey,v.xz,v.kh,round(v.je,2),round(v.jf,2),v.dh,cast(:zt as text),cast(:pcname as text),"
                                  "cast(:fdid as text),cast(:sj as timestamp) from ") +
                   recordset.arg(QStringLiteral(":rows")) +
                   QStringLiteral(" order by v.i on conflict (jkey) do nothing returning jkey"));
        ins.Param(QStringLiteral("zt"), kDone);
        ins.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
        ins.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
        ins.Param(QStringLiteral("sj"), Stamp());
        ins.Param(QStringLiteral("rows"), json);
        ins.Open();
        QStringList fresh;
        for (ins.First(); !ins.Eof(); ins.Next()) fresh << ins["jkey"].AsString().trimmed();
        if (!fresh.isEmpty()) {
            // in order, each its points before its money, as PayOwed: a
            // refund's points stop at zero, a reverse checkout's go below it
            TADOQuery calls(remote);
            calls.SetSQL(
                QStringLiteral(
                    "select v.kh,v.jf,v.je,case when v.jf<0 then (select o_taken from quilla_card_points_back("
                    ":ppid,:fdid,:till,v.kh,v.dh,v.jkey,cast(-v.jf as double precision),v.xz=:refund)) end as taken,"
                    "case when round(v.je,2)>0 then quilla_card_refund(:ppid2,:fdid2,:till2,v.kh,v.dh,v.jkey,round(v.je,2)) "
                    "end as given from ") +
                recordset.arg(QStringLiteral(":rows")) + QStringLiteral(" where v.jkey in (:fresh) order by v.i"));
            for (const char *n : {"", "2"}) {
                calls.Param(QStringLiteral("ppid") + QLatin1String(n), memberdb::Brand());
                calls.Param(QStringLiteral("fdid") + QLatin1String(n), Session().StoreId.trimmed());
                calls.Param(QStringLiteral("till") + QLatin1String(n), Session().TillName.trimmed());
            }
            calls.Param(QStringLiteral("refund"), kRefund);
            calls.Param(QStringLiteral("rows"), json);
            calls.Param(QStringLiteral("fresh"), fresh);
            calls.Open();
            for (calls.First(); !calls.Eof(); calls.Next()) {
                const bool points = calls["jf"].AsFloat() < 0, money = fen::Greater(calls["je"].AsFloat(), 0);
                if ((points && calls["taken"].IsNull()) || (money && calls["given"].IsNull()))
                    throw memberdb::CardNotChanged(QStringLiteral("会员卡") + calls["kh"].AsString().trimmed() +
                                                   QStringLiteral("没有变动"));
            }
        }
        tx.Commit();
    }
    Reached(Moment::RemoteCommitted);
    MarkOwed(local, keys, kDone);
}

void MarkRefused(TADOConnection *local, const QString &key) { MarkOwed(local, {key}, kRefused); }

bool IsRefusal(const EDatabaseError &e) {
    // data exceptions, integrity and rule violations, rights, a function's own
    // exceptions, a card that is only a store's copy there
    for (const char *cls : {"22", "23", "42", "P0", "QC"})
        if (e.sqlState.startsWith(QLatin1String(cls))) return true;
    return false;
}

double TakeOver(TADOConnection *remote, TADOConnection *local, const QString &till, const QString &store,
                const QString &kh, double amount, const QString &dh, const QString &newKey, double jf, double bill,
                const QString &today) {
    Ensure(remote);
    TADOQuery c(remote);
    c.SetSQL(QStringLiteral(
        "select jkey,jf,dh from hykls where zt=:pending and pcname=:pcname and fdid=:fdid and kh=:kh and xz=:xz "
        "and je=-round(cast(:je as numeric),2) order by sj,jkey"));
    c.Param(QStringLiteral("pending"), kPending);
    c.Param(QStringLiteral("pcname"), till.trimmed());
    c.Param(QStringLiteral("fdid"), store.trimmed());
    c.Param(QStringLiteral("kh"), kh.trimmed());
    c.Param(QStringLiteral("xz"), kPayment);
    c.Param(QStringLiteral("je"), fen::Round(amount));
    c.Open();
    if (c.IsEmpty()) return -1;
    // keys whose bill stands here are no candidates
    const QSet<QString> standing = StandingHere(local, c);
    for (c.First(); !c.Eof(); c.Next()) {
        const QString old = c["jkey"].AsString().trimmed();
        if (standing.contains(old)) continue;
        const QString oldDh = c["dh"].AsString().trimmed();
        Track(newKey);
        DbTransaction tx(remote);
        TADOQuery take(remote);
        take.SetSQL(
            QStringLiteral("update hykls set jkey=:new,dh=:dh,jf=round(cast(:jf as numeric),2),sj=:now "
                           "where jkey=:old and zt=:pending returning jf"));
        take.Param(QStringLiteral("new"), newKey);
        take.Param(QStringLiteral("dh"), dh.trimmed());
        take.Param(QStringLiteral("jf"), jf);
        take.Param(QStringLiteral("now"), Stamp());
        take.Param(QStringLiteral("old"), old);
        take.Param(QStringLiteral("pending"), kPending);
        take.Open();
        if (take.IsEmpty()) continue;
        double after = 0;
        try {
            if (memberdb::CardFunctions(remote)) {
                // the brand's database takes the old change back and this bill's anew
                memberdb::UndoChange(remote, old);
                after = ChangeCard(remote, Entry{newKey, kPayment, kh.trimmed(), dh.trimmed(), -fen::Round(amount), jf, bill},
                                   today);
            } else {
                // the points of the new bill instead of the old one's; the balance stays
                const bool brand = memberdb::InternetForm();
                const double points = jf - c["jf"].AsFloat();
                if (!fen::IsZero(points)) memberdb::ChangePoints(remote, kh.trimmed(), points, brand);
                after = memberdb::ChangeBalance(remote, kh.trimmed(), 0, brand);
            }
        } catch (const memberdb::CardNotChanged &) {
            throw memberdb::CardNotChanged(QStringLiteral("找不到会员卡") + kh.trimmed());
        }
        const QString newDh = dh.trimmed();
        MoveTwin(remote, kh.trimmed(), oldDh, till.trimmed(), &newDh);
        tx.Commit();
        Untrack(old);  // pending there now under the bill's own key
        return after;
    }
    return -1;
}

Outcome Reconcile(TADOConnection *local, TADOConnection *remote, const QString &till, const QString &store) {
    Outcome out;
    Ensure(remote);
    TADOQuery p(remote);
    p.SetSQL(QStringLiteral(
        "select jkey,xz,kh,dh,je,jf from hykls where zt=:pending and pcname=:pcname and fdid=:fdid order by sj,jkey"));
    p.Param(QStringLiteral("pending"), kPending);
    p.Param(QStringLiteral("pcname"), till.trimmed());
    p.Param(QStringLiteral("fdid"), store.trimmed());
    p.Open();
    if (p.IsEmpty()) return out;
    const QSet<QString> standing = StandingHere(local, p);
    QStringList done;
    for (p.First(); !p.Eof(); p.Next()) {
        const QString key = p["jkey"].AsString().trimmed();
        if (standing.contains(key)) {
            done << key;
            continue;
        }
        const Entry e{key, p["xz"].AsString().trimmed(), p["kh"].AsString().trimmed(), p["dh"].AsString().trimmed(),
                      p["je"].AsFloat(), p["jf"].AsFloat(), 0};
        // a give-back the member database refuses stays on the card: marked so there, not tried again
        auto refuse = [&](const QString &reason) {
            qWarning("card journal %s: the member database refused to give it back (%s)", qPrintable(key),
                     qPrintable(reason));
            try {
                if (MarkOwed(remote, {key}, kRefused) > 0) out.refused.append({e, reason});
            } catch (const std::exception &ex) {
                qWarning("card journal %s: not marked refused (%s)", qPrintable(key), ex.what());
                out.failed << key;
            }
        };
        try {
            if (GiveBack(remote, key)) {
                ++out.givenBack;
                out.returned << QStringList{e.kh, e.dh, FloatToStr(-fen::Round(e.je))}.join(QLatin1Char('|'));
            }
        } catch (const memberdb::CardNotChanged &ex) {
            refuse(ex.Message());
        } catch (const EDatabaseError &ex) {
            if (IsRefusal(ex)) {
                refuse(memberdb::RefusalText(ex, e.kh));
            } else {
                qWarning("card journal %s: not settled (%s)", qPrintable(key), ex.what());
                out.failed << key;
            }
        } catch (const std::exception &ex) {
            qWarning("card journal %s: not settled (%s)", qPrintable(key), ex.what());
            out.failed << key;
        }
    }
    // the keys whose bill, recharge or exchange stands here, in one statement
    if (!done.isEmpty()) {
        try {
            out.completed = MarkOwed(remote, done, kDone);
        } catch (const std::exception &ex) {
            qWarning("card journal: %lld keys not marked done (%s)", static_cast<long long>(done.size()), ex.what());
            out.failed << done;
        }
    }
    return out;
}

}  // namespace cardjournal
