/*
 * Finds the orders of a business date that are still open and lets the user decide whether the
 * next step goes ahead. GoOnDespiteOpenOrders reads them through OrdersStillOpen, goes on silently
 * when there are none, and otherwise asks with the text from OpenOrdersQuestion. Nothing here
 * changes an order.
 */
#include "reports/OpenOrders.h"

#include <QLoggingCategory>

#include "platform/Modal.h"
#include "platform/ado/Ado.h"

Q_LOGGING_CATEGORY(lcOpenOrders, "quilla.reports.open")

namespace report {

OpenOrders OrdersStillOpen(TADOConnection *conn, const QString &rqs) {
    OpenOrders out;
    TADOQuery q(conn);
    // the dining tables with a held bill or with dishes being ordered, then
    // one row counting the held orders of no dining table
    q.SetSQL(QStringLiteral(
        "select n.th, n.bh, 0 as others from "
        "(select trim(th) as th, min(bh) as bh from th where trim(coalesce(th,''))<>'' group by trim(th)) n "
        "where exists (select 1 from gd where gd.rqs=:rqs and trim(gd.th)=n.th) "
        "or exists (select 1 from cp where cp.rqs=:rqs and cp.qr=:qr and trim(cp.th)=n.th) "
        "union all "
        "select null, null, count(*) from gd where gd.rqs=:rqs and not exists "
        "(select 1 from th t where trim(coalesce(t.th,''))<>'' and trim(t.th)=trim(coalesce(gd.th,''))) "
        "order by 3, 2"));
    q.Param(QStringLiteral("rqs"), rqs.trimmed());
    q.Param(QStringLiteral("qr"), QStringLiteral("未落单"));
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        // The count row is known by its null th, not by its position; it comes back even when the
        // count is 0.
        if (q[QStringLiteral("th")].IsNull())
            out.heldWithoutTable = q[QStringLiteral("others")].AsInteger();
        else
            out.tables << q[QStringLiteral("th")].AsString().trimmed();
    }
    return out;
}

QString OpenOrdersQuestion(const OpenOrders &open, const QString &step) {
    QString text;
    if (!open.tables.isEmpty()) text = QStringLiteral("以下餐台还有未结账的单：") + open.tables.join(QStringLiteral("、"));
    // Two held orders and no tables give "还有2张挂起的账单未结账。"; after a list of tables the sentence
    // starts on a new line with 另有.
    if (open.heldWithoutTable > 0) {
        text += (text.isEmpty() ? QStringLiteral("还有") : QStringLiteral("\r\n另有")) + QString::number(open.heldWithoutTable) +
                QStringLiteral("张挂起的账单未结账。");
    }
    return text + QStringLiteral("\r\n确定继续") + step + QStringLiteral("吗？");
}

bool GoOnDespiteOpenOrders(QWidget *owner, TADOConnection *conn, const QString &rqs, const QString &step) {
    OpenOrders open;
    try {
        open = OrdersStillOpen(conn, rqs);
    } catch (const EDatabaseError &e) {
        // the step itself reads the same database and says what fails
        qCWarning(lcOpenOrders, "open orders of %s not read before %s: %s", qPrintable(rqs), qPrintable(step),
                  qPrintable(e.Message()));
        return true;
    }
    if (!open.Any()) return true;
    // Any result other than IDYES holds the step back.
    return MessageBox(owner, OpenOrdersQuestion(open, step), QStringLiteral("信息"),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

}  // namespace report
