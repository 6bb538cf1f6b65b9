// The console's shift handover, close-out and day ranking pages on a seeded
// day: figures, refusals, detail lists, confirmation with the change queue
// and the log-out, the payment-slot mapping and the ranking's rebuild rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>

#include "BackOfficeFixture.h"
#include "backoffice/BackOfficeConsole.h"
#include "backoffice/ConsoleClosingStore.h"
#include "backoffice/ConsoleDayEndPage.h"
#include "backoffice/ConsoleRankingPage.h"
#include "backoffice/ConsoleShiftPage.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "reports/DayFixture.h"
#include "reports/ShiftHandover.h"
#include "reports/ReportHolder.h"
#include "shared/Clock.h"
#include "printing/Printouts.h"
#include "support/ModalScript.h"
#include "support/NoPrinter.h"
#include "support/ScreenDir.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"

using namespace dayfx;

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

const QDateTime kNow(QDate(2026, 12, 12), QTime(20, 0, 0));
const QString kFirst = QStringLiteral("2010-01-01 01:00:00");
// A count at kNow ends with its own second, the end of every row written by then.
const QString kEndText = QStringLiteral("2026-12-12 20:00:01");

// The details window, while its own unit is not in the program: a form with
// the three tabs it shows.
TForm *g_details = nullptr;
void MakeDetails() {
    if (!g_details) {
        g_details = new TForm(nullptr, QStringLiteral("yybbt"));
        g_details->setWindowTitle(S("查看营业数据"));
        auto *tabs = new QTabWidget(g_details);
        for (const char *t : {"营业表", "会员表", "日常收支"}) tabs->addTab(new QWidget, S(t));
    }
    RegisterInstance("Tyybbt", g_details);
}
void FreeDetails() {
    QWidget *old = g_details;
    g_details = nullptr;
    RegisterInstance("Tyybbt", nullptr);
    delete old;
}

class ConsoleClosing : public BackOfficeTest {
protected:
    void SetUp() override {
        BackOfficeTest::SetUp();
        if (!FindWindowCreator(QStringLiteral("Tyybbt"))) RegisterWindow("Tyybbt", &MakeDetails, &FreeDetails);
        qclock::SetNow(kNow);
        Session().UserName = S("管理员");
        Session().StoreName = S("江南店");
        Session().StoreId = QStringLiteral("001");
        Session().TillName = QStringLiteral("POS1");
        ASSERT_TRUE(printers.isValid());
        qputenv("QUILLA_PRINTER_DIR", printers.path().toUtf8());
        Session().ReceiptPrinter = QStringLiteral("Receipt");
        Session().ReceiptPort = QStringLiteral("USB");
        console = qobject_cast<Tszzx *>(EnsureWindow(QStringLiteral("Tszzx")));
        ASSERT_NE(console, nullptr);
        for (BackOfficePage *p : {console->Page(QStringLiteral("TSjjb")), console->Page(QStringLiteral("TSrj")),
                                  console->Page(QStringLiteral("TSxspx"))})
            p->ShellShown();
    }
    void TearDown() override {
        FreeWindow(QStringLiteral("Tdl"));
        FreeWindow(QStringLiteral("Tyybbt"));
        qunsetenv("QUILLA_PRINTER_DIR");
        Session().ReceiptPrinter.clear();
        Session().ReceiptPort.clear();
        qclock::SetNow(QDateTime());
        BackOfficeTest::TearDown();
    }
    ShiftPage *Shift() { return qobject_cast<ShiftPage *>(console->Page(QStringLiteral("TSjjb"))); }
    DayEndPage *DayEnd() { return qobject_cast<DayEndPage *>(console->Page(QStringLiteral("TSrj"))); }
    DayRankingPage *Ranking() { return qobject_cast<DayRankingPage *>(console->Page(QStringLiteral("TSxspx"))); }
    QString PrinterFile() { return QDir(printers.path()).filePath(QStringLiteral("Receipt")); }

