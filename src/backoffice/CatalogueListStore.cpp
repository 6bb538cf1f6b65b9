/*
 * Reads, reorders and deletes the rows of four catalogue tables: products, notes, categories and
 * statistics categories. The Open functions load a query the caller owns, while Move, DeleteRow
 * and DeleteProduct each work in one transaction that also holds their queue entries, so data and
 * queue are committed together. ShapeOf supplies the table and column names, which lets one piece
 * of code serve all four lists. The delete functions do not ask whether a row is reserved or in
 * use: call ReservedText and FirstUser first.
 */
#include "backoffice/CatalogueListStore.h"

#include "backoffice/MemberAdminStore.h"
#include "platform/ado/Ado.h"

namespace cataloguelist {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Blank text and the "all" entry both mean no restriction.
bool Filtered(const QString &filter) { return !filter.trimmed().isEmpty() && filter.trimmed() != kAll; }

// How one list keeps its order: the table, the order column, the column
// that names a row for a move, the filter column.
struct Shape {
    QString table, order, key, filter;
    bool orderIsKey;  // the order is the primary key (categories): swap through a placeholder
    // Stands in bh for a moment while two codes are swapped, so no row of the table may use it as
    // its real code. Read just when orderIsKey is set.
    QString placeholder;
};
// Products and notes are ordered by id and named by their code bh. The two category tables are
// ordered by bh itself and named by the category name, so Move expects a code for the first pair
// and a name for the second.
Shape ShapeOf(List list) {
    switch (list) {
    case List::Products: return {QStringLiteral("zcp"), QStringLiteral("id"), QStringLiteral("bh"), QStringLiteral("bm"), false, QStringLiteral("aaaa")};
    case List::Notes: return {QStringLiteral("zfsm"), QStringLiteral("id"), QStringLiteral("bh"), QStringLiteral("zfbm"), false, QStringLiteral("aaaa")};
    case List::Categories: return {QStringLiteral("bm"), QStringLiteral("bh"), QStringLiteral("bm"), QString(), true, QStringLiteral("aa")};
    case List::StatCategories: return {QStringLiteral("tjbm"), QStringLiteral("bh"), QStringLiteral("tjbm"), QString(), true, QStringLiteral("aa")};
    }
    return {};
}

}  // namespace

// A column the product list needs must be named here, as OpenProducts selects nothing else;
// OpenProductRow reads the full row.
const QStringList kProductListFields = {
    QStringLiteral("id"),    QStringLiteral("bh"),   QStringLiteral("tm"),   QStringLiteral("mc"),    QStringLiteral("bm"),
    QStringLiteral("dw"),    QStringLiteral("jg"),   QStringLiteral("jgv"),  QStringLiteral("kc"),    QStringLiteral("gg"),
    QStringLiteral("kbjs"),  QStringLiteral("Tzkfa"), QStringLiteral("Tjffa"), QStringLiteral("Tkms"), QStringLiteral("kgqrq"),
    QStringLiteral("Tjhj")};

void OpenProducts(TADOQuery *ds, const QString &category) {
    ds->Close();
    // The condition drops products whose name is empty and also those where it is null, because a
    // comparison with null is not true in SQL.
    ds->SetSQL(QStringLiteral("select ") + kProductListFields.join(QLatin1Char(',')) + QStringLiteral(" from zcp where mc<>''"));
    // Just the "all" entry lifts the filter here. Unlike the group in OpenNotes, a blank category
    // still adds the condition on bm.
    if (category.trimmed() != kAll) {
        ds->Add(QStringLiteral(" and bm=:bm"));
        ds->Param(QStringLiteral("bm"), category.trimmed());
    }
    // a page at a time in the order of the index zcp_list; the code breaks
    // ties of the order number, and products without one come last
    ds->OpenPaged({QStringLiteral("id"), QStringLiteral("bh")});
}

void OpenProductRow(TADOQuery *ds, const QString &code) {
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from zcp where bh=:bh"));
    ds->Param(QStringLiteral("bh"), code.trimmed());
    ds->Open();
}

// The "all" entry is left out of both lists, and Move likewise refuses to swap with it.
void OpenCategories(TADOQuery *ds, bool stat) {
    ds->Close();
    ds->SetSQL(stat ? QStringLiteral("select * from tjbm where tjbm<>:all order by bh asc")
                    : QStringLiteral("select * from bm where bm<>:all order by bh asc"));
    ds->Param(QStringLiteral("all"), kAll);
    ds->Open();
}

