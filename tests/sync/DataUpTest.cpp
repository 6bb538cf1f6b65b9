// The change queue: the row a queued change writes, the download request in
// the internet database, the sync modes, failures and the two purges.
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "shared/Clock.h"
#include "support/LogCapture.h"
#include "support/TestDb.h"
#include "sync/DataUp.h"

namespace {

class ChangeQueue : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        dataUp.get();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 15, 30, 750)));
    }
    void TearDown() override {
        if (!m_internetDb.isEmpty()) testdb::DropDatabase(m_internetDb);
        DbTest::TearDown();
    }
    // Every column of the queue rows, "|"-joined, NULL shown as <null>.
    QStringList QueueRows(TADOConnection *conn) {
        TADOQuery q(conn);
        q.SetSQL(QStringLiteral("select TableName,cz,dh,bh,mc,rqs,pcname,sj,jrsj,scsj,qr from DataUpload order by bh"));
        q.Open();
        QStringList rows;
        for (int r = 0; r < q.RecordCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < q.FieldCount(); ++c)
                cells << (q.Value(r, c).isNull() ? QStringLiteral("<null>") : TField(q.Value(r, c)).AsString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    QString m_internetDb;
};

TEST_F(ChangeQueue, QueuedRowCarriesTableOperationKeysTillAndTime) {
    Session().TillName = QStringLiteral(" POS1 ");
    EXPECT_TRUE(dataUp->QueueUpload(QStringLiteral(" zcp "), QStringLiteral("修改 "), QStringLiteral(" 000123"), QString()));
    EXPECT_TRUE(dataUp->QueueUpload(QStringLiteral("syqjjl"), QStringLiteral("修改"), QStringLiteral("2026-12-12 08:00:00"),
                                    QStringLiteral(" 2026-12-12 09:15:00 ")));
    EXPECT_TRUE(dataUp->QueueUpload(QStringLiteral("hykjl"), QStringLiteral("添加"), QStringLiteral("8001"),
                                    QStringLiteral("20261212")));
    // empty keys are stored as empty text, never as NULL; the time to the second
    EXPECT_EQ(QueueRows(dm->conn),
              (QStringList{
                  QStringLiteral("zcp|修改||000123|||POS1|<null>|2026-12-12 09:15:30|<null>|未上传"),
                  QStringLiteral("syqjjl|修改||2026-12-12 08:00:00|2026-12-12 09:15:00||POS1|<null>|2026-12-12 09:15:30|<null>|未上传"),
                  QStringLiteral("hykjl|添加||8001|20261212||POS1|<null>|2026-12-12 09:15:30|<null>|未上传"),
              }))
        << QueueRows(dm->conn).join(QLatin1Char('\n')).toStdString();
}

TEST_F(ChangeQueue, DownloadRequestGoesToTheInternetDatabase) {
    // without an internet connection the request fails, logged
    {
        LogCapture log;
        EXPECT_FALSE(dataUp->QueueDownload(QStringLiteral("all"), QStringLiteral("全表更新"), QString(), QString()));
        EXPECT_TRUE(log.Text().contains(QLatin1String("all"))) << log.Text().toStdString();
    }
    m_internetDb = testdb::CreateDatabase();
    dmi->connOS->ConnectionString = testdb::ConnectionString(m_internetDb);
    dmi->connOS->Open();
    // the internet queue is shared by the stores: its rows carry the store
    dmi->connOS->Execute(QStringLiteral("alter table DataUpload add column fdid varchar(20)"));
    EXPECT_TRUE(dataUp->QueueDownload(QStringLiteral("all"), QStringLiteral("全表更新"), QString(), QString()));
    EXPECT_EQ(QueueRows(dmi->connOS), QStringList{QStringLiteral("all|全表更新|||||POS1|<null>|2026-12-12 09:15:30|<null>|未上传")});
    EXPECT_TRUE(QueueRows(dm->conn).isEmpty());
}

TEST_F(ChangeQueue, FailedInsertIsLoggedNotLost) {
    Exec(QStringLiteral("drop table DataUpload"));
    LogCapture log;
    EXPECT_FALSE(dataUp->QueueUpload(QStringLiteral("hyk"), QStringLiteral("修改"), QStringLiteral("8001"), QString()));
    EXPECT_TRUE(log.Text().contains(QLatin1String("hyk"))) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains(QLatin1String("8001")));
}

