// The refund window and the bill query as a cashier uses them: opened by the
// order commands, a bill and its lines clicked, a refund in cash with the
// stock question, a reverse checkout of a card bill settled again, a serving
// number search and a reprint. Pictures of the windows go to ScreenDir().
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include "access/Rights.h"
#include "checkout/BillQuery.h"
#include "checkout/RefundFixture.h"
#include "checkout/RefundWindow.h"
#include "checkout/BillQueryWindow.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "order/OrderCommands.h"
#include "order/SettleOrder.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "support/ModalScript.h"
#include "support/ScreenDir.h"

namespace {
// Decodes as UTF-8 so that the Chinese literals compare equal to the captions, messages and data
// the windows deal in.
QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The ASSERT inside leaves only this helper when the grab is empty; the calling test carries on
// with the failure recorded. ASSERT also needs a void function, so the window scripts below, which
// return an int, use EXPECT instead.
void Save(QWidget *w, const char *name) {
    const QPixmap shot = w->grab();
    ASSERT_FALSE(shot.isNull());
    // The folder has to exist before save(), which does not create it. The image format follows
    // from the suffix in `name`.
    QDir().mkpath(ScreenDir());
    EXPECT_TRUE(shot.save(QDir(ScreenDir()).filePath(QString::fromLatin1(name))));
}

// Clicks row `row` (1-based) of a grid's data set and runs the click handler.
void ClickRow(TADOQuery *ds, int row, const std::function<void()> &handler) {
    // The record has to be moved first: the handlers take no row argument, so the current record
    // is what tells them which row was clicked.
    ds->SetRecNo(row);
    handler();
}
}  // namespace

// Seeds two settled bills and a member card for each test, and swaps the return-slip printer for a
// recorder. The tests queue a script, run an order command that opens the window, then check the
// messages shown and the rows left in the database.
class RefundWindowTest : public RefundTest {
protected:
    void SetUp() override {
        RefundTest::SetUp();
        ConnectRefundCommands();
        // Kept so that TearDown can put it back. The replacement captures `this`, and would point
        // at a destroyed fixture if it outlived the test.
        saved = refund::ReturnBillPrint();
        refund::ReturnBillPrint() = [this](const QString &dh, int count, const QString &printer) {
            // One entry per slip in the form bill/count/printer, for example 202612120001/1/POS58.
            printedReturns << dh + "/" + QString::number(count) + "/" + printer;
            return QString();
        };
        Card("K1", 100, 0);
        // a cash-less WeChat bill of two dishes and a card bill
        SoldBill("202612120001", {{"zdje", 38.0}, {"ssje", 38.0}, {"zfs1", S("微信")}, {"zfm1", 38.0}, {"scbh", "012"}});
        // The line totals make up the bill: 2 x 14 + 1 x 10 = 38. A line's id in cp is the bill
        // number followed by the line number, so this one is 20261212000101.
        SoldLine("202612120001", "01", "100001", 2, 14, {{"mc", S("鲜虾肠粉")}, {"mcr", S("鲜虾肠粉")}});
        SoldLine("202612120001", "02", "100002", 1, 10, {{"mc", S("柠檬红茶")}, {"mcr", S("柠檬红茶")}});
        // Two payments, 50 by card and 20 in cash, cover the lines below: 2 x 25 + 1 x 20 = 70.
        SoldBill("202612120002", {{"zdje", 70.0}, {"ssje", 70.0}, {"zfs1", S("会员卡")}, {"zfm1", 50.0}, {"zfs2", S("现金")},
                                  {"zfm2", 20.0}, {"hyk", "K1"}, {"scbh", "013"},
                                  {"jzsj", QDateTime(QDate(2026, 12, 12), QTime(12, 30, 0))}});
        SoldLine("202612120002", "01", "100003", 2, 25, {{"mc", S("牛肉饭")}, {"mcr", S("牛肉饭")}});
        SoldLine("202612120002", "02", "100004", 1, 20, {{"mc", S("花旗参竹丝鸡炖汤")}, {"mcr", S("花旗参竹丝鸡炖汤")}});
        SpendRow("202612120002", "K1", 50, S("会员卡"), 50, S("现金"), 20);
        // Brings the card in line with the 50 spent on the second bill: 100 - 50 = 50. Tests that
        // give money back count up from here.
        Exec("update hyk set je=50");
        // Gives the first dish a stock of 10, which the refund test expects to rise when the dish
        // goes back for sale.
        Exec("insert into zcp (id,bh,mc,jxc,kc) values ('100001','100001','鲜虾肠粉',1,10)");
    }
    void TearDown() override {
        // Restored before the base class tears down, while `saved` and the fixture are still
        // whole.
        refund::ReturnBillPrint() = saved;
        RefundTest::TearDown();
    }
    // The row of bill `dh` in the bill list.
    int BillRow(const QString &dh) {
        TADOQuery *ds = dm->refundBills;
        // Record numbers count from 1 but Value() indexes from 0, hence i - 1. The trim keeps
        // blanks around the stored number from spoiling the comparison.
        for (int i = 1; i <= ds->RecordCount(); ++i)
            if (ds->Value(i - 1, QStringLiteral("dh")).toString().trimmed() == dh) return i;
        // Rows start at 1, so 0 can only mean that the bill is not in the list.
        return 0;
    }
    // The row of bill `dh` in the bill query's list.
    static int BillQueryRow(Tzdcx *, const char *dh) {
        // Same 1-based result as BillRow, but read from the bill query's own data set; the two
        // windows do not share a list.
        TADOQuery *ds = dm->billQueryBills;
        for (int i = 1; i <= ds->RecordCount(); ++i)
            if (ds->Value(i - 1, QStringLiteral("dh")).toString().trimmed() == QLatin1String(dh)) return i;
        return 0;
    }
    refund::ReturnBillPrinter saved;
    QStringList printedReturns;
};

