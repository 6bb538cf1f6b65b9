#pragma once
// Kitchen tickets that may already be on paper.
//
// A ticket that fails after the printer took some of it (it hung up mid-way,
// or took the bytes and then went silent) may be printed in part or whole;
// its lines stay unsent, and their next ticket says it is a reprint. The lines
// are kept by cp.id in a file of the program folder, so a restart remembers.
#include <QSet>
#include <QString>
#include <QStringList>

namespace kitchen {

// The mark of a ticket, or of a line on a ticket, printed again.
inline const QString kReprintMark = QStringLiteral("重打");

// cp.id of the lines whose last kitchen ticket may be on paper.
QSet<QString> MayBeOnPaper();
// Adds (`onPaper`) or drops the lines; written through to the file.
void SetMayBeOnPaper(const QStringList &ids, bool onPaper);

// cp.id of the open lines whose kitchen ticket this till tried to print and
// could not (the printer down, refusing or failing): they wait for the
// printer. A line printed since is no longer waiting. Kept while the
// program runs; after a restart a line waits again once a send failed.
QSet<QString> WaitingForPrinter();
// True when every one of `ids` waits for the printer (and there is one).
bool AllWaitForPrinter(const QStringList &ids);

}  // namespace kitchen
