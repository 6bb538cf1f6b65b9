#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTcpServer>
#include <QTemporaryDir>

#include "platform/Application.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "data/MemberLink.h"
#include "platform/ado/ServerCheck.h"
#include "till/DeveloperInfo.h"
#include "till/ProgramStart.h"
#include "till/OrderingScreen.h"
#include "ui/WindowRegistry.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "shared/LocalEngine.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "support/Wait.h"

namespace {

// A program folder of its own, a process list and recorded program starts.
class ProgramStart : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        qputenv("QUILLA_LOCALE_FILE", (dir.path() + QStringLiteral("/locale.ini")).toUtf8());
        sys::SetRecordStartsForTest(true);
        SetProcesses({QStringLiteral("systemd"), QStringLiteral("LiteSQL")});
        dm->conn->Close();
        app::ResetTerminate();
    }
    void TearDown() override {
        startup::EngineProbe() = realProbe;
        startup::EngineRuns() = realRuns;
        sys::SetProcessNamesForTest(nullptr);
        sys::SetRecordStartsForTest(false);
        qunsetenv("QUILLA_PROGRAM_DIR");
        qunsetenv("QUILLA_LOCALE_FILE");
        app::ResetTerminate();
        DbTest::TearDown();
    }
    void SetProcesses(const QStringList &names) { sys::SetProcessNamesForTest(&names); }
    void WriteFile(const QString &name, const QByteArray &data) {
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
    // A folder set up for this test's database with an engine program that
    // is not running yet (a test replaces the probe to say when it answers).
    void FolderWithStoppedEngine() {
        WriteFile(QStringLiteral("set.ini"), QByteArray());
        UseNetworkDb();
        WriteUdl();
        WriteFile(QStringLiteral("DBSql/LiteSQL"), "#!/bin/sh\n");
    }
    // What the program looks with; put back after every test.
    const std::function<bool(const QString &)> realProbe = startup::EngineProbe();
    const std::function<bool()> realRuns = startup::EngineRuns();
    void UseNetworkDb() {
        TIniFile(dir.path() + QStringLiteral("/set.ini"))
            .WriteString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("使用网络数据库"));
    }
    QTemporaryDir dir;
};

TEST_F(ProgramStart, ShortDateFormatQuestion) {
    struct Case { const char *format; int answer; bool asked; const char *after; };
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
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    ModalScript script;
    RunFormCreate(qt);
    EXPECT_EQ(script.Texts(), QStringList{startmsg::SetIniMissing()});
    EXPECT_TRUE(app::Terminated());
    EXPECT_NE(app::ExitCode(), 0);
    EXPECT_FALSE(dm->conn->Connected());
    EXPECT_TRUE(sys::RecordedStarts().isEmpty());
}

TEST_F(ProgramStart, EmptySettingsFileGetsTheLocalDatabase) {
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    ModalScript script;
    const QString cs = ChooseConnectionString(qt);
    EXPECT_EQ(cs, BuiltInConnectionString());
    EXPECT_EQ(TIniFile(dir.path() + QStringLiteral("/set.ini")).ReadString(QStringLiteral("sjk"), QStringLiteral("SQLbb")),
              QStringLiteral("使用本地数据库"));
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ProgramStart, NetworkDatabaseWithoutDataLinkFile) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    UseNetworkDb();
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
    SetProcesses({QStringLiteral("init"), dir.path() + QStringLiteral("/DBSql/LiteSQL")});  // by its path
    ModalScript script;
    RunFormCreate(qt);
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(app::Terminated());
    ASSERT_TRUE(dm->conn->Connected());
    EXPECT_EQ(Scalar(QStringLiteral("select current_database()")), dbName);
}

TEST_F(ProgramStart, EngineCheckIsCaseSensitiveAndStartsTheEngine) {
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    UseNetworkDb();
    WriteUdl();
    SetProcesses({QStringLiteral("litesql.exe"), QStringLiteral("MyLiteSQLTool.exe")});  // wrong case, another program: not running
    const QDateTime before = qclock::Now();

    // No engine program beside the till: message, end, no wait.
    {
        ModalScript script;
        EXPECT_FALSE(OpenLocalConnection(qt, ChooseConnectionString(qt)));
        EXPECT_EQ(script.Texts(), (QStringList{startmsg::EngineActivating(), startmsg::EngineProgramMissing()}));
        EXPECT_EQ(qclock::Now(), before);
        EXPECT_TRUE(app::Terminated());
    }
    app::ResetTerminate();

    // The engine program exists but never shows up: waits 20 s, tells where it is, opens the folder.
    WriteFile(QStringLiteral("DBSql/LiteSQL"), "#!/bin/sh\n");
    {
        ModalScript script;
        EXPECT_FALSE(OpenLocalConnection(qt, ChooseConnectionString(qt)));
        const QString exeDir = QDir::toNativeSeparators(dir.path());
        EXPECT_EQ(script.Texts(), (QStringList{startmsg::EngineActivating(), startmsg::EngineNotRunning(exeDir)}));
        EXPECT_TRUE(script.Texts().last().contains(exeDir + QStringLiteral("/DBSql】，运行【./LiteSQL】")));
        EXPECT_EQ(before.msecsTo(qclock::Now()), kEngineWaitMs);
        EXPECT_EQ(sys::RecordedStarts(), (QStringList{dir.path() + QStringLiteral("/DBSql/LiteSQL"),
                                                       QStringLiteral("open-folder ") + dir.path() + QStringLiteral("/DBSql")}));
        EXPECT_TRUE(app::Terminated());
    }
}