TEST_F(ChangeQueue, WhichModesQueueWhichChanges) {
    using dataqueue::QueueKind;
    const struct {
        QueueKind kind;
        bool modes[4];
    } cases[] = {
        {QueueKind::Settings, {false, true, false, true}},
        {QueueKind::Business, {false, true, true, false}},
        {QueueKind::Always, {true, true, true, true}},
    };
    for (const auto &c : cases)
        for (unsigned m = 0; m < 4; ++m) EXPECT_EQ(dataqueue::ModeQueues(m, c.kind), c.modes[m]) << int(c.kind) << " mode " << m;
}

// Both purges drop the rows sent 5 days ago or more, and nothing that has not
// arrived: pending rows, "all" requests and rows set aside stay. Only in sync
// mode 0, where nothing replays the queue, do old unsent rows go, and even
// then the rows set aside wait for a manager. The errors of rows gone go too.
TEST_F(ChangeQueue, PurgesKeepWhatHasNotArrived) {
    const QDateTime now = qclock::Now();
    const QDateTime cut = QDateTime(now.date(), QTime(9, 15, 30)).addDays(-5);
    const struct {
        const char *table, *qr;
        QDateTime queued;
        bool afterExit, afterNewDay, afterNewDayModeZero;
    } rows[] = {
        {"zcp", "已上传", cut, false, false, false},
        {"zcp", "已上传", cut.addSecs(1), true, true, true},
        {"zcp", "未上传", cut.addDays(-30), true, true, false},
        {"zcp", "未上传", cut.addSecs(1), true, true, true},
        {"all", "未上传", cut, true, true, false},
        {"all", "未上传", cut.addSecs(1), true, true, true},
        {"zcp", "上传失败", cut.addDays(-60), true, true, true},
    };
    for (int pass = 0; pass < 3; ++pass) {
        Exec(QStringLiteral("delete from DataUpload"));
        int i = 0;
        for (const auto &r : rows)
            Exec(QStringLiteral("insert into DataUpload (TableName,cz,bh,jrsj,qr) values (:t,'修改',:bh,:j,:qr)"),
                 {{QStringLiteral("t"), QString::fromLatin1(r.table)}, {QStringLiteral("bh"), QString::number(i++)},
                  {QStringLiteral("j"), r.queued}, {QStringLiteral("qr"), QString::fromUtf8(r.qr)}});
        Exec(QStringLiteral("insert into sccw (id,cw) select id,'错' from DataUpload"));
        if (pass == 0)
            dataqueue::PurgeHandled(dm->conn, now);
        else
            dataqueue::PurgeNewDay(dm->conn, now, pass == 1 ? 1 : 0);
        i = 0;
        for (const auto &r : rows)
            EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where bh=:bh"), {{QStringLiteral("bh"), QString::number(i++)}}),
                      (pass == 0 ? r.afterExit : pass == 1 ? r.afterNewDay : r.afterNewDayModeZero) ? 1 : 0)
                << (pass == 0 ? "exit " : pass == 1 ? "new day " : "new day, mode 0 ") << r.table << " " << r.qr << " " << r.queued.toString().toStdString();
        if (pass > 0) {
            EXPECT_EQ(Count(QStringLiteral("select count(*) from sccw s where not exists (select 1 from DataUpload d where d.id=s.id)")), 0);
        }
        Exec(QStringLiteral("delete from sccw"));
    }
}

}  // namespace
