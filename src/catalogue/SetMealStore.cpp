/*
 * Reads and writes set meals (table taocan) and two-item plans (table taocandp2), using the
 * product table zcp for prices, variants and codes. For a set meal, the name from Describe,
 * perhaps moved on by NextSize, comes back in a Component, which Add checks and inserts. DeleteRow
 * and DeleteMeal take rows out again. For a plan, FreePlanNumbers offers the numbers and Save
 * checks the chosen one again, since it may have been used in between. Both inserts hold a lock
 * and a transaction around their duplicate check, and refusals come back as text, not as
 * exceptions.
 */
#include "catalogue/SetMealStore.h"

#include <cmath>

#include "catalogue/ProductCodes.h"
#include "catalogue/ProductFinder.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// What zcp says about one product. The three flags tell whether a price is set at all, not its
// amount, so a price of 0 counts as set.
struct Prices {
    bool found = false;
    QString mode, mrgg;
    bool jg = false, jgd = false, jgx = false;
};

Prices ReadPrices(TADOConnection *conn, const QString &name) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select mc,jg,jgd,jgx,mrgg,ggfs from zcp where mc=:mc"));
    q.Param(QStringLiteral("mc"), name.trimmed());
    q.Open();
    Prices p;
    // An unknown product gives empty texts and false flags, so Describe treats it as a plain
    // product and NextSize leaves its name alone.
    if (q.IsEmpty()) return p;
    p.found = true;
    p.mode = q["ggfs"].AsString().trimmed();
    p.mrgg = q["mrgg"].AsString().trimmed();
    p.jg = !q["jg"].IsNull();
    p.jgd = !q["jgd"].IsNull();
    p.jgx = !q["jgx"].IsNull();
    return p;
}

// Two spellings of the sized mode count as the same.
bool IsSizes(const QString &mode) { return mode == S("大中小规格") || mode == S("大中小"); }

}  // namespace

namespace setmeal {

Choice Describe(TADOConnection *conn, const QString &productName) {
    const QString name = productName.trimmed();
    Choice c;
    c.display = name;
    const Prices p = ReadPrices(conn, name);
    if (IsSizes(p.mode)) {
        c.sized = true;
        // The size letter goes in front only when there is a choice of sizes. With jg and jgd set
        // and mrgg empty, "可乐" becomes "中可乐"; with jg alone it stays "可乐".
        if (int(p.jg) + int(p.jgd) + int(p.jgx) >= 2) c.display = (p.mrgg.isEmpty() ? S("中") : p.mrgg) + name;
    } else if (p.mode == S("多种规格")) {
        c.needsVariant = true;
    }
    return c;
}

// Replaces the first character of the display name by the next size that has a price, going 中, 大,
// 小 and round again. With jg and jgx set but no jgd, "中可乐" gives "小可乐", and that gives "中可乐"
// again.
QString NextSize(TADOConnection *conn, const QString &productName, const QString &display) {
    const Prices p = ReadPrices(conn, productName);
    if (!IsSizes(p.mode) || (!p.jgd && !p.jgx) || display.isEmpty()) return display;
    const QString size = display.left(1), rest = display.mid(1);
    QString next;
    if (size == S("中")) next = p.jgd ? S("大") : (p.jgx ? S("小") : QString());
    else if (size == S("大")) next = p.jgx ? S("小") : (p.jg ? S("中") : QString());
    else if (size == S("小")) next = p.jg ? S("中") : (p.jgd ? S("大") : QString());
    // No next size, or a first character that is no size letter, keeps the name as it was.
    return next.isEmpty() ? display : next + rest;
}

QStringList Variants(TADOConnection *conn, const QString &productName) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select dgg1,dgg2,dgg3,dgg4,dgg5,dgg6,dgg7,dgg8 from zcp where mc=:mc"));
    q.Param(QStringLiteral("mc"), productName.trimmed());
    q.Open();
    QStringList variants;
    if (q.IsEmpty()) return variants;
    // Empty columns are skipped, so a position in the list is not the column number: with only
    // dgg1 and dgg3 filled, dgg3 comes second.
    for (int i = 1; i <= 8; ++i) {
        const QString s = q[QStringLiteral("dgg%1").arg(i)].AsString().trimmed();
        if (!s.isEmpty()) variants << s;
    }
    return variants;
}

