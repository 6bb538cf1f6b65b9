// The suspend command (park, send to kitchen) and the held-bills window.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include "data/DataModules.h"
#include "data/TillSession.h"
#include "dining/DialogHelpers.h"
#include "dining/HeldBills.h"
#include "order/CommandFixture.h"
#include "order/OrderApi.h"
#include "order/Suspend.h"
#include "printing/Printouts.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"

namespace {
// HeldBill writes the same day as the text 20261212, so the two must be changed together.
const QDateTime kNoon(QDate(2026, 12, 12), QTime(12, 0, 0));
}  // namespace

// Parking moves the open lines of cp to the state 挂起 and adds a bill row to gd; resuming does the
// reverse. The tests run the real command at a fixed time on till POS1, with printers replaced by
// files in a temporary directory, and then check tables, session and printed bytes.
class HeldBillsTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The command is registered for the length of a test and taken out again in TearDown.
        ordercmd::ConnectCommand(ordercmd::kSuspend, [](const QString &c) { return RunSuspendCommand(c); });
        m_oldPrinterDir = qgetenv("QUILLA_PRINTER_DIR");
        // Output for a printer lands in a file of that printer's name here, which is what Printed
        // reads. The former value is kept because the variable belongs to the whole process.
        qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
        prn.get();
        prn->CutterMode = U("不带切刀");
        Session().ReceiptPrinter = U("前台");
        Session().ReceiptPort = U("USB");
        // With no label printer set, tests print labels only when they name one themselves.
        Session().LabelPrinter.clear();
        Session().SyncMode = 0;
        Session().UserName = U("管理员");
        // 热菜 becomes the only department, and its tickets go to 厨房; Dish puts its lines in this
        // department.
        Exec(U("delete from bm"));
        Exec(U("insert into bm (bh,bm,printer,printerqd) values ('01','热菜','厨房','不带切刀')"));
        qclock::SetNow(kNoon);
    }
    void TearDown() override {
        ordercmd::ConnectCommand(ordercmd::kSuspend, nullptr);
        // An empty saved value is treated as a variable that was not set.
        if (m_oldPrinterDir.isEmpty()) qunsetenv("QUILLA_PRINTER_DIR");
        else qputenv("QUILLA_PRINTER_DIR", m_oldPrinterDir);
        qclock::SetNow(QDateTime());
        CommandTest::TearDown();
    }
    // One name sets two session fields. 超市模式 gives ServiceMode 快餐模式 and ShopMode 超市模式; 中餐模式 gives
    // ServiceMode 中餐模式 and ShopMode 餐饮模式.
    void Mode(const QString &mode) {
        Session().ServiceMode = mode == U("中餐模式") ? mode : U("快餐模式");
        Session().ShopMode = mode == U("超市模式") ? mode : U("餐饮模式");
    }
    void Dish(const QString &sx, const QString &mc, double price, const QString &zcsc = U("未送厨")) {
        Line(sx, QStringLiteral("1000") + sx, mc, price, {{"bm", U("热菜")}, {"zcsc", zcsc}});
    }
    // Parks `mc` as a held bill of till `till` at `at`.
    void HeldBill(const QString &till, const QDateTime &at, const QString &mc, const QString &th = QString()) {
        // A held bill is a cp line and a gd row that share till and suspend time, so both inserts
        // must use the same values. The id joins till, time and name, for example POS1115000炒饭 for
        // 11:50:00.
        Exec(U("insert into cp (id,sx,bh,mc,sl,fs,jg,qr,pcname,rqs,gqsj,zcsc) values (:id,'01','X',:mc,1,1,10,'挂起',:p,'20261212',:g,'不送厨')"),
             {{"id", till + at.toString(QStringLiteral("hhmmss")) + mc}, {"mc", mc}, {"p", till}, {"g", at}});
        Exec(U("insert into gd (th,gqsj,spmc,zdxms,zdje,xz,hyk,rqs,dh2,pcname,czr,fdid) "
               "values (:th,:g,:mc,1,10,'快餐挂单','','20261212','',:p,'管理员','')"),
             {{"th", th}, {"g", at}, {"mc", mc}, {"p", till}});
    }
    // A file that is missing or cannot be opened gives an empty array, so an empty result means
    // that nothing was printed.
    QByteArray Printed(const QString &printer) const {
        QFile f(printers.filePath(printer));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Only the bills of this till are counted, whereas Gd counts the rows of every till.
    int Held() { return Count(U("select count(*) from cp where qr='挂起' and pcname='POS1'")); }
    int Gd() { return Count(U("select count(*) from gd")); }
    // ddzt holds the name of the user who has the table, or 空闲 when it is free.
    QString Lock(const QString &th) { return Scalar(U("select ddzt from th where th=:th"), {{"th", th}}); }

    QTemporaryDir printers;
    QByteArray m_oldPrinterDir;
};

