#pragma once
// The default cooking notes of a product (zfsm2 links), as the product editor
// stages them: a link made in the editor is "未确定" until the product is
// saved; links of a product being created carry an empty code and name.
// Every list, the duplicate test and the limit of ten are per product name
// and till.
#include <QString>

class TADOConnection;

namespace defaultnotes {

inline constexpr int kMaxLinks = 10;

// Links the note `noteName` to the product `productName` (empty while the
// product is being created, `productCode` likewise) at `till`. Returns the
// refusal to show ("<note> 已存在，请查核。", the limit of ten), or empty
// when the link was made.
QString Link(TADOConnection *conn, const QString &till, const QString &productName, const QString &productCode,
             const QString &noteName, const QString &storeId, const QString &storeName);

// The save of the product: the staged links of this till become "已确认"; a
// new product's links also receive its code and name.
void Confirm(TADOConnection *conn, const QString &till, bool adding, const QString &code, const QString &name);

// Deletes the staged ("未确定") links of this till: on showing the editor and
// when it closes.
void Discard(TADOConnection *conn, const QString &till);

// Deletes one link, whatever its state (the delete cell of the link list).
void Remove(TADOConnection *conn, const QString &till, const QString &productName, const QString &position,
            const QString &noteCode);

}  // namespace defaultnotes
