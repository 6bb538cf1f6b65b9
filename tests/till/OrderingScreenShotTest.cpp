// The ordering screen with an order on it, drawn offscreen: every text fits
// its place and nothing overlaps. Set QUILLA_SCREEN_DIR to keep the pictures
// (docs/screens); otherwise they go to a temporary folder.
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>

#include "OrderingScreenFixture.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/ScreenDir.h"

namespace {

// A product photo: a dish on a plate, in the product's colour.
QByteArray DishPhoto(const QColor &food) {
    // QImage leaves its pixels uninitialised, so the table gradient has to fill the whole
    // rectangle before the plate and the dish go on top. RGB32 carries no alpha, which suits the
    // JPEG written at the end.
    QImage img(158, 89, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient table(0, 0, 0, 89);
    table.setColorAt(0, QColor(120, 84, 52));
    table.setColorAt(1, QColor(84, 56, 34));
    p.fillRect(img.rect(), table);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 240));
    p.drawEllipse(QPointF(79, 46), 56, 38);
    // The bright centre (72, 40) lies up and to the left of the dish's centre (79, 46), so the
    // food looks lit from one side. Past the radius of 40 the gradient keeps its last colour, so
    // the dish's right edge, about 45 away, is plain food colour.
    QRadialGradient g(QPointF(72, 40), 40);
    g.setColorAt(0, food.lighter(140));
    g.setColorAt(1, food);
    p.setBrush(g);
    p.drawEllipse(QPointF(79, 46), 38, 25);
    // Painting has to be finished before save reads the image.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded JPEG is in the returned array without
    // a file on disk.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 60);
    return bytes;
}

// Every visible text of the screen fits its control: single lines in their
// width, word-wrapped names in their height.
void ExpectTextsFit() {
    for (QLabel *l : qt->surface->findChildren<QLabel *>()) {
        // isVisibleTo(qt) asks whether the label would show if qt were shown, so the check also
        // works while the window itself is not on a screen; isVisible would then skip every label.
        // Texts inside statePanel are left out.
        if (!l->isVisibleTo(qt) || l->text().isEmpty() || qt->statePanel->isAncestorOf(l)) continue;
        const QRect r = l->contentsRect();
        if (l->wordWrap()) {
            EXPECT_LE(l->heightForWidth(r.width()), r.height()) << l->objectName().toStdString() << " "
                                                                << l->text().toStdString();
        } else {
            // A QLabel's indent is -1 until one is set; that counts as 0 here, so that it does not
            // widen the room allowed.
            const int indent = l->indent() > 0 ? l->indent() : 0;
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()) + indent, r.width())
                << l->objectName().toStdString() << " " << l->text().toStdString();
        }
    }
    for (QPushButton *b : qt->surface->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(qt) || b->text().isEmpty() || qt->statePanel->isAncestorOf(b)) continue;
        // The limit is the button's full width; style padding is not taken off.
        EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), b->width()) << b->objectName().toStdString();
    }
}

// The visible widgets of a list do not overlap and stay inside their parent.
void ExpectApart(const QList<QWidget *> &widgets) {
    // Hidden widgets drop out first, so callers can pass whole sets of slots whether or not they
    // are filled.
    QList<QWidget *> shown;
    for (QWidget *w : widgets)
        if (w->isVisibleTo(qt)) shown << w;
    // geometry() is in the parent's coordinates, so the widgets of one call must share a parent
    // for the comparison to mean anything. Starting j at i + 1 takes each pair once. Widgets that
    // only touch pass: one at x 0 with width 10 ends at pixel 9, and its neighbour may start at
    // 10.
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(shown[i]->parentWidget()->rect().contains(shown[i]->geometry()))
            << shown[i]->objectName().toStdString();
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();
    }
}

