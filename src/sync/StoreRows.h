#pragma once
// A store's own rows of the brand database's card tables (`hyk`, `hykdj`,
// `setall`): its login may read, write and update them but holds no right to
// delete there (a right that would also let it lock a table whole), so it
// deletes them through the database's own function quilla_store_delete,
// which keeps a brand card that holds money. Any other login (a shop's own
// database, the internet database's owner) deletes them itself.
#include <QString>
#include <QStringList>
#include <optional>

class TADOConnection;

namespace storerows {

// Whether `conn`'s login deletes its rows of `table` through the function.
bool DeletesThrough(TADOConnection *conn, const QString &table);

// Deletes the rows of the login's store in `table` keyed `keys` (the card
// numbers of `hyk`, the level names of `hykdj`), or all of them (nullopt),
// through the function. Returns how many; throws EDatabaseError (a brand card
// that holds money, among others).
int Delete(TADOConnection *conn, const QString &table, const std::optional<QStringList> &keys);

}  // namespace storerows
