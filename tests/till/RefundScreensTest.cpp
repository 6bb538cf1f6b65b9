// The ordering screen after a refund or a reverse checkout in the refund
// window: the stock on the product tiles and the last-bill panel follow the
// operation at once, not the next checkout.
#include <QLabel>

#include "OrderingScreenFixture.h"
#include "checkout/RefundStore.h"
#include "checkout/RefundWindow.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "order/OrderCommands.h"
#include "platform/Modal.h"
#include "support/ModalScript.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

class RefundScreens : public OrderingScreenTest {
protected:
    void SetUp() override {
        OrderingScreenTest::SetUp();
        ConnectRefundCommands();
        Session().UserNo = QStringLiteral("0000");  // the administrator of a new database
        savedPrint = refund::ReturnBillPrint();
        refund::ReturnBillPrint() = [](const QString &, int, const QString &) { return QString(); };
        AddCategory(QStringLiteral("01"), S("小食"));
        // 5 left after the bill below sold 2
        AddProduct(QStringLiteral("000001"), QStringLiteral("000001"), S("鸡翅"), S("小食"), 12,
                   {{QStringLiteral("jxc"), 1}, {QStringLiteral("kc"), 5}});
        InsertInto(dm->conn, QStringLiteral("yy"),
                   {{"dh", kBill}, {"rqs", "20261212"}, {"jzsj", QDateTime(QDate(2026, 12, 12), QTime(11, 0, 0))},
                    {"pcname", "POS1"}, {"zdje", 24.0}, {"ssje", 24.0}, {"sdje", 24.0}, {"zsje", 0.0}, {"zfs1", S("现金")},
                    {"zfm1", 24.0}, {"zfs2", QString()}, {"zfm2", 0.0}, {"skr", S("管理员")}, {"qjbs", 0}, {"jsbs", 0},
                    {"hyk", QString()}, {"zdjf", 0.0}, {"xjtk", 0.0}, {"yxmj", 0}, {"tcce", 0.0}, {"zsl", 2.0},
                    {"zfs", 2}, {"scbh", "001"}, {"xsfs", S("堂食")}});
        AddLine(QStringLiteral("01"), S("鸡翅"), 2, 24,
                {{QStringLiteral("id"), kBill + QStringLiteral("01")}, {QStringLiteral("qr"), S("已落单")},
                 {QStringLiteral("dh"), kBill}, {QStringLiteral("bh"), QStringLiteral("000001")}, {QStringLiteral("dj"), 12.0},
                 {QStringLiteral("dj2"), 12.0}, {QStringLiteral("fs"), 2}, {QStringLiteral("tcsel"), 0},
                 {QStringLiteral("tcsl"), 2.0}, {QStringLiteral("zdjf"), 0.0}});
        qt->LoadCategoryButtons(0);
        qt->LoadProductPage(0);
        // the panel shows the bill as its checkout left it
        qt->lastBillNumber->setText(kBill);
        qt->lastBillDue->setText(QStringLiteral("24"));
        qt->lastBill->show();
    }
    void TearDown() override {
        qt->lastBill->hide();
        refund::ReturnBillPrint() = savedPrint;
        DbTest::TearDown();
    }
    QString Tile() const { return qt->lcpjg[1]->text(); }
    // Clicks the bill in the refund window's list.
    static void ChooseBill(Ttc *w) {
        dm->refundBills->SetRecNo(1);
        w->billGridClicked();
    }
    // Refunds the bill's first line through the refund window: `quantity`
    // of it (its whole quantity when empty) for `amount`, the stock put back.
    // The texts the boxes showed.
    static QStringList RefundFirstLine(const QString &quantity, const QString &amount) {
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = qobject_cast<Ttc *>(d);
            ChooseBill(w);
            dm->refundBillLines->SetRecNo(1);
            w->lineGridClicked();
            if (!quantity.isEmpty()) {
                w->refundQuantityEdit->setText(quantity);
                w->refundQuantityExit();
            }
            w->singleRefundEdit->setText(amount);
            w->confirmRefundClicked();
            return 0;
        });
        script.Answer(IDYES);  // "可以继续销售"
        script.Answer(IDOK);   // done
        EXPECT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kRefund, S("退单")));
        return script.Texts();
    }
    const QString kBill = QStringLiteral("202612120001");
    refund::ReturnBillPrinter savedPrint;
};

TEST_F(RefundScreens, RefundShowsTheStockAtOnce) {
    ASSERT_EQ(Tile(), S("12元 (5份)"));
    const QStringList texts = RefundFirstLine(QStringLiteral("1"), QStringLiteral("12"));
    ASSERT_TRUE(texts.contains(S("退单成功！"))) << texts.join('|').toStdString();
    EXPECT_EQ(Tile(), S("12元 (6份)"));
    EXPECT_FALSE(qt->lastBill->isHidden()) << "the bill still stands";
    // the panel reads the bill as the refund left it, not as it was sold
    EXPECT_EQ(qt->lastBillMethods->text(), S("上单收款：现金:12元"));
    EXPECT_EQ(qt->lastBillDue->text(), QStringLiteral("12"));
    EXPECT_EQ(qt->lastBillReceived->text(), QStringLiteral("12"));
    EXPECT_EQ(qt->lastBillChange->text(), QStringLiteral("0"));
}

// A panel that names another bill is left as it is.
TEST_F(RefundScreens, RefundOfAnotherBillLeavesThePanel) {
    qt->lastBillNumber->setText(QStringLiteral("202612120009"));
    qt->lastBillMethods->setText(S("上单收款：微信:9元"));
    const QStringList texts = RefundFirstLine(QString(), QStringLiteral("24"));
    ASSERT_TRUE(texts.contains(S("退单成功！"))) << texts.join('|').toStdString();
    EXPECT_EQ(qt->lastBillMethods->text(), S("上单收款：微信:9元"));
    EXPECT_EQ(qt->lastBillDue->text(), QStringLiteral("24"));
}

TEST_F(RefundScreens, ReverseCheckoutForgetsTheDeletedBill) {
    ModalScript script;
    script.Then([](QDialog *d) {
        auto *w = qobject_cast<Ttc *>(d);
        ChooseBill(w);
        w->reverseCheckoutClicked();
        return 0;
    });
    script.Answer(IDYES);
    script.Answer(IDOK);
    ASSERT_TRUE(ordercmd::RunConnectedCommand(ordercmd::kReverse, S("反结账")));
    ASSERT_TRUE(script.Texts().contains(S("反结账成功！"))) << script.Texts().join('|').toStdString();
    EXPECT_EQ(Tile(), S("12元 (7份)"));
    EXPECT_TRUE(qt->lastBill->isHidden());
    EXPECT_EQ(qt->lastBillNumber->text(), QString());
    EXPECT_EQ(qt->lastBillDue->text(), QString());
}

}  // namespace
