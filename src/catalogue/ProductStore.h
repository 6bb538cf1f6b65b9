#pragma once
// The rules of the product editor's save, callable without the window: the
// field checks, the uniqueness checks, and the write of the product row with
// its code, position, quick codes, picture, default notes, rename cascade
// and change-queue rows in one transaction.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TADOConnection;
class TADOQuery;
struct TillSession;

namespace productstore {

// What the editor's controls show (trimmed by the reader unless said).
struct ProductValues {
    QString bh;  // the row's code (empty for a new product)
    QString tm, mc, py, dw, bm, tjbm1;
    QString ggfs, mrgg;
    QString jg, jgd, jgx;  // untrimmed: the check tests them as typed
    QString dgg1, djg1;    // untrimmed
    QString mc2, mc3, mc4, tjbm2, tjbm3, tjbm4, cpw2, cpw3, cpw4;
    QString mrzk;
};

// A refused save: the messages to show in order, their caption ("信息" or
// "错误") and the field to focus (a column name, or empty).
struct Refusal {
    QStringList messages;
    QString caption;
    QString focus;
    bool Refused() const { return !messages.isEmpty(); }
};

// The weight and volume units a "称重" product may be sold in.
bool IsWeightUnit(const QString &unit);

// Checks 1 to 12 in the editor's order; no database. An empty default
// discount becomes "100" in `v`.
Refusal CheckFields(ProductValues &v);

// The code, barcode and name against the other products (trimmed, without
// case); `old*` are the edited product's values (empty when adding).
Refusal CheckUnique(TADOConnection *conn, const ProductValues &v, const QString &oldCode, const QString &oldBarcode,
                    const QString &oldName);

struct SaveInput {
    ProductValues values;
    QString oldCode, oldBarcode, oldName;  // oldName empty: a new product
    bool hasPicture = false;
    QByteArray jpeg;  // the picture's bytes when hasPicture
};

struct SaveResult {
    bool saved = false;
    Refusal refusal;  // the check that stopped the save, or the failure box
    QString code;     // the product's code when saved
};

// Saves the row the opener left in insert or edit state on `ds` (a data set
// on zcp): the checks, then under the product lock and in one transaction the
// uniqueness checks, the quick codes, a new product's code and position, the
// picture, the confirmation of the staged default notes (its failure is
// ignored), the rename cascade of an edited product and the queue rows of
// sync modes 1 and 3. Nothing is written unless everything is; a refused
// save leaves the row pending.
SaveResult Save(TADOQuery *ds, const SaveInput &in, const TillSession &session);

// The rename of a product carried into set meals, combination plans and
// default notes (also components stored with a size letter before the name).
void CascadeRename(TADOConnection *conn, const QString &oldCode, const QString &newCode, const QString &oldName,
                   const QString &newName);

}  // namespace productstore