TEST_F(ProgramStart, EngineWaitGoesOnAsSoonAsTheEngineAnswers) {
    FolderWithStoppedEngine();
    SetProcesses({QStringLiteral("init")});
    // A started engine that shows up after 1.5 s and answers from then on.
    const QDateTime before = qclock::Now();
    QStringList probesSeen;
    QImage picture;
    startup::EngineProbe() = [&](const QString &cs) {
        const qint64 since = before.msecsTo(qclock::Now());
        probesSeen << QString::number(since);
        if (since >= 1500) SetProcesses({QStringLiteral("init"), QStringLiteral("LiteSQL")});
        return realProbe(cs);
    };
    ModalScript script;
    EXPECT_TRUE(OpenLocalConnection(qt, ChooseConnectionString(qt)));
    EXPECT_EQ(script.Texts(), QStringList{startmsg::EngineActivating()});
    EXPECT_EQ(before.msecsTo(qclock::Now()), 1600);  // the first try after 1.5 s, on a 200 ms beat
    EXPECT_EQ(probesSeen.size(), 9);
    EXPECT_TRUE(dm->conn->Connected());
    EXPECT_FALSE(app::Terminated());
}

TEST_F(ProgramStart, EngineWaitShowsTheMessageWithAMovingIndicator) {
    startup::EngineProbe() = [](const QString &) { return false; };
    startup::EngineRuns() = [] { return false; };
    const QDateTime before = qclock::Now();
    int ticks = 0;
    QImage picture;
    QString shown, title, shownTitle;
    bool modal = false;
    EXPECT_FALSE(startup::WaitForEngine(QString(), startmsg::EngineWaitTitle(), startmsg::EngineActivating(), [&](QWidget *w) {
        if (++ticks != 3) return;
        EXPECT_TRUE(w->isVisible());
        modal = w->isModal();
        shown = w->findChild<QLabel *>(QStringLiteral("message"))->text();
        title = w->windowTitle();
        auto *titleLabel = w->findChild<QLabel *>(QStringLiteral("Title"));
        shownTitle = titleLabel ? titleLabel->text() : QString();
        auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
        EXPECT_EQ(bar->maximum(), 0) << "a busy indicator, not a count";
        picture = w->grab().toImage();
    }));
    EXPECT_EQ(before.msecsTo(qclock::Now()), kEngineWaitMs);
    EXPECT_EQ(ticks, kEngineWaitMs / kEnginePollMs + 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(shown, startmsg::EngineActivating().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // a title, drawn in the frameless window as well
    EXPECT_EQ(title, QStringLiteral("正在激活数据库"));
    EXPECT_EQ(shownTitle, title);
    // the words match what follows: a wait that may take up to two minutes
    // (the engine creating its database), and on the first start the
    // program ends after creating the database and is started again
    EXPECT_FALSE(shown.contains(QStringLiteral("20秒")));
    EXPECT_TRUE(shown.contains(QStringLiteral("一两分钟")));
    EXPECT_FALSE(shown.contains(QStringLiteral("系统将会重新启动")));
    EXPECT_TRUE(shown.contains(QStringLiteral("请再次启动本软件")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(ScreenDir() + QStringLiteral("/startup-engine-wait.png")));
}

// From the answer to the date question until the database is connected
// the waiting window is on the screen: under the activation box, then with
// the activation text while the engine starts. Without the question the
// activation box comes first. Nothing is left on the screen afterwards.
TEST_F(ProgramStart, WaitingWindowFromTheAnsweredQuestionToTheConnection) {
    FolderWithStoppedEngine();
    auto waitingText = [] {
        QWidget *w = startup::ShownWaitingWindow();
        return w ? w->windowTitle() + QLatin1Char('|') + w->findChild<QLabel *>(QStringLiteral("message"))->text()
                 : QStringLiteral("-");
    };
    const QString starting = QStringLiteral("Quilla收银系统|系统正在初始化...");
    const QString activating = startmsg::EngineWaitTitle() + QLatin1Char('|') +
                               startmsg::EngineActivating().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const struct {
        const char *format;
        QStringList atEachBox;  // the waiting window when each box came
    } cases[] = {
        {"yyyy/M/d", {QStringLiteral("-"), starting}},
        {"yyyy-M-d", {QStringLiteral("-")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        sys::SetShortDateFormat(QString::fromLatin1(c.format));
        SetProcesses({QStringLiteral("init")});
        dm->conn->Close();
        QStringList atEachBox, whileWaiting;
        startup::EngineProbe() = [&](const QString &cs) {
            whileWaiting << waitingText();
            SetProcesses({QStringLiteral("init"), QStringLiteral("LiteSQL")});  // answers at the second try
            return whileWaiting.size() > 1 && realProbe(cs);
        };
        ModalScript script;
        for (int i = 0; i < c.atEachBox.size(); ++i)
            script.Then([&](QDialog *) {
                atEachBox << waitingText();
                return IDYES;
            });
        RunFormCreate(qt);
        EXPECT_EQ(script.Texts().last(), startmsg::EngineActivating());
        EXPECT_EQ(atEachBox, c.atEachBox);
        EXPECT_EQ(whileWaiting, (QStringList{activating, activating}));
        EXPECT_EQ(waitingText(), QStringLiteral("-"));
        EXPECT_TRUE(dm->conn->Connected());
        EXPECT_FALSE(app::Terminated());
    }
}

// A first start on a slow computer: the engine's process runs but is still
// creating the database after 20 s. The wait goes on while it runs, up to a
// ceiling; an engine that is gone ends the wait at 20 s.
TEST_F(ProgramStart, EngineWaitGoesOnWhileTheEngineRuns) {
    struct Case {
        bool runs;
        int answersAfterMs;  // -1: never
        bool answered;
        int waitedMs;
    } cases[] = {
        {true, 45000, true, 45000},
        {true, -1, false, kEngineRunningWaitMs},
        {false, -1, false, kEngineWaitMs},
    };
    for (const Case &c : cases) {
        const QDateTime before = qclock::Now();
        startup::EngineRuns() = [&] { return c.runs; };
        startup::EngineProbe() = [&](const QString &) {
            return c.answersAfterMs >= 0 && before.msecsTo(qclock::Now()) >= c.answersAfterMs;
        };
        EXPECT_EQ(startup::WaitForEngine(QString(), startmsg::EngineWaitTitle(), startmsg::EngineActivating()), c.answered) << c.answersAfterMs;
        EXPECT_EQ(before.msecsTo(qclock::Now()), c.waitedMs) << c.runs << ' ' << c.answersAfterMs;
    }
}

// After the computer restarted the engine is not running, but the program
// folder holds its database: the engine is started under the short waiting
// window, without the first start's notice (nothing will close). A folder
// without a database is a first start and gets the notice.
TEST_F(ProgramStart, AfterARestartTheEngineStartsWithoutTheFirstStartNotice) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    FolderWithStoppedEngine();
    const QString first = startmsg::EngineWaitTitle() + QLatin1Char('|') +
                          startmsg::EngineActivating().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString restart = startmsg::EngineStartingTitle() + QLatin1Char('|') + startmsg::EngineStarting();
    const struct {
        const char *what;
        const char *file;  // what the program folder holds
        QStringList boxes;
        QString waiting;
    } cases[] = {
        {"a new folder: the first start", nullptr, {startmsg::EngineActivating()}, first},
        {"the database made before", "DBSql/data/PG_VERSION", {}, restart},
        {"the database's password beside the engine", "DBSql/LiteSQL.password", {}, restart},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir.filePath(QStringLiteral("DBSql/data"))).removeRecursively();
        QFile::remove(dir.filePath(QStringLiteral("DBSql/LiteSQL.password")));
        if (c.file) WriteFile(QString::fromLatin1(c.file), "15\n");
        SetProcesses({QStringLiteral("init")});
        sys::SetRecordStartsForTest(true);
        dm->conn->Close();
        app::ResetTerminate();
        QStringList whileWaiting;
        startup::EngineProbe() = [&](const QString &cs) {
            QWidget *w = startup::ShownWaitingWindow();
            whileWaiting << (w ? w->windowTitle() + QLatin1Char('|') +
                                     w->findChild<QLabel *>(QStringLiteral("message"))->text()
                               : QStringLiteral("-"));
            // the engine the till started runs, and answers at the second try
            if (!sys::RecordedStarts().isEmpty()) SetProcesses({QStringLiteral("init"), QStringLiteral("LiteSQL")});
            return whileWaiting.size() > 1 && realProbe(cs);
        };
        ModalScript script;
        RunFormCreate(qt);
        EXPECT_EQ(script.Texts(), c.boxes);
        EXPECT_EQ(whileWaiting, (QStringList{c.waiting, c.waiting}));
        EXPECT_EQ(sys::RecordedStarts(), QStringList{dir.path() + QStringLiteral("/DBSql/LiteSQL")});
        EXPECT_EQ(startup::ShownWaitingWindow(), nullptr);
        EXPECT_TRUE(dm->conn->Connected());
        EXPECT_FALSE(app::Terminated());
    }
    EXPECT_FALSE(startmsg::EngineStarting().contains(QStringLiteral("激活")));
}

// A server that answers but refuses the login is reached: no wait, the box
// names the server and the reason, and what to do.
TEST_F(ProgramStart, ConnectionFailureEndsTheProgram) {
    ModalScript script;
    const QDateTime before = qclock::Now();
    EXPECT_FALSE(OpenLocalConnection(qt, QStringLiteral("Provider=SQLOLEDB.1;Password=wrong;User ID=sa;Initial Catalog=nope;Data Source=127.0.0.1,%1").arg(testdb::Port())));
    ASSERT_EQ(script.Texts().size(), 1);
    const QString box = script.Texts().first();
    EXPECT_TRUE(box.startsWith(startmsg::ConnectFailed(QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), QString())
                                   .section(QStringLiteral("现在关闭。"), 0, 0)))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("（原因：")) && box.contains(QStringLiteral("FATAL"))) << box.toStdString();
    EXPECT_EQ(before.msecsTo(qclock::Now()), 0);
    EXPECT_TRUE(app::Terminated());
    EXPECT_EQ(app::ExitCode(), app::kExitFailure);
}

