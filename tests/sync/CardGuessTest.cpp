// A card's password against the logins of the brand's other stores, over TLS
// to a server of the brand's own, as a stolen store login would try it: its
// own sessions, many at once, the brand's functions and nothing else.
// - wrong answers are counted per card and store, whatever the number of
//   sessions or logins of the store: after the brand's limit the card's
//   password is refused at that store (no hash computed) for the pause, while
//   the other stores still check it, each with its own count; its holder's
//   right password opens it there once the pause ends, and each wrong answer
//   is in the card's history with its store and till;
// - no answer comes before its try is committed, so a rollback takes no try
//   back, and each try costs one hash whatever the card (hashed, stored as
//   typed, without a password, a copy, none);
// - `create` leaves no password stored as typed;
// - a number or phone that cards of several stores hold is given as a
//   choice, one card per store, the asking store's first; the lookup of the
//   version before takes another store's card only when it is the one match.
#include <QCoreApplication>
#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "data/PasswordHash.h"
#include "platform/ado/Ado.h"
#include "support/BrandServer.h"
#include "support/TestDb.h"
#include "sync/InternetDb.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

const QString kA = QStringLiteral("900001"), kC = QStringLiteral("900003"), kD = QStringLiteral("900004");
const QString kHashed = QStringLiteral("8001");  // store A's, password 2468 stored hashed

