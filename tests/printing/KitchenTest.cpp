// Kitchen tickets and kitchen returns, the drawer kick and the paper cut, the
// pre-bill and the checkout preview.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTextEdit>

#include "till/OrderingScreen.h"
#include "data/TillSession.h"
#include "platform/printing/EscPos.h"
#include "printing/KitchenSend.h"
#include "printing/PrintFixture.h"
#include "shared/Gbk.h"

using printing::PrintStatus;

namespace {
// Documents are compared whole, time line included, so the tests hold only while the tickets are
// built at exactly this moment.
const QString kTime = QStringLiteral("时间：2026-12-12 12:00:00");
// Cut bytes expected at the end of a ticket on a printer reached by name; the parallel port has
// its own sequence, checked in the drawer tests below.
const QByteArray kCut = QByteArray::fromHex("1d564200");

// Joins the dumped lines of all tickets for one printer in ticket order. A printer that got two
// tickets would show its heading twice, so comparing with a single heading also proves there was
// one ticket. QMap sorts its keys, which puts the empty printer name first.
QMap<QString, QStringList> ByPrinter(const QVector<KitchenTicket> &tickets) {
    QMap<QString, QStringList> m;
    for (const KitchenTicket &t : tickets) m[t.printer] += PrintTest::Dump(t.doc);
    return m;
}
}  // namespace

// Sets up table service at table 08 with one category for each routing case: a cutter printer, no
// printing, the label printer, no printer named, and a second kitchen printer that no dish in
// these tests uses. The expected ticket lines below are shared by the order and the return tests,
// as both print a dish the same way.
class KitchenTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // The row 全部 stays; every other category goes, so that only the routes listed next decide
        // where a dish prints.
        Exec(QStringLiteral("delete from bm where bm<>'全部'"));
        const char *rows[][4] = {{"01", "热菜", "厨房1", "带切刀"}, {"02", "凉菜", "不打印", "不带切刀"},
                                 {"03", "饮料", "标签机", "不带切刀"}, {"04", "主食", "", "不带切刀"},
                                 {"05", "汤类", "厨房2", "不带切刀"}};
        for (const auto &r : rows)
            Exec(QStringLiteral("insert into bm (bh,bm,printer,printerqd) values (:bh,:bm,:p,:qd)"),
                 {{"bh", QString::fromUtf8(r[0])}, {"bm", QString::fromUtf8(r[1])}, {"p", QString::fromUtf8(r[2])},
                  {"qd", QString::fromUtf8(r[3])}});
        // This name must match the printer of category 饮料: that match is what makes it a label
        // printer, which gets no kitchen ticket.
        Session().LabelPrinter = QStringLiteral("标签机");
        Session().ServiceMode = QStringLiteral("中餐模式");
        Session().CurrentTable = QStringLiteral("08");
    }
    // Five open lines of table 08, one per category.
    void TableOrder() {
        // An empty bill number makes an open line. Of the five, 02 and 04 go to 厨房1 and 05 to the
        // default printer, while 01 (not printed) and 03 (label printer) give no ticket.
        Item(QString(), "01", QStringLiteral("拍黄瓜"), 1, 12, {{"bm", QStringLiteral("凉菜")}});
        Item(QString(), "02", QStringLiteral("宫保鸡丁"), 1, 28, {{"bm", QStringLiteral("热菜")}, {"sm", QStringLiteral("加辣")}});
        Item(QString(), "03", QStringLiteral("可乐"), 1, 5, {{"bm", QStringLiteral("饮料")}});
        Item(QString(), "04", QStringLiteral("鱼香肉丝盖浇饭"), 2, 56,
             {{"bm", QStringLiteral("热菜")}, {"xsfs", QStringLiteral("打包")}, {"dw", QStringLiteral("份")}});
        Item(QString(), "05", QStringLiteral("米饭"), 1, 2, {{"bm", QStringLiteral("主食")}, {"dw", QStringLiteral("碗")}});
    }
    // Gives sequence number and kitchen state of each open line in one string, such as
    // "01已送厨,02未送厨". Lines of settled bills are left out, and the ordering by sx keeps the result
    // stable.
    QString KitchenStates() {
        return Scalar(QStringLiteral("select string_agg(sx||zcsc, ',' order by sx) from cp where qr='未落单'"));
    }
    // The name is padded to 13 columns, a Chinese character counting as two: 宫保鸡丁 takes 8, so 5
    // spaces come before the quantity.
    const QStringList kChickenLines{Ln(16, QStringLiteral("宫保鸡丁     1份")), Ln(14, QStringLiteral("做法:加辣"))};
    // Unlike its neighbours this list ends with the separator, so tests must not add another one
    // after it.
    const QStringList kRiceLines{Ln(16, QStringLiteral("米饭") + Sp(9) + QStringLiteral("1碗")), Sep()};
    // A name too long for one line breaks after 12 columns. 鱼香肉丝盖浇饭(打包) is 20 wide: six characters
    // fill the first line, the remaining 8 columns plus 5 spaces reach the quantity.
    const QStringList kPackedLines{Ln(16, QStringLiteral("鱼香肉丝盖浇")), Ln(16, QStringLiteral("饭(打包)     2份"))};
};

