#pragma once
// The application object's state: title, termination request.
#include <QString>

namespace app {
// "Quilla收银系统"
QString Title();
// The program's exit status: a planned end (the first start made the
// database, the user left at the login) exits 0; only a failure does not.
inline constexpr int kExitPlanned = 0;
inline constexpr int kExitFailure = 1;
// Requests the end of the program: no further start-up step and no window.
// Every caller says which end it is.
void Terminate(int exitCode);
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
