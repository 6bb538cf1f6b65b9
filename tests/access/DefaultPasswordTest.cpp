// A password nobody chose (the default one, or one marked as never set by
// its user) opens nothing but the window that sets a new one: not the login,
// not the authorisation window, not the lock screen. On the database as a
// new shop gets it and on one upgraded from before the mark.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "access/Authorise.h"
#include "access/ConfirmAuthority.h"
#include "access/LockScreen.h"
#include "access/Login.h"
#include "access/NewPassword.h"
#include "access/Password.h"
#include "access/Rights.h"
#include "data/DataModules.h"
#include "data/Defaults.h"
#include "data/Schema.h"
#include "data/SchemaSteps.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"

namespace {

const QString kDefault = QString::fromLatin1(kDefaultPassword);

QStringList Classes(const ModalScript &s) {
    QStringList out;
    for (const modal::Shown &x : s.Shown()) out << x.className;
    return out;
}

QStringList Texts(const ModalScript &s) {
    QStringList t = s.Texts();
    t.removeAll(QString());
    return t;
}

// The new-password window, answered: left (empty `pw`) or saved with `pw`.
ModalScript::Step NewPassword(const QString &pw = QString()) {
    return [pw](QDialog *d) {
        auto *w = qobject_cast<TNewPassword *>(d);
        EXPECT_NE(w, nullptr) << "the new-password window";
        if (!w || pw.isEmpty()) return int(QDialog::Rejected);
        w->newEdit->setText(pw);
        w->confirmEdit->setText(pw);
        w->saveButton->click();
        return int(w->Saved ? QDialog::Accepted : QDialog::Rejected);
    };
}

class DefaultPassword : public DbTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        password::ForgetFailures();
        if (Upgraded()) UpgradeFromBeforeTheMark();
        Session().UserNo = QStringLiteral("0001");
        Session().UserName = QStringLiteral("旧用户");
        Session().UserRole = QStringLiteral("收银员");
    }
    void TearDown() override {
        for (QWidget *w : {static_cast<QWidget *>(dl), static_cast<QWidget *>(lockM), static_cast<QWidget *>(dl2)})
            if (w) w->hide();
        qunsetenv("QUILLA_PROGRAM_DIR");
        DbTest::TearDown();
    }
    bool Upgraded() const { return GetParam(); }

    // The database as the version before the mark left it: the administrator
    // logged in once with the default password (so it is stored hashed), a
    // user reset to it, two users with passwords of their own. Then the
    // upgrade runs as at a start of the till.
    void UpgradeFromBeforeTheMark() {
        Exec(QStringLiteral("alter table kcuser drop column xgmm; delete from uddata where okrqs='20261220'; "
                            "update copyright set sjkbb='20261217'"));
        Exec(QStringLiteral("update kcuser set password=:p where bh='0000'"), {{"p", password::Hash(kDefault)}});
        AddUser(QStringLiteral("1002"), QStringLiteral("李四"), kDefault);
        AddUser(QStringLiteral("1003"), QStringLiteral("王五"), password::Hash(QStringLiteral("w5w5")));
        AddUser(QStringLiteral("1004"), QStringLiteral("赵六"), QStringLiteral("z6z6"));
        UpgradeOptions o;
        o.identity = Session();
        o.interactive = false;
        const UpgradeResult r = RunUpgrade(dm->conn, o);
        ASSERT_EQ(r.failed, 0);
        ASSERT_EQ(Scalar(QStringLiteral("select sjkbb from copyright")),
                  QString::fromLatin1(schema::Steps().last().name));
    }
    void AddUser(const QString &bh, const QString &name, const QString &stored, const QVariant &mark = QVariant()) {
        const bool hasMark = Count(QStringLiteral("select count(*) from information_schema.columns where "
                                                  "table_name='kcuser' and column_name='xgmm'")) == 1;
        Exec(QStringLiteral("insert into kcuser (bh,username,password,ygjb,xxtsz,ssyjz) values (:bh,:n,:p,'经理',1,1)"),
             {{"bh", bh}, {"n", name}, {"p", stored}});
        if (hasMark) Exec(QStringLiteral("update kcuser set xgmm=:m where bh=:bh"), {{"m", mark}, {"bh", bh}});
    }
    // 1: marked; a row without the mark (null) counts as not marked
    QString Mark(const QString &bh) {
        return Scalar(QStringLiteral("select coalesce(xgmm,0)::text from kcuser where bh=:bh"), {{"bh", bh}});
    }

    // The three windows that take a user's password, each tried with
    // `no`/`pw`; the windows and messages each showed, and whether it let
    // the user through. The new-password window is left unsaved.
    struct Outcome {
        bool loggedIn, authorised, unlocked;
        QStringList login, authorisation, lock;
    };
    Outcome TryEverywhere(const QString &no, const QString &pw) {
        Outcome out{};
        const QStringList before{Session().UserNo, Session().UserName, Session().UserRole};
        {
            ModalScript script;
            script.SetDefault(0);
            dl->show();
            dl->FormShow();
            dl->userEdit->setText(no);
            dl->passwordEdit->setText(pw);
            dl->loginButton->click();
            out.loggedIn = !dl->isVisible();
            out.login = Classes(script) + Texts(script);
            dl->hide();
        }
        const QString who = Session().UserNo;
        Session().UserNo = before[0];
        Session().UserName = before[1];
        Session().UserRole = before[2];
        {
            ModalScript script;
            script.Then([no, pw](QDialog *) {
                dl2->userEdit->setText(no);
                dl2->passwordEdit->setText(pw);
                dl2->confirmButton->click();
                if (dl2->isVisible()) dl2->exitButton->click();  // refused: given up
                return int(dl2->Confirmed ? QDialog::Accepted : QDialog::Rejected);
            });
            out.authorised = AuthoriseOperation(QStringLiteral("系统设置"));
            out.authorisation = Texts(script);
        }
        {
            // the lock screen of this user logged in
            Session().UserNo = no;
            Session().UserName = Scalar(QStringLiteral("select username from kcuser where bh=:bh"), {{"bh", no}});
            ModalScript script;
            lockM->show();
            lockM->FormShow();
            lockM->passwordEdit->setText(pw);
            lockM->unlockButton->click();
            out.unlocked = !lockM->isVisible();
            out.lock = Classes(script) + Texts(script);
            lockM->hide();
            Session().UserNo = before[0];
            Session().UserName = before[1];
            Session().UserRole = before[2];
        }
        if (out.loggedIn) {
            EXPECT_EQ(who, no);
        }
        return out;
    }
    QTemporaryDir dir;
};

