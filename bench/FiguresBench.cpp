// The figure refresh of the ordering screen on a busy store: 30,000 products
// in the catalogue, an open order of 30 lines with a member card attached,
// combination plans and full-reduction tiers. Each iteration adds one line
// and runs the whole refresh (repricing, discount engine, sums, combination
// saving, labels and the order grid).
#include <benchmark/benchmark.h>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "order/OrderFigures.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"

namespace {

void Exec(const QString &sql, const QVariantMap &params = {}) {
    TADOQuery q(dm->conn);
    q.SetSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.Param(it.key(), it.value());
    q.ExecSQL();
}

// A database of a busy store; returns its name.
QString BusyStore() {
    const QString name = testdb::CreateDatabase();
    CreateDataModules();
    dm->conn->ConnectionString = testdb::ConnectionString(name);
    dm->conn->Open();
    qt.get();
    Session().TillName = QStringLiteral("POS1");
    Session().BusinessDate = QStringLiteral("20261212");
    Session().StoreId = QStringLiteral("900001");
    Session().BrandId = QStringLiteral("qv01");
    Session().ShopMode = QStringLiteral("餐饮模式");
    Session().ServiceMode = QStringLiteral("快餐模式");
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    Session().DisplayPort = QStringLiteral("无顾显屏");

    Exec(QStringLiteral("delete from zcp"));
    // 30,000 products; every third has a member price, every tenth a size list.
    Exec(QStringLiteral(
        "insert into zcp (id,bh,mc,dw,ggfs,jg,jgv,jgd,jgdv,jgx,jgxv,zkfa,bm) "
        "select lpad(n::text,6,'0'), lpad(n::text,6,'0'), '商品'||n, '份', "
        "case when n%10=0 then '大中小' else '常规规格' end, 10+n%50, "
        "case when n%3=0 then 9+n%50 end, 15+n%50, 14+n%50, 8+n%50, 7+n%50, case when n%97=0 then 1 else 0 end, '热菜' "
        "from generate_series(1,30000) n"));
    Exec(QStringLiteral("insert into hykdj (hykdj,zk,ppid) values ('白金卡',8.8,'qv01')"));
    Exec(QStringLiteral("insert into hyk (kh,name,cw,jf,je,hydj,ppid) values ('8001','王五','女士',10,500,'白金卡','qv01')"));
    for (int p = 1; p <= 20; ++p)
        Exec(QStringLiteral("insert into taocandp2 (fa,mca,mcb,tcje,jsje) values (:fa,:a,:b,:je,0)"),
             {{"fa", QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'))},
              {"a", QStringLiteral("商品%1").arg(p * 3)},
              {"b", QStringLiteral("商品%1").arg(p * 7)},
              {"je", 20 + p}});
    Exec(QStringLiteral("update yxsz set mj=1"));
    Session().MemberCardNo = QStringLiteral("8001");
    return name;
}

void AddLine(int n, int product) {
    const QString bh = QStringLiteral("%1").arg(product, 6, 10, QLatin1Char('0'));
    const double price = 10 + product % 50;
    Exec(QStringLiteral("insert into cp (id,sx,bh,mc,mcr,dw,bm,sl,fs,dj,dj2,dj3,jg,jg2,js,dbjs,zk,zke,qr,pcname,rqs,hyj,"
                        "zkxgdj,zkcz,taocan,ggfs,gg,xsfs,sm,zcsc,hyk) values "
                        "(:id,:sx,:bh,:mc,:mc,'份','热菜',1,1,:dj,:dj,:dj,:dj,:dj,0,0,:zk,0,'未落单','POS1','20261212',"
                        "'零售价','未改单价','会员折扣','','常规规格','','堂食','','不送厨','8001')"),
         {{"id", QStringLiteral("bench%1").arg(n)},
          {"sx", QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))},
          {"bh", bh},
          {"mc", QStringLiteral("商品%1").arg(product)},
          {"dj", price},
          {"zk", n % 4 == 0 ? QStringLiteral("9") : QString()}});
}

void BM_RefreshAfterAddingOneLine(benchmark::State &state) {
    const QString db = BusyStore();
    for (int n = 1; n <= 30; ++n) AddLine(n, n * 997 % 30000 + 1);
    RefreshOrderSummary();
    for (auto _ : state) {
        AddLine(31, 21);
        RefreshOrderSummary();
        state.PauseTiming();
        Exec(QStringLiteral("delete from cp where sx='31'"));
        state.ResumeTiming();
    }
    Session().MemberCardNo.clear();
    dm->conn->Close();
    testdb::DropDatabase(db);
}
BENCHMARK(BM_RefreshAfterAddingOneLine)->Unit(benchmark::kMillisecond);

}  // namespace
