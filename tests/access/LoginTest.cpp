// The login window, the rights check, the lock screen and the authorisation
// window on a real database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Application.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "data/Defaults.h"
#include "access/Authorise.h"
#include "access/NewPassword.h"
#include "access/Password.h"
#include "access/Rights.h"
#include "access/SuperUser.h"
#include "ui/TouchBoxes.h"
#include "access/LockScreen.h"
#include "access/Login.h"
#include "access/ConfirmAuthority.h"
#include "till/OrderingScreen.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/PasswordKeys.h"
#include "support/TestDb.h"
#include "support/Wait.h"

namespace {

// The tests below compare these texts whole, so a wording changed in the windows has to be changed
// here as well.
const QString kNoUser = QStringLiteral("该员工编号不存在！");
const QString kWrongPassword = QStringLiteral("密码不正确，请重新输入！");
const QString kTypeNumber = QStringLiteral("请输入工号。");
const QString kTypePassword = QStringLiteral("请输入密码。");

// A program folder of its own (for superuser.ini) and users to log in with.
// The messages a script saw: its log without the windows it answered (a
// window has no message text).
QStringList Messages(const ModalScript &script) {
    QStringList out;
    for (const modal::Shown &s : script.Shown())
        if (!s.text.isEmpty()) out << s.text;
    return out;
}

// Gives each test the database of DbTest, a program folder of its own and the three windows that
// take a password. The windows, the session and the count of wrong passwords are shared by the
// whole process, so SetUp and TearDown bring back what a test may have left behind; a test that
// depends on the logged-in user sets it with SetSession first.
class Login : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        // The count of wrong passwords in a row outlives a test. Without this reset, refusals left
        // over from the test before would make the answers of this one wait.
        password::NoteSuccess();
        // Asking for the windows here makes sure they exist, which is why TearDown can hide all
        // three without testing for null.
        dl.get();
        lockM.get();
        dl2.get();
    }
    void TearDown() override {
        for (QWidget *w : {static_cast<QWidget *>(dl), static_cast<QWidget *>(lockM), static_cast<QWidget *>(dl2)})
            w->hide();
        // The folder is removed together with the fixture, so the variable must not go on naming
        // it for the next test.
        qunsetenv("QUILLA_PROGRAM_DIR");
        // Cancelling the login asks the program to terminate. That request is global and would
        // otherwise still stand in the tests that follow.
        app::ResetTerminate();
        DbTest::TearDown();
    }
    // A user with every right (rights = 1) or none (rights = 0); the two
    // prohibitions get the same value as the rights.
    void AddUser(const QString &bh, const QString &name, const QString &password, int rights = 1,
                 const QString &role = QStringLiteral("收银员")) {
        // The password is stored exactly as given. Plain text makes a row like those from before
        // hashing; a test that wants a hashed row passes the result of password::Hash.
        Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb) values (:bh, :u, :p, :r)"),
             {{QStringLiteral("bh"), bh}, {QStringLiteral("u"), name}, {QStringLiteral("p"), password},
              {QStringLiteral("r"), role}});
        SetRights(bh, rights);
    }
    // Gives all rights columns, the two prohibitions included, the same value. The statement grows
    // to "a=:v,b=:v,..." with one parameter used throughout, and an empty QVariant writes null to
    // each column.
    void SetRights(const QString &bh, const QVariant &value) {
        QStringList sets;
        for (const RightDef &r : RightsTable()) sets << r.column + QStringLiteral("=:v");
        Exec(QStringLiteral("update kcuser set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where bh=:bh"),
             {{QStringLiteral("v"), value}, {QStringLiteral("bh"), bh}});
    }
    // Changes one column and leaves the others, so it is called after SetRights. A column name
    // cannot be bound as a parameter and is joined into the statement, so pass only names from the
    // rights table or literals.
    void SetRight(const QString &bh, const QString &column, const QVariant &value) {
        Exec(QStringLiteral("update kcuser set ") + column + QStringLiteral("=:v where bh=:bh"),
             {{QStringLiteral("v"), value}, {QStringLiteral("bh"), bh}});
    }
    // Writes superuser.ini into the folder set up for this test: two reserved user numbers, three
    // passwords that go with either number, and a master code. Tests that don't call it run with
    // nothing configured. The ASSERT ends this helper only, not the test that called it.
    void ConfigureSuperUser(const QString &master = QStringLiteral("m4ster")) {
        QString error;
        ASSERT_TRUE(superuser::Write(superuser::FilePath(), {QStringLiteral("888"), QStringLiteral("6666")},
                                     {QStringLiteral("qolvek"), QStringLiteral("tundra"), QStringLiteral("2468")},
                                     master, &error))
            << qPrintable(error);
    }
    // Waits until the window is active, because the tests go on to check the focus and send keys,
    // and both depend on the active window. A failed wait ends this helper only; the calling test
    // runs on.
    template <class W>
    void Open(W *w) {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, testwait::kPatienceMs));
    }
    // Many tests log in a user 0001 here who is only a marker: if the three values are still the
    // same after an attempt, the attempt changed nobody.
    void SetSession(const QString &no, const QString &name, const QString &role) {
        ::Session().UserNo = no;
        ::Session().UserName = name;
        ::Session().UserRole = role;
    }
    // Number, name and role in this order, so one comparison covers the whole logged-in user.
    QStringList User() const { return {::Session().UserNo, ::Session().UserName, ::Session().UserRole}; }
    QTemporaryDir dir;
};

// ---------------------------------------------------------------- rights

TEST(RightsTable, FortySevenRightsEachNameOnce) {
    const QVector<RightDef> &t = RightsTable();
    ASSERT_EQ(t.size(), 47);
    // A set drops duplicates. A column, box or name used twice therefore shows up below as a set
    // smaller than the number of items put in.
    QSet<QString> columns, names;
    QSet<int> boxes;
    int total = 0, prohibitions = 0;
    for (const RightDef &r : t) {
        columns.insert(r.column);
        boxes.insert(r.box);
        prohibitions += r.prohibition;
        for (const QString &n : r.names) {
            names.insert(n);
            ++total;
            // Compares addresses, not contents: the look-up has to return the very row of the
            // table. A name listed in two rows would fail here for one of them, as a look-up can
            // give back only one row.
            EXPECT_EQ(FindRight(n), &r) << qPrintable(n);
        }
        EXPECT_EQ(RightByBox(r.box), &r);
    }
    EXPECT_EQ(columns.size(), 47);
    EXPECT_EQ(boxes.size(), 47);
    // 47 different boxes with 1 as the smallest and 47 as the largest leave no room for a gap, so
    // each number from 1 to 47 is taken once.
    EXPECT_EQ(*std::min_element(boxes.begin(), boxes.end()), 1);
    EXPECT_EQ(*std::max_element(boxes.begin(), boxes.end()), 47);
    // total counted each name as it came, so equal sizes mean that no name occurs twice, neither
    // in one row nor across rows.
    EXPECT_EQ(names.size(), total);
    EXPECT_EQ(prohibitions, 2);
    EXPECT_TRUE(FindRight(kHidePurchasePrice)->prohibition);
    EXPECT_TRUE(FindRight(kHideSalesReports)->prohibition);
    // captions of the editor are not names unless listed
    EXPECT_EQ(FindRight(QStringLiteral("收银结账")), nullptr);
    // Names are compared exactly. A trailing blank is enough to miss, and so are the small letters
    // in the next line, although the same words with EXCEL in capitals are in the list of callers
    // below.
    EXPECT_EQ(FindRight(QStringLiteral("结账 ")), nullptr);
    EXPECT_EQ(FindRight(QStringLiteral("商品导出excel")), nullptr);
    // every word the windows of the system pass is known
    const char *const callers[] = {
        "系统设置", "用户设置", "重置用户密码", "设置会员卡等级", "设置会员卡充值赠送", "会员卡充值赠送", "会员积分兑换",
        "会员充值", "新增会员", "修改会员", "删除会员", "商品进货", "导入进货表格", "商品盘点", "商品报损", "商品退货",
        "库存清零", "增加商品", "修改商品", "删除商品", "导入商品表格", "商品导出EXCEL", "禁止查看进货价",
        "套餐固定搭配设置", "套餐智能搭配设置", "支付方式设置", "店面设置", "营业设置", "折扣方案设置", "折扣方案",
        "满减优惠设置", "删除销售单", "删除营业记录", "交班", "日结算", "销售排行", "营业分析", "日常收支支付", "结账",
        "退单", "反结账", "折扣", "改折扣", "修改单价", "沽清", "补打账单"};
    for (const char *c : callers) EXPECT_NE(FindRight(QString::fromUtf8(c)), nullptr) << c;
}