const QString kNewPasswordWindow = QStringLiteral("TNewPassword");

TEST_P(DefaultPassword, TheAdministratorOnTheDefaultOpensOnlyTheNewPasswordWindow) {
    EXPECT_EQ(Mark(QStringLiteral("0000")), QStringLiteral("1"));
    const Outcome o = TryEverywhere(QStringLiteral("0000"), kDefault);
    EXPECT_FALSE(o.loggedIn);
    EXPECT_EQ(o.login, QStringList{kNewPasswordWindow});
    EXPECT_EQ(Session().UserNo, QStringLiteral("0001"));
    EXPECT_FALSE(o.authorised);
    EXPECT_EQ(o.authorisation, QStringList{Tdl2::MustChangeText()});
    EXPECT_FALSE(o.unlocked);
    EXPECT_EQ(o.lock, QStringList{kNewPasswordWindow});
    EXPECT_EQ(Mark(QStringLiteral("0000")), QStringLiteral("1")) << "nothing set, still marked";

    // The login's new-password window saved: the administrator logs in, and
    // from then on the new password opens everything and the default nothing.
    {
        ModalScript script;
        script.Then(NewPassword(QStringLiteral("ad2026")));
        dl->show();
        dl->FormShow();
        dl->userEdit->setText(QStringLiteral("0000"));
        dl->passwordEdit->setText(kDefault);
        dl->loginButton->click();
        EXPECT_FALSE(dl->isVisible());
        EXPECT_EQ(Session().UserNo, QStringLiteral("0000"));
    }
    EXPECT_EQ(Mark(QStringLiteral("0000")), QStringLiteral("0"));
    const Outcome after = TryEverywhere(QStringLiteral("0000"), QStringLiteral("ad2026"));
    EXPECT_TRUE(after.loggedIn && after.authorised && after.unlocked);
    EXPECT_TRUE((after.login + after.authorisation + after.lock).isEmpty()) << qPrintable((after.login + after.lock).join(','));
    const Outcome old = TryEverywhere(QStringLiteral("0000"), kDefault);
    EXPECT_FALSE(old.loggedIn || old.authorised || old.unlocked);
}

