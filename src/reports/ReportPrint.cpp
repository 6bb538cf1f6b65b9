/*
 * Sends report lines to the receipt printer as one document, cuts the paper if the till has a
 * cutter, and words the messages for a failed print. PrintReport returns the reason as text, and
 * its caller passes that to one of the two message functions, which put the report's name in
 * front.
 */
#include "reports/ReportPrint.h"
#include "data/TillSession.h"

#include <QLoggingCategory>
#include <stdexcept>

#include "ui/WindowRegistry.h"
#include "platform/printing/Printers.h"
#include "printing/Printouts.h"

Q_LOGGING_CATEGORY(lcReportPrint, "quilla.reports.print")

namespace report {

namespace {
Tprn *PrintService() {
    // EnsureWindow is expected to set prn, which is why it is tested again before use.
    if (!prn) EnsureWindow(QStringLiteral("Tprn"));
    if (!prn) throw std::runtime_error("打印服务未就绪");
    return prn;
}
}  // namespace

printing::PrintDoc ToPrintDoc(const Lines &lines) {
    printing::PrintDoc doc;
    for (const Line &l : lines) doc.Add(l.text, l.size, l.bold);
    return doc;
}

QString PrintReport(const Lines &lines, const QString &cutterSetting) {
    const QString printer = Session().ReceiptPrinter;
    const QString port = Session().ReceiptPort;
    // An empty name is the first installed printer, an unknown one the default.
    const printing::PrintStatus printed = printing::PrintDocument(printer.trimmed(), ToPrintDoc(lines), port);
    // Returning here also skips the cut, as there is no report to cut off.
    if (!printed) return printed.noPrinter ? printwords::NoReceiptPrinter() : printed.error.trimmed();
    if (cutterSetting != QStringLiteral("带切刀")) return QString();
    // The report is on paper already: a cut that fails is only logged.
    const printing::PrintStatus cut = port != QString::fromUtf8(printing::kPortParallel)
                                          ? PrintService()->CutPaper(printer)
                                          : PrintService()->CutPaperLpt();
    if (!cut) qCWarning(lcReportPrint, "paper cut failed: %s", qPrintable(cut.error));
    return QString();
}

QString ReportName(const Lines &lines) {
    // Blank lines are passed over and the title's padding is trimmed, so "   销售排行" gives "销售排行". A
    // report without any text is called "报表".
    for (const Line &l : lines)
        if (!l.text.trimmed().isEmpty()) return l.text.trimmed();
    return QStringLiteral("报表");
}

QString NotPrintedText(const Lines &lines, const QString &why) {
    return ReportName(lines) + QStringLiteral("没有打印出来：") + why;
}

QString DoneButNotPrintedText(const QString &done, const Lines &lines, const QString &why) {
    return printwords::DoneButNot(done, {ReportName(lines) + QStringLiteral("：") + why});
}

}  // namespace report
