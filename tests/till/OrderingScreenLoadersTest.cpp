// The three page loaders of the ordering screen on a catalogue and orders
// large enough to page.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "OrderingScreenFixture.h"
#include "ui/IMCode.h"
#include "data/TillSession.h"
#include "support/ModalScript.h"


namespace {

// Tests the loaders for category buttons, product tiles and order lines with enough rows to turn
// pages. A test writes rows, calls a loader with a mode number and compares the labels, tiles or
// rows it leaves. The cases show mode 0 as first page, 1 as back, 2 as forward and 3 as reload; 4
// goes to the last page for products and order lines, but for categories it goes forward and wraps
// to page 1. The page labels on the screen carry the current page from one call to the next, so
// the order of the calls matters.
class PageLoaders : public OrderingScreenTest {
protected:
    QStringList Captions() const {
        QStringList c;
        for (int k = 1; k <= 10; ++k) c << qt->blb[k]->text();
        return c;
    }
    // Names of the products in tile order, page after page, going forward
    // with "next" until it does nothing more.
    QStringList AllPages() {
        // The end is found by the page label staying the same. With 21 products it goes from 1 to
        // 2, the next call leaves it at 2 and adds nothing. This needs at least one matching
        // product: for an empty category the label keeps rising with each "next", as the 空类 case
        // shows, and the loop would not come to rest.
        QStringList all;
        qt->LoadProductPage(0);
        all << TileNames();
        for (QString before; before != qt->lzcpym->text();) {
            before = qt->lzcpym->text();
            qt->LoadProductPage(2);
            if (qt->lzcpym->text() != before) all << TileNames();
        }
        return all;
    }
    // Sets the code without starting the screen's own reload, so the loader runs only when the
    // test calls it. It also goes past the key filter, which lets a test put in blanks or
    // full-width digits.
    void SetCode(const QString &text) {
        qt->codeBox->blockSignals(true);
        qt->codeBox->setText(text);
        qt->codeBox->blockSignals(false);
    }
    // The price labels of the visible tiles.
    QStringList TilePrices() const {
        QStringList prices;
        const bool pictures = !qt->pictureTiles->isHidden();
        // Page size and label array depend on the tile style, 12 picture tiles or 18 plain ones,
        // as in TileNames.
        for (int k = 1; k <= (pictures ? 12 : 18); ++k) {
            QFrame *tile = pictures ? static_cast<QFrame *>(qt->tpzcp[k]) : qt->pzcp[k];
            if (!tile->isHidden()) prices << (pictures ? qt->tlcpjg[k] : qt->lcpjg[k])->text();
        }
        return prices;
    }
    // Pads to six digits, so 7 becomes 000007 and sorting as text gives the same order as sorting
    // as numbers.
    static QString Id(int n) { return QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')); }
};

QStringList Utf8(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *i : items) out << QString::fromUtf8(i);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- categories

TEST_F(PageLoaders, CategoriesPagedInCodeOrderAndWrapping) {
    // Stored in another order than their codes; one stored with blanks, one
    // with a quote, one without any product.
    const struct {
        // The stored name and the name on the products are kept apart, because 饮品 is stored with
        // two trailing blanks while its product has none. The button must show it trimmed and
        // still count it as a category in use.
        const char *bh, *stored, *product;
    } categories[] = {
        {"12", "空类", nullptr}, {"11", "凉菜", "凉菜"}, {"10", "套餐", "套餐"}, {"09", "夜宵", "夜宵"},
        {"08", "早餐", "早餐"},  {"07", "Tom's", "Tom's"}, {"06", "甜品", "甜品"}, {"05", "饮品  ", "饮品"},
        {"04", "小食", "小食"},  {"03", "粉面", "粉面"},   {"02", "汤类", "汤类"}, {"01", "饭食", "饭食"},
    };
    int n = 0;
    for (const auto &c : categories) {
        AddCategory(QString::fromLatin1(c.bh), QString::fromUtf8(c.stored));
        // A category without a product gets no button. Of the twelve here 空类 drops out, and 全部
        // with the other eleven makes twelve captions: ten on page 1 and two on page 2.
        if (!c.product) continue;
        ++n;
        AddProduct(Id(n), Id(n), QStringLiteral("商品%1").arg(n), QString::fromUtf8(c.product), 10);
    }
    const QStringList page1 = Utf8({"全部", "饭食", "汤类", "粉面", "小食", "饮品", "甜品", "Tom's", "早餐", "夜宵"});
    const QStringList page2 = Utf8({"套餐", "凉菜", "", "", "", "", "", "", "", ""});
    struct Step {
        int mode;
        const char *label;
        QStringList captions;
        bool untouched;  // the call does nothing more
    };
    // The label carries over from step to step. Forward on page 2 stops there, while mode 4 goes
    // from page 2 to 1 and from 1 to 2. The unknown modes 7 and -1 change nothing.
    const Step steps[] = {
        {0, "1", page1, false}, {1, "1", page1, true},  {2, "2", page2, false}, {2, "2", page2, true},
        {3, "2", page2, false}, {4, "1", page1, false}, {4, "2", page2, false}, {7, "2", page2, true},
        {-1, "2", page2, true}, {1, "1", page1, false},
    };
    for (const Step &s : steps) {
        const QString mark = QStringLiteral("旧字");
        // The mark shows whether the call wrote the buttons at all. A real load overwrites button
        // 10, even with an empty caption on page 2; a call that does nothing leaves the mark,
        // which is then expected at index 9.
        qt->blb[10]->setText(mark);
        qt->LoadCategoryButtons(s.mode);
        EXPECT_EQ(qt->lbmym->text(), QString::fromLatin1(s.label)) << "mode " << s.mode;
        QStringList want = s.captions;
        if (s.untouched) want[9] = mark;
        EXPECT_EQ(Captions(), want) << "mode " << s.mode;
    }
    // buttons without a category look empty
    qt->LoadCategoryButtons(2);
    EXPECT_FALSE(qt->blb[2]->property("empty").toBool());
    EXPECT_TRUE(qt->blb[3]->property("empty").toBool());
}

// An exact multiple of the page size is where a page count easily comes out one too high; forward
// or wrap would then show a second page with ten empty buttons.
TEST_F(PageLoaders, TenCategoriesMakeOnePageWithAllOfThem) {
    // "全部" and nine categories fill exactly one page: next and wrap stay on it
    for (int i = 1; i <= 9; ++i) {
        AddCategory(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("类%1").arg(i));
        AddProduct(Id(i), Id(i), QStringLiteral("品%1").arg(i), QStringLiteral("类%1").arg(i), 1);
    }
    qt->LoadCategoryButtons(0);
    EXPECT_EQ(qt->blb[10]->text(), QStringLiteral("类9"));
    qt->LoadCategoryButtons(2);
    EXPECT_EQ(qt->lbmym->text(), QStringLiteral("1"));
    qt->LoadCategoryButtons(4);
    EXPECT_EQ(qt->lbmym->text(), QStringLiteral("1"));
    EXPECT_EQ(qt->blb[1]->text(), QStringLiteral("全部"));
}

// ---------------------------------------------------------------- product tiles

TEST_F(PageLoaders, ProductPagesInDisplayOrderReachEveryProduct) {
    AddCategory(QStringLiteral("01"), QStringLiteral("饭食"));
    AddCategory(QStringLiteral("02"), QStringLiteral("Tom's"));
    AddCategory(QStringLiteral("03"), QStringLiteral("空类"));
    // 21 products; the display order repeats for two pairs and differs from
    // the order of the codes.
    QStringList expected;
    struct P {
        int id;
        int bh;
        const char *category;
    };
    QVector<P> products;
    // Since 7 and 19 have no common factor, (i * 7) % 19 + 1 yields each number from 1 to 19 once,
    // in mixed order: i = 1 gives 8 and i = 19 gives 1. Every third product belongs to Tom's.
    for (int i = 1; i <= 19; ++i) products.push_back({(i * 7) % 19 + 1, i, i % 3 ? "饭食" : "Tom's"});
    // Id 5 was already given to bh 6, and id 18 to bh 16. With equal ids the smaller bh comes
    // first, so 品5-6 stands before 品5-30; without a fixed order for ties a product could show on
    // two pages or on none.
    products.push_back({5, 30, "饭食"});   // same display order as another product
    products.push_back({18, 20, "Tom's"}); // and again
    for (const P &p : products)
        AddProduct(Id(p.id), Id(p.bh), QStringLiteral("品%1-%2").arg(p.id).arg(p.bh), QString::fromUtf8(p.category), 10);
    std::sort(products.begin(), products.end(), [](const P &a, const P &b) {
        return a.id != b.id ? a.id < b.id : a.bh < b.bh;
    });
    QStringList all, toms;
    for (const P &p : products) {
        all << QStringLiteral("品%1-%2").arg(p.id).arg(p.bh);
        if (QString::fromUtf8(p.category) == QStringLiteral("Tom's")) toms << all.last();
    }

    // the start: no filter, 18 plain tiles a page
    qt->LoadProductPage(0);
    EXPECT_FALSE(qt->plainTiles->isHidden());
    EXPECT_TRUE(qt->pictureTiles->isHidden());
    EXPECT_EQ(TileNames(), all.mid(0, 18));
    EXPECT_EQ(AllPages(), all) << "every product once, in display order";
    EXPECT_EQ(qt->lzcpym->text(), QStringLiteral("2"));
    EXPECT_EQ(TileNames(), all.mid(18));
    // Page 2 holds 3 of the 21 products. The tiles behind them must be hidden and also emptied, or
    // they would keep texts from page 1.
    for (int k = 4; k <= 18; ++k) {
        EXPECT_TRUE(qt->pzcp[k]->isHidden()) << k;
        EXPECT_TRUE(qt->lcpmc[k]->text().isEmpty()) << k;
        EXPECT_TRUE(qt->lcpjg[k]->text().isEmpty()) << k;
    }
    struct Step {
        int mode;
        const char *label;
    };
    // AllPages left the screen on page 2. Mode 4 stays there without wrapping, mode 9 does
    // nothing, and the second step back on page 1 stays on page 1.
    for (const Step &s : {Step{2, "2"}, Step{4, "2"}, Step{9, "2"}, Step{3, "2"}, Step{1, "1"}, Step{1, "1"}}) {
        qt->LoadProductPage(s.mode);
        EXPECT_EQ(qt->lzcpym->text(), QString::fromLatin1(s.label)) << "mode " << s.mode;
        EXPECT_EQ(TileNames(), QString::fromLatin1(s.label) == QLatin1String("1") ? all.mid(0, 18) : all.mid(18))
            << "mode " << s.mode;
    }

    // by category, the name bound as a value
    Session().ProductPageMode = QStringLiteral("按部门");
    // The apostrophe would end the text early if the name were joined into the query, so this
    // category also checks that it is bound.
    qt->lbm->setText(QStringLiteral("Tom's"));
    EXPECT_EQ(AllPages(), toms);
    qt->lbm->setText(QStringLiteral("全部"));
    EXPECT_EQ(AllPages(), all);

    // a category without products: page count 0, label 1, every tile hidden;
    // "next" still turns to empty pages
    qt->lbm->setText(QStringLiteral("空类"));
    qt->LoadProductPage(0);
    EXPECT_EQ(qt->lzcpym->text(), QStringLiteral("1"));
    EXPECT_TRUE(TileNames().isEmpty());
    qt->LoadProductPage(2);
    EXPECT_EQ(qt->lzcpym->text(), QStringLiteral("2"));
    qt->LoadProductPage(2);
    EXPECT_EQ(qt->lzcpym->text(), QStringLiteral("3"));
    EXPECT_TRUE(TileNames().isEmpty());
}

// With products 2, 9 and 20 hidden, exactly 18 remain. If the count still included them, there
// would be a second, empty page; if only the count left them out, the page would show them.
// Product 3 has no value in gq, and a plain comparison in SQL would drop it.
TEST_F(PageLoaders, HiddenSoldOutProductsLeaveTheCountAndThePageAlike) {
    for (int i = 1; i <= 21; ++i) {
        QVariantMap extra;
        if (i == 2 || i == 9 || i == 20) extra[QStringLiteral("gq")] = 1;
        else if (i == 3) extra[QStringLiteral("gq")] = QVariant();  // no value: not sold out
        else extra[QStringLiteral("gq")] = 0;
        AddProduct(Id(i), Id(i), QStringLiteral("品%1").arg(i), QStringLiteral("饭食"), 10, extra);
    }
    EXPECT_EQ(AllPages().size(), 21) << "shown by default";
    Setting(QStringLiteral("zcpgqxs"), QStringLiteral("菜单隐藏已沽清的商品"));
    const QStringList shown = AllPages();
    EXPECT_EQ(shown.size(), 18);
    EXPECT_TRUE(shown.contains(QStringLiteral("品3")));
    for (const char *gone : {"品2", "品9", "品20"}) EXPECT_FALSE(shown.contains(QString::fromLatin1(gone))) << gone;
    EXPECT_EQ(qt->lzcpym->text(), QStringLiteral("1")) << "18 products make one page";
}

TEST_F(PageLoaders, KeypadDigitsFindProductsExactlyOrAnywhere) {
    const struct {
        const char *name, *t9, *code;
    } products[] = {
        {"汉堡", "24", "999"},      // pinyin digits start with 24
        {"可乐汉堡", "5524", "111"}, // contain 24
        {"薯条", "111", "2400"},    // code digits start with 24
        {"鸡翅", "111", "1124"},    // code digits only contain 24
        {"咖啡", "2", ""},
    };
    int n = 0;
    for (const auto &p : products) {
        ++n;
        AddProduct(Id(n), Id(n), QString::fromUtf8(p.name), QStringLiteral("小食"), 10,
                   {{QStringLiteral("t9num"), QString::fromLatin1(p.t9)}, {QStringLiteral("tmt9num"), QString::fromLatin1(p.code)}});
    }
    Session().ProductPageMode = QStringLiteral("九宫格");
    struct Case {
        const char *t9cx, *code;
        QStringList want;
    };
    // The code 2400 is found by its beginning in both settings, and 1124 in neither. 模糊查询 also
    // finds 24 inside 5524, and the blanks around the code are ignored. An empty setting does not
    // search inside: 2 leaves out 5524.
    const Case cases[] = {
        {"精确查询", "24", Utf8({"汉堡", "薯条"})},
        {"模糊查询", " 24 ", Utf8({"汉堡", "可乐汉堡", "薯条"})},
        {"模糊查询", "", Utf8({"汉堡", "可乐汉堡", "薯条", "鸡翅", "咖啡"})},
        {"", "2", Utf8({"汉堡", "薯条", "咖啡"})},
        {"精确查询", "7", {}},
    };
    for (const Case &c : cases) {
        Setting(QStringLiteral("t9cx"), QString::fromUtf8(c.t9cx));
        SetCode(QString::fromUtf8(c.code));
        ModalScript script;
        qt->LoadProductPage(0);
        EXPECT_EQ(TileNames(), c.want) << c.t9cx << " " << c.code;
        EXPECT_TRUE(script.Shown().isEmpty());
    }

    // letters or full-width digits: the message and the box emptied; emptying
    // the box is a change of its text, which shows the unfiltered first page
    Setting(QStringLiteral("t9cx"), QStringLiteral("模糊查询"));
    const QStringList unfiltered = Utf8({"汉堡", "可乐汉堡", "薯条", "鸡翅", "咖啡"});
    // The full-width digits count as digits in Unicode, so a general digit test would let them
    // through; only 0 to 9 are accepted.
    for (const char *bad : {"2a", "２４", "24'"}) {
        SetCode(QString::fromUtf8(bad));
        qt->lzcpym->setText(QStringLiteral("1"));
        ModalScript script;
        qt->LoadProductPage(2);
        // One message is allowed: emptying the box starts another load, which must not complain
        // again. The assertion is fatal because the next lines read the first entry.
        ASSERT_EQ(script.Shown().size(), 1) << bad;
        EXPECT_EQ(script.Shown()[0].text, QStringLiteral("T9输入必须全部是数字，请清空后重新输入。"));
        EXPECT_EQ(script.Shown()[0].caption, QStringLiteral("信息"));
        EXPECT_TRUE(qt->codeBox->text().isEmpty()) << bad;
        EXPECT_EQ(qt->lzcpym->text(), QStringLiteral("1")) << bad;
        EXPECT_EQ(TileNames(), unfiltered) << bad;
    }
}

// Each of the first five products has one feature: a member price, no extras, a stock count, sold
// out, and a photo that cannot be read. Eight more bring the total to 13, one more than a page of
// picture tiles holds.
TEST_F(PageLoaders, PictureAndPlainTilesWithMemberPriceStockAndSoldOut) {
    AddProduct(Id(1), Id(1), QStringLiteral("牛肉饭"), QStringLiteral("饭食"), 20,
               {{QStringLiteral("jgv"), 18}, {QStringLiteral("photo"), Jpeg(QColor(220, 30, 30))}});
    AddProduct(Id(2), Id(2), QStringLiteral("可乐"), QStringLiteral("饮品"), 5.5);
    AddProduct(Id(3), Id(3), QStringLiteral("鸡翅"), QStringLiteral("小食"), 12,
               {{QStringLiteral("jxc"), 1}, {QStringLiteral("kc"), 35}, {QStringLiteral("dw"), QStringLiteral("份")}});
    AddProduct(Id(4), Id(4), QStringLiteral("烧鹅饭"), QStringLiteral("饭食"), 28,
               {{QStringLiteral("gq"), 1}, {QStringLiteral("photo"), Jpeg(QColor(30, 200, 30))}});
    AddProduct(Id(5), Id(5), QStringLiteral("坏图"), QStringLiteral("饭食"), 9,
               {{QStringLiteral("photo"), QByteArray("not a picture")}});
    for (int i = 6; i <= 13; ++i) AddProduct(Id(i), Id(i), QStringLiteral("品%1").arg(i), QStringLiteral("饭食"), i);

    Setting(QStringLiteral("zcpxs"), QStringLiteral("有图片版"));
    qt->LoadProductPage(0);
    EXPECT_TRUE(qt->plainTiles->isHidden());
    EXPECT_FALSE(qt->pictureTiles->isHidden());
    EXPECT_EQ(TileNames().size(), 12);
    EXPECT_EQ(TilePrices().mid(0, 5), Utf8({"￥20元", "￥5.5元", "￥12元 (35份)", "￥28元", "￥9元"}));

    // The expected pictures are taken from the window's own labels, so the test does not depend on
    // how they look.
    const QImage placeholder = qt->Imagetem->pixmap().toImage();
    const QImage soldOut = qt->Imagegq->pixmap().toImage();
    auto picture = [](int k) { return qt->timage[k]->pixmap().toImage(); };
    // A pixel in the middle of the 158 by 89 picture is read, with wide limits for red and green
    // because of the JPEG loss.
    const QColor photo = picture(1).pixelColor(79, 44);
    EXPECT_GT(photo.red(), 180);
    EXPECT_LT(photo.green(), 80);
    EXPECT_EQ(picture(2), placeholder) << "no photo";
    EXPECT_EQ(picture(4), soldOut) << "sold out, even with a photo";
    EXPECT_EQ(picture(5), placeholder) << "an unreadable photo";

    // a member card on the order shows the member price where there is one
    Session().MemberCardNo = QStringLiteral("8001");
    // The price is chosen while loading, so the card number shows only after a reload. Product 1
    // changes from 20 to its jgv of 18; product 2 has no jgv and keeps 5.5.
    qt->LoadProductPage(3);
    EXPECT_EQ(TilePrices().mid(0, 3), Utf8({"￥18元", "￥5.5元", "￥12元 (35份)"}));

    // page 2: one tile, the other eleven hidden and emptied
    qt->LoadProductPage(2);
    EXPECT_EQ(TileNames(), QStringList{QStringLiteral("品13")});
    for (int k = 2; k <= 12; ++k) {
        EXPECT_TRUE(qt->tpzcp[k]->isHidden()) << k;
        EXPECT_TRUE(qt->tlcpmc[k]->text().isEmpty()) << k;
        EXPECT_TRUE(qt->timage[k]->pixmap().isNull()) << k;
    }

    // plain tiles: no "￥", no pictures, sold-out products look like others
    Setting(QStringLiteral("zcpxs"), QStringLiteral("无图片版"));
    // All 13 products fit on one plain page of 18. The card is still set, so the first price is 18
    // until the session field is cleared and the page loaded again.
    qt->LoadProductPage(0);
    EXPECT_FALSE(qt->plainTiles->isHidden());
    EXPECT_TRUE(qt->pictureTiles->isHidden());
    EXPECT_EQ(TileNames().size(), 13);
    EXPECT_EQ(TilePrices().mid(0, 4), Utf8({"18元", "5.5元", "12元 (35份)", "28元"}));
    Session().MemberCardNo.clear();
    qt->LoadProductPage(3);
    EXPECT_EQ(TilePrices().first(), QStringLiteral("20元"));
    // each click area names its tile's name label
    EXPECT_EQ(Tqt::HintOf(qt->pzcpButton[7]), QStringLiteral("lcpmc7"));
    EXPECT_EQ(Tqt::HintOf(qt->tpzcpButton[12]), QStringLiteral("tlcpmc12"));
}

// ---------------------------------------------------------------- order lines

namespace {

// Both the line width and the property are needed: the property alone would not show that the
// frame is really 3 wide.
bool Framed(int row) { return qt->psp[row]->lineWidth() == 3 && qt->psp[row]->property("framed").toBool(); }

}  // namespace

TEST_F(PageLoaders, TenLinesMakeTwoPagesAndTheCurrentLineIsFramed) {
    for (int i = 1; i <= 10; ++i)
        AddLine(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("品%1").arg(i), 1, i);
    qt->cpsx->setText(QStringLiteral("10"));
    const QStringList first = Utf8({"01", "02", "03", "04", "05", "06", "07", "08", "09"});
    struct Step {
        int mode;
        const char *label;
        QStringList rows;
        int totalsTop;
    };
    // The totals row sits right under the last visible row, at 37 per row: nine rows put it at
    // 333, the single row of page 2 at 37.
    const Step steps[] = {
        {0, "1", first, 333},
        {4, "2", {"10"}, 37},  // the last page
        {2, "2", {"10"}, 37},  // nothing after the last page
        {1, "1", first, 333},
        {1, "1", first, 333},
        {2, "2", {"10"}, 37},
        {3, "2", {"10"}, 37},
    };
    for (const Step &s : steps) {
        qt->LoadOrderLinesPage(s.mode);
        EXPECT_EQ(qt->lcpym->text(), QString::fromLatin1(s.label)) << "mode " << s.mode;
        EXPECT_EQ(RowNumbers(), s.rows) << "mode " << s.mode;
        EXPECT_FALSE(qt->linePager->isHidden()) << "two pages: the pager";
        EXPECT_FALSE(qt->pspzj->isHidden());
        EXPECT_EQ(qt->pspzj->y(), s.totalsTop) << "mode " << s.mode;
    }
    EXPECT_TRUE(Framed(1)) << "line 10 is the current line";
    qt->cpsx->setText(QStringLiteral("03"));
    qt->LoadOrderLinesPage(1);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(Framed(k), k == 3) << k;
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(qt->psp[k]->lineWidth(), k == 3 ? 3 : 0) << k;
}

TEST_F(PageLoaders, SetMealComponentsArePagedLikeTheLinesTheyShowAs) {
    // nine main lines, one a set meal with two components: eleven rows
    for (const char *sx : {"01", "02", "03", "04"}) AddLine(QString::fromLatin1(sx), QStringLiteral("单品") + sx, 1, 10);
    AddLine(QStringLiteral("05"), QStringLiteral("配薯条"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("04")}});
    AddLine(QStringLiteral("06"), QStringLiteral("配可乐"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("04")}});
    for (const char *sx : {"07", "08", "09", "10", "11"})
        AddLine(QString::fromLatin1(sx), QStringLiteral("单品") + sx, 1, 10);