// One of two portions is refunded from a bill paid by WeChat, with the money given back in cash.
// This covers the quantity check, the cash question, the stock question, the slip and the
// resulting figures.
TEST_F(RefundWindowTest, RefundOfALineInCashWithTheStockQuestion) {
    ModalScript script;
    // The steps are queued before the command runs because the window is modal: this function
    // drives it while RunConnectedCommand is still busy, and the queued answers serve the message
    // boxes in the order they appear.
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        EXPECT_TRUE(w->reversePanel->isHidden());
        EXPECT_TRUE(w->cashierFilter->isVisible());
        EXPECT_EQ(w->cashierFilter->currentText(), S("管理员"));
        EXPECT_EQ(dm->refundBills->RecordCount(), 2);
        // nothing happens before a bill is clicked in this opening
        w->confirmRefundClicked();
        ClickRow(dm->refundBills, BillRow("202612120001"), [w] { w->billGridClicked(); });
        EXPECT_EQ(w->singleMethodCaption->text(), S("使用：微信退款"));
        EXPECT_TRUE(w->twoPaymentsPanel->isHidden());
        EXPECT_FALSE(w->cashRefundCheck->isHidden()) << "a non-cash leg may be given back in cash";
        EXPECT_EQ(dm->refundBillLines->RecordCount(), 2);
        ClickRow(dm->refundBillLines, 1, [w] { w->lineGridClicked(); });
        // Clicking a line proposes its whole quantity: 2 x 14 = 28.
        EXPECT_EQ(w->refundTotal->text(), "28");
        EXPECT_EQ(w->quantityCaption->text(), S("修改鲜虾肠粉的退单数量："));
        // a fraction on a dish is refused and the stored quantity kept
        w->refundQuantityEdit->setText("1.5");
        // Called directly in place of the focus leaving the box. This is where the quantity is
        // checked and stored in tcsl, so 1.5 raises the decimal message and leaves 2 in the table.
        w->refundQuantityExit();
        EXPECT_EQ(Scalar("select tcsl from cp where id='20261212000101'"), "2");
        w->refundQuantityEdit->setText("1");
        w->refundQuantityExit();
        // One portion at 14. The amount to give back follows the new total without being typed.
        EXPECT_EQ(w->refundTotal->text(), "14");
        EXPECT_EQ(w->singleRefundEdit->text(), "14");
        w->cashRefundCheck->setChecked(true);
        Save(w, "refund-one-leg.png");
        w->confirmRefundClicked();
        return 0;
    });
    script.Answer(IDOK);   // the decimal message
    script.Answer(IDYES);  // cash question
    script.Answer(IDYES);  // "可以继续销售"
    script.Answer(IDOK);   // done
    EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kRefund, S("退单")));
    // The first text belongs to the refund window itself, so mid(1) leaves the message boxes.
    // Comparing the whole list also proves that the early confirm click raised no box.
    EXPECT_EQ(script.Texts().mid(1),
              QStringList({S("鲜虾肠粉不是称重销售商品，退单数量不能有小数。"), S("确认使用【现金】退款：14元吗？"),
                           S("退单的商品<鲜虾肠粉 1份>是否可以退回仓库并在下一次继续销售？"), S("退单成功！")}));
    EXPECT_EQ(printedReturns, QStringList({S("202612120001/1/POS58")}));
    EXPECT_EQ(Scalar("select sl from cp where id='20261212000101'"), "1");
    // Answering yes to the stock question puts the one portion back: 10 + 1 = 11.
    EXPECT_DOUBLE_EQ(Num("select kc from zcp where bh='100001'"), 11);
    // The takings drop to 38 - 14 = 24, while the WeChat payment stays at 38 because the money
    // went back in cash; the 14 is booked in xjtk instead.
    EXPECT_EQ(Scalar("select ssje||' '||zfm1||' '||xjtk from yy where dh='202612120001'"), "24.0000 38.0000 14.0000");
}