// A data link naming another computer is not waited for under the local
// engine's window while this folder's engine runs: the open says at once
// what became of that server (here: it cannot be checked).
TEST_F(ProgramStart, AnotherComputersServerIsNotWaitedForAsTheLocalEngine) {
    FolderWithStoppedEngine();
    startup::EngineRuns() = [] { return true; };
    QStringList probed;
    QStringList shown;
    startup::EngineProbe() = [&](const QString &cs) {
        probed << cs;
        if (QWidget *w = startup::ShownWaitingWindow()) shown << w->windowTitle();
        return false;  // nothing answers
    };
    ModalScript script;
    const QDateTime before = qclock::Now();
    EXPECT_FALSE(OpenLocalConnection(
        qt, QStringLiteral("Provider=SQLOLEDB.1;Password=x;User ID=sa;Initial Catalog=qvcash;Data Source=192.0.2.10,2433")));
    EXPECT_EQ(before.msecsTo(qclock::Now()), 0);
    EXPECT_TRUE(probed.isEmpty()) << probed.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_TRUE(script.Texts().first().contains(QStringLiteral("192.0.2.10,2433"))) << script.Texts().first().toStdString();
    EXPECT_EQ(app::ExitCode(), app::kExitFailure);
    EXPECT_TRUE(sys::RecordedStarts().isEmpty());
}

