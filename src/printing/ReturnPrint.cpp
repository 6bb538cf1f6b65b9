// Printouts of returned dishes and refunds: the kitchen's return slip (one per
// returned line, on its department's printer), the return receipt that the
// supervisor signs, and the refund receipt of a settled bill.
#include <QDateTime>

#include "data/DataModules.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "printing/KitchenSend.h"
#include "printing/PrintLayout.h"
#include "printing/Printouts.h"
#include "shared/NumFmt.h"

using printing::PrintDoc;
using printing::PrintStatus;

namespace {

// A department whose printer column holds this text gets no return slip: BuildReturnSlips skips
// its lines.
const QString kNoPrint = QStringLiteral("不打印");
const QString kCutter = QStringLiteral("带切刀");
const QString kHeading = QStringLiteral("    商品名     数量    总计");

// Trims the column value, so padding in the database neither upsets the comparisons with the
// constants above nor shows up in the printed labels.
QString Text(const TADOQuery &q, const char *field) { return q.FieldByName(QString::fromLatin1(field)).AsString().trimmed(); }
double Num(const TADOQuery &q, const char *field) { return q.FieldByName(QString::fromLatin1(field)).AsFloat(); }
// A number in its shortest form; empty when the value is null.
QString NumText(const TADOQuery &q, const char *field) {
    // A null quantity therefore prints as a blank, while a stored zero still prints as a number.
    const TField f = q.FieldByName(QString::fromLatin1(field));
    return f.IsNull() ? QString() : FloatToStr(f.AsFloat());
}
QString TimeText(const TADOQuery &q, const char *field) {
    const TField f = q.FieldByName(QString::fromLatin1(field));
    return f.IsNull() ? QString() : f.AsDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Reads the settings row again on each call, so the receipt builders call it once per document and
// hand the result to AddItems.
bool OneLineItems() {
    return ReadSettingsRow(dm->conn, {QStringLiteral("xpmcms")}).Text(QStringLiteral("xpmcms")) == QStringLiteral("一行显示");
}

QString SignatureLine() {
    return Session().ShopMode == QStringLiteral("餐饮模式") ? QStringLiteral("出品签名：_________________")
                                                          : QStringLiteral("仓管签名：_________________");
}

// The tc rows of one table-bill return, in line order.
void OpenReturnRows(TADOQuery &q, const QString &columns, const QString &dh2, const QString &kind, int cs) {
    // The column list is pasted into the statement as text, so callers pass literals written in
    // this file. The four values that vary between returns go in as parameters.
    q.SetSQL(QStringLiteral("select ") + columns +
             QStringLiteral(" from tc where dh2=:dh2 and xz=:xz and cs=:cs and rqs=:rqs order by sx ASC"));
    q.Param(QStringLiteral("dh2"), dh2);
    q.Param(QStringLiteral("xz"), kind);
    q.Param(QStringLiteral("cs"), cs);
    // Restricts the rows to the current business date. Once the session moves on to another date,
    // the same dh2, kind and count no longer find the earlier return.
    q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    q.Open();
}

// Prints the rows of an open query that must supply mc, tcsl and tce. The amount goes through
// Money2 and the quantity through NumText; one item may take several lines, depending on oneLine.
void AddItems(PrintDoc &doc, TADOQuery &items, bool oneLine) {
    for (items.First(); !items.Eof(); items.Next()) {
        for (const QString &l : layout::ItemLines(Text(items, "mc"), NumText(items, "tcsl"), Money2(Num(items, "tce")), oneLine))
            doc.Add(l, 10);
    }
}

}  // namespace

// ---------------------------------------------------------------- return slip

QVector<KitchenTicket> Tprn::BuildReturnSlips(const QString &dh2, const QString &kind, int returnCount, bool reprint) {
    // Each row becomes a ticket of its own, even when several go to the same printer, since
    // printer, cutter and reason are settled row by row. Rows of departments that do not print are
    // left out, so the result can be shorter than the return.
    QVector<KitchenTicket> out;
    if (dh2.isEmpty() || kind.isEmpty()) return out;
    TADOQuery q(dm->conn);
    OpenReturnRows(q, QStringLiteral("th,mc,tcsl,tcfs,tce,dw,bm,yy,tcr,sj,sx"), dh2, kind, returnCount);
    TADOQuery dept(dm->conn);
    for (q.First(); !q.Eof(); q.Next()) {
        // The department is looked up afresh for each row, reusing one query object with new text,
        // parameter and Open.
        dept.SetSQL(QStringLiteral("select printer,printerqd from bm where bm=:bm"));
        dept.Param(QStringLiteral("bm"), Text(q, "bm"));
        dept.Open();
        // An unknown department leaves the name empty, and the slip is still built with that empty
        // printer name and without a cut.
        const QString printer = dept.IsEmpty() ? QString() : Text(dept, "printer");
        // Lines whose department uses the label printer get no slip. The empty check matters: with
        // no label printer set, both names would be empty and a slip without a printer would be
        // dropped.
        if (printer == kNoPrint || (!printer.isEmpty() && printer == Session().LabelPrinter.trimmed())) continue;

        KitchenTicket t;
        t.printer = printer;
        t.cut = !dept.IsEmpty() && Text(dept, "printerqd") == kCutter;
        // The line number travels with the ticket so that PrintReturnSlip can pick out single
        // slips for a reprint.
        t.lines << Text(q, "sx");
        PrintDoc &d = t.doc;
        if (reprint) d.Add(QStringLiteral("    ") + kitchen::kReprintMark, 18);
        d.Add(QStringLiteral("    退餐单"), 18);
        const QString th = Text(q, "th");
        if (!th.isEmpty()) d.Add(QStringLiteral("餐桌：") + th, 18);
        d.Add(QStringLiteral("临单号：") + dh2, 10);
        d.Add(QStringLiteral("退餐人：") + Text(q, "tcr"), 10);
        d.Add(TimeText(q, "sj"), 10);
        d.Separator();
        // Quantity and unit are joined without a space, so 2 and 份 print as 2份; with a null
        // quantity only the unit remains.
        for (const QString &l : layout::KitchenItemLines(Text(q, "mc"), NumText(q, "tcsl") + Text(q, "dw"))) d.Add(l, 16);
        d.Separator();
        const QString why = Text(q, "yy");
        if (!why.isEmpty()) d.Add(QStringLiteral("退餐原因：") + why, 10);
        out.append(t);
    }
    return out;
}

PrintStatus Tprn::PrintReturnSlip(const QString &dh2, const QString &kind, int returnCount, QStringList *failedLines,
                                  const QStringList &reprintLines) {
    if (dh2.isEmpty() || kind.isEmpty()) return PrintStatus::Ok();
    // A filled reprintLines does two jobs: it puts the reprint mark on the slips and, below,
    // limits them to the named lines. An empty list means a first print of the whole return.
    QVector<KitchenTicket> slips = BuildReturnSlips(dh2, kind, returnCount, !reprintLines.isEmpty());
    // The filter compares text, so reprintLines must hold the sx values exactly as
    // BuildReturnSlips stored them, trimmed.
    if (!reprintLines.isEmpty())
        slips.removeIf([&](const KitchenTicket &t) { return t.lines.isEmpty() || !reprintLines.contains(t.lines.first()); });
    return PrintTickets(slips, failedLines);
}

// ---------------------------------------------------------------- return receipt

PrintDoc Tprn::BuildReturnReceipt(const QString &dh2, const QString &kind, int returnCount) {
    PrintDoc doc;
    if (dh2.isEmpty() || kind.isEmpty()) return doc;
    const bool oneLine = OneLineItems();
    TADOQuery head(dm->conn);
    // The heading fields come from the first row of the return in line order; its other rows are
    // read only for the item list.
    OpenReturnRows(head, QStringLiteral("th,tcr,sj,fd,cs"), dh2, kind, returnCount);
    const bool found = !head.IsEmpty();
    // Without a matching row the receipt is still built: the labels print with blank values, and
    // dh2 comes from the argument.
    auto field = [&](const char *f) { return found ? Text(head, f) : QString(); };

    doc.Add(QStringLiteral("     退单"), 18);
    doc.Size(10);
    doc.Add(QStringLiteral("分店：") + field("fd"));
    if (!field("th").isEmpty()) doc.Add(QStringLiteral("餐桌：") + field("th"));
    doc.Add(QStringLiteral("临单号：") + dh2);
    doc.Add(QStringLiteral("退餐人：") + field("tcr"));
    doc.Add(QStringLiteral("退单明细："));
    doc.Add(kHeading);
    doc.Separator();
    TADOQuery items(dm->conn);
    // A second query lists the items because AddItems runs its query to the end, while head must
    // stay on its first row for the count, name and time printed below.
    OpenReturnRows(items, QStringLiteral("mc,tcsl,tce"), dh2, kind, returnCount);
    AddItems(doc, items, oneLine);
    doc.Separator();
    doc.Add(QStringLiteral("本单结账前第") + (found ? NumText(head, "cs") : QString()) + QStringLiteral("次退单"));
    doc.Add(QStringLiteral("退单人：") + field("tcr"));
    doc.Add(QStringLiteral("主管签名：_________________"));
    doc.Add(QString());
    doc.Add(SignatureLine());
    doc.Add(QStringLiteral("时间：") + (found ? TimeText(head, "sj") : QString()));
    doc.Add(QStringLiteral("注意请签名并保留该单！收市后上交财务"));
    return doc;
}

PrintStatus Tprn::PrintReturnReceipt(const QString &dh2, const QString &kind, int returnCount, const QString &printer) {
    // Nothing to print counts as success, so a caller need not check for an empty number first.
    if (dh2.isEmpty() || kind.isEmpty()) return PrintStatus::Ok();
    return PrintOnReceiptPrinter(printer, BuildReturnReceipt(dh2, kind, returnCount));
}

// ---------------------------------------------------------------- refund receipt

PrintDoc Tprn::BuildReturnBill(const QString &dh, int returnCount) {
    PrintDoc doc;
    if (dh.isEmpty()) return doc;
    const bool oneLine = OneLineItems();
    TADOQuery head(dm->conn);
    // The totals at the foot come from this tczd row and are not added up from the printed lines.
    head.SetSQL(QStringLiteral("select th,rqs,fd,dh,tcsl,tcfs,tce,cs,tcr,sj from tczd where dh=:dh and cs=:cs and rqs=:rqs"));
    head.Param(QStringLiteral("dh"), dh);
    head.Param(QStringLiteral("cs"), returnCount);
    head.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    head.Open();
    const bool found = !head.IsEmpty();
    auto field = [&](const char *f) { return found ? Text(head, f) : QString(); };
    // Totals print in the shortest form, so an amount of 12.50 appears as 12.5 here, whereas the
    // item amounts pass through Money2.
    auto number = [&](const char *f) { return found ? NumText(head, f) : QString(); };

    doc.Add(QStringLiteral("     退单"), 18);
    doc.Size(10);
    if (!field("th").isEmpty()) doc.Add(QStringLiteral("餐桌：") + field("th"));
    doc.Add(QStringLiteral("日期：") + field("rqs"));
    doc.Add(QStringLiteral("分店：") + field("fd"));
    doc.Add(QStringLiteral("单号：") + field("dh"));
    doc.Add(QStringLiteral("退单明细："));
    doc.Add(kHeading);
    doc.Separator();
    // The refunded lines keep the business date of the sale, so they are
    // found by bill number and refund number alone.
    TADOQuery items(dm->conn);
    items.SetSQL(QStringLiteral("select mc,tcsl,tce from tc where dh=:dh and cs=:cs order by sx ASC"));
    items.Param(QStringLiteral("dh"), dh);
    items.Param(QStringLiteral("cs"), returnCount);
    items.Open();
    AddItems(doc, items, oneLine);
    doc.Separator();
    doc.Add(QStringLiteral("退单总数量：") + number("tcsl"));
    doc.Add(QStringLiteral("退单总份数：") + number("tcfs") + QStringLiteral("份"));
    doc.Add(QStringLiteral("退单总金额：") + number("tce") + QStringLiteral("元"));
    doc.Add(QStringLiteral("本单第 ") + number("cs") + QStringLiteral(" 次退单"));
    doc.Add(QStringLiteral("退单人：") + field("tcr"));
    doc.Add(QStringLiteral("主管签名：_________________"));
    doc.Add(SignatureLine());
    doc.Add(QStringLiteral("退单时间：") + (found ? TimeText(head, "sj") : QString()));
    doc.Add(QStringLiteral("注意请签名并保留该单！收市后上交财务"));
    return doc;
}

PrintStatus Tprn::PrintReturnBill(const QString &dh, int returnCount, const QString &printer) {
    // The check comes before the build, because BuildReturnBill answers an empty number with an
    // empty document that would otherwise go to the printer.
    if (dh.isEmpty()) return PrintStatus::Ok();
    return PrintOnReceiptPrinter(printer, BuildReturnBill(dh, returnCount));
}