// Checks run from the typed figures to the chosen products, and the first failure is the one
// reported. The database is touched only after all of them pass.
Refusal Add(TADOConnection *conn, const TillSession &session, const Component &c) {
    const QString err = S("错误"), info = S("信息");
    bool ok = false;
    const QString qtyText = c.qty.trimmed();
    if (qtyText.isEmpty()) return {S("必须填写数量。"), err};
    // Whole numbers only: "1.5" fails here and is reported as not a number.
    const int qty = qtyText.toInt(&ok);
    if (!ok) return {S("数量必须为数字。"), err};
    if (qty <= 0) return {S("数量不能少于或等于零。"), err};
    const QString djText = c.surcharge.trimmed();
    if (djText.isEmpty()) return {S("必须填写单价。"), err};
    const double dj = djText.toDouble(&ok);
    if (!ok) return {S("单价必须为数字。"), err};
    if (dj < 0) return {S("单价不能少于零。"), err};
    if (c.display.trimmed().isEmpty()) return {S("请选择套餐搭配商品名称。"), info};
    if (c.product.trimmed() == c.meal.trimmed()) return {S("套餐配套商品不能和主商品一样。"), info};

    try {
        DbTransaction tx(conn);
        // The lock comes before the duplicate check and is followed by the insert in the same
        // transaction. Without it two tills could both find no such row and both insert one.
        catcodes::LockCounter(conn, QStringLiteral("taocan"));
        // the component as it will be stored: two sizes or variants of one
        // product may share a group, one product twice may not
        TADOQuery d(conn);
        // A plain comparison with a null cgg is never true in SQL; coalesce lets rows stored
        // without a variant take part in the check.
        d.SetSQL(QStringLiteral("select 1 from taocan where zmc=:zmc and cmc=:cmc and coalesce(cgg,'')=:cgg and xh=:xh"));
        d.Param(QStringLiteral("zmc"), c.meal.trimmed());
        d.Param(QStringLiteral("cmc"), c.display.trimmed());
        d.Param(QStringLiteral("cgg"), c.variant.trimmed());
        d.Param(QStringLiteral("xh"), c.group.trimmed());
        d.Open();
        if (!d.IsEmpty()) return {S("此套餐此序号已经包含此配套商品，不能重复，请重新选择。"), info};
        // The component's code is looked up by the product name, while cmc stores the display
        // name. For "大可乐" the code comes from "可乐", as the name with the size letter is not the
        // one read from zcp. If several products share a name, the lowest bh is taken; if none has
        // it, the code is stored as null.
        conn->Execute(QStringLiteral(
                          "insert into taocan (fdid,fd,zbh,zmc,cbh,cmc,cgg,xh,sl,dj) values (:fdid,:fd,"
                          "(select bh from zcp where mc=:zmc order by bh limit 1),:zmc,"
                          "(select bh from zcp where mc=:cmcp order by bh limit 1),:cmc,:cgg,:xh,:sl,:dj)"),
                      {{QStringLiteral("fdid"), session.StoreId},
                       {QStringLiteral("fd"), session.StoreName},
                       {QStringLiteral("zmc"), c.meal.trimmed()},
                       {QStringLiteral("cmcp"), c.product.trimmed()},
                       {QStringLiteral("cmc"), c.display.trimmed()},
                       {QStringLiteral("cgg"), c.variant.trimmed()},
                       {QStringLiteral("xh"), c.group.trimmed()},
                       {QStringLiteral("sl"), qty},
                       {QStringLiteral("dj"), dj}});
        tx.Commit();
    } catch (const EDatabaseError &e) {
        // The empty caption tells the window that the database refused, not one of the checks
        // above.
        return {e.Message(), QString()};
    }
    return {};
}

// The row is found by comparing all its columns, then ctid with limit 1 narrows the delete to one
// physical row, so an identical twin stays. "is not distinct from" is needed because "=" would
// never match a null column. If a value has changed since the list was loaded, nothing matches and
// the result is false.
bool DeleteRow(TADOConnection *conn, const Row &r) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral(
        "delete from taocan where ctid=(select ctid from taocan where fdid is not distinct from :fdid and "
        "fd is not distinct from :fd and zbh is not distinct from :zbh and zmc is not distinct from :zmc and "
        "cbh is not distinct from :cbh and cmc is not distinct from :cmc and cgg is not distinct from :cgg and "
        "xh is not distinct from :xh and sl is not distinct from cast(:sl as integer) and "
        "dj is not distinct from cast(:dj as numeric) limit 1)"));
    // Keeps null apart from empty text, which the comparison above treats as different values.
    const auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    q.Param(QStringLiteral("fdid"), text(r.fdid));
    q.Param(QStringLiteral("fd"), text(r.fd));
    q.Param(QStringLiteral("zbh"), text(r.zbh));
    q.Param(QStringLiteral("zmc"), text(r.zmc));
    q.Param(QStringLiteral("cbh"), text(r.cbh));
    q.Param(QStringLiteral("cmc"), text(r.cmc));
    q.Param(QStringLiteral("cgg"), text(r.cgg));
    q.Param(QStringLiteral("xh"), text(r.xh));
    q.Param(QStringLiteral("sl"), r.sl);
    q.Param(QStringLiteral("dj"), r.dj);
    return q.ExecSQL() == 1;
}