// Whoever's password is the default, or marked as never set by its user,
// meets the new-password window at the login and the lock screen and a
// refusal at the authorisation window; a password of one's own opens all three.
TEST_P(DefaultPassword, EveryPasswordNobodyChoseIsStoppedTheSameWay) {
    AddUser(QStringLiteral("1102"), QStringLiteral("甲"), kDefault, QVariant());                        // no mark (a copy from the internet database)
    AddUser(QStringLiteral("1103"), QStringLiteral("乙"), password::Hash(kDefault), 0);                // hashed, unmarked
    AddUser(QStringLiteral("1104"), QStringLiteral("丙"), password::Hash(QStringLiteral("c3c3")), 1);  // marked
    AddUser(QStringLiteral("1105"), QStringLiteral("丁"), password::Hash(QStringLiteral("d4d4")), 0);  // own password
    struct Case { const char *no, *pw; bool opens; };
    const Case cases[] = {{"1102", "168", false}, {"1103", "168", false}, {"1104", "c3c3", false}, {"1105", "d4d4", true}};
    for (const Case &c : cases) {
        const Outcome o = TryEverywhere(QLatin1String(c.no), QLatin1String(c.pw));
        EXPECT_EQ(o.loggedIn, c.opens) << c.no;
        EXPECT_EQ(o.authorised, c.opens) << c.no;
        EXPECT_EQ(o.unlocked, c.opens) << c.no;
        EXPECT_EQ(o.login, c.opens ? QStringList{} : QStringList{kNewPasswordWindow}) << c.no;
        EXPECT_EQ(o.authorisation, c.opens ? QStringList{} : QStringList{Tdl2::MustChangeText()}) << c.no;
        EXPECT_EQ(o.lock, c.opens ? QStringList{} : QStringList{kNewPasswordWindow}) << c.no;
    }
    // A wrong password is still only wrong, whatever the mark.
    const Outcome wrong = TryEverywhere(QStringLiteral("1104"), QStringLiteral("nope"));
    EXPECT_FALSE(wrong.loggedIn || wrong.authorised || wrong.unlocked);
    EXPECT_EQ(wrong.authorisation, QStringList{QStringLiteral("密码不正确，请重新输入！")});
}

// The lock screen of a user whose password was reset meanwhile opens once the
// user has set a new one in the window it shows; the mark is gone with it.
TEST_P(DefaultPassword, TheLockScreenOpensAfterTheNewPasswordIsSet) {
    AddUser(QStringLiteral("1104"), QStringLiteral("丙"), kDefault, 1);
    Session().UserNo = QStringLiteral("1104");
    Session().UserName = QStringLiteral("丙");
    ModalScript script;
    script.Then(NewPassword(QStringLiteral("c3c3")));
    lockM->show();
    lockM->FormShow();
    lockM->passwordEdit->setText(kDefault);
    lockM->unlockButton->click();
    EXPECT_FALSE(lockM->isVisible());
    EXPECT_EQ(Texts(script), QStringList{QStringLiteral("修改成功，请牢记您的新密码！")});
    EXPECT_EQ(Mark(QStringLiteral("1104")), QStringLiteral("0"));
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1104"), QStringLiteral("c3c3")), password::Result::Ok);
    EXPECT_EQ(Session().UserNo, QStringLiteral("1104")) << "locking changes nobody";
}

// The upgrade marks exactly the users still on the default password, plain
// or hashed; a fresh database marks its seeded administrator.
TEST_P(DefaultPassword, TheMarkIsOnEveryUserStillOnTheDefault) {
    EXPECT_EQ(Mark(QStringLiteral("0000")), QStringLiteral("1"));
    if (!Upgraded()) {
        EXPECT_EQ(Count(QStringLiteral("select count(*) from kcuser where xgmm=1")), 1);
        return;
    }
    EXPECT_EQ(Mark(QStringLiteral("1002")), QStringLiteral("1"));
    EXPECT_EQ(Mark(QStringLiteral("1003")), QStringLiteral("0"));
    EXPECT_EQ(Mark(QStringLiteral("1004")), QStringLiteral("0"));
    // the plain row of the user with a password of their own still logs in as before
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("1004"), QStringLiteral("z6z6")), password::Result::Ok);
}

INSTANTIATE_TEST_SUITE_P(Database, DefaultPassword, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Upgraded" : "Fresh"; });

}  // namespace
