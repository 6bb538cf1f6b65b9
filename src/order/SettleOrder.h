#pragma once
// Settling the open order of this till into a bill: the bill number and the
// serving number, the yy row, the lines and their cooking notes marked
// "已落单", the payment summary — all in one transaction — and then the
// last-bill line of the ordering screen, the pole display, the detached member
// card and the emptied order figures.
#include <QDate>
#include <QString>
#include <functional>
#include <stdexcept>

class TADOConnection;

// Writes of another part of the program that stand or fall with the bill (the
// member card payment). BeforeCommit runs inside the settlement's transaction
// on its connection, after the bill and its lines are written; throwing
// (SettleRefused for a refusal the cashier should read) rolls the sale back.
// CommitFailed undoes what BeforeCommit did outside that transaction;
// Committed follows a successful commit and must not throw.
class SettleStep {
public:
    virtual ~SettleStep() = default;
    virtual void BeforeCommit(TADOConnection *conn, const QString &dh) = 0;
    virtual void CommitFailed() {}
    virtual void Committed() {}
};

// What the checkout window knows of the sale when it settles.
struct SaleFacts {
    QString orderTotal;       // total as shown on the ordering screen (zdje)
    QString due;              // amount due (ssje), text of the checkout's due label
    bool single = true;       // one payment method
    QString method1, amount1; // single: the method and its amount; two: the left slot
    QString method2, amount2; // two: the right slot
    QString change;           // change label text, empty when there is none
    QString wxTradeNo, aliTradeNo;  // gateway trade numbers of this sale
    QString saleKind = QStringLiteral("堂食");
    double reduction = 0;     // full reduction
    QString discount;         // discount label text (zke)
    QString address, phone, contact;  // takeaway delivery
    QString prepaidState, usualNote, orderNote;  // takeaway: "已预付款"/"上门收款" and the two notes
    SettleStep *step = nullptr;       // written with the bill (not owned)
};

// A bill that was written.
struct SettledBill {
    QString dh;       // bill number
    QString scbh;     // serving number
    QString summary;  // payment summary as built (zfxs before the cut)
};

// The settlement refused before anything was written (no bill number left).
class SettleRefused : public std::runtime_error {
public:
    explicit SettleRefused(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    QString Message() const { return m_msg; }

private:
    QString m_msg;
};

// The settlement found no open line: the order was settled already (a second
// confirmation) or emptied by another till. Nothing was written.
class NothingToSettle : public SettleRefused {
public:
    NothingToSettle() : SettleRefused(QStringLiteral("没有未结账的商品，不能结账。")) {}
};

namespace settle {

// Writes that belong to the bill (the stock of its goods, its change-queue
// rows): run inside the settlement's transaction after the bill and its lines
// are written, so they stand or fall with the bill. Throwing rolls it all back.
using BillWrites = std::function<void(TADOConnection *conn, const QString &dh)>;

inline constexpr int kMaxSerial = 9999;
inline constexpr int kSummaryBytes = 100;  // yy.zfxs
inline constexpr int kProductListBytes = 1000;  // yy.spmc

// Amount of one payment leg as stored (zfm1/zfm2): 0 for an empty edit; cash
// less the change; otherwise the amount entered.
double LegAmount(const QString &method, const QString &amountText, const QString &change);
// Amount received (sdje) and its text for the last-bill line.
double Received(const SaleFacts &f);
QString ReceivedText(const SaleFacts &f);
// "现金:38.5元;微信:20元" from the stored legs (a leg of 0 is left out).
QString PaymentSummary(const QString &zfs1, double zfm1, const QString &zfs2, double zfm2);
// Serving number following `last` ("001" after empty, non-numeric or "999").
QString NextServingNumber(const QString &last);
// Level of the member card on the member database (empty without a card).
QString MemberLevel(const QString &card);

// Draws the next bill serial of business date `date` on `conn`, inside the
// caller's transaction (the date's counter row stays locked until it ends).
// A number drawn is never drawn again, also when its bill is gone and its
// lines keep it. Normally one row of the counter is read; the first draw of
// a date starts from the highest number of the day's bills and lines, and
// with `repair`, or when the number drawn is taken, the counter is put past
// that number first.
int DrawSerial(TADOConnection *conn, const QString &date, bool repair = false);

// Writes the bill of this till's open order on `conn` in one transaction and
// commits. A bill number taken by another till at the same moment is drawn
// again. `alsoWrite` runs inside the transaction before the commit. Throws
// EDatabaseError (nothing written), NothingToSettle when no line is open, or
// SettleRefused.
SettledBill WriteBill(TADOConnection *conn, const SaleFacts &f, const BillWrites &alsoWrite = {});

}  // namespace settle

// The settlement the checkout confirmation calls: WriteBill, then the
// ordering screen shows the bill as the last one and the empty order. On a
// failure the error box is shown, nothing changes and `dh` keeps its value.
bool SettleOrder(const SaleFacts &f, QString &dh, const settle::BillWrites &alsoWrite = {});
