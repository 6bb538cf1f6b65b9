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
#include "till/NavigationMenu.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "support/Wait.h"

namespace {

// Fixture for the exit backup. It points QUILLA_DATA_ROOT at a temporary folder, so the fixed file
// DATA/kvo.bak and the dated files in DATA/exDATA land under m_root and can be listed, read and
// damaged without touching a real data folder.
class AutoBackup : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qputenv("QUILLA_DATA_ROOT", m_root.path().toUtf8());
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left here would send backups of
        // later tests into a folder that is gone by then.
        qunsetenv("QUILLA_DATA_ROOT");
        // Restore() makes one more database for each dump it loads; they are dropped by the names
        // it collected.
        for (const QString &db : m_restored) testdb::DropDatabase(db);
        DbTest::TearDown();
    }
    QString Root(const QString &rel) { return QDir(m_root.path()).filePath(rel); }
    // Gives empty bytes both for a missing file and for an empty one. Comparisons with an expected
    // content then simply fail; where existence matters the tests ask QFile::exists.
    static QByteArray Read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Creates the parent folders too, so old files can be laid down before a backup has ever run.
    // The ASSERT leaves only this helper when it fails, it does not end the calling test.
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
        // pg_restore reads the password from PGPASSWORD; without it the tool could stop to ask for
        // one, and nobody answers in a test.
        env.insert(QStringLiteral("PGPASSWORD"), info.password);
        p.setProcessEnvironment(env);
        // --exit-on-error ends the restore at the first statement that fails instead of carrying
        // on with the rest, and --no-owner leaves the restored objects to the connecting user, so
        // ownership recorded in the dump does not matter.
        p.start(backup::PgTool(QStringLiteral("pg_restore")),
                {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"), QStringLiteral("--host=") + info.host,
                 QStringLiteral("--port=") + QString::number(info.port), QStringLiteral("--username=") + info.user,
                 QStringLiteral("--dbname=") + db, file});
        EXPECT_TRUE(p.waitForFinished(testwait::kPatienceMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // The name must differ for each restored copy, since one test holds two at once.
        // m_restored already contains the new database here, so the first copy is restored1 and
        // the second restored2.
        auto *c = new TADOConnection(QStringLiteral("restored%1").arg(m_restored.size()));
        c->ConnectionString = testdb::ConnectionString(db);
        c->Open();
        // The fixture owns the connection. The pointer handed back stays valid until the fixture
        // is destroyed, so callers must not delete it.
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
    // Comparing the whole folder listing also catches a temporary file left behind, such as
    // kvo20261212.bak.part.
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA/exDATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo20261212.bak")});
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo.bak")});
    // the dumps carry the users' passwords: for the owner only
    const auto ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto ownerFolder = ownerFile | QFileDevice::ExeOwner;
    // Qt keeps one hex digit each for owner, user, group and others. The user digit describes
    // whoever runs the test and would spoil an exact comparison, so the mask drops it. A file must
    // come out as 0x6000 (owner read and write) and a folder as 0x7000, since entering a folder
    // needs the execute bit.
    const auto modeBits = QFileDevice::Permissions(0x7077);  // owner, group, others (not "user")
    for (const QString &f : {fixed, dated}) EXPECT_EQ(QFile::permissions(f) & modeBits, ownerFile) << f.toStdString();
    for (const char *d : {"DATA", "DATA/exDATA"})
        EXPECT_EQ(QFile::permissions(Root(QString::fromLatin1(d))) & modeBits, ownerFolder) << d;

    // Both files are restored, each into its own database, because either one may be the only copy
    // left.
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

// The bill L0001 is written between two backups on the same date. Finding it in the dated file
// proves that the second dump took the place of the first; a backup that kept the existing file
// would restore zero such rows.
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
        // Age in days before 2026-12-12. The pairs 30/31 and 50/51 pin both ends of the range:
        // 20261111 (31 days) and 20261023 (50 days) go, while 20261112 (30) and 20261022 (51)
        // stay.
        int age;
        bool stays;
    } files[] = {{1, true}, {30, true}, {31, false}, {40, false}, {50, false}, {51, true}, {90, true}};
    for (const auto &f : files)
        Write(Root(QStringLiteral("DATA/exDATA/kvo%1.bak").arg(today.addDays(-f.age).toString(QStringLiteral("yyyyMMdd")))), "old");
    Write(Root(QStringLiteral("DATA/exDATA/notes.txt")), "kept");
    // Called directly with a date, so neither a dump nor the clock takes part. notes.txt lies in
    // the same folder and must survive because its name is not that of a dated backup.
    backup::RemoveOldDatedBackups(Root(QStringLiteral("DATA/exDATA")), today);
    for (const auto &f : files)
        EXPECT_EQ(QFile::exists(Root(QStringLiteral("DATA/exDATA/kvo%1.bak").arg(today.addDays(-f.age).toString(QStringLiteral("yyyyMMdd"))))),
                  f.stays)
            << f.age << " days";
    EXPECT_TRUE(QFile::exists(Root(QStringLiteral("DATA/exDATA/notes.txt"))));
}