// Every caption in every mode over an open order, held bills only, or neither.
TEST_F(HeldBillsTest, CaptionsByModeAndOrder) {
    const QStringList suspendCaptions{U("挂/解单"), U("挂单"), U("解单"), U("挂起"), U("解挂"), U("解挂单"), U("挂解单")};
    const QStringList sendCaptions{U("送厨"), U("中餐挂起")};
    enum State { Open, HeldOnly, Neither };
    for (const QString &mode : {U("快餐模式"), U("中餐模式"), U("超市模式")})
        for (const QString &caption : suspendCaptions + sendCaptions)
            for (State state : {Open, HeldOnly, Neither}) {
                // Three modes, nine captions and three states make 81 runs, so a failure has to
                // name its combination.
                SCOPED_TRACE((mode + U(" ") + caption + U(" ") + QString::number(state)).toStdString());
                // The runs share one database; lines or bills left by the run before would change
                // the state under test.
                Exec(U("delete from cp"));
                Exec(U("delete from gd"));
                Mode(mode);
                Session().CurrentTable = mode == U("中餐模式") ? U("A8") : QString();
                // The dish counts as already sent, so there is nothing to confirm or print and an
                // open order must be parked without any window.
                if (state == Open) Dish(U("01"), U("宫保鸡丁"), 28, U("已送厨"));
                if (state == HeldOnly) HeldBill(U("POS1"), kNoon.addSecs(-600), U("炒饭"));
                const int gdBefore = Gd();

                ModalScript script;
                const bool ok = ExecOrderFunction(caption);
                QStringList shown;
                for (const auto &s : script.Shown()) shown << s.className + U("|") + s.caption + U("|") + s.text;

                const bool chinese = mode == U("中餐模式");
                // In 中餐模式 the suspend captions are refused before the order is looked at, so the
                // result is the same in all three states.
                if (chinese && suspendCaptions.contains(caption)) {
                    EXPECT_FALSE(ok);
                    ASSERT_EQ(shown.size(), 1);
                    EXPECT_TRUE(shown[0].endsWith(U("|中餐模式下，不能进行挂单操作。"))) << shown[0].toStdString();
                    EXPECT_EQ(Gd(), gdBefore);
                    EXPECT_EQ(OpenLineCount(), state == Open ? 1 : 0);
                } else if (state == Open) {
                    // Outside 中餐模式 the send captions park the order just as the suspend captions
                    // do.
                    EXPECT_TRUE(ok);
                    EXPECT_TRUE(shown.isEmpty()) << shown.join(U("; ")).toStdString();
                    EXPECT_EQ(OpenLineCount(), 0);
                    EXPECT_EQ(Held(), 1);
                    EXPECT_EQ(Scalar(U("select xz from gd")), chinese ? U("中餐挂单") : U("快餐挂单"));
                    EXPECT_EQ(Scalar(U("select th from gd")), chinese ? U("A8") : QString());
                } else if (chinese) {
                    // Only the two send captions get here in 中餐模式, with no open line; they do not
                    // fall back to the held-bills window.
                    EXPECT_FALSE(ok);
                    ASSERT_EQ(shown.size(), 1);
                    EXPECT_TRUE(shown[0].startsWith(U("TMsgBox1|")));
                    EXPECT_TRUE(shown[0].endsWith(U("|您没有点任何商品，请先点菜再送厨。")));
                } else if (state == HeldOnly) {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(shown, QStringList{U("Tjgzd2|解挂账单|")});
                    EXPECT_EQ(Gd(), 1) << "closed without resuming";
                } else {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(shown, QStringList{U("QMessageBox|信息|没有被挂起的帐单。")});
                }
            }
}

