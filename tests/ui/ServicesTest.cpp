// The input-method chooser, the file search, the tutorial-video note, the
// version text and the help centre.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>

#include "ui/SmallServices.h"
#include "ui/TouchUi.h"
#include "data/TillSession.h"
#include "till/HelpCentre.h"
#include "ui/GreyLayers.h"
#include "ui/InputMethodChooser.h"
#include "till/OrderingScreen.h"
#include "platform/System.h"
#include "support/ModalScript.h"


namespace {

// The order matters: the tests choose by index, so 0 is 微软拼音, 1 is 搜狗拼音输入法 and 2 is 五笔型.
const QStringList kThree{QStringLiteral("微软拼音"), QStringLiteral("搜狗拼音输入法"), QStringLiteral("五笔型")};

// The chosen name sits in the global session and the list of methods in sys, so both outlive a
// test. They are cleared here because a name left behind would keep the chooser from opening in
// the next test.
class InputMethod : public ::testing::Test {
protected:
    void SetUp() override {
        qt.get();
        Session().ImeName.clear();
    }
    void TearDown() override {
        sys::SetInputMethodsForTest({});
        Session().ImeName.clear();
    }
};

}  // namespace

TEST_F(InputMethod, ChooserOnlyWhenSeveralAreInstalledAndNoneChosen) {
    struct Case {
        QStringList installed;
        const char *before;
        bool chooser;
        const char *after;
    };
    // With nothing installed the name stays empty, and a single method is taken without asking.
    // Three methods and no name open the chooser, where the script picks index 2. A name already
    // set is kept, even in the last row, where it is not among the installed ones.
    const Case cases[] = {
        {{}, "", false, ""},
        {{QStringLiteral("微软拼音")}, "", false, "微软拼音"},
        {kThree, "", true, "五笔型"},
        {kThree, "微软拼音", false, "微软拼音"},
        {{QStringLiteral("微软拼音")}, "五笔型", false, "五笔型"},
    };
    for (const Case &c : cases) {
        sys::SetInputMethodsForTest(c.installed);
        Session().ImeName = QString::fromUtf8(c.before);
        ModalScript script;
        // The step is queued for each case but runs only if a dialog opens. Index 2 exists only
        // with three methods, which is the one case that expects the chooser.
        script.Then([](QDialog *d) {
            auto *w = static_cast<Timechoose *>(d);
            w->methodBox->setCurrentIndex(2);
            // Qt sends activated() for a user's choice and not for setCurrentIndex(), so the test
            // has to emit it itself.
            emit w->methodBox->activated(2);
            return 0;
        });
        qt->CheckImeChoice();
        EXPECT_EQ(script.Shown().size(), c.chooser ? 1 : 0) << c.installed.size() << " " << c.before;
        EXPECT_EQ(Session().ImeName, QString::fromUtf8(c.after)) << c.installed.size() << " " << c.before;
        // once chosen, the chooser does not come again
        qt->CheckImeChoice();
        // Shown() covers both calls, so it must still be 1 and not 2 where the chooser appeared,
        // and still 0 elsewhere.
        EXPECT_EQ(script.Shown().size(), c.chooser ? 1 : 0);
    }
}

TEST_F(InputMethod, TheBoxThatAskedHasTheFocusAgainAfterTheChoice) {
    // a till without a keyboard types on the on-screen keyboard into the
    // focused box: the choice must not leave the focus nowhere
    sys::SetInputMethodsForTest(kThree);
    QWidget window;
    auto *box = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    // Focus can be judged only in an active window, so the test stops here if the window never
    // becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    box->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), box);
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = static_cast<Timechoose *>(d);
        // The step shows and activates the dialog itself so that the focus really leaves the box.
        // Otherwise the last check could pass without anything having given the focus back.
        d->show();
        d->activateWindow();
        w->methodBox->setFocus();  // as the shown chooser takes it
        w->confirmButton->click();
        return 0;
    });
    CheckImeChoice();
    EXPECT_EQ(script.Shown().size(), 1);
    // The window system may activate the window again a little later, so the comparison is
    // repeated for a while before it counts as failed.
    QTRY_COMPARE(QApplication::focusWidget(), box);
}

