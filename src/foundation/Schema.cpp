#include "foundation/Schema.h"

#include "platform/ado/Ado.h"

// Placeholder until the upgrade steps exist: creates nothing.
bool BuildSchema(TADOConnection *, const char *) { return true; }