// A second till's first start: its data link names the shop's server on
// another computer, and its own folder holds no database. It starts its own
// engine as every till does and says what it does while it waits, naming the
// shop's server; no first start's notice, which would say that a database is
// made and the program ends: nothing is made for it, and it goes on to the
// server (which, named without a certificate here, is refused at the open).
TEST_F(ProgramStart, ASecondTillsFirstStartSaysWhatItDoes) {
    FolderWithStoppedEngine();
    SetProcesses({QStringLiteral("init")});
    QStringList whileWaiting;
    startup::EngineProbe() = [&](const QString &) {
        QWidget *w = startup::ShownWaitingWindow();
        whileWaiting << (w ? w->windowTitle() + QLatin1Char('|') + w->findChild<QLabel *>(QStringLiteral("message"))->text()
                           : QStringLiteral("-"));
        // the engine the till started runs; the server answers at the second try
        if (!sys::RecordedStarts().isEmpty()) SetProcesses({QStringLiteral("init"), QStringLiteral("LiteSQL")});
        return whileWaiting.size() > 1;
    };
    ModalScript script;
    EXPECT_FALSE(OpenLocalConnection(
        qt, QStringLiteral("Provider=SQLOLEDB.1;Password=x;User ID=sa;Initial Catalog=qvcash;Data Source=192.0.2.10,2433")));
    const QString waiting = startmsg::ServerWaitTitle() + QLatin1Char('|') + startmsg::ServerWait(QStringLiteral("192.0.2.10,2433"));
    EXPECT_EQ(whileWaiting, (QStringList{waiting, waiting}));
    EXPECT_EQ(sys::RecordedStarts(), QStringList{dir.path() + QStringLiteral("/DBSql/LiteSQL")});
    ASSERT_EQ(script.Texts().size(), 1) << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(script.Texts().first().contains(QStringLiteral("没有指定这台服务器的证书"))) << script.Texts().first().toStdString();
    for (const QString &said : whileWaiting + script.Texts())
        for (const char *untrue : {"建立数据库", "系统会关闭", "激活"}) EXPECT_FALSE(said.contains(QString::fromUtf8(untrue))) << untrue;
}

// The engine runs but does not answer yet (started by the service a moment
// ago, recovering after a power cut): the start waits under the short
// window saying so, for as long as a recovery takes, and starts no second
// engine. One that ends meanwhile is started; one that never answers ends
// the start with the box of what to do.
TEST_F(ProgramStart, AnEngineThatRunsButDoesNotAnswerYetIsWaitedFor) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    FolderWithStoppedEngine();
    WriteFile(QStringLiteral("DBSql/data/PG_VERSION"), "15\n");
    const QString recovering = startmsg::EngineStartingTitle() + QLatin1Char('|') + startmsg::EngineRecovering();
    const struct {
        const char *what;
        int runsUntilMs;     // the engine found running goes away then (-1: never)
        int answersAfterMs;  // -1: never
        bool connected;
        int starts;
        qint64 waitedMs;
    } cases[] = {
        {"recovering for four minutes", -1, 240000, true, 0, 240000},
        {"ends while recovering, the one started answers", 10000, 30000, true, 1, 30000},
        {"never answers", -1, -1, false, 0, kEngineRunningWaitMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sys::SetRecordStartsForTest(true);
        dm->conn->Close();
        app::ResetTerminate();
        const QDateTime before = qclock::Now();
        auto since = [&] { return before.msecsTo(qclock::Now()); };
        startup::EngineRuns() = [&] {
            return c.runsUntilMs < 0 || since() < c.runsUntilMs || !sys::RecordedStarts().isEmpty();
        };
        QStringList shown;
        startup::EngineProbe() = [&](const QString &cs) {
            if (QWidget *w = startup::ShownWaitingWindow())
                shown << w->windowTitle() + QLatin1Char('|') +
                             w->findChild<QLabel *>(QStringLiteral("message"))->text();
            return c.answersAfterMs >= 0 && since() >= c.answersAfterMs && realProbe(cs);
        };
        ModalScript script;
        RunFormCreate(qt);
        EXPECT_EQ(since(), c.waitedMs);
        EXPECT_EQ(sys::RecordedStarts().size(), c.starts);
        EXPECT_EQ(dm->conn->Connected(), c.connected);
        EXPECT_EQ(app::Terminated(), !c.connected);
        shown.removeDuplicates();
        EXPECT_EQ(shown, QStringList{recovering});
        if (c.connected) {
            EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_EQ(script.Texts(), QStringList{startmsg::ConnectFailed(
                                          QStringLiteral("127.0.0.1,%1").arg(testdb::Port()), QString())});
            EXPECT_EQ(app::ExitCode(), app::kExitFailure);
        }
    }
}

