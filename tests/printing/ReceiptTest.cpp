// The customer receipt line by line, its bytes, and where it goes.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "till/OrderingScreen.h"
#include "data/TillSession.h"
#include "platform/printing/EscPos.h"
#include "printing/PrintFixture.h"
#include "shared/Gbk.h"
#include "support/OneShotListener.h"
#include "support/Wait.h"

using printing::PrintStatus;

namespace {

const QString kDh = QStringLiteral("202612120007");
// The heading is 27 GBK bytes wide, the full width of a line at size 10.
const QString kHeading = QStringLiteral("    商品名     数量    总计");

}  // namespace

class ReceiptTest : public PrintTest {
protected:
    // A dine-in sale of three lines, one packed, one with two notes.
    void DineInSale() {
        // The totals are printed from this row and not added up from the lines: 28 + 10 + 32 and 2
        // for packing would be 72, but the receipt shows 71.50.
        Bill(kDh, {{"scbh", "007"}, {"zsl", 4}, {"ssje", 71.5}, {"sdje", 100}, {"zsje", 28.5}, {"zfm1", 71.5}});
        Item(kDh, "01", QStringLiteral("宫保鸡丁"), 1, 28);
        Item(kDh, "02", QStringLiteral("可乐"), 2, 10, {{"xsfs", QStringLiteral("打包")}, {"dbjs", 2}});
        Item(kDh, "03", QStringLiteral("宫保鸡丁盖浇饭加大份"), 1, 32);
        Note(kDh, "01", "01", QStringLiteral("加辣"), 1, 0);
        Note(kDh, "01", "02", QStringLiteral("加蛋"), 1, 2);
    }
    // The item lines of a receipt: between the heading's separator and the next separator.
    static QStringList Items(const QStringList &lines) {
        // Two lines are skipped, the heading and the separator under it. The heading must be
        // present: without it indexOf returns -1 and the slice would start at the wrong line.
        const int from = lines.indexOf(Ln(10, kHeading)) + 2;
        const int to = lines.indexOf(Sep(), from);
        return lines.mid(from, to - from);
    }
};

TEST_F(ReceiptTest, DineInSale) {
    DineInSale();
    // The packed drink gets (打包) after its name, and its dbjs of 2 comes back as the 打包加收 line for
    // two portions. The 20-byte dish name does not fit in 14 bytes and gets a line of its own. The
    // paid line drops the trailing zero of 71.50, unlike the totals.
    const QStringList want{
        Ln(22, QStringLiteral("    007"), true),
        Ln(10, QStringLiteral("      (请留意听叫号)")),
        Ln(18, QStringLiteral("   江南小馆")),
        Ln(10, QStringLiteral("时间：2026-12-12 12:30:00")),
        Ln(10, QStringLiteral("单号：202612120007")),
        Ln(10, QStringLiteral("收银员：管理员")),
        Ln(10, kHeading),
        Sep(),
        Ln(10, QStringLiteral("宫保鸡丁") + Sp(6) + QStringLiteral("    1   28.00")),
        Ln(10, QStringLiteral("做法：加辣;加蛋 2元")),
        Ln(10, QStringLiteral("可乐(打包)") + Sp(4) + QStringLiteral("    2   10.00")),
        Ln(10, QStringLiteral("宫保鸡丁盖浇饭加大份")),
        Ln(10, Sp(14) + QStringLiteral("    1   32.00")),
        Ln(10, QStringLiteral("打包加收") + Sp(6) + QStringLiteral("    2    2.00")),
        Sep(),
        Ln(10, QStringLiteral("总数量：") + Sp(16) + QStringLiteral("4份")),
        Ln(12, QStringLiteral("总金额:") + Sp(7) + QStringLiteral("71.50元"), true),
        Sep(),
        Ln(10, QStringLiteral("已付：现金71.5元")),
        Ln(10, QStringLiteral("实收：100.00   找零：28.50")),
        Ln(10, QStringLiteral("地址：解放路1号")),
        Ln(10, QStringLiteral("电话：88886666")),
        Ln(10, QStringLiteral("   欢迎光临！谢谢惠顾！")),
    };
    EXPECT_EQ(Dump(prn->BuildReceipt(kDh)), want);
    // Only size 10 is measured, since larger type has fewer columns to a line.
    for (const QString &l : want) {
        const QString text = l.mid(l.indexOf(QLatin1String("] ")) + 2);
        if (l.startsWith(QLatin1String("[10]"))) {
            EXPECT_LE(gbk::Length(text), 27) << text.toStdString();
        }
    }
}