TEST_F(KitchenTest, SplitModeOneTicketPerLineRoutedByCategory) {
    // The option is read when tickets are built, so it has to be set before the first build.
    Option(QStringLiteral("htdyms"), QStringLiteral("分单打印"));
    TableOrder();
    const QStringList head{Ln(18, QStringLiteral("台号：08")), Ln(10, kTime), Sep()};
    // The key zcdy stands in place of a bill number and selects the open lines of the current
    // table.
    const QVector<KitchenTicket> tickets = prn->BuildKitchenTickets(QStringLiteral("zcdy"));
    // ASSERT rather than EXPECT, because the indexing below needs all three tickets to exist.
    ASSERT_EQ(tickets.size(), 3);
    EXPECT_EQ(tickets[0].printer, QStringLiteral("厨房1"));
    EXPECT_EQ(Dump(tickets[0].doc), head + kChickenLines + QStringList{Sep()});
    EXPECT_EQ(tickets[1].printer, QStringLiteral("厨房1"));
    EXPECT_EQ(Dump(tickets[1].doc), head + kPackedLines + QStringList{Sep()});
    // an empty category printer: the first installed printer
    EXPECT_EQ(tickets[2].printer, QString());
    EXPECT_EQ(Dump(tickets[2].doc), head + kRiceLines);

    ASSERT_TRUE(prn->PrintKitchenTicket(QStringLiteral("zcdy")));
    // Both tickets land in the same printer file one after the other, each followed by its own
    // cut, so the cook can part them.
    EXPECT_EQ(Printed(QStringLiteral("厨房1")),
              escpos::Render(tickets[0].doc) + kCut + escpos::Render(tickets[1].doc) + kCut);
    EXPECT_EQ(Printed(QStringLiteral("default")), escpos::Render(tickets[2].doc));  // no cutter there
    for (const char *none : {"不打印", "标签机", "厨房2", "前台"}) EXPECT_FALSE(PrinterUsed(QString::fromUtf8(none))) << none;
    // every unsent line is sent now, also those that print nothing
    EXPECT_EQ(KitchenStates(), QStringLiteral("01已送厨,02已送厨,03已送厨,04已送厨,05已送厨"));

    // Nothing left to send: nothing printed.
    QFile::remove(PrinterPath(QStringLiteral("厨房1")));
    // Lines already marked as sent are not picked up again, and printing an order with nothing to
    // send counts as success, not as an error.
    EXPECT_TRUE(prn->BuildKitchenTickets(QStringLiteral("zcdy")).isEmpty());
    EXPECT_TRUE(prn->PrintKitchenTicket(QStringLiteral("zcdy")));
    EXPECT_FALSE(PrinterUsed(QStringLiteral("厨房1")));
}

