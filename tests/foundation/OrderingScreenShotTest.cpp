// The ordering screen with an order on it, drawn offscreen. With
// QUILLA_SCREENSHOT_DIR set the picture is saved there as ordering-screen.png.
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include "OrderingScreenFixture.h"
#include "foundation/DataModules.h"

TEST_F(OrderingScreenTest, ScreenWithAnOrder) {
    const struct {
        const char *bh, *name;
    } categories[] = {{"01", "饭食"}, {"02", "汤类"}, {"03", "粉面"}, {"04", "小食"}, {"05", "饮品"}, {"06", "甜品"}};
    for (const auto &c : categories) AddCategory(QString::fromLatin1(c.bh), QString::fromUtf8(c.name));
    // Products name their category by its text, so each category here must be spelled as in the
    // list above.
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
        // Pads the running number to six digits, so the first product gets 000001. The same text
        // serves as both of the first two arguments.
        const QString code = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        QVariantMap extra;
        // Only the eighth product, 饺子, gets the extra jxc and kc values, so the page shows one
        // such product among ordinary ones.
        if (n == 8) extra = {{QStringLiteral("jxc"), 1}, {QStringLiteral("kc"), 35}};
        AddProduct(code, code, QString::fromUtf8(p.name), QString::fromUtf8(p.category), p.price, extra);
    }
    AddLine(QStringLiteral("01"), QStringLiteral("牛肉饭"), 1, 20);
    // The last number is the amount of the whole line, not the unit price: 2 cans at 5 make 10.
    AddLine(QStringLiteral("02"), QStringLiteral("可口可乐"), 2, 10, {{QStringLiteral("xsfs"), QStringLiteral("打包")}});
    // The product costs 20, and with zk 9 the line comes to 18.
    AddLine(QStringLiteral("03"), QStringLiteral("花旗参竹丝鸡炖汤"), 1, 18,
            {{QStringLiteral("sm"), QStringLiteral("少盐，加蛋")}, {QStringLiteral("zk"), QStringLiteral("9")}});
    AddLine(QStringLiteral("04"), QStringLiteral("超值午餐"), 1, 32);
    AddLine(QStringLiteral("05"), QStringLiteral("配鸡腿饭"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("04")}});
    AddLine(QStringLiteral("06"), QStringLiteral("配雪碧"), 1, 0, {{QStringLiteral("taocan"), QStringLiteral("04")}});
    qt->cpsx->setText(QStringLiteral("03"));

    // The loads come after all rows are inserted, since rows added later would not be in the
    // picture.
    qt->LoadCategoryButtons(0);
    qt->LoadProductPage(0);
    qt->LoadOrderLinesPage(0);
    // These labels are filled by hand with fixed figures; they are not worked out from the lines
    // above.
    qt->RzLabel7->setText(QStringLiteral("6"));
    qt->RzLabel9->setText(QStringLiteral("80.2"));
    qt->RzLabel16->setText(QStringLiteral("1.8"));
    qt->RzLabel18->setText(qt->UserName);
    qt->RzLabel20->setText(QStringLiteral("202612120007"));
    qt->RzLabel19->clear();
    // Signals are blocked so that setting the text does not run whatever is connected to the edit
    // field.
    qt->RzEdit1->blockSignals(true);
    qt->RzEdit1->setText(QStringLiteral("6"));
    qt->RzEdit1->blockSignals(false);

    qt->resize(1024, 768);
    const QPixmap shot = qt->grab();
    EXPECT_EQ(shot.size(), QSize(1024, 768));
    EXPECT_EQ(RowNumbers(), (QStringList{"01", "02", "03", "04", "05", "06"}));

    // Without the variable the test still checks the picture size and the row numbers, but writes
    // no file.
    const QString dir = qEnvironmentVariable("QUILLA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        ASSERT_TRUE(shot.save(dir + QStringLiteral("/ordering-screen.png")));
        // and the last-bill panel after a checkout
        for (int k = 1; k <= 9; ++k) qt->psp[k]->hide();
        qt->pspzj->hide();
        qt->RzLabel1->setText(QStringLiteral("上单收款：现金"));
        qt->RzLabel11->setText(QStringLiteral("80.2"));
        qt->RzLabel12->setText(QStringLiteral("100"));
        // The change fits the two figures above: 100 - 80.2 = 19.8.
        qt->RzLabel13->setText(QStringLiteral("19.8"));
        qt->RzPanel19->show();
        qt->grab().save(dir + QStringLiteral("/ordering-screen-last-bill.png"));
        qt->RzPanel19->hide();
    }
}
