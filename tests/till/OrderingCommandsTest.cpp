// The handlers of the ordering screen, driven through its controls: keys
// typed into the code box, clicks on keypad keys, tiles, rows and buttons.
// The order core's entry points are recorded.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "OrderingScreenFixture.h"
#include "platform/Application.h"
#include "data/TillSession.h"
#include "data/DataModules.h"
#include "till/LaterWindows.h"
#include "till/QtCommands.h"
#include "ui/GreyLayers.h"
#include "till/NavigationMenu.h"
#include "ui/WindowRegistry.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "support/ModalScript.h"
#include "support/Wait.h"

namespace {

// Checks what leaves the ordering screen when its controls are used: a command caption, a product
// name, a call for another window or a changed row. SetUp swaps two OrderCalls() hooks for
// recorders, fills a catalogue of three products and loads the first pages; a test then types or
// clicks and compares commands, linesAtCall and added. Entries of commands and linesAtCall pair up
// by index, because one hook appends to both. The hooks, the session and qt live outside the
// fixture, so TearDown puts fresh hooks back and tests restore the captions and environment
// variables they change.
class OrderingCommands : public OrderingScreenTest {
protected:
    void SetUp() override {
        OrderingScreenTest::SetUp();
        // The text of cpsx is read inside the hook, while the click is still being handled, so
        // linesAtCall tells which line was current at the moment the command went out, not
        // afterwards.
        OrderCalls().execOrderFunction = [this](const QString &caption) {
            commands << caption;
            linesAtCall << qt->cpsx->text();
            return true;
        };
        OrderCalls().addCpItem = [this](const QString &name) { added << name; };
        AddCategory(QStringLiteral("01"), QStringLiteral("饮品"));
        AddCategory(QStringLiteral("02"), QStringLiteral("饭食"));
        // Only this product gets a real barcode; the other two keep the fixture's "code" plus bh.
        // The t9num values 5, 24 and 2473 make the digits 24 match two products and 243 none.
        AddProduct(QStringLiteral("000001"), QStringLiteral("000001"), QStringLiteral("可口可乐"),
                   QStringLiteral("饮品"), 5,
                   {{QStringLiteral("tm"), QStringLiteral("6901234567890")}, {QStringLiteral("t9num"), QStringLiteral("5")}});
        AddProduct(QStringLiteral("000002"), QStringLiteral("000002"), QStringLiteral("鸡腿饭"), QStringLiteral("饭食"), 22,
                   {{QStringLiteral("t9num"), QStringLiteral("24")}});
        AddProduct(QStringLiteral("000003"), QStringLiteral("000003"), QStringLiteral("鸡蛋面"), QStringLiteral("饭食"), 15,
                   {{QStringLiteral("t9num"), QStringLiteral("2473")}});
        Setting(QStringLiteral("t9cx"), QStringLiteral("前缀查询"));
        // The loaders run after the rows and the setting are written, since a change in the
        // database alone does not redraw the screen. The category buttons then read 全部, 饮品 and 饭食
        // from blb[1] on.
        qt->LoadCategoryButtons(0);
        qt->LoadProductPage(0);
    }
    void TearDown() override {
        // The recorders capture this, and several tests hook in lambdas that hold their locals by
        // reference. Both sets of hooks are replaced here, or a click in a later test would call
        // into objects that are gone.
        OrderCalls() = QtOrderCalls();
        LaterWindows() = LaterWindowHooks();
        // A timer still running would fire in the event loop of a later test.
        qt->exitTimer->stop();
        DbTest::TearDown();
    }
    void Type(const QString &keys) { QTest::keyClicks(qt->codeBox, keys); }
    void Enter() { QTest::keyClick(qt->codeBox, Qt::Key_Return); }
    // Opens the order grid's data set on this till's open order and binds the
    // current-line label to it, as the start-up does.
    void OpenOrderDataSet() {
        TADODataSet *ds = dm->orderLines;
        ds->SetSQL(QStringLiteral("select * from cp where qr=:qr and pcname=:pcname and rqs=:rqs order by sx ASC"));
        ds->Param(QStringLiteral("qr"), QStringLiteral("未落单"));
        ds->Param(QStringLiteral("pcname"), Session().TillName);
        ds->Param(QStringLiteral("rqs"), Session().BusinessDate);
        ds->Open();
        ds->Last();
        // After this the label follows the current record of the data set, which is how a click on
        // a row shows up in cpsx and in linesAtCall.
        BindLabel(qt->cpsx, ds, QStringLiteral("sx"));
    }
    QStringList commands, linesAtCall, added;
};

// A scanner is imitated by fast typing and Return. The typing alone already switches the page mode
// to 九宫格, yet a full barcode must add its product by name, send no command and raise no message
// about keypad digits.
TEST_F(OrderingCommands, BarcodeAndEnterAddTheProduct) {
    ModalScript script;
    Type(QStringLiteral("6901234567890"));
    EXPECT_EQ(Session().ProductPageMode, QStringLiteral("九宫格"));
    Enter();
    EXPECT_EQ(added, QStringList{QStringLiteral("可口可乐")});
    EXPECT_TRUE(qt->codeBox->text().isEmpty());
    EXPECT_TRUE(commands.isEmpty());
    // the emptied box shows every product again
    EXPECT_EQ(TileNames().size(), 3);
    EXPECT_TRUE(script.Texts().isEmpty());
}

TEST_F(OrderingCommands, UnknownCodeGoesToTheProductFinder) {
    // the finder searches for the code; its pick is entered like a scan
    QStringList searched;
    // The hook returns a barcode and not a name, so the pick has to run through the same lookup as
    // a scan before 可口可乐 lands in added.
    LaterWindows().findProduct = [&](const QString &text) {
        searched << text;
        return QStringLiteral("6901234567890");
    };
    Type(QStringLiteral("123"));
    Enter();
    EXPECT_EQ(searched, QStringList{QStringLiteral("123")});
    EXPECT_EQ(added, QStringList{QStringLiteral("可口可乐")});
    EXPECT_TRUE(qt->codeBox->text().isEmpty());

    // a finder closed without a choice takes the code along: the next scan
    // stands on its own
    LaterWindows().findProduct = [](const QString &) { return QString(); };
    // Were 77 left in the box, the next scan would read 776901234567890 and match nothing. That is
    // why the second scan below is expected to add the product once more.
    Type(QStringLiteral("77"));
    Enter();
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(qt->codeBox->text(), QString());
    Type(QStringLiteral("6901234567890"));
    Enter();
    EXPECT_EQ(added, (QStringList{QStringLiteral("可口可乐"), QStringLiteral("可口可乐")}));
}

// Return on an empty box is the shortcut to 结账. The two blanks are dropped by the key filter, so
// the second Return meets an empty box as well and sends the same caption instead of looking up a
// product.
TEST_F(OrderingCommands, EnterOnAnEmptyBoxChecksOut) {
    Enter();
    Type(QStringLiteral("  "));  // blanks never reach the box
    Enter();
    EXPECT_EQ(commands, (QStringList{"结账", "结账"}));
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(OrderingCommands, KeyFilterAndTheKeypadMessageForLetters) {
    const struct {
        const char *keys;
        const char *box;
        bool message;
    } cases[] = {
        {"-+.,", "", false},  // dropped
        {"a", "", true},      // passes the filter, not a keypad search
        {"2B", "", true},
        {"24", "24", false},
    };
    // Each case starts from an empty box and its own ModalScript, so a message belongs to the keys
    // of that case. With "2B" the 2 is accepted first; the B then brings up the message once and
    // the box is emptied, digit included.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        // Signals are blocked so that clearing the box is not taken for typing, which would reload
        // the page between two cases.
        qt->codeBox->blockSignals(true);
        qt->codeBox->clear();
        qt->codeBox->blockSignals(false);
        ModalScript script;
        Type(QString::fromLatin1(c.keys));
        EXPECT_EQ(qt->codeBox->text(), QString::fromLatin1(c.box));
        EXPECT_EQ(script.Texts(), c.message ? QStringList{QStringLiteral("T9输入必须全部是数字，请清空后重新输入。")}
                                            : QStringList());
    }
    EXPECT_TRUE(added.isEmpty());
}

// Lets the code box's typing pause run out: the page reload it starts.
void PauseTyping() {
    // A fatal assertion needs a function that returns void, and on a timeout it leaves only this
    // helper: the calling test goes on and fails at its next check of the tiles.
    ASSERT_TRUE(WAIT_UNTIL(!qt->CodeBoxTimer->isActive()));
    // Lets events that are still queued when the timer stops be handled before the tiles are read.
    QCoreApplication::processEvents();
}

// The reload waits for a pause in typing, so the tiles are read only after PauseTyping. The digits
// 24 keep the products with t9num 24 and 2473, 243 keeps none, and taking the 3 back brings both
// again.
TEST_F(OrderingCommands, KeypadDigitsFilterTheTiles) {
    qt->key2->click();   // 2
    qt->key4->click();  // 4
    EXPECT_EQ(qt->codeBox->text(), QStringLiteral("24"));
    EXPECT_EQ(Session().ProductPageMode, QStringLiteral("九宫格"));
    // digits reload the page once typing pauses
    PauseTyping();
    EXPECT_EQ(TileNames(), (QStringList{"鸡腿饭", "鸡蛋面"}));
    qt->key3->click();  // 3
    PauseTyping();
    EXPECT_TRUE(TileNames().isEmpty());
    qt->backspaceKey->click();  // backspace
    EXPECT_EQ(qt->codeBox->text(), QStringLiteral("24"));
    PauseTyping();
    EXPECT_EQ(TileNames().size(), 2);
    // clear: every product, and later pages follow the category again
    qt->blb[3]->click();  // 饭食
    // The clear key shows all three products at once, although 饭食 is the chosen category. It also
    // sets the mode to 按部门, so the reload with mode 3 below narrows the page to the two products
    // of 饭食.
    qt->clearKey->click();
    EXPECT_TRUE(qt->codeBox->text().isEmpty());
    EXPECT_EQ(Session().ProductPageMode, QStringLiteral("按部门"));
    EXPECT_EQ(TileNames().size(), 3);
    qt->LoadProductPage(3);
    EXPECT_EQ(TileNames(), (QStringList{"鸡腿饭", "鸡蛋面"}));
}

TEST_F(OrderingCommands, CategoryButtonsAndTilesAddByName) {
    ASSERT_EQ(qt->blb[2]->text(), QStringLiteral("饮品"));
    qt->blb[2]->click();
    EXPECT_EQ(qt->lbm->text(), QStringLiteral("饮品"));
    EXPECT_EQ(TileNames(), QStringList{QStringLiteral("可口可乐")});
    // A button without a category must leave lbm alone; otherwise the following page loads would
    // filter by an empty name.
    qt->blb[9]->click();  // no category on it
    EXPECT_EQ(qt->lbm->text(), QStringLiteral("饮品"));
    qt->pzcpButton[1]->click();
    // picture tiles
    Setting(QStringLiteral("zcpxs"), QStringLiteral("有图片版"));
    // The new tile setting takes effect with the reload this click causes. The third picture tile
    // is then 鸡蛋面, the third product of the whole catalogue.
    qt->blb[1]->click();  // 全部
    ASSERT_EQ(TileNames().size(), 3);
    qt->tpzcpButton[3]->click();
    EXPECT_EQ(added, (QStringList{"可口可乐", "鸡蛋面"}));
}

// Covers three states of the row buttons: data set and rows agree, the data set is older than the
// rows, and the rows are older than the data set. The recorder deletes nothing, so the lines
// change only through the SQL here.
TEST_F(OrderingCommands, RowsSelectAndDeleteTheirLine) {
    for (int i = 1; i <= 3; ++i)
        AddLine(QStringLiteral("0%1").arg(i), QStringLiteral("菜%1").arg(i), 1, 10);
    OpenOrderDataSet();
    qt->LoadOrderLinesPage(0);
    EXPECT_EQ(qt->cpsx->text(), QStringLiteral("03"));

    qt->sb[1]->click();
    EXPECT_EQ(qt->cpsx->text(), QStringLiteral("01"));
    EXPECT_TRUE(qt->psp[1]->property("framed").toBool());
    EXPECT_FALSE(qt->psp[3]->property("framed").toBool());
    EXPECT_TRUE(commands.isEmpty());

    qt->deleteLineButton[2]->click();
    EXPECT_EQ(commands, QStringList{QStringLiteral("删除")});
    EXPECT_EQ(linesAtCall, QStringList{QStringLiteral("02")});
    EXPECT_TRUE(qt->psp[2]->property("framed").toBool());

    // a line added after the data set was read: read again, that line deleted
    commands.clear();
    linesAtCall.clear();
    // The row goes straight into the table, so the open data set still ends at 03 while the
    // reloaded page shows a fourth row.
    AddLine(QStringLiteral("04"), QStringLiteral("菜4"), 1, 10);
    qt->LoadOrderLinesPage(3);
    qt->deleteLineButton[4]->click();
    EXPECT_EQ(linesAtCall, QStringList{QStringLiteral("04")});

    // a shown line that is gone meanwhile: nothing deleted in its place
    commands.clear();
    Exec(QStringLiteral("delete from cp where sx='03'"));
    // Now the data set has lost 03, but row 3 still shows it, since the page was not loaded again.
    // The click must send nothing and bring the rows up to date.
    dm->orderLines->Refresh();
    qt->deleteLineButton[3]->click();
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(RowNumbers(), (QStringList{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("04")}));
}

TEST_F(OrderingCommands, FunctionButtonsSendTheirCaptionOnTheCurrentLine) {
    AddLine(QStringLiteral("01"), QStringLiteral("鸡腿饭"), 1, 22);
    AddLine(QStringLiteral("02"), QStringLiteral("可口可乐"), 1, 5);
    OpenOrderDataSet();
    qt->LoadOrderLinesPage(0);
    qt->sb[1]->click();
    for (int k = 1; k <= 12; ++k) {
        if (k == 11) continue;  // suspending comes with its own window
        qt->bgn[k]->click();
    }
    qt->checkoutButton->click();
    qt->functionsButton->click();
    qt->memberButton->click();
    EXPECT_EQ(commands, (QStringList{"加", "减", "删除", "改数量", "堂食/打包", "做法", "折扣", "大中小", "改规格",
                                     "转名", "改单价", "结账", "功能", "会员"}));
    EXPECT_EQ(linesAtCall, QStringList(commands.size(), QStringLiteral("01")));

    // table service renames the big buttons; the shown caption is sent
    commands.clear();
    qt->checkoutButton->setText(QStringLiteral("送厨"));
    qt->functionsButton->setText(QStringLiteral("餐台"));
    qt->checkoutButton->click();
    qt->functionsButton->click();
    EXPECT_EQ(commands, (QStringList{"送厨", "餐台"}));
    // The window is not rebuilt by the fixture, so the captions are put back by hand for the tests
    // that follow.
    qt->checkoutButton->setText(QStringLiteral("结账"));
    qt->functionsButton->setText(QStringLiteral("功能"));
}

// With a card number in the session the button opens the member window and sends no 会员 command.
// The title joins the texts of memberName and memberAddress, here 王 and 先生.
TEST_F(OrderingCommands, MemberButtonWithACardShowsTheMemberWindow) {
    QStringList captions;
    LaterWindows().showMemberActions = [&](const QString &c) { captions << c; };
    Session().MemberCardNo = QStringLiteral("8001");
    qt->memberName->setText(QStringLiteral("王"));
    qt->memberAddress->setText(QStringLiteral("先生"));
    qt->memberButton->click();
    EXPECT_EQ(captions, QStringList{QStringLiteral("查看会员 王先生 的会员卡信息")});
    EXPECT_TRUE(commands.isEmpty());
    Session().MemberCardNo.clear();
}

TEST_F(OrderingCommands, DetachingTheMemberClearsTheOpenOrder) {
    AddLine(QStringLiteral("01"), QStringLiteral("鸡腿饭"), 1, 22,
            {{QStringLiteral("hyk"), QStringLiteral("8001")}, {QStringLiteral("zkcz"), QStringLiteral("会员折扣")}});
    // A member line of another till is the control: detaching must be limited to this till's
    // lines.
    AddLine(QStringLiteral("02"), QStringLiteral("鸡腿饭"), 1, 22,
            {{QStringLiteral("pcname"), QStringLiteral("POS2")}, {QStringLiteral("hyk"), QStringLiteral("8002")},
             {QStringLiteral("zkcz"), QStringLiteral("会员折扣")}});
    Session().MemberCardNo = QStringLiteral("8001");
    qt->memberName->setText(QStringLiteral("王"));
    qt->memberPanel->show();
    qt->cancelMemberButton->click();
    EXPECT_TRUE(Session().MemberCardNo.isEmpty());
    EXPECT_TRUE(qt->memberName->text().isEmpty());
    EXPECT_TRUE(qt->memberPanel->isHidden());
    EXPECT_EQ(commands, QStringList{QStringLiteral("取消会员")});
    // Joining with || gives null as soon as one part is null, so the result "/零售价" also proves
    // that hyk was set to an empty text and not to null.
    EXPECT_EQ(Scalar(QStringLiteral("select hyk||'/'||zkcz from cp where pcname='POS1'")), QStringLiteral("/零售价"));
    EXPECT_EQ(Scalar(QStringLiteral("select hyk||'/'||zkcz from cp where pcname='POS2'")), QStringLiteral("8002/会员折扣"));
}

TEST_F(OrderingCommands, CheckBoxesWriteTheSettingsFile) {
    QTemporaryDir dir;
    qputenv("QUILLA_PROGRAM_DIR", dir.path().toUtf8());
    // setChecked puts the box in a known state without a click, and click then toggles it. The
    // stored value is the reverse of the tick: an unticked box writes dyxp as true, a ticked one
    // writes dkqx as false.
    qt->printReceiptBox->setChecked(true);
    qt->printReceiptBox->click();  // cleared: do not print
    qt->openDrawerBox->setChecked(false);
    qt->openDrawerBox->click();  // ticked: open the drawer
    const TIniFile ini(dir.path() + QStringLiteral("/set.ini"));
    // The default handed to ReadBool is the opposite of the expected value, so a key that was not
    // written fails the test.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), true));
    qunsetenv("QUILLA_PROGRAM_DIR");
}

// Six columns give five commands in ascending order, so one column sends nothing. The captions
// differ from those of the function buttons, such as 修改单价 here and 改单价 there.
TEST_F(OrderingCommands, GridCellsSendTheirColumnsCommand) {
    for (int c = 0; c <= 5; ++c) qt->lineGridCellClicked(c);
    EXPECT_EQ(commands, (QStringList{"修改规格", "修改单价", "数量", "折扣", "做法"}));
}

// "功能" opens the navigation window; its exit refuses while this till has
// open lines, then asks, backs the database up and closes the main window.
TEST_F(OrderingCommands, DoubleClicksOnTheInformationPanel) {
    int abouts = 0;
    LaterWindows().showAbout = [&] { ++abouts; };
    struct CloseSpy : QObject {
        int closes = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Close) ++closes;
            // Returning false passes the event on, so the spy counts the close requests without
            // holding them back.
            return false;
        }
    } spy;
    qt->installEventFilter(&spy);
    QTest::mouseDClick(qt->lastBillNumber, Qt::LeftButton);
    EXPECT_EQ(abouts, 1) << "the bill number shows the about box";
    EXPECT_EQ(spy.closes, 0);
    QTest::mouseDClick(qt->clockCaption, Qt::LeftButton);
    EXPECT_EQ(spy.closes, 1) << "\"时间:\" closes the main window";
    EXPECT_EQ(abouts, 1);
    qt->removeEventFilter(&spy);
}

