// The internet database and the replay: the tables quilla-inetdb makes, the
// key rules, the lines, typed values, whole-store runs both ways, member
// tables, failures that must lose nothing, and tills replaying at once.
#include <QCoreApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "platform/Modal.h"
#include "support/LogCapture.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "sync/DataUp.h"
#include "sync/InternetDb.h"
#include "sync/ReplayEngine.h"

namespace replaytest {

// An internet database made by quilla-inetdb's code once per test program,
// copied for each test.
QString InternetTemplate() {
    static QString name;
    if (name.isEmpty()) {
        const QString db = testdb::CreateDatabase(true);
        {
            TADOConnection c(QStringLiteral("inet_template"));
            c.ConnectionString = testdb::ConnectionString(db);
            c.Open();
            inetdb::CreateTables(&c);
            c.Close();
        }
        name = db;
    }
    return name;
}

QString NewInternetDb() {
    static int n = 0;
    const QString name = QStringLiteral("inet_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
    testdb::Admin(QStringLiteral("create database %1 template %2").arg(name, InternetTemplate()));
    return name;
}

class Replay : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        m_inetName = NewInternetDb();
        inet = new TADOConnection(QStringLiteral("test.internet"));
        inet->ConnectionString = testdb::ConnectionString(m_inetName);
        inet->Open();
        Exec(QStringLiteral("delete from DataUpload"));
    }
    void TearDown() override {
        inet->Close();
        delete inet;
        for (TADOConnection *c : m_more) {
            c->Close();
            delete c;
        }
        for (const QString &db : m_dbs) testdb::DropDatabase(db);
        DbTest::TearDown();
        testdb::DropDatabase(m_inetName);
    }
    void Queue(const QString &table, const QString &cz, const QString &bh = QString(), const QString &mc = QString(),
               TADOConnection *conn = nullptr, const QString &store = QString()) {
        ASSERT_TRUE(dataqueue::Insert(conn ? conn : dm->conn, QStringLiteral("POS1"), table, cz, bh, mc, qclock::Now(), store));
    }
    ReplayResult Run(int mode = 0, int direction = 0, const QString &store = QStringLiteral("900001"),
                     TADOConnection *local = nullptr) {
        ReplayEngine e(local ? local : dm->conn, inet);
        ReplayOptions o;
        o.mode = mode;
        o.direction = direction;
        o.storeId = store;
        o.memberDbChoice = Session().MemberDbChoice;
        return e.Run(o);
    }
    // The rows of `table` of a store, each as JSON text without the named
    // columns, sorted.
    static QStringList Rows(TADOConnection *c, const QString &table, const QString &store = QStringLiteral("900001"),
                            const QStringList &skip = {}) {
        TADOQuery q(c);
        QString strip;
        for (const QString &s : skip) strip += QStringLiteral(" - '%1'").arg(s);
        q.SetSQL(QStringLiteral("select (to_jsonb(t)%1)::text from %2 t where fdid=:f order by 1").arg(strip, table));
        q.Param(QStringLiteral("f"), store);
        q.Open();
        QStringList rows;
        for (int i = 0; i < q.RecordCount(); ++i) rows << q.Value(i, 0).toString();
        return rows;
    }
    int CountOn(TADOConnection *c, const QString &sql) {
        TADOQuery q(c);
        q.SetSQL(sql);
        q.Open();
        return q.Value(0, 0).toInt();
    }
    QStringList Pending(TADOConnection *c = nullptr) {
        TADOQuery q(c ? c : dm->conn);
        q.SetSQL(QStringLiteral("select TableName||':'||bh from DataUpload where qr='未上传' order by id"));
        q.Open();
        QStringList r;
        for (int i = 0; i < q.RecordCount(); ++i) r << q.Value(i, 0).toString();
        return r;
    }
    // Another local database of the test server (another store or a till's own).
    TADOConnection *OtherLocal(const QString &name) {
        const QString db = testdb::CreateDatabase();
        m_dbs << db;
        auto *c = new TADOConnection(name);
        c->ConnectionString = testdb::ConnectionString(db);
        c->Open();
        c->Execute(QStringLiteral("delete from DataUpload"));
        m_more << c;
        return c;
    }
    // Another internet database, made like the first.
    TADOConnection *OtherInternet(const QString &name) {
        const QString db = NewInternetDb();
        m_dbs << db;
        auto *c = new TADOConnection(name);
        c->ConnectionString = testdb::ConnectionString(db);
        c->Open();
        m_more << c;
        return c;
    }
    TADOConnection *inet = nullptr;
    QString m_inetName;
    QStringList m_dbs;
    QVector<TADOConnection *> m_more;
};

TEST_F(Replay, InternetDatabaseHasTheLocalColumnsAndASecondRunChangesNothing) {
    EXPECT_EQ(inetdb::Check(inet), QStringList());
    EXPECT_EQ(inetdb::CreateTables(inet), QStringList());
    // the store id leads every key; the shared queue carries the store
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from information_schema.columns where table_name='dataupload' "
                                           "and column_name in ('id','fdid')")),
              2);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from Xmsg")), 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from zcp")), 0);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from hykls")), 0);  // the card journal of the tills
    inet->Execute(QStringLiteral("alter table bm drop column js"));
    EXPECT_EQ(inetdb::Check(inet), QStringList{QStringLiteral("missing column bm.js")});
    EXPECT_EQ(inetdb::CreateTables(inet), QStringList{QStringLiteral("column bm.js")});
    EXPECT_EQ(inetdb::Check(inet), QStringList());
}

// One queued row, its effect on the internet rows of the store.
TEST_F(Replay, KeyRulesAddressTheQueuedRowsOfThisStoreOnly) {
    Exec(QStringLiteral("delete from bm"));
    Insert(QStringLiteral("bm"), {{"bh", "01"}, {"bm", "热菜"}, {"fdid", "900001"}});
    Insert(QStringLiteral("bm"), {{"bh", "02"}, {"bm", "凉菜"}, {"fdid", "900001"}});
    // the internet holds an old 01 and 02 of this store and a 01 of store 900002
    inet->Execute(QStringLiteral("insert into bm (bh,bm,fdid) values ('01','旧','900001'),('02','旧','900001'),('01','别店','900002')"));
    struct Case {
        const char *cz, *bh;
        QStringList want;  // bh:bm of this store's internet rows after the run
    } cases[] = {
        {"修改", "01", {"01:热菜", "02:旧"}},
        {"添加", "02", {"01:热菜", "02:凉菜"}},
        {"删除", "01", {"02:凉菜"}},
        {"修改", "", {"02:凉菜"}},                // an empty key addresses no row
        {"全表更新", "99", {"01:热菜", "02:凉菜"}},  // the whole store, whatever the slots
    };
    for (const Case &c : cases) {
        Exec(QStringLiteral("delete from DataUpload"));
        Queue(QStringLiteral("bm"), QString::fromUtf8(c.cz), QString::fromUtf8(c.bh));
        const ReplayResult r = Run();
        EXPECT_EQ(r.lines, QStringList{QStringLiteral("成功！1：更新（%1）bm表...").arg(QString::fromUtf8(c.cz))}) << r.lines.join(QLatin1Char('\n')).toStdString();
        TADOQuery q(inet);
        q.SetSQL(QStringLiteral("select bh||':'||bm from bm where fdid='900001' order by bh"));
        q.Open();
        QStringList got;
        for (int i = 0; i < q.RecordCount(); ++i) got << q.Value(i, 0).toString();
        EXPECT_EQ(got, c.want) << c.cz << " " << c.bh;
        EXPECT_TRUE(Pending().isEmpty());
    }
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from bm where fdid='900002' and bm='别店'")), 1);
}