void OpenNotes(TADOQuery *ds, const QString &group) {
    ds->Close();
    ds->SetSQL(QStringLiteral("select * from zfsm where zfmc<>''"));
    if (Filtered(group)) {
        ds->Add(QStringLiteral(" and zfbm=:zfbm"));
        ds->Param(QStringLiteral("zfbm"), group.trimmed());
    }
    // The order clause is added last because the optional condition must stand before it.
    ds->Add(QStringLiteral(" order by id asc"));
    ds->Open();
}

// Swaps a row's order value with that of its nearest neighbour: "1" moves up, "2" down, and any
// other direction returns an unmoved result. With orders 10, 20 and 30, moving 20 up finds 10,
// exchanges the two and reports 10 as newOrder. The early returns all come before the first
// update, so they leave the rows unchanged.
MoveResult Move(TADOConnection *conn, List list, const QString &key, const QString &direction, const QString &filter,
                unsigned syncMode) {
    MoveResult r;
    const bool up = direction == QLatin1String("1");
    if (!up && direction != QLatin1String("2")) return r;
    const Shape sh = ShapeOf(list);
    DbTransaction tx(conn);
    // one move of this list at a time, over every till
    conn->Execute(QStringLiteral("select pg_advisory_xact_lock(hashtext(:k))"),
                  {{QStringLiteral("k"), QStringLiteral("quilla.move.") + sh.table}});
    // Read once the lock is held, since a position read earlier could be altered by the very move
    // being waited for. The advisory lock ends with the transaction; "for update" also holds the
    // row against writers that do not take that lock.
    TADOQuery cur(conn);
    cur.SetSQL(QStringLiteral("select %1 as o, %2 as k from %3 where %2=:key for update").arg(sh.order, sh.key, sh.table));
    cur.Param(QStringLiteral("key"), key.trimmed());
    cur.Open();
    if (cur.IsEmpty()) return r;
    const QString order = cur["o"].AsString().trimmed();
    TADOQuery nb(conn);
    nb.Add(QStringLiteral("select %1 as o, %2 as k from %3 where %1 %4 :o").arg(sh.order, sh.key, sh.table,
                                                                           up ? QStringLiteral("<") : QStringLiteral(">")));
    nb.Param(QStringLiteral("o"), order);
    if (sh.orderIsKey) {
        // Keeps the hidden "all" row from being taken as a neighbour, which would look to the user
        // like a move without effect.
        nb.Add(QStringLiteral(" and %1<>:all").arg(sh.key));
        nb.Param(QStringLiteral("all"), kAll);
    } else if (Filtered(filter)) {
        // The neighbour has to come from the list on screen. With orders 10 (A), 11 (B) and 12 (A)
        // and filter A, moving 12 up swaps it with 10 and leaves 11 alone.
        nb.Add(QStringLiteral(" and %1=:f").arg(sh.filter));
        nb.Param(QStringLiteral("f"), filter.trimmed());
    }
    // Sorting towards the current row makes the first hit the nearest one: upwards the largest
    // smaller order, downwards the smallest larger one.
    nb.Add(QStringLiteral(" order by %1 %2 limit 1 for update").arg(sh.order, up ? QStringLiteral("desc") : QStringLiteral("asc")));
    nb.Open();
    // The end of the list is an ordinary outcome: moved stays false and the message says why.
    if (nb.IsEmpty()) {
        r.message = up ? S("已经到顶了！") : S("已经到底了！");
        return r;
    }
    const QString other = nb["o"].AsString().trimmed(), otherKey = nb["k"].AsString().trimmed();
    if (sh.orderIsKey) {
        // A primary key cannot hold the same value twice, even between two updates, so the swap
        // takes three steps. For codes 03 and 02: 03 becomes the placeholder, 02 becomes 03, and
        // the placeholder becomes 02.
        const QString sql = QStringLiteral("update %1 set bh=:a where bh=:b").arg(sh.table);
        conn->Execute(sql, {{QStringLiteral("a"), sh.placeholder}, {QStringLiteral("b"), order}});
        conn->Execute(sql, {{QStringLiteral("a"), order}, {QStringLiteral("b"), other}});
        conn->Execute(sql, {{QStringLiteral("a"), other}, {QStringLiteral("b"), sh.placeholder}});
    } else {
        // Here id may repeat for a moment, so two updates are enough. They address the rows by bh,
        // which does not change; by id the second would also hit the row just updated.
        const QString sql = QStringLiteral("update %1 set id=:id where bh=:bh").arg(sh.table);
        conn->Execute(sql, {{QStringLiteral("id"), other}, {QStringLiteral("bh"), key.trimmed()}});
        conn->Execute(sql, {{QStringLiteral("id"), order}, {QStringLiteral("bh"), otherKey}});
    }
    if (memberadmin::QueuesSettings(syncMode)) {
        // products and notes are queued by code, categories by their code before the swap
        const QString first = sh.orderIsKey ? order : key.trimmed();
        const QString second = sh.orderIsKey ? other : otherKey;
        // Both rows have changed, so both are queued, and before the commit.
        memberadmin::Queue(conn, sh.table, S("修改"), first);
        memberadmin::Queue(conn, sh.table, S("修改"), second);
    }
    tx.Commit();
    r.moved = true;
    // The moved row now has the neighbour's order value.
    r.newOrder = other;
    return r;
}

