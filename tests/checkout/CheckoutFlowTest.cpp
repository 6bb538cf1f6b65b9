// A sale driven through the checkout window from the checkout command to a
// settled bill, and what the confirmation does around the settlement.
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "checkout/CheckoutFixture.h"
#include "data/TillSession.h"
#include "checkout/CheckoutWindow.h"
#include "dining/TableNumberDialog.h"
#include "dining/TakeawayDelivery.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include "shared/IniFile.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "order/OrderApi.h"
#include "platform/printing/EscPos.h"
#include "printing/Printouts.h"
#include "order/OrderFigures.h"
#include "platform/PoleDisplay.h"
#include "sync/DataUp.h"
#include "support/ModalScript.h"
#include "support/PtyPort.h"

namespace {
void Click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
Tjz *Window(QDialog *d) {
    Tjz *w = qobject_cast<Tjz *>(d);
    if (!w) throw std::runtime_error("not the checkout window: " + std::string(d->metaObject()->className()) + " " + modal::TextOf(d).toStdString());
    return w;
}
}  // namespace

class CheckoutFlowTest : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        Product(QStringLiteral("800001"), QStringLiteral("牛肉饭"), 18.5);
        Product(QStringLiteral("800002"), QStringLiteral("可口可乐"), 5);
        Line(QStringLiteral("01"), QStringLiteral("800001"), QStringLiteral("牛肉饭"), 18.5);
        Line(QStringLiteral("02"), QStringLiteral("800002"), QStringLiteral("可口可乐"), 5);
        Line(QStringLiteral("03"), QStringLiteral("800002"), QStringLiteral("可口可乐"), 5);
    }
};

TEST_F(CheckoutFlowTest, CashSaleTypedOnTheKeypadBecomesABillWithReceiptAndDrawer) {
    QString seenDue, seenChange, seenEdit;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        seenDue = w->dueAmount->text();
        Click(w->bjz[5]);   // "5" replaces the amount filled in by the window
        Click(w->bjz[10]);  // "0" is appended
        seenEdit = w->singleAmountEdit->text();
        seenChange = w->changeAmount->text();
        Click(w->bjz[18]);  // "确认"
        return 0;
    });
    EXPECT_TRUE(RunCheckoutCommand(QStringLiteral("结账")));

    EXPECT_EQ(seenDue, "28.5");
    EXPECT_EQ(seenEdit, "50");
    EXPECT_EQ(seenChange, "21.5");
    // Only the checkout window ran: no box on the way.
    ASSERT_EQ(script.Shown().size(), 1);

    const QString dh = QStringLiteral("202612120001");
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_EQ(BillCol(dh, "zdje").toDouble(), 28.5);
    EXPECT_EQ(BillCol(dh, "ssje").toDouble(), 28.5);
    EXPECT_EQ(BillCol(dh, "zffs"), "单一支付");
    EXPECT_EQ(BillCol(dh, "zfs1"), "现金");
    EXPECT_EQ(BillCol(dh, "zfm1").toDouble(), 28.5);  // cash less the change
    EXPECT_EQ(BillCol(dh, "zfs2"), "");
    EXPECT_EQ(BillCol(dh, "zfm2").toDouble(), 0);
    EXPECT_EQ(BillCol(dh, "sdje").toDouble(), 50);
    EXPECT_EQ(BillCol(dh, "zsje").toDouble(), 21.5);
    EXPECT_EQ(BillCol(dh, "zfxs"), "现金:28.5元");
    EXPECT_EQ(BillCol(dh, "zsl").toDouble(), 3);
    EXPECT_EQ(BillCol(dh, "zfs"), "3");
    EXPECT_EQ(BillCol(dh, "scbh"), "001");
    EXPECT_EQ(BillCol(dh, "xq"), "星期六");
    EXPECT_EQ(BillCol(dh, "rqsj"), "20261212120000");
    EXPECT_EQ(BillCol(dh, "xsfs"), "堂食");
    EXPECT_EQ(BillCol(dh, "wmfk"), "未付款");
    EXPECT_EQ(BillCol(dh, "spmc"), "牛肉饭;可口可乐");
    EXPECT_EQ(BillCol(dh, "zdzt"), "完成");
    EXPECT_EQ(BillCol(dh, "rs"), "0");
    EXPECT_EQ(BillCol(dh, "skr"), "管理员");
    EXPECT_EQ(BillCol(dh, "yxmj"), "0");
    // The two equal lines were merged before the window opened; every line is settled.
    EXPECT_EQ(OpenLineCount(), 0);
    EXPECT_EQ(Count("select count(*) from cp where dh=:dh and qr='已落单'", {{"dh", dh}}), 2);
    EXPECT_EQ(Scalar("select sl from cp where dh=:dh and mc='可口可乐'", {{"dh", dh}}).toDouble(), 2);

    // The last-bill line of the ordering screen, and the emptied order.
    EXPECT_EQ(qt->lastBillMethods->text(), "上单收款：现金:28.5元");
    EXPECT_EQ(qt->lastBillDue->text(), "28.5");
    EXPECT_EQ(qt->lastBillReceived->text(), "50");
    EXPECT_EQ(qt->lastBillChange->text(), "21.5");
    EXPECT_EQ(qt->lastBillNumber->text(), dh);
    EXPECT_EQ(qt->orderTotal->text(), "0");
    EXPECT_TRUE(qt->lastBill->isVisibleTo(qt));

    // The receipt of the bill, then the drawer kick, on the receipt printer.
    const printing::PrintDoc receipt = prn->BuildReceipt(dh);
    const QStringList texts = receipt.Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("    001")));
    EXPECT_TRUE(texts.contains(QStringLiteral("单号：") + dh));
    EXPECT_TRUE(texts.contains(QStringLiteral("已付：现金28.5元")));
    EXPECT_EQ(PrinterBytes(), escpos::Render(receipt) + escpos::PrinterDrawerKick());
}

