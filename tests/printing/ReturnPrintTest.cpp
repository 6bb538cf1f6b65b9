// Return slips for the kitchen, the return receipt of a table-bill return and
// the refund receipt of a settled bill.
#include <gtest/gtest.h>

#include "data/TillSession.h"
#include "platform/printing/EscPos.h"
#include "printing/PrintFixture.h"

namespace {
// Stored in the xz column by default and passed to the builders as the kind of return. A row must
// match it together with the temporary bill number and the return count to be printed.
const QString kKind = QStringLiteral("结账前退单");
// Bytes expected behind the rendered document when the paper is to be cut. Comparing the whole
// output with or without them proves both cases.
const QByteArray kCut = QByteArray::fromHex("1d564200");
}  // namespace

// Works on real bm, tc and tczd rows: a test inserts what the till would have stored, compares the
// built document line by line through Dump, then checks that printing sends the same document's
// bytes.
class ReturnPrintTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // Clears the other departments first, so the four below alone decide which printers can
        // receive a slip.
        Exec(QStringLiteral("delete from bm where bm<>'全部'"));
        // Columns are number, name, printer and cutter mode. The four cover a printer that cuts,
        // the no-print setting, the label printer, and a printer that does not cut.
        const char *rows[][4] = {{"01", "热菜", "厨房1", "带切刀"}, {"02", "凉菜", "不打印", "不带切刀"},
                                 {"03", "饮料", "标签机", "不带切刀"}, {"04", "汤类", "厨房2", "不带切刀"}};
        for (const auto &r : rows)
            Exec(QStringLiteral("insert into bm (bh,bm,printer,printerqd) values (:bh,:bm,:p,:qd)"),
                 {{"bh", QString::fromUtf8(r[0])}, {"bm", QString::fromUtf8(r[1])}, {"p", QString::fromUtf8(r[2])},
                  {"qd", QString::fromUtf8(r[3])}});
        // Has to equal the printer name of 饮料, otherwise that department would count as an
        // ordinary kitchen printer and get a slip.
        Session().LabelPrinter = QStringLiteral("标签机");
        Session().ShopMode = QStringLiteral("餐饮模式");
    }
    // A tc row as the return dialog or the refund writes it.
    void Returned(const QString &id, const QString &sx, const QString &mc, const QString &bm, double tcsl, double tce,
                  const QVariantMap &extra = {}) {
        // The ordered quantity sl is fixed at 3 while the returned quantity tcsl comes from the
        // caller. A slip that printed the wrong column would show 3 where the tests expect 1 or 2.
        // tcfs drops any fraction of tcsl.
        QVariantMap c{{"xz", kKind}, {"id", id}, {"cs", 1}, {"rqs", QStringLiteral("20261212")}, {"sx", sx}, {"dh", QString()},
                      {"bh", QStringLiteral("100001")}, {"mc", mc}, {"mcr", mc}, {"dw", QStringLiteral("份")}, {"bm", bm},
                      {"sl", 3}, {"fs", 3}, {"tcsl", tcsl}, {"tcfs", int(tcsl)}, {"tce", tce},
                      {"sj", QStringLiteral("2026-12-12 19:30:05")}, {"tcr", QStringLiteral("王芳")},
                      {"pcname", QStringLiteral("POS1")}, {"th", QStringLiteral("A08")}, {"yy", QStringLiteral("上菜慢")},
                      {"dh2", QStringLiteral("D0001")}, {"fdid", QStringLiteral("01")}, {"fd", QStringLiteral("解放路店")}};
        // Runs after the defaults, so a key in extra replaces the default: {"cs", 2} turns the row
        // into part of the second return.
        for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
        Insert(QStringLiteral("tc"), c);
    }
    // The lines shared by both kitchen slips. Their values are the defaults of Returned, so
    // changing a default there means changing it here too.
    QStringList SlipHead() const {
        return {Ln(18, QStringLiteral("    退餐单")), Ln(18, QStringLiteral("餐桌：A08")), Ln(10, QStringLiteral("临单号：D0001")),
                Ln(10, QStringLiteral("退餐人：王芳")), Ln(10, QStringLiteral("2026-12-12 19:30:05")), Sep()};
    }
};