// Returns the number of rows deleted; the window takes less than 1 as a failure.
int DeleteMeal(TADOConnection *conn, const QString &zbh) {
    return conn->Execute(QStringLiteral("delete from taocan where zbh=:zbh"), {{QStringLiteral("zbh"), zbh.trimmed()}});
}

}  // namespace setmeal

namespace comboplan {

QStringList FreePlanNumbers(TADOConnection *conn) {
    TADOQuery q(conn);
    // Builds 01 to 99 and drops those in use: with 01 and 03 stored, the list starts 02, 04. It is
    // empty once all 99 are taken.
    q.SetSQL(QStringLiteral("select lpad(n::text,2,'0') as fa from generate_series(1,99) n where not exists "
                            "(select 1 from taocandp2 where trim(fa)=lpad(n::text,2,'0')) order by n"));
    q.Open();
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q["fa"].AsString();
    return out;
}

// nearbyint follows the current rounding mode, by default half to even: 0.125 gives 12.5 cents and
// so 0.12, while 0.375 gives 37.5 and so 0.38.
double ToCents(double price) { return std::nearbyint(price * 100.0) / 100.0; }

QString Save(TADOConnection *conn, const TillSession &session, const Plan &p, bool *numberTaken) {
    if (numberTaken) *numberTaken = false;
    const QString a = p.a.trimmed(), b = p.b.trimmed();
    if (a.isEmpty()) return S("必须选择套餐搭配菜品A！");
    if (b.isEmpty()) return S("必须选择套餐搭配菜品B！");
    // One product may stand on both sides as long as the variants differ.
    if (a == b && p.aVariant.trimmed() == p.bVariant.trimmed()) return S("菜品A和菜品B名称不能相同！");
    const QString fa = p.fa.trimmed();
    try {
        DbTransaction tx(conn);
        catcodes::LockCounter(conn, QStringLiteral("taocandp2"));
        TADOQuery q(conn);
        // The number is checked again under the lock, because another till may have saved it after
        // this window filled its list.
        q.SetSQL(QStringLiteral("select 1 from taocandp2 where trim(fa)=:fa"));
        q.Param(QStringLiteral("fa"), fa);
        q.Open();
        // An empty number is handled like a used one, so the caller is told to refill its numbers.
        // This comes before the price check, so a used number is reported first.
        if (!q.IsEmpty() || fa.isEmpty()) {
            if (numberTaken) *numberTaken = true;
            return S("方案 ") + fa + S(" 已经存在，请重新选择！");
        }
        if (p.price.trimmed().isEmpty()) return S("必须填写套餐价格！");
        bool ok = false;
        const double price = p.price.trimmed().toDouble(&ok);
        if (!ok) return S("必须填写套餐价格！");
        conn->Execute(QStringLiteral("insert into taocandp2 (fa,mca,mcagg,mcb,mcbgg,tcje,jsje,jrsj,fdid,fd) values "
                                     "(:fa,:mca,:mcagg,:mcb,:mcbgg,:tcje,0,:jrsj,:fdid,:fd)"),
                      {{QStringLiteral("fa"), fa},
                       {QStringLiteral("mca"), a},
                       {QStringLiteral("mcagg"), p.aVariant.trimmed()},
                       {QStringLiteral("mcb"), b},
                       {QStringLiteral("mcbgg"), p.bVariant.trimmed()},
                       {QStringLiteral("tcje"), ToCents(price)},
                       {QStringLiteral("jrsj"), qclock::Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                       {QStringLiteral("fdid"), session.StoreId},
                       {QStringLiteral("fd"), session.StoreName}});
        tx.Commit();
    } catch (const EDatabaseError &) {
        // The database's own text is not passed on here, unlike in setmeal::Add, and numberTaken
        // stays false.
        return S("加入失败，请重试。");
    }
    return QString();
}

QString SearchSql() {
    // One parameter p serves both sides and takes the result of SearchPattern. The backslash is
    // the escape character, so a wildcard sign after it is matched as itself.
    return QStringLiteral("select * from taocandp2 where mca ilike :p escape '\\' or mcb ilike :p escape '\\' "
                          "order by fa asc");
}

QString SearchPattern(const QString &text) { return finder::Pattern(text); }

}  // namespace comboplan
