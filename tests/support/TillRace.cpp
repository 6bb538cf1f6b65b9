/*
 * Runs several tills at once as child processes of the test program. The parent passes the
 * database, the server port and each till's name and role through environment variables, and
 * gtest's filter picks the one test a child runs. That test is expected to call ConnectAsTill to
 * join the parent's database. The parent then judges each child by its exit code and output.
 */
#include "support/TillRace.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/TestDb.h"
#include "support/Wait.h"

namespace tillrace {

void ConnectAsTill(const QString &db) {
    CreateDataModules();
    dm->conn->ConnectionString = testdb::ConnectionString(db);
    dm->conn->Open();
    Session().TillName = qEnvironmentVariable("QUILLA_TILL_NAME");
    Session().BusinessDate = QStringLiteral("20261212");
    Session().StoreId = QStringLiteral("900001");
    Session().UserName = QStringLiteral("管理员");
    Session().SyncMode = 1;
}

QProcess *StartTill(const QString &db, const QString &programDir, const QString &tillName, const QString &childTest,
                    const QVector<QPair<QString, QString>> &extraEnv) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLA_TILL_DB"), db);
    env.insert(QStringLiteral("QUILLA_TILL_NAME"), tillName);
    // Inserted before the fixed variables below, which therefore win over an entry of the same
    // name.
    for (const auto &v : extraEnv) env.insert(v.first, v.second);
    // Port starts the server if need be, and a child that finds this variable uses that server
    // instead of starting its own.
    env.insert(QStringLiteral("QUILLA_TEST_PGPORT"), QString::number(testdb::Port()));
    env.insert(QStringLiteral("QUILLA_PROGRAM_DIR"), programDir);
    env.insert(QStringLiteral("QUILLA_ONLINE"), QStringLiteral("0"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    auto *p = new QProcess;
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + childTest});
    return p;
}

// Waits for the tills in turn, so each one's time limit begins when its turn comes. After the
// first that does not end in time, the rest are killed without a wait of their own.
void WaitForTills(const QVector<QProcess *> &tills, int timeoutMs) {
    bool allEnded = true;
    for (QProcess *p : tills) {
        // a till that never ends is killed with the others, never left running
        if (allEnded && !testwait::Finished(*p, "a till", __FILE__, __LINE__, timeoutMs)) allEnded = false;
        if (!allEnded) {
            p->kill();
            p->waitForFinished(testwait::kPatienceMs);
            delete p;
            continue;
        }
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitCode(), 0) << out.right(3000).toStdString();
        // The exit code alone would not show that the filter matched a test, so the summary must
        // also report one passed.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.right(3000).toStdString();
        delete p;
    }
    // Comes after the loop because FAIL returns from the function, and by now each process has
    // been deleted.
    if (!allEnded) FAIL() << "the tills were stopped";
}

void RunTills(const QString &db, const QString &programDir, const QString &childTest, const QString &roleVar,
              const QVector<QPair<QString, QString>> &tills, int timeoutMs) {
    QVector<QProcess *> ps;
    // All the tills are started before the first is waited for, so that they really run against
    // each other.
    for (const auto &t : tills) ps << StartTill(db, programDir, t.first, childTest, {{roleVar, t.second}});
    WaitForTills(ps, timeoutMs);
}

}  // namespace tillrace