    // Bills of two tills with cash, WeChat and a card leg; one bill exactly
    // at `edge` (the end second of a later count); a cash recharge of 100
    // (bonus 5) and a cash-book income of 8.
    void SeedShift() {
        AddBill(dm->conn, {.dh = QStringLiteral("A001"), .rqs = QStringLiteral("20261212"), .zdje = 10,
                           .jzsj = QDateTime(QDate(2026, 12, 12), QTime(9, 0, 0))});
        AddBill(dm->conn, {.dh = QStringLiteral("A002"), .rqs = QStringLiteral("20261212"), .zdje = 20,
                           .zfs1 = S("微信"), .skr = S("李四"), .jzsj = QDateTime(QDate(2026, 12, 12), QTime(10, 0, 0))});
        AddBill(dm->conn, {.dh = QStringLiteral("A003"), .rqs = QStringLiteral("20261212"), .zdje = 70, .zfm1 = 50,
                           .zfs2 = S("会员卡"), .zfm2 = 20, .jzsj = QDateTime(QDate(2026, 12, 12), QTime(11, 0, 0)),
                           .pcname = QStringLiteral("POS2")});
        Exec(QStringLiteral("insert into hykjl (xz,kh,rqs,sj,czkxf,zsm,zfs1,zfm1,czr,pcname) "
                            "values ('充值','K1','20261212',:sj,100,5,'现金',100,'张三','POS1')"),
             {{QStringLiteral("sj"), QDateTime(QDate(2026, 12, 12), QTime(12, 0, 0))}});
        Exec(QStringLiteral("insert into rcsz (xm,lb,je,rqs,sj,czr,pcname) values ('卖废纸','收入',8,'20261212',:sj,'张三','POS1')"),
             {{QStringLiteral("sj"), QDateTime(QDate(2026, 12, 12), QTime(13, 0, 0))}});
    }
    QString Label(QWidget *page, const QString &name) { return page->findChild<QLabel *>(name)->text(); }

    QTemporaryDir printers;
    Tszzx *console = nullptr;
};

TEST_F(ConsoleClosing, ShiftCountFillsEveryFigureAndTheConsoleInterval) {
    SeedShift();
    ModalScript script;
    Shift()->shiftCountClicked();
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(console->ShiftStart, kFirst);
    EXPECT_EQ(console->ShiftEnd, kEndText);
    EXPECT_EQ(console->ShiftTill, QStringLiteral("all"));
    const struct {
        const char *label, *text;
    } cases[] = {
        {"shiftCashiers", "张三;李四"}, {"shiftCash", "160"}, {"shiftSales", "100"}, {"shiftRecharge", "100"},
        {"shiftRechargeBonus", "5"},         {"shiftCashBook", "8"},
        {"shiftPeriod", "统计时间从：2010-01-01 01:00:00到2026-12-12 20:00:01。"},
    };
    for (const auto &c : cases) EXPECT_EQ(Label(Shift(), QString::fromLatin1(c.label)), S(c.text)) << c.label;
    // a new showing of the console forgets the figures and the interval
    Shift()->ShellShown();
    EXPECT_TRUE(console->ShiftStart.isEmpty());
    EXPECT_TRUE(Label(Shift(), QStringLiteral("shiftSales")).isEmpty());
}

TEST_F(ConsoleClosing, CountingNeedsTheHandoverRightAndDetailsNeedACount) {
    SeedShift();
    Revoke(S("交班"));
    ModalScript script;
    Shift()->shiftCountClicked();
    EXPECT_EQ(script.Texts().size(), 1);  // the rights check's refusal
    EXPECT_TRUE(console->ShiftStart.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("select count(*) from syqjjl")), 0);
    Shift()->salesDetailClicked();
    EXPECT_EQ(script.Texts().value(1), S("没有交接班统计数据。"));
    EXPECT_EQ(script.Captions().value(1), S("信息"));
    EXPECT_EQ(script.Shown().size(), 2);  // no details window
}

