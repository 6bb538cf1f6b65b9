#pragma once
// The close-out ("日结"): one jsgz row of everything since the last printed
// close-out, its text report and the marking after printing.
#include <QString>

#include "reports/ReportEnv.h"
#include "reports/ReportText.h"

namespace report {

// Builds the row of the interval from the last printed close-out (of `till`,
// or of any till for "all") to now and returns "start/end". Empty after a
// message when the interval has no bill, when one of its bills has not been
// handed over (a NULL mark counts as not handed over) or a step failed.
// Unprinted rows are replaced in one transaction under a table lock.
QString BuildCloseout(TADOConnection *conn, const TillSession &env, const QString &till);

// "   日结报表" of every row inside start..end; false after a message when none.
bool RenderCloseoutReport(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end, Lines *out);

// Marks this interval's unprinted row printed, queueing ("jsgz", "修改",
// start, end) with `queue`. False after a message, changing nothing, when
// another till has rebuilt the close-out meanwhile, or when the interval's
// bills are no longer as many as the row counted (one written since).
bool MarkCloseoutPrinted(TADOConnection *conn, const TillSession &env, const QString &start, const QString &end, bool queue);

}  // namespace report
