// Table service: the table map and its soft lock, opening a table, the table
// bill, returning dishes, moving a bill and the table-map command.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DialogHelpers.h"
#include "dining/TableStore.h"
#include "dining/HeldBills.h"
#include "dining/DishReturnDialog.h"
#include "dining/TableMoveDialog.h"
#include "dining/TableMap.h"
#include "dining/GuestsDialog.h"
#include "dining/TableBill.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"
#include "order/Suspend.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"
#include "ui/TouchBoxes.h"

namespace {
// The clock stands still at this time. The literal business date 20261212 in the statements below
// has to agree with it, and held times are compared with it.
const QDateTime kNoon(QDate(2026, 12, 12), QTime(12, 0, 0));
const QString kUser = QStringLiteral("管理员");
}  // namespace

// Joins the table windows, the table store and the order core on one test database. Tests create
// tables with Tables(), park bills with HeldBill() and open them with OpenBill(); the windows are
// mostly filled through FormShow and their handlers called directly, without a modal loop.
class TableServiceTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // Connects the two commands this fixture needs, so that ExecOrderFunction and the order
        // core reach the real suspend and table map code. TearDown disconnects them again.
        ordercmd::ConnectCommand(ordercmd::kSuspend, [](const QString &c) { return RunSuspendCommand(c); });
        ordercmd::ConnectCommand(ordercmd::kTables, &RunTableMapCommand);
        m_oldPrinterDir = qgetenv("QUILLA_PRINTER_DIR");
        // Printouts land in the temporary folder as files named after the printer, which is how
        // Printed() finds them.
        qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
        prn.get();
        prn->CutterMode = U("不带切刀");
        Session().ReceiptPrinter = U("前台");
        Session().ReceiptPort = U("USB");
        Session().LabelPrinter.clear();
        Session().SyncMode = 0;
        Session().UserName = kUser;
        Session().UserNo = U("0001");
        Session().ServiceMode = U("中餐模式");
        Session().ShopMode = U("餐饮模式");
        Session().CurrentTableBillNo.clear();
        Exec(U("delete from bm"));
        // The hot dishes department prints on 厨房. HeldBill and the products below use this
        // department, so their kitchen slips go to that file.
        Exec(U("insert into bm (bh,bm,printer,printerqd) values ('01','热菜','厨房','不带切刀')"));
        Exec(U("delete from th"));
        Exec(U("delete from thqu"));
        qclock::SetNow(kNoon);
    }
    // Undoes what outlives a test: command handlers, environment and clock. An invalid time ends
    // the fixed clock. The base class comes last, mirroring SetUp.
    void TearDown() override {
        ordercmd::ConnectCommand(ordercmd::kSuspend, nullptr);
        ordercmd::ConnectCommand(ordercmd::kTables, nullptr);
        if (m_oldPrinterDir.isEmpty()) qunsetenv("QUILLA_PRINTER_DIR");
        else qputenv("QUILLA_PRINTER_DIR", m_oldPrinterDir);
        qclock::SetNow(QDateTime());
        CommandTest::TearDown();
    }
    // Tables "1号" .. "n号" (bh 001..), the first `inHall` in zone 大厅, the rest in 包房.
    void Tables(int n, int inHall = 0) {
        // The code is padded to three digits, so that ordering by it as text also follows the
        // number: 002 comes before 010. Each table starts free with 4 guests, the count the bill
        // tests expect.
        for (int i = 1; i <= n; ++i)
            Exec(U("insert into th (bh,th,qu,rs,zt,ddzt) values (:bh,:th,:qu,4,'',:free)"),
                 {{"bh", QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))},
                  {"th", QStringLiteral("%1号").arg(i)},
                  {"qu", i <= inHall ? U("大厅") : U("包房")},
                  {"free", U("空闲")}});
    }
    // A held bill on table `th` parked by this till: the lines are ordered,
    // sent and parked through the order core.
    struct Dish {
        const char *mc;
        double sl;
        int fs;
        double dj;
        const char *ggfs = "常规规格";
    };
    // Bills are told apart by dh2, which also begins each line's id, so it must differ between
    // bills in one test. The lines start out as sent; a test that needs unsent dishes changes them
    // afterwards.
    void HeldBill(const QString &th, const QString &dh2, const QVector<Dish> &dishes) {
        int n = 0;
        for (const Dish &d : dishes) {
            const QString sx = QStringLiteral("%1").arg(++n, 2, 10, QLatin1Char('0'));
            Line(sx, QStringLiteral("10") + sx, U(d.mc), d.dj,
                 {{"id", dh2 + sx}, {"sl", d.sl}, {"fs", d.fs}, {"ggfs", U(d.ggfs)}, {"bm", U("热菜")}, {"dw", U("份")},
                  {"zcsc", U("已送厨")}, {"th", th}, {"dh2", dh2}});
        }
        // Parking files the bill under the session's current table, which is therefore set just
        // for the call and cleared again, so the test starts with no table chosen.
        Session().CurrentTable = th;
        ASSERT_TRUE(suspend::ParkOpenOrder().Ok());
        Session().CurrentTable.clear();
    }
    // Gives the name of whoever holds the soft lock, or 空闲 when the table is free.
    QString Lock(const QString &th) { return Scalar(U("select ddzt from th where th=:th"), {{"th", th}}); }
    int GdRows(const QString &th) { return Count(U("select count(*) from gd where th=:th"), {{"th", th}}); }
    // Counts only this till's unsettled lines. Parked lines and those of another till are left
    // out.
    int Open() { return Count(U("select count(*) from cp where qr='未落单' and pcname='POS1'")); }
    // An absent file gives an empty array, so an empty result means that nothing has been printed
    // there.
    QByteArray Printed(const QString &printer) {
        QFile f(printers.filePath(printer));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens the table bill of `th` the way the map does (lock taken, bill number known).
    void OpenBill(const QString &th) {
        // The table and its bill number are in the session before FormShow runs, as the form shows
        // the session's table. The lock is forced, so no question about another holder comes up.
        Session().CurrentTable = th;
        bool found = false;
        Session().CurrentTableBillNo = tables::HeldBillNo(th, Session().BusinessDate, &found);
        ASSERT_TRUE(found);
        tables::ForceLock(th, kUser);
        zktzd->FormShow();
    }
    // The till starts again: nothing of the session is left, the lines are.
    // The map's way back is shown and its boxes answered; the texts they said.
    QStringList Restart() {
        Session().CurrentTable.clear();
        Session().CurrentTableBillNo.clear();
        ModalScript script;
        script.Answer(0);
        ShowTableMap();
        // The map may still be open when ShowTableMap returns; it is closed here so that it does
        // not stay on for the rest of the test.
        if (zkt->isVisible()) zkt->reject();
        return script.Texts();
    }
    QStringList VisibleTables() {
        QStringList out;
        // isHidden asks about the button's own state. isVisible would be false for all of them
        // here, because the map is filled by FormShow without being on the screen.
        for (QPushButton *b : zkt->btn)
            if (!b->isHidden()) out << b->text();
        return out;
    }
    QStringList VisibleZones() {
        QStringList out;
        for (QPushButton *b : zkt->btnqu)
            if (!b->isHidden()) out << b->text();
        return out;
    }

    QTemporaryDir printers;

private:
    QByteArray m_oldPrinterDir;
};

// ---------------------------------------------------------------- map

