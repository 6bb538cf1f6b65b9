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

}  // namespace

QString Run(TADOConnection *conn, const TillSession &env, const Query &q, StatisticsSets *sets) {
    const QString range = QStringLiteral(" where rqs>=:first and rqs<=:last");
    const QVariantMap pc{{QStringLiteral("pc"), env.TillName.trimmed()}};

    // bills, optionally of one payment method, and their total
    const QString filter = analysis::MethodFilter(q.method, QStringLiteral("m"));
    QVariantMap method;
    if (!filter.isEmpty()) method.insert(QStringLiteral("m"), q.method);
    // The long lists (bills, ranking, purchases and their summary) read the
    // columns their grids show: 60 days of a supermarket are 120,000 bills
    // and 30,000 products, and every column of each would take seconds.
    // The bills in closing order, read a page at a time as the grid
    // scrolls, and their total added up by the database in ten-thousandths,
    // the column's scale.
    QString total;
    {
        TADODataSet *bills = sets->Set(29);
        SetRange(conn, bills, QStringLiteral("select ") + kBillFields.join(QLatin1Char(',')) + QStringLiteral(" from yy") + range + filter,
                 q, method);
        bills->OpenPaged({QStringLiteral("jzsj"), QStringLiteral("dh")});
        TADOQuery sum(conn);
        OpenRange(conn, &sum, QStringLiteral("select (sum(ssje)*10000)::bigint from yy") + range + filter, q, method);
        if (!sum.Value(0, 0).isNull())
            total = QStringLiteral("销售总金额：") + FloatToStr(double(sum.Value(0, 0).toLongLong()) / 10000) + QStringLiteral("元");
    }
    sets->Set(30)->Close();

    // this till's range ranking from the settled lines
    report::BuildSalesRankingRangeFromLines(conn, env, q.first, q.last);
    OpenRange(conn, sets->Set(31),
              QStringLiteral("select mc,sl,je,bm from xspxlj where pcname=:pc and rqs1>=:first and rqs2<=:last order by sl desc, mc asc"), q, pc);

    // the chart rows of this till
    report::BuildChartData(conn, env, q.first, q.last);
    OpenRange(conn, sets->Set(32), QStringLiteral("select * from tchart1 where pcname=:pc and rqs1>=:first and rqs2<=:last order by id asc"),
              q, pc);

    // purchases and this till's summary of them
    OpenRange(conn, sets->Set(33), QStringLiteral("select sj,tm,mc,rks,rkdj,rke,czr,bz from kRh") + range + QStringLiteral(" order by sj asc"), q);
    report::BuildPurchaseSummary(conn, env, q.first, q.last);
    OpenRange(conn, sets->Set(34), QStringLiteral("select tm,mc,rks,rke from kRhlj where pcname=:pc and rqs1>=:first and rqs2<=:last order by tm asc"),
              q, pc);

    // returns to suppliers, stocktakes, write-offs
    OpenRange(conn, sets->Set(35), QStringLiteral("select * from kTh") + range + QStringLiteral(" order by sj asc"), q);
    OpenRange(conn, sets->Set(46), QStringLiteral("select * from kPd") + range + QStringLiteral(" order by sj asc"), q);
    OpenRange(conn, sets->Set(44), QStringLiteral("select * from kcl") + range + QStringLiteral(" order by sj asc"), q);

    // member movements, optionally of one card
    const QString card = q.card.trimmed();
    QVariantMap cardParam;
    if (!card.isEmpty()) cardParam.insert(QStringLiteral("kh"), card);
    for (const auto &[n, kind] : {std::pair{37, QStringLiteral("消费")}, std::pair{38, QStringLiteral("充值")}}) {
        QVariantMap p = cardParam;
        p.insert(QStringLiteral("xz"), kind);
        OpenRange(conn, sets->Set(n),
                  QStringLiteral("select * from hykjl where xz=:xz and rqs>=:first and rqs<=:last") +
                      (card.isEmpty() ? QString() : QStringLiteral(" and kh=:kh")) + QStringLiteral(" order by sj asc"),
                  q, p);
    }
    OpenRange(conn, sets->Set(39),
              QStringLiteral("select a.*,b.name from jfdhjl a,hyk b where a.rqs>=:first and a.rqs<=:last and a.kh=b.kh") +
                  (card.isEmpty() ? QString() : QStringLiteral(" and a.kh=:kh")) + QStringLiteral(" order by a.sj asc"),
              q, cardParam);

    // shift records and gateway payments
    OpenRange(conn, sets->Set(40), QStringLiteral("select * from syqjjl") + range + QStringLiteral(" order by qjsj1 asc"), q);
    for (const auto &[n, kind] : {std::pair{41, QStringLiteral("微信")}, std::pair{42, QStringLiteral("支付宝")}})
        OpenRange(conn, sets->Set(n), QStringLiteral("select * from paylist where payxz=:xz and rqs>=:first and rqs<=:last order by sj asc"), q,
                  {{QStringLiteral("xz"), kind}});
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
