// What a store's login, over TLS as its till connects, can do to the locks
// of its brand's database: it takes none of the locks the brand's functions
// and the installer take; what it holds by its own reads and writes keeps
// the installer waiting no longer than the brand's limit, and never queues a
// sibling's card work behind the installer; a holder that arrives while a
// sibling's card change waits is cut off as the one before it; and its open
// transactions leave the brand's kept sums a few rows a store.
#include <QCoreApplication>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "BrandLogins.h"
#include "InstallerSaid.h"
#include "data/DataModules.h"
#include "platform/ado/Ado.h"
#include "support/BrandServer.h"
#include "support/Wait.h"
#include "sync/InternetDb.h"

namespace {

// The brand's database: stores A and C of brand qv01, B of qv02, each with
// its own login; A's cards 8001 (1000.00) and 8002, B's 9001 (1000.00).
class StoreLoginLocks : public BrandLogins<::testing::Test> {
protected:
    void SetUp() override {
        BrandLogins::SetUp();
        if (HasFatalFailure()) return;
        owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                      "('8001','甲',1000,0,1,'正常','20991231','qv01',:a),"
                                      "('8002','乙',0,0,1,'正常','20991231','qv01',:a),"
                                      "('9001','丙',1000,0,1,'正常','20991231','qv02',:b)"),
                       {{QStringLiteral("a"), kStoreA}, {QStringLiteral("b"), kStoreB}});
    }
    QString Balance(const char *kh) {
        return TextOn(owner, QStringLiteral("select je::float8::text from hyk where kh = :k"),
                      {{QStringLiteral("k"), QLatin1String(kh)}});
    }
};

// An installer's verb run on a thread of its own, on a connection of its own.
class Verb {
public:
    Verb(const QString &text, std::function<QStringList(TADOConnection *, const onlineddl::Say &)> run) {
        m_thread = std::thread([this, text, run] {
            TADOConnection o(QStringLiteral("locks.installer"));
            try {
                o.ConnectionString = text;
                o.Open();
                TADOQuery q(&o);
                q.SetSQL(QStringLiteral("select pg_backend_pid()"));
                q.Open();
                m_pid = q.Value(0, 0).toInt();
                m_result = run(&o, said.Sink());
            } catch (const std::exception &e) {
                m_failed = QString::fromUtf8(e.what());
            }
            o.Close();
            m_done = true;
        });
    }
    ~Verb() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Done() const { return m_done.load(); }
    int Pid() const { return m_pid.load(); }
    // After it has ended: what it returned, or why it failed.
    QStringList Result() {
        m_thread.join();
        return m_result;
    }
    QString Failed() const { return m_failed; }
    Said said;

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_pid{0};
    QStringList m_result;
    QString m_failed;
};

}  // namespace

// The locks of the brand's functions and of its installer are of a key form,
// or on tables, that no store's login may take: a store neither takes them
// nor, holding what it may (the levels' old key of its own brand and of
// another, outside any transaction; the level table in a transaction left
// open), keeps the set-up of a new store of either brand waiting.
TEST_F(StoreLoginLocks, NoStoreTakesALockOfTheBrandsFunctionsOrItsInstaller) {
    TADOConnection *a = As("a");
    QStringList attempts;
    // the advisory locks of one bigint key: the levels', a card's, a bill's
    for (const char *f : {"pg_advisory_lock", "pg_advisory_lock_shared", "pg_advisory_xact_lock",
                          "pg_advisory_xact_lock_shared", "pg_try_advisory_lock", "pg_try_advisory_lock_shared",
                          "pg_try_advisory_xact_lock", "pg_try_advisory_xact_lock_shared"})
        for (const char *key : {"'quilla_brand_levels|qv01'", "'quilla_card|qv01|8001'", "'quilla_card_move|900003|C-1'"})
            attempts << QStringLiteral("select %1(hashtextextended(%2, 0))").arg(QLatin1String(f), QLatin1String(key));
    // the tables the card functions keep and the installer changes
    for (const char *t :
         {"quilla_card_sum", "quilla_card_move", "quilla_card_limits", "quilla_store_login", "quilla_card_gone"}) {
        attempts << QStringLiteral("lock table %1 in access share mode").arg(QLatin1String(t));
        attempts << QStringLiteral("select 1 from %1 for key share").arg(QLatin1String(t));
    }
    // the card tables beyond a read
    for (const char *t : {"hyk", "hykdj", "setall", "hykls"})
        attempts << QStringLiteral("lock table %1 in row share mode").arg(QLatin1String(t));
    for (const QString &sql : attempts) {
        a->BeginTrans();
        EXPECT_TRUE(Try(a, sql).contains(QLatin1String("permission denied"))) << sql.toStdString();
        a->RollbackTrans();
    }

    // what it may hold: the levels' old key of brands qv01 and qv09, and the level table
    TADOConnection *keys = Unbounded("a"), *levels = Unbounded("a");
    for (const char *brand : {"qv01", "qv09"})
        EXPECT_EQ(Try(keys, QStringLiteral("select pg_advisory_lock(hashtext('quilla_brand_levels'), hashtext('%1'))")
                                .arg(QLatin1String(brand))),
                  QString());
    levels->BeginTrans();
    levels->Execute(QStringLiteral("lock table hykdj in access share mode"));
    // the set-up of a new store of each brand gives it its levels, waiting for nothing
    const struct {
        const char *which, *store, *brand;
    } added[] = {{"d", "900004", "qv01"}, {"e", "900009", "qv09"}};
    for (const auto &s : added) {
        server->AddStore(owner, Login(s.which), Password(s.which), QLatin1String(s.store), QLatin1String(s.brand));
        Said said;
        EXPECT_EQ(inetdb::GiveBrandLevels(owner, QLatin1String(s.store), QLatin1String(s.brand), said.Sink()),
                  QStringList{QString::fromUtf8("levels 钻石卡 (8), 黄金卡 (9) for brand %1, as store %2's")
                                  .arg(QLatin1String(s.brand), QLatin1String(s.store))});
        EXPECT_EQ(said.Lines(), QStringList());
    }
    levels->RollbackTrans();
}