// Each detail list of a counted interval, the end second left out as the
// handover leaves it out, on the details window's own tab.
TEST_F(ConsoleClosing, EachDetailListOfTheIntervalEndsBeforeItsLastSecond) {
    SeedShift();
    const QDateTime end(QDate(2026, 12, 12), QTime(11, 0, 0));  // A003 lies on it
    Exec(QStringLiteral("insert into hykjl (xz,kh,rqs,sj,czkxf,zfs1,zfm1) values ('充值','K2','20261212',:sj,50,'现金',50)"),
         {{QStringLiteral("sj"), end}});
    Exec(QStringLiteral("insert into hykjl (xz,kh,rqs,sj,czkxf) values ('消费','K1','20261212',:sj,3)"),
         {{QStringLiteral("sj"), end.addSecs(-60)}});
    console->ShiftStart = QStringLiteral("2026-12-12 09:00:00");
    console->ShiftEnd = end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Exec(QStringLiteral("update rcsz set sj=:sj"), {{QStringLiteral("sj"), end.addSecs(-1)}});
    struct Case {
        void (ShiftPage::*click)();
        TADODataSet *Tdm::*set;
        const char *tab;
        QStringList keys;  // dh of bills, kh of recharges, xm of cash-book rows
        const char *key;
    };
    const Case cases[] = {
        {&ShiftPage::cashDetailClicked, &Tdm::detailBills, "营业表", {QStringLiteral("A001")}, "dh"},
        {&ShiftPage::salesDetailClicked, &Tdm::detailBills, "营业表", {QStringLiteral("A001"), QStringLiteral("A002")}, "dh"},
        {&ShiftPage::rechargeDetailClicked, &Tdm::detailRecharges, "会员表", {}, "kh"},
        {&ShiftPage::cashBookDetailClicked, &Tdm::detailReturns, "日常收支", {S("卖废纸")}, "xm"},
    };
    for (const Case &c : cases) {
        ModalScript script;
        QString tab;
        script.Then([&tab](QDialog *d) {
            if (auto *t = d->findChild<QTabWidget *>()) tab = t->tabText(t->currentIndex());
            return 0;
        });
        (Shift()->*c.click)();
        ASSERT_EQ(script.Shown().size(), 1) << c.tab;
        EXPECT_EQ(tab, S(c.tab));
        TADODataSet *ds = dm->*c.set;
        QStringList keys;
        for (int i = 0; i < ds->RecordCount(); ++i) keys << ds->Value(i, QString::fromLatin1(c.key)).toString().trimmed();
        EXPECT_EQ(keys, c.keys) << c.tab;
    }
}

// Handing over with printing off: the interval's records printed, its bills
// handed over (the bill stamped at the count's end waits), the change queued in sync
// modes 1 and 3 only, the console closed and the login shown.
TEST_F(ConsoleClosing, HandoverWithoutPrintingConfirmsQueuesByModeAndLogsOut) {
    for (unsigned mode : {0u, 1u, 2u, 3u}) {
        Exec(QStringLiteral("delete from yy; delete from syqjjl; delete from hykjl; delete from rcsz; delete from DataUpload"));
        SeedShift();
        AddBill(dm->conn, {.dh = QStringLiteral("A004"), .rqs = QStringLiteral("20261212"), .zdje = 5, .jzsj = kNow.addSecs(1)});
        SetSyncMode(mode);
        Shift()->shiftPrintCheck->setChecked(false);
        qclock::SetNow(kNow);  // a count waits its second out on the clock
        ModalScript script;
        script.Answer(IDYES);
        Shift()->handOverClicked();
        EXPECT_EQ(script.Texts().value(0), S("确认交接班？")) << mode;
        ASSERT_EQ(script.Shown().size(), 2) << mode;
        EXPECT_EQ(script.Shown()[1].className, QStringLiteral("Tdl")) << mode;
        EXPECT_FALSE(QFile::exists(PrinterFile()));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from syqjjl where qr<>'已打印'")), 0) << mode;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where qjbs=1")), 3) << mode;
        EXPECT_EQ(Scalar(QStringLiteral("select coalesce(qjbs,0) from yy where dh='A004'")), QStringLiteral("0"));
        const bool queued = mode == 1 || mode == 3;
        EXPECT_EQ(QueueCount(QStringLiteral("syqjjl")), queued ? 1 : 0) << mode;
        if (queued) {
            EXPECT_EQ(Scalar(QStringLiteral("select bh from DataUpload")), kFirst);
            EXPECT_EQ(Scalar(QStringLiteral("select mc from DataUpload")), kEndText);
        }
        FreeWindow(QStringLiteral("Tdl"));
    }
}