TEST_F(RefundWindowTest, TwoLegsAndTheirChecks) {
    // the bill booked 70 points at the card's rate 1
    Exec("update yy set zdjf=70 where dh='202612120002'");
    // The card must hold the points the bill earned, so that the refund has something to take
    // back.
    Exec("update hyk set jf=70");
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        ClickRow(dm->refundBills, BillRow("202612120002"), [w] { w->billGridClicked(); });
        EXPECT_FALSE(w->twoPaymentsPanel->isHidden());
        EXPECT_EQ(w->firstMethodCaption->text(), S("会员卡"));
        EXPECT_EQ(w->firstPaidLabel->text(), S("账单支付 50 元"));
        EXPECT_TRUE(w->cashRestCheck->isHidden()) << "one leg is cash";
        ClickRow(dm->refundBillLines, 2, [w] { w->lineGridClicked(); });
        EXPECT_EQ(w->refundTotal->text(), "20");
        w->firstRefundEdit->setText("15");
        w->secondRefundEdit->setText("10");
        Save(w, "refund-two-legs.png");
        // 15 + 10 = 25 exceeds the 20 of the chosen line, so this click only raises a message. The
        // window stays open and the corrected 15 + 5 goes through on the next click.
        w->confirmRefundClicked();  // 25 > 20
        w->secondRefundEdit->setText("5");
        w->confirmRefundClicked();
        return 0;
    });
    script.Answer(IDOK);
    script.Answer(IDOK);
    ordercmd::RunConnectedCommand(ordercmd::kRefund, S("退货"));
    EXPECT_EQ(script.Texts().mid(1), QStringList({S("会员卡加现金的退单金额不能大于商品退单总额，请核对。"),
                                           S("退单成功！\r\n已经为卡号：K1的会员卡返还：15元。从会员卡退回20积分。")}));
    // The card gets only its own share back: 50 + 15 = 65.
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 65);
    // Points are taken back for the whole 20 refunded, cash share included: 70 - 20 = 50.
    EXPECT_DOUBLE_EQ(Num("select jf from hyk"), 50);
    // Each payment shrinks by its own share: 50 - 15 = 35 on the card and 20 - 5 = 15 in cash.
    EXPECT_EQ(Scalar("select zfm1||' '||zfm2 from yy where dh='202612120002'"), "35.0000 15.0000");
}

