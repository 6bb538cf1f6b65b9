#pragma once
// Printers by name, and how a job reaches them.
//
// A printer name (a receipt printer, a category's kitchen printer) takes one
// of these forms:
//   "LPT1" ... "LPT3", "PRN", "并口"   parallel port /dev/lp0 ... /dev/lp2
//   "USB", "USB001" ...                 USB printer class device /dev/usb/lp0 ...
//   "/dev/..."                          any device path
//   "tcp://host[:port]", "host:port", an IPv4 address
//                                       network printer, port 9100 by default
//   "qt:NAME"                           system printer NAME through QPrinter (the
//                                       driver renders the page; empty NAME is
//                                       the default printer)
//   "something.pdf"                     QPrinter into that PDF file
//   anything else                       CUPS queue, sent raw (lp -d NAME -o raw);
//                                       an empty name is the first installed
//                                       printer, a name not installed the default;
//                                       with neither there is no printer (see
//                                       PrintStatus::noPrinter)
// With the receipt port "网口" a plain host name is a network printer too.
//
// $QUILLA_PRINTER_DIR turns every printer into a file of that folder named
// after the printer ("default" for the empty name, "LPT1" for the parallel
// port); raw jobs are appended, QPrinter pages go to "<name>.pdf". A name
// written "tcp://host:port" stays a network printer.
//
// Nothing here swallows a failure: every send returns what went wrong, in
// words a shop understands: which printer, and why (not the system's error).
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>

#include "platform/printing/PrintDoc.h"

class QPainter;
class QPrinter;
class QTextEdit;

namespace printing {

struct PrintStatus {
    bool ok = true;
    QString error;
    // A failure after the printer took some of the job: part or all of it
    // may be on paper, so printing it again is a reprint.
    bool mayHavePrinted = false;
    // Nothing to print on: the name was empty (never set up) and this
    // computer has no printer installed. The caller says where to set one.
    bool noPrinter = false;
    static PrintStatus Ok() { return {}; }
    static PrintStatus Fail(const QString &why) { return {false, why}; }
    static PrintStatus NoPrinter();
    explicit operator bool() const { return ok; }
    // Keeps every failure (texts joined by line ends).
    void Merge(const PrintStatus &other);
};

// Refused: a name the till will not print to (see ResolvePrinter); `error` says why.
enum class TargetKind { File, Device, Tcp, CupsRaw, System, Pdf, Refused };

struct PrinterTarget {
    TargetKind kind = TargetKind::CupsRaw;
    QString name;     // the name as given (trimmed)
    QString path;     // File, Device, Pdf
    QString host;     // Tcp
    quint16 port = 9100;
    QString queue;    // CupsRaw, System; empty = the default destination
    QString error;    // Refused
};

// Where printer names may lead. Names come from the shared database, so they
// are held to printers: a device must be a line printer (/dev/lp*,
// /dev/usb/lp*) or a serial port (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*)
// once links and ".." are resolved; a PDF is written only into the program's
// PDF folder (PdfFolder()); a network printer only at an address of the
// shop's own networks (loopback, private and link-local ranges).
QString PdfFolder();
bool IsShopNetworkAddress(const QString &address);

// The receipt port texts of [szqt] xpjdk.
inline const char *kPortParallel = "并口";
inline const char *kPortUsb = "USB";
inline const char *kPortNetwork = "网口";

// Resolves a printer name (see above). `port` is the receipt port when the
// name is the receipt printer's, else empty.
PrinterTarget ResolvePrinter(const QString &name, const QString &port = QString());
// The parallel port the drawer kick and the port cut are written to.
PrinterTarget ParallelPort();
// True when the name prints through QPrinter ("qt:..." or "*.pdf").
bool IsSystemPrinterName(const QString &name);
// File name used for a printer under $QUILLA_PRINTER_DIR.
QString PrinterFileName(const QString &name);
// The folder of $QUILLA_PRINTER_DIR, empty when printers are real.
QString PrinterDir();

// Sends raw bytes as one job. A System target is sent raw to its CUPS queue.
// A network printer has NetworkTimeoutMs() for the whole job, or until
// `deadline`: it has the job only when it closed the connection after reading
// all of it.
PrintStatus SendRaw(const PrinterTarget &target, const QByteArray &bytes);
PrintStatus SendRaw(const PrinterTarget &target, const QByteArray &bytes, const QDeadlineTimer &deadline);
inline PrintStatus SendRaw(const QString &name, const QByteArray &bytes, const QString &port = QString()) {
    return SendRaw(ResolvePrinter(name, port), bytes);
}

// Prints a document: ESC/POS in GBK on raw printers, a painted page through
// QPrinter on system printers.
PrintStatus PrintDocument(const QString &name, const PrintDoc &doc, const QString &port = QString());
// Paints the document through QPrinter into a PDF file (roll paper 58 mm).
PrintStatus PrintDocumentToPdf(const PrintDoc &doc, const QString &pdfPath);
// Paints the document on `printer` (pages as the printer's page allows; a
// roll-paper page is sized to the document when `fitRoll`).
PrintStatus PaintOnPrinter(QPrinter &printer, const PrintDoc &doc, bool fitRoll);

// Shows the document in a read-only text pane (no word wrap), line by line
// with its font size (times `scale`) and bold flag, in a fixed-pitch font.
void ShowDocument(const PrintDoc &doc, QTextEdit *pane, double scale = 1.0);
// The enlargement (1 to maxScale) at which the 27 columns of a receipt fill
// the width of `pane`.
double PaneScale(const QTextEdit *pane, double maxScale);

// The printers of this computer as the settings pages offer them: the CUPS
// destinations (a network printer is installed as a CUPS raw queue), then
// "LPT1" and the USB printers present ("USB001" for /dev/usb/lp0 ...).
// $QUILLA_PRINTERS (names separated by ";") replaces the whole list.
QStringList InstalledPrinters();

// The CUPS destinations of this computer and its default one (empty when it
// has none). Tests replace the source.
struct CupsDestinations {
    QStringList names;
    QString defaultName;
};
std::function<CupsDestinations()> &CupsDestinationsSource();

// The words of a failure. A device (line printer, USB, serial port) or a
// network printer that could not be opened, reached or written, by its
// errno; a CUPS queue that refused a job, by what lp said; the error of a
// PrintStatus::NoPrinter.
QString ErrnoText(int err);
QString CupsErrorText(const QString &lpError);
QString NoPrinterText();
// A printer's (or a file's) name set apart in a sentence: “厨房打印机”, so
// that "打印机“厨房打印机”无法打印" reads apart where the name ends.
QString Named(const QString &name);

// Milliseconds a network printer may take for a whole job, from the
// connection to its close (4 seconds; tests shorten it).
void SetNetworkTimeoutMs(int ms);
int NetworkTimeoutMs();

}  // namespace printing
