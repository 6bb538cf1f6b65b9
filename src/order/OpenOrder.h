#pragma once
// Shared pieces of the order core's figure code: the open-order filter and
// the ordering screen's labels.
#include <QString>

#include "data/OpenOrderFilter.h"
#include "platform/ado/Ado.h"

namespace openorder {

// A query on the till's local connection.
struct LocalQuery : TADOQuery {
    LocalQuery();
};

// Opens `q` on `columns` ("sx,bh,sl") of open line `sx` (trimmed) of this till.
void OpenLine(TADOQuery &q, const QString &columns, const QString &sx);
// Opens `q` on `columns` of the cooking notes (cpzfsm) of open line `sx`, in
// their order.
void OpenNotes(TADOQuery &q, const QString &columns, const QString &sx);

// Value stored in a money column: four decimals. Used to skip writes that
// would store the same value again.
bool SameStored(const TField &stored, double value);

}  // namespace openorder

namespace screen {
// The ordering screen's controls by objectName on the main window; no-ops when
// the control does not exist (yet).
void SetMainLabel(const char *name, const QString &text);
QString MainLabel(const char *name);
void SetMainVisible(const char *name, bool visible);
bool SupermarketMode();

// The same for the supermarket screen (Tcs); no-ops while it does not exist.
void SetShopLabel(const char *name, const QString &text);
QString ShopLabel(const char *name);
void SetShopVisible(const char *name, bool visible);
}  // namespace screen
