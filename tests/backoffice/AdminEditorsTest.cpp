// Users, password change, payment methods, zones and tables, till names and
// the data administration: their rules on a real database, the faults they
// must not repeat (codes drawn twice, lost renames, open bills deleted) and
// offscreen pictures of each window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "BackOfficeFixture.h"
#include "access/Password.h"
#include "access/Rights.h"
#include "access/SuperUser.h"
#include "backoffice/AdminStores.h"
#include "backoffice/DataManagement.h"
#include "backoffice/PasswordChange.h"
#include "backoffice/PayMethods.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/TablesAndZones.h"
#include "backoffice/TillNames.h"
#include "backoffice/UserRights.h"
#include "data/AutoBackup.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/PasswordKeys.h"
#include "support/ScreenDir.h"
#include "support/Wait.h"
#include "ui/ListEditor.h"
#include "ui/WindowRegistry.h"

namespace {
// The Chinese literals are UTF-8; read as Latin-1 they would fall apart into single bytes.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Pending events run first so that layout changes and repaints from the preceding calls are in the
// picture. A picture that cannot be saved fails the test but does not stop it.
void Picture(QWidget *w, const QString &name) {
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(QDir(ScreenDir()).filePath(name + QStringLiteral(".png")))) << qPrintable(name);
}
// Leaves out empty entries, so that an expected list names just the messages that have a text.
QStringList Texts(const ModalScript &s) {
    QStringList t = s.Texts();
    t.removeAll(QString());
    return t;
}

// Runs the back-office windows on the fixture's database, with a boss of store S01 logged in. The
// windows are reached through global pointers such as szuser, so tests show and close them but do
// not create them.
class AdminEditors : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        // Several expectations hang on this day: the start dates offered by the data windows, the
        // suggested backup name and the dates of the test bills.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0)));
        Session().UserRole = users::kBoss;
        Session().StoreId = QStringLiteral("S01");
        Session().StoreName = S("江南店");
    }
    void TearDown() override {
        // These windows are freed by name while the base fixture is still up, so they do not
        // outlive what it provides.
        for (const char *w : {"Tszthqu", "TDataClear", "Tsjgl"}) FreeWindow(QLatin1String(w));
        BackOfficeTest::TearDown();
    }
    // Returns the waiting sync entries in the order they were queued, as "table|operation|key",
    // for example "kcuser|修改|0001". An entry for a whole table has an empty key and so ends in a
    // bar.
    QStringList Queue() {
        QStringList rows;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select TableName,cz,bh from DataUpload order by id"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            rows << q["TableName"].AsString() + QLatin1Char('|') + q["cz"].AsString() + QLatin1Char('|') + q["bh"].AsString();
        return rows;
    }
    // Joins codes and names in code order, such as "01=A,02=B", so one comparison covers order,
    // gaps and names. Table and column are pasted into the SQL as they are, so they have to be
    // fixed names.
    QString Codes(const QString &table, const QString &name) {
        return Scalar(QStringLiteral("select string_agg(trim(id) || '=' || trim(%2), ',' order by id) from %1").arg(table, name));
    }
    // Adds one order line. The text in qr is its state and decides in these tests whether the line
    // counts as open or settled; without th it belongs to no table.
    void Line(const QString &id, const QString &rqs, const QString &qr, const QString &th = QString()) {
        Insert(QStringLiteral("cp"), {{"id", id}, {"rqs", rqs}, {"qr", qr}, {"th", th}, {"pcname", QStringLiteral("POS1")}});
    }
};
}  // namespace

// ---------------------------------------------------------------- users

TEST_F(AdminEditors, LevelPresetsTickTheirRights) {
    // The cashier's boxes are listed in full, while boss and manager below are checked by the few
    // boxes they lack.
    const QSet<int> cashier{1, 2, 4, 6, 8, 9, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 33, 34, 37, 39, 40, 41, 43, 44, 45, 46};
    EXPECT_EQ(users::PresetBoxes(users::kCashier), cashier);
    for (const QString &level : {users::kBoss, users::kManager}) {
        const QSet<int> boxes = users::PresetBoxes(level);
        for (int n = 1; n <= 47; ++n) {
            // Boxes 3, 5, 15 and 16 are off for both levels, and a manager also lacks 7 and 13.
            // For n = 13 the boss must therefore have the box and the manager must not. It is the
            // box that CheckSave leaves to the boss.
            const bool off = n == 3 || n == 5 || n == 15 || n == 16 || (level == users::kManager && (n == 7 || n == 13));
            EXPECT_EQ(boxes.contains(n), !off) << qPrintable(level) << " box " << n;
        }
    }
    // every box number names a right of the rights table
    for (int n = 1; n <= 47; ++n) EXPECT_NE(RightByBox(n), nullptr) << n;
}

TEST_F(AdminEditors, UserSaveChecksInTheirOrder) {
    // An empty message means that the save is allowed. Two rows pass: a boss giving box 13 to a
    // boss, and a manager saving a cashier. clears13 marks the one refusal after which the box is
    // to be unticked.
    struct Case {
        const char *myLevel, *level;
        bool box13;
        const char *number, *name, *password, *message;
        bool clears13;
    } cases[] = {
        {"经理", "总经理", false, "1234", "甲", "168", "您的级别不是总经理，不能设置级别为总经理的权限。", false},
        {"总经理", "经理", true, "1234", "甲", "168", "除了总经理级别外，其他级别不能设置允许删除营业单信息。", true},
        {"总经理", "总经理", true, "1234", "甲", "168", "", false},
        {"总经理", "经理", false, "", "甲", "168", "必须填写员工编号。", false},
        {"总经理", "经理", false, "12", "甲", "168", "员工编号必须是3位或4位数字。", false},
        {"总经理", "经理", false, "12345", "甲", "168", "员工编号必须是3位或4位数字。", false},
        {"总经理", "经理", false, "0000", "甲", "168", "编号0000是系统保留项，不能使用。", false},
        {"总经理", "经理", false, "123", " ", "168", "必须填写员工名称。", false},
        {"总经理", "收银员", false, "123", "甲", "", "必须填写密码。", false},
        {"经理", "收银员", false, "9876", "乙", "168", "", false},
    };
    for (const Case &c : cases) {
        const users::Refusal r = users::CheckSave(S(c.myLevel), S(c.level), c.box13, S(c.number), S(c.name), S(c.password));
        // QString compares null and empty as equal, so an allowed save may return either.
        EXPECT_EQ(r.message, S(c.message)) << c.number << " " << c.level;
        EXPECT_EQ(r.clearBox13, c.clears13) << c.number;
    }
    // key filters: digits only in the number, no capitals or punctuation in a password
    EXPECT_FALSE(users::NumberKey(QLatin1Char('a')));
    EXPECT_TRUE(users::NumberKey(QLatin1Char('7')));
    EXPECT_FALSE(users::PasswordKey(QLatin1Char('A')));
    EXPECT_FALSE(users::PasswordKey(QLatin1Char('#')));
    // 0x5f20 is a Chinese character, so the filter for names must not be limited to ASCII.
    EXPECT_TRUE(users::NameKey(QChar(0x5f20)));
}