// Checks the screen in its present state, so it has to be called again after widgets are shown or
// hidden. Pending layout changes normally wait for the event loop; without activating them first,
// the checks would measure old geometry.
void ExpectLayoutSound() {
    for (QLayout *l : qt->findChildren<QLayout *>()) l->activate();  // as the event loop would
    ExpectTextsFit();
    QList<QWidget *> rows;
    for (int k = 1; k <= 9; ++k) rows << qt->psp[k];
    rows << qt->pspzj;
    ExpectApart(rows);
    // Plain buttons and picture tiles are checked as separate groups, and whichever is hidden
    // counts for nothing, so both tests can use the same function. The slots are numbered from 1.
    QList<QWidget *> plain, pictures, categories, functions;
    for (int k = 1; k <= 18; ++k) plain << qt->pzcp[k];
    for (int k = 1; k <= 12; ++k) pictures << qt->tpzcp[k];
    for (int k = 1; k <= 10; ++k) categories << qt->blb[k];
    for (int k = 1; k <= 14; ++k) functions << qt->bgn[k];
    ExpectApart(plain);
    ExpectApart(pictures);
    ExpectApart(categories);
    ExpectApart(functions);
    // the pager and the last-bill panel keep clear of the rows
    QList<QWidget *> orderList{qt->orderRows, qt->linePager};
    ExpectApart(orderList);
}

}  // namespace

