#pragma once
// The application object's state: title, termination request.
#include <QString>

namespace app {
// "Quilla收银系统"
QString Title();
// Requests the end of the program: no further start-up step and no window.
void Terminate(int exitCode = 1);
bool Terminated();
int ExitCode();
// Tests: clear a termination request.
void ResetTerminate();
// Installs Qt's own Chinese texts (file, colour and font dialogs, standard
// buttons, context menus) from the translations folder of the Qt libraries
// (Debian: qt6-translations-l10n). False when they are not installed; the
// dialogs then speak English.
bool LoadQtTranslations();
}  // namespace app
