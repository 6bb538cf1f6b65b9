// The start of a new business day: the roll at 00:04:00, the open lines, the
// previous day's statistics, the purge cut-offs, the backup copy, the queued
// store identity, the greeting, and two tills starting together.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "till/BusinessDay.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "platform/ado/Ado.h"
#include "reports/DailySettlement.h"
#include "reports/ReportEnv.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/LogCapture.h"
#include "support/TestDb.h"

namespace {

// The greeting a roll to Sunday, 13 December 2026 must show, with a CR LF between its two lines.
// Where a test compares the whole list of message texts with a list of just this one, it also
// proves that no other message came up.
const QString kGreeting13 =
    QStringLiteral("今天是新的营业日：2026年12月13日 星期天\r\nQuilla收银系统祝：生意兴隆！工作顺利！");

// A moment in December 2026: At(13, 0, 4, 1) is 2026-12-13 00:04:01. A date in another month or
// year has to be built directly.
QDateTime At(int day, int h, int m, int s) { return QDateTime(QDate(2026, 12, day), QTime(h, m, s)); }

class BusinessDay : public DbTest {
protected:
    // The base set-up comes first because StoreDate needs the database. Each test begins with
    // 20261212 stored, so a start on the morning of the 13th rolls unless the test changes that.
    void SetUp() override {
        DbTest::SetUp();
        // Points the data root at this test's temporary directory, where the backup test places
        // its files.
        qputenv("QUILLA_DATA_ROOT", m_root.path().toUtf8());
        StoreDate(QStringLiteral("20261212"));
    }
    // The variable belongs to the whole process; left set, it would name a directory that is
    // removed with this fixture.
    void TearDown() override {
        qunsetenv("QUILLA_DATA_ROOT");
        DbTest::TearDown();
    }
    // Writes 星期六 whatever the date. That is right for 20261212 but not for each date the tests
    // store, so the weekday in the row means something only after a roll has written it.
    void StoreDate(const QString &d) {
        Exec(QStringLiteral("update copyright set yyrq=:d,xq='星期六' where id='1'"), {{QStringLiteral("d"), d}});
    }
    // Trimmed so that padding from the column cannot upset a comparison.
    QString StoredDate() { return Scalar(QStringLiteral("select yyrq from copyright where id='1'")).trimmed(); }
    // Sets the test clock, then runs the whole check on the fixture's connection. The sync mode
    // goes in as an argument and is not taken from Session().SyncMode. The clock keeps its value
    // afterwards, so later direct calls in the same test still see it.
    businessday::RollResult Start(const QDateTime &now, unsigned syncMode = 0) {
        qclock::SetNow(now);
        return businessday::CheckNewBusinessDay(dm->conn, Session(), syncMode);
    }
    // A settled bill and its line on `rqs`.
    void Sale(const QString &dh, const QString &rqs, double amount) {
        // The amount serves as total, as received and as cash. The settling time is 2026-12-12
        // 19:30 for every bill, even one with an older rqs, so rqs alone tells the bills' days
        // apart.
        Exec(QStringLiteral("insert into yy (dh,rqs,xq,jzsj,zdje,ssje,zfs1,zfm1,zfs,zsl,skr,th,zdzt,lirun) "
                            "values (:dh,:rqs,'星期六',:jzsj,:je,:je,'现金',:je,1,1,'张三','1号台','完成',1)"),
             {{QStringLiteral("dh"), dh},
              {QStringLiteral("rqs"), rqs},
              {QStringLiteral("jzsj"), At(12, 19, 30, 0)},
              {QStringLiteral("je"), amount}});
        // Each sale has the same product and the same department, so several sales of one date
        // share one product row and one department row in the statistics.
        Exec(QStringLiteral("insert into cp (id,dh,rqs,bh,mc,dw,bm,tjbm,sl,fs,jg,qr,pcname) "
                            "values (:id,:dh,:rqs,'000001','红烧肉','份','热菜','厨部',1,1,:je,'已落单','POS1')"),
             {{QStringLiteral("id"), dh + QStringLiteral("-1")}, {QStringLiteral("dh"), dh}, {QStringLiteral("rqs"), rqs},
              {QStringLiteral("je"), amount}});
    }
    QString Root(const QString &rel) { return QDir(m_root.path()).filePath(rel); }
    QTemporaryDir m_root;
};

// The time limit is exclusive: at 00:04:00 the old date still stands, and one second later it
// rolls. The date test is for a difference, not for a later day, since a stored 20261220 goes back
// to the 13th.
TEST_F(BusinessDay, RollsOnlyAfterFourMinutesPastMidnight) {
    struct Case {
        const char *stored;
        QDateTime now;
        bool rolls;
    };
    const Case cases[] = {
        {"20261212", At(13, 0, 3, 59), false},
        {"20261212", At(13, 0, 4, 0), false},
        {"20261212", At(13, 0, 4, 1), true},
        {"20261213", At(13, 9, 0, 0), false},  // already today
        {"20261220", At(13, 9, 0, 0), true},   // the clock was set back
    };
    // Each case stores its own date and has its own script, so neither a roll nor a message of an
    // earlier case carries over.
    for (const Case &c : cases) {
        StoreDate(QString::fromLatin1(c.stored));
        ModalScript script;
        const businessday::RollResult r = Start(c.now);
        EXPECT_EQ(r.rolled, c.rolls) << c.stored << " " << c.now.toString().toStdString();
        EXPECT_EQ(r.previousDate, QString::fromLatin1(c.stored));
        // Without a roll the result must still carry a usable business date, namely the stored
        // one.
        const QString expected = c.rolls ? QStringLiteral("20261213") : QString::fromLatin1(c.stored);
        EXPECT_EQ(r.businessDate, expected);
        EXPECT_EQ(StoredDate(), expected);
        // Checked only after a roll, because StoreDate has put 星期六 there in the other cases.
        if (c.rolls) {
            EXPECT_EQ(Scalar(QStringLiteral("select xq from copyright")).trimmed(), QStringLiteral("星期天"));
        }
        EXPECT_EQ(script.Texts(), c.rolls ? QStringList{kGreeting13} : QStringList{}) << c.stored;
    }
}

TEST_F(BusinessDay, GreetingWordForWord) {
    QString title, button;
    ModalScript script;
    // The handler runs while the dialog is up, the time to read its labels. A child that is not
    // found leaves its string empty, and the comparisons below then fail without a null pointer
    // being followed.
    script.Then([&](QDialog *d) {
        if (auto *l = d->findChild<QLabel *>(QStringLiteral("titleLabel"))) title = l->text();
        if (auto *b = d->findChild<QPushButton *>(QStringLiteral("firstButton"))) button = b->text();
        return IDOK;
    });
    ASSERT_TRUE(Start(At(13, 8, 0, 0)).rolled);
    // An assertion that ends the test, as the next lines index the first entry.
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].className, QStringLiteral("TMsgBox1"));
    EXPECT_EQ(script.Shown()[0].text, kGreeting13);
    EXPECT_EQ(title, QStringLiteral("·新的营业日"));
    EXPECT_EQ(button, QStringLiteral("生意兴隆"));
    // A second date with a one-digit month and day shows the zero padding: 5 March 2017 becomes
    // 2017年03月05日.
    EXPECT_EQ(businessday::GreetingText(QDate(2017, 3, 5)),
              QStringLiteral("今天是新的营业日：2017年03月05日 星期天\r\nQuilla收银系统祝：生意兴隆！工作顺利！"));
}