// A re-run of create that changes the card table (an update brings a rule
// of it) beside a store's open read of it, the store's own timeouts lifted:
// the installer says which store's session holds it, waits outside the
// lock queue (no card change of any store waits meanwhile, each asking for
// its locks with a wait too short to outlast a queued request), and ends
// that session once the brand's limit has passed; then it finishes.
TEST_F(StoreLoginLocks, CreateBesideAStoresOpenReadEndsItAtTheLimit) {
    // the limit at first longer than the test: it decides when the limit passes
    owner->Execute(QStringLiteral("update quilla_card_limits set hold = '1 hour'"));
    owner->Execute(QStringLiteral("drop policy quilla_brand_rows on hyk"));
    TADOConnection *reader = Unbounded("a");
    const int readerPid = Pid(reader);
    reader->BeginTrans();
    reader->Execute(QStringLiteral("select count(*) from hyk"));

    Verb create(Text("owner"), [](TADOConnection *o, const onlineddl::Say &say) {
        QStringList notes;
        return inetdb::CreateTables(o, &notes, say);
    });
    const QString waiting = create.said.Await(
        {QStringLiteral("create: waiting for store login ") + Login("a"),
         QStringLiteral("(session %1, idle in transaction").arg(readerPid), QStringLiteral("select count(*) from hyk"),
         QStringLiteral("which holds table hyk")});
    EXPECT_FALSE(waiting.isEmpty()) << create.said.Lines().join('\n').toStdString();
    (void)POLL_UNTIL(create.Pid() != 0 && CountOn(owner, QStringLiteral("select count(*) from pg_locks "
                                                                             "where pid = :p and not granted"),
                                                       {{QStringLiteral("p"), create.Pid()}}) == 0);
    // the stores' card work meanwhile
    TADOConnection *c = As("c"), *b = As("b"), *a = As("a");
    for (TADOConnection *s : {a, b, c}) s->Execute(QStringLiteral("set lock_timeout = '50ms'"));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(Try(c, QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-%1','k-c%1',10,10,'20261212')")
                             .arg(i)),
                  QString());
        EXPECT_EQ(Try(b, QStringLiteral("select quilla_card_pay('qv02','','POS1','9001','B-%1','k-b%1',10,10,'20261212')")
                             .arg(i)),
                  QString());
        EXPECT_EQ(Try(a, QStringLiteral("update hyk set name='乙%1' where kh='8002'").arg(i)), QString());
    }
    EXPECT_FALSE(create.Done());
    EXPECT_TRUE(Alive(readerPid));

    // the limit passes
    owner->Execute(QStringLiteral("update quilla_card_limits set hold = '1 second'"));
    (void)POLL_UNTIL(create.Done());
    if (!create.Done()) owner->Execute(QStringLiteral("select pg_terminate_backend(:p)"), {{QStringLiteral("p"), readerPid}});
    create.Result();
    EXPECT_EQ(create.Failed(), QString());
    EXPECT_FALSE(create.said
                     .Line({QStringLiteral("create: ended session %1 of store login %2, which held table hyk")
                                .arg(readerPid)
                                .arg(Login("a"))})
                     .isEmpty())
        << create.said.Lines().join('\n').toStdString();
    EXPECT_FALSE(Alive(readerPid));
    EXPECT_EQ(CountOn(owner, QStringLiteral("select count(*) from pg_policy where polname = 'quilla_brand_rows' "
                                            "and polrelid = 'hyk'::regclass")),
              1);
    EXPECT_EQ(Try(c, QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-9','k-c9',10,10,'20261212')")),
              QString());
    EXPECT_EQ(Balance("8001"), QStringLiteral("960"));
    EXPECT_EQ(Balance("9001"), QStringLiteral("970"));
}