TEST_F(TableServiceTest, MapPagesZonesAndColours) {
    // One table more than a page of 45 holds, with the first ten in the hall.
    Tables(46, 10);
    for (int i = 1; i <= 9; ++i)
        Exec(U("insert into thqu (id,qu) values (:id,:qu)"), {{"id", QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'))},
                                                            {"qu", QStringLiteral("区%1").arg(i)}});
    // The first of the nine zones takes the name the tables carry, so that choosing it finds the
    // ten hall tables.
    Exec(U("update thqu set qu='大厅' where id='01'"));
    // Table 2 has a bill of today and table 3 one of yesterday; only the first may colour its
    // button.
    Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values ('2号',:g,'20261212','POS2','D2')"), {{"g", kNoon}});
    Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values ('3号',:g,'20261211','POS2','D3')"), {{"g", kNoon.addDays(-1)}});
    Exec(U("update th set ddzt='李四' where th='4号'"));  // the lock is not shown

    zkt->FormShow();
    const QStringList page1 = VisibleTables();
    ASSERT_EQ(page1.size(), 45);
    EXPECT_EQ(page1.first(), U("1号"));
    EXPECT_EQ(page1.last(), U("45号"));
    // Indexes start at 0, so button 1 is table 2号.
    const auto occupied = [](int i) { return zkt->btn[i]->property("occupied").toBool(); };
    EXPECT_TRUE(occupied(1)) << "held bill of the business date";
    EXPECT_TRUE(zkt->btn[1]->styleSheet().contains(U("rgb(8,156,239)")));
    EXPECT_FALSE(occupied(2)) << "a held bill of an earlier date";
    EXPECT_TRUE(zkt->btn[2]->styleSheet().contains(U("rgb(192,192,192)")));
    EXPECT_FALSE(occupied(3));

    // next page, then the ends of the pager change nothing
    const struct {
        QPushButton *button;
        QStringList tables;
        const char *page;
    } steps[] = {{zkt->btnthxy, {U("46号")}, "2"}, {zkt->btnthxy, {U("46号")}, "2"},
                 {zkt->btnthsy, page1, "1"},      {zkt->btnthsy, page1, "1"}};
    for (const auto &s : steps) {
        s.button->click();
        EXPECT_EQ(VisibleTables(), s.tables) << s.button->text().toStdString();
        EXPECT_EQ(zkt->lthym->text(), U(s.page));
    }

    // a zone page shows only that zone's tables
    ASSERT_EQ(VisibleZones().first(), U("大厅"));
    zkt->btnqu[0]->click();
    EXPECT_EQ(VisibleTables().size(), 10);
    EXPECT_EQ(zkt->lqu->text(), U("大厅"));
    zkt->btnquqb->click();
    EXPECT_EQ(VisibleTables().size(), 45);

    // nine zones: two zone pages, "翻页" wraps
    EXPECT_EQ(VisibleZones().size(), 8);
    zkt->btnqufy->click();
    EXPECT_EQ(VisibleZones(), QStringList{U("区9")});
    zkt->btnqufy->click();
    EXPECT_EQ(VisibleZones().size(), 8);
    EXPECT_EQ(zkt->lqhym->text(), U("1"));
}

TEST_F(TableServiceTest, PagerRule) {
    EXPECT_EQ(tables::PageCount(0, 45), 0);
    EXPECT_EQ(tables::PageCount(45, 45), 1);
    EXPECT_EQ(tables::PageCount(46, 45), 2);
    // Mode 0 goes to the first page, 1 back and 2 forward, both stopping at the ends, 3 stays, and
    // 4 goes forward but wraps: from page 4 of 4 it returns to 1.
    const struct {
        int mode, current, pages, expected;
    } cases[] = {{0, 3, 4, 1}, {1, 1, 4, 1}, {1, 3, 4, 2}, {2, 4, 4, 4}, {2, 2, 4, 3},
                 {3, 2, 4, 2}, {4, 2, 4, 3}, {4, 4, 4, 1}, {4, 1, 1, 1}, {2, 1, 0, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(tables::NextPage(c.mode, c.current, c.pages), c.expected) << c.mode << " " << c.current << " " << c.pages;
}

// Every event of the soft lock on the map, with the answer to the question.
TEST_F(TableServiceTest, ChoosingATableTakesTheLockOrAsks) {
    Tables(2);
    // Null, the empty string and 空闲 all count as free. Any other holder brings up the question,
    // even the user's own name, and only agreeing to it hands the lock over and opens the dialog.
    const struct {
        const char *before;  // nullptr: NULL
        bool asked;
        int answer;          // to the question
        const char *after;
        bool openDialog;     // the open-table dialog was shown
    } cases[] = {
        {"空闲", false, 0, "管理员", true},
        {"", false, 0, "管理员", true},
        {nullptr, false, 0, "管理员", true},
        {"李四", true, IDNO, "李四", false},
        {"李四", true, IDOK, "管理员", true},
        {"管理员", true, IDOK, "管理员", true},  // the user's own stale lock asks too
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before ? c.before : "null");
        // The guest count is zeroed too, so that the 4 read further down must come from this
        // round's dialog.
        Exec(U("update th set ddzt=:d, rs=0 where th='1号'"), {{"d", c.before ? QVariant(U(c.before)) : QVariant()}});
        Session().CurrentTable.clear();
        ModalScript script;
        // The question comes before the open-table dialog, so its answer is queued first.
        if (c.asked) script.Answer(c.answer);
        bool opened = false;
        if (c.openDialog)
            script.Then([&](QDialog *d) {
                auto *w = qobject_cast<Tzkts *>(d);
                opened = w != nullptr;
                if (!w) return 0;
                EXPECT_EQ(w->tableTitle->text(), U("开台 台号：1号"));
                EXPECT_EQ(w->prompt->text(), U("请输入开台人数："));
                EXPECT_EQ(w->confirmButton->text(), U("开台并点菜"));
                w->Keys.value(U("BNum4"))->click();
                w->confirmButton->click();
                return 1;
            });
        // The window object is shared by the rounds. Without this a declined question could seem
        // to close the map with the previous round's result.
        zkt->setResult(0);
        // The map is not loaded here, so the button is given its table by hand.
        zkt->btn[0]->setText(U("1号"));
        zkt->tableClicked(zkt->btn[0]);
        EXPECT_EQ(Lock(U("1号")), U(c.after));
        EXPECT_EQ(opened, c.openDialog);
        EXPECT_EQ(Session().CurrentTable, U("1号")) << "kept also when the question was declined";
        EXPECT_EQ(zkt->result(), c.openDialog ? 1 : 0) << "the map closes only with a table";
        EXPECT_EQ(!Messages(script).isEmpty() && Messages(script).first().startsWith(U("台号1号由")), c.asked);
        if (c.openDialog) {
            EXPECT_EQ(Scalar(U("select rs from th where th='1号'")), U("4"));
        }
        // Declining leaves the lock with 李四, yet the table stays the current one and the checkout
        // button already reads 送厨.
        if (c.answer == IDNO) {
            EXPECT_EQ(Messages(script).first(),
                      U("台号1号由李四正在操作!\r\n为避免操作冲突，请勿同时操作同一台号！\r\n"
                        "但如果您确认现在无人正在操作台号1号\r\n请点击<继续操作该台>按钮继续操作，否则点击放弃按钮。"));
            EXPECT_EQ(qt->checkoutButton->text(), U("送厨"));
        }
    }
}

TEST_F(TableServiceTest, OpenTableDialogRules) {
    Tables(1);
    Session().CurrentTable = U("1号");
    tables::ForceLock(U("1号"), kUser);
    zkts->FormShow();
    // digits only, two at most; "00" types two zeros
    Type(zkts->guestsEdit, U("a7x"));
    EXPECT_EQ(zkts->guestsEdit->text(), U("7"));
    // Backspace removes the 7, then one press of the double-zero key fills both places.
    zkts->Keys.value(U("BNumt"))->click();
    zkts->Keys.value(U("BNumd"))->click();
    EXPECT_EQ(zkts->guestsEdit->text(), U("00"));
    {
        ModalScript script;
        zkts->guestsEdit->clear();
        zkts->confirmClicked();
        EXPECT_EQ(Messages(script), QStringList{U("请先输入餐台人数。")});
        Session().CurrentTable.clear();
        // The guest field is still empty, but now the missing table is reported: that test comes
        // before the one for the count.
        zkts->confirmClicked();
        EXPECT_EQ(script.Texts().last(), U("没有台号，请重新选择。"));
        Session().CurrentTable = U("1号");
    }
    // a count of zero is accepted; the lock stays
    Type(zkts->guestsEdit, U("0"));
    zkts->confirmClicked();
    EXPECT_EQ(Scalar(U("select rs from th where th='1号'")), U("0"));
    EXPECT_EQ(Lock(U("1号")), kUser);
    // the close image frees the table and clears the table
    Session().CurrentTableBillNo = U("D9");
    zkts->closeClicked();
    EXPECT_EQ(Lock(U("1号")), U("空闲"));
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    EXPECT_TRUE(Session().CurrentTableBillNo.isEmpty());
}

TEST_F(TableServiceTest, TwoTillsChooseOneFreeTable) {
    Tables(1);
    // The second connection stands for another till. Its lock is taken first, so the attempt
    // through the default connection has to report the holder and leave the row alone.
    TADOConnection *other = SecondConnection();
    const tables::LockResult first = tables::TakeLock(U("1号"), U("李四"), other);
    const tables::LockResult second = tables::TakeLock(U("1号"), kUser);
    EXPECT_TRUE(first.taken);
    EXPECT_FALSE(second.taken);
    EXPECT_EQ(second.holder, U("李四"));
    EXPECT_EQ(Lock(U("1号")), U("李四")) << "the second till did not overwrite it";
    // no th row: taken without a question
    EXPECT_TRUE(tables::TakeLock(U("外卖1"), kUser).taken);
}

// ---------------------------------------------------------------- table bill

TEST_F(TableServiceTest, TableBillShowsTheHeldBill) {
    Tables(3);
    HeldBill(U("2号"), U("D100"), {{"宫保鸡丁", 2, 2, 28}, {"清蒸鲈鱼", 1.5, 1, 60, "称重"}});
    // A member number on the held bill is what turns the member field to 会员.
    Exec(U("update gd set hyk='8001'"));
    OpenBill(U("2号"));
    EXPECT_EQ(zktzd->title->text(), U("餐台：2号 的账单详情"));
    // 2 x 28 + 1.5 x 60 = 56 + 90 = 146.
    EXPECT_EQ(zktzd->total->text(), U("总价格：146元"));
    EXPECT_EQ(zktzd->tableName->text(), U("餐台：2号"));
    EXPECT_EQ(zktzd->guests->text(), U("人数：4人"));
    // Quantities add up to 2 + 1.5 = 3.5, while the portions are 2 + 1 = 3, because the weighed
    // fish counts as one. With both figures equal, the text names the portions alone, as the last
    // expectation of this test shows.
    EXPECT_EQ(zktzd->quantity->text(), U("点餐数量：3.5 (3份)"));
    EXPECT_EQ(zktzd->memberState->text(), U("会员"));
    QAbstractItemModel *m = zktzd->lineGrid->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->headerData(7, Qt::Horizontal).toString(), U("退餐"));
    EXPECT_EQ(m->index(1, 1).data().toString(), U("清蒸鲈鱼"));
    EXPECT_EQ(zktzd->currentLineSx->text().trimmed(), U("01"));
    EXPECT_EQ(Session().CurrentTableBillNo, U("D100"));
    EXPECT_EQ(tables::QuantityText(U("3"), U("3")), U("点餐数量：3份"));
}

// The "退餐" column reads "退菜" on a red button, also in a program folder
// whose img/jxc1.bmp is the stock hub's "退货" picture (orange).
TEST_F(TableServiceTest, TheReturnColumnReadsReturnDish) {
    Tables(3);
    HeldBill(U("2号"), U("D100"), {{"宫保鸡丁", 2, 2, 28}});
    QTemporaryDir program;
    const QByteArray oldDir = qgetenv("QUILLA_PROGRAM_DIR");
    qputenv("QUILLA_PROGRAM_DIR", program.path().toUtf8());
    QDir(program.path()).mkpath(U("img"));
    // The folder is given the orange picture on purpose: the test is about the column not using it
    // even when it is there.
    ASSERT_TRUE(QFile::copy(U(QT_TESTCASE_SOURCEDIR) + U("/assets/img/jxc1.bmp"), program.filePath(U("img/jxc1.bmp"))));
    OpenBill(U("2号"));
    // The grid must really be shown and its events handled before the cell has a position and
    // something painted in it.
    zktzd->show();
    QApplication::processEvents();
    QTableView *grid = zktzd->lineGrid;
    const QRect cell = grid->visualRect(grid->model()->index(0, 7));
    const QImage img = grid->viewport()->grab(cell).toImage();
    zktzd->hide();
    qputenv("QUILLA_PROGRAM_DIR", oldDir);
    int orange = 0, red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Each pixel is compared with a tolerance of about 12 per colour channel, which allows
            // for small differences in rendering. The red sought is 224, 79, 58.
            if (qAbs(c.red() - 251) < 12 && qAbs(c.green() - 140) < 12 && c.blue() < 20) ++orange;
            if (qAbs(c.red() - 0xe0) < 12 && qAbs(c.green() - 0x4f) < 12 && qAbs(c.blue() - 0x3a) < 12) ++red;
        }
    EXPECT_EQ(orange, 0) << "the stock return picture";
    // More than a quarter of the cell has to be red, so a few stray pixels or a thin border would
    // not be enough.
    EXPECT_GT(red, cell.width() * cell.height() / 4) << "the return button";
}