TEST_F(BusinessDay, WeekdayTexts) {
    const char *const names[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int i = 0; i < 7; ++i)  // 2026-12-13 is a Sunday
        EXPECT_EQ(businessday::WeekdayText(QDate(2026, 12, 13).addDays(i)), QString::fromUtf8(names[i])) << i;
}

// A line goes when it is both 未落单 and of POS1, whatever its date. Lines c and d differ from a in
// their state alone and e in its till alone, so each condition is tested by itself. Line b, of 1
// November, lies inside the 60 days the purge keeps, so its removal is the roll's work and not the
// purge's.
TEST_F(BusinessDay, RollDeletesOnlyThisTillsOpenLines) {
    const struct {
        const char *id, *rqs, *qr, *pcname;
        bool stays;
    } lines[] = {
        {"a", "20261212", "未落单", "POS1", false},
        {"b", "20261101", "未落单", "POS1", false},  // every date
        {"c", "20261212", "挂起", "POS1", true},
        {"d", "20261212", "已落单", "POS1", true},
        {"e", "20261212", "未落单", "POS2", true},
    };
    for (const auto &l : lines) {
        const QVariantMap p{{QStringLiteral("id"), QString::fromUtf8(l.id)}, {QStringLiteral("rqs"), QString::fromUtf8(l.rqs)},
                            {QStringLiteral("qr"), QString::fromUtf8(l.qr)}, {QStringLiteral("pc"), QString::fromUtf8(l.pcname)}};
        Exec(QStringLiteral("insert into cp (id,rqs,mc,sl,qr,pcname) values (:id,:rqs,'汤',1,:qr,:pc)"), p);
        // The same row goes into cpzfsm with the line's id as its dh, so both tables can be
        // checked by one key.
        Exec(QStringLiteral("insert into cpzfsm (dh,rqs,zf,qr,pcname) values (:id,:rqs,'少辣',:qr,:pc)"), p);
    }
    ModalScript script;
    ASSERT_TRUE(Start(At(13, 8, 0, 0)).rolled);
    for (const auto &l : lines) {
        const QVariantMap p{{QStringLiteral("id"), QString::fromUtf8(l.id)}};
        EXPECT_EQ(Count(QStringLiteral("select count(*) from cp where id=:id"), p), l.stays ? 1 : 0) << l.id;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from cpzfsm where dh=:id"), p), l.stays ? 1 : 0) << l.id;
    }
}

