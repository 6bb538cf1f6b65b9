/*
 * Checks whether a payment can be accepted, and handles the stock and upload work of a bill. The
 * checks return an empty string when nothing is wrong, or a message for the cashier that names the
 * first problem found. Stock is read by one function and reduced by another, both limited to the
 * till name and business date held in the session. Upload queueing comes in two forms, which
 * differ in how they report failure.
 */
#include "checkout/Confirm.h"
#include "data/OpenOrderFilter.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"

namespace confirm {
namespace {

const QString kCash = QStringLiteral("现金");

// Blank or unreadable text counts as 0, so an amount left empty is treated as nothing received.
double Num(const QString &t) { return StrToFloatDef(t.trimmed(), 0); }

QString TooMuch(const QString &method) { return method + QStringLiteral("收到的金额不能大于总金额！"); }

}  // namespace

// Methods that may take more than the amount due; the match is exact after trimming.
bool IsExemptMethod(const QString &method) {
    const QString m = method.trimmed();
    return m == kCash || m == QStringLiteral("现金卷") || m == QStringLiteral("优惠卷");
}

// Amounts are compared as whole hundredths, so binary fractions cannot tip an equality. The order
// of the tests decides which message appears when several apply. With 100 due and a split of 60
// and 30, 9000 is below 10000 and the message quotes 90.
QString AmountProblem(const PayEntry &p) {
    const qint64 due = fen::Of(Num(p.due));
    const qint64 a1 = fen::Of(Num(p.amount1));
    // A leftover second amount must not count when one method pays.
    const qint64 a2 = p.single ? 0 : fen::Of(Num(p.amount2));
    if (due < 0) return QStringLiteral("账单总额必须大于零，请查实！");
    if (p.single && due > a1) return p.method1.trimmed() + QStringLiteral("收到的金额不够，请查实！");
    if (!p.single && due > a1 + a2)
        return QStringLiteral("组合支付收到的总金额：") + FloatToStr(static_cast<double>(a1 + a2) / 100.0) +
               QStringLiteral("元不够支付，请修改！");
    // Cash in either position permits change; without it, change above zero is refused.
    const bool cashChosen = p.payMethod1.trimmed() == kCash || p.payMethod2.trimmed() == kCash;
    if (!cashChosen && !p.change.trimmed().isEmpty() && fen::Of(Num(p.change)) > 0)
        return QStringLiteral("没有收到现金，所以不能有找零的金额！");
    if (p.single) {
        if (!IsExemptMethod(p.method1) && a1 > due) return TooMuch(p.method1.trimmed());
    } else {
        if (!IsExemptMethod(p.method1) && a1 > due) return TooMuch(p.method1.trimmed());
        // In second position only cash may exceed the amount due; the vouchers exempt in first
        // position are not exempt here.
        if (p.method2.trimmed() != kCash && a2 > due) return TooMuch(p.method2.trimmed());
    }
    return QString();
}

// The check is skipped only when the service mode is "中餐模式" and the order flow is blank.
bool StockCheckApplies() {
    return Session().ServiceMode.trimmed() != QStringLiteral("中餐模式") || !Session().OrderFlow.trimmed().isEmpty();
}

// Reads without changing stock and stops at the first short line in sx order. Selling exactly what
// is left passes: 5 against 5 is accepted, 6 is not.
QString StockProblem(TADOConnection *conn) {
    // The open lines of tracked, stock-limited products with their stock, in one read.
    TADOQuery lines(conn);
    lines.SetSQL(QStringLiteral("select c.mc,c.dw,c.sl,z.kc from cp c join zcp z on z.bh=trim(c.bh) and z.kms=1 and z.jxc=1 "
                                "where %1 order by c.sx ASC")
                     .arg(openorder::FilterOn(QStringLiteral("c"))));
    lines.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    lines.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    lines.Open();
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const double kc = lines["kc"].AsFloat();
        const double sl = lines["sl"].AsFloat();
        if (sl > kc) {
            const QString dw = lines["dw"].AsString().trimmed();
            return lines["mc"].AsString().trimmed() + QStringLiteral("的现在库存只有") + FloatToStr(kc) + dw +
                   QStringLiteral(";不够销售") + FloatToStr(sl) + dw + QStringLiteral("\r\n") +
                   QStringLiteral("请修改后重新结账。");
        }
    }
    return QString();
}

QString SoldOutText(const QString &name) {
    return QStringLiteral("沽清提示：<") + name.trimmed() + QStringLiteral(">已经沽清，请翻牌停止销售。");
}

StockResult DeductStock(TADOConnection *conn, const QString &dh) {
    StockResult r;
    const bool promptSoldOut = ReadSettingsRow(conn, {QStringLiteral("kcts")})["kcts"].AsBoolean();
    // Relative to the stock as it is now, so sales of other tills are kept.
    // The bill's lines are found by its number and only then checked for
    // this till and date: the server's statistics do not know today's lines
    // yet and would otherwise read all of them by the date.
    TADOQuery u(conn);
    // Lines are summed per product first, because an UPDATE joined to several rows for one target
    // applies only one of them. Two lines of 2 and 3 thus take 5 off together. "offset 0" keeps
    // the planner from merging the inner select, so dh is filtered first. A null stock counts as
    // 0, and the returned kc is the value after deduction.
    u.SetSQL(QStringLiteral(
        "with sold as (select trim(bh) as bh,sum(sl) as sl,min(sx) as sx,(array_agg(trim(mc) order by sx))[1] as mc "
        "from (select * from cp where dh=:dh offset 0) c where pcname=:pcname and rqs=:rqs group by trim(bh)) "
        "update zcp z set kc=coalesce(z.kc,0)-sold.sl from sold where z.bh=sold.bh and z.jxc=1 "
        "returning z.kc,z.kms,sold.sx,sold.mc"));
    u.Param(QStringLiteral("dh"), dh);
    u.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    u.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    u.Open();
    // The deduction has already run by now; the setting only controls whether sold-out names are
    // reported.
    if (!promptSoldOut) return r;
    QList<QPair<QString, QString>> out;  // line order, name
    for (u.First(); !u.Eof(); u.Next())
        if (fen::LessEq(u["kc"].AsFloat(), 0) && u["kms"].AsBoolean()) out.append({u["sx"].AsString(), u["mc"].AsString()});
    // RETURNING guarantees no row order, so the names are sorted by their line key.
    std::sort(out.begin(), out.end());
    for (const auto &o : out) r.soldOut << o.second;
    return r;
}

// Queues all three tables in one call on the caller's connection and throws on failure, so the
// caller cannot carry on unaware.
void QueueBill(TADOConnection *conn, const QString &dh) {
    if (!dataqueue::InsertForTables(conn, Session().TillName, {QStringLiteral("yy"), QStringLiteral("cp"), QStringLiteral("cpzfsm")},
                                    QStringLiteral("添加"), dh, QString(), qclock::Now()))
        throw EDatabaseError(QStringLiteral("上传队列yy,cp,cpzfsm"));
}

// Tries each table separately and carries on after a failure, returning one entry per table that
// failed; an empty list means all were queued.
QStringList QueueBill(const QString &dh) {
    QStringList errors;
    dataUp.get();
    for (const char *table : {"yy", "cp", "cpzfsm"})
        if (!dataUp->QueueUpload(QLatin1String(table), QStringLiteral("添加"), dh, QString()))
            errors << QStringLiteral("上传队列") + QLatin1String(table);
    return errors;
}

}  // namespace confirm
