/*
 * Looks up and judges member cards, ties them to the open order, reads their profile and history,
 * and books a card's part of a bill. Cards live either in the till's own database (dm->conn) or on
 * a separate member database, and most functions branch on whether memberdb::Connection() is
 * dm->conn. At checkout a CardBooking goes through BeforeCommit inside the bill's transaction,
 * then Committed or CommitFailed once that transaction's fate is known. With a separate database,
 * one journal key ties the change there to the bill here, and SettleCardJournal later reconciles
 * keys left pending and pays owed refunds. What cannot be squared goes to hykcy as a disagreement,
 * written by RecordDisagreement and closed when a later step resolves it.
 */
#include "checkout/MemberStore.h"

#include "checkout/CardJournal.h"

#include <QSet>

#include "access/Password.h"
#include "data/OpenOrderFilter.h"

#include "data/DataModules.h"
#include "data/MemberLink.h"
#include "data/TillSession.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "platform/ado/LinkGone.h"
#include "shared/Gbk.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

// One set of hooks for the whole program, built at the first call, so code running during static
// initialisation elsewhere can already fill it. The reference stays valid until the program exits.
MemberWindowHooks &MemberWindows() {
    static MemberWindowHooks hooks;
    return hooks;
}

namespace members {
namespace {

const QString kOpen = QStringLiteral("未落单");
// AttachCard writes this text into cp.zkcz and DetachFromOpenOrder looks for it there. It is
// stored data, so with a changed wording the lines already marked would no longer be released from
// their card.
const QString kMemberDiscount = QStringLiteral("会员折扣");

// Text that is no number counts as 0, so an amount field left empty adds nothing instead of
// raising an error.
double Num(const QString &t) { return StrToFloatDef(t.trimmed(), 0); }

}  // namespace

// ---------------------------------------------------------------- lookup

QString ExpiredText(const QString &drqs) {
    // The date is cut by position: "20240315" gives 2024, 03 and 15. A text shorter than two
    // characters leaves the day out.
    const QString d = drqs.trimmed();
    return QStringLiteral("该会员卡到日日期是：") + d.left(4) + QStringLiteral("年") + d.mid(4, 2) + QStringLiteral("月") +
           (d.size() >= 2 ? d.right(2) : QString()) + QStringLiteral("日") + QStringLiteral("；已过期。");
}

// The ban is tested before the date, so a card that is both disabled and expired is reported as
// disabled. The card number is set first and is therefore present in each of the three outcomes.
LookupResult Judge(const CardMatch &m, const QDate &today) {
    LookupResult r;
    r.kh = m.kh.trimmed();
    if (m.zt.trimmed() == QStringLiteral("禁用")) {
        r.kind = Found::Disabled;
        r.message = QStringLiteral("该会员卡已经被禁用！");
        return r;
    }
    const QString drqs = m.drqs.trimmed();
    // Both sides are yyyyMMdd text, where alphabetical order is date order. A card with drqs
    // 20240315 still works on that day and is expired from 20240316. An empty drqs sorts before
    // any date, so such a card counts as expired.
    if (today.toString(QStringLiteral("yyyyMMdd")) > drqs) {
        r.kind = Found::Expired;
        r.message = ExpiredText(drqs);
        return r;
    }
    r.kind = Found::Card;
    return r;
}

// Blank input returns with only a message, before any query is made. Otherwise what the member
// database offers picks one of three queries: one row per store, a single brand card, or the hyk
// table read directly. One row is judged here; several are left to the caller.
LookupResult Lookup(const QString &input, const QDate &today) {
    LookupResult r;
    const QString s = input.trimmed();
    if (s.isEmpty()) {
        r.message = QStringLiteral("请刷会员卡或输入会员卡号");
        return r;
    }
    TADOConnection *members = memberdb::Connection();
    TADOQuery q(members);
    q.Param(QStringLiteral("s"), s);
    const bool brandReads = memberdb::BrandReads(members);
    const bool perStore = brandReads && memberdb::CardMatches(members);
    if (perStore) {
        // the brand's cards, one per store, this store's first
        q.Add(QStringLiteral("select kh,zt,drqs,name,cw,cast(je as text) as je,fd,own from quilla_card_matches(:s)"));
    } else if (brandReads) {
        // a brand's database from before: its one card
        q.Add(QStringLiteral("select kh,zt,drqs from quilla_card_find(:s)"));
    } else {
        // With limit 1 this query gives at most one row, so Found::Choose cannot come from this
        // branch even when a phone number belongs to several cards.
        const QString brand = memberdb::BrandFilter(q, memberdb::InternetForm());
        // the exact card number first, then the lowest card number of a phone match
        q.Add(QStringLiteral("select kh,zt,drqs from hyk where (kh=:s or dh1=:s or dh2=:s)") + brand +
              QStringLiteral(" order by (kh=:s) desc, kh asc limit 1"));
    }
    q.Open();
    if (q.IsEmpty()) {
        r.kind = Found::None;
        return r;
    }
    QVector<CardMatch> found;
    for (q.First(); !q.Eof(); q.Next()) {
        CardMatch m;
        auto t = [&](const char *f) { return q[QLatin1String(f)].AsString().trimmed(); };
        m.kh = t("kh");
        m.zt = t("zt");
        m.drqs = t("drqs");
        // Only the per-store query selects name, cw, je, fd and own; the other two return just kh,
        // zt and drqs, so these fields must not be read for them.
        if (perStore) {
            m.name = t("name");
            m.cw = t("cw");
            // The balance arrives as text, is parsed by Num and rounded to the fen before it is
            // turned back into text for display.
            m.je = FloatToStr(fen::Round(Num(t("je"))));
            m.own = q[QStringLiteral("own")].AsBoolean();
            // this store by the name it goes by here
            const QString here = Session().StoreName.trimmed();
            // A match of this store is labelled with the session's store name; when that is blank,
            // the name from the database is used instead.
            m.store = m.own && !here.isEmpty() ? here : t("fd");
        }
        found << m;
    }
    // The matches go back unjudged, so a disabled or expired card can be among them. Whoever
    // handles the choice has to run Judge on the chosen card before using it.
    if (found.size() > 1) {
        r.kind = Found::Choose;
        r.matches = found;
        return r;
    }
    return Judge(found.first(), today);
}

// A refusal text is filled in only when the member database declines to check at all. For a
// plainly wrong password opens is false and refusal stays empty, which lets the caller tell the
// two apart.
PasswordCheck CheckCardPassword(const memberdb::Card &card, const QString &plain) {
    PasswordCheck r;
    // the brand's database checks it there: the stored password never comes here
    TADOConnection *members = memberdb::Connection();
    if (members != dm->conn && memberdb::PasswordChecks(members)) {
        const memberdb::PasswordAnswer a = memberdb::AskPassword(members, card.kh, plain);
        r.opens = a.kind == memberdb::PasswordAnswer::Opens;
        if (a.kind == memberdb::PasswordAnswer::Refused) r.refusal = memberdb::RefusedPasswordText(a.waitSeconds);
        return r;
    }
    r.opens = CardPasswordMatches(card, plain);
    return r;
}

bool CardPasswordMatches(const memberdb::Card &card, const QString &plain) {
    TADOConnection *members = memberdb::Connection();
    // This function and CheckCardPassword call each other. They do not loop because both test the
    // same condition: when it holds, CheckCardPassword asks the member database and returns
    // without coming back here.
    if (members != dm->conn && memberdb::PasswordChecks(members)) return CheckCardPassword(card, plain).opens;
    if (!password::Verify(card.password, plain)) return false;
    // A password still stored unhashed is replaced by its hash once the right one was typed. The
    // condition password=:old makes the update touch nothing if the stored value was changed in
    // the meantime, so a new password is not overwritten by the old one's hash.
    if (!password::IsHashed(card.password)) {
        try {
            TADOQuery q(memberdb::Connection());
            q.Param(QStringLiteral("h"), password::Hash(plain));
            q.Param(QStringLiteral("kh"), card.kh.trimmed());
            q.Param(QStringLiteral("old"), card.password);
            q.Add(QStringLiteral("update hyk set password=:h where kh=:kh and password=:old") +
                  memberdb::BrandFilter(q, memberdb::InternetForm()));
            q.ExecSQL();
            // The changed card row is queued for sync only when the cards are not in the internet
            // form and the sync mode queues member money changes.
            if (!memberdb::InternetForm() && dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::MemberMoney))
                dataqueue::Insert(dm->conn, Session().TillName, QStringLiteral("hyk"), QStringLiteral("修改"), card.kh.trimmed(),
                                  QString(), qclock::Now());
        } catch (const std::exception &e) {
            // the answer was right; the row is hashed at a later answer
            qWarning("member card %s: password not stored hashed (%s)", qPrintable(card.kh), e.what());
        }
    }
    return true;
}

