#include "backoffice/ConsoleStatisticsStore.h"

#include "platform/ado/Ado.h"
#include "reports/RangeAnalysis.h"
#include "reports/ReportSql.h"
#include "reports/SalesRanking.h"
#include "reports/AnalysisCentre.h"
#include "shared/NumFmt.h"

namespace consolestats {

StatisticsSets::StatisticsSets(TADOConnection *conn, QObject *parent) : QObject(parent) {
    for (int n : {29, 30, 31, 32, 33, 34, 35, 37, 38, 39, 40, 41, 42, 44, 46})
        m_sets.insert(n, new TADODataSet(conn, QString(), this, QStringLiteral("ADODataSet%1").arg(n)));
}

void StatisticsSets::SetConnection(TADOConnection *conn) {
    for (TADODataSet *ds : std::as_const(m_sets)) ds->SetConnection(conn);
}

const QStringList kBillFields = {QStringLiteral("dh"),  QStringLiteral("jzsj"), QStringLiteral("ssje"),
                                 QStringLiteral("hyk"), QStringLiteral("zfxs"), QStringLiteral("skr")};

bool StartAfterEnd(const Query &q) { return q.first > q.last; }

namespace {

// Sets `ds` to `sql` with the range bound as :first and :last, and more values.
void SetRange(TADOConnection *conn, TADOQuery *ds, const QString &sql, const Query &q, const QVariantMap &more = {}) {
    ds->Close();
    ds->SetConnection(conn);
    ds->SetSQL(sql);
    ds->Param(QStringLiteral("first"), q.first);
    ds->Param(QStringLiteral("last"), q.last);
    for (auto it = more.begin(); it != more.end(); ++it) ds->Param(it.key(), it.value());
}

void OpenRange(TADOConnection *conn, TADOQuery *ds, const QString &sql, const Query &q, const QVariantMap &more = {}) {
    SetRange(conn, ds, sql, q, more);
    ds->Open();
}

// Opens the list `sql` a page at a time in the order of `keys`. Most of the
// lists come from tables without a key: their column row_key, the row's
// place in the table (ctid), is the last key, breaking ties and telling rows
// apart across pages (a row updated between two pages moves, and may show
// twice until the next count).
void OpenList(TADOConnection *conn, TADOQuery *ds, const QString &sql, const Query &q, const QStringList &keys,
              const QVariantMap &more = {}) {
    SetRange(conn, ds, sql, q, more);
    ds->OpenPaged(keys);
}

QStringList ByTime(const char *time = "sj") { return {QString::fromLatin1(time), QStringLiteral("row_key")}; }

// The bills of the query, optionally of one payment method: the filter and
// its parameter.
QString BillFilter(const Query &q, QVariantMap *method) {
    const QString filter = analysis::MethodFilter(q.method, QStringLiteral("m"));
    if (!filter.isEmpty()) method->insert(QStringLiteral("m"), q.method);
    return filter;
}

const QString kRange = QStringLiteral(" where rqs>=:first and rqs<=:last");

}  // namespace

QString Total(TADOConnection *conn, const Query &q) {
    // added up by the database in ten-thousandths, the column's scale
    QVariantMap method;
    const QString filter = BillFilter(q, &method);
    TADOQuery sum(conn);
    OpenRange(conn, &sum, QStringLiteral("select (sum(ssje)*10000)::bigint from yy") + kRange + filter, q, method);
    if (sum.Value(0, 0).isNull()) return QString();
    return QStringLiteral("销售总金额：") + FloatToStr(double(sum.Value(0, 0).toLongLong()) / 10000) + QStringLiteral("元");
}

void Open(TADOConnection *conn, const TillSession &env, const Query &q, Part part, StatisticsSets *sets) {
    const QVariantMap pc{{QStringLiteral("pc"), env.TillName.trimmed()}};
    // The lists are read a page at a time as their grids scroll; the long
    // ones (bills, ranking, purchases and their summary) read only the
    // columns their grids show: 60 days of a supermarket are 120,000 bills
    // and 30,000 products.
    switch (part) {
    case Part::Bills: {
        // in closing order
        QVariantMap method;
        const QString filter = BillFilter(q, &method);
        OpenList(conn, sets->Set(29), QStringLiteral("select ") + kBillFields.join(QLatin1Char(',')) + QStringLiteral(" from yy") + kRange + filter,
                 q, {QStringLiteral("jzsj"), QStringLiteral("dh")}, method);
        sets->Set(30)->Close();
        return;
    }
    case Part::Ranking:
        // this till's range ranking from the settled lines, most sold first
        report::BuildSalesRankingRangeFromLines(conn, env, q.first, q.last);
        OpenList(conn, sets->Set(31),
                 QStringLiteral("select mc,sl,je,bm,-sl as sold_key,ctid as row_key from xspxlj where pcname=:pc and rqs1>=:first and rqs2<=:last"),
                 q, {QStringLiteral("sold_key"), QStringLiteral("mc"), QStringLiteral("row_key")}, pc);
        return;
    case Part::Chart:
        report::BuildChartData(conn, env, q.first, q.last);
        OpenRange(conn, sets->Set(32),
                  QStringLiteral("select * from tchart1 where pcname=:pc and rqs1>=:first and rqs2<=:last order by id asc"), q, pc);
        return;
    case Part::Stock:
        // purchases and this till's summary of them; returns to suppliers,
        // stocktakes, write-offs
        // each purchase with its state, the summary with the pending part apart
        OpenList(conn, sets->Set(33), QStringLiteral("select ") + report::PurchaseListColumns() + QStringLiteral(",ctid as row_key from kRh") + kRange,
                 q, ByTime());
        report::BuildPurchaseSummary(conn, env, q.first, q.last);
        OpenList(conn, sets->Set(34),
                 QStringLiteral("select tm,mc,rks,rke,wrks,wrke,ctid as row_key from kRhlj where pcname=:pc and rqs1>=:first and rqs2<=:last"), q,
                 ByTime("tm"), pc);
        // each count with the book stock and the direction of its difference
        OpenList(conn, sets->Set(46), QStringLiteral("select ") + report::StocktakeListColumns() + QStringLiteral(",ctid as row_key from kPd") + kRange,
                 q, ByTime());
        for (const auto &[n, table] : {std::pair{35, "kTh"}, std::pair{44, "kcl"}})
            OpenList(conn, sets->Set(n), QStringLiteral("select *,ctid as row_key from ") + QString::fromLatin1(table) + kRange, q, ByTime());
        return;
    case Part::Members: {
        // optionally of one card
        const QString card = q.card.trimmed();
        QVariantMap cardParam;
        if (!card.isEmpty()) cardParam.insert(QStringLiteral("kh"), card);
        for (const auto &[n, kind] : {std::pair{37, QStringLiteral("消费")}, std::pair{38, QStringLiteral("充值")}}) {
            QVariantMap p = cardParam;
            p.insert(QStringLiteral("xz"), kind);
            OpenList(conn, sets->Set(n),
                     QStringLiteral("select *,ctid as row_key from hykjl where xz=:xz and rqs>=:first and rqs<=:last") +
                         (card.isEmpty() ? QString() : QStringLiteral(" and kh=:kh")),
                     q, ByTime(), p);
        }
        OpenList(conn, sets->Set(39),
                 QStringLiteral("select a.*,b.name,a.ctid as row_key from jfdhjl a,hyk b where a.rqs>=:first and a.rqs<=:last and a.kh=b.kh") +
                     (card.isEmpty() ? QString() : QStringLiteral(" and a.kh=:kh")),
                 q, ByTime(), cardParam);
        return;
    }
    case Part::Shifts:
        OpenList(conn, sets->Set(40), QStringLiteral("select *,ctid as row_key from syqjjl") + kRange, q, ByTime("qjsj1"));
        return;
    case Part::Payments:
        for (const auto &[n, kind] : {std::pair{41, QStringLiteral("微信")}, std::pair{42, QStringLiteral("支付宝")}})
            OpenList(conn, sets->Set(n), QStringLiteral("select * from paylist where payxz=:xz and rqs>=:first and rqs<=:last"), q,
                     {QStringLiteral("sj"), QStringLiteral("paydh")}, {{QStringLiteral("xz"), kind}});
        return;
    }
}

QString Run(TADOConnection *conn, const TillSession &env, const Query &q, StatisticsSets *sets) {
    const QString total = Total(conn, q);
    for (Part part : kParts) Open(conn, env, q, part, sets);
    return total;
}

void OpenBillLines(TADOQuery *lines, const QString &dh) {
    if (dh.trimmed().isEmpty()) return;
    lines->Close();
    lines->SetSQL(QStringLiteral("select * from cp where dh=:dh order by sx asc"));
    lines->Param(QStringLiteral("dh"), dh.trimmed());
    lines->Open();
}

bool CardExists(const TillSession &env, const QString &card) { return analysis::CardExists(env, card); }

QString ExportName(const TillSession &env, const QString &title) {
    return env.BrandName.trimmed() + env.StoreName.trimmed() + QStringLiteral(" ") + title;
}

}  // namespace consolestats
