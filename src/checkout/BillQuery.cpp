/*
 * Builds and runs the parameterised queries on `yy` (one row per bill) and `cp` (the lines of a
 * bill) behind the bill list, its two searches and the receipt reprint. The list functions share
 * one helper that adds an optional filter to the date condition and leaves the caller's dataset
 * open on the result. The single-bill lookups use a local query on `dm->conn`, so they leave the
 * list alone. The text checks return an empty string when the input may be used.
 */
#include "checkout/BillQuery.h"

#include <QVariantMap>

#include "data/DataModules.h"
#include "platform/ado/Ado.h"

namespace billquery {

QString RangeStart(const QString &range, const QString &businessDate, const QDate &today) {
    // With today at 2024-03-09 this gives "20240301". Any range text other than `kEightDays` falls
    // through to the business date.
    if (range == kEightDays) return today.addDays(-8).toString(QStringLiteral("yyyyMMdd"));
    return businessDate.trimmed();
}

namespace {
// `filter` is either empty or a condition ending in "and ", because the date condition is appended
// straight after it. Each name in `params` must appear in `filter` as a `:name` placeholder; `rqs`
// is bound here.
void OpenFrom(TADOQuery &ds, const QString &filter, const QVariantMap &params, const QString &start) {
    ds.Close();
    ds.SetSQL(QStringLiteral("select * from yy where ") + filter + QStringLiteral("rqs>=:rqs order by jzsj DESC, dh DESC"));
    for (auto it = params.cbegin(); it != params.cend(); ++it) ds.Param(it.key(), it.value());
    ds.Param(QStringLiteral("rqs"), start.trimmed());
    ds.Open();
}
}  // namespace

void OpenBills(TADOQuery &ds, const QString &start) { OpenFrom(ds, QString(), {}, start); }

QString TableNamePattern(const QString &typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return QString();
    // Only ASCII digits get through, so nothing typed can act as an operator in the regular
    // expression built below.
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
    // The last digit is kept, so "00" becomes "0" and not an empty number.
    QString number = t;
    while (number.size() > 1 && number.startsWith(QLatin1Char('0'))) number.remove(0, 1);
    // Typing "02" gives `^0*2[^0-9]*$`, which matches "2", "02" and "2号台" but not "12号台" or "21".
    return QStringLiteral("^0*") + number + QStringLiteral("[^0-9]*$");
}

void OpenBillsOfTable(TADOQuery &ds, const QString &table, const QString &start) {
    const QString t = table.trimmed();
    const QString pattern = TableNamePattern(t);
    // Text that is not a plain number, such as "2号台", has no pattern and must equal the table name
    // exactly.
    if (pattern.isEmpty()) {
        OpenFrom(ds, QStringLiteral("th=:v and "), {{QStringLiteral("v"), t}}, start);
        return;
    }
    OpenFrom(ds, QStringLiteral("(th=:v or th ~ :pattern) and "), {{QStringLiteral("v"), t}, {QStringLiteral("pattern"), pattern}},
             start);
}

void OpenBillsOfServing(TADOQuery &ds, const QString &serving, const QString &start) {
    OpenFrom(ds, QStringLiteral("scbh=:v and "), {{QStringLiteral("v"), serving.trimmed()}}, start);
}

QString ServingProblem(const QString &typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return QStringLiteral("请输入送餐编号查询");
    if (t.size() != 3) return QStringLiteral("送餐编号必须3位数字组成，请重新输入");
    return QString();
}

QString TableProblem(const QString &typed) {
    return typed.trimmed().isEmpty() ? QStringLiteral("请输入台号查询") : QString();
}

void OpenLines(TADOQuery &ds, const QString &dh) {
    ds.Close();
    ds.SetSQL(QStringLiteral("select * from cp where dh=:dh order by sx ASC"));
    ds.Param(QStringLiteral("dh"), dh.trimmed());
    ds.Open();
}

QString LatestBill(const QString &till, const QString &businessDate) {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select dh from yy where pcname=:pcname and rqs=:rqs order by dh DESC limit 1"));
    q.Param(QStringLiteral("pcname"), till.trimmed());
    q.Param(QStringLiteral("rqs"), businessDate.trimmed());
    q.Open();
    return q.IsEmpty() ? QString() : q["dh"].AsString().trimmed();
}

QString ReprintProblem(const QString &typed) {
    if (typed.isEmpty()) return QStringLiteral("请输入单号");
    if (typed.size() != 12) return QStringLiteral("单号必须为12位数字");
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select 1 from yy where dh=:dh"));
    q.Param(QStringLiteral("dh"), typed.trimmed());
    q.Open();
    return q.IsEmpty() ? QStringLiteral("没有找到该单号，请重新输入") : QString();
}

SaleInfo ReprintSale(const QString &dh) {
    SaleInfo s;
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select xsfs,yxmjje from yy where dh=:dh"));
    q.Param(QStringLiteral("dh"), dh.trimmed());
    q.Open();
    // An unknown bill yields a `SaleInfo` as default-constructed, with no error reported.
    if (q.IsEmpty()) return s;
    s.saleKind = q["xsfs"].AsString().trimmed();
    s.reduction = q["yxmjje"].AsFloat();
    return s;
}

}  // namespace billquery
