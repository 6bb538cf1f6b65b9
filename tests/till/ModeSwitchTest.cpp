/*
 * Runs the mode switch against counting hooks and checks which screen it opens for a pair of shop
 * and service mode, and that it stops the timer handed to it in each case.
 */
#include <gtest/gtest.h>

#include <QTimer>

#include "data/TillSession.h"
#include "dining/ModeScreens.h"
#include "till/ModeSwitch.h"
#include "till/OrderingScreen.h"
#include "support/TestDb.h"

namespace {

class ModeSwitch : public DbTest {
protected:
    void TearDown() override {
        // The hooks refer to locals of the test body, which are gone by now, so they are emptied
        // here.
        ShopModeScreens() = ModeScreens();
        DbTest::TearDown();
    }
};

TEST_F(ModeSwitch, OpensTheScreenOfTheShopMode) {
    int supermarket = 0, tables = 0;
    bool superShowing = false;
    ShopModeScreens().runSupermarket = [&] { ++supermarket; };
    ShopModeScreens().supermarketShowing = [&] { return superShowing; };
    ShopModeScreens().runTableMap = [&] { ++tables; };
    ShopModeScreens().tableMapShowing = [] { return false; };
    struct Case { const char *shop; const char *service; bool showing; int super; int table; };
    const Case cases[] = {
        {"超市模式", "快餐模式", false, 1, 0}, {"超市模式", "快餐模式", true, 0, 0},
        {"餐饮模式", "中餐模式", false, 0, 1}, {"餐饮模式", "快餐模式", false, 0, 0},
    };
    for (const Case &c : cases) {
        supermarket = tables = 0;
        superShowing = c.showing;
        Session().ShopMode = QString::fromUtf8(c.shop);
        Session().ServiceMode = QString::fromUtf8(c.service);
        // Started afresh for each row, so the check below proves that RunModeSwitch stopped it,
        // even where no screen opens.
        qt->modeSwitchTimer->start();
        RunModeSwitch(qt, qt->modeSwitchTimer);
        EXPECT_FALSE(qt->modeSwitchTimer->isActive());
        EXPECT_EQ(supermarket, c.super) << c.shop << c.service;
        EXPECT_EQ(tables, c.table) << c.shop << c.service;
    }
}

}  // namespace
