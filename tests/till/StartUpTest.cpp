// The start-up sequence of the main window, run on a real database with a
// program folder of its own; the login is answered by the modal script.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QNetworkReply>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "platform/Application.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "dining/ModeScreens.h"
#include "till/LaterWindows.h"
#include "till/StartUp.h"
#include "access/Login.h"
#include "till/OrderingScreen.h"
#include "ui/WindowRegistry.h"
#include "order/OrderFigures.h"
#include "platform/PoleDisplay.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/PtyPort.h"
#include "support/TestDb.h"
#include "support/Wait.h"
#include "sync/InternetGate.h"

namespace {

// Runs the main window's start-up against a test database, a temporary program folder and a fake
// payment gateway, then checks what it left behind. SetUp lays down environment variables, a fixed
// clock, store rows and stale session values; a test changes some of them, calls Run, and reads
// the result from Session(), the widgets and the recorded dialogs. The session, the windows and
// the hook tables are shared by the whole process, so TearDown stops timers and empties hooks
// before the next test. One last test calls the start-up's helper functions directly, without
// database or window.
class StartUp : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // These variables belong to the process, not to the fixture, so whatever is set here must
        // also be in the list that TearDown unsets.
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        qputenv("QUILLA_DATA_ROOT", (dir.path() + QStringLiteral("/D")).toUtf8());
        qputenv("QUILLA_COMPUTERNAME", "POS1");
        qputenv("QUILLA_ONLINE", "0");
        qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
        // The clock is set to the same day as yyrq below, so today and the business date agree
        // unless a test changes one of them.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        app::ResetTerminate();
        EnsureWindow(QStringLiteral("Tdl"));
        Exec(QStringLiteral("update copyright set yyrq='20261212' where id='1'"));
        Setting(QStringLiteral("yyms"), QStringLiteral("餐饮模式"));
        Setting(QStringLiteral("zcms"), QStringLiteral("快餐模式"));
        Setting(QStringLiteral("hyksjk"), QStringLiteral("使用本地数据库"));
        Setting(QStringLiteral("sjtbbf"), QString());
        // This write also puts a set.ini in the program folder; the test that starts without a
        // settings file has to delete it first.
        Ini().WriteString(QStringLiteral("sjk"), QStringLiteral("SQLbb"), QStringLiteral("使用本地数据库"));
        // what an earlier run left behind
        Session().TillName.clear();
        Session().BusinessDate.clear();
        Session().UserName.clear();
        // Card and table get values on purpose: a start that failed to clear them would pass
        // unnoticed if they were empty already.
        Session().MemberCardNo = QStringLiteral("card");
        Session().CurrentTable = QStringLiteral("A1");
        // Empty captions serve as a marker. The start sets them late, so a caption that is still
        // empty afterwards shows that the run stopped early.
        qt->checkoutButton->setText(QString());
        qt->functionsButton->setText(QString());
        // the start's gateway probe waits for the test gateway as long as a test waits
        m_probeWait = GatewayProbeWaitMs();
        // GatewayProbeWaitMs returns a reference to a process-wide value, which is why the old one
        // is kept and written back in TearDown.
        GatewayProbeWaitMs() = testwait::kPatienceMs;
    }
    void TearDown() override {
        GatewayProbeWaitMs() = m_probeWait;
        // A start that ends the program or changes screens leaves a timer running. Stopping both
        // keeps them from firing in the middle of the next test.
        qt->exitTimer->stop();
        qt->modeSwitchTimer->stop();
        qt->hide();
        // The hooks hold lambdas that capture a test's local variables by reference. Those
        // variables are gone once the test body returns, so the hooks must be emptied before
        // another start can call them.
        LaterWindows() = LaterWindowHooks();
        ShopModeScreens() = ModeScreens();
        startup::AfterLogin() = nullptr;
        ClosePoleDisplay();
        for (const char *v : {"QUILLA_PROGRAM_DIR", "QUILLA_DATA_ROOT", "QUILLA_COMPUTERNAME", "QUILLA_ONLINE",
                              "QUILLA_PAY_HOST", "QUILLA_COM3"})
            qunsetenv(v);
        app::ResetTerminate();
        DbTest::TearDown();
    }
    // Opens set.ini in the folder that QUILLA_PROGRAM_DIR names, so what a test writes here is
    // what the start reads.
    TIniFile Ini() const { return TIniFile(dir.path() + QStringLiteral("/set.ini")); }
    // The column name is joined into the SQL text because a column cannot be a bound parameter;
    // pass literals for it. The value is bound, so it needs no quoting.
    void Setting(const QString &column, const QVariant &value) {
        Exec(QStringLiteral("update setall set ") + column + QStringLiteral("=:v where id='1'"),
             {{QStringLiteral("v"), value}});
    }
    // Runs the start-up; the login window logs in user 0002, every other box
    // takes its default button. The classes of the windows shown are kept.
    void Run() {
        // The script has to exist before StartUp is called, since the dialogs block inside that
        // call until something answers them.
        ModalScript script;
        // The same answer is queued twelve times so that the login is recognised at whatever place
        // it comes among the message boxes.
        for (int i = 0; i < 12; ++i)
            script.Then([](QDialog *d) {
                if (d != dl) return 0;
                Session().UserNo = QStringLiteral("0002");
                Session().UserName = QStringLiteral("小李");
                Session().UserRole = QStringLiteral("收银员");
                return 1;
            });
        qt->StartUp();
        // Replaced on each run, so Texts and LoginShown speak of the latest start and not of all
        // starts in a test.
        shown = script.Shown();
    }
    // Dialogs without a text are left out. The login is one of these, so an empty list means that
    // no message appeared even when the login did.
    QStringList Texts() const {
        QStringList t;
        for (const modal::Shown &s : shown)
            if (!s.text.isEmpty()) t << s.text;
        return t;
    }
    bool LoginShown() const {
        for (const modal::Shown &s : shown)
            if (s.className == QStringLiteral("Tdl")) return true;
        return false;
    }
    // Adds an open order line for till POS1, the name set in SetUp. The id joins line number and
    // date, so "01" on 20261212 becomes 0120261212 and the same line number can be used again on
    // another date. All three price columns get the same value, and sl and fs are 1.
    void OpenLine(const QString &sx, const QString &rqs, double jg) {
        Exec(QStringLiteral("insert into cp (id, sx, mc, qr, pcname, rqs, sl, fs, jg, dj, dj3) "
                            "values (:id, :sx, '可乐', '未落单', 'POS1', :rqs, 1, 1, :jg, :jg, :jg)"),
             {{QStringLiteral("id"), sx + rqs}, {QStringLiteral("sx"), sx}, {QStringLiteral("rqs"), rqs},
              {QStringLiteral("jg"), jg}});
    }

    // A new fixture is built for each test, so folder and gateway start empty every time; the
    // folder is removed when the fixture is destroyed.
    QTemporaryDir dir;
    FakeHttp http;
    int m_probeWait = 0;
    QVector<modal::Shown> shown;
};

