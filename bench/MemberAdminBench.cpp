// Member administration on a busy store: renaming a level held by 50,000 of
// 100,000 cards, renumbering a card on 60 days of supermarket trade, and
// confirming a recharge (bonus, booking and the receipt's document).
#include <benchmark/benchmark.h>

#include "BackOfficeBenchData.h"

#include "backoffice/MemberAdminStore.h"
#include "checkout/RechargeStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "support/TestDb.h"

namespace {

// Builds one member store on first use and runs three benchmarks on it: renaming a level,
// renumbering a card and booking a recharge. The store is shared and never reset, so each
// benchmark works on the data as the one before left it. The first two go back and forth between
// two values, so that a pass has something to change again.
void Run(const QString &sql) { dm->conn->Execute(sql); }

struct MemberStore {
    QString db;
    MemberStore() {
        db = bobench::OpenMemberStore();
        Session().BusinessDate = QStringLiteral("20261212");
        Session().UserName = QStringLiteral("收银员");
        // Even numbers get 黄金卡 and odd ones 钻石卡, which makes 50,000 cards of each level.
        Run(QStringLiteral("insert into hyk (kh,zt,name,cw,jf,jffa,je,hydj,drqs,ppid) "
                           "select lpad(g::text,8,'0'),'正常','会员'||g,'先生',0,1,100,"
                           "case when g%2=0 then '黄金卡' else '钻石卡' end,'20301231','qv01' "
                           "from generate_series(1,100000) g"));
        // 60 days of 800 bills of 10 lines on four tills; one bill a day with a member card
        Run(QStringLiteral(
            "insert into cp (id,sx,dh,rqs,bh,mc,dw,sl,dj,jg,qr,pcname,hyk) "
            "select d||lpad(n::text,4,'0')||lpad(l::text,2,'0'),lpad(l::text,2,'0'),d||lpad(n::text,4,'0'),d,'300001',"
            "'超市商品','个',1,8.65,8.65,'已落单','POS'||(mod(n,4)+1),case when n=1 then lpad((day+1)::text,8,'0') else '' end "
            "from generate_series(0,59) day cross join lateral (select to_char(date '2026-12-12' - 60 + day,'YYYYMMDD') as d) x "
            "cross join generate_series(1,800) n cross join generate_series(1,10) l"));
        Run(QStringLiteral("insert into yy (dh,rqs,hyk) select distinct dh,rqs,hyk from cp where sx='01'"));
        // The 300 recharged below lies between these two rows.
        Insert(QStringLiteral("insert into hykczgz (czje,zsje) values (100,20),(500,150)"));
        Run(QStringLiteral("analyze"));
        prn.get();
    }
    static void Insert(const QString &sql) { Run(sql); }
};

MemberStore &Store() {
    static MemberStore *s = new MemberStore;
    return *s;
}

}  // namespace

static void BM_RenameLevelOfHalfTheCards(benchmark::State &state) {
    Store();
    bool forth = true;
    for (auto _ : state) {
        // The commit belongs to the timed pass, so its cost is part of the figure.
        DbTransaction tx(dm->conn);
        if (forth) memberadmin::RenameLevelCards(QStringLiteral("金卡"), QStringLiteral("黄金卡"));
        else memberadmin::RenameLevelCards(QStringLiteral("黄金卡"), QStringLiteral("金卡"));
        tx.Commit();
        // The next pass swaps the names, since repeating the same rename would find no cards under
        // the old one.
        forth = !forth;
    }
}
BENCHMARK(BM_RenameLevelOfHalfTheCards)->Unit(benchmark::kMillisecond);

static void BM_RenumberACard(benchmark::State &state) {
    Store();
    TADOQuery *ds = dmsz->memberCards;
    QString from = QStringLiteral("00000001"), to = QStringLiteral("90000001");
    for (auto _ : state) {
        // Loading the card and typing in the new number is untimed; only SaveCard is measured.
        state.PauseTiming();
        ds->SetSQL(QStringLiteral("select * from hyk where kh=:kh"));
        ds->Param(QStringLiteral("kh"), from);
        ds->Open();
        ds->Edit();
        ds->FieldByName(QStringLiteral("kh")).SetAsString(to);
        state.ResumeTiming();
        // The record in ds already holds the new number, so the old one has to be passed
        // separately to find the card's trade. Card 00000001 owns the first bill of 2026-10-13
        // with its ten lines.
        memberadmin::SaveCard(ds, from);
        std::swap(from, to);
    }
}
BENCHMARK(BM_RenumberACard)->Unit(benchmark::kMillisecond);

static void BM_RechargeConfirm(benchmark::State &state) {
    Store();
    int i = 0;
    for (auto _ : state) {
        // Moves the clock on by one second per recharge, because the receipt is asked for by
        // booking time, to the second, and till.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(8, 0, 0)).addSecs(i));
        recharge::Request r;
        // 7919 shares no factor with 100000, so all cards get a turn before one repeats: i = 1
        // gives 00007920 and i = 13 gives 00002948.
        r.card = QStringLiteral("%1").arg(1 + (i++ * 7919) % 100000, 8, 10, QLatin1Char('0'));
        r.name = QStringLiteral("会员");
        r.method1 = QStringLiteral("现金");
        r.amount1 = 300;
        r.bonus = recharge::BonusFor(r.amount1);
        r.total = r.amount1 + r.bonus;
        const recharge::Booked b = recharge::Book(r);
        // Needs the time that Book returned, so the receipt can only be built after the booking.
        if (prn->BuildTopUpReceipt(b.sj.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), Session().TillName).IsEmpty())
            state.SkipWithError("no receipt");
    }
}
BENCHMARK(BM_RechargeConfirm)->Unit(benchmark::kMillisecond);
