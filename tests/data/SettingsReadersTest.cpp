// The readers of set.ini keys and of the settings and identity rows: each
// reader with an empty, an unknown and (for numbers) a non-number value, the
// sync modes, and what a new database stores.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "data/Settings.h"
#include "data/SettingsRow.h"
#include "data/DataModules.h"
#include "shared/IniFile.h"
#include "support/TestDb.h"

namespace {
// Checks how stored setting texts become typed values, at three levels: keys of a set.ini in a
// temporary folder, texts passed straight to the row readers, and the row of a new database. The
// ini tests write a key through TIniFile and then call a reader that takes no path, so the
// environment variable set in SetUp has to be in place first. The row readers take their text as
// an argument and need no fixture. The last test feeds them the texts that ReadSettingsRow
// returns, then changes the row and reads it again.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Each test gets its own folder and its own set.ini, so a value written by one test cannot reach
// another.
class IniReaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        // Opening for writing creates the file with no keys in it. It is closed when f goes out of
        // scope at the end of SetUp, before a test writes to it.
        QFile f(dir.filePath(QStringLiteral("set.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The variable belongs to the whole process, so it is removed here; otherwise later tests
    // would be pointed at a folder that is deleted with dir.
    void TearDown() override { qunsetenv("QUILLA_PROGRAM_DIR"); }
    // Section and key are plain Latin-1 names, but the value comes as a QString because many
    // options are Chinese texts.
    void Set(const char *section, const char *key, const QString &value) {
        TIniFile(dir.filePath(QStringLiteral("set.ini"))).WriteString(QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
    QTemporaryDir dir;
};

// read returns text whatever the reader's own type is, so that bool, number and text readers fit
// in one table. A bool is expected as "true" or "false" and a number as its digits, as B and N
// spell them.
struct IniCase {
    const char *section, *key;
    std::function<QString()> read;
    const char *empty, *unknown, *chosen, *chosenValue;  // value read for "", "??" and the chosen option
};
QString B(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
QString N(int n) { return QString::number(n); }
}  // namespace

TEST_F(IniReaders, EveryKeyWithEmptyUnknownAndChosenValues) {
    const IniCase cases[] = {
        {"szqt", "xpjfs", [] { return N(settings::ReceiptCopies()); }, "1", "1", "3", "3"},
        {"szqt", "xpjdk", [] { return B(settings::ReceiptPortParallel()); }, "false", "false", "并口", "true"},
        {"szqt", "xpjqd", [] { return B(settings::ReceiptCutter()); }, "false", "false", "带切刀", "true"},
        {"szqt", "qx", [] { return B(settings::DrawerPresent()); }, "true", "true", "无钱箱", "false"},
        {"szqt", "gxpms", [] { return settings::PoleDisplayPort(); }, "无顾显屏", "??", "3", "3"},
        {"szqt", "gxpqp", [] { return B(settings::PoleClearsToZero()); }, "true", "true", "清屏暗屏", "false"},
        {"szqt", "bqjmc", [] { return B(settings::LabelsOff()); }, "true", "false", "不打印", "true"},
        {"szqt", "cdjms", [] { return N(settings::KitchenPrintMode()); }, "3", "3", "2", "2"},
        {"fp", "show", [] { return B(settings::SecondScreenOn()); }, "false", "false", "yes", "true"},
        {"fp", "pi", [] { return N(settings::SecondScreenMonitor()); }, "1", "1", "2", "2"},
        {"fp", "PicMov", [] { return settings::SecondScreenPlay(); }, "图片和视频轮换播放", "??", "只轮换图片", "只轮换图片"},
        {"fp", "pictime", [] { return N(settings::SecondScreenSeconds()); }, "10", "10", "25", "25"},
        {"jz", "dyxp", [] { return B(settings::NoReceiptAtCheckout()); }, "false", "false", "1", "true"},
        {"jz", "dkqx", [] { return B(settings::NoDrawerAtCheckout()); }, "false", "false", "1", "true"},
        {"sjk", "SQLbb", [] { return B(settings::UsesLocalDatabase()); }, "true", "false", "使用本地数据库", "true"},
        {"tx", "srtx", [] { return B(settings::RemindBirthdays()); }, "false", "false", "yes", "true"},
        {"tx", "srday", [] { return settings::ReminderDaysText(); }, "30", "??", "15", "15"},
        {"tx", "srday", [] { return settings::ReminderDays() ? N(*settings::ReminderDays()) : QStringLiteral("none"); },
         "none", "none", "7", "7"},
    };
    // The three writes go to the same key, each replacing the last. The chosen value stays behind,
    // which does not disturb the second srday case, since it starts by writing an empty value
    // again.
    for (const IniCase &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        Set(c.section, c.key, QString());
        EXPECT_EQ(c.read(), S(c.empty));
        Set(c.section, c.key, QStringLiteral("??"));
        EXPECT_EQ(c.read(), S(c.unknown));
        Set(c.section, c.key, S(c.chosen));
        EXPECT_EQ(c.read(), S(c.chosenValue));
    }
}

TEST_F(IniReaders, AMissingScreenStyleIsWrittenBack) {
    // This call has to come first: the new set.ini has no csfg key, and the read below names no
    // fallback, so it finds the text only because ScreenStyle stored it.
    EXPECT_EQ(settings::ScreenStyle(), S("蓝白风格"));
    EXPECT_EQ(TIniFile(dir.filePath(QStringLiteral("set.ini"))).ReadString(QStringLiteral("cs"), QStringLiteral("csfg")),
              S("蓝白风格"));
}

TEST(SettingsRowReaders, EachOptionAgainstEveryOtherText) {
    struct Case {
        std::function<bool(const QString &)> read;
        const char *tested;
    };
    const Case cases[] = {
        {settings::AddsUpQuantity, "叠加数量"},
        {settings::DiscountFirstInCombos, "折扣优先"},
        {settings::MemberPriceTakesNoDiscount, "会员价不参与其他折扣"},
        {settings::PictureTiles, "有图片版"},
        {settings::FuzzyKeypadSearch, "模糊查询"},
        {settings::SplitKitchenTickets, "分单打印"},
        {settings::ReverseCheckoutBarred, "不可反结账"},
        {settings::Supermarket, "超市模式"},
        {settings::TableService, "中餐模式"},
        {settings::MembersOnInternet, "使用互联网数据库"},
        {settings::LastDiscountWins, "按最后一次折扣操作方案"},
        {settings::HandPriceTakesNoDiscount, "修改单价后不参与其他折扣"},
        {settings::MemberPriceTakesNoMemberDiscount, "会员价后不再使用会员折扣"},
        {settings::SetMealsTakeNoDiscount, "套餐不参与折扣"},
        {settings::DiscountedLinesOutOfReduction, "折扣商品不参与满减"},
        {settings::OneLineReceipt, "一行显示"},
        {settings::NoTableSlip, "不打印压桌单"},
        {settings::SimpleKitchenPrinting, "后台简易打印"},
        {settings::NotesAfterBlanks, "小票做法备注前加空格"},
        {settings::NotesOnOneLine, "小票做法备注一行显示"},
        {settings::HideSoldOut, "菜单隐藏已沽清的商品"},
        {settings::TagNumberMode, "台/牌号模式"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tested);
        EXPECT_TRUE(c.read(S(c.tested)));
        EXPECT_TRUE(c.read(S(c.tested) + QStringLiteral("  "))) << "stored with trailing blanks";
        EXPECT_FALSE(c.read(QString()));
        // A text that belongs to no option in the table. A reader that took every non-empty text
        // as "on" would fail here.
        EXPECT_FALSE(c.read(QStringLiteral("其它")));
    }
    // 1 and 2 stand for the two named texts, and a null text gives 0, so callers can tell "no
    // priority" from either choice.
    EXPECT_EQ(settings::DiscountPriority(S("会员折扣优先")), 1);
    EXPECT_EQ(settings::DiscountPriority(S("收银折扣优先")), 2);
    EXPECT_EQ(settings::DiscountPriority(QString()), 0);
    EXPECT_EQ(settings::TableNumberDigits(QStringLiteral("2")), 2);
    // Text that is not a number falls back to 3, as an empty one does; of the values tried, only
    // "2" gives 2.
    for (const char *v : {"3", "", "x"}) EXPECT_EQ(settings::TableNumberDigits(QString::fromLatin1(v)), 3);
    EXPECT_EQ(settings::RoundingRule(QString()), S("不抹零"));
    EXPECT_EQ(settings::RoundingUnit(QStringLiteral(" ")), S("分"));
    // Null and "abc" both end at 20, while a real number passes through unchanged.
    EXPECT_EQ(settings::ExpiryWarningDays(QVariant()), 20);
    EXPECT_EQ(settings::ExpiryWarningDays(QStringLiteral("abc")), 20);
    EXPECT_EQ(settings::ExpiryWarningDays(7), 7);
    EXPECT_DOUBLE_EQ(settings::TakeawaySurcharge(QVariant()), 0.5);
    EXPECT_DOUBLE_EQ(settings::TakeawaySurcharge(QStringLiteral("x")), 0.5);
    EXPECT_DOUBLE_EQ(settings::TakeawaySurcharge(1.25), 1.25);
    // The second argument counts only when the value is null: a stored 0 stays false although the
    // default is true, and a stored true wins over a default of false.
    EXPECT_TRUE(settings::BitOf(QVariant(), true));
    EXPECT_FALSE(settings::BitOf(0, true));
    EXPECT_TRUE(settings::BitOf(true, false));
}

TEST(SettingsRowReaders, SyncModes) {
    EXPECT_EQ(settings::SyncModeOf(S("数据同步备份到互联网")), 1u);
    // The trailing blank is deliberate: the text must still match and give 2.
    EXPECT_EQ(settings::SyncModeOf(S("只同步营业数据到互联网 ")), 2u);
    EXPECT_EQ(settings::SyncModeOf(S("只同步用户设置到互联网")), 3u);
    // This text differs from the first one by a single 不 and contains most of it, so a match on
    // only a part of the text could take "do not sync" for mode 1.
    EXPECT_EQ(settings::SyncModeOf(S("数据不同步备份到互联网")), 0u);
    EXPECT_EQ(settings::SyncModeOf(QString()), 0u);
    // The reader knows the option texts, not the mode numbers, so "1" gives 0 and not 1.
    EXPECT_EQ(settings::SyncModeOf(QStringLiteral("1")), 0u);
    // Settings travel in mode 1 (everything) and mode 3 (settings only). Mode 2 sends business
    // data only, and mode 0 sends nothing.
    for (unsigned m = 0; m <= 3; ++m) EXPECT_EQ(settings::SettingsSynced(m), m == 1 || m == 3) << m;
}

TEST(SettingsRowReaders, IdentityDefaultsForEmptyValues) {
    // A single blank counts as empty, as null does, so three of the four arguments end at their
    // defaults; the store name is kept but loses its trailing blank.
    const settings::StoreIdentity id = settings::IdentityOf(QStringLiteral(" "), QString(), S("北门店 "), QString());
    EXPECT_EQ(id.brandName, S("Quilla收银"));
    EXPECT_EQ(id.storeId, QStringLiteral("900001"));
    EXPECT_EQ(id.storeName, S("北门店"));
    EXPECT_EQ(id.brandId, QStringLiteral("qv01"));
}

class NewDatabaseSettings : public DbTest {};

TEST_F(NewDatabaseSettings, StoresTheDefaults) {
    // The star reads the whole row once, and the checks below take their columns from this one
    // copy.
    const SettingsRow row = ReadSettingsRow(dm->conn, {QStringLiteral("*")});
    EXPECT_EQ(settings::SyncModeOf(row.Text(QStringLiteral("sjtbbf"))), 0u);
    EXPECT_DOUBLE_EQ(settings::TakeawaySurcharge(row[QStringLiteral("dbjs")].Value()), 0.5);
    EXPECT_FALSE(settings::Supermarket(row.Text(QStringLiteral("yyms"))));
    EXPECT_FALSE(settings::TableService(row.Text(QStringLiteral("zcms"))));
    EXPECT_FALSE(settings::TagNumberMode(row.Text(QStringLiteral("thms"))));
    EXPECT_FALSE(settings::MembersOnInternet(row.Text(QStringLiteral("hyksjk"))));
    EXPECT_TRUE(settings::AddsUpQuantity(row.Text(QStringLiteral("xdsldj"))));
    EXPECT_TRUE(settings::PictureTiles(row.Text(QStringLiteral("zcpxs"))));
    EXPECT_TRUE(settings::SimpleKitchenPrinting(row.Text(QStringLiteral("htdy"))));
    // The reader falls back to 3, so a 2 here can only come from the stored column.
    EXPECT_EQ(settings::TableNumberDigits(row.Text(QStringLiteral("thmss"))), 2);
    // Read straight from the table, because ExpiryWarningDays would also answer 20 for an empty
    // column.
    EXPECT_EQ(Scalar(QStringLiteral("select kbzqyj from setall where id='1'")), QStringLiteral("20"));
    // The default passed is false, so true proves that the column holds a set bit.
    EXPECT_TRUE(settings::BitOf(Scalar(QStringLiteral("select kcts from setall where id='1'")), false));
    const settings::StoreIdentity id = settings::ReadIdentity(dm->conn);
    EXPECT_EQ(id.storeId, QStringLiteral("900001"));
    EXPECT_EQ(id.storeName, S("江南店"));
    EXPECT_EQ(id.brandId, QStringLiteral("qv01"));
    EXPECT_EQ(id.brandName, S("Quilla收银"));

    // The row has been read already, so this also checks that a write through the program is seen
    // by the next read, with no wait in between.
    Exec(QStringLiteral("update setall set sjtbbf=:v where id='1'"), {{QStringLiteral("v"), S("只同步用户设置到互联网")}});
    EXPECT_EQ(settings::SyncModeOf(ReadSettingsRow(dm->conn, {QStringLiteral("sjtbbf")}).Text(QStringLiteral("sjtbbf"))), 3u);
}
