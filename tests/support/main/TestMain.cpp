// gtest main for every test program: a Qt application on the offscreen platform.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <gtest/gtest.h>

#include "platform/Modal.h"
#include "support/TestDb.h"

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));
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
