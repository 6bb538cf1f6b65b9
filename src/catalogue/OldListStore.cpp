/*
 * Holds the rules and the database writes behind the plain list editors of dishes, categories and
 * cooking notes. An editor first runs the Check function on the typed values, then the Unique
 * function against the stored rows, and then the Save function on its pending row; a Refusal
 * carries the messages, the caption and the box to focus. The saves post the row in a transaction
 * together with what depends on it, such as a drawn display order or a changed name in other
 * tables. Move swaps a row's order with that of its neighbour.
 */
#include "catalogue/OldListStore.h"

#include <QSet>
#include <QVariant>

#include "catalogue/ProductCodes.h"
#include "platform/ado/Ado.h"

namespace oldlists {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
const QString kInfo = QStringLiteral("信息");
const QString kError = QStringLiteral("错误");

Refusal Info(const QString &text, const QString &focus = QString()) { return {{text}, kInfo, focus}; }
Refusal Error(const QString &text, const QString &focus = QString()) { return {{text}, kError, focus}; }

// The number is read in base 10, so a padded code such as "0012" gives 12. On failure out keeps
// its earlier value.
bool IsInt(const QString &s, int *out) {
    bool ok = false;
    const int n = s.toInt(&ok);
    if (ok && out) *out = n;
    return ok;
}

bool IsNumber(const QString &s, double *out) {
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (ok && out) *out = d;
    return ok;
}

bool Exists(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    return !q.IsEmpty();
}

// The first column of the first row, or an invalid QVariant when there is none; the callers' toInt
// and toLongLong turn that into 0.
QVariant One(TADOConnection *conn, const QString &sql, const QVariantMap &params) {
    TADOQuery q(conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.Open();
    return q.IsEmpty() ? QVariant() : q.Value(0, 0);
}

// A code box: empty, length, integer, range; the messages of one list.
Refusal CheckCode(const QString &code, int length, const QString &lengthText, int low, int high, const QString &rangeText) {
    // The order decides which message the user sees: a code of the wrong length is reported as
    // such even when it holds letters.
    if (code.isEmpty()) return Info(S("必须填写编号。"), QStringLiteral("code"));
    if (code.size() != length) return Info(lengthText, QStringLiteral("code"));
    int n = 0;
    if (!IsInt(code, &n)) return Info(S("编号必须为数字。"), QStringLiteral("code"));
    // Both ends belong to the range: with 9000 to 9999, 9000 passes and 8999 is refused.
    if (n < low || n > high) return Info(rangeText, QStringLiteral("code"));
    return {};
}

// A price box: required (empty refused) or optional (empty passes).
Refusal CheckPrice(const QString &text, bool required, const QString &emptyText, const QString &negativeText,
                   const QString &notNumberText) {
    if (text.isEmpty()) return required ? Info(emptyText, QStringLiteral("price")) : Refusal{};
    double d = 0;
    if (!IsNumber(text, &d)) return Info(notNumberText, QStringLiteral("price"));
    // Zero passes; just values below it are refused.
    if (d < 0) return Info(negativeText, QStringLiteral("price"));
    return {};
}

}  // namespace

// ---------------------------------------------------------------- dishes

Refusal CheckDish(const DishInput &in) {
    // The checks stop at the first refusal, in the order code, name, choices, prices, so one
    // message shows at a time.
    Refusal r = CheckCode(in.code.trimmed(), 4, S("编号必须为4位数字。"), 1, kMaxDishCode, S("编号必须在0001到8999以内。"));
    if (!r.Passed()) return r;
    const QString name = in.name.trimmed();
    if (name.isEmpty()) return Info(S("必须填写名称。"), QStringLiteral("name"));
    if (name.startsWith(S("配"))) return Info(S("名称的第一个字不能是配字，请修改。"), QStringLiteral("name"));
    // The three choices are refused without a focus, as these refusals name no box.
    if (in.category.trimmed().isEmpty()) return Info(S("必须选择出品部门。"));
    if (in.station.trimmed().isEmpty()) return Info(S("必须选择出品位。"));
    if (in.label.trimmed().isEmpty()) return Info(S("必须选择是否打印标签。"));
    const QString size = in.size.trimmed();
    // The price of the default size must be filled in. With 大 chosen and jgd empty the dish is
    // refused, even if jg holds a price; a size other than these three asks for none.
    if (size == S("中")) r = CheckPrice(in.jg.trimmed(), true, S("必须填写价格。"), S("价格必须大于零。"), S("价格必须为数字。"));
    else if (size == S("大"))
        r = CheckPrice(in.jgd.trimmed(), true, S("您选择默认规格是大，必须填写价格大。"), S("价格大必须大于零。"),
                       S("价格大必须为数字。"));
    else if (size == S("小"))
        r = CheckPrice(in.jgx.trimmed(), true, S("您选择默认规格是小，必须填写价格小。"), S("价格小必须大于零。"),
                       S("价格小必须为数字。"));
    if (!r.Passed()) return r;
    // Now the three prices are gone through as optional ones: an empty box passes, but a filled
    // one must be a number and not negative, whichever size is the default.
    r = CheckPrice(in.jg.trimmed(), false, {}, S("价格中必须大于零。"), S("价格中必须为数字。"));
    if (!r.Passed()) return r;
    r = CheckPrice(in.jgd.trimmed(), false, {}, S("价格大必须大于零。"), S("价格大必须为数字。"));
    if (!r.Passed()) return r;
    return CheckPrice(in.jgx.trimmed(), false, {}, S("价格小必须大于零。"), S("价格小必须为数字。"));
}

Refusal CheckDishUnique(TADOConnection *conn, const QString &code, const QString &name, const QString &oldCode,
                        const QString &oldName) {
    // An unchanged code skips the lookup, which would find the edited row itself. The statement
    // trims just the stored side, so code and name must come in trimmed.
    if (code != oldCode && Exists(conn, QStringLiteral("select 1 from zcp where trim(bh)=:bh"), {{QStringLiteral("bh"), code}}))
        return Error(S("此出品编号已经存在，请重新输入。"), QStringLiteral("code"));
    if (name == oldName) return {};
    // Names compare trimmed and without case; the edited row itself is no holder.
    TADOQuery q(conn);
    // Changing "tea" to "Tea" would match the row's own name, hence the exclusion by the old code.
    // When adding, old is empty and shuts out no row that has a code.
    q.SetSQL(QStringLiteral("select bh from zcp where upper(trim(mc))=upper(:mc) and trim(bh)<>:old order by bh"));
    q.Param(QStringLiteral("mc"), name);
    q.Param(QStringLiteral("old"), oldCode);
    q.Open();
    // Caption and focus are set in advance; the messages decide. Each other dish with the name
    // adds a line with its code, and no line means the name is free.
    Refusal r{{}, kError, QStringLiteral("name")};
    for (q.First(); !q.Eof(); q.Next())
        r.messages << S("此出品名称已经存在，请重新输入。编号：") + q.FieldByName(QStringLiteral("bh")).AsString().trimmed();
    return r;
}

int DishCount(TADOConnection *conn) { return One(conn, QStringLiteral("select count(*) from zcp"), {}).toInt(); }

// Must run inside the caller's transaction and after the counter is locked, as SaveDish does,
// since it reads the highest order and may renumber the table.
QString NextDishOrder(TADOConnection *conn) {
    // The pattern lets only digits through to the cast, which would fail on an order such as the
    // "aaaa" used during a move.
    const QString max = QStringLiteral("select max(cast(trim(id) as bigint)) from zcp where trim(id) ~ '^[0-9]{1,9}$'");
    const qint64 top = One(conn, max, {}).toLongLong();
    // A highest order of 42 gives "0043", and a table without numeric orders gives "0001".
    if (top < 9999) return catcodes::Pad(top + 1, 4);
    // Close the gaps: the orders from "0001" in their present order.
    conn->Execute(QStringLiteral(
        "update zcp z set id=lpad(r.n::text,4,'0') from (select bh, row_number() over (order by id, bh) as n "
        "from zcp where coalesce(trim(id),'')<>'') r where z.bh=r.bh"));
    // Read again because the renumbering lowered the highest order: 0003, 0007 and 9999 become
    // 0001, 0002 and 0003, and the new dish gets "0004".
    return catcodes::Pad(One(conn, max, {}).toLongLong() + 1, 4);
}

// Searches upwards from the given number and does not wrap round to lower ones; an empty result
// means that none is free up to kMaxDishCode.
QString NextFreeDishCode(TADOConnection *conn, int from) {
    if (from < 1) from = 1;
    if (from > kMaxDishCode) return QString();
    // The taken codes of the range in one read, not one lookup per number.
    TADOQuery q(conn);
    // Codes of exactly four digits sort as text in the same order as their numbers, so the text
    // comparison with the padded start is enough.
    q.SetSQL(QStringLiteral("select trim(bh) from zcp where trim(bh) ~ '^[0-9]{4}$' and trim(bh)>=:from"));
    q.Param(QStringLiteral("from"), catcodes::Pad(from, 4));
    q.Open();
    QSet<QString> taken;
    for (int i = 0; i < q.RecordCount(); ++i) taken.insert(q.Value(i, 0).toString());
    // With from 5000 and the codes 5000 and 5001 taken, the result is "5002".
    for (int n = from; n <= kMaxDishCode; ++n)
        if (!taken.contains(catcodes::Pad(n, 4))) return catcodes::Pad(n, 4);
    return QString();
}

// Needs ds in insert or edit state with its fields filled in and checked. An empty oldName stands
// for a new dish.
void SaveDish(TADOQuery *ds, const QString &oldName, const QByteArray &picture) {
    TADOConnection *conn = ds->Connection();
    const QString name = ds->FieldByName(QStringLiteral("mc")).AsString().trimmed();
    const QString code = ds->FieldByName(QStringLiteral("bh")).AsString().trimmed();
    DbTransaction tx(conn);
    if (ds->State() == dsInsert) {
        // Locked before the highest order is read, so that two dishes added at once do not draw
        // the same one.
        catcodes::LockCounter(conn, QStringLiteral("zcp.id"));
        ds->SetFieldValue(QStringLiteral("id"), NextDishOrder(conn));
    }
    // Derived on each save, so that the quick codes follow a changed name.
    const catcodes::QuickCodes qc = catcodes::DeriveQuickCodes(name, QString());
    ds->SetFieldValue(QStringLiteral("py"), qc.py);
    ds->SetFieldValue(QStringLiteral("qpy"), qc.qpy);
    ds->SetFieldValue(QStringLiteral("t9num"), qc.t9num);
    ds->Post();
    // Written after the Post, because the update finds the dish by its code and a new row must be
    // in the table by then. An empty picture clears the stored photo and sets the text to match.
    conn->Execute(QStringLiteral("update zcp set photo=:photo, photobs=:photobs where bh=:bh"),
                  {{QStringLiteral("photo"), picture.isEmpty() ? QVariant() : QVariant(picture)},
                   {QStringLiteral("photobs"), picture.isEmpty() ? S("无图片") : S("有图片")},
                   {QStringLiteral("bh"), code}});
    // Two columns times four prefixes make eight updates, each matching the whole value: "大" plus
    // the old name becomes "大" plus the new one, while a longer name that merely contains the old
    // one stays.
    if (!oldName.isEmpty() && oldName != name) {
        // The combination plans store the name, plain or with its size first.
        for (const QString &col : {QStringLiteral("mca"), QStringLiteral("mcb")})
            for (const QString &prefix : {QString(), S("大"), S("中"), S("小")})
                conn->Execute(QStringLiteral("update taocandp2 set %1=:n1 where %1=:n2").arg(col),
                              {{QStringLiteral("n1"), prefix + name}, {QStringLiteral("n2"), prefix + oldName}});
    }
    tx.Commit();
}

// ---------------------------------------------------------------- categories

Refusal CheckCategory(const QString &code, const QString &name) {
    const QString c = code.trimmed();
    if (c.isEmpty()) return Info(S("必须填写编号。"), QStringLiteral("code"));
    if (c.size() != 2) return Info(S("编号必须为两位数字。"), QStringLiteral("code"));
    // Tested ahead of the range so that 00 gets a message of its own.
    if (c == QStringLiteral("00")) return Info(S("编号00是保留项，不能输入。"), QStringLiteral("code"));
    // Empty and wrong length are already dealt with; what this adds is the test for digits and the
    // range 01 to 99.
    Refusal r = CheckCode(c, 2, S("编号必须为两位数字。"), 1, 99, S("编号必须在01到99以内。"));
    if (!r.Passed()) return r;
    if (name.trimmed().isEmpty()) return Info(S("必须填写出品部门。"), QStringLiteral("name"));
    return {};
}

Refusal CheckCategoryUnique(TADOConnection *conn, const QString &code, const QString &name, const QString &oldCode,
                            const QString &oldName) {
    if (code != oldCode && Exists(conn, QStringLiteral("select 1 from bm where trim(bh)=:bh"), {{QStringLiteral("bh"), code}}))
        return Error(S("此编号已经存在"), QStringLiteral("code"));
    // The old code keeps the edited category from counting as a holder when just the case of its
    // name changes.
    if (name != oldName &&
        Exists(conn, QStringLiteral("select 1 from bm where upper(trim(bm))=upper(:bm) and trim(bh)<>:old"),
               {{QStringLiteral("bm"), name}, {QStringLiteral("old"), oldCode}}))
        return Error(S("此出品部门已经存在"), QStringLiteral("name"));
    return {};
}

// An empty result means that no dish uses the category. Otherwise the dish with the lowest code is
// named as an example.
QString CategoryInUseMessage(TADOConnection *conn, const QString &name) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select bh, mc from zcp where bm=:bm order by bh limit 1"));
    q.Param(QStringLiteral("bm"), name);
    q.Open();
    if (q.IsEmpty()) return QString();
    return S("有此出品部门的出品存在(比如编号：") + q.FieldByName(QStringLiteral("bh")).AsString().trimmed() + S("；名称：") +
           q.FieldByName(QStringLiteral("mc")).AsString().trimmed() + S(")，") + QStringLiteral("\r\n") +
           S("现在不能删除，请先把所有关于此出品部门的出品修改或删除。");
}