TEST_F(Replay, ProductKeysRangesAndAmounts) {
    Exec(QStringLiteral("delete from zcp"));
    for (const char *bh : {"000001", "000002"})
        Insert(QStringLiteral("zcp"), {{"id", bh}, {"bh", bh}, {"mc", QStringLiteral("品%1").arg(bh)}, {"fdid", "900001"}});
    inet->Execute(QStringLiteral("insert into zcp (bh,mc,fdid) values ('000003','旧','900001'),('000003','别店','900002')"));
    // zcp with both slots empty is the whole store
    Queue(QStringLiteral("zcp"), QStringLiteral("修改"));
    EXPECT_EQ(Run().successes, 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from zcp where fdid='900001'")), 2);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from zcp where fdid='900002'")), 1);

    // a shift handover replaces the handovers inside its period; an empty end selects nothing
    Insert(QStringLiteral("syqjjl"), {{"rqs", "20261212"}, {"qjsj1", "2026-12-12 08:00:00"}, {"qjsj2", "2026-12-12 12:00:00"},
                                      {"fdid", "900001"}});
    inet->Execute(QStringLiteral("insert into syqjjl (rqs,qjsj1,qjsj2,fdid) values ('20261211','2026-12-11 08:00:00','2026-12-11 20:00:00','900001')"));
    Queue(QStringLiteral("syqjjl"), QStringLiteral("修改"), QStringLiteral("2026-12-12 00:00:00"), QString());
    Queue(QStringLiteral("syqjjl"), QStringLiteral("修改"), QStringLiteral("2026-12-12 00:00:00"), QStringLiteral("2026-12-12 23:59:59"));
    EXPECT_EQ(Run().successes, 2);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from syqjjl where fdid='900001'")), 2);

    // recharge rules are keyed by amount; a key that is no number fails before any delete
    Exec(QStringLiteral("delete from hykczgz"));
    Insert(QStringLiteral("hykczgz"), {{"czje", 150}, {"zsje", 20}, {"fdid", "900001"}});
    inet->Execute(QStringLiteral("insert into hykczgz (czje,zsje,fdid) values (150,5,'900001')"));
    Queue(QStringLiteral("hykczgz"), QStringLiteral("修改"), QStringLiteral("abc"));
    Queue(QStringLiteral("hykczgz"), QStringLiteral("修改"), QStringLiteral("150"));
    const ReplayResult r = Run();
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("失败！1：更新（修改）hykczgz表...失败原因："))) << r.lines[0].toStdString();
    EXPECT_EQ(r.lines[1], QStringLiteral("成功！1：更新（修改）hykczgz表..."));
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from hykczgz where zsje=20")), 1);
    EXPECT_EQ(Pending(), QStringList{QStringLiteral("hykczgz:abc")});
}

// A table the replay does not carry fails like a bad key; "all" waits for
// a whole-store run without a line.
TEST_F(Replay, LinesCountEachKindAndOnlyAllWaitsWithoutALine) {
    Exec(QStringLiteral("delete from bm"));
    Insert(QStringLiteral("bm"), {{"bh", "01"}, {"bm", "热菜"}, {"fdid", "900001"}});
    Queue(QStringLiteral("hykczgz"), QStringLiteral("修改"), QStringLiteral("x"));
    Queue(QStringLiteral("bm"), QStringLiteral("修改"), QStringLiteral("01"));
    Queue(QStringLiteral("all"), QStringLiteral("全表更新"));
    Queue(QStringLiteral("nosuch"), QStringLiteral("修改"), QStringLiteral("1"));
    Queue(QStringLiteral("hykczgz"), QStringLiteral("删除"), QString());
    const ReplayResult r = Run();
    ASSERT_EQ(r.lines.size(), 4);
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("失败！1：")));
    EXPECT_EQ(r.lines[1], QStringLiteral("成功！1：更新（修改）bm表..."));
    EXPECT_EQ(r.lines[2], QStringLiteral("失败！2：更新（修改）nosuch表...失败原因：互联网同步不包含此表"));
    EXPECT_TRUE(r.lines[3].startsWith(QStringLiteral("失败！3：更新（删除）hykczgz表...")));
    // none of them can be sent as it stands: the service sets them aside
    ASSERT_EQ(r.failedRows.size(), 3);
    for (const ReplayFailure &f : r.failedRows) EXPECT_TRUE(f.unsendable) << f.why.toStdString();
    EXPECT_EQ(Pending(), (QStringList{"hykczgz:x", "all:", "nosuch:1", "hykczgz:"}));
}

// A delete must name its rows. One whose key slots are all empty (a held
// bill taken up, queued without its suspend time) is refused and logged and
// waits in the queue; it never empties the store's table on the target. A
// delete on a table the replay always copies whole replaces the store's rows.
TEST_F(Replay, DeletesWithoutAKeyAreRefusedAndNeverEmptyATable) {
    inet->Execute(QStringLiteral("insert into gd (th,gqsj,pcname,fdid) values ('','2026-12-12 12:30:15','POS1','900001'),"
                                 "('A8','2026-12-12 12:31:15','POS1','900001'),('','2026-12-12 12:30:15','POS1','900002')"));
    inet->Execute(QStringLiteral("insert into cp (id,sx,mc,gqsj,qr,fdid) values ('a','01','面','2026-12-12 12:30:15','挂起','900001'),"
                                 "('b','01','饭','2026-12-12 12:31:15','挂起','900001')"));
    struct Case {
        const char *table, *cz, *bh, *mc;
        bool refused;
        int gd, cp;  // this store's held bills and held lines on the internet database after the run
    } cases[] = {
        {"gd", "删除", "", "", true, 2, 2},
        {"cp", "删除", "", "", true, 2, 2},
        {"cpzfsm", "其他", "", "", true, 2, 2},  // any word but the copying ones deletes
        {"zcp", "删除", "", "", true, 2, 2},
        {"bm", "删除", "", "", true, 2, 2},
        {"gd", "删除", "", "2026-12-12 12:31:15", false, 1, 2},
        {"cp", "删除", "", "2026-12-12 12:31:15", false, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.mc);
        Exec(QStringLiteral("delete from DataUpload"));
        Queue(QString::fromUtf8(c.table), QString::fromUtf8(c.cz), QString::fromUtf8(c.bh), QString::fromUtf8(c.mc));
        LogCapture log;
        const ReplayResult r = Run();
        ASSERT_EQ(r.lines.size(), 1);
        if (c.refused) {
            EXPECT_EQ(r.lines[0], QStringLiteral("失败！1：更新（%1）%2表...失败原因：删除没有指定键值，已拒绝执行，以免删除本店整张表的数据")
                                      .arg(QString::fromUtf8(c.cz), QString::fromUtf8(c.table)));
            EXPECT_TRUE(log.Text().contains(QStringLiteral("without a key refused"))) << log.Text().toStdString();
            EXPECT_EQ(Pending().size(), 1) << "the row waits";
        } else {
            EXPECT_EQ(r.successes, 1) << r.lines[0].toStdString();
            EXPECT_TRUE(Pending().isEmpty());
        }
        EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from gd where fdid='900001'")), c.gd);
        EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from cp where fdid='900001'")), c.cp);
    }
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from gd where fdid='900002'")), 1);

    // one full-reduction tier deleted here: the others stay on the internet database
    Exec(QStringLiteral("delete from yxsz"));
    Exec(QStringLiteral("insert into yxsz (id,mj,mje,mjje,fdid) values ('01',1,100,10,'900001'),('03',1,300,40,'900001')"));
    inet->Execute(QStringLiteral("insert into yxsz (id,mj,mje,mjje,fdid) values ('01',1,100,10,'900001'),('02',1,200,25,'900001'),"
                                 "('03',1,300,40,'900001'),('01',1,50,5,'900002')"));
    Exec(QStringLiteral("delete from DataUpload"));
    Queue(QStringLiteral("yxsz"), QStringLiteral("删除"), QStringLiteral("02"));
    EXPECT_EQ(Run().successes, 1);
    EXPECT_EQ(Rows(inet, QStringLiteral("yxsz")), Rows(dm->conn, QStringLiteral("yxsz")));
    EXPECT_EQ(Rows(inet, QStringLiteral("yxsz")).size(), 2);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from yxsz where fdid='900002'")), 1);
}