TEST_F(KitchenTest, TotalModeOneTicketPerKitchenPrinter) {
    Option(QStringLiteral("htdyms"), QStringLiteral("总单打印"));
    TableOrder();
    const QStringList head{Ln(18, QStringLiteral("    出品单")), Ln(18, QStringLiteral("台号：08")), Ln(10, kTime), Sep()};
    const QVector<KitchenTicket> tickets = prn->BuildKitchenTickets(QStringLiteral("zcdy"));
    const QMap<QString, QStringList> got = ByPrinter(tickets);
    // The "do not print" and label printer routes are absent from the keys, while 厨房2 appears
    // although no dish belongs to it.
    EXPECT_EQ(got.keys(), (QStringList{QString(), QStringLiteral("厨房1"), QStringLiteral("厨房2")}));
    // One heading and one closing separator enclose both dishes here, where split mode would give
    // two complete tickets.
    EXPECT_EQ(got.value(QStringLiteral("厨房1")), head + kChickenLines + kPackedLines + QStringList{Sep()});
    EXPECT_EQ(got.value(QString()), head + kRiceLines);
    // a kitchen printer with nothing to cook still gets its ticket
    EXPECT_EQ(got.value(QStringLiteral("厨房2")), head + QStringList{Sep()});

    ASSERT_TRUE(prn->PrintKitchenTicket(QStringLiteral("zcdy")));
    EXPECT_TRUE(Printed(QStringLiteral("厨房1")).endsWith(kCut));
    // The cut follows the printerqd setting of the category: only 热菜 has 带切刀, so 厨房2 gets its
    // ticket without one.
    EXPECT_FALSE(Printed(QStringLiteral("厨房2")).contains(kCut));
    EXPECT_TRUE(PrinterUsed(QStringLiteral("default")));
    EXPECT_EQ(KitchenStates(), QStringLiteral("01已送厨,02已送厨,03已送厨,04已送厨,05已送厨"));
}

TEST_F(KitchenTest, TicketsOfASettledBill) {
    Option(QStringLiteral("htdyms"), QStringLiteral("分单打印"));
    // Outside table service the tickets are built from a bill number, and the heading shows the
    // bill's own numbers instead of the session's table.
    Session().ServiceMode = QStringLiteral("快餐模式");
    const QString dh = QStringLiteral("202612120007");
    Bill(dh, {{"scbh", "007"}});
    Item(dh, "01", QStringLiteral("宫保鸡丁"), 1, 28, {{"sm", QStringLiteral("加辣")}});
    // the same bill number on another till does not print here
    Item(dh, "02", QStringLiteral("红烧肉"), 1, 38, {{"id", "other"}, {"pcname", "POS2"}});
    const QVector<KitchenTicket> tickets = prn->BuildKitchenTickets(dh);
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_EQ(Dump(tickets[0].doc), (QStringList{Ln(18, QStringLiteral("送餐号：007")), Ln(10, QStringLiteral("单号：") + dh),
                                                 Ln(10, kTime), Sep()} +
                                     kChickenLines + QStringList{Sep()}));
    // The bill still has its scbh of 007, so this shows that a filled th takes the place of the
    // meal number in the heading.
    Exec(QStringLiteral("update yy set th='12'"));
    EXPECT_EQ(Dump(prn->BuildKitchenTickets(dh)[0].doc).first(), Ln(18, QStringLiteral("台/牌号：12")));
    // outside table service the kitchen state of lines is not touched
    Item(QString(), "01", QStringLiteral("米饭"), 1, 2);
    ASSERT_TRUE(prn->PrintKitchenTicket(dh));
    EXPECT_EQ(KitchenStates(), QStringLiteral("01未送厨"));
    // An empty key is accepted quietly and reported as success.
    EXPECT_TRUE(prn->PrintKitchenTicket(QString()));
}

