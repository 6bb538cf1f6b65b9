// Offscreen pictures of every page of both back offices (other units' forms
// docked as placeholders), the system settings dialog and the covers. Set
// QUILLA_SCREEN_DIR to keep them (docs/screens).
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include "BackOfficeFixture.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/RestaurantBackOffice.h"
#include "backoffice/SettingsPages.h"
#include "backoffice/SystemSettings.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

namespace {
void Save(QWidget *w, const QString &name) { SavePicture(w, QStringLiteral("backoffice-") + name); }

// A control inside a window docked on the page; that window's own tests
// look at its layout.
bool InDockedWindow(QWidget *c, QWidget *page) {
    for (QWidget *p = c->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<TForm *>(p)) return true;
    return false;
}

// A control inside a scroll area of the page: the area brings it into view
// (till.Geometry checks that every such control can be scrolled to).
bool InScrollArea(QWidget *c, QWidget *page) {
    for (QWidget *p = c->parentWidget(); p && p != page; p = p->parentWidget())
        if (qobject_cast<QScrollArea *>(p)) return true;
    return false;
}

// Nothing a page shows may stick out of it: the scroll area a docked form
// keeps its design size in lies inside the page like any other control.
void ExpectInside(QWidget *page) {
    for (QWidget *c : page->findChildren<QWidget *>()) {
        if (!c->isVisibleTo(page) || c->objectName().isEmpty() || InDockedWindow(c, page) || InScrollArea(c, page)) continue;
        const QRect r(c->mapTo(page, QPoint(0, 0)), c->size());
        EXPECT_TRUE(page->rect().contains(r)) << qPrintable(page->objectName() + " " + c->objectName()) << " " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " in " << page->width() << "x" << page->height();
    }
}

class Screens : public BackOfficeTest {};

// What keeps a docked form from fitting its panel: a scroll bar of the
// panel's scroll area, or a design larger than the area's viewport. Empty
// when it fits.
QString DockMisfit(TBackOfficeShell *s, const ShellDock &d) {
    QWidget *panel = s->Panel(d.panel);
    auto *area = panel ? panel->findChild<QScrollArea *>(QStringLiteral("DockScroll"), Qt::FindDirectChildrenOnly) : nullptr;
    if (!area || !area->widget()) return QStringLiteral("not docked");
    const QSize view = area->maximumViewportSize();  // the panel without scroll bars
    const auto *form = qobject_cast<TForm *>(area->widget());
    const QSize design = form ? form->DesignSize() : area->widget()->minimumSize();
    QStringList why;
    if (area->horizontalScrollBar()->isVisible() || area->horizontalScrollBar()->maximum() > 0) why << QStringLiteral("horizontal scroll bar");
    if (area->verticalScrollBar()->isVisible() || area->verticalScrollBar()->maximum() > 0) why << QStringLiteral("vertical scroll bar");
    if (design.width() > view.width() || design.height() > view.height()) why << QStringLiteral("design larger than the panel");
    if (why.isEmpty()) return {};
    return QStringLiteral("%1 (%2x%3 in %4x%5): %6")
        .arg(d.form)
        .arg(design.width())
        .arg(design.height())
        .arg(view.width())
        .arg(view.height())
        .arg(why.join(QStringLiteral(", ")));
}
}  // namespace

// A manager on a touch screen reaches every control of a docked form without
// scrolling the page sideways or down.
TEST_F(Screens, EveryDockedFormFitsItsConsolePanel) {
    ModalScript script;
    script.SetDefault(0);
    auto *s = qobject_cast<TBackOfficeShell *>(EnsureWindow(QStringLiteral("Tszzx")));
    ASSERT_NE(s, nullptr);
    s->show();
    QStringList misfits;
    for (const ShellDock &d : s->Variant().docks) {
        s->ShowPage(d.sheet);
        QApplication::processEvents();
        if (const QString m = DockMisfit(s, d); !m.isEmpty()) misfits << d.sheet + QStringLiteral(" ") + m;
    }
    s->close();
    EXPECT_TRUE(misfits.isEmpty()) << "docked forms that do not fit their console panel:\n  "
                                   << qPrintable(misfits.join(QStringLiteral("\n  ")));
}

TEST_F(Screens, EveryPageOfBothShells) {
    Session().UserName = QStringLiteral("张店长");
    Session().StoreName = QStringLiteral("江南店");
    ModalScript script;
    script.SetDefault(0);
    for (bool console : {false, true}) {
        auto *s = qobject_cast<TBackOfficeShell *>(EnsureWindow(console ? QStringLiteral("Tszzx") : QStringLiteral("Tszz")));
        ASSERT_NE(s, nullptr);
        s->show();
        QWidget *surface = console ? s->DesignSurface() : s;
        for (const ShellButton &b : s->Variant().buttons) {
            if (b.page.isEmpty()) continue;
            s->ClickButton(b.name);
            if (s->CurrentSub() != b.page) continue;  // refused (supermarket mode) or a closing button
            if (QWidget *page = s->Sheet(b.page)) ExpectInside(page);
            Save(surface, QStringLiteral("%1-%2-%3").arg(console ? QStringLiteral("console") : QStringLiteral("restaurant"), b.name, b.page));
        }
        s->close();
    }
}

TEST_F(Screens, TheSystemSettingsDialogAndTheCovers) {
    auto *d = qobject_cast<Tszxt2 *>(EnsureWindow(QStringLiteral("Tszxt2")));
    d->show();
    Save(d, QStringLiteral("Tszxt2"));
    d->ShowGroup(3);
    Save(d, QStringLiteral("Tszxt2-group3"));
    d->close();

    auto *z = qobject_cast<Tszz *>(EnsureWindow(QStringLiteral("Tszz")));
    z->show();
    z->ClickButton(QStringLiteral("bdl5"));
    z->ClickButton(QStringLiteral("bta22"));
    z->Advanced()->Tabs->setCurrentIndex(1);
    Save(z, QStringLiteral("restaurant-advanced-cover"));
    z->Advanced()->advancedCover->hide();
    Save(z, QStringLiteral("restaurant-advanced-open"));
    z->close();

    auto *c = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
    c->show();
    c->ClickButton(QStringLiteral("bt7"));
    c->CashierSettings()->Tabs->setCurrentIndex(1);
    Save(c->DesignSurface(), QStringLiteral("console-advanced-cover"));
    c->CashierSettings()->supplierCover->hide();
    Save(c->DesignSurface(), QStringLiteral("console-advanced-open"));
    c->CashierSettings()->Tabs->setCurrentIndex(2);
    Save(c->DesignSurface(), QStringLiteral("console-store"));
    c->close();
}
