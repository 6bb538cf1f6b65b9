/*
 * Reads and changes back-office rows in the database, with no state kept between calls. A writing
 * function typically opens a DbTransaction, takes a lock or checks the present row, updates, adds
 * a DataUpload row through Queue when Queues allows the sync mode, and commits last; an early
 * return leaves before the Commit. The rule functions, such as CheckSave, PresetBoxes and
 * KindRefusal, touch no table and hand back a value or a message for the editor. DeleteSales,
 * Cleanup and HasOpenBill share the two line states kOpen and kHeld, so what counts as unfinished
 * is the same for all three.
 */
#include "backoffice/AdminStores.h"

#include "access/SuperUser.h"
#include "data/AutoBackup.h"
#include "data/Defaults.h"
#include "data/PasswordHash.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "sync/DataUp.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Gives the first column of the first row, or an invalid QVariant when no row came back. Exists
// and HasOpenBill rest on that difference. An aggregate such as max() returns a row even for an
// empty table, so its callers test the value for empty or null instead.
QVariant Scalar(TADOConnection *conn, const QString &sql, const QVariantMap &params = {}) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Value(0, 0);
}

// Only our own table and column names reach the SQL text.
void RequireName(const QString &name) {
    // Table and column names cannot be bound as parameters and are pasted into the statement, so
    // anything but ASCII letters, digits and the underscore is thrown out here. The limit of 128
    // matters because isLetterOrNumber also accepts Chinese characters.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            throw EDatabaseError(QStringLiteral("not a table or column name: ") + name);
}

// These are values of cp.qr: a line still being ordered and a line of a held bill. The deletes
// below must spare both.
const QString kOpen = QStringLiteral("未落单");
const QString kHeld = QStringLiteral("挂起");
}  // namespace

