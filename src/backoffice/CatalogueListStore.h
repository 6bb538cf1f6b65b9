#pragma once
// The lists of the back office's product, category, statistics-category and
// cooking-note pages without windows: reloading a list for its filter,
// moving a row one place up or down, the reserved names, the in-use test and
// the deletions. A move or a deletion runs in one transaction with its
// change-queue rows; every value is bound.
#include <QString>
#include <QStringList>

class TADOConnection;
class TADOQuery;

namespace cataloguelist {

enum class List { Products, Categories, StatCategories, Notes };

// The entry of a filter box that stands for every row.
inline const QString kAll = QStringLiteral("全部");

// Reloads a product list: every product with a name, of `category` unless
// it is "全部", in display order (order number, then code; none last), read a
// page at a time as the list is scrolled or walked. An empty category lists
// the products without one. Only the columns the list shows and its keys are read (kProductListFields):
// a supermarket's 30,000 products of every column (and picture) would take
// the list most of a second to fetch.
void OpenProducts(TADOQuery *ds, const QString &category);
// The columns OpenProducts reads.
extern const QStringList kProductListFields;
// Opens the product editor's data set (dmsz->products) on the whole
// stored row of product `code` (no row when there is none), ready to be
// edited or appended to.
void OpenProductRow(TADOQuery *ds, const QString &code);
// The order categories or statistics categories, "全部" left out, by code.
void OpenCategories(TADOQuery *ds, bool stat);
// The cooking notes with a name, of `group` unless it is "全部", in display order.
void OpenNotes(TADOQuery *ds, const QString &group);

struct MoveResult {
    bool moved = false;
    QString message;     // "已经到顶了！" / "已经到底了！" when there is no neighbour
    QString newOrder;    // the moved row's display order (code) after the move
};
// Moves the row `key` (product or note code `bh`; category name) one place
// up ("1", towards smaller orders) or down ("2") among the rows of `filter`
// (the product's category or the note's group; "全部" or empty: all rows;
// ignored for categories). Other directions do nothing. The two rows swap
// their orders inside one transaction that holds the list's move lock and
// both rows; in sync modes 1 and 3 both rows are queued as "修改" in it.
// Throws EDatabaseError when the database refuses; nothing is then changed.
MoveResult Move(TADOConnection *conn, List list, const QString &key, const QString &direction, const QString &filter,
                unsigned syncMode);

// "名称为 <name> 的是系统保留项，不能修改。" (or "不能删除。") for "全部" and
// "其他", and on the console's category page also "其它"; empty otherwise.
QString ReservedText(List list, const QString &name, bool modify, bool console);

// The first product (by code) that uses the category `name` (statistics
// categories: as its first statistics category only); empty code when none.
struct Product {
    QString bh, mc;
};
Product FirstUser(TADOConnection *conn, List list, const QString &name);
// The refusal naming that product, as each page words it.
QString InUseText(List list, bool console, const Product &p);

// Deletes a category or statistics category by code, or a cooking note by
// code, with its "删除" queue row in sync modes 1 and 3, in one transaction.
void DeleteRow(TADOConnection *conn, List list, const QString &code, unsigned syncMode);

// Set-meal rows in which the product is the main dish or a component.
int SetMealRows(TADOConnection *conn, const QString &code);
// Deletes the product `code` and its set-meal rows in one transaction; in
// sync modes 1 and 3 queues ("zcp", "删除", code) and, when set-meal rows
// went, ("taocan", "全表更新"). Returns the set-meal rows removed. Throws
// when anything fails; nothing is then changed.
int DeleteProduct(TADOConnection *conn, const QString &code, unsigned syncMode);

// The product count that stops "添加" (999,999).
inline constexpr int kMaxProducts = 999999;
int ProductCount(TADOConnection *conn);

}  // namespace cataloguelist