// A started engine that runs and ends before it answers (its server could
// not start yet) is started again, a few times at most; one that never
// shows up is not started again.
TEST_F(ProgramStart, AStartedEngineThatEndsIsStartedAgain) {
    const struct {
        const char *what;
        int runsForMs;       // each started engine runs this long and ends (0: never shows)
        int startsToAnswer;  // the start whose engine answers (0: none)
        bool answered;
        int starts;
    } cases[] = {
        {"the second start answers", 2000, 2, true, 2},
        {"none answers", 2000, 0, false, kEngineStarts},
        {"never shows", 0, 0, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDateTime startedAt;
        int starts = 0;
        startup::EngineRuns() = [&] {
            return starts > 0 && c.runsForMs > 0 &&
                   (starts == c.startsToAnswer || startedAt.msecsTo(qclock::Now()) < c.runsForMs);
        };
        startup::EngineProbe() = [&](const QString &) {
            return starts > 0 && starts == c.startsToAnswer && startedAt.msecsTo(qclock::Now()) >= 1000;
        };
        EXPECT_EQ(startup::WaitForEngine(QString(), startmsg::EngineStartingTitle(), startmsg::EngineStarting(), {},
                                         [&] {
                                             ++starts;
                                             startedAt = qclock::Now();
                                         }),
                  c.answered);
        EXPECT_EQ(starts, c.starts);
    }
}

// An engine that cannot serve (its server ended before it answered) ends
// and leaves why in the folder's lock file: the start tries it again a few
// times, then shows at once what happened and what to do, with the engine's
// own lines, in place of waiting minutes. The reason the last start was
// given is no reason not to start the engine again.
TEST_F(ProgramStart, AnEngineThatCannotServeIsToldAtOnceWithItsReason) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    FolderWithStoppedEngine();
    WriteFile(QStringLiteral("DBSql/data/PG_VERSION"), "15\n");
    const QStringList why{
        QStringLiteral(
            "the server ended before it answered (exit 1): its configuration (/shop/DBSql/data/postgresql.conf "
            "or a file it includes) holds a line it does not accept, named below. Correct or remove that "
            "line, then start LiteSQL again"),
        QStringLiteral("LOG: unrecognized configuration parameter \"shared_bufferz\" in file "
                       "\"/shop/DBSql/data/postgresql.conf\" line 816"),
        QStringLiteral("FATAL: configuration file \"/shop/DBSql/data/postgresql.conf\" contains errors")};
    const QString box = startmsg::EngineFailed(QDir::toNativeSeparators(dir.path()), QStringLiteral("config"), why);
    const struct {
        const char *what;
        bool runsAtFirst;  // found running, not answering, until 1 s
        qint64 waitedMs;
    } cases[] = {
        {"not running: each start fails", false, kEngineStarts * kEnginePollMs},
        {"found running: its server ends, then each start fails", true, 1000 + kEngineStarts * kEnginePollMs},
    };
    QSize boxSize;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(QStringLiteral("DBSql/LiteSQL.lock"), localengine::FailureText(4000, QStringLiteral("config"), why));
        sys::SetRecordStartsForTest(true);
        dm->conn->Close();
        app::ResetTerminate();
        const QDateTime before = qclock::Now();
        auto since = [&] { return before.msecsTo(qclock::Now()); };
        startup::EngineRuns() = [&] { return c.runsAtFirst && since() < 1000; };
        int ended = 0;
        startup::EngineProbe() = [&](const QString &) {
            // each engine started (or found) ends, saying why
            const int runs = int(sys::RecordedStarts().size()) + (c.runsAtFirst && since() >= 1000 ? 1 : 0);
            for (; ended < runs; ++ended)
                WriteFile(QStringLiteral("DBSql/LiteSQL.lock"),
                          localengine::FailureText(5000 + ended, QStringLiteral("config"), why));
            return false;
        };
        ModalScript script;
        script.Then([&](QDialog *d) {
            d->adjustSize();
            boxSize = d->size();
            d->grab().save(ScreenDir() + QStringLiteral("/startup-engine-failed.png"));
            return IDOK;
        });
        RunFormCreate(qt);
        EXPECT_EQ(since(), c.waitedMs);
        EXPECT_EQ(sys::RecordedStarts().size(), kEngineStarts);
        EXPECT_EQ(script.Texts(), QStringList{box});
        EXPECT_EQ(startup::ShownWaitingWindow(), nullptr);
        EXPECT_FALSE(dm->conn->Connected());
        EXPECT_TRUE(app::Terminated());
        EXPECT_EQ(app::ExitCode(), app::kExitFailure);
    }
    // what happened, what to do, and the line at fault
    for (const char *said : {"设置文件（postgresql.conf）", "改正或删除", "shared_bufferz", "再启动本系统"})
        EXPECT_TRUE(box.contains(QString::fromUtf8(said))) << said;
    EXPECT_LE(boxSize.width(), 1024);
    EXPECT_LE(boxSize.height(), 768);
}

// A port held by a program that takes connections and never answers: the
// engine the till starts ends at once, saying so in the folder's lock file,
// and the till tells it after that one start. Starting it again would change
// nothing, and each try would wait out a connection to that program. The
// listener is real; the starts are counted.
TEST_F(ProgramStart, APortHeldByAProgramThatNeverAnswersIsToldAfterOneStart) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    QTcpServer stranger;
    ASSERT_TRUE(stranger.listen(QHostAddress::LocalHost));
    const int port = stranger.serverPort();
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    UseNetworkDb();
    WriteFile(QStringLiteral("c.udl"),
              QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                             "Provider=SQLOLEDB.1;Password=x;User ID=sa;Initial Catalog=qvcash;"
                             "Data Source=127.0.0.1,%1;Connect Timeout=1\r\n")
                  .arg(port)
                  .toUtf8());
    WriteFile(QStringLiteral("DBSql/LiteSQL"), "#!/bin/sh\n");
    WriteFile(QStringLiteral("DBSql/data/PG_VERSION"), "15\n");
    const QStringList why{QStringLiteral("port %1 is in use by another program: the server was not started. Stop that "
                                         "program, then start LiteSQL again")
                              .arg(port)};
    // each engine started runs until the till has tried to reach it once,
    // then ends and leaves why in the lock file, as LiteSQL does
    int ended = 0;
    startup::EngineRuns() = [&] { return sys::RecordedStarts().size() > ended; };
    startup::EngineProbe() = [&](const QString &text) {
        const bool answered = realProbe(text);
        for (; ended < sys::RecordedStarts().size(); ++ended)
            WriteFile(QStringLiteral("DBSql/LiteSQL.lock"),
                      localengine::FailureText(6000 + ended, QStringLiteral("port"), why));
        return answered;
    };
    ModalScript script;
    RunFormCreate(qt);
    EXPECT_EQ(sys::RecordedStarts().size(), 1) << sys::RecordedStarts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(stranger.hasPendingConnections() || stranger.waitForNewConnection(0))
        << "the till's try reached the program on the port";
    EXPECT_EQ(script.Texts(),
              QStringList{startmsg::EngineFailed(QDir::toNativeSeparators(dir.path()), QStringLiteral("port"), why)});
    EXPECT_FALSE(dm->conn->Connected());
    EXPECT_TRUE(app::Terminated());
    EXPECT_EQ(app::ExitCode(), app::kExitFailure);
}

