// The two back-office shells: highlighting, every page button's right, page
// and help code, refusals, help pictures, docking fresh instances, closing,
// and the console's exit and return.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include "BackOfficeFixture.h"
#include "access/Rights.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/RestaurantBackOffice.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "ui/GreyLayers.h"
#include "ui/WindowDock.h"
#include "support/Wait.h"
#include "ui/WindowRegistry.h"

namespace {
// Turns a UTF-8 literal into a QString; used wherever a test holds Chinese text, such as message
// boxes, rights and row states.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Asks the registry for the window by class name. The cast yields null if the registered object is
// not of this type, and the tests use the result without checking it.
Tszz *Restaurant() { return qobject_cast<Tszz *>(EnsureWindow(QStringLiteral("Tszz"))); }
Tszzx *Console() { return qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx"))); }

// Adds nothing to the fixture; it only gives the tests their suite name while they use inherited
// helpers such as Insert, Exec, Revoke and programDir.
class Shell : public BackOfficeTest {};
}  // namespace

// Walks the button tables of both shells, so a right added to a table is checked without touching
// this test. Buttons with an empty right are skipped.
TEST_F(Shell, EveryRightNamedByAButtonIsKnown) {
    // The list holds pointers because an initializer list cannot hold the references the two
    // functions return.
    for (const ShellVariant *v : {&RestaurantBackOffice(), &BackOfficeConsole()})
        for (const ShellButton &b : v->buttons)
            if (!b.right.isEmpty()) {
                EXPECT_NE(FindRight(b.right), nullptr) << qPrintable(b.name + b.right);
            }
}

TEST_F(Shell, HighlightingWithAndWithoutASubButton) {
    Tszzx *c = Console();
    c->HighlightNavButtons(QStringLiteral("bt1"), QStringLiteral("bta5"));
    EXPECT_TRUE(c->IsChosen(QStringLiteral("bt1")));
    EXPECT_TRUE(c->IsChosen(QStringLiteral("bta5")));
    // the console: an empty sub name leaves every sub-button plain
    c->HighlightNavButtons(QStringLiteral(" bt2 "), QString());
    // The name was passed with blanks around it, so this holds only if the shell trims it before
    // comparing.
    EXPECT_TRUE(c->IsChosen(QStringLiteral("bt2")));
    EXPECT_FALSE(c->IsChosen(QStringLiteral("bt1")));
    // bta5 was chosen by the first call, so it is the one that shows the subs are really cleared
    // and not merely untouched.
    for (int i = 1; i <= 31; ++i) EXPECT_FALSE(c->IsChosen(QStringLiteral("bta%1").arg(i))) << i;

    // the restaurant back office: an empty sub name leaves the subs as they were
    Tszz *z = Restaurant();
    z->HighlightNavButtons(QStringLiteral("bdl4"), QStringLiteral("bta9"));
    // Two blanks must count as an empty name here, just as an empty string does.
    z->HighlightNavButtons(QStringLiteral("bdl1"), QStringLiteral("  "));
    EXPECT_TRUE(z->IsChosen(QStringLiteral("bdl1")));
    EXPECT_FALSE(z->IsChosen(QStringLiteral("bdl4")));
    // bta9 was chosen together with bdl4 and stays chosen although the main highlight has moved to
    // bdl1.
    EXPECT_TRUE(z->IsChosen(QStringLiteral("bta9")));
}

TEST_F(Shell, EveryPageButtonShowsItsPageHighlightAndHelpPicture) {
    // One row is a click and what it must lead to. For example bdl2 must light itself and bta7 and
    // open marketingSheet. An empty sub means no sub-button is checked, and help is compared for
    // the console only.
    struct Case {
        const char *button, *main, *sub, *page, *help;
    };
    const Case restaurant[] = {
        {"bdl1", "bdl1", "bta1", "productSheet", ""},   {"bdl2", "bdl2", "bta7", "marketingSheet", ""},
        {"bdl3", "bdl3", "bta8", "memberSheet", ""},   {"bdl4", "bdl4", "bta9", "businessSheet", ""},
        {"bdl5", "bdl5", "bta21", "generalSystemSheet", ""}, {"bdl6", "bdl6", "bta11", "tillDeviceSheet", ""},
        {"bta2", "bdl1", "bta2", "orderCategorySheet", ""},   {"bta14", "bdl1", "bta14", "statCategorySheet", ""},
        {"bta3", "bdl1", "bta3", "noteSheet", ""},   {"bta4", "bdl1", "bta4", "chosenDishSheet", ""},
        {"bta5", "bdl2", "bta5", "fixedSetSheet", ""},   {"bta6", "bdl2", "bta6", "smartSetSheet", ""},
        {"bta23", "bdl3", "bta23", "memberOptionsSheet", ""}, {"bta16", "bdl4", "bta16", "userSheet", ""},
        {"bta17", "bdl4", "bta17", "passwordSheet", ""}, {"bta18", "bdl4", "bta18", "payMethodSheet", ""},
        {"bta19", "bdl4", "bta19", "tableSheet", ""}, {"bta24", "bdl4", "bta24", "discountSheet", ""},
        {"bta10", "bdl5", "bta10", "storeInfoSheet", ""}, {"bta22", "bdl5", "bta22", "advancedSystemSheet", ""},
        {"bta12", "bdl6", "bta12", "kitchenPrintingSheet", ""}, {"bta15", "bdl6", "bta15", "printingDiagramSheet", ""},
        {"bta13", "bdl6", "bta13", "networkSheet", ""}, {"bta20", "bdl6", "bta20", "otherSettingsSheet", ""},
    };
    // A page name alone does not identify a button here: bta18 and bta20 both open TSdysz but show
    // dysz and gxjfp. Likewise bt6 and bta25 share the page TSxsmx and the lit bta25, yet their
    // pictures are yytj and xsmx.
    const Case console[] = {
        {"bt1", "bt1", "bta1", "TSspbj", "spgl"},     {"bt2", "bt2", "", "TSjh1", "jh"},
        {"bt3", "bt3", "bta8", "TShybj", "hygl"},     {"bt4", "bt4", "", "TSyx1", "yx"},
        {"bt5", "bt5", "bta14", "TSjjb", "jjrj"},     {"bt6", "bt6", "bta25", "TSxsmx", "yytj"},
        {"bt7", "bt7", "bta17", "TSsycs", "xtsz"},    {"bta2", "bt1", "bta2", "TSsppd", "kcpd"},
        {"bta3", "bt1", "bta3", "TSspbs", "spbs"},    {"bta24", "bt1", "bta24", "TSspth", "xgysth"},
        {"bta4", "bt1", "bta4", "TStcsz", "tcsz"},    {"bta5", "bt1", "bta5", "TSspfl", "spfl"},
        {"bta6", "bt1", "bta6", "TSbzsz", "bzsz"},    {"bta7", "bt1", "bta7", "TSbfhf", "bfhfspsj"},
        {"bta8", "bt3", "bta8", "TShybj", "hybj"},    {"bta11", "bt3", "bta11", "TShylx", "hylx"},
        {"bta12", "bt3", "bta12", "TShycs", "hycssz"}, {"bta13", "bt3", "bta13", "TShybf", "bfhfhysj"},
        {"bta15", "bt5", "bta15", "TSrj", "rj"},      {"bta18", "bt7", "bta18", "TSdysz", "dysz"},
        {"bta19", "bt7", "bta19", "TSzffs", "zffs"},  {"bta20", "bt7", "bta20", "TSdysz", "gxjfp"},
        {"bta21", "bt7", "bta21", "TSxgmm", "xgmm"},  {"bta22", "bt7", "bta22", "TSyhqx", "yhjczqx"},
        {"bta23", "bt7", "bta23", "TSsjbf", "sjbfjhf"}, {"bta25", "bt6", "bta25", "TSxsmx", "xsmx"},
        {"bta26", "bt6", "bta26", "TSxshz", "xshz"},  {"bta27", "bt6", "bta27", "TSyytj1", "yytj"},
        {"bta28", "bt6", "bta28", "TSjhth", "jhthpdbs"}, {"bta29", "bt6", "bta29", "TShymx", "hymx"},
        {"bta30", "bt6", "bta30", "TSjjbmx", "jjbmx"}, {"bta31", "bt6", "bta31", "TSwxzfb", "wxzfbmx"},
    };
    // a picture for every code, so each button's code can be seen
    const QString spic = programDir.filePath(QStringLiteral("img/spic"));
    // QImage::save does not create folders, so the path has to exist before the pictures are
    // written.
    QDir().mkpath(spic);
    // The same small image serves for every code, because only the file name is compared. Codes
    // that occur twice, such as yytj, are simply overwritten.
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (const Case &c : console)
        ASSERT_TRUE(img.save(spic + QLatin1Char('/') + QString::fromLatin1(c.help) + QStringLiteral(".jpg"), "JPG"));

    // Collects the text of any message box the clicks below raise, so that the check at the end
    // can show there was none.
    ModalScript script;
    // Clicks first and then reads the shell's state; the trace names the button, since all rows
    // share the same few expectations.
    auto check = [](TBackOfficeShell *s, const Case &c, bool console) {
        SCOPED_TRACE(c.button);
        s->ClickButton(QString::fromLatin1(c.button));
        EXPECT_TRUE(s->IsChosen(QString::fromLatin1(c.main)));
        // The first character of an empty string is the terminating zero, so rows without a
        // sub-button skip this check.
        if (*c.sub) {
            EXPECT_TRUE(s->IsChosen(QString::fromLatin1(c.sub)));
        }
        EXPECT_EQ(s->CurrentSub(), QString::fromLatin1(c.page));
        if (console) {
            // The leading slash makes the whole file name count. Without it the expected rj.jpg
            // would also match a path ending in jjrj.jpg.
            EXPECT_TRUE(s->helpPicture->property("picture").toString().endsWith(QLatin1Char('/') + QString::fromLatin1(c.help) +
                                                                             QStringLiteral(".jpg")));
        }
    };
    for (const Case &c : restaurant) check(Restaurant(), c, false);
    for (const Case &c : console) check(Console(), c, true);
    // With no right revoked, not one button may raise a refusal or any other message.
    EXPECT_TRUE(script.Texts().isEmpty()) << qPrintable(script.Texts().join('|'));
}

TEST_F(Shell, RefusedRightsStopTheButton) {
    Tszzx *c = Console();
    // Puts the console on a known page, TSspbj, which the refused clicks below must leave in
    // place.
    c->ClickButton(QStringLiteral("bt1"));
    // The console already exists at this point, so the revoked rights must take effect at the
    // click and not only when the window is built.
    Revoke(S("商品报损"));
    Revoke(S("商品退货"));
    Revoke(S("支付方式设置"));
    {
        // The inner scope ends this script before the one for the restaurant shell is made, which
        // then starts with no texts.
        ModalScript script;
        c->ClickButton(QStringLiteral("bta3"));
        c->ClickButton(QStringLiteral("bta24"));
        // Each refused click gives two messages, first the one naming the right and then a general
        // one, so two clicks leave four texts in this order.
        EXPECT_EQ(script.Texts(), (QStringList{S("抱歉！您没有商品报损操作的权限。"), S("您没有该操作的权限。"),
                                               S("抱歉！您没有商品退货操作的权限。"), S("您没有该操作的权限。")}));
        EXPECT_EQ(c->CurrentSub(), QStringLiteral("TSspbj"));
        c->ClickButton(QStringLiteral("bta19"));  // the payment methods page asks its right too
        // The script still holds the four earlier texts, so only the last is compared. Being last,
        // it also shows that no general message follows for this button.
        EXPECT_EQ(script.Texts().last(), S("抱歉！您没有支付方式设置操作的权限。"));
        EXPECT_EQ(c->CurrentSub(), QStringLiteral("TSspbj"));
    }
    // the advanced system page of Tszz closes the window when refused
    Tszz *z = Restaurant();
    // The window has to be visible first, or its being hidden after the click would prove nothing.
    z->show();
    Revoke(S("系统设置"));
    ModalScript script;
    z->ClickButton(QStringLiteral("bta22"));
    EXPECT_FALSE(z->isVisible());
    // Exactly one message is expected, without the general second one that the console's bta3 and
    // bta24 give.
    EXPECT_EQ(script.Texts(), QStringList{S("抱歉！您没有系统设置操作的权限。")});
}

TEST_F(Shell, HelpPictureFallsBackToTheDefaultPictureThenToNothing) {
    Tszzx *c = Console();
    const QString spic = programDir.filePath(QStringLiteral("img/spic"));
    // Neither the wanted picture nor the default exists yet, so the call has to make the folder
    // and leave the label without a pixmap.
    c->ShowHelpPicture(QStringLiteral("spgl"));
    EXPECT_TRUE(QDir(spic).exists()) << "the missing folder is made";
    EXPECT_TRUE(c->helpPicture->pixmap().isNull());
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    // This save depends on the folder made by the call above.
    ASSERT_TRUE(img.save(spic + QStringLiteral("/0000.jpg"), "JPG"));
    // spgl.jpg is still missing, so the default 0000.jpg must be taken. The blanks around the code
    // play no part until the file exists.
    c->ShowHelpPicture(QStringLiteral(" spgl "));
    EXPECT_TRUE(c->helpPicture->property("picture").toString().endsWith(QStringLiteral("/0000.jpg")));
    EXPECT_FALSE(c->helpPicture->pixmap().isNull());
    // Both files exist now, and the code's own picture must win over the default.
    ASSERT_TRUE(img.save(spic + QStringLiteral("/spgl.jpg"), "JPG"));
    c->ShowHelpPicture(QStringLiteral("spgl"));
    EXPECT_TRUE(c->helpPicture->property("picture").toString().endsWith(QStringLiteral("/spgl.jpg")));
    QFile::remove(spic + QStringLiteral("/0000.jpg"));
    // With the default removed and no other.jpg, the label must be emptied instead of keeping the
    // spgl picture from the previous call.
    c->ShowHelpPicture(QStringLiteral("other"));
    EXPECT_TRUE(c->helpPicture->pixmap().isNull());
}

// The console's status bar: "时间: " and the date and time, kept current by
// a one-second timer.
TEST_F(Shell, TheConsoleStatusBarShowsTheTime) {
    Tszzx *c = Console();
    ASSERT_NE(c->clockLabel, nullptr);
    // The clock is set by hand so the text can be compared exactly; the single-digit hour, minute
    // and second also show the zero padding.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7)));
    c->ShowTime();
    EXPECT_EQ(c->clockLabel->text(), S("时间: 2026-12-12 09:05:07"));
    auto *timer = c->findChild<QTimer *>(QStringLiteral("clockTimer"));
    // Stops the test here if the timer is not found, because the next lines dereference it.
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    QSignalSpy ticks(timer, &QTimer::timeout);
    // Differs from the time already on the label, so the new text can only come from a tick, as
    // ShowTime is not called again by the test.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)));
    // Returns as soon as the timer fires, about a second at most in normal running; the patience
    // value is only the upper limit.
    ASSERT_TRUE(ticks.wait(testwait::kPatienceMs));
    EXPECT_EQ(c->clockLabel->text(), S("时间: 2026-12-12 23:59:59"));
    EXPECT_EQ(Restaurant()->clockLabel, nullptr) << "the restaurant back office has no status bar";
}

TEST_F(Shell, EachShowingDocksFreshInstancesAndClosingFreesThree) {
    Tszzx *c = Console();
    c->show();
    // A QPointer turns null when its object is destroyed, which lets the test tell a freed form
    // from one that is merely closed.
    QPointer<QWidget> recharge = FindWindowInstance(QStringLiteral("Tszhykcz"));
    QPointer<QWidget> stock = FindWindowInstance(QStringLiteral("TksPds"));
    ASSERT_FALSE(recharge.isNull());
    // docked in the panel's scroll area
    EXPECT_TRUE(c->Panel(QStringLiteral("rechargeDock"))->isAncestorOf(recharge));
    EXPECT_TRUE(c->Panel(QStringLiteral("stockTakeDock"))->isAncestorOf(stock));
    c->close();
    EXPECT_TRUE(recharge.isNull()) << "the recharge form is freed when the console closes";
    // A second form that must be gone after closing, looked up by name because no pointer to it
    // was kept.
    EXPECT_EQ(FindWindowInstance(QStringLiteral("Tszjfdh")), nullptr);
    EXPECT_FALSE(stock.isNull()) << "other docked forms are only closed";
    c->show();
    QWidget *recharge2 = FindWindowInstance(QStringLiteral("Tszhykcz"));
    ASSERT_NE(recharge2, nullptr);
    // The old stocktake form outlived the closing, so it is the next showing that destroys it and
    // docks another.
    EXPECT_TRUE(stock.isNull()) << "the stocktake form is replaced by a fresh one";
    EXPECT_NE(FindWindowInstance(QStringLiteral("TksPds")), nullptr);
    // Asks whether the form would be seen if its panel were, so the result does not depend on
    // which page is in front.
    EXPECT_TRUE(recharge2->isVisibleTo(c->Panel(QStringLiteral("rechargeDock"))));
    c->close();

    Tszz *z = Restaurant();
    z->show();
    QPointer<QWidget> meals = FindWindowInstance(QStringLiteral("Tsztc"));
    EXPECT_TRUE(z->Panel(QStringLiteral("setMealDock"))->isAncestorOf(meals));
    z->close();
    z->show();
    // Checked only after the second showing, so it demands a fresh form but leaves open whether
    // closing or showing freed the old one.
    EXPECT_TRUE(meals.isNull());
    EXPECT_TRUE(z->Panel(QStringLiteral("setMealDock"))->isAncestorOf(FindWindowInstance(QStringLiteral("Tsztc"))));
    z->close();
}

TEST_F(Shell, ClosingReloadsTheMainWindowsTiles) {
    int reloads = 0;
    // The callback refers to a local variable, while the main window object is shared beyond this
    // test; it is therefore set back to null before the counter goes out of scope.
    BackOfficeMainWindow().reloadProductsAndCategories = [&reloads] { ++reloads; };
    Tszz *z = Restaurant();
    z->show();
    z->close();
    Tszzx *c = Console();
    c->show();
    c->close();
    BackOfficeMainWindow().reloadProductsAndCategories = nullptr;
    // One reload for each of the two shells closed.
    EXPECT_EQ(reloads, 2);
}

TEST_F(Shell, ExitIsRefusedOnlyByThisTillsOpenLinesOfItsDate) {
    // Fixes today as 20261212; both the age of the queue rows and the date of the open lines are
    // measured against it.
    qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    bool ended = false;
    BackOfficeMainWindow().endProgram = [&ended] { ended = true; };
    // Adds one upload row with the given state, dated that many days before the set clock.
    auto queue = [this](const char *state, int daysAgo) {
        Insert(QStringLiteral("DataUpload"), {{QStringLiteral("TableName"), QStringLiteral("zcp")},
                                              {QStringLiteral("qr"), S(state)},
                                              {QStringLiteral("jrsj"), qclock::Now().addDays(-daysAgo)}});
    };
    // Of the four rows only this one, sent and 6 days old, may be purged. The others each miss one
    // condition: failed at 5 days, sent but only 4 days old, and unsent despite 30 days.
    queue("已上传", 6);
    queue("上传失败", 5);
    queue("已上传", 4);
    queue("未上传", 30);
    // Adds an unsettled line; till and date joined give the id, such as POS220261212, so the rows
    // stay distinct.
    auto openLine = [this](const char *till, const char *date) {
        Insert(QStringLiteral("cp"), {{QStringLiteral("id"), QString::fromLatin1(till) + QString::fromLatin1(date)},
                                      {QStringLiteral("qr"), S("未落单")},
                                      {QStringLiteral("pcname"), QString::fromLatin1(till)},
                                      {QStringLiteral("rqs"), QString::fromLatin1(date)}});
    };
    // Two near misses that must not block the exit: another till's line of today, and this till's
    // line of yesterday.
    openLine("POS2", "20261212");
    openLine("POS1", "20261211");
    Tszzx *c = Console();
    {
        ModalScript script;
        // Declining the question must end nothing and purge nothing, so the queue still has its
        // four rows.
        script.Answer(IDNO);
        c->bt8Click();
        EXPECT_EQ(script.Texts(), QStringList{S("确认退出系统吗？")});
        EXPECT_FALSE(ended);
        EXPECT_EQ(QueueCount(), 4);
    }
    // Now both till and date match, which is what blocks the exit.
    openLine("POS1", "20261212");
    {
        ModalScript script;
        c->bt8Click();
        // The refusal is the only text, so the open line is looked for before the question is
        // asked, and no row is purged on this path.
        EXPECT_EQ(script.Texts(), QStringList{S("还有商品未结账，请先结账或删除再退出。")});
        EXPECT_EQ(QueueCount(), 4);
    }
    // Removes just the blocking line; the two near misses stay and must still let the exit
    // through.
    Exec(QStringLiteral("delete from cp where pcname='POS1' and rqs='20261212'"));
    ModalScript script;
    script.Answer(IDYES);
    c->bt8Click();
    EXPECT_TRUE(ended);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload")), 3) << "sent rows 5 days old or more go";
    // The 30-day-old unsent row survives, so age alone never removes an entry.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='未上传'")), 1);
    // Drops the callback before the local flag it refers to goes out of scope.
    BackOfficeMainWindow().endProgram = nullptr;
}

TEST_F(Shell, ReturnDisablesItselfUntilTheNextShowing) {
    Tszzx *c = Console();
    c->show();
    c->ClickButton(QStringLiteral("bt9"));
    EXPECT_FALSE(c->isVisible());
    // Checked while the console is hidden; the button stays disabled until show is called again.
    EXPECT_FALSE(c->Button(QStringLiteral("bt9"))->isEnabled());
    c->show();
    EXPECT_TRUE(c->Button(QStringLiteral("bt9"))->isEnabled());
    c->close();
}

// Opening the console clears the stocktake marks: marked products end with
// sel 0 and empty count, reason and note; products without marks are not
// written (their row version stays), and a second opening writes nothing.
TEST_F(Shell, OpeningClearsOnlyTheMarkedProducts) {
    // A product with its stocktake fields as stored before the opening; marked says whether the
    // opening is expected to write the row. A NULL in sel or pdsl counts as marked too, as 000006
    // and 000007 show.
    struct Row {
        const char *bh;
        QVariant sel, pdsl, pdyy, pdbz;
        bool marked;
    } rows[] = {
        {"000001", 0, "", "", "", false},
        {"000002", 1, "", "", "", true},
        {"000003", 0, "12", "", "", true},
        {"000004", 0, "", "破损", "", true},
        {"000005", 0, "", "", "盘点", true},
        {"000006", QVariant(), "", "", "", true},
        {"000007", 0, QVariant(), "", "", true},
    };
    // Leaves only the seven rows below, so the version maps compared later hold nothing else.
    Exec(QStringLiteral("delete from zcp"));
    for (const Row &r : rows)
        Insert(QStringLiteral("zcp"), {{"id", r.bh}, {"bh", r.bh}, {"mc", S("盘点品")}, {"sel", r.sel},
                                       {"pdsl", r.pdsl}, {"pdyy", r.pdyy}, {"pdbz", r.pdbz}});
    // QVariant() binds NULL; a null text binds as ''
    Exec(QStringLiteral("update zcp set sel=null where bh='000006'"));
    // Sets the NULL by statement, since the insert would have stored an empty text and made this
    // row equal to the unmarked 000001.
    Exec(QStringLiteral("update zcp set pdsl=null where bh='000007'"));
    // Maps each product to its xmin, the PostgreSQL system column with the id of the transaction
    // that wrote the row version. An update changes it even when the values stay the same, so a
    // needless write shows up as well.
    auto versions = [this] {
        QMap<QString, QString> v;
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select bh, xmin::text as v from zcp"));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) v[q["bh"].AsString().trimmed()] = q["v"].AsString();
        return v;
    };
    // Taken after the two NULL updates, because those also change the row versions.
    const auto before = versions();
    Tszzx *c = Console();
    c->show();
    const auto after = versions();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.bh);
        // The version must change for exactly the marked rows; an unconditional update would fail
        // on 000001.
        EXPECT_EQ(before[r.bh] != after[r.bh], r.marked);
        // Joining with || gives NULL as soon as one part is NULL, so the text 0||| proves sel is 0
        // and the three texts are empty and not NULL.
        EXPECT_EQ(Scalar(QStringLiteral("select sel::text||'|'||pdsl||'|'||pdyy||'|'||pdbz from zcp where bh=:bh"),
                         {{"bh", r.bh}}),
                  QStringLiteral("0|||"));
    }
    c->close();
    c->show();
    EXPECT_EQ(versions(), after) << "nothing is written when nothing is marked";
    c->close();
}

