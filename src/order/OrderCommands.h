#pragma once
// The order command dispatcher: ExecOrderFunction (order/OrderApi.h) finds the
// current line of the open order, tries the caption groups in their fixed
// order and ends with RefreshOrderSummary. The line commands themselves are
// plain functions on the current line record, so tests call them directly.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ordercmd {

// Caption groups in the order they are tried.
enum Group : int {
    kNoCommand = 0,
    kQuantity = 1,      // 数量 window
    kAddOne = 2,        // one portion more (stock test)
    kRemoveOne = 3,     // one portion less; at the last portion a deletion
    kDeleteLine = 4,    // the line, its components and their notes
    kDeleteOrder = 5,   // every open line, kitchen returns in table service
    kSize = 6,          // next size 中 -> 大 -> 小
    kSuspend = 7,       // suspend / resume / send to kitchen
    kDiscount = 8,      // discount window
    kPrice = 9,         // unit price window
    kSoldOut = 10,
    kRefund = 11,
    kReverse = 12,
    kTables = 13,
    kNavigation = 14,   // navigation window
    kMember = 15,
    kNotes = 16,        // cooking notes window
    kSpec = 17,         // variant window or the size switch
    kSaleMode = 18,     // one line dine-in <-> packed
    kOrderSaleMode = 19,// every line dine-in or packed
    kRename = 20,       // next alternative name
    kBillQuery = 21,
    kExpenses = 22,
    kCheckout = 23,
};

struct GroupCaptions {
    int group;
    QStringList captions;
};
// Every group with its captions, in the order the dispatcher tries them.
const QVector<GroupCaptions> &CaptionTable();
// The group whose captions hold `caption` exactly (no trimming), or 0.
int GroupOf(const QString &caption);

// Commands of other subsystems (suspend, sold-out, refund, reverse checkout,
// table map, member card, bill query, daily expenses) are connected here by
// the units that build them: the function gets the caption and returns false
// when it stopped early. A group without a connection changes nothing and the
// figures are refreshed as for any command.
using ConnectedCommand = std::function<bool(const QString &caption)>;
void ConnectCommand(int group, ConnectedCommand command);
// Runs the connected command of the group; true without a connection.
bool RunConnectedCommand(int group, const QString &caption);

// The working copy of the current line that the dispatcher reads once per call.
struct CurrentLine {
    QString sx, bh, mc, dw;
    double sl = 0;
    int fs = 0;
    double dj = 0, jsdj = 0;
    QString ggfs, xsfs, hyj, taocan;
    QString packFlag;  // zcp.dbjs of the product, trimmed
    bool Found() const { return !sx.trimmed().isEmpty(); }
    bool Weighed() const { return ggfs.trimmed() == QStringLiteral("称重"); }
};

// Line number of the set-meal parent of open line `sx`, or `sx` itself.
QString ParentLineNo(const QString &sx);
// Reads open line `sx` of this till and date (empty record when none).
CurrentLine ReadLine(const QString &sx);
// True when a packed portion of the line pays the packing surcharge.
bool PaysPacking(const QString &packFlag, const QString &xsfs);
// A value passed through its number text, as the order lines store it.
double ViaText(double v);
// zcp.dbjs of product `bh`, trimmed (empty when there is no such product).
QString PackFlagOf(const QString &bh);
// Writes the quantity columns sl, jg = jg2, dbjs, fs and js of open line `sx`;
// with `bh` only when the line is still that product.
void UpdatePortions(const QString &sx, const QString *bh, double sl, double jg, double dbjs, int fs, double js);

// Rewrites the components of set-meal line `parentSx` (product `parentBh`)
// for `sets` set meals after `oldSets`: each keeps its count per set meal, and
// its portions, amount and note and packing surcharges follow. Runs in the
// caller's transaction.
void ScaleComponents(const QString &parentSx, const QString &parentBh, double oldSets, double sets);

// ---- the line commands (false: stopped early, nothing refreshed) ----
bool AddOnePortion(const CurrentLine &line);
// One portion less. At the last portion (quantity - 1 <= 0) the line is
// deleted instead and *caption becomes "删除".
bool RemoveOnePortion(const CurrentLine &line, const QString &labelSx, QString *caption);
bool DeleteLine(const CurrentLine &line, const QString &labelSx);
bool DeleteWholeOrder(const QString &labelSx);
bool SwitchSize(const CurrentLine &line, const QString &labelSx);
bool SwitchSaleMode(const CurrentLine &line, const QString &labelSx);
bool SetOrderSaleMode(const QString &caption);
bool NextName(const CurrentLine &line);

// Texts of the discount and price refusals.
QString NoDiscountText();          // "该商品被设置为不参与折扣。"
QString MemberPriceNoDiscountText();
QString NoPriceChangeText();       // "该商品设置不参与任何折扣，不能修改单价。"

}  // namespace ordercmd

// The common ending of every order command: figures on the ordering screen
// (or the supermarket screen), the second screen, and the order grid reopened
// at its last page after a deletion or checkout, refreshed in place otherwise.
void RefreshOrderSummary(const QString &caption);