TEST_F(AdminEditors, SuperUserNumbersAreReservedOnlyWhenConfigured) {
    // This number is reserved with no super-user file present; the others depend on what the file
    // lists.
    EXPECT_TRUE(users::IsReserved(QStringLiteral("0000")));
    EXPECT_FALSE(users::IsReserved(QStringLiteral("9999")));
    QString error;
    ASSERT_TRUE(superuser::Write(sys::ProgramFile(QString::fromLatin1(superuser::kFileName)), {QStringLiteral("9999"), QStringLiteral("999")},
                                 {QStringLiteral("abc123")}, QString(), &error))
        << qPrintable(error);
    // The same number was free a moment ago, so the file has to be taken into account as soon as
    // it exists, without a restart.
    EXPECT_TRUE(users::IsReserved(QStringLiteral("9999")));
    EXPECT_TRUE(users::IsReserved(QStringLiteral("999")));
    EXPECT_FALSE(users::IsReserved(QStringLiteral("998")));
}

TEST_F(AdminEditors, ANewUserIsAManagerWithTheDefaultPasswordAndSavesOnce) {
    SetSyncMode(1);
    Tszuser *w = szuser;
    w->show();
    ModalScript script;
    // The script answers message boxes with OK and records their texts, so no box blocks the test
    // and the list can be compared at the end.
    script.SetDefault(IDOK);
    w->Editor()->Add();
    ASSERT_TRUE(w->Editor()->Editing());
    EXPECT_EQ(w->levelCombo->currentText(), users::kManager);
    EXPECT_EQ(w->TickedBoxes(), users::PresetBoxes(users::kManager));
    EXPECT_TRUE(Texts(script).isEmpty());  // no advice for a new user
    w->userNumberEdit->setText(QStringLiteral("12"));
    w->userNameEdit->setText(S("小王"));
    // A refused save leaves the editor open on the same record, so the number can be corrected and
    // saved again without a new Add.
    EXPECT_FALSE(w->Editor()->Save());
    w->userNumberEdit->setText(QStringLiteral("0001"));  // the fixture's user
    EXPECT_FALSE(w->Editor()->Save());
    w->userNumberEdit->setText(QStringLiteral("0101"));
    Picture(w, QStringLiteral("admin-Tszuser-adding"));
    ASSERT_TRUE(w->Editor()->Save());
    // Three saves gave two messages: one for each refusal and none for the save that worked.
    EXPECT_EQ(Texts(script), (QStringList{S("员工编号必须是3位或4位数字。"), S("此员工编号已经存在")}));
    // the default password, stored hashed and marked to be replaced at the first login
    EXPECT_EQ(Scalar(QStringLiteral("select trim(ygjb)||'|'||szkxx||'|'||smtzke||'|'||fdid||'|'||fd||'|'||xgmm "
                                    "from kcuser where bh='0101'")),
              S("经理|0|0|S01|江南店|1"));
    const QString stored = Scalar(QStringLiteral("select password from kcuser where bh='0101'"));
    EXPECT_TRUE(password::IsHashed(stored)) << qPrintable(stored);
    // The stored text is a hash, so the default is recognised through StoresDefault and not by
    // comparing texts.
    EXPECT_TRUE(password::StoresDefault(stored));
    // jssc is the column of box 13, which the manager preset leaves off, hence its 0.
    EXPECT_EQ(Scalar(QStringLiteral("select jssc||','||sdjsc||','||sxgdj||','||szcfyj from kcuser where bh='0101'")),
              QStringLiteral("0,0,0,1"));
    // A new user queues the whole table with an empty key. A changed password in the same mode
    // queues just the user's number, as PasswordChangeMessagesAndQueue shows.
    EXPECT_EQ(Queue(), QStringList{S("kcuser|全表更新|")});
    w->close();
}

TEST_F(AdminEditors, AManagerCannotTouchTheBossOrTheRightToDeleteRecords) {
    // One user ranks above the acting manager and one below, so refusals and permitted changes can
    // be told apart in one run.
    Exec(QStringLiteral("insert into kcuser (bh,username,password,ygjb) values ('0200','老板','168','总经理'),"
                        "('0300','小李','168','收银员')"));
    Session().UserRole = users::kManager;
    Tszuser *w = szuser;
    w->show();
    ModalScript script;
    script.SetDefault(IDOK);
    TADOQuery *ds = dmsz->users;
    ds->Locate(QStringLiteral("bh"), QStringLiteral("0200"));
    // Modify, Delete and the password reset are each refused with a message of their own, and none
    // of them may leave the editor open.
    w->Editor()->Modify();
    w->Editor()->Delete();
    w->resetPasswordClicked();
    EXPECT_FALSE(w->Editor()->Editing());
    ds->Locate(QStringLiteral("bh"), QStringLiteral("0300"));
    w->Editor()->Modify();
    ASSERT_TRUE(w->Editor()->Editing());
    w->levelCombo->setCurrentText(users::kBoss);
    // The handler is called by hand once for each choice, and the expected list holds one message
    // for each call.
    w->levelChanged();  // refused: the rights stay
    w->levelCombo->setCurrentText(users::kManager);
    w->levelChanged();
    // The right is set through the dataset, past the checkbox and the level handler, so that Save
    // itself has to catch it.
    ds->FieldByName(QStringLiteral("jssc")).SetValue(1);
    EXPECT_FALSE(w->Editor()->Save());  // box 13 cleared, refused once
    EXPECT_TRUE(w->Editor()->Save());
    EXPECT_EQ(Texts(script),
              (QStringList{S("您的级别不是总经理，不能修改级别为总经理的权限。"), S("您的级别不是总经理，不能删除级别为总经理的权限。"),
                           S("您的级别不是总经理，不能重置总经理权限的密码。"), S("您的级别不是总经理，不能设置级别为总经理的权限。"),
                           users::PresetAdvice(users::kManager), S("除了总经理级别外，其他级别不能设置允许删除营业单信息。")}));
    // The row is a manager with jssc at 0: the cleared box reached the database and not the 1 set
    // through the dataset.
    EXPECT_EQ(Scalar(QStringLiteral("select trim(ygjb)||jssc||szcfyj from kcuser where bh='0300'")), S("经理01"));
    w->close();
}