TEST_F(KitchenTest, FailingKitchenPrinterIsReportedAndItsLinesStayUnsent) {
    Option(QStringLiteral("htdyms"), QStringLiteral("分单打印"));
    TableOrder();
    // A directory at the path of the printer's output file makes every write to it fail; this is
    // how the tests play a broken printer.
    QDir(printers.path()).mkdir(QStringLiteral("厨房1"));
    const PrintStatus st = prn->PrintKitchenTicket(QStringLiteral("zcdy"));
    EXPECT_FALSE(st);
    EXPECT_TRUE(st.error.contains(QStringLiteral("厨房1"))) << st.error.toStdString();
    EXPECT_TRUE(PrinterUsed(QStringLiteral("default")));  // the others still print
    // The state is kept per line: 02 and 04 belong to the failed printer and stay unsent for
    // another try. 01 and 03 have no kitchen ticket to wait for and 05 printed, so these three are
    // marked as sent.
    EXPECT_EQ(KitchenStates(), QStringLiteral("01已送厨,02未送厨,03已送厨,04未送厨,05已送厨"));
}

// The dishes of a ticket that did not print wait for the printer (a waiter
// may leave their table); printed since, they wait no longer. A kitchen
// printer without a dish of the order holds no one when its empty ticket
// does not print.
TEST_F(KitchenTest, DishesOfAFailedTicketWaitForThePrinterAndAnEmptyTicketHoldsNoOne) {
    Option(QStringLiteral("htdyms"), QStringLiteral("总单打印"));
    TableOrder();
    // Waiting dishes are tracked by line id, not by sequence number.
    const QStringList hot{QStringLiteral("open02"), QStringLiteral("open04")};  // 厨房1's dishes
    ASSERT_TRUE(QDir(printers.path()).mkdir(QStringLiteral("厨房2")));  // the soup kitchen: nothing ordered
    // The ticket for 厨房2 fails here, yet the result is success: it carries only a heading and a
    // separator, so no dish is lost.
    const PrintStatus empty = prn->PrintKitchenTicket(QStringLiteral("zcdy"));
    EXPECT_TRUE(empty) << empty.error.toStdString();
    EXPECT_EQ(KitchenStates(), QStringLiteral("01已送厨,02已送厨,03已送厨,04已送厨,05已送厨"));
    EXPECT_TRUE(kitchen::WaitingForPrinter().isEmpty());

    // The first run marked everything as sent; this puts the lines back so that the second run has
    // something to print.
    Exec(QStringLiteral("update cp set zcsc='未送厨'"));
    // The first run left a file under this name, and mkdir fails where a file already exists.
    QFile::remove(PrinterPath(QStringLiteral("厨房1")));
    ASSERT_TRUE(QDir(printers.path()).mkdir(QStringLiteral("厨房1")));
    EXPECT_FALSE(prn->PrintKitchenTicket(QStringLiteral("zcdy")));
    EXPECT_EQ(KitchenStates(), QStringLiteral("01已送厨,02未送厨,03已送厨,04未送厨,05已送厨"));
    // True only if each id in the list is waiting. One id that was never tried makes it false, and
    // so does an empty list, which therefore must not be taken for "all are waiting".
    EXPECT_TRUE(kitchen::AllWaitForPrinter(hot));
    EXPECT_FALSE(kitchen::AllWaitForPrinter(hot + QStringList{QStringLiteral("open06")})) << "a dish never tried";
    EXPECT_FALSE(kitchen::AllWaitForPrinter({}));

    ASSERT_TRUE(QDir(printers.path()).rmdir(QStringLiteral("厨房1")));
    // The retry picks up just 02 and 04, the lines still unsent, and a successful print takes them
    // off the waiting list.
    ASSERT_TRUE(prn->PrintKitchenTicket(QStringLiteral("zcdy")));
    EXPECT_TRUE(kitchen::WaitingForPrinter().isEmpty());
    // The printer file holds GBK bytes, so the dish name is encoded before it is searched for. A
    // count of one shows that the failed attempt left no second copy behind.
    EXPECT_EQ(Printed(QStringLiteral("厨房1")).count(gbk::Encode(QStringLiteral("宫保鸡丁"))), 1);
}

