#pragma once
// The analyses of a range of business dates for one till, rebuilt by each
// query of the analysis centre: the overview chart (tchart1), the purchase
// summary per barcode (kRhlj) and the department range (fxbmlj). Each till
// keeps one set of rows (pcname); a build replaces all of this till's rows,
// whatever range they were built for. Dates are "yyyymmdd", both ends
// included. A failing statement throws EDatabaseError and leaves this till's
// old rows as they were.
#include <QString>

#include "reports/ReportEnv.h"

namespace report {

// Sales, each payment method, refunds and profit of the range, numbered from
// 1, as the daily overview builds them. False, keeping the old rows, when the
// range has no bill.
bool BuildChartData(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);
// Purchases summed per barcode, one row per distinct code and name recorded
// with it (each carrying the barcode's full sums); barcodes whose quantities
// sum to 0 or less get none. The sums count every purchase, confirmed or
// not; what of them is still pending ("未确认", not in the stock yet) is kept
// apart in wrks and wrke (null where nothing is). This till's rows are
// cleared first, so an empty range (false) leaves none.
bool BuildPurchaseSummary(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);
// The daily department rows summed per category name over the range, one row
// per distinct name and code; names whose quantities sum to 0 or less get
// none. Cleared first like the purchase summary.
bool BuildDepartmentRange(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);

// The columns of the purchase list (kRh), each line with its state as
// stored, "已确认" or "未确认", in zt.
QString PurchaseListColumns();
// The columns of the stocktake list (kPd): the book stock at the count
// (kcq), the count (kcy), the direction of the difference (pypk, "盘盈" or
// "盘亏") and its size (cs). A row that lacks the book stock or the
// direction gets them from the other figures where they tell.
QString StocktakeListColumns();

}  // namespace report
