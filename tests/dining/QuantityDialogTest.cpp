// The quantity and weight dialog, driven through its keypad and buttons.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "dining/DialogHelpers.h"
#include "data/TillSession.h"
#include "dining/QuantityDialog.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"

namespace {

// Drives the dialog Tsl over two open lines, 01 in whole portions and 02 by weight. Most rules
// differ between the two kinds: decimals, the double-zero key, and how the quantity turns into
// portions.
class QuantityDialog : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        Product(U("P01"), U("鸡腿"), 10, {{"dw", U("份")}});
        Product(U("P02"), U("卤肉"), 40, {{"dw", U("斤")}, {"ggfs", U("称重")}});
        Line(U("01"), U("P01"), U("鸡腿"), 10, {{"dw", U("份")}});
        Line(U("02"), U("P02"), U("卤肉"), 40, {{"dw", U("斤")}, {"ggfs", U("称重")}, {"sl", 0.5}});
    }
    // Opens the dialog on the line under the cursor through "数量" and runs `drive`.
    QStringList Drive(const QString &sx, const std::function<void(Tsl *)> &drive) {
        Cursor(sx);
        ModalScript script;
        // Runs while the dialog is modal inside ExecOrderFunction. Whatever a test wants to know
        // about the open window it must copy out here, as the tests below do with `open`.
        script.Then([&](QDialog *d) {
            drive(static_cast<Tsl *>(d));
            return 0;
        });
        ExecOrderFunction(U("修改数量"));
        return Messages(script);
    }
    QPushButton *Key(Tsl *w, const char *name) { return w->Keys.value(QLatin1String(name)); }
};

