/*
 * Keeps the program's termination request and exit status in two variables and installs Qt's
 * Chinese catalogue. Terminate only records the request; nothing here stops the event loop, so
 * callers have to ask Terminated.
 */
#include "platform/Application.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {
namespace {
bool g_terminated = false;
int g_code = 0;
}  // namespace
QString Title() { return QStringLiteral("Quilla收银系统"); }
void Terminate(int exitCode) {
    g_terminated = true;
    g_code = exitCode;
}
bool Terminated() { return g_terminated; }
int ExitCode() { return g_code; }
void ResetTerminate() {
    g_terminated = false;
    g_code = 0;
}
bool LoadQtTranslations() {
    // Set only after a successful install: a failed load is tried again on the next call, while
    // later calls add no second translator.
    static QTranslator *installed = nullptr;
    if (installed) return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    // "qt" is the catalogue of every Qt module (qtbase, qtmultimedia...).
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        qWarning("Qt's Chinese translations (qt_zh_CN.qm) are not installed; Qt's dialogs speak English");
        return false;
    }
    QCoreApplication::installTranslator(t);
    installed = t;
    return true;
}
}  // namespace app