namespace adminstore {

bool Queues(unsigned syncMode) { return syncMode == 1 || syncMode == 3; }

void Queue(TADOConnection *conn, const QString &table, const QString &cz, const QString &key) {
    // A failed insert becomes an exception, so the caller never reaches its Commit with a change
    // that was not queued.
    if (!dataqueue::Insert(conn, Session().TillName, table, cz, key, QString(), qclock::Now()))
        throw EDatabaseError(QStringLiteral("DataUpload: ") + table + QLatin1Char(' ') + cz + QLatin1Char(' ') + key);
}

bool Exists(TADOConnection *conn, const QString &table, const QString &column, const QString &value) {
    RequireName(table);
    RequireName(column);
    return Scalar(conn, QStringLiteral("select 1 from %1 where %2=:v limit 1").arg(table, column), {{QStringLiteral("v"), value}})
        .isValid();
}

int RowCount(TADOConnection *conn, const QString &table) {
    RequireName(table);
    return Scalar(conn, QStringLiteral("select count(*) from %1").arg(table)).toInt();
}

// The width is a minimum, filled with zeros on the left: 7 gives "07", or "007" at width 3. A
// longer number keeps all its digits.
QString Code(int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

namespace {
// PostgreSQL holds this lock until the transaction ends. Other writers and other callers of Lock
// wait, while plain selects go on. It has to come before the codes are read, or two tills could
// read the same largest code.
void Lock(TADOConnection *conn, const QString &table) {
    conn->Execute(QStringLiteral("lock table %1 in exclusive mode").arg(table));
}
}  // namespace

QString NextOrderCode(TADOConnection *conn, const QString &table, const QString &nameField, unsigned syncMode,
                      bool *renumbered) {
    RequireName(table);
    RequireName(nameField);
    if (renumbered) *renumbered = false;
    DbTransaction tx(conn);
    Lock(conn, table);
    // Collation "C" compares by bytes, so digits sort before lower-case letters whatever the
    // database's locale. Rows with a blank id have no place in the order and are left out.
    const QString top =
        Scalar(conn, QStringLiteral("select max(id collate \"C\") from %1 where trim(id)<>''").arg(table)).toString().trimmed();
    QString code;
    if (top.isEmpty()) {
        code = Code(1);
    } else if (top < QLatin1String("99")) {
        // The comparison with "99" is between texts, which agrees with the numbers while codes
        // have two digits: "07" is below "99" and gives "08".
        code = Code(top.toInt() + 1);
    } else {
        // Renumber in the present order: first to distinct temporary codes
        // ("ab", "ac", ...; the key may be the code), then "01" upward.
        const QString order = QStringLiteral(
            "(select %2 as k, row_number() over (order by id collate \"C\", %2) as n from %1 where trim(id)<>'') s")
                                  .arg(table, nameField);
        // Row n gets two letters counted in base 26: 1 gives "ab", 25 "az", 26 "ba". The letters
        // sort as n does, so the order survives this step. No new code can collide with a numeric
        // one not yet rewritten.
        conn->Execute(QStringLiteral("update %1 t set id=chr(97 + (s.n / 26)::int) || chr(97 + mod(s.n, 26)::int) from %2 "
                                     "where t.%3=s.k")
                          .arg(table, order, nameField));
        // Only rows carrying a two-letter code are numbered here, again in text order. Codes "03",
        // "50" and "99" became "ab", "ac" and "ad", and now become "01", "02" and "03".
        conn->Execute(QStringLiteral("update %1 t set id=lpad(s.n::text, 2, '0') from "
                                     "(select %2 as k, row_number() over (order by id collate \"C\", %2) as n from %1 "
                                     "where id ~ '^[a-z][a-z]$') s where t.%2=s.k")
                          .arg(table, nameField));
        // After the renumbering the largest numeric code equals the number of rows renumbered, so
        // in that example the new code is "04".
        const int count =
            Scalar(conn, QStringLiteral("select max(id collate \"C\") from %1 where id ~ '^[0-9]+$'").arg(table)).toString().toInt();
        code = Code(count + 1);
        // The renumbering can change any row, so one entry with an empty key stands for the whole
        // table.
        if (Queues(syncMode)) Queue(conn, table, S("全表更新"), QString());
        if (renumbered) *renumbered = true;
    }
    tx.Commit();
    return code;
}

QString MoveOrderCode(TADOConnection *conn, const QString &table, const QString &nameField, const QString &name,
                      bool up, unsigned syncMode) {
    RequireName(table);
    RequireName(nameField);
    DbTransaction tx(conn);
    Lock(conn, table);
    // the code as it stands now: another till may have moved the row
    const QString code = Scalar(conn, QStringLiteral("select id from %1 where %2=:n").arg(table, nameField),
                                {{QStringLiteral("n"), name}})
                             .toString()
                             .trimmed();
    // Empty when no row has this name or its code is blank: there is no position to move from.
    if (code.isEmpty()) return QString();
    // The nearest code on the chosen side: the largest of the smaller ones going up, the smallest
    // of the larger ones going down. Gaps do not matter; from "05" with "02" before it, up finds
    // "02".
    const QString neighbour =
        Scalar(conn,
               QStringLiteral("select %1(id collate \"C\") from %2 where trim(id)<>'' and id collate \"C\" %3 :code")
                   .arg(up ? QStringLiteral("max") : QStringLiteral("min"), table, up ? QStringLiteral("<") : QStringLiteral(">")),
               {{QStringLiteral("code"), code}})
            .toString()
            .trimmed();
    if (neighbour.isEmpty()) return QString();
    const QString sql = QStringLiteral("update %1 set id=:id1 where id=:id2").arg(table);
    // Rows are addressed by their code, so a direct swap would leave two rows with one code and
    // the next update would hit both. Moving "03" up past "02" runs 03 to aa, 02 to 03, aa to 02.
    // The renumbering starts at "ab" and never hands out "aa".
    conn->Execute(sql, {{QStringLiteral("id1"), QStringLiteral("aa")}, {QStringLiteral("id2"), code}});
    conn->Execute(sql, {{QStringLiteral("id1"), code}, {QStringLiteral("id2"), neighbour}});
    conn->Execute(sql, {{QStringLiteral("id1"), neighbour}, {QStringLiteral("id2"), QStringLiteral("aa")}});
    if (Queues(syncMode)) {
        Queue(conn, table, S("修改"), code);
        Queue(conn, table, S("修改"), neighbour);
    }
    tx.Commit();
    return neighbour;
}

}  // namespace adminstore

// ---------------------------------------------------------------- users
namespace users {

// The cashier has a list of its own; every other text, known or not, starts from boxes 1 to 47
// without 3, 5, 15 and 16. Only the general manager keeps 7 and 13, which fits CheckSave refusing
// box 13 to other levels.
QSet<int> PresetBoxes(const QString &level) {
    QSet<int> boxes;
    if (level.trimmed() == kCashier) {
        for (int n : {1, 2, 4, 6, 8, 9, 33, 34, 37, 39, 40, 41, 43, 44, 45, 46}) boxes.insert(n);
        for (int n = 20; n <= 31; ++n) boxes.insert(n);
        return boxes;
    }
    for (int n = 1; n <= 47; ++n) boxes.insert(n);
    for (int n : {3, 5, 15, 16}) boxes.remove(n);
    if (level.trimmed() != kBoss) {
        boxes.remove(7);
        boxes.remove(13);
    }
    return boxes;
}

// A text that is not one of the three levels gets an empty string, although PresetBoxes still
// returns boxes for it.
QString PresetAdvice(const QString &level) {
    const QString tail = S("以上只是建议，现在已经自动为您设置好了这些权限，您还可以根据贵店的实际需求进行个别权限设置。");
    if (level == kCashier)
        return S("收银员权限建议：\r\n收银有权：打单收款，对会员进行管理，对商品进销存进行管理等。\r\n"
                 "收银没权：查看营业数据；删除营业数据；对商品进行添加修改；设置系统用户；等等......。\r\n") +
               tail;
    if (level == kManager) return S("经理权限建议：\r\n经理拥有所有权限。除了不能删除营业单据等营业信息。\r\n") + tail;
    if (level == kBoss) return S("总经理权限建议：\r\n总经理拥有所有权限。\r\n") + tail;
    return QString();
}

// Tested both as given and trimmed, so blanks around a reserved number do not hide it.
bool IsSuperUserNumber(const QString &number) {
    return superuser::IsReservedNumber(number) || superuser::IsReservedNumber(number.trimmed());
}

bool IsReserved(const QString &number) { return number.trimmed() == QLatin1String("0000") || IsSuperUserNumber(number); }

// The first failing check wins, so the order decides which message appears and which control gets
// the focus. The level rules come before the fields.
Refusal CheckSave(const QString &myLevel, const QString &level, bool box13, const QString &number, const QString &name,
                  const QString &password) {
    if (myLevel.trimmed() != kBoss && level.trimmed() == kBoss)
        return {S("您的级别不是总经理，不能设置级别为总经理的权限。"), QStringLiteral("level")};
    // The third value sets clearBox13, which tells the caller to untick the box as well.
    if (box13 && level.trimmed() != kBoss)
        return {S("除了总经理级别外，其他级别不能设置允许删除营业单信息。"), QStringLiteral("level"), true};
    const QString bh = number.trimmed();
    if (bh.isEmpty()) return {S("必须填写员工编号。"), QStringLiteral("number")};
    if (bh.size() < 3 || bh.size() > 4) return {S("员工编号必须是3位或4位数字。"), QStringLiteral("number")};
    // Compared with '0' and '9' directly, so full-width and other Unicode digits are refused.
    for (QChar c : bh)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {S("员工编号必须是3位或4位数字。"), QStringLiteral("number")};
    // Comes after the format checks because "0000" is a well-formed number and would otherwise
    // pass.
    if (IsReserved(bh)) return {S("编号") + bh + S("是系统保留项，不能使用。"), QStringLiteral("number")};
    if (name.trimmed().isEmpty()) return {S("必须填写员工名称。"), QStringLiteral("name")};
    if (password.trimmed().isEmpty()) return {S("必须填写密码。"), QStringLiteral("password")};
    return {};
}

// Backspace arrives as a character too, so the three key filters let it through; otherwise typing
// could not be corrected.
bool NumberKey(QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b'); }

// Everything from U+00A1 up passes, which admits Chinese names. Below that only ASCII letters,
// digits and backspace do, so spaces and ASCII punctuation are dropped.
bool NameKey(QChar c) {
    const ushort u = c.unicode();
    if (u >= 0xA1) return true;
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '\b';
}

// Capital letters are dropped here, unlike in NameKey.
bool PasswordKey(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || u == '\b';
}

bool ResetPassword(TADOConnection *conn, unsigned syncMode, const QString &number) {
    DbTransaction tx(conn);
    // the default password, marked: it opens nothing until the user sets one
    const int n = conn->Execute(QStringLiteral("update kcuser set password=:password, xgmm=1 where bh=:bh"),
                                {{QStringLiteral("password"), password::Hash(QString::fromLatin1(kDefaultPassword))},
                                 {QStringLiteral("bh"), number.trimmed()}});
    // No row matched, so nothing is queued for a user who does not exist.
    if (n == 0) return false;
    if (adminstore::Queues(syncMode)) adminstore::Queue(conn, QStringLiteral("kcuser"), S("修改"), number.trimmed());
    tx.Commit();
    return true;
}

}  // namespace users

// ---------------------------------------------------------------- passwords
namespace passwords {

Change ChangeOwn(TADOConnection *conn, unsigned syncMode, const QString &userNo, const QString &oldPassword,
                 const QString &newPassword) {
    // Checked before the database is touched, so this answer comes even when the old password is
    // wrong as well.
    if (password::IsDefault(newPassword.trimmed())) return Change::DefaultNew;
    DbTransaction tx(conn);
    // the row held until the new password is written: nobody changes it in between
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select password from kcuser where bh=:bh for update"));
    q.Param(QStringLiteral("bh"), userNo.trimmed());
    q.Open();
    // An unknown user and a wrong old password give the same answer. Old and new passwords are
    // both trimmed, so blanks typed around them never count.
    if (q.IsEmpty() || !password::Verify(q.Value(0, 0).toString(), oldPassword.trimmed())) return Change::WrongOld;
    conn->Execute(QStringLiteral("update kcuser set password=:pw, xgmm=0 where bh=:bh"),
                  {{QStringLiteral("pw"), password::Hash(newPassword.trimmed())}, {QStringLiteral("bh"), userNo.trimmed()}});
    if (adminstore::Queues(syncMode)) adminstore::Queue(conn, QStringLiteral("kcuser"), S("修改"), userNo.trimmed());
    tx.Commit();
    return Change::Done;
}

}  // namespace passwords

// ---------------------------------------------------------------- payment methods
namespace paymethods {

QString KindRefusal(const QString &name, const QString &kind) {
    static const QStringList platforms{S("现金"), S("储值卡"), S("银联卡"), S("支付宝"),
                                       S("微信"), S("APPLE"), S("苹果"),   S("苹果支付")};
    static const QStringList takeaway{S("百度"), S("美团"), S("饿了么"), S("百度外卖"), S("美团外卖")};
    const QString n = name.trimmed(), k = kind.trimmed();
    // A fixed name is accepted only under its own kind: "微信" must be "支付平台", and "美团" must be
    // "外卖平台". Names in neither list may take any kind.
    if (platforms.contains(n) && k != S("支付平台")) return n + S("是支付平台，请不要随意修改。");
    if (takeaway.contains(n) && k != S("外卖平台")) return n + S("是外卖平台，请不要随意修改。");
    return QString();
}

}  // namespace paymethods

// ---------------------------------------------------------------- zones and tables
namespace diningtables {

QString NextTableCode(TADOConnection *conn) {
    DbTransaction tx(conn);
    conn->Execute(QStringLiteral("lock table th in exclusive mode"));
    // Takes the first gap rather than the largest plus one: with 001, 002 and 004 in use the
    // result is 3. When all 999 are taken, min() over no rows is NULL, which becomes the empty
    // string below.
    const QVariant n = Scalar(conn, QStringLiteral("select min(g) from generate_series(1, 999) g "
                                                   "where not exists (select 1 from th where trim(bh)=lpad(g::text, 3, '0'))"));
    tx.Commit();
    if (n.isNull() || !n.isValid()) return QString();
    return adminstore::Code(n.toInt(), 3);
}

bool HasOpenBill(TADOConnection *conn, const QString &name) {
    const QString th = name.trimmed();
    // Without this, a blank name would match bills and lines that carry no table.
    if (th.isEmpty()) return false;
    return Scalar(conn,
                  QStringLiteral("select 1 where exists (select 1 from gd where trim(th)=:th) "
                                 "or exists (select 1 from cp where trim(th)=:th and qr in (:open, :held))"),
                  {{QStringLiteral("th"), th}, {QStringLiteral("open"), kOpen}, {QStringLiteral("held"), kHeld}})
        .isValid();
}

// Opens no transaction of its own, so a caller that needs the update and its queue row to stand
// together must have one open.
void RenameZoneInTables(TADOConnection *conn, unsigned syncMode, const QString &oldName, const QString &newName) {
    conn->Execute(QStringLiteral("update th set qu=:qua where qu=:qub"),
                  {{QStringLiteral("qua"), newName.trimmed()}, {QStringLiteral("qub"), oldName.trimmed()}});
    if (adminstore::Queues(syncMode)) adminstore::Queue(conn, QStringLiteral("th"), S("全表更新"), QString());
}

}  // namespace diningtables

// ---------------------------------------------------------------- tills
namespace tills {

void QueueSave(TADOConnection *conn, unsigned syncMode, const QString &oldName, const QString &name) {
    if (!adminstore::Queues(syncMode)) return;
    const QString before = oldName.trimmed(), now = name.trimmed();
    // A new till has no old name and an unchanged one equals it; both queue only "添加". Renaming A
    // to B queues "删除" for A first, then "添加" for B.
    if (!before.isEmpty() && before != now) adminstore::Queue(conn, QStringLiteral("pcname"), S("删除"), before);
    adminstore::Queue(conn, QStringLiteral("pcname"), S("添加"), now);
}

}  // namespace tills

// ---------------------------------------------------------------- data administration
namespace dataadmin {

namespace {
// For statements that name all four placeholders; those with only the two dates build their own
// map.
QVariantMap Range(const QString &from, const QString &to) {
    return {{QStringLiteral("rqs1"), from}, {QStringLiteral("rqs2"), to}, {QStringLiteral("open"), kOpen},
            {QStringLiteral("held"), kHeld}};
}
}  // namespace

void DeleteSales(TADOConnection *conn, const QString &from, const QString &to) {
    DbTransaction tx(conn);
    conn->Execute(QStringLiteral("delete from yy where rqs>=:rqs1 and rqs<=:rqs2"),
                  {{QStringLiteral("rqs1"), from}, {QStringLiteral("rqs2"), to}});
    // A NULL qr would make "not in" yield NULL and the line would stay; coalesce turns it into ''
    // so that it is deleted.
    conn->Execute(QStringLiteral("delete from cp where rqs>=:rqs1 and rqs<=:rqs2 and coalesce(qr,'') not in (:open, :held)"),
                  Range(from, to));
    tx.Commit();
}

QStringList CleanupTables() {
    return QStringLiteral("cp yy cpzfsm DataUpload gd gqjl hykjl jfdhjl kCl kPd kRh kTh rcsz rjs syqjjl tc tczd xspx")
        .split(QLatin1Char(' '));
}

// Adding 9, half of 19 rounded down, makes the integer division round to the nearest: n = 2 gives
// 209 / 19 = 11. The list has 18 tables, so the last call reports 95, not 100.
int CleanupProgress(int n) { return (n * 100 + 9) / 19; }

QStringList Cleanup(TADOConnection *conn, const QString &from, const QString &to, const std::function<void(int)> &progress) {
    QStringList failed;
    const QStringList tables = CleanupTables();
    DbTransaction tx(conn);
    for (int i = 0; i < tables.size(); ++i) {
        const QString &table = tables[i];
        if (progress) progress(CleanupProgress(i + 1));
        // to_regclass returns NULL for an unknown table instead of raising an error, which would
        // abort the transaction.
        if (Scalar(conn, QStringLiteral("select to_regclass(:t)::text"), {{QStringLiteral("t"), table.toLower()}})
                .toString()
                .isEmpty())
            continue;  // not in this database
        QString sql = QStringLiteral("delete from %1 where (rqs>=:rqs1 and rqs<=:rqs2)").arg(table);
        QVariantMap params{{QStringLiteral("rqs1"), from}, {QStringLiteral("rqs2"), to}};
        // a running order and the held bills stay
        if (table == QLatin1String("cp") || table == QLatin1String("cpzfsm")) {
            sql += QStringLiteral(" and coalesce(qr,'') not in (:open, :held)");
            params = Range(from, to);
        } else if (table == QLatin1String("gd")) {
            // A gd row is tied to its cp lines by gqsj and pcname. cp is cleaned earlier in the
            // list, but its held lines stay, so this test still finds them.
            sql += QStringLiteral(" and not exists (select 1 from cp where cp.qr=:held and cp.gqsj=gd.gqsj and cp.pcname=gd.pcname)");
            params.insert(QStringLiteral("held"), kHeld);
        }
        // In PostgreSQL a failed statement blocks the rest of the transaction until it is rolled
        // back to a savepoint. One per table lets the loop go on after a failure and keeps the
        // tables already cleaned.
        DbSavepoint sp(conn);
        try {
            conn->Execute(sql, params);
            sp.Release();
        } catch (const std::exception &e) {
            qWarning("cleanup: %s not cleaned (%s)", qPrintable(table), e.what());
            failed << table;
        }
    }
    // Commits even when some tables failed, so the caller must look at the returned list to know
    // whether the cleanup was complete.
    tx.Commit();
    return failed;
}

// A name that already has the ending gets a second one: "a.bak" becomes "a.bak.bak".
QString BackupFile(const QString &chosen) { return chosen + QStringLiteral(".bak"); }

QString SuggestedBackupName() { return qclock::Today().toString(QStringLiteral("yyyyMMdd")) + S("数据库备份文件"); }

bool Backup(TADOConnection *conn, const QString &file, QString *error) {
    return backup::DumpDatabase(conn->Info(), file, error, LibpqTlsOf(*conn));
}

}  // namespace dataadmin