namespace {
// Answers every modal run with `handler` while it lives.
struct Answering {
    // The destructor sets no handler rather than restoring an earlier one, so two of these must
    // not be nested.
    explicit Answering(modal::Handler handler) { modal::SetHandler(std::move(handler)); }
    ~Answering() { modal::SetHandler(nullptr); }
};
// Tells whether any of the three grey layers is visible. Existing() may give null, hence the
// check; the casts give the three a common pointer type for the list.
bool LayerUp() {
    for (QWidget *l : {static_cast<QWidget *>(background.Existing()), static_cast<QWidget *>(background2.Existing()),
                       static_cast<QWidget *>(background3.Existing())})
        if (l && l->isVisible()) return true;
    return false;
}
}  // namespace

// Every window a back office docks, shown by another way (over its grey
// layer) once its back office has been shown and left, and while that back
// office shows the window's own page: it stands on the screen as a window of
// its own over the layer, and once closed no layer is left and it is back in
// its page, shown there as before. The docks come from the shells' own
// tables, so a window docked later is covered too.
TEST_F(Shell, EveryDockedWindowShowsOverItsLayerByAnotherWayAndGoesBack) {
    for (const ShellVariant *v : {&RestaurantBackOffice(), &BackOfficeConsole()}) {
        auto *shell = qobject_cast<TBackOfficeShell *>(EnsureWindow(v->className));
        ASSERT_NE(shell, nullptr);
        // The first round shows and closes the shell, so its forms are docked but hidden; the
        // second leaves it on the screen.
        for (const bool hostShowing : {false, true}) {
            shell->show();
            if (!hostShowing) shell->close();
            for (const ShellDock &d : v->docks) {
                SCOPED_TRACE(
                    qPrintable(v->className + QLatin1Char(' ') + d.form + (hostShowing ? " (showing)" : " (left)")));
                QWidget *panel = shell->Panel(d.panel);
                ASSERT_NE(panel, nullptr);
                QPointer<QWidget> w = FindWindowInstance(d.form);
                // In the closed round, forms listed in freeForms may be missing and are skipped.
                // In the showing round every docked form must exist.
                if (!w) {
                    EXPECT_TRUE(!hostShowing && v->freeForms.contains(d.form))
                        << "only the forms freed on closing are gone";
                    continue;
                }
                ASSERT_EQ(windock::DockOf(w), panel);
                // A docked form is visible only when its own page is in front, so that page is
                // opened before the visibility is noted.
                if (hostShowing) shell->ShowPage(d.sheet);
                const bool shownInPage = w->isVisible();
                EXPECT_EQ(shownInPage, hostShowing);
                bool asWindow = false, overLayer = false;
                {
                    // The handler runs while the form is up as a dialog, the only moment its
                    // window state and layer can be observed; the flags carry the findings out.
                    // Returning 0 ends the modal run.
                    Answering answers([&](QDialog *dlg) {
                        if (dlg == w) {
                            asWindow = dlg->isWindow() && dlg->isVisible() && !panel->isAncestorOf(dlg);
                            overLayer = background2.Existing() && background2->isVisible();
                        }
                        return 0;
                    });
                    // Level 2 is the one whose layer is background2, which the handler looks at.
                    EXPECT_TRUE(ShowOverLayer(d.form, 2));
                }
                EXPECT_TRUE(asWindow) << "a window of its own on the screen";
                EXPECT_TRUE(overLayer) << "over its grey layer";
                EXPECT_FALSE(LayerUp()) << "no layer is left once it closed";
                // The form must survive being shown this way; the checks below use the same
                // instance.
                ASSERT_FALSE(w.isNull());
                EXPECT_EQ(windock::DockOf(w), panel) << "given back to its page";
                EXPECT_TRUE(panel->isAncestorOf(w));
                // In the showing round it must be visible in its page again, and in the closed
                // round it must stay hidden.
                EXPECT_EQ(w->isVisible(), shownInPage);
            }
            shell->close();
        }
    }
}
