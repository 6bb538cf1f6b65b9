#pragma once
// The print service: customer receipt, kitchen tickets and kitchen returns,
// drawer kick and paper cut, pre-bill and checkout preview. Never shown; every
// printout is built as a document from the database and the values the caller
// passes, then sent to the printer named by the caller or the settings.
//
// Every operation returns what went wrong with the printer; the caller decides
// what to tell the cashier (a sale is never undone because a printer failed).
// Database failures are thrown (EDatabaseError) as usual.
#include <QDateTime>
#include <QRectF>
#include <QStringList>
#include <QVector>
#include <functional>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"
#include "platform/printing/PrintDoc.h"
#include "platform/printing/Printers.h"

class QPainter;
class QTextEdit;
class TADOConnection;

// The full reduction the open order of this till earns now (the order core's
// CalcFullReduction), set when the main window wires the floors; 0 until then.
std::function<double()> &OpenOrderReductionSource();

// What the sale being printed is, as the checkout or the table bill knows it.
struct SaleInfo {
    QString saleKind = QStringLiteral("堂食");  // "堂食" or "外卖" (Tjz.SaleKind)
    double reduction = 0;                       // full reduction (Tjz.ReductionAmount)
    // Takeaway details of the order (Twmxx), printed at the foot of a takeaway receipt.
    QString prepaidState;  // "已预付款" or "上门收款"
    QString usualNote;     // the customer's usual requirement ("要求：")
    QString orderNote;     // this order's delivery note ("备注：")
};

// What a till is told when its receipt printer has never been set up and the
// computer has no printer installed (PrintStatus::noPrinter): what is wrong
// and where the shop sets it, instead of the system's error.
namespace printwords {
// Where the receipt printer and the drawer are set, by the shop mode: the
// device settings of the settings centre, or the supermarket console's
// printing page.
QString ReceiptPrinterPlace();
// Receipts, slips and reports on the receipt printer.
QString NoReceiptPrinter();
// The drawer, which the receipt printer opens.
QString NoDrawerPrinter();
// A kitchen ticket whose category names no printer.
QString NoKitchenPrinter();
// The box after work that stands although some of what follows it did not
// happen (a receipt, a report not printed): `done` ("单号…已经结账",
// "交接班已经完成"), then each of `failures` ("小票：" and why) on a line.
QString DoneButNot(const QString &done, const QStringList &failures);
}  // namespace printwords

// One kitchen ticket or kitchen return: where it goes and what it says.
struct KitchenTicket {
    QString printer;       // category printer (empty: the first installed printer)
    printing::PrintDoc doc;
    bool cut = false;      // the printer has a cutter ("带切刀")
    QStringList lines;     // sx of the order lines on the ticket
    QStringList ids;       // their cp.id
};

// One item label (a row of TempDybq).
struct LabelRow {
    QString sx, fdm, mc1, mc2, sm1, sm2, dh, dhs, jg;
    QDateTime sj;
    QString pcname;
};

namespace labels {
// Labels of one run at most; the number sx has two digits.
inline constexpr int kRunSize = 99;
// Replaces the rows of `till` in TempDybq by `rows`, in one transaction.
void FillLabelTable(TADOConnection *conn, const QString &till, const QVector<LabelRow> &rows);
// The rows of `till` in TempDybq, in label order.
QVector<LabelRow> ReadLabelTable(TADOConnection *conn, const QString &till);

// A printed field of the label page: where it stands in millimetres on the
// 40 x 30 mm page, its font size in points and its alignment.
struct LabelField {
    const char *field;
    QRectF rectMm;
    int points;
    Qt::Alignment align;
};
const QVector<LabelField> &LabelFields();
QString FieldText(const LabelRow &row, const QString &field);
inline constexpr double kPageWidthMm = 40.0, kPageHeightMm = 30.0;
// Paints one label on a page whose origin is the label's top-left corner.
void PaintLabel(QPainter &painter, const LabelRow &row, double pxPerMm);
// One label as one job on the named printer (a PDF file of its own under
// $QUILLA_PRINTER_DIR).
printing::PrintStatus PrintLabel(const QString &printer, const LabelRow &row);
}  // namespace labels

