#pragma once
// The report printout: the lines as one job on the receipt printer, then the
// paper cut when the receipt printer has a cutter ("带切刀").
#include <QString>

#include "reports/ReportText.h"

namespace report {

// Prints once on the receipt printer of the main window (Tqt.ReceiptPrinter,
// port Tqt.ReceiptPort). Throws std::runtime_error with the printer's error
// text when the job fails, so the caller stops (no further copies, nothing
// recorded as printed).
void PrintReport(const Lines &lines, const QString &cutterSetting);

}  // namespace report
