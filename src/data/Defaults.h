#pragma once
// Values the program gives when nobody has chosen one yet.

// Password of the seeded administrator and of every user created in the user
// settings; the login's "忘记" shows it.
inline constexpr char kDefaultPassword[] = "168";

// The member levels a new store database holds for its own brand, and a
// brand's internet database for the brand when its first store is added:
// name and discount rate in tenths.
struct DefaultLevel {
    const char *name;  // UTF-8
    int rate;
};
inline constexpr DefaultLevel kDefaultLevels[] = {{"钻石卡", 8}, {"黄金卡", 9}};