TEST_F(Replay, ValuesKeepTheirTypesAndNulls) {
    Exec(QStringLiteral("delete from zcp"));
    Insert(QStringLiteral("zcp"), {{"id", "000001"}, {"bh", "000001"}, {"mc", "可乐"}, {"jg", 3.5}, {"fdid", "900001"},
                                   {"gqsj", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58))}, {"photobs", "有图片"},
                                   {"photo", QByteArray("\x01\x02", 2)}});
    Exec(QStringLiteral("update zcp set mrzk=null, jgx=null"));
    Insert(QStringLiteral("cp"), {{"id", "L1"}, {"dh", "202612120001"}, {"mc", "可乐"}, {"sl", 2}, {"jg", 7}, {"fdid", "900001"},
                                  {"sj", QDateTime(QDate(2026, 12, 12), QTime(12, 1, 2))}});
    Queue(QStringLiteral("zcp"), QStringLiteral("修改"), QStringLiteral("000001"));
    Queue(QStringLiteral("cp"), QStringLiteral("添加"), QStringLiteral("202612120001"));
    EXPECT_EQ(Run().successes, 2);
    TADOQuery q(inet);
    q.SetSQL(QStringLiteral("select jg, jgx, mrzk, gqsj, photo, photobs from zcp where bh='000001'"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_DOUBLE_EQ(q["jg"].AsFloat(), 3.5);
    EXPECT_TRUE(q["jgx"].IsNull());
    EXPECT_DOUBLE_EQ(q["mrzk"].AsFloat(), 100);
    EXPECT_EQ(q["gqsj"].AsDateTime(), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
    EXPECT_TRUE(q["photo"].IsNull());
    EXPECT_EQ(q["photobs"].AsString().trimmed(), QStringLiteral("无图片"));
    // a line's Null time stays Null; numbers and times arrive as they are
    EXPECT_EQ(Rows(inet, QStringLiteral("cp")), Rows(dm->conn, QStringLiteral("cp")));
}

// Rows travel by column name: text that looks like the syntax of a row or an
// array arrives as it is, both ways, when the two databases hold a table's
// columns in another order or each has a column the other lacks.
TEST_F(Replay, TextArrivesAsItIsWhateverTheColumnsOrderOnEachSide) {
    Exec(QStringLiteral("delete from bm"));
    // the internet's js goes to the end of its columns; each side gains one of its own
    inet->Execute(QStringLiteral("alter table bm drop column js"));
    ASSERT_EQ(inetdb::CreateTables(inet), QStringList{QStringLiteral("column bm.js")});
    inet->Execute(QStringLiteral("alter table bm add column netonly varchar(10)"));
    Exec(QStringLiteral("alter table bm add column localonly varchar(10)"));
    const char *names[] = {"a\"b", "c\\d", "(e,f)", "{g}", "h\ni", "", " j ", "NULL", "k'l", "中,文"};
    int n = 0;
    for (const char *name : names) {
        const QString bh = QStringLiteral("%1").arg(++n, 2, 10, QLatin1Char('0'));
        Insert(QStringLiteral("bm"), {{"bh", bh}, {"bm", QString::fromUtf8(name)}, {"je", 1.25 * n}, {"fdid", "900001"}, {"localonly", "x"}});
        Queue(QStringLiteral("bm"), QStringLiteral("添加"), bh);
    }
    Insert(QStringLiteral("bm"), {{"bh", "99"}, {"fdid", "900001"}});  // Null name and amounts
    Queue(QStringLiteral("bm"), QStringLiteral("添加"), QStringLiteral("99"));
    ReplayResult r = Run();
    EXPECT_EQ(r.failures, 0) << r.lines.filter(QStringLiteral("失败")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Rows(inet, QStringLiteral("bm"), QStringLiteral("900001"), {QStringLiteral("netonly")}),
              Rows(dm->conn, QStringLiteral("bm"), QStringLiteral("900001"), {QStringLiteral("localonly")}));
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from bm where netonly is not null")), 0);

    // and down again, the internet's changes in place of the local rows
    Exec(QStringLiteral("update bm set bm='旧'"));
    inet->Execute(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr,fdid) "
                                 "select 'bm','修改','',bh,'','','POS1','2026-12-12 11:00:00','未上传','900001' from bm"));
    r = Run(0, 1);
    EXPECT_EQ(r.failures, 0) << r.lines.filter(QStringLiteral("失败")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from bm where bm='旧'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from bm where localonly is not null")), 0);
    EXPECT_EQ(Rows(inet, QStringLiteral("bm"), QStringLiteral("900001"), {QStringLiteral("netonly")}),
              Rows(dm->conn, QStringLiteral("bm"), QStringLiteral("900001"), {QStringLiteral("localonly")}));
}

TEST_F(Replay, FailedBlockLeavesTheTargetAndTheRowAsTheyWere) {
    Exec(QStringLiteral("delete from bm"));
    Insert(QStringLiteral("bm"), {{"bh", "01"}, {"bm", "坏"}, {"fdid", "900001"}});
    inet->Execute(QStringLiteral("insert into bm (bh,bm,fdid) values ('01','好','900001')"));
    inet->Execute(QStringLiteral("alter table bm add constraint no_bad check (bm <> '坏')"));
    Queue(QStringLiteral("bm"), QStringLiteral("修改"), QStringLiteral("01"));
    const ReplayResult r = Run();
    EXPECT_EQ(r.failures, 1);
    // the delete ran before the copy failed: both rolled back
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from bm where bm='好'")), 1);
    EXPECT_EQ(Pending(), QStringList{QStringLiteral("bm:01")});
}

TEST_F(Replay, ReplayingAgainAfterACommitWithoutMarkLeavesNoDouble) {
    for (int i = 0; i < 3; ++i)
        Insert(QStringLiteral("kRh"), {{"rqs", "20261212"}, {"bh", QStringLiteral("00000%1").arg(i)}, {"rks", 2}, {"fdid", "900001"}});
    Queue(QStringLiteral("kRh"), QStringLiteral("修改"), QStringLiteral("20261212"));
    Run();
    // as if the run had stopped between its commit and the mark
    Exec(QStringLiteral("update DataUpload set qr='未上传', scsj=null"));
    Run();
    EXPECT_EQ(Rows(inet, QStringLiteral("kRh")), Rows(dm->conn, QStringLiteral("kRh")));
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from kRh")), 3);
    EXPECT_TRUE(Pending().isEmpty());
}

TEST_F(Replay, RowsQueuedInTheSameSecondAreMarkedOneByOne) {
    Queue(QStringLiteral("setall"), QStringLiteral("全表更新"));
    Queue(QStringLiteral("nosuch"), QStringLiteral("全表更新"));
    Run();
    EXPECT_EQ(Pending(), QStringList{QStringLiteral("nosuch:")});
}

TEST_F(Replay, WholeStoreUploadCopiesEveryTableOnceAndMarksAll) {
    Insert(QStringLiteral("kRh"), {{"rqs", "20261212"}, {"bh", "000001"}, {"rks", 2}, {"fdid", "900001"}});
    Insert(QStringLiteral("rcsz"), {{"rqs", "20261212"}, {"fdid", "900001"}});
    Queue(QStringLiteral("bm"), QStringLiteral("删除"), QStringLiteral("01"));
    Queue(QStringLiteral("zcp"), QStringLiteral("修改"), QStringLiteral("000001"));
    Queue(QStringLiteral("all"), QStringLiteral("全表更新"));
    inet->Execute(QStringLiteral("insert into bm (bh,bm,fdid) values ('77','旧','900001'),('01','别店','900002')"));
    const ReplayResult r = Run(1, 0);
    EXPECT_EQ(r.successes, 44);
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(r.lines.value(43), QStringLiteral("成功！44：更新（全表更新）all表..."));
    EXPECT_TRUE(Pending().isEmpty());
    const QHash<QString, QStringList> skip = {{QStringLiteral("zcp"), {"photo", "photobs"}},
                                              {QStringLiteral("yy"), {"zdzt"}},
                                              {QStringLiteral("hyk"), {"quilla_copy"}},
                                              {QStringLiteral("rcsz"), {"id"}},
                                              {QStringLiteral("pcname"), {"id"}}};
    for (const QString &t : ReplayEngine::Tables())
        EXPECT_EQ(Rows(inet, t, QStringLiteral("900001"), skip.value(t)), Rows(dm->conn, t, QStringLiteral("900001"), skip.value(t)))
            << t.toStdString();
    EXPECT_GT(Rows(inet, QStringLiteral("bm")).size(), 0);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from bm where fdid='900002'")), 1);
}

TEST_F(Replay, DownloadNeedsTheStoreAndKeepsLocalPicturesAndDay) {
    inet->Execute(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr,fdid) values "
                                 "('all','全表更新','','','','','POS1','2026-12-12 11:00:00','未上传','900001'),"
                                 "('all','全表更新','','','','','POS9','2026-12-12 11:00:00','未上传','900002')"));
    // the internet database has nothing of this store: refused, nothing lost
    const int products = Count(QStringLiteral("select count(*) from zcp"));
    ReplayResult r = Run(1, 1);
    EXPECT_EQ(r.failures, 1);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zcp")), products);

    // upload first, then change the internet copy and download it
    Queue(QStringLiteral("all"), QStringLiteral("全表更新"));
    ASSERT_EQ(Run(1, 0).failures, 0);
    Exec(QStringLiteral("update zcp set photo=:p, photobs='有图片'"), {{"p", QByteArray("\x05\x06", 2)}});
    Exec(QStringLiteral("update copyright set sjkbb='20170403', yyrq='20261212'"));
    inet->Execute(QStringLiteral("update zcp set mc='网上改名'"));
    inet->Execute(QStringLiteral("update copyright set sjkbb='1', yyrq='20200101', fd='网上店名'"));
    r = Run(1, 1);
    EXPECT_EQ(r.failures, 0) << r.lines.filter(QStringLiteral("失败")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from zcp where mc='网上改名' and photobs='有图片' and photo is not null")), products);
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb||yyrq||fd from copyright")), QStringLiteral("2017040320261212网上店名"));
    // the scan reads this store's rows of the shared queue only
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from DataUpload where qr='未上传'")), 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from DataUpload where qr='未上传' and fdid='900002'")), 1);
}

