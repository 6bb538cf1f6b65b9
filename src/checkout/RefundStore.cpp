/*
 * Refunds lines of a settled bill or reverses the whole checkout, against the till's database and
 * the member cards. The selection itself lives in the bill's cp rows: tcsel is the tick, tcsl the
 * quantity to refund, tcje the amount, so it is shared by every till that opens the bill.
 * ChooseBill clears it and returns a stamp, ToggleTick and StoreQuantity fill it,
 * CalcRefundAmounts prices it and CheckMoney splits the total over the payment methods.
 * WriteRefund and WriteReverse then lock the yy row, compare the stamp, and write everything in
 * one transaction. When the cards are on another database, the card's part is journalled in that
 * transaction and paid only after the commit.
 */
#include "checkout/RefundStore.h"
#include "data/OpenOrderFilter.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "checkout/CardJournal.h"
#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "dining/TableStore.h"
#include "order/SettleOrder.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

namespace refund {

namespace {

// These texts are stored column values as well as words: 已落单 and 未落单 are states of the qr column
// in cp and cpzfsm, 结账后退单 marks refund rows in tc.xz, and 消费 marks spending rows in hykjl.xz.
// Changing one cuts the code off from the rows already stored with it.
const QString kSettled = QStringLiteral("已落单");
const QString kOpen = QStringLiteral("未落单");
const QString kAfter = QStringLiteral("结账后退单");
const QString kSpend = QStringLiteral("消费");
const QString kCash = QStringLiteral("现金");
const QString kWeighed = QStringLiteral("称重");

// The business date is the session's and need not be the clock's. It is compared as yyyyMMdd text,
// whose alphabetical order is also its date order, which is what the rqs ranges below rely on.
QString Date() { return Session().BusinessDate.trimmed(); }
QString Till() { return Session().TillName.trimmed(); }
// Clock time as text; the statements cast it to a timestamp. A refund takes it once and uses the
// same value for its detail, total and write-off rows.
QString Stamp() { return qclock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

// The discount rate of a line as a number, null when it holds none (empty or not a figure).
const char *kRate = "(case when trim(coalesce(zk,'')) ~ '^[0-9]+([.][0-9]*){0,1}$' then cast(trim(zk) as numeric) end)";
// The rate counts in tenths, so amounts are multiplied by it and divided by 10: a price of 20,
// quantity 2 and rate 8.5 give 20*2*8.5/10 = 34. Text such as "abc" or "-1" fails the pattern and
// gives null, so the cast is not tried on it and the line is priced as undiscounted.
QString Rate() { return QLatin1String(kRate); }
// A statement that contains this test must also bind :weighed to kWeighed.
QString WeighedTest() { return QStringLiteral("trim(coalesce(ggfs,''))=:weighed"); }

// A step of an operation: a database failure becomes the step's message.
class StepFailed : public std::runtime_error {
public:
    explicit StepFailed(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    QString Message() const { return m_msg; }

private:
    // Kept beside the runtime_error text so that Message() returns the QString as it was given,
    // without a trip through std::string.
    QString m_msg;
};
// A refusal found under the bill's lock: nothing was written.
class Refused : public StepFailed {
public:
    using StepFailed::StepFailed;
};

QString ErrorText(const QString &head, const QString &reason) {
    return head + QStringLiteral("请重新操作...\r\n错误原因:<") + reason.trimmed() + QStringLiteral(">");
}

// Runs one part of a transaction and turns a database or card error into a message headed by that
// part's name. The exception leaves the writer's block before Commit is reached, so a failing step
// ends the whole operation. Other exception types pass through unchanged.
template <class F>
void Step(const QString &head, F &&f) {
    try {
        f();
    } catch (const StepFailed &) {
        // The bare throw keeps the dynamic type, so a Refused stays a Refused, and a text that is
        // already complete does not get a second head.
        throw;
    } catch (const memberdb::CardNotChanged &e) {
        throw StepFailed(ErrorText(head, e.Message()));
    } catch (const EDatabaseError &e) {
        throw StepFailed(ErrorText(head, e.Message()));
    }
}

// Insert reports failure by returning false. It is raised as a database error here so that the
// surrounding Step stops the operation; otherwise the bill could be committed without its upload
// entry.
void QueueOrThrow(TADOConnection *conn, const QString &table, const QString &cz, const QString &bh, const QString &mc) {
    if (!dataqueue::Insert(conn, Till(), table, cz, bh, mc, qclock::Now()))
        throw EDatabaseError(QStringLiteral("上传队列") + table);
}

// Reads the first column of the first row, whatever its name, and gives 0 when there is no row.
// The queries passed in coalesce their value, so a null column does not reach the conversion.
double SumOf(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    return q.IsEmpty() ? 0 : q.FieldByName(q.FieldNames().value(0)).AsFloat();
}

// The highest refund number booked for the bill, 0 when it has none. WriteRefund uses this plus
// one as the next number. The same figure serves as the bill's version: if it differs from the one
// in the BillStamp, a refund was made after the bill was chosen.
int ReturnsOf(TADOConnection *conn, const QString &dh) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select coalesce(max(cs),0) as cs from tc where dh=:dh and xz=:xz"));
    q.Param(QStringLiteral("dh"), dh);
    q.Param(QStringLiteral("xz"), kAfter);
    q.Open();
    return q["cs"].AsInteger();
}

// Quantities pass through doubles and divisions, so equality is taken within a tiny tolerance
// instead of bit by bit.
bool SameQty(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The card form of member statements: the brand filter of the internet form.
bool Brand() { return memberdb::InternetForm(); }

// A reverse checkout takes the points bill `dh` gave the card back whole,
// also below zero (points already exchanged): the card then holds what its
// standing bills and exchanges give. On a brand's internet database through
// its card function, the only way a store's login reaches a card a sibling
// store issued.
void TakePoints(TADOConnection *conn, const QString &kh, double points, const QString &dh) {
    memberdb::TakeBackPoints(conn, kh, points, Brand(), {dh, QString(), 0});
}

// A refund takes them back as far as the card holds them, its points
// stopping at zero; what the card lost.
double TakeRefundPoints(TADOConnection *conn, const QString &kh, double points, const QString &dh) {
    return memberdb::TakeBackRefundPoints(conn, kh, points, Brand(), {dh, QString(), 0});
}

// Money of bill `dh` back to the card, on `conn`.
void GiveMoney(TADOConnection *conn, const QString &kh, double amount, const QString &dh) {
    memberdb::RefundToCard(conn, kh, amount, Brand(), {dh, QString(), 0});
}

// With the cards on another database: the row that owes card `kh` money
// `je` and `points` of bill `dh` back, in the bill's transaction on `conn`
// (none when nothing is owed). The entry, its key empty when none.
cardjournal::Entry OweCard(TADOConnection *conn, bool cardsHere, const QString &kind, const QString &kh,
                           const QString &dh, double je, double points) {
    cardjournal::Entry e;
    // Callers see from the empty key that there is nothing to pay after the commit. That covers
    // cards on this same database, a bill without a card, and a refund that moves neither card
    // money nor points.
    if (cardsHere || kh.isEmpty() || (fen::IsZero(je) && points <= 0)) return e;
    // The two amounts carry opposite signs because the card gains one and loses the other: 50 yuan
    // back and 30 points taken are stored as 50 and -30.
    e = {cardjournal::NewKey(), kind, kh, dh, fen::Round(je), points > 0 ? -points : 0, 0};
    Step(QStringLiteral("更新会员表时发生错误！"), [&] { cardjournal::Owe(conn, e, Till(), Session().StoreId); });
    return e;
}

// The points rate per whole yuan. A missing card throws instead of giving rate 0, which would look
// like a card that earns nothing and let the refund take no points back.
int CardRate(const QString &kh) {
    const memberdb::Card c = memberdb::ReadCard(kh, true);
    if (!c.found) throw memberdb::CardNotChanged(QStringLiteral("找不到会员卡") + kh);
    return c.jffa;
}

// The card's points rate for a refund of bill `dh`. With the cards on
// another database that is out of reach the refund stands all the same: the
// rate is the one the bill earned its points at (its points over the whole
// yuan of its point-earning lines), and the card's part waits in the journal.
double RateOfRefund(TADOConnection *conn, const QString &dh, const QString &kh, double held) {
    try {
        return CardRate(kh);
    } catch (const EDatabaseError &e) {
        // On the same database the card has to change in this very transaction, so a card that
        // cannot be read must fail the refund. Only a separate member database allows going on
        // with the estimated rate.
        if (memberdb::Connection() == conn) throw;
        qWarning("member card %s not read (%s): the rate of bill %s is used", qPrintable(kh), e.what(), qPrintable(dh));
    } catch (const memberdb::CardNotChanged &e) {
        // not the brand's card there (a store's copy, which its card part
        // will not change either): the card's part waits all the same
        if (memberdb::Connection() == conn) throw;
        qWarning("member card %s not found (%s): the rate of bill %s is used", qPrintable(kh), e.what(),
                 qPrintable(dh));
    }
    // The fallback divides the points the bill still holds by the yuan of its remaining
    // point-earning lines. It has to run before the refund lowers sl, or the two figures would no
    // longer belong together. Products with a nonzero jffa are left out here just as in
    // PointsOfRefund.
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select coalesce(sum(coalesce(dj2,0)*cast(sl as numeric)),0) from cp where dh=:dh and qr=:qr "
                            "and not exists (select 1 from zcp where zcp.bh=cp.bh and coalesce(zcp.jffa,0)<>0)"));
    q.Param(QStringLiteral("dh"), dh);
    q.Param(QStringLiteral("qr"), kSettled);
    q.Open();
    // With 240 points held and lines worth 120.50, the whole yuan are 120 and the rate is 240/120
    // = 2. The small addition keeps a sum a hair below a whole number from losing a yuan. Lines
    // worth less than one yuan give rate 0 and so no points to take.
    const double yuan = std::floor(fen::Round(q.Value(0, 0).toDouble()) + 1e-9);
    return yuan > 0 ? std::round(held / yuan) : 0;
}

}  // namespace

// ---------------------------------------------------------------- lists

QString SevenDaysBefore(const QString &businessDate) {
    const QDate d = QDate::fromString(businessDate.trimmed(), QStringLiteral("yyyyMMdd"));
    // A date that cannot be parsed comes back trimmed but otherwise as it was. The ranges that use
    // it then start and end on the same text and cover only that one value.
    if (!d.isValid()) return businessDate.trimmed();
    return d.addDays(-7).toString(QStringLiteral("yyyyMMdd"));
}

// Leaves ds open on the bills that may be chosen. Supermarket mode lists every cashier's bills
// over the date range; otherwise only the given cashier's bills of the current business date
// appear, and those with qjbs or jsbs set are left out. The test ssje>0 hides bills refunded in
// full, since WriteRefund sets ssje to 0 for them.
void OpenBillList(TADOQuery &ds, bool supermarket, const QString &cashier) {
    ds.Close();
    if (supermarket) {
        ds.SetSQL(QStringLiteral("select * from yy where rqs>=:d7 and rqs<=:rqs and ssje>0 order by jzsj DESC, dh DESC"));
        ds.Param(QStringLiteral("d7"), SevenDaysBefore(Date()));
    } else {
        ds.SetSQL(QStringLiteral("select * from yy where skr=:skr and rqs=:rqs and ssje>0 and qjbs=0 and jsbs=0 "
                                 "order by jzsj DESC, dh DESC"));
        ds.Param(QStringLiteral("skr"), cashier.trimmed());
    }
    // Both statements use :rqs, so it is bound once after the branches; :d7 and :skr belong to one
    // branch each.
    ds.Param(QStringLiteral("rqs"), Date());
    ds.Open();
}

QStringList Cashiers() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select distinct skr from yy where rqs>=:d7 and rqs<=:rqs and ssje>0 order by skr"));
    q.Param(QStringLiteral("d7"), SevenDaysBefore(Date()));
    q.Param(QStringLiteral("rqs"), Date());
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q["skr"].AsString().trimmed();
    return out;
}

