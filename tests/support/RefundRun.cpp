#include "support/RefundRun.h"

#include "data/DataModules.h"
#include "platform/ado/Ado.h"

namespace refundrun {

refund::RefundDone Refund(const Run &run, double *total, QString *checkMessage) {
    const refund::BillStamp stamp = refund::ChooseBill(run.dh);
    for (auto it = run.lines.begin(); it != run.lines.end(); ++it) {
        refund::ToggleTick(it.key(), run.dh);
        refund::StoreQuantity(it.key(), run.dh, it.value());
    }
    const double t = refund::CalcRefundAmounts(dm->conn, run.dh);
    if (total) *total = t;
    const refund::Layout layout = refund::ReadLayout(run.dh);
    refund::MoneyInput in;
    in.twoLegs = layout.twoLegs;
    in.m1 = layout.twoLegs ? layout.zfs1 : layout.method;
    in.m2 = layout.zfs2;
    in.p1 = layout.zfm1;
    in.p2 = layout.zfm2;
    in.r1 = run.r1;
    in.r2 = run.r2;
    in.cashBox = run.cashBox;
    const refund::MoneyOutcome out = refund::CheckMoney(in, t, [&](const QString &) { return run.answerYes; });
    if (checkMessage) *checkMessage = out.message;
    if (!out.ok) return {};
    refund::RefundRequest req;
    req.stamp = stamp;
    req.t = t;
    req.money = in;
    req.checked = out;
    req.tkfs = layout.methods.value(0);
    req.picked = refund::PickedLines(run.dh);
    req.stockBack = run.stockBack;
    if (run.beforeWrite) run.beforeWrite();
    return refund::WriteRefund(req);
}

QString LineId(const QString &dh, const QString &sx) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select id from cp where dh=:dh and sx=:sx"));
    q.Param(QStringLiteral("dh"), dh);
    q.Param(QStringLiteral("sx"), sx);
    q.Open();
    return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
}

}  // namespace refundrun
