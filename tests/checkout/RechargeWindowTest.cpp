// The recharge window: a card handed over and looked up, the keypad, the
// methods and panels, the confirm with its question, the top-up receipt, a
// failing printer, gateway legs that are never charged twice, and a picture.
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "checkout/CheckoutFixture.h"
#include "checkout/MemberStore.h"
#include "checkout/RechargeWindow.h"
#include "checkout/BarcodePayment.h"
#include "data/DataModules.h"
#include "data/InsertRow.h"
#include "data/TillSession.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "support/FakeHttp.h"
#include "support/ModalScript.h"
#include "support/PaySteps.h"
#include "support/ScreenDir.h"
#include "support/Wait.h"
#include "sync/InternetGate.h"

namespace {
QString S(const char *u) { return QString::fromUtf8(u); }
// A click that opens a modal box returns only after that box has closed. Answers therefore have to
// be in the script before the click that needs them.
void Click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
const QString kWxPay = QStringLiteral("/app/weixin/example/micropay.php");
// A trade number fixed in advance, for answers and paid legs that do not come from a payment the
// window started itself.
const QString kTrade = QStringLiteral("90000120261212123005000");
}  // namespace

// The cases start from card 8001 with 50 on it and two bonus rules: 20 from 100 and 5 from 50. The
// expected balances build on these figures.
class RechargeWindowTest : public CheckoutTest {
protected:
    void SetUp() override {
        CheckoutTest::SetUp();
        qclock::SetNow(QDateTime(QDate(2026, 12, 12), QTime(12, 30, 5)));
        Session().MemberDbChoice = QStringLiteral("使用本地数据库");
        BindMemberDataSets(false, false);
        Session().UserName = S("李四");
        InsertInto(dm->conn, QStringLiteral("hyk"),
                   {{"kh", QStringLiteral("8001")}, {"zt", S("正常")}, {"name", S("张三")}, {"cw", S("先生")},
                    {"je", 50.0}, {"jf", 0.0}, {"hydj", S("黄金卡")}, {"ppid", Session().BrandId}});
        Insert(QStringLiteral("hykczgz"), {{"czje", 100}, {"zsje", 20}});
        Insert(QStringLiteral("hykczgz"), {{"czje", 50}, {"zsje", 5}});
    }
    void TearDown() override {
        // The gateway address belongs to a FakeHttp that lives only inside one case, so it must
        // not stay set for the next one.
        qunsetenv("QUILLA_PAY_HOST");
        CheckoutTest::TearDown();
    }
    // Finds a payment button by its label, as its place among zf[1] to zf[8] is not fixed here.
    // The result goes straight into Click, so the name must be one that a button shows.
    static QPushButton *Method(Tszhykcz *w, const char *name) {
        for (int i = 1; i <= 8; ++i)
            if (w->zf[i]->text() == S(name)) return w->zf[i];
        return nullptr;
    }
    // The cast makes the balance compare as "135" whatever number of decimals the column keeps.
    QString Balance() { return Scalar(QStringLiteral("select je::float from hyk where kh='8001'")); }
    PatientGateway patience;
};

