// A cash sale with a drink category routed to the label printer: one label
// per drink portion, a kitchen ticket for the dish only.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "checkout/CheckoutFixture.h"
#include "checkout/CheckoutWindow.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"

TEST_F(CheckoutTest, LabelsForRoutedDrinksAndAKitchenTicketForTheDish) {
    // Leaves only the 全部 row, so the two categories added next are the only other routes.
    Exec(QStringLiteral("delete from bm where bm<>'全部'"));
    Exec(QStringLiteral("insert into bm (bh,bm,printer,printerqd) values ('01','饮品','标签机','不带切刀'),('02','热菜','厨房1','不带切刀')"));
    // The same name as the printer of 饮品 above, which is how the drink category comes to be
    // printed as labels.
    Session().LabelPrinter = QStringLiteral("标签机");
    Session().ServiceMode = QStringLiteral("快餐模式");
    Product(QStringLiteral("800001"), QStringLiteral("牛肉饭"), 18.5);
    Product(QStringLiteral("800002"), QStringLiteral("可口可乐"), 5);
    Line(QStringLiteral("01"), QStringLiteral("800001"), QStringLiteral("牛肉饭"), 18.5, {{"bm", QStringLiteral("热菜")}});
    // Three portions on a single order line: the label count below follows the quantity, not the
    // number of lines.
    Line(QStringLiteral("02"), QStringLiteral("800002"), QStringLiteral("可口可乐"), 5,
         {{"bm", QStringLiteral("饮品")}, {"sl", 3.0}, {"fs", 3}});

    ModalScript script;
    script.Then([](QDialog *d) {
        Tjz *w = qobject_cast<Tjz *>(d);
        if (w) QTest::mouseClick(w->bjz[18], Qt::LeftButton);  // "确认" with the amount due
        return 0;
    });
    // A failed command or a missing bill stops the test here, since the printer files would then
    // tell nothing.
    ASSERT_TRUE(RunCheckoutCommand(QStringLiteral("结账")));
    ASSERT_EQ(Count("select count(*) from yy"), 1);

    // Each label is a PDF of its own, named after the printer. The three come from the drink's
    // portions; the dish adds none.
    const QStringList labels = QDir(printerDir.path()).entryList({QStringLiteral("标签机-*.pdf")}, QDir::Files);
    EXPECT_EQ(labels.size(), 3);
    // The kitchen ticket is a plain file bearing exactly the printer's name.
    QFile kitchen(printerDir.filePath(QStringLiteral("厨房1")));
    ASSERT_TRUE(kitchen.open(QIODevice::ReadOnly));
    const QByteArray ticket = kitchen.readAll();
    // The ticket holds GBK bytes, so the names are encoded the same way before the search; UTF-8
    // text would never match.
    EXPECT_TRUE(ticket.contains(gbk::Encode(QStringLiteral("牛肉饭"))));
    EXPECT_FALSE(ticket.contains(gbk::Encode(QStringLiteral("可口可乐"))));
    EXPECT_FALSE(QFile::exists(printerDir.filePath(QStringLiteral("标签机"))));  // no raw ticket to the label printer
}