class Tprn : public TForm {
    Q_OBJECT
public:
    explicit Tprn(QWidget *parent = nullptr);

    // Buffer holding the last printout (read-only, no word wrap).
    QTextEdit *printoutBuffer;
    // "带切刀" when the receipt printer cuts, else "不带切刀"; from set.ini [szqt] xpjqd at start-up.
    QString CutterMode;
    void ReadCutterMode();

    // ---- customer receipt ----
    // The receipt of bill `dh`. The title, the "(打包)" suffix and the
    // full-reduction line follow the bill (yy.xsfs, yy.yxmjje), so a reprint
    // matches the sale; `sale` gives the takeaway details.
    printing::PrintDoc BuildReceipt(const QString &dh, const SaleInfo &sale = SaleInfo());
    // Prints it `copies` times on `printer`, cutting after each copy when the
    // cutter is set. Nothing at all when `dh` is empty.
    printing::PrintStatus PrintReceipt(const QString &printer, const QString &dh, const SaleInfo &sale = SaleInfo(), int copies = 1);

    // ---- kitchen ----
    // `what` is a bill number or "zcdy" (this till's open lines not yet sent).
    QVector<KitchenTicket> BuildKitchenTickets(const QString &what);
    // Prints the tickets; in "中餐模式" the open lines not yet sent become
    // "已送厨", except lines whose ticket failed to print.
    printing::PrintStatus PrintKitchenTicket(const QString &what);
    // `what` is "zctd" (this till's open lines) or a bill number; `lineNos`
    // the sx of the returned lines. The kitchen state is not changed.
    // `reprint` heads each ticket with the reprint mark.
    QVector<KitchenTicket> BuildKitchenReturns(const QString &what, const QStringList &lineNos, bool reprint = false);
    // The line serials of the tickets that did not print go to `failedLines`.
    printing::PrintStatus PrintKitchenReturn(const QString &what, const QStringList &lineNos,
                                             QStringList *failedLines = nullptr, bool reprint = false);

    // ---- table order slip ----
    // The dishes of this till's open order for the guests' table, a box
    // "[    ]" after each to tick off when it is served. Mode "zd" lists every
    // open line; any other mode only the lines not yet sent to the kitchen.
    printing::PrintDoc BuildTableSlip(const QString &mode);
    // Prints it on `printer` and cuts when the cutter is set. In a mode other
    // than "zd" nothing at all when setall.zcyzd is "不打印压桌单".
    printing::PrintStatus PrintTableSlip(const QString &printer, const QString &mode);

    // ---- returns (ReturnPrint.cpp) ----
    // Dishes returned from a held table bill: the tc rows of order serial
    // `dh2`, kind `kind` (tc.xz) and return number `returnCount` of the
    // business date, in line order.
    // One return slip per row, each for the printer of the row's department;
    // departments printing "不打印" or on the label printer get none.
    // `reprint` heads each slip with the reprint mark.
    QVector<KitchenTicket> BuildReturnSlips(const QString &dh2, const QString &kind, int returnCount,
                                            bool reprint = false);
    // Prints the slips, cutting where the department printer has a cutter.
    // Nothing at all when `dh2` or `kind` is empty. The line serials of the
    // slips that did not print go to `failedLines`. With `reprintLines` only
    // the slips of those lines are printed, marked as reprints (the first try
    // may have left part of them on paper).
    printing::PrintStatus PrintReturnSlip(const QString &dh2, const QString &kind, int returnCount,
                                          QStringList *failedLines = nullptr, const QStringList &reprintLines = {});
    // The return receipt of the same rows, with signature lines.
    printing::PrintDoc BuildReturnReceipt(const QString &dh2, const QString &kind, int returnCount);
    // Prints it on `printer` and cuts as a receipt. Nothing when `dh2` or `kind` is empty.
    printing::PrintStatus PrintReturnReceipt(const QString &dh2, const QString &kind, int returnCount, const QString &printer);
    // The refund receipt of bill `dh` for its refund number `returnCount`:
    // the tczd row of the business date and the bill's tc rows of that refund
    // (whatever their sale date).
    printing::PrintDoc BuildReturnBill(const QString &dh, int returnCount);
    // Prints it on `printer` and cuts as a receipt. Nothing at all when `dh` is empty.
    printing::PrintStatus PrintReturnBill(const QString &dh, int returnCount, const QString &printer);