TEST_F(InputMethod, ChooserListsTheInstalledMethodsAndTakesTheChoice) {
    sys::SetInputMethodsForTest(kThree);
    using Act = std::function<void(Timechoose *)>;
    struct Case {
        const char *what;
        Act act;
        const char *want;
    };
    // Each action ends the chooser in a different way: closing keeps the first name, a choice in
    // the list closes at once, and the button takes the current entry.
    const Case cases[] = {
        // the first name is taken when the chooser opens, so closing keeps it
        {"Esc", [](Timechoose *w) { QTest::keyClick(w, Qt::Key_Escape); }, "微软拼音"},
        {"choice in the list", [](Timechoose *w) { w->methodBox->setCurrentIndex(1); emit w->methodBox->activated(1); },
         "搜狗拼音输入法"},
        {"确定", [](Timechoose *w) { w->methodBox->setCurrentIndex(2); w->confirmButton->click(); }, "五笔型"},
    };
    for (const Case &c : cases) {
        // This name is in no list, so any change to it must come from the chooser.
        Session().ImeName = QStringLiteral("旧的");
        ModalScript script;
        QStringList items;
        QString nameWhenShown;
        bool closed = false;
        script.Then([&](QDialog *d) {
            auto *w = static_cast<Timechoose *>(d);
            for (int i = 0; i < w->methodBox->count(); ++i) items << w->methodBox->itemText(i);
            // Read before the action runs, so it shows what opening the chooser alone did to the
            // session.
            nameWhenShown = Session().ImeName;
            c.act(w);
            // Checked inside the step, right after the action, so it proves that the action closed
            // the window and not the end of the script.
            closed = !w->isVisible();
            return 0;
        });
        imechoose->ShowModal();
        EXPECT_EQ(items, kThree) << c.what;
        EXPECT_EQ(nameWhenShown, kThree.first()) << c.what;
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(Session().ImeName, QString::fromUtf8(c.want)) << c.what;
        EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("选择中文输入法"));
    }

    // With nothing installed the list is empty and "确定" leaves no name.
    sys::SetInputMethodsForTest({});
    // An old name is set again, because the point is that confirming an empty list clears it and
    // does not merely leave it alone.
    Session().ImeName = QStringLiteral("旧的");
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = static_cast<Timechoose *>(d);
        EXPECT_EQ(w->methodBox->count(), 0);
        w->confirmButton->click();
        return 0;
    });
    imechoose->ShowModal();
    EXPECT_EQ(Session().ImeName, QString());
    // The list must not accept typed text, or a name that is not installed could be entered.
    EXPECT_FALSE(imechoose->methodBox->isEditable());
    EXPECT_EQ(imechoose->width(), 397);
}

// What a finger uses in the chooser is of the touch size, set apart: the
// list, the rows of its open list and 确定 (as big as every box's buttons);
// the help centre's close picture the same.
TEST_F(InputMethod, ChooserAndHelpCentreTakeAFinger) {
    sys::SetInputMethodsForTest(kThree);
    // The measurements are copied out while the dialog is open and judged after it has closed.
    QVector<QRect> rows;
    QRect list, confirm, window;
    QStringList notesOverButtons;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Timechoose *>(d);
        window = w->rect();
        list = w->methodBox->geometry();
        confirm = w->confirmButton->geometry();
        // Compares each of the three notes with both controls. geometry() is relative to the
        // parent, so this is meaningful only while they all share one.
        for (QLabel *l : {w->prompt, w->onceNote, w->switchNote})
            for (const QRect &r : {list, confirm})
                if (l->geometry().intersects(r)) notesOverButtons << l->text();
        // The rows are measured in the open list, after its pending events are handled, because
        // the view has no final layout before it is shown.
        w->methodBox->showPopup();
        QApplication::processEvents();
        QAbstractItemView *v = w->methodBox->view();
        for (int r = 0; r < v->model()->rowCount(); ++r) rows << v->visualRect(v->model()->index(r, 0));
        w->methodBox->hidePopup();
        w->confirmButton->click();
        return 0;
    });
    imechoose->ShowModal();
    EXPECT_GE(list.height(), touch::kTargetSize);
    EXPECT_GE(confirm.width(), boxlook::kButtonWidth);
    EXPECT_GE(confirm.height(), boxlook::kButtonHeight);
    EXPECT_GE(confirm.top() - list.bottom(), touch::kTargetGap) << "set apart";
    EXPECT_TRUE(window.contains(list) && window.contains(confirm));
    EXPECT_TRUE(notesOverButtons.isEmpty()) << notesOverButtons.join(QLatin1Char('|')).toStdString();
    // Without this check an empty list of rows would let the loop below pass without testing
    // anything.
    ASSERT_EQ(rows.size(), kThree.size());
    for (const QRect &r : rows) EXPECT_GE(r.height(), touch::kTargetSize);

    const QRect close = HelpCenter->closePicture->geometry();
    EXPECT_GE(close.width(), touch::kTargetSize);
    EXPECT_GE(close.height(), touch::kTargetSize);
    // The picture's position counts from its title bar, so it is compared with the bar's own
    // rectangle.
    EXPECT_TRUE(HelpCenter->titleBar->rect().contains(close));
}

