// The console's store id change on 60 days of a supermarket: 120,000 bills,
// 960,000 bill lines and 30,000 products carry the store id; the save posts
// the identity row and rewrites every table in one transaction.
#include <benchmark/benchmark.h>

#include "backoffice/SettingsStore.h"
#include "platform/Modal.h"
#include "platform/ado/Ado.h"
#include "support/TestDb.h"

namespace {

void SeedSixtyDays(TADOConnection *conn) {
    conn->Execute(QStringLiteral(
        "insert into yy (dh,rqs,jzsj,pcname,zdje,ssje,zdzt,fdid,fd) "
        "select 'S'||lpad(g::text,7,'0'), to_char(date '2026-10-13' + (g/2000), 'YYYYMMDD'), "
        "timestamp '2026-10-13 08:00:00' + g * interval '40 seconds', 'POS'||(g%3+1), 40+(g%50), 40+(g%50), '完成', "
        "'900001', '江南超市' from generate_series(1,120000) g"));
    conn->Execute(QStringLiteral(
        "insert into cp (id,dh,rqs,bh,mc,sl,jg,qr,pcname,fdid,fd) "
        "select 'L'||g, 'S'||lpad(((g-1)/8+1)::text,7,'0'), to_char(date '2026-10-13' + ((g-1)/8/2000), 'YYYYMMDD'), "
        "lpad((g*7%30000)::text,6,'0'), '商品'||(g*7%30000), 1, 5, '已落单', 'POS1', '900001', '江南超市' "
        "from generate_series(1,960000) g"));
    conn->Execute(QStringLiteral(
        "insert into zcp (bh,mc,fdid,fd) select lpad(g::text,6,'0'), '商品'||g, '900001', '江南超市' "
        "from generate_series(1,30000) g"));
    conn->Execute(QStringLiteral("analyze"));
}

void BM_StoreIdRewrite(benchmark::State &state) {
    // Answers every dialog with IDOK, so a prompt during the save cannot leave the run waiting for
    // a user.
    modal::SetHandler([](QDialog *) { return IDOK; });
    const QString db = testdb::CreateDatabase();
    TADOConnection conn(QStringLiteral("bench.storeid"));
    conn.ConnectionString = testdb::ConnectionString(db);
    conn.Open();
    SeedSixtyDays(&conn);
    settings::StoreIdentity a{QStringLiteral("Quilla收银"), QStringLiteral("900001"), QStringLiteral("江南超市"),
                              QStringLiteral("qv01")};
    settings::StoreIdentity b = a;
    b.storeId = QStringLiteral("900002");
    for (auto _ : state) {
        TADODataSet setall(&conn, QStringLiteral("select * from setall where id='1'"));
        TADODataSet copyright(&conn, QStringLiteral("select * from copyright where id='1'"));
        setall.Open();
        copyright.Open();
        // Both datasets are open and in edit state before the new id is set and the save receives
        // them. Opening them is part of the measured time.
        setall.Edit();
        copyright.Edit();
        copyright.FieldByName(QStringLiteral("fdid")).SetAsString(b.storeId);
        const settingsave::ConsoleSaveResult r = settingsave::SaveConsoleSettings(
            &conn, 0, QStringLiteral("POS1"), &setall, &copyright, QStringLiteral("快餐模式"), QStringLiteral("有图片版"), a, b);
        if (!r.error.isEmpty()) state.SkipWithError(qPrintable(r.error));
        // The first pass goes from 900001 to 900002 and the second goes back. Without the swap the
        // second pass would ask for a change that had already been made.
        std::swap(a, b);
    }
    // These figures are typed in, not counted, so they have to follow any change to the row
    // numbers in SeedSixtyDays.
    state.counters["bills"] = 120000;
    state.counters["lines"] = 960000;
    // PostgreSQL refuses to drop a database that still has a connection, so the close has to come
    // first.
    conn.Close();
    testdb::DropDatabase(db);
    modal::SetHandler(nullptr);
}
BENCHMARK(BM_StoreIdRewrite)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
