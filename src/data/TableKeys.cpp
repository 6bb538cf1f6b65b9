// Keys of the tables that the schema creates without a primary key, so that
// data sets on them can update and delete single rows.
#include "platform/ado/Ado.h"

namespace {
const bool registered = [] {
    RegisterTableKey(QStringLiteral("setall"), {QStringLiteral("id")});
    RegisterTableKey(QStringLiteral("copyright"), {QStringLiteral("id")});
    return true;
}();
}  // namespace