class CardGuess : public OnBrandServer<::testing::Test> {
protected:
    void SetUp() override {
        ASSERT_TRUE(server->Ok()) << server->Error().toStdString();
        static int n = 0;
        id = QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        db = QStringLiteral("guess_") + id;
        owner = server->CreateBrandDatabase(db);
        for (const auto &[which, store, brand] : {std::tuple{"a", kA, "qv01"}, std::tuple{"c", kC, "qv01"},
                                                  std::tuple{"d", kD, "qv01"}, std::tuple{"b", QStringLiteral("900002"), "qv02"}})
            server->AddStore(owner, Login(which), Password(which), store, QLatin1String(brand));
        owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid,password,quilla_copy) values "
                                      "(:kh,'甲',120,0,'正常','20991231','qv01',:a,:hash,false)"),
                       {{QStringLiteral("kh"), kHashed},
                        {QStringLiteral("a"), kA},
                        {QStringLiteral("hash"), password::Hash(QStringLiteral("2468"))}});
    }
    void TearDown() override {
        for (TADOConnection *c : conns) {
            c->Close();
            delete c;
        }
        if (owner) {
            owner->Close();
            delete owner;
        }
    }
    QString Login(const char *which) const { return QStringLiteral("guess_%1_%2").arg(QLatin1String(which), id); }
    static QString Password(const char *which) { return QStringLiteral("pw-") + QLatin1String(which); }
    QString Text(const char *which) const { return server->Text(Login(which), Password(which), db); }
    // A session of store `which`'s login, over TLS.
    TADOConnection *As(const char *which) {
        auto *c = new TADOConnection(QStringLiteral("guess.%1.%2").arg(QLatin1String(which)).arg(conns.size()));
        c->ConnectionString = Text(which);
        c->Open();
        conns << c;
        return c;
    }
    QString Value(TADOConnection *c, const QString &sql, const QVariantMap &p = {}) {
        TADOQuery q(c);
        q.SetSQL(sql);
        for (auto it = p.begin(); it != p.end(); ++it) q.Param(it.key(), it.value());
        q.Open();
        return q.IsEmpty() ? QString() : q.Value(0, 0).toString();
    }
    QString Owner(const QString &sql, const QVariantMap &p = {}) { return Value(owner, sql, p); }

    // One check of `plain` on card `kh` as the till makes it: the try, then
    // its answer. "true" / "false" / "none" (no such card), or "refused N"
    // (seconds left).
    static QString Check(TADOConnection *c, const QString &kh, const QString &plain, const QString &till = S("收银2")) {
        TADOQuery t(c);
        t.SetSQL(QStringLiteral("select o_try, o_wait from quilla_card_password_try('qv01','',:till,:kh,:pw)"));
        t.Param(QStringLiteral("till"), till);
        t.Param(QStringLiteral("kh"), kh);
        t.Param(QStringLiteral("pw"), plain);
        t.Open();
        if (t.Value(0, 0).isNull()) return QStringLiteral("refused ") + t.Value(0, 1).toString();
        TADOQuery a(c);
        a.SetSQL(QStringLiteral("select coalesce(quilla_card_password_answer(cast(:t as bigint))::text,'none')"));
        a.Param(QStringLiteral("t"), t.Value(0, 0).toString());
        a.Open();
        return a.Value(0, 0).toString();
    }
    // The card's wrong answers in its history, as a till reads it: "store|till" each.
    QStringList WrongAnswersInHistory(TADOConnection *c, const QString &kh) {
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select fdid||'|'||pcname||'|'||je::float8||'|'||ye::float8 from "
                                "quilla_card_history(:kh,'20000101','29991231') where xz='密码错误' order by id"));
        q.Param(QStringLiteral("kh"), kh);
        q.Open();
        QStringList rows;
        for (int i = 0; i < q.RecordCount(); ++i) rows << q.Value(i, 0).toString();
        return rows;
    }
    // The owner's bounds of the guesses: the pause long enough that no test
    // sees one end by itself, and no card lock given up or cut off by the
    // queue of sessions a test makes.
    void LongPause() {
        owner->Execute(QStringLiteral("update quilla_card_limits set password_pause='1 hour', "
                                      "password_pause_max='4 hours', lock_wait='2 minutes', hold='10 minutes'"));
    }
    // The card's pause at `store` ended, as if its time had passed.
    void PauseEnds(const QString &kh, const QString &store) {
        owner->Execute(QStringLiteral("update quilla_card_guess set refused_until=now()-interval '1 second' "
                                      "where kh=:kh and fdid=:s"),
                       {{QStringLiteral("kh"), kh}, {QStringLiteral("s"), store}});
    }
    // Every hash the check computes is counted (Hashes()).
    void CountHashes() {
        owner->Execute(QStringLiteral("create table hashes (n integer)"));
        owner->Execute(
            QStringLiteral("alter function quilla_card_pbkdf2(text,bytea,integer) rename to quilla_card_pbkdf2_real"));
        owner->Execute(QStringLiteral(
            "create function quilla_card_pbkdf2(p_plain text, p_salt bytea, p_rounds integer) returns bytea "
            "language plpgsql volatile strict as $f$ begin insert into hashes values (1); "
            "return quilla_card_pbkdf2_real(p_plain, p_salt, p_rounds); end $f$"));
    }
    int Hashes() { return Owner(QStringLiteral("select count(*) from hashes")).toInt(); }
    // The card's wrong answers in a row at `store`.
    int Fails(const QString &kh, const QString &store) {
        return Owner(QStringLiteral("select coalesce((select fails from quilla_card_guess where kh=:kh and fdid=:s),0)"),
                     {{QStringLiteral("kh"), kh}, {QStringLiteral("s"), store}})
            .toInt();
    }

    TADOConnection *owner = nullptr;
    QVector<TADOConnection *> conns;
    QString id, db;
};

}  // namespace

