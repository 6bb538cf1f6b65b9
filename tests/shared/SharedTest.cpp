/*
 * Checks the helpers for GBK text, numbers and money, settings files and splitting. Most of the
 * tests run tables of input and expected result through one function. The IniFile tests work on
 * real files in a temporary folder and look at the bytes as well as at what is read back. The
 * problem handler there belongs to the class and not to one TIniFile, so the test that sets it
 * also clears it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"
#include "shared/SplitAndRound.h"

TEST(Gbk, LengthAndCutKeepDoubleByteCharacters) {
    EXPECT_EQ(gbk::Length(QStringLiteral("可乐")), 4);
    EXPECT_EQ(gbk::Length(QStringLiteral("A可乐1")), 6);
    struct Case { const char *text; int bytes; const char *want; };
    // The limit counts bytes, two for each Chinese character here, and a character that would be
    // split is dropped: at 5 bytes 可乐 takes 4 and half of 鸡 would follow, so 4 remain.
    const Case cases[] = {
        {"可乐鸡翅", 5, "可乐"}, {"可乐鸡翅", 4, "可乐"}, {"A可乐", 2, "A"}, {"A可乐", 3, "A可"},
        {"abc", 10, "abc"}, {"可", 1, ""}, {"可", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gbk::Cut(QString::fromUtf8(c.text), c.bytes), QString::fromUtf8(c.want)) << c.text << " " << c.bytes;
    EXPECT_EQ(gbk::Encode(QStringLiteral("可乐")).toHex(), QByteArray("bfc9c0d6"));
    EXPECT_EQ(gbk::Decode(QByteArray::fromHex("bfc9c0d6")), QStringLiteral("可乐"));
}

TEST(NumFmt, GeneralFormat) {
    struct Case { double v; const char *want; };
    // 15 significant digits hide binary noise: 0.1 + 0.2 is 0.30000000000000004 and prints as 0.3.
    // Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"}, {3, "3"}, {12.5, "12.5"}, {0.1 + 0.2, "0.3"}, {-2.75, "-2.75"},
        {1234567.891, "1234567.891"}, {100, "100"}, {0.0001, "0.0001"}, {23.47, "23.47"},
        {1.0 / 3.0, "0.333333333333333"}, {-0.0, "0"},
    };
    for (const Case &c : cases) EXPECT_EQ(FloatToStr(c.v), QString::fromLatin1(c.want)) << c.v;
}

TEST(NumFmt, FenComparesMoneyExactly) {
    EXPECT_TRUE(fen::Equal(10.1 + 20.2, 30.3));
    // Half a fen goes away from zero even when the double lies just under it: 0.285 * 100 is
    // 28.499999999999996, yet the result is 29.
    EXPECT_EQ(fen::Of(0.285), 29);
    EXPECT_EQ(fen::Of(-0.285), -29);
    EXPECT_EQ(fen::Of(19.99), 1999);
    EXPECT_TRUE(fen::Less(30.29, 30.3));
    EXPECT_EQ(Money2(2.005), QStringLiteral("2.01"));
    EXPECT_EQ(Money2(-0.001), QStringLiteral("0.00"));
}

TEST(NumFmt, TextThatIsNoFigureGivesTheDefault) {
    struct Case { const char *text; double want; bool ok; };
    // The limit lies between 999999999999999, which passes, and 1e15, which gives the default. nan
    // and inf are refused although many parsers read them as numbers.
    const Case cases[] = {
        {"12.5", 12.5, true}, {" -3 ", -3, true}, {"999999999999999", 999999999999999.0, true},
        {"nan", 7, false}, {"NaN", 7, false}, {"inf", 7, false}, {"-inf", 7, false}, {"1e300", 7, false},
        {"1e15", 7, false}, {"", 7, false}, {"abc", 7, false},
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected flag, so a call that leaves ok untouched fails
        // the check.
        bool ok = !c.ok;
        EXPECT_EQ(StrToFloatDef(QString::fromLatin1(c.text), 7, &ok), c.want) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // Converting NaN, infinity or a value out of range to an integer is undefined in C++; these
    // become 0 fen, while a large ordinary sum keeps its fen.
    EXPECT_EQ(fen::Of(std::nan("")), 0);
    EXPECT_EQ(fen::Of(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(fen::Of(-1e300), 0);
    EXPECT_EQ(fen::Of(-99999999999.99), -9999999999999);
}

TEST(IniFile, GbkRoundTripAndDefaults) {
    QTemporaryDir dir;
    const QString f = dir.path() + QStringLiteral("/set.ini");
    TIniFile ini(f);
    EXPECT_EQ(ini.ReadString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("x")), QStringLiteral("x"));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("使用本地数据库")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("并口")));
    ASSERT_TRUE(ini.WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), true));
    // Writes SQLbb again after other sections have followed: the value is replaced, and
    // ReadSection below finds the key once.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("使用网络数据库")));
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // Looks at the raw bytes, since reading back through the class could also succeed with another
    // encoding or other line ends.
    EXPECT_TRUE(raw.contains(gbk::Encode(QStringLiteral("SQLbb=使用网络数据库\r\n"))));
    EXPECT_TRUE(raw.contains("[szqt]\r\n"));
    // A new object has to take the values from disk; sqlbb finds SQLbb because key names match in
    // either case.
    TIniFile again(f);
    EXPECT_EQ(again.ReadString(QStringLiteral("sjk"), QStringLiteral("sqlbb")), QStringLiteral("使用网络数据库"));
    EXPECT_EQ(again.ReadString(QStringLiteral("szqt"), QStringLiteral("xpjdk")), QStringLiteral("并口"));
    EXPECT_TRUE(again.ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false));
    EXPECT_EQ(again.ReadSection(QStringLiteral("sjk")), QStringList{QStringLiteral("SQLbb")});
}

// A settings file that exists but cannot be read is never written: a write
// would keep only its one key. The failure is handed on once, and so is a
// failed save.
TEST(IniFile, AnUnreadableFileIsNeverWritten) {
    QStringList shown;
    TIniFile::SetProblemHandler([&](const QString &text) { shown << text; });
    // The memory of what was shown is shared by the class, so reports from earlier tests could
    // silence this one's.
    TIniFile::ResetProblemsShown();
    QTemporaryDir dir;

    // A folder of that name.
    const QString folder = dir.filePath(QStringLiteral("set.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A folder cannot be opened as a file even by root. The read and the four refused changes
    // together make one report.
    TIniFile asFolder(folder);
    EXPECT_EQ(asFolder.ReadString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_FALSE(asFolder.WriteString(QStringLiteral("jz"), QStringLiteral("dyxp"), QStringLiteral("true")));
    EXPECT_FALSE(asFolder.WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), true));
    EXPECT_FALSE(asFolder.DeleteKey(QStringLiteral("jz"), QStringLiteral("dyxp")));
    EXPECT_FALSE(asFolder.EraseSection(QStringLiteral("jz")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("无法读取设置文件set.ini："))) << shown[0].toStdString();

    // A file with no read permission (root reads it anyway).
    const QString locked = dir.filePath(QStringLiteral("locked/set.ini"));
    QDir().mkpath(dir.filePath(QStringLiteral("locked")));
    {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[sjk]\r\nSQLbb=x\r\n[szqt]\r\nqx=y\r\n");
    }
    // Mode 0 stops an ordinary user but not root, so the write below succeeds exactly when the
    // test runs as root.
    chmod(QFile::encodeName(locked).constData(), 0);
    TIniFile lockedIni(locked);
    const bool root = geteuid() == 0;
    EXPECT_EQ(lockedIni.WriteString(QStringLiteral("jz"), QStringLiteral("dyxp"), QStringLiteral("true")), root);
    chmod(QFile::encodeName(locked).constData(), 0600);
    if (!root) {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("[sjk]\r\nSQLbb=x\r\n[szqt]\r\nqx=y\r\n"));
        // The report about the folder does not silence the one about this file.
        EXPECT_EQ(shown.size(), 2);
    }

    // A save that fails: the folder of the file is gone.
    const int before = shown.size();
    // The save does not create the missing folder, and the second failed save adds no report.
    TIniFile nowhere(dir.filePath(QStringLiteral("gone/set.ini")));
    EXPECT_FALSE(nowhere.WriteString(QStringLiteral("jz"), QStringLiteral("dyxp"), QStringLiteral("true")));
    EXPECT_FALSE(nowhere.WriteString(QStringLiteral("jz"), QStringLiteral("dkqx"), QStringLiteral("true")));
    ASSERT_EQ(shown.size(), before + 1);  // once
    EXPECT_TRUE(shown.last().startsWith(QStringLiteral("无法保存设置文件set.ini："))) << shown.last().toStdString();
    TIniFile::SetProblemHandler({});
}

TEST(SplitAndRound, SplitStringAndRounding) {
    EXPECT_EQ(SplitString(QStringLiteral("a=1&b=2"), QStringLiteral("&")), (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    EXPECT_TRUE(SplitString(QStringLiteral("&&&"), QStringLiteral("&")).isEmpty());
    EXPECT_EQ(SplitString(QStringLiteral("&a&&b&"), QStringLiteral("&")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(SplitString(QStringLiteral("abc"), QString()), QStringList{QStringLiteral("abc")});
    EXPECT_TRUE(SplitString(QString(), QStringLiteral("&")).isEmpty());
    struct R { double v; qint64 half_up; double floor_half; };
    // A value a hair under a step counts as on it: 3 - 1e-12 floors to 3.0, not 2.5, while 2.9
    // does floor to 2.5.
    const R cases[] = {{2.4, 2, 2.0}, {2.5, 3, 2.5}, {2.5 - 1e-12, 3, 2.5}, {3 - 1e-12, 3, 3.0}, {0, 0, 0}, {2.9, 3, 2.5}};
    for (const R &c : cases) {
        EXPECT_EQ(MlRoundHalfUp(c.v), c.half_up) << c.v;
        EXPECT_DOUBLE_EQ(MlFloorToHalf(c.v), c.floor_half) << c.v;
    }
    // Negative values do not go to the nearest integer: -2.7 + 0.5 is -2.2, and cutting that
    // toward zero gives -2.
    EXPECT_EQ(MlRoundHalfUp(-2.7), -2);
}