// Products added as the cashier adds them, then paid on the keypad.
class AddedThenPaidTest : public CheckoutTest {};

TEST_F(AddedThenPaidTest, ProductsAddedOnTheOrderingScreenAreSettledIntoOneBill) {
    Option("xdsldj", QStringLiteral("不叠加"));
    const QVariantMap plain{{"ggfs", QStringLiteral("常规规格")}, {"bm", QStringLiteral("饭食")}, {"tm", QString()},
                            {"gg", QString()}, {"mrzk", 100}, {"gq", 0}, {"jxc", 1}, {"kms", 0}, {"kc", 50.0}};
    Product(QStringLiteral("700001"), QStringLiteral("叉烧饭"), 18.5, plain);
    Product(QStringLiteral("700002"), QStringLiteral("奶茶"), 12, plain);
    qt->cpsx->clear();
    AddCpItem(QStringLiteral("叉烧饭"));
    AddCpItem(QStringLiteral("奶茶"));
    AddCpItem(QStringLiteral("叉烧饭"));
    ASSERT_EQ(OpenLineCount(), 3);
    EXPECT_EQ(qt->orderTotal->text(), "49");

    QString due, change;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        due = w->dueAmount->text();
        Click(w->bjz[5]);
        Click(w->bjz[10]);  // 50
        change = w->changeAmount->text();
        Click(w->bjz[18]);
        return 0;
    });
    EXPECT_TRUE(RunCheckoutCommand(QStringLiteral("结账")));
    EXPECT_EQ(due, "49");
    EXPECT_EQ(change, "1");

    const QString dh = QStringLiteral("202612120001");
    EXPECT_EQ(BillCol(dh, "ssje").toDouble(), 49);
    EXPECT_EQ(BillCol(dh, "sdje").toDouble(), 50);
    EXPECT_EQ(BillCol(dh, "zsje").toDouble(), 1);
    EXPECT_EQ(BillCol(dh, "zfxs"), "现金:49元");
    EXPECT_EQ(BillCol(dh, "spmc"), "叉烧饭;奶茶");
    // The two equal lines were merged; both lines carry the bill.
    EXPECT_EQ(Count("select count(*) from cp where dh=:dh and qr='已落单'", {{"dh", dh}}), 2);
    EXPECT_EQ(Scalar("select sl from cp where dh=:dh and mc='叉烧饭'", {{"dh", dh}}).toDouble(), 2);
    EXPECT_EQ(OpenLineCount(), 0);
    EXPECT_EQ(Scalar("select kc from zcp where bh='700001'").toDouble(), 48);
    EXPECT_EQ(Scalar("select kc from zcp where bh='700002'").toDouble(), 49);
    EXPECT_EQ(qt->lastBillMethods->text(), "上单收款：现金:49元");
    EXPECT_EQ(qt->lastBillChange->text(), "1");
    EXPECT_EQ(qt->lastBillNumber->text(), dh);

    const printing::PrintDoc receipt = prn->BuildReceipt(dh);
    EXPECT_TRUE(receipt.Texts().contains(QStringLiteral("已付：现金49元")));
    EXPECT_EQ(PrinterBytes(), escpos::Render(receipt) + escpos::PrinterDrawerKick());
}

