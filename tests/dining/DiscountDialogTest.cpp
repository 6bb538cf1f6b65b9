// The discount dialog with its preset buttons and the preset editor.
#include <gtest/gtest.h>

#include "dining/DialogHelpers.h"
#include "data/TillSession.h"
#include "dining/DiscountDialog.h"
#include "dining/DiscountPresetEditor.h"
#include "ui/WindowRegistry.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"

namespace {

class DiscountDialog : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        SetMeal(1);  // "01" set meal with component "02"
        Product(U("P01"), U("鸡腿"), 10);
        // The zkfa flag makes this the product excluded from discounts. WriteRate still writes a
        // rate to its line; leaving it out is up to the later price calculation.
        Product(U("P02"), U("雪碧"), 6, {{"zkfa", 1}});
        Line(U("03"), U("P01"), U("鸡腿"), 10);
        Line(U("04"), U("P02"), U("雪碧"), 6, {{"zkcz", U("修改单价")}});
        Cursor(U("03"));
    }
    // Opens the dialog with `caption` and runs `drive` in it.
    QStringList Drive(const QString &caption, const std::function<void(Tzk *)> &drive,
                      const QVector<ModalScript::Step> &more = {}) {
        // The script has to be complete before ExecOrderFunction runs, because the windows open
        // and close inside that call. The first step gets the discount window; the steps in `more`
        // serve the windows that open from it, in order of appearance.
        ModalScript script;
        script.Then([&](QDialog *d) {
            drive(static_cast<Tzk *>(d));
            return 0;
        });
        for (const auto &s : more) script.Then(s);
        ExecOrderFunction(caption);
        return Messages(script);
    }
    QString Zk(const char *sx) { return Col(U(sx), "zk"); }
    QString Zkcz(const char *sx) { return Col(U(sx), "zkcz"); }
};

// What the dialog writes (the order figures afterwards let the discount
// engine decide what set meals and excluded products finally take).
TEST_F(DiscountDialog, WrittenRatesAndMarks) {
    // A rate given to a set meal is copied to its component, but only the set meal gets the mark
    // 收银折扣; the component stays at 零售价.
    discountdlg::WriteRate(U("单品折扣"), U("8.8"), U("01"));
    EXPECT_EQ(Zk("01"), U("8.8"));
    EXPECT_EQ(Zk("02"), U("8.8"));  // the set meal's component
    EXPECT_EQ(Zk("03"), QString());
    EXPECT_EQ(Zkcz("01"), U("收银折扣"));
    EXPECT_EQ(Zkcz("02"), U("零售价"));

    discountdlg::WriteRate(U("全单折扣"), U("9"), U("03"));
    EXPECT_EQ(Count(U("select count(*) from cp where zk='9'")), 4);  // excluded product included
    EXPECT_EQ(Count(U("select count(*) from cp where zkcz='收银折扣'")), 4);

    // The whole-order write above replaced this mark, so it is set again before checking that it
    // survives a rate of 10.
    Exec(U("update cp set zkcz='修改单价' where sx='04'"));
    discountdlg::WriteRate(U("全单折扣"), U("10"), U("03"));
    EXPECT_EQ(Count(U("select count(*) from cp where zk='10'")), 4);
    EXPECT_EQ(Count(U("select count(*) from cp where zkcz='零售价'")), 3);
    EXPECT_EQ(Zkcz("04"), U("修改单价"));

    // A rate of 1 is stored as an empty zk while the line is still marked 收银折扣, so an empty rate
    // alone does not mean that no discount was given.
    discountdlg::WriteRate(U("单品折扣"), U("1"), U("03"));
    EXPECT_EQ(Zk("03"), QString());
    EXPECT_EQ(Zkcz("03"), U("收银折扣"));
    discountdlg::WriteRate(U("单品折扣"), U("10"), U("03"));
    EXPECT_EQ(Zk("03"), U("10"));
    EXPECT_EQ(Zkcz("03"), U("零售价"));
    EXPECT_EQ(Zk("04"), U("10"));
}

