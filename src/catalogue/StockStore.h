#pragma once
// The stock book: this till's pending purchase list (kRh) and its
// confirmation, returns (kTh), write-offs (kCl) and stocktakes (kPd), the
// stock hub's lists, the zeroing of all stock and the sold-out flag (gqjl).
// Every change of stock runs in one transaction with its log rows and its
// change-queue rows and moves the stock relative to the locked row, so sales
// of other tills in between are kept. Failures throw EDatabaseError; the
// windows turn them into the usual error box.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <functional>

class TADOConnection;
class TADOQuery;

namespace stock {

// The connection the stock book works on (the local database).
TADOConnection *Conn();

// ---- texts
QString PurchaseDuplicateText(const QString &name);  // "表内已经有[name]的进货项目，..."
QString ListSummaryText(double count, double quantity, double amount);

// ---- search
// Escapes % _ and \ of a typed text for a LIKE pattern.
QString LikeEscaped(const QString &text);
// The first product whose barcode (trimmed, upper-cased) or name equals the
// trimmed text; empty when none.
QString FindExact(const QString &text);
// Names of products whose barcode or name holds the text (case ignored).
QStringList FindByPart(const QString &text);
// Names of every product in display order (the purchase window's list).
QStringList ProductNames();
// The name of the product with this barcode (compared trimmed, upper-cased);
// empty when none.
QString NameOfBarcode(const QString &barcode);

// ---- the purchase list of this till
// The shown columns of the list, oldest first.
void OpenPendingList(TADOQuery &q);
bool HasPendingLines();
// Puts product `name` on the list (kcq and kcy from its current stock).
// Returns the duplicate message when the name is on the list already, the
// empty text when the line was written; throws when the product is unknown
// or the insert fails.
QString AddPurchaseLine(const QString &name, double quantity, double price, const QString &note);
// Writes quantity and price of a line: rke = rks x rkdj, kcy = kcq + rks.
void UpdatePurchaseLine(const QString &name, double quantity, double price);
void DeletePurchaseLine(const QString &name);
// "商品种类：n，数量：q，总进货金额：a元"; empty on a failure.
QString ListSummary();
// Books every pending line of this till in one transaction: the stock of
// each product rises by its quantity, the lines become "已确认", the queue
// rows follow in sync modes 1 and 3. Returns the number of lines booked.
int ConfirmPurchases();

// ---- returns, write-offs and stocktakes of one product
enum class Movement { Return, WriteOff, Stocktake };
struct MovementInput {
    QString name;        // product name
    double quantity = 0;  // returned / written off; the counted quantity for a stocktake
    double price = 0;     // typed unit price (return and write-off)
    QString reason, note;
};
struct MovementResult {
    double before = 0, after = 0;
};
// Logs the movement and changes the stock in one transaction, the stock read
// under a row lock. Throws when the product is unknown or a statement fails.
MovementResult BookMovement(Movement kind, const MovementInput &in);
// The stocktake refusal of a typed count against the shown stock, or empty.
QString StocktakeProblem(const QString &count, double stock);

// ---- batch stocktake
struct Count {
    QString name;
    QString count;  // the typed quantity; empty when not counted
    QString reason, note;
};
// Writes a kPd row for every counted product whose count is 0 or more and
// differs from its stock, and sets the stock to the count, all in one
// transaction. Returns the number of products applied.
int ApplyStocktake(const QVector<Count> &counts);

// ---- the stock hub
enum class Filter { All, Alarm, Expiry };
Filter FilterOf(const QString &caption);
QString FilterCaption(Filter f);
// Codes of stock-managed products with a shelf life that expired or expire
// within `days` of `now`; products with an empty or invalid date are left out.
QStringList ExpiringCodes(int days, const QDateTime &now);
int WarningDays();
// Opens the hub's list (shown columns only) with a filter and a category
// ("全部" or empty: every category). Returns the number of rows.
int OpenStockList(TADOQuery &q, Filter f, const QString &category);
// The filter's message after the list was shown, empty for Filter::All.
QString FilterMessage(Filter f, int rows);
// Stock 0 for every product; nothing is logged or queued.
void ClearAllStock();
// Clears the stocktake marks (sel 0, pdsl, pdyy and pdbz empty) of the
// products that carry any; unmarked products are not written. Returns the
// number of products cleared.
int ClearStocktakeMarks();
// Trimmed names of the categories in order.
QStringList Categories();

// ---- movement dialogs' product grids
void OpenMovementProducts(TADOQuery &q, const QString &category, bool byBarcode);
// The batch stocktake's grid: stock-managed products by barcode, with empty
// working columns sel, pdsl, pdyy and pdbz that the window fills from memory.
void OpenStocktakeProducts(TADOQuery &q, const QString &category);

// ---- sold out
// Opens the sold-out list by category, or by keyword over every category.
void OpenSoldOutList(TADOQuery &q, const QString &category);
void OpenSoldOutSearch(TADOQuery &q, const QString &keyword);
// Flips the flag of product `name`, logs the change in gqjl and queues the
// log row (any sync mode), in one transaction; the log in a savepoint whose
// failure is ignored. Returns "沽清" or "取消沽清", empty when no product has
// that name.
QString ToggleSoldOut(const QString &name);

}  // namespace stock

// Windows of other units that the stock windows open; each stays a no-op
// until its unit fills it in at start.
struct StockHookSet {
    // Shows the product finder with `text` and returns the chosen barcode.
    std::function<QString(const QString &text)> findProduct;
    // Opens the purchase-sheet import, which books its rows itself.
    std::function<void()> openPurchaseSheet;
    // Refreshes the back office's product list.
    std::function<void()> refreshProductGrid;
};
StockHookSet &StockHooks();
