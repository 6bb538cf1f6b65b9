#pragma once
// The daily settlement: one rjs row per business date over all tills, and
// its text report with the department block.
#include <QString>

#include "reports/ReportEnv.h"
#include "reports/ReportText.h"

namespace report {

// Builds the rjs row of `date` ("yyyymmdd"). Returns -1 when the date has no
// bill (after the no-data message; an existing row stays), 0 after a failed
// step (after the step's message; the existing row stays), else the turnover.
// Every figure is read first; the old row is replaced in one transaction.
double BuildDailySettlement(TADOConnection *conn, const TillSession &env, const QString &date);

// The report "  日结算报表" of the stored row and the date's department rows.
// False (after a message) when the date has no row.
bool RenderDailyReport(TADOConnection *conn, const TillSession &env, const QString &date, Lines *out);

// Whether the date's stored row counts every bill the date now has (false
// without a row): what a printed report of the row settles.
bool BillsAsCounted(TADOConnection *conn, const QString &date);
// "日结算统计之后又有账单入账，请重新统计后再打印日结算。"
extern const QString kDayChangedText;

// Records every bill of the date (all tills) as settled (yy.jsbs = 1) and,
// with `queue`, queues ("rjs", "修改", date, ""), in one transaction; only
// when they are the bills the date's stored row counted: else nothing
// changes and false comes back after kDayChangedText.
bool MarkBillsSettled(TADOConnection *conn, const TillSession &env, const QString &date, bool queue);

// "2017年02月14日没有营业数据。"
QString NoBusinessDataText(const QString &date);

}  // namespace report