TEST_F(AdminEditors, ResettingPasswordsQueuesTheNumberAndRemindsForTheAdministrator) {
    for (unsigned mode : {0u, 3u}) {
        // Each round starts from a known password, an unset mark and an empty queue. Otherwise the
        // second mode would be judged by what the first one left.
        Exec(QStringLiteral("update kcuser set password='xyz', xgmm=0 where bh='0000'"));
        Exec(QStringLiteral("delete from DataUpload"));
        SetSyncMode(mode);
        Tszuser *w = szuser;
        w->show();
        dmsz->users->Locate(QStringLiteral("bh"), QStringLiteral("0000"));
        ModalScript script;
        // Answers are used up in order: OK to the reminder about the administrator, Yes to the
        // question, OK to the closing message.
        script.Answer(IDOK).Answer(IDYES).Answer(IDOK);
        w->resetPasswordClicked();
        EXPECT_EQ(Texts(script).value(0), S("重要提醒！您现在重置的是超级管理员的密码！"));
        // back on the default, marked to be replaced at the next login
        EXPECT_EQ(Scalar(QStringLiteral("select xgmm from kcuser where bh='0000'")), QStringLiteral("1"));
        const QString stored = Scalar(QStringLiteral("select password from kcuser where bh='0000'"));
        EXPECT_TRUE(password::IsHashed(stored)) << qPrintable(stored);
        EXPECT_TRUE(password::StoresDefault(stored));
        // Mode 0 leaves the queue empty, and mode 3 queues the number of the one user changed, not
        // the whole table.
        EXPECT_EQ(Queue(), mode == 3 ? QStringList{S("kcuser|修改|0000")} : QStringList{}) << mode;
        w->close();
    }
}

// ---------------------------------------------------------------- password

// Wrong answers at one's own password change and at a service-code cover
// cost the login's growing pause: nothing for the first three in a row, then
// 1, 2, 4 ... seconds; a right answer starts the count again.
TEST_F(AdminEditors, WrongOldPasswordsAndServiceCodesPause) {
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    // The count of failures outlives a window, so it is cleared before the first try; a leftover
    // failure would shift the pauses expected below.
    password::ForgetFailures();
    Exec(QStringLiteral("update kcuser set password='old1' where bh='0001'"));
    Tszpassword *w = szpassword;
    auto change = [&](const char *old) {
        w->show();
        ModalScript script;
        script.SetDefault(IDOK);
        w->oldPasswordEdit->setText(S(old));
        w->newPasswordEdit->setText(QStringLiteral("new2"));
        w->confirmPasswordEdit->setText(QStringLiteral("new2"));
        // The program clock was set to a fixed time, so the pause is what moves it between the two
        // readings. That allows waits to be compared as exact milliseconds.
        const QDateTime before = qclock::Now();
        w->saveClicked();
        return before.msecsTo(qclock::Now());
    };
    QList<qint64> waits;
    for (int i = 0; i < 5; ++i) waits << change("bad");
    EXPECT_EQ(waits, (QList<qint64>{0, 0, 0, 1000, 2000}));
    EXPECT_EQ(change("old1"), 0);  // a right answer does not wait
    // Without the right answer in between this would be the sixth failure in a row and wait 4000
    // ms, after the 1000 and 2000 before it.
    EXPECT_EQ(change("bad"), 0);

    QString error;  // the service code of the fixture's program folder
    // Service codes may stand alone in the file: Write accepts them with no number, login password
    // or master.
    ASSERT_TRUE(superuser::Write(superuser::FilePath(), {}, {}, QString(), {QStringLiteral("k2pine")}, &error)) << qPrintable(error);
    auto cover = [&](const QString &code, bool *opened) {
        ModalScript script;
        // The step runs on the open dialog in place of a fixed answer: it fills in the code and
        // presses the dialog's own OK button.
        script.Then([code](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("Edit"))->setText(code);
            d->findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
            return 0;
        });
        const QDateTime before = qclock::Now();
        *opened = settingspages::AskServiceCode(nullptr, S("请输入服务商提供的密码        "));
        return before.msecsTo(qclock::Now());
    };
    waits.clear();
    bool opened = true;
    for (int i = 0; i < 5; ++i) {
        // Every guess is a different text, so the pause must follow the number of failures and not
        // a repeated entry.
        waits << cover(QStringLiteral("guess%1").arg(i), &opened);
        EXPECT_FALSE(opened);
    }
    // The wrong password entered just before does not count here. If it did, the third guess would
    // be the fourth failure and wait 1000 ms already.
    EXPECT_EQ(waits, (QList<qint64>{0, 0, 0, 1000, 2000}));
    cover(QStringLiteral("k2pine"), &opened);
    EXPECT_TRUE(opened);
    // Again the right code has ended the row of failures; as a sixth failure this guess would have
    // waited.
    EXPECT_EQ(cover(QStringLiteral("guess"), &opened), 0);
    // Leaves no code file, counted failures or set time behind for whatever runs next in this
    // process.
    QFile::remove(superuser::FilePath());
    password::ForgetFailures();
    qclock::SetNow(QDateTime());
}

TEST_F(AdminEditors, PasswordChangeMessagesAndQueue) {
    // stored hashed, as every password is after its first login
    Exec(QStringLiteral("update kcuser set password=:p where bh='0001'"), {{"p", password::Hash(QStringLiteral("old1"))}});
    Tszpassword *w = szpassword;
    // Rows two and three also hold two different new passwords, yet they must report the empty
    // box. Empty boxes are thus checked before the comparison, and each row gives exactly one
    // message.
    struct Case {
        const char *old, *now, *again, *message;
    } cases[] = {
        {"", "a", "a", "请输入原密码。"},
        {"old1", "", "a", "请输入新密码。"},
        {"old1", "a", "", "请再输入一次新密码确认。"},
        {"old1", "a", "b", "您两次输入的新密码不相同，请重新输入。"},
        {"bad", "a", "a", "原密码不正确，请重新输入！"},
        {"old1", "168", "168", "新密码不能是系统默认密码，请重新输入。"},
    };
    for (const Case &c : cases) {
        w->show();
        ModalScript script;
        script.SetDefault(IDOK);
        w->oldPasswordEdit->setText(S(c.old));
        w->newPasswordEdit->setText(S(c.now));
        w->confirmPasswordEdit->setText(S(c.again));
        w->saveClicked();
        EXPECT_EQ(Texts(script), QStringList{S(c.message)});
    }
    for (unsigned mode : {2u, 1u}) {
        Exec(QStringLiteral("delete from DataUpload"));
        SetSyncMode(mode);
        w->show();
        ModalScript script;
        script.SetDefault(IDOK);
        // The first round has already replaced the old password, so the second has to start from
        // the new one. It sets the same password again, which the window allows.
        w->oldPasswordEdit->setText(mode == 2 ? QStringLiteral("old1") : QStringLiteral("new2"));
        w->newPasswordEdit->setText(QStringLiteral("new2"));
        w->confirmPasswordEdit->setText(QStringLiteral("new2"));
        w->saveClicked();
        EXPECT_EQ(Texts(script), QStringList{S("修改成功，请牢记您的新密码！")});
        // Mode 2 leaves the queue empty and mode 1 queues the user's number.
        EXPECT_EQ(Queue(), mode == 1 ? QStringList{S("kcuser|修改|0001")} : QStringList{});
    }
    // stored hashed again
    const QString stored = Scalar(QStringLiteral("select password from kcuser where bh='0001'"));
    EXPECT_TRUE(password::IsHashed(stored)) << qPrintable(stored);
    EXPECT_TRUE(password::Verify(stored, QStringLiteral("new2")));
    // the administrator is reminded before and after
    Session().UserNo = QStringLiteral("0000");
    w->show();
    ModalScript script;
    script.SetDefault(IDOK);
    // The old password is not typed in this part. The button has to supply it, or saving would
    // stop at the message for an empty box.
    w->defaultPasswordClicked();
    w->newPasswordEdit->setText(QStringLiteral("abc"));
    w->confirmPasswordEdit->setText(QStringLiteral("abc"));
    Picture(w, QStringLiteral("admin-Tszpassword"));
    w->saveClicked();
    const QStringList t = Texts(script);
    // A fatal check, because entries 0 and 2 are read next and a shorter list would be read out of
    // range.
    ASSERT_EQ(t.size(), 3);
    EXPECT_TRUE(t[0].startsWith(S("重要提醒！")));
    EXPECT_TRUE(t[2].startsWith(S("再次重要提醒！")));
    // the seeded administrator has a password of its own now
    EXPECT_EQ(Scalar(QStringLiteral("select xgmm from kcuser where bh='0000'")), QStringLiteral("0"));
    // The new password is tried through the check for a user and not just looked up in the table,
    // so the stored form must also be usable.
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("0000"), QStringLiteral("abc")), password::Result::Ok);
    // The later steps of a test run expect the fixture's user, not the administrator, as the one
    // logged in.
    Session().UserNo = QStringLiteral("0001");
}

