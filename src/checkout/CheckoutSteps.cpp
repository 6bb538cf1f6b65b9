/*
 * Carries a checkout from the entered amounts to the stored and printed bill, working on one
 * snapshot of the sale instead of rereading the amount edits. The snapshot is filled by
 * ReadSale(), trimmed by CheckAmounts(), given its trade numbers by PayThroughGateway() and handed
 * to SettleOrder(), which also receives dh for the bill number that the later steps print and
 * report under. Gateway payments are remembered in the window's PaidLegs, so they outlast a failed
 * attempt and are reused by the next one. The service mode is read before settling, because
 * closing the window clears the session's order flow while the kitchen printing still depends on
 * it. Print results and exceptions caught by Step() gather in one failure list.
 */
#include "checkout/CheckoutSteps.h"

#include <algorithm>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include "access/Rights.h"
#include "checkout/MemberCommand.h"
#include "checkout/BarcodePayment.h"
#include "data/DataModules.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"
#include "dining/TakeawayDelivery.h"
#include "order/OpenOrder.h"
#include "order/OrderApi.h"
#include "order/OrderScreens.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "printing/SecondScreen.h"
#include "printing/Printouts.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "ui/TouchBoxes.h"
#include "ui/TimedBoxes.h"

namespace checkout {

Tprn *Printer() {
    // get() comes first because the object is made on first use; prn is only handed out after
    // that.
    prn.get();
    return prn;
}

QString SetIni() { return sys::ProgramFile(QStringLiteral("set.ini")); }

namespace {

// Amounts are compared as numbers, so "12.5" and "12.50" are the same leg, and text that is no
// number counts as 0. The trade number is left out of the comparison, because a new leg does not
// have one yet.
bool SameLeg(const Tjz::PaidLeg &a, const Tjz::PaidLeg &b) {
    return a.method == b.method && StrToFloatDef(a.amount.trimmed(), 0) == StrToFloatDef(b.amount.trimmed(), 0);
}

// A leg that received nothing is no leg: two methods of which one holds 0
// are a payment by the other alone (the bill, its movement row, its summary).
void DropEmptyLeg(SaleFacts &s) {
    if (s.single) return;
    const bool none1 = fen::Of(StrToFloatDef(s.amount1.trimmed(), 0)) == 0;
    const bool none2 = fen::Of(StrToFloatDef(s.amount2.trimmed(), 0)) == 0;
    if (!none1 && !none2) return;
    // With cash 0 and 微信 30, the second leg moves into the first place and the sale becomes a
    // single 微信 payment of 30. If both legs hold 0, the first method stays as the single one.
    if (none1 && !none2) {
        s.method1 = s.method2;
        s.amount1 = s.amount2;
    }
    s.single = true;
    s.method2.clear();
    s.amount2.clear();
}

}  // namespace

bool Confirmation::CheckRight() { return CheckUserRight(Session().UserNo, QStringLiteral("结账")); }

// m_syncing makes AmountChanged() return at once. Without it, writing "0" into one of the two
// split edits could refill the other one, and the amounts would change just before they are read.
void Confirmation::FillEmptyAmounts() {
    for (QLineEdit *e : {w.firstAmountEdit, w.secondAmountEdit, w.singleAmountEdit})
        if (e->text().isEmpty()) {
            w.m_syncing = true;
            e->setText(QStringLiteral("0"));
            w.m_syncing = false;
        }
}

// Must follow FillEmptyAmounts(), so that the snapshot holds "0" and no empty text. An edit
// changed after this point has no effect on the amounts being settled.
void Confirmation::ReadSale() { sale = w.CurrentSale(); }

bool Confirmation::DueAgreesWithOrder() { return w.DueAgreesWithOrder(StrToFloatDef(sale.orderTotal, 0)); }

// Gives the entered amounts, the shown change and the window's two chosen methods to the amount
// rules. An empty problem text means that the entry is accepted.
bool Confirmation::CheckAmounts() {
    confirm::PayEntry entry;
    entry.due = sale.due;
    entry.single = sale.single;
    entry.method1 = sale.method1;
    entry.amount1 = sale.amount1;
    entry.method2 = sale.method2;
    entry.amount2 = sale.amount2;
    entry.change = sale.change;
    entry.payMethod1 = w.PayMethod1;
    entry.payMethod2 = w.PayMethod2;
    const QString problem = confirm::AmountProblem(entry);
    if (!problem.isEmpty()) {
        InfoBox(problem, &w);
        return false;
    }
    // Only done after the check has passed, so that the rules see both legs as they were entered.
    // From here on the gateway and the bill see a single payment if one leg held nothing.
    DropEmptyLeg(sale);
    return true;
}

bool Confirmation::CheckStock() {
    if (confirm::StockCheckApplies()) {
        const QString problem = confirm::StockProblem(dm->conn);
        if (!problem.isEmpty()) {
            InfoBox(problem);
            return false;
        }
    }
    return true;
}

bool Confirmation::AuthoriseCard() { return AuthoriseCardPayment(&w, sale); }

void Confirmation::BookCardWithBill() {
    // the card of this checkout; its payment and points are written with the bill
    memberCard = Session().MemberCardNo.trimmed();
    if (memberCard.isEmpty()) return;
    // changes of this till on the member database whose bills never stood go back first
    members::SettleCardJournal();
    cardBooking.emplace(memberCard, sale);
    // sale.step points into the optional held by this object. The booking must therefore neither
    // be reset nor replaced, and this object must stay where it is, until SettleOrder() has
    // returned.
    sale.step = &*cardBooking;
}

bool Confirmation::PayThroughGateway() {
    // WeChat and Alipay through the gateway, before the order is settled.
    bool wx = false, ali = false;
    {
        const SettingsRow settings = ReadSettingsRow(dm->conn, {QStringLiteral("wpaywx"), QStringLiteral("wpayzfb")});
        wx = settings["wpaywx"].AsBoolean();
        ali = settings["wpayzfb"].AsBoolean();
    }
    sale.wxTradeNo.clear();
    sale.aliTradeNo.clear();
    // With its setting switched off, 微信 or 支付宝 is treated like any other method: it is recorded on
    // the bill, but no payment window opens for it.
    auto viaGateway = [&](const QString &m) {
        return (m.trimmed() == QStringLiteral("微信") && wx) || (m.trimmed() == QStringLiteral("支付宝") && ali);
    };
    // Gateway legs of this confirmation; a paid leg kept from an earlier try
    // that is no longer among them must be settled or refunded by hand.
    QVector<Tjz::PaidLeg> legs;
    if (sale.single) {
        if (viaGateway(sale.method1)) legs.push_back({sale.method1.trimmed(), sale.amount1.trimmed(), {}});
    } else {
        if (viaGateway(sale.method1)) legs.push_back({sale.method1.trimmed(), sale.amount1.trimmed(), {}});
        if (viaGateway(sale.method2)) legs.push_back({sale.method2.trimmed(), sale.amount2.trimmed(), {}});
    }
    // Runs from the back because remove(i) shifts the entries behind it. A leg of 微信 30 kept from
    // an earlier try no longer matches once the amount is 25; it is then reported with its trade
    // number and forgotten here.
    for (int i = w.PaidLegs.size() - 1; i >= 0; --i) {
        const bool kept = std::any_of(legs.begin(), legs.end(), [&](const Tjz::PaidLeg &l) { return SameLeg(l, w.PaidLegs[i]); });
        if (!kept) {
            InfoBox(Tjz::PaidLegWarning(w.PaidLegs[i]), &w);
            w.PaidLegs.remove(i);
        }
    }
    // Stops at the first leg that is not paid. If 微信 20 went through and 支付宝 10 failed, the 微信 leg
    // stays in PaidLegs, and the next confirmation asks only for the 支付宝 part.
    for (const Tjz::PaidLeg &leg : legs)
        if (!PayLeg(leg)) return false;
    return true;
}

void Confirmation::KeepTradeNo(const QString &method, const QString &tradeNo) {
    // Anything other than 微信 counts as 支付宝. That holds because viaGateway lets only these two
    // through, and the legs carry trimmed method names.
    if (method == QStringLiteral("微信")) sale.wxTradeNo = tradeNo;
    else sale.aliTradeNo = tradeNo;
}

bool Confirmation::PayLeg(const Tjz::PaidLeg &leg) {
    // A leg already paid is looked up before the merchant number and the network are checked, so
    // reusing it needs neither, and the customer is not charged twice for the same method and
    // amount.
    for (const Tjz::PaidLeg &k : w.PaidLegs)
        if (SameLeg(k, leg)) {
            KeepTradeNo(leg.method, k.tradeNo);
            return true;
        }
    if (Session().PayId.trimmed().isEmpty()) {
        InfoBox(QStringLiteral("您还没有设置微信支付宝收款商户ID，不能使用微信或支付宝收款！\r\n请咨询服务商获取商户ID。"), &w);
        return false;
    }
    if (!IsInternetOnline()) {
        InfoBox(QStringLiteral("检查到您电脑不能上网，未能与微信支付宝取得通讯，请先检查网络。"), &w);
        return false;
    }
    // the payment window's result: 0 failed, 1 paid
    QString tradeNo;
    const int result = ShowGatewayPayment(leg.method, leg.amount, QStringLiteral("消费"), &tradeNo);
    if (result == 0) {
        InfoBox(QStringLiteral("支付失败！请尝试再次结账操作！"), &w);
        return false;
    }
    // The leg is stored before the success message appears, so the payment is on record while that
    // box is open. Each result other than 0 is kept as paid; only the result 1 also shows the
    // message.
    w.PaidLegs.push_back({leg.method, leg.amount, tradeNo});
    KeepTradeNo(leg.method, tradeNo);
    if (result == 1) {
        ArmDialogTimeout(2000, true);
        InfoBox(QStringLiteral("顾客使用") + leg.method + QStringLiteral("支付成功！"), &w);
    }
    return true;
}

// Must run before CloseWindowAndTable(), which clears Session().OrderFlow. The two flags keep the
// mode for the steps after it, such as PrintKitchenOfFastFood().
void Confirmation::ReadServiceMode() {
    chinese = Session().ServiceMode.trimmed() == QStringLiteral("中餐模式");
    payAtOrder = Session().OrderFlow.trimmed() == QStringLiteral("即点即结账");
}

void Confirmation::Printed(const printing::PrintStatus &st, const QString &what) {
    // A print that reports failure through its status lands in the same list as one that throws
    // inside Step(), as "what：reason".
    if (!st) failures << what + QStringLiteral("：") + st.error.trimmed();
}

// The kitchen is served by exactly one of three steps: this one for 中餐模式 without 即点即结账,
// PrintKitchenOfPayAtOrder() for 中餐模式 with it, and PrintKitchenOfFastFood() for any other mode.
// Two of them applying at once would print the items twice.
void Confirmation::PrintUnsentKitchenItems() {
    if (!chinese || payAtOrder) return;
    TADOQuery q(dm->conn);
    // Only asks whether an item is still 未送厨. The filter text brings parameters of its own, which
    // openorder::Bind() fills, so that call has to come before Open().
    q.SetSQL(QStringLiteral("select 1 from cp where zcsc=:zcsc and %1 limit 1").arg(QLatin1String(openorder::kFilter)));
    q.Param(QStringLiteral("zcsc"), QStringLiteral("未送厨"));
    openorder::Bind(q);
    q.Open();
    if (!q.IsEmpty()) {
        // "zcdy" stands in the place of the bill number, because dh is still empty before
        // Settle().
        Printed(Printer()->PrintLabels(QStringLiteral("zcdy")), QStringLiteral("标签"));
        Printed(Printer()->PrintKitchenTicket(QStringLiteral("zcdy")), QStringLiteral("厨房单"));
    }
}

bool Confirmation::Settle() {
    // The stock of the goods and the bill's change-queue rows are written with
    // the bill. Every sync mode queues the bill: the syncing ones replay it,
    // the others keep it for a shop that turns syncing on.
    return SettleOrder(sale, dh, [this](TADOConnection *conn, const QString &billNo) {
        // The result is kept for ShowSoldOut(), which shows its prompts once the bill has been
        // settled and the window closed.
        stock = confirm::DeductStock(conn, billNo);
        confirm::QueueBill(conn, billNo);
    });
}

void Confirmation::Step(const QString &what, const std::function<void()> &f) {
    try {
        f();
    } catch (const EDatabaseError &e) {
        failures << what + QStringLiteral("：") + e.Message().trimmed();
    } catch (const std::exception &e) {
        failures << what + QStringLiteral("：") + QString::fromUtf8(e.what());
    }
}

// Two separate steps, so that a kitchen ticket that throws does not keep the labels from being
// printed.
void Confirmation::PrintKitchenAndLabels() {
    Step(QStringLiteral("厨房单"), [&] { Printed(Printer()->PrintKitchenTicket(dh), QStringLiteral("厨房单")); });
    Step(QStringLiteral("标签"), [&] { Printed(Printer()->PrintLabels(dh), QStringLiteral("标签")); });
}

void Confirmation::PrintKitchenOfPayAtOrder() {
    if (chinese && payAtOrder) PrintKitchenAndLabels();
}

void Confirmation::BookPoints() {
    // booked with the bill; a failure of the points alone left the bill without them
    const QString pointsError = cardBooking ? cardBooking->PointsError() : QString();
    if (!pointsError.isEmpty()) InfoBox(pointsError, &w);
}

void Confirmation::LinkPaymentRows() {
    if (sale.wxTradeNo.trimmed().isEmpty() && sale.aliTradeNo.trimmed().isEmpty()) return;
    try {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("update paylist set dh=:dh where paydh=:paydh1 or paydh=:paydh2"));
        q.Param(QStringLiteral("dh"), dh);
        q.Param(QStringLiteral("paydh1"), sale.wxTradeNo.trimmed());
        q.Param(QStringLiteral("paydh2"), sale.aliTradeNo.trimmed());
        q.ExecSQL();
    } catch (const EDatabaseError &e) {
        // Only logged and not added to the failure list, so ReportFailures() does not mention it
        // to the cashier.
        qWarning("checkout: payment rows not linked to the bill (%s); they stay booked under their trade numbers", e.what());
    }
}

