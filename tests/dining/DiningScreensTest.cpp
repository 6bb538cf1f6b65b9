// Offscreen pictures of the order-line dialogs, filled as a cashier sees them.
// Set QUILLA_SCREEN_DIR to keep them (docs/screens); otherwise they go to a
// temporary folder. Each picture is also checked for overlapping controls.
#include <gtest/gtest.h>

#include <QApplication>

#include "dining/DialogHelpers.h"
#include "dining/QuantityDialog.h"
#include "dining/DiscountDialog.h"
#include "dining/DiscountPresetEditor.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"
#include "support/ScreenDir.h"

namespace {

// Visible controls placed directly on the dialog must not cover each other
// (the close glyph sits on the title bar) and must lie inside it.
void CheckLayout(QWidget *w) {
    QVector<QWidget *> controls;
    // children() also returns objects that are not widgets, for which the cast gives null. Widgets
    // without an object name are skipped, so a control is checked only if it has one.
    for (QObject *o : w->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        if (c && c->isVisibleTo(w) && !c->objectName().isEmpty() && c->objectName() != QLatin1String("TitleBar"))
            controls << c;
    }
    // Both checks use the dialog's own coordinates, which is why direct children are enough.
    for (QWidget *c : controls)
        EXPECT_TRUE(w->rect().contains(c->geometry())) << c->objectName().toStdString();
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " / " << controls[j]->objectName().toStdString();
}

// Events are handled before the layout check and the picture, so both see the dialog after its
// latest changes. A null image ends this helper only; the calling step goes on.
void Grab(QWidget *w, const QString &name) {
    QApplication::processEvents();
    CheckLayout(w);
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(ScreenDir() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

// Every test starts with three order lines, one for each way of selling: two portions at a fixed
// price, 1.25 斤 of a weighed product, and a drink with variants.
class DiningScreens : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        Product(U("P01"), U("香辣鸡腿饭"), 22, {{"dw", U("份")}});
        Product(U("P02"), U("秘制卤牛肉"), 68, {{"dw", U("斤")}, {"ggfs", U("称重")}});
        Product(U("P03"), U("珍珠奶茶"), 8,
                {{"ggfs", U("多种规格")}, {"dgg1", U("小杯")}, {"djg1", 8}, {"dgg2", U("中杯")}, {"djg2", 10},
                 {"dgg3", U("大杯")}, {"djg3", 12}, {"dgg4", U("热饮")}, {"djg4", 9}});
        // Two of these notes cost nothing and two carry a surcharge, so the notes dialog has both
        // kinds to show.
        Exec(U("insert into zfsm (id,bh,zfbm,zfmc,js) values ('0005','9005','一般做法','免油',0),"
               "('0006','9006','一般做法','加辣',0),('0007','9007','一般做法','加芝士',3),"
               "('0008','9008','一般做法','打包分装',1)"));
        Line(U("01"), U("P01"), U("香辣鸡腿饭"), 22, {{"dw", U("份")}, {"sl", 2.0}, {"fs", 2}});
        Line(U("02"), U("P02"), U("秘制卤牛肉"), 68, {{"dw", U("斤")}, {"ggfs", U("称重")}, {"sl", 1.25}});
        Line(U("03"), U("P03"), U("珍珠奶茶\\小杯"), 8, {{"ggfs", U("多种规格")}, {"gg", U("小杯")}});
    }
    // Opens the dialog of one order function on line sx and takes its picture. The cursor is set
    // first because the function is given only its caption, not the line. fill may be left empty,
    // in which case the dialog is shown as it opens.
    void Shot(const QString &sx, const QString &caption, const QString &name,
              const std::function<void(QDialog *)> &fill = {}) {
        Cursor(sx);
        ModalScript script;
        script.Then([&](QDialog *d) {
            if (fill) fill(d);
            Grab(d, name);
            return 0;
        });
        ExecOrderFunction(caption);
        // A step left over means that the function opened no dialog, which would otherwise pass
        // unnoticed with no picture taken.
        EXPECT_EQ(script.Remaining(), 0) << name.toStdString();
    }
};

TEST_F(DiningScreens, QuantityPriceDiscountNotesAndSpec) {
    Shot(U("01"), U("数量"), U("dlg-quantity"), [](QDialog *d) {
        // The cast is not checked, so the caption passed to Shot must be one that opens this
        // dialog type.
        auto *w = static_cast<Tsl *>(d);
        w->Keys.value(U("BNum3"))->click();
    });
    {
        ModalScript script;
        script.Then([](QDialog *d) {
            Type(static_cast<Tsl *>(d)->quantityEdit, U("1.35"));
            Grab(d, U("dlg-weight"));
            return 0;
        });
        ShowQuantityDialog(U("02"), U("称重"));
    }
    Shot(U("01"), U("修改单价"), U("dlg-price"), [](QDialog *d) {
        Type(d->findChild<QLineEdit *>(U("priceEdit")), U("19.9"));
    });
    Shot(U("01"), U("单品折扣"), U("dlg-discount"), [](QDialog *d) {
        Type(static_cast<Tzk *>(d)->rateEdit, U("8.5"));
    });
    {
        Cursor(U("01"));
        ModalScript script;
        // Two dialogs open here, so Shot with its single step does not fit. Steps are used in the
        // order the dialogs appear: the first clicks a preset's edit button, and the second takes
        // the picture of the editor this opens. Both must be queued before the function runs.
        script.Then([](QDialog *d) {
            static_cast<Tzk *>(d)->zdyzkxg[2]->click();
            d->close();
            return 0;
        });
        script.Then([](QDialog *d) {
            Grab(d, U("dlg-discount-preset"));
            return 0;
        });
        ExecOrderFunction(U("折扣"));
    }
    Shot(U("01"), U("做法"), U("dlg-notes"), [](QDialog *d) {
        // Three notes are chosen out of button order, so the picture shows a list with several
        // entries.
        for (const char *n : {"bzf5", "bzf4", "bzf7"}) d->findChild<QPushButton *>(QLatin1String(n))->click();
    });
    Shot(U("03"), U("规格"), U("dlg-variant"));
}

}  // namespace