TEST_F(RechargeWindowTest, CashRechargeWithBonusFromTheHandedOverCard) {
    ModalScript script;
    QStringList seen;
    // The handler runs while the recharge window is open and notes what it shows in seen. The
    // comparison comes after ShowRecharge has returned, so a wrong text does not stop the script
    // halfway.
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tszhykcz *>(d);
        if (!w) return 0;
        seen << w->cardNumber->text() << w->memberName->text() + w->addressForm->text() << w->balance->text();
        // a failed lookup keeps the card shown
        w->cardEdit->setText(QStringLiteral("9999"));
        Click(w->lookUpButton);
        seen << w->cardNumber->text();
        // The keypad types into the box with the focus, so the amount needs it back after the
        // lookup. In bjz the indexes 1 to 9 are the digits, 10 is "0", 11 is "00", 12 is "." and
        // 18 is 确认.
        w->singleAmountEdit->setFocus();  // a tap on the amount
        // keypad: "12.5" then "00"
        for (int k : {1, 2, 12, 5, 11}) Click(w->bjz[k]);
        seen << w->singleAmountEdit->text();
        // The "50" key replaces what was typed instead of adding to it: "12.500" becomes "50",
        // which earns 5 and credits 55.
        Click(w->bjz[13]);  // "50"
        seen << w->singleAmountEdit->text() + QLatin1Char('/') + w->bonusLabel->text() + QLatin1Char('/') + w->creditedLabel->text();
        // Two steps back empty the box again, then 8 and 0 make 80. That is still under the rule
        // for 100, so the bonus stays 5 and 85 is credited.
        Click(w->bjz[17]);  // "<" twice
        Click(w->bjz[17]);
        Click(w->bjz[8]);
        Click(w->bjz[10]);
        seen << w->bonusLabel->text() + QLatin1Char('/') + w->creditedLabel->text();
        Click(w->bjz[18]);
        return 0;
    });
    // The answers are used in the order in which the boxes come up: first the failed lookup, then
    // the confirmation.
    script.Answer(IDOK);   // "没有找到相关会员卡信息。"
    script.Answer(IDYES);  // the question
    ShowRecharge(QStringLiteral("8001"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("8001"), S("张三先生"), S("50元"), QStringLiteral("8001"),
                                 QStringLiteral("12.500"), QStringLiteral("50/5/55"), QStringLiteral("5/85")}));
    QStringList texts = script.Texts();
    texts.removeAll(QString());  // the windows themselves
    EXPECT_TRUE(texts.contains(S("没有找到相关会员卡信息。")));
    EXPECT_TRUE(texts.contains(S("确认为卡号：8001的会员卡充值（含赠送）85元吗？\r\n注意！请认真核对好会员卡号，充值操作不可逆！")));
    EXPECT_TRUE(texts.contains(S("成功为卡号为：8001的会员卡充值（含赠送）85元！"))) << texts.join('|').toStdString();
    EXPECT_EQ(Balance(), QStringLiteral("135"));
    // The leg holds the 80 handed over and the bonus stands apart in zsm, while the question, the
    // success message and the receipt name the full 85.
    EXPECT_EQ(Scalar(QStringLiteral("select zfs1||zfm1::float||'|'||zsm::float||'|'||czr from hykjl")), S("现金80|5|李四"));
    const QByteArray printed = PrinterBytes();
    EXPECT_TRUE(printed.contains(gbk::Encode(S("充值金额：85")))) << printed.size();
    EXPECT_TRUE(printed.contains(gbk::Encode(S("充值赠送金额:5元"))));
    EXPECT_FALSE(szhykcz->isVisible());
}

TEST_F(RechargeWindowTest, TheKeypadTypesIntoTheBoxThatHasTheFocusTheCardNumberIncluded) {
    // A second card with a different name and balance, so that the lookup by keypad visibly
    // changes what the window shows.
    InsertInto(dm->conn, QStringLiteral("hyk"),
               {{"kh", QStringLiteral("8002")}, {"zt", S("正常")}, {"name", S("王芳")}, {"cw", S("女士")},
                {"je", 30.0}, {"jf", 0.0}, {"hydj", S("黄金卡")}, {"ppid", Session().BrandId}});
    ModalScript script;
    QStringList seen;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tszhykcz *>(d);
        if (!w) return 0;
        // the handed card is shown and the focus is in the amount
        seen << w->cardNumber->text() << QString::number(w->focusWidget() == w->singleAmountEdit);
        // a tap on the card box: another card's number on the keypad, 确认 looks it up
        w->cardEdit->setFocus();
        // The digits 8, 0, 0, 2 land in the card box; the amount stays empty and the credited sum
        // stays 0.
        for (int k : {8, 10, 10, 2}) Click(w->bjz[k]);
        seen << w->cardEdit->text() << w->singleAmountEdit->text() << w->creditedLabel->text();
        // The step back turns "8002" into "800" and the next key completes it again.
        Click(w->bjz[17]);  // "<" and the right digit again
        Click(w->bjz[2]);
        Click(w->bjz[12]);  // "." takes no place in a card number
        Click(w->bjz[14]);  // nor does "100"
        seen << w->cardEdit->text();
        // With the focus in the card box 确认 looks the card up and books nothing. Afterwards the
        // box is empty and the window shows card 8002 with its 30元.
        Click(w->bjz[18]);
        seen << w->cardNumber->text() << w->balance->text() << w->cardEdit->text();
        // the amount has the focus again: the keypad types the money
        for (int k : {5, 10}) Click(w->bjz[k]);
        seen << w->singleAmountEdit->text() << w->creditedLabel->text();
        // The window is closed without a confirmation, so the 50 typed in is never booked and card
        // 8001 keeps its balance.
        w->close();
        return 0;
    });
    ShowRecharge(QStringLiteral("8001"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("8001"), QStringLiteral("1"), QStringLiteral("8002"), QString(),
                                 QStringLiteral("0"), QStringLiteral("8002"), QStringLiteral("8002"), S("30元"),
                                 QString(), QStringLiteral("50"), QStringLiteral("55")}));
    EXPECT_EQ(Balance(), QStringLiteral("50"));
}