// Blank input is kept as empty text and not as the hash of an empty text. The text is trimmed
// before hashing, so spaces around a new password do not become part of it.
QString StoredCardPassword(const QString &plain) {
    const QString p = plain.trimmed();
    return p.isEmpty() ? QString() : password::Hash(p);
}

// The card goes on the session before the lines are marked. A failed update is only logged, so the
// cashier keeps the card even when cp could not be written.
void AttachCard(const QString &kh) {
    Session().MemberCardNo = kh.trimmed();
    try {
        TADOQuery q(dm->conn);
        // The filter's text comes with its own placeholders, which openorder::Bind fills below.
        // The two belong together: the text without the Bind call would run with unset parameters.
        q.SetSQL(QStringLiteral("update cp set hyk=:hyk,zkcz=:zkcz where %1").arg(QLatin1String(openorder::kFilter)));
        q.Param(QStringLiteral("hyk"), kh.trimmed());
        q.Param(QStringLiteral("zkcz"), kMemberDiscount);
        openorder::Bind(q);
        q.ExecSQL();
    } catch (const EDatabaseError &e) {
        // the card stays on the session; the next figures refresh prices by it
        qWarning("member card: open lines not marked with card %s (%s)", qPrintable(kh.trimmed()), e.what());
    }
}

// Takes the card off the lines of one till and date that are not placed yet. Only lines marked
// 会员折扣 fall back to 零售价; a line carrying another zkcz value keeps it, so a different discount
// survives the removal of the card. A database error is logged and not passed on.
void DetachFromOpenOrder(const QString &till, const QString &date) {
    try {
        DbTransaction tx(dm->conn);
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("update cp set hyk=:hyk, zkcz=case when zkcz=:member then :retail else zkcz end "
                                "where qr=:qr and pcname=:pcname and rqs=:rqs"));
        q.Param(QStringLiteral("hyk"), QString());
        q.Param(QStringLiteral("member"), kMemberDiscount);
        q.Param(QStringLiteral("retail"), QStringLiteral("零售价"));
        q.Param(QStringLiteral("qr"), kOpen);
        q.Param(QStringLiteral("pcname"), till);
        q.Param(QStringLiteral("rqs"), date);
        q.ExecSQL();
        tx.Commit();
    } catch (const EDatabaseError &e) {
        qWarning("member card: open lines of %s not released from their card (%s)", qPrintable(till.trimmed()), e.what());
    }
}

// The session's card is cleared before the member panel is refreshed, since the panel is emptied
// by finding no card. DetachFromOpenOrder keeps database errors to itself, so the panel is
// refreshed even when the lines could not be released.
void DetachMemberCard() {
    Session().MemberCardNo.clear();
    DetachFromOpenOrder(Session().TillName, Session().BusinessDate.trimmed());
    ShowMemberInfo();  // an empty card clears and hides the member panel
}

// ---------------------------------------------------------------- viewer

QString DateText(const QString &yyyymmdd) {
    const QString d = yyyymmdd.trimmed();
    if (d.isEmpty()) return QString();  // a card with no such date
    return d.left(4) + QStringLiteral("年") + d.mid(4, 2) + QStringLiteral("月") + d.right(2) + QStringLiteral("日");
}

QString BirthdayText(const QString &srcn, const QString &sry, const QString &srr) {
    // A blank part and "00" both count as not given. Month 05 and day 12 come out as "05月12日"
    // after the srcn text; if either is missing the whole birthday is "---". A blank srcn alone
    // does not suppress it.
    const auto none = [](const QString &v) { return v.trimmed().isEmpty() || v.trimmed() == QLatin1String("00"); };
    if (none(sry) || none(srr)) return QStringLiteral("---");
    return srcn.trimmed() + QLatin1Char(' ') + sry.trimmed() + QStringLiteral("月") + srr.trimmed() + QStringLiteral("日");
}

// An unknown card gives back an untouched Profile, so an empty kh is the sign that nothing was
// found.
Profile ReadProfile(const QString &kh) {
    Profile p;
    const memberdb::Card c = memberdb::ReadCard(kh);
    if (!c.found) return p;
    p.kh = c.kh;
    p.name = c.name;
    p.cw = c.cw;
    p.phones = c.dh1 + QStringLiteral("  ") + c.dh2;
    p.je = c.jeText;
    p.jf = c.jfText;
    p.level = c.hydj;
    p.rate = memberdb::LevelRate(c.hydj);
    p.birthday = BirthdayText(c.srcn, c.sry, c.srr);
    p.sex = c.sex;
    p.opened = DateText(c.kkrq);
    p.expires = DateText(c.drqs);
    return p;
}