// 16 sessions of store C guess at store A's card at once, each until its
// password is refused: five wrong answers in all, then refusals; a refused
// try is no answer and computes no hash. Each wrong answer is in the card's
// history with C's store and its session's till. At C the holder's right
// password is refused too while the pause runs; each further wrong answer
// there makes the next pause twice the one before, up to the brand's
// longest; once a pause has ended the right password opens the card and
// starts C's count again.
TEST_F(CardGuess, SixteenSessionsOfAStoreGetFiveWrongAnswersThenRefusals) {
    LongPause();
    CountHashes();

    const int kSessions = 16;
    std::atomic<int> wrong{0}, right{0}, refused{0};
    QStringList failures;
    std::mutex failed;
    std::vector<std::thread> guessers;
    const QString text = Text("c");
    for (int s = 0; s < kSessions; ++s)
        guessers.emplace_back([&, s] {
            TADOConnection c(QStringLiteral("guess.c.thread%1").arg(s));
            try {
                c.ConnectionString = text;
                c.Open();
                // every six-digit password from its own start, until refused
                for (int g = 0; g < 100; ++g) {
                    const QString answer =
                        Check(&c, kHashed, QStringLiteral("%1").arg(s * 1000 + g, 6, 10, QLatin1Char('0')),
                              QStringLiteral("C%1").arg(s));
                    if (answer.startsWith(QLatin1String("refused"))) {
                        ++refused;
                        break;
                    }
                    ++(answer == QLatin1String("false") ? wrong : right);
                }
            } catch (const std::exception &e) {
                std::lock_guard<std::mutex> l(failed);
                failures << QString::fromUtf8(e.what());
            }
            c.Close();
        });
    for (std::thread &t : guessers) t.join();
    ASSERT_EQ(failures, QStringList());
    EXPECT_EQ(wrong.load(), 5);
    EXPECT_EQ(right.load(), 0);
    EXPECT_EQ(refused.load(), kSessions);
    EXPECT_EQ(Hashes(), 5);
    EXPECT_EQ(Fails(kHashed, kC), 5);
    // the five in the card's history, read by the card's own store: C's tills, the balance untouched
    const QStringList history = WrongAnswersInHistory(As("a"), kHashed);
    ASSERT_EQ(history.size(), 5) << history.join('\n').toStdString();
    for (const QString &row : history) {
        EXPECT_TRUE(row.startsWith(kC + QStringLiteral("|C"))) << row.toStdString();
        EXPECT_TRUE(row.endsWith(QStringLiteral("|0|120"))) << row.toStdString();
    }

    // the holder at C: refused while the pause runs, for about the hour
    TADOConnection *c = As("c");
    const QString wait = Check(c, kHashed, QStringLiteral("2468"), S("收银1"));
    ASSERT_TRUE(wait.startsWith(QLatin1String("refused "))) << wait.toStdString();
    EXPECT_GT(wait.mid(8).toInt(), 3000);
    EXPECT_LE(wait.mid(8).toInt(), 3600);
    EXPECT_EQ(Hashes(), 5);
    // the pauses after that: 2, 4 hours, then the brand's longest
    const struct {
        int fails;
        int hours;  // the pause after that many wrong answers
    } pauses[] = {{6, 2}, {7, 4}, {8, 4}};
    for (const auto &p : pauses) {
        PauseEnds(kHashed, kC);
        EXPECT_EQ(Check(c, kHashed, QStringLiteral("1111")), QStringLiteral("false")) << p.fails;
        EXPECT_EQ(Fails(kHashed, kC), p.fails);
        const QString left = Check(c, kHashed, QStringLiteral("2468"));
        ASSERT_TRUE(left.startsWith(QLatin1String("refused "))) << left.toStdString();
        EXPECT_GT(left.mid(8).toInt(), p.hours * 3600 - 600) << p.fails;
        EXPECT_LE(left.mid(8).toInt(), p.hours * 3600) << p.fails;
    }
    // once it has ended, the right password opens the card and clears the count
    PauseEnds(kHashed, kC);
    EXPECT_EQ(Check(c, kHashed, QStringLiteral("2468"), S("收银1")), QStringLiteral("true"));
    EXPECT_EQ(Fails(kHashed, kC), 0);
    EXPECT_EQ(WrongAnswersInHistory(As("a"), kHashed).size(), 8);  // the right answer is none of them
    EXPECT_EQ(Hashes(), 9);
    EXPECT_EQ(Check(c, kHashed, QStringLiteral("1111")), QStringLiteral("false"));  // the count starts again
}