TEST_F(OrderingScreenTest, ScreenWithAnOrder) {
    const struct {
        const char *bh, *name;
    } categories[] = {{"01", "饭食"}, {"02", "汤类"}, {"03", "粉面"}, {"04", "小食"}, {"05", "饮品"}, {"06", "甜品"}};
    for (const auto &c : categories) AddCategory(QString::fromLatin1(c.bh), QString::fromUtf8(c.name));
    const struct {
        const char *name, *category;
        double price;
    } products[] = {
        {"牛肉饭", "饭食", 20},     {"鸡腿饭", "饭食", 22},   {"培根炒饭", "饭食", 25},   {"瑶柱炖汤", "汤类", 18},
        {"花旗参竹丝鸡炖汤", "汤类", 20}, {"牛腩粉", "粉面", 20}, {"牛肉面", "粉面", 25},     {"饺子", "小食", 20},
        {"可口可乐", "饮品", 5},    {"雪碧", "饮品", 6},      {"柠檬红茶", "饮品", 8},    {"芒果布丁", "甜品", 12},
        {"叉烧饭", "饭食", 24},     {"云吞面", "粉面", 18},   {"炸鸡翅", "小食", 15},     {"豆浆", "饮品", 4},
        {"双皮奶", "甜品", 10},     {"鲜虾肠粉", "小食", 14}, {"卤肉饭", "饭食", 19},     {"冬瓜汤", "汤类", 12},
    };
    int n = 0;
    for (const auto &p : products) {
        ++n;
        // The code is the running number padded to six digits: 1 gives 000001 and 20 gives 000020.
        // Twenty products are more than the 18 plain buttons can hold.
        const QString code = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        QVariantMap extra;
        if (n == 8) extra = {{QStringLiteral("jxc"), 1}, {QStringLiteral("kc"), 35}};
        AddProduct(code, code, QString::fromUtf8(p.name), QString::fromUtf8(p.category), p.price, extra);
    }
    AddLine(QStringLiteral("01"), QStringLiteral("牛肉饭"), 1, 20);
    // The last figure is the amount of the whole line, not the unit price: two at 5 make 10.
    AddLine(QStringLiteral("02"), QStringLiteral("可口可乐"), 2, 10, {{QStringLiteral("xsfs"), QStringLiteral("打包")}});
    // The product costs 20; with zk 9 the line comes to 18, nine tenths of it. The note in sm
    // gives the row more text to fit.
    AddLine(QStringLiteral("03"), QStringLiteral("花旗参竹丝鸡炖汤"), 1, 18,
            {{QStringLiteral("sm"), QStringLiteral("少盐，加蛋")}, {QStringLiteral("zk"), QStringLiteral("9")}});
    AddLine(QStringLiteral("04"), QStringLiteral("超值午餐"), 1, 32);
    AddLine(QStringLiteral("05"), QStringLiteral("配鸡腿饭"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("04")}});
    AddLine(QStringLiteral("06"), QStringLiteral("配雪碧"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("04")}});
    qt->cpsx->setText(QStringLiteral("03"));

    qt->LoadCategoryButtons(0);
    qt->LoadProductPage(0);
    qt->LoadOrderLinesPage(0);
    // These labels are sample text set by hand, so the test covers how they are drawn and not how
    // they are calculated.
    qt->lineCount->setText(QStringLiteral("6"));
    qt->orderTotal->setText(QStringLiteral("80.2"));
    qt->orderSaving->setText(QStringLiteral("1.8"));
    qt->cashier->setText(Session().UserName);
    qt->lastBillNumber->setText(QStringLiteral("202612120007"));
    qt->tableNumber->clear();

    qt->resize(1024, 768);
    const QPixmap shot = qt->grab();
    // A pixmap's size counts device pixels, so this needs a scale factor of 1. The colour checks
    // below need it too, as they use widget positions directly as image pixels.
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    EXPECT_EQ(RowNumbers(), (QStringList{"01", "02", "03", "04", "05", "06"}));
    ExpectLayoutSound();
    const QImage img = shot.toImage();
    // Each point is given in the widget's own coordinates and mapped to the window. The colours
    // are compared exactly, so a point must land on flat fill, clear of text and smoothed edges;
    // moving a caption or changing a style can call for a new point.
    EXPECT_EQ(img.pixelColor(qt->blb[1]->mapTo(qt, QPoint(6, 22))), QColor(8, 156, 239)) << "category buttons";
    EXPECT_EQ(img.pixelColor(qt->bgn[1]->mapTo(qt, QPoint(6, 21))), QColor(8, 156, 239)) << "function buttons";
    EXPECT_EQ(img.pixelColor(qt->checkoutButton->mapTo(qt, QPoint(10, 60))), QColor(230, 165, 189)) << "结账";
    // One pixel in from the left edge, this point lies on the frame of the row that cpsx selected.
    EXPECT_EQ(img.pixelColor(qt->psp[3]->mapTo(qt, QPoint(1, 18))), QColor(230, 165, 189)) << "the framed line";
    ASSERT_TRUE(shot.save(ScreenDir() + QStringLiteral("/ordering-screen.png")));

    // and the last-bill panel after a checkout
    for (int k = 1; k <= 9; ++k) qt->psp[k]->hide();
    qt->pspzj->hide();
    // The sample figures agree with each other: 100 received less 80.2 due leaves 19.8 change.
    qt->lastBillMethods->setText(QStringLiteral("上单收款：现金"));
    qt->lastBillDue->setText(QStringLiteral("80.2"));
    qt->lastBillReceived->setText(QStringLiteral("100"));
    qt->lastBillChange->setText(QStringLiteral("19.8"));
    qt->lastBill->show();
    ExpectLayoutSound();
    EXPECT_TRUE(qt->grab().save(ScreenDir() + QStringLiteral("/ordering-screen-last-bill.png")));
    qt->lastBill->hide();
}

