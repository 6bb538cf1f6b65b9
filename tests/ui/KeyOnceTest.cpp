// One key press runs the window's key handler once, also when the handler
// opens another window and the key's release arrives while that window is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "platform/Modal.h"
#include "support/ModalScript.h"
#include "ui/TForm.h"

namespace {

// A window whose F2 opens a modal window and lets the key travel on, the way
// a function key of a till screen does; the focused edit sits three parents
// deep, so an unhandled key passes the window's key preview at every level.
class KeyedWindow : public TForm {
public:
    KeyedWindow() : TForm(nullptr, QStringLiteral("keyed")) {
        auto *outer = new QWidget(this);
        auto *middle = new QWidget(outer);
        auto *inner = new QWidget(middle);
        edit = new QLineEdit(inner);
        for (QWidget *w : {static_cast<QWidget *>(this), outer, middle, inner}) new QVBoxLayout(w);
        layout()->addWidget(outer);
        outer->layout()->addWidget(middle);
        middle->layout()->addWidget(inner);
        inner->layout()->addWidget(edit);
    }
    bool FormKeyDown(QKeyEvent *e) override {
        if (e->key() != Qt::Key_F2) return false;
        ++opened;
        auto *d = new QDialog(this);
        modal::RunModal(d);
        delete d;
        return false;
    }
    QLineEdit *edit;
    int opened = 0;
};

}  // namespace

TEST(KeyOnce, APressOpensItsWindowOnceWhereverTheReleaseArrives) {
    struct Case {
        const char *what;
        bool releaseInside;  // released while the opened window is up (a person's pace)
        bool autoRepeatOff;  // the press and the release as two separate events
    } const cases[] = {
        {"released inside the opened window", true, false},
        {"released after it closed", false, true},
        {"key click", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KeyedWindow w;
        w.show();
        QApplication::setActiveWindow(&w);
        w.edit->setFocus();
        QApplication::processEvents();
        ModalScript script;
        script.Then([&](QDialog *d) {
            if (c.releaseInside) QTest::keyRelease(d, Qt::Key_F2);
            QApplication::processEvents();
            return 0;
        });
        if (c.releaseInside || c.autoRepeatOff) {
            QTest::keyPress(w.edit, Qt::Key_F2);
            QApplication::processEvents();
            if (!c.releaseInside) QTest::keyRelease(w.edit, Qt::Key_F2);
        } else {
            QTest::keyClick(w.edit, Qt::Key_F2);
        }
        QApplication::processEvents();
        EXPECT_EQ(w.opened, 1);
        EXPECT_EQ(script.Remaining(), 0);
        // the next press is a press of its own, wherever it is made
        script.Then([](QDialog *) { return 0; });
        QTest::keyPress(w.edit, Qt::Key_F2);
        QApplication::processEvents();
        QTest::keyRelease(w.edit, Qt::Key_F2);
        EXPECT_EQ(w.opened, 2);
        w.hide();
    }
}