namespace {
// The rows of `table` (hykjl, jfdhjl) of card `kh` between two dates: this
// database's and, with the brand's cards, those the brand's other stores
// have on its database (read through `brandRead`), in time order. This
// store's own are all here, sent or not.
void OpenCardLog(TADOQuery &q, const QString &table, const QString &brandRead, const QString &kh, const QDate &from,
                 const QDate &to) {
    const QString first = from.toString(QStringLiteral("yyyyMMdd")), last = to.toString(QStringLiteral("yyyyMMdd"));
    QString others;
    TADOConnection *members = memberdb::Connection();
    // One query cannot join two databases, so the other stores' rows are fetched first as a single
    // JSON text and then handed to the local query as a parameter, where they are unpacked and
    // sorted together with the local rows.
    if (memberdb::BrandReads(members)) {
        TADOQuery r(members);
        // Rows of this store are left out because the local half of the union already has them and
        // union all would show them twice. "is distinct from" also keeps rows whose fdid is null,
        // which a plain <> would drop. With no rows the coalesce yields '[]' and not null, so the
        // unpacking below simply adds nothing.
        r.SetSQL(QStringLiteral("select cast(coalesce(json_agg(m order by m.sj), '[]') as text) from ") + brandRead +
                 QStringLiteral("(:kh, :rqs1, :rqs2) m where m.fdid is distinct from :fdid"));
        r.Param(QStringLiteral("kh"), kh.trimmed());
        r.Param(QStringLiteral("rqs1"), first);
        r.Param(QStringLiteral("rqs2"), last);
        r.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
        r.Open();
        others = r.Value(0, 0).toString();
    }
    const QString own =
        QStringLiteral("select * from ") + table + QStringLiteral(" where (rqs>=:rqs1 and rqs<=:rqs2) and kh=:kh");
    q.SetConnection(dm->conn);
    if (others.isEmpty()) {
        q.SetSQL(own + QStringLiteral(" order by sj ASC"));
    } else {
        // The null cast to the table's row type makes json_populate_recordset return that table's
        // columns in their order, which the union with select * needs. JSON fields the local table
        // lacks are ignored, and columns missing from the JSON become null.
        q.SetSQL(QStringLiteral("select * from (") + own +
                 QStringLiteral(" union all select * from json_populate_recordset(null::") + table +
                 QStringLiteral(", cast(:others as json))) m order by sj ASC"));
    }
    q.Param(QStringLiteral("rqs1"), first);
    q.Param(QStringLiteral("rqs2"), last);
    q.Param(QStringLiteral("kh"), kh.trimmed());
    // Bound only when the text above contains :others; the plain local query has no such
    // parameter.
    if (!others.isEmpty()) q.Param(QStringLiteral("others"), others);
    q.Open();
}
}  // namespace

// True only for a separate member database that offers the card history. OpenMovements then reads
// the movements from there alone and does not merge them with the local ones.
bool BrandHistory() {
    TADOConnection *members = memberdb::Connection();
    return members != dm->conn && memberdb::CardHistory(members);
}

void OpenMovements(TADOQuery &q, const QString &kh, const QDate &from, const QDate &to) {
    if (!BrandHistory()) {
        OpenCardLog(q, QStringLiteral("hykjl"), QStringLiteral("quilla_card_moves"), kh, from, to);
        return;
    }
    q.SetConnection(memberdb::Connection());
    // this store by the name it goes by here
    q.SetSQL(
        QStringLiteral("select case when fdid=:own and :name<>'' then cast(:name2 as text) else fd end as fd,"
                       "fdid,xz,qe as czkqe,je as czkxf,ye as czkye,jf,jfye,sj,dh,lx,pcname "
                       "from quilla_card_history(:kh,:rqs1,:rqs2) order by id"));
    q.Param(QStringLiteral("own"), Session().StoreId.trimmed());
    q.Param(QStringLiteral("name"), Session().StoreName.trimmed());
    q.Param(QStringLiteral("name2"), Session().StoreName.trimmed());
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Param(QStringLiteral("rqs1"), from.toString(QStringLiteral("yyyyMMdd")));
    q.Param(QStringLiteral("rqs2"), to.toString(QStringLiteral("yyyyMMdd")));
    q.Open();
}

void OpenExchanges(TADOQuery &q, const QString &kh, const QDate &from, const QDate &to) {
    OpenCardLog(q, QStringLiteral("jfdhjl"), QStringLiteral("quilla_card_exchanges"), kh, from, to);
}

