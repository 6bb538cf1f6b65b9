#include "printing/KitchenSend.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>

#include "data/TillSession.h"
#include "platform/System.h"
#include "platform/printing/EscPos.h"
#include "printing/Printouts.h"

Q_LOGGING_CATEGORY(lcKitchenSend, "quilla.kitchen")

using printing::PrintStatus;

namespace kitchen {
namespace {

QString MarksFile() { return sys::ProgramFile(QStringLiteral("KitchenReprint.txt")); }

// The file's lines, read once per program folder.
struct Marks {
    QString path;
    QSet<QString> ids;
};

Marks &Loaded() {
    static Marks m;
    const QString path = MarksFile();
    if (m.path != path) {
        m.path = path;
        m.ids.clear();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QString id = QString::fromUtf8(line).trimmed();
                if (!id.isEmpty()) m.ids.insert(id);
            }
        }
    }
    return m;
}

}  // namespace

QSet<QString> MayBeOnPaper() { return Loaded().ids; }

void SetMayBeOnPaper(const QStringList &ids, bool onPaper) {
    Marks &m = Loaded();
    bool changed = false;
    for (const QString &id : ids) {
        if (id.isEmpty()) continue;
        if (onPaper && !m.ids.contains(id)) {
            m.ids.insert(id);
            changed = true;
        } else if (!onPaper && m.ids.remove(id)) {
            changed = true;
        }
    }
    if (!changed) return;
    QStringList sorted(m.ids.cbegin(), m.ids.cend());
    sorted.sort();
    QString error;
    if (!sys::WriteOwnerOnlyFile(m.path, sorted.join(QLatin1Char('\n')).toUtf8(), &error))
        qCWarning(lcKitchenSend, "reprint marks not kept in %s: %s", qPrintable(m.path), qPrintable(error));
}

namespace {
QSet<QString> &Waiting() {
    static QSet<QString> ids;
    return ids;
}
}  // namespace

QSet<QString> WaitingForPrinter() { return Waiting(); }

bool AllWaitForPrinter(const QStringList &ids) {
    if (ids.isEmpty()) return false;
    for (const QString &id : ids)
        if (!Waiting().contains(id.trimmed())) return false;
    return true;
}

}  // namespace kitchen

// One deadline for the whole run: a kitchen printer that refuses, stalls or
// hangs up holds the till no longer than one network job may take, however
// many tickets wait. After a printer failed, its further tickets of the run
// are not tried: they wait, unsent, for the next send.
PrintStatus Tprn::PrintTickets(const QVector<KitchenTicket> &tickets, QStringList *failedLines, bool rememberOnPaper) {
    PrintStatus all;
    const QDeadlineTimer run(printing::NetworkTimeoutMs());
    QSet<QString> failedPrinters;
    QStringList onPaper, printed, notPrinted;
    for (const KitchenTicket &t : tickets) {
        Show(t.doc);
        const QString port =
            !t.printer.isEmpty() && t.printer == Session().ReceiptPrinter.trimmed() ? Session().ReceiptPort : QString();
        PrintStatus st;
        if (failedPrinters.contains(t.printer)) {
            st.ok = false;  // its printer's failure is reported once
        } else if (printing::IsSystemPrinterName(t.printer)) {
            st = printing::PrintDocument(t.printer, t.doc, port);
            // The ticket is out; a cut that fails does not make it unprinted.
            if (st && t.cut && !CutPaper(t.printer))
                qCWarning(lcKitchenSend, "cut after a kitchen ticket failed on %s", qPrintable(t.printer));
        } else {
            const printing::PrinterTarget target = printing::ResolvePrinter(t.printer, port);
            if (target.kind == printing::TargetKind::Tcp && run.hasExpired()) {
                st = PrintStatus::Fail(QStringLiteral("网络打印机%1：出品单没有发送（打印超时）").arg(printing::Named(t.printer)));
            } else {
                // The ticket and its cut as one job: the printer has it all, or it is not printed.
                st = printing::SendRaw(target, escpos::Render(t.doc) + (t.cut ? escpos::PrinterCut() : QByteArray()),
                                       run);
            }
        }
        if (st.noPrinter) st.error = printwords::NoKitchenPrinter();
        if (!st && t.lines.isEmpty()) {
            // a ticket without dishes (a kitchen with nothing of this order)
            // loses nothing when it does not print: no one is held for it
            qCWarning(lcKitchenSend, "empty kitchen ticket not printed on %s: %s", qPrintable(t.printer),
                      qPrintable(st.error));
            failedPrinters.insert(t.printer);
            continue;
        }
        if (st) {
            printed += t.ids;
        } else {
            failedPrinters.insert(t.printer);
            if (failedLines) *failedLines += t.lines;
            notPrinted += t.ids;
            if (st.mayHavePrinted) onPaper += t.ids;
        }
        all.Merge(st);
    }
    if (rememberOnPaper) {
        kitchen::SetMayBeOnPaper(printed, false);
        kitchen::SetMayBeOnPaper(onPaper, true);
        for (const QString &id : printed) kitchen::Waiting().remove(id.trimmed());
        for (const QString &id : notPrinted)
            if (!id.trimmed().isEmpty()) kitchen::Waiting().insert(id.trimmed());
    }
    return all;
}
