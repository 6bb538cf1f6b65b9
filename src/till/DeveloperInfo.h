#pragma once
// The about box of the main window.
#include <QString>

// The credits text of the about box.
QString DeveloperInfoText();
// An information box with no owner window, caption "信息".
void ShowDeveloperInfo();