void OpenPaymentLines(TADOQuery &q, const QString &xz, const QString &dh, const QString &fdid) {
    q.SetConnection(dm->conn);
    // a bill of another store (its number may be one of this store's too) has no lines here
    const QString store = fdid.trimmed();
    // A top-up, a movement without a bill number and a bill of another store have no lines to
    // show. The query is then left closed, so rows of a previously selected movement do not
    // remain. A blank fdid is taken as this store.
    if (xz.trimmed() == QStringLiteral("充值") || dh.trimmed().isEmpty() ||
        (!store.isEmpty() && store != Session().StoreId.trimmed())) {
        q.Close();
        return;
    }
    q.SetSQL(QStringLiteral("select * from cp where dh=:dh and taocan=:none and qr=:qr and rqs=:rqs order by sx ASC"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Param(QStringLiteral("none"), QString());
    q.Param(QStringLiteral("qr"), QStringLiteral("已落单"));
    q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    q.Open();
}

// ---------------------------------------------------------------- checkout

bool IsCardMethod(const QString &method) {
    const QString m = method.trimmed();
    return m == QStringLiteral("会员卡") || m == QStringLiteral("储值卡");
}

// For a single payment only method1 counts; whatever method2 holds is ignored. Of a split payment
// one card leg is enough.
bool CardPaymentApplies(const SaleFacts &f) {
    return f.single ? IsCardMethod(f.method1) : IsCardMethod(f.method1) || IsCardMethod(f.method2);
}

double CardAmount(const SaleFacts &f) {
    if (f.single) return IsCardMethod(f.method1) ? fen::Round(Num(f.amount1)) : 0;
    // Both legs may be card methods and are added before the one rounding. 会员卡 30.5 with 储值卡 20
    // gives 50.5, while 会员卡 30.5 with a non-card leg of 20 gives 30.5.
    double a = 0;
    if (IsCardMethod(f.method1)) a += Num(f.amount1);
    if (IsCardMethod(f.method2)) a += Num(f.amount2);
    return fen::Round(a);
}

QString BalanceText(double amount, const QString &je) {
    return QStringLiteral("账单会员卡需要支付") + FloatToStr(amount) + QStringLiteral("元，但该会员卡内余额只有") + je +
           QStringLiteral("元，不够支付！") + QStringLiteral("\r\n") + QStringLiteral("请修改支付方式，或充值后再结账。");
}

QString BalanceProblem(const memberdb::Card &card, double amount) {
    // Compared through fen::Of and not as raw doubles, where 0.1 + 0.2 is already more than 0.3. A
    // balance equal to the amount is enough; an empty result means the card covers the bill.
    if (fen::Of(card.je) < fen::Of(amount)) return BalanceText(amount, card.jeText);
    return QString();
}

// Whether the card pays and how much is fixed here once, and BeforeCommit relies on these two
// values throughout. With m_pay false the amount is 0 and the booking is about points only. The
// copy of the sale facts drops step, so the booking does not hold on to it.
CardBooking::CardBooking(const QString &card, const SaleFacts &f) : m_card(card.trimmed()), m_sale(f) {
    m_sale.step = nullptr;
    m_pay = CardPaymentApplies(f);
    m_amount = m_pay ? CardAmount(f) : 0;
}

namespace {
QString Yuan(double v) { return FloatToStr(fen::Round(v)); }

QString PointsErrorText(const QString &reason) {
    return QStringLiteral("记录会员卡积分时发生错误！\r\n错误原因:<") + reason.trimmed() + QStringLiteral(">");
}

// Points of bill `dh` at the card's rate `rate`, on `conn` (the bill's
// transaction): each point-earning line its whole yuan times the rate, the
// bill the whole yuan of their sum. Returns the bill's points.
qint64 WriteBillPoints(TADOConnection *conn, const QString &dh, qint64 rate) {
    // lines of products that earn points, their amounts rounded to the fen first
    const QString earning = QStringLiteral(
        "dh=:dh and pcname=:pcname and rqs=:rqs and not exists "
        "(select 1 from zcp where zcp.bh=cp.bh and coalesce(zcp.jffa,0)<>0)");
    // Both statements use the same condition with the same values, so the bill's sum covers
    // exactly the lines that were given points just before.
    auto bind = [&](TADOQuery &q) {
        q.Param(QStringLiteral("dh"), dh);
        q.Param(QStringLiteral("pcname"), Session().TillName);
        q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    };
    TADOQuery lines(conn);
    // Lines and bill are truncated separately, so they need not add up. At rate 2, lines of 12.60
    // and 7.50 get 24 and 14, while the bill gets trunc(20.10) * 2 = 40.
    lines.SetSQL(QStringLiteral("update cp set zdjf=trunc(round(coalesce(jg,0),2))*:rate where ") + earning);
    lines.Param(QStringLiteral("rate"), rate);
    bind(lines);
    lines.ExecSQL();
    TADOQuery sum(conn);
    sum.SetSQL(QStringLiteral("select trunc(round(coalesce(sum(jg),0),2)) as yuan from cp where ") + earning);
    bind(sum);
    sum.Open();
    const qint64 points = static_cast<qint64>(sum["yuan"].AsFloat()) * rate;
    TADOQuery bill(conn);
    // The bill's row in yy must already be written on this connection, otherwise the update
    // matches nothing. It also runs for 0 points, which replaces a figure left by an earlier
    // booking.
    bill.SetSQL(QStringLiteral("update yy set zdjf=:zdjf where dh=:dh"));
    bill.Param(QStringLiteral("zdjf"), static_cast<double>(points));
    bill.Param(QStringLiteral("dh"), dh);
    bill.ExecSQL();
    return points;
}

// The amount of bill `dh` as this store has it (the larger of its total, its
// amount due and its lines), which bounds what the card pays and earns for it.
double BillAmount(TADOConnection *conn, const QString &dh) {
    // A bill with no yy row yet counts as 0 there, so the sum of its lines decides. With zdje 100,
    // ssje 80 and lines of 95 the result is 100.
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral(
        "select greatest(coalesce((select greatest(coalesce(zdje,0),coalesce(ssje,0)) from yy where dh=:dh),0),"
        "(select coalesce(sum(jg),0) from cp where dh=:dh2)) as bill"));
    q.Param(QStringLiteral("dh"), dh);
    q.Param(QStringLiteral("dh2"), dh);
    q.Open();
    return q["bill"].AsFloat();
}

// Open disagreements of a card change that is settled now (given back or
// taken over by a bill), closed with `note`, on `conn`.
void CloseDisagreements(TADOConnection *conn, const QString &kh, const QString &dh, const QString &note,
                        const QStringList &kinds = {kDebitWithoutBill, kDebitUnknown}) {
    // Only rows still marked 未处理 for this till are touched, so the note of a disagreement handled
    // earlier is not overwritten. Calling it when nothing is open changes nothing.
    TADOQuery q(conn);
    q.SetSQL(
        QStringLiteral("update hykcy set zt=:done,clsm=:note where zt=:open and kh=:kh and dh=:dh and pcname=:pcname "
                       "and lx in (:kinds)"));
    q.Param(QStringLiteral("done"), QStringLiteral("已处理"));
    q.Param(QStringLiteral("note"), gbk::Cut(note, 100));
    q.Param(QStringLiteral("open"), QStringLiteral("未处理"));
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    q.Param(QStringLiteral("kinds"), kinds);
    q.ExecSQL();
}
}  // namespace

bool RecordDisagreement(const Disagreement &d) {
    // Logged before the database is tried, so the log has the disagreement even when the insert
    // below fails.
    qWarning("member card %s: %s %.2f (%s) bill %s", qPrintable(d.kh), qPrintable(d.kind), d.amount, qPrintable(d.note),
             qPrintable(d.dh));
    // the settling looks there for what became of it
    if (d.kind == kDebitUnknown) cardjournal::AskAgain();
    try {
        // A separate connection is used so that the row outlasts the caller's transaction.
        // BeforeCommit records a disagreement and then throws, which makes the bill's transaction
        // roll back; a row written on dm->conn would vanish with it.
        TADOConnection aside(QStringLiteral("hykcy"));
        aside.ConnectionString = dm->conn->ConnectionString;
        aside.LoginPrompt = false;
        aside.Open();
        TADOQuery q(&aside);
        // The amount is stored rounded to two decimals. The later searches in BeforeCommit and
        // RecordRefusedGiveBack round their amount in the same way, which lets them find the row
        // by equality.
        q.SetSQL(QStringLiteral("insert into hykcy (kh,je,lx,sm,dh,zt,clsm,pcname,rqs,czr,sj,fdid) "
                                "values (:kh,round(cast(:je as numeric),2),:lx,:sm,:dh,:zt,'',:pcname,:rqs,:czr,:sj,:fdid)"));
        q.Param(QStringLiteral("kh"), d.kh.trimmed());
        q.Param(QStringLiteral("je"), d.amount);
        q.Param(QStringLiteral("lx"), d.kind);
        q.Param(QStringLiteral("sm"), gbk::Cut(d.note, 200));
        q.Param(QStringLiteral("dh"), d.dh.trimmed());
        q.Param(QStringLiteral("zt"), QStringLiteral("未处理"));
        q.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
        q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
        q.Param(QStringLiteral("czr"), Session().UserName.trimmed());
        q.Param(QStringLiteral("sj"), qclock::Now());
        q.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
        q.ExecSQL();
        aside.Close();
        return true;
    } catch (const std::exception &e) {
        qWarning("member card %s: the disagreement was not recorded either (%s)", qPrintable(d.kh), e.what());
        return false;
    }
}

QStringList OpenDisagreements(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select kh,lx,je,sm,dh,pcname,sj from hykcy where zt=:open order by sj asc, id asc"));
    q.Param(QStringLiteral("open"), QStringLiteral("未处理"));
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next())
        rows << QStringList{q["kh"].AsString().trimmed(), q["lx"].AsString().trimmed(), Yuan(q["je"].AsFloat()),
                            q["sm"].AsString().trimmed(), q["dh"].AsString().trimmed(), q["pcname"].AsString().trimmed(),
                            q["sj"].AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}
                    .join(QLatin1Char('|'));
    return rows;
}

