// The style every window shares: an open drop-down list shows its current
// entry apart from the others, whatever the box's own style sheet says; the
// rows, scroll bars and file dialogs a finger uses are of the touch size.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QTest>

#include "support/ScreenDir.h"
#include "support/Wait.h"
#include "ui/Palette.h"
#include "ui/TouchUi.h"

namespace {

bool Near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) <= 16 && qAbs(a.green() - b.green()) <= 16 && qAbs(a.blue() - b.blue()) <= 16;
}

}  // namespace

// The boxes of the settings pages and windows give themselves a white
// background; painted with it, the current entry of the open list was white
// text on white. It is the touch blue, its text white.
TEST(AppStyle, AnOpenListShowsItsCurrentEntryInBlue) {
    const struct {
        const char *name, *sheet;
    } boxes[] = {
        {"white background", "QComboBox{font-size:16px;background:white;border:1px solid #b8c4d2;border-radius:4px;padding:2px 6px;}"},
        {"background and list font", "QComboBox{font-size:18px;padding:0 8px;background:#fff;border:1px solid #9ca3af;"
                                      "border-radius:4px;}QComboBox QAbstractItemView{font-size:18px;}"},
        {"no sheet of its own", ""},
    };
    for (const auto &b : boxes) {
        SCOPED_TRACE(b.name);
        QWidget host;
        host.resize(300, 200);
        auto *box = new QComboBox(&host);
        box->setGeometry(10, 10, 220, 38);
        box->setStyleSheet(QString::fromLatin1(b.sheet));
        box->addItems({QStringLiteral("有钱箱"), QStringLiteral("无钱箱"), QStringLiteral("现金")});
        box->setCurrentIndex(1);
        host.show();
        box->showPopup();
        QApplication::processEvents();
        QAbstractItemView *list = box->view();
        ASSERT_TRUE(list->isVisible());
        const QRect entry = list->visualRect(list->model()->index(1, 0));
        ASSERT_FALSE(entry.isEmpty());
        const QImage img = list->viewport()->grab().toImage();
        img.save(ScreenDir() + QStringLiteral("/open-list-%1.png").arg(QString::fromLatin1(b.name).replace(' ', '-')));
        int blue = 0, white = 0;
        for (int x = entry.left(); x <= entry.right(); ++x)
            for (int y = entry.top(); y <= entry.bottom(); ++y) {
                const QColor c = img.pixelColor(x, y);
                blue += Near(c, QColor(TOUCH_PRIMARY));
                white += Near(c, QColor(TOUCH_WHITE));
            }
        const int area = entry.width() * entry.height();
        EXPECT_GE(blue, area / 2) << "the current entry's background";
        EXPECT_GE(white, 20) << "its text";
        EXPECT_LT(white, area / 4) << "not on white";
        box->hidePopup();
    }
}

// ---------------------------------------------------------------- targets of the touch size

namespace {

// The shortest side a finger may be asked to hit.
constexpr int kTouch = touch::kTargetSize;

QStringList TenEntries() {
    QStringList out;
    for (int i = 1; i <= 10; ++i) out << QStringLiteral("条目%1").arg(i);
    return out;
}

}  // namespace

// The rows a finger chooses in a grid, whatever row height the window's own
// code gave it, are of the touch size; a grid that takes no choice (a log,
// a report shown whole) keeps its rows. Their scroll bars are of the touch
// size too.
TEST(AppStyle, RowsAFingerChoosesAndScrollBarsAreOfTheTouchSize) {
    const struct {
        const char *what;
        QAbstractItemView::SelectionMode selection;
        int ownRows;      // the row height the window's code sets
        int rowsAtLeast;  // what the grid shows
        int rowsAtMost;
    } cases[] = {
        {"a grid of rows to choose", QAbstractItemView::SingleSelection, 28, kTouch, 1000},
        {"rows set taller by the window", QAbstractItemView::SingleSelection, 60, 60, 60},
        {"a grid that takes no choice", QAbstractItemView::NoSelection, 28, 28, 28},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTableWidget grid(30, 3);
        grid.setSelectionMode(c.selection);
        grid.verticalHeader()->setDefaultSectionSize(c.ownRows);
        for (int r = 0; r < 30; ++r) grid.setItem(r, 0, new QTableWidgetItem(QStringLiteral("行%1").arg(r)));
        grid.resize(400, 300);
        grid.show();
        QApplication::processEvents();
        const int h = grid.rowHeight(5);
        EXPECT_GE(h, c.rowsAtLeast);
        EXPECT_LE(h, c.rowsAtMost);
        ASSERT_TRUE(grid.verticalScrollBar()->isVisible());
        EXPECT_GE(grid.verticalScrollBar()->width(), kTouch);
    }
    // a list, a list widget and a tree choose by their rows as well
    QListWidget list;
    list.addItems(TenEntries());
    QTreeWidget tree;
    for (const QString &e : TenEntries()) tree.addTopLevelItem(new QTreeWidgetItem(QStringList{e}));
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(&list), static_cast<QAbstractItemView *>(&tree)}) {
        SCOPED_TRACE(v->metaObject()->className());
        v->resize(300, 200);
        v->show();
        QApplication::processEvents();
        EXPECT_GE(v->visualRect(v->model()->index(3, 0)).height(), kTouch);
    }
}