TEST_F(RechargeWindowTest, RefusalsAndAFailingPrinterAfterTheCardIsCredited) {
    // A directory under the name of the output file makes opening it for writing fail, so the
    // error arises only when the receipt is printed.
    QDir(printerDir.path()).mkdir(QStringLiteral("POS58"));  // the printer's file cannot be written
    // Takes the right to give a bonus away from the users; recharges that earn no bonus must still
    // go through.
    Exec(QStringLiteral("update kcuser set hzs=0"));
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tszhykcz *>(d);
        if (!w) return 0;
        Click(w->bjz[18]);                                   // no card
        w->cardEdit->setText(QStringLiteral("8001"));
        Click(w->lookUpButton);
        Click(w->bjz[18]);                                   // no amount
        // This amount also earns a bonus the user may not give, yet only the message about the cap
        // appears: the cap is checked before the right.
        w->singleAmountEdit->setText(QStringLiteral("10000.01"));
        Click(w->bjz[18]);                                   // over the cap
        w->singleAmountEdit->setText(QStringLiteral("100"));
        Click(w->bjz[18]);                                   // a bonus without the bonus right
        // 40 is below the lowest rule of 50, so there is no bonus and the missing right does not
        // matter.
        w->singleAmountEdit->setText(QStringLiteral("40"));
        Click(w->bjz[18]);                                   // no bonus: asked, answered No
        Click(w->bjz[18]);                                   // asked again, Yes
        return 0;
    });
    // Five boxes for four refusals, because the missing right brings up the box of the rights
    // check and then the refusal of the recharge.
    for (int i = 0; i < 5; ++i) script.Answer(IDOK);
    script.Answer(IDNO);
    script.Answer(IDYES);
    ShowRecharge(QString());
    QStringList texts = script.Texts();
    texts.removeAll(QString());  // the windows themselves
    const QStringList expected{S("请输入会员卡号查找"), S("请输入充值金额"),
                               S("为保险起见，单次充值总金额不能超过一万，如果确实需要充值超过一万，请分开多次充值。"),
                               S("抱歉！您没有会员卡充值赠送操作的权限。"),  // the rights check's own box
                               S("本次充值可赠送，但您没有充值赠送的权限，所以不能充值。")};
    for (int i = 0; i < expected.size(); ++i) {
        ASSERT_GT(texts.size(), i);
        EXPECT_EQ(texts[i], expected[i]);
    }
    // Two confirmations but one booking: the No left the card at 50, and the Yes made it 90 with a
    // single movement row.
    EXPECT_EQ(Balance(), QStringLiteral("90"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from hykjl")), 1);
    EXPECT_TRUE(texts.contains(S("成功为卡号为：8001的会员卡充值（含赠送）40元！")));
    bool printerReported = false;
    // Only the start of the message is compared. The failed printout must not undo the recharge,
    // so this message comes in addition to the one about success.
    for (const QString &t : texts) printerReported |= t.startsWith(S("会员卡已充值成功，但充值小票没有打印出来！"));
    EXPECT_TRUE(printerReported) << texts.join('|').toStdString();
}

TEST_F(RechargeWindowTest, AThirdMethodReplacesTheLaterAndALoneMethodStays) {
    ModalScript script;
    QStringList seen;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tszhykcz *>(d);
        if (!w) return 0;
        // Notes both slots and the visible panel, 一 for one amount box and 两 for two. isHidden
        // tells whether the panel itself was hidden, whatever the state of the windows around it.
        auto state = [&] {
            seen << w->PayMethod1 + QLatin1Char('+') + w->PayMethod2 + (w->singleMethodPanel->isHidden() ? S("/两") : S("/一"));
        };
        Click(Method(w, "现金"));  // the only method stays
        state();
        Click(Method(w, "微信"));
        state();
        Click(Method(w, "支付宝"));  // 微信 stands later in the method table than 现金
        state();
        // Taking 现金 away leaves the first slot empty and 支付宝 in the second. The window still goes
        // back to the panel for one method, so the remaining method may sit in either slot.
        Click(Method(w, "现金"));
        state();
        return 0;
    });
    ShowRecharge(QString());
    EXPECT_EQ(seen, (QStringList{S("现金+/一"), S("现金+微信/两"), S("现金+支付宝/两"), S("+支付宝/一")}));
}

