#include "ui/AppStyle.h"

#include <QApplication>

#include "ui/Palette.h"

namespace touch {

QString ApplicationStyle() {
    return QStringLiteral("QComboBox{selection-background-color:" TOUCH_PRIMARY ";selection-color:" TOUCH_WHITE ";}");
}

void InstallApplicationStyle() {
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) app->setStyleSheet(ApplicationStyle());
}

}  // namespace touch
