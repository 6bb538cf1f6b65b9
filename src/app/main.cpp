// Quilla POS: one till.
#include <QApplication>
#include <QFontDatabase>

#include "platform/Application.h"
#include "shared/StartTimes.h"
#include "data/DataModules.h"
#include "till/OrderingScreen.h"
#include "ui/UiProbe.h"
#include "ui/Splash.h"
#include "ui/WindowRegistry.h"

namespace {

void CreateQt() {
    ConstructWindow(QStringLiteral("Tqt"), [] { return static_cast<QWidget *>(new Tqt); });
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
    // The windows in their creation order: Tqt first (its create handler runs
    // the start checks), the splash after the twelfth.
    RegisterWindow("Tqt", CreateQt);
    RegisterWindow("Tsplash", CreateSplash);
    // The two back offices, the analysis centre and the batch product editor
    // are made when first opened (their accessors make them): building their
    // pages took close to half of the windows' time before the login.
    CreateRegisteredWindows({QStringLiteral("Tszzx"), QStringLiteral("Tszz"), QStringLiteral("Tyyfx"), QStringLiteral("Tszzcp2")});
    starttimes::Mark("windows made");
    if (app::Terminated()) return app::ExitCode();
    qt->showMaximized();  // the first show runs the start-up sequence
    if (app::Terminated()) return app::ExitCode();
    const int rc = a.exec();
    return app::Terminated() ? app::ExitCode() : rc;
}