// "统计" refused, so nothing counted in this showing: with printing off no
// record or bill changes, a change with empty keys is queued and the user is
// logged out; with printing on the renderer finds no record and everything
// stops there.
TEST_F(ConsoleClosing, HandoverWithoutACountedInterval) {
    SeedShift();
    SetSyncMode(1);
    Revoke(S("交班"));
    {
        Shift()->shiftPrintCheck->setChecked(true);
        ModalScript script;
        script.Answer(IDYES);
        Shift()->handOverClicked();
        EXPECT_EQ(script.Shown().size(), 3);  // question, refusal, the renderer's message
        for (const auto &s : script.Shown()) EXPECT_NE(s.className, QStringLiteral("Tdl"));
        EXPECT_EQ(QueueCount(), 0);
        EXPECT_FALSE(QFile::exists(PrinterFile()));
    }
    {
        Shift()->shiftPrintCheck->setChecked(false);
        ModalScript script;
        script.Answer(IDYES);
        Shift()->handOverClicked();
        ASSERT_EQ(script.Shown().size(), 3);  // question, refusal, login
        EXPECT_EQ(script.Shown()[2].className, QStringLiteral("Tdl"));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from syqjjl")), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where qjbs=1")), 0);
        EXPECT_EQ(QueueCount(QStringLiteral("syqjjl")), 1);
        EXPECT_EQ(Scalar(QStringLiteral("select coalesce(bh,'')||'|'||coalesce(mc,'') from DataUpload")), QStringLiteral("|"));
    }
    // answering No changes nothing at all
    ModalScript script;
    script.Answer(IDNO);
    Shift()->handOverClicked();
    EXPECT_EQ(script.Shown().size(), 1);
}

// With printing on the report goes out as many times as the copies say
// before the confirmation.
TEST_F(ConsoleClosing, HandoverPrintsItsCopiesThenConfirms) {
    SeedShift();
    Shift()->shiftPrintCheck->setChecked(true);
    qint64 one = 0;
    for (int copies : {1, 3}) {
        Exec(QStringLiteral("update syqjjl set qr='未打印'; update yy set qjbs=0"));
        Exec(QStringLiteral("delete from syqjjl"));
        QFile::remove(PrinterFile());
        Shift()->shiftCopiesSpin->setValue(copies);
        ModalScript script;
        script.Answer(IDYES);
        Shift()->handOverClicked();
        ASSERT_TRUE(QFile::exists(PrinterFile()));
        const qint64 size = QFileInfo(PrinterFile()).size();
        if (copies == 1) one = size;
        else EXPECT_EQ(size, 3 * one);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from syqjjl where qr<>'已打印'")), 0);
        EXPECT_EQ(script.Shown().last().className, QStringLiteral("Tdl"));
        FreeWindow(QStringLiteral("Tdl"));
    }
}

