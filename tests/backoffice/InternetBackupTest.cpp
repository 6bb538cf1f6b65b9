// The console's internet backup: "初始化", the full upload and the full
// download, run on an internet database made like the installer makes it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "access/ConfirmAuthority.h"

#include "BackOfficeFixture.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/SettingsPages.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "sync/DataUp.h"
#include "sync/InternetDb.h"
#include "ui/WindowRegistry.h"

namespace {
// Runs the console's upload, download and initialise actions between two real databases: the local
// shop database of the base fixture and an internet database created for each test. A test sets
// the sync mode, queues answers for the boxes and the authorisation window in a ModalScript,
// clicks, and then compares the texts shown with the rows on both sides. Scalar, Count and
// QueueCount read the local side, OnInternet the other. The answers must be queued before the
// click, in the order in which the windows open.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Builds the internet tables once per process and keeps the database name in a static, so later
// tests pay only for a copy of it.
QString InternetTemplate() {
    static QString name;
    if (name.isEmpty()) {
        const QString db = testdb::CreateDatabase(true);
        TADOConnection c(QStringLiteral("backup_inet_template"));
        c.ConnectionString = testdb::ConnectionString(db);
        c.Open();
        inetdb::CreateTables(&c);
        // PostgreSQL refuses to copy a template database while another session is connected to it,
        // so this connection must be closed before SetUp uses the name.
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
        // The process id keeps parallel test runs apart and the counter keeps the tests of one run
        // apart: the second test in process 4711 gets bkinet_4711_2.
        m_inet = QStringLiteral("bkinet_%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
        testdb::Admin(QStringLiteral("create database %1 template %2").arg(m_inet, InternetTemplate()));
        qputenv("QUILLA_ONLINE", "1");
        dataUp.get();
        dmi->connOS->ConnectionString = testdb::ConnectionString(m_inet);
        dmi->connOS->Open();
        Session().InternetOk = true;
        Session().StoreId = QStringLiteral("900001");
        // This local product is the probe for both directions: the upload must bring it to the
        // internet under store 900001, and a download shows itself by changing its name.
        Insert(QStringLiteral("zcp"), {{QStringLiteral("bh"), QStringLiteral("990001")}, {QStringLiteral("mc"), S("可乐")},
                                       {QStringLiteral("fdid"), QStringLiteral("900001")}});
    }
    void TearDown() override {
        // Outstanding sync work has to end before the internet connection it uses is closed.
        dataUp->WaitIdle();
        dmi->connOS->Close();
        qunsetenv("QUILLA_ONLINE");
        Session().InternetOk = false;
        BackOfficeTest::TearDown();
        // Dropped last, because PostgreSQL will not drop a database that still has a connection.
        testdb::DropDatabase(m_inet);
    }
    // Returns the first column of the first row as a number, so it suits count(*) queries, which
    // give one row even when nothing matches.
    int OnInternet(const QString &sql) {
        TADOQuery q(dmi->connOS);
        q.SetSQL(sql);
        q.Open();
        return q.Value(0, 0).toInt();
    }
    // A manager who may authorise: every right, password "boss1".
    void AddManager() {
        // The last column, xxtsz, is the right that counts here: user 0301, added further down
        // with 0 in it, is refused.
        Exec(QStringLiteral("insert into kcuser (bh,username,password,ygjb,fdid,xxtsz) values ('0300',:n,'boss1','经理','900001',1)"),
             {{QStringLiteral("n"), S("店长")}});
    }
    // Answers the authorisation window as user `no`.
    static ModalScript::Step Authorise(const QString &no = QStringLiteral("0300"), const QString &pw = QStringLiteral("boss1")) {
        // The number and password are captured by value because the step runs later, when the
        // window opens and the arguments are gone.
        return [no, pw](QDialog *) {
            dl2->userEdit->setText(no);
            dl2->passwordEdit->setText(pw);
            dl2->confirmButton->click();
            return int(dl2->Confirmed ? QDialog::Accepted : QDialog::Rejected);
        };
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
    // One No for each of the two clicks; no authorisation step is queued because none may be asked
    // for.
    script.Answer(IDNO).Answer(IDNO);
    Page()->uploadClicked();
    Page()->downloadClicked();
    EXPECT_EQ(QueueCount(), 0);
    EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from DataUpload")), 0);
    // Two texts mean one question per click. An authorisation window would have added an empty
    // text of its own.
    EXPECT_EQ(script.Texts().size(), 2);
}

TEST_F(InternetBackup, ModeZeroQueuesTheRequestButSaysNothingRan) {
    SetSyncMode(0);
    AddManager();
    ModalScript script;
    script.Answer(IDYES).Then(Authorise());
    Page()->uploadClicked();
    EXPECT_EQ(script.Texts().last(), S("数据同步未开启或互联网数据库未就绪，未能完成。"));
    // The request stays in the local queue as one row for "all", still marked as not uploaded,
    // although the run itself was declined.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where TableName='all' and qr='未上传'")), 1);
    EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from zcp")), 0);
    // "初始化" does nothing in mode 0
    Page();
    auto *c = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
    c->CashierSettings()->initialiseClicked();
    // The one row is the upload request from above, so initialising added none.
    EXPECT_EQ(QueueCount(), 1);
}

TEST_F(InternetBackup, OfflineSaysSoAndKeepsTheRequest) {
    SetSyncMode(1);
    // Overrides the "1" from SetUp for this test only; TearDown removes the variable.
    qputenv("QUILLA_ONLINE", "0");
    AddManager();
    ModalScript script;
    script.Answer(IDYES).Then(Authorise());
    Page()->uploadClicked();
    EXPECT_EQ(script.Texts().last(), S("电脑不能上网"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where TableName='all' and qr='未上传'")), 1);
}

TEST_F(InternetBackup, InitialiseInModeThreeQueuesFourTablesAndReplaysThem) {
    SetSyncMode(3);
    auto *c = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
    ModalScript script;
    c->CashierSettings()->initialiseClicked();
    // The replay must be over before the queue is read, or rows could still be marked as not
    // uploaded.
    dataUp->WaitIdle();
    // Ordering by id checks the sequence in which the tables were queued as well as their names.
    // Replayed rows remain in the queue, only their mark changes.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(TableName, ',' order by id) from DataUpload")),
              QStringLiteral("zffs,setall,copyright,thqu"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='未上传'")), 0);
    EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from setall where fdid='900001'")), 1);
    EXPECT_TRUE(script.Texts().isEmpty());
}

TEST_F(InternetBackup, UploadThenDownloadAndTheRefusal) {
    SetSyncMode(1);
    AddManager();
    {
        ModalScript script;
        // Two steps are enough: with no data of this store on the internet, the download stops
        // before it asks about replacing anything.
        script.Answer(IDYES).Then(Authorise());
        Page()->downloadClicked();  // nothing of this store on the internet yet
        EXPECT_EQ(script.Texts().last(), S("互联网数据库中没有本店的数据，未下载。"));
        EXPECT_EQ(Scalar(QStringLiteral("select mc from zcp where bh='990001'")), S("可乐"));
    }
    {
        ModalScript script;
        script.Answer(IDYES).Then(Authorise());
        Page()->uploadClicked();
        EXPECT_EQ(script.Texts().last(), S("已成功将本地数据库所有数据上传至互联网服务器备份"));
        EXPECT_TRUE(Page()->uploadButton->isEnabled());
        EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from zcp where bh='990001' and fdid='900001'")), 1);
    }
    // Makes the internet copy differ from the local row, so that 雪碧 found locally afterwards can
    // only have come from the download.
    dmi->connOS->Execute(QStringLiteral("update zcp set mc=:mc where fdid='900001'"), {{QStringLiteral("mc"), S("雪碧")}});
    ModalScript script;
    script.Answer(IDYES).Then(Authorise()).Answer(IDYES);
    Page()->downloadClicked();
    EXPECT_TRUE(script.Texts().last().startsWith(S("已成功将互联网备份的数据下载到本地电脑。"))) << qPrintable(script.Texts().last());
    EXPECT_EQ(Scalar(QStringLiteral("select mc from zcp where bh='990001'")), S("雪碧"));
}

TEST_F(InternetBackup, TheDownloadAsksShowsWhatItReplacesBacksUpAndKeepsTheLocalUsers) {
    SetSyncMode(1);
    AddManager();
    {
        ModalScript script;
        script.Answer(IDYES).Then(Authorise());
        Page()->uploadClicked();
    }
    // another store planted an administrator in this store's internet copy
    dmi->connOS->Execute(QStringLiteral("insert into kcuser (bh,username,password,ygjb,fdid,xxtsz) values "
                                        "('9999',:n,'x','总经理','900001',1)"),
                         {{QStringLiteral("n"), S("新管理员")}});
    // With 9999 added above and 0300 removed here, the user lists differ in both directions, and
    // the box must name both kinds of difference.
    dmi->connOS->Execute(QStringLiteral("delete from kcuser where bh='0300' and fdid='900001'"));
    dmi->connOS->Execute(QStringLiteral("update zcp set mc=:mc where fdid='900001'"), {{QStringLiteral("mc"), S("雪碧")}});
    const QString dataRoot = programDir.filePath(QStringLiteral("D"));
    qputenv("QUILLA_DATA_ROOT", dataRoot.toUtf8());

    // answered No to the users: every other table comes down, the users stay
    ModalScript script;
    // The answers in order: start the download, authorise it, accept the replacement, decline the
    // internet's users.
    script.Answer(IDYES).Then(Authorise()).Answer(IDYES).Answer(IDNO);
    Page()->downloadClicked();
    QStringList texts = script.Texts();
    texts.removeAll(QString());  // the authorisation window, which carries no message
    // An assertion that stops the test, since the lines below index up to texts[3].
    ASSERT_EQ(texts.size(), 4) << qPrintable(texts.join(QStringLiteral("|")));
    EXPECT_TRUE(texts[1].startsWith(S("下载将用互联网备份替换本店的全部数据"))) << qPrintable(texts[1]);
    EXPECT_TRUE(texts[1].contains(QStringLiteral("kcuser"))) << qPrintable(texts[1]);
    EXPECT_TRUE(texts[2].contains(S("本地没有的用户：9999 新管理员（总经理）"))) << qPrintable(texts[2]);
    // the fixture's user at the till (0001, of no store) is not in the internet copy either
    EXPECT_TRUE(texts[2].contains(S("将被删除的本地用户：0001 （）、0300 店长（经理）"))) << qPrintable(texts[2]);
    EXPECT_TRUE(texts[3].contains(S("已成功将互联网备份的数据下载到本地电脑。"))) << qPrintable(texts[3]);
    EXPECT_TRUE(texts[3].contains(S("本地的用户及权限已保留"))) << qPrintable(texts[3]);
    EXPECT_EQ(Scalar(QStringLiteral("select mc from zcp where bh='990001'")), S("雪碧"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kcuser where bh='9999'")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kcuser where bh='0300'")), 1);
    const QStringList backups = QDir(dataRoot + QStringLiteral("/DATA")).entryList({S("kvo*下载前.bak")}, QDir::Files);
    // Exactly one local backup must have been written before the data was replaced; its name is
    // then looked for in the final message.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(texts[3].contains(backups.first())) << qPrintable(texts[3]);
    EXPECT_GT(QFileInfo(dataRoot + QStringLiteral("/DATA/") + backups.first()).size(), 0);

    // a No to what it replaces changes nothing
    dmi->connOS->Execute(QStringLiteral("update zcp set mc=:mc where fdid='900001'"), {{QStringLiteral("mc"), S("可乐")}});
    // The internet now says 可乐 while the local row still says 雪碧, so a download that went ahead in
    // spite of the No would show.
    script.Answer(IDYES).Then(Authorise()).Answer(IDNO);
    Page()->downloadClicked();
    EXPECT_EQ(Scalar(QStringLiteral("select mc from zcp where bh='990001'")), S("雪碧"));

    // said Yes to the users: the internet's users are installed, as the box said
    script.Answer(IDYES).Then(Authorise()).Answer(IDYES).Answer(IDYES);
    Page()->downloadClicked();
    EXPECT_FALSE(script.Texts().last().contains(S("本地的用户及权限已保留")));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kcuser where bh='9999'")), 1);
    qunsetenv("QUILLA_DATA_ROOT");
}

TEST_F(InternetBackup, UploadAndDownloadNeedTheSystemRightAndAnAuthorisation) {
    SetSyncMode(1);
    AddManager();
    // the authorising user must hold the right too
    Exec(QStringLiteral("insert into kcuser (bh,username,password,ygjb,xxtsz) values ('0301',:n,'c1','收银员',0)"),
         {{QStringLiteral("n"), S("收银员甲")}});
    ModalScript script;
    script.Answer(IDYES).Then(Authorise(QStringLiteral("0301"), QStringLiteral("c1")));
    Page()->uploadClicked();
    EXPECT_EQ(script.Texts().last(), S("抱歉！您没有系统设置操作的权限。"));
    // Unlike the offline case, a refused authorisation leaves no request in the queue.
    EXPECT_EQ(QueueCount(), 0);
    script.Answer(IDYES).Then(Authorise(QStringLiteral("0301"), QStringLiteral("c1")));
    Page()->downloadClicked();
    EXPECT_EQ(script.Texts().last(), S("抱歉！您没有系统设置操作的权限。"));
    EXPECT_EQ(OnInternet(QStringLiteral("select count(*) from DataUpload")), 0);
    // the user at the till without it is refused before any question
    Revoke(S("系统设置"));
    // Marks where the earlier texts end, so that mid() below compares only what these two clicks
    // show: two refusals and no question.
    const int before = script.Texts().size();
    Page()->uploadClicked();
    Page()->downloadClicked();
    EXPECT_EQ(script.Texts().mid(before), (QStringList{S("抱歉！您没有系统设置操作的权限。"), S("抱歉！您没有系统设置操作的权限。")}));
    EXPECT_EQ(QueueCount(), 0);
}
