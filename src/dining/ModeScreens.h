#pragma once
// The screens of the shop modes that the main window switches to: the
// supermarket screen and the table map. Each is set by the unit that builds
// it (till/SupermarketScreen.cpp, dining/TableMap.cpp); until then it is empty and the switch
// passes it by. The switch itself is till/ModeSwitch.h.
#include <functional>

struct ModeScreens {
    std::function<bool()> supermarketShowing;
    std::function<void()> runSupermarket;  // modal
    std::function<bool()> tableMapShowing;
    std::function<void()> runTableMap;     // modal
};
ModeScreens &ShopModeScreens();