// Cards kept on the brand's database come down to no till: their rows of the
// queue are done with nothing carried, keyed or whole-store, and the till's
// own member table stays as it was. Cards kept here go up.
TEST_F(Replay, MemberTablesFollowTheMemberDatabaseChoice) {
    Insert(QStringLiteral("hyk"), {{"kh", "8001"}, {"name", "本地"}, {"fdid", "900001"}});
    inet->Execute(
        QStringLiteral("insert into hyk (kh,name,je,fdid) values ('8001','网上',164,'900001'),"
                       "('8002','网上',20,'900001')"));
    Queue(QStringLiteral("hyk"), QStringLiteral("修改"), QStringLiteral("8001"));
    Queue(QStringLiteral("hyk"), QStringLiteral("添加"), QStringLiteral("8002"));
    Session().MemberDbChoice = QStringLiteral("使用互联网数据库");
    ReplayResult r = Run();
    EXPECT_EQ(r.successes, 2);
    EXPECT_EQ(r.failures, 0);
    EXPECT_TRUE(Pending().isEmpty());  // marked in the local queue
    Queue(QStringLiteral("all"), QStringLiteral("全表更新"), QString());
    r = Run(1, 0);
    EXPECT_EQ(r.failures, 0) << r.lines.filter(QStringLiteral("失败")).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(kh||':'||name||':'||coalesce(je::float8,0), ',') from hyk")),
              QStringLiteral("8001:本地:0"));
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from hyk where fdid='900001'")), 2);
    inet->Execute(QStringLiteral("delete from hyk where kh='8002'"));
    inet->Execute(QStringLiteral("update hyk set name='再改'"));
    Exec(QStringLiteral("update hyk set name='本地'"));
    Queue(QStringLiteral("hyk"), QStringLiteral("修改"), QStringLiteral("8001"));
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    Run();
    EXPECT_EQ(Rows(inet, QStringLiteral("hyk"), QStringLiteral("900001"), {QStringLiteral("quilla_copy")}),
              Rows(dm->conn, QStringLiteral("hyk")));
    // a card the brand held before stays the brand's: a store's replay never makes it a copy
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from hyk where quilla_copy")), 0);
}

// Two tills of store 900001 (one database, one queue) and a till of store
// 900002 replay keyless tables at the same time.
TEST_F(Replay, TillsReplayingAtOnceNeitherLoseNorDouble) {
    TADOConnection *till2 = SecondConnection(QStringLiteral("till2"));
    TADOConnection *other = OtherLocal(QStringLiteral("store2"));
    auto fill = [&](TADOConnection *c, const QString &store) {
        for (int d = 10; d < 16; ++d) {
            const QString rqs = QStringLiteral("202612%1").arg(d);
            for (int i = 0; i < 20; ++i) {
                c->Execute(QStringLiteral("insert into kRh (rqs,bh,rks,fdid) values (:r,:b,1,:f)"),
                           {{"r", rqs}, {"b", QString::number(i)}, {"f", store}});
                c->Execute(QStringLiteral("insert into hykjl (kh,rqs,xz,zsm,fdid) values ('8001',:r,:x,0,:f)"),
                           {{"r", rqs}, {"x", QString::number(i)}, {"f", store}});
            }
            for (int k = 0; k < 3; ++k) {
                dataqueue::Insert(c, QStringLiteral("POS1"), QStringLiteral("kRh"), QStringLiteral("修改"), rqs, QString(), qclock::Now());
                dataqueue::Insert(c, QStringLiteral("POS1"), QStringLiteral("hykjl"), QStringLiteral("添加"), QStringLiteral("8001"), rqs,
                                  qclock::Now());
            }
        }
    };
    fill(dm->conn, QStringLiteral("900001"));
    fill(other, QStringLiteral("900002"));
    // each replaying till has its own internet connection, on its own thread
    std::atomic<int> marks{0};
    auto replay = [&](const QString &localText, const QString &store, int n) {
        TADOConnection l(QStringLiteral("r%1.l").arg(n)), i(QStringLiteral("r%1.i").arg(n));
        l.ConnectionString = localText;
        i.ConnectionString = inet->ConnectionString;
        l.Open();
        i.Open();
        ReplayEngine e(&l, &i);
        ReplayOptions o;
        o.storeId = store;
        marks += e.Run(o).successes;
    };
    std::thread a(replay, dm->conn->ConnectionString, QStringLiteral("900001"), 1);
    std::thread b(replay, till2->ConnectionString, QStringLiteral("900001"), 2);
    std::thread c(replay, other->ConnectionString, QStringLiteral("900002"), 3);
    a.join();
    b.join();
    c.join();
    for (const char *t : {"kRh", "hykjl"}) {
        EXPECT_EQ(Rows(inet, QLatin1String(t), QStringLiteral("900001")), Rows(dm->conn, QLatin1String(t), QStringLiteral("900001"))) << t;
        EXPECT_EQ(Rows(inet, QLatin1String(t), QStringLiteral("900002")), Rows(other, QLatin1String(t), QStringLiteral("900002"))) << t;
    }
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from kRh")), 240);
    EXPECT_TRUE(Pending().isEmpty());
    EXPECT_TRUE(Pending(other).isEmpty());
    // every queue row applied and marked by exactly one till
    EXPECT_EQ(marks.load(), 72);
}

// A queue replayed in batches ends as the same queue replayed one row per
// transaction: keys changed twice (the last row decides), deletes, a change
// of key shape within a table, overlapping periods, whole-store tables, keys
// with quotes and commas, and a bad row among good ones that fails alone.
TEST_F(Replay, BatchesEndAsRowsOneByOne) {
    Exec(QStringLiteral("delete from bm"));
    Exec(QStringLiteral("delete from zcp"));
    for (const char *t : {"yxsz", "cp", "syqjjl", "hykjl", "hykczgz"}) Exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    Insert(QStringLiteral("bm"), {{"bh", "01"}, {"bm", "热菜"}, {"fdid", "900001"}});
    Insert(QStringLiteral("bm"), {{"bh", "03"}, {"bm", "汤"}, {"fdid", "900001"}});
    Insert(QStringLiteral("bm"), {{"bh", "09"}, {"bm", "坏"}, {"fdid", "900001"}});
    for (const char *bh : {"000001", "000002", "000003"})
        Insert(QStringLiteral("zcp"), {{"id", bh}, {"bh", bh}, {"mc", QStringLiteral("品%1").arg(bh)}, {"fdid", "900001"}});
    Exec(QStringLiteral("update zcp set mc=:mc where bh='000003'"), {{"mc", QStringLiteral("可乐,\"大\"\\杯'}")}});
    Insert(QStringLiteral("cp"), {{"id", "L1"}, {"dh", "D1"}, {"mc", "面"}, {"fdid", "900001"}});
    Insert(QStringLiteral("cp"), {{"id", "L2"}, {"dh", "D2"}, {"mc", "饭"}, {"fdid", "900001"}});
    Insert(QStringLiteral("syqjjl"), {{"rqs", "20261212"}, {"qjsj1", "2026-12-12 08:00:00"}, {"qjsj2", "2026-12-12 12:00:00"}, {"fdid", "900001"}});
    Insert(QStringLiteral("hykjl"), {{"kh", "8001"}, {"rqs", "20261212"}, {"xz", "1"}, {"zsm", 0}, {"fdid", "900001"}});
    Insert(QStringLiteral("hykczgz"), {{"czje", 150}, {"zsje", 20}, {"fdid", "900001"}});
    Exec(QStringLiteral("insert into yxsz (id,mj,mje,mjje,fdid) values ('01',1,100,10,'900001')"));
    const QString old = QStringLiteral(
        "insert into bm (bh,bm,fdid) values ('01','旧','900001'),('02','旧','900001'),('03','旧','900001'),('01','别店','900002');"
        "insert into zcp (bh,mc,fdid) values ('000001','旧','900001'),('000009','旧','900001');"
        "insert into cp (id,dh,mc,gqsj,fdid) values ('H1','','挂','2026-12-12 12:30:15','900001'),('L1','D1','旧','2026-12-12 12:00:00','900001');"
        "insert into syqjjl (rqs,qjsj1,qjsj2,fdid) values ('20261212','2026-12-12 09:00:00','2026-12-12 10:00:00','900001');"
        "insert into yxsz (id,mj,mje,mjje,fdid) values ('01',1,100,10,'900001'),('02',1,200,25,'900001');"
        "alter table bm add constraint no_bad check (bm <> '坏')");
    struct Row {
        const char *table, *cz, *bh, *mc;
    } queue[] = {
        {"bm", "修改", "01", ""},
        {"zcp", "修改", "000001", ""},
        {"bm", "删除", "02", ""},
        {"bm", "删除", "03", ""},
        {"cp", "添加", "D1", ""},
        {"bm", "添加", "03", ""},
        {"bm", "添加", "09", ""},  // the target refuses it
        {"zcp", "修改", "", "可乐,\"大\"\\杯'}"},  // another key shape of the same table
        {"zcp", "修改", "000002", ""},
        {"syqjjl", "修改", "2026-12-12 00:00:00", "2026-12-12 23:59:59"},
        {"syqjjl", "删除", "2026-12-12 09:00:00", "2026-12-12 11:00:00"},  // overlaps the period before
        {"cp", "删除", "", "2026-12-12 12:30:15"},
        {"hykczgz", "修改", "abc", ""},
        {"hykjl", "添加", "8001", "20261212"},
        {"hykczgz", "修改", "150.0", ""},
        {"yxsz", "删除", "02", ""},
        {"bm", "删除", "01", ""},  // the source still has it: the last row of the key decides
        {"cp", "修改", "D2", ""},
        {"zcp", "删除", "000009", ""},
    };
    for (const Row &r : queue)
        Queue(QString::fromUtf8(r.table), QString::fromUtf8(r.cz), QString::fromUtf8(r.bh), QString::fromUtf8(r.mc));
    const QStringList tables{"bm", "zcp", "cp", "syqjjl", "hykjl", "hykczgz", "yxsz"};

    TADOConnection *batched = nullptr;
    QVector<ReplayResult> results;
    QVector<TADOConnection *> targets;
    for (int batch : {1, 1000}) {
        TADOConnection *target = batch == 1 ? inet : (batched = OtherInternet(QStringLiteral("inet.batched")));
        for (const QString &sql : old.split(QLatin1Char(';'))) target->Execute(sql);
        Exec(QStringLiteral("update DataUpload set qr='未上传', scsj=null"));
        ReplayEngine e(dm->conn, target);
        ReplayOptions o;
        o.storeId = QStringLiteral("900001");
        o.batch = batch;
        results << e.Run(o);
        targets << target;
        EXPECT_EQ(Pending(), (QStringList{"bm:09", "hykczgz:abc"})) << batch;
    }
    for (const QString &t : tables) EXPECT_EQ(Rows(batched, t), Rows(inet, t)) << t.toStdString();
    EXPECT_EQ(results[1].lines, results[0].lines);
    ASSERT_EQ(results[1].lines.size(), 19);
    EXPECT_TRUE(results[1].lines[6].startsWith(QStringLiteral("失败！1：更新（添加）bm表...失败原因："))) << results[1].lines[6].toStdString();
    EXPECT_EQ(results[1].lines[7], QStringLiteral("成功！7：更新（修改）zcp表..."));
    EXPECT_EQ(results[1].successes, 17);
    for (TADOConnection *target : targets) {
        auto list = [&](const QString &sql) {
            TADOQuery q(target);
            q.SetSQL(sql);
            q.Open();
            QStringList got;
            for (int i = 0; i < q.RecordCount(); ++i) got << q.Value(i, 0).toString();
            return got;
        };
        EXPECT_EQ(list(QStringLiteral("select bh||':'||bm from bm where fdid='900001' order by bh")), QStringList{"03:汤"});
        EXPECT_EQ(list(QStringLiteral("select bh||':'||mc from zcp order by bh")),
                  (QStringList{"000001:品000001", "000002:品000002", QStringLiteral("000003:可乐,\"大\"\\杯'}")}));
        EXPECT_EQ(list(QStringLiteral("select id from cp order by id")), (QStringList{"L1", "L2"}));
        // the handover of 08:00-12:00 came in; the later delete of 09:00-11:00 lies outside it
        EXPECT_EQ(list(QStringLiteral("select to_char(qjsj1,'HH24')||'-'||to_char(qjsj2,'HH24') from syqjjl")), QStringList{"08-12"});
        EXPECT_EQ(list(QStringLiteral("select id from yxsz where fdid='900001'")), QStringList{"01"});
        EXPECT_EQ(list(QStringLiteral("select zsje::int::text from hykczgz")), QStringList{"20"});
        EXPECT_EQ(list(QStringLiteral("select bm from bm where fdid='900002'")), QStringList{"别店"});
    }
}