TEST_F(TableServiceTest, CheckoutCancelledReparksAndPaidFreesTheTable) {
    Tables(2);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    OpenBill(U("1号"));
    const QString before = zktzd->HeldTime;
    // Ten minutes pass, so that parking the bill again gives it a different held time: 12:10 in
    // place of 12:00.
    qclock::SetNow(kNoon.addSecs(600));
    {
        ModalScript script;
        // Returning 0 stands for a checkout window closed without payment. The bill had been
        // resumed for it and must go back under the table, with lock and table kept.
        script.Then([](QDialog *) { return 0; });  // checkout closed without payment
        zktzd->checkoutClicked();
    }
    EXPECT_EQ(GdRows(U("1号")), 1);
    EXPECT_EQ(Open(), 0);
    EXPECT_NE(zktzd->HeldTime, before) << "parked again with a new held time";
    EXPECT_EQ(Scalar(U("select gqsj::text from gd")), U("2026-12-12 12:10:00"));
    EXPECT_EQ(Lock(U("1号")), kUser);
    EXPECT_EQ(Session().CurrentTable, U("1号"));
    EXPECT_EQ(zktzd->lineGrid->model()->rowCount(), 1);

    {
        ModalScript script;
        // Plays the part of a successful checkout: the lines are settled, the table is cleared and
        // the window returns 1. The bill window has to free the table's lock itself, although the
        // session no longer names the table.
        script.Then([this](QDialog *) {  // paid: checkout settles the lines and clears the table
            Exec(U("update cp set qr='已落单' where qr='未落单'"));
            Session().CurrentTable.clear();
            return 1;
        });
        zktzd->checkoutClicked();
    }
    EXPECT_EQ(GdRows(U("1号")), 0);
    EXPECT_EQ(Lock(U("1号")), U("空闲"));
    EXPECT_TRUE(Session().CurrentTableBillNo.isEmpty());
    // Loaded again, since the map reads which tables are occupied when it is filled.
    zkt->FormShow();
    EXPECT_FALSE(zkt->btn[0]->property("occupied").toBool());
}