    qt->LoadOrderLinesPage(0);
    EXPECT_EQ(RowNumbers(), Utf8({"01", "02", "03", "04", "05", "06", "07", "08", "09"}));
    EXPECT_FALSE(qt->linePager->isHidden()) << "the last two rows lie on a second page";
    qt->LoadOrderLinesPage(2);
    EXPECT_EQ(qt->lcpym->text(), QStringLiteral("2"));
    EXPECT_EQ(RowNumbers(), Utf8({"10", "11"}));
    EXPECT_EQ(qt->pspzj->y(), 74);
    qt->LoadOrderLinesPage(2);
    EXPECT_EQ(RowNumbers(), Utf8({"10", "11"})) << "no page after the last";
    qt->LoadOrderLinesPage(4);
    EXPECT_EQ(RowNumbers(), Utf8({"10", "11"}));

    // with two lines fewer everything is on one page and the pager hides
    Exec(QStringLiteral("delete from cp where sx in ('10','11')"));
    // The label still says 2, but nine rows are left. A reload has to fall back to page 1 and not
    // show an empty page.
    qt->LoadOrderLinesPage(3);
    EXPECT_EQ(qt->lcpym->text(), QStringLiteral("1")) << "the page that no longer exists gives way to the last";
    EXPECT_EQ(RowNumbers().size(), 9);
    EXPECT_TRUE(qt->linePager->isHidden());
    EXPECT_EQ(qt->pspzj->y(), 333);
}