TEST_F(CheckoutFlowTest, PoleDisplayShowsTheAmountReceivedThenTheChange) {
    PtyPort pty(7);
    ASSERT_TRUE(pty.Ok());
    Session().DisplayPort = QStringLiteral("7");
    OpenPoleDisplay();
    pty.Drain();
    QByteArray whileTyping;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        pty.Drain();        // what the opening sent
        Click(w->bjz[5]);   // "5"
        Click(w->bjz[10]);  // "50"
        whileTyping = pty.Drain();
        Click(w->bjz[18]);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    const QByteArray afterSale = pty.Drain();
    ClosePoleDisplay();
    Session().DisplayPort = QStringLiteral("无顾显屏");

    EXPECT_TRUE(whileTyping.endsWith(pole::ShowAmountBytes(QStringLiteral("5")) + pole::LampBytes('3') +
                                     pole::ShowAmountBytes(QStringLiteral("50")) + pole::LampBytes('3')))
        << whileTyping.toHex().constData();
    // The change with its lamp, then the empty order clears the display.
    EXPECT_EQ(afterSale, pole::ShowAmountBytes(QStringLiteral("21.5")) + pole::LampBytes('4') + pole::ClearBytes())
        << afterSale.toHex().constData();
}

TEST_F(CheckoutFlowTest, TwoMethodsOnTheWindowSettleAsACombinedPayment) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        // 微信 joins 现金: the clicked method takes the whole amount on its slot.
        for (int i = 1; i <= 9; ++i)
            if (w->zf[i]->text() == QStringLiteral("微信")) Click(w->zf[i]);
        EXPECT_TRUE(w->singleMethodPanel->isHidden());
        EXPECT_EQ(w->firstMethodCaption->text(), "现金");
        EXPECT_EQ(w->secondMethodCaption->text(), "微信");
        EXPECT_EQ(w->firstAmountEdit->text(), "0");
        EXPECT_EQ(w->secondAmountEdit->text(), "28.5");
        // 20 on the cash slot leaves the rest on 微信.
        w->keypadTargetName->setText(QStringLiteral("firstAmountEdit"));
        Click(w->bjz[14]);
        EXPECT_EQ(w->secondAmountEdit->text(), "8.5");
        EXPECT_EQ(w->changeAmount->text(), "0");
        Click(w->bjz[18]);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    const QString dh = QStringLiteral("202612120001");
    EXPECT_EQ(BillCol(dh, "zffs"), "组合支付");
    EXPECT_EQ(BillCol(dh, "zfs1"), "现金");
    EXPECT_EQ(BillCol(dh, "zfm1").toDouble(), 20);
    EXPECT_EQ(BillCol(dh, "zfs2"), "微信");
    EXPECT_EQ(BillCol(dh, "zfm2").toDouble(), 8.5);
    EXPECT_EQ(BillCol(dh, "sdje").toDouble(), 28.5);
    EXPECT_EQ(BillCol(dh, "zfxs"), "现金:20元;微信:8.5元");
    EXPECT_EQ(qt->lastBillReceived->text(), "28.5");
}