TEST_F(TableServiceTest, BillTakenByAnotherTillIsReported) {
    Tables(1);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    OpenBill(U("1号"));
    // the other till resumes the bill first
    TADOConnection *other = SecondConnection();
    TADOQuery q(other);
    // These statements repeat what resuming on POS2 does: the held record disappears and the lines
    // become that till's open order. The bill window still shows what it read before.
    q.SetSQL(U("delete from gd"));
    q.ExecSQL();
    q.SetSQL(U("update cp set qr='未落单', pcname='POS2' where qr='挂起'"));
    q.ExecSQL();

    ModalScript script;
    zktzd->checkoutClicked();
    EXPECT_EQ(Messages(script), QStringList{U("该账单已被其他收银机解挂。")});
    EXPECT_FALSE(script.Captions().contains(U("结账"))) << "no checkout";
    // Open() looks at POS1 only, so this says that none of the lines came over to this till.
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(zktzd->lineGrid->model()->rowCount(), 0) << "shown again";
}

TEST_F(TableServiceTest, PrintButtonsAndAddingDishes) {
    Tables(1);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    OpenBill(U("1号"));
    // the table slip: everything, parked again, lock kept
    zktzd->orderSlipClicked();
    // The print file is in GBK, so the title is searched for as GBK bytes.
    EXPECT_TRUE(Printed(U("前台")).contains(QByteArray("\xb2\xcd\xd7\xc0\xb5\xe3\xb2\xcb\xb5\xa5")));  // 餐桌点菜单 (GBK)
    EXPECT_EQ(GdRows(U("1号")), 1);
    EXPECT_EQ(Lock(U("1号")), kUser);
    EXPECT_TRUE(zktzd->orderSlipButton->isEnabled());

    // the pre-bill: parked again, lock freed, table cleared
    QFile::remove(printers.filePath(U("前台")));
    zktzd->preBillClicked();
    EXPECT_FALSE(Printed(U("前台")).isEmpty());
    EXPECT_EQ(GdRows(U("1号")), 1);
    EXPECT_EQ(Lock(U("1号")), U("空闲"));
    EXPECT_TRUE(Session().CurrentTable.isEmpty());

    // more dishes: the bill becomes this till's open order, the table stays
    OpenBill(U("1号"));
    // Cleared first, so that the 1 below can only come from this click.
    zktzd->setResult(0);
    zktzd->addDishesClicked();
    EXPECT_EQ(zktzd->result(), 1);
    // The held record is gone and its line is an open one. Only one of the two forms exists at a
    // time.
    EXPECT_EQ(GdRows(U("1号")), 0);
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(Session().CurrentTable, U("1号"));
    EXPECT_EQ(Lock(U("1号")), kUser);
}

TEST_F(TableServiceTest, ChangingGuestsKeepsTheBillNumber) {
    Tables(1);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    OpenBill(U("1号"));
    {
        ModalScript script;
        script.Then([](QDialog *d) {
            auto *w = qobject_cast<Tzkts *>(d);
            // The same window as for opening a table, here with other captions.
            EXPECT_EQ(w->confirmButton->text(), U("改人数"));
            EXPECT_EQ(w->prompt->text(), U("请输入修改人数："));
            Type(w->guestsEdit, U("6"));
            w->confirmButton->click();
            return 1;
        });
        zktzd->guestsClicked();
    }
    EXPECT_EQ(zktzd->guests->text(), U("人数：6人"));
    {
        ModalScript script;
        script.Then([](QDialog *d) {
            // When a table is being opened, this button frees it and clears the bill number. While
            // guests are being changed it must leave both alone, because the bill window behind it
            // is still in use.
            qobject_cast<Tzkts *>(d)->closeButton->click();
            return 0;
        });
        zktzd->guestsClicked();
    }
    EXPECT_EQ(Session().CurrentTable, U("1号"));
    EXPECT_EQ(Session().CurrentTableBillNo, U("D100")) << "a return still knows its bill";
    EXPECT_EQ(zktzd->guests->text(), U("人数：6人"));
}

TEST_F(TableServiceTest, ButtonsNeedTheTable) {
    Tables(1);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    OpenBill(U("1号"));
    Session().CurrentTable.clear();
    ModalScript script;
    // Without a current table the handler stops before it resumes anything, so the bill stays
    // parked.
    zktzd->returnDishClicked();
    EXPECT_EQ(Messages(script), QStringList{U("发生错误！台号丢失，请重新选择台号。")});
    EXPECT_EQ(GdRows(U("1号")), 1);
}

// ---------------------------------------------------------------- returns

TEST_F(TableServiceTest, ReturnRowsAndTheLineChange) {
    Tables(1);
    // The value returned follows the quantity: 2 of 3 portions at 12 give 24 and leave 1. The
    // weighed fish is one portion, so returning it takes the whole 1.5 at 60, which is 90, and the
    // line is gone.
    const struct {
        const char *name;
        Dish dish;
        int count;
        double tcsl;
        int tcfs;
        double tce;
        const char *left;  // portions left, or "" when the line is gone
    } cases[] = {
        {"two of three", {"宫保鸡丁", 3, 3, 12}, 2, 2, 2, 24, "1"},
        {"all three", {"宫保鸡丁", 3, 3, 12}, 3, 3, 3, 36, ""},
        {"weighed", {"清蒸鲈鱼", 1.5, 1, 60, "称重"}, 1, 1.5, 1, 90, ""},
    };
    int bill = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dh2 = QStringLiteral("D%1").arg(++bill);
        Exec(U("delete from cp"));
        Exec(U("delete from gd"));
        // The rice keeps the bill from running empty when the first dish is returned in full, and
        // it is the line returned after the loop.
        HeldBill(U("1号"), dh2, {c.dish, {"米饭", 1, 1, 2}});
        // ReturnDishes works on open lines, so the parked bill is resumed first, found by its held
        // time and till.
        ASSERT_TRUE(suspend::ResumeHeldBill(kNoon, U("POS1")).resumed);
        const tables::ReturnResult r = tables::ReturnDishes({U("01"), c.count, U("上菜慢"), dh2, U("1号")});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.cs, 1);
        EXPECT_EQ(Scalar(U("select concat_ws('|',xz,id,cs,tcsl,tcfs,tce::float8,th,yy,dh2,tcr,dh) from tc where dh2=:d"), {{"d", dh2}}),
                  U("结账前退单|") + dh2 + U("01/1|1|") + QString::number(c.tcsl) + U("|") + QString::number(c.tcfs) + U("|") +
                      QString::number(c.tce) + U("|1号|上菜慢|") + dh2 + U("|管理员|"));
        EXPECT_EQ(Scalar(U("select fs from cp where sx='01' and qr='未落单'")), U(c.left));
        EXPECT_EQ(Open(), c.left[0] ? 2 : 1);
    }
    // the next return of the same bill, of another line, is number 2
    const tables::ReturnResult next = tables::ReturnDishes({U("02"), 1, QString(), U("D3"), U("1号")});
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(next.cs, 2);
    EXPECT_EQ(Scalar(U("select id from tc where cs=2")), U("D302/2"));
    EXPECT_EQ(tables::NextReturnNumber(U("D3")), 3);
    EXPECT_EQ(tables::NextReturnNumber(U("D9")), 1);
}

