// Sales checked out from the supermarket screen and from the ordering screen,
// through the screens and the checkout window: the amount due and the bill
// are the open order's figures, to the fen, whichever screen shows the order,
// and equal lines are folded only where that keeps every amount.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "checkout/CheckoutFixture.h"
#include "checkout/CheckoutWindow.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/TillSession.h"
#include "order/OrderApi.h"
#include "order/OrderFigures.h"
#include "platform/ado/LinkGone.h"
#include "printing/Printouts.h"
#include "shared/NumFmt.h"
#include "support/LogCapture.h"
#include "support/ModalScript.h"
#include "till/SupermarketScreen.h"
#include "till/OrderingScreen.h"
#include "ui/WindowRegistry.h"

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

Tjz *CheckoutWindow(QDialog *d) {
    Tjz *w = qobject_cast<Tjz *>(d);
    if (!w) throw std::runtime_error("not the checkout window: " + modal::TextOf(d).toStdString());
    return w;
}

class ScreenCheckout : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        Session().UserName = S("管理员");
        Session().MemberDbChoice = S("使用本地数据库");
        const QVariantMap plain{{"bm", S("全部")}, {"gg", QString()}, {"mrzk", 100}, {"gq", 0}, {"jxc", 0}, {"kms", 0}};
        auto product = [&](const char *bh, const char *mc, double jg, const char *tm, const QVariantMap &more = {}) {
            QVariantMap extra = plain;
            extra["tm"] = QString::fromUtf8(tm);
            for (auto it = more.begin(); it != more.end(); ++it) extra[it.key()] = it.value();
            Product(QString::fromUtf8(bh), S(mc), jg, extra);
        };
        product("900001", "纯牛奶", 58, "6900000000001");
        product("900002", "东北大米", 72, "6900000000002");
        product("900003", "薯片", 15.5, "6900000000003");
        product("900004", "酸奶", 12, "6900000000004", {{"jgv", 10.0}});
        product("900005", "坚果", 9.99, "6900000000005");
    }
    void TearDown() override {
        if (cs) {
            cs->ClockTimer->stop();
            cs->hide();
        }
        Session().ShopMode = S("餐饮模式");
        Session().MemberCardNo.clear();
        CheckoutTest::TearDown();
    }

    // The supermarket screen up, its code box focused, as the mode switch leaves it.
    void ShowSupermarket() {
        Session().ShopMode = S("超市模式");
        if (!cs) EnsureWindow(S("Tcs"));
        ConnectSupermarketScreen();
        if (cs->isVisible()) cs->FormShow();
        else cs->show();
        cs->activateWindow();
        QApplication::setActiveWindow(cs);
        QApplication::processEvents();
        cs->codeBox->setFocus();
        QApplication::processEvents();
    }
    // A barcode scanned into the code box (Enter ends it; Enter alone checks out).
    void Scan(const QString &code) {
        QTest::keyClicks(cs->codeBox, code);
        QTest::keyClick(cs->codeBox, Qt::Key_Return);
    }
    // A card of level 黄金卡 attached to the order.
    void AttachCard() {
        InsertInto(dm->conn, QStringLiteral("hyk"),
                   {{"kh", "K1"}, {"name", S("张三")}, {"cw", S("先生")}, {"zt", S("正常")}, {"je", 0.0}, {"jf", 0.0},
                    {"jffa", 0}, {"hydj", S("黄金卡")}, {"ppid", Session().BrandId}, {"drqs", "20301231"}});
        Session().MemberCardNo = QStringLiteral("K1");
    }
    QString LastBill() { return Scalar("select dh from yy order by dh desc limit 1"); }
};

// Scanned on the supermarket screen and paid with Enter: the checkout shows
// the screen's total and the bill books it, although the ordering screen's
// total label was never written.
TEST_F(ScreenCheckout, SupermarketSaleIsBookedAtTheTotalItsScreenShows) {
    qt->orderTotal->setText(QStringLiteral("0"));
    ShowSupermarket();
    Scan(QStringLiteral("6900000000001"));
    Scan(QStringLiteral("6900000000001"));
    Scan(QStringLiteral("6900000000002"));
    ASSERT_EQ(cs->orderTotal->text(), QStringLiteral("188.00"));

    QString due, change;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = CheckoutWindow(d);
        due = w->dueAmount->text();
        QTest::mouseClick(w->bjz[17], Qt::LeftButton);  // "200"
        change = w->changeAmount->text();
        QTest::mouseClick(w->bjz[18], Qt::LeftButton);  // "确认"
        return 0;
    });
    QTest::keyClick(cs->codeBox, Qt::Key_Return);  // Enter on the empty code box: "结账"
    EXPECT_EQ(due, "188");
    EXPECT_EQ(change, "12");

    const QString dh = LastBill();
    ASSERT_EQ(dh, "202612120001");
    EXPECT_DOUBLE_EQ(BillCol(dh, "zdje").toDouble(), 188);
    EXPECT_DOUBLE_EQ(BillCol(dh, "ssje").toDouble(), 188);
    EXPECT_DOUBLE_EQ(BillCol(dh, "zfm1").toDouble(), 188);
    EXPECT_DOUBLE_EQ(BillCol(dh, "sdje").toDouble(), 200);
    EXPECT_DOUBLE_EQ(BillCol(dh, "zsje").toDouble(), 12);
    EXPECT_DOUBLE_EQ(BillCol(dh, "mle").toDouble(), 0);
    EXPECT_EQ(BillCol(dh, "zfxs"), S("现金:188元"));
    // the last-bill line of the supermarket screen
    EXPECT_EQ(cs->lastBillDue->text(), "188");
    EXPECT_EQ(cs->lastBillChange->text(), "12");
    EXPECT_EQ(cs->lastBillNumber->text(), dh);
    EXPECT_EQ(cs->orderTotal->text().toDouble(), 0);
    EXPECT_TRUE(prn->BuildReceipt(dh).Texts().join(QLatin1Char('\n')).contains(S("188.00元")));
}

