// The settlement centre through its buttons: its initial state and page
// switches, the handover statistic with its details, handing over and logging
// out, the daily settlement and its six-day rule, printing copies, the
// rankings, the history with its reprint, and pictures of every page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTableView>
#include <QFile>
#include <QTemporaryDir>

#include "DayFixture.h"
#include "access/Login.h"
#include "data/TillSession.h"
#include "platform/printing/EscPos.h"
#include "reports/OpenOrders.h"
#include "reports/ReportPrint.h"
#include "reports/ShiftHandover.h"
#include "reports/SettlementCentreWindow.h"
#include "reports/SettlementDetailViewer.h"
#include "reports/ReportHolder.h"
#include "shared/Clock.h"
#include "printing/Printouts.h"
#include "support/ModalScript.h"
#include "support/NoPrinter.h"
#include "support/ScreenDir.h"
#include "ui/WindowRegistry.h"

using namespace dayfx;

namespace {

// The one clock of these tests. SetUp() puts it in force and every expected date, interval and
// stamp is worked out from it, so a change here also needs the literal dates such as "20261212"
// and kEndText changed.
const QDateTime kNow(QDate(2026, 12, 12), QTime(20, 0, 0));
// Where an interval starts when no handover has been confirmed yet. The tests compare it as text
// with ShiftStart and with the queued row.
const QString kFirst = QStringLiteral("2010-01-01 01:00:00");
// A count at kNow ends with its own second, the end of every row written by then.
const QString kEndText = QStringLiteral("2026-12-12 20:00:01");
// The length is given because the last byte is zero: built from the literal alone, the array would
// end before it and no longer match what the printer received. Job() puts these bytes after each
// rendered copy.
const QByteArray kDriverCut("\x1d\x56\x42\x00", 4);

// The messages shown (the windows run modally carry no text).
QStringList Said(const ModalScript &script) {
    QStringList out;
    for (const QString &t : script.Texts())
        if (!t.isEmpty()) out << t;
    return out;
}

// What the detail viewer showed: its page and the first column of its grid.
struct Viewed {
    QString page;
    QStringList keys;
};

// Fixture for the settlement window. SetUp() fixes the clock, session, user rights, tills and
// payment methods, and sends printing into a temporary directory; the helpers then seed bills,
// read back what was "printed" and build the bytes one copy should have. Tests press the window's
// own buttons and check labels, messages, database rows and printed bytes. The window outlives a
// single page or case, so what a test changes on it must be put back or set again.
class Centre : public LocaleTest {
protected:
    void SetUp() override {
        LocaleTest::SetUp();
        ASSERT_TRUE(m_printers.isValid());
        // Receipts end up as a file in this directory, named after the printer. Printed() and
        // ForgetPrinted() depend on that name being the ReceiptPrinter set below.
        qputenv("QUILLA_PRINTER_DIR", m_printers.path().toUtf8());
        qputenv("QUILLA_ONLINE", "0");
        // Must come before the window is shown, since showing it fills the date fields from this
        // clock.
        qclock::SetNow(kNow);
        Session().ReceiptPrinter = QStringLiteral("Receipt");
        Session().ReceiptPort = QStringLiteral("USB");
        // Mode 1 queues handovers and settlements for upload. Tests that need another mode set it
        // themselves.
        Session().SyncMode = 1;
        // Removed first so that the insert can't meet an existing user 0001. The three rights are
        // all 1 here; EachStatisticNeedsItsRight takes them away one at a time.
        Exec(QStringLiteral("delete from kcuser where bh='0001'"));
        Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb, jsjb, jsrj, jsxspx) "
                            "values ('0001', '管理员', '', '总经理', 1, 1, 1)"));
        // Exactly these two tills, as the till choice is expected to list "全部", POS1 and POS2 and
        // nothing else.
        Exec(QStringLiteral("delete from pcname"));
        Exec(QStringLiteral("insert into pcname (pcname) values ('POS1'),('POS2')"));
        Exec(QStringLiteral("delete from zffs"));
        int id = 1;
        for (const char *m : {"现金", "微信", "会员卡"})
            Insert(QStringLiteral("zffs"), {{QStringLiteral("id"), id++}, {QStringLiteral("zffs"), QString::fromUtf8(m)}});
        // This window holds the Preview that the settlement window shows and prints. Its cutter
        // setting is what makes each printed copy end in kDriverCut, so Job() relies on it.
        EnsureWindow(QStringLiteral("Tyybbzx"));
        yybbzx->CutterSetting = QStringLiteral("带切刀");
        EnsureWindow(QStringLiteral("Tyybb2"));
        // Shorthand for the global window; the fixture doesn't own it and deletes nothing.
        w = yybb2;
        w->show();
    }
    void TearDown() override {
        w->hide();
        // Showing the window keeps whichever page was in front, so without this the next test
        // could begin on the page this one ended on.
        w->ShowPage(Tyybb2::Page::Handover);
        qunsetenv("QUILLA_PRINTER_DIR");
        qunsetenv("QUILLA_ONLINE");
        LocaleTest::TearDown();
    }
    // All bytes printed since the last ForgetPrinted(): copies follow one another in the file,
    // which is why tests compare with Job().repeated(n). A missing file gives an empty array, the
    // same as nothing printed.
    QByteArray Printed() {
        QFile f(QDir(m_printers.path()).filePath(QStringLiteral("Receipt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Needed between two print checks in one test, because otherwise the earlier copies would
    // still stand in front of the new ones.
    void ForgetPrinted() { QFile::remove(QDir(m_printers.path()).filePath(QStringLiteral("Receipt"))); }
    // The bytes expected for one copy, rendered from the Preview as it is at this moment. Call it
    // after the printing under test and before anything switches the page, which empties the
    // Preview.
    QByteArray Job() { return escpos::Render(report::ToPrintDoc(yybbzx->Preview)) + kDriverCut; }
    // Read from the widget rather than from the stored Preview, so a report that was built but not
    // shown fails the check.
    QStringList PreviewLines() const { return w->reportPreview->toPlainText().split(QLatin1Char('\n')); }
    // A report in the preview, as a renderer leaves it.
    void FillPreview() {
        // Fills both places: the stored report and, through ShowPreview(), the widget. The page
        // switch test then checks that each of them is emptied.
        report::Writer wr;
        wr.Title(QStringLiteral("   交班报表"));
        wr.Add(QStringLiteral("总营业额：10"));
        yybbzx->Preview = wr.take();
        w->ShowPreview();
    }
    // Answers the next modal run, which must be the detail viewer.
    ModalScript &ExpectViewer(ModalScript &script, Viewed *out) {
        // The lambda writes through the caller's pointer while the button's click is still
        // running, so the Viewed must live until the click returns. A dialog of another type
        // leaves it empty, and the caller's check of the page then fails. The search for the grid
        // starts at the page in front, so a grid on another tab can't be read by mistake.
        return script.Then([out](QDialog *d) {
            auto *v = qobject_cast<Tyybbt *>(d);
            if (!v) return 0;
            out->page = v->pages->tabText(v->pages->currentIndex());
            auto *grid = qobject_cast<QTableView *>(v->pages->currentWidget()->findChild<QTableView *>());
            for (int r = 0; r < grid->model()->rowCount(); ++r)
                out->keys << grid->model()->index(r, 0).data().toString().trimmed();
            return 0;
        });
    }
    // One amount serves as both the recharge and its cash payment, so a recharge of 100 raises the
    // cash figure by 100 too. The bonus is always 5, and the business date follows from the time
    // given.
    void Recharge(const QString &till, double amount, const QDateTime &sj, const QString &kh) {
        Exec(QStringLiteral("insert into hykjl (xz,rqs,sj,kh,czkxf,zsm,zfs1,zfm1,czr,pcname) "
                            "values ('充值',:r,:sj,:kh,:je,5,'现金',:je,'张三',:p)"),
             {{QStringLiteral("r"), sj.date().toString(QStringLiteral("yyyyMMdd"))}, {QStringLiteral("sj"), sj},
              {QStringLiteral("kh"), kh}, {QStringLiteral("je"), amount}, {QStringLiteral("p"), till}});
    }
    // POS1: two cash bills, a WeChat bill with a cash leg of nothing, a cash
    // bill stamped at the count's end (a till whose clock is ahead); POS2: a
    // cash bill; a recharge on each.
    void SeedShift() {
        // The sums other tests rely on: POS1 before the end second has 10 + 20 + 30 = 60 turnover
        // in 3 bills; the whole date has 10 + 20 + 30 + 40 + 50 = 150 in 5 bills, A4 included;
        // recharges are 100, 70 and 60.
        const QDate day(2026, 12, 12);
        AddBill(dm->conn, {.dh = QStringLiteral("A1"), .rqs = QStringLiteral("20261212"), .zdje = 10, .jzsj = QDateTime(day, QTime(9, 0))});
        AddBill(dm->conn, {.dh = QStringLiteral("A2"), .rqs = QStringLiteral("20261212"), .zdje = 20, .skr = QStringLiteral("李四"),
                           .jzsj = QDateTime(day, QTime(10, 0))});
        AddBill(dm->conn, {.dh = QStringLiteral("A3"), .rqs = QStringLiteral("20261212"), .zdje = 30, .zfs1 = QStringLiteral("微信"),
                           .zfs2 = QStringLiteral("现金"), .zfm2 = 0, .jzsj = QDateTime(day, QTime(11, 0))});
        // Stamped 20:00:01, exactly the end of a count taken at kNow. A handover leaves it for the
        // next shift, while the daily settlement, which goes by business date, takes it in.
        AddBill(dm->conn, {.dh = QStringLiteral("A4"), .rqs = QStringLiteral("20261212"), .zdje = 40, .jzsj = kNow.addSecs(1)});
        AddBill(dm->conn, {.dh = QStringLiteral("B1"), .rqs = QStringLiteral("20261212"), .zdje = 50, .jzsj = QDateTime(day, QTime(12, 0)),
                           .pcname = QStringLiteral("POS2")});
        Recharge(QStringLiteral("POS1"), 100, QDateTime(day, QTime(13, 0)), QStringLiteral("8001"));
        Recharge(QStringLiteral("POS1"), 70, kNow.addSecs(1), QStringLiteral("8009"));  // at the end: the next handover's
        Recharge(QStringLiteral("POS2"), 60, QDateTime(day, QTime(14, 0)), QStringLiteral("8002"));
    }
    // Rows waiting for upload under one table name. Tests use it to tell the queueing sync modes
    // from mode 2.
    int Queued(const QString &table) { return Count(QStringLiteral("select count(*) from DataUpload where TableName=:t"), {{QStringLiteral("t"), table}}); }

    // A member, so each test gets its own empty directory and no printout carries over from one
    // test to the next.
    QTemporaryDir m_printers;
    Tyybb2 *w = nullptr;
};

TEST_F(Centre, ShowingStartsEmptyAndEveryPageSwitchClearsThePreview) {
    // Stale values are put in first; on a fresh window the checks for empty fields would pass
    // without any reset.
    w->shiftCash->setText(QStringLiteral("9"));
    w->ShiftStart = QStringLiteral("x");
    // Called directly because the window is already visible, and showing a visible window again
    // sends no show event.
    w->FormShow();
    EXPECT_TRUE(w->shiftCash->text().isEmpty());
    EXPECT_TRUE(w->shiftInterval->text().isEmpty());
    EXPECT_TRUE(w->ShiftStart.isEmpty());
    EXPECT_TRUE(w->PreviewEmpty());
    // Hidden from the user but still working: HistoryAndReprint clicks it from code.
    EXPECT_TRUE(w->printButton->isHidden());
    QStringList tills;
    for (int i = 0; i < w->tillChoice->count(); ++i) tills << w->tillChoice->itemText(i);
    EXPECT_EQ(tills, (QStringList{QStringLiteral("全部"), QStringLiteral("POS1"), QStringLiteral("POS2")}));
    EXPECT_EQ(w->tillChoice->currentText(), QStringLiteral("全部"));
    EXPECT_EQ(w->historyTimes->count(), 0);
    EXPECT_EQ(w->dailyDate->dateTime(), kNow);
    EXPECT_EQ(w->rankingFrom->dateTime(), kNow.addDays(-7));
    EXPECT_EQ(w->historyDate->date(), kNow.date());
    // The copy counts all start at 1 and stop at 5, which bounds how often a print run can ask to
    // go on.
    for (QSpinBox *s : {w->handoverCopies, w->dailyCopies, w->rankingCopies, w->multiDayRankingCopies, w->multiDayCopies}) {
        EXPECT_EQ(s->value(), 1);
        EXPECT_EQ(s->maximum(), 5);
    }
    EXPECT_TRUE(w->handoverPrintCheck->isChecked());

    // A case names either an outer tab or an inner ranking page. When rankingPage is set, tab
    // stays empty and isn't compared.
    struct Case {
        const char *name;
        QPushButton *button;
        QString tab;            // the page in front afterwards
        QWidget *rankingPage;   // the inner ranking page, or null
    } const cases[] = {
        {"historyLink", w->historyLink, QStringLiteral("历史交接班记录"), nullptr},
        {"backToHandoverLink", w->backToHandoverLink, QStringLiteral("交接班"), nullptr},
        {"multiDayLink", w->multiDayLink, QStringLiteral("多日日结算累计统计"), nullptr},
        {"singleDayLink", w->singleDayLink, QStringLiteral("日结算"), nullptr},
        {"multiDayRankingLink", w->multiDayRankingLink, QString(), w->multiDayRankingPage},
        {"singleDayRankingLink", w->singleDayRankingLink, QString(), w->singleDayRankingPage},
    };
    for (const Case &c : cases) {
        // Before FillPreview(), since switching pages empties the preview too. In this order only
        // the click below can have emptied it.
        if (c.rankingPage) w->ShowPage(Tyybb2::Page::Ranking);
        FillPreview();
        // The ranking query is opened afresh for each case, so that finding it closed after a
        // ranking link shows the link closed it. It needs no rows for that.
        dm->settlementRanking->Close();
        settlement::OpenDailyRanking(dm->settlementRanking, QStringLiteral("20261212"));
        ASSERT_FALSE(w->PreviewEmpty());
        c.button->click();
        // The widget and the stored report are checked apart, as text left in either could still
        // be shown or printed later.
        EXPECT_TRUE(w->PreviewEmpty()) << c.name;
        EXPECT_TRUE(yybbzx->Preview.isEmpty()) << c.name;
        if (c.rankingPage) {
            EXPECT_EQ(w->rankingPages->currentWidget(), c.rankingPage) << c.name;
            EXPECT_FALSE(dm->settlementRanking->Active()) << c.name;
        } else {
            EXPECT_EQ(w->pages->tabText(w->pages->currentIndex()), c.tab) << c.name;
        }
    }
    // the openers' page survives the showing
    w->hide();
    // Chosen while the window is hidden, as an opener would do it. Were showing to reset the page,
    // CurrentPage() would come back as the handover page.
    w->ShowPage(Tyybb2::Page::Daily);
    w->show();
    EXPECT_EQ(w->CurrentPage(), Tyybb2::Page::Daily);
}

TEST_F(Centre, HandoverDetailsWantAStatisticFirst) {
    // No statistic has been run, so ShiftStart is empty and there is no interval to list. Each
    // button gets its own script so that its single message can be compared exactly.
    for (QPushButton *b : {w->shiftCashDetail, w->shiftTurnoverDetail, w->shiftRechargeDetail, w->shiftBillsDetail}) {
        ModalScript script;
        b->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("没有交接班统计数据。")}) << b->objectName().toStdString();
        EXPECT_EQ(script.Captions(), QStringList{QStringLiteral("信息")});
        // Makes sure the one dialog shown was a message box and not a detail viewer with nothing
        // in it.
        EXPECT_EQ(script.Shown().value(0).className, QStringLiteral("QMessageBox"));
    }
}

// "统计" for one till: its figures and report; the details list that till's
// rows of the interval and stop before the end second, as the build does.
TEST_F(Centre, OneTillsStatisticAndDetailsWithoutTheEndSecond) {
    SeedShift();
    // Must be set before the click: the statistic takes the till as it is then and keeps it in
    // ShiftTill with the interval.
    w->tillChoice->setCurrentText(QStringLiteral("POS1"));
    {
        ModalScript script;
        w->shiftSumButton->click();
        EXPECT_TRUE(Said(script).isEmpty()) << Said(script).join(QLatin1Char('|')).toStdString();
    }
    // No handover is on record, so the interval runs from the fixed first moment up to one second
    // past the clock.
    EXPECT_EQ(w->ShiftStart, kFirst);
    EXPECT_EQ(w->ShiftEnd, kEndText);
    EXPECT_EQ(w->ShiftTill, QStringLiteral("POS1"));
    EXPECT_EQ(w->shiftInterval->text(), QStringLiteral("统计时间从：") + kFirst + QStringLiteral("到") + kEndText + QStringLiteral("。"));
    EXPECT_EQ(w->shiftTurnover->text(), QStringLiteral("60"));   // A1 + A2 + A3; A4 waits
    EXPECT_EQ(w->shiftBills->text(), QStringLiteral("3"));
    EXPECT_EQ(w->shiftCash->text(), QStringLiteral("130"));  // 10 + 20 cash, 100 cash recharge
    EXPECT_EQ(w->shiftRecharge->text(), QStringLiteral("100"));
    // One recharge with its fixed bonus of 5. Counting the one at the end second or POS2's would
    // make it 10 or more.
    EXPECT_EQ(w->shiftRechargeBonus->text(), QStringLiteral("5"));
    EXPECT_TRUE(w->cashierNames->text().contains(QStringLiteral("李四")));
    EXPECT_EQ(PreviewLines().value(0), QStringLiteral("   交班报表"));
    // "已打印" marks a confirmed handover. Looking at the figures must not confirm one, or the next
    // count would start after it.
    EXPECT_EQ(Count("select count(*) from syqjjl where qr='已打印'"), 0) << "nothing is confirmed";
    EXPECT_TRUE(Printed().isEmpty());

    // The keys tell the filters apart. A3 is a WeChat bill whose cash leg is 0, so it counts for
    // turnover and bills but must not appear among the cash bills. For recharges the first column
    // is the business date, not a bill number.
    struct Case {
        QPushButton *button;
        QString page;
        QStringList keys;
    } const cases[] = {
        {w->shiftCashDetail, QStringLiteral("营业表"), {QStringLiteral("A1"), QStringLiteral("A2")}},
        {w->shiftTurnoverDetail, QStringLiteral("营业表"), {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")}},
        {w->shiftBillsDetail, QStringLiteral("营业表"), {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")}},
        {w->shiftRechargeDetail, QStringLiteral("会员表"), {QStringLiteral("20261212")}},
    };
    for (const Case &c : cases) {
        ModalScript script;
        Viewed seen;
        ExpectViewer(script, &seen);
        c.button->click();
        // Zero means the scripted answer was used, so a viewer really opened. Without this check a
        // button that does nothing would only show up as empty keys.
        EXPECT_EQ(script.Remaining(), 0);
        EXPECT_EQ(seen.page, c.page) << c.button->objectName().toStdString();
        EXPECT_EQ(seen.keys, c.keys) << c.button->objectName().toStdString();
    }
    // the recharge at the end second is not listed: one card only
    EXPECT_EQ(dm->detailRecharges->RecordCount(), 1);
}

TEST_F(Centre, NothingToHandOverShowsTheBuildersMessage) {
    // Nothing is seeded, so the count finds neither bills nor recharges. The message begins with
    // the interval, hence only its ending is compared. ShiftStart stays empty, which keeps the
    // detail buttons refusing.
    ModalScript script;
    w->shiftSumButton->click();
    ASSERT_EQ(Said(script).size(), 1);
    EXPECT_TRUE(Said(script).first().endsWith(QStringLiteral("之间没有发生任何营业信息。")));
    EXPECT_TRUE(w->ShiftStart.isEmpty());
    EXPECT_TRUE(w->PreviewEmpty());
}

// "交接班并登出": asked first; "yes" prints the copies, confirms the handover
// of every till, queues it in sync modes 1 and 3, closes and shows the login.
TEST_F(Centre, HandoverAndLogOut) {
    // Refusal, a yes without print in a mode that doesn't queue, and a yes with three copies in
    // one that does. handedOver and queued are separate because mode 2 confirms the handover but
    // leaves DataUpload alone.
    struct Case {
        int answer;
        unsigned mode;
        bool print;
        int copies;
        bool handedOver;
        bool queued;
    } const cases[] = {
        {IDNO, 1, true, 1, false, false},
        {IDYES, 2, false, 1, true, false},
        {IDYES, 3, true, 3, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // The cases share one database, so each starts from empty tables; a confirmed handover
        // left behind would move the start of the next interval away from kFirst.
        Exec(QStringLiteral("delete from yy"));
        Exec(QStringLiteral("delete from hykjl"));
        Exec(QStringLiteral("delete from syqjjl"));
        Exec(QStringLiteral("delete from DataUpload"));
        ForgetPrinted();
        SeedShift();
        qclock::SetNow(kNow);  // a count waits its second out on the clock
        Session().SyncMode = c.mode;
        // A handover closes the window, so each case shows it again.
        w->show();
        w->tillChoice->setCurrentText(QStringLiteral("POS1"));  // hands over every till whatever it shows
        w->handoverPrintCheck->setChecked(c.print);
        w->handoverCopies->setValue(c.copies);
        // Object names of the dialogs whose answers are scripted here, in the order they came up.
        // The last one has to be the login.
        QStringList order;
        ModalScript script;
        script.Then([&](QDialog *d) {
            order << d->objectName();
            return c.answer;
        });
        // One box stands between two copies, so there are copies - 1 of them: two for three
        // copies, none for a single one. They must be queued ahead of the login step, since the
        // script answers in order.
        for (int k = 1; k < c.copies; ++k) script.Answer(IDOK);
        // The login window, dismissed without logging in. It carries no text and so doesn't appear
        // in Said().
        script.Then([&](QDialog *d) {
            order << d->objectName();
            return 0;
        });
        w->handoverButton->click();
        QStringList texts = Said(script);
        ASSERT_FALSE(texts.isEmpty());
        // Taken off the list so that only the boxes between copies are left to compare with waits
        // further down.
        EXPECT_EQ(texts.takeFirst(), QStringLiteral("确认交接班？"));
        if (!c.handedOver) {
            EXPECT_TRUE(w->isVisible());
            // After "no" not even an unconfirmed record may exist: the question comes before
            // anything is built. The login step of the script isn't reached, which is why
            // Remaining() is checked only for the other cases.
            EXPECT_EQ(Count("select count(*) from syqjjl"), 0);
            EXPECT_EQ(Count("select count(*) from yy where qjbs=1"), 0);
            continue;
        }
        QStringList waits;
        // Numbered by the copy just finished: for three copies the texts name 1 and 2, and the
        // last copy is followed by no box.
        for (int k = 1; k < c.copies; ++k) waits << QStringLiteral("已打印完第%1份，请按确定继续打印。").arg(k);
        EXPECT_EQ(texts, waits);
        // With the print box unticked the handover still goes through, but the printer file must
        // not exist or be empty.
        EXPECT_EQ(Printed(), c.print ? Job().repeated(c.copies) : QByteArray());
        EXPECT_EQ(Count("select count(*) from syqjjl where qr='未打印'"), 0);
        EXPECT_EQ(Count("select count(*) from syqjjl where qr='已打印'"), 3);  // POS1 张三, POS1 李四, POS2 张三
        // every bill but the one at the end second is handed over, POS2's too
        EXPECT_EQ(Count("select count(*) from yy where qjbs=1"), 4);
        // A bill not handed over may hold null as well as 0 in qjbs, so both are read as 0.
        EXPECT_EQ(Scalar("select dh from yy where coalesce(qjbs,0)=0"), QStringLiteral("A4"));
        EXPECT_EQ(Queued(QStringLiteral("syqjjl")), c.queued ? 1 : 0);
        if (c.queued) {
            // The queued row carries the interval: its start in bh, its end in mc.
            EXPECT_EQ(Scalar("select bh || '/' || mc from DataUpload where TableName='syqjjl'"), kFirst + QLatin1Char('/') + kEndText);
        }
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(order.value(order.size() - 1), QStringLiteral("dl"));
        EXPECT_EQ(script.Remaining(), 0);
    }
}

// Tables still holding an order when the shift is handed over or the day
// settled: named (dishes being ordered on any till, held bills), with the
// held orders of no table counted; 否 leaves everything as it was, 是 goes on.
TEST_F(Centre, OrdersStillOpenOnTablesAreNamedBeforeTheHandoverAndTheDay) {
    SeedShift();
    // Open orders are looked up for the session's business date, so the seeded ones use that same
    // value rather than a literal.
    const QString today = Session().BusinessDate;
    Exec(QStringLiteral("delete from th"));
    Exec(QStringLiteral("delete from gd"));
    Exec(QStringLiteral("delete from cp"));
    // Table ids run 001 to 004, padded to three digits.
    int bh = 0;
    for (const char *t : {"1号台", "2号台", "3号台", "4号台"})
        Exec(QStringLiteral("insert into th (bh,th,qu,rs,zt,ddzt) values (:bh,:th,'大厅',2,'','空闲')"),
             {{QStringLiteral("bh"), QStringLiteral("%1").arg(++bh, 3, 10, QLatin1Char('0'))}, {QStringLiteral("th"), QString::fromUtf8(t)}});
    // Holds an order of POS2 that was put aside the given number of minutes before kNow. An empty
    // or unknown table name makes it an order of no table.
    const auto held = [&](const char *th, const QString &rqs, int minute) {
        Exec(QStringLiteral("insert into gd (th,gqsj,rqs,pcname,dh2) values (:th,:g,:rqs,'POS2','D')"),
             {{QStringLiteral("th"), QString::fromUtf8(th)}, {QStringLiteral("g"), kNow.addSecs(-60 * minute)}, {QStringLiteral("rqs"), rqs}});
    };
    // One dish on a table. Its qr decides the outcome: "未落单" is still being ordered and counts as
    // open, "已落单" doesn't. The id joins table and till, so the two calls below can't collide.
    const auto ordering = [&](const char *th, const char *qr, const char *till) {
        Exec(QStringLiteral("insert into cp (id,sx,rqs,mc,sl,fs,jg,qr,pcname,th) values (:id,'01',:rqs,'牛肉饭',1,1,20,:qr,:p,:th)"),
             {{QStringLiteral("id"), QString::fromUtf8(th) + QString::fromUtf8(till)}, {QStringLiteral("rqs"), today},
              {QStringLiteral("qr"), QString::fromUtf8(qr)}, {QStringLiteral("p"), QString::fromUtf8(till)},
              {QStringLiteral("th"), QString::fromUtf8(th)}});
    };
    // 3号台 has no order: nothing of its own is held and no dish is ordered
    EXPECT_FALSE(report::OrdersStillOpen(dm->conn, today).Any());
    held("2号台", today, 5);
    ordering("4号台", "未落单", "POS2");      // being ordered on another till
    ordering("3号台", "已落单", "POS1");      // paid: not open
    held("1号台", QStringLiteral("20261211"), 1);  // another day's
    held("", today, 3);                        // a held order of no table
    held("12", today, 2);                      // a plate number, not a dining table
    // 2号台 comes from a held order and 4号台 from a dish being ordered on another till. 1号台 drops out
    // by its date and 3号台 by its state. The two held orders without a dining table, "" and "12",
    // are only counted.
    const report::OpenOrders open = report::OrdersStillOpen(dm->conn, today);
    EXPECT_EQ(open.tables, (QStringList{QStringLiteral("2号台"), QStringLiteral("4号台")}));
    EXPECT_EQ(open.heldWithoutTable, 2);

    // The three shapes of the question: tables and other held orders, tables alone, and held
    // orders alone. In the last the sentence changes its opening, as no tables come before it.
    const struct {
        QStringList tables;
        int others;
        const char *step;
        const char *text;
    } questions[] = {
        {{QStringLiteral("2号台"), QStringLiteral("4号台")}, 2, "交接班",
         "以下餐台还有未结账的单：2号台、4号台\r\n另有2张挂起的账单未结账。\r\n确定继续交接班吗？"},
        {{QStringLiteral("1号台")}, 0, "日结", "以下餐台还有未结账的单：1号台\r\n确定继续日结吗？"},
        {{}, 1, "日结算", "还有1张挂起的账单未结账。\r\n确定继续日结算吗？"},
    };
    for (const auto &q : questions)
        EXPECT_EQ(report::OpenOrdersQuestion({q.tables, q.others}, QString::fromUtf8(q.step)), QString::fromUtf8(q.text));

    // 交接班并登出: asked after its own question; 否 hands nothing over
    w->handoverPrintCheck->setChecked(false);
    {
        ModalScript script;
        // The order matters: the first answer is for the handover question, the second for the
        // open orders.
        script.Answer(IDYES).Answer(IDNO);
        w->handoverButton->click();
        EXPECT_EQ(Said(script), (QStringList{QStringLiteral("确认交接班？"), report::OpenOrdersQuestion(open, QStringLiteral("交接班"))}));
        EXPECT_EQ(Count("select count(*) from syqjjl"), 0);
        EXPECT_EQ(Count("select count(*) from yy where qjbs=1"), 0);
        EXPECT_TRUE(w->isVisible());
    }
    // the day's settlement of that date asks the same
    w->ShowPage(Tyybb2::Page::Daily);
    w->dailySumButton->click();
    // Printing is off so that the question is the only text shown and can be compared as a whole.
    w->dailyPrintCheck->setChecked(false);
    {
        ModalScript script;
        script.Answer(IDNO);
        w->dailyPrintButton->click();
        EXPECT_EQ(Said(script), QStringList{report::OpenOrdersQuestion(open, QStringLiteral("日结算"))});
        EXPECT_EQ(Count("select count(*) from yy where jsbs=1"), 0);
        EXPECT_TRUE(w->isVisible());
    }
    {
        ModalScript script;
        script.Answer(IDYES);
        w->dailyPrintButton->click();
        // All five, A4 included, because the settlement goes by business date and not by the end
        // of a count.
        EXPECT_EQ(Count("select count(*) from yy where jsbs=1"), 5) << "是 settles the day";
    }
    // 是 hands the shift over
    w->show();
    w->ShowPage(Tyybb2::Page::Handover);
    // Put back to kNow because the earlier handover attempt and the settlement have run since, and
    // A4 must again fall on the end second.
    qclock::SetNow(kNow);
    {
        ModalScript script;
        script.Answer(IDYES).Answer(IDYES);
        w->handoverButton->click();
        EXPECT_EQ(Count("select count(*) from syqjjl where qr='已打印'"), 3);
        FreeWindow(QStringLiteral("Tdl"));
    }
}

// A till whose receipt printer was never set up: the handover is done and
// recorded all the same, and a box says the report did not print and why,
// before the login; so is the daily settlement; a report printed on its own
// says only that it did not print. One try each: a printer that is not
// there is not tried for every copy.
TEST_F(Centre, WithoutAPrinterTheHandoverAndTheDayStandAndTheBoxSaysWhy) {
    // A named object, so the printer stays missing until the test ends; an unnamed temporary would
    // be gone after this line.
    const NoPrinterHere noPrinter;
    const QString why = printwords::NoReceiptPrinter();
    SeedShift();
    // Two copies, yet the expected texts hold no "first copy printed" box: the run stops at the
    // first failure instead of trying each copy.
    w->handoverCopies->setValue(2);
    QStringList order;
    {
        ModalScript script;
        script.Answer(IDYES);
        w->handoverButton->click();
        // Class names rather than texts, because the login has no text and its place after the box
        // is what counts here.
        for (const modal::Shown &shown : script.Shown()) order << shown.className;
        EXPECT_EQ(Said(script),
                  (QStringList{QStringLiteral("确认交接班？"),
                               QStringLiteral("交接班已经完成，但以下操作没有完成：\r\n交班报表：") + why}));
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("QMessageBox"), QStringLiteral("QMessageBox"), QStringLiteral("Tdl")}))
        << "the box comes before the next cashier's login";
    // Confirmation, handed over bills and the upload row are the same as with a working printer.
    // Only A4, at the end second, is left, so 4 of 5 bills are handed over.
    EXPECT_EQ(Count("select count(*) from syqjjl where qr='已打印'"), 3);
    EXPECT_EQ(Count("select count(*) from syqjjl where qr='未打印'"), 0);
    EXPECT_EQ(Count("select count(*) from yy where qjbs=1"), 4);
    EXPECT_EQ(Queued(QStringLiteral("syqjjl")), 1);
    EXPECT_FALSE(w->isVisible());

    w->show();
    w->ShowPage(Tyybb2::Page::Daily);
    w->dailySumButton->click();
    // With a working printer three copies would show two boxes in between. Here the single text is
    // the report of the failure.
    w->dailyCopies->setValue(3);
    {
        ModalScript script;
        w->dailyPrintButton->click();
        EXPECT_EQ(Said(script),
                  QStringList{QStringLiteral("日结算已经完成，但以下操作没有完成：\r\n日结算报表：") + why});
    }
    EXPECT_EQ(Count("select count(*) from yy where jsbs=1"), 5);
    EXPECT_EQ(Queued(QStringLiteral("rjs")), 1);
    EXPECT_FALSE(w->isVisible());

    w->show();
    // The reprint needs something in the preview; on an empty one it would ask for a handover to
    // be chosen and never reach the printer.
    FillPreview();
    {
        ModalScript script;
        w->reprintHandoverButton->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("交班报表没有打印出来：") + why});
    }
}

TEST_F(Centre, DailyDateInTheFutureIsRefused) {
    w->ShowPage(Tyybb2::Page::Daily);
    w->dailyDate->setDateTime(kNow.addDays(1));
    // The settlement and the detail buttons refuse in the same way as the statistic, so the date
    // check has to come before anything is built, printed or listed.
    for (QPushButton *b : {w->dailySumButton, w->dailyPrintButton, w->dailySalesDetail, w->dailyQuantityDetail, w->dailyBillsDetail,
                           w->dailyRefundsDetail, w->dailyRechargeDetail}) {
        ModalScript script;
        b->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("统计日期不能迟于今天。")}) << b->objectName().toStdString();
    }
    EXPECT_EQ(Count("select count(*) from rjs"), 0);
    EXPECT_TRUE(w->isVisible());
    w->ShowPage(Tyybb2::Page::Ranking);
    // Only a minute ahead and still on today's date, and refused all the same: the time of day
    // takes part in the comparison, not just the date.
    w->rankingDate->setDateTime(kNow.addSecs(60));
    for (QPushButton *b : {w->rankingSumButton, w->rankingPrintButton}) {
        ModalScript script;
        b->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("统计日期不能迟于今天。")}) << b->objectName().toStdString();
    }
}

