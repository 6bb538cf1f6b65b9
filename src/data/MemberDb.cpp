/*
 * Reads and changes member cards, on the till's own connection or on the one the member query is
 * bound to. Paying, refunding, recharging and the points changes first ask whether the database
 * has the card functions. With them the change is one function call that names brand, store, till
 * and document; without them it is an update of hyk, and the row it returns shows that it
 * happened. Which functions exist is remembered per connection. The rest words database errors for
 * the cashier, moves brand cards out of the local table and writes hykjl rows.
 */
#include "data/MemberDb.h"

#include <QHash>
#include <QRegularExpression>
#include <functional>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"

namespace memberdb {

bool InternetForm() { return Session().MemberDbChoice.trimmed() == kInternetChoice; }

// Falls back to the local connection while dmsz, its query or that query's connection is missing.
// The fallback uses dm unchecked, so the data modules must exist before the first call.
TADOConnection *Connection() {
    if (InternetForm() && dmsz && dmsz->memberQuery && dmsz->memberQuery->Connection()) return dmsz->memberQuery->Connection();
    return dm->conn;
}

QString Brand() { return Session().BrandId.trimmed(); }

namespace {
// What another database than this till's answered to `ask` once (it is the
// same database as long as the connection's name and text are the same).
bool AskedOnce(TADOConnection *conn, const char *what, const std::function<bool()> &ask) {
    // No connection and the till's own one answer false without a query, so local card work takes
    // the plain statements on hyk.
    if (!conn || (dm && conn == dm->conn)) return false;
    static QHash<QString, bool> known;
    // The question is part of the key, so "card functions" and "brand reads" keep separate answers
    // for one connection. An answer, a false one too, holds while the program runs: functions
    // installed later are seen only after a restart. If ask() throws, nothing is stored and the
    // next call asks again.
    const QString key = QLatin1String(what) + QLatin1Char('\n') + conn->Name() + QLatin1Char('\n') + conn->ConnectionString;
    auto it = known.constFind(key);
    if (it != known.constEnd()) return *it;
    const bool answer = ask();
    known.insert(key, answer);
    return answer;
}

bool Yes(TADOConnection *conn, const QString &question) {
    TADOQuery q(conn);
    q.SetSQL(question);
    q.Open();
    return q.Value(0, 0).toBool();
}
}  // namespace

// to_regprocedure gives null, not an error, for an unknown function, and it compares the argument
// types: a quilla_card_pay with other arguments counts as absent. This one function stands for its
// family; the earn, refund, recharge, points and exchange functions are called on the strength of
// it.
bool CardFunctions(TADOConnection *conn) {
    return AskedOnce(conn, "card functions", [conn] {
        return Yes(conn, QStringLiteral("select to_regprocedure("
                                        "'quilla_card_pay(text,text,text,text,text,text,numeric,numeric,text)') is not null"));
    });
}

// Binds :ppid and returns the condition that uses it, or does neither. The text begins with "
// and", so it has to follow a where condition of the same query.
QString BrandFilter(TADOQuery &q, bool brand) {
    if (!brand) return QString();
    q.Param(QStringLiteral("ppid"), Brand());
    return QStringLiteral(" and ppid=:ppid");
}

// A blank number or a missing row gives a Card whose found was not set. quilla_card takes the
// brand itself, so brandAlways matters only for the plain select, and there the internet form adds
// the brand filter anyway.
Card ReadCard(const QString &kh, bool brandAlways) {
    Card c;
    const QString card = kh.trimmed();
    if (card.isEmpty()) return c;
    TADOQuery q(Connection());
    q.Param(QStringLiteral("kh"), card);
    const QString cols = QStringLiteral("select kh,name,cw,sex,dh1,dh2,srcn,sry,srr,hydj,zt,drqs,kkrq,password,ppid,je,jf,jffa ");
    if (CardFunctions(Connection())) {
        q.Param(QStringLiteral("ppid"), Brand());
        q.Add(cols + QStringLiteral("from quilla_card(:ppid, :kh)"));
    } else {
        const QString brand = BrandFilter(q, brandAlways || InternetForm());
        q.Add(cols + QStringLiteral("from hyk where kh=:kh") + brand);
    }
    q.Open();
    if (q.IsEmpty()) return c;
    c.found = true;
    auto t = [&](const char *f) { return q[QLatin1String(f)].AsString().trimmed(); };
    c.kh = t("kh");
    c.name = t("name");
    c.cw = t("cw");
    c.sex = t("sex");
    c.dh1 = t("dh1");
    c.dh2 = t("dh2");
    c.srcn = t("srcn");
    c.sry = t("sry");
    c.srr = t("srr");
    c.hydj = t("hydj");
    c.zt = t("zt");
    c.drqs = t("drqs");
    c.kkrq = t("kkrq");
    // Taken as stored, not trimmed like the text fields around it: spaces at either end stay part
    // of the password.
    c.password = q["password"].AsString();
    c.ppid = t("ppid");
    c.jeText = t("je");
    c.jfText = t("jf");
    c.je = q["je"].AsFloat();
    c.jf = q["jf"].AsFloat();
    c.jffa = q["jffa"].AsInteger();
    return c;
}

// An unknown level gives an empty string, which DiscountText turns into "无", while a rate of "8"
// becomes "8折". Only the function is told the brand; the plain table is searched by level name
// alone.
QString LevelRate(const QString &level) {
    TADOQuery q(Connection());
    if (CardFunctions(Connection())) {
        q.SetSQL(QStringLiteral("select zk from quilla_level(:ppid, :hykdj)"));
        q.Param(QStringLiteral("ppid"), Brand());
    } else {
        q.SetSQL(QStringLiteral("select zk from hykdj where hykdj=:hykdj"));
    }
    q.Param(QStringLiteral("hykdj"), level.trimmed());
    q.Open();
    return q.IsEmpty() ? QString() : q["zk"].AsString().trimmed();
}

QString DiscountText(const QString &rate) {
    const QString r = rate.trimmed();
    return r.isEmpty() ? QStringLiteral("无") : r + QStringLiteral("折");
}

// The second question runs only after a yes to the first, so a database without these functions is
// not asked to call quilla_store().
bool BrandReads(TADOConnection *conn) {
    return AskedOnce(conn, "brand reads", [conn] {
        // they answer a store's login only
        return Yes(conn, QStringLiteral("select to_regprocedure('quilla_card_find(text)') is not null")) &&
               Yes(conn, QStringLiteral("select quilla_store() is not null"));
    });
}

// BrandReads comes first and its no is not stored under "card history"; this question is put only
// to a connection where a store's login already gets answers. CardMatches works the same way.
bool CardHistory(TADOConnection *conn) {
    return BrandReads(conn) && AskedOnce(conn, "card history", [conn] {
               return Yes(conn,
                          QStringLiteral("select to_regprocedure('quilla_card_history(text,text,text)') is not null"));
           });
}

bool CardMatches(TADOConnection *conn) {
    return BrandReads(conn) && AskedOnce(conn, "card matches", [conn] {
               return Yes(conn, QStringLiteral("select to_regprocedure('quilla_card_matches(text)') is not null"));
           });
}

QStringList LevelNames(bool brandAlways) {
    TADOConnection *conn = Connection();
    TADOQuery q(conn);
    if (BrandReads(conn)) {
        q.SetSQL(QStringLiteral("select hykdj from quilla_card_levels()"));
    } else {
        // Smallest discount first: of the default levels 黄金卡 (9) comes before 钻石卡 (8), and a level
        // without a rate goes last. "where 1=1" gives the filter's leading " and" something to
        // follow.
        q.Add(QStringLiteral("select hykdj from hykdj where 1=1") + BrandFilter(q, brandAlways || InternetForm()) +
              QStringLiteral(" order by zk desc nulls last, hykdj"));
    }
    q.Open();
    QStringList names;
    for (q.First(); !q.Eof(); q.Next()) names << q["hykdj"].AsString().trimmed();
    return names;
}

namespace {
// A card function's answer: the new value, null when no card changed.
QVariant CallCardFunction(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    return q.Value(0, 0);
}

// The arguments every card function takes first: brand, store, till, card.
QVariantMap Caller(const QString &kh) {
    return {{QStringLiteral("ppid"), Brand()},
            {QStringLiteral("fdid"), Session().StoreId.trimmed()},
            {QStringLiteral("till"), Session().TillName.trimmed()},
            {QStringLiteral("kh"), kh.trimmed()}};
}

// Calls card function `call` (its arguments after the card) with `args`; the
// new value as text, or CardNotChanged with `notChanged`.
QString CallChange(TADOConnection *conn, const QString &call, QVariantMap args, const QString &kh,
                   const QString &notChanged) {
    const QVariantMap c = Caller(kh);
    // insert() replaces an equal key, so brand, store, till and card always come from Caller,
    // whatever args held under those names.
    for (auto it = c.begin(); it != c.end(); ++it) args.insert(it.key(), it.value());
    // The new value travels as text and the callers turn it into a double. Null, not zero, means
    // that nothing changed: a payment that empties the card answers "0" and passes.
    const QVariant v = CallCardFunction(conn, QStringLiteral("select cast(") + call + QStringLiteral(" as text)"), args);
    if (v.isNull()) throw CardNotChanged(QStringLiteral("会员卡") + kh.trimmed() + notChanged);
    return v.toString();
}

const QString kBalanceSame = QStringLiteral("的余额没有变动");
const QString kPointsSame = QStringLiteral("的积分没有变动");

// Where the card functions exist, a change has to name its document. ChangeBalance and
// ChangePoints take no Purpose, so they throw here before they touch the row; the functions below
// that fall back on them do so only when CardFunctions is false.
void RefuseUnnamed(TADOConnection *conn) {
    if (CardFunctions(conn))
        throw EDatabaseError(QStringLiteral("会员卡的变动必须注明账单号、充值单号或兑换单号"));
}
}  // namespace

// Test and change are one statement, so two tills cannot both spend the same money. With a balance
// of 50, a delta of -50 leaves 0 and passes, while -60 fails the condition, returns no row and
// throws CardNotChanged. A null balance counts as 0.
double ChangeBalance(TADOConnection *conn, const QString &kh, double delta, bool brand) {
    RefuseUnnamed(conn);
    TADOQuery q(conn);
    q.Param(QStringLiteral("d"), delta);
    q.Param(QStringLiteral("kh"), kh.trimmed());
    const QString filter = BrandFilter(q, brand);
    // a payment needs the balance to cover it at the moment of the update
    q.Add(QStringLiteral("update hyk set je=coalesce(je,0)+:d where kh=:kh") + filter +
          QStringLiteral(" and coalesce(je,0)+:d>=0 returning je"));
    q.Open();
    if (q.RecordCount() != 1) throw CardNotChanged(QStringLiteral("会员卡") + kh.trimmed() + kBalanceSame);
    return q["je"].AsFloat();
}

// Unlike the balance, points have no lower bound here: 10 points and a delta of -15 leave -5.
// CardNotChanged therefore means that the number, with the brand filter if asked for, did not
// match exactly one row.
double ChangePoints(TADOConnection *conn, const QString &kh, double delta, bool brand) {
    RefuseUnnamed(conn);
    TADOQuery q(conn);
    q.Param(QStringLiteral("d"), delta);
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Add(QStringLiteral("update hyk set jf=coalesce(jf,0)+:d where kh=:kh") + BrandFilter(q, brand) +
          QStringLiteral(" returning jf"));
    q.Open();
    if (q.RecordCount() != 1) throw CardNotChanged(QStringLiteral("会员卡") + kh.trimmed() + kPointsSame);
    return q["jf"].AsFloat();
}

double PayFromCard(TADOConnection *conn, const QString &kh, double amount, bool brand, const QString &today,
                   const Purpose &p) {
    // brand is not looked at on this path, since Caller sends the brand in every case. The amount
    // goes as a positive figure, and both money values are rounded by fen::Round before the cast
    // to numeric.
    if (CardFunctions(conn))
        return CallChange(conn,
                          QStringLiteral("quilla_card_pay(:ppid,:fdid,:till,:kh,:dh,:key,cast(:amount as numeric),"
                                         "cast(:bill as numeric),:today)"),
                          {{QStringLiteral("dh"), p.number.trimmed()},
                           {QStringLiteral("key"), p.key.trimmed()},
                           {QStringLiteral("amount"), fen::Round(amount)},
                           {QStringLiteral("bill"), fen::Round(p.bill)},
                           {QStringLiteral("today"), today.trimmed()}},
                          kh, QStringLiteral("没有付款"))
            .toDouble();
    TADOQuery q(conn);
    q.Param(QStringLiteral("d"), -amount);
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Param(QStringLiteral("today"), today.trimmed());
    q.Param(QStringLiteral("off"), QStringLiteral("禁用"));
    const QString filter = BrandFilter(q, brand);
    // One update holds all the conditions: the balance covers the amount, zt is not 禁用 and drqs is
    // not before today. The dates are compared as text, so today must be written the way drqs is
    // stored; a drqs equal to today passes, an empty one fails. Whichever condition fails, the
    // cashier gets the same "没有付款".
    q.Add(QStringLiteral("update hyk set je=coalesce(je,0)+:d where kh=:kh") + filter +
          QStringLiteral(" and coalesce(je,0)+:d>=0 and coalesce(trim(zt),'')<>:off and coalesce(trim(drqs),'')>=:today returning je"));
    q.Open();
    if (q.RecordCount() != 1) throw CardNotChanged(QStringLiteral("会员卡") + kh.trimmed() + QStringLiteral("没有付款"));
    return q["je"].AsFloat();
}

// Only the function receives the document number, key and bill; the plain way uses just card,
// points and brand. Points go as double precision and are not rounded like money.
double EarnPoints(TADOConnection *conn, const QString &kh, double points, bool brand, const Purpose &p) {
    if (!CardFunctions(conn)) return ChangePoints(conn, kh, points, brand);
    return CallChange(conn,
                      QStringLiteral("quilla_card_earn(:ppid,:fdid,:till,:kh,:dh,:key,cast(:points as double precision),"
                                     "cast(:bill as numeric))"),
                      {{QStringLiteral("dh"), p.number.trimmed()},
                       {QStringLiteral("key"), p.key.trimmed()},
                       {QStringLiteral("points"), points},
                       {QStringLiteral("bill"), fen::Round(p.bill)}},
                      kh, kPointsSame)
        .toDouble();
}

// amount is positive and is added to the balance; the new balance is returned on both paths.
double RefundToCard(TADOConnection *conn, const QString &kh, double amount, bool brand, const Purpose &p) {
    if (!CardFunctions(conn)) return ChangeBalance(conn, kh, amount, brand);
    return CallChange(conn, QStringLiteral("quilla_card_refund(:ppid,:fdid,:till,:kh,:dh,:key,cast(:amount as numeric))"),
                      {{QStringLiteral("dh"), p.number.trimmed()},
                       {QStringLiteral("key"), p.key.trimmed()},
                       {QStringLiteral("amount"), fen::Round(amount)}},
                      kh, kBalanceSame)
        .toDouble();
}

// points is the positive number to take: the function gets it as it is, the plain way negates it
// for ChangePoints. That way may go below zero, so taking 30 from 20 leaves -10. The result is the
// new total.
double TakeBackPoints(TADOConnection *conn, const QString &kh, double points, bool brand, const Purpose &p) {
    if (CardFunctions(conn))
        return CallChange(conn,
                          QStringLiteral("quilla_card_points_back(:ppid,:fdid,:till,:kh,:dh,:key,"
                                         "cast(:points as double precision))"),
                          {{QStringLiteral("dh"), p.number.trimmed()},
                           {QStringLiteral("key"), p.key.trimmed()},
                           {QStringLiteral("points"), points}},
                          kh, kPointsSame)
            .toDouble();
    return ChangePoints(conn, kh, -points, brand);
}

// Takes no more than the card holds and returns what was taken, not the new total. Holding 20 and
// asked for 30, the plain way takes least(30, 20) = 20 and leaves 0; a holding of -5 takes 0 and
// stays at -5.
double TakeBackRefundPoints(TADOConnection *conn, const QString &kh, double points, bool brand, const Purpose &p) {
    if (CardFunctions(conn)) {
        QVariantMap args{{QStringLiteral("dh"), p.number.trimmed()},
                         {QStringLiteral("key"), p.key.trimmed()},
                         {QStringLiteral("points"), points}};
        const QVariantMap c = Caller(kh);
        for (auto it = c.begin(); it != c.end(); ++it) args.insert(it.key(), it.value());
        // The answer is the o_taken column of the function's row, so CallChange, which wraps a
        // single value, does not fit here. The last argument, true, is what sets this call apart
        // from the one in TakeBackPoints.
        TADOQuery q(conn);
        q.SetSQL(
            QStringLiteral("select cast(o_taken as text) from quilla_card_points_back(:ppid,:fdid,:till,:kh,:dh,:key,"
                           "cast(:points as double precision),true)"));
        for (auto it = args.begin(); it != args.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        const QVariant taken = q.Value(0, 0);
        if (taken.isNull()) throw CardNotChanged(QStringLiteral("会员卡") + kh.trimmed() + kPointsSame);
        return taken.toString().toDouble();
    }
    RefuseUnnamed(conn);
    // the row locked as it is read, so that what it lost is what it held
    TADOQuery q(conn);
    q.Param(QStringLiteral("p"), points);
    q.Param(QStringLiteral("kh"), kh.trimmed());
    // t is worked out from the old points and the same t is subtracted and returned; "returning
    // jf" would give only the remainder. Taking 0 still returns a row, so it is no error.
    q.Add(
        QStringLiteral("with c as (select kh,least(cast(:p as double precision),greatest(coalesce(jf,0),0)) as t "
                       "from hyk where kh=:kh") +
        BrandFilter(q, brand) +
        QStringLiteral(" for update) update hyk set jf=coalesce(hyk.jf,0)-c.t from c where hyk.kh=c.kh returning c.t"));
    q.Open();
    if (q.RecordCount() != 1) throw CardNotChanged(QStringLiteral("会员卡") + kh.trimmed() + kPointsSame);
    return q["t"].AsFloat();
}

// The recharge is named by p.number alone, sent as :no; p.key is not used.
double Recharge(TADOConnection *conn, const QString &kh, double amount, bool brand, const Purpose &p) {
    if (!CardFunctions(conn)) return ChangeBalance(conn, kh, amount, brand);
    return CallChange(conn, QStringLiteral("quilla_card_recharge(:ppid,:fdid,:till,:kh,:no,cast(:amount as numeric))"),
                      {{QStringLiteral("no"), p.number.trimmed()}, {QStringLiteral("amount"), fen::Round(amount)}}, kh,
                      kBalanceSame)
        .toDouble();
}

// Too few points is an ordinary outcome, so it comes back as nullopt, as does an unknown card;
// other database errors still reach the caller. With 100 points, spending 100 returns 0 and
// spending 101 changes nothing. Test the optional itself, since a result of 0 is a success.
std::optional<double> SpendPoints(TADOConnection *conn, const QString &kh, double points, bool brand, const Purpose &p) {
    if (CardFunctions(conn)) {
        try {
            return CallChange(conn,
                              QStringLiteral("quilla_card_exchange(:ppid,:fdid,:till,:kh,:no,"
                                             "cast(:points as double precision))"),
                              {{QStringLiteral("no"), p.number.trimmed()}, {QStringLiteral("points"), points}}, kh,
                              kPointsSame)
                .toDouble();
        } catch (const CardNotChanged &) {
            return std::nullopt;
        }
    }
    TADOQuery q(conn);
    q.Param(QStringLiteral("d"), points);
    q.Param(QStringLiteral("kh"), kh.trimmed());
    q.Add(QStringLiteral("update hyk set jf=coalesce(jf,0)-:d where kh=:kh") + BrandFilter(q, brand) +
          QStringLiteral(" and coalesce(jf,0)>=:d returning jf"));
    q.Open();
    if (q.RecordCount() != 1) return std::nullopt;
    return q["jf"].AsFloat();
}

// There is no plain-table path, so conn must have the card functions. The change is found by its
// key; no card number is sent, which is why Caller is not used.
double UndoChange(TADOConnection *conn, const QString &key) {
    const QVariant v = CallCardFunction(conn, QStringLiteral("select cast(quilla_card_undo(:ppid,:fdid,:till,:key) as text)"),
                                        {{QStringLiteral("ppid"), Brand()},
                                         {QStringLiteral("fdid"), Session().StoreId.trimmed()},
                                         {QStringLiteral("till"), Session().TillName.trimmed()},
                                         {QStringLiteral("key"), key.trimmed()}});
    if (v.isNull()) throw CardNotChanged(QStringLiteral("会员卡变动") + key.trimmed() + QStringLiteral("没有可退回的"));
    return v.toString().toDouble();
}

// AskPassword does not look for this function before it uses it. On a connection with neither way
// of checking, its query fails, so ask here first.
bool PasswordChecks(TADOConnection *conn) {
    return AskedOnce(conn, "password checks", [conn] {
        return Yes(conn,
                   QStringLiteral("select to_regprocedure('quilla_card_password_ok(text,text,text)') is not null"));
    });
}

namespace {
// Does the brand's database bound the wrong answers (its check in two calls)?
bool PasswordTries(TADOConnection *conn) {
    return AskedOnce(conn, "password tries", [conn] {
        return Yes(conn, QStringLiteral(
                             "select to_regprocedure('quilla_card_password_answer(bigint)') is not null"));
    });
}
}  // namespace

PasswordAnswer AskPassword(TADOConnection *conn, const QString &kh, const QString &plain) {
    PasswordAnswer a;
    QVariant answer;
    // conn must not be inside an open transaction here: both statements would then share it, and a
    // rollback would take the recorded try away again.
    if (PasswordTries(conn)) {
        // the try is committed there before its answer is asked for
        TADOQuery t(conn);
        t.SetSQL(QStringLiteral("select o_try, o_wait from quilla_card_password_try(:ppid, :fdid, :till, :kh, :pw)"));
        const QVariantMap c = Caller(kh);
        for (auto it = c.begin(); it != c.end(); ++it) t.Param(it.key(), it.value());
        t.Param(QStringLiteral("pw"), plain);
        t.Open();
        if (t.Value(0, 0).isNull()) {
            a.kind = PasswordAnswer::Refused;
            // A null o_try means refused. A wait of null or 0 is raised to one second, so that a
            // refusal always carries a wait.
            a.waitSeconds = qMax(1, t.Value(0, 1).toInt());
            return a;
        }
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select quilla_card_password_answer(cast(:try as bigint))"));
        q.Param(QStringLiteral("try"), t.Value(0, 0).toString());
        q.Open();
        answer = q.Value(0, 0);
    } else {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select quilla_card_password_ok(:ppid, :kh, :pw)"));
        q.Param(QStringLiteral("ppid"), Brand());
        q.Param(QStringLiteral("kh"), kh.trimmed());
        q.Param(QStringLiteral("pw"), plain);
        q.Open();
        answer = q.Value(0, 0);
    }
    // A null answer is neither right nor wrong: kind then keeps the value a new PasswordAnswer
    // starts with.
    if (!answer.isNull()) a.kind = answer.toBool() ? PasswordAnswer::Opens : PasswordAnswer::Wrong;
    return a;
}

QString RefusedPasswordText(int waitSeconds) {
    // Rounds up to whole minutes, so the cashier is not told to come back too early: 60 seconds
    // give 1, 61 give (61+59)/60 = 2, and 0 still gives 1.
    const int minutes = qMax(1, (waitSeconds + 59) / 60);
    return QStringLiteral("密码错误次数过多，请%1分钟后再试。").arg(minutes);
}

// The false in each call makes the setting last for the session, not just the transaction, so a
// new connection needs this call again. A statement that runs out of time ends with 57014 and a
// lock wait with 55P03, both of which RefusalText has words for.
void LimitWaits(TADOConnection *conn) {
    conn->Execute(QStringLiteral(
        "select set_config('statement_timeout', '30s', false), set_config('lock_timeout', '10s', false), "
        "set_config('idle_in_transaction_session_timeout', '30s', false)"));
}

// Cuts a driver's error text down to the server's own sentence: "ERROR:  余额不足 (P0001) QPSQL: ..."
// is cut at "QPSQL:", loses "ERROR:" and then the five-character code, and "余额不足" remains.
QString ServerWords(const QString &raw) {
    QString text = raw;
    // QPSQL may give it on one line: the location starts at its label
    for (const char *label : {"CONTEXT:", "DETAIL:", "HINT:", "QUERY:", "STATEMENT:", "LINE ", "QPSQL:"}) {
        const qsizetype at = text.indexOf(QLatin1String(label));
        // A label at the very start is left in place, because cutting there would leave no text at
        // all.
        if (at > 0) text.truncate(at);
    }
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const char *label : {"ERROR:", "FATAL:"})
        if (text.startsWith(QLatin1String(label))) text = text.mid(int(qstrlen(label))).trimmed();
    static const QRegularExpression state(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)$"));
    text.remove(state);
    return text.trimmed();
}

namespace {
// Looks for Chinese characters proper; punctuation such as "。" (U+3002) lies outside the range and
// does not count.
bool HasChinese(const QString &t) {
    for (const QChar c : t)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff) return true;
    return false;
}
}  // namespace