TEST_F(ReceiptTest, TwoLineLayoutAndNotesInColumns) {
    DineInSale();
    // The options are read each time a receipt is built, so changing them between two builds is
    // enough. The long dish name now wraps after 14 bytes, and each note gets a line with its own
    // quantity and amount.
    Option(QStringLiteral("xpmcms"), QStringLiteral("两行显示"));
    Option(QStringLiteral("xpzfh"), QStringLiteral("小票做法备注分列显示"));
    EXPECT_EQ(Items(Dump(prn->BuildReceipt(kDh))),
              (QStringList{
                  Ln(10, QStringLiteral("宫保鸡丁") + Sp(6) + QStringLiteral("    1   28.00")),
                  Ln(10, QStringLiteral("  加辣") + Sp(8) + QStringLiteral("    1    0.00")),
                  Ln(10, QStringLiteral("  加蛋") + Sp(8) + QStringLiteral("    1    2.00")),
                  Ln(10, QStringLiteral("可乐(打包)") + Sp(4) + QStringLiteral("    2   10.00")),
                  Ln(10, QStringLiteral("宫保鸡丁盖浇饭")),
                  Ln(10, QStringLiteral("加大份") + Sp(8) + QStringLiteral("    1   32.00")),
                  Ln(10, QStringLiteral("打包加收") + Sp(6) + QStringLiteral("    2    2.00")),
              }));
    // The "配" prefix; the notes' quantity and amount follow the item quantity.
    Option(QStringLiteral("xpzfq"), QStringLiteral("小票做法备注前加配字"));
    // Only the quantity changes. The note at 2 then shows 3 and 6.00, which proves that its
    // figures are worked out from sl when the receipt is built.
    Exec(QStringLiteral("update cp set sl=3 where sx='01'"));
    const QStringList items = Items(Dump(prn->BuildReceipt(kDh)));
    EXPECT_EQ(items.mid(1, 2), (QStringList{Ln(10, QStringLiteral("配加辣") + Sp(8) + QStringLiteral("    3    0.00")),
                                            Ln(10, QStringLiteral("配加蛋") + Sp(8) + QStringLiteral("    3    6.00"))}));
    // Any other arrangement prints no notes.
    Option(QStringLiteral("xpzfh"), QStringLiteral("不显示"));
    // Of the seven item lines the two notes are gone, leaving two dishes and a drink on four lines
    // and the packing charge.
    EXPECT_EQ(Items(Dump(prn->BuildReceipt(kDh))).size(), 5);
}