// A single start with untidy input: padded texts must arrive trimmed, empty or unusable ones must
// give way to defaults, and a line of another date must stay out of the order.
TEST_F(StartUp, FillsTheTillFromTheStoreRowsAndTheSettingsFile) {
    Exec(QStringLiteral("update copyright set ppmc='', fdid='', fd='河西店', ppid='  qv09 ' where id='1'"));
    Setting(QStringLiteral("dbjs"), 2.5);
    Setting(QStringLiteral("zcms"), QStringLiteral(" 快餐模式 "));
    Setting(QStringLiteral("payid"), QStringLiteral(" P77 "));
    Setting(QStringLiteral("thms"), QStringLiteral(" 台/牌号模式 "));
    Setting(QStringLiteral("sjtbbf"), QStringLiteral("  只同步营业数据到互联网 "));
    TIniFile ini = Ini();
    ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjmc"), QStringLiteral("POS58"));
    // No whole number, so the start must settle on one copy instead of failing or printing none.
    ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjfs"), QStringLiteral("abc"));
    ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
    ini.WriteString(QStringLiteral("szqt"), QStringLiteral("bqjmc"), QStringLiteral("LBL40"));
    // Only this box gets a stored value. It is true and must leave printReceiptBox unticked, while
    // openDrawerBox has no entry and must come up ticked.
    ini.WriteBool(QStringLiteral("jz"), QStringLiteral("dyxp"), true);
    ini.WriteString(QStringLiteral("tx"), QStringLiteral("srtx"), QStringLiteral("yes"));
    ini.WriteString(QStringLiteral("tx"), QStringLiteral("srday"), QStringLiteral("7"));
    QList<int> reminded;
    // Collects the argument of each call, so comparing with a list holding one 7 proves both the
    // number of days and that the reminder ran once.
    LaterWindows().remindMemberBirthdays = [&](int days) { reminded << days; };
    // The two lines of the current date give a count of 2 and a total of 5 + 7.5 = 12.5. The line
    // of 100 would show up in both figures if the date were ignored.
    OpenLine(QStringLiteral("01"), QStringLiteral("20261212"), 5);
    OpenLine(QStringLiteral("02"), QStringLiteral("20261212"), 7.5);
    OpenLine(QStringLiteral("01"), QStringLiteral("20261211"), 100);  // an earlier business date

    Run();

    EXPECT_FALSE(app::Terminated());
    EXPECT_TRUE(LoginShown());
    EXPECT_EQ(Session().TillName, QStringLiteral("POS1"));
    EXPECT_EQ(Session().ProductTitle, QStringLiteral("Quilla收银系统"));
    EXPECT_EQ(qt->windowTitle(), QStringLiteral("Quilla收银系统"));
    ASSERT_EQ(Session().PayUrls.size(), 4);
    // The address begins with the fake gateway's base, which shows that QUILLA_PAY_HOST was used
    // to build it.
    EXPECT_EQ(Session().PayUrls.first(), http.Base() + QStringLiteral("/app/weixin/example/micropay.php"));
    // identity: defaults for the empty values, the row itself unchanged
    EXPECT_EQ(Session().BrandName, QStringLiteral("Quilla收银"));
    EXPECT_EQ(Session().StoreId, QStringLiteral("900001"));
    EXPECT_EQ(Session().StoreName, QStringLiteral("河西店"));
    EXPECT_EQ(Session().BrandId, QStringLiteral("qv09"));
    EXPECT_EQ(Scalar(QStringLiteral("select fdid from copyright where id='1'")), QString());
    // business date, today, store modes
    EXPECT_EQ(Session().BusinessDate, QStringLiteral("20261212"));
    // Comes from the clock, whereas BusinessDate above comes from the yyrq column. Joining the
    // three parts also checks that they are digits ready for a date of eight characters.
    EXPECT_EQ(Session().TodayYear + Session().TodayMonth + Session().TodayDay, QStringLiteral("20261212"));
    EXPECT_DOUBLE_EQ(Session().TakeawaySurcharge, 2.5);
    EXPECT_EQ(Session().ShopMode, QStringLiteral("餐饮模式"));
    EXPECT_EQ(Session().ServiceMode, QStringLiteral("快餐模式"));
    EXPECT_EQ(Session().PayId, QStringLiteral("P77"));
    EXPECT_EQ(Session().TableNoMode, QStringLiteral("台/牌号模式"));
    EXPECT_EQ(Session().SyncMode, 2u);
    EXPECT_TRUE(Session().OrderFlow.isEmpty());
    // the user of this run, nothing left of an earlier order
    EXPECT_EQ(Session().UserName, QStringLiteral("小李"));
    EXPECT_EQ(qt->cashier->text(), QStringLiteral("小李"));
    EXPECT_TRUE(Session().MemberCardNo.isEmpty());
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    // devices
    EXPECT_EQ(Session().ReceiptPrinter, QStringLiteral("POS58"));
    EXPECT_EQ(Session().ReceiptCopies, 1);
    EXPECT_EQ(Session().ReceiptPort, QStringLiteral("USB"));
    // gxpms was not written, so this is the default for a till without a customer display.
    EXPECT_EQ(Session().DisplayPort, QStringLiteral("无顾显屏"));
    EXPECT_EQ(Session().LabelPrinter, QStringLiteral("LBL40"));
    EXPECT_EQ(reminded, QList<int>{7});
    // check boxes: ticked when the stored value is false or missing
    EXPECT_FALSE(qt->printReceiptBox->isChecked());
    EXPECT_TRUE(qt->openDrawerBox->isChecked());
    // the open order of this till and business date, the last line current
    EXPECT_EQ(qt->lineCount->text(), QStringLiteral("2"));
    EXPECT_EQ(qt->orderTotal->text(), QStringLiteral("12.5"));
    EXPECT_EQ(qt->cpsx->text(), QStringLiteral("02"));
    // With two lines open, the entry at index 2 is shown and the one at index 3 stays hidden.
    EXPECT_FALSE(qt->psp[2]->isHidden());
    EXPECT_TRUE(qt->psp[3]->isHidden());
    EXPECT_EQ(qt->lbm->text(), QStringLiteral("全部"));
    EXPECT_EQ(qt->checkoutButton->text(), QStringLiteral("结账"));
    EXPECT_EQ(qt->functionsButton->text(), QStringLiteral("功能"));
    EXPECT_FALSE(Session().InternetOk);
    EXPECT_FALSE(qt->modeSwitchTimer->isActive());
    // the backup folders
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/D/DATA/exDATA")).exists() ||
                QDir(dir.path() + QStringLiteral("/D/exDATA")).exists());
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/DATA")).exists());
}

