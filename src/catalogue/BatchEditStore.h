#pragma once
// The rules of the batch product editor, callable without the window: the
// list, the checks of an update, the update and the delete of the ticked
// products. The ticks are the window's own (product codes in memory), never
// a column other tills or windows share. Each command runs in one
// transaction; an empty field keeps each product's own value (a column that
// holds no value keeps holding none).
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class TADOConnection;
struct TillSession;

namespace batchedit {

struct ListRow {
    QString bh, mc;
};
// Products with a name in display order; `category` "全部" or empty: all.
QVector<ListRow> LoadList(TADOConnection *conn, const QString &category);
// Codes of every product of the table ("全选").
QSet<QString> AllCodes(TADOConnection *conn);

// What the form holds; empty text = no choice / keep each product's value.
struct Fields {
    QString dw, bm, tjbm1;
    QString ggfs;             // "常规规格", "多种规格", "称重", "大中小规格" or empty
    QString gg, jg, jgv;      // single price panel
    QString mrgg;             // size panel: "大", "中", "小"
    QString jgd, jgdv, jgMid, jgvMid, jgx, jgxv;
    QString dgg[8], djg[8], djgv[8];  // variant panel
    QString cpw, bqdy;
    QString zk;               // "参与折扣" / "不参与折扣"
    QString jf;               // "参与积分" / "不参与积分"
    QString mrzk;
    QString dbjs, taocan;
    QString kms;              // "允许超库存销售" / "不允许超库存销售"
    QString kbjs, kbzq, kscrq, kgqrq;
    QString jxc;              // "商品使用库存模式销售" / "商品不使用库存模式销售"
};

// A refused update: the message and the field to focus ("jg", "mrgg", ...).
struct Refusal {
    QString text, focus;
    bool Refused() const { return !text.isEmpty(); }
};

// Of the ticked codes, those that are still products, in display order.
QStringList TickedInOrder(TADOConnection *conn, const QSet<QString> &ticked);

// Steps 1 to 3 of an update: something ticked, the prices the mode needs,
// a default discount in 0..100.
Refusal CheckUpdate(const Fields &f, int tickedProducts);

// Updates the ticked products in one statement and one transaction; queues
// "zcp" "全表更新" in sync modes 1 and 3 unless `queued` (then sets it).
// Returns the number of products changed. Throws EDatabaseError.
int Update(TADOConnection *conn, const QSet<QString> &ticked, const Fields &f, const TillSession &s, bool &queued);

// Ticked products that a set meal names (as the set meal or a component),
// with their names, in display order: each needs the question first.
QVector<ListRow> InSetMeals(TADOConnection *conn, const QSet<QString> &ticked);

// Deletes the products `codes` and the set-meal rows that name them, in one
// transaction; the set-meal statement in a savepoint whose failure is
// ignored. Queues "zcp" "全表更新" (unless `queued`) and, when set-meal rows
// went, "taocan" "全表更新" in sync modes 1 and 3. Returns the number of
// products deleted. Throws EDatabaseError.
int Delete(TADOConnection *conn, const QSet<QString> &codes, const TillSession &s, bool &queued);

}  // namespace batchedit