TEST_F(ReturnPrintTest, SlipsGoToTheDepartmentPrintersAndSkipNoPrintAndLabelPrinter) {
    // 13 bytes: byte 12 is the lead byte of "只", so the head keeps 11.
    Returned(QStringLiteral("a/1"), "01", QStringLiteral("拍黄瓜"), QStringLiteral("凉菜"), 1, 12);
    // The name column is 12 bytes wide with two bytes per Chinese character. X and five characters
    // fill 11, and the sixth would be split, so it moves to the next line.
    Returned(QStringLiteral("b/1"), "02", QStringLiteral("X香酥烤鸭半只"), QStringLiteral("热菜"), 2, 76);
    // Its department prints on the label printer, which takes no return slips.
    Returned(QStringLiteral("c/1"), "03", QStringLiteral("可乐"), QStringLiteral("饮料"), 1, 5);
    // The empty reason is deliberate: this slip must end at the separator, without a 退餐原因 line.
    Returned(QStringLiteral("d/1"), "04", QStringLiteral("老鸭汤"), QStringLiteral("汤类"), 1, 38, {{"yy", QString()}});
    // another return of the bill and another bill: not printed
    Returned(QStringLiteral("e/2"), "04", QStringLiteral("老鸭汤"), QStringLiteral("汤类"), 1, 38, {{"cs", 2}});
    // Same kind and count as the wanted rows, so the temporary bill number alone keeps it out.
    Returned(QStringLiteral("f/1"), "04", QStringLiteral("老鸭汤"), QStringLiteral("汤类"), 1, 38, {{"dh2", QStringLiteral("D0002")}});

    const QVector<KitchenTicket> slips = prn->BuildReturnSlips(QStringLiteral("D0001"), kKind, 1);
    // Five of the seven rows fall away or go unprinted, leaving one slip each for 热菜 and 汤类. The
    // assertion stops the test here, before slips[1] could be read out of range.
    ASSERT_EQ(slips.size(), 2);
    EXPECT_EQ(slips[0].printer, QStringLiteral("厨房1"));
    // The cut flag follows the department's own printerqd value, not a setting of the receipt
    // printer.
    EXPECT_TRUE(slips[0].cut);
    // The second line carries the rest of the name: 只 is 2 bytes, 10 spaces fill the column to 12,
    // and the quantity follows.
    const QStringList duck{Ln(16, QStringLiteral("X香酥烤鸭半")), Ln(16, QStringLiteral("只") + Sp(10) + QStringLiteral(" 2份")),
                           Sep(), Ln(10, QStringLiteral("退餐原因：上菜慢"))};
    EXPECT_EQ(Dump(slips[0].doc), SlipHead() + duck);
    EXPECT_EQ(slips[1].printer, QStringLiteral("厨房2"));
    EXPECT_FALSE(slips[1].cut);
    // 老鸭汤 takes 6 bytes and 6 spaces complete the 12, so name and quantity share one line.
    const QStringList soup{Ln(16, QStringLiteral("老鸭汤") + Sp(6) + QStringLiteral(" 1份")), Sep()};
    EXPECT_EQ(Dump(slips[1].doc), SlipHead() + soup);

    ASSERT_TRUE(prn->PrintReturnSlip(QStringLiteral("D0001"), kKind, 1));
    // Printing must add nothing to the built document except the cut, and the next line shows that
    // a department without a cutter gets no cut bytes.
    EXPECT_EQ(Printed(QStringLiteral("厨房1")), escpos::Render(slips[0].doc) + kCut);
    EXPECT_EQ(Printed(QStringLiteral("厨房2")), escpos::Render(slips[1].doc));
    // Covers the two skipped departments and also the front desk and default printers, so a
    // skipped slip cannot have been diverted there.
    for (const char *none : {"不打印", "标签机", "前台", "default"}) EXPECT_FALSE(PrinterUsed(QString::fromUtf8(none))) << none;

    // empty keys print nothing
    EXPECT_TRUE(prn->BuildReturnSlips(QString(), kKind, 1).isEmpty());
    EXPECT_TRUE(prn->BuildReturnSlips(QStringLiteral("D0001"), QString(), 1).isEmpty());
}