TEST_F(RechargeWindowTest, AWeChatLegIsPaidOnceAndKeptForTheRetry) {
    FakeHttp http;
    qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
    qputenv("QUILLA_ONLINE", "1");
    Session().PayUrls = GatewayPages();
    Session().PayId = QStringLiteral("M01");
    Option(QStringLiteral("wpaywx"), 1);
    http.SetPage(kWxPay, "QuillaPayGateway");
    // The queued replies are used in turn: the first answers the probe, the second the payment.
    // The amount is in fen, so 3000 is the 30元 of the leg.
    http.Queue(kWxPay, "QuillaPayGateway");
    http.Queue(kWxPay, WeChatReply(QStringLiteral("SUCCESS"), QStringLiteral("{out_trade_no}"), QStringLiteral("3000")));
    Exec(QStringLiteral("create function no_rows() returns trigger language plpgsql as $$ begin raise exception 'disk full'; end $$"));
    // The movement row is refused, so the booking fails at a point where the gateway already has
    // the money.
    Exec(QStringLiteral("create trigger no_hykjl before insert on hykjl for each row execute function no_rows()"));
    ModalScript script;
    int paysAfterFirst = -1;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tszhykcz *>(d);
        if (!w) return 0;
        Click(Method(w, "微信"));  // 现金 + 微信
        w->firstAmountEdit->setText(QStringLiteral("20"));
        w->secondAmountEdit->setText(QStringLiteral("30"));
        Click(w->bjz[18]);  // paid, the booking fails
        paysAfterFirst = http.Count(kWxPay);
        Exec(QStringLiteral("drop trigger no_hykjl on hykjl"));
        // The retry has the same method and amount as the leg already paid, 微信 with 30, so that
        // leg can be used instead of a new payment.
        w->firstAmountEdit->setText(QStringLiteral("20"));
        w->secondAmountEdit->setText(QStringLiteral("30"));
        Click(w->bjz[18]);  // the paid leg is used again
        return 0;
    });
    // The retry needs only the question answered. No second pay code is scripted, as the paid leg
    // must not ask for one.
    script.Answer(IDYES);
    script.Then(ScanPayCode(QStringLiteral("134567890123456789")));
    script.Answer(IDOK);   // paid
    script.Answer(IDOK);   // the booking's error
    script.Answer(IDYES);  // the question again
    ShowRecharge(QStringLiteral("8001"));
    EXPECT_EQ(paysAfterFirst, 2);      // probe and pay
    EXPECT_EQ(http.Count(kWxPay), 2);  // nothing charged on the retry
    // 50 + 20 + 30 paid + 5 bonus = 105. The bonus goes by both legs together, since neither
    // reaches 50 alone.
    EXPECT_EQ(Balance(), QStringLiteral("105"));
    EXPECT_EQ(Scalar(QStringLiteral("select zfs1||zfm1::float||'+'||zfs2||zfm2::float from hykjl")), S("现金20+微信30"));
    // The payment list keeps a single row for this trade number, although the booking was tried
    // twice.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from paylist where paydh=:p"), {{"p", wpay->TradeNo}}), QStringLiteral("1"));
}

