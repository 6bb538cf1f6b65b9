// The window registry holds each window's one instance: the accessor creates
// it on first use, asks for it without creating it, follows a freed and
// recreated window, and gives nothing to a window's own constructor; making
// the windows of the list leaves alone those that exist already.
#include <gtest/gtest.h>

#include <QPointer>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

class TRecreateTest : public TForm {
    Q_OBJECT
public:
    TRecreateTest();
    // What the window's own accessor gave inside its constructor.
    QWidget *seenWhileBuilt = nullptr;
};
inline constexpr LazyWindow<TRecreateTest> recreateTest{};

TRecreateTest::TRecreateTest() : TForm(nullptr, QStringLiteral("recreateTest")) { seenWhileBuilt = recreateTest.get(); }
REGISTER_WINDOW(TRecreateTest)

TEST(WindowRecreate, TheAccessorCreatesOnFirstUseAndFollowsTheRegistry) {
    FreeWindow(QStringLiteral("TRecreateTest"));
    EXPECT_FALSE(recreateTest) << "asking whether it exists creates nothing";
    EXPECT_EQ(recreateTest.Existing(), nullptr);

    TRecreateTest *first = recreateTest.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(recreateTest);
    EXPECT_EQ(recreateTest.get(), first) << "one instance";
    EXPECT_EQ(FindWindowInstance(QStringLiteral("TRecreateTest")), first);
    EXPECT_EQ(first->seenWhileBuilt, nullptr) << "no second instance from inside the constructor";
    QPointer<QWidget> watch(first);

    QWidget *second = RecreateWindow(QStringLiteral("TRecreateTest"));
    EXPECT_TRUE(watch.isNull()) << "the old instance is deleted";
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(recreateTest.Existing(), second);

    FreeWindow(QStringLiteral("TRecreateTest"));
    EXPECT_EQ(recreateTest.Existing(), nullptr);
    FreeWindow(QStringLiteral("TRecreateTest"));  // nothing to free: no harm
    EXPECT_FALSE(recreateTest);
}

TEST(WindowRecreate, AClassWithoutCreatorGivesNothing) {
    EXPECT_EQ(RecreateWindow(QStringLiteral("TNoSuchWindowAnywhere")), nullptr);
}

namespace {
int g_mainMade = 0, g_splashMade = 0;
// Creators that construct on every call, as the program entry's do.
void MakeMain() {
    ++g_mainMade;
    ConstructWindow(QStringLiteral("Tqt"), [] { return new QWidget; });
}
void MakeSplash() {
    ++g_splashMade;
    ConstructWindow(QStringLiteral("Tsplash"), [] { return new QWidget; });
}
}  // namespace

TEST(WindowRecreate, MakingTheListPassesOverWindowsThatExist) {
    RegisterWindow("Tqt", MakeMain);
    RegisterWindow("Tsplash", MakeSplash);
    MakeMain();  // made before the others, as at the start
    QWidget *mainWindow = FindWindowInstance(QStringLiteral("Tqt"));
    ASSERT_NE(mainWindow, nullptr);

    QStringList others = WindowOrder();
    others.removeAll(QStringLiteral("Tqt"));
    others.removeAll(QStringLiteral("Tsplash"));
    CreateRegisteredWindows(others + QStringList{QStringLiteral("Tsplash")});
    EXPECT_EQ(g_splashMade, 0) << "a skipped window waits for its first use";
    CreateRegisteredWindows(others);
    EXPECT_EQ(g_mainMade, 1) << "no second main window";
    EXPECT_EQ(FindWindowInstance(QStringLiteral("Tqt")), mainWindow);
    EXPECT_EQ(g_splashMade, 1);
    QWidget *splashWindow = FindWindowInstance(QStringLiteral("Tsplash"));
    EXPECT_NE(splashWindow, nullptr);
    CreateRegisteredWindows(others);
    EXPECT_EQ(g_splashMade, 1);

    RegisterInstance("Tqt", nullptr);
    RegisterInstance("Tsplash", nullptr);
    delete mainWindow;
    delete splashWindow;
}

#include "WindowRecreateTest.moc"
