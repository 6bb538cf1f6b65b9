/*
 * Draws the next number or code for products, categories and cooking notes, and derives the pinyin
 * and keypad codes of a product. For products and notes, NumericMax writes the query for the
 * highest numeric value, Number runs it with a fallback for an empty result, and Pad turns the
 * answer back into zero-filled text. When a range is used up, the functions either renumber the
 * rows or look for a gap. Reading the highest value and storing the new row are separate steps, so
 * callers take LockCounter first, in the same transaction.
 */
#include "catalogue/ProductCodes.h"

#include <algorithm>

#include "platform/ado/Ado.h"
#include "shared/Gbk.h"
#include "ui/IMCode.h"

namespace catcodes {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// First column of the first row as a 64-bit number; `none` when NULL or no row.
qint64 Number(TADOConnection *conn, const QString &sql, const QVariantMap &params, qint64 none) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    // max() over no rows still returns one row holding NULL, so both checks are needed. With
    // `none` the caller can tell that case from a stored 0.
    if (q.IsEmpty() || q.Value(0, 0).isNull()) return none;
    return q.Value(0, 0).toLongLong();
}

// The numeric values of a text column, trimmed; other values are skipped.
QString NumericMax(const QString &column, const QString &table, int maxDigits) {
    // Column and table are pasted into the text, so they must be fixed names and not input. The
    // digit limit keeps the cast within bigint, and rows that fail the pattern are dropped before
    // the select list casts them.
    return QStringLiteral("select max(cast(trim(%1) as bigint)) from %2 where trim(%1) ~ '^[0-9]{1,%3}$'")
        .arg(column, table)
        .arg(maxDigits);
}

}  // namespace

// Equal width makes text order agree with number order, on which the queries sorting by id rely:
// "000009" comes before "000010", while "9" would come after "10".
QString Pad(qint64 n, int width) { return QString::number(n).rightJustified(width, QLatin1Char('0')); }

void LockCounter(TADOConnection *conn, const QString &counter) {
    // hashtext turns the name into the number the lock needs; two names with the same hash would
    // merely wait for each other. Without an open transaction the lock ends with this statement.
    conn->Execute(QStringLiteral("select pg_advisory_xact_lock(hashtext(:k))"), {{QStringLiteral("k"), counter}});
}

QString PinyinCode(const QString &name) {
    const QString mc = name.trimmed();
    if (mc.isEmpty()) return QString();
    const int bytes = gbk::Length(mc);
    // 牛肉饭 has 6 GBK bytes: (6 - 2) / 2 = 2 initials, N and R, then FAN. One-byte characters
    // shorten the lead: A饭 has 3 bytes, (3 - 2) / 2 = 0, which leaves just the last syllable.
    const int k = std::max(0, (bytes - 2) / 2);
    // Every character read in its word (番茄 is FQIE, not FJIA).
    const QStringList initials = PinyinPieces(mc, PY_MARK_UNKNOWN);
    const QStringList full = PinyinPieces(mc, PY_FULL);
    if (full.isEmpty()) return QString();
    // Stops before the last piece, so the last character is not added both as an initial and as a
    // syllable.
    const int lead = std::min<int>(k, int(full.size()) - 1);
    const QString py = initials.mid(0, lead).join(QString()) + full.last();
    return gbk::Cut(py.left(255), kPyBytes);
}

QuickCodes DeriveQuickCodes(const QString &name, const QString &barcode, const QString &shownPy) {
    QuickCodes c;
    const QString py = shownPy.trimmed();
    c.py = gbk::Cut(py.isEmpty() ? PinyinCode(name) : py, kPyBytes);
    c.qpy = gbk::Cut(PinyinOf(name.trimmed(), PY_FULL, 255), kQpyBytes);
    // Built from c.py after its cut, so the digits match the stored code and not a longer one.
    c.t9num = gbk::Cut(LettersToT9(c.py), kT9Bytes);
    c.tmt9num = gbk::Cut(LettersToT9(barcode.trimmed()), kT9Bytes);
    return c;
}

QString NextProductId(TADOConnection *conn) {
    const qint64 top = Number(conn, NumericMax(QStringLiteral("id"), QStringLiteral("zcp"), 9), {}, 0);
    if (top < 999999) return Pad(top + 1, 6);
    // Close the positions up in their present order; products without one stay so.
    conn->Execute(QStringLiteral(
        "update zcp z set id=lpad(r.n::text,6,'0') from (select bh, row_number() over (order by id, bh) as n "
        "from zcp where coalesce(trim(id),'')<>'') r where z.bh=r.bh"));
    // The renumbered positions run from 1 without gaps, so reaching the limit again means that
    // there really are that many products with a position.
    const qint64 again = Number(conn, NumericMax(QStringLiteral("id"), QStringLiteral("zcp"), 9), {}, 0);
    if (again >= 999999) throw ECodesExhausted(S("最多只能输入999999个商品，超过数量无法输入。"));
    return Pad(again + 1, 6);
}