TEST_F(RefundWindowTest, ReverseCheckoutOfACardBillIsSettledAgain) {
    // Sets the day's bill counter to the two seeded bills, so the next one settled becomes number
    // 3.
    Exec("insert into yydhjs (rqs,dhjs) values ('20261212',2)");
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        // The reverse command opens the same window class as the refund, with the reverse panel
        // shown and the refund button hidden.
        EXPECT_FALSE(w->reversePanel->isHidden());
        EXPECT_TRUE(w->confirmRefundButton->isHidden());
        ClickRow(dm->refundBills, BillRow("202612120002"), [w] { w->billGridClicked(); });
        Save(w, "refund-reverse.png");
        w->reverseCheckoutClicked();
        return 0;
    });
    script.Answer(IDYES);
    script.Answer(IDOK);
    ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反结账"));
    EXPECT_EQ(script.Texts().mid(1), QStringList({S("您确实要为单号：202612120002的账单进行反结账操作吗？"),
                                           S("反结账成功！\r\n该单使用了会员卡结账，已经退回50元到该会员卡。")}));
    // The full card payment returns: 50 + 50 = 100.
    EXPECT_DOUBLE_EQ(Num("select je from hyk"), 100);
    // Both lines of the reversed bill are open again, which is what lets SettleOrder work on them
    // below.
    EXPECT_EQ(OpenLineCount(), 2);
    SaleFacts f;
    f.orderTotal = "70";
    f.due = "70";
    f.method1 = S("现金");
    f.amount1 = "70";
    QString dh;
    // Settles the reopened lines, this time all in cash. `dh` receives the new number, so the
    // checks after it make sense only on success.
    ASSERT_TRUE(SettleOrder(f, dh));
    // The bill takes the next number from the counter; 202612120002 is not used again.
    EXPECT_EQ(dh, "202612120003");
    EXPECT_EQ(OpenLineCount(), 0);
}

// The cards on the brand's database, which does not answer: a refund and
// then the reverse checkout of a card bill stand, each warning names the card
// part that waits, and the success box says that part waits (待补), with the
// warning's figures, instead of saying it was given back. The till's own
// member table is not touched.
TEST_F(RefundWindowTest, ACardPartThatWaitsIsSaidToWait) {
    Exec("update yy set zdjf=70 where dh='202612120002'");
    Session().MemberDbChoice = memberdb::kInternetChoice;
    BindMemberDataSets(true, true);
    // The whole test depends on this: with a live connection the card would be credited at once
    // and no part would wait.
    ASSERT_FALSE(dmi->connOS->Connected());
    ModalScript refund;
    refund.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        ClickRow(dm->refundBills, BillRow("202612120002"), [w] { w->billGridClicked(); });
        ClickRow(dm->refundBillLines, 2, [w] { w->lineGridClicked(); });
        w->firstRefundEdit->setText("15");
        w->secondRefundEdit->setText("5");
        w->confirmRefundClicked();
        return 0;
    });
    // Two boxes follow the refund: the warning about the member database, then the success
    // message.
    refund.Answer(IDOK);
    refund.Answer(IDOK);
    ordercmd::RunConnectedCommand(ordercmd::kRefund, S("退货"));
    EXPECT_EQ(refund.Texts().mid(1),
              QStringList({S("更新会员表时发生错误！\r\n错误原因:<无法连接会员数据库（连接未打开）>\r\n"
                             "会员卡K1的退款15元、扣回20积分已经记下，会员数据库恢复连接后会自动补上，请不要重新操作。"),
                           S("退单成功！\r\n卡号：K1的会员卡退款15元、扣回20积分待补，会员数据库恢复连接后会自动补上。")}));

    // A second script for the second command. The reverse checkout starts from what the refund
    // left on the bill: 50 - 15 = 35 on the card and 70 - 20 = 50 points.
    ModalScript reverse;
    reverse.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        ClickRow(dm->refundBills, BillRow("202612120002"), [w] { w->billGridClicked(); });
        w->reverseCheckoutClicked();
        return 0;
    });
    reverse.Answer(IDYES);
    reverse.Answer(IDOK);
    reverse.Answer(IDOK);
    ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反结账"));
    // Skips two texts, the window's own and the confirmation question, to leave the warning and
    // the success message.
    EXPECT_EQ(reverse.Texts().mid(2),
              QStringList({S("退回会员卡额发生错误！\r\n错误原因:<无法连接会员数据库（连接未打开）>\r\n"
                             "会员卡K1的退款35元、扣回50积分已经记下，会员数据库恢复连接后会自动补上，请不要重新操作。"),
                           S("反结账成功！\r\n卡号：K1的会员卡退款35元、扣回50积分待补，会员数据库恢复连接后会自动补上。")}));
    EXPECT_EQ(Count("select count(*) from yy where dh='202612120002'"), 0);
    // Both waiting entries are kept, money as a plus and points as a minus. Together they make up
    // the card's whole part of the bill: 35 + 15 = 50 and 50 + 20 = 70 points. The float8 casts
    // drop the trailing zeros and the order by keeps the text stable.
    EXPECT_EQ(Scalar("select string_agg(xz||' '||je::float8||' '||jf::float8, ',' order by xz) from hykls where zt='待定'"),
              S("反结账 35 -50,退款 15 -20"));
    EXPECT_EQ(Scalar("select je||' '||jf from hyk"), "50.0000 0") << "the till's own member table is not touched";
    // The data sets and the session choice reach beyond this test, so both go back to the local
    // member table for whatever runs next.
    BindMemberDataSets(false, false);
    Session().MemberDbChoice = S("使用本地数据库");
}

