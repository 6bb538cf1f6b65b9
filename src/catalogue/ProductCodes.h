#pragma once
// Numbering and quick codes of the catalogue, shared by the product editor,
// the import, the category and note dialogs and the set-meal windows.
//
// Numbers several tills draw (product codes and positions, category and note
// codes) are drawn inside the caller's transaction after LockCounter, so a
// second till waits until the first has committed its row and then sees it.
#include <QString>
#include <stdexcept>

class TADOConnection;

namespace catcodes {

// A counter that has no free value left ("000001" to "999999" all taken).
class ECodesExhausted : public std::runtime_error {
public:
    explicit ECodesExhausted(const QString &msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
    QString Message() const { return m_msg; }

private:
    QString m_msg;
};

// n written with leading zeros to `width` digits (wider numbers stand as they are).
QString Pad(qint64 n, int width);

// Locks the named counter ("zcp.bh", "bm.bh", ...) until the end of the
// transaction open on `conn` (a transaction-scoped advisory lock).
void LockCounter(TADOConnection *conn, const QString &counter);

// Column limits of the quick codes (GBK bytes; they hold ASCII only).
inline constexpr int kPyBytes = 20, kQpyBytes = 60, kT9Bytes = 50;

struct QuickCodes {
    QString py, qpy, t9num, tmt9num;
};
// The pinyin code of a product name: initials of the leading characters (as
// many as the name's GBK length allows: (bytes - 2) / 2) and the whole
// syllable of the last one; "牛肉饭" gives "NRFAN", "饺子" "JZI". Cut to 20.
QString PinyinCode(const QString &name);
// Every quick code of a product: py as the user left it (derived from the
// name when empty), the full pinyin of the name, and the keypad digits of py
// and of the barcode, each cut to its column.
QuickCodes DeriveQuickCodes(const QString &name, const QString &barcode, const QString &shownPy = QString());

// Display position of a new product: the highest numeric position plus one;
// at "999999" the positions are first closed up "000001" upward in their order.
QString NextProductId(TADOConnection *conn);
// Code of a new product: the highest numeric code plus one; from "999999" on
// the lowest free code. Codes are never renumbered (other tables keep them).
// Throws ECodesExhausted when every code is taken.
QString NextProductCode(TADOConnection *conn);

// Lowest free two-digit code "01" to "99" of `table` ("bm" or "tjbm"); empty
// when all 99 are taken.
QString NextCategoryCode(TADOConnection *conn, const QString &table);
// Code of a new cooking note: "9000" for the first, then the highest plus one;
// past "9999" the lowest free code from "9000"; empty when none is free.
QString NextNoteCode(TADOConnection *conn);
// Display order of a new cooking note (zfsm.id); at "9999" the orders are
// closed up "0001" upward first.
QString NextNoteOrder(TADOConnection *conn);

// Position of a new default-note link (zfsm2.id) of one product at one till.
// `productName` empty: the staged links of a product being created.
QString NextNoteLinkPosition(TADOConnection *conn, const QString &productName, const QString &till);

}  // namespace catcodes