TEST_F(HeldBillsTest, HeldLinesOfAnotherTillOrDayDoNotOpenTheWindow) {
    HeldBill(U("POS2"), kNoon, U("炒饭"));
    // This makes the first line one of this till but of the day before, while the second is of
    // today but of another till. Neither meets both conditions, so the command reports no held
    // bill.
    Exec(U("update cp set rqs='20261211', pcname='POS1', id='old' where mc='炒饭'"));
    HeldBill(U("POS2"), kNoon.addSecs(5), U("面条"));
    ModalScript script;
    EXPECT_TRUE(ExecOrderFunction(U("挂单")));
    EXPECT_EQ(Messages(script), QStringList{U("没有被挂起的帐单。")});
}

TEST_F(HeldBillsTest, SendToKitchenAsksPrintsAndFreesTheTable) {
    Mode(U("中餐模式"));
    Session().CurrentTable = U("A8");
    Exec(U("insert into th (bh,th,ddzt) values ('A8','A8','管理员')"));
    Dish(U("01"), U("宫保鸡丁"), 28);
    Dish(U("02"), U("米饭"), 2);

    {  // "放弃" changes nothing
        ModalScript script;
        script.Answer(IDNO);
        EXPECT_FALSE(ExecOrderFunction(U("送厨")));
        ASSERT_EQ(script.Shown().size(), 1);
        // The number in the question counts the order lines that still have to go to the kitchen.
        EXPECT_EQ(script.Shown()[0].text, U("您本次点的2项出品将直接送厨，您确认吗？"));
        EXPECT_EQ(OpenLineCount(), 2);
        EXPECT_TRUE(Printed(U("前台")).isEmpty());
        EXPECT_EQ(Lock(U("A8")), U("管理员"));
    }
    {
        ModalScript script;
        script.Answer(IDYES);
        EXPECT_TRUE(ExecOrderFunction(U("送厨")));
        EXPECT_EQ(script.Shown().size(), 1);
        EXPECT_TRUE(Printed(U("前台")).contains(gbk::Encode(U("  餐桌点菜单"))));
        EXPECT_TRUE(Printed(U("厨房")).contains(gbk::Encode(U("宫保鸡丁"))));
        // 送厨 frees the table, while 中餐挂起 in the next test leaves it locked for the user.
        EXPECT_EQ(Lock(U("A8")), U("空闲"));
        EXPECT_EQ(Held(), 2);
        EXPECT_EQ(Count(U("select count(*) from cp where zcsc='已送厨'")), 2);
        EXPECT_EQ(Scalar(U("select th from gd")), U("A8"));
        EXPECT_TRUE(Session().CurrentTable.isEmpty());
    }
}

TEST_F(HeldBillsTest, ParkingATableAgainKeepsTheLockAndSentLinesAreNotPrintedAgain) {
    Mode(U("中餐模式"));
    Session().CurrentTable = U("A8");
    Exec(U("insert into th (bh,th,ddzt) values ('A8','A8','管理员')"));
    // One dish was sent earlier, so the question speaks of 1 item and the ticket holds only the
    // rice, though both lines are parked.
    Dish(U("01"), U("宫保鸡丁"), 28, U("已送厨"));
    Dish(U("02"), U("米饭"), 2);
    ModalScript script;
    script.Answer(IDYES);
    EXPECT_TRUE(ExecOrderFunction(U("中餐挂起")));
    EXPECT_EQ(Lock(U("A8")), U("管理员"));
    EXPECT_EQ(script.Shown()[0].text, U("您本次点的1项出品将直接送厨，您确认吗？"));
    EXPECT_FALSE(Printed(U("厨房")).contains(gbk::Encode(U("宫保鸡丁"))));
    EXPECT_TRUE(Printed(U("厨房")).contains(gbk::Encode(U("米饭"))));
    EXPECT_EQ(Held(), 2);
}