TEST(FindFiles, SearchesSubfoldersByExtension) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    // The names cover mixed-case extensions, a hidden file, a file without extension, one with two
    // extensions and a folder whose own name ends in .bmp.
    for (const char *f : {"a.bmp", "b.BMP", "c.wmv", "noext", ".hidden.bmp", "sub/d.bmp", "sub/e.wmv",
                          "sub/deeper/f.Bmp", "sub/deeper/g.bmp.txt", "x.bmp/inside.wmv"}) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(f);
        // The parent folders are created from each path, so a new entry in the list needs no other
        // preparation.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Strips the root and sorts, so the tests do not depend on the order in which files are found.
    // The prefix check also requires full paths.
    auto relative = [&](const QStringList &paths) {
        QStringList out;
        for (const QString &p : paths) {
            EXPECT_TRUE(p.startsWith(root + QLatin1Char('/'))) << p.toStdString();
            out << p.mid(root.size() + 1);
        }
        // The sort is case-sensitive, and the expected lists must be written in the same order,
        // with .hidden.bmp before a.bmp.
        out.sort();
        return out;
    };
    struct Case {
        QString folder;
        const char *extension;
        QStringList want;
    };
    // g.bmp.txt is missing because only its last extension counts, and x.bmp because it is a
    // folder; the file inside it is still found by .wmv.
    const QStringList bmps{".hidden.bmp", "a.bmp", "b.BMP", "sub/d.bmp", "sub/deeper/f.Bmp"};
    // A trailing slash or backslash and surrounding spaces do not change the result, nor does the
    // case of the extension. An empty extension means files without one, while .* means all files.
    // A missing folder, a file given as folder and an empty path each give an empty list.
    const Case cases[] = {
        {root, ".bmp", bmps},
        {root + QLatin1Char('/'), ".BMP", bmps},
        {QStringLiteral("  ") + root + QStringLiteral("\\ "), ".bmp", bmps},
        {root, ".wmv", {"c.wmv", "sub/e.wmv", "x.bmp/inside.wmv"}},
        {root, "", {"noext"}},
        {root, ".*",
         {".hidden.bmp", "a.bmp", "b.BMP", "c.wmv", "noext", "sub/d.bmp", "sub/deeper/f.Bmp", "sub/deeper/g.bmp.txt",
          "sub/e.wmv", "x.bmp/inside.wmv"}},
        {root + QStringLiteral("/sub"), ".bmp", {"sub/d.bmp", "sub/deeper/f.Bmp"}},
        {root + QStringLiteral("/missing"), ".*", {}},
        {root + QStringLiteral("/a.bmp"), ".*", {}},  // a file is no folder
        {QString(), ".*", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relative(FindFiles(c.folder, QString::fromLatin1(c.extension))), c.want)
            << c.folder.toStdString() << " " << c.extension;
}

TEST(ShowComingSoon, NamesTheVideoOnTwoLines) {
    ModalScript script;
    ShowComingSoon(QStringLiteral("商品设置"));
    // Stops here if no box was shown, since the next lines read entry 0.
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].text, QStringLiteral("商品设置的教学视频正在录制......即将推出！\r\n敬请期待！"));
    EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("信息"));
}

