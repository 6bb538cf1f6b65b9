// The table order slip: the dishes for the guests' table with a box to tick.
#include <gtest/gtest.h>

#include <QDir>

#include "data/TillSession.h"
#include "platform/printing/EscPos.h"
#include "printing/PrintFixture.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"

namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
const QString kBox = QStringLiteral("  [    ]");
}  // namespace

// The tests put the expected slip together from Head, the dish lines and Foot and compare it whole
// with the dump of BuildTableSlip, so a line too many or in the wrong place fails too.
class TableSlipTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        // The time is printed on the slip, so the clock has to stand still for Head to match it.
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(18, 5, 0)));
        Session().UserName = S("管理员");
        Session().CurrentTable = S("A8");
    }
    void TearDown() override {
        qclock::SetNow(QDateTime());
        PrintTest::TearDown();
    }
    // Without a card this is seven lines, with one it is eight. The notes test uses Head().size()
    // to find the first dish line, so the count must follow the real slip.
    QStringList Head(bool card = false) const {
        QStringList h{Ln(18, S("  餐桌点菜单")), Ln(18, S("   江南小馆")), Ln(18, S("餐台：A8")),
                      Ln(10, S("时间：2026-12-12 18:05:00")), Ln(10, S("收银员：管理员"))};
        if (card) h << Ln(10, S("会员卡：8001"));
        h << Ln(10, S("    商品名     数量  已上菜")) << Sep();
        return h;
    }
    static QStringList Foot(const QString &amount, const QString &portions) {
        return {Sep(), Ln(10, S("金额小计：") + amount + S("元")), Ln(10, S("下单数量：") + portions + S("份"))};
    }
};

TEST_F(TableSlipTest, UnsentLinesOnlyAndAllLinesForTheTableBill) {
    Item(QString(), "01", S("宫保鸡丁"), 1, 28, {{"zcsc", S("已送厨")}});
    Item(QString(), "02", S("酸辣汤"), 2, 24);
    Item(QString(), "03", S("米饭"), 3, 6);
    Item(QString(), "04", S("别桌的菜"), 1, 9, {{"pcname", S("POS2")}, {"id", S("POS204")}});
    Session().MemberCardNo = S("8001");

    const QStringList unsent = Head(true) +
                               QStringList{Ln(10, S("酸辣汤") + Sp(8) + S("    2") + kBox), Ln(10, S("米饭") + Sp(10) + S("    3") + kBox)} +
                               Foot(S("30.00"), S("5"));
    EXPECT_EQ(Dump(prn->BuildTableSlip(QString())), unsent);

    const QStringList all = Head(true) +
                            QStringList{Ln(10, S("宫保鸡丁") + Sp(6) + S("    1") + kBox), Ln(10, S("酸辣汤") + Sp(8) + S("    2") + kBox),
                                        Ln(10, S("米饭") + Sp(10) + S("    3") + kBox)} +
                            Foot(S("58.00"), S("6"));
    EXPECT_EQ(Dump(prn->BuildTableSlip(S("zd"))), all);
}

// The note costs 3 per portion and the dish is ordered twice: 3 x 2 = 6, so the total is 56 + 6 =
// 62.00. Notes do not raise the portion count, which stays 2.
TEST_F(TableSlipTest, NotesAddTheirSurchargeTimesTheQuantity) {
    Item(QString(), "01", S("宫保鸡丁"), 2, 56);
    Note(QString(), "01", "01", S("加辣"), 1, 3);
    Note(QString(), "01", "02", S("免葱"), 1, 0);
    Session().ShopMode = S("餐饮模式");
    const QStringList lines = Dump(prn->BuildTableSlip(QString()));
    EXPECT_EQ(lines.mid(Head().size(), 2),
              (QStringList{Ln(10, S("宫保鸡丁") + Sp(6) + S("    2") + kBox), Ln(10, S("做法：加辣 6元;免葱"))}));
    // mid(1) drops Foot's separator, leaving the two total lines.
    EXPECT_EQ(lines.mid(lines.size() - 2), Foot(S("62.00"), S("2")).mid(1));

    // The separate-line style puts each note's amount in the box column.
    Option(QStringLiteral("xpzfh"), S("小票做法备注分列显示"));
    EXPECT_EQ(Dump(prn->BuildTableSlip(QString())).mid(Head().size(), 3),
              (QStringList{Ln(10, S("宫保鸡丁") + Sp(6) + S("    2") + kBox),
                           Ln(10, S("  加辣") + Sp(8) + S("    2    6.00")),
                           Ln(10, S("  免葱") + Sp(8) + S("    2    0.00"))}));
}

// Without a table its line is left out altogether, and without dishes the two separators meet.
TEST_F(TableSlipTest, EmptySlipAndShopNameWithoutIndent) {
    Session().CurrentTable.clear();
    Exec(S("update copyright set pdm='ABCDEFG' where id='1'"));
    const QStringList want{Ln(18, S("  餐桌点菜单")), Ln(18, S("ABCDEFG")), Ln(10, S("时间：2026-12-12 18:05:00")),
                           Ln(10, S("收银员：管理员")), Ln(10, S("    商品名     数量  已上菜")), Sep(),
                           Sep(), Ln(10, S("金额小计：0.00元")), Ln(10, S("下单数量：0份"))};
    EXPECT_EQ(Dump(prn->BuildTableSlip(QString())), want);
}

TEST_F(TableSlipTest, SwitchedOffSlipPrintsOnlyOnDemandAndCutsWithACutter) {
    Item(QString(), "01", S("宫保鸡丁"), 1, 28);
    Option(QStringLiteral("zcyzd"), S("不打印压桌单"));
    // An order slip that is switched off counts as success, although nothing reaches the printer.
    EXPECT_TRUE(prn->PrintTableSlip(S("前台"), QString()));
    EXPECT_FALSE(PrinterUsed(S("前台")));

    prn->CutterMode = S("带切刀");
    EXPECT_TRUE(prn->PrintTableSlip(S("前台"), S("zd")));
    const QByteArray bytes = Printed(S("前台"));
    EXPECT_TRUE(bytes.contains(gbk::Encode(S("宫保鸡丁"))));
    EXPECT_TRUE(bytes.endsWith(escpos::PrinterCut()));

    // A directory with the printer's name makes the print fail, and the caller must hear of it.
    QDir(printers.path()).mkdir(S("坏打印机"));
    EXPECT_FALSE(prn->PrintTableSlip(S("坏打印机"), S("zd")));
}