TEST_F(CheckoutFlowTest, KeypadFilterAndMethodChoices) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        // Nine methods of eight rows: one page, page buttons hidden.
        EXPECT_TRUE(w->previousMethodsButton->isHidden());
        EXPECT_TRUE(w->zf[9]->isHidden());
        EXPECT_TRUE(w->roundingButton->isVisibleTo(w));  // 28.5 holds a point
        Click(w->bjz[1]);                              // replaces the amount filled in by the window
        Click(w->bjz[2]);
        Click(w->bjz[12]);
        Click(w->bjz[3]);
        Click(w->bjz[4]);
        Click(w->bjz[5]);                              // a third decimal: refused
        Click(w->bjz[12]);                             // a second point: refused
        EXPECT_EQ(w->singleAmountEdit->text(), "12.34");
        EXPECT_EQ(w->changeAmount->text(), "");            // below the due: no change shown
        Click(w->bjz[13]);
        EXPECT_EQ(w->singleAmountEdit->text(), "12.3");
        Click(w->bjz[11]);
        EXPECT_EQ(w->singleAmountEdit->text(), "12.300");
        for (int i = 0; i < 6; ++i) Click(w->bjz[13]);
        Click(w->bjz[12]);                             // "." at the start: refused
        EXPECT_EQ(w->singleAmountEdit->text(), "");
        Click(w->bjz[10]);
        Click(w->bjz[10]);                             // no second leading zero
        EXPECT_EQ(w->singleAmountEdit->text(), "0");
        Click(w->bjz[5]);                              // a digit on "0" takes its place
        EXPECT_EQ(w->singleAmountEdit->text(), "5");
        // The only chosen method does nothing; a third method drops the one with the higher id.
        auto method = [&](const QString &name) {
            for (int i = 1; i <= 9; ++i)
                if (w->zf[i]->text() == name) Click(w->zf[i]);
        };
        method(QStringLiteral("现金"));
        EXPECT_EQ(w->PayMethod1, "现金");
        EXPECT_TRUE(w->PayMethod2.isEmpty());
        method(QStringLiteral("微信"));
        method(QStringLiteral("银联卡"));
        EXPECT_EQ(w->PayMethod1, "现金");
        EXPECT_EQ(w->PayMethod2, "银联卡");
        method(QStringLiteral("现金"));  // one of two clicked again: it goes
        EXPECT_TRUE(w->PayMethod1.isEmpty());
        EXPECT_EQ(w->singleMethodCaption->text(), "银联卡");
        EXPECT_EQ(w->singleAmountEdit->text(), "28.5");
        Click(w->closeIcon);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(OpenLineCount(), 2);  // merged, not settled
}

TEST_F(CheckoutFlowTest, RefusedAmountKeepsWindowAndOrderOpen) {
    bool stillOpen = false;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        for (int i = 1; i <= 9; ++i)
            if (w->zf[i]->text() == QStringLiteral("银联卡")) Click(w->zf[i]);
        for (int i = 1; i <= 9; ++i)  // cash leaves: bank card alone
            if (w->zf[i]->text() == QStringLiteral("现金")) Click(w->zf[i]);
        EXPECT_EQ(w->singleMethodCaption->text(), "银联卡");
        Click(w->bjz[15]);  // 50 by bank card for 28.5
        Click(w->bjz[18]);
        stillOpen = w->isVisible();
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[1].text, "没有收到现金，所以不能有找零的金额！");
    EXPECT_EQ(script.Shown()[1].caption, "信息");
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(OpenLineCount(), 2);
}

TEST_F(CheckoutFlowTest, RoundingButtonUsesTheStoreRule) {
    Exec("update cp set dj=23.47,dj3=23.47,jg=23.47,jg2=23.47 where sx='01'");
    Exec("update zcp set jg=23.47 where bh='800001'");
    Exec("delete from cp where sx<>'01'");
    struct Case {
        const char *rule, *precision, *due, *message;
    } cases[] = {
        {"不抹零", "元", "23.47", "您在系统设置里面设置了不抹零！"},
        {"四舍五入", "分", "23.47", "您在系统设置里面设置了精确到分，即是不抹零！"},
        {"四舍五入", "角", "23.5", nullptr},
        {"零头舍去", "元", "23", nullptr},
    };
    for (const Case &c : cases) {
        Option("mlgz", QString::fromUtf8(c.rule));
        Option("mljq", QString::fromUtf8(c.precision));
        QString due, change;
        ModalScript script;
        script.Then([&](QDialog *d) {
            Tjz *w = Window(d);
            EXPECT_TRUE(w->roundingButton->isVisible()) << w->dueAmount->text().toStdString();
            w->roundingButton->click();
            due = w->dueAmount->text();
            change = w->changeAmount->text();
            w->reject();
            return 0;
        });
        RunCheckoutCommand(QStringLiteral("结账"));
        EXPECT_EQ(due, QString::fromUtf8(c.due)) << c.rule << c.precision;
        if (c.message) {
            ASSERT_EQ(script.Texts().size(), 2) << c.rule << c.precision << " due " << due.toStdString();
            EXPECT_EQ(script.Texts()[1], QString::fromUtf8(c.message));
        } else {
            // The amount received stays; the change follows the rounded due.
            EXPECT_EQ(change, QString::fromUtf8(c.due) == QStringLiteral("23") ? "0.47" : "");
        }
    }
}