TEST_F(StartUp, WithoutSettingsFileUsesTheDeviceDefaultsAndTicksBothBoxes) {
    QFile::remove(dir.path() + QStringLiteral("/set.ini"));
    Run();
    EXPECT_FALSE(app::Terminated());
    EXPECT_TRUE(Session().ReceiptPrinter.isEmpty());
    EXPECT_EQ(Session().ReceiptPort, QStringLiteral("并口"));
    EXPECT_EQ(Session().DisplayPort, QStringLiteral("无顾显屏"));
    EXPECT_TRUE(qt->printReceiptBox->isChecked());
    EXPECT_TRUE(qt->openDrawerBox->isChecked());
}

// The limit counts bytes with two for a Chinese character, as in GBK: seven characters make 14
// bytes and pass, eight make 16 and fail. Counted in UTF-8, the seven would take 21 bytes and be
// refused. The tooLong column is read only for names that do not start.
TEST_F(StartUp, ComputerNameMustBeReadableAndFitFifteenBytes) {
    const struct {
        const char *name;
        bool starts;
        bool tooLong;
    } cases[] = {
        {"ABCDEFGHIJKLMNO", true, false},   // 15 bytes
        {"收银台一二三四", true, false},     // 14 bytes
        {"ABCDEFGHIJKLMNOP", false, true},  // 16 bytes
        {"收银台一二三四五", false, true},   // 16 bytes
        {"   ", false, false},              // nothing to read
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Several starts share one test here, so the traces of a refused one must go before the
        // next: the termination flag, the exit timer and the button caption.
        app::ResetTerminate();
        qt->exitTimer->stop();
        qt->checkoutButton->setText(QString());
        const QString name = QString::fromUtf8(c.name);
        qputenv("QUILLA_COMPUTERNAME", name.toUtf8());
        Run();
        EXPECT_EQ(!app::Terminated(), c.starts);
        // A refused name must end the start before the login is offered, not after it.
        EXPECT_EQ(LoginShown(), c.starts);
        EXPECT_EQ(qt->checkoutButton->text().isEmpty(), !c.starts);
        if (c.starts) {
            EXPECT_TRUE(Texts().isEmpty()) << Texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Session().TillName, name);
        } else {
            EXPECT_TRUE(qt->exitTimer->isActive());  // the main window closes
            EXPECT_EQ(Texts(), QStringList{c.tooLong ? startup::NameTooLongText(name) : startup::NameUnreadableText()});
        }
    }
}