// Two bills of 30 and 70 must give a turnover of 100. They share product and department, hence one
// row each in xspx and fxbm.
TEST_F(BusinessDay, PreviousDaysStatisticsAreBuiltOnce) {
    Sale(QStringLiteral("D1"), QStringLiteral("20261212"), 30);
    Sale(QStringLiteral("D2"), QStringLiteral("20261212"), 70);
    ModalScript script;
    ASSERT_TRUE(Start(At(13, 8, 0, 0)).rolled);
    const QVariantMap prev{{QStringLiteral("d"), QStringLiteral("20261212")}};
    EXPECT_EQ(Scalar(QStringLiteral("select yye from rjs where rqs=:d"), prev).toDouble(), 100);
    // The settlement is stamped with the time of the start that built it, which lets the later
    // checks tell a kept row from one built again.
    EXPECT_EQ(Scalar(QStringLiteral("select jsrq from rjs where rqs=:d"), prev), QStringLiteral("2026-12-13 08:00:00"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspx where rqs=:d"), prev), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxbm where rqs=:d"), prev), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxsd where rqs=:d"), prev), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxqu where rqs=:d"), prev), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxgl where rqs=:d"), prev), 3);  // sales, cash, profit
    EXPECT_EQ(script.Texts(), QStringList{kGreeting13});

    // a later start of the same day builds nothing again
    ModalScript again;
    EXPECT_FALSE(Start(At(13, 9, 30, 0)).rolled);
    // A second build at 09:30 would have left its own time here.
    EXPECT_EQ(Scalar(QStringLiteral("select jsrq from rjs where rqs=:d"), prev), QStringLiteral("2026-12-13 08:00:00"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs")), 1);
    EXPECT_TRUE(again.Texts().isEmpty());
}

TEST_F(BusinessDay, PreviousDayWithoutBillsBuildsNothingButStillGreets) {
    Sale(QStringLiteral("O1"), QStringLiteral("20261201"), 30);  // an older day, settled long ago
    // The settlement and the fxgl row together make 1 December count as finished: the start adds
    // nothing for it although its bill is there and xspx is empty.
    Exec(QStringLiteral("insert into rjs (rqs) values ('20261201')"));
    Exec(QStringLiteral("insert into fxgl (rqs,mc) values ('20261201','销售金额')"));
    ModalScript script;
    ASSERT_TRUE(Start(At(13, 8, 0, 0)).rolled);
    // These counts cover the whole table, so they rule out rows for the older day as well as for
    // the 12th.
    for (const char *t : {"xspx", "fxbm", "fxsd", "fxqu"})
        EXPECT_EQ(Count(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))), 0) << t;
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs<>'20261201'")), 0);
    EXPECT_EQ(script.Texts(), QStringList{kGreeting13});
}

