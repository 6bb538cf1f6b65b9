#include "platform/Application.h"

#include <QCoreApplication>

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
}  // namespace app