// Dates fewer than six whole days back are rebuilt; older ones are shown
// from their stored row.
TEST_F(Centre, OnlyRecentDatesAreRebuilt) {
    w->ShowPage(Tyybb2::Page::Daily);
    // Each date has a bill of 10 and a stored row claiming 999, so the figure shown tells where it
    // came from. 5 days back still gives 10, 6 days back gives 999, which fixes the limit between
    // them.
    struct Case {
        int daysBack;
        const char *shown;
    } const cases[] = {{0, "10"}, {5, "10"}, {6, "999"}, {30, "999"}};
    for (const Case &c : cases) {
        // Keeps the time of day of kNow, so the distance is a whole number of days and the cases
        // at 5 and 6 sit right at the limit.
        const QDateTime chosen = kNow.addDays(-c.daysBack);
        const QString d = chosen.date().toString(QStringLiteral("yyyyMMdd"));
        AddBill(dm->conn, {.dh = QStringLiteral("D%1").arg(c.daysBack), .rqs = d, .zdje = 10, .jzsj = chosen});
        Insert(QStringLiteral("rjs"), {{QStringLiteral("rqs"), d}, {QStringLiteral("yye"), 999.0}, {QStringLiteral("zds"), 7}});
        w->dailyDate->setDateTime(chosen);
        ModalScript script;
        w->dailySumButton->click();
        EXPECT_TRUE(Said(script).isEmpty()) << Said(script).join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w->dailySales->text(), QString::fromLatin1(c.shown)) << c.daysBack;
        // A rebuild replaces the stored row for the date. A second row would mean it was added
        // beside the old one.
        EXPECT_EQ(Count("select count(*) from rjs where rqs=:d", {{QStringLiteral("d"), d}}), 1);
        EXPECT_EQ(PreviewLines().value(0), QStringLiteral("  日结算报表")) << c.daysBack;
    }
    // an old date without a stored row: empty figures and the renderer's message
    w->dailyDate->setDateTime(kNow.addDays(-40));
    ModalScript script;
    w->dailySumButton->click();
    // The round before left 999 in this field, so an empty text shows that the figures were
    // cleared and not merely left alone.
    EXPECT_TRUE(w->dailySales->text().isEmpty());
    ASSERT_EQ(Said(script).size(), 1);
    EXPECT_TRUE(Said(script).first().startsWith(QStringLiteral("结算表内没有日期")));
}

