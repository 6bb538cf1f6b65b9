// The window registry holds each window's one instance: the accessor creates
// it on first use, asks for it without creating it, follows a freed and
// recreated window, and gives nothing to a window's own constructor.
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

#include "WindowRecreateTest.moc"
