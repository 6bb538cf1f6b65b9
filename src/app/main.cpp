// Quilla POS: one till.
#include <QApplication>
#include <QFontDatabase>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "data/Settings.h"
#include "platform/Application.h"
#include "platform/InputMethods.h"
#include "platform/TouchKeyboard.h"
#include "shared/StartTimes.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "till/SecondStart.h"
#include "till/StartUp.h"
#include "ui/AppStyle.h"
#include "ui/UiProbe.h"
#include "ui/Splash.h"
#include "ui/KeyInput.h"
#include "ui/TouchKeyboard.h"
#include "ui/WindowRegistry.h"

namespace {

void CreateQt() {
    ConstructWindow(QStringLiteral("Tqt"), [] { return static_cast<QWidget *>(new Tqt); });
    starttimes::Mark("main window made");
    qt->FormCreate();
}
void CreateSplash() {
    ConstructWindow(QStringLiteral("Tsplash"), [] { return static_cast<QWidget *>(new Tsplash); });
    splash->show();
    splash->repaint();
    splash->SetStatus(QStringLiteral("系统正在初始化..."));
}

// The windows left for first use; the others are made while the login waits
// and, what is left of them, once the user has logged in.
const QStringList &MadeOnFirstUse() {
    static const QStringList names = {
        QStringLiteral("Tszzx"),  QStringLiteral("Tszz"),   QStringLiteral("Tyyfx"),   QStringLiteral("Tszzcp2"),
        QStringLiteral("Tszqt"),  QStringLiteral("Tszxt2"), QStringLiteral("Tszuser"), QStringLiteral("Tyybb2"),
        QStringLiteral("Tyybbt"), QStringLiteral("Thyk")};
    return names;
}

// While the login window waits for the user, the windows of the list are
// made one at a time with a pause between them, so that a keystroke waits
// for one window at most and fewer are left for after the login.
QPointer<QTimer> g_whileLoginWaits;

void MakeWindowsWhileTheLoginWaits() {
    auto *timer = new QTimer(qApp);
    timer->setInterval(15);
    g_whileLoginWaits = timer;
    auto next = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, next] {
        QWidget *login = FindWindowInstance(QStringLiteral("Tdl"));
        if (!login || !login->isVisible() || app::Terminated()) return;
        if (CreateNextRegisteredWindow(MadeOnFirstUse(), next.get())) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

}  // namespace

int main(int argc, char **argv) {
    starttimes::Mark("main");
    // The on-screen keyboard of a till without a keyboard, and the input
    // method that gives it Chinese: Qt takes its input method when the
    // application object is made, so that is prepared first.
    const bool touchKeyboard =
        touchkb::Wanted(touchkb::ModeOf(settings::TouchKeyboardChoice()), touchkb::KernelKeyboards());
    QString sessionBus;
    touchkb::InputMethodStart inputMethod;
    QString panelFont;
    if (touchKeyboard) {
        sessionBus = touchkb::PrepareSessionBus();
        // an IBus the till starts shows its candidate words of the touch size
        panelFont = ime::UseTouchPanelFont();
        inputMethod = touchkb::PrepareInputMethod();
    }
    QApplication a(argc, argv);
    starttimes::Mark("application made");
    a.setApplicationName(app::Title());
    a.setApplicationDisplayName(app::Title());
    a.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    touch::InstallApplicationStyle();
    // keys reach their boxes once, and not through the input method where a box takes no Chinese
    keyinput::Install();
    app::LoadQtTranslations();
    // The end-to-end scenarios ask what is on the screen (QUILLA_UI_PROBE).
    uiprobe::StartIfAsked();

    starttimes::Mark("translations and probe");
    // One program per till: a second start ends here, before the date format
    // question, the engine's start or any window of its own.
    if (!startup::TakeTheTill()) return app::ExitCode();
    if (touchKeyboard) {
        if (!sessionBus.isEmpty())
            qWarning("no session bus for the on-screen keyboard: %s", qUtf8Printable(sessionBus));
        if (!inputMethod.error.isEmpty())
            qWarning("no input method for the on-screen keyboard: %s", qUtf8Printable(inputMethod.error));
        else qInfo("input method: %s%s", qUtf8Printable(inputMethod.module), inputMethod.started ? " (started)" : "");
        if (!panelFont.isEmpty()) qWarning("the candidate words keep IBus's own font: %s", qUtf8Printable(panelFont));
        touchkb::StartIfWanted(true);
    }
    CreateDataModules();
    starttimes::Mark("data modules made");
    RegisterWindow("Tqt", CreateQt);
    RegisterWindow("Tsplash", CreateSplash);
    // Before the login only the main window (its create handler runs the
    // start checks and connects the database) and the splash are made; the
    // other windows are made while the login waits and once the user has
    // logged in, in the order of the window list. The windows of
    // MadeOnFirstUse wait for their first opening (their accessors and
    // EnsureWindow make them): the two back offices, the analysis centre and
    // the batch product editor, whose pages took close to half of the
    // windows' time, and the next heaviest: the device and system settings,
    // the user rights, the settlement centre and its detail viewer (opened by
    // name from menus and back offices) and the member card viewer (opened
    // through its accessor from the member lookup).
    CreateQt();
    if (app::Terminated()) return app::ExitCode();
    CreateSplash();
    MakeWindowsWhileTheLoginWaits();
    startup::AfterLogin() = [] {
        if (g_whileLoginWaits) {
            g_whileLoginWaits->stop();
            g_whileLoginWaits->deleteLater();
        }
        CreateRegisteredWindows(MadeOnFirstUse());
    };
    starttimes::Mark("splash shown");
    if (app::Terminated()) return app::ExitCode();
    qt->showMaximized();  // the first show runs the start-up sequence
    if (app::Terminated()) return app::ExitCode();
    const int rc = a.exec();
    return app::Terminated() ? app::ExitCode() : rc;
}