// Dishes refer to their category by name, so a rename must reach zcp in the same transaction, or
// they would be left with a category that no longer exists.
void SaveCategory(TADOQuery *ds, const QString &oldName) {
    TADOConnection *conn = ds->Connection();
    const QString name = ds->FieldByName(QStringLiteral("bm")).AsString().trimmed();
    DbTransaction tx(conn);
    ds->Post();
    if (!oldName.isEmpty() && oldName != name)
        conn->Execute(QStringLiteral("update zcp set bm=:bma where bm=:bmb"),
                      {{QStringLiteral("bma"), name}, {QStringLiteral("bmb"), oldName}});
    tx.Commit();
}

// ---------------------------------------------------------------- cooking notes

Refusal CheckNote(const QString &code, const QString &name, const QString &surcharge) {
    Refusal r = CheckCode(code.trimmed(), 4, S("编号必须为4位数字。"), 9000, 9999, S("编号必须在9000到9999以内。"));
    if (!r.Passed()) return r;
    if (name.trimmed().isEmpty()) return Info(S("必须填写点菜说明。"), QStringLiteral("name"));
    const QString js = surcharge.trimmed();
    // Caught here for its own wording, which is why CheckPrice below gets no text for an empty
    // box; "0" passes as no surcharge.
    if (js.isEmpty()) return Info(S("必须填写加收价格。如不用加收请填0。"), QStringLiteral("price"));
    return CheckPrice(js, true, {}, S("加收价格必须大于零。"), S("加收价格必须为数字。"));
}