TEST_F(RefundWindowTest, ReverseRefusedWhenTheStoreForbidsIt) {
    // The ban takes effect at the click, not at the command: the window still opens and a bill can
    // be chosen, then a single message replaces the confirmation question.
    Exec("update setall set fjz='不可反结账'");
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        ClickRow(dm->refundBills, BillRow("202612120002"), [w] { w->billGridClicked(); });
        w->reverseCheckoutClicked();
        return 0;
    });
    script.Answer(IDOK);
    ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反账单"));
    EXPECT_EQ(script.Texts().mid(1), QStringList({S("该店被设置为不可使用反结账功能。如需要开通，请在设置中心内设置。")}));
    EXPECT_EQ(Count("select count(*) from yy"), 2);
}

TEST_F(RefundWindowTest, BillQuerySearchAndReprint) {
    // Set to something other than 1 so that the single reprinted copy further down cannot be
    // mistaken for the checkout setting.
    Session().ReceiptCopies = 3;
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tzdcx *>(d);
        EXPECT_EQ(w->billNumberEdit->text(), "202612120002") << "this till's latest bill";
        EXPECT_EQ(dm->billQueryBills->RecordCount(), 2);
        w->servingNumberEdit->setText("12");
        // Two digits are refused with a message; the same number written as 012 is accepted and
        // matches only the first bill.
        w->servingSearchClicked();
        w->servingNumberEdit->setText("012");
        w->servingSearchClicked();
        EXPECT_EQ(dm->billQueryBills->RecordCount(), 1);
        ClickRow(dm->billQueryBills, 1, [w] { w->billGridClicked(); });
        EXPECT_EQ(dm->billQueryLines->RecordCount(), 2);
        // Clicking a bill also copies its number into the reprint box.
        EXPECT_EQ(w->billNumberEdit->text(), "202612120001");
        Save(w, "bill-query.png");
        // Well formed with 12 digits but belonging to no bill, so it gets past the format check
        // and fails at the lookup, before anything is printed.
        w->billNumberEdit->setText("202612129999");
        w->reprintClicked();
        EXPECT_TRUE(PrinterBytes().isEmpty());
        w->billNumberEdit->setText("202612120001");
        w->reprintClicked();
        return 0;
    });
    script.Answer(IDOK);
    script.Answer(IDOK);
    EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kBillQuery, S("补打单")));
    EXPECT_EQ(script.Texts().mid(1), QStringList({S("送餐编号必须3位数字组成，请重新输入"), S("没有找到该单号，请重新输入")}));
    // The receipt is GBK encoded, so the text looked for has to be encoded the same way before
    // counting.
    const QByteArray bytes = PrinterBytes();
    EXPECT_EQ(bytes.count(gbk::Encode(S("单号：202612120001"))), 1) << "one copy, whatever checkout prints";
    EXPECT_FALSE(zdcx->isVisible());
}

