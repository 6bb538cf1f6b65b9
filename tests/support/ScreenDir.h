#pragma once
// Where the offscreen pictures of the window tests go: QUILLA_SCREEN_DIR when
// it is set (docs/screens keeps them), otherwise a temporary folder of the run.
#include <QString>

QString ScreenDir();