// Covers the parts a dine-in receipt lacks: the takeaway title, the member block, two payment
// legs, discounts and the delivery slip at the end.
TEST_F(ReceiptTest, TakeawaySaleWithAMemberCard) {
    const QString dh = QStringLiteral("202612120008");
    Bill(dh, {{"xsfs", QStringLiteral("外卖")}, {"hyk", "8001"}, {"scbh", "008"}, {"jzsj", "2026-12-12 13:00:00"},
              {"zfs1", QStringLiteral("会员卡")}, {"zfm1", 50}, {"zfs2", QStringLiteral("现金")}, {"zfm2", 15.5},
              {"zsl", 2}, {"ssje", 65.5}, {"sdje", 65.5}, {"zsje", 0}, {"zke", 5}, {"yxmjje", 10},
              {"wmdz", QStringLiteral("解放路8号3楼")}, {"wmdh", "13800138000"}, {"wmlxr", QStringLiteral("李四先生")}});
    // The member's name and the balances come from this record, which is tied to the bill by dh:
    // 200 before, 50 spent, 150 left.
    Exec(QStringLiteral("insert into hykjl (dh,kh,name,cw,czkqe,czkxf,czkye) values (:dh,'8001','张三','先生',200,50,150)"),
         {{"dh", dh}});
    Item(dh, "01", QStringLiteral("红烧肉"), 1, 48, {{"xsfs", QStringLiteral("打包")}, {"dbjs", 1}});
    // This line is packed but has no dbjs, so the packing line counts one portion and not two.
    Item(dh, "02", QStringLiteral("米饭"), 1, 2, {{"xsfs", QStringLiteral("打包")}});
    // Carries what the bill row does not hold, such as how the delivery is paid and the two notes
    // for the slip.
    SaleInfo sale;
    sale.saleKind = QStringLiteral("外卖");
    sale.prepaidState = QStringLiteral("上门收款");
    sale.usualNote = QStringLiteral("少辣");
    sale.orderNote = QStringLiteral("12点前送到");
    // The order matters as much as the text. The discount lines appear between the quantity and
    // the total because zke and yxmjje are not 0, and each is padded so that its amount ends at
    // column 27.
    const QStringList want{
        Ln(18, QStringLiteral("    外卖单")),
        Ln(22, QStringLiteral("    008"), true),
        Ln(10, QStringLiteral("      (请留意听叫号)")),
        Ln(18, QStringLiteral("   江南小馆")),
        Ln(10, QStringLiteral("时间：2026-12-12 13:00:00")),
        Ln(10, QStringLiteral("单号：202612120008")),
        Ln(10, QStringLiteral("收银员：管理员")),
        Ln(10, QStringLiteral("会员卡：8001")),
        Ln(10, QStringLiteral("会员：张三先生您好！")),
        Ln(10, QStringLiteral("您的会员卡：")),
        Ln(10, QStringLiteral("消费前余额：200元")),
        Ln(10, QStringLiteral("本次消费：50元")),
        Ln(10, QStringLiteral("当前余额：150元")),
        Ln(10, kHeading),
        Sep(),
        // a takeaway bill prints no "(打包)" after its names
        Ln(10, QStringLiteral("红烧肉") + Sp(8) + QStringLiteral("    1   48.00")),
        Ln(10, QStringLiteral("米饭") + Sp(10) + QStringLiteral("    1    2.00")),
        Ln(10, QStringLiteral("打包加收") + Sp(6) + QStringLiteral("    1    1.00")),
        Sep(),
        Ln(10, QStringLiteral("总数量：") + Sp(16) + QStringLiteral("2份")),
        Ln(10, QStringLiteral("总折让：") + Sp(13) + QStringLiteral("5.00元")),
        Ln(10, QStringLiteral("满减优惠：") + Sp(10) + QStringLiteral("10.00元")),
        Ln(12, QStringLiteral("总金额:") + Sp(7) + QStringLiteral("65.50元"), true),
        Sep(),
        Ln(10, QStringLiteral("已付：会员卡50元及现金15.5元")),
        Ln(10, QStringLiteral("实收：65.50    找零：0.00")),
        Ln(10, QStringLiteral("地址：解放路1号")),
        Ln(10, QStringLiteral("电话：88886666")),
        Ln(10, QStringLiteral("   欢迎光临！谢谢惠顾！")),
        Sep(),
        Ln(18, QStringLiteral("上门收款65.5元！")),
        Ln(10, QStringLiteral("外卖请送到：")),
        Ln(18, QStringLiteral("解放路8号3楼")),
        Ln(18, QStringLiteral("P:13800138000")),
        Ln(18, QStringLiteral("李四先生")),
        Ln(18, QStringLiteral("要求：少辣")),
        Ln(18, QStringLiteral("备注：12点前送到")),
    };
    EXPECT_EQ(Dump(prn->BuildReceipt(dh, sale)), want);

    // Prepaid, no address: blanks to fill in by hand.
    Exec(QStringLiteral("update yy set wmdz='' where dh=:dh"), {{"dh", dh}});
    sale.prepaidState = QStringLiteral("已预付款");
    // The delivery slip was the last 8 lines of the receipt above, its separator included. The
    // lines before it are unchanged, so the new slip starts at the same index.
    const QStringList tail = Dump(prn->BuildReceipt(dh, sale)).mid(want.size() - 8);
    // Without an address the whole slip becomes a form. The phone number still stored in the bill
    // and the two notes are not printed.
    EXPECT_EQ(tail, (QStringList{Sep(), Ln(18, QStringLiteral("顾客已预付款！")), Ln(18, QStringLiteral("外卖请送到：")),
                                 Ln(18, QStringLiteral("地址：________")), Ln(18, QStringLiteral("______________")),
                                 Ln(18, QStringLiteral("电话：________"))}));
}

