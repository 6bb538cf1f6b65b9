// The style every window shares: an open drop-down list shows its current
// entry apart from the others, whatever the box's own style sheet says.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>

#include "support/ScreenDir.h"
#include "ui/Palette.h"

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