TEST_F(QuantityDialog, KeypadOnAWholeNumberLine) {
    const QStringList shown = Drive(U("01"), [&](Tsl *w) {
        EXPECT_EQ(w->productName->text(), U("鸡腿"));
        EXPECT_EQ(w->unitLabel->text(), U("份"));
        EXPECT_EQ(w->quantityCaption->text(), U("当前数量："));
        EXPECT_EQ(w->quantityEdit->text(), U("1"));
        // The same key carries "00" on a portion line and the decimal point on a weighed one; the
        // next test sees the point.
        EXPECT_EQ(w->BNumd->text(), U("00"));
        EXPECT_TRUE(w->amountRow->isVisible());
        EXPECT_FALSE(w->weighedAmountRow->isVisible());
        Key(w, "BNum3")->click();  // the first digit replaces the shown quantity
        EXPECT_EQ(w->quantityEdit->text(), U("3"));
        w->BNumd->click();
        EXPECT_EQ(w->quantityEdit->text(), U("300"));
        w->BNumt->click();
        EXPECT_EQ(w->quantityEdit->text(), U("30"));
        // The refused point leaves the field alone but raises a message, the one expected after
        // the dialog has closed.
        touch::InjectKey(w->quantityEdit, QLatin1Char('.'));  // whole portions only
        EXPECT_EQ(w->quantityEdit->text(), U("30"));
        EXPECT_EQ(w->amount->text(), U("300"));
        EXPECT_EQ(w->unitPrice->text(), U("10"));
        // Two backspaces take 30 to 3 and then to an empty field, which the double-zero key needs
        // in order to show its special case.
        w->BNumt->click();
        w->BNumt->click();
        w->BNumd->click();  // on an empty field only one 0 remains
        EXPECT_EQ(w->quantityEdit->text(), U("0"));
        // The lone 0 has to go first, because a digit typed after a leading 0 is not taken.
        w->BNumt->click();
        Key(w, "BNum2")->click();
        Key(w, "BNum5")->click();
        w->confirmButton->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(shown, QStringList{U("鸡腿 不是称重商品，不能以小数销售！")});
    EXPECT_EQ(Num("01", "sl"), 25);
    EXPECT_EQ(Num("01", "fs"), 25);
    // 25 portions at 10 each.
    EXPECT_EQ(Num("01", "jg"), 250);
}

TEST_F(QuantityDialog, WeighedLineTakesTwoDecimals) {
    const QStringList shown = Drive(U("02"), [&](Tsl *w) {
        EXPECT_EQ(w->BNumd->text(), U("."));
        struct Case {
            const char *typed, *field;
        };
        // The order matters: the last case leaves 1.25 in the field, and the amount (1.25 x 40 =
        // 50) and the confirmation below work with it.
        const Case cases[] = {{"1.255", "1.25"}, {"05", "0"}, {"00", "0"}, {"0.5", "0.5"}, {".5", "5"}, {"1.25", "1.25"}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            w->quantityEdit->clear();
            Type(w->quantityEdit, U(c.typed));
            EXPECT_EQ(w->quantityEdit->text(), U(c.field));
        }
        EXPECT_EQ(w->amount->text(), U("50"));
        w->confirmButton->click();
    });
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_DOUBLE_EQ(Num("02", "sl"), 1.25);
    // A weighed line counts as one portion whatever it weighs.
    EXPECT_EQ(Num("02", "fs"), 1);
    EXPECT_DOUBLE_EQ(Num("02", "jg"), 50);
}

TEST_F(QuantityDialog, QuantityAboveZeroAndUpToAThousand) {
    struct Case {
        const char *sx, *typed;
        bool accepted;
    };
    // Both limits are tried on both kinds of line. The upper one is inclusive, so 1000 passes
    // while 1001 and 1000.01 do not; zero is refused in whatever form it is written.
    const Case cases[] = {{"01", "1000", true},     {"01", "1001", false}, {"02", "1000.01", false},
                          {"02", "999.99", true},   {"01", "0", false},    {"02", "0.00", false},
                          {"01", "00", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Each round starts from quantity 1 with a matching amount, so a refused case must read 1
        // afterwards.
        Exec(U("update cp set sl=1, jg=dj"));
        bool open = false;
        const QStringList shown = Drive(U(c.sx), [&](Tsl *w) {
            // setText bypasses the key filter, so the limits are tested at confirmation and not
            // while typing.
            w->quantityEdit->setText(U(c.typed));
            w->confirmButton->click();
            open = w->isVisible();
        });
        EXPECT_EQ(open, !c.accepted);
        const QString refusal = U(c.typed).toDouble() == 0 ? U("数量必须大于0！") : U("数量不能大于1000！");
        EXPECT_EQ(shown, c.accepted ? QStringList() : QStringList{refusal});
        EXPECT_DOUBLE_EQ(Num(U(c.sx), "sl"), c.accepted ? U(c.typed).toDouble() : 1);
    }
    // "加一" stops above 1000 only, "减一" never goes below 1
    const QStringList shown = Drive(U("01"), [&](Tsl *w) {
        // The step button looks at the value before adding: 1000 is not above the limit and
        // becomes 1001, and only the next press is refused. That press gives the single message
        // expected at the end.
        w->quantityEdit->setText(U("1000"));
        w->plusOneButton->click();
        EXPECT_EQ(w->quantityEdit->text(), U("1001"));
        w->plusOneButton->click();
        EXPECT_EQ(w->quantityEdit->text(), U("1001"));
        w->quantityEdit->setText(U("2"));
        w->minusOneButton->click();
        EXPECT_EQ(w->quantityEdit->text(), U("1"));
        w->minusOneButton->click();
        EXPECT_EQ(w->quantityEdit->text(), U("1"));
        w->quantityEdit->clear();
        // The last case above reset the line to 1 and was refused, so the sum is 1 + 1 = 2.
        w->plusOneButton->click();  // an empty field starts from the line's quantity
        EXPECT_EQ(w->quantityEdit->text(), U("2"));
        w->close();
    });
    EXPECT_EQ(shown, QStringList{U("数量不能大于1000！")});
}

TEST_F(QuantityDialog, StockShortageKeepsTheDialogOpenWithTheStock) {
    // kms=1 is what makes the stock of 5 binding; the second half of the test sets it to 0 and
    // sells 8 from the same stock.
    Exec(U("update zcp set kc=5, kms=1 where bh='P01'"));
    const QStringList shown = Drive(U("01"), [&](Tsl *w) {
        w->quantityEdit->setText(U("8"));
        w->confirmButton->click();
        EXPECT_TRUE(w->isVisible());
        // After the refusal the field holds what is left in stock, so confirming again sells 5
        // without further typing.
        EXPECT_EQ(w->quantityEdit->text(), U("5"));
        w->confirmButton->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(shown, QStringList{U("鸡腿的库存只有5份;不够销售8份")});
    EXPECT_EQ(Num("01", "sl"), 5);
    // a product that may be sold beyond its stock is not held back
    Exec(U("update zcp set kms=0 where bh='P01'"));
    Drive(U("01"), [&](Tsl *w) {
        w->quantityEdit->setText(U("8"));
        w->confirmButton->click();
    });
    EXPECT_EQ(Num("01", "sl"), 8);
}

TEST_F(QuantityDialog, EmptyFieldAndDeleteButton) {
    Drive(U("01"), [&](Tsl *w) {
        // Confirming an empty field closes the dialog and leaves the quantity as it was, rather
        // than reading it as zero.
        w->quantityEdit->clear();
        w->confirmButton->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(Num("01", "sl"), 1);
    Drive(U("01"), [&](Tsl *w) {
        w->deleteButton->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_TRUE(Col("01", "sx").isEmpty());
    EXPECT_EQ(OpenLineCount(), 1);
}

TEST_F(QuantityDialog, WeightEntryOfANewLineKeepsItsLineAndEscKeepsTheQuantity) {
    // The grid cursor stays on 01 while the dialog is opened for 02. The test depends on the two
    // being different, to show that the dialog follows the line it was given.
    Cursor(U("01"));
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tsl *>(d);
        EXPECT_EQ(w->LineSx, U("02"));
        EXPECT_EQ(w->quantityCaption->text(), U("输入数量："));
        EXPECT_TRUE(w->quantityEdit->text().isEmpty());
        EXPECT_TRUE(w->weighedAmountRow->isVisible());
        EXPECT_FALSE(w->amountRow->isVisible());
        Type(w->quantityEdit, U("0.8"));
        EXPECT_EQ(w->weighedAmount->text(), U("32"));
        // Esc goes to the edit field as a real key event, so it has to find its way from there to
        // closing the dialog. The typed 0.8 (amount 0.8 x 40 = 32) must then be discarded.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w->quantityEdit, &esc);
        EXPECT_FALSE(w->isVisible());
        return 0;
    });
    ShowQuantityDialog(U("02"), U("称重"));
    EXPECT_DOUBLE_EQ(Num("02", "sl"), 0.5);
    // The script outlives one dialog: each step queued before the next ShowQuantityDialog call
    // serves that call.
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tsl *>(d);
        Type(w->quantityEdit, U("0.8"));
        w->confirmButton->click();
        return 0;
    });
    ShowQuantityDialog(U("02"), U("称重"));
    EXPECT_DOUBLE_EQ(Num("02", "sl"), 0.8);
    EXPECT_DOUBLE_EQ(Num("02", "jg"), 32);
    EXPECT_DOUBLE_EQ(Num("01", "sl"), 1);

    // "删除" while weighing takes off the weighed line the dialog shows, not
    // the line the grid cursor still stands on
    script.Then([&](QDialog *d) {
        static_cast<Tsl *>(d)->deleteButton->click();
        return 0;
    });
    Cursor(U("01"));
    ShowQuantityDialog(U("02"), U("称重"));
    EXPECT_TRUE(Col("02", "sx").isEmpty());
    EXPECT_EQ(Col("01", "sx"), U("01"));
    EXPECT_EQ(OpenLineCount(), 1);
}

// What a quantity writes: portions, note surcharge and packing, for the line
// and for the components of a set meal.
TEST_F(QuantityDialog, WritesPortionsSurchargesAndComponents) {
    struct Case {
        const char *name, *sx, *xsfs, *flag;
        double qty, jsdj, wantFs, wantJs, wantDbjs;
    };
    // Surcharges go by portions, not by quantity. Three packed portions give 3 x 2 = 6 for the
    // note surcharge and 3 x 0.5 = 1.5 for packing; the weighed line of 1.5 counts as one portion
    // and gives 2 and 0.5. Packing is charged only when the sale is packed and the product's flag
    // says so.
    const Case cases[] = {
        {"packed, charged", "01", "打包", "打包加收", 3, 2, 3, 6, 1.5},
        {"dine-in, charged", "01", "堂食", "打包加收", 3, 2, 3, 6, 0},
        {"packed, not charged", "01", "打包", "打包不加收", 3, 0, 3, 0, 0},
        {"weighed, packed", "02", "打包", "打包加收", 1.5, 2, 1, 2, 0.5},
    };
    Session().TakeawaySurcharge = 0.5;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exec(U("update zcp set dbjs=:f"), {{"f", U(c.flag)}});
        Exec(U("update cp set xsfs=:x, jsdj=:j where sx=:sx"), {{"x", U(c.xsfs)}, {"j", c.jsdj}, {"sx", U(c.sx)}});
        EXPECT_TRUE(qtydlg::WriteQuantity(U(c.sx), c.qty));
        EXPECT_DOUBLE_EQ(Num(U(c.sx), "sl"), c.qty);
        EXPECT_EQ(Num(U(c.sx), "fs"), c.wantFs);
        EXPECT_DOUBLE_EQ(Num(U(c.sx), "js"), c.wantJs);
        EXPECT_DOUBLE_EQ(Num(U(c.sx), "dbjs"), c.wantDbjs);
    }
    // A line number that is not in the order is reported by the return value.
    EXPECT_FALSE(qtydlg::WriteQuantity(U("77"), 2));

    Exec(U("delete from cp"));
    SetMeal(1);
    Line(U("03"), U("C01"), U("配雪碧"), 4, {{"taocan", U("01")}});
    EXPECT_TRUE(qtydlg::WriteQuantity(U("01"), 2));
    EXPECT_EQ(Num("01", "jg"), 60);
    // one 雪碧 a set: 2 for 2 sets; two 可乐 a set: 4
    EXPECT_EQ(Num("03", "sl"), 2);
    EXPECT_EQ(Num("03", "fs"), 2);
    EXPECT_EQ(Num("03", "jg"), 8);
    EXPECT_EQ(Num("02", "sl"), 4);
    EXPECT_EQ(Num("02", "fs"), 4);
    EXPECT_EQ(Num("02", "jg"), 12);
    // from no set at all the recipe gives the count again
    EXPECT_TRUE(qtydlg::WriteQuantity(U("01"), 0));
    EXPECT_EQ(Num("02", "sl"), 0);
    EXPECT_TRUE(qtydlg::WriteQuantity(U("01"), 3));
    EXPECT_EQ(Num("02", "sl"), 6);
    EXPECT_EQ(Num("02", "jg"), 18);
}

// The dependency runs one way: a set meal's quantity changes its components, but a component's
// quantity leaves the set meal at 1.
TEST_F(QuantityDialog, OnAComponentTheDialogChangesTheComponentOnly) {
    Exec(U("delete from cp"));
    SetMeal(1);
    const QStringList shown = Drive(U("02"), [&](Tsl *w) {
        EXPECT_EQ(w->LineSx, U("02"));
        EXPECT_EQ(w->productName->text(), U("配可乐"));
        w->quantityEdit->setText(U("3"));
        w->confirmButton->click();
    });
    EXPECT_EQ(Num("02", "sl"), 3);
    EXPECT_EQ(Num("01", "sl"), 1);
}

}  // namespace