// Every name of every row passes for a user holding only that row's right,
// and a name of another row does not.
TEST_F(Login, EveryNameMapsToItsColumn) {
    AddUser(QStringLiteral("1003"), QStringLiteral("王五"), QStringLiteral("ww"), 0);
    const QVector<RightDef> &t = RightsTable();
    // The refusal at the end of a round can put up a message box; the script stands ready to
    // answer it so that the loop goes on.
    ModalScript script;
    for (int i = 0; i < t.size(); ++i) {
        // Everything is cleared before the one right is set, so the right given in the round
        // before cannot help this one to pass.
        SetRights(QStringLiteral("1003"), 0);
        SetRight(QStringLiteral("1003"), t[i].column, 1);
        for (const QString &n : t[i].names) EXPECT_TRUE(CheckUserRight(QStringLiteral("1003"), n)) << qPrintable(n);
        // The remainder leads the last row back to the first: with 47 rows, i = 46 gives (46 + 1)
        // % 47 = 0. So each row has a neighbour whose name must be refused.
        const RightDef &other = t[(i + 1) % t.size()];
        EXPECT_FALSE(CheckUserRight(QStringLiteral("1003"), other.names.last())) << qPrintable(other.names.last());
    }
}

TEST_F(Login, RightsPassSilentlyAndRefusalsQuoteTheCallersWord) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("zs"), 1);
    AddUser(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("ls"), 0);
    for (const RightDef &r : RightsTable()) {
        for (const QString &n : r.names) {
            {
                // The block ends this script before the next one starts. Each log then holds the
                // messages of one check, and the comparison with exactly one text further down
                // stays meaningful.
                ModalScript script;
                EXPECT_TRUE(CheckUserRight(QStringLiteral("1001"), n)) << qPrintable(n);
                EXPECT_TRUE(script.Texts().isEmpty()) << qPrintable(n);
            }
            ModalScript script;
            EXPECT_FALSE(CheckUserRight(QStringLiteral("1002"), n)) << qPrintable(n);
            // These two words ask whether something is to be hidden from the user. "No" is an
            // ordinary answer there, so the check returns false without a message. The test goes
            // by the word, not by the row: another name of the same row does bring the message.
            if (n == kHidePurchasePrice || n == kHideSalesReports) {
                EXPECT_TRUE(script.Texts().isEmpty()) << qPrintable(n);
            } else {
                // The message is built around the word the caller passed, not around a fixed
                // caption of the right, so two names of one right give two different texts.
                EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("抱歉！您没有") + n + QStringLiteral("操作的权限。")});
                ASSERT_EQ(script.Shown().size(), 1);
                // the program's own message box, with its title and button
                EXPECT_EQ(script.Shown()[0].className, QStringLiteral("TMsgBox1"));
                // The box has been answered by now, but its labels still hold what was last shown
                // and can be read afterwards.
                EXPECT_EQ(MsgBox1->titleLabel->text(), QStringLiteral("·没有操作权限"));
                EXPECT_EQ(MsgBox1->firstButton->text(), QStringLiteral("好的"));
                EXPECT_EQ(MsgBox1->kindLabel->text(), QStringLiteral("信息"));
            }
        }
    }
    ModalScript script;
    EXPECT_FALSE(CheckUserRight(QStringLiteral("1002"), QStringLiteral("结账")));
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("抱歉！您没有结账操作的权限。")});
    // This word belongs to a known right but is not one of the two silent ones, so its refusal is
    // announced. last() is used because the script already holds the message of the check before.
    EXPECT_FALSE(CheckUserRight(QStringLiteral("1002"), QStringLiteral("隐藏进货价")));
    EXPECT_EQ(script.Texts().last(), QStringLiteral("抱歉！您没有隐藏进货价操作的权限。"));
}

TEST_F(Login, RightWithoutValueIsRefused) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("zs"), 1);
    // All other rights of this user are 1, so what is refused below is refused because of the null
    // alone. Null counts as "not granted" for a right and as "not prohibited" for a prohibition.
    SetRight(QStringLiteral("1001"), QStringLiteral("sgq"), QVariant());
    SetRight(QStringLiteral("1001"), QStringLiteral("bjzjhj"), QVariant());
    ModalScript script;
    EXPECT_FALSE(CheckUserRight(QStringLiteral("1001"), QStringLiteral("沽清")));
    EXPECT_FALSE(CheckUserRight(QStringLiteral("1001"), kHidePurchasePrice));
    // A single text for two checks: the ordinary right is refused aloud, the prohibition answers
    // false in silence.
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("抱歉！您没有沽清操作的权限。")});
}

TEST_F(Login, UnknownOperationAndUnknownUser) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("zs"), 1);
    // The caller's word goes into the message untouched: a leading blank stays visible, and an
    // empty word leaves the sentence without one. With both user and word unknown, the message is
    // about the user, since that check comes first.
    struct Case { QString user; QString op; QString message; };
    const Case cases[] = {
        {QStringLiteral("1001"), QStringLiteral("收银结账"), QStringLiteral("无法识别收银结账是什么操作！")},
        {QStringLiteral("1001"), QStringLiteral(" 结账"), QStringLiteral("无法识别 结账是什么操作！")},
        {QStringLiteral("1001"), QString(), QStringLiteral("无法识别是什么操作！")},
        {QStringLiteral("9999"), QStringLiteral("结账"), kNoUser},
        {QStringLiteral("9999"), QStringLiteral("收银结账"), kNoUser},  // the user is looked at first
        {QString(), QStringLiteral("结账"), kNoUser},
        {QStringLiteral("1001' or '1'='1"), QStringLiteral("结账"), kNoUser},
    };
    for (const Case &c : cases) {
        ModalScript script;
        // The number containing quotes has to be looked up as a plain value. If it became part of
        // the statement, its condition would match existing rows and the answer would no longer be
        // "no such user".
        EXPECT_FALSE(CheckUserRight(c.user, c.op)) << qPrintable(c.user + c.op);
        EXPECT_EQ(script.Texts(), QStringList{c.message});
        EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
    }
    // the number is found by its trimmed value
    ModalScript script;
    EXPECT_TRUE(CheckUserRight(QStringLiteral(" 1001 "), QStringLiteral("结账")));
    EXPECT_TRUE(script.Texts().isEmpty());
}

TEST_F(Login, ReservedNumbersPassOnlyWhenConfigured) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("zs"), 1);
    {
        ModalScript script;
        // Without a superuser.ini the reserved numbers are ordinary numbers, and no row carries
        // them.
        EXPECT_FALSE(CheckUserRight(QStringLiteral("888"), QStringLiteral("结账")));
        EXPECT_EQ(script.Texts(), QStringList{kNoUser});
    }
    ConfigureSuperUser();
    {
        ModalScript script;
        // without any look at the database
        dm->conn->Close();
        // With the connection closed, an answer that needed a query could not come out right. Even
        // a word that is no right at all passes, so for these numbers the word is not checked
        // either.
        for (const QString &no : {QStringLiteral("888"), QStringLiteral("6666")})
            for (const QString &op : {QStringLiteral("结账"), kHidePurchasePrice, kHideSalesReports,
                                      QStringLiteral("收银结账")})
                EXPECT_TRUE(CheckUserRight(no, op)) << qPrintable(no + op);
        EXPECT_TRUE(script.Texts().isEmpty());
        // Opened again for the check below, which does look in the user table.
        dm->conn->Open();
    }
    ModalScript script;
    // Reserved numbers are compared untrimmed, unlike those of ordinary users. "888 " is therefore
    // not recognised, goes to the user table and finds no row there.
    EXPECT_FALSE(CheckUserRight(QStringLiteral("888 "), QStringLiteral("结账")));
    EXPECT_EQ(script.Texts(), QStringList{kNoUser});
}

