// The way into the supermarket console from the till: the navigation menu's
// "超市后台", the supermarket screen's F9 and its legend open the console's
// function panel for a user with the back-office right; a tile of the panel
// opens the console, where the manager reaches the close-out "日结" and
// counts it.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTemporaryDir>

#include "access/Rights.h"
#include "backoffice/ConsoleDayEndPage.h"
#include "backoffice/BackOfficeConsole.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "reports/DayFixture.h"
#include "reports/ShiftHandover.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "support/TestDb.h"
#include "till/FunctionPanel.h"
#include "till/SupermarketScreen.h"
#include "till/OrderingScreen.h"
#include "till/NavigationMenu.h"
#include "ui/GreyLayers.h"
#include "ui/WindowRegistry.h"

namespace {

// Runs a chain of modal windows from a queue of handlers: each handler given to the script answers
// one dialog, and what it clicks leads to the dialog the next handler answers. The order of the
// Then calls must therefore match the order in which the windows appear. Handlers only record what
// they see in local variables, and the checks follow once the opening call has returned. The
// fixture fixes the clock, the user and the shop mode, and builds the windows that the tests reach
// through global pointers.
class ConsoleWayIn : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(20, 0, 0)));
        Session().UserNo = QStringLiteral("0000");  // the manager
        Session().ShopMode = QStringLiteral("超市模式");
        EnsureWindow(QStringLiteral("Tszindex"));
        EnsureWindow(QStringLiteral("TGnIndex"));
        EnsureWindow(QStringLiteral("Tcs"));
        ASSERT_NE(szindex, nullptr);
        ASSERT_NE(GnIndex, nullptr);
        ASSERT_NE(cs, nullptr);
    }
    void TearDown() override {
        // These windows belong to the registry, not to the fixture, so one left showing would
        // carry over into the next test. A name without an instance gives null and is passed over.
        for (const char *w : {"Tszzx", "TGnIndex", "Tszindex", "Tdl"})
            if (QWidget *f = FindWindowInstance(QString::fromLatin1(w))) f->hide();
        if (Tbackground *b = background.Existing()) b->close();
        qt->exitTimer->stop();
        // The environment belongs to the whole process, and the folder it names is deleted with
        // the fixture.
        qunsetenv("QUILLA_PROGRAM_DIR");
        DbTest::TearDown();
    }
    QTemporaryDir dir;
};

// Each way in, then the panel's "交接班" tile, the console's "日结" button and
// its count over the day's sales after the shift handover.
TEST_F(ConsoleWayIn, EachEntryReachesTheCloseOut) {
    // The only bill the test adds, dated on the fixed day, so the close-out's figure must be
    // exactly 10.
    dayfx::AddBill(dm->conn, {.dh = QStringLiteral("A001"), .rqs = QStringLiteral("20261212"), .zdje = 10,
                              .jzsj = QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0))});
    QString start, end;
    // The interval is taken from the shift records and handed to ConfirmShift unchanged, before
    // any pass opens the console.
    report::SplitInterval(report::BuildShiftRecords(dm->conn, Session(), QStringLiteral("all")), &start, &end);
    ASSERT_TRUE(report::ConfirmShift(dm->conn, Session(), start, end, QStringLiteral("all"), false));

    const char *const entries[] = {"功能导航 超市后台", "F9", "legend 后台管理"};
    // All three passes share one database, so the figure has to be 10 each time: a pass that
    // altered the day's sales would show in the next.
    for (int entry = 0; entry < 3; ++entry) {
        SCOPED_TRACE(entries[entry]);
        ModalScript script;
        // Only the menu puts a dialog of its own before the panel, so this pass queues three
        // handlers and the others two.
        if (entry == 0)
            script.Then([](QDialog *d) {
                d->grab().save(ScreenDir() + QStringLiteral("/navigation-console-entry.png"));
                static_cast<Tszindex *>(d)->entries.value(27)->click();
                return 0;
            });
        QString panelTitle, firstPage, closeOutPage, figure, interval;
        script.Then([&](QDialog *d) {
            panelTitle = d->metaObject()->className();
            d->grab().save(ScreenDir() + QStringLiteral("/console-panel.png"));
            static_cast<TGnIndex *>(d)->tiles.value(10)->click();  // 交接班
            return 0;
        });
        script.Then([&](QDialog *d) {
            auto *console = qobject_cast<Tszzx *>(d);
            if (!console) return 0;
            // Read before the click on bta15, which changes the current page.
            firstPage = console->CurrentSub();
            console->Button(QStringLiteral("bta15"))->click();  // 日结
            closeOutPage = console->CurrentSub();
            if (auto *page = qobject_cast<DayEndPage *>(console->Page(closeOutPage))) {
                page->dayCountButton->click();  // 统计
                console->DesignSurface()->grab().save(ScreenDir() + QStringLiteral("/console-closeout.png"));
                figure = page->Figure(QStringLiteral("daySales"))->text();
                interval = page->dayPeriod->text();
            }
            console->Button(QStringLiteral("bt9"))->click();  // 返回收银
            return 0;
        });
        if (entry == 0) {
            background->show();
            szindex->ShowModal();
        } else if (entry == 1) {
            // The event goes straight to the handler, so the screen needs neither focus nor to be
            // shown.
            QKeyEvent f9(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier);
            cs->FormKeyDown(&f9);
        } else {
            cs->legendButtons.value(19)->click();
        }
        EXPECT_EQ(panelTitle, QStringLiteral("TGnIndex"));
        EXPECT_EQ(firstPage, QStringLiteral("TSjjb"));
        EXPECT_EQ(closeOutPage, QStringLiteral("TSrj"));
        EXPECT_EQ(figure, QStringLiteral("10"));
        EXPECT_TRUE(interval.startsWith(QStringLiteral("统计时间从"))) << interval.toStdString();
        // A handler left over means that a window in the chain never opened.
        EXPECT_EQ(script.Remaining(), 0);
        EXPECT_FALSE(szzx->isVisible());
        EXPECT_FALSE(qt->isVisible()) << "the main window stays hidden in 超市模式";
    }
}

// Without the back-office right the panel stays shut, whichever way is tried;
// the menu stays open after its refusal.
TEST_F(ConsoleWayIn, TheBackOfficeRightIsAskedFirst) {
    Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb) values ('0099', '小王', '123', '收银员')"));
    Session().UserNo = QStringLiteral("0099");
    ModalScript script;
    bool menuStays = false;
    script.Then([&](QDialog *d) {
        static_cast<Tszindex *>(d)->entries.value(27)->click();
        // Must be read before the close below, which hides the menu in any case.
        menuStays = d->isVisible();
        d->close();
        return 0;
    });
    szindex->ShowModal();
    cs->legendButtons.value(19)->click();
    QStringList opened;
    // The list of dialogs shown also catches a panel that opened and closed again, which a
    // visibility check at the end would miss.
    for (const modal::Shown &s : script.Shown()) opened << s.className;
    EXPECT_FALSE(opened.contains(QStringLiteral("TGnIndex"))) << opened.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(menuStays);
    // One refusal for the menu entry and one for the legend button.
    EXPECT_EQ(script.Texts().count(rightsmsg::Refused(BackOfficePanelRight())), 2);
}

}  // namespace
