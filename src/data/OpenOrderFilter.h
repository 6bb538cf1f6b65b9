#pragma once
// The open order of this till: the lines of cp (and notes of cpzfsm) not yet
// settled, on this till's business date. One filter and one binder for every
// statement that reads or writes it.
#include "platform/ado/Ado.h"

namespace openorder {

// "qr=:qr and pcname=:pcname and rqs=:rqs" — the open order of this till.
inline const char *kFilter = "qr=:qr and pcname=:pcname and rqs=:rqs";

// Binds :qr ("未落单"), :pcname and :rqs (the till and business date of Session()).
void Bind(TADOQuery &q);

// Whether this till's open order has a line. Failures reach the caller.
bool HasOpenLines();

}  // namespace openorder