// An empty result means that nothing needs saying. The text is advice only and does not stop the
// refund.
QString OtherCashierWarning(const QString &chosen, const QString &user) {
    if (chosen.trimmed() == user.trimmed()) return QString();
    return QStringLiteral("提示：下面表格显示的账单不是现在操作收银机的收银员 ") + user.trimmed() +
           QStringLiteral(" 操作入账的，原则上应该遵循谁收款谁退单的原则，可避免账目混乱。但您仍然可继续操作。");
}

QString HelpText(bool supermarket, const QString &cashier) {
    if (supermarket) return QStringLiteral("表格列出7天内发生的账单；7天前的账单电脑不能退，请人工特殊处理。");
    return QStringLiteral("表格列出当天收银员") + cashier.trimmed() +
           QStringLiteral("收款打印的账单，且已财务结算或已退完的账单电脑不能再退款；") + QStringLiteral("\r\n") +
           QStringLiteral("如果您希望退别的收银打印的账单，请在下拉菜单选择收银名称即可。");
}

// Unlike the bill list this does not ask for ssje>0, so a bill that has been refunded in full
// still counts as a recent bill.
bool AnyRecentBill() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select 1 from yy where rqs>=:d7 and rqs<=:rqs limit 1"));
    q.Param(QStringLiteral("d7"), SevenDaysBefore(Date()));
    q.Param(QStringLiteral("rqs"), Date());
    q.Open();
    return !q.IsEmpty();
}

// Starts a new selection: ticks and amounts left from an earlier visit are cleared, and each
// refund quantity is set to the line's full quantity, so a line that is ticked without typing
// anything is refunded whole. The returned stamp has to travel with the request, because
// WriteRefund and WriteReverse compare its count under the lock.
BillStamp ChooseBill(const QString &dhIn) {
    BillStamp s;
    s.dh = dhIn.trimmed();
    try {
        TADOQuery u(dm->conn);
        u.SetSQL(QStringLiteral("update cp set tcsel=0,tcsl=sl,tcje=0 where dh=:dh and qr=:qr"));
        u.Param(QStringLiteral("dh"), s.dh);
        u.Param(QStringLiteral("qr"), kSettled);
        u.ExecSQL();
    } catch (const EDatabaseError &e) {
        // Failure to clear is only logged. Old ticks may then remain, but CheckSelection still
        // compares the rows with the confirmed selection before anything is booked.
        qWarning("refund: selection of bill %s not cleared (%s)", qPrintable(s.dh), e.what());
    }
    s.returns = ReturnsOf(dm->conn, s.dh);
    return s;
}

// Parts of a set meal carry the sx of their set in taocan and are hidden here. They are not chosen
// one by one: ToggleTick and StoreQuantity change them along with the set's own line. Lines
// already refunded down to zero are hidden too.
void OpenLineList(TADOQuery &ds, const QString &dh) {
    ds.Close();
    ds.SetSQL(QStringLiteral("select * from cp where dh=:dh and coalesce(taocan,'')='' and sl<>0 and qr=:qr order by sx ASC"));
    ds.Param(QStringLiteral("dh"), dh.trimmed());
    ds.Param(QStringLiteral("qr"), kSettled);
    ds.Open();
}

// Describes how the refund form is to be laid out from the way the bill was paid. A bill that is
// not found gives the default Layout.
Layout ReadLayout(const QString &dh) {
    Layout l;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zfs1,zfs2,zfm1,zfm2 from yy where dh=:dh"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Open();
    if (q.IsEmpty()) return l;
    l.zfs1 = q["zfs1"].AsString().trimmed();
    l.zfs2 = q["zfs2"].AsString().trimmed();
    l.zfm1 = q["zfm1"].AsFloat();
    l.zfm2 = q["zfm2"].AsFloat();
    l.twoLegs = !l.zfs1.isEmpty() && !l.zfs2.isEmpty();
    if (l.twoLegs) {
        // The separate cash box appears only when neither payment was cash, because a cash leg
        // already has its own field. 微信 with 会员卡 gets the box; 现金 with 微信 does not.
        l.cashBox = l.zfs1 != kCash && l.zfs2 != kCash;
    } else {
        // With a single method it may stand in either column, so the second is taken when filled
        // and the first otherwise.
        l.method = !l.zfs2.isEmpty() ? l.zfs2 : l.zfs1;
        l.cashBox = l.method != kCash;
    }
    if (!l.zfs1.isEmpty()) l.methods << l.zfs1;
    if (!l.zfs2.isEmpty()) l.methods << l.zfs2;
    // Cash is offered as a way to refund even when the customer paid otherwise, but is added only
    // when it is not listed yet.
    if (l.zfs1 != kCash && l.zfs2 != kCash) l.methods << kCash;
    return l;
}

bool ToggleTick(const QString &id, const QString &dhIn) {
    // one statement: the line's tick turned over, its set-meal parts with it
    TADOQuery u(dm->conn);
    // The new tick is worked out once in t and given to the set and its parts alike, so parts that
    // had drifted from their set fall in line instead of each being flipped. A null tick counts as
    // unticked and becomes 1. The update runs although the final select reads only t, because
    // PostgreSQL always completes a data-modifying WITH part.
    u.SetSQL(QStringLiteral("with t as (select case when tcsel=1 then 0 else 1 end as tick,trim(sx) as sx from cp where id=:id), "
                            "u as (update cp set tcsel=t.tick from t where (cp.taocan=t.sx or cp.id=:id2) and cp.dh=:dh and cp.qr=:qr) "
                            "select tick from t"));
    u.Param(QStringLiteral("id"), id);
    u.Param(QStringLiteral("id2"), id);
    u.Param(QStringLiteral("dh"), dhIn.trimmed());
    u.Param(QStringLiteral("qr"), kSettled);
    u.Open();
    // False either when the line is now unticked or when no line has this id.
    return !u.IsEmpty() && u["tick"].AsInteger() == 1;
}

// Returns the reason a typed quantity cannot be used, or an empty text when it can. Zero is
// accepted here.
QString QuantityProblem(const QString &mcIn, const QString &ggfs, double sl, const QString &typedIn) {
    const QString mc = mcIn.trimmed();
    const QString typed = typedIn.trimmed();
    // This looks at the text and not at the value, so "1.0" is refused for goods sold by the piece
    // although it equals a whole number.
    if (ggfs.trimmed() != kWeighed && typed.contains(QLatin1Char('.')))
        return mc + QStringLiteral("不是称重销售商品，退单数量不能有小数。");
    bool ok = false;
    const double qty = StrToFloatDef(typed, 0, &ok);
    if (!ok || qty < 0) return mc + QStringLiteral("的退单数量必须是数字，请修改！");
    // The tolerance lets a quantity through that equals the line's own except for rounding in the
    // double.
    if (qty > sl + 1e-9) return mc + QStringLiteral("退单数量不能大于原数量，请修改！");
    return QString();
}

