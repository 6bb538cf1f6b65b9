// The window registry frees one window, clears its global and creates it
// anew, for plain pointers and for lazily created windows.
#include <gtest/gtest.h>

#include <QPointer>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

namespace {
class TRecreatePlain : public TForm {
public:
    TRecreatePlain() : TForm(nullptr, QStringLiteral("recreatePlain")) {}
};
class TRecreateLazy : public TForm {
public:
    TRecreateLazy() : TForm(nullptr, QStringLiteral("recreateLazy")) {}
};
TRecreatePlain *recreatePlain = nullptr;
LazyWindow<TRecreateLazy> recreateLazy;
REGISTER_WINDOW(TRecreatePlain, recreatePlain)
REGISTER_WINDOW(TRecreateLazy, recreateLazy)
}  // namespace

TEST(WindowRecreate, FreeClearsTheGlobalAndRecreateMakesANewInstance) {
    QWidget *first = EnsureWindow(QStringLiteral("TRecreatePlain"));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first, recreatePlain);
    QPointer<QWidget> watch(first);

    QWidget *second = RecreateWindow(QStringLiteral("TRecreatePlain"));
    EXPECT_TRUE(watch.isNull()) << "the old instance is deleted";
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, recreatePlain);
    EXPECT_EQ(FindWindowInstance(QStringLiteral("TRecreatePlain")), second);

    FreeWindow(QStringLiteral("TRecreatePlain"));
    EXPECT_EQ(recreatePlain, nullptr);
    EXPECT_EQ(FindWindowInstance(QStringLiteral("TRecreatePlain")), nullptr);
    FreeWindow(QStringLiteral("TRecreatePlain"));  // nothing to free: no harm
    EXPECT_EQ(recreatePlain, nullptr);
}

TEST(WindowRecreate, ALazyGlobalIsNotCreatedByFreeingIt) {
    FreeWindow(QStringLiteral("TRecreateLazy"));
    EXPECT_EQ(recreateLazy.Existing(), nullptr);
    QWidget *a = RecreateWindow(QStringLiteral("TRecreateLazy"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, recreateLazy.Existing());
    QPointer<QWidget> watch(a);
    QWidget *b = RecreateWindow(QStringLiteral("TRecreateLazy"));
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(b, recreateLazy.Existing());
    FreeWindow(QStringLiteral("TRecreateLazy"));
    EXPECT_EQ(recreateLazy.Existing(), nullptr);
}

TEST(WindowRecreate, AClassWithoutCreatorGivesNothing) {
    EXPECT_EQ(RecreateWindow(QStringLiteral("TNoSuchWindowAnywhere")), nullptr);
}