// The windows left for later are made once a user has logged in, before the
// session is read; a login that ends the program makes none.
TEST_F(StartUp, TheWindowsLeftForLaterWaitForTheLogin) {
    QStringList seen;  // the user and the member card at each run of the hook
    startup::AfterLogin() = [&seen] { seen << Session().UserNo + QLatin1Char('|') + Session().MemberCardNo; };
    {
        // Run cannot be used for this start because its script would log the user in.
        ModalScript script;
        script.Then([](QDialog *d) {
            if (d == dl) app::Terminate(0);  // the login's cancel
            return 0;
        });
        qt->StartUp();
    }
    EXPECT_TRUE(seen.isEmpty()) << "the login ended the program";

    app::ResetTerminate();
    // Cleared so that the 0002 recorded below can come only from this run's login. The member card
    // still holds the value from SetUp, because the first start ended before the session was read.
    Session().UserNo.clear();
    Run();
    // the session's reading clears the member card of the last run
    EXPECT_EQ(seen, QStringList{QStringLiteral("0002|card")}) << "once, after the login, before the session";
    EXPECT_TRUE(Session().MemberCardNo.isEmpty());
    EXPECT_FALSE(app::Terminated());
}

// A store whose changes have not reached the internet database for a day is
// told so at the start, while it synchronises; rows sent, or waiting less
// than a day, say nothing.
TEST_F(StartUp, ChangesWaitingADayAreToldAtTheStart) {
    const QDateTime now = qclock::Now();
    const struct {
        const char *mode;
        // The number of rows queued a day ago or longer, which is also the number the message must
        // name.
        int late;
        bool told;
    } cases[] = {
        {"数据同步备份到互联网", 2, true},
        {"只同步用户设置到互联网", 1, true},
        {"数据同步备份到互联网", 0, false},
        {"数据不同步备份到互联网", 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.late));
        // The cases share one database, so rows of the previous case would be added to the count.
        Exec(QStringLiteral("delete from DataUpload"));
        Setting(QStringLiteral("sjtbbf"), QString::fromUtf8(c.mode));
        auto queue = [this](const char *qr, const QDateTime &at) {
            Exec(QStringLiteral("insert into DataUpload (TableName,cz,bh,jrsj,qr) values ('zcp','修改','1',:j,:qr)"),
                 {{QStringLiteral("j"), at}, {QStringLiteral("qr"), QString::fromUtf8(qr)}});
        };
        // Two rows that must not count in any case: one already sent although three days old, and
        // one unsent for 23 hours.
        queue("已上传", now.addDays(-3));
        queue("未上传", now.addSecs(-23 * 3600));
        // The first late row is exactly one day old, so the limit itself counts as late. The
        // second is two days old and marked as failed, so a failed upload counts like one not yet
        // tried: with late = 2 the message says 2.
        for (int i = 0; i < c.late; ++i) queue(i % 2 ? "上传失败" : "未上传", now.addDays(-1 - i));
        Run();
        // In the last case two rows are late as well, but its mode does not synchronise, so the
        // message must stay away.
        const QString text = QStringLiteral("有%1条数据超过一天未上传到互联网数据库，请检查网络，或在“数据上传”中查看。").arg(c.late);
        EXPECT_EQ(Texts().contains(text), c.told) << Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(app::Terminated());
    }
}

