// The checkout window, the plate number dialog and the takeaway form drawn
// offscreen. With QUILLA_SCREEN_DIR set the pictures are saved there.
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "checkout/CheckoutFixture.h"
#include "checkout/CheckoutWindow.h"
#include "dining/TableNumberDialog.h"
#include "dining/TakeawayDelivery.h"
#include "till/OrderingScreen.h"
#include "order/OrderApi.h"
#include "support/ModalScript.h"

namespace {
// Every call grabs the widget and checks the picture, so a run without the variable set still
// proves that the window draws; only the writing to disk depends on it.
void Save(QWidget *w, const char *name) {
    const QPixmap shot = w->grab();
    EXPECT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("QUILLA_SCREEN_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromLatin1(name))));
    }
}
}  // namespace

class CheckoutScreenTest : public CheckoutTest {};

TEST_F(CheckoutScreenTest, CheckoutWindowWithAnOrder) {
    // Prices times sl add up to 20 + 2 x 5 + 18 + 14.5 + 8 = 70.5, the amount due that the change
    // check below relies on.
    const struct {
        const char *bh, *name;
        double price, sl;
    } items[] = {{"800001", "牛肉饭", 20, 1}, {"800002", "可口可乐", 5, 2}, {"800003", "花旗参竹丝鸡炖汤", 18, 1},
                 {"800004", "鲜虾肠粉", 14.5, 1}, {"800005", "柠檬红茶", 8, 1}};
    int sx = 0;
    for (const auto &i : items) {
        // The product is stored before the order line that refers to it by the same number.
        Product(QString::fromLatin1(i.bh), QString::fromUtf8(i.name), i.price);
        // The line number is padded to two digits, so the five lines run from "01" to "05".
        Line(QStringLiteral("%1").arg(++sx, 2, 10, QLatin1Char('0')), QString::fromLatin1(i.bh), QString::fromUtf8(i.name),
             i.price, {{"sl", i.sl}, {"fs", int(i.sl)}});
    }
    Option("thms", QStringLiteral("台/牌号模式"));
    ModalScript script;
    // Steps are queued before the command because it opens its dialogs modally: the first step
    // meets the plate number dialog, the next one the checkout.
    script.Then([&](QDialog *d) {  // plate number
        auto *t = qobject_cast<Tths *>(d);
        QTest::mouseClick(t->BNum[1], Qt::LeftButton);
        // Taken between the two clicks, so the picture shows the dialog with the first button's
        // effect.
        Save(t, "plate-number.png");
        QTest::mouseClick(t->BNum[6], Qt::LeftButton);
        return 0;
    });
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tjz *>(d);
        // The checkout covers the screen with its 1024 x 768 surface centred.
        const QRect s = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(w->geometry(), s);
        // The halves are whole numbers: on a 1920 x 1080 screen the title bar would start at (448,
        // 156) from the screen's corner.
        EXPECT_EQ(w->titleBar->mapToGlobal(QPoint(0, 0)),
                  s.topLeft() + QPoint((s.width() - 1024) / 2, (s.height() - 768) / 2));
        // geometry() is relative to the parent widget, so the centring offset does not enter these
        // numbers.
        EXPECT_EQ(w->bgn[5]->geometry(), QRect(177, 710, 163, 50)) << "controls keep design positions";
        QTest::mouseClick(w->bjz[16], Qt::LeftButton);  // 100 received
        // 100 received less 70.5 due leaves 29.5. Changing a price or quantity above changes this
        // text.
        EXPECT_EQ(w->changeAmount->text(), "29.5");
        Save(w, "checkout.png");
        // The button is found by its caption, so the test does not depend on which of the nine
        // places holds WeChat.
        for (int i = 1; i <= 9; ++i)
            if (w->zf[i]->text() == QStringLiteral("微信")) QTest::mouseClick(w->zf[i], Qt::LeftButton);
        Save(w, "checkout-two-methods.png");
        // Ends the modal window without confirming, so the command returns and the test can go on
        // to the takeaway form.
        w->reject();
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));

    // The customers must be in the table before the form opens. The third differs from the others
    // in its empty bz, its yz and a backlist of 1.
    Exec("insert into dhxx (dh,xm,cw,dz,bz,yz,backlist,rqs) values "
         "('13800001111','李','先生','天河路385号太古汇2座1208室','少辣，多葱','国语',0,'20261201'),"
         "('13800002222','王','女士','体育西路103号维多利广场B座','不要香菜','国语',0,'20261205'),"
         "('13800003333','赵','小姐','珠江新城花城大道88号','','地方语',1,'20261210')");
    ModalScript script2;
    script2.Then([&](QDialog *d) {
        auto *w = qobject_cast<Twmxx *>(d);
        for (int k : {1, 3, 8}) QTest::mouseClick(w->BNum[k], Qt::LeftButton);
        w->orderNoteEdit->setText(QStringLiteral("请不要按门铃"));
        Save(w, "takeaway.png");
        w->reject();
        return 0;
    });
    // Blocks until the step above rejects the form, so that step must already be queued.
    wmxx->ShowModal();
}
