// The unit price dialog, driven through its keypad and buttons.
#include <gtest/gtest.h>

#include "dining/DialogHelpers.h"
#include "dining/PriceDialog.h"
#include "ui/WindowRegistry.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"

namespace {

// The fixture shares its name with the subject, but the window under test is Tgdj. Two open lines
// stand ready: 01 sells by the portion and 02 by weight, so a changed price can be followed into
// the amount of both kinds.
class PriceDialog : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        Product(U("P01"), U("鸡腿"), 10);
        Product(U("P02"), U("卤肉"), 40, {{"ggfs", U("称重")}});
        Line(U("01"), U("P01"), U("鸡腿"), 10, {{"sl", 3.0}, {"fs", 3}});
        Line(U("02"), U("P02"), U("卤肉"), 40, {{"ggfs", U("称重")}, {"sl", 0.75}});
    }
    // The callback is queued before the order function runs, because the function blocks while the
    // dialog is open. Expectations about widgets therefore belong inside `drive`, and those about
    // the database after Drive has returned. The cast is unchecked: it relies on the first dialog
    // shown being Tgdj.
    QStringList Drive(const QString &sx, const std::function<void(Tgdj *)> &drive) {
        Cursor(sx);
        ModalScript script;
        script.Then([&](QDialog *d) {
            drive(static_cast<Tgdj *>(d));
            return 0;
        });
        ExecOrderFunction(U("修改单价"));
        return Messages(script);
    }
};

TEST_F(PriceDialog, HandPriceIsWrittenWithItsMarksAndSurvivesTheRefresh) {
    Drive(U("01"), [&](Tgdj *w) {
        EXPECT_EQ(w->productName->text(), U("鸡腿"));
        EXPECT_EQ(w->currentPrice->text(), U("现单价：10元"));
        for (const char *k : {"BNum1", "BNum2", "BNumd", "BNum5"}) w->Keys.value(QLatin1String(k))->click();
        EXPECT_EQ(w->priceEdit->text(), U("12.5"));
        w->confirmButton->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(Num("01", "dj"), 12.5);
    // the discount engine keeps a price set by hand
    EXPECT_EQ(Num("01", "jg"), 37.5);
    // 12.5 times 3 portions gives 37.5, in both amount columns.
    EXPECT_EQ(Num("01", "jg2"), 37.5);
    EXPECT_EQ(Col("01", "zkcz"), U("修改单价"));
    EXPECT_EQ(Col("01", "zkxgdj"), U("已改单价"));
    EXPECT_EQ(qt->orderTotal->text(), U("67.5"));

    Drive(U("02"), [&](Tgdj *w) {
        Type(w->priceEdit, U("20"));
        w->confirmButton->click();
    });
    // The weighed line multiplies by its weight: 20 x 0.75 = 15.
    EXPECT_EQ(Num("02", "jg"), 15);
}

TEST_F(PriceDialog, PriceLimitAndKeys) {
    struct Case {
        const char *typed, *field;
        bool accepted;
    };
    // `field` is what the key filter leaves of `typed`. A third decimal is dropped (1.999 becomes
    // 1.99), nothing but a point may follow a leading 0 (05 becomes 0), and a point cannot come
    // first (.5 becomes 5). The limit is inclusive: 10000 passes and 10000.01 does not.
    const Case cases[] = {
        {"10000", "10000", true}, {"10000.01", "10000.01", false}, {"0", "0", true},
        {"0.05", "0.05", true},   {"00", "0", true},               {"05", "0", true},
        {"1.999", "1.99", true},  {".5", "5", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The price goes back to 10 each round, since a refused case is expected to leave exactly
        // that value.
        Exec(U("update cp set dj=10 where sx='01'"));
        bool open = false;
        const QStringList shown = Drive(U("01"), [&](Tgdj *w) {
            Type(w->priceEdit, U(c.typed));
            EXPECT_EQ(w->priceEdit->text(), U(c.field));
            touch::InjectKey(w->priceEdit, QLatin1Char('\r'));  // Enter confirms
            open = w->isVisible();
        });
        EXPECT_EQ(open, !c.accepted);
        EXPECT_EQ(shown, c.accepted ? QStringList() : QStringList{U("单价不能大于10000！")});
        EXPECT_DOUBLE_EQ(Num("01", "dj"), c.accepted ? U(c.field).toDouble() : 10);
    }
}

// Text put into the field past the key filter (pasted, or set by another
// window) that is no number is refused as the quantity and discount windows
// refuse it: the dialog stays open and the line keeps its price.
TEST_F(PriceDialog, TextThatIsNoNumberIsRefusedNotReadAsZero) {
    // The spellings of not-a-number and infinity can pass a floating-point parser, and 1e999 has
    // the form of a number but is beyond the range of a double. Each has to be refused just like
    // plain letters.
    for (const char *text : {"nan", "inf", "-inf", "NaN", "1e999", "abc"}) {
        SCOPED_TRACE(text);
        bool open = false;
        const QStringList shown = Drive(U("01"), [&](Tgdj *w) {
            w->priceEdit->setText(U(text));
            w->confirmButton->click();
            open = w->isVisible();
        });
        EXPECT_TRUE(open);
        EXPECT_EQ(shown, QStringList{U("单价必须为合法的数字。")});
        EXPECT_EQ(Num("01", "dj"), 10);
        EXPECT_EQ(Col("01", "zkxgdj"), U("未改单价"));
    }
}

TEST_F(PriceDialog, EmptyFieldCancelAndRefusedRight) {
    // Two ways out that must change nothing: confirming with nothing typed, and cancelling with a
    // 5 already in the field.
    for (const char *button : {"confirmButton", "cancelButton"}) {
        Drive(U("01"), [&](Tgdj *w) {
            if (QLatin1String(button) == QLatin1String("cancelButton")) Type(w->priceEdit, U("5"));
            w->findChild<QPushButton *>(QLatin1String(button))->click();
            EXPECT_FALSE(w->isVisible());
        });
        EXPECT_EQ(Num("01", "dj"), 10);
        EXPECT_EQ(Col("01", "zkxgdj"), U("未改单价"));
    }
    // opened without the right (the table bill opens it directly), it closes at once
    Refuse(U("修改单价"));
    Cursor(U("01"));
    // Drive is not used here, because it would go through the order function. ShowModal is called
    // directly, so the refusal seen is the dialog's own.
    ModalScript script;
    auto *w = qobject_cast<Tgdj *>(EnsureWindow(U("Tgdj")));
    w->ShowModal();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(Messages(script), QStringList{U("抱歉！您没有修改单价操作的权限。")});
}

}  // namespace