TEST_F(KitchenTest, ReturnTicketListsTheReturnedLinesThatWereSent) {
    Option(QStringLiteral("htdyms"), QStringLiteral("分单打印"));
    TableOrder();
    // Marks 02 and 05 as sent by hand, leaving 01, 03 and 04 unsent, so that the return has lines
    // of both kinds to choose from.
    Exec(QStringLiteral("update cp set zcsc='已送厨' where sx in ('02','05')"));
    const QStringList head{Ln(18, QStringLiteral("    退餐单")), Ln(18, QStringLiteral("餐桌：08")), Ln(10, kTime), Sep()};
    // 04 was never sent: the kitchen does not hear of it
    const QVector<KitchenTicket> tickets = prn->BuildKitchenReturns(QStringLiteral("zctd"), {QStringLiteral("02"), QStringLiteral(" 04 ")});
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_EQ(tickets[0].printer, QStringLiteral("厨房1"));
    EXPECT_EQ(Dump(tickets[0].doc), head + kChickenLines + QStringList{Sep()});
    ASSERT_TRUE(prn->PrintKitchenReturn(QStringLiteral("zctd"), {QStringLiteral("02")}));
    // The list without 04 prints the same ticket as the list with it, which confirms that the
    // unsent line added nothing.
    EXPECT_EQ(Printed(QStringLiteral("厨房1")), escpos::Render(tickets[0].doc) + kCut);
    // Printing a return leaves the sent state alone; only sending an order changes it.
    EXPECT_EQ(KitchenStates(), QStringLiteral("01未送厨,02已送厨,03未送厨,04未送厨,05已送厨"));  // unchanged

    // Every item of the list is bound: a crafted item selects nothing.
    EXPECT_TRUE(prn->BuildKitchenReturns(QStringLiteral("zctd"), {QStringLiteral("02') or ('1'='1")}).isEmpty());
    EXPECT_TRUE(prn->BuildKitchenReturns(QStringLiteral("zctd"), {QStringLiteral("01) or 1=1 --")}).isEmpty());
    // Without a key no lines are selected, even though 02 is open, was sent and is in the list.
    EXPECT_TRUE(prn->BuildKitchenReturns(QString(), {QStringLiteral("02")}).isEmpty());

    // Total mode: one return per kitchen printer, title in both modes.
    Option(QStringLiteral("htdyms"), QStringLiteral("总单打印"));
    const QMap<QString, QStringList> got =
        ByPrinter(prn->BuildKitchenReturns(QStringLiteral("zctd"), {QStringLiteral("02"), QStringLiteral("05")}));
    EXPECT_EQ(got.value(QStringLiteral("厨房1")), head + kChickenLines + QStringList{Sep()});
    EXPECT_EQ(got.value(QString()), head + kRiceLines);
    // As with orders, total mode also gives a heading-only return to a kitchen printer that has no
    // returned dish.
    EXPECT_EQ(got.value(QStringLiteral("厨房2")), head + QStringList{Sep()});
}

TEST_F(KitchenTest, ReturnOfASettledBill) {
    Option(QStringLiteral("htdyms"), QStringLiteral("分单打印"));
    Session().ServiceMode = QStringLiteral("快餐模式");
    const QString dh = QStringLiteral("202612120009");
    Bill(dh, {{"th", "12"}});
    // The line is marked 不送厨 on purpose: outside table service the kitchen state is ignored, so
    // its return still prints.
    Item(dh, "01", QStringLiteral("宫保鸡丁"), 1, 28, {{"sm", QStringLiteral("加辣")}, {"zcsc", QStringLiteral("不送厨")}});
    Item(dh, "02", QStringLiteral("红烧肉"), 1, 38);
    const QVector<KitchenTicket> t = prn->BuildKitchenReturns(dh, {QStringLiteral("01")});
    ASSERT_EQ(t.size(), 1);
    EXPECT_EQ(Dump(t[0].doc), (QStringList{Ln(18, QStringLiteral("    退餐单")), Ln(18, QStringLiteral("餐桌：12")),
                                           Ln(10, QStringLiteral("单号：") + dh), Ln(10, kTime), Sep()} +
                               kChickenLines + QStringList{Sep()}));
    // in table service only what was sent to the kitchen
    Session().ServiceMode = QStringLiteral("中餐模式");
    // Same bill and same line as above; only the service mode changed, and the line's state now
    // keeps it off the return.
    EXPECT_TRUE(prn->BuildKitchenReturns(dh, {QStringLiteral("01")}).isEmpty());
}

