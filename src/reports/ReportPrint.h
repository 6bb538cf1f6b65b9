#pragma once
// The report printout: the lines as one job on the receipt printer, then the
// paper cut when the receipt printer has a cutter ("带切刀").
#include <QString>

#include "platform/printing/PrintDoc.h"
#include "reports/ReportText.h"

namespace report {

// The report lines as a printed document (sizes and weights kept).
printing::PrintDoc ToPrintDoc(const Lines &lines);

// Prints once on the receipt printer of the main window (Tqt.ReceiptPrinter,
// port Tqt.ReceiptPort); with "带切刀" the paper is cut after it, through the
// printer or, on the port "并口", through the parallel port. Throws
// std::runtime_error with the printer's error text when the job (or the cut
// on the parallel port) fails, so the caller stops: no further copies,
// nothing recorded as printed.
void PrintReport(const Lines &lines, const QString &cutterSetting);

}  // namespace report