// The order changed under an open checkout window (another till, a command
// that did not reprice the window): the confirmation refuses to settle,
// names both amounts and logs them; nothing is written.
TEST_F(ScreenCheckout, ADueThatDiffersFromTheOrderIsNotSettled) {
    ShowSupermarket();
    Scan(QStringLiteral("6900000000003"));
    Scan(QStringLiteral("6900000000002"));
    QStringList boxes;
    bool stillOpen = false;
    LogCapture log;
    ModalScript script;
    script.Then([&](QDialog *d) {
        Tjz *w = CheckoutWindow(d);
        Exec("update cp set dj=70,dj3=70,zkxgdj='已改单价',zkcz='修改单价' where mc='东北大米'");
        QTest::mouseClick(w->bjz[17], Qt::LeftButton);
        QTest::mouseClick(w->bjz[18], Qt::LeftButton);
        stillOpen = w->isVisible();
        return 0;
    });
    QTest::keyClick(cs->codeBox, Qt::Key_Return);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(script.Texts().contains(S("结账金额与订单金额不一致（结账窗口：87.5元，订单：85.5元），不能结账！\r\n"
                                          "请关闭结账窗口后重新结账。")))
        << script.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(log.Text().contains(QStringLiteral("amount due shown 87.5 differs from the open order's figures 85.5")))
        << log.Text().toStdString();
    EXPECT_EQ(Count("select count(*) from yy"), 0);
    EXPECT_EQ(OpenLineCount(), 2);
}