TEST_F(CheckoutFlowTest, FullReductionLowersTheDueAndIsStored) {
    Exec("delete from yxsz");
    Exec("insert into yxsz (id,mj,mje,mjje) values ('01',1,20,5)");
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        EXPECT_EQ(w->ReductionAmount, 5);
        EXPECT_EQ(w->dueAmount->text(), "23.5");
        Click(w->bjz[18]);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    const QString dh = QStringLiteral("202612120001");
    EXPECT_EQ(BillCol(dh, "ssje").toDouble(), 23.5);
    EXPECT_EQ(BillCol(dh, "mle").toDouble(), 5);
    EXPECT_EQ(BillCol(dh, "yxmj"), "1");
    EXPECT_EQ(BillCol(dh, "yxmjje").toDouble(), 5);
}

TEST_F(CheckoutFlowTest, WithoutTheRightNothingIsMergedOrOpened) {
    Exec("insert into kcuser (bh,username,password,ygjb,ssyjz) values ('0009','李四','1','收银员',0)");
    Session().UserNo = QStringLiteral("0009");
    ModalScript script;
    EXPECT_FALSE(RunCheckoutCommand(QStringLiteral("结账")));
    ASSERT_EQ(script.Shown().size(), 1);
    EXPECT_EQ(script.Shown()[0].text, "抱歉！您没有结账操作的权限。");
    EXPECT_EQ(OpenLineCount(), 3);  // not merged
}

TEST_F(CheckoutFlowTest, EmptyOrderOpensNothing) {
    Exec("delete from cp");
    ModalScript script;
    EXPECT_TRUE(RunCheckoutCommand(QStringLiteral("结账")));
    EXPECT_TRUE(script.Shown().isEmpty());
}

TEST_F(CheckoutFlowTest, SoldOutBoxComesAfterTheBillIsWritten) {
    Session().SyncMode = 1;  // the bill is queued with the sale
    Option("kcts", 1);
    Exec("update zcp set jxc=1,kms=1,kc=2 where bh='800002'");
    int billsWhenShown = -1;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(Window(d)->bjz[18]);
        return 0;
    });
    script.Then([&](QDialog *) {
        // A second connection sees the bill, its stock and its queue rows: committed together before the box.
        TADOConnection *other = SecondConnection();
        TADOQuery q(other);
        q.SetSQL(QStringLiteral("select (select count(*) from yy)*100+(select count(*) from dataupload)*10+"
                                "(select kc from zcp where bh='800002')"));
        q.Open();
        billsWhenShown = TField(q.Value(0, 0)).AsInteger();
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[1].text, "沽清提示：<可口可乐>已经沽清，请翻牌停止销售。");
    EXPECT_EQ(billsWhenShown, 130);  // one bill, three queue rows, no cola left
    EXPECT_EQ(Scalar("select kc from zcp where bh='800002'").toDouble(), 0);
}

// The stock of the goods and the bill's change-queue rows are written with the
// bill: a failure in either takes the bill back, and the order stays open.
TEST_F(CheckoutFlowTest, StockAndQueueStandOrFallWithTheBill) {
    Session().SyncMode = 1;  // the bill is queued with the sale
    Exec("update zcp set jxc=1,kms=0,kc=10 where bh in ('800001','800002')");
    Exec("create function refuse_write() returns trigger as $$ begin raise exception 'injected fault'; end $$ language plpgsql");
    const struct {
        const char *trigger, *reason;
    } faults[] = {
        {"create trigger refuse_write before update on zcp for each row when (old.bh='800002') execute function refuse_write()",
         "injected fault"},
        {"create trigger refuse_write before insert on dataupload for each row when (new.tablename='cpzfsm') "
         "execute function refuse_write()",
         "上传队列yy,cp,cpzfsm"},
    };
    for (const auto &f : faults) {
        const char *fault = f.trigger;
        Exec(fault);
        ModalScript script;
        script.Then([&](QDialog *d) {
            Click(Window(d)->bjz[18]);
            d->reject();
            return 0;
        });
        RunCheckoutCommand(QStringLiteral("结账"));
        ASSERT_EQ(script.Shown().size(), 2) << fault;
        EXPECT_TRUE(script.Shown()[1].text.startsWith(QStringLiteral("发生错误！请重新操作...\r\n错误原因:"))) << fault;
        EXPECT_TRUE(script.Shown()[1].text.contains(QString::fromUtf8(f.reason))) << fault;
        EXPECT_EQ(Count("select count(*) from yy"), 0) << fault;
        EXPECT_EQ(Count("select count(*) from yydhjs"), 0) << fault;
        EXPECT_EQ(OpenLineCount(), 2) << fault;
        EXPECT_EQ(Count("select count(*) from dataupload"), 0) << fault;
        EXPECT_EQ(Scalar("select sum(kc) from zcp where bh in ('800001','800002')").toDouble(), 20) << fault;
        EXPECT_TRUE(PrinterBytes().isEmpty()) << fault;  // no receipt, no drawer for a sale that did not stand
        Exec("drop trigger refuse_write on " + QString::fromLatin1(fault).section(' ', 6, 6));
    }

    // Without a fault all three stand together.
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(Window(d)->bjz[18]);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800001'").toDouble(), 9);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800002'").toDouble(), 8);
    EXPECT_EQ(Scalar("select string_agg(trim(tablename),',' order by id) from dataupload where bh='202612120001'"), "yy,cp,cpzfsm");
}