// Stores the quantity on the line and carries it over to its set-meal parts, both in one
// transaction so that set and parts cannot disagree. The value is not checked here, so callers
// should run QuantityProblem first.
void StoreQuantity(const QString &id, const QString &dhIn, double qty) {
    const QString dh = dhIn.trimmed();
    DbTransaction tx(dm->conn);
    TADOQuery u(dm->conn);
    u.SetSQL(QStringLiteral("update cp set tcsl=:tcsl where id=:id returning sx,sl"));
    u.Param(QStringLiteral("tcsl"), qty);
    u.Param(QStringLiteral("id"), id);
    u.Open();
    if (!u.IsEmpty()) {
        // parts keep their count per set meal
        TADOQuery p(dm->conn);
        // A part follows in proportion: with 2 sets sold, 4 of the part on the bill and 1 set
        // refunded, the part gets 4*1/2 = 2. A set quantity of 0 would divide by zero, so the
        // typed quantity is taken as it is. For a line that no other line names in taocan, this
        // update changes nothing.
        p.SetSQL(QStringLiteral("update cp set tcsl=case when cast(:setsl as double precision)=0 then cast(:tcsl as double precision) "
                                "else sl*cast(:tcsl2 as double precision)/cast(:setsl2 as double precision) end "
                                "where taocan=:sx and dh=:dh and qr=:qr"));
        p.Param(QStringLiteral("setsl"), u["sl"].AsFloat());
        p.Param(QStringLiteral("setsl2"), u["sl"].AsFloat());
        p.Param(QStringLiteral("tcsl"), qty);
        p.Param(QStringLiteral("tcsl2"), qty);
        p.Param(QStringLiteral("sx"), u["sx"].AsString().trimmed());
        p.Param(QStringLiteral("dh"), dh);
        p.Param(QStringLiteral("qr"), kSettled);
        p.ExecSQL();
    }
    tx.Commit();
}

// Whole means that each settled line with a quantity, set-meal parts included, is ticked and
// refunded in full. It must be asked before the refund lowers sl, since afterwards those lines
// stand at zero and no longer count.
bool WholeBill(TADOConnection *conn, const QString &dh) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select count(*) as n, count(*) filter (where coalesce(tcsel,0)=1 and tcsl=sl) as whole "
                            "from cp where dh=:dh and qr=:qr and sl<>0"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Param(QStringLiteral("qr"), kSettled);
    q.Open();
    const int n = q["n"].AsInteger();
    // Without the test on n, a bill with no lines left would match 0 to 0 and pass as whole.
    return n > 0 && q["whole"].AsInteger() == n;
}

// Prices the current selection, stores the amounts in tcje and returns the total. It may be run
// again without changing the outcome, because a set's own quantity is only read. WriteRefund
// depends on that when it repeats the calculation under the lock and compares the total with the
// one shown.
double CalcRefundAmounts(TADOConnection *conn, const QString &dhIn) {
    const QString dh = dhIn.trimmed();
    // One update: set-meal parts of ticked sets take the set's refund
    // quantity, in proportion to their count, and every ticked line its
    // refund amount from its (new) refund quantity.
    const QString q = QStringLiteral("cast(x.ntcsl as numeric)");
    const QString rate = Rate();
    TADOQuery u(conn);
    // A line refunded in full gives back its stored amounts, which avoids rounding differences.
    // Otherwise the amount is worked out from unit prices, and the discount applies to dj alone:
    // dj 20, rate 8, jsdj 2, dbjsdj 1 and quantity 1 give 20*8/10+2+1 = 19. Weighed goods use only
    // dj, so 0.5 at 30 with rate 9 gives 13.5. A part whose own tick is off gets its new quantity
    // but keeps its old amount.
    u.SetSQL(QStringLiteral(
                 "update cp set tcsl=x.ntcsl,tcje=case when cp.tcsel<>1 or cp.tcsel is null then cp.tcje "
                 "when x.ntcsl=sl then coalesce(jg,0)+coalesce(js,0)+coalesce(dbjs,0) "
                 "when %1 and %2 is not null then coalesce(dj,0)*%3*%2/10 "
                 "when %1 then coalesce(dj,0)*%3 "
                 "when %2 is not null then coalesce(dj,0)*%3*%2/10+coalesce(jsdj,0)*%3+coalesce(dbjsdj,0)*%3 "
                 "else coalesce(dj,0)*%3+coalesce(jsdj,0)*%3+coalesce(dbjsdj,0)*%3 end "
                 "from (select c.id as pid,case when s.sx is null then c.tcsl when s.sl=0 then s.tcsl else c.sl*s.tcsl/s.sl end as ntcsl "
                 "from cp c left join cp s on s.dh=c.dh and s.qr=c.qr and s.tcsel=1 and coalesce(s.taocan,'')='' and c.taocan=s.sx "
                 "where c.dh=:dh and c.qr=:qr and (c.tcsel=1 or s.sx is not null)) x where cp.id=x.pid")
                 .arg(WeighedTest(), rate, q));
    u.Param(QStringLiteral("weighed"), kWeighed);
    u.Param(QStringLiteral("dh"), dh);
    u.Param(QStringLiteral("qr"), kSettled);
    u.ExecSQL();
    // the whole bill (every line with a quantity ticked whole) refunds what
    // was paid, else the ticked lines' amounts
    return SumOf(conn,
                 QStringLiteral("select case when w.n>0 and w.whole=w.n then coalesce((select coalesce(ssje,0) from yy where dh=:dh2),0) "
                                "else w.t end as t from (select count(*) filter (where sl<>0) as n,"
                                "count(*) filter (where sl<>0 and coalesce(tcsel,0)=1 and tcsl=sl) as whole,"
                                "coalesce(sum(tcje) filter (where tcsel=1),0) as t from cp where dh=:dh and qr=:qr) w"),
                 {{QStringLiteral("dh"), dh}, {QStringLiteral("dh2"), dh}, {QStringLiteral("qr"), kSettled}});
}

QString CalcErrorText(const QString &reason) { return ErrorText(QStringLiteral("计算总退单额时发生错误！"), reason); }

// ---------------------------------------------------------------- money checks

MoneyOutcome CheckMoney(const MoneyInput &in, double t, const std::function<bool(const QString &)> &ask) {
    // In the outcome, x is what goes out as extra cash and d is the part of the total that is not
    // given back. r1 and r2 are the amounts typed for the methods. The caller learns from focus
    // which field to return to.
    MoneyOutcome o;
    // An empty field counts as 0, and so does text that is not a number, since 0 is the default of
    // the conversion.
    auto amount = [](const QString &s) { return s.trimmed().isEmpty() ? 0.0 : StrToFloatDef(s.trimmed(), 0); };
    // A refusal with an empty message and focus 0 means that the user answered no to the cash
    // question, so there is no error to show.
    auto refuse = [&](const QString &msg, int focus) {
        o.ok = false;
        o.message = msg;
        o.focus = focus;
        return o;
    };
    o.r1 = amount(in.r1);
    o.r2 = in.twoLegs ? amount(in.r2) : 0;
    if (in.twoLegs) {
        if (!in.cashBox && fen::IsZero(o.r1) && fen::IsZero(o.r2))
            return refuse(QStringLiteral("本账单使用组合支付，请分别输入") + in.m1 + QStringLiteral("和") + in.m2 +
                              QStringLiteral("的各自的退单额。"),
                          1);
        // This has to stand before the remainder is worked out below, as it keeps x and d from
        // becoming negative.
        if (fen::Greater(o.r1 + o.r2, t))
            return refuse(in.m1 + QStringLiteral("加") + in.m2 + QStringLiteral("的退单金额不能大于商品退单总额，请核对。"), 1);
        // With the cash box, whatever the two methods leave over is paid in cash: a total of 100
        // with 60 and 30 typed gives x = 10 and d = 0. Without it the same figures give x = 0 and
        // d = 10. A yes to the question does not end the checks; the limits per method below can
        // still refuse.
        if (in.cashBox) {
            o.x = fen::Round(t - (o.r1 + o.r2));
            o.d = 0;
            if (!ask(QStringLiteral("确认使用【现金】退款：") + FloatToStr(o.x) + QStringLiteral("元吗？"))) return refuse(QString(), 0);
        } else {
            o.x = 0;
            o.d = fen::Round(t - (o.r1 + o.r2));
        }
        // A method other than cash cannot give back more than was paid through it, while cash is
        // limited only by the refund total.
        if (in.m1 != kCash && fen::Greater(o.r1, in.p1))
            return refuse(in.m1 + QStringLiteral("的退单金额不能大于顾客支付的金额，请核对。"), 1);
        if (in.m1 == kCash && fen::Greater(o.r1, t))
            return refuse(in.m1 + QStringLiteral("的退单金额不能大于总商品退款金额，请核对。"), 1);
        if (in.m2 != kCash && fen::Greater(o.r2, in.p2))
            return refuse(in.m2 + QStringLiteral("的退单金额不能大于顾客支付的金额，请核对。"), 2);
        if (in.m2 == kCash && fen::Greater(o.r2, t))
            return refuse(in.m2 + QStringLiteral("的退单金额不能大于总退款金额，请核对。"), 2);
    } else {
        if (fen::Greater(o.r1, t)) return refuse(in.m1 + QStringLiteral("的退单金额不能大于退单总额，请核对。"), 1);
        // With one method the typed amount goes back either through that method or, with the cash
        // box, entirely as cash; it is not split. A total of 50 with 45 typed leaves d = 5 in both
        // cases.
        if (!in.cashBox) {
            o.x = 0;
        } else {
            const QString typed = in.r1.trimmed().isEmpty() ? QStringLiteral("0") : in.r1.trimmed();
            if (!ask(QStringLiteral("确认使用【现金】退款：") + typed + QStringLiteral("元吗？"))) return refuse(QString(), 0);
            o.x = o.r1;
        }
        o.d = fen::Round(t - o.r1);
    }
    o.ok = true;
    return o;
}

// The part of the refund that goes back onto the member card. With two methods only the legs paid
// by card count: 60 on 会员卡 and 30 on 微信 give 60. WriteRefund uses the figure both for the card and
// for the card movement in hykjl.
double CardRefund(const MoneyInput &in, const MoneyOutcome &out) {
    if (in.twoLegs) {
        double c = 0;
        if (members::IsCardMethod(in.m1)) c += out.r1;
        if (members::IsCardMethod(in.m2)) c += out.r2;
        return fen::Round(c);
    }
    // money given back in cash does not go back to the card as well
    if (in.cashBox || !members::IsCardMethod(in.m1)) return 0;
    return fen::Round(out.r1);
}