// A data link whose server cannot be verified ends the program with the
// reason and what to do: one that names another computer but no
// certificate, or a file that is no certificate or is damaged, before the engine is even
// looked at; a server that does not show the certificate named, at the open.
// A refusal is an answer: the wait for a starting engine ends at once.
TEST_F(ProgramStart, ADataLinkWhoseServerCannotBeVerifiedEndsTheProgramWithTheReason) {
    sys::SetShortDateFormat(QStringLiteral("yyyy-M-d"));
    WriteFile(QStringLiteral("set.ini"), QByteArray());
    UseNetworkDb();
    WriteFile(QStringLiteral("notes.txt"), "not a certificate\n");
    WriteFile(QStringLiteral("DBSql/LiteSQL"), "#!/bin/sh\n");
    const QString crt = dir.path() + QStringLiteral("/shop-server.crt");
    {
        QProcess p;
        p.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=LiteSQL"),
                 QStringLiteral("-keyout"), crt + QStringLiteral(".key"), QStringLiteral("-out"), crt});
        ASSERT_TRUE(p.waitForFinished(testwait::kPatienceMs));
        ASSERT_EQ(p.exitCode(), 0);
    }
    {
        // a copy damaged between its markers
        QFile f(crt);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray pem = f.readAll();
        const int body = pem.indexOf('\n') + 1;
        WriteFile(QStringLiteral("damaged.crt"), pem.left(body + 40) + pem.mid(body + 52));
    }
    const QString testServer = QStringLiteral("127.0.0.1,%1").arg(testdb::Port());
    const struct {
        const char *what;
        QString text;
        EServerNotVerified::Reason reason;
        QString server, file;
        bool engineRuns;
    } cases[] = {
        {"another computer, no certificate",
         QStringLiteral(
             "User ID=sa;Password=x;Initial Catalog=qvcash;Data Source=shop-server.invalid,2433;Use Encryption for Data=True"),
         EServerNotVerified::NoCertificate, QStringLiteral("shop-server.invalid,2433"), QString(), false},
        {"a file that is no certificate",
         QStringLiteral(
             "User ID=sa;Password=x;Initial Catalog=qvcash;Data Source=shop-server.invalid,2433;Server Certificate=notes.txt"),
         EServerNotVerified::CertificateUnreadable, QStringLiteral("shop-server.invalid,2433"),
         dir.path() + QStringLiteral("/notes.txt"), false},
        {"a certificate file damaged inside",
         QStringLiteral(
             "User ID=sa;Password=x;Initial Catalog=qvcash;Data Source=shop-server.invalid,2433;Server Certificate=damaged.crt"),
         EServerNotVerified::CertificateDamaged, QStringLiteral("shop-server.invalid,2433"),
         dir.path() + QStringLiteral("/damaged.crt"), false},
        // the test server shows no certificate at all
        {"a server that does not show it",
         testdb::ConnectionString(dbName) + QStringLiteral(";Server Certificate=shop-server.crt"),
         EServerNotVerified::Refused, testServer, crt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        app::ResetTerminate();
        WriteFile(QStringLiteral("c.udl"),
                  "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + c.text.toUtf8() + "\r\n");
        if (c.engineRuns) SetProcesses({QStringLiteral("init"), dir.path() + QStringLiteral("/DBSql/LiteSQL")});
        else SetProcesses({QStringLiteral("init")});
        ModalScript script;
        RunFormCreate(qt);
        const QString expected = startmsg::ServerNotVerified(EServerNotVerified(c.reason, QString(), c.server, c.file));
        EXPECT_EQ(script.Texts(), QStringList{expected});
        EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
        EXPECT_TRUE(expected.contains(c.reason == EServerNotVerified::Refused
                                          ? QStringLiteral("不符")
                                          : QStringLiteral("--export-cert shop-server.crt")))
            << expected.toStdString();
        // a damaged file is the file's fault, not the server's
        EXPECT_EQ(expected.contains(QStringLiteral("已损坏")), c.reason == EServerNotVerified::CertificateDamaged);
        EXPECT_EQ(expected.contains(QStringLiteral("不是本店的数据库服务器")), c.reason == EServerNotVerified::Refused);
        EXPECT_TRUE(app::Terminated());
        EXPECT_FALSE(dm->conn->Connected());
        EXPECT_TRUE(sys::RecordedStarts().isEmpty());  // the engine was not started for a text that cannot be used
    }

    // The engine just started: the refusal ends the wait at the first try.
    SetProcesses({QStringLiteral("init"), dir.path() + QStringLiteral("/DBSql/LiteSQL")});
    const QDateTime before = qclock::Now();
    EXPECT_TRUE(startup::WaitForEngine(cases[3].text, startmsg::EngineWaitTitle(), startmsg::EngineActivating()));
    EXPECT_EQ(before.msecsTo(qclock::Now()), 0);
}

// The brand's database out of reach at the start: the store's cards stay
// where its setting keeps them, the member work on the link that is down
// (which the first card operation opens again), silently; a store whose
// cards live here only syncs, and its member work stays here.
TEST_F(ProgramStart, InternetConnectionFailureKeepsTheCardsWhereTheStoreKeepsThem) {
    dm->conn->ConnectionString = testdb::ConnectionString(dbName);
    dm->conn->Open();
    QTemporaryDir linkDir;
    QFile ca(linkDir.filePath(QStringLiteral("ca.crt")));
    ASSERT_TRUE(ca.open(QIODevice::WriteOnly));
    ca.close();
    qputenv("QUILLA_NET_HOST", "127.0.0.1,1");  // nothing listens there
    qputenv("QUILLA_NET_PASSWORD", "pw");
    qputenv("QUILLA_NET_CA", ca.fileName().toUtf8());
    // the program's own wait for the link (the tests' is longer)
    const int testsWait = memberlink::ConnectSeconds();
    memberlink::ConnectSeconds() = memberlink::kConnectSeconds;
    const struct {
        const char *choice;
        int syncMode;
        bool onLink;
    } cases[] = {
        {"使用互联网数据库", 0, true},
        {"使用本地数据库", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice);
        Session().MemberDbChoice = QString::fromUtf8(c.choice);
        Session().SyncMode = c.syncMode;
        ModalScript script;
        OpenInternetConnection(qt);
        EXPECT_EQ(Session().MemberDbChoice, QString::fromUtf8(c.choice));
        TADOConnection *members = c.onLink ? dmi->connOS : dm->conn;
        EXPECT_EQ(dmsz->memberCards->Connection(), members);
        EXPECT_EQ(dmsz->memberQuery->Connection(), members);
        EXPECT_FALSE(dmi->connOS->Connected());
        // the screen waits on the link of the cards no more than a moment
        EXPECT_EQ(dmi->connOS->ConnectionString.contains(QStringLiteral("Connect Timeout=3")), c.onLink);
        EXPECT_TRUE(script.Texts().isEmpty());
    }
    memberlink::ConnectSeconds() = testsWait;
    for (const char *v : {"QUILLA_NET_HOST", "QUILLA_NET_PASSWORD", "QUILLA_NET_CA"}) qunsetenv(v);
    Session().MemberDbChoice = QStringLiteral("使用本地数据库");
    Session().SyncMode = 0;
    BindMemberDataSets(false, false);
}

// The texts the user reads and the connection texts, word for word.
TEST(ProgramStartTexts, MessagesAndConnectionTexts) {
    const std::pair<QString, const char *> cases[] = {
        {startmsg::DateFormatQuestion(),
         "为了让系统保持兼容性，建议您把系统短日期格式改为：yyyy-M-d\r\n按 是 由程序帮您自动更改；按 否 自己手动更改短日期格式。"},
        {startmsg::SetIniMissing(), "重要文件丢失！\r\n请重新下载本软件，或联系系统管理员解决。"},
        {startmsg::UdlMissing(), "没有找到数据库链接文件，无法链接数据库，请立即与系统管理员联系！"},
        {startmsg::EngineActivating(),
         "尊敬的用户您好：\r\n检查到您还未激活数据库服务，现在系统将尝试自动激活并打开数据库；如果电脑系统有提示，"
         "请允许数据库随电脑启动和网络访问权限！\r\n请耐心等待，这可能需要一两分钟。首次使用时系统将建立数据库，完成后系统会关闭，"
         "请再次启动本软件。（数据库仅需激活一次）\r\n\r\n感谢使用！！！"},
        {startmsg::EngineProgramMissing(),
         "尊敬的用户您好：\r\n系统重要文件DBSql/LiteSQL丢失，请重新安装程序，或与技术支持联系！"},
        {startmsg::LocalEngineUnreachable(QString()),
         "尊敬的用户您好：\r\n系统连接不上本机的数据库服务（程序文件夹中的DBSql/LiteSQL），现在关闭。\r\n请这样处理：\r\n"
         "1. 重新启动电脑，然后再启动本系统；\r\n2. 仍然不行时，在终端运行程序文件夹中的【DBSql/LiteSQL】，它会说明数据库为什么不能使用；\r\n"
         "3. 有困难请把它显示的内容告诉技术支持。\r\n\r\n感谢使用！！！"},
        {startmsg::LocalEngineUnreachable(QStringLiteral(" FATAL: password authentication failed ")),
         "尊敬的用户您好：\r\n系统连接不上本机的数据库服务（程序文件夹中的DBSql/LiteSQL），现在关闭。"
         "（原因：FATAL: password authentication failed）\r\n请这样处理：\r\n"
         "1. 重新启动电脑，然后再启动本系统；\r\n2. 仍然不行时，在终端运行程序文件夹中的【DBSql/LiteSQL】，它会说明数据库为什么不能使用；\r\n"
         "3. 有困难请把它显示的内容告诉技术支持。\r\n\r\n感谢使用！！！"},
        {startmsg::ConnectFailed(QStringLiteral("192.168.1.10,2433"), QString()),
         "尊敬的用户您好：\r\n系统连接不上数据链接文件c.udl指定的数据库服务器【192.168.1.10,2433】，现在关闭。\r\n请这样处理：\r\n"
         "1. 确认那台服务器的电脑已经开机，它的数据库服务正在运行，网络连通；\r\n2. 确认c.udl中的地址、用户和密码（或密码文件）与服务器的一致；\r\n"
         "3. 然后再启动本系统，有困难请与技术支持联系。\r\n\r\n感谢使用！！！"},
        {startmsg::EngineNotRunning(QStringLiteral("/home/shop/pos")),
         "尊敬的用户您好：\r\n系统启动不了本机的数据库服务（程序文件夹中的DBSql/LiteSQL），现在关闭。\r\n请这样处理：\r\n"
         "1. 在终端进入文件夹【/home/shop/pos/DBSql】，运行【./LiteSQL】，它会说明数据库为什么不能启动；\r\n"
         "2. 按它说的处理后，再启动本系统；\r\n3. 有困难请把它显示的内容告诉技术支持。\r\n\r\n感谢使用！！！"},
        {BuiltInConnectionString(),
         "Provider=SQLOLEDB.1;Password=tiw;Persist Security Info=True;User ID=sa;Initial Catalog=qvcash;"
         "Data Source=localhost,2433;Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096;"
         "Use Encryption for Data=False;Tag with column collation when possible=False"},
        {InternetConnectionString(QStringLiteral(" db.example.com "), QStringLiteral(" shop7 "),
                                  QStringLiteral(" pw-of-test ")),
         "Provider=SQLOLEDB.1;Password=pw-of-test;Persist Security Info=True;User ID=shop7;Initial Catalog=db_shop7;"
         "Data Source=db.example.com"},
        // a value holding ";" stays one item
        {InternetConnectionString(QStringLiteral("db.example.com"), QStringLiteral("shop7"),
                                  QStringLiteral("a;Data Source=evil\"x")),
         "Provider=SQLOLEDB.1;Password=\"a;Data Source=evil\"\"x\";Persist Security Info=True;User ID=shop7;"
         "Initial Catalog=db_shop7;Data Source=db.example.com"},
    };
    for (const auto &[actual, expected] : cases) {
        EXPECT_EQ(actual.toStdString(), expected);
        // no other product, no document the program does not come with, no program that is not here
        for (const char *foreign : {"SQL Server", "《", "LiteSQL.exe"})
            EXPECT_FALSE(actual.contains(QString::fromUtf8(foreign))) << foreign << ": " << expected;
    }
    EXPECT_EQ(app::Title(), QStringLiteral("Quilla收银系统"));
}

TEST(ProgramStartTexts, WindowCreationOrder) {
    const QStringList &order = WindowOrder();
    ASSERT_EQ(order.size(), 98);
    EXPECT_EQ(order.first(), QStringLiteral("Tqt"));  // its create handler may use only the data modules
    EXPECT_EQ(order.indexOf(QStringLiteral("Tsplash")), 11);  // shown from the twelfth window on
    EXPECT_EQ(order.at(12), QStringLiteral("Tuddata"));
    EXPECT_EQ(order.indexOf(QStringLiteral("Tdl")), order.indexOf(QStringLiteral("Tyybb2")) + 1);
    EXPECT_EQ(order.last(), QStringLiteral("Tszpcn"));
    QStringList unique = order;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}

// Every window that exists carries its caption from the creation list.
class WindowList : public DbTest {};
TEST_F(WindowList, Captions) {
    const std::pair<const char *, const char *> captions[] = {
        {"Tqt", "Quilla收银系统"},
        {"Tcs", "超市收银"},
        {"Tyyfx", "营业分析"},
        {"Tyyfx2", "高级营业分析"},
        {"Tths", "输入台号"},
        {"Tszdhyh", "外卖顾客管理"},
        {"Tzkts", "开台"},
        {"Tzktzd", "中餐台号账单查询"},
        {"Tzctc", "中餐退菜"},
        {"Tzczt", "中餐转台"},
        {"THelpCenter", "帮助中心"},
        {"Tsplash", "欢迎页"},
        {"Tuddata", "更新数据库"},
        {"Tszindex", "功能导航"},
        {"Timechoose", "选择中文输入法"},
        {"Tszcp", "出品设置"},
        {"Tszcpbm", "出品部门"},
        {"Tszcpw", "设置出品位"},
        {"Tszzfsm", "做法说明"},
        {"Tsztcdp", "套餐搭配方案"},
        {"Tjgzd", "解挂账单"},
        {"Tzk", "折扣"},
        {"Tsl", "修改数量"},
        {"Tszcpjt", "商品截取图片"},
        {"Tszxt", "系统设置"},
        {"Tgdj", "修改单价"},
        {"Tzf", "做法说明"},
        {"Tszzx", "设置"},
        {"Tszzcp", "商品设置"},
        {"Tszbm", "设置部门分类"},
        {"Tszzf", "设置做法备注"},
        {"Tgg", "规格"},
        {"Tgg2", "选择规格"},
        {"Tggzf", "规格及做法备注"},
        {"Tszuser", "设置用户权限"},
        {"Tszpassword", "修改密码"},
        {"Tjz", "结账"},
        {"Tszzffs", "设置支付方式"},
        {"Tdl2", "权限确认"},
        {"Twmxx", "外卖信息"},
        {"Tprn", "打印"},
        {"Tszqt", "设备设置"},
        {"Tsztc", "套餐设置"},
        {"Ttaocan", "套餐多选一"},
        {"Tzdcx", "账单查询"},
        {"Ttc", "退餐"},
        {"Tyybbzx", "营业报表生成中心"},
        {"TMsgBox1", "MessageBox"},
        {"TMsgBox2", "MessageBox"},
        {"Thyks", "查找会员"},
        {"Tszhyk", "设置会员卡"},
        {"Tszhykdj", "设置会员卡等级"},
        {"Tszhykcz", "会员卡充值"},
        {"TInputBox", "InputBox"},
        {"Tszjfdh", "积分兑换"},
        {"Thyk", "会员卡资料"},
        {"Tczsp", "查找商品"},
        {"TLockM", "锁屏"},
        {"Trcsz", "收支管理"},
        {"TrcszAdd", "日常收支录入"},
        {"Tszjxc", "商品库存管理"},
        {"Tkrk", "进货"},
        {"TksTh", "单品退货"},
        {"TksCl", "单品处理"},
        {"TksPd", "单品盘点"},
        {"Tgq", "沽清"},
        {"TGnIndex", "退出"},
        {"Tyybb2", "营业结算中心"},
        {"Tdl", "登录"},
        {"TfpggN", "副屏"},
        {"Tszth", "设置台号"},
        {"Tszthqu", "设置分区"},
        {"Tjgzd2", "解挂账单"},
        {"Tzkt", "中餐开台"},
        {"TDataClear", "数据删除"},
        {"Tyxsz", "营销设置"},
        {"TPhoneCall", "PhoneCall"},
        {"TDataUp", "数据自动与互联网数据库同步备份"},
        {"TWPay", "微信支付宝支付"},
        {"Tyybbt", "查看营业数据"},
        {"Tszzcp2", "批量设置商品"},
        {"Tlead", "导入数据"},
        {"TWPayCd", "微信支付宝收款查单"},
        {"Thykczgz", "会员卡充值规则"},
        {"TksPds", "批量盘点"},
        {"Tzksz", "设置自定义折扣"},
        {"Tbackground", "背景透明灰层"},
        {"Tszz", "设置"},
        {"Tbackground2", "背景透明灰层"},
        {"Tsztjbm", "设置统计部门分类"},
        {"Tszdy2", "后台打印简易设置"},
        {"Tgqts", "沽清提示"},
        {"Thyks2", "会员卡操作选择"},
        {"Tszmj", "满减优惠设置"},
        {"Tszxt2", "系统设置"},
        {"Tbackground3", "背景透明灰层"},
        {"Tsjgl", "数据管理"},
        {"Tszpcn", "设置收银机名称"},
    };
    ASSERT_EQ(std::size(captions), size_t(WindowOrder().size()));
    int i = 0;
    for (const auto &[cls, caption] : captions) {
        EXPECT_EQ(WindowOrder().at(i++), QLatin1String(cls));
        if (QLatin1String(cls) == QLatin1String("Tqt")) continue;  // its title follows the store once logged in
        QWidget *w = EnsureWindow(QLatin1String(cls));
        if (!w) continue;  // not built yet
        EXPECT_EQ(w->windowTitle().toStdString(), std::string(caption)) << cls;
    }
}

TEST(ProgramStartTexts, AboutBox) {
    ModalScript script;
    ShowDeveloperInfo();
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
    EXPECT_TRUE(script.Texts().first().startsWith(QStringLiteral("Quilla收银系统")));
}

}  // namespace