// Three copies ask twice; the printer gets each copy with its cut; the date's
// bills of every till are settled, "rjs" queued in modes 1 and 3, and the
// window closes.
TEST_F(Centre, DailyPrintThreeCopiesSettlesTheDate) {
    // Mode 1 queues and mode 2 doesn't; the rest of the outcome has to be the same in both.
    for (unsigned mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        Exec(QStringLiteral("delete from yy"));
        Exec(QStringLiteral("delete from DataUpload"));
        // The first round's three copies would otherwise still be in the file and make six.
        ForgetPrinted();
        Session().SyncMode = mode;
        SeedShift();
        w->show();
        w->ShowPage(Tyybb2::Page::Daily);
        w->dailySumButton->click();
        // 10 + 20 + 30 + 40 + 50, both tills and A4 together. The handover figures for the same
        // data are smaller because they stop before the end second.
        EXPECT_EQ(w->dailySales->text(), QStringLiteral("150"));
        EXPECT_EQ(w->dailyBills->text(), QStringLiteral("5"));
        w->dailyCopies->setValue(3);
        // No answers are queued, and printing is expected to go on past both boxes.
        ModalScript script;
        w->dailyPrintButton->click();
        EXPECT_EQ(Said(script), (QStringList{QStringLiteral("已打印完第1份，请按确定继续打印。"),
                                               QStringLiteral("已打印完第2份，请按确定继续打印。")}));
        EXPECT_EQ(Printed(), Job().repeated(3));
        EXPECT_EQ(Count("select count(*) from yy where jsbs=1"), 5);
        EXPECT_EQ(Queued(QStringLiteral("rjs")), mode == 1 ? 1 : 0);
        if (mode == 1) {
            // For a settlement bh holds the business date, unlike a handover row, where it holds
            // the start of the interval.
            EXPECT_EQ(Scalar("select bh from DataUpload where TableName='rjs'"), QStringLiteral("20261212"));
        }
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(Centre, DailyDetailsListTheDatesRows) {
    SeedShift();
    // A bill of the day before. A listing that ignores the date would give 6 rows instead of 5.
    AddBill(dm->conn, {.dh = QStringLiteral("C9"), .rqs = QStringLiteral("20261211"), .zdje = 5,
                       .jzsj = QDateTime(QDate(2026, 12, 11), QTime(9, 0))});
    // One dish returned from bill A1, the single row of the refunds page.
    Insert(QStringLiteral("tc"), {{QStringLiteral("id"), QStringLiteral("1/1")}, {QStringLiteral("dh"), QStringLiteral("A1")},
                                  {QStringLiteral("rqs"), QStringLiteral("20261212")}, {QStringLiteral("cs"), 1},
                                  {QStringLiteral("mc"), QStringLiteral("红烧肉")}, {QStringLiteral("tce"), 6.0}});
    w->ShowPage(Tyybb2::Page::Daily);
    // Recharges come to 3 here: the one at the end second belongs to the date, though the shift's
    // details leave it out.
    struct Case {
        QPushButton *button;
        QString page;
        int rows;
    } const cases[] = {
        {w->dailySalesDetail, QStringLiteral("营业表"), 5},
        {w->dailyBillsDetail, QStringLiteral("营业表"), 5},
        {w->dailyRechargeDetail, QStringLiteral("会员表"), 3},
        {w->dailyRefundsDetail, QStringLiteral("退单表"), 1},
    };
    for (const Case &c : cases) {
        ModalScript script;
        Viewed seen;
        ExpectViewer(script, &seen);
        c.button->click();
        EXPECT_EQ(seen.page, c.page) << c.button->objectName().toStdString();
        EXPECT_EQ(seen.keys.size(), c.rows) << c.button->objectName().toStdString();
    }
}

TEST_F(Centre, RankingsBuildShowQueueAndPrint) {
    // The amount is three times the quantity: 12 bottles give 36, 3 portions give 9. That is where
    // "12瓶 36元" comes from, and why 可乐 ranks first.
    for (const auto &[mc, sl] : QVector<QPair<QString, double>>{{QStringLiteral("可乐"), 12}, {QStringLiteral("米饭"), 3}})
        AddItem(dm->conn, {.mc = mc, .sl = sl, .jg = sl * 3, .dw = QStringLiteral("瓶"), .rqs = QStringLiteral("20261212")});
    w->ShowPage(Tyybb2::Page::Ranking);
    {
        ModalScript script;
        w->rankingSumButton->click();
        EXPECT_TRUE(Said(script).isEmpty()) << Said(script).join(QLatin1Char('|')).toStdString();
    }
    // Asserted, since the next line reads a cell of the first row.
    ASSERT_EQ(w->rankingGrid->model()->rowCount(), 2);
    EXPECT_EQ(w->rankingGrid->model()->index(0, 0).data().toString().trimmed(), QStringLiteral("可乐"));
    EXPECT_TRUE(PreviewLines().contains(QStringLiteral("1.可乐 12瓶 36元")));
    // One row for the day's ranking. The same count is checked again at the end, after the print
    // and the ranking over several days.
    EXPECT_EQ(Queued(QStringLiteral("xspx")), 1);
    w->rankingCopies->setValue(2);
    {
        ModalScript script;
        w->rankingPrintButton->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("已打印完第1份，请按确定继续打印。")});
        EXPECT_EQ(Printed(), Job().repeated(2));
    }

    // the multi-day page: its date checks, then the range of this till
    w->multiDayRankingLink->click();
    // The link must drop the single day's rows, or they would stand under the heading of the other
    // page until its own statistic is run.
    EXPECT_FALSE(dm->settlementRanking->Active());
    // The end date is checked against today first, then the start against the end. In the second
    // case neither date lies in the future, so only their order can be refused.
    struct Case {
        QDateTime first, last;
        QString message;
    } const cases[] = {
        {kNow.addDays(-1), kNow.addDays(1), QStringLiteral("统计结束日期不能迟于今天。")},
        {kNow, kNow.addDays(-1), QStringLiteral("统计开始日期不能迟于结束日期。")},
    };
    for (const Case &c : cases) {
        w->rankingFrom->setDateTime(c.first);
        w->rankingTo->setDateTime(c.last);
        ModalScript script;
        w->multiDayRankingSumButton->click();
        EXPECT_EQ(Said(script), QStringList{c.message});
    }
    {
        ModalScript script;
        // Both statistics above were refused, so there is still nothing in the preview to print.
        w->multiDayRankingPrintButton->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("没有内容可打印，请先按统计按钮。")});
    }
    // Eight calendar dates ending today, with both seeded items on the last, so the grid again has
    // 2 rows.
    w->rankingFrom->setDateTime(kNow.addDays(-7));
    w->rankingTo->setDateTime(kNow);
    w->multiDayRankingSumButton->click();
    EXPECT_EQ(w->rankingGrid->model()->rowCount(), 2);
    EXPECT_EQ(PreviewLines().value(0), QStringLiteral("多日销售总排行"));
    // The two copies of the daily ranking are still in the file and would come before this one.
    ForgetPrinted();
    w->multiDayRankingPrintButton->click();
    EXPECT_EQ(Printed(), Job());
    EXPECT_EQ(Queued(QStringLiteral("xspx")), 1) << "the range is not queued";
}