// ---------------------------------------------------------------- refund

QVector<Picked> PickedLines(const QString &dh) {
    TADOQuery q(dm->conn);
    // The order by sx is part of the contract: CheckSelection reads the rows in the same order and
    // compares them with this list position by position.
    q.SetSQL(QStringLiteral("select sx,sl,tcsl from cp where tcsel=1 and dh=:dh and qr=:qr order by sx ASC"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Param(QStringLiteral("qr"), kSettled);
    q.Open();
    QVector<Picked> out;
    for (q.First(); !q.Eof(); q.Next()) out.append({q["sx"].AsString().trimmed(), q["sl"].AsFloat(), q["tcsl"].AsFloat()});
    return out;
}

// One question for each ticked line whose product keeps stock (jxc not 0). The inner join drops
// lines whose product is no longer in zcp, which have no stock figure to change.
QVector<StockQuestion> StockQuestions(const QString &dh) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select c.sx,c.bh,c.mc,c.dw,c.tcsl from cp c join zcp z on z.bh=c.bh "
                            "where c.tcsel=1 and c.dh=:dh and c.qr=:qr and coalesce(z.jxc,0)<>0 order by c.sx ASC"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Param(QStringLiteral("qr"), kSettled);
    q.Open();
    QVector<StockQuestion> out;
    for (q.First(); !q.Eof(); q.Next())
        out.append({q["sx"].AsString().trimmed(), q["bh"].AsString().trimmed(), q["mc"].AsString().trimmed(),
                    q["dw"].AsString().trimmed(), q["tcsl"].AsFloat()});
    return out;
}

QString StockQuestionText(const StockQuestion &q) {
    return QStringLiteral("退单的商品<") + q.mc + QStringLiteral(" ") + FloatToStr(q.tcsl) + q.dw +
           QStringLiteral(">是否可以退回仓库并在下一次继续销售？");
}

// A bill whose yxmj is set carries a reduction worked out on its total, so a partial refund is
// refused. A whole refund returns before the query is made.
QString FullReductionProblem(const QString &dh, bool wholeBill) {
    if (wholeBill) return QString();
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select yxmj from yy where dh=:dh"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Open();
    if (q.IsEmpty() || q["yxmj"].AsInteger() == 0) return QString();
    return QStringLiteral("因为本账单含有满减优惠，若部分退单会破坏原来的优惠幅度，须全单退款。");
}

namespace {

struct Bill {
    QString zfs1, zfs2, hyk;
    double zfm1 = 0, zfm2 = 0;
    int rs = -1;  // its guests; -1 when not recorded
};

// Locks the bill row; refuses when the bill is gone.
Bill LockBill(TADOConnection *conn, const QString &dh, const QString &goneText) {
    // The row lock lasts until the transaction ends, so this must be called inside one. A second
    // till refunding or reversing the same bill waits here, and then finds either the row gone or
    // a different refund count.
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select zfs1,zfs2,zfm1,zfm2,hyk,rs from yy where dh=:dh for update"));
    q.Param(QStringLiteral("dh"), dh);
    q.Open();
    if (q.IsEmpty()) throw Refused(goneText);
    Bill b;
    b.zfs1 = q["zfs1"].AsString().trimmed();
    b.zfs2 = q["zfs2"].AsString().trimmed();
    b.zfm1 = q["zfm1"].AsFloat();
    b.zfm2 = q["zfm2"].AsFloat();
    b.hyk = q["hyk"].AsString().trimmed();
    if (!q["rs"].IsNull()) b.rs = q["rs"].AsInteger();
    return b;
}

// The points a refund takes back, and the points each refunded line keeps.
struct LinePoints {
    QString sx;
    double zdjf = 0;
};
struct PointsBack {
    double basis = 0;  // money of the refunded lines that earn points
    double taken = 0;  // points the bill loses (the card as far as it holds them)
    QVector<LinePoints> lines;
};

// A whole-bill refund takes back every point the bill booked. A partial one
// takes the whole yuan of its basis at the card's rate, at most what the bill
// still holds; the refunded lines give them up in proportion to their basis
// (whole points), none below zero.
PointsBack PointsOfRefund(TADOConnection *conn, const QString &dh, const QString &kh, bool whole) {
    PointsBack b;
    // A negative figure on the bill counts as no points, so a refund cannot hand points out.
    const double held = std::max(0.0, SumOf(conn, QStringLiteral("select coalesce(zdjf,0) as p from yy where dh=:dh"),
                                            {{QStringLiteral("dh"), dh}}));
    TADOQuery q(conn);
    // The basis is the point-earning price dj2 times the quantity being refunded. Products with a
    // nonzero jffa are left out and earn nothing back.
    q.SetSQL(QStringLiteral("select trim(sx) as sx,coalesce(dj2,0)*cast(tcsl as numeric) as basis,coalesce(zdjf,0) as zdjf "
                            "from cp where tcsel=1 and dh=:dh and qr=:qr and not exists "
                            "(select 1 from zcp where zcp.bh=cp.bh and coalesce(zcp.jffa,0)<>0) order by sx ASC"));
    q.Param(QStringLiteral("dh"), dh);
    q.Param(QStringLiteral("qr"), kSettled);
    q.Open();
    struct Row {
        QString sx;
        double basis, zdjf, left;
    };
    QVector<Row> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        const double z = q["zdjf"].AsFloat();
        rows.append({q["sx"].AsString(), q["basis"].AsFloat(), z, std::max(0.0, z)});
        b.basis += rows.back().basis;
    }
    b.basis = fen::Round(b.basis);
    if (whole) b.taken = held;
    else if (b.basis > 0) b.taken = std::min(std::floor(b.basis + 1e-9) * RateOfRefund(conn, dh, kh, held), held);
    // Leaving here also protects the division by b.basis below, because a partial refund reaches
    // that point only with a basis above zero. The basis is still returned for the caller to
    // report.
    if (b.taken <= 0) {
        b.taken = 0;
        return b;
    }
    if (whole) {
        for (Row &r : rows) r.left = 0;
    } else {
        // Shares are taken as differences of rounded-down running totals, so they add up exactly.
        // With 10 points over three lines of equal basis the totals are 3, 6 and 10, and the
        // shares 3, 3 and 4. If the second line holds only 1 point, the missing 2 are carried and
        // the third is asked for 6.
        double cum = 0, before = 0, carry = 0;
        for (int i = 0; i < rows.size(); ++i) {
            Row &r = rows[i];
            cum += r.basis;
            // The last line uses the full figure instead of a rounded one, so no point is lost to
            // rounding down.
            const double upTo = i + 1 == rows.size() ? b.taken : std::floor(b.taken * cum / b.basis + 1e-9);
            const double want = upTo - before + carry;
            before = upTo;
            const double give = std::min(want, r.left);
            r.left -= give;
            carry = want - give;
        }
        // what a line could not give comes from the others that still hold points
        for (Row &r : rows) {
            // This second pass goes back to earlier lines for what the last ones could not cover.
            // Anything still left after it stays off the lines, while the bill loses b.taken as
            // computed.
            if (carry <= 0) break;
            const double give = std::min(carry, r.left);
            r.left -= give;
            carry -= give;
        }
    }
    for (const Row &r : rows)
        if (r.left != std::max(0.0, r.zdjf) || r.zdjf < 0) b.lines.append({r.sx, r.left});
    return b;
}

// The points the lines keep, by one statement.
void WriteLinePoints(TADOConnection *conn, const QString &dh, const QVector<LinePoints> &lines) {
    // An empty list would build a VALUES clause with no rows, which is not valid SQL.
    if (lines.isEmpty()) return;
    TADOQuery u(conn);
    QStringList values;
    for (int i = 0; i < lines.size(); ++i) {
        const QString n = QString::number(i);
        // Each line gets its own numbered pair of parameters, :s0 and :z0 for the first, :s1 and
        // :z1 for the second. The casts give the columns of the VALUES list definite types.
        values << QStringLiteral("(cast(:s%1 as text),cast(:z%1 as double precision))").arg(n);
        u.Param(QStringLiteral("s") + n, lines[i].sx);
        u.Param(QStringLiteral("z") + n, lines[i].zdjf);
    }
    u.Add(QStringLiteral("update cp set zdjf=v.z from (values ") + values.join(QLatin1Char(',')) +
             QStringLiteral(") as v(sx,z) where cp.dh=:dh and cp.qr=:qr and cp.tcsel=1 and trim(cp.sx)=v.sx"));
    u.Param(QStringLiteral("dh"), dh);
    u.Param(QStringLiteral("qr"), kSettled);
    u.ExecSQL();
}

const QString kGoneText = QStringLiteral("该账单已经不存在（可能已被其他收银机反结账），请重新选择账单。");
const QString kChangedText = QStringLiteral("该账单的退单商品或数量已经被改变（可能其他收银机正在操作该账单），请重新选择账单再操作。");
const QString kRefundedText = QStringLiteral("该账单在您选择之后已经被退单，请重新选择账单再操作。");

// The selection under the lock must be the one confirmed, within what is left.
void CheckSelection(TADOConnection *conn, const RefundRequest &r) {
    // ToggleTick and StoreQuantity do not take the bill's lock, so another till may have changed
    // the ticks since the user confirmed. The refund count is tested first, as it gives the more
    // exact message when the bill was refunded meanwhile.
    if (ReturnsOf(conn, r.stamp.dh) != r.stamp.returns) throw Refused(kRefundedText);
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select sx,sl,tcsl,mc from cp where tcsel=1 and dh=:dh and qr=:qr order by sx ASC"));
    q.Param(QStringLiteral("dh"), r.stamp.dh);
    q.Param(QStringLiteral("qr"), kSettled);
    q.Open();
    if (q.RecordCount() != r.picked.size() || q.IsEmpty()) throw Refused(kChangedText);
    int i = 0;
    for (q.First(); !q.Eof(); q.Next(), ++i) {
        const Picked &p = r.picked[i];
        // Comparing sl as well as tcsl catches a change in what the line still holds, not only in
        // what is to be refunded.
        if (q["sx"].AsString().trimmed() != p.sx || !SameQty(q["sl"].AsFloat(), p.sl) || !SameQty(q["tcsl"].AsFloat(), p.tcsl))
            throw Refused(kChangedText);
        if (q["tcsl"].AsFloat() > q["sl"].AsFloat() + 1e-9 || q["tcsl"].AsFloat() < 0)
            throw Refused(q["mc"].AsString().trimmed() + QStringLiteral("退单数量不能大于原数量，请修改！"));
    }
}

}  // namespace

