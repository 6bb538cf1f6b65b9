/*
 * Plays a complete refund against the refund store without a window. Ticks and quantities are
 * stored for the bill first, because the amounts and the payment layout are read back by bill
 * number afterwards. The money check then decides whether the request is written or its message
 * returned.
 */
#include "support/RefundLines.h"

#include "data/DataModules.h"

namespace refundlines {

refund::RefundDone Refund(const QString &dh, const QMap<QString, double> &quantities, const QString &r1,
                          const QString &r2) {
    const refund::BillStamp stamp = refund::ChooseBill(dh);
    for (auto it = quantities.begin(); it != quantities.end(); ++it) {
        refund::ToggleTick(it.key(), dh);
        refund::StoreQuantity(it.key(), dh, it.value());
    }
    const double t = refund::CalcRefundAmounts(dm->conn, dh);
    const refund::Layout layout = refund::ReadLayout(dh);
    refund::MoneyInput in;
    in.twoLegs = layout.twoLegs;
    // A bill with a single leg has its method in layout.method; zfs1 counts only when there are
    // two legs.
    in.m1 = layout.twoLegs ? layout.zfs1 : layout.method;
    in.m2 = layout.zfs2;
    in.p1 = layout.zfm1;
    in.p2 = layout.zfm2;
    in.r1 = r1;
    in.r2 = r2;
    const refund::MoneyOutcome out = refund::CheckMoney(in, t, [](const QString &) { return true; });
    if (!out.ok) return {false, out.message};
    refund::RefundRequest req;
    req.stamp = stamp;
    req.t = t;
    req.money = in;
    req.checked = out;
    req.tkfs = layout.methods.value(0);
    req.picked = refund::PickedLines(dh);
    return refund::WriteRefund(req);
}

}  // namespace refundlines