// Every header of both grids of the bill query reads whole, with a bill and
// its lines (cooking notes, sale kind) in them.
TEST_F(RefundWindowTest, BillQueryGridsShowEveryHeaderWhole) {
    // Fills the notes and sale kind on both lines, so the widths are measured with content in
    // those columns.
    Exec("update cp set sm='少辣不要葱',xsfs='打包' where dh='202612120002'");
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tzdcx *>(d);
        ClickRow(dm->billQueryBills, BillQueryRow(w, "202612120002"), [w] { w->billGridClicked(); });
        EXPECT_EQ(dm->billQueryLines->RecordCount(), 2);
        // Lets pending layout and resize events run first; otherwise the section sizes could be
        // read before they are final.
        QApplication::processEvents();
        for (QTableView *grid : {w->billGrid, w->lineGrid}) {
            QHeaderView *h = grid->horizontalHeader();
            for (int c = 0; c < h->count(); ++c) {
                const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
                // The size hint is the width a header needs to show its text. Together with the
                // viewport check below, columns may neither cut a title nor push the grid into
                // scrolling.
                EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << grid->objectName().toStdString() << " " << title.toStdString();
            }
            EXPECT_LE(h->length(), grid->viewport()->width()) << grid->objectName().toStdString() << ": no sideways scrolling";
        }
        Save(w, "bill-query-lines.png");
        return 0;
    });
    EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kBillQuery, S("补打单")));
}

// The table field finds a bill by the table's name as the list shows it
// ("2号台"), or by its number alone; typed key by key and Enter.
TEST_F(RefundWindowTest, BillQueryFindsATableByItsNameAsShown) {
    // The four names differ in ways that matter: a plain 2, a 12 that contains a 2, an 02 with a
    // leading zero, and a name where the 2 is a floor.
    SoldBill("202612120003", {{"th", S("2号台")}, {"zdje", 20.0}, {"ssje", 20.0}});
    SoldBill("202612120004", {{"th", S("12号台")}, {"zdje", 30.0}, {"ssje", 30.0}});
    SoldBill("202612120005", {{"th", S("02")}, {"zdje", 40.0}, {"ssje", 40.0}});
    SoldBill("202612120006", {{"th", S("2楼5号")}, {"zdje", 50.0}, {"ssje", 50.0}});
    struct Case {
        const char *typed;
        // List the numbers in ascending order, since the result is sorted before it is compared.
        QStringList found;
    };
    // Typing 2 finds both 2号台 and 02, as the leading zero does not count, but neither 12号台 nor
    // 2楼5号. Part of a name is no match either, so 5号 finds nothing.
    const Case cases[] = {
        {"2号台", {"202612120003"}},
        {"2", {"202612120003", "202612120005"}},
        {"12号台", {"202612120004"}},
        {"12", {"202612120004"}},
        {"5号", {}},
    };
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tzdcx *>(d);
        w->show();
        // Keyboard focus needs an active window, and the typing below goes through real key
        // events.
        QApplication::setActiveWindow(w);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            w->tableEdit->clear();
            w->tableEdit->setFocus();
            for (QChar k : S(c.typed)) {  // as an input method delivers them, one key each
                // toLatin1() cannot carry Chinese characters, so those are sent as a key event
                // with an unknown key and the character as its text.
                if (k.unicode() < 128) QTest::keyClick(w->tableEdit, k.toLatin1());
                else QTest::sendKeyEvent(QTest::Click, w->tableEdit, Qt::Key_unknown, QString(k), Qt::NoModifier);
            }
            // Checked before Enter, so that a lost keystroke is not mistaken for a failed search.
            EXPECT_EQ(w->tableEdit->text(), S(c.typed));
            QTest::keyClick(w->tableEdit, Qt::Key_Return);
            TADOQuery *ds = dm->billQueryBills;
            QStringList found;
            for (int i = 0; i < ds->RecordCount(); ++i) found << ds->Value(i, QStringLiteral("dh")).toString().trimmed();
            found.sort();
            EXPECT_EQ(found, c.found);
        }
        w->hide();
        return 0;
    });
    EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kBillQuery, S("账单查询")));
    // No box at all, not even for 5号: a table search without a result just leaves the list empty.
    EXPECT_EQ(script.Texts().mid(1), QStringList());
}

// A tap on the refund quantity box selects the quantity: the digit typed next
// replaces it.
TEST_F(RefundWindowTest, TappingTheQuantityBoxSelectsIt) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        w->show();
        QApplication::setActiveWindow(w);
        ClickRow(dm->refundBills, BillRow("202612120001"), [w] { w->billGridClicked(); });
        ClickRow(dm->refundBillLines, 1, [w] { w->lineGridClicked(); });
        EXPECT_EQ(w->refundQuantityEdit->text(), "2");
        // Clicks near the right edge, beyond the digit, where an ordinary click would only place
        // the cursor after the 2. Without the selection, typing 1 would then give 21.
        QTest::mouseClick(w->refundQuantityEdit, Qt::LeftButton, Qt::NoModifier, QPoint(w->refundQuantityEdit->width() - 8, 20));
        EXPECT_TRUE(w->refundQuantityEdit->hasFocus());
        QTest::keyClicks(w->refundQuantityEdit, QStringLiteral("1"));
        EXPECT_EQ(w->refundQuantityEdit->text(), "1");
        w->hide();
        return 0;
    });
    EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kRefund, S("退单")));
}