// A drop-down box's open list has rows of the touch size (it was drawn as a
// menu of 29 px rows), and opens under the box: opened as a menu over the
// place just tapped, it ignored a tap on the entry standing there.
TEST(AppStyle, AnOpenListHasRowsOfTheTouchSizeUnderItsBox) {
    QWidget host;
    host.resize(400, 600);
    auto *box = new QComboBox(&host);
    box->setGeometry(10, 10, 250, kTouch);
    box->setStyleSheet(QStringLiteral("QComboBox{font-size:16px;background:white;}"));
    box->addItems({QStringLiteral("智能拼音"), QStringLiteral("智能注音"), QStringLiteral("五笔86")});
    host.show();
    box->showPopup();
    QApplication::processEvents();
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(list->isVisible());
    for (int r = 0; r < 3; ++r) EXPECT_GE(list->visualRect(list->model()->index(r, 0)).height(), kTouch) << r;
    const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
    const QRect listOnScreen(list->mapToGlobal(QPoint(0, 0)), list->size());
    EXPECT_FALSE(listOnScreen.intersects(boxOnScreen)) << "the list lies over the box just tapped";
    // a tap on an entry chooses it
    const QPoint at = list->visualRect(list->model()->index(2, 0)).center();
    QTest::mouseMove(list->viewport(), at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(WAIT_UNTIL(!list->isVisible()));
    EXPECT_EQ(box->currentIndex(), 2);
}

// Qt's file dialog as the program opens it (导出数据, 数据库备份, 导入数据):
// its answer buttons are of the box buttons' size, its tool buttons, boxes
// and rows of the touch size, and it fits the screen of 1024 x 768.
TEST(AppStyle, TheFileDialogIsOfTheTouchSize) {
    QTemporaryDir dir;
    for (const QString &e : TenEntries()) QFile(dir.filePath(e + QStringLiteral(".xls"))).open(QIODevice::WriteOnly);
    QFileDialog dlg;
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setNameFilters({QStringLiteral("Excel文件(*.xls)"), QStringLiteral("文本文件(*.txt)")});
    dlg.setDirectory(dir.path());
    dlg.show();
    QApplication::processEvents();
    EXPECT_LE(dlg.width(), 1024);
    EXPECT_LE(dlg.height(), 768);
    int answers = 0;
    for (QPushButton *b : dlg.findChildren<QPushButton *>()) {
        if (!b->isVisible()) continue;
        SCOPED_TRACE(b->text().toStdString());
        ++answers;
        EXPECT_GE(b->width(), boxlook::kButtonWidth);
        EXPECT_GE(b->height(), boxlook::kButtonHeight);
    }
    EXPECT_GE(answers, 2) << "保存 and 取消";
    for (QToolButton *b : dlg.findChildren<QToolButton *>()) {
        if (!b->isVisible()) continue;
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_GE(b->width(), kTouch);
        EXPECT_GE(b->height(), kTouch);
    }
    for (QWidget *w : dlg.findChildren<QWidget *>()) {
        if (!w->isVisible() || !(qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w))) continue;
        if (qobject_cast<QComboBox *>(w->parentWidget())) continue;  // a box's own edit
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_GE(w->height(), kTouch);
    }
    // the rows shown of the places and of the files (read as the folder is read)
    auto shownRows = [&dlg] {
        QVector<QRect> rows;
        for (QAbstractItemView *v : dlg.findChildren<QAbstractItemView *>()) {
            if (!v->isVisible()) continue;
            for (int r = 0; r < v->model()->rowCount(v->rootIndex()); ++r) {
                const QRect rect = v->visualRect(v->model()->index(r, 0, v->rootIndex()));
                if (!rect.isEmpty()) rows << rect;
            }
        }
        return rows;
    };
    ASSERT_TRUE(WAIT_UNTIL(shownRows().size() >= 10)) << "the ten files listed";
    for (const QRect &r : shownRows()) EXPECT_GE(r.height(), kTouch);
    dlg.grab().save(ScreenDir() + QStringLiteral("/file-dialog.png"));
    dlg.reject();
}