// A recharge by WeChat adds stored value only for a verified payment: a
// forged answer adds nothing; a lost answer is queried and adds it once.
TEST_F(RechargeWindowTest, GatewayLegAddsValueOnlyWhenVerified) {
    const QString kWxQuery = QStringLiteral("/app/weixin/example/orderquery.php");
    // For each case, balance is what the card must hold afterwards and pays counts the requests to
    // the payment page, the probe included. payReply is left unused when the answer is lost.
    struct Case { const char *name; bool lost; QByteArray payReply; const char *balance; int pays; };
    const Case cases[] = {
        {"forged amount", false, WeChatReply(QStringLiteral("SUCCESS"), QStringLiteral("{out_trade_no}"), QStringLiteral("1")), "50", 2},
        {"forged trade number", false, WeChatReply(QStringLiteral("SUCCESS"), kTrade, QStringLiteral("3000")), "50", 2},
        {"lost answer", true, QByteArray(), "105", 2},
    };
    for (const Case &c : cases) {
        // The cases share one card, so balance and movements are reset first; otherwise the 105 of
        // one case would carry over into the next.
        Exec(QStringLiteral("update hyk set je=50"));
        Exec(QStringLiteral("delete from hykjl"));
        // A new server for each case starts with no counts and no recorded bodies. Its address is
        // set again right after, because it may differ from the last one.
        FakeHttp http;
        qputenv("QUILLA_PAY_HOST", http.Base().toUtf8());
        qputenv("QUILLA_ONLINE", "1");
        Session().PayUrls = GatewayPages();
        Session().PayId = QStringLiteral("M01");
        Option(QStringLiteral("wpaywx"), 1);
        http.SetPage(kWxPay, "QuillaPayGateway");
        http.Queue(kWxPay, "QuillaPayGateway");
        // With the answer dropped, the query is the only source and confirms trade number and
        // amount, so the value is added. For a forged answer the query says NOTPAY, so nothing
        // confirms the payment and the card stays at 50.
        if (c.lost) {
            http.QueueDrop(kWxPay);
            http.SetPage(kWxQuery, WeChatReply(QStringLiteral("SUCCESS"), QStringLiteral("{out_trade_no}"), QStringLiteral("3000")));
        } else {
            http.Queue(kWxPay, c.payReply);
            http.SetPage(kWxQuery, WeChatReply(QStringLiteral("NOTPAY"), QStringLiteral("{out_trade_no}")));
        }
        ModalScript script;
        script.Then([&](QDialog *d) {
            auto *w = qobject_cast<Tszhykcz *>(d);
            if (!w) return 0;
            Click(Method(w, "微信"));  // 现金 20 + 微信 30
            w->firstAmountEdit->setText(QStringLiteral("20"));
            w->secondAmountEdit->setText(QStringLiteral("30"));
            Click(w->bjz[18]);
            return 0;
        });
        script.Answer(IDYES);
        script.Then(ScanPayCode(QStringLiteral("134567890123456789")));
        // Only an answer that arrives can fail to match; a dropped one brings up no such box, and
        // an extra answer here would go to the wrong window.
        if (!c.lost) script.Answer(IDOK);  // the mismatch
        script.Then([&](QDialog *d) {
            auto *q = qobject_cast<TWPayCd *>(d);
            if (!q) return 0;
            // Waits until the payment window has closed by itself or at least one query has been
            // answered and none is pending. Pressing the failed button earlier would end the
            // payment before the query could decide it.
            if (!WAIT_UNTIL(!q->isVisible() || (http.Count(kWxQuery) > 0 && !q->queryLoader->Pending()))) return 0;
            if (q->isVisible()) q->failedButton->click();
            return 0;
        });
        ShowRecharge(QStringLiteral("8001"));
        EXPECT_EQ(Balance(), QLatin1String(c.balance)) << c.name;
        // one payment asked: every body sent carries the one trade number
        ASSERT_GE(http.Bodies().size(), c.pays - 1) << c.name;
        // The loop would pass on an empty list, which is why the number of bodies is asserted
        // first; pays - 1 leaves out the probe.
        for (const QByteArray &b : http.Bodies())
            EXPECT_TRUE(b.contains("out_trade_no=" + wpay->TradeNo.toLatin1())) << c.name;
        // Only the lost answer that the query confirmed may end as 成功 in the payment list; a
        // forged one must not be recorded as paid.
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from paylist where paybs='成功'")), c.lost ? QStringLiteral("1") : QStringLiteral("0")) << c.name;
        Exec(QStringLiteral("delete from paylist"));
    }
}

TEST_F(RechargeWindowTest, ClosingWithAPaidUnbookedLegWarns) {
    Tszhykcz *w = szhykcz;
    // The leg is put in by hand, as if WeChat had been paid and the booking had then failed, so no
    // gateway is needed.
    w->PaidLegs.push_back({S("微信"), QStringLiteral("30"), kTrade});
    ModalScript script;
    w->show();
    w->close();
    // Must be an assertion that stops the case, because first() on an empty list is not allowed.
    ASSERT_FALSE(script.Texts().isEmpty());
    EXPECT_EQ(script.Texts().first(), Tszhykcz::PaidLegWarning({S("微信"), QStringLiteral("30"), kTrade}));
    // The list has to be empty after the warning: a leg left in it could be taken as payment for a
    // later recharge.
    EXPECT_TRUE(w->PaidLegs.isEmpty());
}

// Compares nothing: it saves an image of the window with two methods chosen for a person to look
// at. 确认 is not pressed, so nothing is booked.
TEST_F(RechargeWindowTest, Picture) {
    ModalScript script;
    script.Then([&](QDialog *d) {
        auto *w = qobject_cast<Tszhykcz *>(d);
        if (!w) return 0;
        Click(Method(w, "微信"));
        w->firstAmountEdit->setText(QStringLiteral("100"));
        w->secondAmountEdit->setText(QStringLiteral("88.5"));
        w->grab().save(QDir(ScreenDir()).filePath(QStringLiteral("recharge-two-methods.png")));
        return 0;
    });
    ShowRecharge(QStringLiteral("8001"));
}