// 修改密码 and the service-code covers on a till without a keyboard: the
// password keyboard of the new password's window, in its layout, types the
// old, new and repeated password into the box last tapped, and a service code
// of letters opens its cover on the keys alone.
TEST_F(AdminEditors, PasswordsAndServiceCodesAreTypedByTouch) {
    Exec(QStringLiteral("update kcuser set password=:p where bh='0001'"),
         {{"p", password::Hash(QStringLiteral("old1"))}});
    // The keys offer digits and small letters but no capitals, in line with the password filter,
    // which refuses capitals. 清除 and 退格 stand at the two ends of the bottom row.
    const QStringList layout{QStringLiteral("1234567890"), QStringLiteral("qwertyuiop"), QStringLiteral("asdfghjkl"),
                             S("清除zxcvbnm退格")};
    Tszpassword *w = szpassword;
    EXPECT_EQ(passwordkeys::Rows(w), layout);
    w->show();
    w->activateWindow();
    // Keys go to the box that has the focus, and the old password is tapped without a click first.
    // The window therefore has to be active before the first key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testwait::kPatienceMs));
    EXPECT_LE(w->height(), 740);
    passwordkeys::Tap(w, QStringLiteral("old1"));
    QTest::mouseClick(w->newPasswordEdit, Qt::LeftButton);
    // \b stands for the backspace key. It takes away the q typed before it, so the result equals
    // the text tapped without a mistake into the confirmation box.
    passwordkeys::Tap(w, QStringLiteral("k7m2xq\b9"));
    QTest::mouseClick(w->confirmPasswordEdit, Qt::LeftButton);
    passwordkeys::Tap(w, QStringLiteral("k7m2x9"));
    EXPECT_EQ((QStringList{w->oldPasswordEdit->text(), w->newPasswordEdit->text(), w->confirmPasswordEdit->text()}),
              (QStringList{QStringLiteral("old1"), QStringLiteral("k7m2x9"), QStringLiteral("k7m2x9")}));
    Picture(w, QStringLiteral("Tszpassword-keyboard"));
    {
        ModalScript script;
        script.SetDefault(IDOK);
        // The real button is clicked here, so its connection to the save handler is covered as
        // well; the tests above call the handler directly.
        QTest::mouseClick(w->saveButton, Qt::LeftButton);
        EXPECT_EQ(Texts(script), QStringList{S("修改成功，请牢记您的新密码！")});
    }
    EXPECT_EQ(password::CheckUser(dm->conn, QStringLiteral("0001"), QStringLiteral("k7m2x9")), password::Result::Ok);

    password::ForgetFailures();
    QString error;
    ASSERT_TRUE(superuser::Write(superuser::FilePath(), {}, {}, QString(), {QStringLiteral("k2pine")}, &error))
        << qPrintable(error);
    auto cover = [&](const QString &keys) {
        ModalScript script;
        script.Then([&](QDialog *d) {
            d->show();
            EXPECT_EQ(passwordkeys::Rows(d), layout);
            EXPECT_LE(d->sizeHint().height(), 740);
            passwordkeys::Tap(d, keys);
            Picture(d, QStringLiteral("service-code-keyboard"));
            QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("OKButton")), Qt::LeftButton);
            // The click on OK has already settled the dialog, so its own result is handed back
            // unchanged.
            return d->result();
        });
        return settingspages::AskServiceCode(nullptr, S("请输入服务商提供的密码        "));
    };
    // One letter short of the code must not open the cover.
    EXPECT_FALSE(cover(QStringLiteral("k2pin")));
    // The wrong x is taken back by the backspace before the last letter, so the complete code
    // arrives.
    EXPECT_TRUE(cover(QStringLiteral("k2pinx\be")));
    QFile::remove(superuser::FilePath());
    password::ForgetFailures();
}