TEST_F(PageLoaders, OnlyThisTillsOpenLinesOfTheDayAreListed) {
    AddLine(QStringLiteral("01"), QStringLiteral("牛肉饭"), 2, 40,
            {{QStringLiteral("sm"), QStringLiteral("少盐，加蛋")}, {QStringLiteral("zk"), QStringLiteral("8.5")},
             {QStringLiteral("xsfs"), QStringLiteral("打包")}});
    AddLine(QStringLiteral("02"), QStringLiteral("别的收银机"), 1, 5, {{QStringLiteral("pcname"), QStringLiteral("POS2")}});
    AddLine(QStringLiteral("03"), QStringLiteral("昨天的"), 1, 5, {{QStringLiteral("rqs"), QStringLiteral("20261211")}});
    AddLine(QStringLiteral("04"), QStringLiteral("已结账"), 1, 5, {{QStringLiteral("qr"), QStringLiteral("已落单")}});
    AddLine(QStringLiteral("05"), QStringLiteral("可乐"), 1, 5.5);

    qt->LoadOrderLinesPage(0);
    EXPECT_EQ(RowNumbers(), Utf8({"01", "05"}));
    EXPECT_EQ(qt->smc[1]->text(), QStringLiteral("牛肉饭"));
    EXPECT_EQ(qt->ssl[1]->text(), QStringLiteral("2"));
    EXPECT_EQ(qt->sje[1]->text(), QStringLiteral("40"));
    EXPECT_EQ(qt->sxsfs[1]->text(), QStringLiteral("打包"));
    EXPECT_EQ(qt->szf[1]->text(), QStringLiteral("(少盐，加蛋)"));
    EXPECT_EQ(qt->szk[1]->text(), QStringLiteral("8.5折"));
    EXPECT_EQ(qt->sje[2]->text(), QStringLiteral("5.5"));
    EXPECT_TRUE(qt->szf[2]->text().isEmpty());
    EXPECT_TRUE(qt->szk[2]->text().isEmpty());
    EXPECT_TRUE(qt->linePager->isHidden());
    EXPECT_EQ(qt->pspzj->y(), 74);

    // the till name is a value, quote and all
    Session().TillName = QStringLiteral("POS'3");
    AddLine(QStringLiteral("01"), QStringLiteral("引号机"), 1, 1);
    qt->LoadOrderLinesPage(0);
    EXPECT_EQ(RowNumbers(), QStringList{QStringLiteral("01")});
    EXPECT_EQ(qt->smc[1]->text(), QStringLiteral("引号机"));
    Session().TillName = QStringLiteral("POS1");
}

