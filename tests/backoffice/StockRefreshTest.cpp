// A write-off booked while a back office is open shows the new stock in that
// back office's product list at once, in the restaurant back office and in
// the console (whose write-off page is docked beside its product list).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "BackOfficeFixture.h"
#include "backoffice/BackOfficeShell.h"
#include "backoffice/ProductPage.h"
#include "catalogue/StockMovementDialogs.h"
#include "support/ModalScript.h"
#include "ui/TouchUi.h"
#include "ui/WindowRegistry.h"

namespace {

// Books a write-off of two bottles from each of two back office shells and compares the product
// grid before and after, with no reload in between. Both cases run in one test on the same product
// row, so the expected stock carries over from shell to shell: 24, then 22, then 20. One helper
// reads the stock out of the grid's model, the other fills in the write-off window and answers its
// message boxes. The database is read beside the grid, which tells a missing booking from a
// missing refresh.
class StockRefresh : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        Exec(QStringLiteral("insert into zcp (id,bh,mc,bm,jg,tm,dw,kc,jxc) values "
                            "('900001','900001','矿泉水','全部',2,'6900000900001','瓶',24,1)"));
    }
    // The stock the product list shows for a product.
    static QString ListedStock(TBackOfficeShell *s, const QString &sheet, const QString &name) {
        // A sheet that is absent or of another type gives null here. The text returned then can't
        // equal a number, so the comparison fails with its cause instead of crashing.
        auto *page = qobject_cast<ProductPage *>(s->Page(sheet));
        if (!page) return QStringLiteral("no product page");
        QAbstractItemModel *m = page->productGrid->model();
        int nameColumn = -1, stockColumn = -1;
        // Columns are found by caption, so the two shells may order them differently.
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString caption = m->headerData(c, Qt::Horizontal).toString();
            if (caption == QStringLiteral("商品名称")) nameColumn = c;
            if (caption == QStringLiteral("库存数")) stockColumn = c;
        }
        // Going through double drops the grid's formatting: 24.00 becomes 24, as
        // QString::number(stock) writes it.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, nameColumn).data().toString().trimmed() == name)
                return QString::number(m->index(r, stockColumn).data().toDouble());
        return QStringLiteral("not listed");
    }
    // Writes off two bottles through the write-off window.
    static void WriteOffTwo(TksSingle *w) {
        w->Barcode->setFocus();
        // Sent as key presses with a closing carriage return so that the window's own key handling
        // runs; setText would bypass it.
        for (QChar c : QStringLiteral("6900000900001\r")) touch::InjectKey(w->Barcode, c);
        w->quantityEdit->setText(QStringLiteral("2"));
        w->priceEdit->setText(QStringLiteral("1"));
        // The script must exist before the click, which returns after its modal boxes are
        // answered. The first box gets Yes, the second is the result.
        ModalScript script;
        script.Answer(IDYES).Answer(0);
        w->confirmButton->click();
        EXPECT_EQ(script.Texts().value(1), QStringLiteral("处理/报损成功！")) << script.Texts().join(QLatin1Char('|')).toStdString();
    }
};

TEST_F(StockRefresh, AWriteOffShowsInTheOpenBackOfficesProductList) {
    const struct {
        const char *shell, *productSheet, *writeOffButton;
    } cases[] = {{"Tszz", "productSheet", ""}, {"Tszzx", "TSspbj", "bta3"}};
    // Declared outside the loop because the second shell starts from what the first one left.
    double stock = 24;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shell);
        auto *s = qobject_cast<TBackOfficeShell *>(EnsureWindow(QString::fromLatin1(c.shell)));
        ASSERT_NE(s, nullptr);
        s->show();
        QApplication::processEvents();
        const QString sheet = QString::fromLatin1(c.productSheet);
        EXPECT_EQ(ListedStock(s, sheet, QStringLiteral("矿泉水")), QString::number(stock));
        // the console's docked write-off page, or the write-off window
        if (*c.writeOffButton) s->ClickButton(QString::fromLatin1(c.writeOffButton));
        QApplication::processEvents();
        // Look up before creating, so that a page docked by the button is the one used.
        auto *w = qobject_cast<TksSingle *>(FindWindowInstance(QStringLiteral("TksCl")));
        if (!w) w = qobject_cast<TksSingle *>(EnsureWindow(QStringLiteral("TksCl")));
        ASSERT_NE(w, nullptr);
        if (!w->isVisible()) w->show();
        WriteOffTwo(w);
        stock -= 2;
        EXPECT_EQ(Scalar(QStringLiteral("select kc from zcp where bh='900001'")).toDouble(), stock);
        EXPECT_EQ(ListedStock(s, sheet, QStringLiteral("矿泉水")), QString::number(stock));
        s->close();
    }
}

}  // namespace