void Confirmation::CloseWindowAndTable() {
    w.done(QDialog::Accepted);
    // The table is cleared before the main screen's label is set from it, which leaves the label
    // empty for the next order.
    Session().CurrentTable.clear();
    screen::SetMainLabel("tableNumber", Session().CurrentTable);
    screen::SetMainVisible("lastBill", true);
    if (chinese) {
        if (payAtOrder) {
            // The flow is cleared before the mode switch is called, so that the handler already
            // finds an empty order flow. The decision itself rests on the stored payAtOrder flag.
            Session().OrderFlow.clear();
            if (OrderScreens().startModeSwitch) OrderScreens().startModeSwitch();
        } else {
            Session().OrderFlow.clear();
        }
    }
}

void Confirmation::PrintReceipt() {
    // The notes come from the takeaway form, so this step has to stay ahead of
    // ClearTakeawayForm().
    SaleInfo info;
    info.saleKind = w.SaleKind;
    info.reduction = w.ReductionAmount;
    info.prepaidState = wmxx->PrepaidState;
    info.usualNote = wmxx->UsualNote;
    info.orderNote = wmxx->OrderNote;
    if (!w.noReceiptCheck->isChecked()) {
        Step(QStringLiteral("小票"), [&] {
            Printed(Printer()->PrintReceipt(Session().ReceiptPrinter, dh, info, Session().ReceiptCopies), QStringLiteral("小票"));
        });
        if (w.SaleKind == QStringLiteral("外卖"))
            ShowMsgBox(QStringLiteral("外卖打印两张结账单，一张交送餐员送餐，另一张收银员留底；\r\n外卖员完成送餐回来对账。"),
                       QStringLiteral("打印外卖单"), QStringLiteral("继续打印"), 0);
    }
}

