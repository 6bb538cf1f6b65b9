// The program shows a settings file that cannot be read in one box, however
// often the file is asked for.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "shared/IniFile.h"
#include "support/ModalScript.h"

TEST(SettingsFileBox, AnUnreadableSetIniIsShownOnceAndLeftAsItIs) {
    TIniFile::ResetProblemsShown();
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("set.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ModalScript script;
    TIniFile ini(folder);
    EXPECT_FALSE(ini.WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), true));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false));
    EXPECT_FALSE(ini.WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), true));
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("信息"));
    EXPECT_EQ(script.Shown()[0].text, TIniFile::ReadProblemText(folder, QStringLiteral("这是一个文件夹")));
    EXPECT_TRUE(QDir(folder).isEmpty());
}