// ---------------------------------------------------------------- drawer and cut

TEST_F(KitchenTest, DrawerKickAndCutBytesWithTheirSkipRules) {
    // Each case pairs the settings with the expected kick. The kick is withheld when qx says 无钱箱
    // or dkqx is true; a missing file or an empty qx counts as a fitted drawer.
    struct Case {
        const char *what;
        const char *qx;    // nullptr: key not written
        const char *dkqx;
        bool noIni;
        bool kicks;
    } cases[] = {
        {"no set.ini", nullptr, nullptr, true, true},
        {"drawer fitted", "有钱箱", "false", false, true},
        {"empty qx", "", nullptr, false, true},
        {"no drawer", "无钱箱", nullptr, false, false},
        {"checkout says no drawer", "有钱箱", "true", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Settings and printer files outlive a pass of the loop, and output is appended, so both
        // are cleared or an earlier case would leak into the next.
        QFile::remove(program.filePath(QStringLiteral("set.ini")));
        for (const char *p : {"前台", "LPT1"}) QFile::remove(PrinterPath(QString::fromUtf8(p)));
        if (!c.noIni) {
            SetIni(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
            // The test is on the pointer, not on the text: the empty string of the "empty qx" case
            // is still written as a key without a value.
            if (c.qx) SetIni(QStringLiteral("szqt"), QStringLiteral("qx"), QString::fromUtf8(c.qx));
            if (c.dkqx) SetIni(QStringLiteral("jz"), QStringLiteral("dkqx"), QString::fromUtf8(c.dkqx));
        }
        // A skipped kick also returns success, so only the printed bytes show whether the drawer
        // was opened.
        EXPECT_TRUE(prn->OpenDrawer(QStringLiteral("前台")));
        EXPECT_TRUE(prn->OpenDrawerLpt());
        EXPECT_EQ(Printed(QStringLiteral("前台")).toHex(), c.kicks ? QByteArray("1b70001108") : QByteArray());
        EXPECT_EQ(Printed(QStringLiteral("LPT1")).toHex(), c.kicks ? QByteArray("1b700019ff") : QByteArray());
        // the cut is never skipped
        EXPECT_TRUE(prn->CutPaper(QStringLiteral("前台")));
        EXPECT_TRUE(prn->CutPaperLpt());
        // Compares the end only, because in some cases the kick bytes come first in the same file.
        EXPECT_TRUE(Printed(QStringLiteral("前台")).endsWith(kCut));
        EXPECT_TRUE(Printed(QStringLiteral("LPT1")).endsWith(QByteArray::fromHex("0b1d56310d0a")));
    }
}

TEST_F(KitchenTest, DrawerAndCutFollowTheReceiptPortAndReportFailures) {
    // 并口 sends both receipt calls to LPT1, while 网口 below sends them to the named receipt printer.
    // The port is read at each call, so switching it needs no new setup.
    Session().ReceiptPort = QStringLiteral("并口");
    ASSERT_TRUE(prn->OpenReceiptDrawer());
    ASSERT_TRUE(prn->CutReceiptPrinter());
    // Kick and cut stand in one file in the order of the calls: five bytes of kick, then six of
    // cut.
    EXPECT_EQ(Printed(QStringLiteral("LPT1")).toHex(), QByteArray("1b700019ff0b1d56310d0a"));
    EXPECT_FALSE(PrinterUsed(QStringLiteral("前台")));
    Session().ReceiptPort = QStringLiteral("网口");
    ASSERT_TRUE(prn->OpenReceiptDrawer());
    EXPECT_EQ(Printed(QStringLiteral("前台")).toHex(), QByteArray("1b70001108"));

    QDir(printers.path()).mkdir(QStringLiteral("坏打印机"));
    EXPECT_FALSE(prn->OpenDrawer(QStringLiteral("坏打印机")));
    EXPECT_FALSE(prn->CutPaper(QStringLiteral("坏打印机")));
    // The parallel port was used above, so its file has to go before a directory can take the
    // name.
    QFile::remove(PrinterPath(QStringLiteral("LPT1")));
    QDir(printers.path()).mkdir(QStringLiteral("LPT1"));
    EXPECT_FALSE(prn->OpenDrawerLpt());
    EXPECT_FALSE(prn->CutPaperLpt());
}

// ---------------------------------------------------------------- pre-bill

class PreBillTest : public PrintTest {
protected:
    // Two packed dishes with a packing charge of 1 each, a discount of 3 on the first and a paid
    // note of 2. The amounts differ enough for each total row to be traced back to its source.
    void SetUp() override {
        PrintTest::SetUp();
        Session().CurrentTable = QStringLiteral("08");
        Session().MemberCardNo = QStringLiteral("8001");
        Item(QString(), "01", QStringLiteral("宫保鸡丁"), 1, 25, {{"xsfs", QStringLiteral("打包")}, {"dbjs", 1}, {"zke", 3}, {"js", 2}});
        Item(QString(), "02", QStringLiteral("可乐"), 1, 5, {{"xsfs", QStringLiteral("打包")}, {"dbjs", 1}});
        Note(QString(), "01", "01", QStringLiteral("加蛋"), 1, 2);
        // another till's open line is not on this pre-bill
        Item(QString(), "01", QStringLiteral("红烧肉"), 1, 38, {{"id", "pos2"}, {"pcname", "POS2"}});
    }
    // Rows shared by the pre-bill and the preview. Names fill 14 columns, then 5 for the quantity
    // and 8 for the amount: 可乐(打包) is 10 wide and gets 4 spaces. The discount row is for
    // information; its 3.00 is not taken off the total.
    QStringList Body(const char *total) const {
        return {Ln(10, QStringLiteral("    商品名     数量    总计")),
                Sep(),
                Ln(10, QStringLiteral("宫保鸡丁(打包)") + QStringLiteral("    1   25.00")),
                Ln(10, QStringLiteral("做法：加蛋 2元")),
                Ln(10, QStringLiteral("可乐(打包)") + Sp(4) + QStringLiteral("    1    5.00")),
                Ln(10, QStringLiteral("打包加收") + Sp(6) + QStringLiteral("    2    2.00")),
                Sep(),
                Ln(10, QStringLiteral("总数量：") + Sp(16) + QStringLiteral("2份")),
                Ln(10, QStringLiteral("总折让：") + Sp(13) + QStringLiteral("3.00元")),
                Ln(10, QStringLiteral("满减优惠：") + Sp(10) + QStringLiteral("10.00元")),
                Ln(12, QStringLiteral("总金额:") + Sp(7) + QString::fromUtf8(total), true),
                Sep()};
    }
};

TEST_F(PreBillTest, PreBillAndPreviewDifferOnlyWhereTheyShould) {
    SaleInfo sale;
    sale.reduction = 10;
    const QStringList preBill = QStringList{Ln(18, QStringLiteral("    预结单"), true), Ln(18, QStringLiteral("   江南小馆"), true),
                                            Ln(10, QStringLiteral("台号：08")), Ln(10, kTime),
                                            Ln(10, QStringLiteral("操作员：管理员")), Ln(10, QStringLiteral("会员卡：8001"))} +
                                Body("24.00元");  // 25 + 5 + notes 2 + packing 2 - 10
    // The key yjd selects the printed pre-bill; an empty key gives the checkout preview, which has
    // no title, says 收银员 instead of 操作员 and ends with address, phone and greeting.
    EXPECT_EQ(Dump(prn->BuildPreBill(QStringLiteral("yjd"), sale)), preBill);

    const QStringList preview = QStringList{Ln(18, QStringLiteral("   江南小馆"), true), Ln(10, QStringLiteral("台号：08")),
                                            Ln(10, kTime), Ln(10, QStringLiteral("收银员：管理员")),
                                            Ln(10, QStringLiteral("会员卡：8001"))} +
                                Body("24.00元") +
                                QStringList{Ln(10, QStringLiteral("地址：解放路1号")), Ln(10, QStringLiteral("电话：88886666")),
                                            Ln(10, QStringLiteral("   欢迎光临！谢谢惠顾！"))};
    QTextEdit pane;
    // With a pane and an empty key the document is shown in the pane instead of being printed.
    ASSERT_TRUE(prn->PrintPreBill(QString(), sale, &pane));
    EXPECT_EQ(Dump(prn->BuildPreBill(QString(), sale)), preview);
    EXPECT_TRUE(pane.toPlainText().endsWith(QStringLiteral("   欢迎光临！谢谢惠顾！")));
    EXPECT_TRUE(QDir(printers.path()).entryList(QDir::Files).isEmpty());  // the preview prints nothing

    // A takeaway sale shows no "(打包)".
    sale.saleKind = QStringLiteral("外卖");
    // The lines themselves are still marked 打包, so the kind of sale overrides them. The name is
    // then 8 columns wide and gets 6 spaces to keep the 14-column field.
    const QStringList takeaway = Dump(prn->BuildPreBill(QString(), sale));
    EXPECT_TRUE(takeaway.contains(Ln(10, QStringLiteral("宫保鸡丁") + Sp(6) + QStringLiteral("    1   25.00"))));
}

TEST_F(PreBillTest, TablePreBillTakesTheReductionOfItsOwnOrder) {
    // One active tier 20/5 and the order worth 34: a reduction of 5.
    Exec(QStringLiteral("update yxsz set mj=1,mje=20,mjje=5 where id='01'"));
    prn->CutterMode = QStringLiteral("带切刀");
    // No SaleInfo is passed, so the reduction comes from the tier settings: 25 + 5 + 2 + 2 is 34,
    // which reaches 20 and earns 5 off, leaving 29.
    ASSERT_TRUE(prn->PrintPreBill(QStringLiteral("yjd")));
    // The buffer keeps a readable copy of the printout, which is easier to check than the encoded
    // printer bytes.
    const QString shown = prn->printoutBuffer->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("满减优惠：") + Sp(11) + QStringLiteral("5.00元"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("总金额:") + Sp(7) + QStringLiteral("29.00元"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("宫保鸡丁(打包)")));  // dine-in
    const QByteArray printed = Printed(QStringLiteral("前台"));
    EXPECT_TRUE(printed.startsWith(QByteArray::fromHex("1b401c26")));
    EXPECT_TRUE(printed.endsWith(kCut));  // cut after the printout
}

// Rows without content drop out: table, member card, packing and discount are gone, and the two
// separators meet. The quantity stays blank rather than 0, while the given reduction still counts,
// so the total is 0 - 10 = -10.00, with one space less to make room for the minus sign.
TEST_F(PreBillTest, EmptyOrder) {
    Exec(QStringLiteral("delete from cp"));
    Session().CurrentTable.clear();
    Session().MemberCardNo.clear();
    SaleInfo sale;
    sale.reduction = 10;
    EXPECT_EQ(Dump(prn->BuildPreBill(QString(), sale)),
              (QStringList{Ln(18, QStringLiteral("   江南小馆"), true), Ln(10, kTime), Ln(10, QStringLiteral("收银员：管理员")),
                           Ln(10, QStringLiteral("    商品名     数量    总计")), Sep(), Sep(),
                           Ln(10, QStringLiteral("总数量：") + Sp(8) + Sp(9) + QStringLiteral("份")),
                           Ln(10, QStringLiteral("满减优惠：") + Sp(10) + QStringLiteral("10.00元")),
                           Ln(12, QStringLiteral("总金额:") + Sp(6) + QStringLiteral("-10.00元"), true), Sep(),
                           Ln(10, QStringLiteral("地址：解放路1号")), Ln(10, QStringLiteral("电话：88886666")),
                           Ln(10, QStringLiteral("   欢迎光临！谢谢惠顾！"))}));
}