void Confirmation::ClearTakeawayForm() { wmxx->ClearResults(); }

void Confirmation::OpenDrawer() {
    // dkqx holds the state of the "不开钱箱" box, so true means that the drawer stays shut. Without a
    // set.ini it is not opened either; with the file but no such entry it opens.
    if (QFile::exists(SetIni()) && !TIniFile(SetIni()).ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false)) {
        Step(QStringLiteral("钱箱"), [&] {
            if (TIniFile(SetIni()).ReadString(QStringLiteral("szqt"), QStringLiteral("xpjdk")).trimmed() == QStringLiteral("并口"))
                Printed(Printer()->OpenDrawerLpt(), QStringLiteral("钱箱"));
            else
                Printed(Printer()->OpenDrawer(Session().ReceiptPrinter), QStringLiteral("钱箱"));
        });
    }
}

void Confirmation::PrintKitchenOfFastFood() {
    if (!chinese) PrintKitchenAndLabels();
}

void Confirmation::ShowSoldOut() {
    // The products that sold out each get their prompt.
    for (const QString &name : stock.soldOut) ShowMsgBox(confirm::SoldOutText(name), QStringLiteral("沽清提示"), QStringLiteral("知道了"), 0);
}

void Confirmation::RefreshAfterSale() {
    Step(QStringLiteral("商品页"), [&] {
        if (OrderScreens().reloadProductPage) OrderScreens().reloadProductPage(3);
    });
    // Replay, check and queue again run on the sync thread: a slow link
    // does not hold up the next sale.
    dataUp.get();
    dataUp->AfterSale(dh);
    if (Session().SecondScreenOn)
        if (TfpggN *second = fpggN.Existing()) second->RefreshSalesRanking();
}

void Confirmation::ReportFailures() {
    // Has to remain the last step, since the ones before it may still add to the list. The message
    // names the bill number, so that the cashier knows the sale itself is settled.
    if (!failures.isEmpty())
        InfoBox(printwords::DoneButNot(QStringLiteral("单号") + dh + QStringLiteral("已经结账"), failures));
}

}  // namespace checkout