// A batch of a table costs the same statements whatever its number of rows.
TEST_F(Replay, StatementsDoNotGrowWithTheRowsOfABatch) {
    Exec(QStringLiteral("delete from zcp"));
    Exec(QStringLiteral("insert into zcp (id,bh,mc,fdid) select lpad(g::text,6,'0'),lpad(g::text,6,'0'),'品','900001' "
                        "from generate_series(1,400) g"));
    QVector<qint64> spent;
    for (int n : {20, 400}) {
        Exec(QStringLiteral("delete from DataUpload"));
        Exec(QStringLiteral("insert into DataUpload (TableName,cz,bh,mc,pcname,jrsj,qr) select 'zcp','修改',lpad(g::text,6,'0'),'',"
                            "'POS1',timestamp '2026-12-12 08:00'+g*interval '1 second','未上传' from generate_series(1,:n) g"),
             {{"n", n}});
        DbStatementCounter counter;
        EXPECT_EQ(Run().successes, n);
        spent << counter.Statements();
    }
    EXPECT_EQ(spent[1], spent[0]);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from zcp")), 400);
}

// The service as the program uses it: the sync thread, the gates, checkout's
// post-sale step, the remote checks and renames, the window.
class SyncService : public Replay {
protected:
    void SetUp() override {
        Replay::SetUp();
        qputenv("QUILLA_ONLINE", "1");
        dataUp.get();
        dmi->connOS->ConnectionString = inet->ConnectionString;
        dmi->connOS->Open();
        Session().SyncMode = 1;
        Session().InternetOk = true;
    }
    void TearDown() override {
        dataUp->WaitIdle();
        qunsetenv("QUILLA_ONLINE");
        Replay::TearDown();
    }
    int Queued(const QString &dh, const QString &qr = QStringLiteral("未上传")) {
        return Count(QStringLiteral("select count(*) from DataUpload where TableName='yy' and bh=:dh and qr=:qr"),
                     {{QStringLiteral("dh"), dh}, {QStringLiteral("qr"), qr}});
    }
    void SellBill(const QString &dh) {
        Insert(QStringLiteral("yy"), {{"dh", dh}, {"rqs", "20261212"}, {"fdid", "900001"}, {"zdzt", "完成"}});
        Insert(QStringLiteral("cp"), {{"id", dh + QStringLiteral("-1")}, {"dh", dh}, {"mc", "可乐"}, {"sl", 1}, {"fdid", "900001"}});
        // what checkout queues with the bill, in every mode, before its post-sale step
        for (const char *t : {"yy", "cp", "cpzfsm"})
            dataUp->QueueUpload(QLatin1String(t), QStringLiteral("添加"), dh, QString());
        dataUp->AfterSale(dh);
    }
};

TEST_F(SyncService, SalesArriveOrWaitAndArriveLater) {
    // mode 0: nothing replays; the bill is queued once, with the sale
    Session().SyncMode = 0;
    SellBill(QStringLiteral("202612120001"));
    dataUp->WaitIdle();
    EXPECT_EQ(Queued(QStringLiteral("202612120001")), 1);
    Exec(QStringLiteral("delete from DataUpload"));

    // mode 1, link down: queued by the sale; the closed gate adds nothing
    Session().SyncMode = 1;
    Session().InternetOk = false;
    SellBill(QStringLiteral("202612120002"));
    SellBill(QStringLiteral("202612120003"));
    dataUp->WaitIdle();
    EXPECT_EQ(Queued(QStringLiteral("202612120002")), 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from yy")), 0);

    // link up again: the next sale takes every waiting bill along
    Session().InternetOk = true;
    SellBill(QStringLiteral("202612120004"));
    dataUp->WaitIdle();
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from yy where fdid='900001'")), 3);
    // the mode-0 bill's rows were dropped above: it stays local
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from cp where fdid='900001' and dh>'202612120001'")), 3);
    EXPECT_TRUE(Pending().isEmpty()) << Pending().join(' ').toStdString();
    EXPECT_EQ(Queued(QStringLiteral("202612120004"), QStringLiteral("已上传")), 1);
}

TEST_F(SyncService, RemoteChecksAndRenamesStayInTheirStore) {
    inet->Execute(QStringLiteral("insert into yy (dh,fdid) values ('202612120001','900002'),('202612120002','900001')"));
    inet->Execute(QStringLiteral("insert into paylist (paydh,fdid) values ('P1','900002'),('P2','900001')"));
    EXPECT_FALSE(dataUp->RemoteBillExists(QStringLiteral("202612120001")));
    EXPECT_TRUE(dataUp->RemoteBillExists(QStringLiteral("202612120002")));
    EXPECT_FALSE(dataUp->RemotePaymentExists(QStringLiteral("P2")));  // no merchant id
    Session().PayId = QStringLiteral("m1");
    EXPECT_FALSE(dataUp->RemotePaymentExists(QStringLiteral("P1")));
    EXPECT_TRUE(dataUp->RemotePaymentExists(QStringLiteral("P2")));
    Session().SyncMode = 0;
    EXPECT_FALSE(dataUp->RemoteBillExists(QStringLiteral("202612120002")));
    EXPECT_TRUE(dataUp->RemotePaymentExists(QStringLiteral("P2")));  // the payment gate ignores the mode
    dataUp->RenameRemoteDepartment(QStringLiteral("甜品"), QStringLiteral("点心"));  // gate closed
    Session().SyncMode = 3;

    inet->Execute(QStringLiteral("insert into zcp (bh,bm,tjbm1,fdid) values ('1','点心','点心','900001'),('1','点心','点心','900002')"));
    inet->Execute(QStringLiteral("insert into zfsm2 (bh,zfmc,fdid) values ('1','少辣','900001'),('1','少辣','900002')"));
    inet->Execute(QStringLiteral("insert into hyk (kh,hydj,fdid,ppid) values ('1','金卡','900001','qv01'),"
                                 "('2','金卡','900002','qv01'),('3','金卡','900003','other')"));
    dataUp->RenameRemoteDepartment(QStringLiteral(" 甜品 "), QStringLiteral("点心"));
    dataUp->RenameRemoteStatCategory(QStringLiteral("统计甜品"), QStringLiteral("点心"));
    dataUp->RenameRemoteCookingNote(QStringLiteral("微辣"), QStringLiteral("少辣"));
    dataUp->RenameRemoteMemberLevel(QStringLiteral("钻石卡"), QStringLiteral("金卡"));
    dataUp->WaitIdle();
    EXPECT_EQ(Rows(inet, QStringLiteral("zcp"), QStringLiteral("900001")).join(' ').count(QStringLiteral("甜品")), 2);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from zcp where fdid='900002' and bm='点心' and tjbm1='点心'")), 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from zfsm2 where zfmc='微辣'")), 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from hyk where hydj='钻石卡'")), 2);
}