// Two Enter presses in the amount box, a second click on 确认 while the first
// confirmation shows a box, and one after the window closed: one bill, one
// receipt, one drawer kick.
TEST_F(CheckoutFlowTest, ASecondConfirmationSettlesNothing) {
    Session().SyncMode = 1;  // the bill is queued with the sale
    Option("kcts", 1);
    Exec("update zcp set jxc=1,kms=1,kc=2 where bh='800002'");  // the sale sells out the cola: a box during the confirmation
    Tjz *window = nullptr;
    ModalScript script;
    script.Then([&](QDialog *d) {
        window = Window(d);
        QTest::keyClick(window->singleAmountEdit, Qt::Key_Return);
        QTest::keyClick(window->singleAmountEdit, Qt::Key_Return);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        return 0;
    });
    script.Then([&](QDialog *) {  // the sold-out box of the first confirmation
        window->bjz[18]->click();
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    ASSERT_NE(window, nullptr);
    window->bjz[18]->click();  // after the window closed
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    EXPECT_EQ(script.Texts().size(), 2) << script.Texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_EQ(Scalar("select sum(zfm1) from yy").toDouble(), 28.5);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800002'").toDouble(), 0);
    EXPECT_EQ(Count("select count(*) from dataupload"), 3);
    const QByteArray receipt = escpos::Render(prn->BuildReceipt(QStringLiteral("202612120001")));
    EXPECT_EQ(PrinterBytes(), receipt + escpos::PrinterDrawerKick());
}

TEST_F(CheckoutFlowTest, StockShortageStopsBeforeTheSettlement) {
    Exec("update zcp set jxc=1,kms=1,kc=1 where bh='800002'");
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(Window(d)->bjz[18]);
        d->reject();
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(script.Shown()[1].text, "可口可乐的现在库存只有1份;不够销售2份\r\n请修改后重新结账。");
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800002'").toDouble(), 1);
}

TEST_F(CheckoutFlowTest, PrinterFailureStillOpensDrawerAndDeductsStock) {
    Exec("update zcp set jxc=1,kms=0,kc=10 where bh='800002'");
    Session().ReceiptPrinter = QStringLiteral("/nonexistent/dir/lp9");  // a device that cannot be opened
    qputenv("QUILLA_PRINTER_DIR", "");
    SetIni(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QStringLiteral("USB"));
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(Window(d)->bjz[18]);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    qputenv("QUILLA_PRINTER_DIR", printerDir.path().toUtf8());
    EXPECT_EQ(Count("select count(*) from yy"), 1);
    EXPECT_EQ(Scalar("select kc from zcp where bh='800002'").toDouble(), 8);
    ASSERT_EQ(script.Shown().size(), 2);
    const QString report = script.Shown()[1].text;
    EXPECT_TRUE(report.startsWith(QStringLiteral("单号202612120001已经结账，但以下操作没有完成：\r\n小票："))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("钱箱："))) << report.toStdString();
}

// A till whose receipt printer was never set up, on a computer without any
// printer: the sale stands, and the box after it says what is wrong and
// where to set it, for the receipt, the drawer and the kitchen ticket, in
// place of the system's error.
TEST_F(CheckoutFlowTest, WithoutAPrinterTheBoxSaysWhatIsWrongAndWhereToSetIt) {
    Session().ReceiptPrinter.clear();
    Session().ReceiptPort.clear();
    Session().ShopMode = QStringLiteral("餐饮模式");
    SetIni(QStringLiteral("szqt"), QStringLiteral("xpjdk"), QString());
    qputenv("QUILLA_PRINTER_DIR", "");
    const auto realDests = printing::CupsDestinationsSource();
    printing::CupsDestinationsSource() = [] { return printing::CupsDestinations{}; };
    auto restore = qScopeGuard([&] {
        printing::CupsDestinationsSource() = realDests;
        qputenv("QUILLA_PRINTER_DIR", printerDir.path().toUtf8());
    });
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(Window(d)->bjz[18]);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    EXPECT_EQ(Count("select count(*) from yy"), 1) << "the sale stands";
    EXPECT_EQ(Count("select count(*) from cp where qr='未落单'"), 0);
    ASSERT_EQ(script.Shown().size(), 2);
    EXPECT_EQ(
        script.Shown()[1].text,
        QStringLiteral("单号202612120001已经结账，但以下操作没有完成：\r\n"
                       "小票：这台收银机还没有设置小票打印机。接好打印机后，请在 设置中心 › 设备设置 › "
                       "收银桌面周边设备设置 选择小票打印机。\r\n"
                       "钱箱：钱箱由小票打印机打开，这台收银机还没有设置小票打印机。没有钱箱的，请在 设置中心 › "
                       "设备设置 › 收银桌面周边设备设置 把“有无钱箱”设为“无钱箱”。\r\n"
                       // these products have no category, so no "不打印" either
                       "厨房单：这台电脑上没有安装打印机，出品单没有打印。出品打印机在 后台打印设置 里按分类选择，"
                       "不要出品单的分类选“不打印”。"));
    // the supermarket sets its printer in its own console
    Session().ShopMode = QStringLiteral("超市模式");
    EXPECT_EQ(printwords::ReceiptPrinterPlace(), QStringLiteral("超市后台 › 系统参数 › 打印设置"));
}

TEST_F(CheckoutFlowTest, TakeawayDeliverySettlesAtOnceWithItsFields) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        Click(Window(d)->bgn[1]);  // "外卖送餐"
        return 0;
    });
    script.Then([&](QDialog *d) {  // the takeaway form: a new customer
        auto *w = qobject_cast<Twmxx *>(d);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        w->phoneEdit->setText(QStringLiteral("13900002222"));
        w->nameEdit->setText(QStringLiteral("陈"));
        w->formOfAddressChoice->setCurrentText(QStringLiteral("小姐"));
        w->addressEdit->setText(QStringLiteral("滨江路8号"));
        w->usualNoteEdit->setText(QStringLiteral("微辣"));
        w->orderNoteEdit->setText(QStringLiteral("请不要按门铃"));
        Click(w->savePrintButton);
        return 0;
    });
    script.Answer(IDYES);  // prepaid question: "上门收款"
    script.Answer(0);  // the takeaway notice after the receipt
    RunCheckoutCommand(QStringLiteral("结账"));
    const QString dh = QStringLiteral("202612120001");
    EXPECT_EQ(BillCol(dh, "xsfs"), "外卖");
    EXPECT_EQ(BillCol(dh, "wmdz"), "滨江路8号");
    EXPECT_EQ(BillCol(dh, "wmdh"), "13900002222");
    EXPECT_EQ(BillCol(dh, "wmlxr"), "陈小姐");
    EXPECT_EQ(Scalar("select dz from dhxx where dh='13900002222'"), "滨江路8号");
    const QStringList texts = script.Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("外卖打印两张结账单，一张交送餐员送餐，另一张收银员留底；\r\n外卖员完成送餐回来对账。")));
    // The foot of the receipt carries the delivery details; the fields are cleared afterwards.
    SaleInfo sale;
    sale.saleKind = QStringLiteral("外卖");
    sale.prepaidState = QStringLiteral("上门收款");
    sale.usualNote = QStringLiteral("微辣");
    sale.orderNote = QStringLiteral("请不要按门铃");
    const printing::PrintDoc receipt = prn->BuildReceipt(dh, sale);
    EXPECT_TRUE(receipt.Texts().contains(QStringLiteral("上门收款28.5元！")));
    EXPECT_TRUE(receipt.Texts().contains(QStringLiteral("备注：请不要按门铃")));
    EXPECT_EQ(PrinterBytes(), escpos::Render(receipt) + escpos::PrinterDrawerKick());
    EXPECT_TRUE(wmxx->Address.isEmpty());
    EXPECT_TRUE(wmxx->PrepaidState.isEmpty());
    // The bill keeps them, so a reprint (which knows nothing of the takeaway
    // window) prints the same foot.
    EXPECT_EQ(BillCol(dh, "wmyfk"), "上门收款");
    EXPECT_EQ(BillCol(dh, "wmyq"), "微辣");
    EXPECT_EQ(BillCol(dh, "wmbz"), "请不要按门铃");
    EXPECT_EQ(prn->BuildReceipt(dh, SaleInfo()).Texts(), receipt.Texts());
}

