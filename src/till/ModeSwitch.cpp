/*
 * Stops its timer first, so each start gives one switch, then lets supermarket mode win over the
 * service mode.
 */
#include "till/ModeSwitch.h"

#include <QTimer>
#include <QWidget>

#include "data/TillSession.h"
#include "dining/ModeScreens.h"

void RunModeSwitch(QWidget *owner, QTimer *switchTimer) {
    switchTimer->stop();
    ModeScreens &s = ShopModeScreens();
    if (Session().ShopMode == QStringLiteral("超市模式")) {
        owner->setWindowState(Qt::WindowMaximized);
        owner->hide();
        // An unset supermarketShowing counts as not showing, so the screen still starts.
        if (s.runSupermarket && !(s.supermarketShowing && s.supermarketShowing())) s.runSupermarket();
        return;
    }
    if (Session().ServiceMode == QStringLiteral("中餐模式")) {
        if (s.runTableMap && !(s.tableMapShowing && s.tableMapShowing())) s.runTableMap();
    }
}