// The settings row is read after the login, so the login still appears. The single message is
// compared by its beginning because the reason for the error follows it.
TEST_F(StartUp, StoreSettingsThatCannotBeReadEndTheProgram) {
    Exec(QStringLiteral("delete from setall"));
    Run();
    EXPECT_TRUE(LoginShown());
    EXPECT_TRUE(app::Terminated());
    EXPECT_TRUE(qt->exitTimer->isActive());
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts().first().startsWith(QStringLiteral("发生错误！请重新操作...\r\n错误原因:")));
    EXPECT_TRUE(qt->checkoutButton->text().isEmpty());  // no later step ran
}

// Offline with the cards on the brand's database: the cashier is told, and
// the cards stay there (nothing of them is written here meanwhile).
TEST_F(StartUp, OfflineMemberCardsStayOnTheBrandsDatabaseAndNoGatewayProbe) {
    // The page is ready in all three cases, so a closed gate in the offline ones is not due to a
    // missing answer.
    http.SetDefault("<html><body>QuillaPayGateway</body></html>");
    const struct {
        const char *online;
        const char *members;
        bool message;
        const char *choiceAfter;
        bool probe;
    } cases[] = {
        {"0", "使用互联网数据库", true, "使用互联网数据库", false},
        {"0", "使用本地数据库", false, "使用本地数据库", false},
        {"1", "使用本地数据库", false, "使用本地数据库", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.online) + c.members);
        qputenv("QUILLA_ONLINE", c.online);
        Setting(QStringLiteral("hyksjk"), QString::fromUtf8(c.members));
        // The gateway lives as long as the test and keeps counting, so each case compares with the
        // count at its own start.
        const int before = http.Requests().size();
        Run();
        EXPECT_FALSE(app::Terminated());
        EXPECT_EQ(Texts(), c.message ? QStringList{startup::OfflineMembersText()} : QStringList());
        EXPECT_EQ(Session().MemberDbChoice, QString::fromUtf8(c.choiceAfter));
        // Holds for the online case too: the probe's answer is handled by the event loop after
        // StartUp has returned, and the waits below let that happen.
        EXPECT_FALSE(Session().InternetOk);  // only the probe's page opens the gate
        if (c.probe) {
            // Asserted rather than expected, because reading the last request needs a list that is
            // not empty.
            ASSERT_TRUE(WAIT_UNTIL(http.Requests().size() > before));
            EXPECT_EQ(http.Requests().last(), QStringLiteral("GET /app/weixin/example/micropay.php"));
            EXPECT_TRUE(WAIT_UNTIL(Session().InternetOk));
        } else {
            // no probe on its way: none was asked for (its request would be
            // in flight from the start), none reached the gateway
            EXPECT_TRUE(qt->findChildren<QNetworkReply *>().isEmpty());
            EXPECT_EQ(http.Requests().size(), before);
        }
    }
}