TEST_F(SyncService, TheScreenStaysLiveWhileARunWaitsOnALock) {
    TADOConnection holder(QStringLiteral("holder"));
    holder.ConnectionString = inet->ConnectionString;
    holder.Open();
    holder.Execute(QStringLiteral("select pg_advisory_lock(hashtext('900001'), hashtext('bm'))"));
    Queue(QStringLiteral("bm"), QStringLiteral("修改"), QStringLiteral("01"));
    dataUp->SyncWithInternet(0, 0);
    dataUp->SyncWithInternet(0, 0);  // one more run at most
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    for (int i = 0; i < 20 && !handled; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Pending(), QStringList{QStringLiteral("bm:01")});
    holder.Execute(QStringLiteral("select pg_advisory_unlock(hashtext('900001'), hashtext('bm'))"));
    dataUp->WaitIdle();
    EXPECT_TRUE(Pending().isEmpty());
    holder.Close();
}

TEST_F(SyncService, WindowListsTheQueueAndTheLastRun) {
    Queue(QStringLiteral("bm"), QStringLiteral("修改"), QStringLiteral("01"));
    qclock::SetNow(qclock::Now().addSecs(60));
    Queue(QStringLiteral("hykczgz"), QStringLiteral("修改"), QStringLiteral("二十"));
    dataUp->FormShow();
    EXPECT_EQ(dmi->uploadQueue->RecordCount(), 2);
    EXPECT_EQ(dmi->uploadQueue->Value(0, QStringLiteral("tablename")).toString(), QStringLiteral("hykczgz"));  // newest first

    // a closed gate leaves the list and the grid as they were
    Session().SyncMode = 0;
    EXPECT_FALSE(dataUp->SyncWithInternetAndWait(0, 0).ran);
    Session().SyncMode = 1;
    const ReplayResult r = dataUp->SyncWithInternetAndWait(0, 0);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(dataUp->replayLog->count(), 2);
    EXPECT_EQ(dataUp->replayLog->item(0)->text(), QStringLiteral("成功！1：更新（修改）bm表..."));
    EXPECT_TRUE(dataUp->replayLog->item(1)->text().startsWith(QStringLiteral("失败！1：更新（修改）hykczgz表...失败原因：")));
    // the row that failed on its own waits aside with its error; nothing is pending
    EXPECT_EQ(dmi->uploadQueue->RecordCount(), 0);
    dataUp->stateChoice->setCurrentIndex(2);  // "上传失败"
    ASSERT_EQ(dmi->uploadQueue->RecordCount(), 1);
    EXPECT_EQ(dmi->uploadQueue->Value(0, QStringLiteral("tablename")).toString(), QStringLiteral("hykczgz"));
    EXPECT_FALSE(dmi->uploadQueue->Value(0, QStringLiteral("cw")).toString().isEmpty());
    dataUp->stateChoice->setCurrentIndex(1);
    EXPECT_EQ(dmi->uploadQueue->RecordCount(), 1);
    dataUp->stateChoice->setCurrentIndex(0);
    dataUp->show();  // showing clears the list; the next run writes its lines
    EXPECT_EQ(dataUp->replayLog->count(), 0);
    Queue(QStringLiteral("bm"), QStringLiteral("修改"), QStringLiteral("02"));
    const ReplayResult again = dataUp->SyncWithInternetAndWait(0, 0);
    EXPECT_EQ(again.failures, 0);  // the row aside is not tried again
    EXPECT_EQ(again.successes, 1);
    EXPECT_EQ(dataUp->replayLog->count(), 1);
    EXPECT_TRUE(dataUp->grab().save(ScreenDir() + QStringLiteral("/sync-window.png")));
    dataUp->hide();

    // offline: the button says so and runs nothing
    qputenv("QUILLA_ONLINE", "0");
    modal::SetHandler([](QDialog *) { return IDOK; });
    dataUp->uploadButton->click();
    ASSERT_FALSE(modal::Log().isEmpty());
    EXPECT_EQ(modal::Log().last().text, QStringLiteral("电脑不能上网"));
}

// A store that was offline for long: a big queue replays in one run, the
// bad rows among it wait aside with their errors and hold up nothing, and no
// row arrives twice. QUILLA_OFFLINE_CHANGES sets the size (the bench runs 50,000).
TEST_F(SyncService, ALongOfflineQueueCatchesUpAndSetsItsBadRowsAside) {
    const int n = qEnvironmentVariableIntValue("QUILLA_OFFLINE_CHANGES") > 0 ? qEnvironmentVariableIntValue("QUILLA_OFFLINE_CHANGES") : 3000;
    // bills sold while offline, each queued as a sale queues it
    Exec(QStringLiteral("insert into yy (dh,rqs,fdid,zdzt) select '2026'||lpad(g::text,8,'0'),'20261209','900001','完成' "
                        "from generate_series(1,:n) g"),
         {{"n", n}});
    Exec(QStringLiteral("insert into DataUpload (TableName,cz,bh,mc,pcname,jrsj,qr) select 'yy','添加','2026'||lpad(g::text,8,'0'),"
                        "'','POS1',timestamp '2026-12-09 08:00'+g*interval '1 second','未上传' from generate_series(1,:n) g"),
         {{"n", n}});
    // a bad row in the middle and one at the end, and a bill queued twice
    Exec(QStringLiteral("update DataUpload set TableName='hykczgz',bh='二十' where bh=:bh"),
         {{"bh", QStringLiteral("2026%1").arg(n / 2, 8, 10, QLatin1Char('0'))}});
    Queue(QStringLiteral("hykczgz"), QStringLiteral("修改"), QStringLiteral("abc"));
    Queue(QStringLiteral("yy"), QStringLiteral("添加"), QStringLiteral("202600000001"));
    const ReplayResult r = dataUp->SyncWithInternetAndWait(0, 0);
    EXPECT_EQ(r.failures, 2);
    EXPECT_EQ(r.successes, n);  // n - 1 bills and the one queued twice
    EXPECT_TRUE(Pending().isEmpty()) << Pending().size();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload d join sccw e on e.id=d.id where d.qr='上传失败'")), 2);
    // every bill once on the internet database
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from yy where fdid='900001'")), n - 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from (select dh from yy group by fdid,dh having count(*)>1) x")), 0);
    // the next run has nothing left to do
    const ReplayResult again = dataUp->SyncWithInternetAndWait(0, 0);
    EXPECT_EQ(again.failures + again.successes, 0);
}

// The internet database refuses the rows of bm whose bh the table refusal
// names, with the SQLSTATE given there; every row of bm that arrives is
// logged in the order it arrives.
void InstallRefusals(TADOConnection *inet) {
    inet->Execute(QStringLiteral("create table refusal (bh varchar(20) primary key, code char(5))"));
    inet->Execute(QStringLiteral("create table arrived (n serial primary key, bh varchar(20), bm varchar(50))"));
    inet->Execute(QStringLiteral(
        "create function refuse_bm() returns trigger language plpgsql as $$ "
        "declare k text := case when tg_op = 'DELETE' then old.bh else new.bh end; c text; "
        "begin select code into c from refusal where bh = k; "
        "if c is not null then raise exception '拒绝%', k using errcode = c; end if; "
        "if tg_op = 'DELETE' then return old; end if; return new; end $$"));
    inet->Execute(QStringLiteral("create trigger refuse_bm before insert or delete on bm for each row execute function refuse_bm()"));
    inet->Execute(QStringLiteral("create function log_bm() returns trigger language plpgsql as $$ "
                                 "begin insert into arrived (bh, bm) values (new.bh, new.bm); return null; end $$"));
    inet->Execute(QStringLiteral("create trigger log_bm after insert on bm for each row execute function log_bm()"));
}

