// Every window of the window registry and every page of the back offices,
// shown at its design size on a 1024 x 768 screen: each control a user can
// use (shown and enabled) lies on the screen, or inside a scroll area that
// can bring it into view; a window docked into a back-office page lies
// whole in its panel; every glyph that closes a window or deletes a line
// takes a finger. The windows come from the registry, so a new window is
// checked as soon as it registers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>

#include "support/ModalScript.h"
#include "ui/TouchUi.h"
#include "support/TestDb.h"
#include "ui/WindowRegistry.h"

namespace {

const QSize kScreen(1024, 768);

// What a person taps, types into or scrolls.
bool IsControl(const QWidget *w) {
    if (qobject_cast<const QScrollBar *>(w)) return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
           qobject_cast<const QTabBar *>(w);
}

// The inner parts of a compound control (a combo box's line edit, a grid's
// header, a spin box's arrows) go with their control.
bool InsideCompound(const QWidget *w, const QWidget *window) {
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
            qobject_cast<const QAbstractItemView *>(p) || qobject_cast<const QPlainTextEdit *>(p) ||
            qobject_cast<const QTextEdit *>(p) || qobject_cast<const QTabBar *>(p) || qobject_cast<const QCalendarWidget *>(p))
            return true;
        if (qobject_cast<const QAbstractScrollArea *>(p) && !qobject_cast<const QScrollArea *>(p)) return true;
    }
    return false;
}

// The scroll area whose content `w` is, or nullptr. A back office docks a
// window into a page's panel through a scroll area ("DockScroll") only so
// that a window too large for a bigger font is never cut; the docked window
// itself must fit its panel on the screen: a 保存 reached only by scrolling
// the dock is one the shop does not see. So that area counts as a plain
// frame that clips what it holds.
const QScrollArea *ScrollAreaOf(const QWidget *w) {
    const QWidget *viewport = w->parentWidget();
    const auto *area = viewport ? qobject_cast<const QScrollArea *>(viewport->parentWidget()) : nullptr;
    if (area && area->objectName() == QLatin1String("DockScroll")) return nullptr;
    return area && area->viewport() == viewport && area->widget() == w ? area : nullptr;
}

// Why the control cannot be reached, or empty. Every parent clips what it
// holds; the content of a scroll area is reached by scrolling as far as the
// area's bars go. The screen is centred on the window, as both a fixed window
// and the design surface of a maximised one are.
QString Unreachable(const QWidget *c, const QWidget *window) {
    QRect r(QPoint(0, 0), c->size());
    for (const QWidget *w = c; w != window; w = w->parentWidget()) {
        const QWidget *p = w->parentWidget();
        if (!p) return QStringLiteral("not inside its window");
        if (const QScrollArea *area = ScrollAreaOf(w)) {
            if (!QRect(QPoint(0, 0), w->size()).contains(r.adjusted(2, 2, -2, -2)))
                return QStringLiteral("outside the content of scroll area %1").arg(area->objectName());
            // in a direction without a scroll bar it must lie in the view
            const QSize view = p->size();
            const bool fixedX = area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            const bool fixedY = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
            if ((fixedX && r.right() - 2 >= view.width()) || (fixedY && r.bottom() - 2 >= view.height()))
                return QStringLiteral("scroll area %1 cannot scroll to it").arg(area->objectName());
            // scrolled into view it stands at the viewport's edge
            r = QRect(QPoint(fixedX ? r.x() : 0, fixedY ? r.y() : 0), r.size().boundedTo(view));
            continue;
        }
        r.translate(w->pos());
        if (!p->rect().contains(r.adjusted(2, 2, -2, -2)))
            return QStringLiteral("cut off by %1 (%2x%3)").arg(p->objectName()).arg(p->width()).arg(p->height());
    }
    QRect screen(QPoint(0, 0), kScreen);
    screen.moveCenter(window->rect().center());
    if (!screen.contains(r.adjusted(2, 2, -2, -2))) return QStringLiteral("off the 1024x768 screen");
    return QString();
}

QString Describe(const QWidget *c, const QWidget *window) {
    QStringList path;
    for (const QWidget *w = c; w && w != window; w = w->parentWidget())
        if (!w->objectName().isEmpty()) path.prepend(w->objectName());
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(c)) text = b->text();
    const QPoint at = c->mapTo(window, QPoint(0, 0));
    return QStringLiteral("%1 %2 %3 \"%4\" at %5,%6 %7x%8")
        .arg(QString::fromLatin1(window->metaObject()->className()), path.join(QLatin1Char('/')),
             QString::fromLatin1(c->metaObject()->className()), text)
        .arg(at.x())
        .arg(at.y())
        .arg(c->width())
        .arg(c->height());
}

