// Accepting a paid gateway answer (both uniqueness checks and the success
// row) with 200,000 payment records.
#include <benchmark/benchmark.h>

#include "checkout/PayGateway.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/TestDb.h"

// Each iteration builds the answer text, parses it with ReadReply and hands it to AcceptPaid, so
// the time covers parsing as well as the database work.
static void BM_AcceptPaidAnswer(benchmark::State &state) {
    // The benchmark library may call this function several times while it settles on an iteration
    // count. The static initialiser creates the database and the data modules on the first call
    // only.
    static const QString db = [] {
        const QString name = testdb::CreateDatabase();
        CreateDataModules();
        return name;
    }();
    static bool built = false;
    // Seeding is also done once per process. The seeded order numbers are '1' followed by 22
    // digits, and the analyze gives the planner statistics for the 200,000 rows.
    if (!built) {
        dm->conn->Close();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        dm->conn->Execute(QStringLiteral(
            "insert into paylist (xz,payxz,paybs,rqs,payid,paydh,trade_state,out_trade_no,pay_amount,bill_amount,fdid) "
            "select '消费','微信','成功','20261212','M01','1'||lpad(g::text,22,'0'),'SUCCESS','1'||lpad(g::text,22,'0'),"
            "10,10,'900001' from generate_series(1,200000) g"));
        dm->conn->Execute(QStringLiteral("analyze paylist"));
        built = true;
    }
    Session().StoreId = QStringLiteral("900001");
    qint64 i = 0;
    for (auto _ : state) {
        // The leading '2' keeps these order numbers apart from the seeded ones, which begin with
        // '1'. The answer's total_fee of 1000 is in hundredths and matches the 10 in the request.
        const QString trade = QStringLiteral("2") + QString::number(i++).rightJustified(22, QLatin1Char('0'));
        const paygw::Reply r = paygw::ReadReply(
            QStringLiteral("trade_state=SUCCESS&out_trade_no=") + trade + QStringLiteral("&total_fee=1000&transaction_id=4200") + trade + QStringLiteral("&bank_type=CFT"), true);
        if (paygw::AcceptPaid(dm->conn, {QStringLiteral("消费"), QStringLiteral("微信"), trade, QStringLiteral("10")}, r)
                .verdict != paygw::Acceptance::Accepted)
            state.SkipWithError("not accepted");
    }
}
BENCHMARK(BM_AcceptPaidAnswer)->Unit(benchmark::kMillisecond);