namespace {
// Open "结果不明" rows of this till whose debit is settled on the member
// database by now (given back, taken over, or never there): no key of that
// card and bill waits there.
void CloseSettledUnknowns(TADOConnection *members) {
    // The open rows are here and the pending keys on the member database, so both lists are read
    // and compared in memory as card|bill pairs. Returning early when nothing is open spares a
    // query there and keeps its bill list from being empty.
    TADOQuery open(dm->conn);
    open.SetSQL(
        QStringLiteral("select distinct trim(kh) as kh,trim(dh) as dh from hykcy where zt=:open and lx=:unknown "
                       "and pcname=:pcname"));
    open.Param(QStringLiteral("open"), QStringLiteral("未处理"));
    open.Param(QStringLiteral("unknown"), kDebitUnknown);
    open.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    open.Open();
    if (open.IsEmpty()) return;
    QStringList bills;
    for (open.First(); !open.Eof(); open.Next()) bills << open["dh"].AsString();
    TADOQuery waiting(members);
    waiting.SetSQL(
        QStringLiteral("select distinct trim(kh) as kh,trim(dh) as dh from hykls where zt=:pending "
                       "and pcname=:pcname and fdid=:fdid and trim(dh) in (:bills)"));
    waiting.Param(QStringLiteral("pending"), cardjournal::kPending);
    waiting.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    waiting.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
    waiting.Param(QStringLiteral("bills"), bills);
    waiting.Open();
    QSet<QString> still;
    for (waiting.First(); !waiting.Eof(); waiting.Next())
        still.insert(waiting["kh"].AsString() + QLatin1Char('|') + waiting["dh"].AsString());
    for (open.First(); !open.Eof(); open.Next()) {
        const QString kh = open["kh"].AsString(), dh = open["dh"].AsString();
        // A pair still pending on the member database stays open, as its debit is undecided. The
        // others are closed, and only for the kind kDebitUnknown, so a kDebitWithoutBill row of
        // the same bill is left alone.
        if (!still.contains(kh + QLatin1Char('|') + dh))
            CloseDisagreements(dm->conn, kh, dh, QStringLiteral("会员数据库已核对，没有重复扣款"), {kDebitUnknown});
    }
}

// Why an owed change was not applied, in words a cashier can read: the
// member database's own (a store's copy, a card held elsewhere) or, for a
// link that failed, that it cannot be reached. Never empty.
QString OwedReason(const EDatabaseError &e, const QString &kh) {
    const QString text = memberdb::RefusalText(e, kh);
    const QString state = e.sqlState;
    // No SQLSTATE at all, class 08 (connection exceptions) and PostgreSQL's class 57 (operator
    // intervention, such as a server shutdown) are treated as a failed link and not as an answer
    // about the card.
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57"))) {
        // the till's own words on the link beside it, never the server's
        const QString words = memberdb::ServerWords(e.Message());
        // The words are added in brackets only if RefusalText passed them through unchanged;
        // otherwise the cashier sees just the general sentence.
        const bool own = !words.isEmpty() && text == words;
        return QStringLiteral("无法连接会员数据库") +
               (own ? QStringLiteral("（") + words + QStringLiteral("）") : QString());
    }
    return text.isEmpty() ? QStringLiteral("会员数据库没有完成这次操作") : text;
}
}  // namespace

QString OwedText(const cardjournal::Entry &e) {
    // Only parts the card still owes or is owed are named: je 20 with jf -15 reads "退款20元、扣回15积分".
    // A part of zero is left out.
    QStringList parts;
    if (fen::Greater(e.je, 0)) parts << QStringLiteral("退款") + Yuan(e.je) + QStringLiteral("元");
    if (e.jf < 0) parts << QStringLiteral("扣回") + FloatToStr(-e.jf) + QStringLiteral("积分");
    return parts.join(QStringLiteral("、"));
}

// Tries one owed change and reports the outcome without letting database errors out. Given and
// Refused are set explicitly; the remaining failures fill in only a reason, and the change stays
// owed for a later try.
OwedOutcome PayOwed(const cardjournal::Entry &e) {
    OwedOutcome o;
    TADOConnection *members = memberdb::Connection();
    // A refusal is final, so it is recorded for a person to look at and then marked so that it is
    // not tried again. Recording comes first: if the marking fails the change is still owed here,
    // but the disagreement is not lost.
    auto refused = [&](const QString &reason) {
        o.state = OwedOutcome::Refused;
        o.reason = reason;
        const QString what = e.xz == cardjournal::kReverse ? QStringLiteral("反结账") : QStringLiteral("退单");
        RecordDisagreement(
            {e.kh, kNotGivenBack,
             what + QStringLiteral("的会员卡") + OwedText(e) + QStringLiteral("被会员数据库拒绝：") + reason, e.dh,
             fen::Round(e.je)});
        try {
            cardjournal::MarkRefused(dm->conn, e.key);
        } catch (const EDatabaseError &ex) {
            qWarning("member card %s: refused change %s still owed here (%s)", qPrintable(e.kh), qPrintable(e.key),
                     ex.what());
        }
    };
    try {
        // The till's own connection here means no separate member database is linked. Throwing
        // sends this case through the same error branch as a failed link, which words the reason.
        if (members == dm->conn) throw EDatabaseError(QStringLiteral("会员数据库没有连接"));
        const double taken = cardjournal::PayOwed(dm->conn, members, e);
        o.state = OwedOutcome::Given;
        // The member database may take fewer points than were owed. For jf -15, a result of 12
        // reports 12 points taken, while a negative result falls back to the full 15.
        o.pointsTaken = taken < 0 ? -e.jf : taken;
    } catch (const memberdb::CardNotChanged &ex) {
        refused(ex.Message());
    } catch (const EUnreachable &ex) {
        qWarning("member card %s: change %s owed, the member database out of reach (%s)", qPrintable(e.kh),
                 qPrintable(e.key), qPrintable(ex.detail));
        o.reason = memberlink::UnreachableReason();
    } catch (const EDatabaseError &ex) {
        if (cardjournal::IsRefusal(ex)) refused(OwedReason(ex, e.kh));
        else o.reason = OwedReason(ex, e.kh);
    } catch (const std::exception &ex) {
        o.reason = QString::fromUtf8(ex.what());
    }
    return o;
}

// The two endings ask for opposite behaviour. A refused change needs the manager, as nothing will
// retry it; a waiting one is paid later by itself, so repeating the refund by hand would give the
// money back twice.
QString OwedWarning(const QString &head, const cardjournal::Entry &e, const OwedOutcome &o) {
    const QString reason = o.reason.trimmed().isEmpty() ? QStringLiteral("会员数据库没有回应") : o.reason.trimmed();
    const QString text = head + QStringLiteral("\r\n错误原因:<") + reason + QStringLiteral(">\r\n");
    if (o.state == OwedOutcome::Refused)
        return text + QStringLiteral("会员卡") + e.kh + QStringLiteral("的") + OwedText(e) +
               QStringLiteral("没有完成，差异已记录，请通知经理核对。");
    return text + QStringLiteral("会员卡") + e.kh + QStringLiteral("的") + OwedText(e) +
           QStringLiteral("已经记下，会员数据库恢复连接后会自动补上，请不要重新操作。");
}