// The close-out labels from a row's payment slots.
TEST_F(ConsoleClosing, CloseoutSlotMapping) {
    struct Case {
        const char *what;
        QVector<QPair<const char *, double>> legs;  // zfs1.. in order
        QHash<QString, QString> expected;             // labels set by the slots
        QStringList absent;                           // labels left as they were
    };
    const Case cases[] = {
        {"银联卡 is the bank card", {{"现金", 10}, {"银联卡", 22.5}},
         {{"dayCashDrawer", "10"}, {"dayBankCard", "22.5"}}, {"dayMemberCardPaid", "dayAlipay", "dayWechat", "dayMeituan"}},
        {"the later slot wins", {{"会员卡", 3}, {"微信", 4}, {"储值卡", 7}, {"美团", 1}, {"美团外卖", 2}},
         {{"dayMemberCardPaid", "7"}, {"dayWechat", "4"}, {"dayMeituan", "2"}}, {"dayCashDrawer", "dayBankCard"}},
        {"an unknown name matches nothing", {{"代金券", 9}, {"支付宝", 6}, {"银行卡", 5}},
         {{"dayAlipay", "6"}, {"dayBankCard", "5"}}, {"dayMemberCardPaid", "dayCashDrawer", "dayWechat", "dayMeituan"}},
    };
    for (const Case &c : cases) {
        QVariantMap row{{QStringLiteral("yye"), 100.0}, {QStringLiteral("zlr"), 40.0}, {QStringLiteral("hycz"), 50.0},
                        {QStringLiteral("hyzs"), 5.0},  {QStringLiteral("tce"), 0.0},  {QStringLiteral("zensong"), 2.0},
                        {QStringLiteral("rcsr"), QVariant()}, {QStringLiteral("mle"), 0.3}};
        for (int n = 1; n <= 20; ++n) {
            row.insert(QStringLiteral("zfs%1").arg(n), n <= c.legs.size() ? S(c.legs[n - 1].first) + QStringLiteral("  ") : QString());
            row.insert(QStringLiteral("zfm%1").arg(n), n <= c.legs.size() ? c.legs[n - 1].second : 0.0);
        }
        const QHash<QString, QString> l = consoleclosing::CloseoutLabels(row);
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it) EXPECT_EQ(l.value(it.key()), it.value()) << c.what << " " << qPrintable(it.key());
        for (const QString &a : c.absent) EXPECT_FALSE(l.contains(a)) << c.what << " " << qPrintable(a);
        EXPECT_EQ(l.value(QStringLiteral("daySales")), QStringLiteral("100"));
        EXPECT_EQ(l.value(QStringLiteral("dayRounding")), QStringLiteral("0.3"));
        EXPECT_EQ(l.value(QStringLiteral("dayCashBook")), QString());
    }
}

