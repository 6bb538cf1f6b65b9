/*
 * Drives the navigation menu and the panel of tiles by clicks and keys and checks which windows,
 * questions, records and grey layers follow. The fixture swaps the backup and cash drawer services
 * for recorders and points the program directory at an empty temporary one. A test queues its
 * dialog steps, then calls ShowModal or a click method; the steps run in order as dialogs come up,
 * and what they keep in locals is checked after the call returns. A running exit timer means that
 * the program is about to leave, so tests check it and stop it.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "access/Rights.h"
#include "ui/GreyLayers.h"
#include "access/Login.h"
#include "backoffice/BackOfficeShell.h"
#include "till/FunctionPanel.h"
#include "till/SupermarketScreen.h"
#include "till/OrderingScreen.h"
#include "till/NavigationMenu.h"
#include "reports/SettlementCentreWindow.h"
#include "ui/WindowRegistry.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"

namespace {

class Navigation : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Both windows must exist before a test uses the szindex and GnIndex globals; the
        // assertion ends the set-up early if the menu was not created.
        EnsureWindow(QStringLiteral("Tszindex"));
        EnsureWindow(QStringLiteral("TGnIndex"));
        ASSERT_NE(szindex, nullptr);
        backups = 0;
        drawer.clear();
        NavServices().autoBackup = [this] { ++backups; };
        NavServices().openDrawer = [this](bool lpt) { drawer << (lpt ? QStringLiteral("LPT") : QStringLiteral("printer")); };
        qt->exitTimer->stop();
        // The drawer test writes its set.ini into this directory. GoogleTest builds a new fixture
        // for each test, so settings written by one test do not reach the next.
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
    }
    void TearDown() override {
        // Stopped here too, because a test that ends early on a failed assertion may not reach its
        // own stop.
        qt->exitTimer->stop();
        // The recorders capture this fixture, which is destroyed after the test, so the default
        // services must be back before then.
        NavServices() = DefaultNavigationServices();
        qunsetenv("QUILLA_PROGRAM_DIR");
        DbTest::TearDown();
    }
    // Adds one order line still marked 未落单 for a till and business date. The id is the two joined,
    // such as POS220261212, so a second line for the same pair would repeat it.
    void OpenLine(const QString &pcname, const QString &rqs) {
        Exec(QStringLiteral("insert into cp (id, sx, mc, qr, pcname, rqs, sl, fs) values (:id, '01', '可乐', '未落单', :pc, :rqs, 1, 1)"),
             {{QStringLiteral("id"), pcname + rqs}, {QStringLiteral("pc"), pcname}, {QStringLiteral("rqs"), rqs}});
    }
    int backups = 0;
    QStringList drawer;
    QTemporaryDir dir;
};

// Each of the first two lines differs from this till's own in one point only, the till name or the
// date, and neither may block. The third matches both, POS1 and 20261212, and does.
TEST_F(Navigation, ExitIsBlockedOnlyByThisTillsOpenLines) {
    OpenLine(QStringLiteral("POS2"), QStringLiteral("20261212"));  // another till
    OpenLine(QStringLiteral("POS1"), QStringLiteral("20261211"));  // another business date
    {
        ModalScript script;
        script.Answer(IDNO);  // "暂不退出"
        EXPECT_FALSE(szindex->exitClicked());
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("确认退出系统吗？")});
        // Answering no must stop the exit before its side effects: no backup is taken and the
        // timer stays idle.
        EXPECT_EQ(backups, 0);
        EXPECT_FALSE(qt->exitTimer->isActive());
    }
    {
        ModalScript script;
        script.Answer(IDYES);  // "退出系统"
        EXPECT_TRUE(szindex->exitClicked());
        EXPECT_EQ(backups, 1);
        EXPECT_TRUE(qt->exitTimer->isActive());
        qt->exitTimer->stop();
    }
    OpenLine(QStringLiteral("POS1"), QStringLiteral("20261212"));
    {
        ModalScript script;
        // No answer is queued, since the open line brings a message in place of the question. The
        // backup count stays at the 1 left by the confirmed exit above.
        EXPECT_FALSE(szindex->exitClicked());
        EXPECT_EQ(script.Texts(), QStringList{OpenLinesBlockExitText()});
        EXPECT_EQ(script.Shown().first().className, QStringLiteral("TMsgBox1"));
        EXPECT_EQ(backups, 1);
    }
}

TEST_F(Navigation, ShowsTheUserAndRefusesSettingsWithoutTheRight) {
    Session().UserName = QStringLiteral("小王");
    Session().UserRole = QStringLiteral("收银员");
    Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb) values ('0099', '小王', '123', '收银员')"));
    Session().UserNo = QStringLiteral("0099");
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *nav = static_cast<Tszindex *>(d);
        EXPECT_EQ(nav->userName->text(), QStringLiteral("小王"));
        EXPECT_EQ(nav->userLevel->text(), QStringLiteral("收银员"));
        nav->entries[8]->click();  // 系统设置: refused, the menu closes
        EXPECT_FALSE(nav->isVisible());
        return 0;
    });
    szindex->ShowModal();
    // The menu is itself the first dialog recorded, so its text is entry 0 and the refusal is
    // entry 1.
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts().at(1), rightsmsg::Refused(QStringLiteral("系统设置")));
}

// 重新登录 as another user: the menu's strip and the screens' cashier labels
// name the new user at once; the menu stays open.
TEST_F(Navigation, ReloginShowsTheNewUserEverywhere) {
    Session().UserNo = QStringLiteral("0001");
    Session().UserName = QStringLiteral("管理员");
    Session().UserRole = QStringLiteral("总经理");
    Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb) values ('0077', '小李', '2468', '经理')"));
    EnsureWindow(QStringLiteral("Tcs"));
    qt->cashier->setText(Session().UserName);
    cs->cashier->setText(Session().UserName);
    bool menuStays = false;
    QString strip;
    ModalScript script;
    // The first step handles the menu and the second the login. The login comes up inside the
    // click on entry 16, so the lines after that click already see the new user.
    script.Then([&](QDialog *d) {
        auto *nav = static_cast<Tszindex *>(d);
        EXPECT_EQ(nav->userName->text(), QStringLiteral("管理员"));
        nav->entries[16]->click();  // 重新登录
        menuStays = nav->isVisible();
        // Read while the menu is still open, to show that its labels were refreshed in place and
        // not only on the next opening.
        strip = nav->userName->text() + QLatin1Char('/') + nav->userLevel->text();
        nav->close();
        return 0;
    });
    script.Then([](QDialog *d) {
        auto *login = static_cast<Tdl *>(d);
        login->userEdit->setText(QStringLiteral("0077"));
        login->passwordEdit->setText(QStringLiteral("2468"));
        login->loginClicked();
        return 0;
    });
    szindex->ShowModal();
    EXPECT_EQ(Session().UserName, QStringLiteral("小李"));
    EXPECT_TRUE(menuStays);
    EXPECT_EQ(strip, QStringLiteral("小李/经理"));
    EXPECT_EQ(qt->cashier->text(), QStringLiteral("小李"));
    EXPECT_EQ(cs->cashier->text(), QStringLiteral("小李"));
}

// The console's panel of tiles is left by Esc and by its close picture as
// by "返回收银".
TEST_F(Navigation, ThePanelOfTilesIsLeftByEscOrItsClosePicture) {
    // Esc is sent to a tile and not to the panel, so the way out must also work when a child
    // widget receives the key.
    const std::function<void(TGnIndex *)> ways[] = {
        [](TGnIndex *p) { QTest::keyClick(p->tiles.value(1), Qt::Key_Escape); },
        [](TGnIndex *p) { p->closeImage->click(); },
        [](TGnIndex *p) { p->tiles.value(14)->click(); },
    };
    for (const auto &way : ways) {
        // Starts as false, so the check after ShowModal also fails if the step did not run at all.
        bool gone = false;
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *panel = static_cast<TGnIndex *>(d);
            EXPECT_TRUE(panel->closeImage->isVisible());
            way(panel);
            gone = !panel->isVisible();
            return 0;
        });
        GnIndex->ShowModal();
        EXPECT_TRUE(gone);
    }
}

// Each tile of the panel does what its caption says: the console page it
// names, or the question before leaving the program.
TEST_F(Navigation, EachTileOfThePanelDoesWhatItsCaptionSays) {
    const struct {
        const char *caption;
        const char *page;  // the console's page shown ("" none)
        bool asks;         // whether it asks before leaving the program
    } cases[] = {
        {"商品编辑", "TSspbj", false}, {"商品进货", "TSjh1", false},  {"系统参数", "TSsycs", false},
        {"商品退货", "TSspth", false}, {"商品报损", "TSspbs", false}, {"交接班", "TSjjb", false},
        {"商品盘点", "TSsppd", false}, {"会员管理", "TShybj", false}, {"退出系统", "", true},
    };
    Session().UserNo = QStringLiteral("0000");  // the administrator of a new database: every right
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        QPushButton *tile = nullptr;
        // Tiles are looked up by caption, so the table stays tied to what the user reads and not
        // to tile numbers.
        for (QPushButton *t : std::as_const(GnIndex->tiles))
            if (t->text() == QString::fromUtf8(c.caption)) tile = t;
        ASSERT_NE(tile, nullptr);
        QString page;
        QStringList asked;
        // One handler receives each dialog, however many a tile opens. It sorts them into the
        // panel, whose tile it clicks, the console, whose current page it notes, and the rest,
        // whose texts are kept as questions.
        modal::SetHandler([&](QDialog *d) {
            if (d == GnIndex.Existing()) {
                tile->click();
                if (d->isVisible()) d->close();
            } else if (auto *console = qobject_cast<TBackOfficeShell *>(d)) {
                page = console->CurrentSub();
            } else {
                asked << modal::TextOf(d);
            }
            // The question before leaving gets a no, which keeps the exit timer idle through the
            // whole loop.
            return int(IDNO);
        });
        GnIndex->ShowModal();
        // The handler holds references to this round's locals, so it is removed before they go out
        // of scope.
        modal::SetHandler(nullptr);
        EXPECT_EQ(page, QString::fromUtf8(c.page));
        EXPECT_EQ(asked.contains(QStringLiteral("确认退出系统吗？")), c.asks) << qPrintable(asked.join('|'));
        // Closed so that the next tile does not start with the console still open from this one.
        if (QWidget *console = FindWindowInstance(QStringLiteral("Tszzx"))) console->close();
    }
    EXPECT_FALSE(GnIndex->exitTimer->isActive()) << "every question was answered no";
}

TEST_F(Navigation, CashDrawerFollowsThePrinterInterface) {
    // a manager opens the drawer without a sale at once; each opening is recorded
    Exec(QStringLiteral("insert into kcuser (bh, username, ygjb) values ('0001', '管理员', '总经理') "
                        "on conflict (bh) do update set ygjb='总经理'"));
    szindex->cashDrawerClicked();
    EXPECT_TRUE(drawer.isEmpty()) << "no set.ini: nothing happens";
    TIniFile ini(dir.path() + QStringLiteral("/set.ini"));
    ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("并口"));
    szindex->cashDrawerClicked();
    ini.WriteString(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
    szindex->cashDrawerClicked();
    // Only 并口 selects the parallel port here; USB goes through the printer. The call made before
    // set.ini existed added nothing to the list.
    EXPECT_EQ(drawer, (QStringList{QStringLiteral("LPT"), QStringLiteral("printer")}));
    // The exit panel says so when the drawer is switched off at checkout.
    ini.WriteBool(QStringLiteral("jz"), QStringLiteral("dkqx"), true);
    ModalScript script;
    GnIndex->cashDrawerClicked();
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("您设置了不打开钱箱！")});
    EXPECT_EQ(drawer.size(), 2);
    // Two records for two real openings: neither the call without set.ini nor the one answered by
    // the message wrote a row.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from czjl where xz='开钱箱' and czrbh='0001'")), 2);
}

// Of the four rows only the sent one of 6 days goes, which leaves 3. The sent row of 4 days stays,
// so the age limit lies between the two, and rows not sent or failed stay even at 30 days.
TEST_F(Navigation, ExitPanelPurgesOnlySentQueueRows) {
    const QDateTime now = qclock::Now();
    auto row = [&](const char *qr, int daysAgo) {
        Exec(QStringLiteral("insert into DataUpload (TableName, cz, qr, jrsj) values ('zcp', '修改', :qr, :t)"),
             {{QStringLiteral("qr"), QString::fromUtf8(qr)}, {QStringLiteral("t"), now.addDays(-daysAgo)}});
    };
    row("未上传", 30);
    row("上传失败", 30);  // waits for a manager
    row("已上传", 6);
    row("已上传", 4);
    ModalScript script;
    script.Answer(IDYES);
    GnIndex->exitClicked();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload")), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from DataUpload where qr='未上传'")), 1);
    EXPECT_TRUE(GnIndex->exitTimer->isActive());
    GnIndex->exitTimer->stop();
}

TEST_F(Navigation, ButtonsThatCloseTheMenuAndButtonsThatKeepIt) {
    QStringList commands;
    bool layerUnderCommand = false;
    // Takes the dispatcher's place, so no command window opens. It notes whether the second grey
    // layer is up at the moment of the call, which could not be told afterwards.
    NavServices().execOrderFunction = [&](const QString &caption) {
        commands << caption;
        // Existing() may be null when there is no layer, so it is tested before the layer is used.
        layerUnderCommand = background2.Existing() && background2->isVisible();
    };
    struct Case {
        const char *name;
        std::function<void(Tszindex *)> act;
        bool menuStays;
        const char *commandWindow;  // the window the dispatcher opens for the command ("" none)
    };
    const Case cases[] = {
        {"账单查询", [](Tszindex *n) { n->entries[9]->click(); }, false, "Tzdcx"},
        {"退单", [](Tszindex *n) { n->entries[10]->click(); }, false, "Ttc"},
        {"沽清停售", [](Tszindex *n) { n->entries[11]->click(); }, false, "Tgq"},
        {"反结账", [](Tszindex *n) { n->entries[20]->click(); }, false, "Ttc"},
        {"日常收支", [](Tszindex *n) { n->entries[23]->click(); }, false, "Trcsz"},
        {"关闭", [](Tszindex *n) { n->entries[15]->click(); }, false, ""},
        {"开钱箱", [](Tszindex *n) { n->entries[19]->click(); }, true, ""},
        {"Esc",
         [](Tszindex *n) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(n, &esc);
         },
         false, ""},
        {"a click beside the buttons", [](Tszindex *n) { QTest::mouseClick(n, Qt::LeftButton, {}, QPoint(10, 760)); },
         false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A command whose window is not built leaves the menu as it was:
        // no command, no grey layer.
        const bool command = *c.commandWindow != 0;
        // Whether a command's window has a registered creator decides what is expected below, so
        // the test holds for builds with and without that window.
        const bool built = command && FindWindowCreator(QString::fromLatin1(c.commandWindow));
        commands.clear();
        layerUnderCommand = false;
        // Each case starts from the same state: no second layer left over, and the menu's own
        // layer shown by hand because ShowModal is called directly.
        if (Tbackground2 *b = background2.Existing()) b->close();
        background->show();
        bool stays = false;
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *nav = static_cast<Tszindex *>(d);
            c.act(nav);
            // Noted before the close below, which ends the menu in the cases where the button
            // keeps it open.
            stays = nav->isVisible();
            nav->close();
            return 0;
        });
        szindex->ShowModal();
        // A command closes the menu exactly when its window can be built; other buttons follow the
        // table. For commands the table's menuStays is therefore not consulted.
        EXPECT_EQ(stays, command ? !built : c.menuStays);
        // The case name doubles as the caption passed to the dispatcher, so it must match the
        // button's command word for word.
        EXPECT_EQ(commands, built ? QStringList{QString::fromUtf8(c.name)} : QStringList());
        EXPECT_EQ(layerUnderCommand, built) << "the command's window opens over the layer";
        EXPECT_FALSE(background2.Existing() && background2->isVisible())
            << "the layer goes with the command, also when its window did not open";
        EXPECT_FALSE(background->isVisible()) << "the menu's grey layer goes with it";
    }
    if (Tbackground2 *b = background2.Existing()) b->close();
}

TEST_F(Navigation, EveryEntryOpensItsWindowOrLeavesNoGreyLayer) {
    // The dispatcher's windows are opened for real here.
    NavServices().execOrderFunction = [](const QString &caption) { ExecOrderFunction(caption); };
    NavServices().autoBackup = nullptr;
    for (int number : szindex->entries.keys()) {
        if (number == 14 || number == 17) continue;  // minimise and exit end the program
        SCOPED_TRACE(szindex->entries.value(number)->text().toStdString());
        // Collects the visible top-level windows. Taking the set before the menu opens from the
        // set after it closes leaves just what the entry left behind.
        auto visibleTopLevels = [] {
            QSet<QWidget *> shown;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible()) shown.insert(w);
            return shown;
        };
        const QSet<QWidget *> before = visibleTopLevels();
        ModalScript script;
        script.Then([&](QDialog *d) {
            static_cast<Tszindex *>(d)->entries.value(number)->click();
            if (d->isVisible()) d->close();
            return 0;
        });
        szindex->ShowModal();  // every window it opens gets its default answer
        // A layer that was not created is null and passes. The text after the check is evaluated
        // only on failure, when the layer is known to exist, so reading its name there is sound.
        for (auto *layer : {static_cast<QWidget *>(background.Existing()), static_cast<QWidget *>(background2.Existing()),
                            static_cast<QWidget *>(background3.Existing())})
            EXPECT_FALSE(layer && layer->isVisible()) << layer->objectName().toStdString();
        const QSet<QWidget *> left = visibleTopLevels() - before;
        QStringList leftNames;
        for (QWidget *w : left) leftNames << QString::fromLatin1(w->metaObject()->className());
        EXPECT_TRUE(left.isEmpty()) << leftNames.join(QLatin1Char(' ')).toStdString();
        // A layer left open by one entry would also fail the check of the next, so all three are
        // closed before going on.
        for (auto *layer : {static_cast<QWidget *>(background.Existing()), static_cast<QWidget *>(background2.Existing()),
                            static_cast<QWidget *>(background3.Existing())})
            if (layer) layer->close();
    }
}

TEST_F(Navigation, MinimiseLeavesNoGreyLayerBehind) {
    background->show();
    ModalScript script;
    script.Then([](QDialog *d) {
        static_cast<Tszindex *>(d)->entries[14]->click();
        return 0;
    });
    szindex->ShowModal();
    EXPECT_FALSE(szindex->isVisible());
    EXPECT_FALSE(background->isVisible());
    // the program is minimised on the timer's first tick, once both are gone
    EXPECT_TRUE(szindex->minimiseTimer->isActive());
    EXPECT_EQ(szindex->minimiseTimer->interval(), 50);
    // Stopped so that its tick cannot minimise the program during a later test.
    szindex->minimiseTimer->stop();
}

}  // namespace

namespace {

// The handover, daily settlement and sales ranking entries open the
// settlement centre on their own page.
TEST_F(Navigation, SettlementEntriesOpenTheirPage) {
    const struct {
        int number;
        const char *page;
    } cases[] = {{4, "交接班"}, {5, "日结算"}, {6, "销售商品报表"}};
    for (const auto &c : cases) {
        QString shown;
        ModalScript script;
        script.Then([&](QDialog *d) {
            static_cast<Tszindex *>(d)->entries.value(c.number)->click();
            if (d->isVisible()) d->close();
            return 0;
        });
        // The second step meets the window opened by the entry. If that is not the settlement
        // centre, the text stays empty and the comparison below fails.
        script.Then([&](QDialog *d) {
            if (auto *centre = qobject_cast<Tyybb2 *>(d)) shown = centre->pages->tabText(centre->pages->currentIndex());
            return 0;
        });
        szindex->ShowModal();
        EXPECT_EQ(shown, QString::fromUtf8(c.page)) << c.number;
        // The second grey layer may still be up after the entry, so it is closed before the next
        // round.
        if (Tbackground2 *b = background2.Existing()) b->close();
    }
}

}  // namespace