// Books a confirmed refund. The order inside matters: the tc rows and the points are taken from
// the lines as they stood, then cp is lowered, then yy is totalled from the new cp rows. A failure
// at any step returns with a message and without reaching the commit.
RefundDone WriteRefund(const RefundRequest &r) {
    RefundDone done;
    TADOConnection *conn = dm->conn;
    const QString dh = r.stamp.dh;
    // Decides the whole path of the card's part: changed and queued inside this transaction when
    // the cards are on the same connection, otherwise journalled and paid after the commit.
    const bool cardsHere = memberdb::Connection() == conn;
    const double c = CardRefund(r.money, r.checked);
    const MoneyOutcome &m = r.checked;
    double pointsTaken = 0;
    cardjournal::Entry owed;
    // what an earlier refund, reverse or sale left owed on the member database first
    if (!cardsHere) members::SettleCardJournal();
    try {
        DbTransaction tx(conn);
        const Bill bill = LockBill(conn, dh, kGoneText);
        CheckSelection(conn, r);
        // the refund amounts again, under the lock: they must be those shown
        const double t = CalcRefundAmounts(conn, dh);
        if (!fen::Equal(t, r.t)) throw Refused(kChangedText);
        // Read now, before the cp update sets fully refunded lines to zero, after which the answer
        // would be different.
        const bool whole = WholeBill(conn, dh);
        const int n = ReturnsOf(conn, dh) + 1;
        done.count = n;
        done.card = bill.hyk;
        const QString sj = Stamp();

        Step(QStringLiteral("写入退单表时发生错误！"), [&] {
            TADOQuery q(conn);
            // Must run before cp is lowered, since sl and tcsl are copied as they stood. The
            // refund number is added to the line's id, so a line refunded a second time gets an id
            // ending in /2 and does not clash with its first row. A weighed line counts as one
            // portion whatever its weight: 0.75 gives 1, while 3 pieces give 3.
            q.SetSQL(QStringLiteral(
                "insert into tc (xz,id,cs,rqs,sx,dh,bh,mc,mcr,dw,bm,cpw,sl,fs,tcsl,tcfs,tce,sj,tcr,pcname,th,yy,dh2,fdid,fd) "
                "select cast(:xz as varchar),trim(id)||'/'||cast(:cs as text),cast(:cs2 as integer),trim(rqs),trim(sx),trim(dh),trim(bh),trim(mc),trim(mcr),"
                "trim(dw),trim(bm),trim(cpw),sl,fs,tcsl,case when %1 then 1 else trunc(tcsl) end,tcje,"
                "cast(:sj as timestamp),cast(:tcr as varchar),trim(pcname),trim(th),'',trim(coalesce(dh2,'')),trim(fdid),trim(fd) "
                "from cp where tcsel=1 and dh=:dh and qr=:qr order by sx ASC")
                         .arg(WeighedTest()));
            q.Param(QStringLiteral("xz"), kAfter);
            q.Param(QStringLiteral("cs"), n);
            q.Param(QStringLiteral("cs2"), n);
            q.Param(QStringLiteral("weighed"), kWeighed);
            q.Param(QStringLiteral("sj"), sj);
            q.Param(QStringLiteral("tcr"), Session().UserName.trimmed());
            q.Param(QStringLiteral("dh"), dh);
            q.Param(QStringLiteral("qr"), kSettled);
            q.ExecSQL();
        });

        Step(QStringLiteral("写入退单总表时发生错误！"), [&] {
            TADOQuery q(conn);
            // Comes after the tc rows because it is built from them. The select is an aggregate
            // and therefore yields exactly one row.
            q.SetSQL(QStringLiteral(
                "insert into tczd (dh,cs,rqs,tkfs,tcsl,tcfs,tce,zfs1,zfm1,zfs2,zfm2,xjtk,tcce,tcr,sj,pcname,th,fdid,fd) "
                "select cast(:dh as varchar),cast(:cs as integer),cast(:rqs as varchar),cast(:tkfs as varchar),"
                "coalesce(sum(tcsl),0),coalesce(sum(tcfs),0),cast(:tce as numeric),cast(:zfs1 as varchar),cast(:zfm1 as numeric),"
                "cast(:zfs2 as varchar),cast(:zfm2 as numeric),cast(:xjtk as numeric),cast(:tcce as numeric),"
                "cast(:tcr as varchar),cast(:sj as timestamp),cast(:pcname as varchar),"
                "(select trim(th) from cp where tcsel=1 and dh=:dh2 and qr=:qr order by sx DESC limit 1),"
                "cast(:fdid as varchar),cast(:fd as varchar) "
                "from tc where dh=:dh3"));
            q.Param(QStringLiteral("dh"), dh);
            q.Param(QStringLiteral("dh2"), dh);
            q.Param(QStringLiteral("dh3"), dh);
            q.Param(QStringLiteral("qr"), kSettled);
            q.Param(QStringLiteral("cs"), n);
            q.Param(QStringLiteral("rqs"), Date());
            q.Param(QStringLiteral("tkfs"), r.tkfs.trimmed());
            q.Param(QStringLiteral("tce"), r.t);
            q.Param(QStringLiteral("zfs1"), r.money.m1.trimmed());
            q.Param(QStringLiteral("zfm1"), m.r1);
            q.Param(QStringLiteral("zfs2"), r.money.twoLegs ? r.money.m2.trimmed() : QString());
            q.Param(QStringLiteral("zfm2"), r.money.twoLegs ? m.r2 : 0.0);
            q.Param(QStringLiteral("xjtk"), m.x);
            q.Param(QStringLiteral("tcce"), m.d);
            q.Param(QStringLiteral("tcr"), Session().UserName.trimmed());
            q.Param(QStringLiteral("sj"), sj);
            q.Param(QStringLiteral("pcname"), Till());
            q.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
            q.Param(QStringLiteral("fd"), Session().StoreName.trimmed());
            q.ExecSQL();
        });

        // points the refunded lines earned, the card's rate applied once: the
        // lines and the bill give them up, the card as far as it holds them
        if (!bill.hyk.isEmpty()) {
            Step(QStringLiteral("退还积分时发生错误！"), [&] {
                const PointsBack back = PointsOfRefund(conn, dh, bill.hyk, whole);
                done.pointsBasis = back.basis;
                pointsTaken = back.taken;
                // Returning here leaves only the lambda, that is this step; the refund itself goes
                // on.
                if (pointsTaken <= 0) return;
                WriteLinePoints(conn, dh, back.lines);
                // pointsTaken is what the bill loses, done.pointsTaken what the card really lost,
                // which is less when the card holds fewer points. With the cards elsewhere the
                // second figure is known only after PayOwed.
                if (cardsHere) done.pointsTaken = TakeRefundPoints(conn, bill.hyk, pointsTaken, dh);
            });
        }

        // what the refunded lines gave the bill's profit: their amounts less
        // their quantities at the products' cost prices, as the checkout summed it
        double profitBack = 0;
        Step(QStringLiteral("更新菜谱表时发生错误！"), [&] {
            const QString q = QStringLiteral("cast(tcsl as numeric)");
            const QString rate = Rate();
            TADOQuery u(conn);
            // The first WITH part reads jg before the update and RETURNING gives it afterwards, so
            // the difference is the revenue taken back. With 3 sold at 20, one refunded and a cost
            // of 12, that is 60-40-12 = 8 less profit. Every right-hand side sees the old row, so
            // the assignment of sl does not disturb those after it. Here a remaining weighed line
            // keeps fs at 1.
            u.SetSQL(
                QStringLiteral(
                    "with o as (select id,coalesce(jg,0) as jg from cp where tcsel=1 and dh=:dh0 and qr=:qr0), "
                    "u as (update cp set "
                    "sl=case when tcsl=sl then 0 else sl-tcsl end,"
                    "fs=case when tcsl=sl then 0 when %1 then 1 else coalesce(fs,0)-cast(trunc(tcsl) as integer) end,"
                    "jg=case when tcsl=sl then 0 when %2 is null then coalesce(jg,0)-coalesce(dj,0)*%3 "
                    "else cast(sl-tcsl as numeric)*coalesce(dj,0)*%2/10 end,"
                    "jg2=case when tcsl=sl then 0 else coalesce(jg2,0)-coalesce(dj,0)*%3 end,"
                    "js=case when tcsl=sl then 0 else coalesce(js,0)-coalesce(jsdj,0)*%3 end,"
                    "dbjs=case when tcsl=sl then 0 else coalesce(dbjs,0)-coalesce(dbjsdj,0)*%3 end,"
                    "zke=case when tcsl=sl or %2 is null then 0 "
                    "else coalesce(dj,0)*cast(sl as numeric)-coalesce(dj,0)*cast(sl as numeric)*%2/10 end "
                    "where tcsel=1 and dh=:dh and qr=:qr returning id,bh,jg,tcsl) "
                    "select coalesce(sum(o.jg-coalesce(u.jg,0)-cast(coalesce(u.tcsl,0) as numeric)*coalesce(z.tjhj,0)),0) "
                    "from u join o on o.id=u.id left join zcp z on z.bh=u.bh")
                    .arg(WeighedTest(), rate, q));
            u.Param(QStringLiteral("weighed"), kWeighed);
            u.Param(QStringLiteral("dh"), dh);
            u.Param(QStringLiteral("dh0"), dh);
            u.Param(QStringLiteral("qr"), kSettled);
            u.Param(QStringLiteral("qr0"), kSettled);
            u.Open();
            profitBack = u.Value(0, 0).toDouble();
        });

        Step(QStringLiteral("更新营业表时发生错误！"), [&] {
            // the legs the refund took its money from
            double cut1 = 0, cut2 = 0;
            // Each payment leg falls by what was given back through it. With one method and a cash
            // refund both cuts stay 0: the leg still shows what was received that way, and xjtk
            // records the cash that went out.
            if (r.money.twoLegs) {
                cut1 = m.r1;
                cut2 = m.r2;
            } else if (fen::IsZero(m.x)) {
                if (bill.zfs1 == r.money.m1.trimmed()) cut1 = m.r1;
                else if (bill.zfs2 == r.money.m1.trimmed()) cut2 = m.r1;
            }
            TADOQuery u(conn);
            if (whole) {
                // The same rule for a whole refund: the legs are cleared only if no extra cash was
                // paid. Had 100 come in by 微信 and gone out as cash, zfm1 stays at 100 and xjtk
                // rises by 100.
                const bool keepLegs = !fen::IsZero(m.x);
                u.SetSQL(QStringLiteral("update yy set zdje=0,ssje=0,") +
                         (keepLegs ? QString() : QStringLiteral("zfm1=0,zfm2=0,")) +
                         QStringLiteral("xjtk=coalesce(xjtk,0)+:x,dbjs=0,mle=0,zke=0,zsl=0,zfs=0,zdjf=0,lirun=0,"
                                        "tcce=coalesce(tcce,0)+:d where dh=:dh"));
            } else {
                // The totals in s are summed from cp, so this has to follow the update of the
                // lines. zdje and ssje stop at 0 when the refund is larger than what they hold,
                // and so does zdjf.
                u.SetSQL(QStringLiteral(
                    "update yy set zdje=case when round(coalesce(zdje,0),2)>=round(cast(:t as numeric),2) then zdje-:t else 0 end,"
                    "ssje=case when round(coalesce(ssje,0),2)>=round(cast(:t as numeric),2) then ssje-:t else 0 end,"
                    "zfm1=coalesce(zfm1,0)-:cut1,zfm2=coalesce(zfm2,0)-:cut2,xjtk=coalesce(xjtk,0)+:x,"
                    "dbjs=s.dbjs,zsl=s.sl,zfs=s.fs,zke=s.zke,zdjf=greatest(coalesce(zdjf,0)-:p,0),tcce=coalesce(tcce,0)+:d,"
                    "lirun=coalesce(lirun,0)-:back "
                    "from (select coalesce(sum(dbjs),0) as dbjs,coalesce(sum(sl),0) as sl,coalesce(sum(fs),0) as fs,"
                    "coalesce(sum(zke),0) as zke from cp where dh=:dh2) s where yy.dh=:dh"));
                u.Param(QStringLiteral("t"), r.t);
                u.Param(QStringLiteral("cut1"), cut1);
                u.Param(QStringLiteral("cut2"), cut2);
                u.Param(QStringLiteral("p"), pointsTaken);
                u.Param(QStringLiteral("back"), profitBack);
                u.Param(QStringLiteral("dh2"), dh);
            }
            u.Param(QStringLiteral("x"), m.x);
            u.Param(QStringLiteral("d"), m.d);
            u.Param(QStringLiteral("dh"), dh);
            u.ExecSQL();
        });

        if (!fen::IsZero(c)) {
            Step(QStringLiteral("更新会员表时发生错误！"), [&] {
                // Card money without a card number cannot be given back to anyone, so the step
                // fails and with it the refund, instead of dropping the amount silently.
                if (bill.hyk.isEmpty()) throw memberdb::CardNotChanged(QStringLiteral("该账单没有会员卡"));
                if (cardsHere) GiveMoney(conn, bill.hyk, c, dh);
                // the card legs of the payment movement fall by what each gave back
                double cut1 = 0, cut2 = 0;
                if (r.money.twoLegs) {
                    cut1 = members::IsCardMethod(r.money.m1) ? m.r1 : 0;
                    cut2 = members::IsCardMethod(r.money.m2) ? m.r2 : 0;
                } else {
                    (bill.zfs1 == r.money.m1.trimmed() ? cut1 : cut2) = m.r1;
                }
                TADOQuery u(conn);
                // The bill's spending movement is lowered along with the card refund. A leg
                // changes only when its stored method is one of the two card names, so an amount
                // paid some other way in the same movement stays as it is.
                u.SetSQL(QStringLiteral(
                    "update hykjl set czkxf=coalesce(czkxf,0)-:c,"
                    "zfm1=case when trim(coalesce(zfs1,'')) in (:card1,:card2) then coalesce(zfm1,0)-:cut1 else zfm1 end,"
                    "zfm2=case when trim(coalesce(zfs2,'')) in (:card1,:card2) then coalesce(zfm2,0)-:cut2 else zfm2 end "
                    "where xz=:xz and dh=:dh"));
                u.Param(QStringLiteral("c"), c);
                u.Param(QStringLiteral("card1"), QStringLiteral("会员卡"));
                u.Param(QStringLiteral("card2"), QStringLiteral("储值卡"));
                u.Param(QStringLiteral("cut1"), cut1);
                u.Param(QStringLiteral("cut2"), cut2);
                u.Param(QStringLiteral("xz"), kSpend);
                u.Param(QStringLiteral("dh"), dh);
                u.ExecSQL();
            });
            done.cardMoney = c;
        }

        Step(QStringLiteral("退回库存时发生错误！"), [&] {
            // The refunded lines of stock-kept products: those the cashier
            // wrote off become write-off records (with the stock as it stood
            // before this refund), the others go back to stock, each product
            // once with the sum of its lines.
            QJsonArray writtenOff;
            // Only an explicit no puts a line on the write-off list. A line with no answer in the
            // map is treated as going back to stock.
            for (auto it = r.stockBack.begin(); it != r.stockBack.end(); ++it)
                if (!it.value()) writtenOff.append(it.key().trimmed());
            // Both statements share this text, with %1 either empty or "not", so each refunded
            // line falls on exactly one side. The test on t.cs keeps out the lines of earlier
            // refunds of the bill, which had their stock handled at the time.
            const QString refunded = QStringLiteral(
                "from tc t join zcp z on z.bh=t.bh where t.dh=:dh and t.cs=:cs and t.xz=:xz and coalesce(z.jxc,0)<>0 "
                "and %1 (trim(t.sx) in (select json_array_elements_text(cast(:off as json))))");
            const QVariantMap lines{{QStringLiteral("dh"), dh},
                                    {QStringLiteral("cs"), n},
                                    {QStringLiteral("xz"), kAfter},
                                    {QStringLiteral("off"), QString::fromUtf8(QJsonDocument(writtenOff).toJson(QJsonDocument::Compact))}};
            // The write-offs are inserted before the stock update so that kcq and kcy show the
            // stock before this refund. With no write-offs the list is an empty JSON array and
            // every line passes the "not" test below.
            if (!writtenOff.isEmpty()) {
                QVariantMap w = lines;
                w.insert(QStringLiteral("rqs"), Date());
                w.insert(QStringLiteral("bz"), QStringLiteral("顾客退单报废处理"));
                w.insert(QStringLiteral("yy"), QStringLiteral("退单报废"));
                w.insert(QStringLiteral("sj"), sj);
                w.insert(QStringLiteral("czr"), Session().UserName.trimmed());
                w.insert(QStringLiteral("pcname"), Till());
                w.insert(QStringLiteral("fdid"), Session().StoreId.trimmed());
                w.insert(QStringLiteral("qr"), QStringLiteral("已确认"));
                conn->Execute(QStringLiteral("insert into kCl (rqs,bh,tm,mc,cls,cldj,cle,kcq,kcy,bz,yy,sj,czr,pcname,fdid,qr) "
                                             "select :rqs,trim(t.bh),trim(z.tm),trim(z.mc),coalesce(t.tcsl,0),coalesce(z.jg,0),coalesce(z.jg,0)*coalesce(t.tcsl,0),"
                                             "coalesce(z.kc,0),coalesce(z.kc,0),:bz,:yy,cast(:sj as timestamp),:czr,:pcname,:fdid,:qr ") +
                                  refunded.arg(QString()) + QStringLiteral(" order by t.sx asc"),
                              w);
            }
            // The grouping is needed because an UPDATE joined to several rows applies only one of
            // them. Two refunded lines of 1 and 2 of the same product must raise kc by 3.
            conn->Execute(QStringLiteral("update zcp set kc=coalesce(zcp.kc,0)+s.q from (select t.bh,coalesce(sum(t.tcsl),0) as q ") +
                              refunded.arg(QStringLiteral("not")) + QStringLiteral(" group by t.bh) s where zcp.bh=s.bh"),
                          lines);
        });

        // the card after its points, the card after its money, then the bill,
        // its lines, their notes and the refund rows; the card movement's copy
        // on the internet database stays as the checkout wrote it
        Step(QStringLiteral("写入上传队列时发生错误！"), [&] {
            const unsigned mode = Session().SyncMode;
            // Cards on another database are not queued here, since this transaction has not
            // changed them.
            if (dataqueue::ModeQueues(mode, dataqueue::QueueKind::MemberMoney) && !bill.hyk.isEmpty() && cardsHere) {
                QueueOrThrow(conn, QStringLiteral("hyk"), QStringLiteral("修改"), bill.hyk, QString());
                if (!fen::IsZero(c)) QueueOrThrow(conn, QStringLiteral("hyk"), QStringLiteral("修改"), bill.hyk, QString());
            }
            if (dataqueue::ModeQueues(mode, dataqueue::QueueKind::Business)) {
                QueueOrThrow(conn, QStringLiteral("yy"), QStringLiteral("修改"), dh, QString());
                QueueOrThrow(conn, QStringLiteral("cp"), QStringLiteral("修改"), dh, QString());
                QueueOrThrow(conn, QStringLiteral("cpzfsm"), QStringLiteral("修改"), dh, QString());
                QueueOrThrow(conn, QStringLiteral("tc"), QStringLiteral("添加"), dh, QString());
                QueueOrThrow(conn, QStringLiteral("tczd"), QStringLiteral("添加"), dh, QString());
            }
        });
        // Written just before the commit so that the debt to the card and the refund stand or fall
        // together. A break between the commit and the payment then leaves a row from which
        // SettleCardJournal can still pay.
        owed = OweCard(conn, cardsHere, cardjournal::kRefund, bill.hyk, dh, c, pointsTaken);
        tx.Commit();
    } catch (const StepFailed &e) {
        done.message = e.Message();
        return done;
    } catch (const EDatabaseError &e) {
        done.message = ErrorText(QStringLiteral("退单时发生错误！"), e.Message());
        return done;
    } catch (const memberdb::CardNotChanged &e) {
        done.message = ErrorText(QStringLiteral("退单时发生错误！"), e.Message());
        return done;
    }
    done.ok = true;

    // cards on the member database: after the local commit, under the key it wrote
    if (!owed.key.isEmpty()) {
        // The refund is already final at this point, so trouble with the card becomes a warning
        // and done.ok stays true.
        const members::OwedOutcome o = members::PayOwed(owed);
        if (o.state == members::OwedOutcome::Given) {
            done.pointsTaken = o.pointsTaken;
        } else {
            done.warnings << members::OwedWarning(
                fen::IsZero(c) ? QStringLiteral("退还积分时发生错误！") : QStringLiteral("更新会员表时发生错误！"),
                owed, o);
            done.cardPartOwed = members::OwedText(owed);
            // Tells a refusal by the member database apart from one that is merely waiting:
            // CardPartText sends the first to the manager and promises the second will be made up
            // later.
            done.cardPartRefused = o.state == members::OwedOutcome::Refused;
        }
    }
    return done;
}

