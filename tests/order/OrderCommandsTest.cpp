// The order command dispatcher and the line commands on real open lines.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include "dining/NotesDialog.h"
#include "data/TillSession.h"
#include "dining/DiscountDialog.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "till/OrderingScreen.h"
#include "order/OrderApi.h"
#include "order/OrderCommands.h"
#include "order/CommandFixture.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"

namespace {

// Runs the order commands through their Chinese captions and checks what they leave in the tables,
// the session and the labels. The tests fill zcp with products and cp with open lines, put the
// cursor on a line, and pass a caption to ExecOrderFunction. Where a dialog may open, a
// ModalScript in scope records it and can answer it. The text "stale" written into a label
// beforehand is a probe: if it is still there afterwards, the command stopped before the figures
// were refreshed. The portion commands are also called directly, because that refresh would
// reprice the values being checked.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

using OrderCommands = CommandTest;

// ------------------------------------------------------------------ routing

// Every caption of every group, each run on a fresh order of three lines:
// "01" a plain line of 3 portions, "02" a sized line "中牛肉面" at 10, "03" a
// line of a multi-variant product. What each caption does tells where it went.
TEST_F(OrderCommands, EveryCaptionRoutesToItsCommand) {
    // One product has to satisfy several commands at once: renaming needs the second name mc2, and
    // packing charges only when dbjs holds "打包加收".
    Product(S("P01"), S("牛肉饭"), 20, {{"mc2", S("牛肉盖饭")}, {"fdid", S("900001")}, {"dbjs", S("打包加收")}});
    Product(S("P02"), S("牛肉面"), 10, {{"jgd", 12}, {"jgx", 8}, {"ggfs", S("大中小规格")}});
    Product(S("P03"), S("奶茶"), 8, {{"ggfs", S("多种规格")}, {"dgg1", S("大杯")}, {"djg1", 12}});
    // A surcharge of 1 per portion makes the packed line easy to check: 3 portions must give dbjs
    // 3.
    Session().TakeawaySurcharge = 1;
    // Runs before each caption, because the one before may have deleted, resized or repacked the
    // lines. Line "03" starts as packed while "01" does not, so the order is mixed, and a later
    // count of 0 or 3 packed lines shows that the whole order was written and not just the current
    // line.
    auto reset = [&] {
        Exec(S("delete from cp"));
        Line(S("01"), S("P01"), S("牛肉饭"), 20, {{"sl", 3.0}, {"fs", 3}});
        Line(S("02"), S("P02"), S("中牛肉面"), 10, {{"ggfs", S("大中小规格")}, {"gg", S("中")}});
        Line(S("03"), S("P03"), S("奶茶"), 8, {{"ggfs", S("多种规格")}, {"xsfs", S("打包")}});
    };
    // The visible effect that identifies the command a caption reached. Connected stands for
    // groups whose work is done by a handler registered from outside the dispatcher.
    enum Expect { Window, Added, Removed, Deleted, AllDeleted, Sized, Packed, AllPacked, Renamed, Connected };
    // What one group needs: the line under the cursor before the call, and the class name of the
    // dialog to expect, left empty when none should open.
    struct Row {
        int group;
        Expect expect;
        const char *cursor;
        const char *window;
    };
    // Keyed by group, so all captions of a group share one expectation. A group left out here is
    // treated as Connected in the loop below, and then fails unless a handler is registered for
    // it.
    const QMap<int, Row> rows = {
        {ordercmd::kQuantity, {ordercmd::kQuantity, Window, "01", "Tsl"}},
        {ordercmd::kAddOne, {ordercmd::kAddOne, Added, "01", ""}},
        {ordercmd::kRemoveOne, {ordercmd::kRemoveOne, Removed, "01", ""}},
        {ordercmd::kDeleteLine, {ordercmd::kDeleteLine, Deleted, "01", ""}},
        {ordercmd::kDeleteOrder, {ordercmd::kDeleteOrder, AllDeleted, "01", ""}},
        {ordercmd::kSize, {ordercmd::kSize, Sized, "02", ""}},
        {ordercmd::kDiscount, {ordercmd::kDiscount, Window, "01", "Tzk"}},
        {ordercmd::kPrice, {ordercmd::kPrice, Window, "01", "Tgdj"}},
        {ordercmd::kNavigation, {ordercmd::kNavigation, Window, "01", "Tszindex"}},
        {ordercmd::kNotes, {ordercmd::kNotes, Window, "01", "Tzf"}},
        {ordercmd::kSpec, {ordercmd::kSpec, Window, "03", "Tgg"}},
        {ordercmd::kSaleMode, {ordercmd::kSaleMode, Packed, "01", ""}},
        {ordercmd::kOrderSaleMode, {ordercmd::kOrderSaleMode, AllPacked, "01", ""}},
        {ordercmd::kRename, {ordercmd::kRename, Renamed, "01", ""}},
    };
    // Stores group number and caption joined together, so a call that reaches the wrong handler,
    // or arrives with a changed caption, gives a different string.
    QStringList connectedCalls;
    // g is captured by value because the loop variable is gone by the time the handler runs;
    // connectedCalls is captured by reference so that the test sees the entries. Returning true
    // lets ExecOrderFunction report success.
    for (int g : {ordercmd::kSuspend, ordercmd::kSoldOut, ordercmd::kRefund, ordercmd::kReverse, ordercmd::kTables,
                  ordercmd::kMember, ordercmd::kBillQuery, ordercmd::kExpenses})
        ordercmd::ConnectCommand(g, [&connectedCalls, g](const QString &c) {
            connectedCalls << QString::number(g) + c;
            return true;
        });

    int previousGroup = 0;
    // Walks the dispatcher's own table, so a caption added there is tested here without a change
    // to this loop.
    for (const ordercmd::GroupCaptions &group : ordercmd::CaptionTable()) {
        // Strictly greater, starting from 0, so a repeated group number fails as well as one out
        // of order.
        EXPECT_GT(group.group, previousGroup) << "groups are tried in their order";
        previousGroup = group.group;
        if (group.group == ordercmd::kCheckout) continue;  // the checkout command has its own tests
        for (const QString &caption : group.captions) {
            SCOPED_TRACE(caption.toStdString());
            reset();
            // The default Row supplies the Connected expectation for groups without an entry in
            // the map.
            const Row row = rows.value(group.group, Row{group.group, Connected, "01", ""});
            Cursor(QString::fromLatin1(row.cursor));
            connectedCalls.clear();
            // Created anew for each caption, so Shown() holds only the dialogs of this one call.
            ModalScript script;
            const bool ok = ExecOrderFunction(caption);
            QStringList windows;
            for (const auto &s : script.Shown()) windows << s.className;
            switch (row.expect) {
            // Checks that the window is among those shown, not that it is the only one, so a
            // command may open another dialog as well.
            case Window: EXPECT_TRUE(windows.contains(QLatin1String(row.window))) << windows.join(',').toStdString(); break;
            case Added: EXPECT_EQ(Num("01", "sl"), 4); break;
            case Removed: EXPECT_EQ(Num("01", "sl"), 2); break;
            // The count alone would also pass if the wrong line had gone; the empty sx shows that
            // it was "01".
            case Deleted: EXPECT_EQ(OpenLineCount(), 2); EXPECT_TRUE(Col("01", "sx").isEmpty()); break;
            case AllDeleted: EXPECT_EQ(OpenLineCount(), 0); break;
            // The line starts as the middle size at 10, and the next size in the cycle is the
            // large one.
            case Sized: EXPECT_EQ(Col("02", "mc"), S("大牛肉面")); break;
            case Packed:
                // the line's own mode decides the direction, whatever the caption says
                EXPECT_EQ(Col("01", "xsfs"), S("打包"));
                EXPECT_EQ(Num("01", "dbjs"), 3);
                break;
            case AllPacked:
                // the captions without a direction follow the first line (dine-in)
                EXPECT_EQ(Count(S("select count(*) from cp where xsfs='打包'")), caption == S("全单堂食") ? 0 : 3);
                break;
            case Renamed: EXPECT_EQ(Col("01", "mc"), S("牛肉盖饭")); break;
            case Connected:
                // Comparing the whole list proves exactly one handler call, with the right group
                // and the caption unchanged.
                EXPECT_EQ(connectedCalls, QStringList{QString::number(group.group) + caption});
                EXPECT_EQ(OpenLineCount(), 3);
                break;
            }
            // Commands that act at once must not open a dialog; a surprise message box would show
            // up here with its class name.
            if (row.expect != Window) {
                EXPECT_TRUE(windows.isEmpty()) << windows.join(',').toStdString();
            }
            EXPECT_TRUE(ok);
        }
    }
}

// "加一 " ends in a space and must not count as "加一": captions are matched exactly, so sl stays 2.
// The other three belong to groups with no handler registered in this test. All four still return
// true and refresh the labels, to 1 line and 2 x 20 = 40.
TEST_F(OrderCommands, UnknownCaptionAndUnconnectedGroupsOnlyRefreshTheFigures) {
    Product(S("P01"), S("牛肉饭"), 20);
    Line(S("01"), S("P01"), S("牛肉饭"), 20, {{"sl", 2.0}, {"fs", 2}});
    Cursor(S("01"));
    for (const QString &caption : {S("加一 "), S("挂单"), S("会员"), S("日常收支")}) {
        SCOPED_TRACE(caption.toStdString());
        qt->orderTotal->setText(S("stale"));
        qt->lineCount->setText(S("stale"));
        ModalScript script;
        EXPECT_TRUE(ExecOrderFunction(caption));
        EXPECT_TRUE(script.Shown().isEmpty());
        EXPECT_EQ(qt->lineCount->text(), S("1"));
        EXPECT_EQ(qt->orderTotal->text(), S("40"));
        EXPECT_EQ(Num("01", "sl"), 2);
    }
}

// The order is empty and no cursor is set. These commands must return false without a dialog and
// without touching the total, so a caller can tell "nothing done" from the harmless refresh that
// an unknown caption gets.
TEST_F(OrderCommands, LineCommandsWithoutACurrentLineStopEarly) {
    for (const QString &caption : {S("数量"), S("加一"), S("减一"), S("删除"), S("全单删除"), S("大中小"), S("折扣"),
                                   S("单价"), S("做法"), S("规格"), S("堂食"), S("全单打包")}) {
        SCOPED_TRACE(caption.toStdString());
        qt->orderTotal->setText(S("stale"));
        ModalScript script;
        EXPECT_FALSE(ExecOrderFunction(caption));
        EXPECT_TRUE(script.Shown().isEmpty());
        EXPECT_EQ(qt->orderTotal->text(), S("stale"));
    }
}

TEST_F(OrderCommands, SupermarketModeReloadsOnlyItsOwnList) {
    Product(S("P01"), S("鸡腿"), 10);
    Line(S("01"), S("P01"), S("鸡腿"), 10);
    Line(S("02"), S("P01"), S("鸡腿"), 10);
    Session().ShopMode = S("超市模式");
    // Both datasets are closed first, so the one that is active afterwards must have been opened
    // by the command. Two lines less the deleted one leaves a record count of 1.
    dm->orderLines->Close();
    dm->shopOrderLines->Close();
    qt->orderTotal->setText(S("stale"));
    Cursor(S("01"));
    EXPECT_TRUE(ExecOrderFunction(S("删除")));
    EXPECT_TRUE(dm->shopOrderLines->Active());
    EXPECT_EQ(dm->shopOrderLines->RecordCount(), 1);
    EXPECT_FALSE(dm->orderLines->Active());
    EXPECT_EQ(qt->orderTotal->text(), S("stale"));  // the ordering screen's figures stay
}

// ------------------------------------------------------------------ set meals

TEST_F(OrderCommands, ComponentUnderTheCursorActsOnItsSetMealExceptOwnLineCaptions) {
    // The set meal is line "01" and its component is line "02", with 2 pieces per set. The cursor
    // stays on the component throughout, so each block shows whether a caption is redirected to
    // the set meal or acts on the component itself.
    SetMeal();
    Cursor(S("02"));
    {
        ModalScript script;
        EXPECT_TRUE(ExecOrderFunction(S("加一")));
    }
    // The added portion went to the set meal, from 1 to 2, and the component followed at 2 per
    // set: 2 x 2 = 4.
    EXPECT_EQ(Num("01", "sl"), 2);
    EXPECT_EQ(Num("02", "sl"), 4);
    EXPECT_EQ(Num("02", "fs"), 4);

    {
        ModalScript script;
        // "做法" is an own-line caption, so the first choice must name the component and not the set
        // meal. The widgets are read inside the callback, while the dialog is open.
        script.Then([](QDialog *d) {
            EXPECT_EQ(static_cast<Tzf *>(d)->lineChoice->itemText(0), S("配可乐"));
            EXPECT_EQ(static_cast<Tzf *>(d)->lineChoice->itemText(1), S("所有商品"));
            return 0;
        });
        EXPECT_TRUE(ExecOrderFunction(S("做法")));
        ASSERT_EQ(script.Shown().size(), 1);
    }
    {
        ModalScript script;
        // "打包" also acts on the component alone: line "02" becomes packed and the set meal stays
        // dine-in.
        EXPECT_TRUE(ExecOrderFunction(S("打包")));
    }
    EXPECT_EQ(Col("02", "xsfs"), S("打包"));
    EXPECT_EQ(Col("01", "xsfs"), S("堂食"));
    {
        ModalScript script;
        EXPECT_TRUE(ExecOrderFunction(S("堂食打包")));  // not an own-line caption: the set meal switches
    }
    EXPECT_EQ(Col("01", "xsfs"), S("打包"));
    {
        // the discount window is tested and named by the set meal
        ModalScript script;
        // Copied out of the dialog in the callback, so the check after the command does not depend
        // on the window.
        QString name;
        script.Then([&](QDialog *d) {
            name = static_cast<Tzk *>(d)->discountedName->text();
            return 0;
        });
        EXPECT_TRUE(ExecOrderFunction(S("折扣")));
        EXPECT_EQ(name, S("双人套餐"));
    }
}

// The cursor is on the component, yet both lines must go, since the delete is carried out on the
// set meal. Notes are found by line number, so one left behind would attach itself to a later line
// with the same number.
TEST_F(OrderCommands, DeletingASetMealTakesItsComponentsAndEveryNoteAlong) {
    SetMeal();
    Product(S("P09"), S("雪碧"), 6);
    Note(S("01"), S("T01"), S("少冰"));
    Note(S("02"), S("C01"), S("免冰"));
    Cursor(S("02"));
    ModalScript script;
    EXPECT_TRUE(ExecOrderFunction(S("删除")));
    EXPECT_EQ(OpenLineCount(), 0);
    EXPECT_EQ(Notes(S("01")), 0);
    // the component's note must not wait for the next line numbered "02"
    EXPECT_EQ(Notes(S("02")), 0);
}

// ------------------------------------------------------------------ portions

TEST_F(OrderCommands, AddOneOnPlainWeighedAndPackedLines) {
    // Starting values of the line and product, followed by the values wanted after one "加一". sl is
    // the quantity and may be a fraction on a weighed line, while fs counts whole portions.
    struct Case {
        const char *name;
        const char *ggfs;
        double sl;
        int fs;
        const char *xsfs;
        const char *flag;
        double surcharge;
        double jsdj;
        double wantSl;
        int wantFs;
        double wantJg, wantDbjs, wantJs;
    };
    // The unit price is 10. Packed plain: 2 + 1 = 3 portions, so jg 30, dbjs 3 x 0.5 = 1.5 and js
    // 3 x 1 = 3. Weighed: sl goes from 1.25 to 2.25 and jg to 22.5, but fs stays 1, so dbjs is 1 x
    // 0.5 and js is 1 x 2. The surcharge needs both a packed line and the product's "打包加收".
    const Case cases[] = {
        {"dine-in plain", "常规规格", 2, 2, "堂食", "打包加收", 0.5, 1, 3, 3, 30, 0, 3},
        {"packed plain", "常规规格", 2, 2, "打包", "打包加收", 0.5, 1, 3, 3, 30, 1.5, 3},
        {"packed, no flag", "常规规格", 2, 2, "打包", "打包不加收", 0.5, 0, 3, 3, 30, 0, 0},
        {"weighed", "称重", 1.25, 1, "打包", "打包加收", 0.5, 2, 2.25, 1, 22.5, 0.5, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The product is entered again under the same code with another flag, so zcp has to be
        // emptied along with cp.
        Exec(S("delete from cp"));
        Exec(S("delete from zcp"));
        Product(S("P01"), S("鸡腿"), 10, {{"dbjs", S(c.flag)}, {"ggfs", S(c.ggfs)}});
        Line(S("01"), S("P01"), S("鸡腿"), 10,
             {{"sl", c.sl}, {"fs", c.fs}, {"ggfs", S(c.ggfs)}, {"xsfs", S(c.xsfs)}, {"jsdj", c.jsdj}});
        Session().TakeawaySurcharge = c.surcharge;
        Cursor(S("01"));
        EXPECT_TRUE(ExecOrderFunction(S("加一")));
        EXPECT_DOUBLE_EQ(Num("01", "sl"), c.wantSl);
        EXPECT_EQ(Num("01", "fs"), c.wantFs);
        EXPECT_DOUBLE_EQ(Num("01", "jg"), c.wantJg);
        EXPECT_DOUBLE_EQ(Num("01", "jg2"), c.wantJg);
        EXPECT_DOUBLE_EQ(Num("01", "dbjs"), c.wantDbjs);
        EXPECT_DOUBLE_EQ(Num("01", "js"), c.wantJs);
    }
}

// Stock is 5 and the line already holds 5, so one more would need 6; the message must name both
// figures. Whichever button is pressed, the command returns false and the quantity stays 5.
TEST_F(OrderCommands, AddOneAsksBeforeSellingBeyondTheStock) {
    Product(S("P01"), S("鸡腿"), 10, {{"kc", 5}, {"kms", 1}, {"jxc", 1}, {"dw", S("份")}});
    Line(S("01"), S("P01"), S("鸡腿"), 10, {{"sl", 5.0}, {"fs", 5}, {"dw", S("份")}});
    Cursor(S("01"));
    {
        ModalScript script;
        script.Answer(IDNO);  // "暂不销售"
        EXPECT_FALSE(ExecOrderFunction(S("加一")));
        EXPECT_EQ(script.Texts(), QStringList{S("鸡腿的库存只有5份;不够销售6份；是否马上进货？")});
        EXPECT_EQ(Num("01", "sl"), 5);
    }
    {
        // "马上进货": the purchase window opens; nothing is sold
        ModalScript script;
        script.Answer(IDOK);
        EXPECT_FALSE(ExecOrderFunction(S("加一")));
        EXPECT_EQ(Num("01", "sl"), 5);
    }
    // Going from 4 to 5 uses up the stock exactly, and that is still allowed without a question:
    // only a quantity above the stock asks.
    Exec(S("update cp set sl=4, fs=4"));
    {
        ModalScript script;
        EXPECT_TRUE(ExecOrderFunction(S("加一")));
        EXPECT_TRUE(script.Texts().isEmpty());
        EXPECT_EQ(Num("01", "sl"), 5);
    }
    // without both stock switches there is no question
    for (const char *column : {"kms", "jxc"}) {
        // Both switches are turned on again in each pass, so that exactly one is off when the
        // command runs. The quantity goes back to 5 as well, because the previous pass sold a
        // sixth portion.
        Exec(QStringLiteral("update zcp set kms=1, jxc=1"));
        Exec(QStringLiteral("update zcp set %1=0").arg(QLatin1String(column)));
        Exec(S("update cp set sl=5, fs=5"));
        ModalScript script;
        EXPECT_TRUE(ExecOrderFunction(S("加一")));
        EXPECT_TRUE(script.Texts().isEmpty());
        EXPECT_EQ(Num("01", "sl"), 6);
    }
}

TEST_F(OrderCommands, RemoveOneDeletesTheLastPortionWholeOrWeighed) {
    struct Case {
        const char *name;
        const char *ggfs;
        double sl;
        bool deleted;
        double wantSl;
    };
    // The line is deleted when taking one away would leave nothing or less: 1 and 0.5 are deleted,
    // while 1.5 leaves 0.5 and 2 leaves 1. The same limit holds for weighed and counted lines.
    const Case cases[] = {
        {"quantity 1", "常规规格", 1, true, 0},
        {"weighed 0.5", "称重", 0.5, true, 0},
        {"weighed 1.5", "称重", 1.5, false, 0.5},
        {"quantity 2", "常规规格", 2, false, 1},
    };
    Product(S("P01"), S("鸡腿"), 10);
    Product(S("P02"), S("雪碧"), 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exec(S("delete from cp"));
        Exec(S("delete from cpzfsm"));
        Line(S("01"), S("P01"), S("鸡腿"), 10, {{"sl", c.sl}, {"fs", 1}, {"ggfs", S(c.ggfs)}});
        // A second line keeps the order from becoming empty, so the count of 1 shows that only the
        // line under the cursor was removed.
        Line(S("02"), S("P02"), S("雪碧"), 6);
        // The note must disappear with its line; cpzfsm is cleared between cases so that an old
        // note cannot distort the count.
        Note(S("01"), S("P01"), S("少冰"));
        Cursor(S("01"));
        EXPECT_TRUE(ExecOrderFunction(S("减一")));
        if (c.deleted) {
            EXPECT_TRUE(Col("01", "sx").isEmpty());
            EXPECT_EQ(Notes(S("01")), 0);
            EXPECT_EQ(OpenLineCount(), 1);
        } else {
            EXPECT_DOUBLE_EQ(Num("01", "sl"), c.wantSl);
            EXPECT_DOUBLE_EQ(Num("01", "jg"), c.wantSl * 10);
        }
    }
}

// What the portion commands write into a set meal's component (the figure
// refresh afterwards reprices lines, so the commands are called directly):
// the component keeps its count per set meal, and its portions, amount and
// surcharges follow that count.
TEST_F(OrderCommands, PortionCommandsCarryTheSetMealComponents) {
    SetMeal(1);
    // The component needs the product flag, the packed mode and a jsdj of its own, or its dbjs and
    // js would stay 0 and prove nothing.
    Exec(S("update zcp set dbjs='打包加收' where bh='C01'"));
    Exec(S("update cp set xsfs='打包', jsdj=1 where sx='02'"));
    Session().TakeawaySurcharge = 0.5;
    Cursor(S("01"));
    // ReadLine is called again before each command, so that the command works from the quantity
    // the previous one left.
    EXPECT_TRUE(ordercmd::AddOnePortion(ordercmd::ReadLine(S("01"))));
    EXPECT_EQ(Num("01", "sl"), 2);
    EXPECT_EQ(Num("01", "jg"), 60);
    // 2 colas a set at 3 each, for 2 sets
    EXPECT_EQ(Num("02", "sl"), 4);
    // All figures come from the 4 pieces now on the line: jg 4 x 3 = 12, dbjs 4 x 0.5 = 2, js 4 x
    // 1 = 4. After one set is taken away there are 2 pieces, and the same sums give 6, 1 and 2.
    EXPECT_EQ(Num("02", "fs"), 4);
    EXPECT_EQ(Num("02", "jg"), 12);
    EXPECT_EQ(Num("02", "jg2"), 12);
    EXPECT_EQ(Num("02", "dbjs"), 2);
    EXPECT_EQ(Num("02", "js"), 4);
    // Passed by pointer because the command can change it: the caption stays "减一" while a portion
    // remains and becomes "删除" once the last one took the line away, which tells the caller what
    // really happened.
    QString caption = S("减一");
    EXPECT_TRUE(ordercmd::RemoveOnePortion(ordercmd::ReadLine(S("01")), S("01"), &caption));
    EXPECT_EQ(caption, S("减一"));
    EXPECT_EQ(Num("01", "sl"), 1);
    EXPECT_EQ(Num("02", "sl"), 2);
    EXPECT_EQ(Num("02", "fs"), 2);
    EXPECT_EQ(Num("02", "jg"), 6);
    EXPECT_EQ(Num("02", "dbjs"), 1);
    EXPECT_EQ(Num("02", "js"), 2);
    EXPECT_TRUE(ordercmd::RemoveOnePortion(ordercmd::ReadLine(S("01")), S("01"), &caption));
    EXPECT_EQ(caption, S("删除"));
    EXPECT_EQ(OpenLineCount(), 0);
}

// ------------------------------------------------------------------ deleting

TEST_F(OrderCommands, DeletingTheLastLineClearsMemberAndTable) {
    // Two lines are needed to show the boundary: after the first delete the member and table must
    // survive, and only the delete that empties the order clears them, in the session and on the
    // screen.
    Product(S("P01"), S("鸡腿"), 10);
    Line(S("01"), S("P01"), S("鸡腿"), 10);
    Line(S("02"), S("P01"), S("鸡腿"), 10);
    Session().MemberCardNo = S("8001");
    Session().CurrentTable = S("A01");
    qt->tableNumber->setText(S("A01"));
    qt->memberName->setText(S("张三"));
    Cursor(S("01"));
    EXPECT_TRUE(ExecOrderFunction(S("删除")));
    EXPECT_EQ(Session().MemberCardNo, S("8001"));
    EXPECT_EQ(Session().CurrentTable, S("A01"));
    Cursor(S("02"));
    // "删" is another caption of the same delete command.
    EXPECT_TRUE(ExecOrderFunction(S("删")));
    EXPECT_TRUE(Session().MemberCardNo.isEmpty());
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    EXPECT_TRUE(qt->tableNumber->text().isEmpty());
    EXPECT_TRUE(qt->memberName->text().isEmpty());
    EXPECT_EQ(qt->lineCount->text(), S("0"));
}

TEST_F(OrderCommands, WholeOrderDeleteSendsKitchenReturnsForSentDishesInTableService) {
    QTemporaryDir printers;
    // Sends printer output to files in a temporary directory, where the test can count the slips.
    qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
    // Counts the slip heading as GBK bytes, the encoding the print files hold. Each file is
    // removed after reading, so the next call counts only what was printed since.
    auto returns = [&] {
        int n = 0;
        for (const QFileInfo &f : QDir(printers.path()).entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            file.open(QIODevice::ReadOnly);
            n += file.readAll().count(gbk::Encode(S("退餐单")));
            file.remove();
        }
        return n;
    };
    Product(S("P01"), S("鸡腿"), 10, {{"bm", S("饭食")}});
    // The printer belongs to the department in bm, and a line finds it through its own bm value;
    // without this update the dishes would have no kitchen printer to return to.
    Exec(S("update bm set printer='厨房' where bm='饭食'"));
    // Builds five lines of which only the first two are marked as sent to the kitchen, so a
    // correct run prints 2 slips, not 5. It also sets the member and table again, since the delete
    // clears at least the member.
    auto order = [&] {
        Exec(S("delete from cp"));
        for (int i = 1; i <= 5; ++i)
            Line(QStringLiteral("0%1").arg(i), S("P01"), S("鸡腿"), 10,
                 {{"bm", S("饭食")}, {"zcsc", i <= 2 ? S("已送厨") : S("未送厨")}});
        Note(S("03"), S("P01"), S("少冰"));
        Cursor(S("03"));
        Session().MemberCardNo = S("8001");
        Session().CurrentTable = S("A01");
    };
    Session().ServiceMode = S("中餐模式");
    order();
    EXPECT_TRUE(ExecOrderFunction(S("全单删除")));
    EXPECT_EQ(returns(), 2);
    EXPECT_EQ(OpenLineCount(), 0);
    EXPECT_EQ(Notes(S("03")), 0);
    EXPECT_TRUE(Session().MemberCardNo.isEmpty());
    EXPECT_EQ(Session().CurrentTable, S("A01"));  // the table stays current

    // With pay-at-once the same two sent lines must produce no return slip, although the service
    // mode is still table service.
    Session().OrderFlow = S("即点即结账");
    order();
    EXPECT_TRUE(ExecOrderFunction(S("全删")));
    EXPECT_EQ(returns(), 0);
    EXPECT_EQ(OpenLineCount(), 0);
    // Environment variables last for the whole process, so this one would otherwise carry over
    // into later tests.
    qunsetenv("QUILLA_PRINTER_DIR");
}

TEST_F(OrderCommands, WholeOrderDeleteSaysSoWhenTheKitchenReturnCannotPrint) {
    // A directory that does not exist makes printing fail. The order must still be deleted, with
    // one message that asks the user to tell the kitchen.
    qputenv("QUILLA_PRINTER_DIR", "/nonexistent/quilla-printers");
    Product(S("P01"), S("鸡腿"), 10, {{"bm", S("饭食")}});
    Exec(S("update bm set printer='厨房' where bm='饭食'"));
    Line(S("01"), S("P01"), S("鸡腿"), 10, {{"bm", S("饭食")}, {"zcsc", S("已送厨")}});
    Cursor(S("01"));
    Session().ServiceMode = S("中餐模式");
    ModalScript script;
    EXPECT_TRUE(ExecOrderFunction(S("全单删除")));
    // Unset before the ASSERT below, which leaves the test at once when it fails and would skip a
    // later cleanup.
    qunsetenv("QUILLA_PRINTER_DIR");
    EXPECT_EQ(OpenLineCount(), 0);
    // ASSERT and not EXPECT, because the next line indexes the first entry.
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_TRUE(script.Shown()[0].text.startsWith(S("退餐单打印失败，请通知厨房！\r\n"))) << script.Shown()[0].text.toStdString();
}

TEST_F(OrderCommands, AWithdrawalSlipThatDidNotPrintIsOfferedAgainMarkedAsAReprint) {
    QTemporaryDir printers;
    qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
    // A directory that bears the printer's name stands where the output file should go, so opening
    // it for writing fails until it is removed.
    QDir(printers.path()).mkdir(S("厨房"));  // the kitchen printer cannot be opened
    Product(S("P01"), S("鸡腿"), 10, {{"bm", S("饭食")}});
    // The second dish prints on another printer that works, so one of the two slips succeeds and
    // the other fails in the same delete.
    Product(S("P02"), S("例汤"), 2, {{"bm", S("汤类")}});
    Exec(S("update bm set printer='厨房' where bm='饭食'"));
    Exec(S("update bm set printer='前台' where bm='汤类'"));
    Line(S("01"), S("P01"), S("鸡腿"), 10, {{"bm", S("饭食")}, {"zcsc", S("已送厨")}});
    Line(S("02"), S("P02"), S("例汤"), 2, {{"bm", S("汤类")}, {"zcsc", S("已送厨")}});
    Cursor(S("01"));
    Session().ServiceMode = S("中餐模式");
    ModalScript script;
    // The callback runs while the failure message is open: it clears the blocked path first and
    // then answers yes, so the retry finds a working printer.
    script.Then([&](QDialog *) {  // the kitchen printer is mended; 重打
        QDir(printers.path()).rmdir(S("厨房"));
        return IDYES;
    });
    EXPECT_TRUE(ExecOrderFunction(S("全单删除")));
    qunsetenv("QUILLA_PRINTER_DIR");
    EXPECT_EQ(OpenLineCount(), 0);
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_TRUE(script.Shown()[0].text.startsWith(S("退餐单打印失败，请通知厨房！\r\n"))) << script.Shown()[0].text.toStdString();
    // Gives empty bytes when the file cannot be opened, so a missing slip shows up as a count of
    // 0.
    auto printed = [&](const QString &printer) {
        QFile f(printers.path() + QLatin1Char('/') + printer);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray kitchen = printed(S("厨房")), front = printed(S("前台"));
    // One heading in each file: the kitchen slip came from the retry and carries "重打", while the
    // front slip came from the first attempt and must not be marked or repeated.
    EXPECT_EQ(kitchen.count(gbk::Encode(S("退餐单"))), 1);
    EXPECT_TRUE(kitchen.contains(gbk::Encode(S("重打"))));
    EXPECT_TRUE(kitchen.contains(gbk::Encode(S("鸡腿"))));
    EXPECT_EQ(front.count(gbk::Encode(S("退餐单"))), 1) << "the slip the other printer took is not printed again";
    EXPECT_FALSE(front.contains(gbk::Encode(S("重打"))));
}

// ------------------------------------------------------------------ sizes

TEST_F(OrderCommands, SizeSwitchTurnsMiddleLargeSmall) {
    // prices holds the large (jgd) and small (jgx) prices a product has; the middle price is
    // always 10 here. cycle and jg list the name and amount expected after each switch.
    struct Case {
        const char *name;
        QVariantMap prices;
        double startDj;
        const char *startMc;
        QStringList cycle;  // names after each "修改大中小"
        QList<double> jg;
    };
    // With a quantity of 2, the full cycle gives 2 x 12 = 24, 2 x 8 = 16 and 2 x 10 = 20. A size
    // without a price is skipped, so large goes straight to middle when there is no small. A line
    // at 9 matches none of the product's prices, so it keeps its name and its amount of 18, though
    // the command still returns true.
    const Case cases[] = {
        {"three sizes", {{"jgd", 12}, {"jgx", 8}}, 10, "中牛肉面",
         {S("大牛肉面"), S("小牛肉面"), S("中牛肉面")}, {24, 16, 20}},
        {"no small size", {{"jgd", 12}}, 12, "大牛肉面", {S("中牛肉面"), S("大牛肉面")}, {20, 24}},
        {"no other size", {}, 10, "中牛肉面", {S("中牛肉面")}, {20}},
        {"discounted price", {{"jgd", 12}, {"jgx", 8}}, 9, "中牛肉面", {S("中牛肉面")}, {18}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exec(S("delete from cp"));
        Exec(S("delete from zcp"));
        QVariantMap extra = c.prices;
        extra["ggfs"] = S("大中小规格");
        Product(S("P02"), S("牛肉面"), 10, extra);
        Line(S("01"), S("P02"), S(c.startMc), c.startDj, {{"sl", 2.0}, {"fs", 2}, {"ggfs", S("大中小规格")}});
        Cursor(S("01"));
        for (int i = 0; i < c.cycle.size(); ++i) {
            // Alternates two captions to show that "规格" switches the size as well when the line is
            // a sized one.
            EXPECT_TRUE(ExecOrderFunction(i % 2 ? S("修改大中小") : S("规格")));
            EXPECT_EQ(Col("01", "mc"), c.cycle[i]);
            EXPECT_DOUBLE_EQ(Num("01", "jg"), c.jg[i]);
            EXPECT_DOUBLE_EQ(Num("01", "jg2"), c.jg[i]);
        }
    }
    // a line that is not sized is not switched and nothing is refreshed
    Exec(S("update cp set ggfs='常规规格'"));
    qt->orderTotal->setText(S("stale"));
    EXPECT_FALSE(ExecOrderFunction(S("大中小")));
    EXPECT_EQ(qt->orderTotal->text(), S("stale"));
}

TEST_F(OrderCommands, SizeSwitchWritesTheSizeAndItsPriceEverywhere) {
    Product(S("P02"), S("牛肉面"), 10, {{"jgd", 12}, {"jgx", 8}, {"ggfs", S("大中小规格")}});
    // This line carries the short form "大中小" where the product has "大中小规格"; the switch has to
    // accept both.
    Line(S("01"), S("P02"), S("中牛肉面"), 10, {{"sl", 2.0}, {"fs", 2}, {"ggfs", S("大中小")}, {"gg", S("中")}});
    Cursor(S("01"));
    EXPECT_TRUE(ExecOrderFunction(S("大中小")));
    EXPECT_EQ(Col("01", "gg"), S("大"));
    // All three price columns must move together to 12; one left at 10 would disagree with the new
    // size.
    for (const char *c : {"dj", "dj2", "dj3"}) EXPECT_EQ(Num("01", QLatin1String(c)), 12) << c;
    // on a plain or weighed line "规格" only refreshes
    Exec(S("update cp set ggfs='称重'"));
    EXPECT_TRUE(ExecOrderFunction(S("规格")));
    EXPECT_EQ(Col("01", "gg"), S("大"));
}

// ------------------------------------------------------------------ sale mode and names

TEST_F(OrderCommands, SaleModeTogglesOneLineAndTheWholeOrder) {
    // The three products cover the surcharge rules: charged per portion, never charged, and
    // charged on a weighed line.
    Product(S("P01"), S("鸡腿"), 10, {{"dbjs", S("打包加收")}});
    Product(S("P02"), S("雪碧"), 6, {{"dbjs", S("打包不加收")}});
    Product(S("P03"), S("卤肉"), 30, {{"dbjs", S("打包加收")}, {"ggfs", S("称重")}});
    Line(S("01"), S("P01"), S("鸡腿"), 10, {{"sl", 3.0}, {"fs", 3}});
    Line(S("02"), S("P02"), S("雪碧"), 6, {{"sl", 2.0}, {"fs", 2}});
    Line(S("03"), S("P03"), S("卤肉"), 30, {{"sl", 1.3}, {"fs", 1}, {"ggfs", S("称重")}});
    Session().TakeawaySurcharge = 0.5;
    Cursor(S("01"));
    // 3 portions at 0.5 give dbjs 1.5, and dbjsdj keeps the rate per portion. Switching back must
    // clear both, or a dine-in line would go on carrying a packing charge.
    EXPECT_TRUE(ExecOrderFunction(S("堂食")));  // the line decides: dine-in becomes packed
    EXPECT_EQ(Col("01", "xsfs"), S("打包"));
    EXPECT_EQ(Num("01", "dbjs"), 1.5);
    EXPECT_EQ(Num("01", "dbjsdj"), 0.5);
    EXPECT_TRUE(ExecOrderFunction(S("打包")));
    EXPECT_EQ(Col("01", "xsfs"), S("堂食"));
    EXPECT_EQ(Num("01", "dbjs"), 0);
    EXPECT_EQ(Num("01", "dbjsdj"), 0);
    Cursor(S("02"));
    EXPECT_TRUE(ExecOrderFunction(S("销售方式")));
    EXPECT_EQ(Col("02", "xsfs"), S("打包"));
    EXPECT_EQ(Num("02", "dbjs"), 0);

    // The new rate must be used for line "01" although it was toggled before at 0.5: 3 x 1 = 3.
    // Line "03" weighs 1.3 but has fs 1, so it pays 1.
    Session().TakeawaySurcharge = 1;
    EXPECT_TRUE(ExecOrderFunction(S("全单打包")));
    EXPECT_EQ(Num("01", "dbjs"), 3);
    EXPECT_EQ(Num("02", "dbjs"), 0);
    EXPECT_EQ(Num("03", "dbjs"), 1);  // a weighed line counts one portion
    EXPECT_EQ(Count(S("select count(*) from cp where xsfs='打包'")), 3);
    EXPECT_TRUE(ExecOrderFunction(S("全单堂食")));
    // One query checks mode, surcharge and rate together; a line with any of them left over drops
    // out of the count.
    EXPECT_EQ(Count(S("select count(*) from cp where xsfs='堂食' and dbjs=0 and dbjsdj=0")), 3);
    // the captions without a direction turn the order over from its first line
    EXPECT_TRUE(ExecOrderFunction(S("全单堂食/全单打包")));
    EXPECT_EQ(Count(S("select count(*) from cp where xsfs='打包'")), 3);
    EXPECT_TRUE(ExecOrderFunction(S("全单堂食打包")));
    EXPECT_EQ(Count(S("select count(*) from cp where xsfs='堂食'")), 3);

    // With no lines there is no first line to take a direction from, and the command has to return
    // false without a refresh.
    Exec(S("delete from cp"));
    qt->orderTotal->setText(S("stale"));
    EXPECT_FALSE(ExecOrderFunction(S("全单打包")));
    EXPECT_EQ(qt->orderTotal->text(), S("stale"));
}

TEST_F(OrderCommands, RenameCyclesTheAlternativeNamesOfTodaysLineOnly) {
    Product(S("P01"), S("牛肉面"), 10,
            {{"fdid", S("900001")}, {"cpw", S("厨房")}, {"tjbm1", S("面食")}, {"mc2", S("牛肉拉面")},
             {"cpw2", S("面档")}, {"tjbm2", QString()}, {"mc3", S("牛腩面")}, {"cpw3", S("明档")}, {"tjbm3", S("特色")}});
    Line(S("01"), S("P01"), S("中牛肉面"), 10);
    // the same line number on another business date of this till
    Line(S("01"), S("P01"), S("中牛肉面"), 10, {{"id", S("old01")}, {"rqs", S("20261211")}});
    Cursor(S("01"));
    struct Step {
        const char *mc, *cpw, *tjbm;
    };
    // The size mark "中" stays in front while the base name moves from first to second to third and
    // back to the first. The second name has an empty tjbm2, so that step expects "面食", the value
    // of tjbm1, while cpw changes at each step.
    const Step steps[] = {{"中牛肉拉面", "面档", "面食"}, {"中牛腩面", "明档", "特色"}, {"中牛肉面", "厨房", "面食"}};
    for (const Step &s : steps) {
        EXPECT_TRUE(ExecOrderFunction(S("转名")));
        EXPECT_EQ(Col("01", "mc"), S(s.mc));
        EXPECT_EQ(Col("01", "cpw"), S(s.cpw));
        EXPECT_EQ(Col("01", "tjbm"), S(s.tjbm));
    }
    // The line with the same number on the other date must keep its name and its unset cpw, which
    // shows that the update is limited by date as well as by line number.
    EXPECT_EQ(Scalar(S("select mc from cp where rqs='20261211'")), S("中牛肉面"));
    EXPECT_EQ(Scalar(S("select count(*) from cp where rqs='20261211' and cpw is null")), S("1"));

    // a component keeps its "配" and its size mark
    Exec(S("delete from cp"));
    // taocan ties the line to set meal "01"; the rename must still act on the component's own line
    // and keep both prefixes, "配" and "中".
    Line(S("02"), S("P01"), S("配中牛肉面"), 0, {{"taocan", S("01")}});
    Cursor(S("02"));
    EXPECT_TRUE(ExecOrderFunction(S("多名称")));
    EXPECT_EQ(Col("02", "mc"), S("配中牛肉拉面"));

    // without a second name nothing changes and nothing is refreshed
    Exec(S("update zcp set mc2=''"));
    Exec(S("update cp set mc='配中牛肉面'"));
    qt->orderTotal->setText(S("stale"));
    EXPECT_FALSE(ExecOrderFunction(S("多名称转换")));
    EXPECT_EQ(Col("02", "mc"), S("配中牛肉面"));
    EXPECT_EQ(qt->orderTotal->text(), S("stale"));
}

// ------------------------------------------------------------------ discount and price

TEST_F(OrderCommands, DiscountAndPriceRefusalsWordForWord) {
    Product(S("P01"), S("鸡腿"), 10);
    Line(S("01"), S("P01"), S("鸡腿"), 10);
    Cursor(S("01"));
    // setup brings about the one condition that should refuse the command. It runs after the
    // defaults have been restored, so it may change tables and options freely.
    struct Case {
        const char *name;
        std::function<void()> setup;
        const char *caption;
        const char *message;
    };
    const QString excluded = S("update zcp set zkfa=1");
    // The same excluded product gives a different message for a discount than for a price change,
    // so each text is compared in full.
    const std::vector<Case> cases = {
        {"excluded product", [&] { Exec(excluded); }, "折扣", "该商品被设置为不参与折扣。"},
        {"excluded product, line discount", [&] { Exec(excluded); }, "单品折扣", "该商品被设置为不参与折扣。"},
        {"excluded product, price", [&] { Exec(excluded); }, "修改金额", "该商品设置不参与任何折扣，不能修改单价。"},
        {"member price",
         [&] {
             Option(S("zkfacz"), S("智能折扣方案"));
             Option(S("hyjzk"), S("会员价不参与其他折扣"));
             Exec(S("update cp set hyj='会员价'"));
         },
         "打折", "该商品使用了会员价，并且被设置为会员价不参与其他折扣，所以不能打折。"},
        {"discount right", [&] { Refuse(S("折扣")); }, "改折扣", "抱歉！您没有折扣操作的权限。"},
        {"whole-order discount right", [&] { Refuse(S("折扣")); }, "全单折扣", "抱歉！您没有折扣操作的权限。"},
        {"price right", [&] { Refuse(S("修改单价")); }, "单价", "抱歉！您没有修改单价操作的权限。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These three updates undo what the earlier setups changed; otherwise an excluded product
        // or a withdrawn right would refuse the next case for the wrong reason.
        Exec(S("update zcp set zkfa=0"));
        Exec(S("update kcuser set sxgzk=1, sxgdj=1 where bh='0001'"));
        Exec(S("update cp set hyj='零售价'"));
        c.setup();
        qt->orderTotal->setText(S("stale"));
        ModalScript script;
        // A refusal returns false, shows exactly one message and leaves the total as it was.
        EXPECT_FALSE(ExecOrderFunction(S(c.caption)));
        EXPECT_EQ(script.Texts(), QStringList{S(c.message)});
        EXPECT_EQ(qt->orderTotal->text(), S("stale"));
    }
    // under the other scheme a member-priced line may be discounted
    Exec(S("update kcuser set sxgzk=1, sxgdj=1 where bh='0001'"));
    Exec(S("update zcp set zkfa=0"));
    Option(S("zkfacz"), S("折扣优先"));
    ModalScript script;
    EXPECT_TRUE(ExecOrderFunction(S("折扣")));
    // Stops the test here if no window opened, since front() on an empty list is undefined.
    ASSERT_FALSE(script.Shown().isEmpty());
    EXPECT_EQ(script.Shown().front().className, S("Tzk"));
}

TEST_F(OrderCommands, DiscountWindowScopeAndName) {
    // The first product is excluded from discounts, which would refuse "折扣" on its line but must
    // not block "全单折扣".
    Product(S("P01"), S("鸡腿"), 10, {{"zkfa", 1}});
    Product(S("P02"), S("雪碧"), 6);
    Line(S("01"), S("P01"), S("鸡腿"), 10);
    Line(S("02"), S("P02"), S("雪碧"), 6);
    // Runs a caption and copies the scope and the name out of the open discount window. When no
    // window opens, both strings keep their earlier values, so for those calls only the returned
    // result means anything.
    auto opened = [&](const QString &caption, QString *scope, QString *name) {
        ModalScript script;
        script.Then([&](QDialog *d) {
            *scope = static_cast<Tzk *>(d)->scopeKnob->text();
            *name = static_cast<Tzk *>(d)->discountedName->text();
            return 0;
        });
        return ExecOrderFunction(caption);
    };
    QString scope, name;
    Cursor(S("01"));
    // an excluded product does not stop the whole-order discount
    EXPECT_TRUE(opened(S("全单折扣"), &scope, &name));
    EXPECT_EQ(scope, S("全单折扣"));
    EXPECT_EQ(name, S("全单折扣"));
    Cursor(S("02"));
    EXPECT_TRUE(opened(S("折扣"), &scope, &name));
    EXPECT_EQ(scope, S("全单折扣"));  // the switch keeps its last position
    EXPECT_EQ(name, S("雪碧"));
    // Unlike plain "折扣", this caption sets the switch itself and overrides the whole-order
    // position left from before.
    EXPECT_TRUE(opened(S("单品折扣"), &scope, &name));
    EXPECT_EQ(scope, S("单品折扣"));
    EXPECT_EQ(static_cast<Tzk *>(zk)->scopeKnob->x(), 4);

    // no current line: only a table order without a pay-at-once flow opens it
    Cursor(QString());
    EXPECT_FALSE(opened(S("全单折扣"), &scope, &name));
    // Changes one condition at a time: table service alone lets the window open without a current
    // line, and adding the pay-at-once flow closes that way again.
    Session().ServiceMode = S("中餐模式");
    EXPECT_TRUE(opened(S("全单折扣"), &scope, &name));
    Session().OrderFlow = S("即点即结账");
    EXPECT_FALSE(opened(S("全单折扣"), &scope, &name));
}

}  // namespace