// The history lists printed handovers of the chosen date only; choosing one
// renders it; the reprint prints it once and records nothing.
TEST_F(Centre, HistoryAndReprint) {
    {
        // Pressed before any handover is chosen: the preview is empty and the message says what to
        // do first.
        ModalScript script;
        w->reprintHandoverButton->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("没有内容可打印，请先选择交接班日期时间。")});
    }
    // two printed handovers and an unprinted one, all of business date 20261211
    const QDateTime ends[] = {QDateTime(QDate(2026, 12, 11), QTime(14, 0)), QDateTime(QDate(2026, 12, 11), QTime(22, 30, 5))};
    AddBill(dm->conn, {.dh = QStringLiteral("H1"), .zdje = 10, .jzsj = QDateTime(QDate(2026, 12, 11), QTime(9, 0))});
    // a count taken in a second ends with it
    qclock::SetNow(ends[0].addSecs(-1));
    // The count returns its interval as one text, which SplitInterval() takes apart. The clock
    // stands at 13:59:59, so this interval ends at 14:00:00, the first entry of the history.
    QString s, e;
    report::SplitInterval(report::BuildShiftRecords(dm->conn, Session(), QStringLiteral("all")), &s, &e);
    ASSERT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false));
    // At 16:00, between the two ends, so the second handover holds this bill alone. Its report
    // must therefore show 25 and not 35.
    AddBill(dm->conn, {.dh = QStringLiteral("H2"), .zdje = 25, .jzsj = QDateTime(QDate(2026, 12, 11), QTime(16, 0))});
    qclock::SetNow(ends[1].addSecs(-1));
    report::SplitInterval(report::BuildShiftRecords(dm->conn, Session(), QStringLiteral("all")), &s, &e);
    ASSERT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false));
    // After the second end at 22:30:05, so it falls to the third count below, which is built but
    // not confirmed and must stay out of the list.
    AddBill(dm->conn, {.dh = QStringLiteral("H3"), .zdje = 7, .jzsj = QDateTime(QDate(2026, 12, 11), QTime(23, 0))});
    qclock::SetNow(kNow);
    report::BuildShiftRecords(dm->conn, Session(), QStringLiteral("all"));
    ASSERT_EQ(Count("select count(*) from syqjjl where qr='未打印'"), 1);

    w->historyLink->click();
    EXPECT_EQ(w->historyTimes->count(), 0) << "empty until the date is changed";
    // The list is filled by the change of date, not by opening the page.
    w->historyDate->setDate(QDate(2026, 12, 11));
    ASSERT_EQ(w->historyTimes->count(), 2);
    // Nothing is preselected, so no report is rendered until the user picks a time.
    EXPECT_EQ(w->historyTimes->currentIndex(), -1);
    EXPECT_EQ(w->historyTimes->itemText(1), QStringLiteral("2026-12-11 22:30:05"));
    EXPECT_TRUE(w->PreviewEmpty());

    // Taken before the choice and the reprint, to show afterwards that neither added anything for
    // upload.
    const int queued = Count("select count(*) from DataUpload");
    w->historyTimes->setCurrentIndex(1);
    const QStringList lines = PreviewLines();
    EXPECT_EQ(lines.value(0), QStringLiteral("   交班报表"));
    EXPECT_TRUE(lines.contains(QStringLiteral("从：2026-12-11 14:00:00")));
    EXPECT_TRUE(lines.contains(QStringLiteral("到：2026-12-11 22:30:05")));
    EXPECT_TRUE(lines.contains(QStringLiteral("营业额：25元")));
    ModalScript script;
    w->reprintHandoverButton->click();
    EXPECT_TRUE(Said(script).isEmpty());
    EXPECT_EQ(Printed(), Job());
    EXPECT_EQ(Count("select count(*) from DataUpload"), queued);
    EXPECT_EQ(Count("select count(*) from syqjjl where qr='未打印'"), 1);

    // the hidden "打印" prints the preview once as well
    ForgetPrinted();
    // A click from code works on a hidden button as well.
    w->printButton->click();
    EXPECT_EQ(Printed(), Job());
}