// Baskets as a cashier builds them: the due of the checkout and the bill are
// what the ordering screen and the supermarket screen showed, to the fen.
// Lines of one product at two prices stay two lines.
TEST_F(ScreenCheckout, EveryBasketIsBilledAtWhatTheScreenShowed) {
    const QVariantMap hand{{"zkxgdj", S("已改单价")}, {"zkcz", S("修改单价")}};
    const QVariantMap member{{"hyj", S("会员价")}};
    auto with = [](QVariantMap m, const QVariantMap &more) {
        for (auto it = more.begin(); it != more.end(); ++it) m[it.key()] = it.value();
        return m;
    };
    struct LineSpec {
        const char *sx, *bh, *mc;
        double dj;
        QVariantMap extra;
    };
    struct Basket {
        const char *name;
        QVector<LineSpec> lines;
        bool card;
        double total;     // what the screens show
        int linesBilled;  // lines on the bill after the equal ones are folded
    };
    const Basket baskets[] = {
        {"one product at its price and repriced by hand",
         {{"01", "900003", "薯片", 15.5, {}}, {"02", "900003", "薯片", 10, with(hand, {{"dj3", 15.5}})}},
         false, 25.5, 2},
        {"the cheaper line first",
         {{"01", "900003", "薯片", 10, with(hand, {{"dj3", 15.5}})}, {"02", "900003", "薯片", 15.5, {}}},
         false, 25.5, 2},
        {"equal lines fold into one",
         {{"01", "900003", "薯片", 15.5, {}}, {"02", "900003", "薯片", 15.5, {}}, {"03", "900003", "薯片", 15.5, {}}},
         false, 46.5, 1},
        {"member prices and a hand price under a card",
         {{"01", "900004", "酸奶", 10, with(member, {{"dj3", 12.0}})},
          {"02", "900004", "酸奶", 10, with(member, {{"dj3", 12.0}})},
          {"03", "900004", "酸奶", 9, with(with(member, hand), {{"dj3", 12.0}})}},
         true, 29, 2},
        {"cashier discounts on lines of one product",
         {{"01", "900005", "坚果", 9.99, {{"zk", "8.5"}, {"zkcz", S("收银折扣")}}},
          {"02", "900005", "坚果", 9.99, {{"zk", "8.5"}, {"zkcz", S("收银折扣")}}},
          {"03", "900005", "坚果", 9.99, {}}},
         false, 26.97, 2},
    };
    for (const bool supermarket : {false, true}) {
        for (const Basket &b : baskets) {
            SCOPED_TRACE(std::string(b.name) + (supermarket ? " (supermarket)" : " (ordering screen)"));
            Exec("delete from cp");
            Exec("delete from yy");
            Exec("delete from hyk");
            Session().MemberCardNo.clear();
            if (b.card) AttachCard();
            for (const LineSpec &l : b.lines) {
                QVariantMap extra = l.extra;
                if (!extra.contains("dj3")) extra["dj3"] = l.dj;
                Line(QString::fromLatin1(l.sx), QString::fromLatin1(l.bh), S(l.mc), l.dj, extra);
            }
            QString shown;
            if (supermarket) {
                ShowSupermarket();
                RefreshOrderSummary(TotalFormat::TwoDecimals);
                shown = cs->orderTotal->text();
            } else {
                Session().ShopMode = S("餐饮模式");
                if (cs) cs->hide();
                RefreshOrderSummary();
                shown = qt->orderTotal->text();
            }
            EXPECT_EQ(fen::Of(shown.toDouble()), fen::Of(b.total)) << shown.toStdString();

            QString due;
            ModalScript script;
            script.Then([&](QDialog *d) {
                Tjz *w = CheckoutWindow(d);
                due = w->dueAmount->text();
                QTest::mouseClick(w->bjz[18], Qt::LeftButton);  // the due, as filled in
                return 0;
            });
            if (supermarket) QTest::keyClick(cs->codeBox, Qt::Key_Return);
            else RunCheckoutCommand(S("结账"));

            const QString dh = LastBill();
            ASSERT_FALSE(dh.isEmpty()) << script.Texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(fen::Of(due.toDouble()), fen::Of(b.total)) << due.toStdString();
            EXPECT_EQ(fen::Of(BillCol(dh, "ssje").toDouble()), fen::Of(b.total));
            EXPECT_EQ(fen::Of(BillCol(dh, "zdje").toDouble()), fen::Of(b.total));
            EXPECT_EQ(fen::Of(Scalar("select sum(jg+coalesce(js,0)+coalesce(dbjs,0)) from cp where dh=:dh", {{"dh", dh}}).toDouble()),
                      fen::Of(b.total));
            EXPECT_EQ(Count("select count(*) from cp where dh=:dh", {{"dh", dh}}), b.linesBilled);
        }
    }
}

// The till's own session ended by the server inside a bill's transaction
// (its administrator, a restart): on both screens the box says so in plain
// words, in the usual frame, and the same; the server's words go to the log.
// Nothing of the bill is written, the order stays, and the next statement
// opens the session again.
TEST_F(ScreenCheckout, ASessionEndedInsideTheBillIsToldPlainlyOnBothScreens) {
    SetReopensWhenGone(*dm->conn, true);  // as the program's start sets it
    Exec("create function end_my_session() returns trigger language plpgsql as "
         "$$ begin perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(5); return new; end $$");
    Exec("create trigger end_my_session before insert on yy for each row execute function end_my_session()");
    for (const bool supermarket : {false, true}) {
        SCOPED_TRACE(supermarket ? "the supermarket screen" : "the ordering screen");
        Exec("delete from cp");
        Line(QStringLiteral("01"), QStringLiteral("900003"), S("薯片"), 15.5, {{"dj3", 15.5}});
        if (supermarket) {
            ShowSupermarket();
            RefreshOrderSummary(TotalFormat::TwoDecimals);
        } else {
            RefreshOrderSummary();
        }
        LogCapture log;
        ModalScript script;
        script.Then([&](QDialog *d) {
            QTest::mouseClick(CheckoutWindow(d)->bjz[18], Qt::LeftButton);  // the due, as filled in
            return 0;
        });
        if (supermarket) QTest::keyClick(cs->codeBox, Qt::Key_Return);
        else RunCheckoutCommand(S("结账"));
        QStringList boxes;
        for (const modal::Shown &m : script.Shown())
            if (!m.text.isEmpty()) boxes << m.text;
        EXPECT_EQ(boxes, QStringList{S("发生错误！请重新操作...\r\n错误原因:与数据库的连接已断开，请重新操作。")});
        for (const QString &b : boxes)
            for (const char *raw : {"FATAL", "terminating", "server closed"}) EXPECT_FALSE(b.contains(QLatin1String(raw))) << raw;
        EXPECT_TRUE(log.Text().contains(QStringLiteral("terminating connection due to administrator command")))
            << log.Text().toStdString();
        EXPECT_EQ(Count("select count(*) from yy"), 0);
        EXPECT_EQ(OpenLineCount(), 1);
    }
    Exec("drop trigger end_my_session on yy");
}

}  // namespace