// ---------------------------------------------------------------- login

TEST_F(Login, SeededAdministratorLogsIn) {
    // A different user to start from, so that the comparison after the login shows all three
    // values were replaced.
    SetSession(QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员"));
    ModalScript script;
    // The steps are answered in the order they are queued, one for each modal window. This one
    // runs in the login window; its click opens the new-password window, which takes the second
    // step before click() returns.
    script.Then([](QDialog *) {
        QTest::keyClicks(dl->userEdit, QStringLiteral("0000"));
        QTest::keyClicks(dl->passwordEdit, QString::fromLatin1(kDefaultPassword));
        dl->loginButton->click();
        return 0;
    });
    // the seeded password is the default one: a new one comes first
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<TNewPassword *>(d);
        // EXPECT_NE only records the failure and runs on, so the null test after it is needed
        // before w is used.
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        QTest::keyClicks(w->newEdit, QStringLiteral("k3y9"));
        QTest::keyClicks(w->confirmEdit, QStringLiteral("k3y9"));
        w->saveButton->click();
        return int(QDialog::Accepted);
    });
    // The first step returned 0, which is QDialog::Rejected. The Accepted expected here has to
    // come from the login that went through, not from the script.
    EXPECT_EQ(dl->ShowModal(), QDialog::Accepted);
    // the login window, the new password, then its message
    EXPECT_EQ(Messages(script), QStringList{QStringLiteral("修改成功，请牢记您的新密码！")});
    EXPECT_EQ(User(), (QStringList{QStringLiteral("0000"), QStringLiteral("管理员"), QStringLiteral("总经理")}));
    EXPECT_FALSE(dl->isVisible());
    // the administrator has every right but the two prohibitions
    EXPECT_TRUE(CheckUserRight(::Session().UserNo, QStringLiteral("系统设置")));
    EXPECT_FALSE(CheckUserRight(::Session().UserNo, kHidePurchasePrice));
}

