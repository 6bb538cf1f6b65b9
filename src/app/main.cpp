// Quilla POS: one till.
#include <QApplication>
#include <QFontDatabase>

#include "platform/Application.h"
#include "shared/StartTimes.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "till/StartUp.h"
#include "ui/UiProbe.h"
#include "ui/Splash.h"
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

}  // namespace

int main(int argc, char **argv) {
    starttimes::Mark("main");
    QApplication a(argc, argv);
    starttimes::Mark("application made");
    a.setApplicationName(app::Title());
    a.setApplicationDisplayName(app::Title());
    a.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    app::LoadQtTranslations();
    // The end-to-end scenarios ask what is on the screen (QUILLA_UI_PROBE).
    uiprobe::StartIfAsked();

    starttimes::Mark("translations and probe");
    CreateDataModules();
    starttimes::Mark("data modules made");
    RegisterWindow("Tqt", CreateQt);
    RegisterWindow("Tsplash", CreateSplash);
    // Before the login only the main window (its create handler runs the
    // start checks and connects the database) and the splash are made; the
    // other windows are made once the user has logged in, in the order of the
    // window list. The two back offices, the analysis centre and the batch
    // product editor wait for their first opening (their accessors make
    // them): building their pages took close to half of the windows' time.
    CreateQt();
    if (app::Terminated()) return app::ExitCode();
    CreateSplash();
    startup::AfterLogin() = [] {
        CreateRegisteredWindows({QStringLiteral("Tszzx"), QStringLiteral("Tszz"), QStringLiteral("Tyyfx"), QStringLiteral("Tszzcp2")});
    };
    starttimes::Mark("windows made");
    if (app::Terminated()) return app::ExitCode();
    qt->showMaximized();  // the first show runs the start-up sequence
    if (app::Terminated()) return app::ExitCode();
    const int rc = a.exec();
    return app::Terminated() ? app::ExitCode() : rc;
}
