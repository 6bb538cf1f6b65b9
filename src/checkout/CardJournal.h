#pragma once
// Card changes on the member database of the brand, when it is not the bills'
// database. Each change (a card payment with the points of its bill, the
// points of a bill alone, a recharge) is one transaction there: the journal
// row `hykls` under a fresh key in state "待定", the card's balance and points
// and, for a payment, its movement row. The bill's (or recharge's)
// transaction here keeps a row of the same key. A key left "待定" there is
// settled later by this till: "完成" when its twin stands here, otherwise
// given back ("已退回") exactly once, in one transaction with the reversal.
//
// A refund or a reverse checkout turns it round: the bill's transaction here
// stands first and writes its row "待定" ("owed"), the instruction that the
// card gets money and points back. The till then applies it there once, in
// one transaction with a row of the same key (a second try finds the key and
// changes nothing), and marks it "完成" here.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "data/MemberDb.h"
#include "platform/ado/LinkGone.h"

class TADOConnection;

namespace cardjournal {

inline const QString kPending = QStringLiteral("待定");
inline const QString kDone = QStringLiteral("完成");
inline const QString kReturned = QStringLiteral("已退回");
// an owed change the member database refused (the card is gone, the brand says no)
inline const QString kRefused = QStringLiteral("有差异");

// kinds of changes besides the payment "消费" and the recharge "充值"
inline const QString kRefund = QStringLiteral("退款");     // a refund gives back (owed)
inline const QString kReverse = QStringLiteral("反结账");  // a reverse checkout gives back (owed)
inline const QString kExchange = QStringLiteral("兑换");   // a points exchange takes points

struct Entry {
    QString key;     // unique: NewKey()
    QString xz;      // "消费", "充值", or one of the kinds above
    QString kh, dh;  // card; bill ("" for a recharge or an exchange: the key is its number)
    double je = 0;   // change of the balance (negative: a payment)
    double jf = 0;   // change of the points
    double bill = 0; // a payment or points: the bill's amount, which bounds them
};

QString NewKey();

// Creates the journal table on `conn` when missing (once per connection and
// process). Throws EDatabaseError.
void Ensure(TADOConnection *conn);

// The link to the member database went before a change's transaction there
// was committed (its server stopped, its route went silent): the
// transaction ended with its session, so nothing of the change stands there.
// Its message is the link's plain text for the cashier.
class NotMade : public EUnreachable {
public:
    explicit NotMade(const EUnreachable &e) : EUnreachable(e) {}
};

// The change of `e` on the member database `remote`, with its journal row,
// in one transaction. A payment (je < 0) needs the card to cover it, not to
// be "禁用" and to be valid on `today`, judged on the row as stored; `twin`
// (its czkqe and czkye filled in here) is written beside it. Returns the new
// balance (an exchange: the new points). Throws memberdb::CardNotChanged
// (nothing changed; an exchange: the card holds too few points), NotMade (the
// link went before the commit) or EDatabaseError (the outcome is known only
// by Taken()).
double Apply(TADOConnection *remote, const Entry &e, const QString &today, const memberdb::Movement *twin = nullptr);
// Does the member database hold key `key`? Throws when it cannot be asked.
bool Taken(TADOConnection *remote, const QString &key);
// The twin row of `e` on the bills' database, inside the caller's transaction.
void Keep(TADOConnection *local, const Entry &e, const QString &till, const QString &store);
// Gives back the change of a pending key in one transaction and marks it
// "已退回": true when this call did, false when the key was no longer
// pending. Throws when the reversal fails (the key stays pending).
bool GiveBack(TADOConnection *remote, const QString &key);
// Marks a pending key "完成" (its bill stands).
void MarkDone(TADOConnection *remote, const QString &key);

// The row of an owed change (`e.je` money and `-e.jf` points back to the
// card), inside the refund's or reverse checkout's transaction here.
void Owe(TADOConnection *local, const Entry &e, const QString &till, const QString &store);
// The owed rows of till `till` of store `store` still "待定" here, oldest first.
QVector<Entry> Owed(TADOConnection *local, const QString &till, const QString &store);
// Applies owed change `e` on the member database exactly once and marks it
// "完成" here. Returns the points the card lost (a refund's stop at what the
// card held; -1 when an earlier try applied it). Throws
// memberdb::CardNotChanged (the card is gone) or EDatabaseError; it stays owed.
double PayOwed(TADOConnection *local, TADOConnection *remote, const Entry &e);
// Applies owed changes `owed` on the member database in one transaction
// there, each exactly once (a key already there changes nothing), and marks
// them "完成" here: as many statements for many changes as for one. On a
// database without the card functions they go one by one (PayOwed). Throws
// memberdb::CardNotChanged (a card of them took no change) or EDatabaseError;
// then none of them was applied and all stay owed.
void PayOwedAll(TADOConnection *local, TADOConnection *remote, const QVector<Entry> &owed);
// Marks owed change `key` as refused by the member database.
void MarkRefused(TADOConnection *local, const QString &key);
// Is `e` a refusal of the member database (its data, its rules, its rights)
// rather than a link or server that failed?
bool IsRefusal(const EDatabaseError &e);

// Moments of a card change between the two databases. Nothing happens there
// unless a test sets OnMoment (to stop the till at one, as a crash would).
enum class Moment {
    BeforeCardCalls,   // an owed change: the bill's transaction stands here, nothing applied there yet
    BetweenCardCalls,  // an owed change: its points taken back there, its money not yet (uncommitted)
    RemoteCommitted,   // the change committed there; its row here not yet written (or marked)
};
std::function<void(Moment)> &OnMoment();
void Reached(Moment m);

// A pending payment of this till, card and amount whose bill never stood
// (its give-back failed): taken over by bill `dh` (of amount `bill`, paid on
// `today`) under key `newKey` with the points `jf` instead of its own. The
// new balance when one was taken over, or a negative number.
double TakeOver(TADOConnection *remote, TADOConnection *local, const QString &till, const QString &store,
                const QString &kh, double amount, const QString &dh, const QString &newKey, double jf, double bill,
                const QString &today);

// What this till may have left pending on the member database, known here
// without asking there: at the start of a run (and until a settling pass
// succeeds) whatever an earlier run left; then the keys this run changed
// there and has not yet marked done or given back. When it holds nothing,
// settling sends nothing there.
bool MayHoldPending();
// A settling pass (Reconcile) ran to its end; `stillPending` are the keys it
// left pending there.
void Settled(const QStringList &stillPending);
// A change there whose outcome nobody knows (a debit whose answer was lost):
// the next settling asks there.
void AskAgain();

// A change whose give-back the member database refused (the card is gone or
// only a store's copy there): marked "有差异" there and not tried again.
struct Refusal {
    Entry entry;     // key, kind, card, bill, and the change that stays on the card
    QString reason;  // the database's words
};
// What Reconcile did.
struct Outcome {
    int completed = 0;     // marked "完成": their bills stand
    int givenBack = 0;     // reversed: no bill
    QStringList failed;    // keys whose reversal failed (they stay pending)
    QStringList returned;  // "kh|dh|je" of the reversed payments and recharges
    QVector<Refusal> refused;
};
// Settles every pending key of till `till` of store `store`: those whose
// bill, recharge or exchange stands here are marked done by one statement,
// the others given back one by one. Throws when the member database cannot
// be read.
Outcome Reconcile(TADOConnection *local, TADOConnection *remote, const QString &till, const QString &store);

}  // namespace cardjournal