// A category deleted here that the internet database refuses, first for a
// passing reason, then for its data; meanwhile it is added again here. The
// later row of the same category never overtakes the refused one, not even
// once the refusal is lifted but the pause still runs, since its delete would
// then remove what is here; the purges keep both; in the end each row
// arrives once, in order, and the internet database equals the till's.
TEST_F(SyncService, RefusedRowsWaitInOrderAndArriveOnceTheRefusalIsLifted) {
    const QDateTime t0 = qclock::Now();
    InstallRefusals(inet);
    Exec(QStringLiteral("delete from bm"));
    Insert(QStringLiteral("bm"), {{"bh", "02"}, {"bm", "凉菜"}, {"fdid", "900001"}});
    inet->Execute(QStringLiteral("insert into bm (bh,bm,fdid) values ('01','旧热菜','900001'),('02','旧凉菜','900001')"));
    inet->Execute(QStringLiteral("delete from arrived"));
    auto onInternet = [this] {
        TADOQuery q(inet);
        q.SetSQL(QStringLiteral("select coalesce(string_agg(bh||':'||bm, ' ' order by bh),'') from bm where fdid='900001'"));
        q.Open();
        return q.Value(0, 0).toString();
    };

    // 1. a lock the server could not take: the row goes with the next run, no pause
    inet->Execute(QStringLiteral("insert into refusal values ('01','55P03')"));
    Queue(QStringLiteral("bm"), QStringLiteral("删除"), QStringLiteral("01"));
    ReplayResult r = dataUp->SyncWithInternetAndWait(0, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("失败！1：更新（删除）bm表...失败原因："))) << r.lines[0].toStdString();
    EXPECT_TRUE(r.lines[0].contains(QStringLiteral("拒绝01")));
    EXPECT_TRUE(Scalar(QStringLiteral("select cw from sccw")).startsWith(QStringLiteral("拒绝01 (55P03)")))
        << Scalar(QStringLiteral("select cw from sccw")).toStdString();
    EXPECT_EQ(Pending(), QStringList{QStringLiteral("bm:01")});
    EXPECT_EQ(Scalar(QStringLiteral("select coalesce(cs,0)||'|'||(xcsj is null)::text from sccw")), QStringLiteral("0|true"));

    // 2. refused for its data; category 01 is back here and 02 changed
    inet->Execute(QStringLiteral("update refusal set code='23514'"));
    Insert(QStringLiteral("bm"), {{"bh", "01"}, {"bm", "热菜"}, {"fdid", "900001"}});
    Queue(QStringLiteral("bm"), QStringLiteral("添加"), QStringLiteral("01"));
    Queue(QStringLiteral("bm"), QStringLiteral("修改"), QStringLiteral("02"));
    r = dataUp->SyncWithInternetAndWait(0, 0);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_TRUE(r.lines[0].startsWith(QStringLiteral("失败！1：更新（删除）bm表...失败原因：")));
    EXPECT_EQ(r.lines[1], QStringLiteral("成功！1：更新（修改）bm表..."));
    EXPECT_EQ(r.held, 1) << "the later row of 01 waits behind it";
    EXPECT_EQ(Pending(), (QStringList{"bm:01", "bm:01"}));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*)||'|'||max(cs)||'|'||to_char(max(xcsj),'HH24:MI:SS') from sccw")),
              QStringLiteral("1|1|12:01:00"));

    // 3. the purges of a day long after take only what has arrived (02)
    EXPECT_EQ(dataqueue::PurgeNewDay(dm->conn, t0.addDays(6), 1), 1);
    EXPECT_EQ(dataqueue::PurgeHandled(dm->conn, t0.addDays(6)), 0);
    EXPECT_EQ(Pending(), (QStringList{"bm:01", "bm:01"}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sccw")), 1);

    // 4. lifted, but the pause runs: the add, which would go through now, waits behind the delete
    inet->Execute(QStringLiteral("delete from refusal"));
    r = dataUp->SyncWithInternetAndWait(0, 0);
    EXPECT_EQ(r.successes + r.failures, 0);
    EXPECT_EQ(r.held, 2);
    EXPECT_EQ(onInternet(), QStringLiteral("01:旧热菜 02:凉菜"));

    // 5. the pause over: both go, in order, and the internet database equals the till's
    qclock::SetNow(t0.addSecs(61));
    r = dataUp->SyncWithInternetAndWait(0, 0);
    EXPECT_EQ(r.successes, 2);
    EXPECT_EQ(r.failures, 0);
    EXPECT_TRUE(Pending().isEmpty()) << Pending().join(' ').toStdString();
    EXPECT_EQ(onInternet(), QStringLiteral("01:热菜 02:凉菜"));
    EXPECT_EQ(Rows(inet, QStringLiteral("bm")), Rows(dm->conn, QStringLiteral("bm")));
    TADOQuery arrived(inet);
    arrived.SetSQL(QStringLiteral("select string_agg(bh||':'||bm, ' ' order by n) from arrived"));
    arrived.Open();
    EXPECT_EQ(arrived.Value(0, 0).toString(), QStringLiteral("02:凉菜 01:热菜")) << "each once, in order";
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sccw")), 0) << "the error is spent";
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='已上传' and scsj is not null")), 2);
    r = dataUp->SyncWithInternetAndWait(0, 0);
    EXPECT_EQ(r.successes + r.failures + r.held, 0);
}

// A row refused for its data waits 1, 5 and 30 minutes, then an hour at a
// time; a run started by hand ("上传同步数据") tries it at once.
TEST_F(SyncService, ARefusedRowIsTriedAfterAGrowingPauseOrAtOnceByHand) {
    const QDateTime t0 = qclock::Now();
    InstallRefusals(inet);
    inet->Execute(QStringLiteral("insert into refusal values ('01','P0001')"));
    Queue(QStringLiteral("bm"), QStringLiteral("修改"), QStringLiteral("01"));
    const struct {
        int at;  // seconds after the first try
        bool tried;
        int refusals;
        int nextAfter;  // seconds after the first try
    } steps[] = {
        {0, true, 1, 60},
        {59, false, 1, 60},
        {60, true, 2, 60 + 300},
        {60 + 299, false, 2, 60 + 300},
        {60 + 300, true, 3, 360 + 1800},
        {360 + 1800, true, 4, 2160 + 3600},
        {2160 + 3600, true, 5, 5760 + 3600},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.at);
        qclock::SetNow(t0.addSecs(st.at));
        const ReplayResult r = dataUp->SyncWithInternetAndWait(0, 0);
        EXPECT_EQ(r.failures, st.tried ? 1 : 0);
        EXPECT_EQ(r.held, st.tried ? 0 : 1);
        EXPECT_EQ(Scalar(QStringLiteral("select cs||'|'||xcsj from sccw")),
                  QStringLiteral("%1|%2").arg(st.refusals).arg(t0.addSecs(st.nextAfter).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    }
    EXPECT_EQ(Pending(), QStringList{QStringLiteral("bm:01")});
    // by hand, within the pause: tried now
    dataUp->uploadButton->click();
    dataUp->WaitIdle();
    EXPECT_EQ(Scalar(QStringLiteral("select cs from sccw")), QStringLiteral("6"));
    inet->Execute(QStringLiteral("delete from refusal"));
    dataUp->uploadButton->click();
    dataUp->WaitIdle();
    EXPECT_TRUE(Pending().isEmpty());
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from arrived where bh='01'")), 1);
}

TEST(RetryRules, PassingFailuresAndPauses) {
    const struct {
        const char *state;
        bool passing;
    } states[] = {
        {"08006", true},  {"08001", true},  {"40001", true},  {"40P01", true}, {"53300", true}, {"55P03", true},
        {"57014", true},  {"57P01", true},  {"57P03", true},  {"58030", true}, {"25006", true}, {"23505", false},
        {"23514", false}, {"22001", false}, {"42P01", false}, {"42501", false}, {"P0001", false}, {"", false},
    };
    for (const auto &c : states) EXPECT_EQ(dataqueue::PassingFailure(QLatin1String(c.state)), c.passing) << c.state;
    const int pauses[][2] = {{0, 0}, {1, 1}, {2, 5}, {3, 30}, {4, 60}, {5, 60}, {40, 60}};
    for (const auto &p : pauses) EXPECT_EQ(dataqueue::RetryPauseMinutes(p[0]), p[1]) << p[0];
}

// What a failure leaves: a row that cannot be sent waits aside; a passing
// failure goes with the next run, its error kept; a refusal for the row's
// data waits its pause. A failure while the link does not answer goes with
// the next run and writes nothing (a store offline for days has thousands);
// nothing at all is written while the local database does not answer.
TEST_F(SyncService, FailuresAreKeptByWhatTheyNeed) {
    TADOConnection gone(QStringLiteral("gone"));
    gone.ConnectionString = inet->ConnectionString;
    gone.Open();
    gone.Execute(QStringLiteral("select pg_terminate_backend(pg_backend_pid())"));
    const struct {
        bool unsendable;
        const char *state;
        bool linkUp;
        const char *after;  // qr|cs|retry time|error
    } cases[] = {
        {true, "", true, "上传失败|0||原因0"},
        {true, "", false, "上传失败|0||原因1"},
        {false, "40P01", true, "未上传|0||原因2"},
        {false, "08006", true, "未上传|0||原因3"},
        {false, "23514", true, "未上传|1|2026-12-12 12:01:00|原因4"},
        {false, "", true, "未上传|1|2026-12-12 12:01:00|原因5"},
        {false, "23514", false, "未上传|0||"},
    };
    QVector<ReplayFailure> up, down;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        Queue(QStringLiteral("bm"), QStringLiteral("修改"), QString::number(i));
        ReplayFailure f;
        f.id = Scalar(QStringLiteral("select max(id) from DataUpload")).toLongLong();
        f.why = QStringLiteral("原因%1").arg(i);
        f.sqlState = QLatin1String(cases[i].state);
        f.unsendable = cases[i].unsendable;
        (cases[i].linkUp ? up : down) << f;
    }
    const dataqueue::FailureCounts a = dataqueue::RecordFailures(dm->conn, inet, up, qclock::Now());
    const dataqueue::FailureCounts b = dataqueue::RecordFailures(dm->conn, &gone, down, qclock::Now());
    EXPECT_EQ(a.setAside + b.setAside, 2);
    EXPECT_EQ(a.refused + b.refused, 2);
    EXPECT_EQ(a.passing + b.passing, 3);
    for (int i = 0; i < int(std::size(cases)); ++i)
        EXPECT_EQ(Scalar(QStringLiteral("select d.qr||'|'||coalesce(e.cs,0)||'|'||coalesce(e.xcsj::text,'')||'|'||coalesce(e.cw,'') "
                                        "from DataUpload d left join sccw e on e.id=d.id where d.bh=:bh"),
                         {{QStringLiteral("bh"), QString::number(i)}}),
                  QString::fromUtf8(cases[i].after))
            << i;
    // the local database gone: nothing is written, the rows stay as they are
    TADOConnection localGone(QStringLiteral("localGone"));
    localGone.ConnectionString = dm->conn->ConnectionString;
    localGone.Open();
    localGone.Execute(QStringLiteral("select pg_terminate_backend(pg_backend_pid())"));
    ReplayFailure f = up.first();
    f.id = Scalar(QStringLiteral("select id from DataUpload where bh='2'")).toLongLong();
    f.unsendable = true;
    const dataqueue::FailureCounts c = dataqueue::RecordFailures(&localGone, inet, {f}, qclock::Now());
    EXPECT_EQ(c.setAside + c.refused + c.passing, 0);
    EXPECT_EQ(Scalar(QStringLiteral("select qr from DataUpload where bh='2'")), QStringLiteral("未上传"));
}

// "重新上传搁置的数据" takes the right to change the system settings, checked
// when it runs. The rows set aside go back into the queue and are replayed;
// one whose rows a later sent row already carried is not sent again (its
// delete would remove what the later row brought); one that still cannot be
// sent goes aside again.
TEST_F(SyncService, RowsSetAsideAreQueuedAgainByAUserWithTheRight) {
    Exec(QStringLiteral("insert into kcuser (bh,username,password,ygjb,fdid,xxtsz) values "
                         "('0300','店长','boss1','经理','900001',1),('0301','收银员甲','c1','收银员','900001',0)"));
    Exec(QStringLiteral("delete from bm"));
    Exec(QStringLiteral("delete from zcp"));
    Insert(QStringLiteral("bm"), {{"bh", "01"}, {"bm", "热菜"}, {"fdid", "900001"}});
    Insert(QStringLiteral("zcp"), {{"id", "000001"}, {"bh", "000001"}, {"mc", "可乐"}, {"jg", 4}, {"fdid", "900001"}});
    inet->Execute(QStringLiteral("insert into bm (bh,bm,fdid) values ('01','热菜','900001')"));
    inet->Execute(QStringLiteral("insert into zcp (id,bh,mc,jg,fdid) values ('000001','000001','可乐',3,'900001')"));
    // what an earlier version of the program set aside for good
    const QDateTime t = qclock::Now().addDays(-2);
    auto row = [&](const char *table, const char *cz, const char *bh, const char *qr, int minutes) {
        Exec(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) values (:t,:cz,'',:bh,'','','POS1',:j,:qr)"),
             {{"t", QString::fromUtf8(table)}, {"cz", QString::fromUtf8(cz)}, {"bh", QString::fromUtf8(bh)},
              {"j", t.addSecs(60 * minutes)}, {"qr", QString::fromUtf8(qr)}});
        if (QString::fromUtf8(qr) == QStringLiteral("上传失败"))
            Exec(QStringLiteral("insert into sccw (id,cw,sj) select max(id),'连接超时',:j from DataUpload"), {{"j", t.addSecs(60 * minutes)}});
    };
    row("zcp", "修改", "000001", "上传失败", 0);
    row("bm", "删除", "01", "上传失败", 1);
    row("bm", "添加", "01", "已上传", 2);  // 01 came back, and that arrived
    row("hykczgz", "修改", "二十", "上传失败", 3);

    ModalScript script;
    Session().UserNo = QStringLiteral("0301");
    dataUp->requeueButton->click();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("抱歉！您没有系统设置操作的权限。")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='上传失败'")), 3);

    Session().UserNo = QStringLiteral("0300");
    dataUp->show();
    dataUp->requeueButton->click();
    dataUp->WaitIdle();
    EXPECT_EQ(script.Texts().size(), 1) << script.Texts().join(' ').toStdString();
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from zcp where bh='000001' and jg=4")), 1);
    EXPECT_EQ(CountOn(inet, QStringLiteral("select count(*) from bm where bh='01'")), 1) << "the old delete is not replayed";
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select TableName||':'||qr from DataUpload order by id"));
    q.Open();
    QStringList states;
    for (int i = 0; i < q.RecordCount(); ++i) states << q.Value(i, 0).toString();
    EXPECT_EQ(states, (QStringList{"zcp:已上传", "bm:已上传", "bm:已上传", "hykczgz:上传失败"}));
    EXPECT_EQ(dataUp->queueCounts->text(), QStringLiteral("待上传：0条　已搁置：1条"));
    EXPECT_EQ(dataUp->lateWarning->text(), dataqueue::LateText(1));
    dataUp->hide();
}

