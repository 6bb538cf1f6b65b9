#pragma once
// The bill query and receipt reprint without its window: the date range, the
// bill list and its searches, the lines of a bill, this till's latest bill and
// the checks of a reprint.
#include <QDate>
#include <QString>

#include "printing/Printouts.h"

class TADOQuery;

namespace billquery {

inline const QString kToday = QStringLiteral("当天账单");
inline const QString kEightDays = QStringLiteral("8天账单");

// First business date listed: the business date for "当天账单", the calendar
// date eight days before `today` for "8天账单".
QString RangeStart(const QString &range, const QString &businessDate, const QDate &today);
// Bills from `start` on, newest first.
void OpenBills(TADOQuery &ds, const QString &start);
// The same for one table: its name as shown ("2号台"), or its number alone
// ("2" finds "2号台" and a plate numbered 2, not "12号台").
void OpenBillsOfTable(TADOQuery &ds, const QString &table, const QString &start);
// The pattern that finds a table by the number typed (empty unless digits).
QString TableNamePattern(const QString &typed);
// The same for one serving number.
void OpenBillsOfServing(TADOQuery &ds, const QString &serving, const QString &start);
// The refusal of a serving number typed for the search (empty when it may search).
QString ServingProblem(const QString &typed);
// The refusal of a table number typed for the search.
QString TableProblem(const QString &typed);
// The lines of bill `dh` by line number.
void OpenLines(TADOQuery &ds, const QString &dh);
// This till's latest bill of the business date (empty when none).
QString LatestBill(const QString &till, const QString &businessDate);
// The refusal of a number typed for a reprint: empty, not 12 characters, no such bill.
QString ReprintProblem(const QString &typed);
// What a reprint of bill `dh` passes to the receipt besides the bill itself.
SaleInfo ReprintSale(const QString &dh);

}  // namespace billquery
