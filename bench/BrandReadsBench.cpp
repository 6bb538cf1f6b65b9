// The brand's reads on its internet database at 10,000, 100,000 and
// 1,000,000 cards of 200 stores (ten movements a card), as a store of the
// brand calls them: a lookup by number and by phone, the member list's first
// page and a page 30% into it (the 1000th page of the whole brand at a
// million cards) for the whole brand, the store's own cards and its
// siblings', the list's total, its search by part of a number, a name and a
// phone (rare texts, found on five cards at every size, and common ones,
// filling a page), and a card's month of movements. Each read's rows, as the
// server ran it (every table its plans read, the functions' own statements
// included), and its time: both should stay flat from 10,000 to 1,000,000.
//
//   build/quilla_bench --benchmark_filter=BM_BrandRead
//   bench/brand-reads-table.sh      # on a private server, as a markdown table
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "support/CostGuard.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"

namespace {

constexpr int kStores = 200;
const int kSizes[] = {10000, 100000, 1000000};

QString Key(qint64 g) { return QStringLiteral("%1").arg(g, 10, 10, QLatin1Char('0')); }
// The first phone of card g, as the data gives it.
QString Phone(qint64 g) { return QStringLiteral("13%1").arg((g * 7919) % 1000000000, 9, 10, QLatin1Char('0')); }

// A brand of `cards` cards on a database of its own; the owner reads as store
// 900001 of the brand would (the plans of the functions' own statements,
// which a store's login may not ask for).
struct Brand {
    int cards;
    QString db;
    std::unique_ptr<TADOConnection> owner;
    explicit Brand(int n) : cards(n) {
        db = QStringLiteral("brandreads_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        testdb::Admin(QStringLiteral("drop database if exists %1").arg(db));
        testdb::Admin(QStringLiteral("create database %1").arg(db));
        owner = std::make_unique<TADOConnection>(QStringLiteral("brandreads.owner"));
        owner->ConnectionString = testdb::ConnectionString(db);
        owner->Open();
        inetdb::CreateTables(owner.get());
        Run(QStringLiteral("set maintenance_work_mem = '512MB'"));
        // the card table's indexes are made after its rows, as a restore would
        TADOQuery idx(owner.get());
        idx.SetSQL(
            QStringLiteral("select indexrelid::regclass::text, pg_get_indexdef(indexrelid) from pg_index "
                           "where indrelid = 'hyk'::regclass and not indisprimary and not indisunique"));
        idx.Open();
        QStringList made;
        for (int i = 0; i < idx.RecordCount(); ++i) {
            Run(QStringLiteral("drop index ") + idx.Value(i, 0).toString());
            made << idx.Value(i, 1).toString();
        }
        const QString n10 = QString::number(n);
        Run(QStringLiteral(
                "insert into hyk (kh,name,dh1,dh2,je,jf,zt,drqs,ppid,fdid,fd,quilla_copy) "
                "select lpad(g::text,10,'0'), "
                "(array['王','李','张','刘','陈','杨','赵','黄','周','吴'])[1+g%10] "
                "|| (array['伟','芳','娜','敏','静','丽','强','磊','军','洋','勇','艳','杰','娟','涛','明','超','秀','霞','平'])"
                "[1+(g/10)%20] || case when g%3=0 then (array['华','红','玲','飞','鹏'])[1+(g/200)%5] else '' end, "
                "'13'||lpad(((g::bigint*7919)%1000000000)::text,9,'0'), "
                "case when g%5=0 then '15'||lpad(((g::bigint*104729)%1000000000)::text,9,'0') else '' end, "
                "100, 0, '正常', '20991231', 'qv01', (900001+g%") +
            QString::number(kStores) + QStringLiteral(")::text, '门店', false from generate_series(1,") + n10 +
            QStringLiteral(") g"));
        // five cards that the rare searches find at every size
        Run(
            QStringLiteral("insert into hyk (kh,name,dh1,dh2,je,jf,zt,drqs,ppid,fdid,fd,quilla_copy) "
                           "select '999000000'||g, '欧阳娜娜', '', '17712345678', 100, 0, '正常', '20991231', 'qv01', "
                           "(900001+g)::text, '门店', false from generate_series(1,5) g"));
        for (const QString &def : made) Run(def);
        // ten movements a card over a hundred days
        Run(QStringLiteral("insert into hykjl (xz,rqs,sj,kh,czkxf,dh,fdid) "
                           "select '消费', to_char(date '2026-09-03' + (m*10+g)%100, 'YYYYMMDD'), "
                           "timestamp '2026-09-03' + ((m*10+g)%100) * interval '1 day' + g * interval '1 second', "
                           "lpad(g::text,10,'0'), 1, '', (900001+(g+m)%") +
            QString::number(kStores) + QStringLiteral(")::text from generate_series(1,") + n10 +
            QStringLiteral(") g cross join generate_series(0,9) m"));
        // and the same ten as the brand's record of every change, which a card's history reads
        Run(QStringLiteral("insert into quilla_card_move (ppid,kh,xz,lx,dh,fdid,pcname,je,ye,jf,jfye,sj) "
                           "select 'qv01', lpad(g::text,10,'0'), '消费', '账单', 'B'||g||'-'||m, "
                           "(900001+(g+m)%") +
            QString::number(kStores) +
            QStringLiteral(")::text, 'T1', -1, 100-m-1, 0, 0, "
                           "timestamp '2026-09-03' + ((m*10+g)%100) * interval '1 day' + g * interval '1 second' "
                           "from generate_series(1,") +
            n10 + QStringLiteral(") g cross join generate_series(0,9) m"));
        Run(QStringLiteral("analyze"));
        Run(QStringLiteral("insert into quilla_store_login (rolname,fdid,ppid) values (current_user,'900001','qv01')"));
        // the brand's other stores (their logins are not needed to read as 900001)
        Run(QStringLiteral(
                "insert into quilla_store_login (rolname,fdid,ppid) select 'brandreads_'||s, (900001+s)::text, "
                "'qv01' from generate_series(1,") +
            QString::number(kStores - 1) + QStringLiteral(") s"));
    }
    ~Brand() {
        owner->Close();
        owner.reset();
        testdb::DropDatabase(db);
    }
    void Run(const QString &sql) { owner->Execute(sql); }
};

// The brand of the benchmark that runs, the one before dropped. The last one
// is left to the server (made for the run): its connection must not close
// after the program's own end.
Brand &BrandOf(int cards) {
    static Brand *brand = nullptr;
    if (!brand || brand->cards != cards) {
        delete brand;
        brand = new Brand(cards);
    }
    return *brand;
}

struct Read {
    const char *name;
    std::function<QString(int cards)> sql;
};

QString List(const QString &scope, const QString &kh, const QString &name, const QString &phone, const QString &after) {
    return QStringLiteral("select * from quilla_card_list('%1','%2','%3','%4',%5,300)")
        .arg(scope, kh, name, phone,
             after.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + after + QLatin1Char('\''));
}
// The key 30% into the brand's cards (the 1000th page of the whole brand at a million).
QString Deep(int cards) { return Key(cards * 3 / 10); }

const Read kReads[] = {
    {"lookup by number", [](int) { return QStringLiteral("select * from quilla_card_find('%1')").arg(Key(4321)); }},
    {"lookup by phone", [](int) { return QStringLiteral("select * from quilla_card_find('%1')").arg(Phone(4321)); }},
    {"list: first page", [](int) { return List(QString(), QString(), QString(), QString(), QString()); }},
    {"list: page at 30%", [](int n) { return List(QString(), QString(), QString(), QString(), Deep(n)); }},
    {"own cards: first page",
     [](int) { return List(QStringLiteral("own"), QString(), QString(), QString(), QString()); }},
    {"own cards: page at 30%",
     [](int n) { return List(QStringLiteral("own"), QString(), QString(), QString(), Deep(n)); }},
    {"siblings' cards: first page",
     [](int) { return List(QStringLiteral("others"), QString(), QString(), QString(), QString()); }},
    {"siblings' cards: page at 30%",
     [](int n) { return List(QStringLiteral("others"), QString(), QString(), QString(), Deep(n)); }},
    {"total", [](int) { return QStringLiteral("select quilla_card_total('')"); }},
    {"own total", [](int) { return QStringLiteral("select quilla_card_total('own')"); }},
    {"search: part of a number (rare)",
     [](int) { return List(QString(), QStringLiteral("99900000"), QString(), QString(), QString()); }},
    {"search: part of a name (rare)",
     [](int) { return List(QString(), QString(), QString::fromUtf8("欧阳娜"), QString(), QString()); }},
    {"search: part of a phone (rare)",
     [](int) { return List(QString(), QString(), QString(), QStringLiteral("7712345"), QString()); }},
    {"search: 2 characters inside a name (rare)",
     [](int) { return List(QString(), QString(), QString::fromUtf8("阳娜"), QString(), QString()); }},
    {"search: 2 characters of a phone (a page of many)",
     [](int) { return List(QString(), QString(), QString(), QStringLiteral("77"), QString()); }},
    {"search: a surname (a page of many)",
     [](int) { return List(QString(), QString(), QString::fromUtf8("王"), QString(), QString()); }},
    {"search: part of a phone (a page of many)",
     [](int) { return List(QString(), QString(), QString(), QStringLiteral("139"), QString()); }},
    {"a card's month of movements (other stores' replayed rows)",
     [](int) { return QStringLiteral("select * from quilla_card_moves('%1','20261001','20261031')").arg(Key(4321)); }},
    {"a card's history (the brand's record, a month)",
     [](int) {
         return QStringLiteral("select * from quilla_card_history('%1','20261001','20261031')").arg(Key(4321));
     }},
};
constexpr int kReadCount = sizeof(kReads) / sizeof(kReads[0]);

void BM_BrandRead(benchmark::State &state) {
    const int cards = static_cast<int>(state.range(0));
    const Read &read = kReads[state.range(1)];
    Brand &brand = BrandOf(cards);
    const QString sql = read.sql(cards);
    auto run = [&] {
        TADOQuery q(brand.owner.get());
        q.SetSQL(sql);
        q.Open();
        return q.RecordCount();
    };
    run();  // the pages it reads are in the server's memory, as in a busy chain
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0)));
    costguard::Cost cost;
    int returned = 0;
    {
        costguard::CostMeter meter(brand.owner.get());
        cost = meter.Measure([&] { returned = run(); });
    }
    for (auto _ : state) benchmark::DoNotOptimize(run());
    qint64 blocks = 0;
    for (const costguard::PlanCost &p : cost.plans) blocks += p.blocks;
    state.SetLabel(QStringLiteral("%1 cards: %2").arg(cards).arg(QLatin1String(read.name)).toStdString());
    state.counters["returned"] = returned;
    state.counters["rows_read"] = static_cast<double>(cost.RowsRead());
    state.counters["cards_read"] = static_cast<double>(cost.RowsRead(QStringLiteral("hyk")));
    state.counters["blocks"] = static_cast<double>(blocks);
}

void Sizes(benchmark::internal::Benchmark *b) {
    for (int cards : kSizes)
        for (int r = 0; r < kReadCount; ++r) b->Args({cards, r});
}

}  // namespace

BENCHMARK(BM_BrandRead)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(0.5);
