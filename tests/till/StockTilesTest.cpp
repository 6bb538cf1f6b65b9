// The ordering screen's tiles show the stock of stock-managed products: a
// purchase, a write-off or a stocktake booked in the stock windows changes
// the tile at once, not when the till next reads its page.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "OrderingScreenFixture.h"
#include "catalogue/PurchaseWindow.h"
#include "catalogue/StockMovementDialogs.h"
#include "platform/Modal.h"
#include "support/ModalScript.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
const QString kBarcode = QStringLiteral("6900000000017");

class StockTiles : public OrderingScreenTest {
protected:
    void SetUp() override {
        OrderingScreenTest::SetUp();
        Session().UserNo = QStringLiteral("0000");  // the administrator of a new database
        AddCategory(QStringLiteral("01"), S("小食"));
        AddProduct(QStringLiteral("000001"), QStringLiteral("000001"), S("鸡翅"), S("小食"), 12,
                   {{QStringLiteral("jxc"), 1}, {QStringLiteral("kc"), 5}, {QStringLiteral("tm"), kBarcode}});
        qt->LoadCategoryButtons(0);
        qt->LoadProductPage(0);
    }
    void TearDown() override {
        for (const char *cls : {"Tkrk", "TksCl", "TksPd"})
            if (QWidget *w = FindWindowInstance(QString::fromLatin1(cls))) w->close();
        OrderingScreenTest::TearDown();
    }
    QString Tile() const { return qt->lcpjg[1]->text(); }
    template <class W>
    static W *Shown(const char *cls) {
        auto *w = qobject_cast<W *>(EnsureWindow(QString::fromLatin1(cls)));
        if (w && !w->isVisible()) w->show();
        return w;
    }
    // The product found by its barcode in a movement dialog, a figure typed.
    static void Choose(TksSingle *w, const QString &figure) {
        w->Barcode->setFocus();
        for (QChar c : kBarcode + QStringLiteral("\r")) touch::InjectKey(w->Barcode, c);
        ASSERT_EQ(w->productName->text().trimmed(), S("鸡翅"));
        w->quantityEdit->setText(figure);
    }
};

TEST_F(StockTiles, PurchaseWriteOffAndStocktakeShowOnTheTileAtOnce) {
    ASSERT_EQ(Tile(), S("12元 (5份)"));

    // 进货: 3 put on the list and confirmed
    auto *p = Shown<Tkrk>("Tkrk");
    ASSERT_NE(p, nullptr);
    p->addProductCombo->setCurrentText(S("鸡翅"));
    p->addQuantityEdit->setText(QStringLiteral("3"));
    p->addClicked();
    {
        ModalScript script;
        script.Answer(IDYES).Answer(0);
        p->confirmAllClicked();
        EXPECT_TRUE(script.Texts().contains(S("进货成功！"))) << script.Texts().join('|').toStdString();
    }
    EXPECT_EQ(Tile(), S("12元 (8份)")) << "after the purchase";
    p->close();

    // 报损: 2 written off
    auto *cl = Shown<TksSingle>("TksCl");
    ASSERT_NE(cl, nullptr);
    Choose(cl, QStringLiteral("2"));
    {
        ModalScript script;
        script.Answer(IDYES).Answer(0);
        cl->confirmClicked();
        EXPECT_TRUE(script.Texts().contains(S("处理/报损成功！"))) << script.Texts().join('|').toStdString();
    }
    EXPECT_EQ(Tile(), S("12元 (6份)")) << "after the write-off";

    // 盘点: 4 counted
    auto *pd = Shown<TksSingle>("TksPd");
    ASSERT_NE(pd, nullptr);
    Choose(pd, QStringLiteral("4"));
    {
        ModalScript script;
        script.Answer(0);
        pd->confirmClicked();
        EXPECT_TRUE(script.Texts().contains(S("盘点成功！"))) << script.Texts().join('|').toStdString();
    }
    EXPECT_EQ(Tile(), S("12元 (4份)")) << "after the stocktake";
    EXPECT_DOUBLE_EQ(Scalar(QStringLiteral("select kc from zcp where bh='000001'")).toDouble(), 4);
}

}  // namespace