TEST_F(CheckoutFlowTest, PlateNumberAskedOnOpeningGoesOnTheBill) {
    Option("thms", QStringLiteral("台/牌号模式"));
    Option("thmss", QStringLiteral("2"));
    QString label;
    ModalScript script;
    script.Then([&](QDialog *d) {  // the number dialog opens first, from the checkout's opening
        auto *t = qobject_cast<Tths *>(d);
        EXPECT_NE(t, nullptr);
        if (!t) return 0;
        Click(t->BNum[1]);
        Click(t->BNum[2]);
        return 0;
    });
    script.Then([&](QDialog *d) {
        label = Window(d)->tableNumberLabel->text();
        Click(Window(d)->bjz[18]);
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    EXPECT_EQ(label, "台/牌号：12");
    EXPECT_EQ(BillCol("202612120001", "th"), "12");
    EXPECT_EQ(Session().CurrentTable, "");
    EXPECT_TRUE(prn->BuildReceipt("202612120001").Texts().contains(QStringLiteral("台/牌号：12")));
}

TEST_F(CheckoutFlowTest, PerComputerSwitchesAndTheChangeQueue) {
    struct Case {
        bool noReceipt, noDrawer;
        unsigned syncMode;
        bool receipt, drawer;
        int queued;  // DataUpload rows of the bill
    } cases[] = {
        // every mode queues the bill once, with the bill; offline, no remote check queues it again
        {false, false, 0, true, true, 3},
        {true, false, 1, false, true, 3},
        {false, true, 2, true, false, 3},
        {true, true, 3, false, false, 3},
    };
    int n = 0;
    for (const Case &c : cases) {
        ++n;
        if (n > 1) {
            Line(QStringLiteral("01"), QStringLiteral("800001"), QStringLiteral("牛肉饭"), 18.5, {{"id", QStringLiteral("again%1").arg(n)}});
        }
        Session().SyncMode = c.syncMode;
        QFile::remove(printerDir.filePath(QStringLiteral("POS58")));
        ModalScript script;
        script.Then([&](QDialog *d) {
            Tjz *w = Window(d);
            if (w->noReceiptCheck->isChecked() != c.noReceipt) Click(w->noReceiptCheck);
            if (w->noDrawerCheck->isChecked() != c.noDrawer) Click(w->noDrawerCheck);
            Click(w->bjz[18]);
            return 0;
        });
        RunCheckoutCommand(QStringLiteral("结账"));
        const QString dh = QStringLiteral("2026121200%1").arg(n, 2, 10, QLatin1Char('0'));
        const QByteArray bytes = PrinterBytes();
        EXPECT_EQ(bytes.contains(escpos::Render(prn->BuildReceipt(dh))), c.receipt) << n;
        EXPECT_EQ(bytes.endsWith(escpos::PrinterDrawerKick()), c.drawer) << n;
        dataUp->WaitIdle();  // the check and the second queueing run on the sync thread
        EXPECT_EQ(Count("select count(*) from dataupload where bh=:dh", {{"dh", dh}}), c.queued) << n;
        TIniFile ini(programDir.filePath(QStringLiteral("set.ini")));
        EXPECT_EQ(ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false), c.noReceipt) << n;
        EXPECT_EQ(ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false), c.noDrawer) << n;
    }

    // With no drawer installed the drawer cannot be switched back on.
    SetIni(QStringLiteral("szqt"), QStringLiteral("qx"), QStringLiteral("无钱箱"));
    Line(QStringLiteral("01"), QStringLiteral("800001"), QStringLiteral("牛肉饭"), 18.5, {{"id", QStringLiteral("again9")}});
    bool stillChecked = false;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = Window(d);
        Click(w->noDrawerCheck);  // checked by the last case: unchecking is refused
        stillChecked = w->noDrawerCheck->isChecked();
        w->reject();
        return 0;
    });
    RunCheckoutCommand(QStringLiteral("结账"));
    EXPECT_TRUE(stillChecked);
    ASSERT_EQ(script.Texts().size(), 2);
    EXPECT_EQ(script.Texts()[1], "本机设置了无钱箱，若要开启钱箱，请先在设置中心-设备设置-收银桌面设备里面找到钱箱的相关设置，并设置为有钱箱，方可打开钱箱！");
}