TEST_F(HeldBillsTest, FailingPrinters) {
    Mode(U("中餐模式"));
    Dish(U("01"), U("宫保鸡丁"), 28);
    // A directory with the printer's name makes opening the output file fail, which stands for a
    // broken printer.
    QDir(printers.path()).mkdir(U("前台"));  // the slip printer fails: the kitchen still gets the order
    {
        ModalScript script;
        script.Answer(IDYES);
        Session().CurrentTable = U("A8");
        EXPECT_TRUE(ExecOrderFunction(U("送厨")));
        // The first message is the question, the second the report about the slip.
        ASSERT_EQ(Messages(script).size(), 2);
        EXPECT_TRUE(Messages(script)[1].startsWith(U("餐桌点菜单没有打印出来：")));
        EXPECT_TRUE(Printed(U("厨房")).contains(gbk::Encode(U("宫保鸡丁"))));
        EXPECT_EQ(Held(), 1);
    }
    QDir(printers.path()).rmdir(U("前台"));
    // A new printer name is needed: 厨房 already exists as a file from the first part, so no
    // directory could be made in its place.
    QDir(printers.path()).mkdir(U("厨房2"));
    Exec(U("update bm set printer='厨房2'"));
    Dish(U("02"), U("米饭"), 2);
    {
        ModalScript script;
        script.Answer(IDYES);
        Session().CurrentTable = U("A9");
        EXPECT_FALSE(ExecOrderFunction(U("送厨")));
        EXPECT_TRUE(Messages(script).last().startsWith(U("出品单没有打印出来：")));
        EXPECT_EQ(OpenLineCount(), 1) << "the order stays open";
        // A failed kitchen ticket leaves line, bill table and current table as they were, so the
        // order can be sent again.
        EXPECT_EQ(Col(U("02"), U("zcsc")), U("未送厨"));
        EXPECT_EQ(Count(U("select count(*) from gd where th='A9'")), 0);
        EXPECT_EQ(Session().CurrentTable, U("A9"));
    }
}

TEST_F(HeldBillsTest, AKitchenTicketThatDidNotPrintIsOfferedAgainAtOnce) {
    Mode(U("中餐模式"));
    Dish(U("01"), U("宫保鸡丁"), 28);
    QDir(printers.path()).mkdir(U("厨房2"));  // the kitchen printer cannot be opened
    Exec(U("update bm set printer='厨房2'"));
    ModalScript script;
    script.Answer(IDYES);  // 送厨
    // 重打 fails again; the kitchen printer is mended; 重打 prints
    script.Answer(IDYES);
    // The directory is removed before the answer is returned, so the attempt that follows this
    // answer is the first that can open the file.
    script.Then([&](QDialog *) {
        QDir(printers.path()).rmdir(U("厨房2"));
        return IDYES;
    });
    Session().CurrentTable = U("A9");
    EXPECT_TRUE(ExecOrderFunction(U("送厨")));
    const QVector<modal::Shown> shown = script.Shown();
    // One question and two failure reports; the third attempt prints and asks nothing more.
    ASSERT_EQ(shown.size(), 3);
    for (int i : {1, 2}) {
        EXPECT_TRUE(shown[i].text.startsWith(U("出品单没有打印出来："))) << shown[i].text.toStdString();
        EXPECT_TRUE(shown[i].text.contains(U("厨房2")));
    }
    // a file that could not be opened took nothing: the ticket is a first print
    const QByteArray kitchen = Printed(U("厨房2"));
    EXPECT_TRUE(kitchen.contains(gbk::Encode(U("宫保鸡丁"))));
    EXPECT_FALSE(kitchen.contains(gbk::Encode(U("重打"))));
    // Repeating the print must not repeat the parking: one held line and one bill row result from
    // three attempts.
    EXPECT_EQ(Held(), 1);
    EXPECT_EQ(Count(U("select count(*) from gd where th='A9'")), 1);
}