// An empty text means the name may be changed or deleted; stopping on any other result is up to
// the caller. The spelling "其它" is reserved just for the console's categories.
QString ReservedText(List list, const QString &name, bool modify, bool console) {
    const QString n = name.trimmed();
    const bool reserved = n == kAll || n == S("其他") || (console && list == List::Categories && n == S("其它"));
    if (!reserved) return QString();
    return S("名称为 ") + n + (modify ? S(" 的是系统保留项，不能修改。") : S(" 的是系统保留项，不能删除。"));
}

// Products refer to a category by its name, so the search takes the name and not the code. The
// product with the lowest code is returned as the example for InUseText; an empty Product means
// the category is unused.
Product FirstUser(TADOConnection *conn, List list, const QString &name) {
    TADOQuery q(conn);
    q.SetSQL(list == List::StatCategories ? QStringLiteral("select bh,mc from zcp where tjbm1=:n order by bh limit 1")
                                          : QStringLiteral("select bh,mc from zcp where bm=:n order by bh limit 1"));
    q.Param(QStringLiteral("n"), name.trimmed());
    q.Open();
    if (q.IsEmpty()) return {};
    return {q["bh"].AsString().trimmed(), q["mc"].AsString().trimmed()};
}

QString InUseText(List list, bool console, const Product &p) {
    const QString example = S("(比如编号：") + p.bh + S("；名称：") + p.mc + S(")，") + QStringLiteral("\r\n");
    // Tested before the console flag, so statistics categories read the same in both back offices.
    if (list == List::StatCategories)
        return S("有此统计部门分类的商品存在") + example + S("现在不能删除，请先把所有关于此商品部门的商品修改或删除。");
    if (console) return S("有此出品部门分类的出品存在") + example + S("现在不能删除，请先把所有关于此出品部门的出品修改或删除。");
    return S("有此商品部门分类的商品存在") + example + S("现在不能删除，请先把所有关于此商品部门的商品修改或删除。");
}

// Takes the code bh for all four lists, unlike Move, which wants the name for categories.
void DeleteRow(TADOConnection *conn, List list, const QString &code, unsigned syncMode) {
    const Shape sh = ShapeOf(list);
    DbTransaction tx(conn);
    if (memberadmin::QueuesSettings(syncMode)) memberadmin::Queue(conn, sh.table, S("删除"), code.trimmed());
    conn->Execute(QStringLiteral("delete from %1 where bh=:bh").arg(sh.table), {{QStringLiteral("bh"), code.trimmed()}});
    tx.Commit();
}

// Counts rows with the product on either side, by the same condition DeleteProduct deletes with,
// so a caller can tell beforehand how many would go.
int SetMealRows(TADOConnection *conn, const QString &code) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select count(*) from taocan where zbh=:c or cbh=:c"));
    q.Param(QStringLiteral("c"), code.trimmed());
    q.Open();
    return q.Value(0, 0).toInt();
}

// Removes the product together with its taocan rows, so none is left pointing to a missing code,
// and returns how many of those went.
int DeleteProduct(TADOConnection *conn, const QString &code, unsigned syncMode) {
    const bool queue = memberadmin::QueuesSettings(syncMode);
    DbTransaction tx(conn);
    if (queue) memberadmin::Queue(conn, QStringLiteral("zcp"), S("删除"), code.trimmed());
    const int meals = conn->Execute(QStringLiteral("delete from taocan where zbh=:c or cbh=:c"),
                                    {{QStringLiteral("c"), code.trimmed()}});
    conn->Execute(QStringLiteral("delete from zcp where bh=:c"), {{QStringLiteral("c"), code.trimmed()}});
    // Queued as a whole-table update, hence the empty code, and just when rows were really
    // removed.
    if (queue && meals > 0) memberadmin::Queue(conn, QStringLiteral("taocan"), S("全表更新"), QString());
    tx.Commit();
    return meals;
}

// Counts all rows, including those without a name that OpenProducts leaves out, so it can exceed
// the length of the list.
int ProductCount(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select count(*) from zcp"));
    q.Open();
    return q.Value(0, 0).toInt();
}

}  // namespace cataloguelist