// While the card is refused at store C, its holder pays at the other stores:
// A's wrong answers count on their own, A's right password opens the card and
// clears A's count only, and A refused leaves D checking. The store is the
// login's: C naming A's store spends C's tries, and a second login of C is
// C, refused with it.
TEST_F(CardGuess, OneStoresWrongAnswersRefuseTheCardAtThatStoreOnly) {
    LongPause();
    server->AddStore(owner, Login("c2"), Password("c2"), kC, QStringLiteral("qv01"));
    TADOConnection *a = As("a"), *c = As("c"), *c2 = As("c2"), *d = As("d");
    // C's five wrong answers, each naming A as its store
    for (int i = 0; i < 5; ++i) {
        TADOQuery t(c);
        t.SetSQL(QStringLiteral("select o_try from quilla_card_password_try('qv01',:a,'C1',:kh,'0000')"));
        t.Param(QStringLiteral("a"), kA);
        t.Param(QStringLiteral("kh"), kHashed);
        t.Open();
        ASSERT_FALSE(t.Value(0, 0).isNull()) << i;
    }
    EXPECT_EQ(Fails(kHashed, kC), 5);
    EXPECT_EQ(Fails(kHashed, kA), 0);
    EXPECT_EQ(WrongAnswersInHistory(a, kHashed), QStringList(5, kC + QStringLiteral("|C1|0|120")));

    // each check in turn: who asks, with what, and the answer
    const struct {
        const char *what;
        TADOConnection *who;
        const char *plain;
        const char *want;  // "refused" for any wait
        int failsA, failsC;
    } steps[] = {
        {"C refused", c, "2468", "refused", 0, 5},
        {"C's other login refused", c2, "2468", "refused", 0, 5},
        {"A: a wrong answer of its own", a, "1111", "false", 1, 5},
        {"A: another", a, "1112", "false", 2, 5},
        {"A: another", a, "1113", "false", 3, 5},
        {"A: another", a, "1114", "false", 4, 5},
        {"A: the holder's right password opens it, clearing A's count only", a, "2468", "true", 0, 5},
        {"C still refused", c, "2468", "refused", 0, 5},
        {"A: wrong, 1 of 5", a, "1111", "false", 1, 5},
        {"A: wrong, 2 of 5", a, "1111", "false", 2, 5},
        {"A: wrong, 3 of 5", a, "1111", "false", 3, 5},
        {"A: wrong, 4 of 5", a, "1111", "false", 4, 5},
        {"A: wrong, 5 of 5", a, "1111", "false", 5, 5},
        {"A refused now", a, "2468", "refused", 5, 5},
        {"D still checks it", d, "2468", "true", 5, 5},
        {"C's other login still refused", c2, "2468", "refused", 5, 5},
    };
    for (const auto &k : steps) {
        const QString answer = Check(k.who, kHashed, QLatin1String(k.plain));
        EXPECT_EQ(answer.section(QLatin1Char(' '), 0, 0), QLatin1String(k.want)) << k.what << ": " << answer.toStdString();
        EXPECT_EQ(Fails(kHashed, kA), k.failsA) << k.what;
        EXPECT_EQ(Fails(kHashed, kC), k.failsC) << k.what;
    }
    EXPECT_EQ(Fails(kHashed, kD), 0);
}