// Store A shares its card's row with the owner, who is never cut off; store
// C's payment waits. While it waits, A's sessions come one after another,
// each opened after the one before was cut off, and share the row too: each
// is cut off in its turn, and the payment goes through once the owner lets go.
TEST_F(StoreLoginLocks, AHolderThatArrivesWhileASiblingWaitsIsCutOffToo) {
    owner->Execute(QStringLiteral("update quilla_card_limits set lock_wait = '60 seconds', hold = '1 hour'"));
    const QString share = QStringLiteral("select 1 from hyk where kh = '8001' for share");
    TADOConnection *theOwner = As("owner");
    theOwner->BeginTrans();
    theOwner->Execute(share);

    constexpr int kWaves = 4;
    std::atomic<bool> started{false}, stop{false}, relayed{false};
    std::atomic<int> shared{0};
    QVector<int> pids(kWaves, 0);
    const QString storeText = Text("a"), ownerText = Text("owner");
    std::thread relay([&] {
        TADOConnection look(QStringLiteral("locks.relay.look"));
        QVector<TADOConnection *> sessions;
        try {
            look.ConnectionString = ownerText;
            look.Open();
            for (int i = 0; i < kWaves && !stop.load(); ++i) {
                auto *s = new TADOConnection(QStringLiteral("locks.relay.%1").arg(i));
                sessions << s;
                s->ConnectionString = storeText;
                s->Open();
                s->Execute(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
                pids[i] = Pid(s);
                s->BeginTrans();
                s->Execute(share);
                ++shared;
                started = true;
                // until the waiting payment has cut it off
                while (!stop.load() && CountOn(&look, QStringLiteral("select count(*) from pg_stat_activity where pid = :p"),
                                               {{QStringLiteral("p"), pids[i]}}) > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } catch (const std::exception &) {
            // a session cut off while it shared
        }
        for (TADOConnection *s : sessions) {
            s->Close();
            delete s;
        }
        look.Close();
        relayed = true;
    });
    (void)POLL_UNTIL(started.load());
    QString paid = QStringLiteral("not run");
    std::atomic<bool> payDone{false};
    const QString cText = Text("c");
    std::thread pay([&] {
        TADOConnection c(QStringLiteral("locks.pay"));
        try {
            c.ConnectionString = cText;
            c.Open();
            paid = Try(&c, QStringLiteral("select quilla_card_pay('qv01','','POS1','8001','C-1','k-c1',20,20,'20261212')"));
        } catch (const std::exception &e) {
            paid = QString::fromUtf8(e.what());
        }
        c.Close();
        payDone = true;
    });
    (void)POLL_UNTIL(relayed.load() || payDone.load());
    EXPECT_EQ(shared.load(), kWaves);
    EXPECT_FALSE(payDone.load());
    theOwner->CommitTrans();
    (void)POLL_UNTIL(payDone.load());
    stop = true;
    pay.join();
    relay.join();
    EXPECT_EQ(paid, QString());
    for (int pid : pids) EXPECT_FALSE(pid != 0 && Alive(pid)) << "session " << pid;
    EXPECT_EQ(Balance("8001"), QStringLiteral("980"));
}

// One store's session keeps a transaction open after its cards' balances
// changed in it (so that it holds what it found of the kept sums), its
// timeouts lifted, while its other session and a sibling change its cards
// again and again, one of them in a transaction of repeatable read: the
// sums stay a few rows of that store, and the brand's totals stay right.
TEST_F(StoreLoginLocks, AStoresOpenTransactionKeepsItsSumsAFewRows) {
    TADOConnection *held = Unbounded("a"), *a = As("a"), *c = As("c");
    const QVariantMap s{{QStringLiteral("a"), kStoreA}};
    auto open = [&](TADOConnection *by, const QString &kh) {
        return Try(by,
                   QStringLiteral("insert into hyk (kh,name,je,jf,jffa,zt,drqs,ppid,fdid) values "
                                  "('%1','丁',0,0,1,'正常','20991231','qv01','900001')")
                       .arg(kh));
    };
    held->BeginTrans();
    for (int i = 0; i < 10; ++i) ASSERT_EQ(open(held, QStringLiteral("7%1").arg(i, 3, 10, QLatin1Char('0'))), QString());
    auto rowsOfA = [&] {
        return CountOn(owner, QStringLiteral("select count(*) from quilla_card_sum where fdid = :a"), s);
    };
    auto totalsRight = [&] {
        for (const char *scope : {"", "own", "others"}) {
            const QString where = QLatin1String(scope) == QLatin1String("own")      ? QStringLiteral(" and fdid = :c")
                                  : QLatin1String(scope) == QLatin1String("others") ? QStringLiteral(" and fdid <> :c")
                                                                                    : QString();
            const QString want = TextOn(owner,
                                        QStringLiteral("select coalesce(sum(je), 0)::float8::text from hyk where "
                                                       "ppid = 'qv01' and not coalesce(quilla_copy, false)") +
                                            where,
                                        {{QStringLiteral("c"), kStoreC}});
            const QString got = TextOn(c, QStringLiteral("select coalesce(quilla_card_total(:s), 0)::float8::text"),
                                       {{QStringLiteral("s"), QLatin1String(scope)}});
            if (got != want) return QStringLiteral("%1: %2, not %3").arg(QLatin1String(scope), got, want);
        }
        return QString();
    };
    const struct {
        const char *what;
        bool repeatableRead;
    } runs[] = {{"one statement a transaction", false}, {"one transaction of repeatable read", true}};
    int n = 0;
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        if (r.repeatableRead) a->Execute(QStringLiteral("begin isolation level repeatable read"));
        for (int i = 0; i < 100; ++i, ++n) {
            const QString kh = QStringLiteral("6%1").arg(n, 4, 10, QLatin1Char('0'));
            ASSERT_EQ(open(a, kh), QString());
            ASSERT_EQ(Try(a, QStringLiteral("select quilla_store_delete('hyk', array['%1'])").arg(kh)), QString());
            ASSERT_EQ(Try(c, QStringLiteral(
                                 "select quilla_card_pay('qv01','','POS1','8001','C-%1','k-c%1',1,1,'20261212')")
                                 .arg(n)),
                      QString());
            if (i % 25 == 24) {
                EXPECT_LE(rowsOfA(), 8) << "after " << n + 1 << " changes";
                EXPECT_EQ(totalsRight(), QString());
            }
        }
        if (r.repeatableRead) a->Execute(QStringLiteral("commit"));
        EXPECT_LE(rowsOfA(), 8);
        EXPECT_EQ(totalsRight(), QString());
    }
    held->CommitTrans();
    EXPECT_EQ(totalsRight(), QString());
    EXPECT_LE(rowsOfA(), 8);
    EXPECT_EQ(Balance("8001"), QString::number(1000 - n));
}

// Each store's login opens as many sessions as the brand's bound
// (quilla_card_limits.store_sessions, set by the owner and applied by create
// to every store's login, by store to a new one): one more is refused, while
// a sibling and another brand's store still connect, and the store cannot
// lift its bound. A session that ends gives its place back.
TEST_F(StoreLoginLocks, AStoresSessionsAreBoundedAndItsSiblingsStillConnect) {
    auto limitOf = [&](const char *which) {
        return CountOn(owner, QStringLiteral("select rolconnlimit from pg_roles where rolname = :l"),
                       {{QStringLiteral("l"), Login(which)}});
    };
    for (const char *w : {"a", "b", "c"}) EXPECT_EQ(limitOf(w), 30) << w;
    owner->Execute(QStringLiteral("update quilla_card_limits set store_sessions = 3"));
    QStringList notes;
    const QStringList done = inetdb::CreateTables(owner, &notes);
    EXPECT_TRUE(done.contains(QStringLiteral("connection limit 3 of store login %1").arg(Login("a"))))
        << done.join('\n').toStdString();
    for (const char *w : {"a", "b", "c"}) EXPECT_EQ(limitOf(w), 3) << w;
    server->AddStore(owner, Login("d"), Password("d"), QStringLiteral("900004"), QStringLiteral("qv01"));
    EXPECT_EQ(limitOf("d"), 3);

    QVector<TADOConnection *> a;
    for (int i = 0; i < 3; ++i) a << As("a");
    auto extra = [&](const char *which) {
        try {
            As(which);
            return QString();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    };
    EXPECT_TRUE(extra("a").contains(QLatin1String("too many connections for role")));
    EXPECT_EQ(extra("c"), QString());
    EXPECT_EQ(extra("b"), QString());
    EXPECT_TRUE(Try(a[0], QStringLiteral("alter role current_user connection limit -1")).contains(QLatin1String("permission denied")));
    a[2]->Close();
    EXPECT_TRUE(POLL_UNTIL(extra("a").isEmpty()));
}
