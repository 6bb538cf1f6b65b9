// The exit backup: a dump that restores with the standard PostgreSQL tools,
// the dated copies and their clean-up, and a failed dump that keeps the last
// good file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/AutoBackup.h"
#include "data/DataModules.h"
#include "till/Uszindex.h"
#include "shared/Clock.h"
#include "support/TestDb.h"

namespace {

class AutoBackup : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qputenv("QUILLA_DATA_ROOT", m_root.path().toUtf8());
    }
    void TearDown() override {
        qunsetenv("QUILLA_DATA_ROOT");
        for (const QString &db : m_restored) testdb::DropDatabase(db);
        DbTest::TearDown();
    }
    QString Root(const QString &rel) { return QDir(m_root.path()).filePath(rel); }
    static QByteArray Read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Restores a dump into a new empty database; returns its connection.
    TADOConnection *Restore(const QString &file) {
        const QString db = testdb::CreateDatabase(true);
        m_restored << db;
        const ConnInfo info = dm->conn->Info();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), info.password);
        p.setProcessEnvironment(env);
        p.start(backup::PgTool(QStringLiteral("pg_restore")),
                {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"), QStringLiteral("--host=") + info.host,
                 QStringLiteral("--port=") + QString::number(info.port), QStringLiteral("--username=") + info.user,
                 QStringLiteral("--dbname=") + db, file});
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        auto *c = new TADOConnection(QStringLiteral("restored%1").arg(m_restored.size()));
        c->ConnectionString = testdb::ConnectionString(db);
        c->Open();
        m_conns.emplace_back(c);
        return c;
    }
    QTemporaryDir m_root;
    QStringList m_restored;
    std::vector<std::unique_ptr<TADOConnection>> m_conns;
};

TEST_F(AutoBackup, BothFilesRestoreIntoAnEmptyDatabase) {
    Exec(QStringLiteral("insert into yy (dh,rqs,zdje,skr) values ('B0001','20261212',88.5,'张三'),('B0002','20261212',11.5,'李四')"));
    AutoBackupDatabase(dm->conn->Info());
    const QString fixed = Root(QStringLiteral("DATA/kvo.bak"));
    const QString dated = Root(QStringLiteral("DATA/exDATA/kvo20261212.bak"));
    ASSERT_TRUE(QFile::exists(fixed));
    ASSERT_TRUE(QFile::exists(dated));
    EXPECT_TRUE(Read(fixed).startsWith("PGDMP"));  // the custom format of pg_dump
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA/exDATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo20261212.bak")});
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo.bak")});
    // the dumps carry the users' passwords: for the owner only
    const auto ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto ownerFolder = ownerFile | QFileDevice::ExeOwner;
    const auto modeBits = QFileDevice::Permissions(0x7077);  // owner, group, others (not "user")
    for (const QString &f : {fixed, dated}) EXPECT_EQ(QFile::permissions(f) & modeBits, ownerFile) << f.toStdString();
    for (const char *d : {"DATA", "DATA/exDATA"})
        EXPECT_EQ(QFile::permissions(Root(QString::fromLatin1(d))) & modeBits, ownerFolder) << d;

    for (const QString &file : {fixed, dated}) {
        TADOConnection *c = Restore(file);
        TADOQuery q(c);
        q.SetSQL(QStringLiteral("select dh,zdje,skr from yy order by dh"));
        q.Open();
        ASSERT_EQ(q.RecordCount(), 2) << file.toStdString();
        EXPECT_EQ(q["dh"].AsString(), QStringLiteral("B0001"));
        EXPECT_DOUBLE_EQ(q["zdje"].AsFloat(), 88.5);
        EXPECT_EQ(q["skr"].AsString(), QStringLiteral("张三"));
    }
}

TEST_F(AutoBackup, SecondExitOfADayReplacesThatDaysFile) {
    AutoBackupDatabase(dm->conn->Info());
    Exec(QStringLiteral("insert into yy (dh,rqs,zdje) values ('L0001','20261212',5)"));
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(22, 0, 0)));
    AutoBackupDatabase(dm->conn->Info());
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA/exDATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo20261212.bak")});
    TADOConnection *c = Restore(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak")));
    TADOQuery q(c);
    q.SetSQL(QStringLiteral("select count(*) from yy where dh='L0001'"));
    q.Open();
    EXPECT_EQ(q.Value(0, 0).toInt(), 1);
}

TEST_F(AutoBackup, DatedFilesThirtyOneToFiftyDaysOldAreRemoved) {
    const QDate today(2026, 12, 12);
    const struct {
        int age;
        bool stays;
    } files[] = {{1, true}, {30, true}, {31, false}, {40, false}, {50, false}, {51, true}, {90, true}};
    for (const auto &f : files)
        Write(Root(QStringLiteral("DATA/exDATA/kvo%1.bak").arg(today.addDays(-f.age).toString(QStringLiteral("yyyyMMdd")))), "old");
    Write(Root(QStringLiteral("DATA/exDATA/notes.txt")), "kept");
    backup::RemoveOldDatedBackups(Root(QStringLiteral("DATA/exDATA")), today);
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(Root(QStringLiteral("DATA/exDATA/kvo%1.bak").arg(today.addDays(-f.age).toString(QStringLiteral("yyyyMMdd"))))),
                  f.stays)
            << f.age << " days";
    EXPECT_TRUE(QFile::exists(Root(QStringLiteral("DATA/exDATA/notes.txt"))));
}

TEST_F(AutoBackup, FailedDumpKeepsThePreviousFilesAndTheExitGoesOn) {
    Write(Root(QStringLiteral("DATA/kvo.bak")), "last good backup");
    Write(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak")), "this morning");
    ConnInfo gone = dm->conn->Info();
    gone.database = QStringLiteral("no_such_database");
    QString why;
    EXPECT_FALSE(backup::DumpDatabase(gone, Root(QStringLiteral("DATA/kvo.bak")), &why));
    EXPECT_FALSE(why.isEmpty());
    AutoBackupDatabase(gone);  // returns; nothing thrown
    EXPECT_EQ(Read(Root(QStringLiteral("DATA/kvo.bak"))), QByteArray("last good backup"));
    EXPECT_EQ(Read(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak"))), QByteArray("this morning"));
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo.bak")});
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA/exDATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo20261212.bak")});
}

TEST_F(AutoBackup, NavigationExitBacksUpTheConnectedDatabase) {
    ASSERT_TRUE(static_cast<bool>(NavServices().autoBackup));
    NavServices().autoBackup();
    EXPECT_TRUE(Read(Root(QStringLiteral("DATA/kvo.bak"))).startsWith("PGDMP"));
    EXPECT_TRUE(QFile::exists(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak"))));
}

}  // namespace