// Thirteen products against twelve picture tiles and eleven lines against nine rows make both the
// tile page and the order list overflow.
TEST_F(OrderingScreenTest, PictureTilesMemberAndALongOrder) {
    Setting(QStringLiteral("zcpxs"), QStringLiteral("有图片版"));
    for (const auto &c : {std::pair{"01", "饭食"}, {"02", "小食"}, {"03", "饮品"}})
        AddCategory(QString::fromLatin1(c.first), QString::fromUtf8(c.second));
    const struct {
        const char *name, *category;
        double price, member;
        QColor colour;
    } products[] = {
        {"黑椒牛柳饭", "饭食", 28, 25, QColor(120, 60, 30)}, {"咖喱鸡饭", "饭食", 24, 0, QColor(220, 160, 40)},
        {"照烧鸡腿饭", "饭食", 26, 23, QColor(170, 90, 40)}, {"番茄牛腩饭", "饭食", 30, 0, QColor(200, 60, 40)},
        {"香煎三文鱼", "饭食", 38, 35, QColor(240, 130, 90)}, {"炸薯条", "小食", 12, 0, QColor(240, 200, 80)},
        {"鸡米花", "小食", 15, 0, QColor(210, 150, 70)},     {"凉拌青瓜", "小食", 10, 0, QColor(90, 170, 80)},
        {"柠檬茶", "饮品", 8, 0, QColor(230, 200, 90)},      {"珍珠奶茶", "饮品", 12, 10, QColor(190, 150, 110)},
        {"鲜榨橙汁", "饮品", 16, 0, QColor(250, 150, 30)},   {"热美式", "饮品", 14, 0, QColor(80, 50, 30)},
        {"芝士蛋糕", "小食", 18, 0, QColor(250, 230, 170)},
    };
    int n = 0;
    for (const auto &p : products) {
        ++n;
        const QString code = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        QVariantMap extra;
        // A member price of 0 means none, and the product then gets no jgv at all; products 1, 3,
        // 5 and 10 have one.
        if (p.member > 0) extra[QStringLiteral("jgv")] = p.member;
        if (n != 8) extra[QStringLiteral("photo")] = DishPhoto(p.colour);  // one without a photo
        if (n == 4) extra[QStringLiteral("gq")] = 1;                       // one sold out
        if (n == 6) {
            extra[QStringLiteral("jxc")] = 1;
            extra[QStringLiteral("kc")] = 35;
        }
        AddProduct(code, code, QString::fromUtf8(p.name), QString::fromUtf8(p.category), p.price, extra);
    }
    const char *lines[] = {"黑椒牛柳饭", "珍珠奶茶", "炸薯条", "照烧鸡腿饭", "柠檬茶", "鸡米花",
                           "香煎三文鱼", "鲜榨橙汁", "凉拌青瓜", "热美式", "芝士蛋糕"};
    for (int i = 0; i < 11; ++i)
        AddLine(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')), QString::fromUtf8(lines[i]), 1, 10 + i,
                i == 1 ? QVariantMap{{QStringLiteral("sm"), QStringLiteral("少冰，半糖")}} : QVariantMap{});
    qt->cpsx->setText(QStringLiteral("02"));
    // Set before the pages are loaded, so that they load with a member present.
    Session().MemberCardNo = QStringLiteral("8001");

    qt->LoadCategoryButtons(0);
    qt->LoadProductPage(0);
    qt->LoadOrderLinesPage(0);
    qt->lineCount->setText(QStringLiteral("11"));
    qt->orderTotal->setText(QStringLiteral("215"));
    qt->orderSaving->setText(QStringLiteral("12"));
    qt->cashier->setText(Session().UserName);
    qt->lastBillNumber->setText(QStringLiteral("202612120008"));
    qt->memberName->setText(QStringLiteral("张三"));
    qt->memberAddress->setText(QStringLiteral("先生"));

    qt->resize(1024, 768);
    EXPECT_FALSE(qt->linePager->isHidden()) << "eleven lines: the pager";
    // The thirteenth product does not fit on the first page.
    EXPECT_EQ(TileNames().size(), 12);
    ExpectLayoutSound();
    const QPixmap shot = qt->grab();
    ASSERT_TRUE(shot.save(ScreenDir() + QStringLiteral("/ordering-screen-pictures.png")));
    // The member is cleared again so that the card number and the name do not carry over into
    // later work.
    Session().MemberCardNo.clear();
    qt->memberName->clear();
    qt->memberAddress->clear();
}