TEST(VersionText, FormatAndKernelRelease) {
    // With no service pack the text must end after the build number, without a trailing space.
    EXPECT_EQ(FormatVersionText(6, 2, 9200, QString()), QStringLiteral("6.2.9200"));
    EXPECT_EQ(FormatVersionText(5, 1, 2600, QStringLiteral("Service Pack 3")), QStringLiteral("5.1.2600 Service Pack 3"));
    // Takes the first three numbers of a release: a suffix after the dash and a fourth number are
    // dropped. With only two numbers, as in 6.8, or none, the result is empty.
    EXPECT_EQ(VersionTextOfRelease(QStringLiteral("6.1.0-18-amd64")), QStringLiteral("6.1.0"));
    EXPECT_EQ(VersionTextOfRelease(QStringLiteral("5.15.153.1-microsoft-standard")), QStringLiteral("5.15.153"));
    EXPECT_EQ(VersionTextOfRelease(QStringLiteral("6.8")), QString());
    EXPECT_EQ(VersionTextOfRelease(QString()), QString());
    qt.get();
    // The real value depends on the machine, so only its form is checked, and an empty text is
    // accepted.
    const QString running = qt->GetWindowsVersionText();
    EXPECT_TRUE(running.isEmpty() || QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(running).hasMatch())
        << running.toStdString();
}

TEST(HelpCenter, ButtonsChoosePagesAndClosingTakesTheLayer) {
    THelpCenter *h = HelpCenter;
    // This has to come before the loop, which leaves the contact page current on the same shared
    // window.
    EXPECT_EQ(h->pages->currentWidget(), h->helpPage) << "first page when created";
    EXPECT_EQ(h->size(), QSize(988, 679));
    using Act = std::function<void(THelpCenter *)>;
    struct Case {
        const char *what;
        Act close;
    };
    const Case cases[] = {
        {"close picture", [](THelpCenter *w) { QTest::mouseClick(w->closePicture, Qt::LeftButton); }},
        {"Esc", [](THelpCenter *w) { QTest::keyClick(w, Qt::Key_Escape); }},
    };
    for (const Case &c : cases) {
        // Shown anew for each case, so that finding it hidden afterwards proves that this way of
        // closing took it down.
        background2->show();
        ModalScript script;
        QStringList pages;
        bool closed = false;
        script.Then([&](QDialog *d) {
            auto *w = static_cast<THelpCenter *>(d);
            // The contact button comes first and last, so returning to a page already visited is
            // covered too.
            for (QPushButton *b : {w->contactButton, w->questionsButton, w->helpButton, w->contactButton}) {
                b->click();
                pages << w->pages->currentWidget()->objectName();
            }
            c.close(w);
            closed = !w->isVisible();
            return 0;
        });
        h->ShowModal();
        EXPECT_EQ(pages, (QStringList{"contactPage", "questionsPage", "helpPage", "contactPage"})) << c.what;
        EXPECT_TRUE(closed) << c.what;
        EXPECT_FALSE(background2->isVisible()) << c.what;
        EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("帮助中心"));
    }
    // Takes a label found on the page, and the test stops if the page has none.
    const QLabel *wip = h->questionsPage->findChild<QLabel *>();
    ASSERT_TRUE(wip);
    EXPECT_EQ(wip->text(), QStringLiteral("有问必答正在制作中......"));
}

TEST_F(InputMethod, ChooserSaysSoWhenNoInputMethodFrameworkRuns) {
    QString prompt;
    bool listEnabled = true;
    // Only reads the window. Both results are captured by reference, so the second run overwrites
    // those of the first.
    const auto look = [&](QDialog *d) {
        auto *w = static_cast<Timechoose *>(d);
        prompt = w->prompt->text();
        listEnabled = w->methodBox->isEnabled();
        return 0;
    };
    // The block ends the first script before the second begins, so each opening of the chooser has
    // its own.
    sys::SetInputMethodsForTest({});
    {
        ModalScript script;
        script.Then(look);
        imechoose->ShowModal();
    }
    EXPECT_EQ(prompt, kNoInputMethodText);
    EXPECT_FALSE(listEnabled);
    EXPECT_TRUE(Session().ImeName.isEmpty());
    // Once a framework lists methods, the chooser asks again.
    sys::SetInputMethodsForTest(kThree);
    ModalScript script;
    script.Then(look);
    // The same window object is shown a second time, so prompt and list must be set at each
    // opening and not just once when it is created.
    imechoose->ShowModal();
    EXPECT_EQ(prompt, QStringLiteral("请选择您习惯使用的中文输入法："));
    EXPECT_TRUE(listEnabled);
}