// A dump that fails keeps every older file, the fixed one, today's and the
// dated ones the clean-up would remove, and says so in one box at the exit;
// the next good dump cleans up as before.
TEST_F(AutoBackup, FailedDumpKeepsEveryOldFileAndShowsOneBox) {
    QTemporaryDir fakeBin;
    {
        QFile f(fakeBin.filePath(QStringLiteral("pg_dump")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho 'pg_dump: error: aborting because of server version mismatch' >&2\nexit 1\n");
        f.close();
        // Without the execute bit the script could not be started at all, and the round would test
        // a different failure from the one whose message is checked below.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QDate today(2026, 12, 12);
    // Forty days is inside the range the clean-up removes. The file's survival therefore shows
    // that the clean-up did not run after a failed dump, and its removal at the end that it ran
    // after a good one.
    const QString old40 = Root(QStringLiteral("DATA/exDATA/kvo") + today.addDays(-40).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".bak"));
    enum Fault { WrongPgDump, UnwritableFolder, NoSuchDatabase };
    // Each round writes the three old files afresh, so a round does not depend on what the one
    // before it left.
    for (Fault fault : {WrongPgDump, UnwritableFolder, NoSuchDatabase}) {
        Write(Root(QStringLiteral("DATA/kvo.bak")), "last good backup");
        Write(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak")), "this morning");
        Write(old40, "forty days ago");
        ConnInfo db = dm->conn->Info();
        if (fault == WrongPgDump) qputenv("QUILLA_PG_BIN", fakeBin.path().toUtf8());
        // A folder bearing the temporary file's name makes opening that file fail, even for a user
        // whom file permissions would not stop.
        if (fault == UnwritableFolder)
            for (const char *blocked : {"DATA/kvo.bak.part", "DATA/exDATA/kvo20261212.bak.part"})
                QDir().mkpath(Root(QString::fromLatin1(blocked)));  // the temporary file cannot be written
        if (fault == NoSuchDatabase) db.database = QStringLiteral("no_such_database");
        QString why;
        EXPECT_FALSE(AutoBackupDatabase(db, &why)) << fault;
        EXPECT_FALSE(why.isEmpty()) << fault;
        if (fault == WrongPgDump) {
            EXPECT_TRUE(why.contains(QStringLiteral("version mismatch"))) << why.toStdString();
        }
        EXPECT_EQ(Read(Root(QStringLiteral("DATA/kvo.bak"))), QByteArray("last good backup")) << fault;
        EXPECT_EQ(Read(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak"))), QByteArray("this morning")) << fault;
        EXPECT_EQ(Read(old40), QByteArray("forty days ago")) << fault;
        // The exit: one box, and it goes on.
        if (fault == WrongPgDump) {
            // The exit hook takes no connection, so a changed name in `db` would not reach it. The
            // fake pg_dump does, because it is found through the environment, which is still set
            // here.
            ModalScript script;
            NavServices().autoBackup();
            ASSERT_EQ(script.Texts().size(), 1);
            EXPECT_TRUE(script.Texts()[0].startsWith(QStringLiteral("退出时自动备份数据库没有成功，以前的备份文件都已保留。")));
            EXPECT_EQ(Read(old40), QByteArray("forty days ago"));
        }
        // Both the variable and the blocking folders must go before the next round and before the
        // good dump below, or that step would fail for the wrong reason.
        qunsetenv("QUILLA_PG_BIN");
        for (const char *blocked : {"DATA/kvo.bak.part", "DATA/exDATA/kvo20261212.bak.part"})
            QDir(Root(QString::fromLatin1(blocked))).removeRecursively();
    }
    // A good dump replaces both files and removes the old dated one.
    ModalScript script;
    NavServices().autoBackup();
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_TRUE(Read(Root(QStringLiteral("DATA/kvo.bak"))).startsWith("PGDMP"));
    EXPECT_TRUE(Read(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak"))).startsWith("PGDMP"));
    EXPECT_FALSE(QFile::exists(old40));
    EXPECT_EQ(QDir(Root(QStringLiteral("DATA/exDATA"))).entryList(QDir::Files), QStringList{QStringLiteral("kvo20261212.bak")});
}

// The dump program is the one of the server's own major version.
TEST_F(AutoBackup, PgDumpOfTheServersVersion) {
    const int major = backup::ServerMajorVersion(dm->conn->Info());
    EXPECT_GE(major, 13);
    const QString tool = backup::PgToolFor(QStringLiteral("pg_dump"), major);
    ASSERT_FALSE(tool.isEmpty());
    // pg_dump refuses a server newer than itself, so the version the tool reports is compared with
    // the server's and not just its path.
    EXPECT_EQ(backup::ToolMajorVersion(tool), major);

    // A made-up install tree of the form <root>/<major>/bin/pg_dump, passed as the last argument.
    // With 13 and 16 both present, each request must pick its own folder and not simply the newest
    // one.
    QTemporaryDir lib;
    for (const char *v : {"13", "16"}) {
        QDir().mkpath(lib.filePath(QString::fromLatin1(v) + QStringLiteral("/bin")));
        Write(lib.filePath(QString::fromLatin1(v) + QStringLiteral("/bin/pg_dump")), "#!/bin/sh\n");
    }
    EXPECT_EQ(backup::PgToolFor(QStringLiteral("pg_dump"), 13, nullptr, lib.path()), lib.filePath(QStringLiteral("13/bin/pg_dump")));
    EXPECT_EQ(backup::PgToolFor(QStringLiteral("pg_dump"), 16, nullptr, lib.path()), lib.filePath(QStringLiteral("16/bin/pg_dump")));
    QString why;
    // A version that cannot be found gives an empty path and a reason, not the tool of some other
    // version.
    EXPECT_EQ(backup::PgToolFor(QStringLiteral("pg_dump"), 9, &why, lib.path()), QString());  // none of that version anywhere
    EXPECT_TRUE(why.contains(QStringLiteral("PostgreSQL 9"))) << why.toStdString();
}

TEST_F(AutoBackup, NavigationExitBacksUpTheConnectedDatabase) {
    // The hook must be set before it is called, so a missing one ends the test here.
    ASSERT_TRUE(static_cast<bool>(NavServices().autoBackup));
    NavServices().autoBackup();
    EXPECT_TRUE(Read(Root(QStringLiteral("DATA/kvo.bak"))).startsWith("PGDMP"));
    EXPECT_TRUE(QFile::exists(Root(QStringLiteral("DATA/exDATA/kvo20261212.bak"))));
}

}  // namespace