TEST_F(Login, RefusedAttemptsSayWhyAndKeepTheUser) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    SetSession(QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员"));
    // focus is the edit that must have the keyboard after the refusal, and passwordAfter is what
    // must still stand in the password edit. Only a wrong password is emptied; with a missing
    // entry or an unknown number the typed password stays, so the cashier corrects just the other
    // box.
    struct Case { QString no; QString password; QString message; QLineEdit *focus; QString passwordAfter; };
    const Case cases[] = {
        {QString(), QString(), kTypeNumber, dl->userEdit, QString()},
        {QStringLiteral("   "), QStringLiteral("abc1"), kTypeNumber, dl->userEdit, QStringLiteral("abc1")},
        {QStringLiteral("1001"), QString(), kTypePassword, dl->passwordEdit, QString()},
        {QStringLiteral("1001"), QStringLiteral("  "), kTypePassword, dl->passwordEdit, QStringLiteral("  ")},
        {QStringLiteral("9999"), QStringLiteral("abc1"), kNoUser, dl->userEdit, QStringLiteral("abc1")},
        {QStringLiteral("100123"), QStringLiteral("abc1"), kNoUser, dl->userEdit, QStringLiteral("abc1")},  // longer than any number
        {QStringLiteral("1001"), QStringLiteral("abc2"), kWrongPassword, dl->passwordEdit, QString()},
        {QStringLiteral("1001"), QStringLiteral("' or ''='"), kWrongPassword, dl->passwordEdit, QString()},
        {QStringLiteral("0000"), QStringLiteral("abc1"), kWrongPassword, dl->passwordEdit, QString()},  // another's password
    };
    Open(dl.get());
    for (const Case &c : cases) {
        ModalScript script;
        // setText does not pass through the key filters, which is how blanks and quotes get into
        // the edits here although they cannot be typed.
        dl->userEdit->setText(c.no);
        dl->passwordEdit->setText(c.password);
        dl->loginButton->click();
        EXPECT_EQ(script.Texts(), QStringList{c.message}) << qPrintable(c.no + "/" + c.password);
        EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
        // Each refusal puts the focus where the correction is due: the number for a missing or
        // unknown user, the password otherwise.
        EXPECT_EQ(dl->focusWidget(), c.focus) << qPrintable(c.message);
        EXPECT_EQ(dl->passwordEdit->text(), c.passwordAfter);
        EXPECT_TRUE(dl->isVisible());
        // Compared after each case, so a refusal that changed the user halfway is found at the
        // case that did it.
        EXPECT_EQ(User(), (QStringList{QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员")}));
    }
    // spaces around both entries are ignored
    ModalScript script;
    dl->userEdit->setText(QStringLiteral(" 1001 "));
    dl->passwordEdit->setText(QStringLiteral(" abc1 "));
    dl->loginButton->click();
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_FALSE(dl->isVisible());
    EXPECT_EQ(User(), (QStringList{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员")}));
}

TEST_F(Login, SuperUserLogsInOnlyWhenConfigured) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    Open(dl.get());
    // Shows the window first, because an attempt that succeeded before has closed it. The texts
    // are handed back by value, as the script ends with the call.
    auto attempt = [&](const QString &no, const QString &password) {
        ModalScript script;
        dl->show();
        dl->userEdit->setText(no);
        dl->passwordEdit->setText(password);
        dl->loginButton->click();
        return script.Texts();
    };
    SetSession(QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员"));
    // Before anything is configured the reserved numbers are simply unknown, whichever password is
    // typed.
    EXPECT_EQ(attempt(QStringLiteral("888"), QStringLiteral("qolvek")), QStringList{kNoUser});
    EXPECT_EQ(attempt(QStringLiteral("6666"), QStringLiteral("2468")), QStringList{kNoUser});

    ConfigureSuperUser();
    // Three passwords with two numbers make six logins: any of the passwords goes with either
    // number. The session is put back before each one, so the result cannot come from the round
    // before.
    for (const QString &password : {QStringLiteral("qolvek"), QStringLiteral("tundra"), QStringLiteral("2468")}) {
        for (const QString &no : {QStringLiteral("888"), QStringLiteral("6666")}) {
            SetSession(QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员"));
            EXPECT_TRUE(attempt(no, password).isEmpty()) << qPrintable(no + password);
            EXPECT_FALSE(dl->isVisible());
            EXPECT_EQ(User(), (QStringList{no, QStringLiteral("超级用户"), QStringLiteral("总经理")}));
        }
    }
    // the master code is no password; a wrong password looks the number up
    SetSession(QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员"));
    // The three refusals differ on purpose. A reserved number with a wrong password falls through
    // to the user table and finds no row, so it reads as an unknown user. An ordinary user typing
    // a super-user password is found and gets the wrong-password message.
    EXPECT_EQ(attempt(QStringLiteral("888"), QStringLiteral("m4ster")), QStringList{kNoUser});
    EXPECT_EQ(attempt(QStringLiteral("888"), QStringLiteral("abc1")), QStringList{kNoUser});
    EXPECT_EQ(attempt(QStringLiteral("1001"), QStringLiteral("qolvek")), QStringList{kWrongPassword});
    EXPECT_EQ(::Session().UserNo, QStringLiteral("0001"));
    // a user row under a reserved number still logs in with its own password
    AddUser(QStringLiteral("888"), QStringLiteral("赵六"), QStringLiteral("zl"));
    // The first way in fails, as this is not a configured password, and the row found next
    // decides. Name and role then come from the row and not from the super user.
    EXPECT_TRUE(attempt(QStringLiteral("888"), QStringLiteral("zl")).isEmpty());
    EXPECT_EQ(User(), (QStringList{QStringLiteral("888"), QStringLiteral("赵六"), QStringLiteral("收银员")}));
}

TEST_F(Login, KeyFiltersAndKeypad) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    Open(dl.get());
    // Sent as key presses, so the filter sees each one: of 1 a 0 B - 0 blank 1 and the dot, only
    // 1, 0, 0, 1 arrive.
    QTest::keyClicks(dl->userEdit, QStringLiteral("1a0B-0 1."));
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("1001"));
    dl->passwordEdit->setFocus();
    // The password takes digits and small letters. B, the blank, Z and the star are dropped, which
    // leaves "ac1".
    QTest::keyClicks(dl->passwordEdit, QStringLiteral("aBc1 Z*"));
    EXPECT_EQ(dl->passwordEdit->text(), QStringLiteral("ac1"));
    QTest::keyClick(dl->passwordEdit, Qt::Key_Backspace);
    EXPECT_EQ(dl->passwordEdit->text(), QStringLiteral("ac"));
    // pasting would go round the filters: nothing arrives
    QGuiApplication::clipboard()->setText(QStringLiteral("ABC 9"));
    QTest::keyClick(dl->passwordEdit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(dl->userEdit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dl->passwordEdit->text(), QStringLiteral("ac"));
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("1001"));
    EXPECT_EQ(dl->passwordEdit->contextMenuPolicy(), Qt::NoContextMenu);
    dl->passwordEdit->setFocus();

    // the keypad types into the edit that last had the focus
    dl->passwordEdit->clear();
    dl->key7->click();
    dl->key0->click();
    EXPECT_EQ(dl->passwordEdit->text(), QStringLiteral("70"));
    dl->backspaceKey->click();
    EXPECT_EQ(dl->passwordEdit->text(), QStringLiteral("7"));
    // Moving the focus also moves the keypad: the next key lands in the number although the
    // password was being typed. KeypadTarget is checked after the key presses to show that a click
    // on the keypad does not take the target away.
    dl->userEdit->setFocus();
    dl->key9->click();
    // A fifth character is accepted here, whereas the number edit of the authorisation window
    // stops at four.
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("10019"));
    dl->backspaceKey->click();
    EXPECT_EQ(dl->KeypadTarget, dl->userEdit);
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("1001"));

    // Enter in either edit logs in
    dl->passwordEdit->setText(QStringLiteral("abc1"));
    ModalScript script;
    // Enter is pressed in the number edit although the password was filled in last, so this covers
    // the edit that is less likely to be used for it.
    QTest::keyClick(dl->userEdit, Qt::Key_Return);
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_FALSE(dl->isVisible());
    EXPECT_EQ(::Session().UserNo, QStringLiteral("1001"));

    // each showing starts empty with the number edit as keypad target
    Open(dl.get());
    EXPECT_TRUE(dl->userEdit->text().isEmpty());
    EXPECT_TRUE(dl->passwordEdit->text().isEmpty());
    EXPECT_EQ(dl->KeypadTarget, dl->userEdit);
    // A key pressed straight after showing, without a click into an edit first, must go to the
    // number.
    dl->key3->click();
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("3"));
}

TEST_F(Login, UserList) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    AddUser(QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("x"));
    AddUser(QStringLiteral("1003"), QStringLiteral("李四"), QStringLiteral("y"));
    Open(dl.get());
    QStringList items;
    for (int i = 0; i < dl->userList->count(); ++i) items << dl->userList->itemText(i);
    // The seeded administrator comes first. Two users of the same name give two entries that look
    // alike, and the list is not reduced to one.
    EXPECT_EQ(items, (QStringList{QStringLiteral("管理员"), QStringLiteral("张三"), QStringLiteral("李四"),
                                  QStringLiteral("李四")}));
    EXPECT_FALSE(dl->userList->isVisible());

    // A number begun by hand must not survive the change to the list, or it could be taken for the
    // number of the name chosen there.
    dl->userEdit->setText(QStringLiteral("12"));
    dl->chooseUserButton->click();
    EXPECT_TRUE(dl->userList->isVisible());
    EXPECT_EQ(dl->chooseUserButton->text(), QStringLiteral("输入"));
    EXPECT_TRUE(dl->userEdit->text().isEmpty());

    // The list opens inside the login window, under the box, and a name
    // clicked there is chosen.
    auto *list = dl->findChild<QListView *>(QStringLiteral("userListPopup"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->window(), dl);
    EXPECT_EQ(list->model()->rowCount(), 4);
    EXPECT_GT(list->y(), dl->userList->geometry().bottom());
    EXPECT_LE(list->geometry().bottom(), dl->height());
    {
        ModalScript script;
        // Row 1 is the second entry. The click goes to the viewport because that is the widget
        // which receives the mouse in an item view, and visualRect is given in its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        EXPECT_TRUE(script.Texts().isEmpty());
    }
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(dl->userList->currentText(), QStringLiteral("张三"));
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("1001"));

    // QComboBox emits activated only for a choice made by the user, so after setCurrentIndex the
    // signal is sent by hand to stand for a tap.
    auto choose = [&](int index) {
        ModalScript script;
        dl->userList->setCurrentIndex(index);
        emit dl->userList->activated(index);
        return script.Texts();
    };
    EXPECT_TRUE(choose(1).isEmpty());
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("1001"));
    EXPECT_EQ(dl->focusWidget(), dl->passwordEdit);
    EXPECT_TRUE(dl->userList->isVisible());

    // Index 2 is a name held by two users, 1002 and 1003. The name cannot tell them apart, so the
    // window asks for the number and goes back to typing it.
    EXPECT_EQ(choose(2), QStringList{QStringLiteral("多于1个同名用户，请使用用户编号登录。")});
    EXPECT_FALSE(dl->userList->isVisible());

    // a name whose row went away leaves the number empty
    dl->chooseUserButton->click();
    // The list still shows the name, as it was filled when the window opened. The number is looked
    // up only at the choice, and finds nothing now.
    Exec(QStringLiteral("delete from kcuser where bh='1001'"));
    EXPECT_TRUE(choose(1).isEmpty());
    EXPECT_TRUE(dl->userEdit->text().isEmpty());
    dl->passwordEdit->setText(QStringLiteral("abc1"));
    ModalScript script;
    dl->loginButton->click();
    // The number is empty after the failed look-up, so the login asks for it instead of trying an
    // earlier number with the password typed.
    EXPECT_EQ(script.Texts(), QStringList{kTypeNumber});

    // The same button switches back: the list goes, the caption changes again and the number edit
    // gets the focus.
    dl->chooseUserButton->click();
    EXPECT_FALSE(dl->userList->isVisible());
    EXPECT_EQ(dl->chooseUserButton->text(), QStringLiteral("选择"));
    EXPECT_EQ(dl->focusWidget(), dl->userEdit);
}

TEST_F(Login, ForgottenPasswordHintNamesNoPassword) {
    Open(dl.get());
    ModalScript script;
    dl->forgotButton->click();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("如忘记密码可以联系系统管理员重置；\r\n"
                                                         "如忘记系统管理员密码请联系本系统客服重置。")});
    // Guards the wording: anybody standing at the login can read this hint, so the default
    // password must not appear in it.
    EXPECT_FALSE(script.Texts().first().contains(QString::fromLatin1(kDefaultPassword)));
    EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
}

