// Sent dishes deleted, a whole order deleted and the drawer opened without a
// sale: each needs its right or a manager's authority, and each that happens
// leaves a record (who, on whose authority, when, what, amount).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "access/AuditTrail.h"
#include "access/Password.h"
#include "access/Rights.h"
#include "access/ConfirmAuthority.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "ui/WindowRegistry.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Runs order functions and the drawer request as different users, then compares the messages
// shown, the lines left and the records in czjl. The session decides who acts: 0001 is the
// manager, 0002 a cashier without the right to take back dishes, 0003 one with it. Both tests are
// tables of cases, and each case empties czjl, sets its user and scripts the windows before the
// action, so a record found afterwards belongs to that case.
class TakeAwayRecords : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The fixed time makes the date and the 19:30 in the expected records exact.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(19, 30)));
        Exec(QStringLiteral("update kcuser set password=:p where bh='0001'"), {{"p", password::Hash(QStringLiteral("1111"))}});
        // two cashiers: 0002 without the right "退单", 0003 with it
        for (const char *bh : {"0002", "0003"}) {
            Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb) values (:bh, :name, :p, '收银员')"),
                 {{"bh", QLatin1String(bh)}, {"name", S("收银员") + QLatin1String(bh)}, {"p", password::Hash(QStringLiteral("2222"))}});
            // Gives both cashiers each right in the table except those marked as prohibitions,
            // where a 1 would forbid something. Column names cannot be bound as parameters, so
            // they go into the text.
            for (const RightDef &r : RightsTable())
                if (!r.prohibition) Exec(QStringLiteral("update kcuser set %1=1 where bh=:bh").arg(r.column), {{"bh", QLatin1String(bh)}});
        }
        // Has to follow the loop, which has just set this column to 1 for both cashiers.
        Exec(QStringLiteral("update kcuser set std=0 where bh='0002'"));
        Product(S("P01"), S("鸡腿"), 10);
        Product(S("P02"), S("米饭"), 2);
        // Wrong passwords are remembered outside the fixture; clearing them keeps attempts of an
        // earlier test from affecting the confirmations here.
        password::ForgetFailures();
    }
    void TearDown() override {
        Session().UserNo = QStringLiteral("0001");
        Session().UserName = S("管理员");
        qclock::SetNow(QDateTime());
        CommandTest::TearDown();
    }
    // Switches the user in the session without a login. Number and name must both change, as both
    // appear in the record.
    void As(const QString &bh) {
        Session().UserNo = bh;
        Session().UserName = bh == QLatin1String("0001") ? S("管理员") : S("收银员") + bh;
    }
    // 01: two 鸡腿 sent to the kitchen; 02: one 米饭 not sent
    void Order() {
        Exec(QStringLiteral("delete from cp"));
        // jg is the amount of the whole line, 2 x 10 = 20, and 已送厨 is what makes its removal need
        // the right.
        Line(S("01"), S("P01"), S("鸡腿"), 10, {{"sl", 2.0}, {"fs", 2}, {"jg", 20.0}, {"zcsc", S("已送厨")}});
        Line(S("02"), S("P02"), S("米饭"), 2, {{"zcsc", S("未送厨")}});
        Session().CurrentTable = S("A01");
    }
    QString Records() {
        // Each record becomes one text with fields split by bars, and records are split by
        // slashes, so an expected text without a slash also proves there was just one. concat_ws
        // leaves out NULLs, so the empty place between two bars shows a column holding empty text.
        // Without records coalesce turns the NULL of string_agg into empty text.
        return Scalar(QStringLiteral("select coalesce(string_agg(concat_ws('|',xz,nr,th,je::numeric(9,2),czrbh,czr,sqrbh,pcname,rqs,"
                                     "to_char(sj,'HH24:MI')),'/' order by id),'') from czjl"));
    }
};