namespace {
// The disagreement a refused give-back of the card journal leaves: what stays
// on the card that should not. Written once: a row already open for the
// same card, kind, bill and amount (the give-back that failed at once) stands for it.
void RecordRefusedGiveBack(const cardjournal::Refusal &r) {
    const cardjournal::Entry &e = r.entry;
    // The entry is the original change and not its reversal, so a sale paid by card has a negative
    // je: -50 is recorded as a disagreement of 50. The branches tell exchange, top-up, card
    // payment and points apart; those about points alone keep amount 0 and name the points in the
    // note.
    Disagreement d{e.kh, kNotGivenBack, QString(), e.dh, 0};
    if (e.xz == cardjournal::kExchange) {
        d.note = QStringLiteral("积分兑换没有保存，会员数据库拒绝退回") + FloatToStr(-e.jf) + QStringLiteral("积分：");
    } else if (e.xz == QStringLiteral("充值")) {
        d.kind = kCreditWithoutRecord;
        d.amount = fen::Round(e.je);
        d.note = QStringLiteral("充值没有保存，会员数据库拒绝取消充值：");
    } else if (fen::Less(e.je, 0)) {
        d.kind = kDebitWithoutBill;
        d.amount = fen::Round(-e.je);
        d.note = QStringLiteral("账单没有保存，会员数据库拒绝退回扣款：");
    } else {
        d.note = QStringLiteral("账单没有保存，会员数据库拒绝扣回") + FloatToStr(e.jf) + QStringLiteral("积分：");
    }
    d.note += r.reason;
    try {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select 1 from hykcy where zt=:open and kh=:kh and lx=:lx and coalesce(dh,'')=:dh "
                                "and je=round(cast(:je as numeric),2) and pcname=:pcname limit 1"));
        q.Param(QStringLiteral("open"), QStringLiteral("未处理"));
        q.Param(QStringLiteral("kh"), d.kh.trimmed());
        q.Param(QStringLiteral("lx"), d.kind);
        q.Param(QStringLiteral("dh"), d.dh.trimmed());
        q.Param(QStringLiteral("je"), d.amount);
        q.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
        q.Open();
        // An open row already stands for this refusal. If the search itself fails, the code goes
        // on and records anyway, preferring a possible second row to none.
        if (!q.IsEmpty()) return;
    } catch (const EDatabaseError &ex) {
        qWarning("member card %s: open disagreements not read (%s)", qPrintable(e.kh), ex.what());
    }
    RecordDisagreement(d);
}

// Gives every owed change its card part at once; when the member database
// refuses one of them, one by one, so that the refused one is recorded and
// the others given. Stops when the database is out of reach.
void PayEveryOwed(const QVector<cardjournal::Entry> &owed) {
    // A refusal does not end this function: the empty catch and a refusal among the database
    // errors both fall through to the loop below, while any other database error leaves the
    // changes owed for the next settling.
    try {
        cardjournal::PayOwedAll(dm->conn, memberdb::Connection(), owed);
        return;
    } catch (const memberdb::CardNotChanged &) {
    } catch (const EDatabaseError &e) {
        if (!cardjournal::IsRefusal(e)) {
            qWarning("member card journal: owed changes wait (%s)", e.what());
            return;
        }
    }
    // A refused change does not stop the loop, since PayOwed has recorded it and the next may
    // concern another card. Only Waiting ends it.
    for (const cardjournal::Entry &e : owed)
        if (PayOwed(e).state == OwedOutcome::Waiting) break;  // the member database is out of reach again
}
}  // namespace

// Returns how many changes were given back by reconciling. Owed refunds paid at the end are not
// counted, and 0 also stands for a member database out of reach or a settling that failed midway.
int SettleCardJournal() {
    // a link that is gone is opened again first; out of reach, everything waits
    if (memberlink::Ready() != memberlink::State::Up) return 0;
    TADOConnection *members = memberdb::Connection();
    try {
        int givenBack = 0;
        // only what this till may have left pending there is asked for there
        if (cardjournal::MayHoldPending()) {
            const cardjournal::Outcome o =
                cardjournal::Reconcile(dm->conn, members, Session().TillName, Session().StoreId);
            for (const cardjournal::Refusal &r : o.refused) RecordRefusedGiveBack(r);
            for (const QString &r : o.returned) {
                // Each returned text holds card, bill and amount separated by '|', in that order;
                // value() gives an empty string if a part is missing.
                const QStringList f = r.split(QLatin1Char('|'));
                qWarning("member card %s: %s yuan of bill %s that never stood given back on the member database",
                         qPrintable(f.value(0)), qPrintable(f.value(2)), qPrintable(f.value(1)));
                // Caught for each row, so one disagreement that cannot be closed does not keep the
                // others, or the owed refunds further down, from being handled.
                try {
                    CloseDisagreements(dm->conn, f.value(0), f.value(1), QStringLiteral("已退回会员数据库"));
                } catch (const EDatabaseError &e) {
                    qWarning("member card %s: disagreement not closed (%s)", qPrintable(f.value(0)), e.what());
                }
            }
            // Skipped while any give-back failed, so unknown debits are closed only after a
            // complete reconciliation.
            if (o.failed.isEmpty()) CloseSettledUnknowns(members);
            cardjournal::Settled(o.failed);
            givenBack = o.givenBack;
        }
        // refunds and reverse checkouts that stand here give the card its part back
        const QVector<cardjournal::Entry> owed = cardjournal::Owed(dm->conn, Session().TillName, Session().StoreId);
        if (!owed.isEmpty()) PayEveryOwed(owed);
        return givenBack;
    } catch (const std::exception &e) {
        // the member database is out of reach: the changes wait for the next time
        qWarning("member card journal not settled (%s)", e.what());
        return 0;
    }
}