TEST_F(Login, TheDefaultPasswordIsReplacedBeforeAnythingElse) {
    AddUser(QStringLiteral("1002"), QStringLiteral("李四"), QString::fromLatin1(kDefaultPassword));  // new or reset
    AddUser(QStringLiteral("1003"), QStringLiteral("王五"), QStringLiteral("w5pass"));
    SetSession(QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员"));
    const QStringList before = User();
    Open(dl.get());
    auto login = [](const QString &no, const QString &pw) {
        dl->userEdit->setText(no);
        dl->passwordEdit->setText(pw);
        dl->loginButton->click();
    };
    auto fill = [](TNewPassword *w, const QString &a, const QString &b) {
        w->newEdit->setText(a);
        w->confirmEdit->setText(b);
        w->saveButton->click();
    };
    // One script serves the whole test and its log keeps growing. The steps are queued just before
    // the login that opens the window they answer.
    ModalScript script;
    // left without a new password: nobody is logged in
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<TNewPassword *>(d);
        EXPECT_NE(w, nullptr);
        if (w) w->cancelButton->click();
        return int(QDialog::Rejected);
    });
    login(QStringLiteral("1002"), QString::fromLatin1(kDefaultPassword));
    EXPECT_EQ(User(), before);
    EXPECT_TRUE(dl->passwordEdit->text().isEmpty());
    // Still MustChange: leaving the window stored nothing, so the same password leads to the same
    // window at the next login.
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1002"), QString::fromLatin1(kDefaultPassword)),
              password::Result::MustChange);
    // two different entries, the default again, then a good one
    script.Then([&fill](QDialog *d) {
        auto *w = qobject_cast<TNewPassword *>(d);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        // Four tries give the four messages compared below, in this order: nothing entered, two
        // different entries, the default password again, and the one that is saved. The window
        // stays open after a refusal, so they all happen in one step.
        fill(w, QString(), QString());
        fill(w, QStringLiteral("abc1"), QStringLiteral("abc2"));
        fill(w, QString::fromLatin1(kDefaultPassword), QString::fromLatin1(kDefaultPassword));
        EXPECT_FALSE(w->Saved);
        fill(w, QStringLiteral("ls2026"), QStringLiteral("ls2026"));
        EXPECT_TRUE(w->Saved);
        return int(QDialog::Accepted);
    });
    login(QStringLiteral("1002"), QString::fromLatin1(kDefaultPassword));
    EXPECT_EQ(Messages(script), (QStringList{QStringLiteral("请输入新密码。"), QStringLiteral("您两次输入的新密码不相同，请重新输入。"),
                                           QStringLiteral("新密码不能是系统默认密码，请重新输入。"),
                                           QStringLiteral("修改成功，请牢记您的新密码！")}));
    EXPECT_EQ(User(), (QStringList{QStringLiteral("1002"), QStringLiteral("李四"), QStringLiteral("收银员")}));
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1002"), QStringLiteral("ls2026")), password::Result::Ok);
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1002"), QString::fromLatin1(kDefaultPassword)),
              password::Result::WrongPassword);
    // a user with a password of their own is not asked
    Open(dl.get());
    // The log also has an entry for each window answered, with an empty text. An unchanged size
    // therefore rules out the new-password window as well as a message.
    const int shown = script.Texts().size();
    login(QStringLiteral("1003"), QStringLiteral("w5pass"));
    EXPECT_EQ(script.Texts().size(), shown);
    EXPECT_EQ(User().first(), QStringLiteral("1003"));
}

// A password takes digits and a-z, so the new password's keypad has both: a
// password of letters and digits is typed, corrected and saved on the keys
// alone, and the window with its keyboard fits a 1024 x 768 screen.
TEST_F(Login, TheNewPasswordKeypadTypesLettersAndDigits) {
    AddUser(QStringLiteral("1002"), QStringLiteral("李四"), QString::fromLatin1(kDefaultPassword));
    TNewPassword w(QStringLiteral("1002"), QStringLiteral("李四"));
    w.show();
    w.FormShow();
    // Finds the key by its object name, for example digit7Button for 7 and letterqButton for q,
    // and clicks it. The ASSERT leaves only this lambda, so the text of the edit is checked after
    // each use.
    const auto tap = [&w](const QString &keys) {
        for (const QChar c : keys) {
            const QString name =
                c.isDigit() ? QStringLiteral("digit%1Button").arg(c) : QStringLiteral("letter%1Button").arg(c);
            auto *b = w.findChild<QPushButton *>(name);
            ASSERT_NE(b, nullptr) << qPrintable(name);
            EXPECT_EQ(b->text(), QString(c));
            b->click();
        }
    };
    QStringList letters;
    // A missing letter is left out of the joined string, which then no longer equals the 26
    // letters. So this finds a key that is absent or wrongly labelled, even one the password below
    // does not use.
    for (char c = 'a'; c <= 'z'; ++c)
        if (auto *b = w.findChild<QPushButton *>(QStringLiteral("letter%1Button").arg(QLatin1Char(c))))
            letters << b->text();
    EXPECT_EQ(letters.join(QString()), QStringLiteral("abcdefghijklmnopqrstuvwxyz"));
    // The last letter is a slip put in on purpose; the backspace key has to remove just that one.
    tap(QStringLiteral("qx2027z"));
    w.findChild<QPushButton *>(QStringLiteral("backspaceButton"))->click();
    EXPECT_EQ(w.newEdit->text(), QStringLiteral("qx2027"));
    // the keys type into the box the cashier last tapped
    w.KeypadTarget = w.confirmEdit;
    tap(QStringLiteral("qx2027"));
    EXPECT_EQ(w.confirmEdit->text(), QStringLiteral("qx2027"));
    EXPECT_LE(w.width(), 1024);
    EXPECT_LE(w.height(), 768);
    ModalScript script;
    w.saveButton->click();
    EXPECT_TRUE(w.Saved);
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1002"), QStringLiteral("qx2027")), password::Result::Ok);
}