// A try counts before its answer is given: nothing is answered inside the
// transaction that made the try, a try rolled back has no answer, and the
// answer of a committed try cannot be taken back. What the try writes is the
// same for a right and a wrong password, so its own transaction learns
// nothing from it either.
TEST_F(CardGuess, NoAnswerComesBeforeTheTryStands) {
    LongPause();
    TADOConnection *c = As("c");
    // the try's number, empty when refused
    auto tryOf = [&](const QString &plain) {
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select o_try from quilla_card_password_try('qv01','','T1',:kh,:pw)"));
        q.Param(QStringLiteral("kh"), kHashed);
        q.Param(QStringLiteral("pw"), plain);
        q.Open();
        return q.Value(0, 0).isNull() ? QString() : q.Value(0, 0).toString();
    };
    auto answer = [&](const QString &t) {
        return Value(c, QStringLiteral("select coalesce(quilla_card_password_answer(cast(:t as bigint))::text,'none')"),
                     {{QStringLiteral("t"), t}});
    };
    // in the try's own transaction: no answer, and the history shows it as a wrong answer either way
    for (const char *plain : {"2468", "1357"}) {
        QString t;
        {
            DbTransaction tx(c);
            t = tryOf(QLatin1String(plain));
            EXPECT_EQ(WrongAnswersInHistory(c, kHashed).size(), 1) << plain;
            DbSavepoint sp(c);
            try {
                answer(t);
                ADD_FAILURE() << "answered inside the try's transaction: " << plain;
            } catch (const EDatabaseError &e) {
                EXPECT_EQ(e.sqlState, QStringLiteral("25000")) << e.Message().toStdString();
            }
        }  // rolled back
        // a try rolled back is gone: no answer, no count
        EXPECT_FALSE(t.isEmpty());
        EXPECT_EQ(answer(t), QStringLiteral("none")) << plain;
    }
    EXPECT_EQ(Fails(kHashed, kC), 0);
    // committed tries count though their answers are rolled back
    for (int i = 0; i < 5; ++i) {
        const QString t = tryOf(QStringLiteral("1111"));
        DbTransaction tx(c);
        EXPECT_EQ(answer(t), QStringLiteral("false"));
    }
    EXPECT_EQ(Fails(kHashed, kC), 5);
    EXPECT_EQ(tryOf(QStringLiteral("2468")), QString());  // refused
    // another store cannot fetch the answers of this one's tries
    PauseEnds(kHashed, kC);
    const QString t = tryOf(QStringLiteral("2468"));
    EXPECT_EQ(answer(t), QStringLiteral("true"));
    EXPECT_EQ(Value(As("a"), QStringLiteral("select coalesce(quilla_card_password_answer(cast(:t as bigint))::text,'none')"),
                    {{QStringLiteral("t"), t}}),
              QStringLiteral("none"));
    // the check of the version before answers no more
    try {
        c->Execute(QStringLiteral("select quilla_card_password_ok('qv01','8001','2468')"));
        ADD_FAILURE() << "the one-call check answered";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.sqlState, QStringLiteral("QC002")) << e.Message().toStdString();
    }
}

// One hash for every try, whatever the card, and the answers as they were.
TEST_F(CardGuess, EveryCardCostsOneHash) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid,password,quilla_copy) values "
                                  "('8002','乙',0,0,'正常','20991231','qv01',:a,'',false),"
                                  "('8005','戊',0,0,'正常','20991231','qv01',:a,:hash,true)"),
                   {{QStringLiteral("a"), kA}, {QStringLiteral("hash"), password::Hash(QStringLiteral("2468"))}});
    // a row stored as typed (written after the last create)
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid,password,quilla_copy) values "
                                  "('8003','丙',0,0,'正常','20991231','qv01',:a,'abc123',false)"),
                   {{QStringLiteral("a"), kA}});
    CountHashes();
    TADOConnection *c = As("c");
    const struct {
        const char *what, *kh, *plain, *want;
    } cases[] = {
        {"a hashed card, right", "8001", "2468", "true"},
        {"a hashed card, wrong", "8001", "2469", "false"},
        {"nothing typed", "8001", "", "false"},
        {"too long to be one", "8001", "24682468246824682468246824682468246824682468246824682468246824682", "false"},
        {"a card without a password", "8002", "", "true"},
        {"stored as typed, wrong", "8003", "abc124", "false"},
        {"stored as typed, right", "8003", "abc123", "true"},
        {"stored hashed since", "8003", "abc123", "true"},
        {"a store's copy", "8005", "2468", "none"},
        {"no such card", "8999", "2468", "none"},
    };
    int hashes = 0;
    for (const auto &k : cases) {
        EXPECT_EQ(Check(c, QLatin1String(k.kh), QString::fromUtf8(k.plain)), QLatin1String(k.want)) << k.what;
        EXPECT_EQ(Hashes(), ++hashes) << k.what;
    }
    // the row stored as typed was stored hashed at its right answer
    const QString stored = Owner(QStringLiteral("select password from hyk where kh='8003'"));
    EXPECT_TRUE(password::IsHashed(stored) && password::Verify(stored, QStringLiteral("abc123"))) << stored.toStdString();
    // another brand's store reaches none of it
    try {
        As("b")->Execute(QStringLiteral("select quilla_card_password_try('qv01','','T1','8001','2468')"));
        ADD_FAILURE() << "another brand's store tried";
    } catch (const EDatabaseError &) {
    }
    // nor does a store read the counts or the tries
    for (const char *table : {"quilla_card_guess", "quilla_card_try"}) {
        try {
            c->Execute(QStringLiteral("select * from %1").arg(QLatin1String(table)));
            ADD_FAILURE() << table << " read by a store";
        } catch (const EDatabaseError &) {
        }
    }
}