// Without the right the button only says so: nothing is built.
TEST_F(Centre, EachStatisticNeedsItsRight) {
    SeedShift();
    AddItem(dm->conn, {.mc = QStringLiteral("可乐"), .sl = 1, .jg = 3, .rqs = QStringLiteral("20261212")});
    // Each button with the column that grants it, the word its refusal uses and the table it would
    // write to. The statistic and the handover share one right.
    struct Case {
        const char *column;
        const char *right;
        QPushButton *button;
        const char *table;
    } const cases[] = {
        {"jsjb", "交班", w->shiftSumButton, "syqjjl"},
        {"jsjb", "交班", w->handoverButton, "syqjjl"},
        {"jsrj", "日结算", w->dailySumButton, "rjs"},
        {"jsxspx", "销售排行", w->rankingSumButton, "xspx"},
    };
    for (const Case &c : cases) {
        // Withdrawn after the window was set up and shown, so the refusal also shows that the
        // right is looked up at the click.
        Exec(QStringLiteral("update kcuser set %1=0 where bh='0001'").arg(QLatin1String(c.column)));
        ModalScript script;
        c.button->click();
        EXPECT_EQ(Said(script), QStringList{QStringLiteral("抱歉！您没有") + QString::fromUtf8(c.right) + QStringLiteral("操作的权限。")})
            << c.column;
        // The bills and the item seeded above would give every one of these statistics something
        // to write, so zero rows means it stopped at the right.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from %1").arg(QLatin1String(c.table))), 0) << c.column;
        // Given back before the next case, so that each case tests one missing right only.
        Exec(QStringLiteral("update kcuser set %1=1 where bh='0001'").arg(QLatin1String(c.column)));
    }
}

