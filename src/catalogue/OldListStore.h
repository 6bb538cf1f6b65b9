#pragma once
// The rules of the three plain list editors of dishes (zcp), categories (bm)
// and cooking notes (zfsm): the save checks, the writes of a save, the free
// code finder, the in-use test of a category and the moves of a row. Each
// takes the connection or the editor's data set so tests run them without
// the windows. Every value goes in bound; every write of one action runs in
// one transaction.
#include <QString>
#include <QStringList>

class TADOConnection;
class TADOQuery;

namespace oldlists {

// A refusal: its messages (shown one after the other), their caption and the
// box to focus ("code", "name", "price"...); no messages = passed.
struct Refusal {
    QStringList messages;
    QString caption;
    QString focus;
    bool Passed() const { return messages.isEmpty(); }
};

// ---------------------------------------------------------------- dishes

// Dish codes of these editors run from "0001" to "8999"; at most 8999 dishes.
inline constexpr int kMaxDishCode = 8999;

struct DishInput {
    QString code, name, category, station, label, size;  // size: "中", "大" or "小"
    QString jg, jgd, jgx;                                  // the price boxes as typed
};
// The checks of the panel that need no database, in the order the user meets them.
Refusal CheckDish(const DishInput &in);
// A changed code already held by another dish; a changed name held by others
// (one message per holder, naming its code).
Refusal CheckDishUnique(TADOConnection *conn, const QString &code, const QString &name, const QString &oldCode,
                        const QString &oldName);
int DishCount(TADOConnection *conn);
// Display order of a new dish: the highest four-digit order plus one, "0001"
// for none; at "9999" the orders are closed up from "0001" first.
QString NextDishOrder(TADOConnection *conn);
// The lowest code from `from` to 8999 that no dish holds, four digits; empty
// when none is free.
QString NextFreeDishCode(TADOConnection *conn, int from);

// A dish row of `ds` (insert or edit state, fields typed) written in one
// transaction: a new row's display order, the quick codes, the row, the
// picture (empty: none) and, when the name changed, the combination plans.
// Throws on a database error and leaves the row pending.
void SaveDish(TADOQuery *ds, const QString &oldName, const QByteArray &picture);

// ---------------------------------------------------------------- categories

Refusal CheckCategory(const QString &code, const QString &name);
Refusal CheckCategoryUnique(TADOConnection *conn, const QString &code, const QString &name, const QString &oldCode,
                            const QString &oldName);
// The refusal text naming one dish of the category, or empty when no dish uses it.
QString CategoryInUseMessage(TADOConnection *conn, const QString &name);
// The category row of `ds` and, for a rename, its dishes, in one transaction.
void SaveCategory(TADOQuery *ds, const QString &oldName);

// ---------------------------------------------------------------- cooking notes

Refusal CheckNote(const QString &code, const QString &name, const QString &surcharge);
Refusal CheckNoteUnique(TADOConnection *conn, const QString &code, const QString &name, const QString &oldCode,
                        const QString &oldName);
// The note row of `ds` and a new note's display order, in one transaction.
void SaveNote(TADOQuery *ds, bool adding);

// ---------------------------------------------------------------- moves

enum class List { Dishes, Categories, Notes };
// Swaps the order value `value` (zcp.id, bm.bh, zfsm.id) with its neighbour
// in the list's order (up: the next smaller value), through the placeholder
// ("aaaa", "aa"), in one transaction: a failing statement leaves both values
// as they were. `category`: the dish list's filter ("全部" or empty: every dish).
// Returns the neighbour's value, empty at the end of the list (nothing changed).
QString Move(TADOConnection *conn, List list, const QString &value, bool up, const QString &category = QString());

}  // namespace oldlists
