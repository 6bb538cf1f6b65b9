// A store offline for 72 hours: 50,000 changes waiting in its queue (its
// bills and their lines, a few rows that cannot be replayed, a few bills
// queued twice), replayed into the internet database by the sync service in
// one run. Prints the rows replayed, set aside with their error, left
// waiting, and the rows that arrived twice, with the time.
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/TestDb.h"
#include "sync/DataUp.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

namespace {

// Reads a single count: the first column of the first row, as an int. It suits the count(*)
// queries below, since an ungrouped count(*) yields one row even when nothing matches.
int On(TADOConnection *c, const QString &sql) {
    TADOQuery q(c);
    q.SetSQL(sql);
    q.Open();
    return q.Value(0, 0).toInt();
}

}  // namespace

// Builds the whole backlog with SQL before the timed loop, lets the service replay it once, then
// judges the result by counting rows in both databases rather than trusting the service's own
// totals alone.
static void BM_OfflineCatchUp(benchmark::State &state) {
    const int changes = int(state.range(0));
    const int doubled = 5, bad = changes / 10000;
    // A bill takes two queue rows, one for yy and one for cp, and the doubled bills add one row
    // each. For 50,000 changes this gives (50000 - 5) / 2 = 24,997 bills, so 2 * 24,997 + 5 =
    // 49,999 rows are queued, one short of the argument because of the integer division.
    const int bills = (changes - doubled) / 2;
    const QString localDb = testdb::CreateDatabase(), inetDb = testdb::CreateDatabase(true);
    testdb::OpenAsTill(localDb);
    dmi->connOS->ConnectionString = testdb::ConnectionString(inetDb);
    dmi->connOS->Open();
    inetdb::CreateTables(dmi->connOS);
    TADOConnection *local = dm->conn;
    // Empties the queue so that the counts below cover only rows queued here. The bill insert
    // spreads the bills over three dates by g/:d, with :d = (24,997 + 2) / 3 = 8,333: g = 8333
    // becomes bill 202612100000 and the last, g = 24996, falls on 2026-12-11. The running number
    // has four digits, so a day can hold at most 10,000 bills before lpad cuts numbers and they
    // repeat.
    local->Execute(QStringLiteral("delete from DataUpload"));
    // the bills of three days, three lines each, queued as a sale queues them (the bill, its lines)
    local->Execute(
        QStringLiteral("insert into yy (dh,rqs,jzsj,pcname,zdje,ssje,zfs1,zfm1,zsl,fdid,zdzt) "
                       "select to_char(date '2026-12-09' + g/:d, 'YYYYMMDD')||lpad((g%:d)::text,4,'0'), "
                       "to_char(date '2026-12-09' + g/:d, 'YYYYMMDD'), "
                       "timestamp '2026-12-09 00:00' + g * (interval '72 hours' / :b), 'POS1', 30, 30, '现金', 30, 3, "
                       "'900001', '完成' from generate_series(0,:b - 1) g"),
        {{QStringLiteral("b"), bills}, {QStringLiteral("d"), (bills + 2) / 3}});
    // Three lines of 10 each add up to the bill's total of 30. The id is the bill number with the
    // line number behind it, so it is unique per line, which the check for doubled lines relies
    // on.
    local->Execute(
        QStringLiteral("insert into cp (id,dh,rqs,sx,bh,mc,dw,sl,fs,jg,qr,fdid,sj) "
                       "select y.dh||'-'||k, y.dh, y.rqs, '0'||k, '80000'||k, '商品'||k, '份', 1, 1, 10, "
                       "'已落单', '900001', y.jzsj from yy y, generate_series(1,3) k"));
    // The cp row is stamped one millisecond after the yy row of the same bill, so in time order a
    // bill comes before its lines.
    local->Execute(QStringLiteral(
        "insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
        "select t, '添加', '', y.dh, '', y.rqs, 'POS1', y.jzsj + (case t when 'yy' then 0 else 1 end) * interval '1 millisecond', "
        "'未上传' from yy y, unnest(array['yy','cp']) t"));
    // bills queued twice
    local->Execute(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
                                  "select 'yy','添加','',dh,'',rqs,'POS1',jzsj + interval '1 hour','未上传' "
                                  "from yy order by dh limit :n"),
                   {{QStringLiteral("n"), doubled}});
    // rows that cannot be replayed, spread through the queue
    local->Execute(QStringLiteral("update DataUpload set TableName='hykczgz', bh='二十' where id in "
                                  "(select id from DataUpload where TableName='cp' order by id offset 7 limit :n)"),
                   {{QStringLiteral("n"), bad}});
    // Counted from the table and not taken from the argument, because of the rounding above.
    // Spoiling some cp rows changes them in place, so it does not alter this number.
    const int queued = On(local, QStringLiteral("select count(*) from DataUpload where qr='未上传'"));
    Session().SyncMode = 1;
    Session().InternetOk = true;
    qputenv("QUILLA_ONLINE", "1");
    dataUp.get();
    // The result and the time are kept outside the loop because the report below needs them. They
    // hold the last iteration's values, which is enough for a single iteration.
    ReplayResult r;
    qint64 ms = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        r = dataUp->SyncWithInternetAndWait(0, 0);
        ms = t.elapsed();
    }
    // The counts below must see the finished state, so the service has to be idle before they are
    // read.
    dataUp->WaitIdle();
    TADOConnection *inet = dmi->connOS;
    // A row counts as set aside only if it is marked '上传失败' and has an entry in sccw under its id.
    // A failed row without a recorded error shows up neither here nor among the waiting ones.
    const int aside =
        On(local, QStringLiteral("select count(*) from DataUpload d join sccw e on e.id=d.id where d.qr='上传失败'"));
    const int waiting = On(local, QStringLiteral("select count(*) from DataUpload where qr='未上传'"));
    // Counts keys that occur more than once, bills by store and number and lines by store and id.
    // A bill that arrived three times still adds one. The bills queued twice are what puts this to
    // the test.
    const int twice =
        On(inet, QStringLiteral("select count(*) from (select 1 from yy group by fdid,dh having count(*)>1) x")) +
        On(inet, QStringLiteral("select count(*) from (select 1 from cp group by fdid,id having count(*)>1) x"));
    const int bills2 = On(inet, QStringLiteral("select count(*) from yy where fdid='900001'"));
    const int lines2 = On(inet, QStringLiteral("select count(*) from cp where fdid='900001'"));
    std::cout << "[ offline catch-up ] " << queued << " changes queued: " << r.successes << " replayed, " << aside
              << " set aside with their error, " << waiting << " left waiting, " << twice << " rows doubled; " << bills2
              << " of " << bills << " bills and " << lines2 << " lines on the internet database; " << ms << " ms\n";
    state.counters["changes"] = queued;
    state.counters["replayed"] = r.successes;
    state.counters["set_aside"] = aside;
    state.counters["left_waiting"] = waiting;
    state.counters["doubled"] = twice;
    // The rate is based on the rows queued, including those set aside. The floor of 1 ms avoids a
    // division by zero on a very short run.
    state.counters["changes_per_s"] = queued * 1000.0 / std::max<qint64>(1, ms);
    // The variable belongs to the whole process, so it is taken back before another benchmark can
    // see it.
    qunsetenv("QUILLA_ONLINE");
    // Both connections are closed before the drops, since PostgreSQL by default refuses to drop a
    // database that still has sessions.
    dmi->connOS->Close();
    dm->conn->Close();
    testdb::DropDatabase(localDb);
    testdb::DropDatabase(inetDb);
}
// One iteration only: the queue is filled once before the loop and the replay uses it up, so a
// second pass would measure a nearly empty queue.
BENCHMARK(BM_OfflineCatchUp)->Arg(50000)->Unit(benchmark::kSecond)->Iterations(1);
