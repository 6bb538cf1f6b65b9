// gtest main for every test program: a Qt application on the offscreen platform.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "data/MemberLink.h"
#include "platform/Modal.h"
#include "platform/printing/Printers.h"
#include "support/TestDb.h"
#include "support/Wait.h"
#include "ui/AppStyle.h"

int main(int argc, char **argv) {
    // The offscreen screen is as large as a till's (1280 x 800), larger than
    // the windows' 1024 x 768 design, so that windows covering the screen
    // show how they centre their controls.
    QString screenConfig;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen") {
        // a name of its own: test programs of runs side by side (other pid
        // namespaces on one /tmp) may share a pid
        QTemporaryFile f(QDir::temp().filePath(QStringLiteral("quilla-offscreen-XXXXXX.json")));
        f.setAutoRemove(false);
        if (f.open()) {
            screenConfig = f.fileName();
            f.write(R"({"screens": [{"name": "till", "x": 0, "y": 0, "width": 1280, "height": 800,
                "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})");
            f.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screenConfig.toLocal8Bit());
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication app(argc, argv);
    if (!screenConfig.isEmpty()) {
        QFile::remove(screenConfig);
        qputenv("QT_QPA_PLATFORM", "offscreen");  // for any program a test starts
    }
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
    touch::InstallApplicationStyle();  // as the program's start does
    // A network printer of a test (a listener on this computer) is waited
    // for as long as a test waits: a busy machine never fails a job by the
    // clock. A test of a stalled printer sets its own short deadline.
    printing::SetNetworkTimeoutMs(testwait::kPatienceMs);
    // So is a brand's server on this computer for the member link's login.
    memberlink::ConnectSeconds() = testwait::kPatienceMs / 1000;
    ::testing::InitGoogleTest(&argc, argv);
    // A window that no test script answers would wait for a person: answer
    // it with its default and say which one it was.
    modal::SetFallbackHandler([](QDialog *dlg) {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        qWarning("unscripted modal window %s \"%s\" in %s.%s", dlg->metaObject()->className(),
                 qPrintable(dlg->windowTitle()), info ? info->test_suite_name() : "?", info ? info->name() : "?");
        return 0;
    });
    const int rc = RUN_ALL_TESTS();
    testdb::Shutdown();
    return rc;
}
