// Where windows and boxes land on the screen. The test screen (1280 x 800) is
// larger than the 1024 x 768 design, as on a till without a window manager.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "ui/TForm.h"
#include "till/OrderingScreen.h"
#include "till/NavigationMenu.h"
#include "ui/WindowRegistry.h"
#include "platform/Modal.h"
#include "support/ModalScript.h"
#include "support/TestDb.h"

namespace {

QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }

// The design rectangle centred on the screen.
QRect CentredDesign(int w, int h) {
    const QRect s = Screen();
    return QRect(s.x() + (s.width() - w) / 2, s.y() + (s.height() - h) / 2, w, h);
}

// Where a control is drawn, in screen coordinates.
QRect OnScreen(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

}  // namespace

TEST(WindowPlacement, TestScreenIsLargerThanTheDesign) {
    ASSERT_GT(Screen().width(), 1024);
    ASSERT_GT(Screen().height(), 768);
}

TEST(WindowPlacement, MaximisedFormCentresItsControlsAndKeepsTheirState) {
    TForm f;
    f.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    f.SetDesignSize(1024, 768, TForm::Size::Maximised);
    auto *corner = new QPushButton(QStringLiteral("角"), &f);
    corner->setGeometry(0, 0, 40, 30);
    auto *far = new QLabel(QStringLiteral("远"), &f);
    far->setGeometry(984, 738, 40, 30);
    auto *hidden = new QLabel(QStringLiteral("藏"), &f);
    hidden->setGeometry(500, 400, 20, 20);
    hidden->hide();
    auto *inner = new QLabel(QStringLiteral("里"), corner);
    inner->setGeometry(2, 3, 10, 10);

    EXPECT_EQ(f.grab().size(), Screen().size()) << "drawn offscreen before any show";
    EXPECT_EQ(corner->mapTo(&f, QPoint(0, 0)), CentredDesign(1024, 768).topLeft() - Screen().topLeft());
    f.show();
    const QRect design = CentredDesign(1024, 768);
    EXPECT_EQ(f.geometry(), Screen()) << "the window covers the screen";
    EXPECT_EQ(OnScreen(f.DesignSurface()), design);
    EXPECT_EQ(OnScreen(corner), QRect(design.topLeft(), QSize(40, 30)));
    EXPECT_EQ(OnScreen(far), QRect(design.topLeft() + QPoint(984, 738), QSize(40, 30)));
    EXPECT_EQ(corner->geometry(), QRect(0, 0, 40, 30)) << "controls keep design coordinates";
    EXPECT_EQ(inner->parentWidget(), corner);
    EXPECT_TRUE(corner->isVisible());
    EXPECT_TRUE(far->isVisible());
    EXPECT_FALSE(hidden->isVisible()) << "a hidden control stays hidden";
    EXPECT_EQ(f.DesignSurface()->findChild<QLabel *>(), far) << "controls move onto the surface";

    // Shown again, with a control added after the first show.
    f.hide();
    auto *later = new QLabel(QStringLiteral("后"), &f);
    later->setGeometry(10, 20, 30, 30);
    hidden->show();
    f.show();
    EXPECT_EQ(OnScreen(later), QRect(design.topLeft() + QPoint(10, 20), QSize(30, 30)));
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_EQ(f.geometry(), Screen());
}

TEST(WindowPlacement, FixedFormKeepsItsDesignSize) {
    TForm f;
    f.SetDesignSize(520, 360);
    auto *b = new QPushButton(QStringLiteral("确定"), &f);
    b->setGeometry(10, 10, 80, 30);
    f.show();
    EXPECT_EQ(f.size(), QSize(520, 360));
    EXPECT_EQ(f.DesignSurface(), &f);
    EXPECT_EQ(b->parentWidget(), &f);
}

class MaximisedWindows : public DbTest {};

TEST_F(MaximisedWindows, MainWindowAndNavigationCoverTheScreenWithTheDesignCentred) {
    EnsureWindow(QStringLiteral("Tszindex"));
    ASSERT_NE(szindex, nullptr);
    ASSERT_NE(qt, nullptr);
    const QRect design = CentredDesign(1024, 768);
    // Hidden, the main window already lies over the screen (the boxes of the
    // start centre on it), and draws its surface centred.
    EXPECT_EQ(qt->geometry(), Screen());
    const QPixmap shot = qt->grab();
    EXPECT_EQ(shot.size(), Screen().size());
    EXPECT_EQ(qt->surface->mapTo(qt, QPoint(0, 0)), design.topLeft() - Screen().topLeft());

    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *nav = static_cast<Tszindex *>(d);
        EXPECT_EQ(nav->geometry(), Screen());
        EXPECT_EQ(OnScreen(nav->surface), design);
        return 0;
    });
    szindex->ShowModal();
    EXPECT_EQ(script.Remaining(), 0);
}

// The start's first boxes are owned by windows that are not yet shown; they
// centre on the screen, not on where the hidden owner lies.
TEST(WindowPlacement, BoxOfAHiddenOwnerCentresOnTheScreen) {
    QWidget owner;
    owner.setGeometry(0, 0, 915, 448);  // hidden, top left
    QWidget shownOwner;
    // far enough from the screen's edges for a box of touch-sized buttons
    // to centre on it
    shownOwner.setGeometry(300, 200, 400, 300);
    shownOwner.show();
    struct Case {
        const char *name;
        QWidget *owner;
        QPoint centre;
    } cases[] = {
        {"hidden owner", &owner, QGuiApplication::primaryScreen()->availableGeometry().center()},
        {"no owner", nullptr, QGuiApplication::primaryScreen()->availableGeometry().center()},
        {"shown owner", &shownOwner, shownOwner.geometry().center()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript script;
        QRect at;
        script.Then([&](QDialog *d) {
            d->show();  // boxes are not shown for a script; show it to place it
            at = d->geometry();
            d->hide();
            return 0;
        });
        InfoBox(QStringLiteral("感谢使用，系统未发现数据库，现在将自动建立数据库并初始化。"), c.owner);
        ASSERT_FALSE(at.isEmpty());
        EXPECT_LE((at.center() - c.centre).manhattanLength(), 4) << at.x() << "," << at.y();
    }
}