Refusal CheckNoteUnique(TADOConnection *conn, const QString &code, const QString &name, const QString &oldCode,
                        const QString &oldName) {
    // As with the other lists, an unchanged code or name is not looked up, and both must come in
    // trimmed.
    if (code != oldCode && Exists(conn, QStringLiteral("select 1 from zfsm where trim(bh)=:bh"), {{QStringLiteral("bh"), code}}))
        return Error(S("此点菜说明编号已经存在，请重新输入。"), QStringLiteral("code"));
    if (name != oldName &&
        Exists(conn, QStringLiteral("select 1 from zfsm where upper(trim(zfmc))=upper(:n) and trim(bh)<>:old"),
               {{QStringLiteral("n"), name}, {QStringLiteral("old"), oldCode}}))
        return Error(S("此点菜说明名称已经存在，请重新输入。"), QStringLiteral("name"));
    return {};
}

// The caller says whether the note is new. Just then is an order drawn, under the lock; an edited
// note keeps its id and so its place.
void SaveNote(TADOQuery *ds, bool adding) {
    TADOConnection *conn = ds->Connection();
    DbTransaction tx(conn);
    if (adding) {
        catcodes::LockCounter(conn, QStringLiteral("zfsm.id"));
        ds->SetFieldValue(QStringLiteral("id"), catcodes::NextNoteOrder(conn));
    }
    ds->Post();
    tx.Commit();
}

