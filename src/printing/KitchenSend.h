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

}  // namespace kitchen