TEST_F(StartUp, PoleDisplayIsClearedAndShowsZero) {
    PtyPort port(3);
    ASSERT_TRUE(port.Ok());
    Ini().WriteString(QStringLiteral("szqt"), QStringLiteral("gxpms"), QStringLiteral("3"));
    Ini().WriteString(QStringLiteral("szqt"), QStringLiteral("gxpqp"), QStringLiteral("清屏显零"));
    Run();
    EXPECT_EQ(Session().DisplayPort, QStringLiteral("3"));
    // Nine bytes: a form feed that clears the display, then ESC, Q, A, the text 0.00 and a
    // carriage return.
    const QByteArray idle = QByteArray("\x0c", 1) + QByteArray("\x1bQA0.00\r");
    const QByteArray bytes = port.Drain();
    // the display is opened and set to idle; the empty order keeps it there
    EXPECT_TRUE(bytes.startsWith(idle)) << bytes.toHex().toStdString();
    // The sequence may be sent more than once, so the count is derived from the length: 18 bytes
    // must hold it twice.
    EXPECT_EQ(bytes.count(idle), bytes.size() / idle.size());
}

TEST_F(StartUp, PoleDisplayWithoutZeroOnlyClears) {
    PtyPort port(3);
    ASSERT_TRUE(port.Ok());
    Ini().WriteString(QStringLiteral("szqt"), QStringLiteral("gxpms"), QStringLiteral("3"));
    Run();
    const QByteArray bytes = port.Drain();
    // Without this check the comparison below would pass for a display that received nothing,
    // since both sides would be empty.
    ASSERT_FALSE(bytes.isEmpty());
    // gxpqp is not set here, so just form feeds may arrive; how many does not matter.
    EXPECT_EQ(bytes, QByteArray(bytes.size(), '\x0c'));
}