// With QUILLA_PICTURES naming a folder, each window as first shown is saved
// there as <class>.png, and each page of its stacks in turn as <class>-<n>.png:
// code that only renames must leave these pictures unchanged.
void SavePicture(QWidget *w, const QString &name) {
    const QString dir = qEnvironmentVariable("QUILLA_PICTURES");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

class GeometryCheck {
public:
    GeometryCheck(QWidget *window, const QString &name) : m_window(window), m_name(name) {}

    // The controls now shown, then every page of every stack in turn.
    void Explore(QWidget *root) {
        for (QLayout *l : root->findChildren<QLayout *>()) l->activate();
        CheckShown(root);
        for (QStackedWidget *stack : root->findChildren<QStackedWidget *>()) {
            if (!stack->isVisibleTo(m_window) || NestedStack(stack, root)) continue;
            const int current = stack->currentIndex();
            for (int i = 0; i < stack->count(); ++i) {
                stack->setCurrentIndex(i);
                // as the stack does for the page it shows
                stack->widget(i)->setGeometry(stack->contentsRect());
                QApplication::sendPostedEvents();
                SavePicture(m_window, QStringLiteral("%1-%2").arg(m_name).arg(++m_pages));
                Explore(stack->widget(i));
            }
            stack->setCurrentIndex(current);
        }
    }
    QStringList faults;

private:
    // A stack inside another stack under root is explored with its page.
    static bool NestedStack(const QWidget *stack, const QWidget *root) {
        for (const QWidget *p = stack->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<const QStackedWidget *>(p)) return true;
        return false;
    }
    void CheckShown(QWidget *root) {
        for (QWidget *c : root->findChildren<QWidget *>()) {
            if (!IsControl(c) || !c->isVisibleTo(m_window) || !c->isEnabledTo(m_window)) continue;
            if (c->width() <= 0 || c->height() <= 0 || InsideCompound(c, m_window)) continue;
            const QString why = Unreachable(c, m_window);
            if (why.isEmpty()) continue;
            const QString fault = Describe(c, m_window) + QStringLiteral(": ") + why;
            if (!m_seen.contains(fault)) faults << fault;
            m_seen.insert(fault);
        }
    }
    QWidget *m_window;
    QString m_name;
    int m_pages = 0;
    QSet<QString> m_seen;
};

class Geometry : public DbTest {
protected:
    // Every window of the registry shown in turn (the main window as laid
    // out: showing it runs the till's start-up), given to `look`.
    void ForEveryWindow(const std::function<void(QWidget *, const QString &)> &look) {
        ModalScript script;
        script.SetDefault(0);
        const QStringList classes = RegisteredWindows();
        ASSERT_GT(classes.size(), 50);
        for (const QString &name : classes) {
            SCOPED_TRACE(name.toStdString());
            // the print service's window holds its print buffer and is never shown
            if (name == QLatin1String("Tprn")) continue;
            QWidget *w = EnsureWindow(name);
            if (!w) continue;
            const bool show = name != QLatin1String("Tqt");
            if (show) w->show();
            w->ensurePolished();
            QApplication::processEvents();
            look(w, name);
            if (show) w->close();
            QApplication::processEvents();
        }
    }
};

// A glyph that closes a window (✕, ×, the help centre's picture) or deletes a line.
bool IsGlyph(const QWidget *c) {
    const auto *b = qobject_cast<const QAbstractButton *>(c);
    return (b && (b->text() == QStringLiteral("✕") || b->text() == QStringLiteral("×"))) ||
           c->objectName() == QLatin1String("closePicture");
}

// Why a glyph is too small for a finger, or empty.
QString TooSmall(const QWidget *c) {
    // an order line's delete button is as high as its row (the ordering
    // screen's nine rows), and as wide as the touch size
    const bool lineDelete = c->objectName().startsWith(QLatin1String("deleteLineButton"));
    const int least = lineDelete ? c->parentWidget()->height() : touch::kTargetSize;
    if (c->width() >= touch::kTargetSize && c->height() >= least) return QString();
    return QStringLiteral("%1x%2, less than the touch size").arg(c->width()).arg(c->height());
}

}  // namespace

TEST_F(Geometry, EveryRegisteredWindowAndBackOfficePageFitsTheScreenOrScrolls) {
    QStringList faults;
    ForEveryWindow([&](QWidget *w, const QString &name) {
        SavePicture(w, name);
        GeometryCheck check(w, name);
        check.Explore(w);
        faults << check.faults;
    });
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " controls out of reach:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

// Every glyph that closes a window or deletes a line of the order is big
// enough for a finger (the 25 x 25 of an order line's ×, the 36 x 36 of 收银
// 周边设备设置's and 帮助中心's ✕ were not).
TEST_F(Geometry, EveryCloseAndDeleteGlyphTakesAFinger) {
    QStringList faults;
    int glyphs = 0;
    ForEveryWindow([&](QWidget *w, const QString &) {
        for (QWidget *c : w->findChildren<QWidget *>()) {
            if (!IsGlyph(c)) continue;
            ++glyphs;
            const QString why = TooSmall(c);
            if (!why.isEmpty()) faults << Describe(c, w) + QStringLiteral(": ") + why;
        }
    });
    EXPECT_GT(glyphs, 30);
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " glyphs too small:\n" << faults.join(QLatin1Char('\n')).toStdString();
}
