#pragma once
// Where member statements run. Cards and levels live on this till's database
// or, with "使用互联网数据库", on the internet database shared by the stores of
// a brand (the connection of Tdmsz.memberQuery, which start-up binds to the local
// one when the internet is out of reach). The internet form of a statement
// keeps to the brand through a bound :ppid.
//
// Balance and points change by relative updates that must touch exactly one
// card row, so two tills working one card never lose each other's change and
// a balance never goes below zero.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

class TADOConnection;
class TADOQuery;

namespace memberdb {

inline const QString kInternetChoice = QStringLiteral("使用互联网数据库");

// True when member statements take the internet form.
bool InternetForm();
// The connection member statements run on (internet form: that of memberQuery).
TADOConnection *Connection();
// Does `conn` (an internet database) offer the card functions? Then the
// card statements below go through them: a store's login reaches the cards
// of its brand only that way, one card at a time, each change bound by the
// bill, recharge or exchange it names and written down there with it.
bool CardFunctions(TADOConnection *conn);
// The trimmed brand id of this store.
QString Brand();
// " and ppid=:ppid" (binding :ppid on `q`) when `brand`, else empty.
QString BrandFilter(TADOQuery &q, bool brand);

// One card row as the till reads it (all fields trimmed text, money as numbers).
struct Card {
    bool found = false;
    QString kh, name, cw, sex, dh1, dh2, srcn, sry, srr, hydj, zt, drqs, kkrq, password, ppid;
    QString jeText, jfText;  // as stored, for labels
    double je = 0, jf = 0;
    int jffa = 0;
};
// The card `kh` on the member database; `brandAlways` keeps to the brand in
// the local form too.
Card ReadCard(const QString &kh, bool brandAlways = false);
// The discount rate of a level as stored ("9"), empty when the level has none.
QString LevelRate(const QString &level);
// What the member panels say of a found card's discount: the rate and "折"
// ("9折"), "无" for a card with no level or a level without a rate.
QString DiscountText(const QString &rate);

// Is `conn` a store's login on an internet database that offers the brand's
// reads (quilla_card_find, _list, _total, _levels, _moves, _exchanges)? A
// store's login sees only its own rows of the member tables there, so the
// lookups, the member list, the levels and a card's history of the brand go
// through them. A login of no store (the owner) reads the tables as they are.
bool BrandReads(TADOConnection *conn);
// Does `conn`, a store's login on a brand's database (BrandReads), keep the
// history of its cards' changes (quilla_card_history)?
bool CardHistory(TADOConnection *conn);
// Does `conn`, a store's login on a brand's database (BrandReads), give the
// cards a number or phone finds one per store (quilla_card_matches)?
bool CardMatches(TADOConnection *conn);
// The names of the levels a card may take on the member database, the
// highest rate (the least discount) first: the brand's through its reads,
// else those of the member table, kept to the brand in the internet form or
// with `brandAlways`.
QStringList LevelNames(bool brandAlways);

// A change of a card that touched no row: the card is gone, belongs to
// another brand, or (balance) no longer covers the amount.
class CardNotChanged : public std::runtime_error {
public:
    explicit CardNotChanged(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    QString Message() const { return m_msg; }

private:
    QString m_msg;
};

// je := je + delta on `conn`, in the brand when `brand`. A negative delta
// needs the balance to cover it. Returns the new balance. Throws
// CardNotChanged when no row changed, EDatabaseError when the statement fails
// (and on a database with the card functions, which take no change that
// names nothing: use the changes below).
double ChangeBalance(TADOConnection *conn, const QString &kh, double delta, bool brand);
// jf := jf + delta on `conn`, in the brand when `brand`; the new points;
// CardNotChanged and EDatabaseError as above.
double ChangePoints(TADOConnection *conn, const QString &kh, double delta, bool brand);

// What a change of a card is for. The card functions refuse a change without
// its number and bound it by it; elsewhere the number is not needed.
struct Purpose {
    QString number;   // the bill's number; a recharge's or an exchange's own
    QString key;      // the card journal's key of the change, when it has one
    double bill = 0;  // a payment or the points of a bill: the bill's amount here
};
// A payment of bill `p.number` from the card: je := je - amount, only while
// the card covers it, is not "禁用" and is valid on `today` ("yyyyMMdd",
// expiry day included), all judged on the row as stored at that moment. The
// new balance; CardNotChanged when any of these fails.
double PayFromCard(TADOConnection *conn, const QString &kh, double amount, bool brand, const QString &today,
                   const Purpose &p);
// The points of bill `p.number`: jf := jf + points. The new points.
double EarnPoints(TADOConnection *conn, const QString &kh, double points, bool brand, const Purpose &p);
// A refund or reverse checkout of bill `p.number` gives `amount` back to the
// card. The new balance.
double RefundToCard(TADOConnection *conn, const QString &kh, double amount, bool brand, const Purpose &p);
// A reverse checkout takes back `points` of the bill whole, the card's points
// below zero when it holds fewer (points already exchanged). The new points.
double TakeBackPoints(TADOConnection *conn, const QString &kh, double points, bool brand, const Purpose &p);
// A refund takes back `points` of the bill as far as the card holds them:
// its points stop at zero and never rise (the bill gives up all of them).
// The points the card lost.
double TakeBackRefundPoints(TADOConnection *conn, const QString &kh, double points, bool brand, const Purpose &p);
// Recharge `p.number` puts `amount` on the card. The new balance.
double Recharge(TADOConnection *conn, const QString &kh, double amount, bool brand, const Purpose &p);
// Exchange `p.number` takes `points` off a card that holds them: the new
// points, or nothing when the card holds fewer (or is not found).
std::optional<double> SpendPoints(TADOConnection *conn, const QString &kh, double points, bool brand,
                                  const Purpose &p);
// On a database with the card functions: gives back every change made under
// journal key `key` by this store, once. The new balance; CardNotChanged when
// nothing of that key is left to give back.
double UndoChange(TADOConnection *conn, const QString &key);

// Does `conn` (an internet database) check the card passwords itself? There
// a card's stored password never leaves it: the card read there shows only
// whether one is set ("*").
bool PasswordChecks(TADOConnection *conn);
// What the brand's database answered to a card's password: it opens the
// card, it is wrong, or the card's password is refused for `waitSeconds`
// more after too many wrong answers (not even checked); no such card.
struct PasswordAnswer {
    enum Kind { Opens, Wrong, Refused, NoCard } kind = NoCard;
    int waitSeconds = 0;
};
// Asks the brand's database whether `plain` opens card `kh`, as this store
// and till: the try is counted there and committed before its answer is
// given (two statements outside any transaction of `conn`); on a database
// from before the bound, by its one-call check.
PasswordAnswer AskPassword(TADOConnection *conn, const QString &kh, const QString &plain);
// What the cashier reads when the card's password is refused for
// `waitSeconds` more: "密码错误次数过多，请N分钟后再试。" (N whole minutes, at
// least 1).
QString RefusedPasswordText(int waitSeconds);

// The member link to the internet database waits no longer than these: a
// statement 30 seconds, a lock 10 seconds, an idle transaction 30 seconds.
void LimitWaits(TADOConnection *conn);
// What a refusal of the member database says to the cashier, in plain
// words, never the server's raw text (that goes to the log): a card that is
// only the copy of a store's own member table, or a card another till holds,
// in this system's words; the card functions' own reason (their Chinese
// message alone); else what kind of failure it was (no link, no answer in
// time, no right, the database not doing it).
QString RefusalText(const std::exception &e, const QString &kh);
// The server's message without its "ERROR:" label, its SQLSTATE and the
// lines that say where it was raised (CONTEXT, DETAIL...).
QString ServerWords(const QString &raw);
// The highest points per yuan a card may carry: the brand's limit on a member
// database with the card functions, else kLocalRateMax.
inline constexpr int kLocalRateMax = 100;
int PointsRateMax();

// One hykjl row (a card movement).
struct Movement {
    QString xz;  // "充值" or "消费"
    QString rqs;
    QDateTime sj;
    QString kh, name, cw;
    double czkqe = 0, czkye = 0, czkxf = 0;
    QString zfs1;
    double zfm1 = 0;
    QString zfs2;
    double zfm2 = 0;
    double zsm = 0;
    bool withZsm = false;  // "消费" rows leave zsm empty
    QString czr, dgr, dh, pcname, fdid;
};
void InsertMovement(TADOConnection *conn, const Movement &m);

// The card journal `hykls`: one row per change the till makes to a card on
// another database (the member database of the brand), keyed by `jkey`,
// written there in the same transaction as the change. The bill's database
// keeps a row of the same key in the bill's transaction: a key on the member
// database without its twin here is a change whose bill (or recharge) never
// stood. `je` and `jf` are the changes made to the balance and the points.
inline const char *kJournalTable =
    "create table if not exists hykls (jkey varchar(40) primary key, xz varchar(10), kh varchar(30), "
    "je numeric(19,4), jf numeric(19,4), dh varchar(20), zt varchar(10), pcname varchar(20), fdid varchar(20), "
    "sj timestamp(0), clsj timestamp(0))";
inline const char *kJournalIndex = "create index if not exists hykls_open on hykls (pcname, zt)";

// The brand's cards stay on the brand's database. While a store keeps its
// cards there the till's own member table holds none of them: their figures
// there would be true only until the card's next payment at another store,
// and a store that went back to its own database would start from them. The
// rows it still holds of them (sent down by an older replay, or left from
// before the store's cards became the brand's) are set aside into `hykpp`,
// as they stood but for the card's secrets (its password, address and note
// are not kept), with the time: they are no card of the till's any more.
// A row of the same number that another store's id marks (a sibling's card
// an older replay sent down) goes without a trace: nothing of a sibling's
// card is kept here. The brand's database says which numbers they are: the
// store's own cards there that are the brand's (not the store's copies of
// cards it keeps itself). `local` is this till's database, `brand` the
// link. Returns how many rows left the member table.
int SetAsideBrandCards(TADOConnection *local, TADOConnection *brand, const QString &store, const QString &brandId);
inline const char *kSetAsideTable = "create table if not exists hykpp (kh varchar(30), hyk jsonb, sj timestamp(0))";
inline const char *kSetAsideIndex = "create index if not exists hykpp_card on hykpp (kh)";
// What `hykpp` keeps of member row `h`: the row as jsonb without its secrets.
inline const char *kSetAsideRow = "(to_jsonb(h) - 'password' - 'address' - 'bz')";

}  // namespace memberdb