TEST_F(TakeAwayRecords, ActionsByUsersWithAndWithoutTheRight) {
    const QString refused = S("抱歉！您没有退单操作的权限。");
    struct Case {
        const char *action, *caption, *cursor, *user;
        int linesLeft;
        const char *record;  // empty: no record
    };
    const Case cases[] = {
        {"delete a sent line", "删除", "01", "0003", 1, "删除已送厨商品|鸡腿x2|A01|20.00|0003|收银员0003||POS1|20261212|19:30"},
        {"delete a sent line", "删除", "01", "0002", 2, ""},
        {"remove a sent portion", "减", "01", "0003", 2, "删除已送厨商品|鸡腿x1|A01|10.00|0003|收银员0003||POS1|20261212|19:30"},
        {"remove a sent portion", "减", "01", "0002", 2, ""},
        {"delete the whole order", "全单删除", "02", "0003", 0, "全单删除|鸡腿x2;米饭x1|A01|22.00|0003|收银员0003||POS1|20261212|19:30"},
        {"delete the whole order", "全单删除", "02", "0002", 2, ""},
        {"delete an unsent line", "删除", "02", "0002", 1, ""},
    };
    for (const Case &c : cases) {
        const std::string name = std::string(c.action) + " by " + c.user;
        Exec(QStringLiteral("delete from czjl"));
        Order();
        As(QLatin1String(c.user));
        Cursor(QLatin1String(c.cursor));
        ModalScript script;
        ExecOrderFunction(S(c.caption));
        const bool refusal = QLatin1String(c.user) == QLatin1String("0002") && QLatin1String(c.cursor) == QLatin1String("01");
        const bool wholeRefused = QLatin1String(c.user) == QLatin1String("0002") && S(c.caption) == S("全单删除");
        EXPECT_EQ(script.Texts().contains(refused), refusal || wholeRefused) << name << ": " << script.Texts().join('|').toStdString();
        EXPECT_EQ(OpenLineCount(), c.linesLeft) << name;
        EXPECT_EQ(Records(), S(c.record)) << name;
        // Removing one portion leaves two lines just as a refusal does, so the quantity is checked
        // as well: 2 - 1 = 1.
        if (S(c.caption) == S("减") && !refusal) {
            EXPECT_EQ(Scalar(QStringLiteral("select sl from cp where sx='01'")).toDouble(), 1) << name;
        }
    }
}

// The drawer without a sale: a manager opens it; a cashier needs a manager's
// number and password; a cashier's own authority or a cancelled window opens nothing.
TEST_F(TakeAwayRecords, DrawerWithoutASaleByUsersAndAuthorities) {
    // authoriser has three meanings: null when no window is expected, empty when the cashier
    // cancels, otherwise the number typed in. An empty told means that no message is checked.
    struct Case {
        const char *name, *user, *authoriser, *password;
        bool opens;
        const char *record, *told;
    };
    const Case cases[] = {
        {"manager", "0001", nullptr, nullptr, true, "开钱箱|无销售开钱箱||0.00|0001|管理员||POS1|20261212|19:30", ""},
        {"cashier, manager confirms", "0003", "0001", "1111", true,
         "开钱箱|无销售开钱箱||0.00|0003|收银员0003|0001|POS1|20261212|19:30", ""},
        {"cashier, cashier confirms", "0003", "0002", "2222", false, "", "开钱箱需要经理授权，该员工不是经理。"},
        {"cashier, wrong password", "0003", "0001", "9999", false, "", "密码不正确，请重新输入！"},
        {"cashier cancels", "0003", "", "", false, "", ""},
    };
    // The authority window may not exist yet, and the scripted step below reaches its fields
    // through this global pointer.
    if (!dl2) EnsureWindow(QStringLiteral("Tdl2"));
    ASSERT_NE(dl2, nullptr);
    for (const Case &c : cases) {
        Exec(QStringLiteral("delete from czjl"));
        Session().CurrentTable.clear();
        As(QLatin1String(c.user));
        ModalScript script;
        // The step is queued before the call because the window is modal: AllowDrawerWithoutSale
        // does not return until it is closed.
        if (c.authoriser)
            script.Then([&](QDialog *) {
                // the manager called over reads what is asked of them
                EXPECT_EQ(dl2->purposeLabel->text(), S("授权操作：无销售开钱箱")) << c.name;
                if (QLatin1String(c.authoriser).isEmpty()) {
                    dl2->exitButton->click();
                    return 0;
                }
                dl2->userEdit->setText(QLatin1String(c.authoriser));
                dl2->passwordEdit->setText(QLatin1String(c.password));
                dl2->confirmButton->click();
                // After a refusal the window stays open for another try. Without this click it
                // would not close and the test would hang.
                if (dl2->isVisible()) dl2->exitButton->click();  // refused: the cashier gives up
                return 0;
            });
        EXPECT_EQ(audit::AllowDrawerWithoutSale(nullptr), c.opens) << c.name;
        // When the manager confirms, the record names the cashier 0003 as the one acting and 0001
        // as the authority; a refused or cancelled request leaves none.
        EXPECT_EQ(Records(), S(c.record)) << c.name;
        if (*c.told) {
            EXPECT_TRUE(script.Texts().contains(S(c.told))) << c.name << ": " << script.Texts().join('|').toStdString();
        }
    }
    // what the shift report lists: this till's records of the interval
    const QVector<audit::Row> rows = audit::Between(dm->conn, QStringLiteral("POS1"), QDateTime(QDate(2026, 12, 12), QTime(0, 0)),
                                                    QDateTime(QDate(2026, 12, 12), QTime(23, 59)));
    EXPECT_TRUE(rows.isEmpty());  // the last case left none
}

}  // namespace
