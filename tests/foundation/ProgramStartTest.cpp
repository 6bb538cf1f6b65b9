/*
 * Runs the start of the program step by step: the date format question, the choice of database
 * from set.ini and c.udl, the check for a running engine, and the opening of the local and
 * internet connections. Each test lays out files and a made-up process list, calls one step or the
 * whole of RunFormCreate, and then looks at the messages shown, the terminate flag and the
 * connection. That flag and the overrides in sys are global, so the fixture resets them around
 * each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "foundation/Application.h"
#include "foundation/DataModules.h"
#include "foundation/ProgramStart.h"
#include "foundation/Uqt.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"

namespace {

// A program folder of its own, a process list and recorded program starts.
class ProgramStart : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Points the program folder at the temporary one, so set.ini, c.udl and DBSql are looked
        // up there and not beside the test program.
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        qputenv("QUILLA_LOCALE_FILE", (dir.path() + QStringLiteral("/locale.ini")).toUtf8());
        // Program starts are only recorded, so no engine and no folder window really opens.
        sys::SetRecordStartsForTest(true);
        // By default the engine counts as running. A test that wants it absent replaces this list.
        SetProcesses({QStringLiteral("systemd"), QStringLiteral("LiteSQL")});
        // The base fixture leaves the connection open. It is closed here so that Connected() tells
        // what the start code did.
        dm->conn->Close();
        app::ResetTerminate();
    }
    void TearDown() override {
        sys::SetProcessNamesForTest(nullptr);
        sys::SetRecordStartsForTest(false);
        qunsetenv("QUILLA_PROGRAM_DIR");
        qunsetenv("QUILLA_LOCALE_FILE");
        app::ResetTerminate();
        DbTest::TearDown();
    }
    void SetProcesses(const QStringList &names) { sys::SetProcessNamesForTest(&names); }
    void WriteFile(const QString &name, const QByteArray &data) {
        // Creates the parent folders too, which names such as DBSql/LiteSQL need.
        QDir().mkpath(QFileInfo(dir.path() + QLatin1Char('/') + name).absolutePath());
        QFile f(dir.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A data link file pointing at this test's database.
    void WriteUdl() {
        WriteFile(QStringLiteral("c.udl"), ("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" +
                                            testdb::ConnectionString(dbName).toUtf8() + "\r\n"));
    }
    void UseNetworkDb() {
        TIniFile(dir.path() + QStringLiteral("/set.ini"))
            .WriteString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("使用网络数据库"));
    }
    QTemporaryDir dir;
};

TEST_F(ProgramStart, ShortDateFormatQuestion) {
    struct Case { const char *format; int answer; bool asked; const char *after; };
    // Only the exact text yyyy-M-d passes without a question. Yes stores that format, No keeps the
    // old one, and the program goes on in both cases.
    const Case cases[] = {
        {"yyyy/M/d", IDYES, true, "yyyy-M-d"},
        {"yyyy/M/d", IDNO, true, "yyyy/M/d"},
        {"YYYY-M-D", IDNO, true, "YYYY-M-D"},  // case matters
        {"yyyy-M-d", IDYES, false, "yyyy-M-d"},
    };
    for (const Case &c : cases) {
        sys::SetShortDateFormat(QString::fromLatin1(c.format));
        ModalScript script;
        script.Answer(c.answer);
        CheckShortDateFormat(qt);
        if (c.asked) {
            ASSERT_EQ(script.Texts(), QStringList{startmsg::DateFormatQuestion()}) << c.format;
            EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
        } else {
            EXPECT_TRUE(script.Texts().isEmpty()) << c.format;
        }
        EXPECT_EQ(sys::GetShortDateFormat(), QString::fromLatin1(c.after)) << c.format;
        EXPECT_FALSE(app::Terminated());
    }
}

TEST_F(ProgramStart, MissingSettingsFileEndsTheProgram) {
    // With the right format set beforehand, the date question stays away and the only text can be
    // the one about set.ini.
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    ModalScript script;
    RunFormCreate(qt);
    EXPECT_EQ(script.Texts(), QStringList{startmsg::SetIniMissing()});
    EXPECT_TRUE(app::Terminated());
    EXPECT_NE(app::ExitCode(), 0);
    EXPECT_FALSE(dm->conn->Connected());
    // The start stops at the missing file, before it tries to launch the engine.
    EXPECT_TRUE(sys::RecordedStarts().isEmpty());
}

TEST_F(ProgramStart, EmptySettingsFileGetsTheLocalDatabase) {
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    ModalScript script;
    const QString cs = ChooseConnectionString(qt);
    EXPECT_EQ(cs, BuiltInConnectionString());
    // An empty file counts as the local database, and that choice is written back to set.ini.
    EXPECT_EQ(TIniFile(dir.path() + QStringLiteral("/set.ini")).ReadString(QStringLiteral("sjk"), QStringLiteral("SQLbb")),
              QStringLiteral("使用本地数据库"));
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ProgramStart, NetworkDatabaseWithoutDataLinkFile) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    UseNetworkDb();
    // With no process listed, reaching the engine check would add its own message to the texts
    // expected below.
    SetProcesses({});  // the engine check must not even be reached
    ModalScript script;
    RunFormCreate(qt);
    EXPECT_EQ(script.Texts(), QStringList{startmsg::UdlMissing()});
    EXPECT_TRUE(app::Terminated());
}

TEST_F(ProgramStart, DataLinkFileOpensTheConnectionWhenTheEngineRuns) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    UseNetworkDb();
    WriteUdl();
    // The check looks for "LiteSQL" anywhere in a process name, so a longer name around it is
    // enough.
    SetProcesses({QStringLiteral("init"), QStringLiteral("MyLiteSQLTool.exe")});  // contains "LiteSQL"
    ModalScript script;
    RunFormCreate(qt);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(app::Terminated());
    ASSERT_TRUE(dm->conn->Connected());
    // Asks the server for the database name, which proves that the connection string came from
    // c.udl.
    EXPECT_EQ(Scalar(QStringLiteral("select current_database()")), dbName);
}

TEST_F(ProgramStart, EngineCheckIsCaseSensitiveAndStartsTheEngine) {
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    UseNetworkDb();
    WriteUdl();
    SetProcesses({QStringLiteral("litesql.exe")});  // wrong case: not running
    const QDateTime before = qclock::Now();

    // No engine program beside the till: message, end, no wait.
    {
        ModalScript script;
        EXPECT_FALSE(OpenLocalConnection(qt, ChooseConnectionString(qt)));
        EXPECT_EQ(script.Texts(), (QStringList{startmsg::EngineActivating(), startmsg::EngineProgramMissing()}));
        // The clock has not moved, so a missing engine program ends the start without any waiting.
        EXPECT_EQ(qclock::Now(), before);
        EXPECT_TRUE(app::Terminated());
    }
    // Clears the flag set by the first part; otherwise the last check of the second part would
    // pass on the old value.
    app::ResetTerminate();

    // The engine program exists but never shows up: waits 20 s, tells where it is, opens the folder.
    WriteFile(QStringLiteral("DBSql/LiteSQL"), "#!/bin/sh\n");
    {
        ModalScript script;
        EXPECT_FALSE(OpenLocalConnection(qt, ChooseConnectionString(qt)));
        const QString exeDir = QDir::toNativeSeparators(dir.path());
        EXPECT_EQ(script.Texts(), (QStringList{startmsg::EngineActivating(), startmsg::EngineNotRunning(exeDir)}));
        EXPECT_TRUE(script.Texts().last().contains(exeDir + QStringLiteral("\\DBSql】并双击运行里面的程序【LiteSQL.exe】即可\r\n")));
        // The match can be exact because this clock moves by the wait itself and not by real time.
        EXPECT_EQ(before.msecsTo(qclock::Now()), kEngineWaitMs);
        // Two starts in this order: first the engine program, then, after the wait has run out,
        // its folder.
        EXPECT_EQ(sys::RecordedStarts(), (QStringList{dir.path() + QStringLiteral("/DBSql/LiteSQL"),
                                                       QStringLiteral("open-folder ") + dir.path() + QStringLiteral("/DBSql")}));
        EXPECT_TRUE(app::Terminated());
    }
}

TEST_F(ProgramStart, ConnectionFailureEndsTheProgram) {
    ModalScript script;
    // The process list from SetUp holds LiteSQL, so the engine check passes and it is the login
    // with a wrong password and database name that fails.
    EXPECT_FALSE(OpenLocalConnection(qt, QStringLiteral("Provider=SQLOLEDB.1;Password=wrong;User ID=sa;Initial Catalog=nope;Data Source=127.0.0.1,%1").arg(testdb::Port())));
    EXPECT_EQ(script.Texts(), QStringList{startmsg::ConnectFailed()});
    EXPECT_TRUE(app::Terminated());
}

TEST_F(ProgramStart, InternetConnectionFailureFallsBackToLocalMembers) {
    // SetUp closed the local connection. It is opened again because the fallback puts the member
    // datasets on it.
    dm->conn->ConnectionString = testdb::ConnectionString(dbName);
    dm->conn->Open();
    qputenv("QUILLA_NET_HOST", "127.0.0.1,1");  // nothing listens there
    qt->MemberDbChoice = QStringLiteral("使用互联网数据库");
    ModalScript script;
    OpenInternetConnection(qt);
    qunsetenv("QUILLA_NET_HOST");
    // The failure changes the choice itself, so later code that reads MemberDbChoice also sees the
    // local database.
    EXPECT_EQ(qt->MemberDbChoice, QStringLiteral("使用本地数据库"));
    EXPECT_EQ(dmsz->ADODataSet[15]->Connection(), dm->conn);
    EXPECT_EQ(dmsz->QueryOS1->Connection(), dm->conn);
    // Unlike a failed local connection, this one shows no message.
    EXPECT_TRUE(script.Texts().isEmpty());
}

}  // namespace