    // ---- member top-up ----
    // The top-up receipt of the "充值" movement row written at `sj`
    // ("yyyy-MM-dd hh:mm:ss") by till `till`; empty when either is empty or no
    // such row exists. Printing prints it on the receipt printer and cuts.
    printing::PrintDoc BuildTopUpReceipt(const QString &sj, const QString &till);
    printing::PrintStatus PrintTopUpReceipt(const QString &sj, const QString &till);

    // ---- item labels (Labels.cpp) ----
    // One label per portion of each line of a labelled category in a kitchen
    // run (`what` "zcdy" or a bill number), numbered "01" to "99" and again
    // from "01" after the 99th. Empty when there is no label printer.
    QVector<LabelRow> BuildLabels(const QString &what);
    // Prints them on Tqt.LabelPrinter, one job per label, in runs of 99: each
    // run first replaces this till's rows of TempDybq.
    printing::PrintStatus PrintLabels(const QString &what);

    // ---- drawer and cutter ----
    // Drawer kick through the named printer, or on the parallel port; skipped
    // when set.ini says "无钱箱" ([szqt] qx) or "不开钱箱" ([jz] dkqx=true).
    // Without any printer the failure says so (printwords::NoDrawerPrinter).
    printing::PrintStatus OpenDrawer(const QString &printer);
    printing::PrintStatus OpenDrawerLpt();
    // Paper cut through the named printer, or on the parallel port.
    printing::PrintStatus CutPaper(const QString &printer);
    printing::PrintStatus CutPaperLpt();
    // Drawer kick / cut by the receipt port: "并口" on the port, else through Tqt.ReceiptPrinter.
    printing::PrintStatus OpenReceiptDrawer();
    printing::PrintStatus CutReceiptPrinter();
    // True when set.ini skips the drawer kick.
    static bool DrawerDisabled();

    // ---- pre-bill and checkout preview ----
    // The open order of this till as the receipt will show it. Mode "yjd" is
    // the pre-bill for the guests; any other mode is the checkout preview.
    printing::PrintDoc BuildPreBill(const QString &mode, const SaleInfo &sale);
    // Shows the document in `pane` (when given) and, in mode "yjd", prints it
    // on the receipt printer and cuts when the cutter is set.
    printing::PrintStatus PrintPreBill(const QString &mode, const SaleInfo &sale, QTextEdit *pane = nullptr);
    // The pre-bill of a table ("yjd"): the sale of the order being printed,
    // as OpenOrderSale gives it, not what the checkout window last held.
    printing::PrintStatus PrintPreBill(const QString &mode);
    // The sale of this till's open order outside checkout: dine-in, with the
    // full reduction the order earns now.
    static SaleInfo OpenOrderSale();

private:
    printing::PrintStatus PrintOnReceiptPrinter(const QString &printer, const printing::PrintDoc &doc);
    printing::PrintStatus AfterPrintCut();
    // Sends the tickets (KitchenSend.cpp): `failedLines` gets the sx of the
    // tickets that did not print; with `rememberOnPaper` the lines of a
    // ticket that failed after the printer took some of it are remembered,
    // so their next ticket is marked as a reprint, and forgotten once printed.
    printing::PrintStatus PrintTickets(const QVector<KitchenTicket> &tickets, QStringList *failedLines, bool rememberOnPaper = false);
    void Show(const printing::PrintDoc &doc);
};

inline constexpr LazyWindow<Tprn> prn{};