TEST_F(Login, ClosesOnlyByLoginOrCancel) {
    Open(dl.get());
    // Sent to the edit and then to the window itself, since the key can arrive at either depending
    // on the focus. Neither these nor Escape may close the login, as the till would then stand
    // open with nobody logged in.
    QTest::keyClick(dl->userEdit, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(dl->userEdit, Qt::Key_Escape);
    QTest::keyClick(dl, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(dl->isVisible());
    EXPECT_FALSE(app::Terminated());
    dl->cancelKey->click();
    EXPECT_FALSE(dl->isVisible());
    // Cancelling both closes the window and asks the program to end, with exit code 0. TearDown
    // takes the request back.
    EXPECT_TRUE(app::Terminated());
    EXPECT_EQ(app::ExitCode(), 0) << "leaving at the login is no failure";
}

// ---------------------------------------------------------------- lock screen

TEST_F(Login, LockScreenOpensOnlyForTheUsersPassword) {
    // Users 1001 and 1002 share a name but not a password. That the second one's password is
    // refused shows that the lock goes by the user number and not by the name on the screen.
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    AddUser(QStringLiteral("1002"), QStringLiteral("张三"), QStringLiteral("xyz9"));
    AddUser(QStringLiteral("1003"), QStringLiteral("李四"), QStringLiteral("lisi"));
    SetSession(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员"));
    struct Case { QString typed; bool unlocks; QString message; };
    const Case cases[] = {
        {QString(), false, kTypePassword},
        {QStringLiteral("   "), false, kTypePassword},
        {QStringLiteral("lisi"), false, kWrongPassword},
        {QStringLiteral("m4ster"), false, kWrongPassword},  // no master code configured
        {QStringLiteral("qolvek"), false, kWrongPassword},
        {QStringLiteral("abc1"), true, QString()},
        {QStringLiteral("  abc1 "), true, QString()},
        {QStringLiteral("xyz9"), false, kWrongPassword},  // another user of the same name
    };
    for (const Case &c : cases) {
        // Needed in each round: a case that unlocked has hidden the window, and after a refusal it
        // is still up and only has to be active again.
        Open(lockM.get());
        EXPECT_EQ(lockM->userName->text(), QStringLiteral("张三"));
        ModalScript script;
        lockM->passwordEdit->setText(c.typed);
        lockM->unlockButton->click();
        EXPECT_EQ(lockM->isVisible(), !c.unlocks) << qPrintable(c.typed);
        EXPECT_EQ(script.Texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message}) << qPrintable(c.typed);
        if (!c.unlocks) {
            // A wrong password is emptied for the next try; an entry of blanks may stay, since it
            // was only reported as missing.
            EXPECT_TRUE(lockM->passwordEdit->text().isEmpty() || c.message == kTypePassword);
            EXPECT_EQ(lockM->focusWidget(), lockM->passwordEdit);
        }
    }
    // Unlocking passes through the same password check as a login but must leave the session
    // alone.
    EXPECT_EQ(User(), (QStringList{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员")}));
}

// ---------------------------------------------------------------- stored passwords

TEST(Password, HashedSaltedAndFitTheColumn) {
    const QString a = password::Hash(QStringLiteral("abc1"));
    const QString b = password::Hash(QStringLiteral("abc1"));
    // The same password hashed twice gives two texts, so a hash cannot be compared with another
    // one; Verify has to be used, and the two checks below show it accepts both.
    EXPECT_NE(a, b);  // salted
    EXPECT_TRUE(a.startsWith(QStringLiteral("$p1$")));
    EXPECT_LE(a.size(), 50);  // kcuser.password is varchar(50)
    EXPECT_FALSE(a.contains(QStringLiteral("abc1")));
    EXPECT_TRUE(password::IsHashed(a));
    EXPECT_TRUE(password::Verify(a, QStringLiteral("abc1")));
    EXPECT_TRUE(password::Verify(b, QStringLiteral("abc1")));
    EXPECT_FALSE(password::Verify(a, QStringLiteral("abc2")));
    // Typing the stored text itself must not work, although plain rows are compared directly. The
    // form of the stored value decides which way is taken.
    EXPECT_FALSE(password::Verify(a, a));  // the stored text is no password
    // rows from before hashing
    EXPECT_FALSE(password::IsHashed(QStringLiteral("abc1")));
    EXPECT_TRUE(password::Verify(QStringLiteral("abc1"), QStringLiteral("abc1")));
    EXPECT_FALSE(password::Verify(QStringLiteral("abc1"), QStringLiteral("abc")));
    // A row without a password must not be opened by an empty entry, even though the two texts are
    // equal.
    EXPECT_FALSE(password::Verify(QString(), QString()));
    // The prefix alone is not enough: a text that only begins like a hash is treated as plain, so
    // such a password from before hashing keeps working.
    EXPECT_FALSE(password::IsHashed(QStringLiteral("$p1$short$x")));
}

TEST_F(Login, PlainRowsLogInOnceAndAreStoredHashed) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    // Reads the row anew at each call, so the same lambda shows it before and after a conversion.
    auto stored = [&] { return Scalar(QStringLiteral("select password from kcuser where bh='1001'")); };
    // a wrong password leaves the plain row as it is
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1001"), QStringLiteral("abc2")),
              password::Result::WrongPassword);
    // A conversion at this point would replace the user's password with a mistyped one, so only a
    // correct one may rewrite the row.
    EXPECT_EQ(stored(), QStringLiteral("abc1"));
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("9999"), QStringLiteral("abc1")),
              password::Result::NoSuchUser);
    // the login window converts at the first good login
    Open(dl.get());
    {
        ModalScript script;
        dl->userEdit->setText(QStringLiteral("1001"));
        dl->passwordEdit->setText(QStringLiteral("abc1"));
        dl->loginButton->click();
        EXPECT_TRUE(script.Texts().isEmpty());
    }
    EXPECT_FALSE(dl->isVisible());
    const QString hashed = stored();
    EXPECT_TRUE(password::IsHashed(hashed)) << qPrintable(hashed);
    // and the hashed row serves the second login, the lock screen and a change of password
    SetSession(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员"));
    Open(lockM.get());
    {
        ModalScript script;
        lockM->passwordEdit->setText(QStringLiteral("abc1"));
        lockM->unlockButton->click();
        EXPECT_TRUE(script.Texts().isEmpty());
        EXPECT_FALSE(lockM->isVisible());
    }
    // A rewrite would show, because the salt makes each new hash different even for the same
    // password.
    EXPECT_EQ(stored(), hashed);  // hashed rows are not rewritten
    // A second connection sees only what has been committed, so the converted password holds for
    // other tills on this database too.
    EXPECT_EQ(password::CheckUser(SecondConnection(), QStringLiteral("1001"), QStringLiteral("abc1")),
              password::Result::Ok);
    EXPECT_TRUE(password::SetUserPassword(dm->conn, QStringLiteral("1001"), QStringLiteral("new7")));
    // No row was changed for this number, and the caller is told so instead of taking it for a
    // success.
    EXPECT_FALSE(password::SetUserPassword(dm->conn, QStringLiteral("9999"), QStringLiteral("new7")));
    EXPECT_TRUE(password::IsHashed(stored()));
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1001"), QStringLiteral("abc1")),
              password::Result::WrongPassword);
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1001"), QStringLiteral("new7")), password::Result::Ok);
}

// Three wrong answers in a row cost nothing; from the fourth the answer waits
// 1, 2, 4 ... seconds, whichever user number is tried; a good login starts again.
TEST_F(Login, WrongPasswordsInARowSlowTheAnswersDown) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    Open(dl.get());
    // Measures by qclock and not by the system's time. The comparison below is exact to the
    // millisecond, so it holds only if this clock moves by the pause and by nothing else.
    auto attempt = [&](const QString &no, const QString &pw) {
        ModalScript script;
        const QDateTime before = qclock::Now();
        dl->userEdit->setText(no);
        dl->passwordEdit->setText(pw);
        dl->loginButton->click();
        return before.msecsTo(qclock::Now());
    };
    const qint64 waits[] = {0, 0, 0, 1000, 2000, 4000};
    // Odd rounds try an existing user and even ones a number without a row, so the doubling shows
    // one count for both. The fourth refusal, i = 3, is the first that waits.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(attempt(i % 2 ? QStringLiteral("1001") : QStringLiteral("4321"), QStringLiteral("nope")), waits[i])
            << i;
    // The wait belongs to a refusal and not to the next attempt: even after six wrong answers the
    // right password is answered at once.
    EXPECT_EQ(attempt(QStringLiteral("1001"), QStringLiteral("abc1")), 0);
    EXPECT_FALSE(dl->isVisible());
    EXPECT_EQ(password::FailuresInARow(), 0);
    for (int i = 0; i < 12; ++i) password::NoteFailure();
    // Doubling from the fourth failure gives 1, 2, 4, 8 and 16 seconds at the eighth. The twelfth
    // would come to 256 seconds, and the limit holds it at 16.
    EXPECT_EQ(password::PauseMs(), 16000);  // at most
    password::NoteSuccess();
}

TEST_F(Login, LockScreenMasterCodeAndSuperUser) {
    ConfigureSuperUser();
    SetSession(QStringLiteral("888"), QStringLiteral("超级用户"), QStringLiteral("总经理"));
    // The super user's login passwords do not open the lock screen, not even when the super user
    // is the one who locked it. That number has no row with a password either, so only the master
    // code is left.
    for (const QString &typed : {QStringLiteral("qolvek"), QStringLiteral("2468"), QStringLiteral("abc1")}) {
        Open(lockM.get());
        ModalScript script;
        lockM->passwordEdit->setText(typed);
        lockM->unlockButton->click();
        EXPECT_TRUE(lockM->isVisible()) << qPrintable(typed);
        EXPECT_EQ(script.Texts(), QStringList{kWrongPassword});
    }
    ModalScript script;
    // The capital S is dropped by the key filter, so typing leaves "m4ter". The code itself is put
    // in with setText afterwards.
    QTest::keyClicks(lockM->passwordEdit, QStringLiteral("m4Ster"));
    EXPECT_EQ(lockM->passwordEdit->text(), QStringLiteral("m4ter"));
    lockM->passwordEdit->setText(QStringLiteral("m4ster"));
    QTest::keyClick(lockM->passwordEdit, Qt::Key_Return);
    EXPECT_FALSE(lockM->isVisible());
    EXPECT_TRUE(script.Texts().isEmpty());
}