// A till killed after it moved the date but before the statistics: the next
// start of any till builds them, once; so does a start that finds a
// settlement without its ranking.
TEST_F(BusinessDay, AnInterruptedRollIsFinishedByTheNextStart) {
    Sale(QStringLiteral("K1"), QStringLiteral("20261212"), 30);
    Sale(QStringLiteral("K2"), QStringLiteral("20261211"), 40);
    Sale(QStringLiteral("K3"), QStringLiteral("20261001"), 50);  // before the purge window: left alone
    // The roll of the killed till: the date moved, nothing after it.
    qclock::SetNow(At(13, 8, 0, 0));
    // RollBusinessDate moves the date but builds no statistics, which is just the state a till
    // leaves when it dies between the two steps.
    ASSERT_TRUE(businessday::RollBusinessDate(dm->conn, QStringLiteral("POS1"), At(13, 8, 0, 0)).rolled);
    // 20261211 was half settled by an earlier crash: its settlement, no ranking.
    report::BuildDailySettlement(dm->conn, Session(), QStringLiteral("20261211"));
    // Stamped while the clock stands at 08:00. The start below runs at 09:00, so an unchanged
    // value proves that the existing settlement was kept and only the rest was added.
    const QString settled11 = Scalar(QStringLiteral("select jsrq from rjs where rqs='20261211'"));

    ModalScript script;
    const businessday::RollResult r = Start(At(13, 9, 0, 0));
    EXPECT_FALSE(r.rolled);
    EXPECT_TRUE(script.Texts().isEmpty());  // no greeting: this start did not roll
    for (const char *d : {"20261212", "20261211"}) {
        const QVariantMap p{{QStringLiteral("d"), QString::fromLatin1(d)}};
        EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs=:d"), p), 1) << d;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from xspx where rqs=:d"), p), 1) << d;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from fxbm where rqs=:d"), p), 1) << d;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from fxgl where rqs=:d"), p), 3) << d;
    }
    EXPECT_EQ(Scalar(QStringLiteral("select jsrq from rjs where rqs='20261211'")), settled11);  // not built again
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs='20261001'")), 0);

    // Another start builds nothing more.
    EXPECT_TRUE(businessday::CatchUpStatistics(dm->conn, Session(), QStringLiteral("20261213"), At(13, 10, 0, 0)).isEmpty());
    // One settlement each for 20261211 and 20261212.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs")), 2);
}

// Tills catching up at once: a date another till is building is left to it.
TEST_F(BusinessDay, TillsCatchingUpAtOnceBuildEachDateOnce) {
    const QStringList dates{QStringLiteral("20261209"), QStringLiteral("20261210"), QStringLiteral("20261211"),
                            QStringLiteral("20261212")};
    for (const QString &d : dates) Sale(QStringLiteral("C") + d, d, 20);
    StoreDate(QStringLiteral("20261213"));
    // Another till holds the lock of 20261210 (it is building it).
    TADOConnection *other = SecondConnection(QStringLiteral("builder"));
    // The text must match, character for character, the key the statistics code locks for this
    // date. The lock belongs to the session, so it outlasts this statement and stays until the
    // unlock below.
    other->Execute(QStringLiteral("select pg_advisory_lock(hashtextextended('statistics:20261210',0))"));
    const QStringList first = businessday::CatchUpStatistics(dm->conn, Session(), QStringLiteral("20261213"), At(13, 9, 0, 0));
    // The call must skip the locked date and not wait for it: the unlock comes later on this same
    // thread, so a waiting call would never return.
    EXPECT_EQ(first, (QStringList{QStringLiteral("20261209"), QStringLiteral("20261211"), QStringLiteral("20261212")}));
    other->Execute(QStringLiteral("select pg_advisory_unlock(hashtextextended('statistics:20261210',0))"));

    // Two tills together: between them the last date is built once.
    TillSession till2 = Session();
    till2.TillName = QStringLiteral("POS2");
    const QString conn2 = testdb::ConnectionString(dbName);
    QStringList second, third;
    std::thread t([&] {
        TADOConnection c(QStringLiteral("till2-catchup"));  // a connection belongs to the thread that opens it
        c.ConnectionString = conn2;
        c.Open();
        second = businessday::CatchUpStatistics(&c, till2, QStringLiteral("20261213"), At(13, 9, 0, 0));
        c.Close();
    });
    // Runs while the other thread may be at work on the same date; either of them may win it.
    third = businessday::CatchUpStatistics(dm->conn, Session(), QStringLiteral("20261213"), At(13, 9, 0, 0));
    // Only after the join may second be read here, since the other thread writes it.
    t.join();
    // Exactly one of the two lists holds the date, so joining them gives the same result whichever
    // till built it. A date built twice would appear twice, and a date both tills passed over
    // would leave the list empty.
    EXPECT_EQ(second + third, QStringList{QStringLiteral("20261210")});
    for (const QString &d : dates) {
        EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs=:d"), {{QStringLiteral("d"), d}}), 1) << d.toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from xspx where rqs=:d"), {{QStringLiteral("d"), d}}), 1) << d.toStdString();
    }
}