// The order of the tests matters. The two codes with fixed messages come first, then a Chinese
// reason is passed on as written, and only what is left is sorted by its SQLSTATE. An exception
// that is no EDatabaseError has an empty state, so without Chinese words it ends as "cannot
// connect".
QString RefusalText(const std::exception &e, const QString &kh) {
    const auto *db = dynamic_cast<const EDatabaseError *>(&e);
    const QString state = db ? db->sqlState : QString();
    // the card functions' own codes: a copy, a card held too long elsewhere
    if (state == QLatin1String("QC001"))
        return QStringLiteral("会员卡") + kh.trimmed() +
               QStringLiteral(
                   "保存在开卡门店自己的数据库里，品牌的会员数据库里只是副本，不能在这里付款、充值、积分或兑换。"
                   "请到开卡门店办理，或请总部把该店的会员卡并入品牌。");
    if (state == QLatin1String("55P03"))
        return QStringLiteral("会员卡") + kh.trimmed() + QStringLiteral("正在被其他收银机使用，请稍后再试。");
    const QString raw = db ? db->Message() : QString::fromUtf8(e.what());
    const QString words = ServerWords(raw);
    // this system's own reasons (the card functions', the till's) are Chinese
    if (HasChinese(words)) return words;
    // The cashier sees only a general sentence from here on, so the full text goes to the log.
    qWarning("member database: %s", qPrintable(raw.simplified()));
    // "57P" and not "57": the 57P codes tell of a server shutting down or not ready, while 57014
    // is a cancelled statement on a working connection and is worded below. Class 08 is connection
    // failures.
    if (state.isEmpty() || state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
        return QStringLiteral("无法连接会员数据库，请稍后再试。");
    // Class 40 is transactions the server rolled back, such as deadlocks, where trying again can
    // succeed.
    if (state == QLatin1String("57014") || state.startsWith(QLatin1String("40")))
        return QStringLiteral("会员数据库没有及时答复，请稍后再试。");
    // Class 42 holds 42501, missing privilege, but also unknown tables and functions; the log line
    // above tells them apart.
    if (state.startsWith(QLatin1String("42")))
        return QStringLiteral("本店没有权限对会员卡") + kh.trimmed() + QStringLiteral("做这项操作。");
    return QStringLiteral("会员数据库没有完成这次操作，请稍后再试。");
}

namespace {
// A text array literal of `values`, every element quoted.
QString TextArrayOf(const QStringList &values) {
    QStringList quoted;
    quoted.reserve(values.size());
    for (QString v : values) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // added before a quote would be doubled too. a"b becomes "a\"b", and an empty list gives
        // {}.
        v.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + v + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}
}  // namespace

// The two tables lie in different databases, so the local numbers are sent to the brand as one
// array, and it answers which of them it holds for this store and brand. Those are then copied to
// hykpp and deleted locally. Returns the number of local rows deleted, 0 when either list is
// empty.
int SetAsideBrandCards(TADOConnection *local, TADOConnection *brand, const QString &store, const QString &brandId) {
    QStringList here;
    {
        TADOQuery q(local);
        q.SetSQL(QStringLiteral("select trim(kh) from hyk"));
        q.Open();
        for (int i = 0; i < q.RecordCount(); ++i) here << q.Value(i, 0).toString();
    }
    if (here.isEmpty()) return 0;
    TADOQuery b(brand);
    b.Add(QStringLiteral("select trim(kh) from hyk where fdid=:f and ppid=:p and trim(kh) = any(cast(:k as text[]))"));
    // with the card functions a store's own card may be its copy of a card it keeps itself
    if (CardFunctions(brand)) b.Add(QStringLiteral(" and not coalesce(quilla_copy, false)"));
    b.Param(QStringLiteral("f"), store.trimmed());
    b.Param(QStringLiteral("p"), brandId.trimmed());
    b.Param(QStringLiteral("k"), TextArrayOf(here));
    b.Open();
    QStringList brands;
    for (int i = 0; i < b.RecordCount(); ++i) brands << b.Value(i, 0).toString();
    if (brands.isEmpty()) return 0;
    const QVariantMap p{{QStringLiteral("k"), TextArrayOf(brands)},
                        {QStringLiteral("sj"), qclock::Now()},
                        {QStringLiteral("f"), store.trimmed()}};
    // Copy and delete belong in one transaction: a delete that stood without its copy would lose
    // the row.
    DbTransaction tx(local);
    // what is kept of the store's own rows: no secret of the card (password,
    // address, note); of a row another store's id marks, nothing
    local->Execute(QStringLiteral("insert into hykpp (kh, hyk, sj) select trim(h.kh), ") +
                       QLatin1String(kSetAsideRow) +
                       QStringLiteral(", :sj from hyk h where trim(h.kh) = any(cast(:k as text[])) "
                                      "and coalesce(trim(h.fdid), '') in ('', :f)"),
                   p);
    // No condition on fdid here: rows the insert passed over because of another store's id are
    // deleted too, so n can exceed the number of rows copied. Only :k is bound, as the statement
    // names neither :sj nor :f.
    const int n = local->Execute(QStringLiteral("delete from hyk where trim(kh) = any(cast(:k as text[]))"),
                                 {{QStringLiteral("k"), p.value(QStringLiteral("k"))}});
    tx.Commit();
    return n;
}

// Both the function's existence and the figure are asked for on each call, not through AskedOnce,
// so a limit changed in the brand's database counts from the next call.
int PointsRateMax() {
    TADOConnection *conn = Connection();
    if (!CardFunctions(conn)) return kLocalRateMax;
    TADOQuery has(conn);
    has.SetSQL(QStringLiteral("select to_regprocedure('quilla_card_rate_max()') is not null"));
    has.Open();
    // a brand's database from before the limit: the till's own
    if (!has.Value(0, 0).toBool()) return kLocalRateMax;
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select quilla_card_rate_max()"));
    q.Open();
    return q.Value(0, 0).toInt();
}

// Writes the hykjl row only and leaves the card alone. A caller who needs both to stand or fall
// together must run them in one transaction on the same connection.
void InsertMovement(TADOConnection *conn, const Movement &m) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("insert into hykjl (xz,rqs,sj,kh,name,cw,czkqe,czkye,czkxf,zfs1,zfm1,zfs2,zfm2,zsm,czr,dgr,dh,"
                            "pcname,fdid) values (:xz,:rqs,:sj,:kh,:name,:cw,:czkqe,:czkye,:czkxf,:zfs1,:zfm1,:zfs2,:zfm2,"
                            ":zsm,:czr,:dgr,:dh,:pcname,:fdid)"));
    q.Param(QStringLiteral("xz"), m.xz);
    q.Param(QStringLiteral("rqs"), m.rqs.trimmed());
    q.Param(QStringLiteral("sj"), m.sj.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    q.Param(QStringLiteral("kh"), m.kh.trimmed());
    q.Param(QStringLiteral("name"), m.name);
    q.Param(QStringLiteral("cw"), m.cw);
    q.Param(QStringLiteral("czkqe"), m.czkqe);
    q.Param(QStringLiteral("czkye"), m.czkye);
    q.Param(QStringLiteral("czkxf"), m.czkxf);
    q.Param(QStringLiteral("zfs1"), m.zfs1);
    q.Param(QStringLiteral("zfm1"), m.zfm1);
    q.Param(QStringLiteral("zfs2"), m.zfs2);
    q.Param(QStringLiteral("zfm2"), m.zfm2);
    // Without withZsm the column becomes null, which keeps "not given" apart from a value of 0.
    q.Param(QStringLiteral("zsm"), m.withZsm ? QVariant(m.zsm) : QVariant());
    q.Param(QStringLiteral("czr"), m.czr);
    q.Param(QStringLiteral("dgr"), m.dgr);
    q.Param(QStringLiteral("dh"), m.dh);
    q.Param(QStringLiteral("pcname"), m.pcname);
    q.Param(QStringLiteral("fdid"), m.fdid);
    q.ExecSQL();
}

}  // namespace memberdb
