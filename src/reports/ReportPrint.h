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
// printer or, on the port "并口", through the parallel port. Returns why the
// report did not print, in the printer's words (a till without a receipt
// printer: where to set one), empty when it printed. A cut that fails after
// the report is on paper is only logged. The work the report belongs to
// stands either way: the caller records it and says what did not print.
[[nodiscard]] QString PrintReport(const Lines &lines, const QString &cutterSetting);

// The name of the report `lines` hold: its title line, trimmed.
QString ReportName(const Lines &lines);
// The box after a report that did not print: its name and why.
QString NotPrintedText(const Lines &lines, const QString &why);
// The box after work that was done and recorded although its report did not
// print ("交接班已经完成"), worded as after a sale whose receipt did not print.
QString DoneButNotPrintedText(const QString &done, const Lines &lines, const QString &why);

}  // namespace report