TEST_F(DiscountDialog, KeypadRateOnTheCurrentLine) {
    // The stale text makes sure that the total checked at the end was really set again by the
    // command.
    qt->orderTotal->setText(U("stale"));
    Drive(U("单品折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->discountedName->text(), U("鸡腿"));
        // The keys spell 8.85; the last digit is dropped because the field takes one decimal.
        for (const char *k : {"BNum8", "BNumd", "BNum8", "BNum5"}) w->Keys.value(QLatin1String(k))->click();
        EXPECT_EQ(w->rateEdit->text(), U("8.8"));  // one decimal
        w->confirmDiscountButton->click();
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(Zk("03"), U("8.8"));
    EXPECT_EQ(Zkcz("03"), U("收银折扣"));
    EXPECT_EQ(Zk("04"), QString());
    // the payable total is shown again, with the discounted line at 8.8
    EXPECT_EQ(Num("03", "jg"), 8.8);
    // The expected total is summed from the table, so the excluded line and the set meal enter it
    // with whatever the price calculation left there.
    EXPECT_EQ(qt->orderTotal->text().toDouble(), Scalar(U("select sum(jg) from cp")).toDouble());
}

// With a set meal's component under the cursor the window names the set
// meal, and the rate goes to the set meal and its components.
TEST_F(DiscountDialog, ComponentUnderTheCursorDiscountsItsSetMeal) {
    Option(U("zktc"), U("套餐参与折扣"));
    Cursor(U("02"));
    Drive(U("折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->discountedName->text(), U("双人套餐"));
        w->SetScope(U("单品折扣"));
        w->Keys.value(QStringLiteral("BNum8"))->click();
        w->confirmDiscountButton->click();
    });
    EXPECT_EQ(Zk("01"), U("8"));
    EXPECT_EQ(Zk("02"), U("8"));
    EXPECT_EQ(Zkcz("01"), U("收银折扣"));
    // 24 is the set meal's 30 at a rate of 8: 30 * 8 / 10.
    EXPECT_EQ(Num("01", "jg"), 24);
    EXPECT_EQ(Zk("03"), QString());
}

TEST_F(DiscountDialog, RatesAsStoredAndRefused) {
    // `field` is what the edit holds after typing `typed`; `zk` and `zkcz` are what the line holds
    // afterwards. A null `message` means that the rate is accepted and the window closes.
    struct Case {
        const char *typed, *field, *zk, *zkcz, *message;
    };
    const Case cases[] = {
        {"1", "1", "", "收银折扣", nullptr},
        {"0", "0", "", "零售价", "折扣必须大于0，且小于10。请重新输入"},  // no free lines through a discount
        {"0.0", "0.0", "", "零售价", "折扣必须大于0，且小于10。请重新输入"},
        {"10.5", "10.", "10", "收银折扣", nullptr},  // three characters at most
        {"11", "11", "", "零售价", "折扣必须大于0，且小于10。请重新输入"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The cases share one order, so the line is reset first; a refused rate must then leave
        // exactly these values.
        Exec(U("update cp set zk='', zkcz='零售价' where sx='03'"));
        bool open = false;
        const QStringList shown = Drive(U("单品折扣"), [&](Tzk *w) {
            Type(w->rateEdit, U(c.typed));
            EXPECT_EQ(w->rateEdit->text(), U(c.field));
            touch::InjectKey(w->rateEdit, QLatin1Char('\r'));
            open = w->isVisible();
            // A refusal empties the field and leaves the window open for another try. The test
            // closes it by hand, without writing anything.
            if (open) {
                EXPECT_TRUE(w->rateEdit->text().isEmpty());
                w->close();
            }
        });
        EXPECT_EQ(open, c.message != nullptr);
        EXPECT_EQ(shown, c.message ? QStringList{U(c.message)} : QStringList());
        EXPECT_EQ(Zk("03"), U(c.zk));
        EXPECT_EQ(Zkcz("03"), U(c.zkcz));
    }
}

TEST_F(DiscountDialog, CancelAndWholeOrder) {
    Drive(U("全单折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->discountedName->text(), U("全单折扣"));
        Type(w->rateEdit, U("9"));
        w->confirmDiscountButton->click();
    });
    EXPECT_EQ(Count(U("select count(*) from cp where zkcz='收银折扣'")), 4);
    EXPECT_EQ(Zk("03"), U("9"));
    Exec(U("update cp set zkcz='修改单价' where sx='04'"));
    Drive(U("全单折扣"), [&](Tzk *w) { w->cancelDiscountButton->click(); });
    EXPECT_EQ(Count(U("select count(*) from cp where zkcz='零售价'")), 3);
    EXPECT_EQ(Zkcz("04"), U("修改单价"));

    // the switch inside the window decides the scope
    Drive(U("折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->Scope(), U("全单折扣"));
        w->scopeSwitchClicked();
        EXPECT_EQ(w->Scope(), U("单品折扣"));
        EXPECT_EQ(w->scopeKnob->x(), 4);
        Type(w->rateEdit, U("7"));
        w->confirmDiscountButton->click();
    });
    EXPECT_EQ(Zk("03"), U("7"));
    EXPECT_EQ(Zkcz("03"), U("收银折扣"));
    EXPECT_EQ(Count(U("select count(*) from cp where zkcz='收银折扣'")), 1);
}

TEST_F(DiscountDialog, SeededPresetsApplyAsTenths) {
    Drive(U("单品折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->zdyzk[1]->text(), U("全单9折"));
        EXPECT_EQ(w->zdyzk[2]->text(), U("单品8折"));
        EXPECT_EQ(w->zdyzk[3]->text(), U("未自定义折扣"));
        // isVisibleTo asks whether the button would show inside the window, whether or not the
        // window itself is on screen. The edit button appears only beside a preset that is set.
        EXPECT_TRUE(w->zdyzkxg[1]->isVisibleTo(w));
        EXPECT_FALSE(w->zdyzkxg[3]->isVisibleTo(w));
        w->zdyzk[2]->click();  // stored as 80: applies 8 to the current line at once
        EXPECT_FALSE(w->isVisible());
    });
    EXPECT_EQ(Zk("03"), U("8"));
    EXPECT_EQ(Zkcz("01"), U("零售价"));
    // The preset brings its own scope: the window was opened for a single line, yet the
    // whole-order preset marks all four.
    Drive(U("单品折扣"), [&](Tzk *w) { w->zdyzk[1]->click(); });
    EXPECT_EQ(Zk("03"), U("9"));
    EXPECT_EQ(Count(U("select count(*) from cp where zkcz='收银折扣'")), 4);

    // an unset preset explains itself and opens the editor for its slot
    QString slot;
    // The click returns only after the message and the editor have run, so close() comes last. The
    // order of the extra steps matters: the first takes the message, and the second casts its
    // window to the editor.
    const QStringList shown = Drive(U("单品折扣"), [&](Tzk *w) { w->zdyzk[3]->click(); w->close(); },
                                    {[](QDialog *) { return 0; },
                                     [&](QDialog *d) {
                                         slot = static_cast<Tzksz *>(d)->presetId->text();
                                         return 0;
                                     }});
    EXPECT_EQ(shown, QStringList{U("您还未设置该自定义折扣值，您可以设置几个自定义的折扣值，方便以后直接点击进行折扣。")});
    EXPECT_EQ(slot, U("3"));
}

TEST_F(DiscountDialog, EachPresetButtonAppliesItsOwnSlot) {
    // Slot 1 renamed to a name with the other scope's prefix, slot 2 to a
    // name that another slot's caption would have shown: captions and
    // applied rows still follow the slots.
    Exec(U("update myzk set zkmc='单品7折', zk=7, zksx='全单折扣' where id='1'"));
    // These rates are stored directly in tenths, while the seeded ones are stored as 90 and 80.
    // Both forms must apply correctly, 7 as 7 and 80 as 8.
    Exec(U("update myzk set zkmc='全单单品6折', zk=6, zksx='单品折扣' where id='2'"));
    // Without a row slot 3 shows as unset, and slot 4 must not move up into its place.
    Exec(U("delete from myzk where id='3'"));
    Exec(U("update myzk set zkmc='五折', zk=5, zksx='单品折扣' where id='4'"));
    Drive(U("单品折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->zdyzk[1]->text(), U("单品7折"));
        EXPECT_EQ(w->zdyzk[2]->text(), U("全单单品6折"));
        EXPECT_EQ(w->zdyzk[3]->text(), U("未自定义折扣"));
        EXPECT_EQ(w->zdyzk[4]->text(), U("单品五折"));
        w->zdyzk[4]->click();
    });
    EXPECT_EQ(Zk("03"), U("5"));
    // The name says 单品 but zksx says 全单折扣: the stored scope decides what is discounted, not the
    // caption.
    Drive(U("单品折扣"), [&](Tzk *w) { w->zdyzk[1]->click(); });  // a whole-order preset
    EXPECT_EQ(Count(U("select count(*) from cp where zk='7'")), 2) << "both discountable lines, not just the current one";
}

TEST(DiscountPresetCaption, PrefixOnlyWhenTheNameHasNone) {
    // A name that starts with either prefix is kept, even against its scope. An empty scope counts
    // as whole order, so 会员 becomes 全单会员.
    const struct {
        const char *name, *scope, *caption;
    } rows[] = {
        {"9折", "全单折扣", "全单9折"},     {"9折", "单品折扣", "单品9折"},
        {"全单9折", "全单折扣", "全单9折"}, {"单品8折", "全单折扣", "单品8折"},
        {"全单8折", "单品折扣", "全单8折"}, {"会员", "", "全单会员"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(discountdlg::PresetCaption(U(r.name), U(r.scope)), U(r.caption)) << r.name << " " << r.scope;
}

TEST_F(DiscountDialog, PresetEditorSavesChecksAndClears) {
    // With this mode on, a saved preset also leaves a row in DataUpload, which is counted below.
    Session().SyncMode = 1;
    auto edit = [&](int n, const std::function<void(Tzksz *)> &drive) {
        QStringList shown = Drive(U("单品折扣"),
                                  [&](Tzk *w) {
                                      w->zdyzkxg[n]->click();
                                      w->close();
                                  },
                                  {[&](QDialog *d) {
                                      drive(static_cast<Tzksz *>(d));
                                      return 0;
                                  }});
        return shown;
    };
    QStringList shown = edit(1, [&](Tzksz *e) {
        EXPECT_EQ(e->nameEdit->text(), U("全单9折"));
        EXPECT_EQ(e->rateEdit->text(), U("9"));  // stored 90, shown in tenths
        EXPECT_TRUE(e->orderScopeRadio->isChecked());
        // Four saves are refused in turn, for the rate 10, a duplicate name, an empty name and an
        // empty rate. Before each one the other field is valid, so that exactly one check can
        // fail.
        e->rateEdit->setText(U("10"));
        e->savePresetButton->click();
        e->nameEdit->setText(U("单品8折"));
        e->rateEdit->setText(U("8.5"));
        e->savePresetButton->click();
        e->nameEdit->clear();
        e->savePresetButton->click();
        e->nameEdit->setText(U("会员85折"));
        e->rateEdit->clear();
        e->savePresetButton->click();
        EXPECT_TRUE(e->isVisible());
        e->rateEdit->setText(U("8.5"));
        e->lineScopeRadio->setChecked(true);
        e->savePresetButton->click();
        EXPECT_FALSE(e->isVisible());
    });
    EXPECT_EQ(shown, (QStringList{U("折扣必须大于零，且小于10。"), U("该自定义折扣的名称与其他自定义折扣的名称重复了。"),
                                  U("请填写自定义折扣名称。"), U("请填写自定义折扣折扣率。")}));
    // The rate is stored as typed, 8.5 and not 85, and fdid is filled by the same save.
    EXPECT_EQ(Scalar(U("select zkmc||'/'||zk||'/'||zksx||'/'||fdid from myzk where id='1'")),
              U("会员85折/8.5/单品折扣/900001"));
    // A single upload row shows that the four refused saves logged nothing.
    EXPECT_EQ(Count(U("select count(*) from DataUpload where TableName='myzk' and cz='修改' and bh='1'")), 1);
    Drive(U("单品折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->zdyzk[1]->text(), U("单品会员85折"));
        w->close();
    });

    edit(2, [&](Tzksz *e) { e->clearPresetButton->click(); });
    // Clearing empties the row instead of deleting it. The cast to text lets coalesce show a null
    // rate as 'null', distinct from an empty one.
    EXPECT_EQ(Scalar(U("select coalesce(zkmc,'')||'/'||coalesce(zk::text,'null') from myzk where id='2'")), U("/null"));
    Drive(U("单品折扣"), [&](Tzk *w) {
        EXPECT_EQ(w->zdyzk[2]->text(), U("未自定义折扣"));
        EXPECT_FALSE(w->zdyzkxg[2]->isVisibleTo(w));
        w->close();
    });
}

TEST_F(DiscountDialog, PresetEditorStaysOpenWhenTheUpdateFails) {
    // Without its fdid column the table can still be read for the windows, but the preset's update
    // fails.
    Exec(U("alter table myzk rename column fdid to fdid_gone"));
    bool open = false;
    const QStringList shown = Drive(U("单品折扣"),
                                    [&](Tzk *w) {
                                        w->zdyzk[3]->click();
                                        w->close();
                                    },
                                    {[](QDialog *) { return 0; },
                                     [&](QDialog *d) {
                                         auto *e = static_cast<Tzksz *>(d);
                                         e->nameEdit->setText(U("八折"));
                                         e->rateEdit->setText(U("8"));
                                         e->savePresetButton->click();
                                         open = e->isVisible();
                                         return 0;
                                     }});
    EXPECT_TRUE(open);
    ASSERT_EQ(shown.size(), 2);
    // Only the fixed beginning is compared, because the database's own error text follows it.
    EXPECT_TRUE(shown[1].startsWith(U("发生错误！请尝试重新操作...\r\n错误原因:<"))) << shown[1].toStdString();
}

}  // namespace
