// The steps of the main window's start-up, each a named part of
// Tqt::StartUpSteps (StartUp.cpp), which runs them in this order.
#include "data/OpenOrderFilter.h"
#include "till/StartUp.h"
#include "data/TillSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QTableView>

#include "platform/Application.h"
#include "till/BusinessDay.h"
#include "data/DataModules.h"
#include "sync/DataUp.h"
#include "sync/InternetGate.h"
#include "till/LaterWindows.h"
#include "till/OrderingBanner.h"
#include "till/ProgramStart.h"
#include "data/Schema.h"
#include "till/FunctionPanel.h"
#include "access/Login.h"
#include "till/OrderingScreen.h"
#include "ui/SmallServices.h"
#include "till/UpgradeWindow.h"
#include "ui/Splash.h"
#include "ui/WindowRegistry.h"
#include "order/OrderFigures.h"
#include "platform/Modal.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"
#include "shared/StartTimes.h"

using namespace startup;

namespace {

// A step whose failure does not stop the start-up.
template <class F>
void Guarded(F f) {
    try {
        // A return inside f leaves that step alone, not the function around it, so the code after
        // the Guarded call still runs.
        f();
    } catch (const std::exception &e) {
        qWarning("start-up: an optional step failed (%s); the till starts without it", e.what());
    }
}

void Info(Tqt *owner, const QString &text) {
    MessageBox(owner, text, QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

}  // namespace

namespace startup {

void OpenSecondScreen(const TIniFile &ini, QWidget *owner) {
    // Runs at start-up and again when the supermarket screen shows. The flag goes down first, so
    // that a setting changed to something other than "yes" in between turns the screen off for the
    // session.
    Session().SecondScreenOn = false;
    if (ini.ReadString(QStringLiteral("fp"), QStringLiteral("show")) != QStringLiteral("yes")) return;
    Session().SecondScreenOn = true;
    PrepareMediaFolders();
    // The media list and the slide interval have a guard each: a folder that cannot be searched
    // does not cost the interval, and neither stops the screen from opening.
    Guarded([&] {
        const QString files = sys::ProgramFile(QStringLiteral("files"));
        Session().MediaFiles = startup::MediaFiles(startup::FindFiles(files, QStringLiteral(".bmp")),
                                                   startup::FindFiles(files, QStringLiteral(".wmv")), VersionTextOfRelease(QSysInfo::kernelVersion()),
                                                   ini.ReadString(QStringLiteral("fp"), QStringLiteral("PicMov")));
    });
    Guarded([&] {
        const int seconds = WholeNumberOr(ini.ReadString(QStringLiteral("fp"), QStringLiteral("pictime")), -1);
        // The fallback -1 sends an empty, unreadable or negative entry to the same default. "5"
        // gives 5000 ms, "" and "-3" give 10000 ms, and "0" is passed on as 0.
        const int ms = seconds < 0 ? 10000 : seconds * 1000;
        if (LaterWindows().setSecondScreenInterval) LaterWindows().setSecondScreenInterval(ms);
    });
    // A monitor number that is not a whole number means the second monitor.
    const int monitor = WholeNumberOr(ini.ReadString(QStringLiteral("fp"), QStringLiteral("pi")), 1);
    const LaterWindowHooks &later = LaterWindows();
    // Stands below the two guarded steps on purpose: a screen that is showing already still gets
    // the fresh media list and interval, but is not opened a second time.
    if (later.secondScreenShowing && later.secondScreenShowing()) return;
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The number counts from 0, so the default 1 is the second monitor. With one monitor
    // connected, size() is 1 and 1 >= 1 leads to the message.
    if (monitor < 0 || monitor >= screens.size()) {
        MessageBox(owner, SecondScreenFailedText(), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
    } else if (later.showSecondScreen) {
        try {
            // A failure to show counts the same as a missing monitor: the cashier sees the message
            // and the exception goes no further.
            later.showSecondScreen(screens.at(monitor));
            MirrorSecondScreen();
        } catch (const std::exception &) {
            MessageBox(owner, SecondScreenFailedText(), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
        }
    }
}

}  // namespace startup

// The program title and the till name from the computer; false (and the
// program ends) when the name is unreadable or too long.
bool Tqt::StartTitleAndTillName() {
    Session().ProductTitle = QStringLiteral("Quilla收银系统");
    qApp->setApplicationDisplayName(Session().ProductTitle);
    setWindowTitle(Session().ProductTitle);

    Session().PayUrls = GatewayPages();

    // Trimmed the same way as in startup::TakeTheTill, so the lock and the session go by one till
    // name.
    const QString name = sys::ComputerName().trimmed();
    if (name.isEmpty()) {
        Info(this, NameUnreadableText());
        EndProgram();
        return false;
    }
    Session().TillName = name;
    if (!TillNameFits(name)) {
        Info(this, NameTooLongText(name));
        EndProgram();
        return false;
    }
    return true;
}

// The ordering screen's first state, the data folders and the store identity.
void Tqt::StartScreenAndFolders() {
    if (GnIndex) GnIndex->exitTimer->stop();

    ApplyWindowShapes();
    lastBill->hide();
    codeBox->clear();
    codeBox->setFocus();

    // One guard for each folder, so trouble with the D: paths does not keep the program's own DATA
    // folder from being made.
    for (const QString &dir : {sys::MapWindowsPath(QStringLiteral("D:\\DATA")),
                               sys::MapWindowsPath(QStringLiteral("D:\\DATA\\exDATA")),
                               sys::ProgramFile(QStringLiteral("DATA"))})
        Guarded([&] { QDir().mkpath(dir); });

    Guarded([this] {
        // Read completely into s before the session is touched: if the database fails, all four
        // values stay as they were, not half replaced, and the start goes on.
        const StoreIdentity s = ReadStoreIdentity(dm->conn);
        Session().BrandName = s.brandName;
        Session().StoreId = s.storeId;
        Session().StoreName = s.storeName;
        Session().BrandId = s.brandId;
    });

    codeBox->clear();
}

// Schema upgrade, new business day and the login; false when the program ends.
bool Tqt::StartDatabaseAndLogin() {
    starttimes::Mark("start-up steps begun");
    // Comes before the steps that read the store's tables, since they rely on the schema it brings
    // up to date. It can end in a request to close the program, so Terminated is checked before
    // going on.
    UpgradeDatabase();
    starttimes::Mark("schema checked");
    if (app::Terminated()) return false;

    // Done before the login and before StartSessionFromStore reads yyrq, so the session takes over
    // the date as this check leaves it.
    CheckNewBusinessDay();
    starttimes::Mark("business day checked");

    // Closed before the modal login opens, so that it does not lie over it.
    if (splash) splash->close();

    // The login window may exist already; it is made here only when it does not.
    if (!dl) EnsureWindow(QStringLiteral("Tdl"));
    starttimes::Mark("login window made");
    if (dl) dl->ShowModal();
    starttimes::Mark("login window closed");
    // Leaving the login by ending the program shows in Terminated alone, as the result of
    // ShowModal is not looked at.
    if (app::Terminated()) return false;
    return true;
}

// The session of the till from the copyright and setall rows.
void Tqt::StartSessionFromStore() {
    // The till starts with no member and no table; nothing from before the login may carry over.
    Session().MemberCardNo.clear();
    Session().CurrentTable.clear();
    Session().CurrentTableBillNo.clear();

    {
        TADOQuery q(dm->conn);
        q.SetSQL(QStringLiteral("select yyrq from copyright where id=:id"));
        q.Param(QStringLiteral("id"), QStringLiteral("1"));
        q.Open();
        // Not guarded: a till without a business date must not sell, so the error goes up to
        // StartUp, which ends the program.
        if (q.IsEmpty()) throw EDatabaseError(QStringLiteral("copyright: 没有记录"));
        Session().BusinessDate = q["yyrq"].AsString().trimmed();
        // The three Today values come from the clock while BusinessDate comes from the store, so
        // the two can name different days.
        const QDate today = qclock::Now().date();
        Session().TodayYear = today.toString(QStringLiteral("yyyy"));
        Session().TodayMonth = today.toString(QStringLiteral("MM"));
        Session().TodayDay = today.toString(QStringLiteral("dd"));

        // All of the settings are read before the first is assigned; a missing setall row throws
        // here and leaves the modes in the session untouched.
        const StoreSettings s = ReadStoreSettings(dm->conn);
        Session().TakeawaySurcharge = s.takeawaySurcharge;
        Session().ShopMode = s.shopMode;
        Session().ServiceMode = s.serviceMode;
        Session().TableNoMode = s.tableNoMode;
        Session().OrderFlow.clear();
        Session().MemberDbChoice = s.memberDbChoice;
        Session().PayId = s.payId;
        Session().SyncMode = s.syncMode;
    }
}

// The internet link, the gateway probe and the devices of set.ini.
void Tqt::StartInternetAndDevices(const QString &iniPath) {
    // Asked once and used for both the member warning and the probe, so the two cannot disagree.
    const bool online = IsInternetOnline();
    // the cards stay on the brand's database, out of reach until the network is back
    if (!online && Session().MemberDbChoice == QStringLiteral("使用互联网数据库")) Info(this, OfflineMembersText());

    // Reset before the probe starts, not after it, so that the reset cannot overwrite a result.
    Session().InternetOk = false;
    if (online) StartGatewayProbe(this);

    OpenInternetConnection(this);

    const Devices d = ReadDevices(iniPath);
    Session().ReceiptPrinter = d.receiptPrinter;
    Session().ReceiptCopies = d.receiptCopies;
    Session().ReceiptPort = d.receiptPort;
    Session().DisplayPort = d.displayPort;
    Session().LabelPrinter = d.labelPrinter;
}

// Birthday reminders, the pole display and the second screen.
void Tqt::StartRemindersAndDisplays(const TIniFile &ini) {
    Guarded([&] {
        const QString days = ini.ReadString(QStringLiteral("tx"), QStringLiteral("srday"));
        // Both entries are needed: srtx must be exactly "yes" and srday must not be empty.
        if (ini.ReadString(QStringLiteral("tx"), QStringLiteral("srtx")) != QStringLiteral("yes") || days.isEmpty())
            return;
        bool ok = false;
        const int n = days.trimmed().toInt(&ok);
        // "7" asks for 7; a text that is not a whole number skips the reminder without a message.
        if (ok && LaterWindows().remindMemberBirthdays) LaterWindows().remindMemberBirthdays(n);
    });

    // changes that have not reached the internet database for a day: a
    // store that stopped synchronising is seen at once
    Guarded([this] {
        // Mode 0 means that none of the three synchronising choices is set, so waiting changes are
        // no sign of trouble.
        if (Session().SyncMode == 0) return;
        const int late = dataqueue::Counts(dm->conn, qclock::Now()).late;
        if (late > 0) Info(this, dataqueue::LateText(late));
    });

    for (QLabel *l : {memberCard, memberSummary, memberName, memberAddress}) l->clear();
    memberPanel->hide();

    Guarded([] { OpenPoleDisplay(); });

    // A supermarket till opens its second screen in Tcs::FormShow instead, each time that screen
    // shows.
    if (Session().ShopMode == QStringLiteral("餐饮模式")) {
        OpenSecondScreen(ini, this);
    }
}

// The pages, figures and bindings of the ordering screen.
void Tqt::StartOrderingScreen(const TIniFile &ini, bool haveIni) {
    lbm->setText(QStringLiteral("全部"));
    LoadCategoryButtons(0);
    LoadProductPage(0);
    LoadOrderLinesPage(0);

    // The stored flag is the negative of the box: dyxp true means no receipt, so the box is
    // unticked. A missing file or entry leaves it ticked. The line below does the same for dkqx.
    printReceiptBox->setChecked(!haveIni || !ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dyxp"), false));
    openDrawerBox->setChecked(!haveIni || !ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false));

    if (Session().ShopMode == QStringLiteral("超市模式")) {
        const QString lines = QString::number(OpenOrderLines());
        const QString portions = QString::number(GetOrderQty());
        double discount = 0;
        // Has to run before the next line, because it fills discount. With 5 from the combos and a
        // discount of 2.5, the saving shown is 7.5.
        const QString total = FloatToStr(RefreshOrderTotal(&discount));
        const QString saving = FloatToStr(CalcComboSetDiscount() + discount);
        if (LaterWindows().showSupermarketFigures) LaterWindows().showSupermarketFigures(lines, portions, total, saving);
        BindLabel(cpsx, dm->shopOrderLines, QStringLiteral("sx"));
        // This window steps aside; the timer started next hands over to the mode's own screen.
        showMinimized();
        modeSwitchTimer->start();
    } else {
        ShowOrderingBanner(banner);
        lineCount->setText(QString::number(OpenOrderLines()));
        orderTotal->setText(FloatToStr(RefreshOrderTotal()));
        orderSaving->setText(FloatToStr(CalcComboSetDiscount()));
        TADODataSet *ds = dm->orderLines;
        BindLabel(cpsx, ds, QStringLiteral("sx"));
        for (QLabel *l : {lastBillDue, lastBillReceived, lastBillChange}) l->clear();
        cashier->setText(Session().UserName);
        tableNumber->clear();
        lastBillNumber->clear();
        ds->SetSQL(QStringLiteral("select * from cp where %1 order by sx ASC").arg(QLatin1String(openorder::kFilter)));
        // The filter in the SQL text carries parameters, and they must have their values before
        // Open.
        openorder::Bind(*ds);
        ds->Open();
        // Puts the cursor on the line with the highest sx, the bottom of the list.
        ds->Last();
        // A grid that has its model keeps it; a reopened data set needs no second binding.
        if (!lineGrid->model()) BindGrid(lineGrid, ds);
        // This mode also goes on to a screen of its own through the timer, but only after the
        // ordering screen behind it has been filled.
        if (Session().ServiceMode == QStringLiteral("中餐模式")) {
            if (LaterWindows().hideTableMapLastBill) LaterWindows().hideTableMapLastBill();
            modeSwitchTimer->start();
        }
    }

    // Comes after the figures and the lines are in place, so that the customer's side is brought
    // up to date with them.
    MirrorSecondScreen();

    lineGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    checkoutButton->setText(QStringLiteral("结账"));
    functionsButton->setText(QStringLiteral("功能"));
}
