// The windows the main window reaches through its hooks are wired when the
// main window is created, as at start-up: the bill number's double click
// shows the about box and the hidden chooser button the input-method chooser.
#include <gtest/gtest.h>

#include <QTest>

#include "support/ModalScript.h"
#include "support/TestDb.h"
#include "till/DeveloperInfo.h"
#include "till/OrderingScreen.h"
#include "ui/InputMethodChooser.h"

namespace {

class MainWindowHooks : public DbTest {};

TEST_F(MainWindowHooks, AboutBoxAndInputMethodChooserOpenFromTheMainWindow) {
    ModalScript script;
    QTest::mouseDClick(qt->lastBillNumber, Qt::LeftButton);
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
    EXPECT_EQ(script.Texts(), QStringList{DeveloperInfoText()});

    qt->inputMethodButton->click();
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown().last().className, QStringLiteral("Timechoose"));
    EXPECT_EQ(script.Shown().last().caption, QStringLiteral("选择中文输入法"));
}

}  // namespace
