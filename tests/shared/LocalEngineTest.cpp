#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include "shared/LocalEngine.h"

namespace {

void Touch(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("15\n");
}

// What a program folder holds decides between the first start (no cluster:
// the engine is about to make one) and a start after a restart.
TEST(LocalEngine, ClusterExistsByWhatTheProgramFolderHolds) {
    const struct {
        const char *what;
        QStringList files;  // relative to the program folder
        QStringList dirs;
        bool exists;
    } cases[] = {
        {"a new program folder", {}, {QStringLiteral("DBSql")}, false},
        {"a cluster in DBSql/data", {QStringLiteral("DBSql/data/PG_VERSION")}, {}, true},
        {"an empty data folder (a make that failed)", {}, {QStringLiteral("DBSql/data")}, false},
        {"something else in DBSql/data", {QStringLiteral("DBSql/data/pg_hba.conf")}, {}, false},
        {"the password made with the cluster", {QStringLiteral("DBSql/LiteSQL.password")}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString &d : c.dirs) QDir().mkpath(dir.filePath(d));
        for (const QString &f : c.files) Touch(dir.filePath(f));
        EXPECT_EQ(localengine::ClusterExists(dir.path()), c.exists);
    }
}

// A data folder of the server account that this user may not enter holds a
// cluster (the launcher makes it only for one).
TEST(LocalEngine, AnUnreadableDataFolderCountsAsACluster) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("DBSql/data"))));
    QFile::setPermissions(dir.filePath(QStringLiteral("DBSql/data")), QFileDevice::Permissions());
    EXPECT_TRUE(localengine::ClusterExists(dir.path()));
    QFile::setPermissions(dir.filePath(QStringLiteral("DBSql/data")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The launcher, started as root, keeps a cluster the server account cannot
// reach in the program folder under /var/lib/quilla, named after the folder:
// the till looks there by the same name.
TEST(LocalEngine, FallbackRootIsNamedAfterTheProgramFolder) {
    const QString a = localengine::FallbackDataRoot(QStringLiteral("/root/shop/build"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/var/lib/quilla/build-[0-9a-f]{12}$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, localengine::FallbackDataRoot(QStringLiteral("/root/other/build")));
    EXPECT_EQ(a, localengine::FallbackDataRoot(QStringLiteral("/root/shop/build")));
    EXPECT_EQ(localengine::PasswordFile(QStringLiteral("/opt/till")), QStringLiteral("/opt/till/DBSql/LiteSQL.password"));
}

}  // namespace