TEST_F(StartUp, SecondScreen) {
    TIniFile ini = Ini();
    ini.WriteString(QStringLiteral("fp"), QStringLiteral("show"), QStringLiteral("yes"));
    QDir().mkpath(dir.path() + QStringLiteral("/files/sub"));
    // Three of the four must be found: the search has to go into subfolders, accept the extension
    // in capitals and pass over the text file.
    for (const char *f : {"files/a.bmp", "files/sub/b.BMP", "files/c.wmv", "files/d.txt"}) {
        QFile out(dir.path() + QLatin1Char('/') + QString::fromLatin1(f));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    QList<int> intervals;
    QList<QRect> bounds;
    LaterWindows().setSecondScreenInterval = [&](int ms) { intervals << ms; };
    LaterWindows().showSecondScreen = [&](QScreen *monitor) { bounds << monitor->geometry(); };
    // Tied to the recorded calls: once the screen has been shown it counts as showing, and
    // clearing bounds makes it count as closed again.
    LaterWindows().secondScreenShowing = [&] { return !bounds.isEmpty(); };

    // the first monitor, the default slide time, pictures and videos
    ini.WriteString(QStringLiteral("fp"), QStringLiteral("pi"), QStringLiteral("0"));
    Run();
    EXPECT_TRUE(Session().SecondScreenOn);
    EXPECT_TRUE(Texts().isEmpty());
    // pictime is not set yet, so this is the default of ten seconds in milliseconds. The 5 written
    // later is in seconds and becomes 5000.
    EXPECT_EQ(intervals, QList<int>{10000});
    EXPECT_EQ(bounds, QList<QRect>{QGuiApplication::screens().first()->geometry()});
    EXPECT_EQ(Session().MediaFiles.size(), 3);
    // Pictures come before videos, so the only video stands last.
    EXPECT_TRUE(Session().MediaFiles.last().endsWith(QStringLiteral("c.wmv")));
    QFile note(dir.path() + QStringLiteral("/files2/文件格式说明.txt"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    // The test never creates files2, so the note also proves that the start made the folder. It is
    // compared as bytes because the text must be in GBK, not UTF-8.
    EXPECT_EQ(note.readAll(), gbk::Encode(QStringLiteral(
                                  "副屏播放对应商品图片文件格式说明：\r\n图片使用bmp格式；图片名称必须和对应商品的名称一模一样。\r\n")));
    EXPECT_TRUE(QFile::exists(dir.path() + QStringLiteral("/files/文件格式说明.txt")));

    // already showing: not shown again
    ini.WriteString(QStringLiteral("fp"), QStringLiteral("pictime"), QStringLiteral("5"));
    ini.WriteString(QStringLiteral("fp"), QStringLiteral("PicMov"), QStringLiteral("只轮换播放视频"));
    Run();
    EXPECT_EQ(intervals.last(), 5000);
    EXPECT_EQ(bounds.size(), 1);
    EXPECT_EQ(Session().MediaFiles.size(), 1);

    // a monitor that is not there, or a number that is none (the second
    // monitor): the message, and the start-up goes on
    bounds.clear();
    for (const char *pi : {"5", "abc"}) {
        SCOPED_TRACE(pi);
        ini.WriteString(QStringLiteral("fp"), QStringLiteral("pi"), QString::fromLatin1(pi));
        qt->checkoutButton->setText(QString());
        Run();
        // The number 5 stands for a monitor that is missing, while abc falls back to the second
        // one. Where a second monitor exists abc opens it without a message, so that case is
        // checked only with a single screen.
        if (QGuiApplication::screens().size() < 2 || QByteArray(pi) == "5") {
            EXPECT_EQ(Texts(), QStringList{startup::SecondScreenFailedText()});
            EXPECT_TRUE(bounds.isEmpty());
        }
        EXPECT_FALSE(app::Terminated());
        EXPECT_EQ(qt->checkoutButton->text(), QStringLiteral("结账"));
    }

    // another shop mode does not open it here
    Setting(QStringLiteral("yyms"), QStringLiteral("超市模式"));
    intervals.clear();
    // Still true from the runs above, so it is reset to make the value after Run belong to this
    // run.
    Session().SecondScreenOn = false;
    Run();
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_TRUE(intervals.isEmpty());
    EXPECT_FALSE(Session().SecondScreenOn);
}

TEST_F(StartUp, HandsOverToTheScreenOfTheShopMode) {
    OpenLine(QStringLiteral("01"), QStringLiteral("20261212"), 4);
    QStringList figures;
    int tableMapPanels = 0;
    LaterWindows().showSupermarketFigures = [&](const QString &lines, const QString &portions, const QString &total,
                                                const QString &saving) {
        figures = {lines, portions, total, saving};
    };
    LaterWindows().hideTableMapLastBill = [&] { ++tableMapPanels; };
    QStringList screens;
    ShopModeScreens().runSupermarket = [&] { screens << QStringLiteral("Tcs"); };
    ShopModeScreens().runTableMap = [&] { screens << QStringLiteral("Tzkt"); };
    // The first and last cases have the same service mode, so the shop mode alone sends the first
    // to the supermarket screen. In the last case the till stays on the ordering screen, with no
    // switch and no screen run.
    const struct {
        const char *shop, *service;
        bool modeSwitch;
        bool supermarket;
        int tableMap;
        const char *screen;
    } cases[] = {
        {"超市模式", "快餐模式", true, true, 0, "Tcs"},
        {"餐饮模式", "中餐模式", true, false, 1, "Tzkt"},
        {"餐饮模式", "快餐模式", false, false, 0, ""},
    };
    QMap<QString, QImage> banners;  // by service mode, on the ordering screen
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shop + std::string(c.service));
        Setting(QStringLiteral("yyms"), QString::fromUtf8(c.shop));
        Setting(QStringLiteral("zcms"), QString::fromUtf8(c.service));
        figures.clear();
        tableMapPanels = 0;
        // Stopped before the run so that an active timer afterwards can only have been started by
        // it.
        qt->modeSwitchTimer->stop();
        Run();
        EXPECT_EQ(qt->modeSwitchTimer->isActive(), c.modeSwitch);
        EXPECT_EQ(tableMapPanels, c.tableMap);
        // the mode switch fires once the start-up has returned
        screens.clear();
        // Waiting runs the event loop, which lets the timer fire. Where no switch was started the
        // condition holds at once and the list of screens stays empty.
        EXPECT_TRUE(WAIT_UNTIL(!qt->modeSwitchTimer->isActive()));
        EXPECT_EQ(screens.join(QString()), QString::fromLatin1(c.screen));
        if (c.supermarket) {
            // The one open line of 4 gives one line, one portion, a total of 4 and no saving.
            // These arrive as texts, so the total must be "4" and not "4.0".
            EXPECT_EQ(figures, (QStringList{"1", "1", "4", "0"}));
        } else {
            EXPECT_TRUE(figures.isEmpty());
            EXPECT_EQ(qt->lineCount->text(), QStringLiteral("1"));
            banners[QString::fromUtf8(c.service)] = qt->banner->pixmap().toImage();
        }
    }
    // table service has its own banner (it does not say "快餐点单")
    ASSERT_EQ(banners.size(), 2);
    EXPECT_NE(banners.value(QStringLiteral("中餐模式")), banners.value(QStringLiteral("快餐模式")));
    // The pictures are saved for looking at by eye; the result of saving is not checked.
    for (auto it = banners.cbegin(); it != banners.cend(); ++it)
        it.value().save(ScreenDir() + QStringLiteral("/banner-") + it.key() + QStringLiteral(".png"));
}

TEST(StartUpRules, SyncModesWholeNumbersAndMedia) {
    EXPECT_EQ(startup::SyncModeOf(QStringLiteral(" 数据同步备份到互联网 ")), 1u);
    EXPECT_EQ(startup::SyncModeOf(QStringLiteral("只同步营业数据到互联网")), 2u);
    EXPECT_EQ(startup::SyncModeOf(QStringLiteral("只同步用户设置到互联网")), 3u);
    // A text that is none of the three known ones means no synchronising.
    EXPECT_EQ(startup::SyncModeOf(QStringLiteral("不同步")), 0u);

    const struct {
        const char *text;
        // The default replaces texts that are not whole numbers, so 2.5 gives 1 and is not
        // rounded. A 0 is a valid number and stays 0, and blanks around the 3 are ignored.
        int expected;
    } numbers[] = {{"", 1}, {"abc", 1}, {"2.5", 1}, {" 3 ", 3}, {"0", 0}};
    for (const auto &n : numbers) EXPECT_EQ(startup::WholeNumberOr(QString::fromLatin1(n.text), 1), n.expected) << n.text;

    const QStringList pics{QStringLiteral("a.bmp")}, vids{QStringLiteral("b.wmv")};
    EXPECT_EQ(startup::MediaFiles(pics, vids, QString(), QString()), pics + vids);
    EXPECT_EQ(startup::MediaFiles(pics, vids, QString(), QStringLiteral("只轮换图片")), pics);
    EXPECT_EQ(startup::MediaFiles(pics, vids, QString(), QStringLiteral("只轮换播放视频")), vids);
    // Differs from the line above only in the third argument: with this version text the pictures
    // are returned although videos alone were asked for.
    EXPECT_EQ(startup::MediaFiles(pics, vids, QStringLiteral("6.2.9200"), QStringLiteral("只轮换播放视频")), pics);
}

}  // namespace