TEST_F(TableServiceTest, AFailingLineChangeLeavesNoReturnLogged) {
    Tables(1);
    // The trigger makes the database itself refuse a change or deletion of this dish. Inserting is
    // still allowed, so the line can be set up.
    Exec(U("create function no_change() returns trigger language plpgsql as $$ begin raise exception 'cp locked'; end $$"));
    Exec(U("create trigger no_change before update or delete on cp for each row when (old.mc='宫保鸡丁') "
           "execute function no_change()"));
    // Returning one of three changes the line and returning all three deletes it, so both ways of
    // writing are made to fail.
    for (int count : {1, 3}) {  // "减一" and "删除"
        SCOPED_TRACE(count);
        // The trigger would also stop the clean-up between rounds, so it is switched off for that.
        Exec(U("alter table cp disable trigger no_change"));
        Exec(U("delete from cp"));
        Exec(U("delete from gd"));
        Exec(U("alter table cp enable trigger no_change"));
        Line(U("01"), U("1001"), U("宫保鸡丁"), 12, {{"sl", 3}, {"fs", 3}, {"dh2", U("D1")}});
        const tables::ReturnResult r = tables::ReturnDishes({U("01"), count, QString(), U("D1"), U("1号")});
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        // The log row and the line change stand or fall together: a failed change leaves neither a
        // logged return nor fewer portions.
        EXPECT_EQ(Count(U("select count(*) from tc")), 0);
        EXPECT_EQ(Scalar(U("select fs from cp where sx='01'")), U("3"));
    }
    EXPECT_EQ(tables::ReturnErrorText(U("x")), U("写入退单表时发生错误！请重新操作...\r\n错误原因:<x>"));
}

TEST_F(TableServiceTest, ReturnDialogPrintsAndTheLastPortionFreesTheTable) {
    Tables(1);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 2, 2, 28}});
    OpenBill(U("1号"));
    ModalScript script;
    script.Then([](QDialog *d) {  // first return: one of two
        auto *w = qobject_cast<Tzctc *>(d);
        EXPECT_EQ(w->productName->text(), U("宫保鸡丁"));
        EXPECT_EQ(w->portionsLine->text(), U("退            份，共2份"));
        {
            // the portion list lies in the gap: the line reads "退 [2] 份，共2份"
            w->show();
            QApplication::processEvents();
            const QFontMetrics fm(w->portionsLine->font());
            // The gap runs from the end of 退 to the start of 份, measured in the label's own font.
            // The list must lie between the two and be at most 8 pixels narrower than its
            // preferred width.
            const int left = w->portionsLine->x() + fm.horizontalAdvance(U("退"));
            const int right = w->portionsLine->x() + fm.horizontalAdvance(U("退            "));
            EXPECT_GE(w->portionsChoice->x(), left) << "\"退\" stays readable";
            EXPECT_LE(w->portionsChoice->geometry().right(), right) << "\"份\" stays readable";
            EXPECT_GE(w->portionsChoice->width(), w->portionsChoice->sizeHint().width() - 8) << "the number fits";
        }
        EXPECT_EQ(w->portionsChoice->count(), 2);
        EXPECT_EQ(w->portionsChoice->currentText(), U("2")) << "the whole line by default";
        // The list starts at 1, so index 0 is a single portion; the default was all of them.
        w->portionsChoice->setCurrentIndex(0);
        w->dishFaultButton->click();
        EXPECT_EQ(w->reasonEdit->text(), U("菜品有问题"));
        w->returnButton->click();
        return 1;
    });
    script.Answer(0);  // success message
    zktzd->returnDishClicked();
    EXPECT_TRUE(Messages(script).contains(U("退菜操作成功！\r\n请把打印出来的退菜单签名后交财务核对。")));
    EXPECT_FALSE(Printed(U("厨房")).isEmpty()) << "return slip";
    EXPECT_FALSE(Printed(U("前台")).isEmpty()) << "return receipt";
    // The bill was resumed for the return and then parked again with the remaining portion, which
    // is why a second return can follow straight away.
    EXPECT_EQ(GdRows(U("1号")), 1) << "parked again";
    EXPECT_EQ(Lock(U("1号")), kUser);

    ModalScript last;
    last.Then([](QDialog *d) {  // the last portion
        // Only one portion is left, and it is preselected, so the button alone is enough. This
        // empties the bill, and the table is released instead of being parked again.
        qobject_cast<Tzctc *>(d)->returnButton->click();
        return 1;
    });
    zktzd->returnDishClicked();
    EXPECT_EQ(Messages(last).last(), U("该台账单的所有商品已经退完，该台恢复空闲状态。\r\n请重新点餐。"));
    EXPECT_EQ(GdRows(U("1号")), 0);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(Lock(U("1号")), U("空闲"));
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    // One log row for each of the two returns, though the bill itself no longer exists.
    EXPECT_EQ(Count(U("select count(*) from tc where dh2='D100'")), 2);
}

// ---------------------------------------------------------------- moves

TEST_F(TableServiceTest, MovingABill) {
    Tables(3);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    // a held bill without a table does not empty the list
    Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values (null,:g,'20261212','POS2','')"), {{"g", kNoon.addSecs(-9)}});
    OpenBill(U("1号"));
    EXPECT_EQ(tables::FreeTables(U("1号"), U("20261212")), (QStringList{U("2号"), U("3号")}));

    // a table occupied after the list was read
    ModalScript script;
    script.Then([this](QDialog *d) {
        auto *w = qobject_cast<Tzczt *>(d);
        EXPECT_EQ(w->fromTable->text(), U("从台号：1号"));
        // Another till takes 2号 while the dialog is open. The dialog's list was read before, so it
        // still offers the table, and only the move itself can find out.
        Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values ('2号',:g,'20261212','POS2','D200')"), {{"g", kNoon.addSecs(-5)}});
        w->moveButton->click();
        EXPECT_TRUE(w->isVisible());
        // The list still holds 2号 and 3号, so index 1 is 3号. The refusal left the dialog open, and
        // the choice can be made without starting over.
        w->freeTables->setCurrentIndex(1);
        w->moveButton->click();
        return 1;
    });
    script.Answer(0);
    zktzd->moveClicked();
    EXPECT_EQ(Messages(script),
              (QStringList{U("发生错误！您要转入的台号2号不是空闲状态，不能转入。请重新选择需要转入的台号。"), U("已成功转到新台号：3号")}));
    EXPECT_EQ(Session().CurrentTable, U("3号"));
    EXPECT_EQ(zktzd->tableName->text(), U("餐台：3号"));
    EXPECT_EQ(GdRows(U("1号")), 0);
    EXPECT_EQ(GdRows(U("3号")), 1);
    EXPECT_EQ(Lock(U("1号")), U("空闲"));
    EXPECT_EQ(Lock(U("3号")), kUser);
    EXPECT_EQ(Lock(U("2号")), U("空闲")) << "the refused target keeps its lock";
    zkt->FormShow();
    EXPECT_EQ((QList<bool>{zkt->btn[0]->property("occupied").toBool(), zkt->btn[2]->property("occupied").toBool()}),
              (QList<bool>{false, true}));

    // every table taken: nothing to choose
    Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values ('1号',:g,'20261212','POS2','D300')"), {{"g", kNoon.addSecs(-3)}});
    ModalScript none;
    none.Then([](QDialog *d) {
        auto *w = qobject_cast<Tzczt *>(d);
        EXPECT_EQ(w->freeTables->count(), 0);
        w->moveButton->click();
        return 0;
    });
    zktzd->moveClicked();
    // With nothing in the list, the button reports the missing choice and the bill stays where it
    // is.
    EXPECT_EQ(Messages(none), QStringList{U("台号不能为空。")});
    EXPECT_EQ(Session().CurrentTable, U("3号"));
}