// A clock a year ahead of the business date: the start asks; No keeps the
// date and every row; Yes rolls and purges as a roll of the day after the
// business date would.
TEST_F(BusinessDay, AClockFarAheadAsksAndPurgesNoMoreThanANormalRoll) {
    // A roll to 20261213 purges from 60 days before it, 20261014: the bills of 12 December and 20
    // October stay, the one of 1 October goes.
    Sale(QStringLiteral("Y1"), QStringLiteral("20261212"), 30);
    Sale(QStringLiteral("Y2"), QStringLiteral("20261020"), 30);  // inside the 60 days before 20261213
    Sale(QStringLiteral("Y3"), QStringLiteral("20261001"), 30);  // outside: a normal roll deletes it
    // From 12 December 2026 to 13 December 2027 is 365 days plus one, the 366 in the question.
    const QDateTime yearAhead(QDate(2027, 12, 13), QTime(8, 0, 0));
    {
        ModalScript script;
        script.Answer(IDNO);
        const businessday::RollResult r = Start(yearAhead);
        EXPECT_FALSE(r.rolled);
        EXPECT_EQ(r.businessDate, QStringLiteral("20261212"));
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("系统日期比营业日期晚366天，确认系统日期正确吗？")});
        EXPECT_EQ(StoredDate(), QStringLiteral("20261212"));
        // With No, even the bill of 1 October stays, so the refusal comes before any purge.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from yy")), 3);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs")), 0);
    }
    {
        ModalScript script;
        script.Answer(IDYES);
        // The same start again: a No is not remembered, and the question returns.
        const businessday::RollResult r = Start(yearAhead);
        EXPECT_TRUE(r.rolled);
        EXPECT_EQ(StoredDate(), QStringLiteral("20271213"));
        // The question first, then the greeting.
        ASSERT_EQ(script.Texts().size(), 2);
        // Counted back from the clock's date, the cut-off would have been 20271014 and all three
        // bills would be gone.
        EXPECT_EQ(Scalar(QStringLiteral("select string_agg(trim(dh),',' order by dh) from yy")), QStringLiteral("Y1,Y2"));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs where rqs='20261212'")), 1);
    }
    // When the question comes, and where the purge counts back from.
    const struct {
        const char *stored;
        QDateTime now;
        // Whole days from the stored date to the clock, with 0 as the floor: a stored 20261220
        // against the 13th gives 0 and not -7, and so does an empty stored date.
        int ahead;
        // In these cases it is the earlier of the clock's day and the day after the stored date:
        // with 20261212 stored, a clock on the 20th still gives the 13th. Without a stored date
        // the clock decides.
        const char *purgeFrom;
    } cases[] = {
        {"20261212", At(13, 8, 0, 0), 1, "20261213"},    // the next day: the clock
        {"20261212", At(19, 8, 0, 0), 7, "20261213"},    // a week closed: no question
        {"20261212", At(20, 8, 0, 0), 8, "20261213"},    // asked
        {"20261220", At(13, 8, 0, 0), 0, "20261213"},    // behind: the clock, as before
        {"", At(13, 8, 0, 0), 0, "20261213"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(businessday::DaysAhead(c.now, QString::fromLatin1(c.stored)), c.ahead) << c.stored;
        EXPECT_EQ(businessday::PurgeMoment(c.now, QString::fromLatin1(c.stored)).date().toString(QStringLiteral("yyyyMMdd")),
                  QString::fromLatin1(c.purgeFrom))
            << c.stored;
    }
    // The Yes above left 20271213 in the row; seven days ahead has to be tested from the 12th
    // again.
    StoreDate(QStringLiteral("20261212"));
    ModalScript week;
    EXPECT_TRUE(Start(At(19, 8, 0, 0)).rolled);
    EXPECT_EQ(week.Texts().size(), 1);  // the greeting only
}

