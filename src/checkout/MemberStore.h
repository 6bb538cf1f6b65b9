#pragma once
// The member card at the till, without windows: finding a card by card or
// phone number, attaching it to the open order and taking it off, what the
// card viewer shows, and the card payment and points of a checkout.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "checkout/CardJournal.h"
#include "data/MemberDb.h"
#include "order/SettleOrder.h"

class TADOConnection;
class TADOQuery;

// Windows of other units the member windows open; each does nothing until
// its unit sets it (tests set placeholders).
struct MemberWindowHooks {
    // The recharge and the points exchange of a card (member administration).
    std::function<void(const QString &card)> showRecharge;
    std::function<void(const QString &card)> showPointsExchange;
    // The card editor on a new card numbered `card` (back-office member pages).
    std::function<void(const QString &card)> newMemberCard;
    // The ordering screen reloads its current product page (member prices).
    std::function<void()> reloadProductPage;
};
MemberWindowHooks &MemberWindows();

namespace members {

// ---- lookup
// Choose: cards of more than one store of the brand match; the cashier
// chooses one of `matches` (then Judge).
enum class Found { Empty, None, Disabled, Expired, Card, Choose };
// A card a lookup found, with what the cashier chooses it by.
struct CardMatch {
    QString kh, zt, drqs, name, cw, je;
    QString store;     // the name of the store whose card it is
    bool own = false;  // this store's
};
struct LookupResult {
    Found kind = Found::Empty;
    QString kh;       // the card found (also when refused)
    QString message;  // the refusal's text; empty for Card, None and Choose
    QVector<CardMatch> matches;  // Choose: one per store, this store's first
};
// Looks `input` up by card number, first or second phone number; of several
// cards the exact card number wins, else the lowest card number. With the
// brand's cards (a store's login) the brand's, through its lookup, one per
// store: when cards of more than one store match, the result is Choose
// with each store's card, never one of them taken unseen. A card of another
// brand or a store's copy is none. `today` is the computer's date (a card is
// valid up to and including its expiry).
LookupResult Lookup(const QString &input, const QDate &today);
// The lookup's verdict on card `m` (one the cashier chose): Disabled,
// Expired or Card.
LookupResult Judge(const CardMatch &m, const QDate &today);
// "该会员卡到日日期是：2026年12月11日；已过期。" (fixed parts alone for a bad date).
QString ExpiredText(const QString &drqs);
// Makes `kh` the order's card: the session and every open line of this till
// (lines switch to "会员折扣"; a failure is ignored).
void AttachCard(const QString &kh);
// Takes the card off the open lines of `till` and `date`; lines of the member
// discount go back to the retail price (a failure is ignored).
void DetachFromOpenOrder(const QString &till, const QString &date);
// Takes the order's card off: session, open lines, member panel.
void DetachMemberCard();

// ---- card password
// Does `plain` open card `card` (its password as read)? Hashes and plain rows
// both verify; a plain row that matches is stored hashed at once (on the
// member database, only while it still holds that plain text). On a brand's
// database that checks passwords itself the answer is its own, and there
// the card's password may be refused for a while after too many wrong
// answers: `refusal` is then what the cashier reads (empty otherwise).
struct PasswordCheck {
    bool opens = false;
    QString refusal;
};
PasswordCheck CheckCardPassword(const memberdb::Card &card, const QString &plain);
bool CardPasswordMatches(const memberdb::Card &card, const QString &plain);
// What hyk.password holds for a password typed in the back office or read
// from a sheet: its salted hash, empty for none.
QString StoredCardPassword(const QString &plain);

// ---- viewer
// "2026年12月12日" from "20261212" (the pieces as they stand); empty with no date.
QString DateText(const QString &yyyymmdd);
// "公历 05月20日", or "---" when month or day is "00" or not given.
QString BirthdayText(const QString &srcn, const QString &sry, const QString &srr);
struct Profile {
    QString kh, name, cw, phones, je, jf, level, rate, birthday, sex, opened, expires;
};
Profile ReadProfile(const QString &kh);
// Is a card's money history the brand's record of it (the cards on a
// brand's database that keeps one)? Then OpenMovements gives every change of
// the card's balance and points at every store of the brand, in the order
// they were made, each with its store (fields fd the store's name, fdid, xz,
// czkqe the balance before, czkxf its change, czkye the balance after, jf
// the change of points, jfye the points after, sj, dh, lx what dh numbers,
// pcname), one row adding up to the next. Otherwise the movement rows of
// this database (hykjl).
bool BrandHistory();
// Movements (hykjl) and exchanges (jfdhjl) of a card between two dates, both
// included, in time order: this store's, and with the brand's cards those of
// the brand's other stores as its database holds them; the lines of a card
// payment of the business date at this store (`fdid` the movement's store;
// none for a recharge or another store's bill). With BrandHistory() the
// movements are the brand's record of them, read there by one statement.
void OpenMovements(TADOQuery &q, const QString &kh, const QDate &from, const QDate &to);
void OpenExchanges(TADOQuery &q, const QString &kh, const QDate &from, const QDate &to);
void OpenPaymentLines(TADOQuery &q, const QString &xz, const QString &dh, const QString &fdid);

// ---- checkout
bool IsCardMethod(const QString &method);
// The amount the card pays: the single amount, or the sum of the card slots.
double CardAmount(const SaleFacts &f);
bool CardPaymentApplies(const SaleFacts &f);
// "账单会员卡需要支付50元，但该会员卡内余额只有49.99元，不够支付！\r\n请修改支付方式，或充值后再结账。"
QString BalanceText(double amount, const QString &je);
// The refusal of a card that does not cover `amount` (empty when it does).
QString BalanceProblem(const memberdb::Card &card, double amount);

// The card of a checkout, written with the bill: the payment ("消费" row and
// balance, when the card pays) and the points of the bill. With the cards on
// this database all of it is in the settlement's transaction (a card that no
// longer covers the amount, or is disabled or expired by now, rolls the sale
// back with its text). With the cards on another database the change there
// is one transaction of its own under a journal key (see CardJournal.h) that
// the bill's transaction keeps here; it is given back if the bill fails, at
// once or by SettleCardJournal after a crash. When the two databases cannot
// be made to agree (the give-back fails, the debit's outcome is unknown) the
// cashier is told the amount and a row of `hykcy` keeps it for a manager; a
// later checkout of the same card and amount at this till takes over such a
// debit instead of debiting again. A failure of the points alone leaves the
// bill standing with none and its text in PointsError().
class CardBooking : public SettleStep {
public:
    CardBooking(const QString &card, const SaleFacts &f);
    void BeforeCommit(TADOConnection *conn, const QString &dh) override;
    void CommitFailed() override;
    void Committed() override;
    QString PointsError() const { return m_pointsError; }

private:
    void GiveBack();
    QString m_card;
    SaleFacts m_sale;
    bool m_pay = false;  // the card pays (else only its points are booked)
    double m_amount = 0;
    memberdb::Movement m_row;
    TADOConnection *m_remote = nullptr;  // member database when not the bill's
    bool m_remoteTaken = false;
    QString m_key;  // journal key of the change on the member database
    QString m_pointsError;
};

// Settles this till's card changes on the member database that are still
// pending (a till that died between the change there and its bill here):
// given back when their bill never stood, marked done when it did; then the
// owed card parts of refunds and reverse checkouts. Runs at start-up and
// before each card operation. A member link that is gone is opened again
// first; the member database is asked only when this till may have left
// something pending there (cardjournal::MayHoldPending), so with nothing
// owed nothing is sent there. Does nothing with the cards on this database
// or the member database out of reach. Returns how many were given back.
int SettleCardJournal();

// What became of a refund's or reverse checkout's card part on the member
// database (an owed row of the card journal).
struct OwedOutcome {
    enum State { Given, Waiting, Refused } state = Waiting;
    double pointsTaken = 0;  // Given: the points the card lost
    QString reason;          // Waiting, Refused: the database's words
};
// Applies owed change `e` now (once, however often it is tried). A refusal
// of the member database (the card is gone, the brand says no) writes its
// `hykcy` row with the bill and amount and is not tried again; anything else
// leaves it owed for SettleCardJournal.
OwedOutcome PayOwed(const cardjournal::Entry &e);
// The amount and points of an owed change as the cashier reads them ("退款20元、扣回20积分").
QString OwedText(const cardjournal::Entry &e);
// The cashier's warning for a card part that was not given back at once:
// `head` ("更新会员表时发生错误！"), the reason, and what happens next.
QString OwedWarning(const QString &head, const cardjournal::Entry &e, const OwedOutcome &o);

// ---- disagreements between the bills and the internet member database
inline const QString kDebitWithoutBill = QStringLiteral("多扣");
inline const QString kDebitUnknown = QStringLiteral("结果不明");
inline const QString kMovementMissing = QStringLiteral("缺记录");
inline const QString kCreditWithoutRecord = QStringLiteral("多充");
inline const QString kNotGivenBack = QStringLiteral("未退回");
struct Disagreement {
    QString kh, kind, note, dh;
    double amount = 0;
};
// Writes one open row of `hykcy` for this till, user and business date on a
// connection of its own (the bill's transaction may be failing). False when
// even that fails (the line is then only in the log).
bool RecordDisagreement(const Disagreement &d);
// Open rows of hykcy, oldest first ("kh|kind|amount|note|dh|till|time").
QStringList OpenDisagreements(TADOConnection *conn);

// Points of bill `dh` for `card` (empty: the bill keeps the 0 it was written with) in their own
// transaction, for a bill settled without a CardBooking: each point-earning line its whole yuan times the card's rate,
// the bill the whole yuan of their sum. Returns the error text, empty on success.
QString BookPoints(const QString &card, const QString &dh);

}  // namespace members