TEST_F(TableServiceTest, GuestsMoveWithTheBill) {
    Tables(3);
    // Only the first table has guests, so the count can be seen to move: 4 goes to 3号 and 1号 drops
    // to 0.
    Exec(U("update th set rs=case when th='1号' then 4 else 0 end"));
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    OpenBill(U("1号"));
    EXPECT_EQ(zktzd->guests->text(), U("人数：4人"));
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<Tzczt *>(d);
        w->freeTables->setCurrentIndex(1);  // 3号
        w->moveButton->click();
        return 1;
    });
    script.Answer(0);
    zktzd->moveClicked();
    ASSERT_EQ(Session().CurrentTable, U("3号"));
    EXPECT_EQ(zktzd->guests->text(), U("人数：4人"));
    EXPECT_EQ(Scalar(U("select string_agg(th||':'||rs, ',' order by bh) from th")), U("1号:0,2号:0,3号:4"));
}

// The till stopped while table 2号 was ordering (its dish not sent). Started
// again, the map does not let the dish be joined to the next table opened:
// the till goes back to 2号 and says why.
TEST_F(TableServiceTest, AnOrderCutShortByAStopStaysWithItsTable) {
    Tables(3);
    Product(QStringLiteral("100001"), U("宫保鸡丁"), 28, {{"bm", U("热菜")}});
    Session().CurrentTable = U("2号");
    tables::ForceLock(U("2号"), kUser);
    // The dish is added but not sent or parked, so the only trace of the order after a restart is
    // its open line and the table named on it.
    AddCpItem(U("宫保鸡丁"));
    ASSERT_EQ(Open(), 1);
    const QStringList said = Restart();
    EXPECT_EQ(Session().CurrentTable, U("2号"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(U("餐台2号的点菜还没有完成"))) << said[0].toStdString();
    EXPECT_EQ(MsgBox1->titleLabel->text(), U("·上次没有正常退出")) << "the box is titled as what happened";
    EXPECT_EQ(Lock(U("2号")), kUser);

    // lines that name no table leave the map as it was
    Session().CurrentTable.clear();
    // Without a table on the lines there is nowhere to go back to, so the map opens as usual and
    // does not mention an unfinished order.
    Exec(U("update cp set th=''"));
    ModalScript map;
    map.Then([](QDialog *) { return 0; });
    ShowTableMap();
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    EXPECT_FALSE(map.Texts().join('|').contains(U("点菜还没有完成")));
}

// A table where another till is ordering (its dishes not sent yet) holds
// an order as much as one with a held bill: it is not offered, and a move to
// it is refused. A bill moved takes its lines along, so a till that stops
// while adding dishes to it comes back to the table the guests sit at.
TEST_F(TableServiceTest, AMoveGoesOnlyToATableWithoutAnOrderAndTakesItsLines) {
    Tables(3);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}, {"酸辣汤", 1, 1, 22}});
    // An open line on POS2 that names 2号. There is no held record for it, so the table can only be
    // recognised as taken by looking at the order lines.
    Line(U("01"), U("1001"), U("扬州炒饭"), 18, {{"id", U("POS2-01")}, {"pcname", U("POS2")}, {"th", U("2号")}});
    EXPECT_EQ(tables::FreeTables(U("1号"), U("20261212")), QStringList{U("3号")});
    // A refused move changes nothing: the bill stays on 1号 and the target's lock is not taken.
    EXPECT_EQ(tables::MoveBill(U("1号"), U("2号"), kUser, U("20261212")).kind, tables::MoveResult::Occupied);
    EXPECT_EQ(GdRows(U("1号")), 1);
    EXPECT_EQ(Lock(U("2号")), U("空闲"));

    ASSERT_EQ(tables::MoveBill(U("1号"), U("3号"), kUser, U("20261212")).kind, tables::MoveResult::Moved);
    // The table name is stored on the lines as well as on the held record, and both have to
    // change. The last line belongs to the other till and keeps its own table.
    EXPECT_EQ(Scalar(U("select string_agg(trim(mc)||'@'||trim(th), ',' order by pcname, sx) from cp")),
              U("宫保鸡丁@3号,酸辣汤@3号,扬州炒饭@2号"));

    // 加菜 on 3号, then the till stops: started again it goes back to 3号
    OpenBill(U("3号"));
    zktzd->addDishesClicked();
    ASSERT_EQ(Open(), 2);
    Restart();
    // The restart reads the table from the open lines. Had the move left 1号 on them, the till
    // would return to the wrong table.
    EXPECT_EQ(Session().CurrentTable, U("3号"));
}

// Two orders that ended on one table all the same (two tills that took it at
// once): the bill shows the first and says there is another; 转台 moves the
// bill shown, and the other is then the table's bill.
TEST_F(TableServiceTest, ASecondBillOnATableIsInSightAndMovedApart) {
    Tables(3);
    HeldBill(U("1号"), U("D100"), {{"宫保鸡丁", 1, 1, 28}});
    HeldBill(U("1号"), U("D200"), {{"扬州炒饭", 1, 1, 18}});
    ASSERT_EQ(GdRows(U("1号")), 2);
    OpenBill(U("1号"));
    EXPECT_EQ(zktzd->title->text(), U("餐台：1号 的账单详情（该台另有1张账单，转台后可见）"));
    ASSERT_EQ(zktzd->lineGrid->model()->rowCount(), 1);
    EXPECT_EQ(zktzd->lineGrid->model()->index(0, 1).data().toString(), U("宫保鸡丁"));

    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<Tzczt *>(d);
        // Looked up by name, so the test does not depend on where the table stands in the list.
        w->freeTables->setCurrentIndex(w->freeTables->findText(U("3号")));
        w->moveButton->click();
        return 1;
    });
    script.Answer(0);
    zktzd->moveClicked();
    EXPECT_EQ(Session().CurrentTable, U("3号"));
    EXPECT_EQ(zktzd->title->text(), U("餐台：3号 的账单详情"));
    // Only the bill on show moves, with its own line. The other one keeps both its record and its
    // line on 1号, so what is moved goes by bill and not by table.
    EXPECT_EQ(Scalar(U("select string_agg(trim(th)||':'||dh2, ',' order by th) from gd")), U("1号:D200,3号:D100"));
    EXPECT_EQ(Scalar(U("select string_agg(trim(mc)||'@'||trim(th), ',' order by mc) from cp")),
              U("宫保鸡丁@3号,扬州炒饭@1号"));

    OpenBill(U("1号"));
    // With one bill left the title loses its note, and the second order is the one now shown.
    EXPECT_EQ(zktzd->title->text(), U("餐台：1号 的账单详情"));
    ASSERT_EQ(zktzd->lineGrid->model()->rowCount(), 1);
    EXPECT_EQ(zktzd->lineGrid->model()->index(0, 1).data().toString(), U("扬州炒饭"));
}

TEST_F(TableServiceTest, TwoBillsMovedToOneTable) {
    Tables(3);
    Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values ('1号',:g,'20261212','POS1','D1'),('2号',:g,'20261212','POS2','D2')"),
         {{"g", kNoon}});
    // The other till's move is completed first over its own connection. The second move must then
    // see 3号 as occupied, leave its bill on 1号 and not replace 李四 in the lock.
    const tables::MoveResult first = tables::MoveBill(U("2号"), U("3号"), U("李四"), U("20261212"), SecondConnection());
    const tables::MoveResult second = tables::MoveBill(U("1号"), U("3号"), kUser, U("20261212"));
    EXPECT_EQ(first.kind, tables::MoveResult::Moved);
    EXPECT_EQ(second.kind, tables::MoveResult::Occupied);
    EXPECT_EQ(Scalar(U("select string_agg(th||dh2, ',' order by dh2) from gd")), U("1号D1,3号D2"));
    EXPECT_EQ(Lock(U("3号")), U("李四"));
}