// Runs inside the bill's transaction on conn, after the bill's rows are written. If the card pays,
// any problem with it throws SettleRefused and the sale must not be committed. If the card only
// earns points, a problem with them is left in m_pointsError and the bill goes on.
void CardBooking::BeforeCommit(TADOConnection *conn, const QString &dh) {
    // State of an earlier attempt is cleared first. A leftover m_remoteTaken or key would make a
    // later GiveBack or Committed act on the wrong change.
    m_remoteTaken = false;
    m_key.clear();
    m_pointsError.clear();
    m_row.dh = dh;
    TADOConnection *members = memberdb::Connection();
    // A null m_remote means the cards are in the bill's own database, where a rollback undoes the
    // card change along with the bill and no journal is needed.
    m_remote = members == conn ? nullptr : members;
    const bool brand = memberdb::InternetForm();

    memberdb::Card card;
    try {
        card = memberdb::ReadCard(m_card, true);
    } catch (const EUnreachable &e) {
        // the brand's database out of reach: no payment; a bill paid otherwise stands without its points
        if (m_pay) throw SettleRefused(e.Message());
        m_pointsError = PointsErrorText(memberlink::UnreachableReason());
        return;
    }
    if (!card.found) {
        if (!m_pay) {
            m_pointsError = PointsErrorText(QStringLiteral("找不到会员卡") + m_card);
            return;
        }
        throw SettleRefused(QStringLiteral("记录会员卡消费时发生错误！\r\n错误原因:<找不到会员卡") + m_card +
                            QStringLiteral(">"));
    }
    const QString today = qclock::Now().date().toString(QStringLiteral("yyyyMMdd"));
    // The failed payment does not say which condition stopped it, so the card is read again to
    // find out: disabled first, then expired, otherwise the balance. The fresh read shows the
    // cashier the balance as it is now and not as it was when the sale began.
    auto refusal = [&]() {
        const memberdb::Card now = memberdb::ReadCard(m_card, true);
        if (now.zt == QStringLiteral("禁用")) return SettleRefused(QStringLiteral("该会员卡已经被禁用！"));
        if (today > now.drqs) return SettleRefused(ExpiredText(now.drqs));
        return SettleRefused(BalanceText(m_amount, now.jeText));
    };

    // the movement row of the payment (its balances follow the change)
    memberdb::Movement &m = m_row;
    m.xz = QStringLiteral("消费");
    m.rqs = Session().BusinessDate.trimmed();
    m.sj = qclock::Now();
    m.kh = m_card;
    m.name = card.name;
    m.cw = card.cw;
    m.czkxf = m_amount;
    const QString change = m_sale.change;
    m.zfs1 = m_sale.method1.trimmed();
    m.zfm1 = settle::LegAmount(m_sale.method1, m_sale.amount1, change);
    if (m_sale.single) {
        // The row is a member that outlives one call, so a single payment clears the second leg
        // explicitly.
        m.zfs2.clear();
        m.zfm2 = 0;
    } else {
        m.zfs2 = m_sale.method2.trimmed();
        m.zfm2 = settle::LegAmount(m_sale.method2, m_sale.amount2, change);
    }
    m.czr = Session().UserName;
    m.dgr.clear();
    m.dh = dh;
    m.pcname = Session().TillName;
    m.fdid = Session().StoreId;

    if (!m_remote) {
        // Cards of this database: balance, movement, points and queue rows in the bill's transaction.
        const bool queue = dataqueue::ModeQueues(Session().SyncMode, dataqueue::QueueKind::MemberMoney);
        bool cardChanged = false;
        if (m_pay) {
            // The balance relative to what is stored: a card that no longer
            // covers the amount, or is disabled or expired by now, refuses the sale.
            double after = 0;
            try {
                after = memberdb::PayFromCard(conn, m_card, m_amount, brand, today, {dh, QString(), m_amount});
            } catch (const memberdb::CardNotChanged &) {
                throw refusal();
            }
            // The balance before is worked back from the result and not taken from the card read
            // above, which may be outdated. If 200 was read, another till took 50 and this bill
            // pays 30, the result is 120 and the movement shows 150 before and 120 after.
            m.czkqe = fen::Round(after + m_amount);
            m.czkye = after;
            {
                DbSavepoint sp(conn);
                memberdb::InsertMovement(conn, m);
                sp.Release();
            }
            if (queue)
                dataqueue::Insert(conn, Session().TillName, QStringLiteral("hykjl"), QStringLiteral("添加"), m_card,
                                  m.rqs, qclock::Now());
            cardChanged = true;
        }
        try {
            // After an error PostgreSQL refuses further statements in a transaction until it goes
            // back to a savepoint. This one confines a points failure: the points are undone and
            // the payment and the bill can still be committed.
            DbSavepoint sp(conn);
            const qint64 points = WriteBillPoints(conn, dh, card.jffa);
            memberdb::EarnPoints(conn, m_card, static_cast<double>(points), brand, {dh, QString(), 0});
            sp.Release();
            cardChanged = cardChanged || points != 0;
        } catch (const memberdb::CardNotChanged &e) {
            m_pointsError = PointsErrorText(e.Message());
        } catch (const EDatabaseError &e) {
            m_pointsError = PointsErrorText(e.Message());
        }
        // One queue row for the card is enough, whether its balance, its points or both changed.
        // Without a payment and with 0 points there is nothing to send.
        if (queue && cardChanged)
            dataqueue::Insert(conn, Session().TillName, QStringLiteral("hyk"), QStringLiteral("修改"), m_card,
                              QString(), qclock::Now());
        return;
    }

    // Cards on the member database: the change there carries a key that the
    // bill's transaction keeps here; a change whose key never stands here is
    // given back by SettleCardJournal.
    DbSavepoint sp(conn);
    cardjournal::Entry e;
    // A fresh key for each attempt is what lets the two databases be compared later: it names this
    // one change there and is stored here only if the bill is.
    e.key = cardjournal::NewKey();
    e.xz = QStringLiteral("消费");
    e.kh = m_card;
    e.dh = dh;
    // Signs are seen from the card: a bill of 50 paid by card that earns 50 points gives je -50
    // and jf 50. If the card only earns points, je is 0.
    e.je = m_pay ? -m_amount : 0;
    e.jf = static_cast<double>(WriteBillPoints(conn, dh, card.jffa));
    // Nothing would change on the card, so no key is used and the member database is not called.
    // Releasing the savepoint keeps the zero points written to the bill.
    if (fen::IsZero(e.je) && fen::IsZero(e.jf)) {
        sp.Release();
        return;
    }
    e.bill = BillAmount(conn, dh);
    // a debit whose give-back failed can wait there only when something of this till does
    double after = m_pay && cardjournal::MayHoldPending()
                       ? cardjournal::TakeOver(members, conn, Session().TillName, Session().StoreId, m_card, m_amount,
                                               dh, e.key, e.jf, e.bill, today)
                       : -1;
    // An earlier debit of the same amount now belongs to this bill under the new key, so Apply is
    // skipped and the customer is not charged twice. The value -1 stands for no such debit.
    if (after >= 0) {
        // this order's money was taken by an attempt that wrote no bill and could not be given back
        TADOQuery q(conn);
        // The search goes by card, till and amount, without the bill number, since the earlier
        // attempt may have had another one. Only the oldest match is closed: two failed attempts
        // of 50 leave two rows, and this bill uses up one.
        q.SetSQL(QStringLiteral(
            "update hykcy set zt=:done,clsm=:note where id=(select id from hykcy where kh=:kh and pcname=:pcname "
            "and zt=:open and lx in (:without,:unknown) and je=round(cast(:je as numeric),2) order by id limit 1)"));
        q.Param(QStringLiteral("done"), QStringLiteral("已处理"));
        q.Param(QStringLiteral("note"), QStringLiteral("再次结账时用于账单") + dh);
        q.Param(QStringLiteral("kh"), m_card);
        q.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
        q.Param(QStringLiteral("open"), QStringLiteral("未处理"));
        q.Param(QStringLiteral("without"), kDebitWithoutBill);
        q.Param(QStringLiteral("unknown"), kDebitUnknown);
        q.Param(QStringLiteral("je"), m_amount);
        q.ExecSQL();
    } else {
        try {
            // The movement row is handed over only when money is taken; a change of points alone
            // passes null.
            after = cardjournal::Apply(members, e, today, m_pay ? &m_row : nullptr);
        } catch (const memberdb::CardNotChanged &ex) {
            if (m_pay) throw refusal();
            m_pointsError = PointsErrorText(ex.Message());
            return;  // the bill stands without points
        } catch (const cardjournal::NotMade &ex) {
            // the link went before the change stood there: as when the brand's database is out of reach
            if (m_pay) throw SettleRefused(ex.Message());
            m_pointsError = PointsErrorText(memberlink::UnreachableReason());
            return;
        } catch (const std::exception &ex) {
            const QString reason = memberdb::RefusalText(ex, m_card);
            // An error here does not prove that the change failed, as the link may have broken
            // after it was made. The key is asked for to decide: taken goes on as a success, not
            // taken refuses the sale, and if the question fails too the outcome is recorded as
            // unknown.
            bool taken = false;
            try {
                taken = cardjournal::Taken(members, e.key);
            } catch (const std::exception &) {
                // nobody knows whether the member database took it: SettleCardJournal gives it back when it did
                if (!m_pay) {
                    m_pointsError = PointsErrorText(reason);
                    return;
                }
                RecordDisagreement(
                    {m_card, kDebitUnknown, QStringLiteral("会员数据库扣款时出错：") + reason, dh, m_amount});
                throw SettleRefused(
                    QStringLiteral("会员卡") + m_card + QStringLiteral("在会员数据库扣款") + Yuan(m_amount) +
                    QStringLiteral("元的结果不明！\r\n差异已记录，请通知经理核对；再次结账不会重复扣款。"));
            }
            // The key is not there, so nothing was taken and refusing the sale leaves nothing to
            // give back.
            if (!taken) {
                if (!m_pay) {
                    m_pointsError = PointsErrorText(reason);
                    return;
                }
                throw SettleRefused(QStringLiteral("记录会员卡消费时发生错误！\r\n错误原因:<") + reason +
                                    QStringLiteral(">"));
            }
            // taken, though its answer was lost
            after = memberdb::ReadCard(m_card, true).je;
        }
    }
    // From here on the member database holds a change for this bill. Key and flag are set before
    // the local writes because GiveBack, called in the catch below, needs both and does nothing
    // without the flag.
    m_key = e.key;
    m_remoteTaken = true;
    try {
        // The key is stored in the bill's own transaction, so it stands here exactly when the bill
        // does. That is what reconciling relies on if the program stops before Committed or
        // CommitFailed is reached.
        cardjournal::Keep(conn, e, Session().TillName, Session().StoreId);
        if (m_pay) {
            m.czkye = after;
            m.czkqe = fen::Round(after + m_amount);
            memberdb::InsertMovement(conn, m);
        }
        sp.Release();
    } catch (...) {
        // the sale fails here: the member database gets its change back
        GiveBack();
        throw;
    }
}

