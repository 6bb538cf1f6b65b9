#pragma once
// The rules of table service without windows: the pages of the table map,
// the soft lock of a table (th.ddzt), the held bill of a table, returning
// dishes of a held bill and moving a held bill to another table. The windows
// Tzkt, Tzkts, Tzktzd, Tzctc and Tzczt call these and tell the cashier.
//
// A table is occupied while a gd row of the business date carries its name;
// the soft lock names the user working on it and is independent of that.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

class TADOConnection;
class TADOQuery;

namespace tables {

const QString kFree = QStringLiteral("空闲");
const QString kAllZones = QStringLiteral("全部");
constexpr int kZonesPerPage = 8;
constexpr int kTablesPerPage = 45;

// ---- pages of the map ----
// Pages for `rows` rows (0 rows: 0 pages).
int PageCount(int rows, int perPage);
// The page number after a pager mode: 0 first page, 1 previous (stays on 1),
// 2 next (stays on the last), 3 the same, 4 next wrapping to 1 after the last.
int NextPage(int mode, int current, int pageCount);

int ZoneCount();
// Zone names of page `page` in zone order (empty for page 0).
QStringList ZonePage(int page);

// The zone filter: "全部" or empty means every zone.
int TableCount(const QString &zone);
struct TableButton {
    QString name;
    bool occupied = false;  // a held bill of the business date
    bool unsent = false;    // its held bill has dishes not yet sent to the kitchen
};
// Named tables of page `page` in table order, occupied by a gd row of `rqs`,
// marked when the lines of that held bill hold a dish not yet sent.
QVector<TableButton> TablePage(const QString &zone, int page, const QString &rqs);

// ---- the soft lock ----
struct LockResult {
    bool taken = false;  // the lock is this user's now
    QString holder;      // who holds it otherwise (trimmed)
};
// Takes the lock of table `th` for `user` only while it is free ("空闲",
// empty or null), in one statement, so two tills cannot both take it. Any
// other holder, the user's own stale lock included, is reported instead. A
// table without a th row is taken without writing anything.
LockResult TakeLock(const QString &th, const QString &user, TADOConnection *conn = nullptr);
// Writes `user` as the holder whatever the lock holds ("继续操作该台").
void ForceLock(const QString &th, const QString &user, TADOConnection *conn = nullptr);
// Frees the lock; database failures are ignored.
void ReleaseLock(const QString &th, TADOConnection *conn = nullptr);
QString LockHolder(const QString &th);
// The question when another holder has the table.
QString LockQuestion(const QString &table, const QString &holder);

// dh2 of the held bill of table `th` on `rqs`; *found tells whether there is one.
QString HeldBillNo(const QString &th, const QString &rqs, bool *found);
// The table that this till's open order was ordered at: a table of the map
// named by its lines (empty when the lines name none).
QString OrderedTable();
// The table of the map that the lines of settled bill `dh` name, as
// OrderedTable names it once they are open again (empty when none).
QString TableOfBill(const QString &dh, TADOConnection *conn = nullptr);
// True when table `th` holds an order of `rqs`: a held bill, or open lines of
// any till ordered for it.
bool HoldsOrder(const QString &th, const QString &rqs, TADOConnection *conn = nullptr);
// Takes the table of this till's open order (as OrderedTable names it) for
// `user`, with `guests` when not negative, as opening a table does; returns
// it, empty when the lines name no table. Runs in the caller's transaction; a
// failure to write the advisory lock is logged and leaves the transaction
// going.
QString TakeOrderedTable(const QString &user, TADOConnection *conn = nullptr, int guests = -1);
// Guests of the table: writes th.rs (failures ignored) / reads it as text.
void SetGuests(const QString &th, const QString &guests);
QString GuestsText(const QString &th);

// ---- the held bill of a table ----
struct TableBill {
    bool found = false;
    QDateTime gqsj;       // held time of the gd row
    QString pcname;       // the till that parked it
    int zdxms = 0;
    double zdje = 0;
    QString zdjeText;     // gd.zdje in its shortest form
    QString hyk;
    QString sumSl, sumFs; // summed quantity and portions as text (empty without lines)
    int unsent = 0;       // lines not yet sent to the kitchen
    int others = 0;       // further held bills of the same table and day
};
// The held bill of `th` on `rqs`, the earliest when the table holds more.
TableBill ReadBill(const QString &th, const QString &rqs);
// Reopens `ds` on the lines of the bill, in line order.
void OpenBillLines(TADOQuery &ds, const TableBill &bill, const QString &rqs);
// "点餐数量：" + quantity, with the portions in brackets when they differ.
QString QuantityText(const QString &sumSl, const QString &sumFs);
// After the title of a table's bill when the table holds `others` more held
// bills (two orders ended on one table): "（该台另有N张账单，转台后可见）".
QString OtherBillsText(int others);
// "N项出品未送厨" of a bill with dishes not yet sent, else empty.
QString UnsentText(int unsent);
// The question before a waiter leaves `table` with `count` dishes that the
// kitchen printer did not take.
QString WaitingDishesText(const QString &table, int count);

// ---- returning dishes ----
// The next return number of held bill `dh2`: one more than the highest of
// its before-checkout returns, 1 for the first.
int NextReturnNumber(const QString &dh2);
struct ReturnRequest {
    QString sx;       // the open line of this till
    int count = 0;    // portions chosen
    QString reason;
    QString dh2;      // the bill's order serial
    QString table;    // written into the return rows
};
struct ReturnResult {
    bool ok = false;
    int cs = 0;       // the return number written
    QString error;    // the database's text when it failed
};
// Logs the return in tc and takes the portions off the line (the whole line
// when every portion or a weighed line is returned) in one transaction:
// either both stand or neither does. Printing is the caller's, after it.
ReturnResult ReturnDishes(const ReturnRequest &r);
// The failure text of the return dialog.
QString ReturnErrorText(const QString &error);

// ---- moving a held bill ----
// Tables without an order of `rqs` (HoldsOrder), except `current`, in table order.
QStringList FreeTables(const QString &current, const QString &rqs);
// The held bill a move takes (gd.gqsj, gd.pcname); null: every held bill of the table.
struct HeldBillKey {
    QDateTime gqsj;
    QString pcname;
};
struct MoveResult {
    enum Kind { Moved, Occupied, Failed };
    Kind kind = Failed;
    QString error;
};
// Moves the held bill `bill` of `from` (every one when it is null) to `to`
// in one transaction, only while `to` holds no order of `rqs` (HoldsOrder);
// the bill's lines name `to` from then on, so the table of the order is
// found again from its lines (after a restart, after a reverse). Frees the
// lock of `from` and gives `to` to `user`. Two tills moving bills to one
// table: the second finds it occupied.
MoveResult MoveBill(const QString &from, const QString &to, const QString &user, const QString &rqs,
                    TADOConnection *conn = nullptr, const HeldBillKey &bill = {});
QString OccupiedText(const QString &target);

}  // namespace tables