TEST_F(HeldBillsTest, AFailedParkShowsItsMessageAndKeepsTheOrder) {
    Dish(U("01"), U("宫保鸡丁"), 28);
    // The trigger below fires per updated row, so parking fails only if the order has a note to
    // update.
    Note(U("01"), U("10001"), U("加辣"));
    Exec(U("create function fail_notes() returns trigger language plpgsql as $$ begin raise exception 'notes locked'; end $$"));
    Exec(U("create trigger fail_notes before update on cpzfsm for each row execute function fail_notes()"));
    ModalScript script;
    EXPECT_FALSE(ExecOrderFunction(U("挂单")));
    ASSERT_EQ(Messages(script).size(), 1);
    EXPECT_TRUE(Messages(script)[0].startsWith(U("挂单时发生错误！请重新操作...\r\n错误原因:")));
    EXPECT_TRUE(Messages(script)[0].contains(U("notes locked")));
    // The failure in the notes table also leaves the order line open and no bill behind: parking
    // happens completely or not at all.
    EXPECT_EQ(OpenLineCount(), 1);
    EXPECT_EQ(Gd(), 0);
}

TEST_F(HeldBillsTest, TheWindowListsTheDaysBillsOfEveryTillAndResumesOne) {
    Card(U("8001"), U("金卡"), 0.9);
    // The bills are created out of time order, at 11:55, 11:45 and 11:55, so the list below proves
    // its sorting.
    HeldBill(U("POS2"), kNoon.addSecs(-300), U("炒饭"), U("12"));
    HeldBill(U("POS1"), kNoon.addSecs(-900), U("牛肉面；可乐"));
    HeldBill(U("POS1"), kNoon.addSecs(-300), U("豆浆"));
    // The card number is put on the order line only; the bill row keeps an empty hyk. Resuming
    // must still bring the card into the session.
    Exec(U("update cp set hyk='8001' where mc='炒饭'"));
    // The note carries the till and suspend time of the fried rice bill, so it has to be resumed
    // with it.
    Exec(U("insert into cpzfsm (sx,bh,zfsx,zf,zfje,zfsl,qr,pcname,rqs,gqsj) values ('01','X','01','加蛋',1,1,'挂起','POS2','20261212',:g)"),
         {{"g", kNoon.addSecs(-300)}});
    Exec(U("insert into gd (th,gqsj,spmc,zdxms,zdje,xz,hyk,rqs,dh2,pcname,czr,fdid) values ('', :g,'昨天的','1',1,'快餐挂单','','20261211','','POS1','','')"),
         {{"g", kNoon.addDays(-1)}});

    ModalScript script;
    script.Then([this](QDialog *d) {
        auto *w = qobject_cast<Tjgzd2 *>(d);
        EXPECT_EQ(w->windowTitle(), U("解挂账单"));
        EXPECT_EQ(w->title->text(), U("解挂已挂起的账单"));
        QAbstractItemModel *m = w->billGrid->model();
        EXPECT_EQ(m->rowCount(), 3) << "none of an earlier date";
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) rows << m->index(r, 1).data().toString() + U(" ") + m->index(r, 2).data().toString();
        EXPECT_EQ(rows, (QStringList{U("2026-12-12 11:45:00 牛肉面；可乐"), U("2026-12-12 11:55:00 豆浆"),
                                     U("2026-12-12 11:55:00 炒饭")}))
            << "oldest first";
        // Pending events are handled first so that the window is laid out and painted before the
        // picture is taken.
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().toImage().save(ScreenDir() + U("/jgzd2.png")));
        // Record numbers start at 1, so 3 is the last row, the bill of POS2.
        dm->heldBills->SetRecNo(3);
        w->resumeButton->click();
        return 1;
    });
    EXPECT_TRUE(ExecOrderFunction(U("挂/解单")));
    // The resumed line now belongs to POS1, although POS2 had parked it.
    EXPECT_EQ(Scalar(U("select string_agg(mc, ',') from cp where qr='未落单' and pcname='POS1'")), U("炒饭"));
    EXPECT_EQ(Count(U("select count(*) from cpzfsm where qr='未落单' and pcname='POS1'")), 1);
    EXPECT_EQ(Session().CurrentTable, U("12"));
    EXPECT_EQ(Session().MemberCardNo, U("8001"));
    EXPECT_EQ(Held(), 2) << "this till's own bills stay held";
    // Four bill rows existed, one of them from the day before; only the resumed one is gone.
    EXPECT_EQ(Gd(), 3);
}

