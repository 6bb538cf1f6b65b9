// Finding a member card by phone number among 100,000 cards.
#include <benchmark/benchmark.h>

#include "checkout/MemberStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/TestDb.h"

// Times one lookup per iteration, each with another phone number that is sure to exist. The
// database is created and filled on the first call only; the statics carry it over when the
// library calls the function again with more iterations.
static void BM_MemberLookupByPhone(benchmark::State &state) {
    static const QString db = [] {
        const QString name = testdb::CreateDatabase();
        CreateDataModules();
        return name;
    }();
    static bool built = false;
    if (!built) {
        dm->conn->Close();
        dm->conn->ConnectionString = testdb::ConnectionString(db);
        dm->conn->Open();
        BindMemberDataSets(false, false);
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        dm->conn->Execute(QStringLiteral(
            "insert into hyk (kh,zt,name,dh1,dh2,jf,jffa,je,drqs,ppid) "
            "select lpad(g::text,8,'0'),'正常','会员'||g,(13800000000+g)::text,'020-'||g,0,1,100,'20301231','qv01' "
            "from generate_series(1,100000) g"));
        dm->conn->Execute(QStringLiteral("analyze hyk"));
        built = true;
    }
    int i = 0;
    for (auto _ : state) {
        // Stays within the seeded numbers 13800000001 to 13800100000; i = 1 asks for 13800007920,
        // card 00007920. The LL is needed because the number doesn't fit in 32 bits.
        const QString phone = QString::number(13800000000LL + 1 + (i++ * 7919) % 100000);
        const members::LookupResult r = members::Lookup(phone, QDate(2026, 12, 12));
        if (r.kind != members::Found::Card) state.SkipWithError("not found");
    }
}
BENCHMARK(BM_MemberLookupByPhone)->Unit(benchmark::kMillisecond);