TEST_F(ReturnPrintTest, ReturnReceiptSignatureLineFollowsTheShopMode) {
    Returned(QStringLiteral("a/1"), "01", QStringLiteral("拍黄瓜"), QStringLiteral("凉菜"), 1, 12);
    Returned(QStringLiteral("b/1"), "02", QStringLiteral("宫保鸡丁"), QStringLiteral("热菜"), 2, 56);
    // Builds the whole receipt with one variable line, so a shop mode that changed anything
    // besides the signature would fail the comparison. Names are padded to 14 bytes here: 拍黄瓜 is 6
    // plus 8 spaces, 宫保鸡丁 is 8 plus 6.
    const auto expected = [](const QString &signature) {
        return QStringList{Ln(18, QStringLiteral("     退单")),
                           Ln(10, QStringLiteral("分店：解放路店")),
                           Ln(10, QStringLiteral("餐桌：A08")),
                           Ln(10, QStringLiteral("临单号：D0001")),
                           Ln(10, QStringLiteral("退餐人：王芳")),
                           Ln(10, QStringLiteral("退单明细：")),
                           Ln(10, QStringLiteral("    商品名     数量    总计")),
                           Sep(),
                           Ln(10, QStringLiteral("拍黄瓜") + Sp(8) + QStringLiteral("    1   12.00")),
                           Ln(10, QStringLiteral("宫保鸡丁") + Sp(6) + QStringLiteral("    2   56.00")),
                           Sep(),
                           Ln(10, QStringLiteral("本单结账前第1次退单")),
                           Ln(10, QStringLiteral("退单人：王芳")),
                           Ln(10, QStringLiteral("主管签名：_________________")),
                           Ln(10, QString()),
                           Ln(10, signature),
                           Ln(10, QStringLiteral("时间：2026-12-12 19:30:05")),
                           Ln(10, QStringLiteral("注意请签名并保留该单！收市后上交财务"))};
    };
    // Selects the layout with name, quantity and amount on one line, which the expected item lines
    // rely on.
    Option(QStringLiteral("xpmcms"), QStringLiteral("一行显示"));
    const struct {
        const char *shopMode, *signature;
    } cases[] = {{"餐饮模式", "出品签名：_________________"}, {"超市模式", "仓管签名：_________________"}};
    for (const auto &c : cases) {
        // The mode changes between two builds on the same printer object, so it has to be read at
        // build time and not kept from an earlier call.
        Session().ShopMode = QString::fromUtf8(c.shopMode);
        EXPECT_EQ(Dump(prn->BuildReturnReceipt(QStringLiteral("D0001"), kKind, 1)), expected(QString::fromUtf8(c.signature)))
            << c.shopMode;
    }

    // The receipt goes to a printer named by the caller, so its cut comes from this setting and
    // not from a bm row.
    prn->CutterMode = QStringLiteral("带切刀");
    ASSERT_TRUE(prn->PrintReturnReceipt(QStringLiteral("D0001"), kKind, 1, QStringLiteral("前台")));
    // The shop mode is still that of the last case, and both the printed and the rebuilt receipt
    // use it.
    EXPECT_EQ(Printed(QStringLiteral("前台")), escpos::Render(prn->BuildReturnReceipt(QStringLiteral("D0001"), kKind, 1)) + kCut);
    // no rows: the fixed lines with empty values
    const QStringList none = Dump(prn->BuildReturnReceipt(QStringLiteral("D0009"), kKind, 1));
    // The return number is taken from the rows, so without any it is blank between 第 and 次 even
    // though 1 was passed in.
    EXPECT_TRUE(none.contains(Ln(10, QStringLiteral("本单结账前第次退单"))));
    // The table line is the exception: it is dropped when there is no table, not printed with an
    // empty value.
    EXPECT_FALSE(none.contains(Ln(10, QStringLiteral("餐桌："))));
}