TEST_F(HeldBillsTest, ABillTakenMeanwhileIsReportedAndTheListReloaded) {
    HeldBill(U("POS2"), kNoon, U("炒饭"));
    // The command opens the window only if this till has a held bill of its own, so this second
    // bill is needed.
    HeldBill(U("POS1"), kNoon.addSecs(-60), U("豆浆"));
    ModalScript script;
    script.Then([this](QDialog *d) {
        auto *w = qobject_cast<Tjgzd2 *>(d);
        dm->heldBills->SetRecNo(2);
        // The row disappears after the list was loaded but before the click, so the window still
        // shows a bill that can no longer be taken.
        Exec(U("delete from gd where pcname='POS2'"));  // another till was quicker
        w->resumeButton->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->billGrid->model()->rowCount(), 1);
        return 0;
    });
    script.Answer(IDOK);
    EXPECT_TRUE(ExecOrderFunction(U("挂单")));
    EXPECT_TRUE(Messages(script).contains(U("该账单已被其他收银机解挂。")));
    EXPECT_EQ(OpenLineCount(), 0);
    // Only the bill row was deleted; the refused resume leaves both order lines held.
    EXPECT_EQ(Count(U("select count(*) from cp where qr='挂起'")), 2);
}

TEST_F(HeldBillsTest, ResumeOnAnEmptyListDoesNothing) {
    jgzd2->FormShow();
    Exec(U("delete from gd"));
    // The list is loaded again after the delete, so the click meets an empty list and not an
    // outdated row.
    jgzd2->FormShow();
    jgzd2->resumeClicked();
    EXPECT_FALSE(jgzd2->Resumed);
}

TEST_F(HeldBillsTest, SendToKitchenPrintsOneLabelPerPortionOfLabelledLines) {
    Mode(U("中餐模式"));
    Session().CurrentTable = U("A8");
    Session().LabelPrinter = U("标签机");
    Exec(U("insert into th (bh,th,ddzt) values ('A8','A8','管理员')"));
    // The department's printer is the label printer itself, which sends its dishes to labels
    // instead of a kitchen ticket.
    Exec(U("insert into bm (bh,bm,printer,printerqd) values ('02','饮品','标签机','不带切刀')"));
    Dish(U("01"), U("宫保鸡丁"), 28);
    // Two portions on one line give two label files.
    Line(U("02"), U("200001"), U("柠檬茶"), 12, {{"bm", U("饮品")}, {"sl", 2.0}, {"fs", 2}});
    ModalScript script;
    script.Answer(IDYES);
    EXPECT_TRUE(ExecOrderFunction(U("送厨")));
    EXPECT_EQ(QDir(printers.path()).entryList({U("标签机-*.pdf")}, QDir::Files).size(), 2);
    EXPECT_TRUE(Printed(U("厨房")).contains(gbk::Encode(U("宫保鸡丁"))));
    EXPECT_FALSE(Printed(U("厨房")).contains(gbk::Encode(U("柠檬茶"))));
    Session().LabelPrinter.clear();
}