// Every purge statement keeps a row dated on its cut-off and deletes the one of
// the day before.
TEST_F(BusinessDay, PurgeCutOffsAtTheirEdges) {
    const QDateTime now = At(12, 8, 0, 0);
    // Counted back from 12 December 2026. 365 days reach the same day of the year before, but 1095
    // days end on 13 December 2023, not the 12th, because 29 February 2024 lies in between.
    const char *d60 = "20261013", *d365 = "20251212", *d1095 = "20231213";
    const struct {
        const char *table, *column, *cutoff;
    } purges[] = {
        {"cp", "rqs", d60},      {"cpzfsm", "rqs", d60},  {"yy", "rqs", d60},      {"gqjl", "rqs", d365},
        {"rjs", "rqs", d1095},   {"syqjjl", "rqs", d1095}, {"xspx", "rqs", d1095}, {"fxbm", "rqs", d1095},
        {"fxsd", "rqs", d365},   {"fxqu", "rqs", d365},   {"fxgl", "rqs", d365},   {"hykjl", "rqs", d1095},
        {"jfdhjl", "rqs", d365}, {"kCl", "rqs", d365},    {"kclog", "rq", d60},    {"kPd", "rqs", d365},
        {"kRh", "rqs", d365},    {"kTh", "rqs", d365},    {"paylist", "rqs", d365}, {"tc", "rqs", d60},
        {"tczd", "rqs", d60},
    };
    // Counts on across all tables, so no two filled-in values repeat and the two rows of a table
    // do not clash on a key.
    int serial = 0;
    // Adds a row that has just the given date and whatever the table insists on. The required
    // columns are read from the catalogue, so the purge list can name tables without spelling out
    // their columns.
    auto insert = [&](const QString &table, const QString &column, const QString &date) {
        // every column that must be filled gets a value of its type
        TADOQuery cols(dm->conn);
        cols.SetSQL(QStringLiteral("select column_name,data_type from information_schema.columns where table_name=:t "
                                   "and is_nullable='NO' and column_default is null and is_identity='NO'"));
        // PostgreSQL folds unquoted names to lower case, so kCl is listed in the catalogue as kcl.
        cols.Param(QStringLiteral("t"), table.toLower());
        cols.Open();
        QVariantMap row{{column, date}};
        for (int i = 0; i < cols.RecordCount(); ++i) {
            const QString name = cols.Value(i, 0).toString(), type = cols.Value(i, 1).toString();
            // The date under test is already in the row and must not be overwritten by a filler.
            if (name == column) continue;
            ++serial;
            if (type.contains(QLatin1String("char")) || type == QLatin1String("text"))
                row.insert(name, QString::number(serial));
            else if (type.startsWith(QLatin1String("timestamp")))
                row.insert(name, now);
            else
                row.insert(name, serial);
        }
        Insert(table, row);
    };
    for (const auto &t : purges) {
        const QString cut = QString::fromLatin1(t.cutoff);
        // One day older than the cut-off, for example 20261012 for 20261013: the youngest row that
        // has to go.
        const QString before = QDate::fromString(cut, QStringLiteral("yyyyMMdd")).addDays(-1).toString(QStringLiteral("yyyyMMdd"));
        insert(QString::fromLatin1(t.table), QString::fromLatin1(t.column), cut);
        insert(QString::fromLatin1(t.table), QString::fromLatin1(t.column), before);
    }
    // the change queue: sent rows go 5 days after queueing; what has not arrived stays
    const struct {
        const char *table, *qr;
        // The limit for sent rows includes its edge: exactly five days old goes, one second
        // younger stays. Rows not marked 已上传 stay at any age tried here, even 60 days.
        QDateTime queued;
        bool stays;
    } queue[] = {
        {"zcp", "已上传", now.addDays(-5), false},
        {"zcp", "已上传", now.addDays(-5).addSecs(1), true},
        {"zcp", "已上传", now.addDays(-4).addSecs(-23 * 3600), true},
        {"zcp", "未上传", now.addDays(-30), true},
        {"all", "未上传", now.addDays(-5).addSecs(-60), true},
        {"zcp", "上传失败", now.addDays(-60), true},
    };
    // The queueing time is also written to bh as text. No two entries share a time, so it serves
    // as the key by which each row is looked up after the purge.
    for (const auto &q : queue)
        Exec(QStringLiteral("insert into DataUpload (TableName,cz,bh,jrsj,qr) values (:t,'修改',:bh,:j,:qr)"),
             {{QStringLiteral("t"), QString::fromLatin1(q.table)}, {QStringLiteral("bh"), q.queued.toString(Qt::ISODate)},
              {QStringLiteral("j"), q.queued}, {QStringLiteral("qr"), QString::fromUtf8(q.qr)}});

    Session().SyncMode = 1;  // a syncing till keeps pending rows; mode 0 drops them (tests/sync)
    businessday::PurgeOldRecords(dm->conn, now);

    for (const auto &t : purges) {
        const QString sql = QStringLiteral("select %1 from %2 order by 1").arg(QLatin1String(t.column), QLatin1String(t.table));
        TADOQuery q(dm->conn);
        q.SetSQL(sql);
        q.Open();
        // Ends the test on a wrong count, since the next line reads the first row. The count
        // covers the whole table, so the older row must be gone and nothing else may have come in.
        ASSERT_EQ(q.RecordCount(), 1) << t.table;
        EXPECT_EQ(q.Value(0, 0).toString().trimmed(), QString::fromLatin1(t.cutoff)) << t.table;
    }
    for (const auto &q : queue)
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where bh=:bh"),
                        {{QStringLiteral("bh"), q.queued.toString(Qt::ISODate)}}),
                  q.stays ? 1 : 0)
            << q.table << " " << q.queued.toString().toStdString();
}