TEST_F(ReturnPrintTest, RefundReceiptOfAnEarlierDaysBillListsItsItems) {
    // The bill was sold two days ago; the refund is booked today.
    const QVariantMap sold{{"xz", QStringLiteral("结账后退单")}, {"dh", QStringLiteral("202612100031")},
                           {"rqs", QStringLiteral("20261210")}, {"cs", 2}, {"dh2", QString()}};
    // The item rows keep the day of sale, 20261210, while the tczd row below has 20261212. A
    // lookup that required equal days would print a receipt without items.
    Returned(QStringLiteral("x/2"), "01", QStringLiteral("宫保鸡丁"), QStringLiteral("热菜"), 1, 28, sold);
    Returned(QStringLiteral("y/2"), "02", QStringLiteral("米饭"), QStringLiteral("热菜"), 3, 8.5, sold);
    // A copy that differs in cs makes 可乐 part of the first refund of the same bill. It must not
    // appear on the receipt of the second.
    QVariantMap first = sold;
    first["cs"] = 1;
    Returned(QStringLiteral("z/1"), "03", QStringLiteral("可乐"), QStringLiteral("饮料"), 1, 5, first);
    // The refund's summary row supplies the receipt's date, time and totals. They agree with the
    // items: 1 + 3 = 4 pieces and 28 + 8.5 = 36.5.
    Insert(QStringLiteral("tczd"), {{"dh", QStringLiteral("202612100031")}, {"cs", 2}, {"rqs", QStringLiteral("20261212")},
                                    {"tcsl", 4}, {"tcfs", 4}, {"tce", 36.5}, {"tcr", QStringLiteral("王芳")},
                                    {"sj", QStringLiteral("2026-12-12 20:01:02")}, {"th", QStringLiteral("A08")},
                                    {"fd", QStringLiteral("解放路店")}, {"pcname", QStringLiteral("POS1")}});
    Session().ShopMode = QStringLiteral("超市模式");
    // The time is 20:01:02 from the summary, not the items' 19:30:05. Item amounts have two
    // decimals, while the total is printed as 36.5. Both signature lines appear here.
    const QStringList expected{Ln(18, QStringLiteral("     退单")),
                               Ln(10, QStringLiteral("餐桌：A08")),
                               Ln(10, QStringLiteral("日期：20261212")),
                               Ln(10, QStringLiteral("分店：解放路店")),
                               Ln(10, QStringLiteral("单号：202612100031")),
                               Ln(10, QStringLiteral("退单明细：")),
                               Ln(10, QStringLiteral("    商品名     数量    总计")),
                               Sep(),
                               Ln(10, QStringLiteral("宫保鸡丁") + Sp(6) + QStringLiteral("    1   28.00")),
                               Ln(10, QStringLiteral("米饭") + Sp(10) + QStringLiteral("    3    8.50")),
                               Sep(),
                               Ln(10, QStringLiteral("退单总数量：4")),
                               Ln(10, QStringLiteral("退单总份数：4份")),
                               Ln(10, QStringLiteral("退单总金额：36.5元")),
                               Ln(10, QStringLiteral("本单第 2 次退单")),
                               Ln(10, QStringLiteral("退单人：王芳")),
                               Ln(10, QStringLiteral("主管签名：_________________")),
                               Ln(10, QStringLiteral("仓管签名：_________________")),
                               Ln(10, QStringLiteral("退单时间：2026-12-12 20:01:02")),
                               Ln(10, QStringLiteral("注意请签名并保留该单！收市后上交财务"))};
    Option(QStringLiteral("xpmcms"), QStringLiteral("一行显示"));
    EXPECT_EQ(Dump(prn->BuildReturnBill(QStringLiteral("202612100031"), 2)), expected);

    ASSERT_TRUE(prn->PrintReturnBill(QStringLiteral("202612100031"), 2, QStringLiteral("前台")));
    // CutterMode is not set in this test, so the output must end with the document and carry no
    // cut bytes.
    EXPECT_EQ(Printed(QStringLiteral("前台")), escpos::Render(prn->BuildReturnBill(QStringLiteral("202612100031"), 2)));
    // An empty bill number counts as success but sends nothing. The separate printer name makes
    // that visible, since 前台 has already been used.
    EXPECT_TRUE(prn->PrintReturnBill(QString(), 2, QStringLiteral("前台2")));
    EXPECT_FALSE(PrinterUsed(QStringLiteral("前台2")));
}