// create stores hashed, as the till hashes, every password still stored as
// typed: the brand's cards and the stores' copies; none is left as typed,
// and each still opens its card.
TEST_F(CardGuess, CreateLeavesNoPasswordAsTyped) {
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid,password,quilla_copy) values "
                                  "('8011','甲',0,0,'正常','20991231','qv01',:a,'135790',false),"
                                  "('8012','乙',0,0,'正常','20991231','qv01',:c,'ab12  ',false),"
                                  "('8013','丙',0,0,'正常','20991231','qv01',:a,'246801',true),"
                                  "('8014','丁',0,0,'正常','20991231','qv01',:a,'',false)"),
                   {{QStringLiteral("a"), kA}, {QStringLiteral("c"), kC}});
    QStringList notes;
    inetdb::CreateTables(owner, &notes);
    EXPECT_TRUE(notes.contains(QStringLiteral("3 card passwords stored as typed are stored hashed")))
        << notes.join('\n').toStdString();
    EXPECT_EQ(Owner(QStringLiteral("select count(*) from hyk where password<>'' and password not like '$p1$%'")),
              QStringLiteral("0"));
    const struct {
        const char *kh, *plain;
    } cards[] = {{"8001", "2468"}, {"8011", "135790"}, {"8012", "ab12"}, {"8013", "246801"}};
    for (const auto &k : cards) {
        const QString stored = Owner(QStringLiteral("select password from hyk where kh=:kh"),
                                     {{QStringLiteral("kh"), QLatin1String(k.kh)}});
        EXPECT_TRUE(password::IsHashed(stored) && password::Verify(stored, QLatin1String(k.plain))) << k.kh;
    }
    EXPECT_EQ(Owner(QStringLiteral("select password from hyk where kh='8014'")), QString());
    EXPECT_EQ(Check(As("d"), QStringLiteral("8011"), QStringLiteral("135790")), QStringLiteral("true"));
    // a second run finds nothing to hash
    notes.clear();
    inetdb::CreateTables(owner, &notes);
    EXPECT_EQ(notes.filter(QStringLiteral("password")), QStringList()) << notes.join('\n').toStdString();
}

