// The one reader of the store settings row and the one insert helper.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/SettingsRow.h"
#include "shared/Clock.h"
#include "support/TestDb.h"

namespace {
class SettingsRowDb : public DbTest {};
}  // namespace

TEST_F(SettingsRowDb, ReadsTheNamedColumnsAndAMissingRowAsNull) {
    Exec(QStringLiteral("update setall set mlgz=:v where id='1'"), {{QStringLiteral("v"), QStringLiteral(" 四舍五入 ")}});
    const SettingsRow row = ReadSettingsRow(dm->conn, {QStringLiteral("mlgz"), QStringLiteral("MLJQ")});
    EXPECT_TRUE(row.Exists());
    EXPECT_EQ(row.Text(QStringLiteral("mlgz")), QStringLiteral("四舍五入"));
    EXPECT_NO_THROW(row[QStringLiteral("mljq")]);                   // names are case-insensitive
    EXPECT_THROW(row[QStringLiteral("thms")], EDatabaseError);      // a column not read
    EXPECT_THROW(ReadSettingsRow(dm->conn, {QStringLiteral("mlgz from setall; --")}), EDatabaseError);

    Exec(QStringLiteral("delete from setall"));
    const SettingsRow none = ReadSettingsRow(dm->conn, {QStringLiteral("mlgz"), QStringLiteral("kcts")});
    EXPECT_FALSE(none.Exists());
    EXPECT_EQ(none.Text(QStringLiteral("mlgz")), QString());
    EXPECT_FALSE(none[QStringLiteral("kcts")].AsBoolean());
}

// The row is kept: another till's change (a write this program did not
// send) shows a second later on the program's clock, not before; a write
// through the program shows at once.
TEST_F(SettingsRowDb, AnotherTillsChangeShowsWithinASecond) {
    auto rounding = [] { return ReadSettingsRow(dm->conn, {QStringLiteral("mlgz")}).Text(QStringLiteral("mlgz")); };
    QSqlQuery otherTill(SecondConnection()->Db());
    Exec(QStringLiteral("update setall set mlgz='四舍五入' where id='1'"));
    EXPECT_EQ(rounding(), QStringLiteral("四舍五入"));
    ASSERT_TRUE(otherTill.exec(QStringLiteral("update setall set mlgz='直接舍去' where id='1'")));
    EXPECT_EQ(rounding(), QStringLiteral("四舍五入"));
    qclock::Advance(999);
    EXPECT_EQ(rounding(), QStringLiteral("四舍五入"));
    qclock::Advance(1);
    EXPECT_EQ(rounding(), QStringLiteral("直接舍去"));
    // the clock set back (a test, or the system's time corrected): read again
    ASSERT_TRUE(otherTill.exec(QStringLiteral("update setall set mlgz='四舍五入' where id='1'")));
    qclock::Advance(-10);
    EXPECT_EQ(rounding(), QStringLiteral("四舍五入"));
    Exec(QStringLiteral("update setall set mlgz='直接进位' where id='1'"));
    EXPECT_EQ(rounding(), QStringLiteral("直接进位"));
}

TEST_F(SettingsRowDb, InsertBindsEveryValueAndRefusesOddNames) {
    Exec(QStringLiteral("create table t (id int, mc varchar(40))"));
    EXPECT_EQ(InsertInto(dm->conn, QStringLiteral("t"), {{QStringLiteral("id"), 1}, {QStringLiteral("mc"), QStringLiteral("it's; --")}}), 1);
    EXPECT_EQ(Scalar(QStringLiteral("select mc from t where id=1")), QStringLiteral("it's; --"));
    EXPECT_EQ(InsertStatement(QStringLiteral("t"), {QStringLiteral("id"), QStringLiteral("mc")}),
              QStringLiteral("insert into t (id,mc) values (:id,:mc)"));
    EXPECT_THROW(InsertInto(dm->conn, QStringLiteral("t; drop table t"), {{QStringLiteral("id"), 2}}), EDatabaseError);
    EXPECT_THROW(InsertInto(dm->conn, QStringLiteral("t"), {{QStringLiteral("id) values (3); --"), 2}}), EDatabaseError);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), 1);
}
