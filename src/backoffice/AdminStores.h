#pragma once
// The SQL and the rules behind the user, password, payment-method, zone,
// dining-table and till editors and the data administration windows, as
// functions a test can call without clicking. Every value goes in as a bound
// parameter; writes that belong together run in one transaction of `conn`
// (joining the caller's when one is open). Queue rows are written on the
// same connection, so they stand or fall with the change.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ado/Ado.h"

namespace adminstore {

// Sync modes 1 and 3 queue the back-office changes.
bool Queues(unsigned syncMode);
// One DataUpload row; throws EDatabaseError when it cannot be written.
void Queue(TADOConnection *conn, const QString &table, const QString &cz, const QString &key);
// Whether a row of `table` has `value` in `column` (one bound lookup).
bool Exists(TADOConnection *conn, const QString &table, const QString &column, const QString &value);
int RowCount(TADOConnection *conn, const QString &table);
// n as two digits ("07"), three digits when `width` is 3.
QString Code(int n, int width = 2);

// Display-order codes ("01".."99") of zffs.id and thqu.id. Both calls lock
// the table for the rest of the caller's transaction, so two tills never
// draw one code and never meet the temporary code "aa" of each other.
//
// The next code: "01" for an empty table, else the largest plus one; at
// "99" the rows are first renumbered "01" upward in their order and, in
// sync modes 1 and 3, "全表更新" is queued for `table`. Must run inside a
// transaction (the lock lasts until it ends).
QString NextOrderCode(TADOConnection *conn, const QString &table, const QString &nameField, unsigned syncMode,
                      bool *renumbered = nullptr);
// Swaps the code of the row named `name` with its neighbour's (up: the next
// smaller code) through "aa", in one transaction, and in sync modes 1 and
// 3 queues "修改" for both codes. Returns the neighbour's code, which the
// row now holds; empty at the end of the list (nothing changed).
QString MoveOrderCode(TADOConnection *conn, const QString &table, const QString &nameField, const QString &name,
                      bool up, unsigned syncMode);

}  // namespace adminstore

// ---- users and rights
namespace users {
inline const QString kBoss = QStringLiteral("总经理");
inline const QString kManager = QStringLiteral("经理");
inline const QString kCashier = QStringLiteral("收银员");
// Boxes (right numbers) a level preset ticks; a new user gets kManager's.
QSet<int> PresetBoxes(const QString &level);
// The advice shown when a level is picked.
QString PresetAdvice(const QString &level);
// "0000" and the super-user numbers of this installation.
bool IsReserved(const QString &number);
bool IsSuperUserNumber(const QString &number);
// The checks of 保存 before the lookups, in their order: the message and
// the control to focus ("level", "number", "name", "password"); empty when
// the row may be saved. `box13` is the right to delete business records.
struct Refusal {
    QString message, focus;
    bool clearBox13 = false;
    explicit operator bool() const { return !message.isEmpty(); }
};
Refusal CheckSave(const QString &myLevel, const QString &level, bool box13, const QString &number, const QString &name,
                  const QString &password);
// Key filters: the number box (digits), the name box, the password box.
bool NumberKey(QChar c);
bool NameKey(QChar c);
bool PasswordKey(QChar c);
// Puts the default password on `number`, marked to be changed at the next
// login, and, in sync modes 1 and 3, queues "修改" for it, in one
// transaction. False when no such user.
bool ResetPassword(TADOConnection *conn, unsigned syncMode, const QString &number);
}  // namespace users

// ---- the logged-in user's password
namespace passwords {
enum class Change { Done, WrongOld, DefaultNew };
// Replaces the password of `userNo` (stored hashed, the mark "must change"
// cleared) when `oldPassword` is its present one, hashed or plain; in sync
// modes 1 and 3 queues "修改", in the same transaction. The default password
// is refused as the new one (DefaultNew, nothing changed).
Change ChangeOwn(TADOConnection *conn, unsigned syncMode, const QString &userNo, const QString &oldPassword,
                 const QString &newPassword);
}  // namespace passwords

// ---- payment methods
namespace paymethods {
inline constexpr int kMaxMethods = 20;
// The refusal of a name under `kind`: the platform names keep their kind;
// empty when allowed.
QString KindRefusal(const QString &name, const QString &kind);
}  // namespace paymethods

// ---- zones and dining tables
namespace diningtables {
inline constexpr int kMaxZones = 99;
// The lowest free table number "001".."999", drawn under a lock of th for
// the caller's transaction; empty when all are taken.
QString NextTableCode(TADOConnection *conn);
// A held bill (gd) or lines being ordered or held (cp) at the table named `name`.
bool HasOpenBill(TADOConnection *conn, const QString &name);
// Moves every table of zone `oldName` to `newName`; in sync modes 1 and 3
// queues "th" "全表更新".
void RenameZoneInTables(TADOConnection *conn, unsigned syncMode, const QString &oldName, const QString &newName);
}  // namespace diningtables

// ---- till names
namespace tills {
// Queue rows of a saved till in sync modes 1 and 3: "删除" for the old name
// of a renamed till, then "添加" for the name saved.
void QueueSave(TADOConnection *conn, unsigned syncMode, const QString &oldName, const QString &name);
}  // namespace tills

// ---- data administration
namespace dataadmin {
// Deletes the bills (yy) and the order lines (cp) of the business dates
// `from`..`to` ("yyyymmdd", both included) in one transaction. Lines still
// being ordered ("未落单") or held ("挂起") stay. Throws on failure (nothing
// deleted).
void DeleteSales(TADOConnection *conn, const QString &from, const QString &to);
// The tables the cleanup empties for a date range, in order.
QStringList CleanupTables();
// The progress shown before table n (1-based) of the cleanup: the whole per
// cent nearest to n * 100 / 19.
int CleanupProgress(int n);
// Deletes the business records of `from`..`to` from every cleanup table in
// one transaction, each table under its own savepoint; open and held lines
// and the gd rows of held bills stay. `progress(percent)` is called before
// each table. Returns the tables that failed (their rows stay); a table
// missing from the database is skipped.
QStringList Cleanup(TADOConnection *conn, const QString &from, const QString &to,
                    const std::function<void(int)> &progress = {});
// The backup file of a chosen name: ".bak" is always appended.
QString BackupFile(const QString &chosen);
// The suggested name: today as "yyyymmdd" + "数据库备份文件".
QString SuggestedBackupName();
// Dumps the database of `conn` to `file` on this computer (written under a
// temporary name, renamed when complete). False with *error on failure.
bool Backup(TADOConnection *conn, const QString &file, QString *error);
}  // namespace dataadmin