// Store A opens a card with the phone of store C's customer (and another
// numbered as that phone): at C the lookup gives both stores' cards, C's
// first, each with its name, balance and store, never A's alone. A phone of
// one store's card is that card, as before; a number is its card. The
// lookup of the version before, which takes the card it is given, takes
// the asking store's own, or the one store's card; none when only other
// stores hold one.
TEST_F(CardGuess, APhoneOfTwoStoresIsAChoice) {
    const QString phone = QStringLiteral("13900009631");
    owner->Execute(QStringLiteral("insert into copyright (id,fdid,fd,ppid) values ('1',:a,'江北店','qv01'),"
                                  "('1',:c,'江南店','qv01')"),
                   {{QStringLiteral("a"), kA}, {QStringLiteral("c"), kC}});
    owner->Execute(QStringLiteral("insert into hyk (kh,name,cw,dh1,dh2,je,jf,zt,drqs,ppid,fdid,password) values "
                                  "('9631','王芳','女士',:p,'',800,0,'正常','20991231','qv01',:c,''),"
                                  "('9640','王芳','女士','',:p,5,0,'正常','20991231','qv01',:c,''),"
                                  "('0009631','王芳','',:p,'',0,0,'正常','20991231','qv01',:a,''),"
                                  "(:p,'王芳','','','',0,0,'正常','20991231','qv01',:a,''),"
                                  "('7001','李娜','','13800001111','',30,0,'正常','20991231','qv01',:a,''),"
                                  "('9631b','张伟','',:p,'',500,0,'正常','20991231','qv02','900002','')"),
                   {{QStringLiteral("p"), phone}, {QStringLiteral("a"), kA}, {QStringLiteral("c"), kC}});
    auto matches = [&](const char *who, const QString &input) {
        TADOQuery q(As(who));
        q.SetSQL(QStringLiteral("select string_agg(kh||' '||name||' '||je::float8||' '||fd||case when own then ' own' "
                                "else '' end, ', ' order by ord) from quilla_card_matches(:s) with ordinality m(kh,zt,"
                                "drqs,name,cw,je,fdid,fd,own,ord)"));
        q.Param(QStringLiteral("s"), input);
        q.Open();
        return q.Value(0, 0).toString();
    };
    auto found = [&](const char *who, const QString &input) {
        return Value(As(who), QStringLiteral("select coalesce(string_agg(kh, ','), '') from quilla_card_find(:s)"),
                     {{QStringLiteral("s"), input}});
    };
    const struct {
        const char *what, *who;
        QString input, matches, found;
    } cases[] = {
        {"C's phone at C: its own card first, then A's by number", "c", phone,
         S("9631 王芳 800 江南店 own, 13900009631 王芳 0 江北店"), QStringLiteral("9631")},
        {"the same at A: its own first", "a", phone, S("13900009631 王芳 0 江北店 own, 9631 王芳 800 江南店"),
         phone},
        {"at D, which holds none: both, by store", "d", phone, S("13900009631 王芳 0 江北店, 9631 王芳 800 江南店"),
         QString()},
        {"a phone of one store's card", "d", QStringLiteral("13800001111"), S("7001 李娜 30 江北店"),
         QStringLiteral("7001")},
        {"a number of one card", "c", QStringLiteral("0009631"), S("0009631 王芳 0 江北店"),
         QStringLiteral("0009631")},
        {"nothing", "c", QStringLiteral("13700000000"), QString(), QString()},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(matches(k.who, k.input), k.matches) << k.what;
        EXPECT_EQ(found(k.who, k.input), k.found) << k.what;
    }
}

