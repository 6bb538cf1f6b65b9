#pragma once
// Pages of the back office that the member windows refresh; each does nothing
// until the back office sets it.
#include <functional>

struct MemberAdminHooks {
    // The member list of the back office after a recharge or a points exchange.
    std::function<void()> refreshMemberGrid;
};
MemberAdminHooks &MemberAdmin();
// Calls refreshMemberGrid when it is set.
void RefreshMemberGrid();