QString NextProductCode(TADOConnection *conn) {
    const qint64 top = Number(conn, NumericMax(QStringLiteral("bh"), QStringLiteral("zcp"), 9), {}, 0);
    // With 000001, 000002, 000005 and 999999 in use, the query below tries every used code plus
    // one: 2 is held, 3 and 6 are free, 1000000 is out of range, so 3 wins. The added 0 makes
    // 000001 a candidate too.
    if (top < 999999) return Pad(top + 1, 6);
    // The lowest code after a code in use (or after none) that nobody holds.
    const qint64 gap = Number(conn,
                              QStringLiteral("select min(a.x+1) from (select cast(trim(bh) as bigint) as x from zcp "
                                             "where trim(bh) ~ '^[0-9]{1,9}$' union all select 0) a "
                                             "where a.x+1<=999999 and not exists "
                                             "(select 1 from zcp b where trim(b.bh)=lpad((a.x+1)::text,6,'0'))"),
                              {}, -1);
    if (gap < 1) throw ECodesExhausted(S("商品编号000001到999999已全部使用，无法再添加商品。"));
    return Pad(gap, 6);
}

QString NextCategoryCode(TADOConnection *conn, const QString &table) {
    // The name goes into the SQL text, so it is reduced to one of two fixed tables; anything but
    // "tjbm" means bm.
    const QString t = table == QLatin1String("tjbm") ? QStringLiteral("tjbm") : QStringLiteral("bm");
    const qint64 n = Number(conn,
                            QStringLiteral("select min(n) from generate_series(1,99) n where not exists "
                                           "(select 1 from %1 where trim(bh)=lpad(n::text,2,'0'))")
                                .arg(t),
                            {}, -1);
    return n < 1 ? QString() : Pad(n, 2);
}

QString NextNoteCode(TADOConnection *conn) {
    const qint64 top = Number(conn, NumericMax(QStringLiteral("bh"), QStringLiteral("zfsm"), 4), {}, -1);
    if (top < 0) return QStringLiteral("9000");
    // 9005 gives 9006. A highest code of 120, or 9999 itself, leads to the search for the lowest
    // free code from 9000.
    if (top >= 8999 && top < 9999) return Pad(top + 1, 4);
    const qint64 n = Number(conn,
                            QStringLiteral("select min(n) from generate_series(9000,9999) n where not exists "
                                           "(select 1 from zfsm where trim(bh)=n::text)"),
                            {}, -1);
    return n < 0 ? QString() : Pad(n, 4);
}

QString NextNoteOrder(TADOConnection *conn) {
    const qint64 top = Number(conn, NumericMax(QStringLiteral("id"), QStringLiteral("zfsm"), 9), {}, 0);
    if (top < 9999) return Pad(top + 1, 4);
    conn->Execute(QStringLiteral(
        "update zfsm z set id=lpad(r.n::text,4,'0') from (select bh, row_number() over (order by id, bh) as n "
        "from zfsm where coalesce(trim(id),'')<>'') r where z.bh=r.bh"));
    return Pad(Number(conn, NumericMax(QStringLiteral("id"), QStringLiteral("zfsm"), 9), {}, 0) + 1, 4);
}

QString NextNoteLinkPosition(TADOConnection *conn, const QString &productName, const QString &till) {
    // The links of one product at one till; a product being created owns the
    // staged links with an empty name.
    const QString mine = productName.trimmed().isEmpty()
                             ? QStringLiteral("coalesce(mc,'')='' and qr=:qr and pcname=:pc")
                             : QStringLiteral("mc=:mc and pcname=:pc");
    const QVariantMap p{{QStringLiteral("mc"), productName.trimmed()},
                        {QStringLiteral("qr"), S("未确定")},
                        {QStringLiteral("pc"), till}};
    const QString max = QStringLiteral("select max(cast(trim(id) as bigint)) from zfsm2 where trim(id) ~ '^[0-9]{1,9}$' and ") + mine;
    const qint64 top = Number(conn, max, p, 0);
    if (top < 9999) return Pad(top + 1, 4);
    // Rows are paired by ctid, their physical place, so two links with the same id still get
    // different numbers. An update moves rows, so a ctid must not be kept beyond this statement.
    conn->Execute(QStringLiteral("update zfsm2 z set id=lpad(r.n::text,4,'0') from (select ctid as c, row_number() "
                                 "over (order by id) as n from zfsm2 where coalesce(trim(id),'')<>'' and %1) r "
                                 "where z.ctid=r.c")
                      .arg(mine),
                  p);
    return Pad(Number(conn, max, p, 0) + 1, 4);
}

}  // namespace catcodes