TEST_F(PageLoaders, TableServiceListsOnlyLinesNotSentToTheKitchen) {
    for (int i = 1; i <= 12; ++i)
        AddLine(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("菜%1").arg(i), 1, 10,
                {{QStringLiteral("zcsc"), i <= 4 ? QStringLiteral("已送厨") : QStringLiteral("未送厨")}});
    Session().ServiceMode = QStringLiteral("中餐模式");
    qt->LoadOrderLinesPage(0);
    EXPECT_EQ(RowNumbers(), Utf8({"05", "06", "07", "08", "09", "10", "11", "12"}));
    EXPECT_TRUE(qt->linePager->isHidden()) << "eight rows shown: one page";
    qt->LoadOrderLinesPage(2);
    EXPECT_EQ(qt->lcpym->text(), QStringLiteral("1"));
    EXPECT_FALSE(qt->pspzj->isHidden());
    EXPECT_EQ(qt->pspzj->y(), 296);

    // ordering and paying at once lists every line again
    Session().OrderFlow = QStringLiteral("即点即结账");
    // With this flow the kitchen state no longer filters, so all twelve lines are back: nine on
    // the first page and three on the last.
    qt->LoadOrderLinesPage(0);
    EXPECT_EQ(RowNumbers().size(), 9);
    EXPECT_FALSE(qt->linePager->isHidden());
    qt->LoadOrderLinesPage(4);
    EXPECT_EQ(RowNumbers(), Utf8({"10", "11", "12"}));
    Session().ServiceMode = QStringLiteral("快餐模式");
    Session().OrderFlow.clear();

    // all sent, in table service: the totals row stays, no rows, no pager
    Exec(QStringLiteral("update cp set zcsc='已送厨'"));
    // Differs from an order without any lines, where the totals row is hidden: here lines exist
    // and only their rows are filtered out.
    Session().ServiceMode = QStringLiteral("中餐模式");
    qt->LoadOrderLinesPage(0);
    EXPECT_TRUE(RowNumbers().isEmpty());
    EXPECT_FALSE(qt->pspzj->isHidden());
    EXPECT_TRUE(qt->linePager->isHidden());
    // The fixture's own reset covers OrderFlow but not ServiceMode, so the mode is put back here.
    Session().ServiceMode = QStringLiteral("快餐模式");
}