// ---------------------------------------------------------------- moves

QString Move(TADOConnection *conn, List list, const QString &value, bool up, const QString &category) {
    // Each list supplies its table, its order column and a placeholder as wide as the column's
    // values.
    QString table, column, placeholder, scope;
    QVariantMap params{{QStringLiteral("v"), value}};
    switch (list) {
    case List::Dishes:
        table = QStringLiteral("zcp");
        column = QStringLiteral("id");
        placeholder = QStringLiteral("aaaa");
        // Under a category filter the neighbour is sought among that category's dishes, so the row
        // passes the one shown next to it and not a hidden one.
        if (!category.trimmed().isEmpty() && category.trimmed() != S("全部")) {
            scope = QStringLiteral(" and bm=:bm");
            params.insert(QStringLiteral("bm"), category.trimmed());
        }
        break;
    case List::Categories:
        table = QStringLiteral("bm");
        // Categories have no separate order column here: a move swaps the codes themselves. The
        // row 全部 is kept out as a neighbour.
        column = QStringLiteral("bh");
        placeholder = QStringLiteral("aa");
        scope = QStringLiteral(" and bm<>:all");
        params.insert(QStringLiteral("all"), S("全部"));
        break;
    case List::Notes:
        table = QStringLiteral("zfsm");
        column = QStringLiteral("id");
        placeholder = QStringLiteral("aaaa");
        break;
    }
    if (value.isEmpty()) return QString();
    // The neighbour in the list's order: one statement.
    const QVariant found = One(conn,
                               QStringLiteral("select %1(%2) from %3 where %2 %4 :v%5")
                                   .arg(up ? QStringLiteral("max") : QStringLiteral("min"), column, table,
                                        up ? QStringLiteral("<") : QStringLiteral(">"), scope),
                               params);
    // max and min over no rows give null, which means the row is already at that end; the caller
    // gets an empty string and nothing is written.
    const QString neighbour = found.isNull() ? QString() : found.toString();
    if (neighbour.isEmpty()) return QString();
    const QString sql = QStringLiteral("update %1 set %2=:id1 where %2=:id2").arg(table, column);
    DbTransaction tx(conn);
    // Moving 0007 up past 0003 runs 0007 to aaaa, 0003 to 0007, aaaa to 0003. Without the
    // placeholder both rows would hold the same value for a moment and the next update would
    // change the two of them.
    conn->Execute(sql, {{QStringLiteral("id1"), placeholder}, {QStringLiteral("id2"), value}});
    conn->Execute(sql, {{QStringLiteral("id1"), value}, {QStringLiteral("id2"), neighbour}});
    conn->Execute(sql, {{QStringLiteral("id1"), neighbour}, {QStringLiteral("id2"), placeholder}});
    tx.Commit();
    // The value returned is the order that the moved row now holds.
    return neighbour;
}

}  // namespace oldlists