TEST_F(BusinessDay, FailingPurgeStatementIsLoggedAndTheOthersRun) {
    const QDateTime now = At(12, 8, 0, 0);
    // Without its table the delete on gqjl must fail, while the other statements have what they
    // need.
    Exec(QStringLiteral("drop table gqjl"));
    // Far older than the cut-off, so it survives only if the failure kept the purge from clearing
    // tczd.
    Exec(QStringLiteral("insert into tczd (dh,rqs) values ('old','20200101')"));
    // Set up before the purge, so that the message is caught when it is written.
    LogCapture log;
    businessday::PurgeOldRecords(dm->conn, now);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tczd")), 0);
    EXPECT_TRUE(log.Lines().join(QLatin1Char('\n')).contains(QLatin1String("gqjl"))) << log.Lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(BusinessDay, KeepsASecondCopyOfTheLastBackup) {
    QDir().mkpath(Root(QStringLiteral("DATA/exDATA")));
    // A failed assertion in here leaves only the lambda: the failure is recorded, but the test
    // goes on.
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // A missing file gives a text of its own, so it cannot be taken for an empty one.
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    write(Root(QStringLiteral("DATA/kvo.bak")), "last exit");
    write(Root(QStringLiteral("DATA/exDATA/kvo.bak")), "older copy");
    ModalScript script;
    ASSERT_TRUE(Start(At(13, 8, 0, 0)).rolled);
    EXPECT_EQ(read(Root(QStringLiteral("DATA/exDATA/kvo.bak"))), QByteArray("last exit"));
    // The backup is copied, not moved: the original has to be there afterwards.
    EXPECT_EQ(read(Root(QStringLiteral("DATA/kvo.bak"))), QByteArray("last exit"));

    // no backup of the last exit: the copy stays, it may be the only good one
    QFile::remove(Root(QStringLiteral("DATA/kvo.bak")));
    // The first start moved the date to the 13th; without this the second would not roll and the
    // check below would prove nothing.
    StoreDate(QStringLiteral("20261212"));
    ASSERT_TRUE(Start(At(13, 9, 0, 0)).rolled);
    EXPECT_EQ(read(Root(QStringLiteral("DATA/exDATA/kvo.bak"))), QByteArray("last exit"));
    // Neither a second name nor a half-written file may remain beside the copy.
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA/exDATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo.bak")});
}

TEST_F(BusinessDay, QueuesTheStoreIdentityInSyncModesOneAndThree) {
    // Each mode starts with an empty queue and the old date, so the count shows what this one roll
    // queued.
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        Exec(QStringLiteral("delete from DataUpload"));
        StoreDate(QStringLiteral("20261212"));
        ModalScript script;
        ASSERT_TRUE(Start(At(13, 8, 0, 5), mode).rolled);
        const bool queued = mode == 1 || mode == 3;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload")), queued ? 1 : 0) << mode;
        if (!queued) continue;
        // In SQL, joining a null to a text with || gives null, so this match also proves that bh
        // and mc are empty texts and not null.
        EXPECT_EQ(Scalar(QStringLiteral("select TableName||'|'||cz||'|'||bh||'|'||mc||'|'||pcname||'|'||qr from DataUpload")),
                  QStringLiteral("copyright|全表更新|||POS1|未上传"));
        // The five seconds of the start time show that the clock's full time is stored.
        EXPECT_EQ(Scalar(QStringLiteral("select jrsj from DataUpload")), QStringLiteral("2026-12-13 08:00:05"));
    }
}

