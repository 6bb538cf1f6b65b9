#pragma once
// The open order of this till: the lines of cp (and notes of cpzfsm) not yet
// settled, on this till's business date. One filter and one binder for every
// statement that reads or writes it.
#include "platform/ado/Ado.h"

namespace openorder {

// The state of an open line, "未落单", as an SQL constant (a Unicode escape,
// so that the text stays ASCII). The filter writes the state into the
// statement instead of binding it: the plan the server keeps for a prepared
// statement can then read the open lines through their partial indexes
// (cp_open_lines, cpzfsm_open_lines); with a bound state it could not, and
// the server would plan the statement again for every run.
inline const char *kOpenState = "U&'\\672A\\843D\\5355'";

// "qr='未落单' and pcname=:pcname and rqs=:rqs" — the open order of this till.
inline const char *kFilter = "qr=U&'\\672A\\843D\\5355' and pcname=:pcname and rqs=:rqs";

// The same filter on the table named `alias` in a statement ("c.qr=...").
inline QString FilterOn(const QString &alias) {
    return QStringLiteral("%1.qr=%2 and %1.pcname=:pcname and %1.rqs=:rqs").arg(alias, QLatin1String(kOpenState));
}

// Binds :pcname and :rqs (the till and business date of Session()), and :qr
// ("未落单") for statements that name the state themselves.
void Bind(TADOQuery &q);

// Whether this till's open order has a line. Failures reach the caller.
bool HasOpenLines();

}  // namespace openorder
