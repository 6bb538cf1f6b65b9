// A chain's central database under a day's replay of many stores (run by
// bench/chain-sim, which starts the servers and the worker processes). The
// steps register only when QUILLA_CHAIN_DIR names the run's folder:
//
//   BM_ChainSetup   the internet database on the central server
//                   (QUILLA_CHAIN_CENTRAL: its port), one login per store,
//                   optionally the big tables partitioned by store, and one
//                   local database per worker holding its stores' day
//   BM_ChainWorker  worker QUILLA_CHAIN_WORKER of QUILLA_CHAIN_WORKERS: for
//                   each of its stores, the day's queue (bills queued as a
//                   sale queues them) replayed through the store's own login;
//                   one line per store into worker-K.txt
//
// QUILLA_CHAIN_STORES (1000), QUILLA_CHAIN_CHANGES (changes per store, 2000),
// QUILLA_CHAIN_PARTITIONS (hash partitions of yy, cp and cpzfsm by store; 0:
// none).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <benchmark/benchmark.h>

#include "platform/ado/Ado.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

namespace {

// Unset, non-numeric, zero and negative values all give the fallback.
int EnvInt(const char *name, int fallback) {
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}
QString Dir() { return qEnvironmentVariable("QUILLA_CHAIN_DIR"); }
int Stores() { return EnvInt("QUILLA_CHAIN_STORES", 1000); }
int Workers() { return EnvInt("QUILLA_CHAIN_WORKERS", 50); }
// A bill is queued as three changes, one each for yy, cp and cpzfsm. The default 2000 gives 666
// bills, which is 1998 queued rows.
int Bills() { return EnvInt("QUILLA_CHAIN_CHANGES", 2000) / 3; }
// Store 1 is 800001 and its login store800001. Setup and workers both derive names through these
// functions, so they agree without passing a list between the processes.
QString StoreId(int s) { return QString::number(800000 + s); }
QString Login(int s) { return QStringLiteral("store") + StoreId(s); }
const QString kOwner = QStringLiteral("chain");

// Connection string for the central server on this machine, at the port given in the environment.
// The placeholders are filled in the order password, user, database, port, which differs from the
// parameter order.
QString Central(const QString &user, const QString &password, const QString &db) {
    return QStringLiteral("Provider=SQLOLEDB.1;Password=%1;User ID=%2;Initial Catalog=%3;Data Source=127.0.0.1,%4")
        .arg(password, user, db, qEnvironmentVariable("QUILLA_CHAIN_CENTRAL"));
}

// Replaces the file if it exists. A failure to open it ends the process, since the run's results
// would otherwise be lost.
void WriteFile(const QString &name, const QString &text) {
    QFile f(Dir() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(f.fileName()));
    f.write(text.toUtf8());
}

// The replayed bill tables as hash partitions by store: same columns, keys,
// indexes and row rules.
void Partition(TADOConnection *owner, int parts) {
    // Each table is rebuilt under its own name and its rows are not copied over, so this belongs
    // right after the tables are created, before any store writes to them.
    for (const char *name : {"yy", "cp", "cpzfsm"}) {
        const QString t = QLatin1String(name);
        TADOQuery pk(owner);
        pk.SetSQL(QStringLiteral("select pg_get_constraintdef(oid) from pg_constraint where conrelid=cast(:t as regclass) and contype='p'"));
        pk.Param(QStringLiteral("t"), t);
        pk.Open();
        // The primary key's definition is kept as text because the old table is dropped before the
        // key is added to the new one. It stays empty for a table without a primary key.
        const QString key = pk.IsEmpty() ? QString() : pk.Value(0, 0).toString();
        owner->Execute(QStringLiteral("alter table %1 rename to %1_plain").arg(t));
        // Indexes are left out of the copy, and the key is added separately below. PostgreSQL
        // accepts a primary key on a partitioned table only if it contains the partition column,
        // here fdid.
        owner->Execute(QStringLiteral("create table %1 (like %1_plain including all excluding indexes) partition by hash (fdid)").arg(t));
        // The remainders run from 0 to parts-1, so every hash value has a partition; a row that
        // fitted none would be refused on insert. With 4 parts, yy gets yy_p0 to yy_p3.
        for (int i = 0; i < parts; ++i)
            owner->Execute(QStringLiteral("create table %1_p%2 partition of %1 for values with (modulus %3, remainder %2)")
                               .arg(t)
                               .arg(i)
                               .arg(parts));
        // Index names are unique within a schema, so dropping the old table first frees the names
        // its indexes held.
        owner->Execute(QStringLiteral("drop table %1_plain").arg(t));
        if (!key.isEmpty()) owner->Execute(QStringLiteral("alter table %1 add %2").arg(t, key));
    }
    // the indexes, row rules and rights anew, on the partitioned tables
    inetdb::CreateTables(owner);
}

// Works in three phases timed apart: the central database and its tables, the store logins, then
// the workers' local databases. The admin connection makes roles and the database, while the owner
// connection makes the tables and registers the stores.
void BM_ChainSetup(benchmark::State &state) {
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        TADOConnection admin(QStringLiteral("chain.admin"));
        admin.ConnectionString = Central(QStringLiteral("sa"), QStringLiteral("tiw"), QStringLiteral("postgres"));
        admin.Open();
        inetdb::CreateRoleAndDatabase(&admin, kOwner, QStringLiteral("chainpw"));
        TADOConnection owner(QStringLiteral("chain.owner"));
        owner.ConnectionString = Central(kOwner, QStringLiteral("chainpw"), QStringLiteral("db_") + kOwner);
        owner.Open();
        inetdb::CreateTables(&owner);
        // Unset or 0 leaves the tables as they are.
        const int parts = qEnvironmentVariableIntValue("QUILLA_CHAIN_PARTITIONS");
        if (parts > 0) Partition(&owner, parts);
        const double tables = t.elapsed() / 1000.0;
        t.restart();
        // The password is built from the store's number, and BM_ChainWorker builds the same one
        // when it connects.
        for (int s = 1; s <= Stores(); ++s) {
            inetdb::CreateStoreLogin(&admin, Login(s), QStringLiteral("pw") + StoreId(s));
            inetdb::AddStore(&owner, Login(s), StoreId(s), QStringLiteral("qv01"));
        }
        const double logins = t.elapsed() / 1000.0;
        t.restart();
        // one local database per worker with the day of each of its stores
        QStringList locals;
        for (int w = 0; w < Workers(); ++w) {
            const QString db = testdb::CreateDatabase();
            TADOConnection c(QStringLiteral("chain.local"));
            c.ConnectionString = testdb::ConnectionString(db);
            c.Open();
            // Clears whatever a new database already has in these tables, so only the generated
            // day remains.
            for (const char *x : {"yy", "cp", "cpzfsm", "DataUpload"}) c.Execute(QStringLiteral("delete from %1").arg(QLatin1String(x)));
            QStringList stores;
            // Deals the stores out in turn. With 1000 stores and 50 workers, worker 0 gets stores
            // 1, 51 and so on up to 951, 20 in all. The worker's loop must use the same start and
            // step to find its stores' bills here.
            for (int s = 1 + w; s <= Stores(); s += Workers()) stores << StoreId(s);
            // The stores go in as one PostgreSQL array literal such as {800001,800051}, which the
            // statements unnest, so one insert fills the day of all the worker's stores.
            const QVariantMap p{{QStringLiteral("n"), Bills()}, {QStringLiteral("stores"), QLatin1Char('{') + stores.join(QLatin1Char(',')) + QLatin1Char('}')}};
            // bill numbers: the store's last four digits, the day, the bill
            c.Execute(QStringLiteral(
                          "insert into yy (dh,rqs,jzsj,pcname,zdje,ssje,zfs1,zfm1,zsl,fdid,zdzt) "
                          "select right(s,4)||'12'||lpad(g::text,4,'0'), '20261212', timestamp '2026-12-12 08:00:00' + g * interval '40 second', "
                          "'POS1', 40, 40, '现金', 40, 4, s, '完成' from unnest(cast(:stores as text[])) s, generate_series(1,:n) g"),
                      p);
            // Four lines a bill, each at 10, add up to the 40 on the bill. Bill 7 of store 800001
            // is 0001120007; its lines are 0001120007-1 to 0001120007-4 with product codes 000104,
            // 000201, 000298 and 000395 (k*97+g).
            c.Execute(QStringLiteral(
                          "insert into cp (id,dh,rqs,bh,mc,dw,sl,fs,jg,fdid,sj) "
                          "select right(s,4)||'12'||lpad(g::text,4,'0')||'-'||k, right(s,4)||'12'||lpad(g::text,4,'0'), '20261212', "
                          "lpad((k*97+g)::text,6,'0'), '商品', '件', 1, 1, 10, s, timestamp '2026-12-12 08:00:00' "
                          "from unnest(cast(:stores as text[])) s, generate_series(1,:n) g, generate_series(1,4) k"),
                      p);
            c.Execute(QStringLiteral("insert into cpzfsm (dh,bh,zf,zfdj,zfsl,zfje,fdid) "
                                     "select right(s,4)||'12'||lpad(g::text,4,'0'), '000001', '少辣', 0, 1, 0, s "
                                     "from unnest(cast(:stores as text[])) s, generate_series(1,:n) g"),
                      p);
            c.Execute(QStringLiteral("vacuum analyze"));
            c.Close();
            // The position in this list is the worker's number, which is how a worker finds its
            // database in locals.txt.
            locals << db;
        }
        WriteFile(QStringLiteral("locals.txt"), locals.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        WriteFile(QStringLiteral("setup.txt"), QStringLiteral("tables_s %1\nlogins %2\nlogins_s %3\nlocals_s %4\n")
                                                   .arg(tables, 0, 'f', 1)
                                                   .arg(Stores())
                                                   .arg(logins, 0, 'f', 1)
                                                   .arg(t.elapsed() / 1000.0, 0, 'f', 1));
        state.counters["logins_s"] = logins;
    }
}

// Replays the stores of one worker, one after another, from a single local database. Parallel load
// comes from running several such processes at once.
void BM_ChainWorker(benchmark::State &state) {
    const int w = qEnvironmentVariableIntValue("QUILLA_CHAIN_WORKER");
    QFile f(Dir() + QStringLiteral("/locals.txt"));
    if (!f.open(QIODevice::ReadOnly)) qFatal("no locals.txt: run the setup first");
    // Skipping empty parts drops the one after the file's final newline.
    const QStringList locals = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto _ : state) {
        TADOConnection local(QStringLiteral("chain.local"));
        local.ConnectionString = testdb::ConnectionString(locals.value(w));
        local.Open();
        QString out;
        for (int s = 1 + w; s <= Stores(); s += Workers()) {
            // what the store's tills queued over the day
            local.Execute(QStringLiteral("delete from DataUpload"));
            // Three rows a bill with the same bill number in bh and the same time; ordering by g
            // keeps them together. The table is emptied before each store, so the replay never
            // meets a row queued for the store before.
            local.Execute(QStringLiteral(
                              "insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) "
                              "select t,'添加','',right(:s,4)||'12'||lpad(g::text,4,'0'),'','','POS1',"
                              "timestamp '2026-12-12 08:00:00' + g * interval '40 second','未上传' "
                              "from generate_series(1,:n) g, unnest(array['yy','cp','cpzfsm']) t order by g"),
                          {{QStringLiteral("s"), StoreId(s)}, {QStringLiteral("n"), Bills()}});
            // Started after the queue is filled, so the time covers connecting, replaying and
            // closing, but not the preparation.
            QElapsedTimer t;
            t.start();
            TADOConnection inet(QStringLiteral("chain.inet"));
            inet.ConnectionString = Central(Login(s), QStringLiteral("pw") + StoreId(s), QStringLiteral("db_") + kOwner);
            int successes = 0, failures = 0;
            QString why;
            // An exception while connecting or replaying counts as one failure of this store, and
            // the loop goes on to the next. The successes then stay 0, as they are set only once
            // Run has returned.
            try {
                inet.Open();
                ReplayEngine e(&local, &inet);
                ReplayOptions o;
                o.storeId = StoreId(s);
                o.memberDbChoice = QStringLiteral("使用本地数据库");
                const ReplayResult r = e.Run(o);
                successes = r.successes;
                failures = r.failures;
                // Keeps the first failure line as the reason; if no line contains 失败 it is empty
                // and no warning is printed.
                if (failures) why = r.lines.filter(QStringLiteral("失败")).value(0);
            } catch (const std::exception &e) {
                why = QString::fromUtf8(e.what());
                failures = 1;
            }
            inet.Close();
            // Store, successes, failures and milliseconds, for example 800001 1998 0 5230.4.
            out += QStringLiteral("%1 %2 %3 %4\n").arg(StoreId(s)).arg(successes).arg(failures).arg(t.nsecsElapsed() / 1e6, 0, 'f', 1);
            if (!why.isEmpty()) qWarning("store %s: %s", qPrintable(StoreId(s)), qPrintable(why));
        }
        WriteFile(QStringLiteral("worker-%1.txt").arg(w), out);
    }
}

// Runs during static initialisation, before main, so the steps are known when the benchmarks
// start. Without the run's folder nothing is registered, and an ordinary benchmark run leaves the
// chain alone.
[[maybe_unused]] const bool kRegistered = [] {
    if (Dir().isEmpty()) return false;
    // One iteration, because the library would otherwise choose the count itself and could repeat
    // the setup against a server that already has the role and database.
    benchmark::RegisterBenchmark("BM_ChainSetup", BM_ChainSetup)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_ChainWorker", BM_ChainWorker)->Iterations(1)->Unit(benchmark::kSecond);
    return true;
}();

}  // namespace