TEST_F(Login, LockScreenSwallowsAltF4) {
    Open(lockM.get());
    QTest::keyClick(lockM->passwordEdit, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(lockM->passwordEdit, Qt::Key_Escape);
    EXPECT_TRUE(lockM->isVisible());
    EXPECT_TRUE(lockM->passwordEdit->text().isEmpty());
}

// ---------------------------------------------------------------- authorisation window

// A refused password is typed again: its box emptied and focused, so the
// next key on the window's keyboard lands there, and the user number stays.
// A missing entry is asked for where it is missing.
TEST_F(Login, AuthorisationConfirmsWithoutChangingTheUser) {
    // User 0001 stays logged in throughout, while others prove themselves in this window; the
    // session is compared at the end.
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    SetSession(QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员"));
    struct Case {
        QString no;
        QString password;
        QString message;
        QLineEdit *focus;
        QString passwordAfter;
    };
    // An unknown number gets the same answer as a wrong password here, and the focus goes to the
    // password. The login window instead says that the number does not exist.
    const Case cases[] = {
        {QString(), QStringLiteral("abc1"), kTypeNumber, dl2->userEdit, QStringLiteral("abc1")},
        {QStringLiteral("1001"), QStringLiteral(" "), kTypePassword, dl2->passwordEdit, QStringLiteral(" ")},
        {QStringLiteral("9999"), QStringLiteral("abc1"), kWrongPassword, dl2->passwordEdit,
         QString()},  // no row: same answer
        {QStringLiteral("1001"), QStringLiteral("abc2"), kWrongPassword, dl2->passwordEdit, QString()},
        {QStringLiteral("888"), QStringLiteral("qolvek"), kWrongPassword, dl2->passwordEdit,
         QString()},  // nothing configured
    };
    Open(dl2.get());
    for (const Case &c : cases) {
        ModalScript script;
        dl2->userEdit->setText(c.no);
        dl2->passwordEdit->setText(c.password);
        // the number box had the keyboard last, as after typing the number
        QTest::mouseClick(dl2->userEdit, Qt::LeftButton);
        dl2->confirmButton->click();
        EXPECT_EQ(script.Texts(), QStringList{c.message}) << qPrintable(c.no);
        EXPECT_EQ(dl2->focusWidget(), c.focus) << qPrintable(c.no);
        EXPECT_EQ(dl2->passwordEdit->text(), c.passwordAfter) << qPrintable(c.no);
        EXPECT_EQ(dl2->userEdit->text(), c.no);
        EXPECT_TRUE(dl2->isVisible());
        EXPECT_FALSE(dl2->Confirmed);
    }
    // after the refusal the keys type the password again, not the number
    passwordkeys::Tap(dl2, QStringLiteral("abc1"));
    EXPECT_EQ(dl2->passwordEdit->text(), QStringLiteral("abc1"));
    EXPECT_EQ(dl2->userEdit->text(), QStringLiteral("888"));
    {
        ModalScript script;
        // Only the number is replaced. The password tapped above is still there and now fits, so
        // the same showing ends confirmed.
        dl2->userEdit->setText(QStringLiteral("1001"));
        QTest::mouseClick(dl2->confirmButton, Qt::LeftButton);
        EXPECT_TRUE(script.Texts().isEmpty()) << qPrintable(script.Texts().join(QLatin1Char('|')));
    }
    EXPECT_TRUE(dl2->Confirmed);
    Open(dl2.get());
    dl2->exitButton->click();
    EXPECT_FALSE(dl2->isVisible());
    // Confirmed was true from the showing before. A caller reads it after the window closes, so an
    // old yes must not outlast a showing that was left without confirming.
    EXPECT_FALSE(dl2->Confirmed);

    // Opens, confirms by Enter and returns the result. The two checks before typing show that each
    // showing starts without the last number and without the last confirmation.
    auto confirm = [&](const QString &no, const QString &password) {
        Open(dl2.get());
        EXPECT_TRUE(dl2->userEdit->text().isEmpty());
        EXPECT_FALSE(dl2->Confirmed);
        ModalScript script;
        dl2->userEdit->setText(no);
        dl2->passwordEdit->setText(password);
        QTest::keyClick(dl2->passwordEdit, Qt::Key_Return);
        EXPECT_TRUE(script.Texts().isEmpty());
        EXPECT_FALSE(dl2->isVisible());
        return dl2->Confirmed;
    };
    EXPECT_TRUE(confirm(QStringLiteral("1001"), QStringLiteral("abc1")));
    ConfigureSuperUser();
    EXPECT_TRUE(confirm(QStringLiteral("6666"), QStringLiteral("tundra")));
    // Two users have confirmed something by now, one of them the super user, and the session still
    // names the user from the start.
    EXPECT_EQ(User(), (QStringList{QStringLiteral("0001"), QStringLiteral("旧用户"), QStringLiteral("收银员")}));

    // "退出" after a confirmed showing and a refused attempt
    Open(dl2.get());
    dl2->userEdit->setText(QStringLiteral("1001"));
    dl2->passwordEdit->setText(QStringLiteral("nope"));
    {
        ModalScript script;
        dl2->confirmButton->click();
    }
    dl2->exitButton->click();
    EXPECT_FALSE(dl2->Confirmed);
}

TEST_F(Login, AuthorisationKeypadAndKeys) {
    Open(dl2.get());
    dl2->key1->click();
    dl2->key0->click();
    dl2->key0->click();
    dl2->key0->click();
    EXPECT_EQ(dl2->userEdit->text(), QStringLiteral("1000"));
    // The number is full at four characters, so a fifth key is ignored and does not push out or
    // replace a digit.
    dl2->key5->click();  // at most four characters
    EXPECT_EQ(dl2->userEdit->text(), QStringLiteral("1000"));
    dl2->backspaceKey->click();
    EXPECT_EQ(dl2->userEdit->text(), QStringLiteral("100"));
    dl2->passwordEdit->setFocus();
    dl2->key9->click();
    QTest::keyClicks(dl2->passwordEdit, QStringLiteral("aB"));
    EXPECT_EQ(dl2->passwordEdit->text(), QStringLiteral("9a"));
    // The filter goes with the edit and not with the window: the letter a was accepted in the
    // password just before, while x is refused in the number.
    QTest::keyClicks(dl2->userEdit, QStringLiteral("x"));
    EXPECT_EQ(dl2->userEdit->text(), QStringLiteral("100"));
    QTest::keyClick(dl2->passwordEdit, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(dl2->passwordEdit, Qt::Key_Escape);
    EXPECT_TRUE(dl2->isVisible());
}

// ---------------------------------------------------------------- passwords by touch

// A till without a keyboard: a user whose password holds letters logs in,
// unlocks the lock screen and authorises an operation on the keys of each
// window alone, and every window offers the keys of the new password's
// window in its layout (a password set there can be typed wherever one is
// asked). The user number takes no letter, whichever key is tapped.
TEST_F(Login, ALetterPasswordIsTypedOnTheKeysOfEveryWindowThatAsksForOne) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), password::Hash(QStringLiteral("k7m2x9")));
    SetSession(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员"));
    TNewPassword newPassword(QStringLiteral("1001"), QStringLiteral("张三"));
    const QStringList layout = passwordkeys::Rows(&newPassword);
    EXPECT_EQ(layout, (QStringList{QStringLiteral("1234567890"), QStringLiteral("qwertyuiop"),
                                   QStringLiteral("asdfghjkl"), QStringLiteral("清除zxcvbnm退格")}));
    // Key by key the same rows in each window. A letter missing from one of them would lock out a
    // user who has no keyboard and used that letter in a new password.
    for (QWidget *w : {static_cast<QWidget *>(dl), static_cast<QWidget *>(lockM), static_cast<QWidget *>(dl2)})
        EXPECT_EQ(passwordkeys::Rows(w), layout) << qPrintable(w->objectName());

    // the login: user number, then the password with a slip put right, and
    // a false start cleared whole with 清除
    Open(dl.get());
    ::Session().UserNo.clear();
    // q and w are real keys of this keyboard and are tapped while the number has the target. They
    // must be dropped, which leaves 1, 0, 0, 1.
    passwordkeys::Tap(dl, QStringLiteral("1q0w01"));
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("1001")) << "the user number takes digits only";
    QTest::mouseClick(dl->passwordEdit, Qt::LeftButton);
    passwordkeys::Tap(dl, QStringLiteral("x9q"));
    passwordkeys::TapClear(dl);
    EXPECT_EQ(dl->passwordEdit->text(), QString());
    EXPECT_EQ(dl->userEdit->text(), QStringLiteral("1001")) << "清除 empties the box it types into, no other";
    // \b stands for the backspace key: the second x is the slip, it is removed, and 9 completes
    // the password.
    passwordkeys::Tap(dl, QStringLiteral("k7m2xx\b9"));
    EXPECT_EQ(dl->passwordEdit->text(), QStringLiteral("k7m2x9"));
    {
        ModalScript script;
        QTest::mouseClick(dl->loginButton, Qt::LeftButton);
        EXPECT_TRUE(script.Texts().isEmpty()) << qPrintable(script.Texts().join(QLatin1Char('|')));
    }
    EXPECT_FALSE(dl->isVisible());
    EXPECT_EQ(User(), (QStringList{QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员")}));

    // the lock screen opens for it
    Open(lockM.get());
    // A wrong beginning cleared as a whole; if anything of it remained, the password tapped next
    // would be refused.
    passwordkeys::Tap(lockM, QStringLiteral("abc"));
    passwordkeys::TapClear(lockM);
    passwordkeys::Tap(lockM, QStringLiteral("k7m2x9"));
    {
        ModalScript script;
        QTest::mouseClick(lockM->unlockButton, Qt::LeftButton);
        EXPECT_TRUE(script.Texts().isEmpty()) << qPrintable(script.Texts().join(QLatin1Char('|')));
    }
    EXPECT_FALSE(lockM->isVisible());

    // 权限确认 confirms with it
    Open(dl2.get());
    passwordkeys::Tap(dl2, QStringLiteral("1001"));
    QTest::mouseClick(dl2->passwordEdit, Qt::LeftButton);
    passwordkeys::Tap(dl2, QStringLiteral("k7m2x9"));
    {
        ModalScript script;
        QTest::mouseClick(dl2->confirmButton, Qt::LeftButton);
        EXPECT_TRUE(script.Texts().isEmpty()) << qPrintable(script.Texts().join(QLatin1Char('|')));
    }
    EXPECT_TRUE(dl2->Confirmed);
    // The confirmed number is kept apart from the session, so a caller can look up the rights of
    // the person who confirmed.
    EXPECT_EQ(dl2->ConfirmedUserNo, QStringLiteral("1001"));

    // each window with its keyboard fits the till's screen
    for (QWidget *w : {static_cast<QWidget *>(dl), static_cast<QWidget *>(lockM), static_cast<QWidget *>(dl2)}) {
        EXPECT_LE(w->width(), 1024) << qPrintable(w->objectName());
        // On a screen 768 high, a window of at most 740 leaves 28 for the caption bar.
        EXPECT_LE(w->height(), 740) << qPrintable(w->objectName()) << " (a caption bar stands above it)";
    }
}

// ---------------------------------------------------------------- pictures

// The three windows as the cashier sees them; kept in QUILLA_SCREEN_DIR when
// that names a folder.
TEST_F(Login, WindowsLookFinished) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"));
    SetSession(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员"));
    const QString keep = qEnvironmentVariable("QUILLA_SCREEN_DIR");
    QTemporaryDir tmp;
    // Without the variable the pictures go to a temporary folder, which is deleted at the end of
    // the test; the checks are the same either way.
    const QString folder = keep.isEmpty() ? tmp.path() : keep;
    QDir().mkpath(folder);
    auto grab = [&](QWidget *w, const QString &name, QSize size) {
        // Lets layouts and paint requests still waiting in the queue run before the picture is
        // taken.
        QApplication::processEvents();
        const QImage img = w->grab().toImage();
        // The image is measured in device pixels, so these sizes hold at a display scale of 1. A
        // window resized on purpose needs its new size in the call.
        EXPECT_EQ(img.size(), size) << qPrintable(name);
        EXPECT_TRUE(img.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << qPrintable(name);
    };

    Open(dl.get());
    QTest::keyClicks(dl->userEdit, QStringLiteral("1001"));
    dl->passwordEdit->setFocus();
    QTest::keyClicks(dl->passwordEdit, QStringLiteral("abc1"));
    // displayText is what can be seen on the screen, whereas text() would return the password
    // itself.
    EXPECT_EQ(dl->passwordEdit->displayText(), QStringLiteral("****"));
    grab(dl, QStringLiteral("login"), QSize(787, 600));
    dl->hide();

    Open(lockM.get());
    EXPECT_EQ(lockM->notice->text(), QStringLiteral("本屏幕已经被以下人员锁定，请输入密码解锁。"));
    EXPECT_EQ(lockM->unlockButton->text(), QStringLiteral("解锁屏幕"));
    QTest::keyClicks(lockM->passwordEdit, QStringLiteral("abc"));
    EXPECT_EQ(lockM->passwordEdit->displayText(), QStringLiteral("***"));
    grab(lockM, QStringLiteral("lockscreen"), QSize(760, 560));
    lockM->hide();

    // The window is opened directly here and not by AuthoriseOperation, so the test fills in the
    // line with the purpose itself.
    dl2->purposeLabel->setText(Tdl2::PurposeText(QStringLiteral("系统设置")));
    Open(dl2.get());
    EXPECT_EQ(dl2->windowTitle(), QStringLiteral("权限确认"));
    QStringList keys;
    for (QPushButton *b : {dl2->key1, dl2->key9, dl2->key0, dl2->backspaceKey, dl2->confirmButton, dl2->exitButton})
        keys << b->text();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("1"), QStringLiteral("9"), QStringLiteral("0"), QStringLiteral("退格"),
                                 QStringLiteral("确定"), QStringLiteral("退出")}));
    dl2->key1->click();
    dl2->key0->click();
    dl2->passwordEdit->setText(QStringLiteral("x9"));
    EXPECT_EQ(dl2->passwordEdit->displayText(), QStringLiteral("**"));
    grab(dl2, QStringLiteral("authorise"), QSize(760, 552));
    dl2->hide();
}

}  // namespace