void CardBooking::GiveBack() {
    // The flag is cleared before the attempt, so a CommitFailed that follows a failure in
    // BeforeCommit does not give the change back a second time.
    if (!m_remoteTaken) return;
    m_remoteTaken = false;
    try {
        cardjournal::GiveBack(m_remote, m_key);
    } catch (const std::exception &e) {
        // Points without a bill are only logged. Money taken without a bill is also recorded and
        // shown to the cashier. In both cases the exception stops here and the key stays pending
        // for SettleCardJournal.
        if (!m_pay) {
            qWarning("member card %s: points of a bill that did not stand not given back yet (%s)", qPrintable(m_card),
                     e.what());
            return;
        }
        RecordDisagreement({m_card, kDebitWithoutBill,
                            QStringLiteral("账单没有保存，退回会员数据库的扣款失败：") + QString::fromUtf8(e.what()), m_row.dh,
                            m_amount});
        MessageBox(nullptr,
                   QStringLiteral("会员卡") + m_card + QStringLiteral("：账单没有保存，但会员数据库已扣款") + Yuan(m_amount) +
                       QStringLiteral("元，退回失败！\r\n差异已记录，请通知经理；再次结账不会重复扣款。"),
                   QStringLiteral("错误"), MB_OK | MB_ICONWARNING);
    }
}

// For cards in the bill's own database the flag was never set and this does nothing, as the
// rollback has already undone the card change.
void CardBooking::CommitFailed() { GiveBack(); }

// Clearing the flag first means that, once the bill stands, a later GiveBack can no longer return
// the money, even if marking the key fails.
void CardBooking::Committed() {
    if (!m_remoteTaken) return;
    m_remoteTaken = false;
    // the bill stands; a failure here leaves the key pending until SettleCardJournal marks it
    try {
        cardjournal::MarkDone(m_remote, m_key);
    } catch (const std::exception &e) {
        qWarning("member card %s: journal key %s not marked done (%s)", qPrintable(m_card), qPrintable(m_key),
                 e.what());
    }
}

// Books points for a bill outside a CardBooking and without a journal key. The result is empty on
// success or for a blank card; otherwise it is an error text for the cashier.
QString BookPoints(const QString &cardIn, const QString &dh) {
    const QString card = cardIn.trimmed();
    try {
        if (card.isEmpty()) return QString();  // the bill is written with no points
        const memberdb::Card c = memberdb::ReadCard(card, true);
        if (!c.found) throw memberdb::CardNotChanged(QStringLiteral("找不到会员卡") + card);
        DbTransaction tx(dm->conn);
        const qint64 points = WriteBillPoints(dm->conn, dh, c.jffa);
        TADOConnection *members = memberdb::Connection();
        const bool brand = memberdb::InternetForm();
        // The bill's amount goes along with the points as the measure of what this bill may earn.
        const memberdb::Purpose bill{dh.trimmed(), QString(), BillAmount(dm->conn, dh.trimmed())};
        if (members == dm->conn) {
            memberdb::EarnPoints(dm->conn, card, static_cast<double>(points), brand, bill);
            tx.Commit();
        } else {
            // The member database is changed while the local transaction is still open. If it
            // refuses, the exception skips the commit and the points written to the bill are
            // dropped too. With 0 points it is not called.
            if (points > 0) memberdb::EarnPoints(members, card, static_cast<double>(points), brand, bill);
            try {
                tx.Commit();
            } catch (...) {
                // The member database does not take part in this transaction's rollback, so after
                // a failed commit the points just earned there have to be taken back explicitly
                // before the error goes on.
                if (points > 0) memberdb::TakeBackPoints(members, card, static_cast<double>(points), brand, bill);
                throw;
            }
        }
        return QString();
    } catch (const EDatabaseError &e) {
        return PointsErrorText(e.Message());
    } catch (const memberdb::CardNotChanged &e) {
        return PointsErrorText(e.Message());
    }
}

}  // namespace members
