#pragma once
// Refunds after checkout and reverse checkout, without windows: the bill and
// line lists of the refund window, the refund selection kept on the lines
// (cp.tcsel, tcsl, tcje), the refund amounts, the money checks, and the two
// operations themselves. Each operation writes money, points, card money,
// stock, lines, the bill and its change-queue rows in one transaction on the
// bill's locked row; printing and the replay follow the commit. With the
// member cards on the internet database, the card changes follow the local
// commit, each with its own message when it fails.
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class TADOConnection;
class TADOQuery;

namespace refund {

// ---------------------------------------------------------------- lists

// The business date seven days before `businessDate` ("yyyymmdd").
QString SevenDaysBefore(const QString &businessDate);
// The bill list: in "超市模式" every bill of the last seven business days
// still holding a received amount; otherwise today's bills of `cashier` that
// are neither handed over nor closed out. Newest first.
void OpenBillList(TADOQuery &ds, bool supermarket, const QString &cashier);
// The cashiers of the last seven business days with bills to refund.
QStringList Cashiers();
// The warning shown when another cashier's bills are listed (empty for the user's own).
QString OtherCashierWarning(const QString &chosen, const QString &user);
// The help text of "为什么看不到我想退账的账单？".
QString HelpText(bool supermarket, const QString &cashier);
// True when some bill of the last seven business days exists.
bool AnyRecentBill();

// What the window remembers of a bill when it is clicked: how often it had
// been refunded then. A refund confirmed later is refused when the bill has
// been refunded (or reopened) since.
struct BillStamp {
    QString dh;
    int returns = 0;
};
// Clears the refund selection of the bill's settled lines (nothing ticked,
// refund quantity = quantity) and returns the bill's stamp.
BillStamp ChooseBill(const QString &dh);
// The line list: the bill's settled lines that are not set-meal parts and
// still have a quantity.
void OpenLineList(TADOQuery &ds, const QString &dh);

// The payment layout of a bill.
struct Layout {
    bool twoLegs = false;
    QString zfs1, zfs2;
    double zfm1 = 0, zfm2 = 0;
    QString method;       // one leg: the method shown (the later leg wins)
    bool cashBox = false; // "使用现金退款" / "使用现金退余款" is offered
    QStringList methods;  // the refund method list
};
Layout ReadLayout(const QString &dh);

// Ticks or unticks line `id` of bill `dh` with its set-meal parts; returns the new tick.
bool ToggleTick(const QString &id, const QString &dh);
// The refusal of a refund quantity typed for a line (empty when it may be stored).
QString QuantityProblem(const QString &mc, const QString &ggfs, double sl, const QString &typed);
// Stores the refund quantity of line `id` and of its set-meal parts (in
// proportion to their quantity).
void StoreQuantity(const QString &id, const QString &dh, double qty);

// True when every settled line of the bill that still has a quantity is
// ticked with its whole quantity.
bool WholeBill(TADOConnection *conn, const QString &dh);
// Writes tcje of every ticked line (set-meal parts take the refund quantity
// of their set) and returns the goods refund total; for a whole-bill refund
// the bill's received amount. Throws EDatabaseError.
double CalcRefundAmounts(TADOConnection *conn, const QString &dh);
// "计算总退单额时发生错误！请重新操作...\r\n错误原因:<...>"
QString CalcErrorText(const QString &reason);

// ---------------------------------------------------------------- money checks

struct MoneyInput {
    bool twoLegs = false;
    QString m1, m2;        // two legs: the bill's methods; one leg: m1 is the method
    double p1 = 0, p2 = 0; // two legs: what the bill paid by each
    QString r1, r2;        // amounts typed (one leg: r1)
    bool cashBox = false;  // "使用现金退余款" / "使用现金退款"
};
struct MoneyOutcome {
    bool ok = false;
    QString message;   // the refusal, empty when refused by the cashier's "否"
    int focus = 0;     // the box to focus: 1 (R1 or R), 2 (R2)
    double r1 = 0, r2 = 0;
    double x = 0;      // cash given back
    double d = 0;      // refund total kept by the shop
};
// The money checks against the goods refund total `t`; `ask` puts a Yes/No
// question and returns true for Yes. Amounts are compared in fen.
MoneyOutcome CheckMoney(const MoneyInput &in, double t, const std::function<bool(const QString &)> &ask);
// The card money a refund gives back: the amounts of the card legs.
double CardRefund(const MoneyInput &in, const MoneyOutcome &out);

// ---------------------------------------------------------------- refund

// One ticked line as the window showed it when the refund was confirmed.
struct Picked {
    QString sx;
    double sl = 0, tcsl = 0;
};
QVector<Picked> PickedLines(const QString &dh);

// Ticked lines of products that keep stock: each asks whether the goods go
// back to stock.
struct StockQuestion {
    QString sx, bh, mc, dw;
    double tcsl = 0;
};
QVector<StockQuestion> StockQuestions(const QString &dh);
// "退单的商品<可乐 2瓶>是否可以退回仓库并在下一次继续销售？"
QString StockQuestionText(const StockQuestion &q);

// The full-reduction refusal of a partial refund (empty when the refund may go on).
QString FullReductionProblem(const QString &dh, bool wholeBill);

struct RefundRequest {
    BillStamp stamp;            // the bill as clicked
    double t = 0;               // goods refund total shown
    MoneyInput money;
    MoneyOutcome checked;       // the passed money checks
    QString tkfs;               // refund method (first item of the method list)
    QVector<Picked> picked;     // the selection confirmed
    QMap<QString, bool> stockBack;  // sx -> goods back to stock (else written off)
};
struct RefundDone {
    bool ok = false;
    QString message;       // refusal or failure (nothing was written)
    int count = 0;         // return count N
    QString card;          // K
    double cardMoney = 0;  // C
    double pointsBasis = 0;// S
    double pointsTaken = 0;  // the points the card lost (at most what it held; the bill gives up all its points)
    QStringList warnings;  // card changes on the internet database that failed
    // The card part when it was not given back at once (cards on the brand's
    // database): what it is, in the words of its warning ("退款20元、扣回20积分"),
    // and whether that database refused it (else it waits, owed).
    QString cardPartOwed;
    bool cardPartRefused = false;
};
// Steps of the refund in one transaction on the bill's locked row.
RefundDone WriteRefund(const RefundRequest &r);
// "退单成功！" or "退单成功！\r\n已经为卡号：K的会员卡返还：C元。从会员卡退回P积分。" (P: the points the card lost);
// a card part not given back says so instead: "…\r\n卡号：K的会员卡退款C元、扣回P积分待补，…"
QString RefundSuccessText(const RefundDone &d);

// The last-bill panel's figures of a bill as it stands after a refund: the
// legs as the bill now holds them, due and received with the change the
// sale gave (none once nothing is left received). found false when the bill
// is gone.
struct LastBillFigures {
    bool found = false;
    QString summary;                     // "会员卡:18元" (the ordering screen)
    QString due, received, change;
    QString method1, amount1, method2, amount2;  // the supermarket line; a cash leg as tendered
};
LastBillFigures FiguresOfBill(const QString &dh);

// ---------------------------------------------------------------- reverse checkout

// False when setall.fjz is "不可反结账".
bool ReverseAllowed();
QString ReverseForbiddenText();
// The question before a reverse checkout; names a WeChat / Alipay leg paid
// through the gateway, which is not refunded.
QString ReverseQuestion(const QString &dh);
// The refusal when this till has open lines (empty when none).
QString OpenLinesProblem();
// The refusal when the bill's shift is handed over (empty otherwise).
QString HandedOverProblem(const QString &dh);
// In table service, the refusal when the table the bill's lines go back to
// holds another order (new guests' held bill, or dishes being ordered for it
// at a till): the table would hold two orders and show one (empty otherwise).
QString TableTakenProblem(const QString &dh, TADOConnection *conn = nullptr);
// The stamp of bill `dh` as it stands, without touching its refund selection.
BillStamp StampOf(const QString &dh);

struct ReverseDone {
    bool ok = false;
    QString message;     // refusal or failure (nothing was written)
    double cardMoney = 0;// A
    QString card;
    QStringList warnings;
    QString cardPartOwed;  // as RefundDone
    bool cardPartRefused = false;
    QString table;         // in table service: the table of the reopened lines, taken by the user with them
};
// Reopens the bill as chosen: refused when it has been refunded (or
// reopened) since. Lines refunded to nothing are not brought back; their
// refund rows keep them.
ReverseDone WriteReverse(const BillStamp &chosen);
// The bill as it stands now.
ReverseDone WriteReverse(const QString &dh);
QString ReverseSuccessText(const ReverseDone &d);

// ---------------------------------------------------------------- after the commit

// Prints the refund receipt (bill, return count, printer); the print
// service's by default, tests observe it. Returns the printer's complaint.
using ReturnBillPrinter = std::function<QString(const QString &dh, int count, const QString &printer)>;
ReturnBillPrinter &ReturnBillPrint();

}  // namespace refund