// Two tills start on a new day at the same moment: the second one's update
// waits for the first one's transaction and then finds the date moved.
TEST_F(BusinessDay, TwoTillsStartingTogetherRollOnce) {
    Sale(QStringLiteral("T1"), QStringLiteral("20261212"), 50);
    Exec(QStringLiteral("insert into cp (id,rqs,mc,sl,qr,pcname) values ('open2','20261212','汤',1,'未落单','POS2')"));
    const QString conn2 = testdb::ConnectionString(dbName);
    const QDateTime now = At(13, 8, 0, 0);
    businessday::RollResult second;
    // Atomic because the first till's callback reads it while the second till's thread may be
    // writing it.
    std::atomic<bool> secondDone{false};
    // Declared out here because it is started inside the callback but can be joined only after the
    // first transaction has ended. A join in the callback would hang: the second till waits for a
    // row lock that the first holds until the callback returns.
    std::thread till2;
    ModalScript script;
    qclock::SetNow(now);
    const businessday::RollResult first =
        businessday::CheckNewBusinessDay(dm->conn, Session(), 0, [&] {
            // inside the first till's transaction, after its update
            till2 = std::thread([&] {
                TADOConnection c(QStringLiteral("till2-thread"));
                c.ConnectionString = conn2;
                c.Open();
                second = businessday::RollBusinessDate(&c, QStringLiteral("POS2"), now);
                c.Close();
                secondDone = true;
            });
            // wait until the second till is blocked on the copyright row
            EXPECT_TRUE(WaitForLockWaits()) << "the second till did not wait for the first";
            EXPECT_FALSE(secondDone.load()) << "the second till did not wait for the first";
        });
    // By now the first till has released the row, so the second can finish; its result may be read
    // only after this.
    till2.join();
    EXPECT_TRUE(first.rolled);
    EXPECT_FALSE(second.rolled);
    EXPECT_EQ(first.businessDate, QStringLiteral("20261213"));
    // The second till had read the 12th before it was blocked, yet it reports the 13th as the
    // business date, so it must take up the moved date after losing the roll.
    EXPECT_EQ(second.previousDate, QStringLiteral("20261212"));
    EXPECT_EQ(second.businessDate, QStringLiteral("20261213"));
    EXPECT_EQ(StoredDate(), QStringLiteral("20261213"));
    // one set of statistics, built by the first till; one greeting
    EXPECT_EQ(Count(QStringLiteral("select count(*) from rjs")), 1);
    // The same three rows that a single build gives; a second build would have added to them or
    // replaced them.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from fxsd")), 3);
    EXPECT_EQ(script.Texts(), QStringList{kGreeting13});
    // the second till lost the roll: its open lines stay for a later one
    EXPECT_EQ(Count(QStringLiteral("select count(*) from cp where id='open2'")), 1);

    // the second till's whole start-up check on its own connection finds the day current
    TillSession env2 = Session();
    TADOConnection *till2Conn = SecondConnection(QStringLiteral("till2"));
    env2.TillName = QStringLiteral("POS2");
    ModalScript later;
    const businessday::RollResult r = businessday::CheckNewBusinessDay(till2Conn, env2, 0);
    EXPECT_FALSE(r.rolled);
    EXPECT_EQ(r.businessDate, QStringLiteral("20261213"));
    EXPECT_TRUE(later.Texts().isEmpty());
    EXPECT_EQ(Scalar(QStringLiteral("select jsrq from rjs")), QStringLiteral("2026-12-13 08:00:00"));
}

// Covers the call without arguments, which has no parameter for the date or the sync mode and
// returns nothing the test could check. Both are therefore set in the session beforehand, and the
// outcome is read from Session().BusinessDate, which must follow the roll.
TEST_F(BusinessDay, StartUpCheckSetsTheTillsBusinessDate) {
    Session().BusinessDate = QStringLiteral("20261212");
    Session().SyncMode = 0;
    qclock::SetNow(At(13, 8, 0, 0));
    ModalScript script;
    CheckNewBusinessDay();
    EXPECT_EQ(Session().BusinessDate, QStringLiteral("20261213"));
}

}  // namespace