namespace {
// The line of a success box for a card part not given back at once.
QString CardPartText(const QString &card, const QString &owed, bool refused) {
    return QStringLiteral("卡号：") + card + QStringLiteral("的会员卡") + owed +
           (refused ? QStringLiteral("没有完成，差异已记录，请通知经理核对。")
                    : QStringLiteral("待补，会员数据库恢复连接后会自动补上。"));
}
}  // namespace

// An open card part takes precedence, because the amounts in done would otherwise read as if the
// card had already received them. Points are mentioned only along with card money.
QString RefundSuccessText(const RefundDone &d) {
    const QString head = QStringLiteral("退单成功！");
    if (!d.cardPartOwed.isEmpty())
        return head + QStringLiteral("\r\n") + CardPartText(d.card, d.cardPartOwed, d.cardPartRefused);
    if (fen::IsZero(d.cardMoney)) return head;
    return head + QStringLiteral("\r\n已经为卡号：") + d.card + QStringLiteral("的会员卡返还：") + FloatToStr(d.cardMoney) +
           QStringLiteral("元。从会员卡退回") + FloatToStr(d.pointsTaken) + QStringLiteral("积分。");
}

// Rebuilds the payment figures of a bill for display. Texts stay empty for a leg that was not
// used, and found stays as it was when the bill does not exist.
LastBillFigures FiguresOfBill(const QString &dhIn) {
    LastBillFigures f;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select ssje,zsje,zfs1,zfm1,zfs2,zfm2 from yy where dh=:dh"));
    q.Param(QStringLiteral("dh"), dhIn.trimmed());
    q.Open();
    if (q.IsEmpty()) return f;
    f.found = true;
    const double ssje = fen::Round(q["ssje"].AsFloat());
    // A bill refunded to zero shows no change, although the row still holds the amount given at
    // checkout.
    const double change = fen::Greater(ssje, 0) ? fen::Round(q["zsje"].AsFloat()) : 0;
    const QString zfs1 = q["zfs1"].AsString().trimmed(), zfs2 = q["zfs2"].AsString().trimmed();
    const double zfm1 = fen::Round(q["zfm1"].AsFloat()), zfm2 = fen::Round(q["zfm2"].AsFloat());
    f.summary = settle::PaymentSummary(zfs1, zfm1, zfs2, zfm2);
    f.due = FloatToStr(ssje);
    f.received = FloatToStr(fen::Round(ssje + change));
    f.change = FloatToStr(change);
    // a cash leg reads as it was tendered, with the change in it
    auto tendered = [&](const QString &method, double amount) {
        // The cash leg is stored without the change. For 88 due and 12 change, a cash leg of 88
        // reads 100, which then agrees with the received figure of 88+12.
        return FloatToStr(method == kCash ? fen::Round(amount + change) : amount);
    };
    if (!zfs1.isEmpty()) {
        f.method1 = zfs1 + QStringLiteral("：");
        f.amount1 = tendered(zfs1, zfm1);
    }
    // When only the second column is filled, its leg moves up into the first place of the display.
    if (!zfs2.isEmpty()) {
        (f.method1.isEmpty() ? f.method1 : f.method2) = zfs2 + QStringLiteral("：");
        (f.amount1.isEmpty() ? f.amount1 : f.amount2) = tendered(zfs2, zfm2);
    }
    return f;
}

