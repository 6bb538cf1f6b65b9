/*
 * Binds a statement to the session's trimmed till name and business date, then probes cp for an
 * unsettled line.
 */
#include "data/OpenOrderFilter.h"

#include "data/DataModules.h"
#include "data/TillSession.h"

namespace openorder {

void Bind(TADOQuery &q) {
    q.Param(QStringLiteral("qr"), QStringLiteral("未落单"));
    q.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
}

bool HasOpenLines() {
    TADOQuery q(dm->conn);
    // One row answers the question, so the read stops there.
    q.SetSQL(QStringLiteral("select 1 from cp where %1 limit 1").arg(QLatin1String(kFilter)));
    Bind(q);
    q.Open();
    return !q.IsEmpty();
}

}  // namespace openorder