// The close-out refuses while bills are not handed over; after the handover
// it fills the figures, keeps an unmatched label's text, and closing out
// with printing off marks the row, queues it and logs out.
TEST_F(ConsoleClosing, CloseoutAfterTheHandover) {
    SeedShift();
    SetSyncMode(3);
    {
        ModalScript script;
        script.Answer(IDYES);
        DayEnd()->closeOutClicked();
        EXPECT_EQ(script.Shown().size(), 2);  // question, the builder's refusal
        for (const auto &s : script.Shown()) EXPECT_NE(s.className, QStringLiteral("Tdl"));
        EXPECT_TRUE(console->CloseoutStart.isEmpty());
        EXPECT_EQ(QueueCount(QStringLiteral("jsgz")), 0);
    }
    const QString interval = report::BuildShiftRecords(dm->conn, Session(), QStringLiteral("all"));
    QString s, e;
    report::SplitInterval(interval, &s, &e);
    ASSERT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false));

    DayEnd()->Figure(QStringLiteral("dayMeituan"))->setText(QStringLiteral("keep"));
    qclock::SetNow(kNow);  // each count above took its own second
    {
        ModalScript script;
        DayEnd()->dayCountClicked();
        EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(DayEnd()->Figure(QStringLiteral("daySales"))->text(), QStringLiteral("100"));
    EXPECT_EQ(DayEnd()->Figure(QStringLiteral("dayRecharge"))->text(), QStringLiteral("100"));
    EXPECT_EQ(DayEnd()->Figure(QStringLiteral("dayWechat"))->text(), QStringLiteral("20"));
    EXPECT_EQ(DayEnd()->Figure(QStringLiteral("dayMemberCardPaid"))->text(), QStringLiteral("20"));
    EXPECT_EQ(DayEnd()->Figure(QStringLiteral("dayMeituan"))->text(), QStringLiteral("keep"));
    EXPECT_EQ(DayEnd()->dayPeriod->text(), S("统计时间从") + kFirst + S("到") + kEndText);
    EXPECT_EQ(console->CloseoutTill, QStringLiteral("all"));

    DayEnd()->dayPrintCheck->setChecked(false);
    ModalScript script;
    script.Answer(IDYES);
    DayEnd()->closeOutClicked();
    EXPECT_EQ(script.Texts().value(0), S("确认日结？"));
    EXPECT_EQ(script.Shown().last().className, QStringLiteral("Tdl"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from jsgz where qr='已打印'")), 1);
    EXPECT_EQ(QueueCount(QStringLiteral("jsgz")), 1);
}

// A table still holding its held bill: the console's handover and close-out
// name it after their own question; 否 changes nothing and logs no one out.
TEST_F(ConsoleClosing, HandoverAndCloseoutNameTheTablesStillHoldingOrders) {
    SeedShift();
    Exec(QStringLiteral("delete from th"));
    Exec(QStringLiteral("delete from gd"));
    Exec(QStringLiteral("insert into th (bh,th,qu,rs,zt,ddzt) values ('001','1号台','大厅',2,'','空闲')"));
    Exec(QStringLiteral("insert into gd (th,gqsj,rqs,pcname,dh2) values ('1号台',:g,:rqs,'POS1','D1')"),
         {{QStringLiteral("g"), kNow.addSecs(-600)}, {QStringLiteral("rqs"), Session().BusinessDate}});
    Shift()->shiftPrintCheck->setChecked(false);
    DayEnd()->dayPrintCheck->setChecked(false);
    const struct {
        const char *question;
        const char *step;
        std::function<void()> click;
    } steps[] = {{"确认交接班？", "交接班", [this] { Shift()->handOverClicked(); }},
                 {"确认日结？", "日结", [this] { DayEnd()->closeOutClicked(); }}};
    for (const auto &st : steps) {
        SCOPED_TRACE(st.step);
        qclock::SetNow(kNow);
        ModalScript script;
        script.Answer(IDYES).Answer(IDNO);
        st.click();
        EXPECT_EQ(script.Texts(), (QStringList{S(st.question), S("以下餐台还有未结账的单：1号台\r\n确定继续") + S(st.step) + S("吗？")}));
        EXPECT_EQ(Count(QStringLiteral("select count(*) from syqjjl")), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from jsgz")), 0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where qjbs=1")), 0);
    }
    // 是: the handover goes on and logs out
    qclock::SetNow(kNow);
    ModalScript script;
    script.Answer(IDYES).Answer(IDYES);
    Shift()->handOverClicked();
    EXPECT_EQ(script.Shown().last().className, QStringLiteral("Tdl"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where qjbs=1")), 3);
}

// A till whose receipt printer was never set up: the console's handover and
// close-out, each with its report asked for in two copies, are recorded and
// queued all the same; a box says the report did not print and why, then
// the next cashier logs in. The day's ranking printed on its own says only
// that it did not print.
TEST_F(ConsoleClosing, WithoutAPrinterTheHandoverAndTheCloseoutStandAndSayWhy) {
    const NoPrinterHere noPrinter;
    const QString why = printwords::NoReceiptPrinter();
    SeedShift();
    SetSyncMode(3);
    struct Case {
        const char *what;
        QCheckBox *print;
        QSpinBox *copies;
        std::function<void()> press;
        QString question, said, recorded, queue;
    } const cases[] = {
        {"handover", Shift()->shiftPrintCheck, Shift()->shiftCopiesSpin, [&] { Shift()->handOverClicked(); },
         S("确认交接班？"), S("交接班已经完成，但以下操作没有完成：\r\n交班报表：") + why,
         QStringLiteral("select count(*) from syqjjl where qr='已打印'"), QStringLiteral("syqjjl")},
        {"close-out", DayEnd()->dayPrintCheck, DayEnd()->dayCopiesSpin, [&] { DayEnd()->closeOutClicked(); },
         S("确认日结？"), S("日结已经完成，但以下操作没有完成：\r\n日结报表：") + why,
         QStringLiteral("select count(*) from jsgz where qr='已打印'"), QStringLiteral("jsgz")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qclock::SetNow(kNow);
        c.print->setChecked(true);
        c.copies->setValue(2);
        ModalScript script;
        script.Answer(IDYES);
        c.press();
        QStringList said = script.Texts();
        said.removeAll(QString());  // the login window carries no text
        EXPECT_EQ(said, (QStringList{c.question, c.said}));
        ASSERT_FALSE(script.Shown().isEmpty());
        EXPECT_EQ(script.Shown().last().className, QStringLiteral("Tdl"));
        EXPECT_GE(Count(c.recorded), 1);
        EXPECT_EQ(QueueCount(c.queue), 1);
        FreeWindow(QStringLiteral("Tdl"));
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where coalesce(qjbs,0)<>1")), 0);

    Exec(QStringLiteral("insert into xspx (rqs,bh,mc,sl,je,bm) values ('20261212','000001','可乐',2,6,'饮料')"));
    Ranking()->rankingDate->setDate(QDate(2026, 12, 12));
    Ranking()->rankingCopiesSpin->setValue(2);
    ModalScript script;
    Ranking()->rankingPrintClicked();
    ASSERT_EQ(script.Texts().size(), 1);
    EXPECT_EQ(script.Texts().first(), S("销售排行没有打印出来：") + why);
}

TEST_F(ConsoleClosing, CloseoutNeedsItsRight) {
    SeedShift();
    Revoke(S("日结算"));
    ModalScript script;
    script.SetDefault(IDYES);
    DayEnd()->closeOutClicked();
    EXPECT_EQ(script.Shown().size(), 1);  // the refusal, no question
    EXPECT_NE(script.Texts().value(0), S("确认日结？"));
}

TEST_F(ConsoleClosing, RankingRuleByDaysBack) {
    const QDate today(2026, 12, 12);
    const struct {
        QDate chosen;
        consoleclosing::RankingStep step;
    } cases[] = {
        {today.addDays(1), consoleclosing::RankingStep::Refused}, {today, consoleclosing::RankingStep::Rebuild},
        {today.addDays(-5), consoleclosing::RankingStep::Rebuild}, {today.addDays(-6), consoleclosing::RankingStep::Stored},
    };
    for (const auto &c : cases) EXPECT_EQ(consoleclosing::DecideRanking(c.chosen, today), c.step) << qPrintable(c.chosen.toString());
}

// Seven days back the stored rows show as they are; yesterday is rebuilt
// from its lines first; a date after today is refused; the ranking is
// queued in mode 1 and prints its copies.
TEST_F(ConsoleClosing, DayRankingShowsStoredOrRebuiltRows) {
    SetSyncMode(1);
    for (const char *day : {"20261205", "20261211"}) {
        AddItem(dm->conn, {.mc = S("可乐"), .sl = 5, .jg = 15, .rqs = QString::fromLatin1(day)});
        Exec(QStringLiteral("insert into xspx (rqs,bh,mc,sl,je,bm) values (:d,'000009','旧的排行',1,1,'旧')"),
             {{QStringLiteral("d"), QString::fromLatin1(day)}});
    }
    auto shown = [this] {
        QStringList names;
        TADODataSet *ds = Ranking()->rankingRows;
        for (int i = 0; i < ds->RecordCount(); ++i) names << ds->Value(i, QStringLiteral("mc")).toString().trimmed();
        return names;
    };
    ModalScript script;
    Ranking()->rankingDate->setDate(QDate(2026, 12, 5));
    Ranking()->rankingCountClicked();
    EXPECT_EQ(shown(), QStringList{S("旧的排行")});
    Ranking()->rankingDate->setDate(QDate(2026, 12, 11));
    Ranking()->rankingCountClicked();
    EXPECT_EQ(shown(), QStringList{S("可乐")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from xspx where rqs='20261205'")), 1);
    EXPECT_EQ(QueueCount(QStringLiteral("xspx")), 2);
    EXPECT_EQ(Scalar(QStringLiteral("select string_agg(bh,',' order by bh) from DataUpload")), QStringLiteral("20261205,20261211"));
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();

    Ranking()->rankingDate->setDate(QDate(2026, 12, 13));
    Ranking()->rankingCountClicked();
    Ranking()->rankingPrintClicked();
    EXPECT_EQ(script.Texts(), (QStringList{S("统计日期不能迟于今天。"), S("统计日期不能迟于今天。")}));
    EXPECT_EQ(shown(), QStringList{S("可乐")});
    EXPECT_FALSE(QFile::exists(PrinterFile()));

    Ranking()->rankingDate->setDate(QDate(2026, 12, 11));
    Ranking()->rankingCopiesSpin->setValue(1);
    Ranking()->rankingPrintClicked();
    const qint64 one = QFileInfo(PrinterFile()).size();
    EXPECT_GT(one, 0);
    Ranking()->rankingCopiesSpin->setValue(2);
    Ranking()->rankingPrintClicked();
    EXPECT_EQ(QFileInfo(PrinterFile()).size(), 3 * one);
}

// Two tills hand over at once, each through its own count: the one whose
// rows were rebuilt meanwhile is refused, so every bill lies in exactly one
// printed interval.
TEST_F(ConsoleClosing, TwoTillsHandingOverAtOnce) {
    SeedShift();
    TADOConnection *other = SecondConnection();
    TillSession pos2 = Session();
    pos2.TillName = QStringLiteral("POS2");
    const QString first = report::BuildShiftRecords(dm->conn, Session(), QStringLiteral("all"));
    qclock::SetNow(kNow.addSecs(30));
    AddBill(dm->conn, {.dh = QStringLiteral("A005"), .rqs = QStringLiteral("20261212"), .zdje = 9, .jzsj = kNow.addSecs(10)});
    const QString second = report::BuildShiftRecords(other, pos2, QStringLiteral("all"));
    QString s1, e1, s2, e2;
    report::SplitInterval(first, &s1, &e1);
    report::SplitInterval(second, &s2, &e2);
    ModalScript script;
    EXPECT_FALSE(consoleclosing::ConfirmHandover(dm->conn, Session(), s1, e1));
    EXPECT_TRUE(consoleclosing::ConfirmHandover(other, pos2, s2, e2));
    const int printed = Count(QStringLiteral("select count(*) from syqjjl where qr='已打印'"));
    EXPECT_GT(printed, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy where qjbs=1")), 4);
    // every handed-over bill inside exactly one distinct printed interval
    EXPECT_EQ(Count(QStringLiteral("select count(*) from yy y where qjbs=1 and (select count(distinct (qjsj1,qjsj2)) from syqjjl j "
                                   "where j.qr='已打印' and y.jzsj>=j.qjsj1 and y.jzsj<j.qjsj2)<>1")),
              0);
}

TEST_F(ConsoleClosing, PicturesOfThePagesWithData) {
    SeedShift();
    for (const auto &[mc, sl, jg, bm] : {std::tuple{"可乐", 12.0, 36.0, "饮料"}, std::tuple{"红烧肉", 5.0, 190.0, "热菜"},
                                         std::tuple{"米饭", 18.0, 36.0, "主食"}, std::tuple{"宫保鸡丁", 4.0, 112.0, "热菜"}})
        AddItem(dm->conn, {.mc = S(mc), .sl = sl, .jg = jg, .bm = S(bm), .rqs = QStringLiteral("20261212")});
    Session().UserName = S("张店长");
    ModalScript script;
    script.SetDefault(0);
    console->show();
    auto save = [this](const char *name) {
        SavePicture(console->DesignSurface(), QStringLiteral("backoffice-console-") + QString::fromLatin1(name));
    };
    console->ClickButton(QStringLiteral("bta14"));
    Shift()->shiftCountClicked();
    save("shift");
    QString s, e;
    report::SplitInterval(console->ShiftStart + QLatin1Char('/') + console->ShiftEnd, &s, &e);
    ASSERT_TRUE(report::ConfirmShift(dm->conn, Session(), s, e, QStringLiteral("all"), false));
    console->ClickButton(QStringLiteral("bta15"));
    DayEnd()->dayCountClicked();
    save("dayend");
    console->ClickButton(QStringLiteral("bta16"));
    Ranking()->rankingCountClicked();
    save("ranking");
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
    console->close();
}

}  // namespace
