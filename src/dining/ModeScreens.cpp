/*
 * Keeps the program's single ModeScreens, built with empty functions on the first call and
 * returned by reference to each caller.
 */
#include "dining/ModeScreens.h"

ModeScreens &ShopModeScreens() {
    static ModeScreens s;
    return s;
}