// A table number replaces the call number in both modes, under a different caption in each.
// Without a table, 快餐模式 prints the call number, while 中餐模式 does so only when the order flow is
// 即点即结账.
TEST_F(ReceiptTest, HeadByServiceModeAndTable) {
    DineInSale();
    struct Case {
        const char *mode, *flow, *th;
        QStringList head;  // the lines before the time line
    } cases[] = {
        {"快餐模式", "", "",
         {Ln(22, QStringLiteral("    007"), true), Ln(10, QStringLiteral("      (请留意听叫号)")),
          Ln(18, QStringLiteral("   江南小馆"))}},
        {"快餐模式", "", "12", {Ln(18, QStringLiteral("   江南小馆")), Ln(10, QStringLiteral("台/牌号：12"), true)}},
        {"中餐模式", "", "08", {Ln(18, QStringLiteral("   江南小馆")), Ln(10, QStringLiteral("台号：08"), true)}},
        {"中餐模式", "", "", {Ln(18, QStringLiteral("   江南小馆"))}},
        {"中餐模式", "即点即结账", "",
         {Ln(22, QStringLiteral("    007"), true), Ln(10, QStringLiteral("      (请留意听叫号)")),
          Ln(18, QStringLiteral("   江南小馆"))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + "/" + c.flow + "/" + c.th);
        Session().ServiceMode = QString::fromUtf8(c.mode);
        Session().OrderFlow = QString::fromUtf8(c.flow);
        // Changes the one bill of this test in place, so the same sale serves all the cases.
        Exec(QStringLiteral("update yy set th=:th"), {{"th", QString::fromUtf8(c.th)}});
        const QStringList lines = Dump(prn->BuildReceipt(kDh));
        EXPECT_EQ(lines.mid(0, c.head.size()), c.head);
        // The time line has to follow at once, which catches a head line too many as well as a
        // missing one.
        EXPECT_EQ(lines.value(c.head.size()), Ln(10, QStringLiteral("时间：2026-12-12 12:30:00")));
    }
}

TEST_F(ReceiptTest, ReprintOfAnotherTillsEarlierBillFollowsTheBill) {
    // A dine-in bill of an earlier day on another till, reprinted by another user.
    const QString dh = QStringLiteral("202612010003");
    // The bill keeps the default xsfs of 堂食, and its day and till differ from those of the session
    // that reprints it.
    Bill(dh, {{"rqs", "20261201"}, {"pcname", "POS2"}, {"jzsj", "2026-12-01 19:05:00"}, {"zsl", 1}, {"ssje", 20},
              {"sdje", 20}, {"zfm1", 20}, {"yxmjje", 8}, {"scbh", "031"}});
    // The line carries the same foreign till and day as its bill, so a search limited to POS1 or
    // to today would miss it.
    Item(dh, "01", QStringLiteral("红烧肉"), 1, 28, {{"rqs", "20261201"}, {"pcname", "POS2"}, {"xsfs", QStringLiteral("打包")},
                                                     {"dbjs", 1}});
    // This row keeps the fixture's default till and day, so it can be found by dh and sx alone.
    Note(dh, "01", "01", QStringLiteral("加辣"), 1, 0);
    Session().UserName = QStringLiteral("收银员甲");
    // Whatever the checkout window last held, the bill decides.
    SaleInfo stale;
    // Both values contradict the bill. 堂食 in the bill has to win over 外卖, and the reduction of 8
    // over 99.
    stale.saleKind = QStringLiteral("外卖");
    stale.reduction = 99;
    const QStringList lines = Dump(prn->BuildReceipt(dh, stale));
    EXPECT_NE(lines.first(), Ln(18, QStringLiteral("    外卖单")));
    // The cashier printed is the user logged in now, not one stored with the bill.
    EXPECT_TRUE(lines.contains(Ln(10, QStringLiteral("收银员：收银员甲"))));
    EXPECT_EQ(Items(lines), (QStringList{Ln(10, QStringLiteral("红烧肉(打包)") + Sp(2) + QStringLiteral("    1   28.00")),
                                         Ln(10, QStringLiteral("做法：加辣")),
                                         Ln(10, QStringLiteral("打包加收") + Sp(6) + QStringLiteral("    1    1.00"))}));
    // One more space than in front of 10.00, since 8.00 is one character shorter and the line
    // still ends at column 27.
    EXPECT_TRUE(lines.contains(Ln(10, QStringLiteral("满减优惠：") + Sp(11) + QStringLiteral("8.00元"))));
}

// Covers the indent once more through a whole receipt, with the name read from the database. A
// name of 16 bytes is too long to centre and starts at the left edge.
TEST_F(ReceiptTest, ShopNameIsCentredByItsBytes) {
    DineInSale();
    struct {
        const char *name, *line;
    } cases[] = {{"店", "      店"}, {"江南", "     江南"}, {"ABCDE", "ABCDE"}, {"江南小馆总店分店", "江南小馆总店分店"}};
    for (const auto &c : cases) {
        Exec(QStringLiteral("update copyright set pdm=:n"), {{"n", QString::fromUtf8(c.name)}});
        EXPECT_TRUE(Dump(prn->BuildReceipt(kDh)).contains(Ln(18, QString::fromUtf8(c.line)))) << c.name;
    }
}

// A leg with amount 0 is left out even if it has a name. Two paid legs are joined with 及, and when
// neither has a name or an amount, the bill total of 71.5 stands alone.
TEST_F(ReceiptTest, PaymentLineByLegs) {
    DineInSale();
    struct Case {
        const char *zfs1, *zfs2;
        double zfm1, zfm2;
        const char *line;
    } cases[] = {
        {"现金", "", 71.5, 0, "已付：现金71.5元"},
        {"", "", 0, 0, "已付：71.5元"},
        {"微信", "现金", 0, 71.5, "已付：现金71.5元"},
        {"微信", "现金", 71.5, 0, "已付：微信71.5元"},
        {"微信", "现金", 30, 41.5, "已付：微信30元及现金41.5元"},
    };
    for (const Case &c : cases) {
        Exec(QStringLiteral("update yy set zfs1=:a,zfs2=:b,zfm1=:m1,zfm2=:m2"),
             {{"a", QString::fromUtf8(c.zfs1)}, {"b", QString::fromUtf8(c.zfs2)}, {"m1", c.zfm1}, {"m2", c.zfm2}});
        EXPECT_TRUE(Dump(prn->BuildReceipt(kDh)).contains(Ln(10, QString::fromUtf8(c.line)))) << c.line;
    }
}

// ---------------------------------------------------------------- on the printer

TEST_F(ReceiptTest, EscPosBytesOfAReceipt) {
    // One plain line keeps the byte stream short enough to be written out in full below.
    Bill(kDh, {{"scbh", "001"}, {"zsl", 1}, {"ssje", 5}, {"sdje", 5}, {"zfm1", 5}});
    Item(kDh, "01", QStringLiteral("可乐"), 1, 5);
    ASSERT_TRUE(prn->PrintReceipt(QStringLiteral("前台"), kDh));

    QByteArray want = QByteArray::fromHex("1b401c26");  // initialise, Chinese characters
    // Adds the commands sent before a line, then its GBK text and a line feed. fromHex skips the
    // blank between two commands. An empty command means that size and weight are the same as on
    // the line before.
    auto line = [&](const char *commands, const QString &text) {
        want += QByteArray::fromHex(commands) + gbk::Encode(text) + '\n';
    };
    line("1d2111 1b4501", QStringLiteral("    001"));                  // size 22, bold
    line("1d2100 1b4500", QStringLiteral("      (请留意听叫号)"));    // size 10
    // Sizes 22 and 18 use the same enlarged type on this printer; only the bold command tells them
    // apart.
    line("1d2111", QStringLiteral("   江南小馆"));                      // size 18
    line("1d2100", QStringLiteral("时间：2026-12-12 12:30:00"));
    line("", QStringLiteral("单号：202612120007"));
    line("", QStringLiteral("收银员：管理员"));
    line("", kHeading);
    line("", QString(27, QLatin1Char('-')));
    line("", QStringLiteral("可乐") + Sp(10) + QStringLiteral("    1    5.00"));
    line("", QString(27, QLatin1Char('-')));
    line("", QStringLiteral("总数量：") + Sp(16) + QStringLiteral("1份"));
    line("1b4501", QStringLiteral("总金额:") + Sp(8) + QStringLiteral("5.00元"));  // size 12 prints normal, bold
    line("1b4500", QString(27, QLatin1Char('-')));
    line("", QStringLiteral("已付：现金5元"));
    // The received amount is padded to nine characters, so 5.00 is followed by five spaces and the
    // change starts at a fixed column.
    line("", QStringLiteral("实收：5.00     找零：0.00"));
    line("", QStringLiteral("地址：解放路1号"));
    line("", QStringLiteral("电话：88886666"));
    line("", QStringLiteral("   欢迎光临！谢谢惠顾！"));
    want += QByteArray::fromHex("1b6404");  // feed past the cutter
    // Both sides are compared as hex with blanks, which makes a difference readable when the check
    // fails.
    EXPECT_EQ(Printed(QStringLiteral("前台")).toHex(' '), want.toHex(' '));
    // "可乐" in GBK is BF C9 C0 D6.
    EXPECT_TRUE(Printed(QStringLiteral("前台")).contains(QByteArray::fromHex("bfc9c0d6")));
}

// Covers how a job ends. A blank bill number counts as success and creates no file, and each of
// two copies is followed by its own cut.
TEST_F(ReceiptTest, EmptyBillNumberPrintsNothingAndCopiesCutEach) {
    DineInSale();
    prn->CutterMode = QStringLiteral("带切刀");
    EXPECT_TRUE(prn->PrintReceipt(QStringLiteral("前台"), QStringLiteral("  ")));
    EXPECT_TRUE(QDir(printers.path()).entryList(QDir::Files).isEmpty());

    ASSERT_TRUE(prn->PrintReceipt(QStringLiteral("前台"), kDh, SaleInfo(), 2));
    // Rendering the same document gives the job without any cut, so the checks below are about the
    // cut bytes and where they go.
    const QByteArray one = escpos::Render(prn->BuildReceipt(kDh));
    const QByteArray cut = QByteArray::fromHex("1d564200");
    EXPECT_EQ(Printed(QStringLiteral("前台")), one + cut + one + cut);

    // With the receipt printer on the parallel port the cut goes to the port.
    QFile::remove(PrinterPath(QStringLiteral("前台")));
    Session().ReceiptPort = QStringLiteral("并口");
    ASSERT_TRUE(prn->PrintReceipt(QStringLiteral("前台"), kDh));
    EXPECT_EQ(Printed(QStringLiteral("前台")), one);
    // The receipt itself carries no cut in this case; the port gets a different command sequence
    // as a job of its own.
    EXPECT_EQ(Printed(QStringLiteral("LPT1")).toHex(), QByteArray("0b1d56310d0a"));

    // Without a cutter nothing is cut.
    QFile::remove(PrinterPath(QStringLiteral("LPT1")));
    prn->CutterMode = QStringLiteral("不带切刀");
    ASSERT_TRUE(prn->PrintReceipt(QStringLiteral("前台"), kDh));
    EXPECT_FALSE(PrinterUsed(QStringLiteral("LPT1")));
}

// Without the file, or with an empty value in it, the till works as one without a cutter.
TEST_F(ReceiptTest, CutterModeComesFromTheSettingsFile) {
    prn->ReadCutterMode();
    EXPECT_EQ(prn->CutterMode, QStringLiteral("不带切刀"));  // no set.ini
    SetIni(QStringLiteral("szqt"), QStringLiteral("xpjqd"), QStringLiteral("带切刀"));
    prn->ReadCutterMode();
    EXPECT_EQ(prn->CutterMode, QStringLiteral("带切刀"));
    // The mode is 带切刀 at this point, so the check shows that an empty value resets it and does not
    // leave the last one.
    SetIni(QStringLiteral("szqt"), QStringLiteral("xpjqd"), QString());
    prn->ReadCutterMode();
    EXPECT_EQ(prn->CutterMode, QStringLiteral("不带切刀"));
}

// Two different failures: a printer that cannot be written to, and a bill that does not exist.
// Both must come back as a false status, the first with an error text.
TEST_F(ReceiptTest, FailingPrinterIsReportedAndUnknownBillToo) {
    DineInSale();
    // A folder with the printer's name stands where its file should be, so opening it for writing
    // fails.
    QDir(printers.path()).mkdir(QStringLiteral("前台"));  // the printer's file cannot be written
    const PrintStatus st = prn->PrintReceipt(QStringLiteral("前台"), kDh);
    EXPECT_FALSE(st);
    EXPECT_FALSE(st.error.isEmpty());
    // Another printer is used here because 前台 is blocked; the failure can then come only from the
    // bill number.
    EXPECT_FALSE(prn->PrintReceipt(QStringLiteral("后台"), QStringLiteral("209912310001")));
}

// A long receipt sent to a socket has to arrive complete and in order, however many pieces it
// travels in.
TEST_F(ReceiptTest, NetworkPrinterReceivesTheReceiptWhole) {
    Bill(kDh, {{"zsl", 200}, {"ssje", 2000}, {"sdje", 2000}, {"zfm1", 2000}});
    for (int i = 1; i <= 99; ++i)
        Item(kDh, QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("招牌菜第%1号加大份").arg(i), 2, 20);
    // 99 item lines are the most that two-digit sx values allow. The size check below makes sure
    // that the job really is a large one.
    const QByteArray job = escpos::Render(prn->BuildReceipt(kDh));
    ASSERT_GT(job.size(), 4000);
    // While this variable is set, each printer is a file. Without it, the address given as the
    // printer name is used for a connection. TearDown restores the value from before the test.
    qunsetenv("QUILLA_PRINTER_DIR");
    OneShotListener printer;
    const PrintStatus st = prn->PrintReceipt(QStringLiteral("127.0.0.1:%1").arg(printer.Port()), kDh);
    ASSERT_TRUE(st) << st.error.toStdString();
    // Compares every byte, so a lost tail or a repeated piece fails.
    EXPECT_EQ(printer.Received(), job);
}

// Through QPrinter into a PDF: the Chinese text is there. With
// QUILLA_SCREEN_DIR set, the first page is kept there as receipt-pdf.png.
TEST_F(ReceiptTest, SystemPrinterPdfShowsTheChineseText) {
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The text can be checked only with this tool, so the test is skipped where it is missing.
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    DineInSale();
    // Adds a member card to the bill so that the card line is part of the page as well.
    Exec(QStringLiteral("update yy set hyk='8001'"));
    qunsetenv("QUILLA_PRINTER_DIR");
    // A PDF printer writes only into the program folder's PDF folder.
    const QByteArray programDir = qgetenv("QUILLA_PROGRAM_DIR");
    // The printers folder serves as program folder for this one job, so the PDF is written below
    // it and is removed with it.
    qputenv("QUILLA_PROGRAM_DIR", printers.path().toUtf8());
    const QString pdf = printers.filePath(QStringLiteral("PDF/receipt.pdf"));
    const PrintStatus st = prn->PrintReceipt(QStringLiteral("receipt.pdf"), kDh);
    // Put back before the status is checked, because a failing ASSERT leaves the test at once.
    if (programDir.isEmpty()) qunsetenv("QUILLA_PROGRAM_DIR");
    else qputenv("QUILLA_PROGRAM_DIR", programDir);
    ASSERT_TRUE(st) << st.error.toStdString();

    QProcess p;
    p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(testwait::kPatienceMs));
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // The spacing of the extracted text depends on the page layout, so all blanks are removed. The
    // expected texts are therefore written without any, as in 加蛋2元.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    // The CJK fonts share some glyphs with the Kangxi radicals (小, 大, 金), and
    // the text layer may name the radical: compare the compatibility form.
    text = text.normalized(QString::NormalizationForm_KC);
    // The expected texts are normalised too: the compatibility form also turns full-width marks
    // such as ： and ！ into ASCII, and both sides must match.
    for (const char *want : {"江南小馆", "请留意听叫号", "收银员：管理员", "会员卡：8001", "宫保鸡丁盖浇饭加大份", "做法：加辣;加蛋2元",
                             "可乐(打包)", "总金额:71.50元", "欢迎光临！谢谢惠顾！"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want).normalized(QString::NormalizationForm_KC)))
            << want << "\n" << text.toStdString();

    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // The text has been checked by now, so a missing picture tool ends the test as passed.
    if (pdftoppm.isEmpty()) return;
    const QString base = printers.filePath(QStringLiteral("receipt"));
    QProcess r;
    // With -singlefile the picture is named after the base plus .png, without a page number, which
    // is the name loaded below.
    r.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-singlefile"), pdf, base});
    ASSERT_TRUE(r.waitForFinished(testwait::kPatienceMs));
    QImage page(base + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // Samples every second pixel in both directions, a quarter of the page. More than 500 dark
    // ones show that glyphs were really drawn, which the text layer alone does not prove.
    int dark = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    const QString keep = qEnvironmentVariable("QUILLA_SCREEN_DIR");
    if (!keep.isEmpty()) {
        // QFile::copy does not overwrite, so a picture kept from an earlier run has to go first.
        QFile::remove(QDir(keep).filePath(QStringLiteral("receipt-pdf.png")));
        QFile::copy(base + QStringLiteral(".png"), QDir(keep).filePath(QStringLiteral("receipt-pdf.png")));
    }
}