// ---------------------------------------------------------------- reverse checkout

bool ReverseAllowed() {
    // Only the exact forbidding text switches the function off; a missing settings row or any
    // other value leaves it allowed.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select fjz from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    return q.IsEmpty() || q["fjz"].AsString().trimmed() != QStringLiteral("不可反结账");
}

QString ReverseForbiddenText() { return QStringLiteral("该店被设置为不可使用反结账功能。如需要开通，请在设置中心内设置。"); }

// Adds a warning for each 微信 or 支付宝 leg that has a trade number, since the reverse does not send
// that money back and a new checkout could collect it twice.
QString ReverseQuestion(const QString &dhIn) {
    const QString dh = dhIn.trimmed();
    QString text = QStringLiteral("您确实要为单号：") + dh + QStringLiteral("的账单进行反结账操作吗？");
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zfs1,zfm1,zfdh1,zfs2,zfm2,zfdh2 from yy where dh=:dh"));
    q.Param(QStringLiteral("dh"), dh);
    q.Open();
    if (q.IsEmpty()) return text;
    for (int leg = 1; leg <= 2; ++leg) {
        // The leg number completes the column names, giving zfdh1, zfs1 and zfm1 on the first
        // round and zfdh2, zfs2 and zfm2 on the second.
        const QString n = QString::number(leg);
        const QString trade = q[QStringLiteral("zfdh") + n].AsString().trimmed();
        const QString method = q[QStringLiteral("zfs") + n].AsString().trimmed();
        if (trade.isEmpty() || (method != QStringLiteral("微信") && method != QStringLiteral("支付宝"))) continue;
        text += QStringLiteral("\r\n注意：该单的") + method + QStringLiteral("支付") + FloatToStr(q[QStringLiteral("zfm") + n].AsFloat()) +
                QStringLiteral("元（交易号") + trade + QStringLiteral("）不会退回给顾客，重新结账时请勿再次收取这笔款项。");
    }
    return text;
}

QString OpenLinesProblem() {
    return openorder::HasOpenLines() ? QStringLiteral("现在还有商品未结账，请先结账或删除再进行反结账。") : QString();
}

QString HandedOverProblem(const QString &dh) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select qjbs from yy where dh=:dh"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Open();
    // A bill that no longer exists is not reported here; LockBill does that with its own message.
    if (q.IsEmpty() || q["qjbs"].AsInteger() == 0) return QString();
    return QStringLiteral("该单已经进行交班操作，不是当班的账单不能反结账。");
}

// Applies only in 中餐模式, where an order belongs to a table. Without a connection it uses the till's
// own; WriteReverse passes its transaction's connection to repeat the test under the lock.
QString TableTakenProblem(const QString &dh, TADOConnection *conn) {
    if (Session().ServiceMode.trimmed() != QStringLiteral("中餐模式")) return QString();
    if (!conn) conn = dm->conn;
    const QString table = tables::TableOfBill(dh, conn);
    if (table.isEmpty() || !tables::HoldsOrder(table, Date(), conn)) return QString();
    return table + QStringLiteral("已有其他账单，请先结账或换台后再反结账。");
}

BillStamp StampOf(const QString &dh) { return {dh.trimmed(), ReturnsOf(dm->conn, dh.trimmed())}; }

// The stamp is taken at this moment, so a refund made between choosing the bill and this call goes
// unnoticed. Callers that hold the stamp from ChooseBill should pass that one.
ReverseDone WriteReverse(const QString &dh) { return WriteReverse(StampOf(dh)); }