// ---------------------------------------------------------------- command

TEST_F(TableServiceTest, TableMapCommand) {
    Tables(2);
    Session().CurrentTable = U("1号");
    tables::ForceLock(U("1号"), kUser);
    Line(U("01"), U("1001"), U("宫保鸡丁"), 28, {{"dh2", U("D1")}, {"th", U("1号")}, {"bm", U("热菜")}});
    {
        ModalScript script;
        EXPECT_FALSE(ExecOrderFunction(U("餐台")));
        EXPECT_EQ(Messages(script), QStringList{U("您点了出品，但还未送厨！\r\n请先送厨或删除后才能返回选择房台。")});
    }
    // Marking the line as sent removes the reason for the refusal above.
    Exec(U("update cp set zcsc='已送厨'"));
    {
        ModalScript script;
        EXPECT_FALSE(ExecOrderFunction(U("房台")));
        EXPECT_EQ(GdRows(U("1号")), 1) << "parked under its table";
        EXPECT_EQ(Lock(U("1号")), U("空闲"));
    }
    Session().CurrentTable = U("2号");
    tables::ForceLock(U("2号"), kUser);
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<Tzkt *>(d);
        EXPECT_NE(w, nullptr);
        // Leaves the map for ordering without a table: the lock on 2号 is given back, and the order
        // is paid at once instead of being sent to the kitchen.
        w->btnjd->click();
        return 1;
    });
    EXPECT_TRUE(ExecOrderFunction(U("开台")));
    EXPECT_EQ(Lock(U("2号")), U("空闲"));
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    EXPECT_EQ(Session().OrderFlow, U("即点即结账"));
    EXPECT_EQ(qt->checkoutButton->text(), U("结账"));
}

// A held bill whose dishes have not all reached the kitchen carries a mark
// on its table button and says so on its bill; a bill of sent dishes does not.
TEST_F(TableServiceTest, TablesWithUnsentDishesAreMarkedOnTheMapAndTheBill) {
    Tables(3);
    HeldBill(U("1号"), U("D1"), {{"宫保鸡丁", 1, 1, 28}});
    HeldBill(U("2号"), U("D2"), {{"宫保鸡丁", 1, 1, 28}, {"扬州炒饭", 2, 2, 18}, {"酸辣汤", 1, 1, 22}});
    // Two of the three lines are unsent. They hold 3 portions together, but the note on the bill
    // says 2, so it counts lines.
    Exec(U("update cp set zcsc='未送厨' where dh2='D2' and sx in ('02','03')"));
    // an unsent dish of another day's bill, or of lines not parked, marks nothing
    Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values ('3号',:g,'20261211','POS1','D3')"), {{"g", kNoon.addDays(-1)}});
    // This line is open, not parked, and its table has only yesterday's bill, so 3号 must come out
    // neither occupied nor marked.
    Line(U("01"), U("1001"), U("宫保鸡丁"), 28, {{"id", U("D3-01")}, {"th", U("3号")}, {"zcsc", U("未送厨")}});

    const QVector<tables::TableButton> page = tables::TablePage(tables::kAllZones, 1, U("20261212"));
    ASSERT_EQ(page.size(), 3);
    const bool expected[][2] = {{true, false}, {true, true}, {false, false}};  // occupied, unsent
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(page[i].name.toStdString());
        EXPECT_EQ(page[i].occupied, expected[i][0]);
        EXPECT_EQ(page[i].unsent, expected[i][1]);
    }
    zkt->FormShow();
    EXPECT_TRUE(zkt->unsentMark[0]->isHidden());
    EXPECT_FALSE(zkt->unsentMark[1]->isHidden());
    EXPECT_EQ(zkt->unsentMark[1]->text(), U("未送厨"));
    EXPECT_TRUE(zkt->unsentMark[2]->isHidden());
    // Button 3 has no table, so no mark may show there either.
    EXPECT_TRUE(zkt->unsentMark[3]->isHidden()) << "no table on that button";
    // the mark leaves taps to its table's button
    EXPECT_TRUE(zkt->unsentMark[1]->testAttribute(Qt::WA_TransparentForMouseEvents));

    OpenBill(U("2号"));
    EXPECT_EQ(zktzd->unsentNote->text(), U("2项出品未送厨"));
    OpenBill(U("1号"));
    EXPECT_EQ(zktzd->unsentNote->text(), QString());
}