// A file of service codes that holds the users' default password (written by
// hand, the installer refuses it) still opens no cover with it.
TEST_F(AdminEditors, TheDefaultPasswordOpensNoCover) {
    password::ForgetFailures();
    QFile f(superuser::FilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The default comes first and a proper code second, so the default must be passed over without
    // spoiling the entry after it.
    f.write("[superuser]\r\nservice1=" + superuser::HashCode(QStringLiteral("168")).toLatin1() + "\r\nservice2=" +
            superuser::HashCode(QStringLiteral("k2pine")).toLatin1() + "\r\n");
    f.close();
    // A file that group or others may write is ignored as a whole. Without these rights the
    // refusal of the default could come from that rule and prove nothing.
    QFile::setPermissions(f.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    auto cover = [](const QString &code) {
        ModalScript script;
        script.Then([code](QDialog *d) {
            d->findChild<QLineEdit *>(QStringLiteral("Edit"))->setText(code);
            d->findChild<QPushButton *>(QStringLiteral("OKButton"))->click();
            return 0;
        });
        return settingspages::AskServiceCode(nullptr, S("请输入服务商提供的密码        "));
    };
    EXPECT_FALSE(cover(QStringLiteral("168")));
    // The second code opens the cover, which shows that the file was read and that the default
    // alone was refused.
    EXPECT_TRUE(cover(QStringLiteral("k2pine")));
    QFile::remove(superuser::FilePath());
    password::ForgetFailures();
}

// ---------------------------------------------------------------- order codes

TEST_F(AdminEditors, PaymentCodesFollowOnAndRenumberAt99) {
    Exec(QStringLiteral("delete from zffs"));
    // The caller holds the transaction around NextOrderCode. The drawn code is protected until the
    // commit, so the new row belongs into the same transaction.
    DbTransaction tx(dm->conn);
    EXPECT_EQ(adminstore::NextOrderCode(dm->conn, QStringLiteral("zffs"), QStringLiteral("zffs"), 1), QStringLiteral("01"));
    tx.Commit();
    Exec(QStringLiteral("insert into zffs (id,zffs,xz) values ('09',:a,'x')"), {{"a", S("甲")}});
    {
        DbTransaction t(dm->conn);
        EXPECT_EQ(adminstore::NextOrderCode(dm->conn, QStringLiteral("zffs"), QStringLiteral("zffs"), 1), QStringLiteral("10"));
        t.Commit();
    }
    EXPECT_TRUE(Queue().isEmpty());
    // The codes are now 09, 40 and 99. After 99 there is no further code of two digits, so the
    // next draw has to renumber.
    Exec(QStringLiteral("insert into zffs (id,zffs,xz) values ('99',:b,'x'),('40',:c,'x')"), {{"b", S("乙")}, {"c", S("丙")}});
    for (unsigned mode : {0u, 3u}) {
        // The first round closes the gaps, so the codes with gaps are put back before the second
        // mode is tried.
        Exec(QStringLiteral("update zffs set id=case zffs when :a then '09' when :b then '99' else '40' end"),
             {{"a", S("甲")}, {"b", S("乙")}});
        Exec(QStringLiteral("delete from DataUpload"));
        bool renumbered = false;
        DbTransaction t(dm->conn);
        // Renumbering keeps the order: 09, 40 and 99 become 01, 02 and 03, and the new code is 04.
        EXPECT_EQ(adminstore::NextOrderCode(dm->conn, QStringLiteral("zffs"), QStringLiteral("zffs"), mode, &renumbered),
                  QStringLiteral("04"));
        t.Commit();
        EXPECT_TRUE(renumbered);
        EXPECT_EQ(Codes(QStringLiteral("zffs"), QStringLiteral("zffs")), S("01=甲,02=丙,03=乙"));
        // Renumbering can touch many rows, so mode 3 queues the table as a whole and not row by
        // row.
        EXPECT_EQ(Queue(), mode == 3 ? QStringList{S("zffs|全表更新|")} : QStringList{});
    }
    // zones: the code is the key, renumbering must not collide
    Exec(QStringLiteral("delete from thqu"));
    // Here 02 has to become 01 and 50 has to become 02. B can take 02 only after A has left it, or
    // the key would be there twice for a moment.
    Exec(QStringLiteral("insert into thqu (id,qu) values ('02','A'),('50','B'),('99','C')"));
    DbTransaction t(dm->conn);
    EXPECT_EQ(adminstore::NextOrderCode(dm->conn, QStringLiteral("thqu"), QStringLiteral("qu"), 0), QStringLiteral("04"));
    t.Commit();
    EXPECT_EQ(Codes(QStringLiteral("thqu"), QStringLiteral("qu")), QStringLiteral("01=A,02=B,03=C"));
}

TEST_F(AdminEditors, MovesSwapWithTheNeighbourAndQueueBothEnds) {
    SetSyncMode(1);
    Exec(QStringLiteral("delete from thqu"));
    Exec(QStringLiteral("insert into thqu (id,qu) values ('01','A'),('03','B'),('07','C')"));
    // The rows build on each other. Moving C up gives it 03 and hands 07 to B; moving A down then
    // swaps it with C, which leaves 01=C, 03=A and 07=B. The codes are exchanged, so their gaps
    // stay.
    struct Case {
        const char *zone;
        bool up;
        const char *neighbour, *codes;
        QStringList queue;
    } cases[] = {
        {"A", true, "", "01=A,03=B,07=C", {}},
        {"C", false, "", "01=A,03=B,07=C", {}},
        {"C", true, "03", "01=A,03=C,07=B", {S("thqu|修改|07"), S("thqu|修改|03")}},
        {"A", false, "03", "01=C,03=A,07=B", {S("thqu|修改|01"), S("thqu|修改|03")}},
    };
    for (const Case &c : cases) {
        Exec(QStringLiteral("delete from DataUpload"));
        // The result is the neighbour's code, which the moved row now carries. At either end it is
        // empty, and nothing is changed or queued.
        EXPECT_EQ(adminstore::MoveOrderCode(dm->conn, QStringLiteral("thqu"), QStringLiteral("qu"), S(c.zone), c.up, 1),
                  QString::fromLatin1(c.neighbour));
        EXPECT_EQ(Codes(QStringLiteral("thqu"), QStringLiteral("qu")), QString::fromLatin1(c.codes)) << c.zone;
        EXPECT_EQ(Queue(), c.queue) << c.zone;
    }
    // No row may be left under an id that is not an order code once the swaps are done.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from thqu where id='aa'")), 0);
}

TEST_F(AdminEditors, TwoTillsDrawCodesOneAfterTheOther) {
    Exec(QStringLiteral("delete from zffs"));
    Exec(QStringLiteral("insert into zffs (id,zffs,xz) values ('05',:a,'x')"), {{"a", S("甲")}});
    // A second connection plays the other till, because locks work between database sessions and
    // not within one.
    TADOConnection *other = SecondConnection();
    // This transaction stays open across the attempts of the other till; its lock is what they
    // have to run into.
    DbTransaction first(dm->conn);
    const QString mine = adminstore::NextOrderCode(dm->conn, QStringLiteral("zffs"), QStringLiteral("zffs"), 0);
    Exec(QStringLiteral("insert into zffs (id,zffs,xz) values (:id,:n,'x')"), {{"id", mine}, {"n", S("乙")}});
    // the second till waits for the first: it cannot draw meanwhile
    other->Execute(QStringLiteral("set lock_timeout = '300ms'"));
    EXPECT_THROW(
        {
            DbTransaction second(other);
            adminstore::NextOrderCode(other, QStringLiteral("zffs"), QStringLiteral("zffs"), 0);
        },
        EDatabaseError);
    // A move has to wait for the same draw, even though no transaction is opened around it here.
    EXPECT_THROW(adminstore::MoveOrderCode(other, QStringLiteral("zffs"), QStringLiteral("zffs"), S("甲"), false, 0), EDatabaseError);
    first.Commit();
    DbTransaction second(other);
    // Once the first till has committed, its 06 is visible and the second till gets 07. Without
    // the lock both could have drawn 06.
    EXPECT_EQ(adminstore::NextOrderCode(other, QStringLiteral("zffs"), QStringLiteral("zffs"), 0), QStringLiteral("07"));
    second.Commit();
    EXPECT_EQ(mine, QStringLiteral("06"));
}

// ---------------------------------------------------------------- payment methods window

TEST_F(AdminEditors, PaymentMethodsWindowKindsLimitAndMoves) {
    SetSyncMode(3);
    // The method is removed first so that it can be added again through the window.
    Exec(QStringLiteral("delete from zffs where zffs=:m"), {{"m", S("美团")}});
    Tszzffs *w = szzffs;
    w->show();
    ModalScript script;
    script.SetDefault(IDOK);
    w->Editor()->Add();
    w->payMethodEdit->setText(S("微信"));
    EXPECT_FALSE(w->Editor()->Save());
    w->payMethodEdit->setText(S("美团"));
    EXPECT_TRUE(w->Editor()->Save());
    // The test never chooses a kind, so 外卖平台 comes from the window, as does the store of the
    // session.
    EXPECT_EQ(Scalar(QStringLiteral("select trim(id)||xz||fdid from zffs where zffs=:m"), {{"m", S("美团")}}), S("09外卖平台S01"));
    w->Editor()->Modify();  // 美团 is current; unchanged: no lookup, same id
    EXPECT_TRUE(w->Editor()->Save());
    w->MovePayMethod(false);  // the last: at the bottom
    w->MovePayMethod(true);
    // Moving up swaps 09 with the neighbour's 08; the attempt to move down before it changed
    // nothing but gave a message.
    EXPECT_EQ(Scalar(QStringLiteral("select trim(id) from zffs where zffs=:m"), {{"m", S("美团")}}), QStringLiteral("08"));
    dmsz->paymentMethods->Locate(QStringLiteral("zffs"), S("现金"));
    // Cash is a reserved entry: Modify answers with a message, the third in the list below.
    w->Editor()->Modify();
    Picture(w, QStringLiteral("admin-Tszzffs"));
    EXPECT_EQ(Texts(script), (QStringList{S("微信是支付平台，请不要随意修改。"), S("已经到底了！"), S("现金的支付方式是保留项，不能修改。")}));
    // Saving the unchanged method queues 添加 once more, under the same code. The move queues both
    // codes it exchanged, first the one left and then the one taken.
    EXPECT_EQ(Queue(), (QStringList{S("zffs|添加|09"), S("zffs|添加|09"), S("zffs|修改|09"), S("zffs|修改|08")}));
    // the limit of 20
    for (int i = adminstore::RowCount(dm->conn, QStringLiteral("zffs")); i < 20; ++i)
        Exec(QStringLiteral("insert into zffs (id,zffs,xz) values (:id,:n,'x')"), {{"id", adminstore::Code(i + 10)}, {"n", QStringLiteral("m%1").arg(i)}});
    // A second script collects the message about the limit apart from those already compared.
    ModalScript limit;
    limit.SetDefault(IDOK);
    w->Editor()->Add();
    // The limit is enforced when Add is pressed, before anything can be typed.
    EXPECT_FALSE(w->Editor()->Editing());
    EXPECT_EQ(Texts(limit), QStringList{S("最多只能输入20个支付方式，超过数量无法输入。")});
    w->close();
}

// ---------------------------------------------------------------- zones and tables

TEST_F(AdminEditors, ZonesFirstCodeLimitInUseAndRename) {
    Tszthqu *z = szthqu;
    Exec(QStringLiteral("delete from th"));
    Exec(QStringLiteral("delete from thqu"));
    z->show();
    ModalScript script;
    script.SetDefault(IDOK);
    z->Editor()->Add();
    z->zoneEdit->setText(S("大厅"));
    ASSERT_TRUE(z->Editor()->Save());
    EXPECT_EQ(Codes(QStringLiteral("thqu"), QStringLiteral("qu")), S("01=大厅"));
    // Tables refer to their zone by name in qu, which is what blocks the deletion and what a
    // rename has to follow.
    Exec(QStringLiteral("insert into th (bh,th,qu,rs,zt) values ('001','1号',:q,0,'x'),('002','2号',:q,0,'x')"), {{"q", S("大厅")}});
    z->Editor()->Delete();  // in use
    // Sync is switched on after the zone was added, so the queue holds the rename alone.
    SetSyncMode(1);
    z->Editor()->Modify();
    z->zoneEdit->setText(S("一楼"));
    ASSERT_TRUE(z->Editor()->Save());
    // Both tables must carry the new name; otherwise they would belong to a zone that no longer
    // exists.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from th where qu=:q"), {{"q", S("一楼")}}), 2);
    // The renamed zone is queued by its code. The tables are queued as a whole, since a rename can
    // change many of them.
    EXPECT_EQ(Queue(), (QStringList{S("thqu|修改|01"), S("th|全表更新|")}));
    Picture(z, QStringLiteral("admin-Tszthqu"));
    // Zone 01 is there already, so codes 02 to 99 bring the table to exactly 99 rows, the limit
    // tried next.
    for (int i = 2; i <= 99; ++i)
        Exec(QStringLiteral("insert into thqu (id,qu) values (:id,:q)"), {{"id", adminstore::Code(i)}, {"q", QStringLiteral("Z%1").arg(i)}});
    z->Editor()->Add();
    EXPECT_FALSE(z->Editor()->Editing());
    EXPECT_EQ(Texts(script), (QStringList{S("有此分区的台号存在，现在不能删除，请先把所有含有该分区的台号修改或删除。"),
                                          S("最多只能输入99个分区，超过数量无法输入。")}));
    z->close();
}

TEST_F(AdminEditors, ANewTableTakesTheLowestFreeNumberAndTheFirstZone) {
    Exec(QStringLiteral("delete from th"));
    // Number 003 is left out so that the lowest free number differs from the one after the
    // highest, which would be 005.
    Exec(QStringLiteral("insert into th (bh,th,qu,rs,zt) values ('001','1号','A',0,'x'),('002','2号','A',0,'x'),('004','4号','B',0,'x')"));
    Tszth *w = szth;
    w->show();
    ModalScript script;
    script.SetDefault(IDOK);
    EXPECT_EQ(w->zoneCombo->itemText(0), QStringLiteral("A"));  // filled from thqu in its order
    w->Editor()->Add();
    // This name is taken, so the first save must be refused and the editor stay open for another
    // name.
    w->tableEdit->setText(S("2号"));
    EXPECT_FALSE(w->Editor()->Save());
    w->tableEdit->setText(S("包间"));
    Picture(w, QStringLiteral("admin-Tszth"));
    ASSERT_TRUE(w->Editor()->Save());
    // 003 fills the gap, A is the first zone of the list, rs starts at 0 and a new table is 空闲.
    // The test itself entered just the name.
    EXPECT_EQ(Scalar(QStringLiteral("select trim(bh)||qu||rs||zt from th where th=:t"), {{"t", S("包间")}}), S("003A0空闲"));
    EXPECT_EQ(Texts(script), QStringList{S("此台号已经存在")});
    w->close();
}

TEST_F(AdminEditors, ATableWithAnOpenBillIsNeitherDeletedNorRenamed) {
    Exec(QStringLiteral("delete from th"));
    // Four tables for four situations: T1 gets a held bill in gd, T2 an unsent line in cp, T3 a
    // line that is paid, and T4 nothing. Just the first two count as open.
    Exec(QStringLiteral("insert into th (bh,th,qu,rs,zt) values ('001','T1','A',0,'x'),('002','T2','A',0,'x'),('003','T3','A',0,'x'),"
                        "('004','T4','A',0,'x')"));
    Insert(QStringLiteral("gd"), {{"th", QStringLiteral("T1")}, {"gqsj", QDateTime(QDate(2026, 12, 12), QTime(9, 0))}, {"rqs", QStringLiteral("20261212")}, {"pcname", QStringLiteral("POS1")}});
    Line(QStringLiteral("l1"), QStringLiteral("20261212"), S("未落单"), QStringLiteral("T2"));
    Line(QStringLiteral("l2"), QStringLiteral("20261212"), S("已结账"), QStringLiteral("T3"));
    for (const char *t : {"T1", "T2"}) EXPECT_TRUE(diningtables::HasOpenBill(dm->conn, QLatin1String(t))) << t;
    for (const char *t : {"T3", "T4"}) EXPECT_FALSE(diningtables::HasOpenBill(dm->conn, QLatin1String(t))) << t;
    Tszth *w = szth;
    w->show();
    ModalScript script;
    script.SetDefault(IDOK);
    dmsz->diningTables->Locate(QStringLiteral("bh"), QStringLiteral("001"));
    w->Editor()->Delete();
    dmsz->diningTables->Locate(QStringLiteral("bh"), QStringLiteral("002"));
    w->Editor()->Modify();
    w->tableEdit->setText(QStringLiteral("T9"));
    EXPECT_FALSE(w->Editor()->Save());
    // The refused save leaves the editor open with the new name in it, so it has to be cancelled
    // before the next change is tried.
    w->Editor()->Cancel();
    w->Editor()->Modify();
    w->zoneCombo->setCurrentText(QStringLiteral("B"));  // only the zone: allowed
    EXPECT_TRUE(w->Editor()->Save());
    EXPECT_EQ(Texts(script), (QStringList{S("该台号还有未结账的账单，不能删除。"), S("该台号还有未结账的账单，不能修改台号。")}));
    // Both tables are still there under their old names, after the refused deletion and the
    // refused rename.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from th where th in ('T1','T2')")), 2);
    w->close();
}

// ---------------------------------------------------------------- tills

TEST_F(AdminEditors, TillsAreSecondaryThisComputerFillsInAndARenameQueuesBothNames) {
    // The name is set through the environment, so the result does not depend on the computer that
    // runs the test.
    qputenv("QUILLA_COMPUTERNAME", "KASSE-7");
    SetSyncMode(1);
    Tszpcn *w = szpcn;
    w->show();
    ModalScript script;
    script.SetDefault(IDOK);
    w->Editor()->Add();
    w->thisTillClicked();
    EXPECT_EQ(w->tillNameEdit->text(), QStringLiteral("KASSE-7"));
    // The test chooses no kind; a new till is offered as 副机.
    EXPECT_EQ(w->mainOrSecondCombo->currentText(), S("副机"));
    Picture(w, QStringLiteral("admin-Tszpcn"));
    ASSERT_TRUE(w->Editor()->Save());
    w->Editor()->Modify();
    w->tillNameEdit->setText(QStringLiteral("KASSE-8"));
    ASSERT_TRUE(w->Editor()->Save());
    // The name is the key by which a till is queued, and an entry carries a single key. A rename
    // therefore goes out as a deletion of the old name followed by an addition of the new one.
    EXPECT_EQ(Queue(), (QStringList{S("pcname|添加|KASSE-7"), S("pcname|删除|KASSE-7"), S("pcname|添加|KASSE-8")}));
    EXPECT_EQ(Scalar(QStringLiteral("select xz||fdid from pcname where pcname='KASSE-8'")), S("副机S01"));
    qunsetenv("QUILLA_COMPUTERNAME");
    w->close();
}

// ---------------------------------------------------------------- data administration

TEST_F(AdminEditors, SalesDeletionTakesOneDayAndKeepsRunningOrders) {
    // Three days in a row, each with one bill and one paid line. Deleting the middle one shows
    // that the range includes its own day and touches neither neighbour.
    for (const char *d : {"20261110", "20261111", "20261112"}) {
        Insert(QStringLiteral("yy"), {{"dh", QStringLiteral("B") + QLatin1String(d)}, {"rqs", QLatin1String(d)}});
        Line(QStringLiteral("L") + QLatin1String(d), QLatin1String(d), S("已结账"));
    }
    Line(QStringLiteral("open"), QStringLiteral("20261111"), S("未落单"));
    Line(QStringLiteral("held"), QStringLiteral("20261111"), S("挂起"));
    TDataClear *w = DataClear;
    w->show();
    // The window starts on today's date, taken from the clock set in SetUp.
    EXPECT_EQ(w->fromDate->date(), QDate(2026, 12, 12));
    w->fromDate->setDate(QDate(2026, 11, 11));
    w->toDate->setDate(QDate(2026, 11, 10));
    ModalScript script;
    script.Answer(IDOK);                       // start after end
    script.Answer(IDYES).Answer(IDOK);         // asked, then done
    // With the start after the end the window gives its message at once and does not ask for
    // confirmation, so this click uses up one answer.
    w->deleteSalesClicked();
    w->toDate->setDate(QDate(2026, 11, 11));
    Picture(w, QStringLiteral("admin-TDataClear"));
    w->deleteSalesClicked();
    EXPECT_EQ(Texts(script), (QStringList{S("开始日期不能迟于结束日期"), S("您确定删除该日期段的销售单据吗？"), S("删除成功")}));
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(dh, ',' order by dh) from yy")), QStringLiteral("B20261110,B20261112"));
    // Besides the paid lines of the other days, the open and the held line of the deleted day are
    // kept. The "C" collation sorts capitals before small letters, whatever the locale of the
    // database.
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(id, ',' order by id collate \"C\") from cp")), QStringLiteral("L20261110,L20261112,held,open"));
    // without the right nothing happens: the back office asks first
    Revoke(S("删除销售单"));
    ModalScript refused;
    refused.SetDefault(IDOK);
    // The right is asked for on opening, so the refusal comes before the window and its button can
    // be used.
    OpenSalesDeletion();
    EXPECT_EQ(Texts(refused), QStringList{rightsmsg::Refused(S("删除销售单"))});
    w->close();
}