// Undoes a checkout: card points, card money and stock go back, the lines become open again and
// the yy row is deleted. It works with what the bill still holds after earlier refunds. All
// conditions are tested again under the lock, before the first write, because the answers given to
// the user beforehand may be out of date.
ReverseDone WriteReverse(const BillStamp &chosen) {
    ReverseDone done;
    const QString dh = chosen.dh.trimmed();
    TADOConnection *conn = dm->conn;
    const bool cardsHere = memberdb::Connection() == conn;
    double points = 0, a = 0;
    cardjournal::Entry owed;
    if (!cardsHere) members::SettleCardJournal();
    try {
        DbTransaction tx(conn);
        const Bill bill = LockBill(conn, dh, kGoneText);
        // a refund since the bill was chosen changed what it holds: chosen again, it shows what is left
        if (ReturnsOf(conn, dh) != chosen.returns) throw Refused(kRefundedText);
        {
            const QString open = OpenLinesProblem();
            if (!open.isEmpty()) throw Refused(open);
            const QString handed = HandedOverProblem(dh);
            if (!handed.isEmpty()) throw Refused(handed);
            // before anything is written: the order goes back to its table only
            // when the table holds no other
            const QString taken = TableTakenProblem(dh, conn);
            if (!taken.isEmpty()) throw Refused(taken);
        }
        done.card = bill.hyk;
        points = SumOf(conn, QStringLiteral("select coalesce(zdjf,0) as p from yy where dh=:dh"), {{QStringLiteral("dh"), dh}});
        // Only legs paid by member card count, and earlier refunds have already lowered them, so a
        // card leg of 60 with 20 refunded gives back 40.
        if (members::IsCardMethod(bill.zfs1)) a += bill.zfm1;
        if (members::IsCardMethod(bill.zfs2)) a += bill.zfm2;
        a = fen::Round(a);
        // Without a card, points have nowhere to go and are ignored, but card money is an
        // inconsistency that stops the reverse.
        if (bill.hyk.isEmpty()) {
            points = 0;
            if (!fen::IsZero(a)) throw StepFailed(ErrorText(QStringLiteral("退回会员卡额发生错误！"), QStringLiteral("该账单没有会员卡")));
        }

        // the bill's number stays drawn once its row is gone, whatever becomes
        // of the reopened lines that still carry it; the counter's row is
        // taken before the stock, in the order a checkout takes them, so a
        // checkout at another till and this reverse never wait on each other
        Step(QStringLiteral("反结账时发生错误！"), [&] {
            TADOQuery c(conn);
            // The first eight characters of the bill number are the counter's key and the rest its
            // value. A number ending in 0012 lifts the counter to at least 12, and a counter
            // already at 15 stays there. When the rest is not all digits, no row is selected and
            // the counter is left alone.
            c.SetSQL(
                QStringLiteral("insert into yydhjs as c (rqs,dhjs) select substr(dh,1,8),cast(substr(dh,9) as integer) "
                               "from (select trim(:dh) as dh) b where substr(dh,9) ~ '^[0-9]+$' "
                               "on conflict (rqs) do update set dhjs=greatest(c.dhjs,excluded.dhjs)"));
            c.Param(QStringLiteral("dh"), dh);
            c.ExecSQL();
        });

        // the points the bill still holds go back whole, the card's points
        // below zero when it holds fewer
        if (points < 0) points = 0;
        if (points > 0 && cardsHere)
            Step(QStringLiteral("退回积分发生错误！"), [&] { TakePoints(conn, bill.hyk, points, dh); });

        // the local card movement goes; its copy on the internet database stays
        Step(QStringLiteral("退回会员卡额发生错误！"), [&] {
            if (!fen::IsZero(a) && cardsHere) GiveMoney(conn, bill.hyk, a, dh);
            TADOQuery d(conn);
            // Only the spending movement of this bill is removed; rows of another kind under the
            // same number stay.
            d.SetSQL(QStringLiteral("delete from hykjl where xz=:xz and dh=:dh"));
            d.Param(QStringLiteral("xz"), kSpend);
            d.Param(QStringLiteral("dh"), dh);
            d.ExecSQL();
        });

        Step(QStringLiteral("退回库存时发生错误！"), [&] {
            TADOQuery u(conn);
            // Takes sl as it is now, so pieces refunded earlier are not returned twice: of 3 sold
            // with 1 refunded, 2 go back. It has to run before the lines are reopened, since it
            // finds them by their settled state.
            u.SetSQL(QStringLiteral("update zcp set kc=coalesce(zcp.kc,0)+s.sl from "
                                    "(select bh,sum(sl) as sl from cp where qr=:qr and dh=:dh group by bh) s "
                                    "where zcp.bh=s.bh and coalesce(zcp.jxc,0)<>0"));
            u.Param(QStringLiteral("qr"), kSettled);
            u.Param(QStringLiteral("dh"), dh);
            u.ExecSQL();
        });

        Step(QStringLiteral("发生错误！"), [&] {
            // lines refunded to nothing stay with the refund rows that keep
            // them, their notes with them; what still stands reopens
            TADOQuery g(conn);
            // Must come before the reopening below, as both statements look for the settled state;
            // afterwards an empty line would appear in the open order. The names deleted from cp
            // are handed on to the second delete, so a note goes only if its line went.
            g.SetSQL(QStringLiteral(
                "with gone as (delete from cp where qr=:old and dh=:dh and coalesce(sl,0)=0 and exists "
                "(select 1 from tc where tc.dh=:dh2 and tc.xz=:xz and trim(tc.sx)=trim(cp.sx)) returning trim(sx) as sx) "
                "delete from cpzfsm n using gone where n.qr=:old2 and n.dh=:dh3 and trim(n.sx)=gone.sx"));
            g.Param(QStringLiteral("old"), kSettled);
            g.Param(QStringLiteral("old2"), kSettled);
            g.Param(QStringLiteral("dh"), dh);
            g.Param(QStringLiteral("dh2"), dh);
            g.Param(QStringLiteral("dh3"), dh);
            g.Param(QStringLiteral("xz"), kAfter);
            g.ExecSQL();
            for (const char *table : {"cp", "cpzfsm"}) {
                TADOQuery u(conn);
                // no held time: the lines of a reversed bill until the order
                // is parked again (the ordering screen of a table lists them)
                u.SetSQL(QStringLiteral("update %1 set qr=:qr,pcname=:pcname,rqs=:rqs,gqsj=null where qr=:old and dh=:dh")
                             .arg(QLatin1String(table)));
                u.Param(QStringLiteral("qr"), kOpen);
                u.Param(QStringLiteral("pcname"), Till());
                u.Param(QStringLiteral("rqs"), Date());
                u.Param(QStringLiteral("old"), kSettled);
                u.Param(QStringLiteral("dh"), dh);
                u.ExecSQL();
            }
        });

        Step(QStringLiteral("反结账时发生错误！"), [&] {
            TADOQuery d(conn);
            d.SetSQL(QStringLiteral("delete from yy where dh=:dh"));
            d.Param(QStringLiteral("dh"), dh);
            d.ExecSQL();
        });

        // the card after its points, the card after its money, then the bill,
        // its lines and their notes
        Step(QStringLiteral("写入上传队列时发生错误！"), [&] {
            const unsigned mode = Session().SyncMode;
            if (dataqueue::ModeQueues(mode, dataqueue::QueueKind::MemberMoney) && !bill.hyk.isEmpty() && cardsHere) {
                if (points > 0) QueueOrThrow(conn, QStringLiteral("hyk"), QStringLiteral("修改"), bill.hyk, QString());
                if (!fen::IsZero(a)) QueueOrThrow(conn, QStringLiteral("hyk"), QStringLiteral("修改"), bill.hyk, QString());
            }
            if (dataqueue::ModeQueues(mode, dataqueue::QueueKind::Business))
                for (const char *table : {"yy", "cp", "cpzfsm"}) QueueOrThrow(conn, QLatin1String(table), QStringLiteral("删除"), dh, QString());
        });
        // at a table-service till the reopened dishes are on their table
        // from now: the table is the user's with the bill's guests, as when a
        // table is opened
        if (Session().ServiceMode.trimmed() == QStringLiteral("中餐模式"))
            done.table = tables::TakeOrderedTable(Session().UserName, conn, bill.rs);
        // As in WriteRefund, the journal row is part of the transaction, so the card is owed
        // something only if the reverse is committed.
        owed = OweCard(conn, cardsHere, cardjournal::kReverse, bill.hyk, dh, a, points);
        tx.Commit();
    } catch (const StepFailed &e) {
        // A table may have been taken before the failure. That belongs to the transaction that did
        // not commit, so the caller must not be told of it.
        done.table.clear();
        done.message = e.Message();
        return done;
    } catch (const EDatabaseError &e) {
        done.table.clear();
        done.message = ErrorText(QStringLiteral("反结账时发生错误！"), e.Message());
        return done;
    }
    done.ok = true;
    // Filled even when the card part is still owed; ReverseSuccessText therefore looks at
    // cardPartOwed first.
    done.cardMoney = a;
    if (!owed.key.isEmpty()) {
        // Runs after the commit, so a member database that does not answer cannot undo the
        // reverse; the outcome is reported as a warning.
        const members::OwedOutcome o = members::PayOwed(owed);
        if (o.state != members::OwedOutcome::Given) {
            done.warnings << members::OwedWarning(
                fen::IsZero(a) ? QStringLiteral("退回积分发生错误！") : QStringLiteral("退回会员卡额发生错误！"), owed,
                o);
            done.cardPartOwed = members::OwedText(owed);
            done.cardPartRefused = o.state == members::OwedOutcome::Refused;
        }
    }
    return done;
}

QString ReverseSuccessText(const ReverseDone &d) {
    const QString head = QStringLiteral("反结账成功！");
    if (!d.cardPartOwed.isEmpty())
        return head + QStringLiteral("\r\n") + CardPartText(d.card, d.cardPartOwed, d.cardPartRefused);
    if (fen::IsZero(d.cardMoney)) return head;
    return head + QStringLiteral("\r\n该单使用了会员卡结账，已经退回") + FloatToStr(d.cardMoney) + QStringLiteral("元到该会员卡。");
}

// ---------------------------------------------------------------- after the commit

ReturnBillPrinter &ReturnBillPrint() {
    // Returned by reference and created on the first call, so the printing function can be
    // replaced by assignment. An empty result means no error, which includes the case where no
    // printer object exists; otherwise it is the printer's error text.
    static ReturnBillPrinter p = [](const QString &dh, int count, const QString &printer) {
        if (!prn) return QString();
        const printing::PrintStatus st = prn->PrintReturnBill(dh, count, printer);
        return st ? QString() : st.error;
    };
    return p;
}

}  // namespace refund
