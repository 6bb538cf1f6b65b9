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
// sum to 0 or less get none. This till's rows are cleared first, so an empty
// range (false) leaves none.
bool BuildPurchaseSummary(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);
// The daily department rows summed per category name over the range, one row
// per distinct name and code; names whose quantities sum to 0 or less get
// none. Cleared first like the purchase summary.
bool BuildDepartmentRange(TADOConnection *conn, const TillSession &env, const QString &first, const QString &last);

}  // namespace report
