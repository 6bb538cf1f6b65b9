/*
 * Constructs the till's main window and ties the other windows to it. The constructor registers
 * the window, creates its timers, builds the controls, connects their handlers and then fills
 * shared hook tables with lambdas. Through these hooks the back office, the member windows and the
 * second screen reach the ordering screen, mostly to reload a page or to start closing. Several
 * lambdas capture the window's pointer, so they may be called only while it exists. The
 * create-time checks are a separate call, not part of the constructor.
 */
#include "till/OrderingScreen.h"

#include <QSysInfo>

#include "catalogue/SoldOutWindow.h"
#include "backoffice/BackOfficeBirthdays.h"
#include "backoffice/BackOfficeShell.h"
#include "dining/HeldBills.h"
#include "dining/TableMap.h"
#include "order/OrderCommands.h"
#include "platform/Application.h"
#include "till/OrderDispatch.h"
#include "till/ProgramStart.h"
#include "till/TillScreenFocus.h"
#include "ui/MainWindow.h"
#include "ui/SmallServices.h"
#include "ui/InputMethodChooser.h"
#include "till/DeveloperInfo.h"
#include "till/LaterWindows.h"
#include "printing/SecondScreen.h"
#include "checkout/MemberCommand.h"
#include "reports/CashBookWindows.h"
#include "checkout/MemberStore.h"
#include "checkout/MemberLookup.h"
#include "backoffice/PointsExchange.h"
#include "catalogue/StockStore.h"
#include "catalogue/ProductFinder.h"
#include "checkout/RefundWindow.h"


namespace {
// Declared ahead because the constructor calls it before its definition further down.
void ConnectSecondScreen(Tqt *main);
}

Tqt::Tqt(QWidget *parent) : TForm(parent, QStringLiteral("qt")) {
    SetMainWindow(this);
    ConnectOrderScreens(this);
    setWindowTitle(QStringLiteral("Quilla收银系统"));
    swallowAltF4 = true;
    exitTimer = new QTimer(this);
    exitTimer->setInterval(300);
    exitTimer->setObjectName(QStringLiteral("exitTimer"));
    CodeBoxTimer = new QTimer(this);
    CodeBoxTimer->setObjectName(QStringLiteral("CodeBoxTimer"));
    CodeBoxTimer->setSingleShot(true);
    // Starting a running timer begins its interval anew, so changes less than 60 ms apart lead to
    // a single timeout after the last one.
    CodeBoxTimer->setInterval(60);
    modeSwitchTimer = new QTimer(this);
    // The suspend command only starts this timer, so the mode switch runs from the event loop
    // after the current handler has returned.
    modeSwitchTimer->setInterval(1);
    modeSwitchTimer->setSingleShot(true);
    modeSwitchTimer->setObjectName(QStringLiteral("modeSwitchTimer"));
    connect(exitTimer, &QTimer::timeout, this, [this] {
        // The timer repeats by default; without the stop it could call close() again every 300 ms.
        exitTimer->stop();
        close();
    });
    // The control pointers have no initial value in the class, so building has to come before
    // connecting.
    BuildOrderingScreen();
    ConnectHandlers();
    // Parking an order in table service brings the table map back.
    ordercmd::ConnectCommand(ordercmd::kSuspend,
                             [this](const QString &caption) { return RunSuspendCommand(caption, [this] { modeSwitchTimer->start(); }); });
    ConnectMemberWindows();
    ConnectSecondScreen(this);
    LaterWindows().findProduct = [](const QString &text) { return ShowProductFinder(text); };
    StockHooks().findProduct = [](const QString &text) { return ShowProductFinder(text); };
    ConnectBackOffice();
    ConnectCashBookCommand();
    ConnectSoldOutCommand();
    ConnectTableService();
    LaterWindows().hideTableMapLastBill = [] { zkt->lastBillPanel->hide(); };
    // the bill number's double click and the hidden chooser button
    LaterWindows().showAbout = [] { ShowDeveloperInfo(); };
    LaterWindows().chooseInputMethod = [] { imechoose->ShowModal(); };
    ConnectRefundCommands();
    tillfocus::Watch();
}

namespace {
// The customer's second screen: start-up and the supermarket screen show it
// through these hooks.
void ConnectSecondScreen(Tqt *main) {
    // Existing() is tested first, so the window is used only if it is already there.
    LaterWindows().secondScreenShowing = [] { return fpggN.Existing() && fpggN->isVisible(); };
    LaterWindows().setSecondScreenInterval = [](int ms) { fpggN->slideTimer->setInterval(ms); };
    LaterWindows().showSecondScreen = [](QScreen *monitor) {
        TfpggN *w = fpggN.get();
        w->PlaceOn(monitor);
        w->show();
        w->slideTimer->start();
        // Placed a second time because the first call was made while the window might still be
        // hidden.
        w->PlaceOn(monitor);
    };
    secondscreen::WindowsVersionText() = [main] { return main->GetWindowsVersionText(); };
}
}  // namespace

// The member command, the member chooser of the member button and the
// product page the member windows reload with member prices.
void Tqt::ConnectMemberWindows() {
    ConnectMemberCommand();
    ConnectMemberAdminWindows();
    // Mode 3 keeps the cashier on the same product page while the prices change.
    MemberWindows().reloadProductPage = [this] { LoadProductPage(3); };
    LaterWindows().showMemberActions = ShowMemberActions;
}

// Closing a back office reloads the tiles and category buttons; the
// console's exit ends the program through the closing timer.
void Tqt::ConnectBackOffice() {
    BackOfficeMainWindow().reloadProductsAndCategories = [this] {
        LoadProductPage(3);
        LoadCategoryButtons(3);
    };
    // Only starts the timer, so the console's handler can return before close() runs about 300 ms
    // later.
    BackOfficeMainWindow().endProgram = [this] { exitTimer->start(); };
    LaterWindows().remindMemberBirthdays = [](int days) { birthdays::RemindMemberBirthdays(days); };
}

void Tqt::FormCreate() {
    Guard([this] { RunFormCreate(this); }, this);
}

// The leading :: selects the free function; without it the method would call itself endlessly.
void Tqt::CheckImeChoice() { ::CheckImeChoice(); }

QString Tqt::GetWindowsVersionText() const { return VersionTextOfRelease(QSysInfo::kernelVersion()); }