// The window counts the rows that wait, those refused before among them, and
// those set aside; it warns of rows a day old while the store synchronises.
TEST_F(SyncService, WindowCountsWhatWaitsAndWarnsOfRowsADayOld) {
    Exec(QStringLiteral("insert into DataUpload (TableName,cz,bh,jrsj,qr) values "
                         "('bm','修改','01',:old,'未上传'),('bm','修改','02',:now,'未上传'),('zcp','修改','1',:now,'未上传'),"
                         "('x','修改','1',:old,'上传失败'),('bm','修改','03',:old,'已上传')"),
         {{"old", qclock::Now().addSecs(-86400)}, {"now", qclock::Now().addSecs(-86399)}});
    Exec(QStringLiteral("insert into sccw (id,cw,sj,cs,xcsj) select id,'拒绝',:now,1,:now from DataUpload where bh in ('02','1')"),
         {{"now", qclock::Now()}});
    const dataqueue::QueueCounts c = dataqueue::Counts(dm->conn, qclock::Now());
    EXPECT_EQ(c.waiting, 3);
    EXPECT_EQ(c.refused, 2);
    EXPECT_EQ(c.setAside, 1);
    EXPECT_EQ(c.late, 2);
    dataUp->show();
    EXPECT_EQ(dataUp->queueCounts->text(), QStringLiteral("待上传：3条（其中2条被拒绝，稍后重试）　已搁置：1条"));
    EXPECT_EQ(dataUp->lateWarning->text(),
              QStringLiteral("有2条数据超过一天未上传到互联网数据库，请检查网络，或在“数据上传”中查看。"));
    EXPECT_EQ(dmi->uploadQueue->RecordCount(), 3);
    EXPECT_TRUE(dataUp->grab().save(ScreenDir() + QStringLiteral("/sync-window-counts.png")));
    dataUp->hide();
    Session().SyncMode = 0;  // not synchronising: nothing is late
    dataUp->show();
    EXPECT_TRUE(dataUp->lateWarning->text().isEmpty());
    dataUp->hide();
}

}  // namespace replaytest
