// The console's internet backup: "初始化", the full upload and the full
// download, run on an internet database made like the installer makes it.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "BackOfficeFixture.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/Uszzx.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "sync/DataUp.h"
#include "sync/InternetDb.h"
#include "ui/WindowRegistry.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

QString InternetTemplate() {
    static QString name;
    if (name.isEmpty()) {
        const QString db = testdb::CreateDatabase(true);
        TADOConnection c(QStringLiteral("backup_inet_template"));
        c.ConnectionString = testdb::ConnectionString(db);
        c.Open();
        inetdb::CreateTables(&c);
        c.Close();
        name = db;
    }
    return name;
}

class InternetBackup : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        static int n = 0;
        m_inet = QStringLiteral("bkinet_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        testdb::Admin(QStringLiteral("create database %1 template %2").arg(m_inet, InternetTemplate()));
        qputenv("QUILLA_ONLINE", "1");
        if (!dataUp) dataUp = new TDataUp;
        dmi->connOS->ConnectionString = testdb::ConnectionString(m_inet);
        dmi->connOS->Open();
        Session().InternetOk = true;
        Session().StoreId = QStringLiteral("900001");
        Insert(QStringLiteral("zcp"), {{QStringLiteral("bh"), QStringLiteral("990001")}, {QStringLiteral("mc"), S("可乐")},
                                       {QStringLiteral("fdid"), QStringLiteral("900001")}});
    }
    void TearDown() override {
        dataUp->WaitIdle();
        dmi->connOS->Close();
        qunsetenv("QUILLA_ONLINE");
        Session().InternetOk = false;
        BackOfficeTest::TearDown();
        testdb::DropDatabase(m_inet);
    }
    int OnInternet(const QString &sql) {
        TADOQuery q(dmi->connOS);
        q.SetSQL(sql);
        q.Open();
        return q.Value(0, 0).toInt();
    }
    BackupPage *Page() {
        auto *c = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
        return c->Backup();
    }
    QString m_inet;
};
}  // namespace

TEST_F(InternetBackup, NoQueuesNothing) {
    SetSyncMode(1);
    ModalScript script;
    script.Answer(IDNO).Answer(IDNO);
    Page()->BitBtn48Click();
    Page()->BitBtn49Click();
    EXPECT_EQ(QueueCount(), 0);
    EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from DataUpload")), 0);
    EXPECT_EQ(script.Texts().size(), 2);
}

TEST_F(InternetBackup, ModeZeroQueuesTheRequestButSaysNothingRan) {
    SetSyncMode(0);
    ModalScript script;
    script.Answer(IDYES);
    Page()->BitBtn48Click();
    EXPECT_EQ(script.Texts().last(), S("数据同步未开启或互联网数据库未就绪，未能完成。"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where TableName='all' and qr='未上传'")), 1);
    EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from zcp")), 0);
    // "初始化" does nothing in mode 0
    Page();
    auto *c = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
    c->CashierSettings()->BitBtn47Click();
    EXPECT_EQ(QueueCount(), 1);
}

TEST_F(InternetBackup, OfflineSaysSoAndKeepsTheRequest) {
    SetSyncMode(1);
    qputenv("QUILLA_ONLINE", "0");
    ModalScript script;
    script.Answer(IDYES);
    Page()->BitBtn48Click();
    EXPECT_EQ(script.Texts().last(), S("电脑不能上网"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where TableName='all' and qr='未上传'")), 1);
}

TEST_F(InternetBackup, InitialiseInModeThreeQueuesFourTablesAndReplaysThem) {
    SetSyncMode(3);
    auto *c = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
    ModalScript script;
    c->CashierSettings()->BitBtn47Click();
    dataUp->WaitIdle();
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(TableName, ',' order by id) from DataUpload")),
              QStringLiteral("zffs,setall,copyright,thqu"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='未上传'")), 0);
    EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from setall where fdid='900001'")), 1);
    EXPECT_TRUE(script.Texts().isEmpty());
}

TEST_F(InternetBackup, UploadThenDownloadAndTheRefusal) {
    SetSyncMode(1);
    {
        ModalScript script;
        script.Answer(IDYES);
        Page()->BitBtn49Click();  // nothing of this store on the internet yet
        EXPECT_EQ(script.Texts().last(), S("互联网数据库中没有本店的数据，未下载。"));
        EXPECT_EQ(Scalar(QStringLiteral("select mc from zcp where bh='990001'")), S("可乐"));
    }
    {
        ModalScript script;
        script.Answer(IDYES);
        Page()->BitBtn48Click();
        EXPECT_EQ(script.Texts().last(), S("已成功将本地数据库所有数据上传至互联网服务器备份"));
        EXPECT_TRUE(Page()->BitBtn48->isEnabled());
        EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from zcp where bh='990001' and fdid='900001'")), 1);
    }
    dmi->connOS->Execute(QStringLiteral("update zcp set mc=:mc where fdid='900001'"), {{QStringLiteral("mc"), S("雪碧")}});
    ModalScript script;
    script.Answer(IDYES);
    Page()->BitBtn49Click();
    EXPECT_EQ(script.Texts().last(), S("已成功将互联网备份的数据下载到本地电脑。"));
    EXPECT_EQ(Scalar(QStringLiteral("select mc from zcp where bh='990001'")), S("雪碧"));
}