TEST_F(OrderingCommands, FunctionButtonLeadsToTheExit) {
    QTemporaryDir dataRoot;
    qputenv("QUILLA_DATA_ROOT", dataRoot.path().toUtf8());
    qputenv("QUILLA_PROGRAM_DIR", dataRoot.path().toUtf8());
    EnsureWindow(QStringLiteral("Tszindex"));
    // the dispatcher's navigation group
    OrderCalls().execOrderFunction = [](const QString &caption) {
        if (IsNavigationCaption(caption)) RunNavigationCommand();
        return true;
    };
    AddLine(QStringLiteral("01"), QStringLiteral("鸡腿饭"), 1, 22);
    qt->exitTimer->stop();

    ModalScript script;
    QStringList windows;
    // Runs while the navigation window is open, as the script's answer to it. The click on entry
    // 17 opens the next message inside this call, and that message takes the following step of the
    // script.
    auto exitClick = [&](QDialog *d) {
        windows << d->metaObject()->className();
        auto *menu = qobject_cast<Tszindex *>(d);
        if (!menu) return 0;
        EXPECT_TRUE(background.Existing() && background.Existing()->isVisible());  // the grey layer under it
        EXPECT_EQ(menu->userName->text(), Session().UserName);
        menu->entries.value(17)->click();
        return 0;
    };
    script.Then(exitClick).Answer(IDOK);  // the refusal
    qt->functionsButton->click();
    auto texts = [&] {
        QStringList t = script.Texts();
        // Empty texts are dropped so that only the messages are compared.
        t.removeAll(QString());
        return t;
    };
    EXPECT_EQ(texts(), QStringList{QStringLiteral("还有商品未结账，请先结账或删除再退出。")});
    EXPECT_FALSE(qt->exitTimer->isActive());

    Exec(QStringLiteral("delete from cp"));
    // With no open line left, the same entry asks for confirmation. The script keeps the earlier
    // texts, which is why only the last one is checked.
    script.Then(exitClick).Answer(IDYES);  // "退出系统"
    qt->functionsButton->click();
    EXPECT_EQ(texts().last(), QStringLiteral("确认退出系统吗？"));
    EXPECT_EQ(windows, (QStringList{"Tszindex", "Tszindex"}));
    EXPECT_TRUE(QFile::exists(dataRoot.path() + QStringLiteral("/kvo.bak")) ||
                QFile::exists(dataRoot.path() + QStringLiteral("/DATA/kvo.bak")));
    EXPECT_TRUE(qt->exitTimer->isActive());
    // The running timer is the proof that the exit went through; it is stopped before it can close
    // the window the other tests use.
    qt->exitTimer->stop();
    qunsetenv("QUILLA_DATA_ROOT");
    qunsetenv("QUILLA_PROGRAM_DIR");
}

}  // namespace