// The password check takes no lock of the card's changes. Store A holding
// its card (a card call left open on it, its timeouts lifted, under a limit
// that ends no holder here) keeps no store's check of the card waiting; and
// A's sessions guessing at the card and at a card without a password, again
// and again, keep neither C's payments on that card nor C's own checks
// waiting: each goes through at its first try within a card change's short
// wait.
TEST_F(CardGuess, NoCheckWaitsForAHeldCardAndNoGuesserHoldsAChange) {
    owner->Execute(QStringLiteral("update quilla_card_limits set lock_wait = '300 milliseconds', hold = '1 hour', "
                                  "password_pause = '1 hour'"));
    owner->Execute(QStringLiteral("insert into hyk (kh,name,je,jf,zt,drqs,ppid,fdid,password,quilla_copy) values "
                                  "('8002','乙',100,0,'正常','20991231','qv01',:a,'',false)"),
                   {{QStringLiteral("a"), kA}});
    TADOConnection *a = As("a"), *c = As("c"), *d = As("d");
    for (const char *t : {"idle_in_transaction_session_timeout", "statement_timeout", "lock_timeout"})
        a->Execute(QStringLiteral("set %1 = 0").arg(QLatin1String(t)));
    a->Execute(QStringLiteral("begin"));
    a->Execute(QStringLiteral("select quilla_card_pay('qv01','','A1',:kh,'A-1','k-a1',1,1,'20261212')"),
               {{QStringLiteral("kh"), kHashed}});
    EXPECT_EQ(Check(c, kHashed, QStringLiteral("2468")), QStringLiteral("true"));
    EXPECT_EQ(Check(d, kHashed, QStringLiteral("1111")), QStringLiteral("false"));
    EXPECT_EQ(Value(owner, QStringLiteral("select count(*) from pg_stat_activity where pid = :p"),
                    {{QStringLiteral("p"), Value(a, QStringLiteral("select pg_backend_pid()"))}}),
              QStringLiteral("1"));
    a->Execute(QStringLiteral("rollback"));

    // A's guessers, until C is done
    constexpr int kGuessers = 8;
    std::atomic<bool> stop{false};
    std::atomic<int> tries{0};
    std::vector<std::thread> guessers;
    const QString text = Text("a");
    for (int g = 0; g < kGuessers; ++g)
        guessers.emplace_back([&, g] {
            TADOConnection s(QStringLiteral("guess.a.thread%1").arg(g));
            try {
                s.ConnectionString = text;
                s.Open();
                for (int i = 0; !stop.load(); ++i) {
                    try {
                        Check(&s, g % 2 ? QStringLiteral("8002") : kHashed, QString::number(100000 + i),
                              QStringLiteral("A%1").arg(g));
                        ++tries;
                    } catch (const std::exception &) {
                        // its store's other guessers kept it waiting past the short wait
                    }
                }
            } catch (const std::exception &) {
            }
            s.Close();
        });
    ASSERT_TRUE(POLL_UNTIL(tries.load() >= kGuessers));
    const int before = tries.load();
    QStringList refused;
    for (int i = 1; i <= 10; ++i) {
        for (const QString &sql :
             {QStringLiteral("select quilla_card_pay('qv01','','C1','8002','C-%1','k-c%1',1,1,'20261212')").arg(i),
              QStringLiteral("select quilla_card_recharge('qv01','','C1','8002','r-%1',1)").arg(i)}) {
            try {
                if (sql.contains(QLatin1String("recharge")))
                    c->Execute(QStringLiteral("insert into hykls (jkey,xz,kh,je,jf,dh,zt,pcname,fdid,sj) values "
                                              "(:k,'充值','8002',1,0,'','待定','C1',:c,now())"),
                               {{QStringLiteral("k"), QStringLiteral("r-%1").arg(i)}, {QStringLiteral("c"), kC}});
                c->Execute(sql);
            } catch (const std::exception &e) {
                refused << sql + QStringLiteral(": ") + QString::fromUtf8(e.what());
            }
        }
        try {
            const QString answer = Check(c, kHashed, QStringLiteral("2468"), S("收银1"));
            if (answer != QLatin1String("true")) refused << QStringLiteral("check: ") + answer;
        } catch (const std::exception &e) {
            refused << QStringLiteral("check: ") + QString::fromUtf8(e.what());
        }
    }
    ASSERT_TRUE(POLL_UNTIL(tries.load() >= before + kGuessers));
    stop = true;
    for (std::thread &t : guessers) t.join();
    EXPECT_EQ(refused, QStringList());
    EXPECT_EQ(Owner(QStringLiteral("select je::float8::text from hyk where kh = '8002'")), QStringLiteral("100"));
    EXPECT_EQ(Fails(kHashed, kC), 0);
    EXPECT_EQ(Fails(kHashed, kA), 5);
}