// The kitchen printer down: a waiter who tried to send and chose 稍后 goes
// back to the map with the dishes kept unsent under the table, serves other
// tables, and sends them from the table once the printer is back; every
// dish comes out once. A dish never tried still holds the waiter.
TEST_F(TableServiceTest, AWaiterLeavesATableWhoseDishesTheKitchenPrinterDidNotTake) {
    Tables(2);
    Option(U("htdyms"), U("分单打印"));
    Product(QStringLiteral("100001"), U("宫保鸡丁"), 28, {{"bm", U("热菜")}});
    Product(QStringLiteral("100002"), U("扬州炒饭"), 18, {{"bm", U("热菜")}});
    Session().CurrentTable = U("1号");
    tables::ForceLock(U("1号"), kUser);
    AddCpItem(U("宫保鸡丁"));
    const QString refusal = U("您点了出品，但还未送厨！\r\n请先送厨或删除后才能返回选择房台。");
    {
        ModalScript script;
        EXPECT_FALSE(ExecOrderFunction(U("餐台")));
        EXPECT_EQ(Messages(script), QStringList{refusal}) << "a dish never sent holds the table";
    }

    // the kitchen printer cannot be written to: 送厨, then 稍后
    ASSERT_TRUE(QDir(printers.path()).mkdir(U("厨房")));
    // Confirms sending, then chooses to wait when the slip does not come out. The command reports
    // false, because the dishes have not been sent.
    const auto sendAndWait = [] {
        ModalScript script;
        script.Answer(IDYES).Answer(0);  // 送厨; 稍后
        EXPECT_FALSE(ExecOrderFunction(U("送厨")));
        EXPECT_TRUE(Messages(script).join('|').contains(U("出品单没有打印出来"))) << Messages(script).join('|').toStdString();
    };
    sendAndWait();
    // The line still reads unsent after the failed attempt, the same as one never tried. The
    // command must therefore tell the two apart by something other than this column.
    EXPECT_EQ(Scalar(U("select string_agg(trim(mc)||trim(zcsc), ',' order by sx) from cp where qr='未落单'")), U("宫保鸡丁未送厨"));

    // a dish added since was never tried: the waiter still sends or deletes first
    AddCpItem(U("扬州炒饭"));
    {
        ModalScript script;
        EXPECT_FALSE(ExecOrderFunction(U("餐台")));
        EXPECT_EQ(Messages(script), QStringList{refusal});
    }
    // Now both dishes have been tried, which turns the refusal into a question.
    sendAndWait();

    // both wait for the printer: the waiter may stay ...
    {
        ModalScript script;
        script.Answer(0);  // 留在本台
        EXPECT_FALSE(ExecOrderFunction(U("餐台")));
        ASSERT_EQ(Messages(script).size(), 1);
        EXPECT_EQ(Messages(script)[0], tables::WaitingDishesText(U("1号"), 2));
        EXPECT_EQ(Open(), 2);
        EXPECT_EQ(Session().CurrentTable, U("1号"));
    }
    // ... or go back to the map: the dishes wait unsent under the table
    {
        ModalScript script;
        bool mapShown = false;
        // The first answer agrees to leave; the next dialog must be the map, and returning 0
        // closes it without choosing a table.
        script.Answer(IDYES).Then([&](QDialog *d) {
            mapShown = qobject_cast<Tzkt *>(d) != nullptr;
            return 0;
        });
        EXPECT_TRUE(ExecOrderFunction(U("餐台")));
        EXPECT_TRUE(mapShown);
    }
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(GdRows(U("1号")), 1);
    // Both lines are held but still unsent: parking must not pass them off as sent.
    EXPECT_EQ(Scalar(U("select string_agg(trim(mc)||trim(qr)||trim(zcsc), ',' order by sx) from cp")),
              U("宫保鸡丁挂起未送厨,扬州炒饭挂起未送厨"));
    EXPECT_EQ(Lock(U("1号")), U("空闲"));
    EXPECT_TRUE(Session().CurrentTable.isEmpty());
    zkt->FormShow();
    EXPECT_FALSE(zkt->unsentMark[0]->isHidden()) << "the map shows the dishes waiting";

    // meanwhile 2号 is served, its dish waits the same way
    qclock::SetNow(kNoon.addSecs(600));
    Session().CurrentTable = U("2号");
    tables::ForceLock(U("2号"), kUser);
    AddCpItem(U("宫保鸡丁"));
    sendAndWait();
    {
        ModalScript script;
        script.Answer(IDYES).Answer(0);  // 返回选择房台; the map
        EXPECT_TRUE(ExecOrderFunction(U("餐台")));
    }
    EXPECT_EQ(GdRows(U("2号")), 1);

    // the printer is back: from 1号's bill, 加菜 and 送厨 send its two dishes once
    ASSERT_TRUE(QDir(printers.path()).rmdir(U("厨房")));
    OpenBill(U("1号"));
    zktzd->addDishesClicked();
    {
        ModalScript script;
        script.Answer(IDYES);  // 送厨
        EXPECT_TRUE(ExecOrderFunction(U("送厨")));
        EXPECT_TRUE(Messages(script).join('|').contains(U("您本次点的2项出品将直接送厨")));
    }
    const QByteArray kitchen = Printed(U("厨房"));
    // The failed attempts must leave no copy behind, so each name occurs once in the whole file.
    EXPECT_EQ(kitchen.count(gbk::Encode(U("宫保鸡丁"))), 1);
    EXPECT_EQ(kitchen.count(gbk::Encode(U("扬州炒饭"))), 1);
    EXPECT_EQ(Count(U("select count(*) from cp where th='1号' and zcsc='已送厨'")), 2);
    // 2号's dish still waits, and comes out once when its table sends it
    zkt->FormShow();
    EXPECT_TRUE(zkt->unsentMark[0]->isHidden());
    EXPECT_FALSE(zkt->unsentMark[1]->isHidden());
    OpenBill(U("2号"));
    zktzd->addDishesClicked();
    {
        ModalScript script;
        script.Answer(IDYES);
        EXPECT_TRUE(ExecOrderFunction(U("送厨")));
    }
    // The file was not removed in between, so it holds the slips of both tables: one from before
    // plus one now makes 2.
    EXPECT_EQ(Printed(U("厨房")).count(gbk::Encode(U("宫保鸡丁"))), 2) << "1号's and 2号's, once each";
    EXPECT_EQ(Count(U("select count(*) from cp where zcsc<>'已送厨'")), 0);
}

TEST_F(TableServiceTest, CalculatorStartsOnce) {
    QTemporaryDir program;
    const QByteArray oldDir = qgetenv("QUILLA_PROGRAM_DIR");
    qputenv("QUILLA_PROGRAM_DIR", program.path().toUtf8());
    // Starts are only recorded from here on, so the test does not launch a program. The switch
    // goes back at the end.
    sys::SetRecordStartsForTest(true);
    {
        ModalScript script;
        EXPECT_FALSE(StartCalculator(nullptr));
        EXPECT_EQ(Messages(script).first(), U("系统指定的路径：") + program.path() + U("/soft/calc.exe\r\n找不到【计算器】。"));
    }
    QDir(program.path()).mkpath(U("soft"));
    QFile f(program.filePath(U("soft/calc.exe")));
    // An empty file is enough, since the program only has to be found and is not run.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(StartCalculator(nullptr));
    EXPECT_EQ(sys::RecordedStarts().size(), 1);
    // Stands in for the list of running processes, so that the calculator seems to be open already
    // and a second start is refused.
    const QStringList running{program.filePath(U("soft/calc.exe"))};
    sys::SetProcessNamesForTest(&running);
    {
        ModalScript script;
        EXPECT_FALSE(StartCalculator(nullptr));
        EXPECT_EQ(script.Captions().first(), U("打开错误"));
        EXPECT_TRUE(Messages(script).first().startsWith(U("系统探测到有一个【计算器】 已经被打开。")));
    }
    sys::SetProcessNamesForTest(nullptr);
    sys::SetRecordStartsForTest(false);
    qputenv("QUILLA_PROGRAM_DIR", oldDir);
}

// ---------------------------------------------------------------- screens

TEST_F(TableServiceTest, Screenshots) {
    Tables(38, 12);
    Exec(U("insert into thqu (id,qu) values ('01','大厅'),('02','包房'),('03','露台')"));
    HeldBill(U("2号"), U("D100"), {{"宫保鸡丁", 2, 2, 28}, {"清蒸鲈鱼", 1.5, 1, 60, "称重"}, {"扬州炒饭", 1, 1, 18},
                                   {"酸辣汤", 1, 1, 22}, {"可乐", 4, 4, 5}});
    for (const char *t : {"5号", "6号", "12号", "20号"})
        Exec(U("insert into gd (th,gqsj,rqs,pcname,dh2) values (:t,:g,'20261212','POS2','X')"), {{"t", U(t)}, {"g", kNoon}});
    // the program folder with the return picture the bill's grid draws
    QTemporaryDir program;
    const QByteArray oldDir = qgetenv("QUILLA_PROGRAM_DIR");
    qputenv("QUILLA_PROGRAM_DIR", program.path().toUtf8());
    QDir(program.path()).mkpath(U("img"));
    QFile::copy(U(QT_TESTCASE_SOURCEDIR) + U("/assets/img/jxc1.bmp"), program.filePath(U("img/jxc1.bmp")));
    // The window is shown and its events are handled before the picture is taken, so that layout
    // and painting are done; then it is hidden to make room for the next.
    const auto grab = [](QWidget *w, const char *name) {
        w->show();
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().toImage().save(ScreenDir() + U("/") + U(name)));
        w->hide();
    };
    zkt->FormShow();
    grab(zkt, "zkt.png");
    Session().CurrentTable = U("8号");
    zkts->FormShow();
    Type(zkts->guestsEdit, U("4"));
    grab(zkts, "zkts.png");
    OpenBill(U("2号"));
    grab(zktzd, "zktzd.png");
    // The return dialog shows an open line, so the bill is resumed first, by the held time and
    // till the bill window has just read.
    ASSERT_TRUE(suspend::ResumeHeldBill(zktzd->HeldAt, zktzd->HeldTill).resumed);
    // The line has to be set before FormShow, which fills the dialog from it.
    zctc->LineSx = U("01");
    zctc->FormShow();
    zctc->reasonEdit->setText(U("上菜慢"));
    grab(zctc, "zctc.png");
    Session().CurrentTable = U("2号");
    zczt->FormShow();
    grab(zczt, "zczt.png");
    qputenv("QUILLA_PROGRAM_DIR", oldDir);
}
