// The checkout command of the order dispatcher ("结账", "买单", "埋单").
#include "checkout/Ujz.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "platform/ado/Ado.h"

bool RunCheckoutCommand(const QString &) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select 1 from cp where qr=:qr and pcname=:pcname and rqs=:rqs limit 1"));
    q.Param(QStringLiteral("qr"), QStringLiteral("未落单"));
    q.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    q.Open();
    if (q.IsEmpty()) return true;
    if (!CheckUserRight(Session().UserNo, QStringLiteral("结账"))) return false;
    MergeSameCpLines();
    jz->ShowModal();
    return true;
}
