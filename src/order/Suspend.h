#pragma once
// Parking the open order of this till as a held bill and taking a held bill
// up again. No windows here: the functions return what happened and the
// callers (the suspend command, the held-bills window, the table bill) tell
// the cashier.
//
// A parked order keeps its lines in cp/cpzfsm with qr "挂起" and one suspend
// time gqsj; one summary row in gd names it. A held bill is identified by its
// gd row's (gqsj, pcname): the suspend time is unique per till, so two tills
// parking in the same second keep their orders apart.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace suspend {

// Open lines of this till and business date / the ones not yet sent to the kitchen.
int OpenLineCount();
int UnsentLineCount();
// cp.id of the open lines not yet sent to the kitchen, in line order.
QStringList UnsentLineIds();
// True when this till holds parked lines of the business date.
bool HasHeldLines();

// The suspend time of the next park: the clock to the second, or one second
// after the latest time this till already holds when the clock is not past it.
QDateTime NextSuspendTime();

// The joined line names of a summary row: names joined by "；" and cut to
// 1000 GBK bytes without splitting a character.
QString JoinNames(const QStringList &names);

// Writes the gd row of the open order with suspend time `gqsj`; throws
// EDatabaseError. Runs in the caller's transaction.
void SaveGdRecord(const QDateTime &gqsj);

struct ParkResult {
    enum Kind {
        Parked,         // lines, notes, gd row (and queue rows) written
        SummaryFailed,  // the gd row could not be written: nothing changed
        Failed,         // a later step failed: nothing changed
    };
    Kind kind = Parked;
    QString error;      // the database's message, trimmed
    QDateTime gqsj;     // the suspend time of the park
    bool Ok() const { return kind == Parked; }
};

// Parks the open order of this till in one transaction: gd row, lines, notes
// and, in sync modes 1 and 3, the three queue rows (a failing queue row is
// logged and does not undo the park). On success the session's member card
// and table are cleared, and so is the member display; the internet replay
// runs when the till is online.
ParkResult ParkOpenOrder();

// Empties the member panel of the ordering screen or the supermarket screen
// and shows the (now empty) table in the main window's table label.
void ClearMemberDisplay();

// Frees the table's soft lock ("空闲"); errors are ignored.
void ReleaseTable(const QString &th);

struct ResumeResult {
    bool resumed = false;  // false: no such gd row any more (another till took it)
    QString th;            // the bill's table or plate number
    QString hyk;           // the member card of its lines, or empty
};

// Takes held bill (gqsj, pcname) into this till's open order in one
// transaction: deletes its gd row first (none deleted: another till was
// quicker, nothing changes), moves lines and notes to this till as "未落单"
// and queues the three deletions in sync modes 1 and 3. On success the
// session's table and member card become the bill's, and the main window's
// table label shows the table. Database failures are thrown (EDatabaseError)
// after the transaction rolled back.
ResumeResult ResumeHeldBill(const QDateTime &gqsj, const QString &pcname);

// Texts of the command and the window.
QString ParkErrorText(const QString &error);     // "挂单时发生错误！请重新操作...\r\n错误原因:" + error
QString SummaryErrorText(const QString &error);  // "挂单发生错误！请重新操作...\r\n错误原因:" + error
QString TakenByOtherText();                      // "该账单已被其他收银机解挂。"

}  // namespace suspend
