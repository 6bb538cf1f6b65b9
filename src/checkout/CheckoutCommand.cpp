// The checkout command of the order dispatcher ("结账", "买单", "埋单").
#include "checkout/Ujz.h"
#include "foundation/DataModules.h"
#include "foundation/Rights.h"
#include "foundation/Uqt.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "platform/ado/Ado.h"

bool RunCheckoutCommand(const QString &) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select 1 from cp where qr=:qr and pcname=:pcname and rqs=:rqs limit 1"));
    q.Param(QStringLiteral("qr"), QStringLiteral("未落单"));
    q.Param(QStringLiteral("pcname"), qt->TillName.trimmed());
    q.Param(QStringLiteral("rqs"), qt->BusinessDate.trimmed());
    q.Open();
    if (q.IsEmpty()) return true;
    if (!CheckUserRight(qt->UserNo, QStringLiteral("结账"))) return false;
    MergeSameCpLines();
    jz->ShowModal();
    return true;
}