TEST_F(AdminEditors, SalesDeletionIsAllOrNothing) {
    Insert(QStringLiteral("yy"), {{"dh", QStringLiteral("B1")}, {"rqs", QStringLiteral("20261111")}});
    Line(QStringLiteral("L1"), QStringLiteral("20261111"), S("已结账"));
    // A trigger for each statement raises its error whichever rows match, so the deletion from cp
    // is sure to fail.
    Exec(QStringLiteral("create function no_cp_delete() returns trigger language plpgsql as $$ begin raise exception 'cp locked'; end $$"));
    Exec(QStringLiteral("create trigger no_cp_delete before delete on cp for each statement execute function no_cp_delete()"));
    EXPECT_THROW(dataadmin::DeleteSales(dm->conn, QStringLiteral("20261111"), QStringLiteral("20261111")), EDatabaseError);
    // The bill in yy must survive the failure in cp; otherwise a bill would be gone while its
    // lines remained.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy")), 1);
}

TEST_F(AdminEditors, CleanupKeepsRunningOrdersReportsFailedTablesAndShowsProgress) {
    QList<int> steps;
    // One step for each of the 18 tables, from 5 at the first to 95 at the last. A table added to
    // the cleanup changes this count.
    for (int n = 1; n <= 18; ++n) steps << dataadmin::CleanupProgress(n);
    EXPECT_EQ(steps.first(), 5);
    EXPECT_EQ(steps.last(), 95);
    EXPECT_EQ(dataadmin::CleanupTables().size(), 18);
    // The held line and the bill of T1 share this time. The bill of T2 lies 60 seconds later and
    // has no held line to go with it, so it is cleaned away while T1 stays.
    const QDateTime held(QDate(2026, 11, 11), QTime(12, 0));
    Insert(QStringLiteral("yy"), {{"dh", QStringLiteral("B1")}, {"rqs", QStringLiteral("20261111")}});
    Line(QStringLiteral("done"), QStringLiteral("20261111"), S("已结账"));
    Line(QStringLiteral("open"), QStringLiteral("20261111"), S("未落单"));
    Insert(QStringLiteral("cp"), {{"id", QStringLiteral("held")}, {"rqs", QStringLiteral("20261111")}, {"qr", S("挂起")}, {"gqsj", held}, {"pcname", QStringLiteral("POS1")}});
    Insert(QStringLiteral("gd"), {{"th", QStringLiteral("T1")}, {"gqsj", held}, {"rqs", QStringLiteral("20261111")}, {"pcname", QStringLiteral("POS1")}});
    Insert(QStringLiteral("gd"), {{"th", QStringLiteral("T2")}, {"gqsj", held.addSecs(60)}, {"rqs", QStringLiteral("20261111")}, {"pcname", QStringLiteral("POS1")}});
    Exec(QStringLiteral("create function no_delete() returns trigger language plpgsql as $$ begin raise exception 'locked'; end $$"));
    // One table is made to fail. Cleanup must name it and still clear the others, unlike the sales
    // deletion, which is undone as a whole.
    Exec(QStringLiteral("create trigger no_delete before delete on rcsz for each statement execute function no_delete()"));
    Tsjgl *w = sjgl;
    w->show();
    // The start offered is one month before today, so 12 December gives 12 November.
    EXPECT_EQ(w->fromDate->date(), QDate(2026, 11, 12));
    w->fromDate->setDate(QDate(2026, 11, 1));
    w->toDate->setDate(QDate(2026, 11, 30));
    ModalScript script;
    script.Answer(IDYES).Answer(IDOK);
    Picture(w, QStringLiteral("admin-Tsjgl"));
    w->cleanClicked();
    // Entry 0 is the question, so the result is entry 1. value() gives an empty text if there is
    // no such entry, and the check then fails without reading out of range.
    EXPECT_EQ(Texts(script).value(1), S("数据清理未能全部完成，失败的表：rcsz"));
    // The bar goes back to 0 after the run, even though one table failed.
    EXPECT_EQ(w->cleanProgress->value(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy")), 0);
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(id, ',' order by id collate \"C\") from cp")), QStringLiteral("held,open"));
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(th, ',') from gd")), QStringLiteral("T1"));
    // start after end: asked first, then refused
    w->fromDate->setDate(QDate(2026, 12, 1));
    ModalScript order;
    // The order of the boxes differs from the sales deletion: here the confirmation comes first
    // and the range is refused after it.
    order.Answer(IDYES).Answer(IDOK);
    w->cleanClicked();
    EXPECT_EQ(Texts(order).value(1), S("清理数据开始日期不能迟于结束日期。"));
    w->ShowPage(1);
    Picture(w, QStringLiteral("admin-Tsjgl-backup"));
    w->close();
}

