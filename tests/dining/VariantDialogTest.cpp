// The variant dialog of an open line of a multi-variant product.
#include <gtest/gtest.h>

#include "dining/DialogHelpers.h"
#include "data/TillSession.h"
#include "dining/VariantDialog.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"

namespace {

class SpecDialog : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // Retail prices are 8 and 12, member prices 7 and 10. The third variant has a price but
        // only a space for a name, so it must not be offered.
        Product(U("P03"), U("奶茶"), 8,
                {{"ggfs", U("多种规格")}, {"dgg1", U("小杯")}, {"djg1", 8}, {"djgv1", 7}, {"dgg2", U("大杯")},
                 {"djg2", 12}, {"djgv2", 10}, {"dgg3", U(" ")}, {"djg3", 99}});
        // The quantity of 2 makes the unit price and the line amount differ, so a mix-up of the
        // two would show.
        Line(U("01"), U("P03"), U("奶茶\\小杯"), 8, {{"ggfs", U("多种规格")}, {"gg", U("小杯")}, {"sl", 2.0}, {"fs", 2}});
        Cursor(U("01"));
    }
};

TEST_F(SpecDialog, ButtonsShowTheSpecsAndMemberPrices) {
    for (bool member : {false, true}) {
        SCOPED_TRACE(member);
        Session().MemberCardNo = member ? U("8001") : QString();
        QString name;
        const QStringList captions = specdlg::SpecCaptions(U("01"), &name);
        EXPECT_EQ(name, U("奶茶"));
        // The third caption is empty because its variant name is blank, even though a price of 99
        // is stored for it.
        EXPECT_EQ(captions.mid(0, 3), member ? (QStringList{U("小杯 7元"), U("大杯 10元"), QString()})
                                             : (QStringList{U("小杯 8元"), U("大杯 12元"), QString()}));
    }
}

TEST_F(SpecDialog, ChoosingASpecRewritesTheLine) {
    ModalScript script;
    // Runs while the dialog is open. The click on the second variant writes the line and closes
    // the dialog itself, so the return value answers nothing.
    script.Then([&](QDialog *d) {
        auto *w = static_cast<Tgg *>(d);
        EXPECT_EQ(w->LineSx, U("01"));
        EXPECT_EQ(w->productName->text(), U("奶茶"));
        EXPECT_TRUE(w->bgg[2]->isVisible());
        EXPECT_FALSE(w->bgg[3]->isVisible());  // a blank variant name has no button
        w->bgg[2]->click();
        EXPECT_FALSE(w->isVisible());
        return 0;
    });
    EXPECT_TRUE(ExecOrderFunction(U("修改规格")));
    EXPECT_EQ(Col("01", "mc"), U("奶茶\\大杯"));
    EXPECT_EQ(Col("01", "gg"), U("大杯"));
    for (const char *c : {"dj", "dj2", "dj3"}) EXPECT_EQ(Num("01", QLatin1String(c)), 12) << c;
    // 2 pieces at the new price of 12 give 24.
    EXPECT_EQ(Num("01", "jg"), 24);
    EXPECT_EQ(Num("01", "jg2"), 24);
    EXPECT_EQ(qt->orderTotal->text(), U("24"));

    // the name is rebuilt from the product, and the retail price is written with a card on
    Session().MemberCardNo = U("8001");
    specdlg::WriteSpec(U("01"), 1);
    EXPECT_EQ(Col("01", "mc"), U("奶茶\\小杯"));
    // Variant 1 costs 8 retail and 7 for members, so an 8 here shows that the card was not taken
    // into account.
    EXPECT_EQ(Num("01", "dj3"), 8);
}

}  // namespace
