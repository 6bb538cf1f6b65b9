// A second start of the till on a computer where it runs already ends at
// once; the first till's death, however it died, leaves nothing that stops
// the next start. The first till is this test program started again
// (SecondStartChild.HoldTheTill), holding the till as the program does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdio>
#include <memory>
#include <tuple>
#include <sys/types.h>
#include <unistd.h>

#include "platform/Application.h"
#include "platform/TillLock.h"
#include "support/ModalScript.h"
#include "support/Wait.h"
#include "till/SecondStart.h"

namespace {

// Holds the till of QUILLA_COMPUTERNAME, starts a program that outlives it
// (as the till starts its database engine), says both, and waits to be killed.
TEST(SecondStartChild, HoldTheTill) {
    if (qEnvironmentVariable("QUILLA_SECOND_START_CHILD").isEmpty()) GTEST_SKIP() << "runs as the first till";
    ASSERT_TRUE(startup::TakeTheTill());
    qint64 engine = 0;
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, QString(), &engine));
    printf("HOLDING %lld\n", static_cast<long long>(engine));
    fflush(stdout);
    for (;;) pause();
}

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override { app::ResetTerminate(); }
    void TearDown() override {
        tilllock::Release();
        qunsetenv("QUILLA_COMPUTERNAME");
        app::ResetTerminate();
        if (first) {
            first->kill();
            first->waitForFinished(testwait::kPatienceMs);
        }
        if (engine > 0) ::kill(pid_t(engine), SIGKILL);
    }

    // A name no other test program running beside this one uses.
    static QString Name(const char *what) {
        return QStringLiteral("T%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
    }

    // Starts the first till under `name` and waits until it holds the till.
    void StartFirst(const QString &name) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUILLA_SECOND_START_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUILLA_COMPUTERNAME"), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        first.reset(new QProcess);
        first->setProcessEnvironment(env);
        first->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=SecondStartChild.HoldTheTill")});
        QByteArray out;
        while (!out.contains("HOLDING ") || !out.endsWith('\n')) {
            ASSERT_TRUE(first->waitForReadyRead(testwait::kPatienceMs))
                << "the first till never held the till: " << out.toStdString();
            out += first->readAllStandardOutput();
        }
        engine = out.mid(out.indexOf("HOLDING ") + 8).trimmed().toLongLong();
        ASSERT_GT(engine, 0);
    }

    // A start of the till named `name` in this process: whether it goes on,
    // and the boxes it showed.
    static std::pair<bool, QStringList> Start(const QString &name) {
        qputenv("QUILLA_COMPUTERNAME", name.toUtf8());
        ModalScript script;
        const bool goesOn = startup::TakeTheTill();
        return {goesOn, script.Texts()};
    }

    std::unique_ptr<QProcess> first;
    qint64 engine = 0;
};

TEST_F(SecondStart, RefusedWhileTheTillRunsTakenOnceItWasKilled) {
    const QString name = Name("POS");
    ASSERT_NO_FATAL_FAILURE(StartFirst(name));

    bool goesOn = false;
    QStringList boxes;
    std::tie(goesOn, boxes) = Start(name);
    EXPECT_FALSE(goesOn);
    EXPECT_EQ(boxes, QStringList{startup::AlreadyRunningText(name)});
    EXPECT_TRUE(boxes.value(0).contains(name)) << "the box names the till";
    EXPECT_TRUE(app::Terminated());
    EXPECT_EQ(app::ExitCode(), app::kExitPlanned) << "a double tap is no failure";
    EXPECT_EQ(first->state(), QProcess::Running) << "the running till goes on";

    // another till's name on the same computer is another till
    app::ResetTerminate();
    std::tie(goesOn, boxes) = Start(Name("OTHER"));
    EXPECT_TRUE(goesOn);
    EXPECT_TRUE(boxes.isEmpty());
    tilllock::Release();

    // killed: no ending of its own, and the engine it started runs on
    first->kill();
    ASSERT_TRUE(first->waitForFinished(testwait::kPatienceMs));
    ASSERT_EQ(::kill(pid_t(engine), 0), 0) << "the program the first till started still runs";
    app::ResetTerminate();
    std::tie(goesOn, boxes) = Start(name);
    EXPECT_TRUE(goesOn) << "nothing of the killed till stops the next start";
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(app::Terminated());
}

TEST_F(SecondStart, TheTillsOwnProcessKeepsItsLock) {
    const QString name = Name("SELF");
    EXPECT_EQ(tilllock::Take(name), tilllock::Outcome::Held);
    EXPECT_EQ(tilllock::Take(name), tilllock::Outcome::Held) << "taking it again is no second start";
    tilllock::Release();
    EXPECT_EQ(tilllock::Take(name), tilllock::Outcome::Held) << "given free, it is taken again";
    // a name longer than a socket address still names one till
    const QString longName = name + QString(200, QLatin1Char('x'));
    EXPECT_EQ(tilllock::Take(longName), tilllock::Outcome::Held);
}

}  // namespace