// Confirming who you are is not enough: the right is checked for the user who confirmed, not for
// the one logged in. Three calls are made, by a user without the right, left by the exit button,
// and by one who holds it.
TEST_F(Login, AnOperationIsAuthorisedOnlyByAUserWhoHoldsItsRight) {
    AddUser(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("abc1"), 0);
    AddUser(QStringLiteral("1002"), QStringLiteral("店长"), QStringLiteral("boss1"), 0, QStringLiteral("经理"));
    // All other rights of this user stay 0, so the one for the system settings alone makes the
    // third call succeed; the role plays no part in it.
    SetRight(QStringLiteral("1002"), QStringLiteral("xxtsz"), 1);
    SetSession(QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("收银员"));
    // Builds a step for the script. Number and password are captured by value because the step
    // runs later, inside AuthoriseOperation, when the arguments of this call are gone.
    auto confirmAs = [](const QString &no, const QString &pw) {
        return [no, pw](QDialog *) {
            // the window says what it is asked to authorise
            EXPECT_EQ(dl2->purposeLabel->text(), QStringLiteral("授权操作：系统设置"));
            EXPECT_TRUE(dl2->purposeLabel->isVisible());
            dl2->userEdit->setText(no);
            dl2->passwordEdit->setText(pw);
            dl2->confirmButton->click();
            // Confirmed only says that number and password fit. It is true for the first user as
            // well, whom AuthoriseOperation then refuses.
            return int(dl2->Confirmed ? QDialog::Accepted : QDialog::Rejected);
        };
    };
    ModalScript script;
    script.Then(confirmAs(QStringLiteral("1001"), QStringLiteral("abc1")));  // a user without the right
    EXPECT_FALSE(AuthoriseOperation(QStringLiteral("系统设置")));
    // Messages leaves out the entry of the window itself, so only the refusal naming the operation
    // remains.
    EXPECT_EQ(Messages(script), QStringList{rightsmsg::Refused(QStringLiteral("系统设置"))});
    // Queued after the first call has used up its step, so each call to AuthoriseOperation finds
    // exactly the answer meant for it.
    script.Then([](QDialog *) {
        dl2->exitButton->click();
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(AuthoriseOperation(QStringLiteral("系统设置")));  // left by "退出"
    script.Then(confirmAs(QStringLiteral("1002"), QStringLiteral("boss1")));
    EXPECT_TRUE(AuthoriseOperation(QStringLiteral("系统设置")));
    EXPECT_EQ(User().first(), QStringLiteral("1001")) << "the logged-in user stays";
}
