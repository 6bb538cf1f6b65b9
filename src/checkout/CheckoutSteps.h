#pragma once
// The steps of one confirmation of the checkout window (Tjz::confirmClicked), one
// function each, in the order the handler runs them. A step that returns false
// ends the confirmation; it has told the cashier why. From Settle() on the bill
// stands: each later step runs on its own, and what failed is collected and
// shown once by ReportFailures().
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "checkout/Confirm.h"
#include "checkout/MemberStore.h"
#include "checkout/CheckoutWindow.h"
#include "order/SettleOrder.h"
#include "platform/printing/Printers.h"

class Tprn;

namespace checkout {

// The printer object of the checkout (made on first use).
Tprn *Printer();
// The till's settings file, set.ini in the program folder.
QString SetIni();

class Confirmation {
public:
    explicit Confirmation(Tjz &window) : w(window) {}

    // ---- before any money is taken ----
    bool CheckRight();
    void FillEmptyAmounts();  // "0" in an amount edit left empty
    void ReadSale();
    // The due shown against the order total the sale read (not computed again).
    bool DueAgreesWithOrder();
    bool CheckAmounts();
    bool CheckStock();
    bool AuthoriseCard();
    void BookCardWithBill();  // the card payment is written with the bill
    bool PayThroughGateway();  // WeChat and Alipay legs
    void ReadServiceMode();
    void PrintUnsentKitchenItems();  // table service, paying at the end
    bool Settle();

    // ---- the bill stands ----
    void PrintKitchenOfPayAtOrder();
    void BookPoints();
    void LinkPaymentRows();
    void CloseWindowAndTable();
    void PrintReceipt();
    void ClearTakeawayForm();
    void OpenDrawer();
    void PrintKitchenOfFastFood();
    void ShowSoldOut();
    void RefreshAfterSale();
    void ReportFailures();

private:
    bool PayLeg(const Tjz::PaidLeg &leg);
    void KeepTradeNo(const QString &method, const QString &tradeNo);
    void Printed(const printing::PrintStatus &st, const QString &what);
    void Step(const QString &what, const std::function<void()> &f);
    void PrintKitchenAndLabels();

    Tjz &w;
    SaleFacts sale;
    QString memberCard;
    std::optional<members::CardBooking> cardBooking;
    bool chinese = false;
    bool payAtOrder = false;
    QStringList failures;
    confirm::StockResult stock;
    QString dh;
};

}  // namespace checkout