// 30 paid in cash from 50 (change 20), then the tea refunded whole: the
// reprint shows the bill as it stands now, and its figures add up.
TEST_F(RefundWindowTest, ReprintAfterAPartialRefundAddsUp) {
    const QString dh = QStringLiteral("202612120003");
    // The figures agree with each other: lines of 2 x 10 + 1 x 10 = 30, and 50 received less 20
    // change = 30.
    SoldBill(dh, {{"zdje", 30.0}, {"ssje", 30.0}, {"sdje", 50.0}, {"zsje", 20.0}, {"zfs1", S("现金")}, {"zfm1", 30.0},
                  {"zsl", 3.0}, {"zfs", 3}, {"jzsj", QDateTime(QDate(2026, 12, 12), QTime(13, 0, 0))}});
    SoldLine(dh, "01", "100005", 2, 10, {{"mc", S("叉烧包")}, {"mcr", S("叉烧包")}});
    SoldLine(dh, "02", "100006", 1, 10, {{"mc", S("冻柠茶")}, {"mcr", S("冻柠茶")}});
    Run run;
    run.dh = dh;
    run.lines = {{"02", 1}};
    run.r1 = "10";
    ASSERT_TRUE(Refund(run).ok) << lastCheckMessage.toStdString();

    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tzdcx *>(d);
        w->billNumberEdit->setText(dh);
        w->reprintClicked();
        return 0;
    });
    EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kBillQuery, S("重打账单")));
    const QByteArray bytes = PrinterBytes();
    // Stops here if the receipt is not there exactly once, since the content checks below would
    // say little.
    ASSERT_EQ(bytes.count(gbk::Encode(S("单号：202612120003"))), 1);
    EXPECT_TRUE(bytes.contains(gbk::Encode(S("叉烧包"))));
    EXPECT_FALSE(bytes.contains(gbk::Encode(S("冻柠茶")))) << "a line refunded whole is no longer on the bill";
    // paid 20 + refunded 10 + change 20 = received 50
    EXPECT_TRUE(bytes.contains(gbk::Encode(S("已付：现金20元"))));
    EXPECT_TRUE(bytes.contains(gbk::Encode(S("实收：50.00"))));
    EXPECT_TRUE(bytes.contains(gbk::Encode(S("找零：20.00"))));
    EXPECT_TRUE(bytes.contains(gbk::Encode(S("已退单：10.00元"))));
}

// Checks the range and input rules as plain functions, without opening a window.
TEST_F(RefundWindowTest, BillQueryRanges) {
    struct Case {
        const char *range, *business, *today, *start;
    };
    const Case cases[] = {
        {"当天账单", "20270110", "2027-01-10", "20270110"},
        {"8天账单", "20270110", "2027-01-10", "20270102"},
        {"8天账单", "20270109", "2027-01-10", "20270102"},  // counted from the calendar, not the business day
    };
    // Eight days back from 10 January is 2 January. In the last case, counting from the business
    // day 9 January would give 1 January instead.
    for (const Case &c : cases)
        EXPECT_EQ(billquery::RangeStart(S(c.range), c.business, QDate::fromString(c.today, Qt::ISODate)), c.start);
    EXPECT_EQ(billquery::ServingProblem(""), S("请输入送餐编号查询"));
    // A lone blank counts as nothing entered.
    EXPECT_EQ(billquery::TableProblem(" "), S("请输入台号查询"));
    EXPECT_EQ(billquery::ReprintProblem(""), S("请输入单号"));
    // Ten digits: an incomplete number gets a different message from an empty one.
    EXPECT_EQ(billquery::ReprintProblem("2026121200"), S("单号必须为12位数字"));
    // With no bill to find for that till and day, the result is an empty number.
    EXPECT_EQ(billquery::LatestBill("POS9", "20261212"), "");
}