TEST_F(AdminEditors, TheBackupRestoresWithPgRestore) {
    // The ending is added without regard to one already there, which is why the test looks for the
    // doubled ending after the backup.
    EXPECT_EQ(dataadmin::BackupFile(QStringLiteral("x.bak")), QStringLiteral("x.bak.bak"));
    EXPECT_EQ(dataadmin::SuggestedBackupName(), S("20261212数据库备份文件"));
    // A row made for this test, so that finding it later proves the data came through the backup.
    Exec(QStringLiteral("insert into kcuser (bh,username,password,ygjb) values ('0777',:n,'1','x')"), {{"n", S("备份测试")}});
    QTemporaryDir dir;
    ModalScript script;
    script.Then([&](QDialog *d) {
        // The script hands over a plain QDialog, so the cast also checks that the window opened is
        // Qt's file dialog.
        auto *f = qobject_cast<QFileDialog *>(d);
        EXPECT_NE(f, nullptr);
        // EXPECT_NE does not stop the step, so the pointer has to be tested again before use.
        // ASSERT is no choice here, because it cannot be used in a function that returns a value.
        if (f) f->selectFile(dir.filePath(QStringLiteral("x.bak")));
        return int(QDialog::Accepted);
    });
    script.Answer(IDOK);
    ManualDatabaseBackup(nullptr);
    EXPECT_EQ(Texts(script).value(0), S("数据库备份成功。"));
    const QString file = dir.filePath(QStringLiteral("x.bak.bak"));
    ASSERT_TRUE(QFile::exists(file));
    // The backup is restored into a database of its own, so the row read at the end cannot come
    // from the one that was backed up.
    const QString restored = testdb::CreateDatabase(true);
    const ConnInfo info = dm->conn->Info();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // pg_restore takes the password from this variable, so it does not stand on the command line
    // and no prompt holds up the process.
    env.insert(QStringLiteral("PGPASSWORD"), info.password);
    p.setProcessEnvironment(env);
    p.start(backup::PgTool(QStringLiteral("pg_restore")),
            {QStringLiteral("--no-owner"), QStringLiteral("--host=") + info.host, QStringLiteral("--port=") + QString::number(info.port),
             QStringLiteral("--username=") + info.user, QStringLiteral("--dbname=") + restored, file});
    ASSERT_TRUE(p.waitForFinished(testwait::kPatienceMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // The connection has its own name and leaves the fixture's connection as it is.
    TADOConnection c(QStringLiteral("restored"));
    c.ConnectionString = testdb::ConnectionString(restored);
    c.Open();
    TADOQuery q(&c);
    q.SetSQL(QStringLiteral("select username from kcuser where bh='0777'"));
    q.Open();
    EXPECT_EQ(q.Value(0, 0).toString(), S("备份测试"));
    // PostgreSQL does not drop a database while a session is connected to it, so the connection is
    // closed first.
    c.Close();
    testdb::DropDatabase(restored);
}
