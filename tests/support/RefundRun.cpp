/*
 * Turns a Run description into a refund request and, as a separate step, writes it, so that a test
 * can look at or disturb the state in between. Request does the ticking, the totals and the money
 * check; Refund builds on it and writes only when that check passed. The remaining helpers
 * translate line numbers (sx) into the cp ids that key Run::lines.
 */
#include "support/RefundRun.h"

#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "shared/NumFmt.h"

namespace refundrun {
namespace {

// The cp id of line `sx` of bill `dh`.
QString LineId(const QString &dh, const QString &sx) {
    // Gives an empty id when the bill has no such line.
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select id from cp where dh=:dh and sx=:sx"));
    q.Param(QStringLiteral("dh"), dh);
    q.Param(QStringLiteral("sx"), sx);
    q.Open();
    return q.IsEmpty() ? QString() : q.Value(0, 0).toString().trimmed();
}

}  // namespace

refund::RefundRequest Request(const Run &run, double *total, QString *checkMessage) {
    refund::RefundRequest req;
    req.stamp = refund::ChooseBill(run.dh);
    for (auto it = run.lines.begin(); it != run.lines.end(); ++it) {
        refund::ToggleTick(it.key(), run.dh);
        refund::StoreQuantity(it.key(), run.dh, it.value());
    }
    req.t = refund::CalcRefundAmounts(dm->conn, run.dh);
    if (total) *total = req.t;
    const refund::Layout layout = refund::ReadLayout(run.dh);
    refund::MoneyInput &in = req.money;
    in.twoLegs = layout.twoLegs;
    in.m1 = layout.twoLegs ? layout.zfs1 : layout.method;
    in.m2 = layout.zfs2;
    in.p1 = layout.zfm1;
    in.p2 = layout.zfm2;
    // The total is known only after CalcRefundAmounts has run, so a caller cannot fill in this
    // text beforehand.
    in.r1 = run.wholeOnFirstLeg ? FloatToStr(req.t) : run.r1;
    in.r2 = run.r2;
    in.cashBox = run.cashBox;
    req.checked = refund::CheckMoney(in, req.t, [&](const QString &) { return run.answerYes; });
    if (checkMessage) *checkMessage = req.checked.message;
    req.tkfs = layout.methods.value(0);
    req.picked = refund::PickedLines(run.dh);
    req.stockBack = run.stockBack;
    return req;
}

refund::RefundDone Refund(const Run &run, double *total, QString *checkMessage) {
    const refund::RefundRequest req = Request(run, total, checkMessage);
    if (!req.checked.ok) return {false, req.checked.message};
    // The request is complete by now, so whatever this hook changes in the database meets a write
    // prepared from the earlier state.
    if (run.beforeWrite) run.beforeWrite();
    return refund::WriteRefund(req);
}

QMap<QString, double> Whole(const QString &dh, const QStringList &sx) {
    QMap<QString, double> lines;
    for (const QString &s : sx) lines.insert(LineId(dh, s), 1);
    return lines;
}

refund::RefundDone GiveBack(const QString &dh, const QMap<QString, double> &quantities, QString *checkMessage) {
    Run run{dh, {}};
    // Whole is used here only to look up the id: its single key is taken and its quantity of 1 is
    // replaced by the caller's.
    for (auto it = quantities.begin(); it != quantities.end(); ++it)
        run.lines.insert(Whole(dh, {it.key()}).firstKey(), it.value());
    run.wholeOnFirstLeg = true;
    return Refund(run, nullptr, checkMessage);
}

QMap<QString, double> FirstLines(const QString &dh, int n) {
    QStringList sx;
    // Pads to two digits, so 1 becomes "01" and 12 stays "12"; an n of 0 gives no lines.
    for (int l = 1; l <= n; ++l) sx << QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0'));
    return Whole(dh, sx);
}

}  // namespace refundrun