TEST_F(Centre, EscAndTheHeaderPicturesClose) {
    for (QPushButton *b : {w->handoverCloseIcon, w->dailyCloseIcon, w->rankingCloseIcon, w->historyCloseIcon, w->multiDayCloseIcon}) {
        w->show();
        b->click();
        EXPECT_FALSE(w->isVisible()) << b->objectName().toStdString();
    }
    w->show();
    // Handed straight to the form's key handler, which needs no keyboard focus and tells by its
    // return value that the key was used.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(w->FormKeyDown(&esc));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Centre, Pictures) {
    SeedShift();
    // Quantity, time and person are filled in too, so that the picture of the refunds page shows
    // complete columns.
    Insert(QStringLiteral("tc"), {{QStringLiteral("id"), QStringLiteral("1/1")}, {QStringLiteral("dh"), QStringLiteral("A1")},
                                  {QStringLiteral("rqs"), QStringLiteral("20261212")}, {QStringLiteral("cs"), 1},
                                  {QStringLiteral("mc"), QStringLiteral("红烧肉")}, {QStringLiteral("tcsl"), 1.0},
                                  {QStringLiteral("tce"), 6.0}, {QStringLiteral("sj"), kNow.addSecs(-3600)},
                                  {QStringLiteral("tcr"), QStringLiteral("张三")}});
    AddItem(dm->conn, {.mc = QStringLiteral("可乐"), .sl = 12, .jg = 36, .dw = QStringLiteral("瓶"), .rqs = QStringLiteral("20261212")});
    AddItem(dm->conn, {.mc = QStringLiteral("红烧肉"), .sl = 4, .jg = 112, .rqs = QStringLiteral("20261212")});
    const QString dir = ScreenDir();
    auto grab = [&](const QString &name) {
        // Lets pending layout and painting finish; otherwise the picture could show the window
        // before its last change.
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QDir(dir).filePath(name)));
    };
    w->shiftSumButton->click();
    grab(QStringLiteral("Tyybb2-handover.png"));
    {
        ModalScript script;
        // The script stands in for the modal run, so the dialog is shown, painted, saved and
        // hidden by hand before it is answered.
        script.Then([&](QDialog *d) {
            d->show();
            QApplication::processEvents();
            d->grab().save(QDir(dir).filePath(QStringLiteral("Tyybbt-bills.png")));
            d->hide();
            return 0;
        });
        w->shiftTurnoverDetail->click();
    }
    // The remaining pages follow in turn, each with its statistic run first so that the picture
    // has figures in it.
    w->ShowPage(Tyybb2::Page::Daily);
    w->dailySumButton->click();
    grab(QStringLiteral("Tyybb2-daily.png"));
    {
        ModalScript script;
        script.Then([&](QDialog *d) {
            d->show();
            QApplication::processEvents();
            d->grab().save(QDir(dir).filePath(QStringLiteral("Tyybbt-returns.png")));
            d->hide();
            return 0;
        });
        w->dailyRefundsDetail->click();
    }
    w->ShowPage(Tyybb2::Page::Ranking);
    w->rankingSumButton->click();
    grab(QStringLiteral("Tyybb2-ranking.png"));
    w->multiDayRankingLink->click();
    grab(QStringLiteral("Tyybb2-ranking-range.png"));
    // the handover just built, printed, in the history
    QString s, e;
    // The statistic at the top left the interval in ShiftStart and ShiftEnd. Joined with a slash
    // they have the form SplitInterval() takes apart. The records are then built and confirmed for
    // all tills, because the history lists only confirmed handovers.
    report::SplitInterval(w->ShiftStart + QLatin1Char('/') + w->ShiftEnd, &s, &e);
    report::BuildShiftRecords(dm->conn, Session(), QStringLiteral("all"));
    report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false);
    w->ShowPage(Tyybb2::Page::History);
    // Away and back again: the field already holds the 12th, and setting the same date would be no
    // change and leave the list unfilled.
    w->historyDate->setDate(QDate(2026, 12, 11));
    w->historyDate->setDate(QDate(2026, 12, 12));
    w->historyTimes->setCurrentIndex(0);
    grab(QStringLiteral("Tyybb2-history.png"));
    w->ShowPage(Tyybb2::Page::DailyRange);
    grab(QStringLiteral("Tyybb2-daily-range.png"));
}

}  // namespace
