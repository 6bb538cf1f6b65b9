/*
 * Checks the timeout that closes a message box by itself, using a clock moved by hand and ticks
 * called directly, so no test has to wait. Arming comes first and names no window; a following
 * tick takes the active window that opened after the arming. Later ticks update the countdown in
 * its title and close it when the time is up. If the box goes away or is covered by another modal
 * window, the watch ends and closes nothing. There is one watch at a time, shared by the whole
 * program, so the fixture cancels it after each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "ui/TimedBoxes.h"
#include "platform/Modal.h"
#include "shared/Clock.h"
#include "support/ModalScript.h"

namespace {

class DialogTimeout : public ::testing::Test {
protected:
    void SetUp() override { qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0))); }
    void TearDown() override {
        CancelDialogTimeout();
        qclock::SetNow(QDateTime());
    }
    // A box as the caller opens it: a new, active top-level window.
    static void Open(QWidget *w) {
        // The watch looks for the active window, so showing the box is not enough. A failed ASSERT
        // leaves only this helper, not the test.
        w->show();
        w->activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), w);
    }
    static void Tick(qint64 advanceMs = 0) {
        // The clock moves before the tick so that the tick sees the new time.
        qclock::Advance(advanceMs);
        DialogTimeoutTick();
        QApplication::processEvents();  // the posted close arrives
    }
};

}  // namespace

TEST_F(DialogTimeout, CountsDownInTheTitleThenClosesTheBox) {
    ModalScript script;
    QStringList titles;
    bool closedByTimer = false;
    // With 2000 ms the title shows 2 at 0 and 999 ms, then 1 at 1000 and 1998 ms. The box closes
    // at 1999 ms, when 1 ms is left, and gets its plain title back.
    script.Then([&](QDialog *d) {
        Open(d);
        Tick();
        titles << d->windowTitle();
        Tick(999);
        titles << d->windowTitle();
        Tick(1);
        titles << d->windowTitle();
        Tick(998);
        titles << d->windowTitle();
        EXPECT_TRUE(d->isVisible());
        Tick(1);
        closedByTimer = !d->isVisible();
        titles << d->windowTitle();
        return 0;
    });
    TimedInfoBox(QStringLiteral("设置套餐搭配成功！"), 2000);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("(2)  信息"), QStringLiteral("(2)  信息"), QStringLiteral("(1)  信息"),
                                   QStringLiteral("(1)  信息"), QStringLiteral("信息")}));
    EXPECT_TRUE(closedByTimer);
    EXPECT_FALSE(DialogTimeoutArmed());
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("设置套餐搭配成功！")});
}

TEST_F(DialogTimeout, WithoutCountdownTheTitleStays) {
    QDialog box;
    box.setWindowTitle(QStringLiteral("信息"));
    ArmDialogTimeout(1500, false);
    Open(&box);
    Tick();
    EXPECT_EQ(DialogTimeoutWindow(), &box);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("信息"));
    // The limit lies 1 ms before the full time here as well: open at 1498 ms, closed at 1499 ms.
    Tick(1498);
    EXPECT_TRUE(box.isVisible());
    Tick(1);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("信息"));
}

TEST_F(DialogTimeout, EndsWithoutClosingWhenNoBoxOrTheBoxWentAway) {
    // No window opened: the first tick disarms.
    ArmDialogTimeout(2000, true);
    EXPECT_TRUE(DialogTimeoutArmed());
    Tick();
    EXPECT_FALSE(DialogTimeoutArmed());

    // A window that existed before the arming is not taken.
    QDialog old;
    old.setWindowTitle(QStringLiteral("旧"));
    Open(&old);
    ArmDialogTimeout(2000, true);
    Tick();
    EXPECT_FALSE(DialogTimeoutArmed());
    EXPECT_EQ(old.windowTitle(), QStringLiteral("旧"));
    old.hide();

    // Closed by the user before the time: the watch ends, the title returns.
    QDialog box;
    box.setWindowTitle(QStringLiteral("信息"));
    ArmDialogTimeout(2000, true);
    Open(&box);
    Tick();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("(2)  信息"));
    // Hiding stands for the user closing the box; the watch notices it only at the next tick.
    box.hide();
    Tick(100);
    EXPECT_FALSE(DialogTimeoutArmed());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("信息"));

    // A deleted box ends the watch too.
    auto *gone = new QDialog;
    ArmDialogTimeout(2000, true);
    Open(gone);
    Tick();
    // The tick after this must cope with a window that no longer exists.
    delete gone;
    Tick(100);
    EXPECT_FALSE(DialogTimeoutArmed());
}

TEST_F(DialogTimeout, ABoxActivatedAfterTheFirstTickIsStillWatched) {
    // The box shows, but the window manager activates it only after the
    // first tick has looked: the watch waits for it instead of ending.
    QDialog box;
    box.setWindowTitle(QStringLiteral("信息"));
    ArmDialogTimeout(2000, true);
    box.show();
    // Differs from the first case of the test above: a new box is visible, though not yet active,
    // so the watch stays armed.
    Tick(50);
    EXPECT_TRUE(DialogTimeoutArmed());
    Open(&box);
    Tick();
    EXPECT_EQ(DialogTimeoutWindow(), &box);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("(2)  信息"));
    Tick(1999);
    EXPECT_FALSE(box.isVisible());
    EXPECT_FALSE(DialogTimeoutArmed());

    // A box that never becomes active ends the watch once its time is over.
    QDialog before, never;
    Open(&before);
    ArmDialogTimeout(500, true);
    never.show();
    // Keeps the older window active, so the new box never qualifies and the 500 ms run out.
    before.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &before);
    Tick();
    EXPECT_TRUE(DialogTimeoutArmed());
    Tick(500);
    EXPECT_FALSE(DialogTimeoutArmed());
    EXPECT_TRUE(never.isVisible()) << "a box never watched is not closed";
}

TEST_F(DialogTimeout, ASecondModalWindowOverTheBoxEndsTheWatch) {
    QDialog box;
    box.setWindowTitle(QStringLiteral("信息"));
    ArmDialogTimeout(2000, true);
    Open(&box);
    Tick();
    QDialog over(&box);
    over.setModal(true);
    over.show();
    QApplication::processEvents();
    Tick(100);
    EXPECT_FALSE(DialogTimeoutArmed());
    // Goes far past the 2000 ms to show that the ended watch does not close the box later.
    Tick(5000);
    EXPECT_TRUE(box.isVisible()) << "the box stays open";
    EXPECT_EQ(box.windowTitle(), QStringLiteral("信息"));
}

TEST_F(DialogTimeout, ArmingAgainRestoresAndForgetsTheFirstBox) {
    QDialog first;
    first.setWindowTitle(QStringLiteral("信息"));
    ArmDialogTimeout(2000, true);
    Open(&first);
    Tick();
    EXPECT_EQ(first.windowTitle(), QStringLiteral("(2)  信息"));
    ArmDialogTimeout(1000, true);
    // The old title must return at the arming itself, as no tick has run since.
    EXPECT_EQ(first.windowTitle(), QStringLiteral("信息"));
    QDialog second;
    second.setWindowTitle(QStringLiteral("提示"));
    Open(&second);
    Tick();
    EXPECT_EQ(DialogTimeoutWindow(), &second);
    EXPECT_EQ(second.windowTitle(), QStringLiteral("(1)  提示"));
    Tick(1000);
    EXPECT_FALSE(second.isVisible());
    // The first box was let go when the second arming took over, so it stays open.
    EXPECT_TRUE(first.isVisible());
}