TEST_F(PageLoaders, TotalsRowFollowsTheLastRow) {
    // none: rows, totals and pager hidden, the row labels emptied
    qt->ssx[1]->setText(QStringLiteral("旧"));
    qt->psp[1]->show();
    qt->pspzj->show();
    qt->linePager->show();
    qt->LoadOrderLinesPage(0);
    EXPECT_TRUE(RowNumbers().isEmpty());
    EXPECT_TRUE(qt->ssx[1]->text().isEmpty());
    EXPECT_TRUE(qt->pspzj->isHidden());
    EXPECT_TRUE(qt->linePager->isHidden());
    EXPECT_EQ(qt->lcpym->text(), QStringLiteral("1"));
    // With no lines the last page works out as none, yet the label must stay at 1 and not become
    // 0.
    qt->LoadOrderLinesPage(4);
    EXPECT_EQ(qt->lcpym->text(), QStringLiteral("1")) << "the last page of no lines is the current one";

    // The totals row stands at 37 times the number of rows, and row r starts at 37 * (r - 1): with
    // three rows the third begins at 74 and the totals at 111.
    const int tops[] = {37, 74, 111, 148, 185, 222, 259, 296, 333};
    for (int r = 1; r <= 9; ++r) {
        AddLine(QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0')), QStringLiteral("品%1").arg(r), 1, 1);
        qt->LoadOrderLinesPage(3);
        EXPECT_EQ(RowNumbers().size(), r);
        EXPECT_EQ(qt->pspzj->y(), tops[r - 1]) << r << " rows";
        EXPECT_FALSE(qt->pspzj->isHidden());
        EXPECT_EQ(qt->psp[r]->y(), 37 * (r - 1)) << "row places do not move";
    }
}
